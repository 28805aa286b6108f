// The Animator's calls for game code: parameters, jumps and cross-fades,
// state queries, layer weights, behaviour instances, stepping and rebinding.

#include <cmath>
#include <cstring>

#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"
#include "core/log/log.h"

namespace {

// The entity's runtime (made on demand) with a valid controller; null otherwise.
AnimatorRuntime* Live(App* app, Entity entity, AnimatorController** controller) {
    // Asks for creation, so an enabled Animator on an active entity gets its runtime here. The
    // controller is written out even when null, so callers never read an unset pointer.
    AnimatorRuntime* r = RuntimeOf(app, entity, 1);
    AnimatorController* c = Runtime_Controller(app, r);
    if (controller) *controller = c;
    return c ? r : nullptr;
}

// Points at the runtime value of the first parameter with the name; null when there is no live
// runtime or no such parameter, which the getters turn into 0.
const float* Parameter(App* app, Entity entity, const char* name) {
    AnimatorController* c;
    AnimatorRuntime* r = Live(app, entity, &c);
    return r ? Runtime_Parameter(r, c, name) : nullptr;
}

// The layer state and the state index for a jump, or null (with the log for a missing state).
AnimatorLayerState* JumpTarget(App* app, Entity entity, const char* name, int32_t layer, int32_t* state) {
    AnimatorController* c;
    AnimatorRuntime* r = Live(app, entity, &c);
    // The layer must exist both in the runtime's layer states and in the controller, since the two
    // counts are checked separately.
    if (!r || layer < 0 || layer >= r->layer_count || layer >= c->layer_count) return nullptr;
    *state = AnimatorController_FindState(app, r->controller, layer, name);
    if (*state < 0) {
        // A missing state is logged as a warning with its name, or an empty name for null.
        KST_Log(KST_LOG_WARNING, "[KST_Animation] Durum yok: '%s'", name ? name : "");
        return nullptr;
    }
    return &r->layers[layer];
}

// A jump takes a fresh serial from the layer's counter, so a re-entry of the same state still
// reads as a new entry. Setting time and previous_time together counts no advance, and any
// transition or frozen capture is dropped.
void SwitchTo(AnimatorLayerState* ls, int32_t state, float time) {
    ls->state_serial = ++ls->serial_counter;
    ls->state = state;
    ls->time = ls->previous_time = time;
    ls->entered = 1;
    ls->next_state = ls->transition = -1;
    ls->frozen = ls->capture_pending = 0;
}

// With in_lengths the duration is a fraction of the current state's length (0.25 on a 2-second
// state gives 0.5 seconds), otherwise it is already seconds. A layer with no state jumps at once.
void CrossFade(App* app, Entity entity, const char* name, float duration, int32_t layer, int in_lengths) {
    int32_t state;
    AnimatorLayerState* ls = JumpTarget(app, entity, name, layer, &state);
    if (!ls) return;
    if (ls->state < 0) {
        SwitchTo(ls, state, 0);
        return;
    }
    // A running transition is interrupted first, so its pose is captured, and the layer's state
    // may change to the side it had mostly reached; the length below is that state's.
    if (ls->next_state >= 0) Layer_Interrupt(ls);
    AnimatorController* c;
    AnimatorRuntime* r = Live(app, entity, &c);
    const AnimatorLayer& l = c->layers[layer];
    if (in_lengths && ls->state >= 0 && ls->state < l.state_count) {
        float length = StateLength(app, r, c, &l.states[ls->state], nullptr);
        // Lengths at or below 1e-6 leave the duration unscaled rather than shrinking it to
        // nothing.
        if (length > 1e-6f) duration *= length;
    }
    // Written as a negation so that NaN, 0 and negative durations all fall through to an immediate
    // jump.
    if (!(duration > 0)) {
        SwitchTo(ls, state, 0);
        return;
    }
    ls->next_state = state;
    ls->next_time = ls->next_previous_time = 0;
    ls->next_entered = 1;
    ls->elapsed = 0;
    // transition -1 with a next_state marks a scripted cross-fade; the destination starts at time
    // 0 and elapsed grows toward duration in animator seconds.
    ls->transition = -1;
    ls->next_state_serial = ++ls->serial_counter;
    ls->duration = duration;
}

int32_t StateQuery(App* app, Entity entity, int32_t layer, AnimatorStateInfo* info, int next) {
    AnimatorStateInfo empty;
    // A null runtime with indexes -1 yields the empty record, so on every failure path below the
    // caller's info already holds it.
    StateInfoOf(app, nullptr, nullptr, -1, -1, 0, &empty);
    if (info) *info = empty;
    AnimatorController* c;
    AnimatorRuntime* r = Live(app, entity, &c);
    if (!r || layer < 0 || layer >= r->layer_count) return 0;
    const AnimatorLayerState& ls = r->layers[layer];
    int32_t state = next ? ls.next_state : ls.state;
    // With next set and no transition, next_state is -1 and the query returns 0.
    if (state < 0 || layer >= c->layer_count || state >= c->layers[layer].state_count) return 0;
    if (info) StateInfoOf(app, r, c, layer, state, next ? ls.next_time : ls.time, info);
    return 1;
}

}  // namespace

