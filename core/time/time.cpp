/*
 * Keeps one App's frame clock. Time_Init allocates and seeds the record. Each Time_Update (or
 * Time_Advance with a given counter reading) turns the monotonic nanosecond difference into an
 * unscaled delta, ages and prunes the slow-down effects, scales the delta by time_scale and the
 * lowest effect value, then steps the fixed-interval groups and derives their interpolation
 * fractions. Time_ResetCounters keeps a long gap out of the next delta. Effects live oldest first
 * in a fixed array, and adding past the cap drops the oldest.
 */
#include "core/time/time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/app.h"

// Indexed like the groups in the header. Time_Advance overwrites group 1's entry with each frame's
// delta, and its stepping loop starts at group 2.
static const float kGroupIntervals[TIME_GROUP_COUNT] = {
    9999999.0f, 0.0f, 1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 15.0f, 1.0f};
static const float kDefaultStepSpan = 0.333f;

uint64_t Time_Counter(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds, which matches the fixed frequency of 1e9 below.
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

uint64_t Time_CounterFrequency(void) { return 1000000000ull; }

int Time_Init(App* app) {
    if (!app) return 0;
    // A second Init keeps the existing record and still reports success.
    if (app->time) return 1;
    Time* time = (Time*)calloc(1, sizeof(Time));
    if (!time) return 0;
    time->time_scale = 1.0f;
    // Both counters start at now, so the first delta measures from init.
    time->last_counter = time->current_counter = Time_Counter();
    for (int g = 0; g < TIME_GROUP_COUNT; g++) time->interval[g] = kGroupIntervals[g];
    time->step_span = kDefaultStepSpan;
    app->time = time;
    return 1;
}

void Time_Shutdown(App* app) {
    if (!app || !app->time) return;
    free(app->time);
    app->time = nullptr;
}

void Time_ResetCounters(App* app) {
    if (!app || !app->time) return;
    app->time->last_counter = app->time->current_counter = Time_Counter();
}

// Piecewise linear from 1 to scale over ramp_in, held at scale, then back to 1 over ramp_out.
// Example: scale 0.2, ramp_in 0.5, elapsed 0.25 gives 1 + (-0.8) * 0.25 / 0.5 = 0.6. A zero-length
// phase is never divided by, because elapsed is never below 0.
static float EffectValue(const TimeEffect* e) {
    float t = e->elapsed;
    if (t < e->ramp_in) return 1.0f + (e->scale - 1.0f) * t / e->ramp_in;
    t -= e->ramp_in;
    if (t < e->hold) return e->scale;
    t -= e->hold;
    if (t < e->ramp_out) return e->scale + (1.0f - e->scale) * t / e->ramp_out;
    return 1.0f;
}

// The strongest slow-down wins rather than a product: effects at 0.5 and 0.3 give 0.3. Because
// result starts at 1, a value above 1 never raises it.
float Time_EffectScale(const Time* time) {
    if (!time || time->effect_count <= 0) return 1.0f;
    int count = time->effect_count > TIME_MAX_EFFECTS ? TIME_MAX_EFFECTS : time->effect_count;
    float result = 1.0f;
    for (int i = 0; i < count; i++) {
        float value = EffectValue(&time->effects[i]);
        if (value < result) result = value;
    }
    return result;
}

// Compacts the array in place, keeping order, and drops each effect whose elapsed time reaches
// ramp_in + hold + ramp_out. An out-of-range count leaves the record untouched.
Time* Time_AdvanceEffects(Time* time, float seconds) {
    if (!time || time->effect_count < 1 || time->effect_count > TIME_MAX_EFFECTS) return time;
    int kept = 0;
    for (int i = 0; i < time->effect_count; i++) {
        TimeEffect e = time->effects[i];
        e.elapsed += seconds;
        if (e.elapsed >= e.ramp_in + e.hold + e.ramp_out) continue;
        time->effects[kept++] = e;
    }
    time->effect_count = kept;
    return time;
}

static float NonNegative(float value) { return value >= 0.0f ? value : 0.0f; }  // NaN -> 0

void Time_AddEffect(App* app, float scale, float ramp_in, float hold, float ramp_out) {
    if (!app || !app->time) return;
    Time* time = app->time;
    // A corrupt count is reset, so the index below stays inside the array.
    if (time->effect_count < 0 || time->effect_count > TIME_MAX_EFFECTS) time->effect_count = 0;
    // When full, the oldest entry is shifted out to make room.
    if (time->effect_count == TIME_MAX_EFFECTS) {
        for (int i = 1; i < TIME_MAX_EFFECTS; i++) time->effects[i - 1] = time->effects[i];
        time->effect_count--;
    }
    TimeEffect* e = &time->effects[time->effect_count++];
    e->scale = scale < 0.0f ? 0.0f : scale;
    e->ramp_in = NonNegative(ramp_in);
    e->hold = NonNegative(hold);
    e->ramp_out = NonNegative(ramp_out);
    e->elapsed = 0.0f;
}

void Time_ClearEffects(App* app) {
    if (!app || !app->time) return;
    app->time->effect_count = 0;
}

void Time_Advance(Time* time, uint64_t counter, uint64_t frequency) {
    if (!time) return;
    // Unsigned subtraction of counter readings, and a zero frequency is treated as 1.
    float unscaled = (float)(counter - time->last_counter) / (float)(frequency ? frequency : 1);
    time->last_counter = counter;
    time->current_counter = counter;
    time->frame_count++;
    time->time += unscaled;
    time->unscaled_delta = unscaled;

    // Effects age by real seconds, so a slow-down lasts its real length whatever time_scale is.
    if (time->effect_count >= 1 && time->effect_count <= TIME_MAX_EFFECTS)
        Time_AdvanceEffects(time, unscaled);

    float delta = unscaled * time->time_scale * Time_EffectScale(time);
    time->delta = delta;
    // Group 1 steps once every frame by the whole delta, with fraction 1.
    time->interval[1] = delta;
    time->stepped[1] = 1.0f;
    time->step_count[1] = 1;
    time->fraction[1] = 1.0f;

    float span = time->step_span > 0.0f ? time->step_span : kDefaultStepSpan;
    for (int g = 2; g < TIME_GROUP_COUNT; g++) {
        float interval = time->interval[g];
        time->stepped[g] = 0.0f;
        time->step_count[g] = 0;
        if (!(interval > 0.0f)) continue;
        // The catch-up cap per frame. Example: span 0.333 and interval 1/60 give (int)19.98 + 1 =
        // 20 steps. For the 1 s group the cap is 1 step.
        int limit = (int)(span / interval) + 1;
        float acc = time->accumulator[g] + delta;
        while (acc >= interval && time->step_count[g] < limit) {
            acc -= interval;
            time->step_count[g]++;
            time->stepped[g] = 1.0f;
        }
        // Steps over the limit are dropped: drain in one go so a very long
        // frame neither loops for ages nor stalls on float precision.
        if (acc >= interval) acc = std::fmod(acc, interval);
        time->accumulator[g] = acc;
    }

    for (int g = 2; g < TIME_GROUP_COUNT; g++) {
        // The remainder updates only on stepping frames, so the fraction holds between steps.
        // Example: interval 1/30 and remainder 0.01 give fraction 0.3.
        if (time->stepped[g] != 0.0f) time->remainder[g] = time->accumulator[g];
        float interval = time->interval[g];
        float f = interval > 0.0f ? time->remainder[g] / interval : 1.0f;
        time->fraction[g] = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }
}

void Time_Update(App* app) {
    if (!app || !app->time) return;
    Time_Advance(app->time, Time_Counter(), Time_CounterFrequency());
}

int Time_Is_Step(App* app, uint8_t group) {
    if (!app || !app->time || group >= TIME_GROUP_COUNT) return 0;
    // Returns 1 or 0 from the stepped flag. An out-of-range group returns 0.
    return (int)app->time->stepped[group];
}
