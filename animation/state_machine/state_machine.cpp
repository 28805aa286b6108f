// Stepping a runtime: every layer moves through its state machine (entry,
// state times, exit times and conditions, any-state transitions, sub-machine
// entry and exit, interruptions), then the pose is evaluated and the
// behaviour callbacks of the step are queued.

#include <cmath>
#include <cstring>

#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"
#include "core/log/log.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// Advances each animator layer by one step and decides which state it plays next. Step calls
// StepLayer for every layer: it advances normalized state times, finishes or interrupts a running
// crossfade, and then looks for a new transition, any-state ones first and then the current
// state's own. TakeTransition resolves the destination through ResolveDestination and
// MachineEntry, which follow entry, exit and machine references of nested machines.
// MAX_CHAIN_DEPTH and MAX_EXIT_FOLLOWS keep these chains finite. Machine enters and exits are
// recorded in the runtime during that walk, and the pose is evaluated once every layer has moved.
// QueueLayerCallbacks then turns the recorded events, and the change in active state serials, into
// behaviour calls.
enum { MAX_CHAIN_DEPTH = 33, MAX_EXIT_FOLLOWS = 32 };

// Bundles what every resolver needs for one layer: the context, runtime, controller, layer index
// (used when machine events are recorded) and layer definition. Step builds a fresh one for each
// layer.
struct LayerContext {
    App* app;
    AnimatorRuntime* r;
    const AnimatorController* c;
    int32_t index;
    const AnimatorLayer* layer;
};

// A positive reference records that machine k was entered and a negative one that it was exited.
// Once ANIM_MAX_MACHINE_EVENTS are held, further events are dropped and their callbacks are never
// queued.
void RecordMachineEvent(AnimatorRuntime* r, int32_t layer, int32_t reference) {
    if (r->machine_event_count >= ANIM_MAX_MACHINE_EVENTS) return;
    r->machine_event_layers[r->machine_event_count] = layer;
    r->machine_event_refs[r->machine_event_count++] = reference;
}

// Machines are numbered from 1 within the layer; 0 stands for the root and is not a valid machine
// here.
bool ValidMachine(const AnimatorLayer* layer, int32_t k) { return k >= 1 && k <= layer->machine_count; }

}  // namespace

// Returns 1 when every condition holds, including when there are none. It returns 0 as soon as one
// fails, names a parameter that cannot be found, or has an unknown mode. Only the first
// ANIM_MAX_CONDITIONS conditions are read.
static int ConditionsMet(const AnimatorRuntime* r, const AnimatorController* c, const AnimatorTransition& t) {
    int32_t count = t.condition_count < ANIM_MAX_CONDITIONS ? t.condition_count : ANIM_MAX_CONDITIONS;
    for (int32_t i = 0; i < count; i++) {
        const AnimatorCondition& condition = t.conditions[i];
        const float* value = Runtime_NamedParameter(r, c, condition.parameter_index, condition.parameter);
        if (!value) return 0;
        float v = *value, h = condition.threshold;
        bool holds = false;
        switch (condition.mode) {
            // NaN counts as set: If holds for it and IfNot fails.
            case CONDITION_IF: holds = v != 0 || std::isnan(v); break;
            case CONDITION_IF_NOT: holds = v == 0; break;
            case CONDITION_GREATER: holds = v > h; break;
            case CONDITION_LESS: holds = v < h; break;
            // Both sides are compared after Anim_RoundHalfAway, so a parameter close to an integer
            // threshold can match without being exactly equal.
            case CONDITION_EQUALS: holds = Anim_RoundHalfAway(v) == Anim_RoundHalfAway(h); break;
            case CONDITION_NOT_EQUAL: holds = Anim_RoundHalfAway(v) != Anim_RoundHalfAway(h); break;
            default: return 0;
        }
        if (!holds) return 0;
    }
    return 1;
}

// Resets each trigger parameter the transition tests to 0, so a trigger fires only one transition.
// Other kinds, and indices past the runtime's values, are left alone.
static void ConsumeTriggers(App* app, AnimatorRuntime* r, const AnimatorController* c, const AnimatorTransition& t) {
    int32_t count = t.condition_count < ANIM_MAX_CONDITIONS ? t.condition_count : ANIM_MAX_CONDITIONS;
    for (int32_t i = 0; i < count; i++) {
        int32_t p = Controller_ParameterIndex(c, t.conditions[i].parameter_index, t.conditions[i].parameter);
        if (p >= 0 && c->parameters[p].kind == PARAM_TRIGGER && p < r->parameter_count) {
            r->parameter_values[p] = 0;
            StateWalks_Clear(app);   // a tree may blend by the trigger
        }
    }
}

