// The volume profile reader on arbitrary text. A text it accepts is written
// again and reads back to the same stack: present effects whole, every other
// effect at its defaults.
#include <cstdint>
#include <cstring>
#include <string>

#include "render/post/profiles/volume_profiles.h"

namespace {

// Bytes compared for one parameter value: four per float when the type has floats, one for a flag,
// four otherwise; a type with three floats compares 12 bytes.
int ValueBytes(int type) {
    int floats = VolumeParam_FloatCount(type);
    if (floats > 0) return floats * 4;
    return type == VOLUME_PARAM_FLAG ? 1 : 4;
}

// Two stacks agree on an effect when its present, active and overrides header fields match and
// every parameter value matches byte for byte, so -0.0 and 0.0 count as different.
bool SameEffect(const VolumeStack& a, const VolumeStack& b, const VolumeEffect* effect) {
    const VolumeEffectHeader* x = VolumeStack_Header(&a, effect);
    const VolumeEffectHeader* y = VolumeStack_Header(&b, effect);
    if (x->present != y->present || x->active != y->active || x->overrides != y->overrides) return false;
    for (int i = 0; i < effect->param_count; i++) {
        const VolumeParam* p = &effect->params[i];
        if (memcmp(VolumeStack_Value(&a, effect, p), VolumeStack_Value(&b, effect, p), size_t(ValueBytes(p->type))))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VolumeStack stack;
    // The C string ends at the first zero byte, so anything after an embedded zero is never read;
    // a rejected text ends the run.
    if (!VolumeProfile_FromText(nullptr, &stack, text.c_str())) return 0;
    // An accepted stack must write into this fixed buffer, or the run traps.
    static char written[VOLUME_PROFILE_TEXT_BYTES];
    if (!VolumeProfile_ToText(nullptr, &stack, written, sizeof written)) __builtin_trap();
    VolumeStack back, defaults;
    if (!VolumeProfile_FromText(nullptr, &back, written)) __builtin_trap();
    VolumeStack_Defaults(&defaults);
    for (int e = 0; e < VolumeEffect_Count(); e++) {
        const VolumeEffect* effect = VolumeEffect_At(e);
        const bool present = VolumeStack_Header(&stack, effect)->present;
        // An effect absent from the first read must come back at its defaults; a present one must
        // come back exactly as first read.
        if (!SameEffect(present ? stack : defaults, back, effect)) __builtin_trap();
    }
    return 0;
}
