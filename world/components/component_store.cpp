// Component operations: the immediate form of add, remove and enable with the
// order in which hooks run, and the public component API.

#include <cstdio>
#include <cstring>
#include "core/app.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

// Applies component adds, enables and removes to the per-type pools and provides the public
// Component_ API on top of them. Each pool keeps its active items, those enabled and on an entity
// active in the hierarchy, in the first active_count slots, and World_RefreshInstance moves an
// item into or out of that prefix around OnEnable and OnDisable. OnAdd, OnDisable and OnRemove can
// change the pool, so the item is found again by id before it is used after them. While
// world->in_phase is set, the public calls stage adds and record remove and enable commands; the
// *Now functions do the work.
static ComponentPool* PoolOf(World* world, int32_t type) {
    // Null for a missing world or an unregistered type, which the queries below turn into 0, -1 or
    // null.
    if (!world || type < 0 || type >= world->type_count) return nullptr;
    return &world->pools[type];
}

// Takes an active item out of the pool's active range (it moves to the range's
// end, which then shrinks past it); returns the item's new index.
static int32_t LeaveActiveRange(ComponentPool* pool, int32_t item) {
    // With active_count 5 and item 2, the item swaps with index 4 and the range shrinks to 4: the
    // item sits just past the range and the old last active item fills slot 2.
    pool->active_count--;
    Pool_Swap(pool, item, pool->active_count);
    return pool->active_count;
}

// Hooks may create or remove items, so a record is always looked up again by id.
void World_RefreshInstance(App* app, Entity entity, int32_t type, uint32_t id) {
    World* world = app->world;
    ComponentPool* pool = &world->pools[type];
    const KST_TypeDesc* desc = world->types[type];
    int32_t item = Pool_Find(pool, entity, id);
    if (item < 0) return;
    // With id 0 this takes the first item's real id, so the re-find after OnDisable looks for that
    // same item.
    id = pool->item_ids[item];
    uint32_t slot = Entity_SlotOf(entity);
    // Both conditions are needed: an enabled item on an entity inactive in the hierarchy stays
    // outside the range.
    int wanted = world->active_in_hierarchy[slot] && pool->enabled[item];
    if (wanted && item >= pool->active_count) {
        // The item joins the range before OnEnable runs, so the hook already sees it as active.
        int32_t at = pool->active_count;
        Pool_Swap(pool, item, at);
        pool->active_count++;
        if (desc->OnEnable) desc->OnEnable(app, Pool_Record(pool, at), entity);
    } else if (!wanted && item < pool->active_count) {
        // OnDisable runs while the item is still in the range; if the hook removed it or already
        // took it out of the range, nothing is left to do.
        if (desc->OnDisable) {
            desc->OnDisable(app, Pool_Record(pool, item), entity);
            item = Pool_Find(pool, entity, id);
            if (item < 0 || item >= pool->active_count) return;
        }
        LeaveActiveRange(pool, item);
    }
}

// A staged record that will never enter the pool still owns what its OnAdd
// made; OnRemove is the type's way of releasing it.
static void ReleaseDropped(App* app, const KST_TypeDesc* desc, const void* source, Entity entity) {
    if (source && desc->OnRemove) desc->OnRemove(app, const_cast<void*>(source), entity);
}