// 1 when any unmuted transition from the source has solo set.
static bool SoloAmong(const AnimatorLayer* layer, int32_t source) {
    for (int32_t i = 0; i < layer->transition_count; i++)
        if (layer->transitions[i].source == source && layer->transitions[i].solo && !layer->transitions[i].mute)
            return true;
    return false;
}

// The first exit-node transition of machine k whose conditions hold, or -1.
static int32_t ExitTransition(const LayerContext& x, int32_t k) {
    // A machine's exit-node transitions use REF_MACHINE_BASE - k as their source. Mute and solo
    // filter them as they do for states, and the first match in array order wins.
    int32_t source = REF_MACHINE_BASE - k;
    bool solo = SoloAmong(x.layer, source);
    for (int32_t i = 0; i < x.layer->transition_count; i++) {
        const AnimatorTransition& t = x.layer->transitions[i];
        if (t.source != source || t.mute || (solo && !t.solo)) continue;
        if (ConditionsMet(x.r, x.c, t)) return i;
    }
    return -1;
}

static int32_t MachineEntry(const LayerContext& x, int32_t machine, int32_t depth);

// Resolves a destination followed from machine context m (Exit climbs out
// through the parent's transitions from m); one depth step per followed
// transition. A transition's own chain ends after 32 followed exit
// transitions by entering the root afresh (depth 0, its entry transitions
// tried again); inside an entry (`nested`) the chain's depth bounds it instead.
static int32_t ResolveDestination(const LayerContext& x, int32_t destination, int32_t m, int32_t depth,
                                  bool nested) {
    int32_t follows = 0;
    for (;;) {
        // A valid state index ends the walk.
        if (destination >= 0 && destination < x.layer->state_count) return destination;
        // A non-negative index past the state list is not a state, so the root is entered instead.
        if (destination >= 0) return MachineEntry(x, 0, depth);
        // Values below -99 name a machine, and entering it runs that machine's entry transitions.
        if (destination < -99) {
            int32_t k = AnimatorController_MachineOfRef(destination);
            return MachineEntry(x, k < 0 ? 0 : k, depth);
        }
        // Anything that is not an Exit from a real machine falls back to the root's entry.
        if (destination != REF_EXIT || !ValidMachine(x.layer, m)) return MachineEntry(x, 0, depth);
        // The exit from m is recorded before its exit transitions are looked at. Its exit
        // callbacks are therefore queued even when the walk then ends somewhere else.
        RecordMachineEvent(x.r, x.index, -m);
        int32_t parent = x.layer->machines[m - 1].parent;
        // An out-of-range parent is treated as the root.
        if (parent < 0 || parent > x.layer->machine_count) parent = 0;
        if (nested && depth >= MAX_CHAIN_DEPTH - 1) return MachineEntry(x, 0, depth);
        int32_t t = ExitTransition(x, m);
        // When no exit transition holds, the walk enters the parent through the parent's own entry
        // transitions.
        if (t < 0) return MachineEntry(x, parent, depth);
        if (!nested && ++follows > MAX_EXIT_FOLLOWS) return MachineEntry(x, 0, 0);
        ConsumeTriggers(x.app, x.r, x.c, x.layer->transitions[t]);
        // The followed destination is read in the parent's context, so a further Exit climbs one
        // more level.
        destination = x.layer->transitions[t].destination;
        m = parent;
        depth++;
    }
}

// The default state of machine m (the layer's for the root), or a search below it.
static int32_t DefaultEntry(const LayerContext& x, int32_t m, int32_t depth) {
    const AnimatorLayer* layer = x.layer;
    int32_t preferred = m > 0 ? layer->machines[m - 1].default_state : layer->default_state;
    if (preferred >= 0 && preferred < layer->state_count) return preferred;
    for (int32_t s = 0; s < layer->state_count; s++)
        if (layer->states[s].machine == m) return s;
    for (int32_t k = 1; k <= layer->machine_count; k++) {
        // The k == m test skips a machine recorded as its own parent. Each child is entered one
        // level deeper, so recursion through MachineEntry stays under MAX_CHAIN_DEPTH.
        if (layer->machines[k - 1].parent != m || k == m) continue;
        int32_t found = MachineEntry(x, k, depth + 1);
        if (found >= 0) return found;
    }
    return -1;
}