void Animator_SetFloat(App* app, Entity entity, const char* name, float value) { SetParam(app, entity, name, value); }
void Animator_SetInteger(App* app, Entity entity, const char* name, int32_t value) {
    SetParam(app, entity, name, float(value));
}
void Animator_SetBool(App* app, Entity entity, const char* name, int32_t value) {
    // Any nonzero integer sets the parameter to 1.
    SetParam(app, entity, name, value != 0 ? 1.0f : 0.0f);
}
void Animator_SetTrigger(App* app, Entity entity, const char* name) { SetParam(app, entity, name, 1.0f); }
void Animator_ResetTrigger(App* app, Entity entity, const char* name) { SetParam(app, entity, name, 0.0f); }

float Animator_GetFloat(App* app, Entity entity, const char* name) {
    const float* value = Parameter(app, entity, name);
    return value ? *value : 0.0f;
}

int32_t Animator_GetInteger(App* app, Entity entity, const char* name) {
    const float* value = Parameter(app, entity, name);
    if (!value) return 0;
    // Rounds halves away from zero (2.5 gives 3, -2.5 gives -3), then saturates: 2147483648 is
    // 2^31, so values at or beyond it clamp to INT32_MAX, and values below -2^31 clamp to
    // INT32_MIN.
    float r = Anim_RoundHalfAway(*value);
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r < -2147483648.0f) return INT32_MIN;
    return int32_t(r);
}

int32_t Animator_GetBool(App* app, Entity entity, const char* name) {
    const float* value = Parameter(app, entity, name);
    return value && *value != 0 ? 1 : 0;
}

void Animator_Play(App* app, Entity entity, const char* name, int32_t layer, float normalized_time) {
    int32_t state;
    AnimatorLayerState* ls = JumpTarget(app, entity, name, layer, &state);
    // A negative normalized time starts the state at 0.
    if (ls) SwitchTo(ls, state, normalized_time >= 0 ? normalized_time : 0.0f);
}

void Animator_CrossFade(App* app, Entity entity, const char* name, float duration, int32_t layer) {
    CrossFade(app, entity, name, duration, layer, 1);
}

void Animator_CrossFadeInFixedTime(App* app, Entity entity, const char* name, float seconds, int32_t layer) {
    CrossFade(app, entity, name, seconds, layer, 0);
}

int32_t Animator_GetCurrentState(App* app, Entity entity, int32_t layer, AnimatorStateInfo* info) {
    return StateQuery(app, entity, layer, info, 0);
}

int32_t Animator_GetNextState(App* app, Entity entity, int32_t layer, AnimatorStateInfo* info) {
    return StateQuery(app, entity, layer, info, 1);
}

int32_t Animator_IsInTransition(App* app, Entity entity, int32_t layer) {
    AnimatorRuntime* r = Live(app, entity, nullptr);
    // A layer counts as in transition exactly while next_state is set.
    return r && layer >= 0 && layer < r->layer_count && r->layers[layer].next_state >= 0 ? 1 : 0;
}