// A source record is copied in as it is, while a fresh record is zero-filled and given OnAdd;
// either way World_RefreshInstance then decides whether it becomes active. For a single-instance
// type the existing record is returned and the source is released through ReleaseDropped. Returns
// null on memory failure or when a hook removed the new item.
void* World_AddNow(App* app, Entity entity, int32_t type, const void* source, int add_disabled) {
    World* world = app->world;
    ComponentPool* pool = &world->pools[type];
    const KST_TypeDesc* desc = world->types[type];
    world->structure_version++;
    if (!desc->multiple) {
        int32_t existing = Pool_Head(pool, entity);
        if (existing >= 0) {
            ReleaseDropped(app, desc, source, entity);
            return Pool_Record(pool, existing);
        }
    }
    // count == INT32_MAX is tested before count + 1 can overflow, and the map page must exist
    // before Pool_Append writes the entity's entry.
    if (pool->count == INT32_MAX || !Pool_Reserve(pool, pool->count + 1) ||
        !Pool_EnsurePage(pool, Entity_SlotOf(entity))) {
        World_Report("'%s' eklenemedi: bellek yetersiz.", desc->name);
        ReleaseDropped(app, desc, source, entity);
        return nullptr;
    }
    int32_t item = Pool_Append(pool, entity, !add_disabled);
    uint32_t id = pool->item_ids[item];
    void* record = Pool_Record(pool, item);
    if (source) {
        memcpy(record, source, (size_t)pool->record_size);
        // Type 0 copied from a staged record is reported through Transform_MarkPresent; the
        // zero-fill path does not call it.
        if (type == 0) Transform_MarkPresent(app, entity, 1);
    } else {
        memset(record, 0, (size_t)pool->record_size);
        if (desc->OnAdd) desc->OnAdd(app, record, entity);
    }
    // The new item sits at count, past the active range, so this call alone decides whether it
    // enters.
    World_RefreshInstance(app, entity, type, id);
    item = Pool_Find(pool, entity, id);
    return item >= 0 ? Pool_Record(pool, item) : nullptr;
}

void World_SetEnabledNow(App* app, Entity entity, int32_t type, uint32_t id, int enabled) {
    World* world = app->world;
    ComponentPool* pool = &world->pools[type];
    world->structure_version++;
    int32_t item = Pool_Find(pool, entity, id);
    if (item < 0) return;
    pool->enabled[item] = enabled ? 1 : 0;
    // Passing the item's real id lets an id of 0 resolve to the same first item inside
    // World_RefreshInstance.
    World_RefreshInstance(app, entity, type, pool->item_ids[item]);
}

// Order: OnDisable while still active, leave the active range, OnRemove, then swap to the end and
// drop. After each hook the item is found again by id, and the call ends if it is gone.
void World_RemoveNow(App* app, Entity entity, int32_t type, uint32_t id) {
    World* world = app->world;
    ComponentPool* pool = &world->pools[type];
    const KST_TypeDesc* desc = world->types[type];
    world->structure_version++;
    int32_t item = Pool_Find(pool, entity, id);
    if (item < 0) return;
    id = pool->item_ids[item];
    if (item < pool->active_count) {
        if (desc->OnDisable) {
            desc->OnDisable(app, Pool_Record(pool, item), entity);
            item = Pool_Find(pool, entity, id);
            if (item < 0) return;
        }
        // The check is repeated because OnDisable may already have taken the item out of the
        // range; leaving twice would shrink it past another item.
        if (item < pool->active_count) item = LeaveActiveRange(pool, item);
    }
    if (desc->OnRemove) {
        desc->OnRemove(app, Pool_Record(pool, item), entity);
        item = Pool_Find(pool, entity, id);
        if (item < 0) return;
        // A hook may have put the item back into the range; it is taken out again because swapping
        // an active item with the last one would move an inactive item into the range.
        if (item < pool->active_count) item = LeaveActiveRange(pool, item);
    }
    // Swapping with the last item keeps the records dense, since Pool_DropLast only unlinks the
    // final slot.
    Pool_Swap(pool, item, pool->count - 1);
    Pool_DropLast(pool);
}

// ---- public API ----

static int CheckType(World* world, int32_t type) {
    if (type >= 0 && type < world->type_count) return 1;
    World_Report("Gecersiz tip numarasi: %d", type);
    return 0;
}

