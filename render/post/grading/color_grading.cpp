// The CPU side of colour grading and the final pass.

#include "render/post/grading/color_grading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/pipelines/pipeline_set.h"
#include "render/post/profiles/volume_effects.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void Set4(float out[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

bool Differs3(const float v[], float neutral) {
    return v[0] != neutral || v[1] != neutral || v[2] != neutral;
}

bool Differs4(const float v[4], const float neutral[4]) {
    for (int i = 0; i < 4; i++)
        if (v[i] != neutral[i]) return true;
    return false;
}

void Linear3(const float in[], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = SrgbToLinear(in[i]);
}

// Shadows, midtones and highlights: the colour in linear plus its weight.
void PrepareSMH(const float value[4], float out[4]) {
    float lin[3];
    Linear3(value, lin);
    float weight = value[3] >= 0.0f ? value[3] * 4.0f : value[3];
    for (int i = 0; i < 3; i++) out[i] = std::max(lin[i] + weight, 0.0f);
    out[3] = 0.0f;
}

// The colour in linear times scale, its luma removed.
void Chroma(const float value[4], float scale, float out[3]) {
    float lin[3];
    Linear3(value, lin);
    for (float& c : lin) c *= scale;
    float luma = Luma(lin);
    for (int i = 0; i < 3; i++) out[i] = lin[i] - luma;
}

}  // namespace