// Returns the state a layer lands on when machine m (0 for the root) is entered. That is the first
// entry transition whose conditions hold, else the machine's default or a state found below it,
// following machine references and Exit nodes on the way. depth counts chain steps; the result is
// -1 only for a layer without states.
static int32_t MachineEntry(const LayerContext& x, int32_t m, int32_t depth) {
    const AnimatorLayer* layer = x.layer;
    if (layer->state_count <= 0) return -1;
    while (depth < MAX_CHAIN_DEPTH) {
        if (m > 0 && !ValidMachine(layer, m)) m = 0;
        if (m > 0) RecordMachineEvent(x.r, x.index, m);
        int32_t taken = -1;
        // At the last allowed depth, entry transitions are no longer tried and the current
        // machine's default ends the chain. Example: from depth 0, sixteen hops between machines
        // at 2 each reach depth 32, where the default is used.
        if (depth < MAX_CHAIN_DEPTH - 1) {
            for (int32_t i = 0; i < layer->transition_count && taken < 0; i++) {
                const AnimatorTransition& t = layer->transitions[i];
                // Solo flags are not consulted here. The first unmuted entry transition of this
                // machine whose destination is a state, a machine or Exit, and whose conditions
                // hold, is taken.
                if (t.source != REF_ENTRY || t.machine != m || t.mute) continue;
                bool state = t.destination >= 0 && t.destination < layer->state_count;
                if (!state && !(t.destination < -99) && t.destination != REF_EXIT) continue;
                if (ConditionsMet(x.r, x.c, t)) taken = i;
            }
        }
        if (taken >= 0) {
            const AnimatorTransition& t = layer->transitions[taken];
            ConsumeTriggers(x.app, x.r, x.c, t);
            if (t.destination >= 0) return t.destination;
            if (t.destination < -99) {
                int32_t k = AnimatorController_MachineOfRef(t.destination);
                m = k < 0 ? 0 : k;
                // A hop into another machine costs two depth steps.
                depth += 2;
                continue;
            }
            // Exit from machine m: the parent's transitions from m, else the parent's entry.
            if (!ValidMachine(layer, m)) {
                // An Exit taken from the root has no parent, so the root is entered again one step
                // deeper and the chain still ends.
                depth++;
                m = 0;
                continue;
            }
            RecordMachineEvent(x.r, x.index, -m);
            int32_t parent = layer->machines[m - 1].parent;
            if (parent < 0 || parent > layer->machine_count) parent = 0;
            int32_t exit = ExitTransition(x, m);
            depth++;
            if (exit < 0) {
                m = parent;
                continue;
            }
            ConsumeTriggers(x.app, x.r, x.c, layer->transitions[exit]);
            int32_t d = layer->transitions[exit].destination;
            if (d >= 0 && d < layer->state_count) return d;
            // A destination that is not a state continues as a nested chain, so the depth reached
            // so far still bounds it.
            return ResolveDestination(x, d, parent, depth, true);
        }
        // No entry transition was taken: use the machine's default, or a state found below it.
        int32_t found = DefaultEntry(x, m, depth);
        if (found >= 0) return found;
        // Nothing was found even under the root, so state 0 is used; it exists because state_count
        // was checked on entry.
        if (m == 0) return layer->state_count > 0 ? 0 : -1;
        // A sub-machine with nothing to enter falls back to the root, one step deeper.
        m = 0;
        depth++;
    }
    // A chain of entry and exit transitions this deep ends at the layer's default.
    if (layer->default_state >= 0 && layer->default_state < layer->state_count) return layer->default_state;
    // Without a valid layer default, the first state that belongs to the root is used, else state
    // 0.
    for (int32_t s = 0; s < layer->state_count; s++)
        if (layer->states[s].machine == 0) return s;
    return layer->state_count > 0 ? 0 : -1;
}