float Animator_TransitionProgress(App* app, Entity entity, int32_t layer) {
    if (!Animator_IsInTransition(app, entity, layer)) return 0;
    // The runtime exists here because the check above made it, so no creation is asked. Progress
    // is capped at 1 (elapsed 0.3 of 0.2 gives 1), and a zero duration reports 1.
    const AnimatorLayerState& ls = RuntimeOf(app, entity, 0)->layers[layer];
    return ls.duration > 0 ? std::fmin(ls.elapsed / ls.duration, 1.0f) : 1.0f;
}

void Animator_SetLayerWeight(App* app, Entity entity, int32_t layer, float weight) {
    AnimatorRuntime* r = Live(app, entity, nullptr);
    // Layer 0 cannot be reweighted. Weights clamp to 0 through 1, and NaN becomes 0 because the
    // comparison fails.
    if (!r || layer < 1 || layer >= r->layer_count) return;
    r->layers[layer].weight = weight > 0 ? std::fmin(weight, 1.0f) : 0.0f;
}

float Animator_GetLayerWeight(App* app, Entity entity, int32_t layer) {
    AnimatorRuntime* r = Live(app, entity, nullptr);
    if (!r || layer < 0 || layer >= r->layer_count) return 0;
    // Layer 0 always reports 1, whatever weight it stores.
    return layer == 0 ? 1.0f : r->layers[layer].weight;
}

int32_t Animator_LayerCount(App* app, Entity entity) {
    AnimatorRuntime* r = Live(app, entity, nullptr);
    return r ? r->layer_count : 0;
}

// Instances are stored flat in layer order: the index is the behaviour count of every earlier
// layer plus the position within the layer (3 behaviours on layer 0 and a match at 2 on layer 1
// give instance 5). The first behaviour with the state and type name wins.
void* Animator_GetBehaviour(App* app, Entity entity, int32_t layer, const char* name, const char* type_name) {
    AnimatorController* c;
    AnimatorRuntime* r = Live(app, entity, &c);
    if (!r || !type_name || layer < 0 || layer >= c->layer_count) return nullptr;
    int32_t state = AnimatorController_FindState(app, r->controller, layer, name);
    if (state < 0) return nullptr;
    // The controller is taken again from InitBehaviours, since building slots may move the
    // controller table and leave the earlier pointer stale.
    c = InitBehaviours(app, r);
    int64_t instance = 0;
    for (int32_t l = 0; l < layer; l++) instance += c->layers[l].behaviour_count;
    const AnimatorLayer& l = c->layers[layer];
    for (int32_t i = 0; i < l.behaviour_count; i++) {
        if (l.behaviours[i].state != state || strcmp(l.behaviours[i].type_name, type_name) != 0) continue;
        instance += i;
        // The computed index is checked against the instances actually built.
        if (!r->behaviour_instances || instance >= r->behaviour_count) return nullptr;
        return r->behaviour_instances + size_t(instance) * BEHAVIOUR_DATA_BYTES;
    }
    return nullptr;
}

void Animator_Update(App* app, Entity entity, float delta) {
    // The step itself adopts a controller set on the component since the last step.
    AnimatorRuntime* r = RuntimeOf(app, entity, 1);
    if (!r) return;
    // The system's clip epoch is refreshed before the step so that the step's sync compares
    // against current clip edits.
    Animation_System(app)->clip_epoch = Anim_ClipEpoch(Animation_System(app));
    // A null Animator makes the step look it up; FlushPending then runs the behaviour calls the
    // step queued.
    Step(app, r, nullptr, delta);
    FlushPending(app);
}

void Animator_Rebind(App* app, Entity entity) {
    // Goes through the path for a disabled Animator, then asks RuntimeOf to make the runtime
    // again, which it does only for an enabled Animator on an active entity.
    Animation_AnimatorDisabled(app, entity);
    RuntimeOf(app, entity, 1);
}
