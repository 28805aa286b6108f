#pragma once
// Transforms and the entity hierarchy. Every entity slot has parent, first
// child and sibling links whether or not it has a Transform; the Transform
// component (type 0) gives it a local position, rotation and scale.
// Matrices are 4x4 column-major floats: columns 0-2 the images of the X, Y
// and Z axes, column 3 the translation.

#include <cstdint>
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;
struct World;

struct Transform {
    float position[3];
    float rotation[3];   // Euler angles about X, Y and Z in degrees
    float scale[3];
};

extern const KST_FieldDesc transform_fields[];
extern const KST_TypeDesc transform_desc;

// Parent with generation 0: the child becomes a root. Local values are kept,
// so the world pose follows the new parent. Recorded during a phase.
void Transform_SetParent(App* app, Entity child, Entity parent);
Entity Transform_GetParent(App* app, Entity entity);
Entity Transform_FirstChild(App* app, Entity entity);
Entity Transform_NextSibling(App* app, Entity entity);
// The entity after `at` in a pre-order walk of `root`'s subtree (each child's
// subtree before its next sibling), 0 when the walk is over. It keeps no state
// of its own, so a chain of any depth is walked without a stack; the hierarchy
// must not change while a walk is under way.
Entity Transform_NextInSubtree(App* app, Entity root, Entity at);
// The hierarchy's links for a walk over many entities that starts from a
// live one: the links of a live entity name live entities, so the walk
// follows them without the checks of the calls above. Valid while no entity
// is created, destroyed or re-parented.
enum : uint32_t { TRANSFORM_WALK_NONE = 0xFFFFFFFFu };
struct TransformWalk {
    const uint32_t* first_child;
    const uint32_t* next_sibling;
    const uint32_t* generations;
    const uint8_t* alive;
    const uint8_t* active_in_hierarchy;
    const int32_t* pending_active_count;  // activity changes waiting for the end of a phase
};
// 0 without a world.
int Transform_WalkStart(App* app, TransformWalk* out);
inline Entity TransformWalk_Link(const TransformWalk* walk, uint32_t slot) {
    return slot == TRANSFORM_WALK_NONE ? 0 : Entity_Make(slot, walk->generations[slot]);
}
inline Entity TransformWalk_FirstChild(const TransformWalk* walk, Entity live) {
    return TransformWalk_Link(walk, walk->first_child[Entity_SlotOf(live)]);
}
inline Entity TransformWalk_NextSibling(const TransformWalk* walk, Entity live) {
    return TransformWalk_Link(walk, walk->next_sibling[Entity_SlotOf(live)]);
}
// Entity_IsActive for an entity reached through the links.
inline int TransformWalk_IsActive(App* app, const TransformWalk* walk, Entity linked) {
    if (__atomic_load_n(walk->pending_active_count, __ATOMIC_RELAXED) != 0) return Entity_IsActive(app, linked);
    uint32_t slot = Entity_SlotOf(linked);
    return Entity_GenerationOf(linked) != 0 && walk->alive[slot] && walk->active_in_hierarchy[slot];
}
// Descendant by a "/"-separated path of child names (first match per level).
Entity Transform_Find(App* app, Entity root, const char* path);

void Transform_LocalMatrix(float out[16], App* app, Entity entity);
// The local matrix of a record: T * Ry * Rx * Rz * S.
void Transform_LocalMatrixOf(float out[16], const Transform* t);
// out = parent * local (affine); out may alias local, not parent.
void Transform_MultiplyAffine(float out[16], const float parent[16], const float local[16]);
// Computed now from the entity and its ancestors; independent of the cache.
void Transform_WorldMatrix(float out[16], App* app, Entity entity);
// Recomputes the world-matrix cache (not during a phase).
void Transform_UpdateWorld(App* app);
// The cache, 16 floats per slot index; null without a world.
const float* Transform_WorldMatrices(App* app);
// The slot's cached matrix, or a shared identity for a slot without Transform and parent.
const float* Transform_WorldOf(App* app, uint32_t slot);
void Transform_MarkPresent(App* app, Entity entity, int present);

// Gives the entity in `slot` and all its descendants that scene slot.
void World_SetSubtreeScene(World* world, uint32_t slot, uint8_t scene_slot);
