// The clip text reader on arbitrary text. Whatever it reads must write to a
// text that reads back into the same clip (the frame rate to the six digits
// it is written with) and writes the very same text again.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/clips/animation_clip.h"
#include "animation_fuzz_engine.h"

// Bit for bit, except that any two NaNs match.
static bool SameFloat(float a, float b) {
    // A NaN's bits may differ between a value and its reread, so any two NaNs pass. All other
    // values must match bit for bit, so 0 and -0 count as different.
    if (std::isnan(a) && std::isnan(b)) return true;
    return memcmp(&a, &b, sizeof a) == 0;
}

static bool SameKey(const AnimKey& a, const AnimKey& b) {
    // Every key field is compared, the sprite as a plain value.
    return SameFloat(a.time, b.time) && SameFloat(a.value, b.value) && SameFloat(a.in_tangent, b.in_tangent) &&
           SameFloat(a.out_tangent, b.out_tangent) && a.in_mode == b.in_mode && a.out_mode == b.out_mode &&
           a.broken == b.broken && a.sprite == b.sprite;
}

static bool SameClip(const AnimationClip* a, const AnimationClip* b) {
    char rate_a[32], rate_b[32];
    // Rates are compared as %g text with six significant digits, so 0.3333334 and 0.3333333 both
    // print 0.333333 and match.
    snprintf(rate_a, sizeof rate_a, "%g", a->frame_rate);
    snprintf(rate_b, sizeof rate_b, "%g", b->frame_rate);
    // Counts are checked first, so the loops below index both clips within their arrays.
    if (strcmp(rate_a, rate_b) || a->loop != b->loop || a->curve_count != b->curve_count ||
        a->event_count != b->event_count)
        return false;
    for (int32_t i = 0; i < a->curve_count; i++) {
        const AnimCurve& x = a->curves[i];
        const AnimCurve& y = b->curves[i];
        // A curve counts as the same only with equal path, type, field, channel, sprite kind and
        // keys, at the same position.
        if (strcmp(x.path, y.path) || strcmp(x.type_name, y.type_name) || strcmp(x.field_name, y.field_name) ||
            x.channel != y.channel || AnimCurve_IsSprite(&x) != AnimCurve_IsSprite(&y) || x.key_count != y.key_count)
            return false;
        for (int32_t k = 0; k < x.key_count; k++)
            if (!SameKey(x.keys[k], y.keys[k])) return false;
    }
    for (int32_t i = 0; i < a->event_count; i++) {
        const AnimEvent& x = a->events[i];
        const AnimEvent& y = b->events[i];
        if (!SameFloat(x.time, y.time) || strcmp(x.function, y.function) || x.argument_mode != y.argument_mode ||
            !SameFloat(x.float_parameter, y.float_parameter) || x.int_parameter != y.int_parameter ||
            strcmp(x.string_parameter, y.string_parameter))
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = AnimationFuzzEngine();
    // Both clip slots are made once and overwritten by every input.
    static int32_t first = AnimationClip_Create(app);
    static int32_t second = AnimationClip_Create(app);
    // Copied to get a NUL terminator; a NUL inside the input ends the text there.
    std::string input(reinterpret_cast<const char*>(data), size);
    // Text the reader rejects gets no further checks.
    if (!AnimationClip_FromText(app, first, input.c_str())) return 0;
    // Writes the first clip, reads it into the second, and traps unless the second writes the same
    // text. Both texts are freed.
    ExpectTextFixedPoint(
        AnimationClip_ToText(app, first), [&](const char* text) { return AnimationClip_FromText(app, second, text); },
        [&] { return AnimationClip_ToText(app, second); });
    if (!SameClip(AnimationClip_Get(app, first), AnimationClip_Get(app, second))) __builtin_trap();
    // The result is unused; the call runs the length computation on the fuzzed clip.
    AnimationClip_Length(app, first);
    return 0;
}
