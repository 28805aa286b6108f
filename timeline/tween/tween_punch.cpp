// Punch and shake tweens: an offset that swings through precomputed points
// and rides on whatever else writes the value.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "timeline/tween/ease.h"
#include "timeline/tween/tween_internal.h"
#include "world/entity/entity.h"

static const float kPi = 3.1415927f;

// The shared 32-bit generator: xorshift, 0 restarting from a fixed state.
static float Next(uint32_t* s) {
    // Xorshift maps a zero state to zero forever, so zero is replaced by a fixed nonzero state,
    // and that state's value is returned without shifting.
    if (*s == 0) {
        *s = 0x87985AA5u;
    } else {
        *s ^= *s << 13;
        *s ^= *s >> 17;
        *s ^= *s << 5;
    }
    // The top 24 bits are scaled by 2^-24, giving a float in [0, 1). Twenty-four bits fit a
    // float's mantissa exactly, so the result never rounds up to 1.
    return float(*s >> 8) * (1.0f / 16777216.0f);
}

// Fills t.points with keyframes. time[i] is the cumulative fraction of the tween at which point[i]
// is reached. The last point keeps a zero offset, so the swing ends on the base value. Needs
// t.points allocated and kind, vibrato, duration, strength, fade, elasticity, randomness and seed
// already set.
static void BuildPoints(Tween& t) {
    PunchPoints& p = *t.points;
    const double wanted = std::trunc(double(t.vibrato) * double(t.duration));
    // The point count is vibrato times duration, truncated and clamped to [2, PUNCH_POINTS]. For
    // example, vibrato 10 and duration 0.35 give 3.5, which becomes 3 points; duration 0 gives 2.
    const int n = wanted < 2 ? 2 : (wanted > double(PUNCH_POINTS) ? int(PUNCH_POINTS) : int(wanted));
    p.count = n;
    // Unfaded shakes get equal segments. Punches and fading shakes get segment i the weight i+1,
    // so later, smaller swings last longer.
    const bool even = t.kind == KIND_SHAKE && !t.fade;
    float total = 0;
    for (int i = 0; i < n; i++) total += even ? 1.0f : float(i + 1);
    float sum = 0;
    // With n = 3 and growing weights, total is 6 and the times come out as 1/6, 3/6 and 1.
    for (int i = 0; i < n; i++) {
        sum += (even ? 1.0f : float(i + 1)) / total;
        p.time[i] = sum;
    }
    // Pinned to exactly 1 so the last segment ends at k = 1 despite rounding in the running sum.
    p.time[n - 1] = 1;
    // Every point not written below, including the last one, stays a zero offset; a zero-length
    // punch strength leaves them all zero.
    memset(p.point, 0, sizeof p.point);
    const float* v = t.strength;
    if (t.kind == KIND_PUNCH) {
        const float g = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (g > 0) {
            const float u[3] = {v[0] / g, v[1] / g, v[2] / g};
            // The first point is the full strength vector itself.
            for (int a = 0; a < 3; a++) p.point[0][a] = v[a];
            float magnitude = g;
            // Inner points shrink by g/n per step and alternate sides, with odd ones flipped and
            // scaled by elasticity. For example, n = 4 and g = 8 give magnitude 6 at i = 1,
            // written as -6·elasticity along u, then +4 at i = 2, then the zero end point.
            for (int i = 1; i <= n - 2; i++) {
                magnitude -= g / float(n);
                const float m = i & 1 ? -magnitude * t.elasticity : magnitude;
                for (int a = 0; a < 3; a++) p.point[i][a] = u[a] * m;
            }
        }
    } else {
        // A copy of the seed drives every draw, so one seed always yields the same shake path.
        uint32_t state = t.seed;
        // The starting direction is a random angle in [0, 360) degrees.
        float h = Next(&state) * 360.0f;
        float amplitude = 1;
        for (int i = 0; i <= n - 2; i++) {
            const float r = Next(&state);
            const float radians = h * kPi / 180.0f;
            // Rotation shakes only the third lane, by the cosine of the current angle.
            if (t.value_type == TWEEN_ROTATION) {
                p.point[i][2] = v[2] * amplitude * std::cos(radians);
            } else {
                // Other values swing on an ellipse in the first two lanes, while the third lane
                // takes full amplitude with a coin-toss sign from r.
                p.point[i][0] = amplitude * v[0] * std::cos(radians);
                p.point[i][1] = amplitude * v[1] * std::sin(radians);
                p.point[i][2] = amplitude * v[2] * (r < 0.5f ? -1.0f : 1.0f);
            }
            // Fading lowers the amplitude linearly by 1/n per point.
            if (t.fade) amplitude -= 1.0f / float(n);
            // Each next angle roughly reverses direction (minus 180 degrees) plus a random turn of
            // up to ±randomness. The last iteration skips the draw because no later point uses h.
            if (i < n - 2) h = h - 180.0f + (2.0f * Next(&state) - 1.0f) * t.randomness;
        }
    }
}