// Returns the state's speed, multiplied by its speed parameter when one is named. A named
// parameter that cannot be found makes the speed 0.
float StateSpeed(const AnimatorRuntime* r, const AnimatorController* c, const AnimatorState* state) {
    float speed = state->speed;
    if (state->speed_parameter[0]) {
        const float* value = Runtime_NamedParameter(r, c, state->speed_parameter_index, state->speed_parameter);
        speed *= value ? *value : 0.0f;
    }
    return speed;
}

// Turns a step of a seconds into normalized state time as speed * a / length. Example: length 2,
// speed 1 and a = 0.5 give 0.25. A state out of range returns a unchanged, and a length of at most
// 1e-6 skips the division, giving speed * a.
float StateAdvance(App* app, const AnimatorRuntime* r, const AnimatorController* c, const AnimatorLayer* layer,
                   int32_t state, float a) {
    if (state < 0 || state >= layer->state_count) return a;
    const AnimatorState* s = &layer->states[state];
    float length = StateStepLength(app, r, c, s);
    float speed = StateSpeed(r, c, s);
    return length > 1e-6f ? speed * a / length : speed * a;
}

// Returns the first transition from source that fires this step, in array order, or -1. When limit
// is in range, only indices below it count. p and time are the source's previous and current
// normalized times. current is the layer's state, which any-state transitions may re-enter only
// with can_transition_to_self.
static int32_t ChooseTransition(const LayerContext& x, int32_t source, float p, float time, int32_t current,
                                int32_t limit) {
    const AnimatorLayer* layer = x.layer;
    if (layer->transition_count <= 0) return -1;
    int32_t loop = -1;   // found when an exit time first needs it
    bool solo = SoloAmong(layer, source);
    int32_t end = limit >= 0 && limit < layer->transition_count ? limit : layer->transition_count;
    for (int32_t i = 0; i < end; i++) {
        const AnimatorTransition& t = layer->transitions[i];
        if (t.source != source || t.mute || (solo && !t.solo)) continue;
        int32_t d = t.destination;
        // Only destinations that are a state, Exit or a machine reference are considered.
        if (!((d >= 0 && d < layer->state_count) || d == REF_EXIT || d < -99)) continue;
        // Any-state transitions have no exit-time test; their conditions alone decide.
        if (source == REF_ANY_STATE) {
            if (d == current && !t.can_transition_to_self) continue;
            if (ConditionsMet(x.r, x.c, t)) return i;
            continue;
        }
        if (t.has_exit_time) {
            float g = t.exit_time;
            // loop is filled by StateLength at most once per call, and only when an exit-time
            // transition needs it. It stays 0 when the source is not a state.
            if (loop < 0) {
                loop = 0;
                if (source >= 0 && source < layer->state_count)
                    StateLength(x.app, x.r, x.c, &layer->states[source], &loop);
            }
            bool passed;
            // On a looping state, an exit time below 1 fires once per cycle, when g + floor(time)
            // or the same point one cycle earlier lies in (p, time]. Example: g 0.9, p 1.85, time
            // 1.95 gives k 1 and 1.85 < 1.9 ≤ 1.95, so it passes. With p 0.85 and time 1.05, the
            // earlier point 0.9 is the one crossed.
            if (loop && g < 1) {
                // A float of magnitude 2^23 or more is already a whole number, so time serves as
                // its own floor.
                float k = std::fabs(time) >= 8388608.0f ? time : std::floor(time);
                passed = (p < g + k && time >= g + k) || (p < g + k - 1 && time >= g + k - 1);
            } else if (loop) {
                passed = p < g && time >= g;
            } else {
                // Non-looping: fires on every step at or past g while the conditions hold.
                passed = time >= g;
            }
            if (passed && ConditionsMet(x.r, x.c, t)) return i;
        } else if (t.condition_count > 0 && ConditionsMet(x.r, x.c, t)) {
            return i;
        }
    }
    return -1;
}