// Types flagged state_machine_behaviour are refused with a warning. An entity that already has a
// single-instance type gets that record back, in a phase or not, before anything is staged.
void* Component_Add(App* app, Entity entity, int32_t type) {
    World* world = World_Of(app);
    if (!world) return nullptr;
    if (type >= 0 && type < world->type_count && world->types[type]->state_machine_behaviour) {
        World_LogWarning("[KST] '%s' bir StateMachineBehaviour: bilesen olarak eklenmez (Animator durumuna eklenir).",
                         world->types[type]->name);
        return nullptr;
    }
    if (!CheckType(world, type)) return nullptr;
    ComponentPool* pool = &world->pools[type];
    const KST_TypeDesc* desc = world->types[type];
    if (!desc->multiple) {
        int32_t existing = Pool_Head(pool, entity);
        if (existing >= 0) return Pool_Record(pool, existing);
    }
    if (world->in_phase) return World_StageAdd(app, entity, type);
    // Outside a phase the entity must be live, and only then is the add applied at once.
    if (!World_IsLive(world, entity)) {
        World_Report("'%s' eklenemedi: entity canli degil.", desc->name);
        return nullptr;
    }
    return World_AddNow(app, entity, type, nullptr, 0);
}

// The recorded command carries the item id, 0 meaning the entity's first item, and is applied when
// the phase's commands run.
static void RemoveOrRecord(App* app, World* world, Entity entity, int32_t type, uint32_t id) {
    if (world->in_phase) {
        DeferredCommand command = {};
        command.kind = COMMAND_REMOVE;
        command.entity = entity;
        command.type = (uint32_t)type;
        command.item_id = id;
        World_Record(app, command);
        return;
    }
    World_RemoveNow(app, entity, type, id);
}

static void EnableOrRecord(App* app, World* world, Entity entity, int32_t type, uint32_t id, int enabled) {
    if (world->in_phase) {
        DeferredCommand command = {};
        command.kind = COMMAND_ENABLED;
        command.entity = entity;
        command.type = (uint32_t)type;
        command.value = enabled ? 1 : 0;
        command.item_id = id;
        World_Record(app, command);
        return;
    }
    World_SetEnabledNow(app, entity, type, id, enabled);
}

void Component_Remove(App* app, Entity entity, int32_t type) {
    World* world = World_Of(app);
    if (!world || !CheckType(world, type)) return;
    RemoveOrRecord(app, world, entity, type, 0);
}

void* Component_Get(App* app, Entity entity, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return nullptr;
    // For several-per-entity types this is the entity's first item.
    int32_t item = Pool_Head(pool, entity);
    return item >= 0 ? Pool_Record(pool, item) : nullptr;
}

// ComponentLookup_Get indexes the pool's entity_map directly, so both page sizes must agree.
static_assert(int(COMPONENT_LOOKUP_PAGE) == int(ENTITY_MAP_PAGE), "lookups read the pool's entity map");

void Component_Lookup(App* app, int32_t type, ComponentLookup* out) {
    *out = ComponentLookup{};
    const ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return;
    // Pointers and count are taken as they are now; record edits show through, but an add, remove
    // or reallocation leaves the lookup stale.
    out->records = pool->records;
    out->entities = pool->entities;
    out->enabled = pool->enabled;
    out->record_size = pool->record_size;
    out->count = pool->count;
    out->page_count = pool->page_count;
    out->entity_map = pool->entity_map;
}

int Component_Has(App* app, Entity entity, int32_t type) {
    return Component_Get(app, entity, type) != nullptr;
}

void Component_SetEnabled(App* app, Entity entity, int32_t type, int enabled) {
    World* world = World_Of(app);
    if (!world || !CheckType(world, type)) return;
    EnableOrRecord(app, world, entity, type, 0, enabled);
}

int Component_IsEnabled(App* app, Entity entity, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return 0;
    int32_t item = Pool_Head(pool, entity);
    // Returns the stored flag, not active-range membership: an enabled item on an inactive entity
    // still gives 1.
    return item >= 0 ? pool->enabled[item] : 0;
}