// Adds the offset to the value; lanes another writer changed take its value as their new base.
static void ApplyOffset(App* app, Tween& t, const float offset[4]) {
    int lanes;
    // A null value leaves everything untouched, including offset_applied.
    float* value = Tween_FindValue(app, t, &lanes);
    if (!value) return;
    for (int i = 0; i < lanes; i++) {
        // Only lanes whose bit is set in t.axes are written.
        if (!(t.axes & (1u << i))) continue;
        // The comparison is exact, so any change since this tween's last write rebases the lane.
        // The first application always takes the current value as base.
        if (!t.offset_applied || !(value[i] == t.offset_last[i])) t.offset_base[i] = value[i];
        value[i] = t.offset_base[i] + offset[i];
        t.offset_last[i] = value[i];
    }
    t.offset_applied = 1;
}

static void RemoveOffset(App* app, Tween& t) {
    // Only a tween that has written an offset to a live entity restores anything. The zero offset
    // puts each lane back on its base, which includes any foreign write picked up on the way.
    if (!t.started || !t.offset_applied || !Entity_IsAlive(app, t.target)) return;
    const float zero[4] = {0, 0, 0, 0};
    ApplyOffset(app, t, zero);
}

// Recurses through children, so punches and shakes nested in sequences are undone too.
void Tween_RemoveOffsets(App* app, TweenState* st, int32_t index) {
    Tween& t = st->slots[size_t(index)];
    if (t.kind == KIND_PUNCH || t.kind == KIND_SHAKE) RemoveOffset(app, t);
    for (int32_t child : t.children) Tween_RemoveOffsets(app, st, child);
}

bool Tween_StartPunch(App* app, TweenState* st, int32_t index) {
    // A new punch or shake takes over from an older one on the same value.
    for (size_t i = 0; i < st->slots.size(); i++) {
        Tween& other = st->slots[i];
        // Skips this slot, free slots, unstarted tweens and tweens inside a sequence. Only started
        // top-level punches or shakes on the same target and value type are replaced.
        if (int32_t(i) == index || !other.used || !other.started || other.parent >= 0) continue;
        if ((other.kind != KIND_PUNCH && other.kind != KIND_SHAKE) || other.value_type != st->slots[size_t(index)].value_type ||
            other.target != st->slots[size_t(index)].target)
            continue;
        // The old offset comes off first, so the new tween bases itself on the clean value.
        RemoveOffset(app, other);
        Tween_Release(st, int32_t(i));
    }
    Tween& t = st->slots[size_t(index)];
    int lanes;
    const float* value = Tween_FindValue(app, t, &lanes);
    // The start is the explicit from value when set, otherwise the current lanes; lanes past the
    // value's count, or all four when there is no value, start at 0.
    for (int i = 0; i < 4; i++) t.start[i] = t.from_set ? t.from[i] : (value && i < lanes ? value[i] : 0);
    // An existing point buffer is kept and refilled; calloc starts a new one zeroed. Failure to
    // allocate is the only false return, after older tweens were already released.
    if (!t.points) t.points = static_cast<PunchPoints*>(calloc(1, sizeof(PunchPoints)));
    if (!t.points) return false;
    BuildPoints(t);
    // Cleared so the first ApplyOffset takes the current value as its base.
    t.offset_applied = 0;
    t.started = 1;
    return true;
}

void Tween_PunchAt(App* app, TweenState* st, int32_t index, float k) {
    Tween& t = st->slots[size_t(index)];
    if (!t.points) return;
    const PunchPoints& p = *t.points;
    // Finds the first segment whose end time is at or past k; a k beyond every time falls into the
    // last segment.
    int j = p.count - 1;
    for (int i = 0; i < p.count; i++)
        if (k <= p.time[i]) {
            j = i;
            break;
        }
    const float zero[3] = {0, 0, 0};
    // Segment 0 starts from a zero offset at time 0.
    const float* from = j == 0 ? zero : p.point[j - 1];
    const float u = j == 0 ? 0.0f : p.time[j - 1];
    // Eases the fraction within the segment; equal start and end times evaluate at 1 instead of
    // dividing by zero. For example, times 1/6, 1/2 and 1 with k = 0.3 give j = 1 and fraction
    // (0.3 - 1/6) / (1/3) = 0.4.
    const float y = u < p.time[j] ? Ease_Evaluate(t.ease, (k - u) / (p.time[j] - u)) : Ease_Evaluate(t.ease, 1);
    float offset[4] = {0, 0, 0, 0};
    for (int a = 0; a < 3; a++) offset[a] = from[a] + (p.point[j][a] - from[a]) * y;
    // Anchored positions never get a third-lane offset.
    if (t.value_type == TWEEN_ANCHORED_POSITION) offset[2] = 0;
    ApplyOffset(app, t, offset);
}

