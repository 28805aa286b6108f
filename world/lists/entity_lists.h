#pragma once
// Entity lists: growable lists of entity handles owned by components (fields
// of kind entity_list), behind 1-based ids with reuse of freed ids. The
// version changes with every change so users can tell cached data is stale.
// Every change takes the store's lock; Get and Version read without it.

#include <cstdint>
#include "world/entity/entity.h"

struct App;

int32_t EntityList_Create(App* app, const Entity* handles, int32_t length);
int32_t EntityList_Clone(App* app, int32_t id);
void EntityList_Free(App* app, int32_t id);
int EntityList_Set(App* app, int32_t id, const Entity* handles, int32_t length);
int EntityList_SetAt(App* app, int32_t id, int32_t position, Entity entity);
// Null (and length 0) for a missing, freed or empty list. Valid until the
// list's next change.
const Entity* EntityList_Get(App* app, int32_t id, int32_t* out_length);
int32_t EntityLists_Version(App* app);
void EntityLists_Shutdown(App* app);
