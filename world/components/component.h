#pragma once
// Components: plain records of registered types stored per type in a pool.
// The enabled items of entities active in the hierarchy lie at the front of
// each pool (the active range), which updates and renderers walk.
//
// Record pointers and the Items/Entities arrays are invalidated by any add or
// remove in the same pool and by any change of its active range; code that
// calls operations which may run hooks keeps item ids (Component_IdOf).

#include <cstdint>
#include "world/entity/entity.h"

struct App;

// Zero-filled new record with OnAdd run; the existing record for a
// one-per-entity type the entity already has. During a phase: a staged copy.
void* Component_Add(App* app, Entity entity, int32_t type);
void Component_Remove(App* app, Entity entity, int32_t type);
void* Component_Get(App* app, Entity entity, int32_t type);
int Component_Has(App* app, Entity entity, int32_t type);
void Component_SetEnabled(App* app, Entity entity, int32_t type, int enabled);
int Component_IsEnabled(App* app, Entity entity, int32_t type);

int32_t Component_Count(App* app, int32_t type);
int32_t Component_ActiveCount(App* app, int32_t type);
void* Component_Items(App* app, int32_t type);
const Entity* Component_Entities(App* app, int32_t type);
int Component_AllowsMultiple(App* app, int32_t type);

// Several-per-entity types.
int32_t Component_CountOn(App* app, Entity entity, int32_t type);
int32_t Component_GetAll(App* app, Entity entity, int32_t type, void** out, int32_t capacity);
int32_t Component_OrdinalOf(App* app, int32_t type, const void* record);
void Component_RemoveItem(App* app, Entity entity, int32_t type, void* record);
void Component_SetEnabledItem(App* app, Entity entity, int32_t type, void* record, int enabled);
int Component_IsEnabledItem(App* app, int32_t type, const void* record);
uint32_t Component_IdOf(App* app, int32_t type, const void* record);
void* Component_FindById(App* app, Entity entity, int32_t type, uint32_t id);
