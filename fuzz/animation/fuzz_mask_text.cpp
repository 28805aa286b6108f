// The avatar mask reader on arbitrary text: what it reads writes to a text
// that reads back into the same entries and writes the very same text.
#include <cstdint>
#include <string>

#include "animation/masks/avatar_mask.h"
#include "animation_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = AnimationFuzzEngine();
    static int32_t first = AvatarMask_Create(app);
    static int32_t second = AvatarMask_Create(app);
    std::string input(reinterpret_cast<const char*>(data), size);
    if (!AvatarMask_FromText(app, first, input.c_str())) return 0;
    ExpectTextFixedPoint(
        AvatarMask_ToText(app, first), [&](const char* text) { return AvatarMask_FromText(app, second, text); },
        [&] { return AvatarMask_ToText(app, second); });
    const AvatarMask* a = AvatarMask_Get(app, first);
    const AvatarMask* b = AvatarMask_Get(app, second);
    if (a->path_count != b->path_count || a->transforms_only != b->transforms_only) __builtin_trap();
    for (int32_t i = 0; i < a->path_count; i++)
        if (strcmp(a->paths[i].path, b->paths[i].path) || a->paths[i].active != b->paths[i].active) __builtin_trap();
    return 0;
}
