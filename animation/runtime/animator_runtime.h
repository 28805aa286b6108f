#pragma once
// Animator runtimes: everything that changes while an Animator plays lives
// here, one runtime per animated entity, owned by the animation system. The
// runtime folder finds, makes, binds and frees runtimes and drives them from
// the world update; state_machine/ steps them, blend_trees/ turns states into
// weighted clips, pose/ writes the pose and behaviours/ runs the behaviour
// callbacks and the pending queue. Main thread only.

#include <cstdint>

#include "animation/animator.h"
#include "animation/binding/anim_binding.h"
#include "animation/controllers/animator_controller.h"
#include "animation/controllers/controller_internal.h"

struct AnimationState;

enum {
    ANIM_MAX_MOTIONS = 64,          // motions of one collection, children of one tree level
    ANIM_MAX_TREE_DEPTH = 16,       // trees below a state's tree are followed to this depth
    ANIM_MAX_MACHINE_EVENTS = 16,
    ANIM_MAX_TREE_VISITS = 1024,    // tree nodes one walk over a state's trees may visit
};

// One binding's accumulation, kept while a layer holds the pose of an interrupted transition.
struct FrozenPoseEntry {
    float weighted_sum;
    float total_weight;
    float best_weight;
    float discrete_value;
    int32_t discrete_sprite;
};

struct AnimatorLayerState {
    // What every step reads and writes comes first (with the callbacks'
    // record of the last active states: one cache line), the rest only while
    // transitions run or interrupt. Two lines in all.
    int32_t state;                 // -1 none
    float time;                    // normalized, grows past 1
    float previous_time;
    int32_t entered;               // entered by a jump since the last evaluation
    int32_t next_state;            // -1 when not in transition
    int32_t transition;            // -1 none or a scripted cross-fade
    float weight;
    int32_t frozen;
    int32_t capture_pending;
    int32_t state_serial, next_state_serial;
    int32_t previous_active_count;
    int32_t previous_active_states[2];
    int32_t previous_active_serials[2];
    float next_time, next_previous_time;
    float elapsed;                 // seconds of animator time in the transition
    float duration;
    int32_t serial_counter;
    uint8_t next_entered;
    uint8_t captured_frozen;
    int32_t captured_source, captured_destination;
    float captured_times[4];       // source time, previous; destination time, previous
    float captured_progress;
    int32_t frozen_capacity;
    FrozenPoseEntry* frozen_pose;
};

static_assert(sizeof(AnimatorLayerState) == 128, "a layer state fills two cache lines, a step reading the first");

struct AnimatorRuntime {
    // Fields a step reads come first, so that it touches few cache lines.
    Entity entity;
    int32_t controller;
    uint32_t controller_revision;
    uint64_t clip_epoch;           // the system's clip epoch when the clip maps were last checked
    float* parameter_values;
    int32_t parameter_count;
    int32_t layer_count;
    AnimatorLayerState* layers;
    int32_t machine_event_count;
    uint32_t plan_generation;      // the controller plan whose maps serve this runtime, 0 for its own
    uint64_t mask_hash;
    // The controller revision + 1 and binding count at which its layers were
    // found to have no masks (0: they have, or not looked at since the bind).
    uint32_t mask_free_stamp;
    int32_t mask_free_bindings;
    AnimBindingSet bindings;       // root = entity
    // After every bind the arrays a step walks (parameter values, layer
    // states and the binding set's arrays) are moved into this one block, in
    // the order a step reads them; null when they live apart.
    char* hot_block;
    size_t hot_block_bytes;
    uint8_t* behaviour_instances;  // BEHAVIOUR_DATA_BYTES each
    int32_t behaviour_count;
    uint32_t behaviour_stamp;      // controller revision + 1 at the last build, 0 never
    int32_t machine_event_layers[ANIM_MAX_MACHINE_EVENTS];
    int32_t machine_event_refs[ANIM_MAX_MACHINE_EVENTS];   // +k entered, -k left
};

// One weighted clip contribution of a state.
struct AnimMotion {
    int32_t clip;
    const AnimationClip* record;                     // the clip's record while the motion is evaluated
    float length;                                    // the clip's length
    float time, previous_time;                       // clip seconds (previous: for clips with events)
    float normalized_time, previous_normalized_time; // with the cycle offset
    float weight;
    int32_t write_defaults;
    int32_t entered;
};

struct AnimMotionList {
    AnimMotion items[ANIM_MAX_MOTIONS];
    int32_t count;
};

