#pragma once
// The frame clock of one engine context, read directly by other subsystems:
// time since start, unscaled and scaled delta, six tick groups and up to eight
// time-scale effects (short slow-downs with a ramp in, a hold and a ramp out).

#include <cstdint>

struct App;

enum {
    TIME_GROUP_COUNT = 6,   // 0 never, 1 every frame, 2-5 fixed 1/60, 1/30, 1/15, 1 s
    TIME_MAX_EFFECTS = 8,
};

struct TimeEffect {
    float scale;
    float ramp_in;
    float hold;
    float ramp_out;
    float elapsed;          // real seconds since the effect was added
};

struct Time {
    float time;                              // seconds since start (unscaled)
    float unscaled_delta;                    // this frame's real seconds
    uint64_t last_counter;                   // counter of the previous update
    uint64_t current_counter;                // counter of this update
    float delta;                             // unscaled delta x time scale x effect scale
    float time_scale;                        // 1 at start
    float interval[TIME_GROUP_COUNT];        // step length per group, scaled seconds
    float accumulator[TIME_GROUP_COUNT];     // scaled time not yet stepped
    float fraction[TIME_GROUP_COUNT];        // interpolation fraction, 0-1
    float remainder[TIME_GROUP_COUNT];       // accumulator after the group's last stepping frame
    float stepped[TIME_GROUP_COUNT];         // 1 when the group steps in this frame
    int32_t step_count[TIME_GROUP_COUNT];    // steps of the group in this frame
    float step_span;                         // most scaled time one frame catches up per group
    int32_t effect_count;
    TimeEffect effects[TIME_MAX_EFFECTS];    // oldest first
    uint64_t frame_count;
};

// The performance counter (monotonic) and its ticks per second.
uint64_t Time_Counter(void);
uint64_t Time_CounterFrequency(void);

int Time_Init(App* app);        // 1 when the record exists
void Time_Shutdown(App* app);   // frees the record
// Advances the clock once per frame from the performance counter.
void Time_Update(App* app);
// Time_Update with a given counter reading (deterministic stepping).
void Time_Advance(Time* time, uint64_t counter, uint64_t frequency);
// Sets both counters to now, so the next delta starts here (after the splash).
void Time_ResetCounters(App* app);

int Time_Is_Step(App* app, uint8_t group);   // 1 when the group steps this frame

void Time_AddEffect(App* app, float scale, float ramp_in, float hold, float ramp_out);
void Time_ClearEffects(App* app);
float Time_EffectScale(const Time* time);
Time* Time_AdvanceEffects(Time* time, float seconds);
