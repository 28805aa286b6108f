// Pose evaluation: per layer the weighted clips of the current and the next
// state (and the frozen pose of an interrupted transition) are summed per
// binding, then layers combine by weight, blending mode and avatar mask, and
// the touched bindings are written. Clip events the motions pass are queued.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/clips/clip_internal.h"
#include "animation/masks/avatar_mask.h"
#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"

namespace {

// Multiplier applied after each xor in the hash below.
const uint64_t kHashPrime = 0x100000001b3ull;

// Folds the controller revision, the binding count, and each layer's mask handle and mask revision
// into one value. A change to any of them changes the hash, which makes UpdateExclusionBits
// recompute the bits. A layer without a mask contributes handle 0 and revision 0.
uint64_t MaskHash(App* app, const AnimatorRuntime* r, const AnimatorController* c) {
    uint64_t h = uint64_t(c->revision) ^ 0x14650fb0739d0383ull;
    h *= kHashPrime;
    h ^= uint64_t(uint32_t(r->bindings.binding_count));
    h *= kHashPrime;
    h ^= 1;
    h *= kHashPrime;
    for (int32_t l = 0; l < c->layer_count; l++) {
        int32_t handle = c->layers[l].mask;
        const AvatarMask* mask = handle ? AvatarMask_Get(app, handle) : nullptr;
        h ^= uint64_t(uint32_t(handle));
        h *= kHashPrime;
        h ^= uint64_t(uint32_t(mask ? mask->revision : 0));
        h *= kHashPrime;
    }
    return h;
}

// Sets bit l of a binding's layer_exclusion_bits when layer l has a mask that does not activate
// the binding's path; StartWithFirstLayer and CombineLayer then skip that layer for the binding.
// Only the first 32 layers get bits, and a transforms-only mask never excludes a binding whose
// type is not 0.
void UpdateExclusionBits(App* app, AnimatorRuntime* r, const AnimatorController* c) {
    // Without masks nothing changes the bits until the controller or the bindings do.
    if (r->mask_free_stamp != 0 && r->mask_free_stamp == c->revision + 1u &&
        r->mask_free_bindings == r->bindings.binding_count)
        return;
    bool masked = false;
    for (int32_t l = 0; l < c->layer_count; l++) masked = masked || c->layers[l].mask != 0;
    // The stamp stores revision + 1 so that 0 means unset. It stays 0 while any layer has a mask,
    // so masked controllers always reach the hash check, since a mask's revision can change
    // without the controller's.
    r->mask_free_stamp = masked ? 0 : c->revision + 1u;
    r->mask_free_bindings = r->bindings.binding_count;
    uint64_t h = MaskHash(app, r, c);
    if (h == r->mask_hash) return;
    r->mask_hash = h;
    for (int32_t i = 0; i < r->bindings.binding_count; i++) {
        AnimBinding& b = r->bindings.bindings[i];
        b.layer_exclusion_bits = 0;
        for (int32_t l = 0; l < c->layer_count && l < 32; l++) {
            int32_t handle = c->layers[l].mask;
            const AvatarMask* mask = handle ? AvatarMask_Get(app, handle) : nullptr;
            if (!mask || (mask->transforms_only && b.type != 0)) continue;
            if (!AvatarMask_IsActive(app, handle, r->bindings.names[i].path)) b.layer_exclusion_bits |= 1u << l;
        }
    }
}

// Floors only below 2^23 in magnitude; at or above that a float has no fractional part, so the
// value is returned as is. Comparing floors of normalized times tells whether a whole loop was
// crossed.
float Floor23(float v) { return std::fabs(v) < 8388608.0f ? std::floor(v) : v; }

// An entered motion fires only events within 1e-4 of its current time. Forward play fires events
// in (previous, current]; when a looping clip crossed a loop the window wraps, so previous 0.9 s
// and current 0.1 s of a 1 s clip fires events at 0.95 and 0.05. Backward play mirrors this with
// [current, previous).
void QueueClipEvents(App* app, const AnimatorRuntime* r, const AnimMotion& m, const AnimationClip* clip) {
    float f = m.time, u = m.previous_time, n = m.normalized_time, n_previous = m.previous_normalized_time;
    float length = m.length;
    for (int32_t i = 0; i < clip->event_count; i++) {
        float e = clip->events[i].time;
        bool fires;
        if (m.entered)
            fires = std::fabs(e - f) < 1e-4f;
        else if (n >= n_previous)
            fires = clip->loop && Floor23(n) > Floor23(n_previous) ? length > 0 && (e > u || e <= f) : u < e && e <= f;
        else
            fires = clip->loop && Floor23(n_previous) > Floor23(n) ? e < u || e >= f : f <= e && e < u;
        if (!fires) continue;
        // Events are queued here, not called; FlushPending runs them after the world's pass.
        AnimPendingCall call{};
        call.entity = r->entity;
        call.kind = ANIM_PENDING_EVENT;
        call.event = clip->events[i];
        AnimPending_Push(Animation_System(app), &call);
    }
}

// Clears the per-binding sums, then adds each motion's clip at its time and weight through the
// maps Runtime_Maps picks. A motion without a clip record or map adds nothing. Capture passes 0
// for events, so resampling an interrupted transition queues none.
void AccumulateMotions(App* app, AnimatorRuntime* r, const AnimMotionList& motions, int additive, int events) {
    AnimBindingSet_ClearSums(&r->bindings);
    AnimBindingSet* maps = Runtime_Maps(app, r);
    for (int32_t k = 0; k < motions.count; k++) {
        const AnimMotion& m = motions.items[k];
        const AnimationClip* clip = m.record;
        const ClipBindingMap* map = clip ? AnimBindingSet_FindMap(maps, m.clip) : nullptr;
        if (!map) continue;
        int32_t stamp = k + 1;   // the sums were just cleared to stamp 0
        AnimBindingSet_AddClip(&r->bindings, map, clip, m.time, m.weight, additive, stamp);
        // Write-defaults motions also blend the bindings' defaults in at the same weight, on
        // override layers only.
        if (!additive && m.write_defaults) AnimBindingSet_AddDefaults(&r->bindings, m.weight, stamp);
        if (events && m.weight > 0 && clip->event_count > 0) QueueClipEvents(app, r, m, clip);
    }
}

// Adds the frozen pose scaled by x into the sums, over the smaller of the binding count and the
// frozen capacity. Discrete values take the entry's only when its scaled best weight beats the
// current best.
void AddFrozen(AnimatorRuntime* r, const AnimatorLayerState& ls, float x) {
    int32_t count = r->bindings.binding_count < ls.frozen_capacity ? r->bindings.binding_count : ls.frozen_capacity;
    for (int32_t i = 0; i < count; i++) {
        AnimBindingSums& b = r->bindings.sums[i];
        const FrozenPoseEntry& e = ls.frozen_pose[i];
        if (!r->bindings.bindings[i].valid || !(e.total_weight > 0)) continue;
        b.weighted_sum += e.weighted_sum * x;
        b.total_weight += e.total_weight * x;
        if (b.best_weight < e.best_weight * x) {
            b.best_weight = e.best_weight * x;
            b.discrete_value = e.discrete_value;
            b.discrete_sprite = e.discrete_sprite;
        }
    }
}

// Null for any out-of-range index, including -1 for no state.
const AnimatorState* StateAt(const AnimatorLayer& layer, int32_t index) {
    return index >= 0 && index < layer.state_count ? &layer.states[index] : nullptr;
}

// Turns a pending capture into the layer's frozen pose; 0 when it cannot grow.
void Capture(App* app, AnimatorRuntime* r, const AnimatorController* c, const AnimatorLayer& layer,
             AnimatorLayerState* ls, int additive) {
    // Rebuilds the interrupted transition's blend at progress p: the source weighs 1 - p (or the
    // earlier frozen pose does, when the source was itself frozen), and the destination weighs p.
    // For example, p = 0.3 weighs the source 0.7 and the destination 0.3.
    float p = ls->captured_progress, m = 1 - p;
    AnimMotionList motions;
    motions.count = 0;
    if (!ls->captured_frozen)
        StateMotions(app, r, c, StateAt(layer, ls->captured_source), ls->captured_times[0], ls->captured_times[1], m,
                     0, &motions);
    StateMotions(app, r, c, StateAt(layer, ls->captured_destination), ls->captured_times[2], ls->captured_times[3],
                 p, 0, &motions);
    AccumulateMotions(app, r, motions, additive, 0);
    if (ls->captured_frozen && m > 0) AddFrozen(r, *ls, m);
    int32_t count = r->bindings.binding_count;
    // When the array cannot grow, both flags drop, so EvaluateLayer samples the current state
    // again instead of a frozen pose.
    if (!Anim_GrowTo(&ls->frozen_pose, &ls->frozen_capacity, count)) {
        ls->frozen = ls->capture_pending = 0;
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const AnimBindingSums& b = r->bindings.sums[i];
        ls->frozen_pose[i] = {b.weighted_sum, b.total_weight, b.best_weight, b.discrete_value, b.discrete_sprite};
    }
    ls->frozen = 1;
    ls->capture_pending = 0;
}

void EvaluateLayer(App* app, AnimatorRuntime* r, const AnimatorController* c, const AnimatorLayer& layer,
                   AnimatorLayerState* ls, int additive) {
    if (ls->capture_pending) Capture(app, r, c, layer, ls, additive);
    // Transition blend b is elapsed over duration, capped at 1. It is 0 without a next state or
    // with a zero duration. For example, 0.1 s into a 0.4 s transition gives 0.25, so the current
    // state (or frozen pose) weighs 0.75.
    float b = ls->next_state >= 0 && ls->duration > 0 ? std::fmin(1.0f, ls->elapsed / ls->duration) : 0.0f;
    AnimMotionList motions;
    motions.count = 0;
    // A frozen layer samples no current state; its frozen pose stands in at weight 1 - b below.
    if (!ls->frozen)
        StateMotions(app, r, c, StateAt(layer, ls->state), ls->time, ls->previous_time, 1 - b, ls->entered, &motions);
    if (ls->next_state >= 0)
        StateMotions(app, r, c, StateAt(layer, ls->next_state), ls->next_time, ls->next_previous_time, b,
                     ls->next_entered, &motions);
    AccumulateMotions(app, r, motions, additive, 1);
    if (ls->frozen && 1 - b > 0) AddFrozen(r, *ls, 1 - b);
}

// Folds a later layer's sums into output_value. Invalid, unweighted and masked-out bindings are
// skipped. Additive layers add weighted_sum times the layer weight and record it in additive_sum
// for StartValue; override layers go through AnimBlend_Override.
void CombineLayer(AnimatorRuntime* r, int32_t l, float weight, int additive) {
    for (int32_t i = 0; i < r->bindings.binding_count; i++) {
        const AnimBinding& binding = r->bindings.bindings[i];
        AnimBindingSums& b = r->bindings.sums[i];
        float total = b.total_weight;
        if (!binding.valid || !(total > 0)) continue;
        if (l < 32 && (binding.layer_exclusion_bits & (1u << l))) continue;
        // Effective weight is the sums' total times the layer weight, capped at 1. A sprite
        // switches at 0.5, so total 1 at layer weight 0.6 switches and at 0.4 does not.
        float e = total * weight < 1 ? total * weight : 1.0f;
        if (binding.value_kind == ANIM_VALUE_SPRITE) {
            // Sprites are left to override layers: an additive layer has no sprite to add.
            if (!additive && (l == 0 || e >= 0.5f)) {
                b.sprite_chosen = 1;
                b.chosen_sprite = b.discrete_sprite;
            }
        } else if (additive) {
            b.output_value += b.weighted_sum * weight;
            b.additive_sum += b.weighted_sum * weight;
        } else {
            b.output_value = AnimBlend_Override(b.output_value, b, weight);
        }
        b.touched = 1;
    }
}

// The value an evaluation starts from: the current one, less the delta the
// additive layers of this animator added to it last time (when nothing else
// has written the property since), so that a held additive pose does not climb.
float StartValue(App* app, const AnimBinding& b, const void* record) {
    float v;
    // Float fields in a record are read directly at their offset; other kinds go through
    // ReadBindingIn.
    if (b.value_kind == ANIM_VALUE_FLOAT && record)
        memcpy(&v, static_cast<const char*>(record) + b.field_offset, sizeof v);
    else
        v = ReadBindingIn(app, &b, record);
    // The compare is bitwise, so any other write since the last one, however small, leaves the
    // value whole.
    if (b.has_written && (b.value_kind == ANIM_VALUE_FLOAT || b.value_kind == ANIM_VALUE_INT) &&
        memcmp(&v, &b.last_written, sizeof v) == 0)
        v -= b.last_additive;
    return v;
}


// The first layer, combined while each binding's start value is taken: the
// first layer is an override at full weight, so a binding it covers fully
// never needs its current value read.
void StartWithFirstLayer(App* app, AnimatorRuntime* r, const AnimGroupRecords& records, bool first_layer) {
    const AnimBinding* bindings = r->bindings.bindings;
    AnimBindingSums* sums = r->bindings.sums;
    for (int32_t i = 0, n = r->bindings.binding_count; i < n; i++) {
        const AnimBinding& b = bindings[i];
        AnimBindingSums& s = sums[i];
        // Flags are reset for every binding, valid or not, because CombineLayer and the write pass
        // read them.
        s.touched = s.sprite_chosen = 0;
        s.additive_sum = 0;
        if (!b.valid) continue;
        // With first_layer false (no layers), every binding gets only its start value and stays
        // untouched, so nothing is written.
        bool combine = first_layer && s.total_weight > 0 && !(b.layer_exclusion_bits & 1u);
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            s.output_value = 0;
            if (combine) {
                s.sprite_chosen = 1;
                s.chosen_sprite = s.discrete_sprite;
                s.touched = 1;
            }
            continue;
        }
        if (!combine) {
            s.output_value = StartValue(app, b, AnimGroupRecords_Of(app, records, b));
            continue;
        }
        float base = s.total_weight < 1 ? StartValue(app, b, AnimGroupRecords_Of(app, records, b)) : 0.0f;
        s.output_value = AnimBlend_Override(base, s, 1);
        s.touched = 1;
    }
}

}  // namespace