// --------------------------------------------------------------- constructors

static TweenHandle NewSwing(App* app, Entity target, int kind, int value_type, const float strength[3], float duration,
                            int vibrato) {
    TweenState* st = Tween_State(app);
    // Out-of-range value types fail with handle 0, as do a missing state and a full slot table.
    if (!st || value_type < 0 || value_type > TWEEN_ANCHORED_POSITION) return 0;
    std::lock_guard<std::mutex> lock(st->mutex);
    const int32_t index = Tween_Allocate(st);
    if (index < 0) return 0;
    Tween& t = st->slots[size_t(index)];
    t.kind = uint8_t(kind);
    t.value_type = uint8_t(value_type);
    t.target = target;
    // Null or non-finite strength lanes become 0, non-positive or non-finite durations become 0,
    // and vibrato below 1 becomes 1.
    for (int a = 0; a < 3; a++) t.strength[a] = strength && std::isfinite(strength[a]) ? strength[a] : 0;
    t.duration = duration > 0 && std::isfinite(duration) ? duration : 0;
    t.vibrato = vibrato > 0 ? vibrato : 1;
    return HandleOf(st, index);
}

template <typename F>
static TweenHandle Configure(App* app, TweenHandle handle, F&& set) {
    // A failed construction passes 0 straight through. A live handle is returned even when its
    // slot has gone, with nothing set.
    if (!handle) return 0;
    TweenState* st = Tween_State(app);
    std::lock_guard<std::mutex> lock(st->mutex);
    // Another thread may have killed it since it was made.
    const int32_t index = Tween_SlotOf(st, handle);
    if (index >= 0) set(st->slots[size_t(index)]);
    return handle;
}

TweenHandle Tween_Punch(App* app, Entity target, int value_type, const float strength[3], float duration, int vibrato,
                        float elasticity) {
    return Configure(app, NewSwing(app, target, KIND_PUNCH, value_type, strength, duration, vibrato), [&](Tween& t) {
        // Elasticity is clamped to [0, 1]; NaN fails the first test and becomes 0.
        t.elasticity = elasticity > 0 ? (elasticity < 1 ? elasticity : 1) : 0;
        // Punches always fade, which gives them growing segments in BuildPoints.
        t.fade = 1;
        t.ease = EASE_OUT_QUAD;
    });
}

TweenHandle Tween_PunchPosition(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float elasticity) {
    return Tween_Punch(app, target, TWEEN_POSITION, strength, duration, vibrato, elasticity);
}

TweenHandle Tween_PunchRotation(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float elasticity) {
    return Tween_Punch(app, target, TWEEN_ROTATION, strength, duration, vibrato, elasticity);
}

TweenHandle Tween_PunchScale(App* app, Entity target, const float strength[3], float duration, int vibrato,
                             float elasticity) {
    return Tween_Punch(app, target, TWEEN_SCALE, strength, duration, vibrato, elasticity);
}

TweenHandle Tween_Shake(App* app, Entity target, int value_type, const float strength[3], float duration, int vibrato,
                        float randomness, int fade_out) {
    return Configure(app, NewSwing(app, target, KIND_SHAKE, value_type, strength, duration, vibrato), [&](Tween& t) {
        // Randomness, in degrees, is clamped to [0, 180]; NaN becomes 0.
        t.randomness = randomness > 0 ? (randomness < 180 ? randomness : 180) : 0;
        // Any nonzero fade_out turns fading on.
        t.fade = fade_out != 0;
        t.ease = EASE_LINEAR;
    });
}

TweenHandle Tween_ShakePosition(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float randomness, int fade_out) {
    return Tween_Shake(app, target, TWEEN_POSITION, strength, duration, vibrato, randomness, fade_out);
}

TweenHandle Tween_ShakeRotation(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float randomness, int fade_out) {
    return Tween_Shake(app, target, TWEEN_ROTATION, strength, duration, vibrato, randomness, fade_out);
}

TweenHandle Tween_ShakeScale(App* app, Entity target, const float strength[3], float duration, int vibrato,
                             float randomness, int fade_out) {
    return Tween_Shake(app, target, TWEEN_SCALE, strength, duration, vibrato, randomness, fade_out);
}
