// The shader language on arbitrary bytes, then HLSL generation of every
// variant. A parse either fails with a message and owns nothing, or gives a
// record whose layout is sound and whose fitting variants all generate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/shaders/shader_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ShaderInfo info;
    char error[512];
    if (!ParseShader(text.c_str(), &info, error, sizeof error)) {
        if (!error[0] || info.hlsl) __builtin_trap();
        return 0;
    }
    if (info.property_count < 0 || info.property_count > SHADER_MAX_PROPERTIES || info.texture_count > 4 ||
        info.constants_size % 16 || info.constants_size > SHADER_MAX_PROPERTIES * 16 || !info.hlsl ||
        !memchr(info.name, 0, sizeof info.name))
        __builtin_trap();
    for (int i = 0; i < info.property_count; i++) {
        const ShaderProperty& p = info.properties[i];
        if (!p.name[0] || !strncmp(p.name, "KST_", 4) || p.type < 0 || p.type > SHADER_PROP_2D) __builtin_trap();
        if (p.type == SHADER_PROP_2D ? p.slot >= info.texture_count : p.slot + 4 > info.constants_size) __builtin_trap();
    }
    for (int variant = -1; variant <= SHADER_VARIANT_COUNT; variant++) {
        char* program = Generate(&info, "Assets/Fuzz \"x\"\\y.shader", variant);
        bool fits = variant >= 0 && variant < SHADER_VARIANT_COUNT &&
                    (variant == SHADER_VARIANT_MESH   ? info.kind == SHADER_MESH
                     : variant == SHADER_VARIANT_POST ? info.kind == SHADER_POST
                                                      : info.kind == SHADER_SPRITE);
        if (fits != (program != nullptr)) __builtin_trap();
        free(program);
    }
    ShaderInfo_Free(&info);
    return 0;
}
