#pragma once
// The reverb: a shelving input filter, a one-second pre-delay line with four
// early-reflection taps, and per channel eight damped combs into four series
// allpasses. It runs inside the mixer, on the device thread, under the audio
// mutex.

#include <cstdint>

struct ReverbPreset;

enum { REVERB_COMBS = 8, REVERB_ALLPASSES = 4, REVERB_COMB_MAX = 1800, REVERB_ALLPASS_MAX = 640,
       REVERB_LINE = 48000, REVERB_TAPS = 4 };

struct ReverbComb {
    float buffer[REVERB_COMB_MAX];
    int32_t length;
    int32_t position;
    float feedback;
    float damping;
    float store;
};

struct ReverbAllpass {
    float buffer[REVERB_ALLPASS_MAX];
    int32_t length;
    int32_t position;
};

struct ReverbState {
    ReverbComb combs[2][REVERB_COMBS];
    ReverbAllpass allpasses[2][REVERB_ALLPASSES];
    float allpass_feedback;
    float line[REVERB_LINE];
    int32_t write_position;
    int32_t tap_delays[REVERB_TAPS];
    float tap_gains[REVERB_TAPS];
    int32_t late_delay;
    float target_gains[3];   // room, reflections, reverb (linear)
    float current_gains[3];
    float filter_coefficients[2];  // low, high
    float shelf_gains[2];          // low, high
    float filter_states[2];
    int32_t set_up;
};

extern const ReverbPreset kReverbPresets[27];

float Reverb_Gain(float millibels);
void Reverb_Clear(ReverbState* state);
void Reverb_Setup(ReverbState* state, const ReverbPreset* preset);
// Adds the wet stereo signal of `frames` mono send samples into `out`.
void Reverb_Process(ReverbState* state, const float* send, float* out, int frames);
