#pragma once
// Components: plain records of registered types stored per type in a pool.
// The enabled items of entities active in the hierarchy lie at the front of
// each pool (the active range), which updates and renderers walk.
//
// Record pointers and the Items/Entities arrays are invalidated by any add or
// remove in the same pool and by any change of its active range; code that
// calls operations which may run hooks keeps item ids (Component_IdOf).

#include <cstddef>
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

// One type's pool resolved once for a pass of many look-ups by entity (the UI
// builds its node list this way every frame). It holds the same pointers as
// Component_Items and follows the same rule: any add or remove in the pool or
// change of its active range makes it stale.
enum { COMPONENT_LOOKUP_PAGE = 4096 };
struct ComponentLookup {
    uint8_t* records;
    const Entity* entities;
    const uint8_t* enabled;
    uint64_t record_size;
    int32_t count;
    int32_t page_count;
    int32_t* const* entity_map;  // pages of first item index + 1
};
// An empty lookup (every Get finds nothing) for an unknown type.
void Component_Lookup(App* app, int32_t type, ComponentLookup* out);
// The entity's first record of the type, null when it has none; *enabled
// (when given) receives its enabled flag.
inline void* ComponentLookup_Get(const ComponentLookup* lookup, Entity entity, int* enabled) {
    uint32_t slot = Entity_SlotOf(entity);
    uint32_t page = slot / COMPONENT_LOOKUP_PAGE;
    const int32_t* entries = page < uint32_t(lookup->page_count) ? lookup->entity_map[page] : nullptr;
    int32_t head = entries ? entries[slot % COMPONENT_LOOKUP_PAGE] - 1 : -1;
    if (head < 0 || head >= lookup->count || lookup->entities[head] != entity) return nullptr;
    if (enabled) *enabled = lookup->enabled[head];
    return lookup->records + size_t(head) * lookup->record_size;
}
// The record only when it is present and enabled.
inline void* ComponentLookup_GetEnabled(const ComponentLookup* lookup, Entity entity) {
    int enabled = 0;
    void* record = ComponentLookup_Get(lookup, entity, &enabled);
    return enabled ? record : nullptr;
}

// Several-per-entity types.
int32_t Component_CountOn(App* app, Entity entity, int32_t type);
int32_t Component_GetAll(App* app, Entity entity, int32_t type, void** out, int32_t capacity);
int32_t Component_OrdinalOf(App* app, int32_t type, const void* record);
void Component_RemoveItem(App* app, Entity entity, int32_t type, void* record);
void Component_SetEnabledItem(App* app, Entity entity, int32_t type, void* record, int enabled);
int Component_IsEnabledItem(App* app, int32_t type, const void* record);
uint32_t Component_IdOf(App* app, int32_t type, const void* record);
void* Component_FindById(App* app, Entity entity, int32_t type, uint32_t id);