// Takes transition index from the layer's current state: consumes its triggers, resolves its
// destination, and either jumps at once or starts a crossfade in the next_* fields. source_state
// supplies the length that scales a non-fixed duration.
static void TakeTransition(const LayerContext& x, AnimatorLayerState* ls, int32_t index, int32_t source_state) {
    const AnimatorLayer* layer = x.layer;
    const AnimatorTransition& t = layer->transitions[index];
    ConsumeTriggers(x.app, x.r, x.c, t);
    int32_t m;
    // Sets the context an Exit destination climbs from. For a machine's exit-node transition it is
    // that machine's parent, and for a state's transition it is the state's machine. Otherwise,
    // for any-state or entry transitions, it is the transition's own machine field.
    int32_t k = t.source < REF_MACHINE_BASE ? AnimatorController_MachineOfRef(t.source) : -1;
    if (k >= 1 && k <= layer->machine_count)
        m = layer->machines[k - 1].parent;
    else if (t.source >= 0 && t.source < layer->state_count)
        m = layer->states[t.source].machine;
    else
        m = t.machine;
    // Resolution starts at depth 1 as a top-level chain, so exit follows are limited by
    // MAX_EXIT_FOLLOWS rather than by depth.
    int32_t destination = ResolveDestination(x, t.destination, m, 1, false);
    float source_length = 1;
    if (source_state >= 0 && source_state < layer->state_count) {
        float length = StateLength(x.app, x.r, x.c, &layer->states[source_state], nullptr);
        if (length > 1e-6f) source_length = length;
    }
    // A relative duration is a fraction of the source state's length: 0.25 of a 2-second state
    // gives 0.5 seconds. A source length of at most 1e-6 counts as 1.
    float duration = t.fixed_duration ? t.duration : t.duration * source_length;
    // With no resolved destination the layer is left as it was, though triggers are already
    // consumed and machine events recorded.
    if (destination < 0) return;
    int32_t serial = ls->serial_counter + 1;
    // Zero, negative and NaN durations jump at once: the destination becomes current with a new
    // serial at the transition's offset, and any pending capture is dropped.
    if (!(duration > 0)) {
        ls->state = destination;
        ls->serial_counter = ls->state_serial = serial;
        ls->entered = 1;
        ls->next_state = ls->transition = -1;
        ls->frozen = ls->capture_pending = 0;
        ls->time = ls->previous_time = t.offset;
        return;
    }
    // Otherwise the source keeps playing while the destination runs in the next_* fields. elapsed
    // counts seconds toward duration, and the new serial marks the destination as a fresh
    // activation for callbacks.
    ls->next_state = destination;
    ls->next_entered = 1;
    ls->elapsed = 0;
    ls->transition = index;
    ls->next_state_serial = ls->serial_counter = serial;
    ls->next_time = ls->next_previous_time = t.offset;
    ls->duration = duration;
}

// Records the pose of the running transition for the next evaluation and
// leaves the layer on the side the transition had mostly reached.
void Layer_Interrupt(AnimatorLayerState* ls) {
    // A zero or negative duration counts as finished (progress 1).
    float progress = ls->duration > 0 ? std::fmin(1.0f, ls->elapsed / ls->duration) : 1.0f;
    ls->capture_pending = 1;
    ls->captured_progress = progress;
    ls->captured_source = ls->state;
    ls->captured_destination = ls->next_state;
    ls->captured_frozen = ls->frozen;
    // Times are stored in the order current, previous, next, next previous.
    ls->captured_times[0] = ls->time;
    ls->captured_times[1] = ls->previous_time;
    ls->captured_times[2] = ls->next_time;
    ls->captured_times[3] = ls->next_previous_time;
    // From halfway on, the destination becomes the current state with its own serial and times;
    // below halfway the source stays current.
    if (progress >= 0.5f) {
        ls->state = ls->next_state;
        ls->entered = 0;
        ls->state_serial = ls->next_state_serial;
        ls->time = ls->next_time;
        ls->previous_time = ls->next_previous_time;
    }
    ls->next_state = ls->transition = -1;
}

// While a crossfade runs, lets a transition from its source, its destination or both replace it,
// in the order named by the running transition's interruption_source. Any other value leaves the
// crossfade alone.
static void TryInterrupt(const LayerContext& x, AnimatorLayerState* ls) {
    const AnimatorTransition& running = x.layer->transitions[ls->transition];
    int32_t order[2] = {-1, -1};   // 0 source, 1 destination
    switch (running.interruption_source) {
        case INTERRUPT_SOURCE: order[0] = 0; break;
        case INTERRUPT_DESTINATION: order[0] = 1; break;
        case INTERRUPT_SOURCE_THEN_DESTINATION: order[0] = 0, order[1] = 1; break;
        case INTERRUPT_DESTINATION_THEN_SOURCE: order[0] = 1, order[1] = 0; break;
        default: return;
    }
    for (int32_t candidate : order) {
        if (candidate < 0) break;
        // Source candidates use the source's times, and with ordered_interruption only transitions
        // listed before the running one may interrupt. Destination candidates use the
        // destination's times without a limit.
        int32_t found = candidate == 0
                            ? ChooseTransition(x, ls->state, ls->previous_time, ls->time, ls->state,
                                               running.ordered_interruption ? ls->transition : -1)
                            : ChooseTransition(x, ls->next_state, ls->next_previous_time, ls->next_time, ls->state, -1);
        // The running transition cannot interrupt itself; the next candidate kind is tried
        // instead.
        if (found < 0 || found == ls->transition) continue;
        Layer_Interrupt(ls);
        TakeTransition(x, ls, found, ls->state);
        // When the new transition did not leave a crossfade running, the capture is cancelled.
        if (ls->next_state < 0) ls->capture_pending = 0;
        return;
    }
}