void Evaluate(App* app, AnimatorRuntime* r, const AnimatorController* c) {
    // A packed set borrows the system's sums: only one evaluation runs at a time.
    if (r->bindings.packed) {
        AnimationState* system = Animation_System(app);
        // Without memory for the shared sums, the evaluation is skipped and properties keep their
        // values.
        if (!Anim_GrowTo(&system->evaluation_sums, &system->evaluation_sums_capacity, r->bindings.binding_count))
            return;
        r->bindings.sums = system->evaluation_sums;
    }
    // An unpacked set with bindings but no sums cannot be evaluated.
    if (!r->bindings.sums && r->bindings.binding_count > 0) return;
    UpdateExclusionBits(app, r, c);
    AnimGroupRecords records;
    AnimBindingSet_GroupRecords(app, &r->bindings, &records);
    // SetupRuntime leaves the runtime's layer count at 0 when its allocation fails, so the smaller
    // count bounds the loop.
    int32_t layers = c->layer_count < r->layer_count ? c->layer_count : r->layer_count;
    if (layers <= 0) StartWithFirstLayer(app, r, records, false);
    for (int32_t l = 0; l < layers; l++) {
        AnimatorLayerState* ls = &r->layers[l];
        float weight = 1;
        int additive = 0;
        if (l > 0) {
            // Layer 0 is always an override at weight 1; later layers clamp their weight into [0,
            // 1].
            weight = ls->weight > 0 ? (ls->weight < 1 ? ls->weight : 1.0f) : 0.0f;   // NaN gives 0
            additive = c->layers[l].blending == LAYER_ADDITIVE;
        }
        EvaluateLayer(app, r, c, c->layers[l], ls, additive);
        if (l == 0)
            StartWithFirstLayer(app, r, records, true);
        else
            CombineLayer(r, l, weight, additive);
        // Entered flags last one evaluation, so entry-time events fire once.
        ls->entered = ls->next_entered = 0;
    }
    // Writes change no pool: the records found at the start still stand.
    for (int32_t i = 0; i < r->bindings.binding_count; i++) {
        AnimBinding& b = r->bindings.bindings[i];
        const AnimBindingSums& s = r->bindings.sums[i];
        if (!b.valid || !s.touched) continue;
        void* record = AnimGroupRecords_Of(app, records, b);
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            if (s.sprite_chosen) WriteBindingIn(app, &b, record, 0, s.chosen_sprite);
            continue;
        }
        // Float record fields are written by memcpy and remembered, so StartValue can subtract
        // this evaluation's additive delta next time.
        if (b.value_kind == ANIM_VALUE_FLOAT && record) {
            memcpy(static_cast<char*>(record) + b.field_offset, &s.output_value, sizeof s.output_value);
            b.has_written = 1;
            b.last_written = s.output_value;
            b.last_additive = s.additive_sum;
            continue;
        }
        WriteBindingIn(app, &b, record, s.output_value, 0);
        if (b.value_kind == ANIM_VALUE_FLOAT || b.value_kind == ANIM_VALUE_INT) {
            b.has_written = 1;
            // The value is read back after the write, so the bitwise compare in StartValue matches
            // what the property holds rather than output_value.
            b.last_written = ReadBindingIn(app, &b, record);
            b.last_additive = s.additive_sum;
        }
    }
}
