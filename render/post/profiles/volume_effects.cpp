// The effect table and the stack's defaults.

#include "render/post/profiles/volume_effects.h"

#include <cstring>

namespace {

// Upper bound for rows that accept any non-negative value; the VolumeParam comment in the header
// reads 1e30 as "no upper bound" for editing.
constexpr float kNoMax = 1e30f;

// Labels are indexed by the stored integer, so their order must stay TONEMAP_NONE,
// TONEMAP_NEUTRAL, TONEMAP_ACES (0, 1, 2).
const char* const kTonemapOptions[] = {"None", "Neutral", "ACES"};
const char* const kDownscaleOptions[] = {"Half", "Quarter"};
// Eleven labels, so index 10 ("Custom") lines up with FilmGrainBlock's type 10, the effect's own
// texture; the type row's 0..10 range follows this count.
const char* const kGrainOptions[] = {"Fine 1",   "Fine 2",   "Medium 1", "Medium 2", "Medium 3", "Medium 4",
                                     "Medium 5", "Medium 6", "Coarse 1", "Coarse 2", "Custom"};
// Index 0 and 1 match FULL_SCREEN_BEFORE_POST and FULL_SCREEN_AFTER_POST.
const char* const kInjectionOptions[] = {"Before Other Effects", "After Final Pass"};

// Expands to the two initializers options and option_count, counting the array with sizeof so the
// count follows the list, e.g. kTonemapOptions gives 3; it only counts correctly on a true array,
// not a pointer.
#define OPTIONS(list) list, int32_t(sizeof list / sizeof list[0])
// Byte offset of a field inside its effect block; VolumeStack_Value adds it to the block's own
// offset in the stack.
#define AT(block, field) uint32_t(offsetof(block, field))

// Row fields in order: name, type, offset, minimum, maximum, options, option count, defaults. A
// row's index is also its bit in VolumeEffectHeader::overrides (set as 1u << index), so an effect
// can hold at most 32 rows.
const VolumeParam kTonemapping[] = {
    {"mode", VOLUME_PARAM_INT, AT(TonemappingBlock, mode), 0, 2, OPTIONS(kTonemapOptions), {0}},
};

// Unlisted defaults entries are zero-initialized, so {0.9f} is {0.9, 0, 0, 0}; rows with 0 and
// kNoMax accept any non-negative value, and the colour row's 0, 0 bounds mean no range.
const VolumeParam kBloom[] = {
    {"threshold", VOLUME_PARAM_FLOAT, AT(BloomBlock, threshold), 0, kNoMax, nullptr, 0, {0.9f}},
    {"intensity", VOLUME_PARAM_FLOAT, AT(BloomBlock, intensity), 0, kNoMax, nullptr, 0, {0}},
    {"scatter", VOLUME_PARAM_FLOAT, AT(BloomBlock, scatter), 0, 1, nullptr, 0, {0.7f}},
    {"tint", VOLUME_PARAM_COLOR, AT(BloomBlock, tint), 0, 0, nullptr, 0, {1, 1, 1, 1}},
    {"clamp", VOLUME_PARAM_FLOAT, AT(BloomBlock, clamp), 0, kNoMax, nullptr, 0, {65472}},
    {"high_quality_filtering", VOLUME_PARAM_FLAG, AT(BloomBlock, high_quality_filtering), 0, 0, nullptr, 0, {0}},
    {"downscale", VOLUME_PARAM_INT, AT(BloomBlock, downscale), 0, 1, OPTIONS(kDownscaleOptions), {0}},
    {"max_iterations", VOLUME_PARAM_INT, AT(BloomBlock, max_iterations), 2, 8, nullptr, 0, {6}},
    {"dirt_texture", VOLUME_PARAM_TEXTURE, AT(BloomBlock, dirt_texture), 0, 0, nullptr, 0, {0}},
    {"dirt_intensity", VOLUME_PARAM_FLOAT, AT(BloomBlock, dirt_intensity), 0, kNoMax, nullptr, 0, {0}},
};

// post_exposure has both bounds 0, which by the header's rule means no range at all rather than a
// fixed zero.
const VolumeParam kColorAdjustments[] = {
    {"post_exposure", VOLUME_PARAM_FLOAT, AT(ColorAdjustmentsBlock, post_exposure), 0, 0, nullptr, 0, {0}},
    {"contrast", VOLUME_PARAM_FLOAT, AT(ColorAdjustmentsBlock, contrast), -100, 100, nullptr, 0, {0}},
    {"color_filter", VOLUME_PARAM_COLOR, AT(ColorAdjustmentsBlock, color_filter), 0, 0, nullptr, 0, {1, 1, 1, 1}},
    {"hue_shift", VOLUME_PARAM_FLOAT, AT(ColorAdjustmentsBlock, hue_shift), -180, 180, nullptr, 0, {0}},
    {"saturation", VOLUME_PARAM_FLOAT, AT(ColorAdjustmentsBlock, saturation), -100, 100, nullptr, 0, {0}},
};

const VolumeParam kWhiteBalance[] = {
    {"temperature", VOLUME_PARAM_FLOAT, AT(WhiteBalanceBlock, temperature), -100, 100, nullptr, 0, {0}},
    {"tint", VOLUME_PARAM_FLOAT, AT(WhiteBalanceBlock, tint), -100, 100, nullptr, 0, {0}},
};

// Builds the row for mix[o][i] by row-major offset: the mix field plus (o * 3 + i) * 4 bytes, 4
// being one float; e.g. green_out_blue_in has o = 1, i = 2, giving mix + 20 bytes, which is
// mix[1][2].
#define MIX(name, o, i, d) \
    {name, VOLUME_PARAM_FLOAT, uint32_t(AT(ChannelMixerBlock, mix) + ((o) * 3 + (i)) * 4), -200, 200, nullptr, 0, {d}}
// Defaults of 100 on the diagonal and 0 elsewhere give each output 100 percent of its own input;
// rows follow storage order, so row index o * 3 + i is also the override bit.
const VolumeParam kChannelMixer[] = {
    MIX("red_out_red_in", 0, 0, 100),     MIX("red_out_green_in", 0, 1, 0),     MIX("red_out_blue_in", 0, 2, 0),
    MIX("green_out_red_in", 1, 0, 0),     MIX("green_out_green_in", 1, 1, 100), MIX("green_out_blue_in", 1, 2, 0),
    MIX("blue_out_red_in", 2, 0, 0),      MIX("blue_out_green_in", 2, 1, 0),    MIX("blue_out_blue_in", 2, 2, 100),
};
#undef MIX

// Each of these FLOAT4 rows defaults to {1, 1, 1, 0}, and with both bounds 0 has no editing range.
const VolumeParam kLiftGammaGain[] = {
    {"lift", VOLUME_PARAM_FLOAT4, AT(LiftGammaGainBlock, lift), 0, 0, nullptr, 0, {1, 1, 1, 0}},
    {"gamma", VOLUME_PARAM_FLOAT4, AT(LiftGammaGainBlock, gamma), 0, 0, nullptr, 0, {1, 1, 1, 0}},
    {"gain", VOLUME_PARAM_FLOAT4, AT(LiftGammaGainBlock, gain), 0, 0, nullptr, 0, {1, 1, 1, 0}},
};

// The four range rows only forbid negative values; nothing here keeps a start below its end.
const VolumeParam kShadowsMidtonesHighlights[] = {
    {"shadows", VOLUME_PARAM_FLOAT4, AT(ShadowsMidtonesHighlightsBlock, shadows), 0, 0, nullptr, 0, {1, 1, 1, 0}},
    {"midtones", VOLUME_PARAM_FLOAT4, AT(ShadowsMidtonesHighlightsBlock, midtones), 0, 0, nullptr, 0, {1, 1, 1, 0}},
    {"highlights", VOLUME_PARAM_FLOAT4, AT(ShadowsMidtonesHighlightsBlock, highlights), 0, 0, nullptr, 0,
     {1, 1, 1, 0}},
    {"shadows_start", VOLUME_PARAM_FLOAT, AT(ShadowsMidtonesHighlightsBlock, shadows_start), 0, kNoMax, nullptr, 0,
     {0}},
    {"shadows_end", VOLUME_PARAM_FLOAT, AT(ShadowsMidtonesHighlightsBlock, shadows_end), 0, kNoMax, nullptr, 0,
     {0.3f}},
    {"highlights_start", VOLUME_PARAM_FLOAT, AT(ShadowsMidtonesHighlightsBlock, highlights_start), 0, kNoMax,
     nullptr, 0, {0.55f}},
    {"highlights_end", VOLUME_PARAM_FLOAT, AT(ShadowsMidtonesHighlightsBlock, highlights_end), 0, kNoMax, nullptr,
     0, {1}},
};

const VolumeParam kSplitToning[] = {
    {"shadows", VOLUME_PARAM_COLOR, AT(SplitToningBlock, shadows), 0, 0, nullptr, 0, {0.5f, 0.5f, 0.5f, 1}},
    {"highlights", VOLUME_PARAM_COLOR, AT(SplitToningBlock, highlights), 0, 0, nullptr, 0, {0.5f, 0.5f, 0.5f, 1}},
    {"balance", VOLUME_PARAM_FLOAT, AT(SplitToningBlock, balance), -100, 100, nullptr, 0, {0}},
};

// Smoothness has a floor of 0.01 rather than 0, so editing cannot reach zero.
const VolumeParam kVignette[] = {
    {"color", VOLUME_PARAM_COLOR, AT(VignetteBlock, color), 0, 0, nullptr, 0, {0, 0, 0, 1}},
    {"center", VOLUME_PARAM_FLOAT2, AT(VignetteBlock, center), 0, 0, nullptr, 0, {0.5f, 0.5f}},
    {"intensity", VOLUME_PARAM_FLOAT, AT(VignetteBlock, intensity), 0, 1, nullptr, 0, {0}},
    {"smoothness", VOLUME_PARAM_FLOAT, AT(VignetteBlock, smoothness), 0.01f, 1, nullptr, 0, {0.2f}},
    {"rounded", VOLUME_PARAM_FLAG, AT(VignetteBlock, rounded), 0, 0, nullptr, 0, {0}},
};

const VolumeParam kChromaticAberration[] = {
    {"intensity", VOLUME_PARAM_FLOAT, AT(ChromaticAberrationBlock, intensity), 0, 1, nullptr, 0, {0}},
};

// The type row's range 0..10 matches the eleven kGrainOptions labels.
const VolumeParam kFilmGrain[] = {
    {"type", VOLUME_PARAM_INT, AT(FilmGrainBlock, type), 0, 10, OPTIONS(kGrainOptions), {0}},
    {"intensity", VOLUME_PARAM_FLOAT, AT(FilmGrainBlock, intensity), 0, 1, nullptr, 0, {0}},
    {"response", VOLUME_PARAM_FLOAT, AT(FilmGrainBlock, response), 0, 1, nullptr, 0, {0.8f}},
    {"texture", VOLUME_PARAM_TEXTURE, AT(FilmGrainBlock, texture), 0, 0, nullptr, 0, {0}},
};

// Intensity is the only row here that accepts negative values (-1..1); scale's floor of 0.01 keeps
// it above zero.
const VolumeParam kLensDistortion[] = {
    {"intensity", VOLUME_PARAM_FLOAT, AT(LensDistortionBlock, intensity), -1, 1, nullptr, 0, {0}},
    {"x_multiplier", VOLUME_PARAM_FLOAT, AT(LensDistortionBlock, x_multiplier), 0, 1, nullptr, 0, {1}},
    {"y_multiplier", VOLUME_PARAM_FLOAT, AT(LensDistortionBlock, y_multiplier), 0, 1, nullptr, 0, {1}},
    {"center", VOLUME_PARAM_FLOAT2, AT(LensDistortionBlock, center), 0, 0, nullptr, 0, {0.5f, 0.5f}},
    {"scale", VOLUME_PARAM_FLOAT, AT(LensDistortionBlock, scale), 0.01f, 5, nullptr, 0, {1}},
};

const VolumeParam kPaniniProjection[] = {
    {"distance", VOLUME_PARAM_FLOAT, AT(PaniniProjectionBlock, distance), 0, 1, nullptr, 0, {0}},
    {"crop_to_fit", VOLUME_PARAM_FLOAT, AT(PaniniProjectionBlock, crop_to_fit), 0, 1, nullptr, 0, {1}},
};

// Expands to the three rows of slot n, numbered from 1: each offset is the slots field plus (n -
// 1) slot strides plus the field's place in FullScreenPassSlot, e.g. injection_2 sits one
// sizeof(FullScreenPassSlot) past injection_1. Injection defaults to 1, after the final pass.
#define SLOT(n)                                                                                                   \
    {"material_" #n, VOLUME_PARAM_MATERIAL,                                                                       \
     uint32_t(AT(FullScreenPassBlock, slots) + ((n) - 1) * sizeof(FullScreenPassSlot) +                           \
              offsetof(FullScreenPassSlot, material)),                                                            \
     0, 0, nullptr, 0, {0}},                                                                                      \
    {"injection_" #n, VOLUME_PARAM_INT,                                                                           \
     uint32_t(AT(FullScreenPassBlock, slots) + ((n) - 1) * sizeof(FullScreenPassSlot) +                           \
              offsetof(FullScreenPassSlot, injection)),                                                           \
     0, 1, OPTIONS(kInjectionOptions), {1}},                                                                      \
    {"intensity_" #n, VOLUME_PARAM_FLOAT,                                                                         \
     uint32_t(AT(FullScreenPassBlock, slots) + ((n) - 1) * sizeof(FullScreenPassSlot) +                           \
              offsetof(FullScreenPassSlot, intensity)),                                                           \
     0, 1, nullptr, 0, {0}}
// Four slots give twelve rows, material_1 through intensity_4, matching FULL_SCREEN_SLOTS; a slot
// number above that would point past the slots array.
const VolumeParam kFullScreenPass[] = {SLOT(1), SLOT(2), SLOT(3), SLOT(4)};
#undef SLOT

// Records the block's offset inside VolumeStack and counts the parameter rows with sizeof, so
// params must be a true array.
#define EFFECT(name, member, params) \
    {name, uint32_t(offsetof(VolumeStack, member)), params, int32_t(sizeof params / sizeof params[0])}
// Row order must follow VolumeEffectId, since VolumeEffect_At uses the enum number as the index;
// the names are what VolumeEffect_Find and the profile text match.
const VolumeEffect kEffects[VOLUME_EFFECT_COUNT] = {
    EFFECT("Tonemapping", tonemapping, kTonemapping),
    EFFECT("Bloom", bloom, kBloom),
    EFFECT("ColorAdjustments", color_adjustments, kColorAdjustments),
    EFFECT("WhiteBalance", white_balance, kWhiteBalance),
    EFFECT("ChannelMixer", channel_mixer, kChannelMixer),
    EFFECT("LiftGammaGain", lift_gamma_gain, kLiftGammaGain),
    EFFECT("ShadowsMidtonesHighlights", shadows_midtones_highlights, kShadowsMidtonesHighlights),
    EFFECT("SplitToning", split_toning, kSplitToning),
    EFFECT("Vignette", vignette, kVignette),
    EFFECT("ChromaticAberration", chromatic_aberration, kChromaticAberration),
    EFFECT("FilmGrain", film_grain, kFilmGrain),
    EFFECT("LensDistortion", lens_distortion, kLensDistortion),
    EFFECT("PaniniProjection", panini_projection, kPaniniProjection),
    EFFECT("FullScreenPass", full_screen_pass, kFullScreenPass),
};
#undef EFFECT
#undef AT
#undef OPTIONS

}  // namespace

