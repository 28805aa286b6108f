#pragma once
// Side effects that evaluation queues instead of changing the world in the
// middle of it: clip events, component enables, entity activation and
// behaviour callbacks. They are applied in order after the evaluation.

#include <cstdint>

#include "animation/clips/animation_clip.h"
#include "world/entity/entity.h"

enum AnimPendingKind : int32_t {
    ANIM_PENDING_EVENT = 0,
    ANIM_PENDING_COMPONENT_ENABLE = 1,
    ANIM_PENDING_ENTITY_ACTIVE = 2,
    ANIM_PENDING_BEHAVIOUR = 3,
};

struct AnimPendingCall {
    Entity entity;
    AnimEvent event;          // kind 0: the clip event to run
    int32_t kind;             // AnimPendingKind
    int32_t component_type;   // kind 1; -1 for kind 2
    int32_t value;            // kinds 1 and 2: 1 enable or activate, 0 disable or deactivate
    int32_t layer;            // kind 3
    int32_t slot;             // kind 3: behaviour slot within the layer
    int32_t callback;         // kind 3: AnimatorBehaviourCallback
    int32_t machine;          // kind 3: machine of callbacks 3 and 4, else 0
    // Kind 3 state callbacks: the state by index, its information made when
    // the callback runs (an earlier callback may have edited the controller).
    int32_t state;
    float normalized_time;
};

struct AnimationState;
// Appends a copy of the call; 0 when the queue cannot grow.
int AnimPending_Push(AnimationState* system, const AnimPendingCall* call);