// ---- runtime (runtime/) ----
// The entity's runtime; with `create` made when missing for an enabled
// Animator on an active entity. Null otherwise.
AnimatorRuntime* RuntimeOf(App* app, Entity entity, int create);
void SetupRuntime(App* app, AnimatorRuntime* runtime, int keep);
void Bind(App* app, AnimatorRuntime* runtime);
// Follows the component's controller and the edits of controller and clips;
// the runtime's valid controller record, or null when the step must end.
// `speed` receives the Animator's speed. `animator` is the entity's Animator
// record when the caller has it, else null (looked up).
AnimatorController* Runtime_Sync(App* app, AnimatorRuntime* runtime, const Animator* animator, float* speed);
// The runtime's controller record when its handle is valid, else null.
AnimatorController* Runtime_Controller(App* app, const AnimatorRuntime* runtime);
// Value of the first controller parameter with the name that has a runtime value; null otherwise.
float* Runtime_Parameter(const AnimatorRuntime* runtime, const AnimatorController* controller, const char* name);
// The runtime value of a parameter the controller names in one of its parts,
// through the index resolved for the name; null when there is none.
inline float* Runtime_NamedParameter(const AnimatorRuntime* runtime, const AnimatorController* controller,
                                     int32_t resolved, const char* name) {
    int32_t index = Controller_ParameterIndex(controller, resolved, name);
    return index >= 0 && index < runtime->parameter_count ? &runtime->parameter_values[index] : nullptr;
}
// Nearest integer with halves away from zero (0 for NaN, saturated).
float Anim_RoundHalfAway(float value);

// The clip maps an evaluation reads: the controller plan's when the runtime
// adopted the current one, else the runtime's own.
AnimBindingSet* Runtime_Maps(App* app, AnimatorRuntime* runtime);

// ---- state machine (state_machine/) ----
// `animator` as for Runtime_Sync.
void Step(App* app, AnimatorRuntime* runtime, const Animator* animator, float delta);
void SetParam(App* app, Entity entity, const char* name, float value);
// Normalized-time advance of a state by the animator delta.
float StateAdvance(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller,
                   const AnimatorLayer* layer, int32_t state, float delta);
// Interrupts the layer's running transition: its pose is captured at the
// next evaluation and the layer stays on the side it had mostly reached.
void Layer_Interrupt(AnimatorLayerState* layer);
// Effective speed of a state (its speed times its speed parameter's value).
float StateSpeed(const AnimatorRuntime* runtime, const AnimatorController* controller, const AnimatorState* state);

// ---- blend trees (blend_trees/) ----
void TreeWeights(const AnimatorRuntime* runtime, const AnimatorController* controller, const BlendTree* tree,
                 float weights[ANIM_MAX_MOTIONS]);
void WeightsGradientBand(const BlendTreeChild* children, int32_t count, float x, float y, int polar, float* weights);
float MotionLength(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller, int32_t clip,
                   int32_t tree, int32_t depth, int32_t* loop);
float ClipTime(App* app, int32_t clip, float normalized_time);
void StateMotions(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller,
                  const AnimatorState* state, float time, float previous_time, float weight, int32_t entered,
                  AnimMotionList* motions);
// Length of a state's motion for advancing its time: the same as
// StateLength without a loop flag; the weighted clips of a tree state are
// kept for the evaluation of the running step.
float StateStepLength(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller,
                      const AnimatorState* state);
// Forgets the kept walks: at the start and end of a step and whenever a
// parameter changes within one.
void StateWalks_Clear(App* app);
// Length of a state's motion, with its loop flag; 0 for a null state.
float StateLength(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller,
                  const AnimatorState* state, int32_t* loop);

// ---- pose (pose/) ----
void Evaluate(App* app, AnimatorRuntime* runtime, const AnimatorController* controller);

// ---- behaviours (behaviours/) ----
// Makes the runtime's behaviour instances current; the runtime's controller
// record, looked up afresh (building slots may move the controller table).
AnimatorController* InitBehaviours(App* app, AnimatorRuntime* runtime);
void QueueCalls(App* app, AnimatorRuntime* runtime, const AnimatorController* controller, int32_t layer,
                int32_t state, int32_t machine, int32_t callback, float normalized_time);
// The state information of a layer's state (the empty record when out of range).
void StateInfoOf(App* app, const AnimatorRuntime* runtime, const AnimatorController* controller, int32_t layer,
                 int32_t state, float normalized_time, AnimatorStateInfo* info);
void FlushPending(App* app);
// Frees what the runtime owns and the record itself.
void Runtime_Free(AnimationState* system, AnimatorRuntime* runtime);
