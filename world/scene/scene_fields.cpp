// Field values of scene and prefab files written into component records.

#include "world/scene/scene_fields.h"

#include <cstdlib>
#include <cstring>

#include "core/events/events.h"
#include "world/curves/curves.h"
#include "world/lists/entity_lists.h"
#include "world/scene/scene_servers.h"
#include "world/scene/scene_template.h"
#include "world/scene/scene_text_tokens.h"

// Null becomes the empty string. A value of up to 1023 characters plus its terminator stays in
// local_, and longer ones go to the heap: length 1023 uses local_, while length 1024 mallocs 1025
// bytes.
SceneValueCopy::SceneValueCopy(const char* value) : text_(nullptr) {
    if (!value) value = "";
    size_t length = strlen(value);
    if (length < sizeof local_) {
        text_ = local_;
    } else {
        text_ = static_cast<char*>(malloc(length + 1));
        // On allocation failure text_ stays null; text() then returns null, and SceneField_Apply
        // checks for that before it parses anything.
        if (!text_) return;
    }
    memcpy(text_, value, length + 1);
}

SceneValueCopy::~SceneValueCopy() {
    // Only a heap copy is freed, because local_ is part of the object itself.
    if (text_ && text_ != local_) free(text_);
}

namespace {

// ENTITY_LIST_MAX caps the count an entity list value may claim. EVENT_BINDINGS_MAX caps the
// bindings read into one EventField; later bindings in the text are left unread.
enum { ENTITY_LIST_MAX = 1000000, EVENT_BINDINGS_MAX = 4 };

// A field fits when its kind has a nonzero size and offset plus size stays within the record,
// where a record size of 0 counts as 1. Example: a 16-byte record with an 8-byte field at offset
// 12 gives 20 > 16, so the field is rejected.
bool FitsRecord(const KST_TypeDesc* desc, const KST_FieldDesc* field) {
    size_t size = Field_KindSize(field->kind);
    uint64_t record_size = desc->size ? desc->size : 1;
    return size > 0 && field->offset + size <= record_size;
}

// Takes the first field with that name. If that field does not fit the record, the search ends
// with null and no later field of the same name is tried.
const KST_FieldDesc* FindField(const KST_TypeDesc* desc, const char* name) {
    if (!desc || !desc->fields) return nullptr;
    for (int32_t i = 0; i < desc->field_count; i++)
        if (desc->fields[i].name && strcmp(desc->fields[i].name, name) == 0)
            return FitsRecord(desc, &desc->fields[i]) ? &desc->fields[i] : nullptr;
    return nullptr;
}

// Float kinds are every kind up to FIELD_FLOAT4, plus FIELD_COLOR.
bool IsFloatKind(uint32_t kind) { return kind <= FIELD_FLOAT4 || kind == FIELD_COLOR; }

// For the kinds up to FIELD_FLOAT4, kind + 1 is the number of floats: FIELD_FLOAT gives 1 and
// FIELD_FLOAT4 gives 4. A color always takes 4.
int FloatCount(uint32_t kind) { return kind == FIELD_COLOR ? 4 : (int)kind + 1; }

// memcpy is used because a field offset need not be aligned for an int32_t.
void WriteI32(uint8_t* at, int32_t value) { memcpy(at, &value, sizeof value); }
int32_t ReadI32(const uint8_t* at) {
    int32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

// "ref <id>" → the entity of that object in this build; anything else → none.
// Consumes the target token (and the id after "ref").
bool ReadReference(char** cursor, const SceneBuild* build, Entity* out) {
    char* token;
    *out = 0;
    // Returns false only when no token is left, which ends list and event reading. Any other token
    // returns true, with entity 0 unless it is a valid ref.
    if (!SceneText_Token(cursor, &token)) return false;
    if (strcmp(token, "ref") != 0) return true;
    int64_t id;
    // A "ref" with no readable integer still counts as one consumed entry that has no entity.
    if (!SceneText_Int(cursor, &id)) return true;
    // Only ids from 1 through 0xFFFFFFFF are looked up, because build ids are 32-bit and 0 means
    // none; any other id leaves *out at 0.
    if (id > 0 && id <= 0xFFFFFFFFll) *out = SceneBuild_EntityOf(build, (uint32_t)id);
    return true;
}

// Truncates to capacity - 1 bytes and always terminates, so capacity must be at least 1. Example:
// capacity 8 with "OnClickHandler" stores "OnClick".
void CopyCut(char* target, size_t capacity, const char* text) {
    size_t length = strlen(text);
    if (length >= capacity) length = capacity - 1;
    memcpy(target, text, length);
    target[length] = 0;
}

void ReadEvent(char** cursor, const SceneBuild* build, EventField* event) {
    // Zeroing first means a missing or unreadable count yields an event with no bindings. A
    // negative count runs no loop.
    memset(event, 0, sizeof *event);
    int64_t count;
    if (!SceneText_Int(cursor, &count)) return;
    if (count > EVENT_BINDINGS_MAX) count = EVENT_BINDINGS_MAX;
    for (int64_t b = 0; b < count; b++) {
        Entity target;
        char *callback, *mode;
        // A failure while reading the target, the callback or the mode ends the loop. Bindings
        // already completed stay in the event.
        if (!ReadReference(cursor, build, &target)) break;
        if (!SceneText_Token(cursor, &callback) || !SceneText_Token(cursor, &mode)) break;
        // The slot index is event->count, which grows only after a binding is complete, so a
        // binding cut short by a break is never counted.
        EventBinding& binding = event->bindings[event->count];
        binding.target = target;
        CopyCut(binding.callback, sizeof binding.callback, callback);
        int64_t integer;
        char* token;
        if (strcmp(mode, "float") == 0) {
            binding.mode = EVENT_ARG_FLOAT;
            SceneText_Floats(cursor, &binding.float_value, 1);
        } else if (strcmp(mode, "int") == 0 || strcmp(mode, "bool") == 0) {
            // "int" and "bool" share one integer parse, and the first letter tells them apart.
            // When the integer cannot be read, int_value keeps the 0 from the memset.
            const bool is_bool = mode[0] == 'b';
            binding.mode = is_bool ? EVENT_ARG_BOOL : EVENT_ARG_INT;
            if (SceneText_Int(cursor, &integer)) binding.int_value = is_bool ? (integer != 0) : (int32_t)integer;
        } else if (strcmp(mode, "string") == 0) {
            binding.mode = EVENT_ARG_TEXT;
            if (SceneText_Token(cursor, &token)) CopyCut(binding.text_value, sizeof binding.text_value, token);
        } else {
            // A mode word other than these becomes EVENT_ARG_NONE, and no argument is read for it.
            binding.mode = strcmp(mode, "dynamic") == 0 ? EVENT_ARG_DYNAMIC : EVENT_ARG_NONE;
        }
        event->count++;
    }
}

void ReadEntityList(App* app, char** cursor, const SceneBuild* build, uint8_t* at) {
    // Any list handle already in the record is freed first. The field then holds 0 on every early
    // return below, so a failed parse never leaves a stale handle behind.
    int32_t current = ReadI32(at);
    if (current) EntityList_Free(app, current);
    WriteI32(at, 0);
    int64_t count;
    if (!SceneText_Int(cursor, &count) || count < 1 || count > ENTITY_LIST_MAX) return;
    // The list holds the entries its text gives, not the count it claims:
    // every entry takes at least one character of the rest of the value.
    const size_t rest = strlen(*cursor);
    // Example: a claimed count of 500 with 12 characters left allocates and reads at most 12
    // entries.
    if ((uint64_t)count > rest) count = (int64_t)rest;
    Entity* entries = static_cast<Entity*>(calloc(count > 0 ? (size_t)count : 1, sizeof(Entity)));
    if (!entries) return;
    int32_t given = 0;
    while (given < count && ReadReference(cursor, build, &entries[given])) given++;
    WriteI32(at, EntityList_Create(app, entries, given));
    free(entries);
}

// Frees the record's current store handle and writes a clone of the template's resolved handle, or
// 0 when the template has none. When no store serves this kind, the record is left untouched.
void ReplaceStore(App* app, uint32_t kind, uint8_t* at, int32_t source) {
    int32_t current = ReadI32(at);
    int32_t copy = 0;
    const SceneFieldStore* store = SceneServers_StoreOfKind(SceneServers_Of(app), kind);
    if (!store) return;
    if (current) store->Free(app, current);
    copy = source ? store->Clone(app, source) : 0;
    WriteI32(at, copy);
}

}  // namespace

void SceneField_Apply(App* app, const SceneBuild* build, void* record, const KST_TypeDesc* desc,
                      const KST_FieldDesc* field, const SceneTemplateField* value) {
    // Rejecting kinds at or past FIELD_KIND_COUNT also keeps the field_kind_names lookup below in
    // range.
    if (!record || !field || !value || field->kind >= FIELD_KIND_COUNT || !FitsRecord(desc, field)) return;
    SceneValueCopy copy(value->value);
    char* cursor = copy.text();
    char* kind_word;
    // The value must begin with the field's own kind word. For example, a "float2" value given for
    // a float3 field leaves the record unchanged.
    if (!cursor || !SceneText_Token(&cursor, &kind_word) || strcmp(kind_word, field_kind_names[field->kind]) != 0)
        return;
    uint8_t* at = static_cast<uint8_t*>(record) + field->offset;
    const uint32_t kind = field->kind;
    switch (kind) {
        case FIELD_FLOAT:
        case FIELD_FLOAT2:
        case FIELD_FLOAT3:
        case FIELD_FLOAT4:
        case FIELD_COLOR: {
            float values[4];
            int count = FloatCount(kind);
            // Nothing is written unless all count floats parse.
            if (SceneText_Floats(&cursor, values, count)) memcpy(at, values, sizeof(float) * (size_t)count);
            break;
        }
        case FIELD_INT:
        case FIELD_UINT:
        case FIELD_SORTING_LAYER: {
            int64_t integer;
            // The casts keep the low 32 bits. For example, 4294967295 is stored as 0xFFFFFFFF,
            // which reads as -1 in an int field.
            if (SceneText_Int(&cursor, &integer)) WriteI32(at, (int32_t)(uint32_t)(uint64_t)integer);
            break;
        }
        case FIELD_BOOL: {
            int64_t integer;
            // A bool field takes a single byte, set to 0 or 1.
            if (SceneText_Int(&cursor, &integer)) *at = integer != 0;
            break;
        }
        case FIELD_ENTITY: {
            Entity entity = 0;
            char* token;
            int64_t id;
            // Unlike ReadReference, anything other than a valid ref here writes 0 over the
            // previous entity.
            if (SceneText_Token(&cursor, &token) && strcmp(token, "ref") == 0 && SceneText_Int(&cursor, &id) && id > 0 &&
                id <= 0xFFFFFFFFll)
                entity = SceneBuild_EntityOf(build, (uint32_t)id);
            memcpy(at, &entity, sizeof entity);
            break;
        }
        case FIELD_MESH: {
            char* token;
            const SceneServers* servers = SceneServers_Of(app);
            // The mesh is looked up by its name token. Without servers or a token, the field
            // becomes 0.
            WriteI32(at, servers && SceneText_Token(&cursor, &token) ? servers->FindMesh(app, token) : 0);
            break;
        }
        case FIELD_TEXT: {
            char* token;
            char* text = reinterpret_cast<char*>(at);
            // An empty value clears the text field instead of leaving the old text.
            if (SceneText_Token(&cursor, &token))
                CopyCut(text, FIELD_TEXT_BYTES, token);
            else
                text[0] = 0;
            break;
        }
        case FIELD_EVENT: {
            EventField event;
            // The event is built on the stack and copied in whole, replacing every binding the
            // record held.
            ReadEvent(&cursor, build, &event);
            memcpy(at, &event, sizeof event);
            break;
        }
        case FIELD_ENTITY_LIST: ReadEntityList(app, &cursor, build, at); break;
        case FIELD_MINMAX_CURVE: {
            while (*cursor == ' ' || *cursor == '\t') cursor++;
            MinMaxCurve curve;
            // The record's current curve is copied in and written back only when FromText
            // succeeds, so a failed parse leaves the record as it was.
            memcpy(&curve, at, sizeof curve);
            if (MinMaxCurve_FromText(&curve, cursor)) memcpy(at, &curve, sizeof curve);
            break;
        }
        case FIELD_MINMAX_GRADIENT: {
            while (*cursor == ' ' || *cursor == '\t') cursor++;
            MinMaxGradient gradient;
            memcpy(&gradient, at, sizeof gradient);
            if (MinMaxGradient_FromText(&gradient, cursor)) memcpy(at, &gradient, sizeof gradient);
            break;
        }
        case FIELD_TILEMAP_CELLS:
        case FIELD_LINE_POINTS:
        case FIELD_SPRITE_LIBRARY_ENTRIES:
        case FIELD_FEEDBACKS: ReplaceStore(app, kind, at, value->handle); break;
        default:  // asset kinds: the handle resolved with the template
            WriteI32(at, value->handle);
            break;
    }
}

void SceneField_SetInt(const KST_TypeDesc* desc, void* record, const char* name, int64_t value) {
    const KST_FieldDesc* field = FindField(desc, name);
    if (!field || !record) return;
    uint8_t* at = static_cast<uint8_t*>(record) + field->offset;
    // Bool fields store 0 or 1. Float, entity, text, event, curve and gradient fields are refused,
    // and every other kind, asset and store handles included, takes the low 32 bits.
    if (field->kind == FIELD_BOOL) {
        *at = value != 0;
        return;
    }
    if (IsFloatKind(field->kind) || field->kind == FIELD_ENTITY || field->kind == FIELD_TEXT ||
        field->kind == FIELD_EVENT || field->kind == FIELD_MINMAX_CURVE || field->kind == FIELD_MINMAX_GRADIENT)
        return;
    WriteI32(at, (int32_t)(uint32_t)(uint64_t)value);
}

void SceneField_SetFloats(const KST_TypeDesc* desc, void* record, const char* name, const float* values, int count) {
    const KST_FieldDesc* field = FindField(desc, name);
    if (!field || !record || !IsFloatKind(field->kind)) return;
    int fit = FloatCount(field->kind);
    // Writes the smaller of count and the field's float count. Example: 4 values into a float3
    // field writes 3, and 2 values write 2, leaving the third float as it was.
    memcpy(static_cast<uint8_t*>(record) + field->offset, values, sizeof(float) * (size_t)(count < fit ? count : fit));
}

void SceneField_SetEntity(const KST_TypeDesc* desc, void* record, const char* name, Entity value) {
    const KST_FieldDesc* field = FindField(desc, name);
    if (!field || !record || field->kind != FIELD_ENTITY) return;
    memcpy(static_cast<uint8_t*>(record) + field->offset, &value, sizeof value);
}

void SceneField_SetText(const KST_TypeDesc* desc, void* record, const char* name, const char* text) {
    const KST_FieldDesc* field = FindField(desc, name);
    if (!field || !record || field->kind != FIELD_TEXT) return;
    // Null text clears the field.
    CopyCut(reinterpret_cast<char*>(static_cast<uint8_t*>(record) + field->offset), FIELD_TEXT_BYTES, text ? text : "");
}

void SceneField_SetCameraFlags(const KST_TypeDesc* desc, void* record, uint8_t post_processing, uint8_t antialiasing) {
    const KST_FieldDesc* depth = FindField(desc, "depth");
    if (!depth || !record || depth->kind != FIELD_FLOAT) return;
    // The two flag bytes sit right after the 4 bytes of depth.
    const uint64_t at = depth->offset + sizeof(float);
    // Example: depth at offset 40 puts the flags in bytes 44 and 45, so the record must be at
    // least 46 bytes.
    if (at + 2 > desc->size) return;
    // Never write over a listed field: the two bytes must lie in the gap after depth.
    for (int32_t i = 0; i < desc->field_count; i++) {
        const KST_FieldDesc& other = desc->fields[i];
        uint64_t end = other.offset + Field_KindSize(other.kind);
        // This is a half-open overlap test against [at, at+2). For example, a listed field
        // starting at 45 cancels the write.
        if (other.offset < at + 2 && end > at) return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(record) + at;
    bytes[0] = post_processing ? 1 : 0;
    bytes[1] = antialiasing ? 1 : 0;
}
