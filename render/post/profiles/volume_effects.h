#pragma once
// The fourteen post effects, their parameters and the VolumeStack that holds
// one block per effect. The effect table drives the profile text, the volume
// blend and editing tools: each parameter row knows its type and where its
// value sits inside the effect's block.

#include <cstddef>
#include <cstdint>

// Effect numbers, the table's row order.
enum VolumeEffectId {
    VOLUME_TONEMAPPING = 0,
    VOLUME_BLOOM,
    VOLUME_COLOR_ADJUSTMENTS,
    VOLUME_WHITE_BALANCE,
    VOLUME_CHANNEL_MIXER,
    VOLUME_LIFT_GAMMA_GAIN,
    VOLUME_SHADOWS_MIDTONES_HIGHLIGHTS,
    VOLUME_SPLIT_TONING,
    VOLUME_VIGNETTE,
    VOLUME_CHROMATIC_ABERRATION,
    VOLUME_FILM_GRAIN,
    VOLUME_LENS_DISTORTION,
    VOLUME_PANINI_PROJECTION,
    VOLUME_FULL_SCREEN_PASS,
    VOLUME_EFFECT_COUNT
};

// Parameter type codes.
enum VolumeParamType {
    VOLUME_PARAM_FLOAT = 0,
    VOLUME_PARAM_INT = 1,  // enumeration or integer, 32-bit
    VOLUME_PARAM_FLAG = 2,  // 1 byte
    VOLUME_PARAM_COLOR = 3,  // RGBA floats
    VOLUME_PARAM_TEXTURE = 4,  // texture id
    VOLUME_PARAM_FLOAT2 = 5,
    VOLUME_PARAM_FLOAT4 = 6,
    VOLUME_PARAM_MATERIAL = 7,  // material handle
};

enum { TONEMAP_NONE = 0, TONEMAP_NEUTRAL = 1, TONEMAP_ACES = 2 };
enum { FULL_SCREEN_BEFORE_POST = 0, FULL_SCREEN_AFTER_POST = 1, FULL_SCREEN_SLOTS = 4 };

// Opens every effect block: whether a profile or stack carries the effect,
// whether it is on, and which parameters (bit = row index) it overrides.
struct VolumeEffectHeader {
    uint8_t present;
    uint8_t active;
    uint32_t overrides;
};

struct TonemappingBlock {
    VolumeEffectHeader header;
    int32_t mode;
};
struct BloomBlock {
    VolumeEffectHeader header;
    float threshold, intensity, scatter;
    float tint[4];
    float clamp;
    uint8_t high_quality_filtering;
    int32_t downscale;  // 0 half, 1 quarter
    int32_t max_iterations;
    uint32_t dirt_texture;
    float dirt_intensity;
};
struct ColorAdjustmentsBlock {
    VolumeEffectHeader header;
    float post_exposure, contrast;
    float color_filter[4];
    float hue_shift, saturation;
};
struct WhiteBalanceBlock {
    VolumeEffectHeader header;
    float temperature, tint;
};
struct ChannelMixerBlock {
    VolumeEffectHeader header;
    float mix[3][3];  // [output][input], percent
};
struct LiftGammaGainBlock {
    VolumeEffectHeader header;
    float lift[4], gamma[4], gain[4];
};
struct ShadowsMidtonesHighlightsBlock {
    VolumeEffectHeader header;
    float shadows[4], midtones[4], highlights[4];
    float shadows_start, shadows_end, highlights_start, highlights_end;
};
struct SplitToningBlock {
    VolumeEffectHeader header;
    float shadows[4], highlights[4];
    float balance;
};
struct VignetteBlock {
    VolumeEffectHeader header;
    float color[4];
    float center[2];
    float intensity, smoothness;
    uint8_t rounded;
};
struct ChromaticAberrationBlock {
    VolumeEffectHeader header;
    float intensity;
};
struct FilmGrainBlock {
    VolumeEffectHeader header;
    int32_t type;  // 0..9 built-in grain, 10 the effect's own texture
    float intensity, response;
    uint32_t texture;
};
struct LensDistortionBlock {
    VolumeEffectHeader header;
    float intensity, x_multiplier, y_multiplier;
    float center[2];
    float scale;
};
struct PaniniProjectionBlock {
    VolumeEffectHeader header;
    float distance, crop_to_fit;
};
struct FullScreenPassSlot {
    int32_t material;
    int32_t injection;  // FULL_SCREEN_BEFORE_POST or FULL_SCREEN_AFTER_POST
    float intensity;
};
struct FullScreenPassBlock {
    VolumeEffectHeader header;
    FullScreenPassSlot slots[FULL_SCREEN_SLOTS];
};

// Every parameter of every effect; blocks in effect order.
struct VolumeStack {
    TonemappingBlock tonemapping;
    BloomBlock bloom;
    ColorAdjustmentsBlock color_adjustments;
    WhiteBalanceBlock white_balance;
    ChannelMixerBlock channel_mixer;
    LiftGammaGainBlock lift_gamma_gain;
    ShadowsMidtonesHighlightsBlock shadows_midtones_highlights;
    SplitToningBlock split_toning;
    VignetteBlock vignette;
    ChromaticAberrationBlock chromatic_aberration;
    FilmGrainBlock film_grain;
    LensDistortionBlock lens_distortion;
    PaniniProjectionBlock panini_projection;
    FullScreenPassBlock full_screen_pass;
};

struct VolumeParam {
    const char* name;
    int32_t type;        // VolumeParamType
    uint32_t offset;     // inside the effect block
    float minimum;       // editing bounds; both 0: no range; 1e30: no upper bound
    float maximum;
    const char* const* options;
    int32_t option_count;
    float defaults[4];   // integer, flag, texture and material types read the first
};

struct VolumeEffect {
    const char* name;
    uint32_t offset;     // of the block inside VolumeStack
    const VolumeParam* params;
    int32_t param_count;
};

int VolumeEffect_Count(void);
// Null unless 0 <= index < VolumeEffect_Count().
const VolumeEffect* VolumeEffect_At(int index);
// Exact, case-sensitive match; null for a null or unknown name.
const VolumeEffect* VolumeEffect_Find(const char* name);
int VolumeEffect_FindParam(const VolumeEffect* effect, const char* name);
// Every flag and mask 0, every parameter at its default.
void VolumeStack_Defaults(VolumeStack* stack);

inline VolumeEffectHeader* VolumeStack_Header(VolumeStack* stack, const VolumeEffect* effect) {
    return reinterpret_cast<VolumeEffectHeader*>(reinterpret_cast<uint8_t*>(stack) + effect->offset);
}
inline const VolumeEffectHeader* VolumeStack_Header(const VolumeStack* stack, const VolumeEffect* effect) {
    return reinterpret_cast<const VolumeEffectHeader*>(reinterpret_cast<const uint8_t*>(stack) + effect->offset);
}
inline void* VolumeStack_Value(VolumeStack* stack, const VolumeEffect* effect, const VolumeParam* param) {
    return reinterpret_cast<uint8_t*>(stack) + effect->offset + param->offset;
}
inline const void* VolumeStack_Value(const VolumeStack* stack, const VolumeEffect* effect, const VolumeParam* param) {
    return reinterpret_cast<const uint8_t*>(stack) + effect->offset + param->offset;
}
// Floats a value of this type holds; 0 for the integer kinds.
int VolumeParam_FloatCount(int type);
