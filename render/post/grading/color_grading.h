#pragma once
// Colour grading and the final pass, on the CPU side: whether a stack needs
// the grading lookup table, the constants of the Lut and Final passes, the
// built-in grain textures and the colour curves both sides share.

#include <cstdint>

struct VolumeStack;

// The post constants (b0): offset, params, bloom, texel, tint, dirt, misc.
struct PostConstants {
    float offset[4];  // xy pixel offset, zw image size
    float params[4];
    float bloom[4];
    float texel[4];
    float tint[4];
    float dirt[4];
    float misc[4];
    float spare[4];
};
static_assert(sizeof(PostConstants) == 128, "the post constants are 128 bytes");

// The Lut pass's constants (b1).
struct LutConstants {
    float lut_params[4];
    float color_balance[4];
    float hue_sat_con[4];
    float color_filter[4];
    float mix_r[4], mix_g[4], mix_b[4];
    float sha_hi_limits[4];
    float shadows[4], midtones[4], highlights[4];
    float lift[4], gamma[4], gain[4];
    float split_shadows[4], split_highlights[4];
    float tonemap[4];
};
static_assert(sizeof(LutConstants) <= 320, "the Lut constants fit their 320-byte buffer");

// The Final pass's constants (b2).
struct FinalConstants {
    float lut[4];
    float dist1[4], dist2[4];
    float flags[4];  // LUT, distortion, chromatic aberration, grain
    float vignette1[4], vignette2[4];
    float grain1[4], grain2[4];
};
static_assert(sizeof(FinalConstants) == 128, "the Final constants are 128 bytes");

// What the final pass is fed besides the stack.
struct FinalInputs {
    int32_t width, height;          // view size
    int32_t lut_rendered;
    int32_t bloom_ran;
    int32_t bloom_width, bloom_height;
    int32_t dirt_width, dirt_height;  // 0 without a usable dirt texture
    int32_t grain_width, grain_height;  // 0 without grain
};

enum { GRAIN_SIZE = 256, GRAIN_BUILT_IN_TYPES = 10, GRAIN_CUSTOM_TYPE = 10 };

float SrgbToLinear(float x);
float LinearToSrgb(float x);
float Luma(const float rgb[3]);
// The log encoding the lookup table is indexed by, and its inverse.
float LinearToLogEncoding(float x);
float LogEncodingToLinear(float x);

// 1 when any grading parameter differs from neutral.
int Grading_Needed(const VolumeStack* stack);
void Grading_WhiteBalance(float temperature, float tint, float out[3]);
void Grading_LutConstants(const VolumeStack* stack, LutConstants* out);
// Fills params, tint, dirt and misc of the post constants and all of the
// Final constants; draws the grain offsets from *grain_seed when grain is on.
void Grading_FinalConstants(const VolumeStack* stack, const FinalInputs* in, uint32_t* grain_seed,
                            PostConstants* post, FinalConstants* out);

// Bloom's base size and iteration count for a view.
void Bloom_Plan(int32_t width, int32_t height, int32_t downscale, int32_t max_iterations, int32_t* base_width,
                int32_t* base_height, int32_t* iterations);

// The RGBA8 pixels (256 x 256, the noise in all four channels) of built-in
// grain type 0..9; 0 for any other type.
int Grain_Pixels(int type, uint8_t* out_rgba);
