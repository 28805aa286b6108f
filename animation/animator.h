#pragma once
// The Animator component and the calls game code drives it with: parameters,
// jumps and cross-fades to states, state queries, layer weights, behaviour
// instances, stepping by hand and rebinding. Every call makes the entity's
// runtime on demand; an entity without an enabled Animator on an active
// entity, or whose controller is not valid, gets the failure value.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct AnimatorState;
struct BlendTree;
struct KST_TypeDesc;

// Component type 33.
struct Animator {
    int32_t controller;     // AnimatorController handle, 0 none
    float speed;            // multiplies every step's delta
    int32_t update_mode;    // 0 scaled frame delta, 1 fixed steps, 2 unscaled frame delta
};

extern const KST_TypeDesc animator_desc;

// The state handed to state behaviour callbacks and returned by the queries.
// Texts point into the controller and stay valid until it is edited or reloaded.
struct AnimatorStateInfo {
    const AnimatorState* state;   // first field the state's name; an empty record when none
    const char* tag;
    int32_t state_index;          // -1 none
    float normalized_time;
    float length;                 // seconds, 1 when the motion has no length
    float speed;
    int32_t loop;
};

// The context of every behaviour callback (the `context` argument).
struct AnimatorBehaviourContext {
    Entity entity;
    int32_t layer;
    const AnimatorStateInfo* state;   // state callbacks; null for machine callbacks
    int32_t machine;                  // machine callbacks: the 1-based machine; 0 otherwise
};

enum AnimatorBehaviourCallback : int32_t {
    BEHAVIOUR_STATE_ENTER = 0,
    BEHAVIOUR_STATE_UPDATE = 1,
    BEHAVIOUR_STATE_EXIT = 2,
    BEHAVIOUR_MACHINE_ENTER = 3,
    BEHAVIOUR_MACHINE_EXIT = 4,
};

// Component hooks (OnDisable also serves as OnRemove) and the runtime's end.
void Animator_OnAdd(App* app, void* record, Entity entity);
void Animator_OnDisable(App* app, void* record, Entity entity);
void Animation_AnimatorDisabled(App* app, Entity entity);
// Applies the queued clip events, enables, activations and behaviour callbacks now.
void Animation_FlushPending(App* app);

void Animator_SetFloat(App* app, Entity entity, const char* name, float value);
void Animator_SetInteger(App* app, Entity entity, const char* name, int32_t value);
void Animator_SetBool(App* app, Entity entity, const char* name, int32_t value);
void Animator_SetTrigger(App* app, Entity entity, const char* name);
void Animator_ResetTrigger(App* app, Entity entity, const char* name);
float Animator_GetFloat(App* app, Entity entity, const char* name);
int32_t Animator_GetInteger(App* app, Entity entity, const char* name);
int32_t Animator_GetBool(App* app, Entity entity, const char* name);
void Animator_Play(App* app, Entity entity, const char* state, int32_t layer, float normalized_time);
// Duration in lengths of the current state.
void Animator_CrossFade(App* app, Entity entity, const char* state, float duration, int32_t layer);
void Animator_CrossFadeInFixedTime(App* app, Entity entity, const char* state, float seconds, int32_t layer);
int32_t Animator_GetCurrentState(App* app, Entity entity, int32_t layer, AnimatorStateInfo* info);
int32_t Animator_GetNextState(App* app, Entity entity, int32_t layer, AnimatorStateInfo* info);
int32_t Animator_IsInTransition(App* app, Entity entity, int32_t layer);
float Animator_TransitionProgress(App* app, Entity entity, int32_t layer);
void Animator_SetLayerWeight(App* app, Entity entity, int32_t layer, float weight);
float Animator_GetLayerWeight(App* app, Entity entity, int32_t layer);
int32_t Animator_LayerCount(App* app, Entity entity);
void* Animator_GetBehaviour(App* app, Entity entity, int32_t layer, const char* state, const char* type_name);
// Steps the Animator by the delta whatever its update mode, then flushes.
void Animator_Update(App* app, Entity entity, float delta);
void Animator_Rebind(App* app, Entity entity);

// Child weights of a tree at explicit parameter values (all children).
void BlendTree_Weights(const BlendTree* tree, float x, float y, const float* direct_values, float* weights);

// Behaviour field text: one line per serialized field ("name" kind values).
void BehaviourFromText(App* app, const KST_TypeDesc* desc, void* record, const char* text);
// Writes the record's fields into the buffer (BEHAVIOUR_TEXT_BYTES).
void BehaviourToText(App* app, const KST_TypeDesc* desc, const void* record, char* buffer);
// 1 when the type may be a state-machine behaviour (flag, size, alignment).
int Behaviour_IsValidType(const KST_TypeDesc* desc);
