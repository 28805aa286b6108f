#pragma once
// Writing template values into component records through the type's field
// table (scene building's internal helpers).

#include <cstddef>
#include <cstdint>

#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;
struct SceneBuild;
struct SceneTemplateField;

// A writable copy of a field value to cut into tokens, so that the template's
// own text stays whole for later builds (on the stack up to 1 KiB).
class SceneValueCopy {
public:
    explicit SceneValueCopy(const char* value);
    ~SceneValueCopy();
    SceneValueCopy(const SceneValueCopy&) = delete;
    SceneValueCopy& operator=(const SceneValueCopy&) = delete;
    char* text() { return text_; }  // null when the copy could not be made

private:
    char local_[1024];
    char* text_;
};

// The entity built for the object with that id in this build, 0 when none.
Entity SceneBuild_EntityOf(const SceneBuild* build, uint32_t id);

// Parses a field value ("<kind word> <value>") into the record at the
// field's place when the kind word equals the field's declared kind.
void SceneField_Apply(App* app, const SceneBuild* build, void* record, const KST_TypeDesc* desc,
                      const KST_FieldDesc* field, const SceneTemplateField* value);

// Writers by field name for the shortcut components; a name the table does
// not hold (or holds with an incompatible kind) is skipped.
void SceneField_SetInt(const KST_TypeDesc* desc, void* record, const char* name, int64_t value);
void SceneField_SetFloats(const KST_TypeDesc* desc, void* record, const char* name, const float* values, int count);
void SceneField_SetEntity(const KST_TypeDesc* desc, void* record, const char* name, Entity value);
void SceneField_SetText(const KST_TypeDesc* desc, void* record, const char* name, const char* text);
// The camera's post-processing and anti-aliasing bytes, which lie right after
// its depth and are not in the field table.
void SceneField_SetCameraFlags(const KST_TypeDesc* desc, void* record, uint8_t post_processing, uint8_t antialiasing);
