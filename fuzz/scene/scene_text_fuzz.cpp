// Scene and prefab reader: any input parses or is refused without a crash;
// a parsed template written back reads again into the same text, and builds.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/file/file.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_template.h"
#include "world/world.h"

// Writes the template as text of the given kind into a string and frees the writer's buffer; a
// null result aborts.
static std::string WriteBack(const SceneTemplate* scene, int kind) {
    size_t length = 0;
    char* text = SceneTemplate_WriteText(scene, kind, &length);
    if (!text) abort();
    std::string copy(text, length);
    KST_FreeFile(text);
    return copy;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static App app{};
    // World_Init runs once per process; if it fails, every input is skipped.
    static int ready = World_Init(&app);
    if (!ready) return 0;
    // The same bytes are tried as a scene and then as a prefab.
    for (int kind : {SCENE_TEMPLATE_SCENE, SCENE_TEMPLATE_PREFAB}) {
        char error[256];
        char* text = SceneTemplate_CopyText(reinterpret_cast<const char*>(data), size);
        SceneTemplate* scene = SceneTemplate_ParseText(text, kind, error, sizeof error);
        if (!scene) continue;
        std::string first = WriteBack(scene, kind);
        SceneTemplate* again =
            SceneTemplate_ParseText(SceneTemplate_CopyText(first.data(), first.size()), kind, error, sizeof error);
        // The written form must be a fixed point: reading it and writing again gives identical
        // text.
        if (!again || WriteBack(again, kind) != first) abort();
        SceneTemplate_Free(again);
        SceneTemplate_LoadAssets(&app, scene);
        // Assets load and the build runs from the first parse, not the reread one.
        SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
        SceneTemplate_Free(scene);
        // Clearing the world keeps what the scene pass built from carrying into the prefab pass.
        World_Clear(&app);
    }
    return 0;
}
