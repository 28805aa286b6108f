// The reverb network and the preset table.

#include "audio/reverb/reverb.h"

#include <cmath>
#include <cstring>

#include "audio/audio_state.h"

// Entries are copied whole by Audio_ReverbPreset, and Audio_Init starts from entry 0.
const ReverbPreset kReverbPresets[27] = {
    {-10000, -10000, 0, 1, 1, -2602, 0.007f, 200, 0.011f, 5000, 250, 0, 0},
    {-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 5000, 250, 100, 100},
    {-1000, -6000, 0, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 5000, 250, 100, 100},
    {-1000, -454, 0, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 5000, 250, 100, 100},
    {-1000, -1200, 0, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 5000, 250, 100, 60},
    {-1000, -6000, 0, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 5000, 250, 100, 100},
    {-1000, -300, 0, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 5000, 250, 100, 100},
    {-1000, -476, 0, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 5000, 250, 100, 100},
    {-1000, -500, 0, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 5000, 250, 100, 100},
    {-1000, 0, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 5000, 250, 100, 100},
    {-1000, -698, 0, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 5000, 250, 100, 100},
    {-1000, -1000, 0, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 5000, 250, 100, 100},
    {-1000, -4000, 0, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 5000, 250, 100, 100},
    {-1000, -300, 0, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 5000, 250, 100, 100},
    {-1000, -237, 0, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 5000, 250, 100, 100},
    {-1000, -270, 0, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 5000, 250, 100, 100},
    {-1000, -3300, 0, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 5000, 250, 79, 100},
    {-1000, -800, 0, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 5000, 250, 50, 100},
    {-1000, -2500, 0, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 5000, 250, 27, 100},
    {-1000, -1000, 0, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 5000, 250, 100, 100},
    {-1000, -2000, 0, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 5000, 250, 21, 100},
    {-1000, 0, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 5000, 250, 100, 100},
    {-1000, -1000, 0, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 5000, 250, 80, 60},
    {-1000, -4000, 0, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 5000, 250, 100, 100},
    {-1000, 0, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 5000, 250, 100, 100},
    {-1000, -400, 0, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 5000, 250, 100, 100},
    {-1000, -151, 0, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 5000, 250, 100, 100},
};