int VolumeEffect_Count(void) { return VOLUME_EFFECT_COUNT; }

const VolumeEffect* VolumeEffect_At(int index) {
    // Out-of-range indices, negative ones included, give null instead of reading past the table.
    return index >= 0 && index < VOLUME_EFFECT_COUNT ? &kEffects[index] : nullptr;
}

// Linear strcmp scan over the fourteen names, returning the first match.
const VolumeEffect* VolumeEffect_Find(const char* name) {
    if (!name) return nullptr;
    for (const VolumeEffect& effect : kEffects)
        if (strcmp(effect.name, name) == 0) return &effect;
    return nullptr;
}

// Returns the row index, or -1 when effect or name is null or unmatched; a null effect is accepted
// so a failed VolumeEffect_Find can be passed straight in.
int VolumeEffect_FindParam(const VolumeEffect* effect, const char* name) {
    if (!effect || !name) return -1;
    for (int i = 0; i < effect->param_count; i++)
        if (strcmp(effect->params[i].name, name) == 0) return i;
    return -1;
}

// INT, FLAG, TEXTURE, MATERIAL and any unknown code give 0, which callers take as the cue to use
// the integer or flag path.
int VolumeParam_FloatCount(int type) {
    switch (type) {
        case VOLUME_PARAM_FLOAT: return 1;
        case VOLUME_PARAM_FLOAT2: return 2;
        case VOLUME_PARAM_COLOR:
        case VOLUME_PARAM_FLOAT4: return 4;
        default: return 0;
    }
}

void VolumeStack_Defaults(VolumeStack* stack) {
    if (!stack) return;
    // Zeroing first leaves every header with present, active and overrides at 0 and clears
    // padding; the loop below then writes only the parameter values.
    memset(stack, 0, sizeof *stack);
    for (const VolumeEffect& effect : kEffects) {
        for (int i = 0; i < effect.param_count; i++) {
            const VolumeParam& param = effect.params[i];
            void* value = VolumeStack_Value(stack, &effect, &param);
            int floats = VolumeParam_FloatCount(param.type);
            if (floats > 0) {
                // Float kinds copy as many defaults as the type holds, e.g. COLOR all four, FLOAT2
                // the first two.
                memcpy(value, param.defaults, size_t(floats) * sizeof(float));
            } else if (param.type == VOLUME_PARAM_FLAG) {
                *static_cast<uint8_t*>(value) = param.defaults[0] != 0.0f;
            } else {
                // INT, TEXTURE and MATERIAL store the first default truncated to int32, e.g.
                // injection's 1.0f becomes 1; texture and material rows default to id 0.
                int32_t v = int32_t(param.defaults[0]);
                memcpy(value, &v, sizeof v);
            }
        }
    }
}