float SrgbToLinear(float x) {
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float x) {
    x = std::max(x, 0.0f);
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

float Luma(const float rgb[3]) { return 0.2126729f * rgb[0] + 0.7151522f * rgb[1] + 0.0721750f * rgb[2]; }

float LinearToLogEncoding(float x) {
    return 0.244161f * std::log10(std::max(5.555556f * x + 0.047996f, 0.0f)) + 0.386036f;
}

float LogEncodingToLinear(float x) {
    return (std::pow(10.0f, (x - 0.386036f) / 0.244161f) - 0.047996f) / 5.555556f;
}

// Returns 1 as soon as any grading setting differs from its neutral value and 0 for a null stack,
// so a caller can skip rendering the LUT when everything is neutral.
int Grading_Needed(const VolumeStack* s) {
    if (!s) return 0;
    const ColorAdjustmentsBlock& ca = s->color_adjustments;
    if (ca.post_exposure != 0.0f || ca.contrast != 0.0f || ca.hue_shift != 0.0f || ca.saturation != 0.0f ||
        Differs3(ca.color_filter, 1.0f))
        return 1;
    if (s->white_balance.temperature != 0.0f || s->white_balance.tint != 0.0f) return 1;
    for (int o = 0; o < 3; o++)
        for (int i = 0; i < 3; i++)
            if (s->channel_mixer.mix[o][i] != (o == i ? 100.0f : 0.0f)) return 1;
    const float neutral[4] = {1, 1, 1, 0};
    const LiftGammaGainBlock& lgg = s->lift_gamma_gain;
    const ShadowsMidtonesHighlightsBlock& smh = s->shadows_midtones_highlights;
    if (Differs4(lgg.lift, neutral) || Differs4(lgg.gamma, neutral) || Differs4(lgg.gain, neutral) ||
        Differs4(smh.shadows, neutral) || Differs4(smh.midtones, neutral) || Differs4(smh.highlights, neutral))
        return 1;
    // Split toning counts as neutral when both colours are mid-grey, 0.5 in each channel.
    return Differs3(s->split_toning.shadows, 0.5f) || Differs3(s->split_toning.highlights, 0.5f);
}

void Grading_WhiteBalance(float temperature, float tint, float out[3]) {
    // A temperature or tint of 65 moves the chromaticity by one unit of t1 or t2; negative
    // temperatures move x twice as far per unit (0.1 versus 0.05) as positive ones.
    float t1 = temperature / 65.0f, t2 = tint / 65.0f;
    float x = 0.31271f - t1 * (t1 < 0.0f ? 0.1f : 0.05f);
    float y = 2.87f * x - 3.0f * x * x - 0.27509508f + 0.05f * t2;
    // Chromaticity x,y becomes XYZ with Y fixed at 1, which is why the middle term of L, M and S
    // is a bare constant.
    float X = x / y, Z = (1.0f - x - y) / y;
    float L = 0.7328f * X + 0.4296f - 0.1624f * Z;
    float M = -0.7036f * X + 1.6975f + 0.0061f * Z;
    float S = 0.003f * X + 0.0136f + 0.9834f * Z;
    // Each output is a fixed reference divided by the shifted L, M or S, so a shift that raises a
    // component yields a gain below 1 for it.
    out[0] = 0.949237f / L;
    out[1] = 1.03542f / M;
    out[2] = 1.08728f / S;
}

void Grading_LutConstants(const VolumeStack* s, LutConstants* out) {
    memset(out, 0, sizeof *out);
    const float w = RENDER_COLOR_GRADING_WIDTH, h = RENDER_COLOR_GRADING_HEIGHT;
    // Packs the LUT height, the half-texel offsets in u and v, and h/(h-1), which stretches 0..h-1
    // onto the full 0..1 range.
    Set4(out->lut_params, h, 0.5f / w, 0.5f / h, h / (h - 1.0f));
    Grading_WhiteBalance(s->white_balance.temperature, s->white_balance.tint, out->color_balance);
    const ColorAdjustmentsBlock& ca = s->color_adjustments;
    // Percent sliders become multipliers around 1: saturation -100 gives 0, contrast 0 gives 1,
    // and a hue shift of 180 degrees gives 0.5 turn.
    Set4(out->hue_sat_con, ca.hue_shift / 360.0f, ca.saturation / 100.0f + 1.0f, ca.contrast / 100.0f + 1.0f, 0);
    Linear3(ca.color_filter, out->color_filter);
    float* rows[3] = {out->mix_r, out->mix_g, out->mix_b};
    for (int o = 0; o < 3; o++)
        for (int i = 0; i < 3; i++) rows[o][i] = s->channel_mixer.mix[o][i] / 100.0f;
    const ShadowsMidtonesHighlightsBlock& smh = s->shadows_midtones_highlights;
    Set4(out->sha_hi_limits, smh.shadows_start, smh.shadows_end, smh.highlights_start, smh.highlights_end);
    PrepareSMH(smh.shadows, out->shadows);
    PrepareSMH(smh.midtones, out->midtones);
    PrepareSMH(smh.highlights, out->highlights);
    const LiftGammaGainBlock& lgg = s->lift_gamma_gain;
    Chroma(lgg.lift, 0.15f, out->lift);
    for (int i = 0; i < 3; i++) out->lift[i] += lgg.lift[3];
    Chroma(lgg.gamma, 0.8f, out->gamma);
    // Gamma is stored as its reciprocal, clamped so the divisor is at least 0.001. For the neutral
    // (1,1,1,0) the chroma is about 0, so the result is 1/1 = 1.
    for (int i = 0; i < 3; i++) out->gamma[i] = 1.0f / std::max(out->gamma[i] + (lgg.gamma[3] + 1.0f), 0.001f);
    Chroma(lgg.gain, 0.8f, out->gain);
    for (int i = 0; i < 3; i++) out->gain[i] += lgg.gain[3] + 1.0f;
    const SplitToningBlock& st = s->split_toning;
    Set4(out->split_shadows, st.shadows[0], st.shadows[1], st.shadows[2], st.balance / 100.0f);
    Set4(out->split_highlights, st.highlights[0], st.highlights[1], st.highlights[2], 0);
    // The tonemapping mode is used only when the tonemapping block is present; otherwise 0 is
    // written.
    out->tonemap[0] = s->tonemapping.header.present ? float(s->tonemapping.mode) : 0.0f;
}

void Grading_FinalConstants(const VolumeStack* s, const FinalInputs* in, uint32_t* grain_seed, PostConstants* post,
                            FinalConstants* out) {
    memset(out, 0, sizeof *out);
    const BloomBlock& bloom = s->bloom;
    // Dirt is applied only when bloom ran, a dirt texture with a positive size is given and its
    // intensity is above zero.
    bool dirt = in->bloom_ran && bloom.dirt_texture != 0 && bloom.dirt_intensity > 0.0f && in->dirt_width > 0 &&
                in->dirt_height > 0;
    Set4(post->params, s->tonemapping.header.present ? float(s->tonemapping.mode) : 0.0f, in->bloom_ran ? 1.0f : 0.0f,
         bloom.high_quality_filtering ? 1.0f : 0.0f, dirt ? 1.0f : 0.0f);
    float tint[3];
    Linear3(bloom.tint, tint);
    float luma = Luma(tint);
    // Dividing the tint by its own luma keeps brightness unchanged, so only intensity scales
    // bloom; a black tint (luma 0) falls back to white.
    for (int i = 0; i < 3; i++) post->tint[i] = (luma > 0.0f ? tint[i] / luma : 1.0f) * bloom.intensity;
    post->tint[3] = 1.0f;
    Set4(post->misc, bloom.dirt_intensity, 0, float(in->bloom_width), float(in->bloom_height));
    Set4(post->dirt, 1, 1, 0, 0);
    if (dirt) {
        // Crops the dirt texture to the view's aspect, centred. For a 2:1 dirt texture on a 16:9
        // view, rv/rd = 0.889, giving a u scale of 0.889 and an offset of 0.056; equal aspects
        // keep (1,1,0,0).
        float rd = float(in->dirt_width) / float(in->dirt_height), rv = float(in->width) / float(in->height);
        if (rd > rv) Set4(post->dirt, rv / rd, 1, (1.0f - rv / rd) * 0.5f, 0);
        else if (rd < rv) Set4(post->dirt, 1, rd / rv, 0, (1.0f - rd / rv) * 0.5f);
    }

    const float lut_w = RENDER_COLOR_GRADING_WIDTH, lut_h = RENDER_COLOR_GRADING_HEIGHT;
    // Exposure is in stops: a post_exposure of 1 gives a multiplier of 2.
    Set4(out->lut, 1.0f / lut_w, 1.0f / lut_h, lut_h - 1.0f, std::exp2(s->color_adjustments.post_exposure));
    out->flags[0] = in->lut_rendered ? 1.0f : 0.0f;

    const LensDistortionBlock& ld = s->lens_distortion;
    if (ld.intensity != 0.0f && (ld.x_multiplier > 0.0f || ld.y_multiplier > 0.0f)) {
        // The angle in degrees is 1.6 times |100·intensity|, kept between 1.6 and 160 and then
        // turned into radians. An intensity of 0.5 gives 80 degrees, about 1.396 rad.
        float theta = std::min(std::max(std::fabs(100.0f * ld.intensity), 1.0f) * 1.6f, 160.0f) * (kPi / 180.0f);
        Set4(out->dist1, 2.0f * ld.center[0] - 1.0f, 2.0f * ld.center[1] - 1.0f, std::max(ld.x_multiplier, 1e-4f),
             std::max(ld.y_multiplier, 1e-4f));
        // Negative intensity stores the reciprocal of theta, so the shader can tell the two
        // directions apart by this value together with the signed intensity in w.
        Set4(out->dist2, ld.intensity >= 0.0f ? theta : 1.0f / theta, 2.0f * std::tan(theta * 0.5f),
             1.0f / std::max(ld.scale, 0.01f), 100.0f * ld.intensity);
        out->flags[1] = 1.0f;
    }
    // flags[2] doubles as the aberration strength, so 0 means off.
    if (s->chromatic_aberration.intensity > 0.0f) out->flags[2] = 0.05f * s->chromatic_aberration.intensity;

    const VignetteBlock& v = s->vignette;
    if (v.intensity > 0.0f) {
        float color[3];
        Linear3(v.color, color);
        // For a rounded vignette, w holds the view's aspect ratio; otherwise it is 1.
        Set4(out->vignette1, color[0], color[1], color[2], v.rounded ? float(in->width) / float(in->height) : 1.0f);
        Set4(out->vignette2, v.center[0], v.center[1], 3.0f * v.intensity, 5.0f * v.smoothness);
    }

    const FilmGrainBlock& g = s->film_grain;
    if (g.intensity > 0.0f && in->grain_width > 0 && in->grain_height > 0) {
        uint32_t r[2];
        // Two linear congruential steps advance the shared seed, so each call, normally one per
        // frame, gives the grain a new offset. The top 24 bits of each draw become a value in
        // [0,1).
        for (uint32_t& value : r) {
            *grain_seed = *grain_seed * 1664525u + 1013904223u;
            value = *grain_seed;
        }
        Set4(out->grain1, 4.0f * g.intensity, g.response, float(in->grain_width), float(in->grain_height));
        Set4(out->grain2, float(in->width) / float(in->grain_width), float(in->height) / float(in->grain_height),
             float(r[0] >> 8) / 16777216.0f, float(r[1] >> 8) / 16777216.0f);
        out->flags[3] = 1.0f;
    }
}

void Bloom_Plan(int32_t width, int32_t height, int32_t downscale, int32_t max_iterations, int32_t* base_width,
                int32_t* base_height, int32_t* iterations) {
    // downscale 1 halves each axis twice (a quarter of the size); any other value halves it once.
    int shift = downscale == 1 ? 2 : 1;
    int32_t bw = std::max(width >> shift, 1), bh = std::max(height >> shift, 1);
    // The level count is floor(log2 of the larger side) - 1, capped by max_iterations clamped to
    // 2..8. For 1920x1080 with a shift of 1, the base is 960x540, log2(960) is about 9.9, giving 8
    // levels, then the cap applies.
    int32_t n = int32_t(std::floor(std::log2(float(std::max(bw, bh))) - 1.0f));
    n = std::min(n, std::clamp(max_iterations, 2, 8));
    *base_width = bw;
    *base_height = bh;
    *iterations = std::max(n, 1);
}

int Grain_Pixels(int type, uint8_t* out) {
    // out must hold GRAIN_SIZE² RGBA pixels. Returns 0 for an unknown type, a null out or a failed
    // allocation, and 1 on success.
    if (type < 0 || type >= GRAIN_BUILT_IN_TYPES || !out) return 0;
    constexpr int kCount = GRAIN_SIZE * GRAIN_SIZE;
    // The noise and the row pass's result; without them there is no grain.
    float* value = static_cast<float*>(malloc(2 * kCount * sizeof(float)));
    if (!value) return 0;
    float* scratch = value + kCount;
    // Each type has its own fixed seed, so the same type always gives the same pattern; xorshift
    // then fills the noise with values in [-0.5, 0.5).
    uint32_t s = uint32_t(type + 1) * 0x9E3779B9u;
    for (int i = 0; i < kCount; i++) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        value[i] = float(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
    static const float kSigma[GRAIN_BUILT_IN_TYPES] = {0, 0.5f, 0.8f, 1.0f, 1.2f, 1.4f, 1.7f, 2.0f, 2.6f, 3.2f};
    // weights holds 2·kMaxRadius+1 entries, so every sigma in kSigma must satisfy ceil(3·sigma) ≤
    // kMaxRadius; 3.2 gives 9.6, which rounds up to 10.
    constexpr int kMaxRadius = 10;  // ceil(3 x the largest sigma)
    float sigma = kSigma[type];
    // Type 0 has sigma 0 and keeps the raw white noise; the other types get a separable Gaussian
    // blur, first across rows into scratch and then down columns back into value.
    if (sigma > 0.0f) {
        int radius = int(std::ceil(3.0f * sigma));
        float weights[2 * kMaxRadius + 1];
        float sum = 0.0f;
        // The weights are normalised to sum to 1, so blurring keeps the mean of the noise near 0.
        for (int i = -radius; i <= radius; i++) sum += weights[size_t(i + radius)] = std::exp(-float(i * i) / (2 * sigma * sigma));
        for (int i = 0; i <= 2 * radius; i++) weights[i] /= sum;
        // Indices wrap around the edges, making the texture tile seamlessly. Adding GRAIN_SIZE
        // before the modulo handles offsets down to -GRAIN_SIZE.
        auto at = [](int x, int y) { return ((y + GRAIN_SIZE) % GRAIN_SIZE) * GRAIN_SIZE + (x + GRAIN_SIZE) % GRAIN_SIZE; };
        for (int y = 0; y < GRAIN_SIZE; y++)
            for (int x = 0; x < GRAIN_SIZE; x++) {
                float acc = 0.0f;
                for (int i = -radius; i <= radius; i++) acc += value[size_t(at(x + i, y))] * weights[size_t(i + radius)];
                scratch[size_t(at(x, y))] = acc;
            }
        for (int y = 0; y < GRAIN_SIZE; y++)
            for (int x = 0; x < GRAIN_SIZE; x++) {
                float acc = 0.0f;
                for (int i = -radius; i <= radius; i++) acc += scratch[size_t(at(x, y + i))] * weights[size_t(i + radius)];
                value[size_t(at(x, y))] = acc;
            }
    }
    double squares = 0.0;
    for (int i = 0; i < kCount; i++) squares += double(value[i]) * value[i];
    float rms = float(std::sqrt(squares / kCount));
    // Blurring lowers the spread, so every type is rescaled to an RMS of 0.18 around 0.5 and keeps
    // a similar contrast; an all-zero field is left unscaled.
    float scale = rms > 0.0f ? 0.18f / rms : 1.0f;
    for (int i = 0; i < kCount; i++) {
        float t = std::clamp(value[size_t(i)] * scale + 0.5f, 0.0f, 1.0f);
        uint8_t byte = uint8_t(t * 255.0f + 0.5f);
        // The same grey byte goes into all four channels, alpha included.
        memset(out + size_t(i) * 4, byte, 4);
    }
    free(value);
    return 1;
}