// Freeverb's tunings at 44100 Hz; scaled to the device rate by kTuningScale.
static const int32_t kCombTuning[REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
// Allpass lengths get the rate scale and the stereo spread, but not the density scale that combs
// get.
static const int32_t kAllpassTuning[REVERB_ALLPASSES] = {556, 441, 341, 225};
// Tap k sits reflections_delay times this factor back in the line.
static const float kTapSpread[REVERB_TAPS] = {1.0f, 1.37f, 1.79f, 2.21f};
// Fixed weights for the taps; Reverb_Setup copies them into tap_gains.
static const float kTapGains[REVERB_TAPS] = {0.678703547f, 0.529388726f, 0.407222122f, 0.305416584f};
// Equals kRate / 44100, so 1116 samples become 1214 at 48000 Hz.
static const double kTuningScale = 1.0884354;
// Added to every right-channel length before scaling, so the two channels' tails differ.
static const int32_t kStereoSpread = 23;
// Every delay and coefficient below is computed for this fixed rate.
static const float kRate = 48000.0f;
static const float kPi = 3.14159265358979f;

// A null out returns null. An index at or beyond AUDIO_REVERB_PRESET_COUNT gets entry 1.
ReverbPreset* Audio_ReverbPreset(ReverbPreset* out, uint32_t index) {
    if (!out) return out;
    *out = kReverbPresets[index < AUDIO_REVERB_PRESET_COUNT ? index : 1];
    return out;
}

// Converts millibels to amplitude: 0 gives 1, -2000 gives 0.1, and -10000 gives 0.00001.
float Reverb_Gain(float millibels) { return powf(10.0f, millibels / 2000.0f); }

// Takes a 64-bit value so that large products are clamped before narrowing.
static int32_t ClampInt(int64_t value, int32_t lo, int32_t hi) {
    return value < lo ? lo : (value > hi ? hi : int32_t(value));
}

// The one-pole low-pass coefficient whose gain at w is g (0 when no loss is needed).
static float DampingFor(float g, float w) {
    // A gain of 1 or more, or NaN, needs no extra loss.
    if (!(g < 1.0f)) return 0.0f;
    // For y = (1-d)x + d·y', setting the squared gain at w to q gives (q-1)d² + (2-2q·cos w)d +
    // (q-1) = 0. Here a and b are that quadratic's coefficients, and the constant term equals a.
    double q = double(g) * g, b = 2.0 - 2.0 * q * cos(double(w)), a = q - 1.0;
    double d = b * b - 4.0 * a * a;
    if (!(d > 0.0)) d = 0.0;
    double r1 = (sqrt(d) - b) / (2.0 * a);
    // Prefers the root inside (0,1), capped at 0.99. Otherwise the other root is used, and a
    // negative or NaN result gives 0.
    if (r1 > 0.0 && r1 < 1.0) return float(r1 < 0.99 ? r1 : 0.99);
    double r2 = (-b - sqrt(d)) / (2.0 * a);
    if (!(r2 >= 0.0)) return 0.0f;
    return float(r2 < 0.99 ? r2 : 0.99);
}

void Reverb_Setup(ReverbState* state, const ReverbPreset* p) {
    if (!state || !p) return;
    // s runs from 0.5 to 1 as density goes from 0 to 100. A negative or NaN density uses 0.5.
    float s = !(p->density >= 0.0f) ? 0.5f : Audio_Clamp(p->density, 0, 100) * 0.5f / 100.0f + 0.5f;
    float decay = Audio_Clamp(p->decay_time, 0.1f, 20.0f);
    float ratio = Audio_Clamp(p->decay_hf_ratio, 0.1f, 2.0f);
    float fh = Audio_Clamp(p->hf_reference, 1000.0f, 20000.0f);
    float w = 2.0f * kPi * fh / kRate;
    float fl = Audio_Clamp(p->lf_reference, 20.0f, 1000.0f);
    for (int c = 0; c < 2; c++) {
        int32_t spread = c ? kStereoSpread : 0;
        for (int k = 0; k < REVERB_COMBS; k++) {
            ReverbComb& comb = state->combs[c][k];
            // For example, left comb 0 at density 100 is int(1116 × 1.0884354 × 1) = 1214 samples.
            comb.length = ClampInt(int64_t((kCombTuning[k] + spread) * kTuningScale * s), 1, REVERB_COMB_MAX);
            // A shorter line would otherwise leave position past its end.
            if (comb.position >= comb.length) comb.position = 0;
            // Each pass multiplies by feedback, and decay·kRate/length passes fit in decay
            // seconds, giving 10^-3 (-60 dB) overall. For length 1214 and decay 1.49, power ≈
            // -0.0509 and feedback ≈ 0.889.
            float power = float(comb.length) * -3.0f / (decay * kRate);
            comb.feedback = powf(10.0f, power);
            // Extra loss at fh, so there the tail reaches -60 dB in decay × ratio seconds. With
            // ratio 0.83 and power -0.0509, the target gain is ≈ 0.976.
            comb.damping = DampingFor(powf(10.0f, (1.0f / ratio - 1.0f) * power), w);
        }
        for (int k = 0; k < REVERB_ALLPASSES; k++) {
            ReverbAllpass& allpass = state->allpasses[c][k];
            allpass.length = ClampInt(int64_t((kAllpassTuning[k] + spread) * kTuningScale), 1, REVERB_ALLPASS_MAX);
            if (allpass.position >= allpass.length) allpass.position = 0;
        }
    }
    // Diffusion 0..100 maps to allpass feedback 0..0.5.
    state->allpass_feedback = Audio_Clamp(p->diffusion, 0, 100) * 0.5f / 100.0f;
    float early = Audio_Clamp(p->reflections_delay, 0, 0.3f);
    for (int k = 0; k < REVERB_TAPS; k++) {
        // With reflections_delay 0.007, the taps land 336, 460, 601 and 742 samples back.
        state->tap_delays[k] = ClampInt(int64_t(early * kRate * kTapSpread[k]), 1, REVERB_LINE - 1);
        state->tap_gains[k] = kTapGains[k];
    }
    // The late input starts reflections_delay + reverb_delay back; 0.007 + 0.011 gives about 864
    // samples.
    state->late_delay =
        ClampInt(int64_t((early + Audio_Clamp(p->reverb_delay, 0, 0.1f)) * kRate), 1, REVERB_LINE - 1);
    // Room scales the whole output; reflections weights the early taps and reverb weights the
    // comb/allpass tail.
    state->target_gains[0] = Reverb_Gain(Audio_Clamp(p->room, -10000, 0));
    state->target_gains[1] = Reverb_Gain(Audio_Clamp(p->reflections, -10000, 1000));
    state->target_gains[2] = Reverb_Gain(Audio_Clamp(p->reverb, -10000, 2000));
    state->shelf_gains[0] = Reverb_Gain(Audio_Clamp(p->room_lf, -10000, 0));
    state->shelf_gains[1] = Reverb_Gain(Audio_Clamp(p->room_hf, -10000, 0));
    // One-pole low-pass coefficients at the LF and HF reference frequencies, used by the shelving
    // stage in Reverb_Process.
    state->filter_coefficients[0] = expf(-2.0f * kPi * fl / kRate);
    state->filter_coefficients[1] = expf(-w);
    // Only the first setup after creation or a clear jumps current gains to their targets. Later
    // setups leave them for Reverb_Process to ramp.
    if (!state->set_up) {
        state->set_up = 1;
        memcpy(state->current_gains, state->target_gains, sizeof state->current_gains);
    }
}

// Lets feedback tails settle to exact zero instead of lingering as subnormal values, which many
// processors handle slowly.
static inline float Flush(float value) { return fabsf(value) < 1e-20f ? 0.0f : value; }

void Reverb_Process(ReverbState* state, const float* send, float* out, int frames) {
    if (!state || !send || !out || frames < 1) return;
    // Gains move linearly from current to target across the block, so a preset change takes effect
    // without a jump.
    float room_step = (state->target_gains[0] - state->current_gains[0]) / float(frames);
    float reflections_step = (state->target_gains[1] - state->current_gains[1]) / float(frames);
    float reverb_step = (state->target_gains[2] - state->current_gains[2]) * (1.0f / float(frames));
    float* gains = state->current_gains;
    for (int i = 0; i < frames; i++) {
        // The delay lines and filters keep what they are fed: a NaN or an
        // infinity would sound in every later block, so it enters as silence.
        float x = std::isfinite(send[i]) ? send[i] : 0.0f;
        float& low = state->filter_states[0];
        float& high = state->filter_states[1];
        low = low * state->filter_coefficients[0] + (1.0f - state->filter_coefficients[0]) * x;
        high = high * state->filter_coefficients[1] + (1.0f - state->filter_coefficients[1]) * x;
        // low holds the content below fl and x - high the content above fh. Shelf gains of 1 (0
        // mB) leave y equal to x.
        float y = x + (state->shelf_gains[0] - 1.0f) * low + (state->shelf_gains[1] - 1.0f) * (x - high);
        int32_t write = state->write_position;
        state->line[write] = y;
        gains[0] += room_step;
        gains[1] += reflections_step;
        gains[2] += reverb_step;
        float early = 0.0f;
        for (int k = 0; k < REVERB_TAPS; k++) {
            // Delays are at least 1, so no tap reads the sample just written.
            int32_t at = write - state->tap_delays[k];
            if (at < 0) at += REVERB_LINE;
            early += state->line[at] * state->tap_gains[k];
        }
        int32_t late_at = write - state->late_delay;
        if (late_at < 0) late_at += REVERB_LINE;
        // The delayed input feeds every comb of both channels, scaled by a fixed 0.015.
        float late = state->line[late_at] * 0.015f;
        state->write_position = write + 1 == REVERB_LINE ? 0 : write + 1;
        for (int c = 0; c < 2; c++) {
            float sum = 0.0f;
            for (int k = 0; k < REVERB_COMBS; k++) {
                ReverbComb& comb = state->combs[c][k];
                // The comb outputs its stored sample and writes back that sample's low-passed copy
                // times feedback, plus the new input.
                float o = comb.buffer[comb.position];
                comb.store = Flush(o * (1.0f - comb.damping) + comb.store * comb.damping);
                comb.buffer[comb.position] = comb.store * comb.feedback + late;
                if (++comb.position >= comb.length) comb.position = 0;
                sum += o;
            }
            float signal = sum;
            for (int k = 0; k < REVERB_ALLPASSES; k++) {
                ReverbAllpass& allpass = state->allpasses[c][k];
                // The allpass stage outputs b minus its input and writes back the input plus b
                // times the feedback.
                float b = allpass.buffer[allpass.position];
                allpass.buffer[allpass.position] = Flush(signal + b * state->allpass_feedback);
                signal = b - signal;
                if (++allpass.position >= allpass.length) allpass.position = 0;
            }
            // The room gain scales both parts, and the tail carries a fixed 3× boost.
            out[2 * i + c] += gains[0] * (gains[2] * 3.0f * signal + gains[1] * early);
        }
    }
    // Ends exactly on target, dropping any rounding left by the stepwise sums.
    memcpy(state->current_gains, state->target_gains, sizeof state->current_gains);
}

// Silences the buffers and filter states but keeps lengths, positions, coefficients and gains.
// Audio_Mix then clears set_up, so the next setup jumps the gains.
void Reverb_Clear(ReverbState* state) {
    if (!state) return;
    for (int c = 0; c < 2; c++) {
        for (ReverbComb& comb : state->combs[c]) {
            memset(comb.buffer, 0, sizeof comb.buffer);
            comb.store = 0.0f;
        }
        for (ReverbAllpass& allpass : state->allpasses[c]) memset(allpass.buffer, 0, sizeof allpass.buffer);
    }
    memset(state->line, 0, sizeof state->line);
    state->filter_states[0] = state->filter_states[1] = 0.0f;
}