int32_t Component_Count(App* app, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    return pool ? pool->count : 0;
}

int32_t Component_ActiveCount(App* app, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    return pool ? pool->active_count : 0;
}

void* Component_Items(App* app, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    return pool ? pool->records : nullptr;
}

const Entity* Component_Entities(App* app, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    return pool ? pool->entities : nullptr;
}

int Component_AllowsMultiple(App* app, int32_t type) {
    World* world = World_Of(app);
    if (!PoolOf(world, type)) return 0;
    return world->types[type]->multiple ? 1 : 0;
}

int32_t Component_CountOn(App* app, Entity entity, int32_t type) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return 0;
    int32_t n = 0;
    for (int32_t item = Pool_Head(pool, entity); item >= 0; item = pool->next_item[item]) n++;
    return n;
}

// Returns the full count even when capacity is smaller and fills only the first capacity slots; a
// null out just counts.
int32_t Component_GetAll(App* app, Entity entity, int32_t type, void** out, int32_t capacity) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return 0;
    int32_t n = 0;
    for (int32_t item = Pool_Head(pool, entity); item >= 0; item = pool->next_item[item]) {
        if (out && n < capacity) out[n] = Pool_Record(pool, item);
        n++;
    }
    return n;
}

int32_t Component_OrdinalOf(App* app, int32_t type, const void* record) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return -1;
    int32_t item = Pool_IndexOfRecord(pool, record);
    if (item < 0) return -1;
    int32_t ordinal = 0;
    // Chain order survives swaps, so the ordinal is the item's place among its entity's items in
    // add order, 0 for the first.
    for (int32_t p = pool->prev_item[item]; p >= 0; p = pool->prev_item[p]) ordinal++;
    return ordinal;
}

void Component_RemoveItem(App* app, Entity entity, int32_t type, void* record) {
    World* world = World_Of(app);
    if (!world || !CheckType(world, type)) return;
    ComponentPool* pool = &world->pools[type];
    int32_t item = Pool_IndexOfRecord(pool, record);
    // The record must lie in the pool and belong to an entity in entity's slot; its id then
    // identifies it even if items move before a recorded command runs.
    if (item < 0 || Entity_SlotOf(pool->entities[item]) != Entity_SlotOf(entity)) return;
    RemoveOrRecord(app, world, entity, type, pool->item_ids[item]);
}

void Component_SetEnabledItem(App* app, Entity entity, int32_t type, void* record, int enabled) {
    World* world = World_Of(app);
    if (!world || !CheckType(world, type)) return;
    // During a phase a record that is still a staged add is edited directly; otherwise it must be
    // a pool record in entity's slot.
    if (world->in_phase && World_EditStagedAdd(app, type, record, enabled)) return;
    ComponentPool* pool = &world->pools[type];
    int32_t item = Pool_IndexOfRecord(pool, record);
    if (item < 0 || Entity_SlotOf(pool->entities[item]) != Entity_SlotOf(entity)) return;
    EnableOrRecord(app, world, entity, type, pool->item_ids[item], enabled);
}

int Component_IsEnabledItem(App* app, int32_t type, const void* record) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return 0;
    int32_t item = Pool_IndexOfRecord(pool, record);
    return item >= 0 ? pool->enabled[item] : 0;
}

uint32_t Component_IdOf(App* app, int32_t type, const void* record) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return 0;
    int32_t item = Pool_IndexOfRecord(pool, record);
    // 0 when record is not one of the pool's records.
    return item >= 0 ? pool->item_ids[item] : 0;
}

void* Component_FindById(App* app, Entity entity, int32_t type, uint32_t id) {
    ComponentPool* pool = PoolOf(World_Of(app), type);
    if (!pool) return nullptr;
    // id 0 returns the entity's first item.
    int32_t item = Pool_Find(pool, entity, id);
    return item >= 0 ? Pool_Record(pool, item) : nullptr;
}
