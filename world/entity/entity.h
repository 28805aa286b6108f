#pragma once
// Entities: 64-bit handles, generation in the high 32 bits and slot index in
// the low 32 bits. Any value below 2^32 means "no entity".

#include <cstdint>

struct App;

using Entity = uint64_t;

inline uint32_t Entity_SlotOf(Entity entity) { return (uint32_t)(entity & 0xFFFFFFFFu); }
inline uint32_t Entity_GenerationOf(Entity entity) { return (uint32_t)(entity >> 32); }
inline Entity Entity_Make(uint32_t slot, uint32_t generation) {
    return ((Entity)generation << 32) | (Entity)slot;
}

// New live entity (0 on failure). During a world phase the handle is reserved
// at once and the entity becomes live when the phase's commands are applied.
Entity Entity_Create(App* app);
// Destroys the entity, its descendants and all their components.
void Entity_Destroy(App* app, Entity entity);
int Entity_IsAlive(App* app, Entity entity);

void Entity_SetActive(App* app, Entity entity, int active);
int Entity_IsActive(App* app, Entity entity);      // active in the hierarchy
int Entity_IsActiveSelf(App* app, Entity entity);

// Null or "" clears the name. The returned text is never null.
void Entity_SetName(App* app, Entity entity, const char* name);
const char* Entity_GetName(App* app, Entity entity);

void Entity_SetLayer(App* app, Entity entity, uint32_t layer);  // 0-31, others ignored
uint32_t Entity_GetLayer(App* app, Entity entity);

// Bound for walking all slots, and the live handle in a slot (0 when free).
uint32_t Entity_IndexEnd(App* app);
Entity Entity_AtIndex(App* app, uint32_t index);
int32_t Entity_Count(App* app);