// Places the layer on the state its root entry chain picks, at time 0 with a new serial. When the
// layer has no state the runtime is left untouched, and entry is tried again next step.
static void EnterLayer(const LayerContext& x, AnimatorLayerState* ls) {
    int32_t e = MachineEntry(x, 0, 0);
    if (e < 0) return;
    ls->state = e;
    ls->time = ls->previous_time = 0;
    ls->transition = -1;
    ls->state_serial = ++ls->serial_counter;
    ls->frozen = ls->capture_pending = 0;
    ls->entered = 1;
    ls->next_state = -1;
}

// Advances one layer by a seconds of animation time. A layer without a valid state is only entered
// on this step. Otherwise times advance, a running crossfade progresses or is interrupted, and
// then a new transition is looked for.
static void StepLayer(const LayerContext& x, AnimatorLayerState* ls, float a) {
    if (ls->state < 0 || ls->state >= x.layer->state_count) {
        EnterLayer(x, ls);
        return;
    }
    ls->previous_time = ls->time;
    ls->time += StateAdvance(x.app, x.r, x.c, x.layer, ls->state, a);
    if (ls->next_state >= 0) {
        ls->next_previous_time = ls->next_time;
        ls->next_time += StateAdvance(x.app, x.r, x.c, x.layer, ls->next_state, a);
        ls->elapsed += a;
        // While the crossfade still runs, only interruptions are checked; any-state and ordinary
        // transitions wait until it ends.
        if (!(ls->duration <= ls->elapsed)) {
            if (ls->transition >= 0 && ls->transition < x.layer->transition_count) TryInterrupt(x, ls);
            return;
        }
        // Crossfade done: the destination becomes current, keeping its serial and times.
        ls->state = ls->next_state;
        ls->next_state = -1;
        ls->state_serial = ls->next_state_serial;
        ls->transition = -1;
        ls->entered = ls->next_entered;
        ls->frozen = ls->capture_pending = 0;
        ls->time = ls->next_time;
        ls->previous_time = ls->next_previous_time;
    }
    // A new transition may start in the same step a crossfade finished, judged on the
    // destination's times.
    if (x.layer->transition_count <= 0) return;
    // Any-state transitions are tried first and win over the current state's own transitions.
    int32_t t = ChooseTransition(x, REF_ANY_STATE, 0, 0, ls->state, -1);
    if (t < 0) t = ChooseTransition(x, ls->state, ls->previous_time, ls->time, ls->state, -1);
    if (t >= 0) TakeTransition(x, ls, t, ls->state);
}

// ---- behaviour callbacks of a step ----

static void QueueLayerCallbacks(App* app, AnimatorRuntime* r, const AnimatorController* c, int32_t l) {
    // The active set is the current state unless frozen, plus any crossfade destination, keyed by
    // serial. It is compared with the previous step's set, so a state re-entered under a new
    // serial gets both an exit and an enter.
    AnimatorLayerState* ls = &r->layers[l];
    int32_t states[2], serials[2], count = 0;
    float times[2];
    if (!ls->frozen && ls->state >= 0) {
        states[count] = ls->state, serials[count] = ls->state_serial, times[count++] = ls->time;
    }
    if (ls->next_state >= 0) {
        states[count] = ls->next_state, serials[count] = ls->next_state_serial, times[count++] = ls->next_time;
    }
    auto active = [&](int32_t serial) {
        for (int32_t i = 0; i < count; i++)
            if (serials[i] == serial) return true;
        return false;
    };
    auto was_active = [&](int32_t serial) {
        for (int32_t i = 0; i < ls->previous_active_count; i++)
            if (ls->previous_active_serials[i] == serial) return true;
        return false;
    };
    // Calls are queued in this order: state exits, machine exits, machine enters, state enters,
    // state updates. A layer without behaviours queues nothing.
    if (c->layers[l].behaviour_count > 0) {
        for (int32_t i = 0; i < ls->previous_active_count; i++)
            if (!active(ls->previous_active_serials[i]))
                QueueCalls(app, r, c, l, ls->previous_active_states[i], 0, BEHAVIOUR_STATE_EXIT, 1.0f);
        // These are the machine events this layer recorded during the step: negative references
        // are exits and positive ones are enters.
        for (int32_t i = 0; i < r->machine_event_count; i++)
            if (r->machine_event_layers[i] == l && r->machine_event_refs[i] < 0)
                QueueCalls(app, r, c, l, -1, -r->machine_event_refs[i], BEHAVIOUR_MACHINE_EXIT, 0);
        for (int32_t i = 0; i < r->machine_event_count; i++)
            if (r->machine_event_layers[i] == l && r->machine_event_refs[i] > 0)
                QueueCalls(app, r, c, l, -1, r->machine_event_refs[i], BEHAVIOUR_MACHINE_ENTER, 0);
        for (int32_t i = 0; i < count; i++)
            if (!was_active(serials[i])) QueueCalls(app, r, c, l, states[i], 0, BEHAVIOUR_STATE_ENTER, times[i]);
        for (int32_t i = 0; i < count; i++)
            if (was_active(serials[i])) QueueCalls(app, r, c, l, states[i], 0, BEHAVIOUR_STATE_UPDATE, times[i]);
    }
    // The active set is saved even without behaviours, so the next step compares against it.
    ls->previous_active_count = count;
    for (int32_t i = 0; i < count; i++) {
        ls->previous_active_states[i] = states[i];
        ls->previous_active_serials[i] = serials[i];
    }
}

// Runs one animator step. Runtime_Sync yields the controller and a speed factor that scales delta,
// and each layer present in both controller and runtime is stepped. The pose is then evaluated
// once and callbacks are queued; without a controller nothing happens.
void Step(App* app, AnimatorRuntime* r, const Animator* animator, float delta) {
    float speed = 1;
    const AnimatorController* c = Runtime_Sync(app, r, animator, &speed);
    if (!c) return;
    float a = delta * speed;
    r->machine_event_count = 0;
    // Cached state walks are cleared before stepping and again after evaluation, so neither the
    // callbacks nor the next step reuse them.
    StateWalks_Clear(app);
    int32_t layers = c->layer_count < r->layer_count ? c->layer_count : r->layer_count;
    for (int32_t l = 0; l < layers; l++) {
        LayerContext x{app, r, c, l, &c->layers[l]};
        StepLayer(x, &r->layers[l], a);
    }
    Evaluate(app, r, c);
    StateWalks_Clear(app);
    for (int32_t l = 0; l < layers; l++) QueueLayerCallbacks(app, r, c, l);
    // The events are already turned into callbacks, so none carries over into the next step.
    r->machine_event_count = 0;
}

// ---- parameters ----

void SetParam(App* app, Entity entity, const char* name, float value) {
    // Sets the named parameter by its kind: floats as given, ints through Anim_RoundHalfAway, and
    // any other kind 1 for nonzero or NaN, else 0. Without a controller it returns quietly; an
    // unknown, null or empty name logs a warning.
    AnimatorRuntime* r = RuntimeOf(app, entity, 1);
    const AnimatorController* c = Runtime_Controller(app, r);
    if (!c) return;
    if (name && name[0]) {
        for (int32_t i = 0; i < c->parameter_count && i < r->parameter_count; i++) {
            if (strcmp(c->parameters[i].name, name) != 0) continue;
            switch (c->parameters[i].kind) {
                case PARAM_FLOAT: r->parameter_values[i] = value; break;
                case PARAM_INT: r->parameter_values[i] = Anim_RoundHalfAway(value); break;
                default: r->parameter_values[i] = value != 0 || std::isnan(value) ? 1.0f : 0.0f; break;
            }
            return;
        }
    }
    KST_Log(KST_LOG_WARNING, "[KST_Animation] Parametre yok: '%s'", name ? name : "");
}
