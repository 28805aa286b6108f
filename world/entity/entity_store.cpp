// Entity slots: handles with generations, the free-index stack, creation and
// destruction, and the propagation of the active state through the hierarchy.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "core/app.h"
#include <SDL.h>
#include "core/events/events.h"
#include "core/log/log.h"
#include "world/entity/entity.h"
#include "world/scene/scene_manager.h"
#include "world/world_record.h"

// A null app gives a null world; every public function below then does nothing or returns 0 or "".
World* World_Of(App* app) { return app ? app->world : nullptr; }

// The formatted text is cut at 511 characters and written to stderr with a fixed tag in front.
void World_Report(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "[KST_World] %s\n", text);
}

void World_LogWarning(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passing the text through "%s" keeps a % inside it from being read as a format a second time.
    KST_Log(KST_LOG_WARNING, "%s", text);
}

void World_LogLine(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SDL_Log("%s", text);
}

template <typename T>
static int GrowArray(T*& array, uint32_t old_count, uint32_t new_count) {
    // Precondition: new_count >= old_count. If realloc fails, the old block is left as it was and
    // 0 is returned; on success, the new tail is zeroed.
    T* grown = static_cast<T*>(realloc(array, sizeof(T) * (size_t)new_count));
    if (!grown) return 0;
    memset(grown + old_count, 0, sizeof(T) * (size_t)(new_count - old_count));
    array = grown;
    return 1;
}

// Every per-slot array grows to one shared capacity, which doubles but is at least needed and at
// most UINT32_MAX. Capacity 64 needing 65 gives 128; capacity 0 needing 1 gives 1.
int World_GrowSlots(World* world, uint32_t needed) {
    uint32_t old_capacity = world->slot_capacity;
    if (needed <= old_capacity) return 1;
    uint64_t wanted = (uint64_t)old_capacity * 2;
    if (wanted < needed) wanted = needed;
    if (wanted > UINT32_MAX) wanted = UINT32_MAX;
    uint32_t capacity = (uint32_t)wanted;
    // If one array fails, the arrays grown before it stay larger while slot_capacity keeps its old
    // value. A later call reallocates them to the same size again and re-zeroes the tail.
    if (!GrowArray(world->generations, old_capacity, capacity) ||
        !GrowArray(world->alive, old_capacity, capacity) ||
        !GrowArray(world->active_self, old_capacity, capacity) ||
        !GrowArray(world->active_in_hierarchy, old_capacity, capacity) ||
        !GrowArray(world->pending_active, old_capacity, capacity) ||
        !GrowArray(world->names, old_capacity, capacity) ||
        !GrowArray(world->layers, old_capacity, capacity) ||
        !GrowArray(world->tags, old_capacity, capacity) ||
        !GrowArray(world->scene_slots, old_capacity, capacity) ||
        !GrowArray(world->free_indices, old_capacity, capacity) ||
        !Hierarchy_Reserve(world, old_capacity, capacity)) {
        return 0;
    }
    world->slot_capacity = capacity;
    return 1;
}

void World_FreeSlots(World* world) {
    // Each slot's name string is freed before the names array itself.
    for (uint32_t i = 0; i < world->slot_capacity; i++) free(world->names[i]);
    free(world->generations);
    free(world->alive);
    free(world->active_self);
    free(world->active_in_hierarchy);
    free(world->pending_active);
    free(world->pending_active_list);
    free(world->names);
    free(world->layers);
    free(world->tags);
    free(world->scene_slots);
    free(world->free_indices);
    world->generations = nullptr;
    world->alive = world->active_self = world->active_in_hierarchy = world->pending_active = nullptr;
    world->pending_active_list = nullptr;
    world->pending_active_count = world->pending_active_capacity = 0;
    world->names = nullptr;
    world->layers = nullptr;
    world->tags = nullptr;
    world->scene_slots = nullptr;
    world->free_indices = nullptr;
    world->slot_capacity = world->index_end = world->free_top = 0;
    world->live_count = 0;
}

int World_IsLive(const World* world, Entity entity) {
    uint32_t generation = Entity_GenerationOf(entity);
    uint32_t slot = Entity_SlotOf(entity);
    // Generation 0 is never live, which is why any handle below 2^32 means no entity. A stale
    // handle fails once its slot's generation has been bumped.
    return generation != 0 && slot < world->slot_capacity && world->alive[slot] &&
           world->generations[slot] == generation;
}

// A pending handle is one that was reserved but is not yet live: its slot is below index_end and
// its generation matches the slot's stored generation, or 1 for a slot never used. For a fresh
// slot 5 with generations[5]==0, only generation 1 counts.
int World_IsPending(const World* world, Entity entity) {
    uint32_t generation = Entity_GenerationOf(entity);
    uint32_t slot = Entity_SlotOf(entity);
    if (generation == 0 || slot >= world->index_end || World_IsLive(world, entity)) return 0;
    uint32_t expected = 1;
    if (slot < world->slot_capacity && world->generations[slot] != 0) expected = world->generations[slot];
    return generation == expected;
}

Entity World_CreateNow(App* app, uint32_t index, uint32_t generation) {
    World* world = app->world;
    // Index UINT32_MAX is refused because index + 1 would wrap to 0.
    if (index == UINT32_MAX || !World_GrowSlots(world, index + 1)) {
        World_Report("Entity olusturulamadi: bellek yetersiz.");
        return 0;
    }
    // index_end only ever grows, so it bounds every slot ever handed out.
    if (world->index_end < index + 1) world->index_end = index + 1;
    world->generations[index] = generation;
    world->alive[index] = 1;
    world->active_self[index] = 1;
    world->active_in_hierarchy[index] = 1;
    world->layers[index] = 0;
    world->tags[index] = 0;
    world->scene_slots[index] = SceneManager_SlotForNew(world);
    world->live_count++;
    // structure_version is bumped on each structural change.
    world->structure_version++;
    return Entity_Make(index, generation);
}

static uint32_t NextGeneration(uint32_t generation) {
    // Generations wrap from UINT32_MAX to 1, skipping 0, which would read as no entity.
    return generation == UINT32_MAX ? 1 : generation + 1;
}

// An entity whose subtree is being destroyed, and the child under way.
struct DestroyFrame {
    Entity entity;
    // Slot of the child whose subtree was entered last, or HIERARCHY_NONE.
    uint32_t child;
};

// The first growth moves from the caller's in-place array to the heap by copying; later growths
// realloc. On failure, frames and capacity stay unchanged.
static int GrowFrames(DestroyFrame** frames, DestroyFrame* in_place, size_t* capacity) {
    const size_t grown = *capacity * 2;
    DestroyFrame* moved = static_cast<DestroyFrame*>(
        *frames == in_place ? malloc(sizeof(DestroyFrame) * grown) : realloc(*frames, sizeof(DestroyFrame) * grown));
    if (!moved) return 0;
    if (*frames == in_place) memcpy(moved, in_place, sizeof(DestroyFrame) * *capacity);
    *frames = moved;
    *capacity = grown;
    return 1;
}

// The entity's own end, once its children are gone: components, links, slot.
static void DestroyLeaf(App* app, Entity entity) {
    World* world = app->world;
    uint32_t slot = Entity_SlotOf(entity);
    // Every component goes, however many the entity carries; hooks that keep
    // adding more are bounded by the pool's size at the start.
    for (int32_t type = 0; type < world->type_count; type++) {
        ComponentPool* pool = &world->pools[type];
        if (pool->count == 0) continue;
        for (int64_t budget = (int64_t)pool->count + 1; budget > 0; budget--) {
            // The liveness check matters because a removal hook may destroy the entity; the check
            // after the loop then skips the rest.
            if (!World_IsLive(world, entity) || Pool_Head(pool, entity) < 0) break;
            World_RemoveNow(app, entity, type, 0);
        }
    }
    if (!World_IsLive(world, entity)) return;
    // Unlinking from the parent first removes this slot from the parent's child list, so the
    // parent's walk moves on.
    if (world->parent[slot] != HIERARCHY_NONE) Hierarchy_Unlink(world, slot);
    world->active_in_hierarchy[slot] = 0;
    // Children still linked at this point are not destroyed. Each is detached as a root, and its
    // hierarchy-active state is recomputed.
    while (world->first_child[slot] != HIERARCHY_NONE) {
        uint32_t child = world->first_child[slot];
        Hierarchy_Unlink(world, child);
        World_UpdateHierarchyActive(app, child);
    }
    Event_RemoveOwner(app, entity);
    free(world->names[slot]);
    world->names[slot] = nullptr;
    world->alive[slot] = 0;
    world->scene_slots[slot] = 0;
    world->active_in_hierarchy[slot] = 0;
    world->active_self[slot] = 0;
    // The bumped generation invalidates every existing handle to this slot. The slot goes on the
    // free stack for Entity_Create to reuse.
    world->generations[slot] = NextGeneration(world->generations[slot]);
    world->free_indices[world->free_top++] = slot;
    world->live_count--;
}

void World_DestroyNow(App* app, Entity entity) {
    World* world = app->world;
    // The version is bumped even when the handle turns out to be dead.
    world->structure_version++;
    if (!World_IsLive(world, entity)) return;
    // Children first, each child's subtree before its next sibling. The walk
    // keeps its own stack: a chain of nested objects may be far deeper than
    // the call stack.
    DestroyFrame in_place[64];
    DestroyFrame* frames = in_place;
    size_t count = 0, capacity = 64;
    frames[count++] = {entity, HIERARCHY_NONE};
    while (count > 0) {
        DestroyFrame* top = &frames[count - 1];
        const uint32_t slot = Entity_SlotOf(top->entity);
        // Back from a child's subtree: a child that is somehow still first is unlinked.
        if (top->child != HIERARCHY_NONE && world->first_child[slot] == top->child) Hierarchy_Unlink(world, top->child);
        // Reset before choosing the next child, so a frame records only the child it is currently
        // inside.
        top->child = HIERARCHY_NONE;
        // A frame is finished when its entity died meanwhile or has no children left. DestroyLeaf
        // then unlinks it, which advances its parent's first_child.
        if (!World_IsLive(world, top->entity) || world->first_child[slot] == HIERARCHY_NONE) {
            const Entity done = top->entity;
            count--;
            DestroyLeaf(app, done);
            continue;
        }
        // The walk always takes the current first child. Destroying that child unlinks it, so the
        // next pass sees its next sibling.
        const uint32_t child = world->first_child[slot];
        const Entity child_entity = Entity_Make(child, world->generations[child]);
        top->child = child;
        world->structure_version++;
        // A child that is not live is not entered. On the next pass it is still first and equals
        // top->child, so the check above unlinks it and the walk does not loop on it.
        if (!World_IsLive(world, child_entity)) continue;
        if (count == capacity && !GrowFrames(&frames, in_place, &capacity)) {
            // Without room to go deeper the child's subtree lives on as a root.
            World_Report("Alt objeler yok edilemedi: bellek yetersiz.");
            Hierarchy_Unlink(world, child);
            World_UpdateHierarchyActive(app, child);
            continue;
        }
        frames[count++] = {child_entity, HIERARCHY_NONE};
    }
    if (frames != in_place) free(frames);
}

static uint8_t ComputeActive(const World* world, uint32_t slot) {
    uint32_t parent = world->parent[slot];
    // A root depends only on its own flag; any other entity also needs its parent to be active in
    // the hierarchy.
    return world->active_self[slot] && (parent == HIERARCHY_NONE || world->active_in_hierarchy[parent]);
}

// A list whose first N entries live in place, so a small subtree's walk never
// allocates; past them it moves to the heap, doubling. Push gives 0 when
// memory runs out (the list keeps what it had).
template <typename T, size_t N>
struct InPlaceList {
    T in_place[N];
    // items points at in_place until the first growth.
    T* items = in_place;
    size_t count = 0, capacity = N;

    InPlaceList() = default;
    // Copying is deleted because a copy's items would still point at the other list's in-place
    // array.
    InPlaceList(const InPlaceList&) = delete;
    InPlaceList& operator=(const InPlaceList&) = delete;
    ~InPlaceList() {
        if (items != in_place) free(items);
    }
    int Push(T value) {
        if (count == capacity) {
            T* moved = static_cast<T*>(items == in_place ? malloc(sizeof(T) * capacity * 2)
                                                         : realloc(items, sizeof(T) * capacity * 2));
            if (!moved) return 0;
            if (items == in_place) memcpy(moved, in_place, sizeof(T) * count);
            items = moved;
            capacity *= 2;
        }
        items[count++] = value;
        return 1;
    }
};

// Recomputes active_in_hierarchy for slot and its subtree, depth first. Each entity whose flag
// changes is recorded parent before child, and its component instances are then refreshed. If
// slot's own value is already right, nothing below it can change, so the function returns at once.
void World_UpdateHierarchyActive(App* app, uint32_t slot) {
    World* world = app->world;
    if (slot >= world->slot_capacity) return;
    if (ComputeActive(world, slot) == world->active_in_hierarchy[slot]) return;
    InPlaceList<uint32_t, 64> stack;
    InPlaceList<Entity, 64> changed;
    int out_of_memory = 0;
    stack.Push(slot);
    while (stack.count > 0 && !out_of_memory) {
        uint32_t s = stack.items[--stack.count];
        uint8_t value = ComputeActive(world, s);
        // An unchanged entity's children are not visited, since their value depends only on its
        // unchanged flag.
        if (value == world->active_in_hierarchy[s]) continue;
        if (!changed.Push(Entity_Make(s, world->generations[s]))) {
            out_of_memory = 1;
            break;
        }
        world->active_in_hierarchy[s] = value;
        // Push children in reverse so the first child is visited next.
        size_t mark = stack.count;
        for (uint32_t c = world->first_child[s]; c != HIERARCHY_NONE && !out_of_memory; c = world->next_sibling[c])
            out_of_memory = !stack.Push(c);
        // Reverses the range of children just pushed. Children pushed as A, B, C leave C on top;
        // after the swap A is on top and is visited first.
        for (size_t a = mark, b = stack.count; b > a + 1; a++, b--) std::swap(stack.items[a], stack.items[b - 1]);
    }
    // After a failure, flags already written keep their new value, while entities not yet reached
    // keep their old one.
    if (out_of_memory) World_Report("Aktiflik alt objelere uygulanamadi: bellek yetersiz.");
    // Hooks run parent before child, in type-number order within one entity;
    // without room for an entity's ids its items of that type keep their state.
    InPlaceList<uint32_t, 32> ids;
    for (size_t i = 0; i < changed.count; i++) {
        const Entity entity = changed.items[i];
        for (int32_t type = 0; type < world->type_count; type++) {
            ComponentPool* pool = &world->pools[type];
            if (pool->count == 0) continue;
            // ids is reused for each type, so only its count is reset.
            ids.count = 0;
            int listed = 1;
            // Ids are collected before any refresh runs, so the walk over next_item finishes
            // first.
            for (int32_t item = Pool_Head(pool, entity); item >= 0 && listed; item = pool->next_item[item])
                listed = ids.Push(pool->item_ids[item]);
            if (!listed) World_Report("Aktiflik alt objelere uygulanamadi: bellek yetersiz.");
            for (size_t k = 0; k < ids.count; k++) World_RefreshInstance(app, entity, type, ids.items[k]);
        }
    }
}

void World_SetActiveNow(App* app, Entity entity, int active) {
    World* world = app->world;
    world->structure_version++;
    if (!World_IsLive(world, entity)) return;
    // active_self stores only 0 or 1.
    world->active_self[Entity_SlotOf(entity)] = active ? 1 : 0;
    World_UpdateHierarchyActive(app, Entity_SlotOf(entity));
}

// ---- public API ----

Entity Entity_Create(App* app) {
    World* world = World_Of(app);
    if (!world) return 0;
    // During a phase the handle is only reserved.
    if (world->in_phase) return World_ReserveEntity(app);
    int from_stack = world->free_top > 0;
    // The most recently freed slot is reused first; otherwise the next never-used index is taken.
    // A reused slot keeps the generation bumped at its destruction, while a new slot starts at 1.
    uint32_t index = from_stack ? world->free_indices[world->free_top - 1] : world->index_end;
    uint32_t generation = 1;
    if (index < world->slot_capacity && world->generations[index] != 0) generation = world->generations[index];
    Entity entity = World_CreateNow(app, index, generation);
    // The free index is popped only after creation succeeds, so a failed growth keeps it for
    // later.
    if (entity && from_stack) world->free_top--;
    return entity;
}

void Entity_Destroy(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world) return;
    // During a phase, destruction is recorded as a deferred command instead of running at once.
    if (world->in_phase) {
        DeferredCommand command = {};
        command.kind = COMMAND_DESTROY;
        command.entity = entity;
        World_Record(app, command);
        return;
    }
    World_DestroyNow(app, entity);
}

int Entity_IsAlive(App* app, Entity entity) {
    World* world = World_Of(app);
    return world ? World_IsLive(world, entity) : 0;
}

void Entity_SetActive(App* app, Entity entity, int active) {
    World* world = World_Of(app);
    if (!world) return;
    if (!world->in_phase) {
        World_SetActiveNow(app, entity, active);
        return;
    }
    DeferredCommand command = {};
    command.kind = COMMAND_ACTIVE;
    command.entity = entity;
    command.value = active ? 1 : 0;
    // If the command cannot be recorded, nothing else changes.
    if (!World_Record(app, command)) return;
    if (World_IsLive(world, entity)) {
        std::lock_guard<std::mutex> lock(world->mutex);
        uint32_t slot = Entity_SlotOf(entity);
        // pending_active holds the requested state (2 active, 1 inactive, 0 none). Each slot joins
        // pending_active_list only when its mark is still 0, so a slot is listed once however
        // often it is set.
        if (__atomic_load_n(&world->pending_active[slot], __ATOMIC_RELAXED) == 0) {
            // The list doubles from 64. If that fails, the slot is neither listed nor marked,
            // though the command stays recorded.
            if (world->pending_active_count == world->pending_active_capacity) {
                int32_t capacity = world->pending_active_capacity ? world->pending_active_capacity * 2 : 64;
                uint32_t* list = static_cast<uint32_t*>(
                    realloc(world->pending_active_list, sizeof(uint32_t) * (size_t)capacity));
                if (!list) return;
                world->pending_active_list = list;
                world->pending_active_capacity = capacity;
            }
            world->pending_active_list[world->pending_active_count] = slot;
            // The count is stored atomically because Entity_IsActive reads it without the lock.
            __atomic_store_n(&world->pending_active_count, world->pending_active_count + 1, __ATOMIC_RELAXED);
        }
        // Read without the lock by Entity_IsActive on other workers.
        __atomic_store_n(&world->pending_active[slot], (uint8_t)(active ? 2 : 1), __ATOMIC_RELAXED);
    }
}

int Entity_IsActive(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, entity)) return 0;
    uint32_t slot = Entity_SlotOf(entity);
    // With nothing pending, the stored flag is current.
    if (__atomic_load_n(&world->pending_active_count, __ATOMIC_RELAXED) == 0) return world->active_in_hierarchy[slot];
    // Walks up to the root, using each level's pending state when set and its own flag otherwise.
    // A parent with pending 1 makes the child report 0 while the child's stored flag is still 1.
    for (uint32_t s = slot; s != HIERARCHY_NONE; s = world->parent[s]) {
        uint8_t pending = __atomic_load_n(&world->pending_active[s], __ATOMIC_RELAXED);
        int active = pending ? pending == 2 : world->active_self[s];
        if (!active) return 0;
    }
    return 1;
}

int Entity_IsActiveSelf(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, entity)) return 0;
    uint32_t slot = Entity_SlotOf(entity);
    uint8_t pending = __atomic_load_n(&world->pending_active[slot], __ATOMIC_RELAXED);
    // A pending request overrides the stored flag.
    return pending ? pending == 2 : world->active_self[slot];
}

static char* CopyName(const char* name) {
    // Null or empty gives nullptr, meaning no name. A failed allocation also gives nullptr.
    if (!name || !name[0]) return nullptr;
    size_t length = strlen(name);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy) memcpy(copy, name, length + 1);
    return copy;
}

void Entity_SetName(App* app, Entity entity, const char* name) {
    World* world = World_Of(app);
    if (!world) return;
    uint32_t slot = Entity_SlotOf(entity);
    if (World_IsLive(world, entity)) {
        char* copy = CopyName(name);
        // A failed copy of a non-empty name leaves the old name in place rather than clearing it.
        if (name && name[0] && !copy) return;
        if (!world->in_phase) {
            free(world->names[slot]);
            world->names[slot] = copy;
            return;
        }
        // Workers may be reading the old text: it lives until the phase ends.
        std::lock_guard<std::mutex> lock(world->mutex);
        // The exchange pairs with the acquire load in Entity_GetName, so a reader sees the copied
        // text complete.
        char* old = __atomic_exchange_n(&world->names[slot], copy, __ATOMIC_ACQ_REL);
        World_RetireName(world, old);
        return;
    }
    // For a reserved handle, the name goes into a deferred command that carries its own copy.
    if (world->in_phase && World_IsPending(world, entity)) {
        DeferredCommand command = {};
        command.kind = COMMAND_NAME;
        command.entity = entity;
        command.pointer = CopyName(name);
        if (name && name[0] && !command.pointer) {
            World_Report("Degisiklik kaydedilemedi: bellek yetersiz.");
            return;
        }
        World_Record(app, command);
    }
}

const char* Entity_GetName(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, entity)) return "";
    const char* name = __atomic_load_n(&world->names[Entity_SlotOf(entity)], __ATOMIC_ACQUIRE);
    return name ? name : "";
}

void Entity_SetLayer(App* app, Entity entity, uint32_t layer) {
    World* world = World_Of(app);
    // Layers above 31 are ignored.
    if (!world || layer > 31) return;
    if (World_IsLive(world, entity)) {
        // A live entity's layer is written at once, even during a phase.
        world->layers[Entity_SlotOf(entity)] = (uint8_t)layer;
    } else if (world->in_phase && World_IsPending(world, entity)) {
        DeferredCommand command = {};
        command.kind = COMMAND_LAYER;
        command.entity = entity;
        command.value = (int32_t)layer;
        World_Record(app, command);
    }
}

uint32_t Entity_GetLayer(App* app, Entity entity) {
    World* world = World_Of(app);
    if (!world) return 0;
    uint32_t slot = Entity_SlotOf(entity);
    // A pending handle reads its slot's stored layer when the slot exists; any other handle gives
    // 0.
    if (!World_IsLive(world, entity) && !World_IsPending(world, entity)) return 0;
    return slot < world->slot_capacity ? world->layers[slot] : 0;
}

uint32_t Entity_IndexEnd(App* app) {
    World* world = World_Of(app);
    if (!world) return 0;
    // index_end can run past slot_capacity, as World_IsPending allows. Clamping keeps
    // Entity_AtIndex reads within the arrays.
    return world->index_end < world->slot_capacity ? world->index_end : world->slot_capacity;
}

Entity Entity_AtIndex(App* app, uint32_t index) {
    World* world = World_Of(app);
    // Returns 0 for a free slot or an index past the arrays.
    if (!world || index >= world->slot_capacity || !world->alive[index]) return 0;
    return Entity_Make(index, world->generations[index]);
}

int32_t Entity_Count(App* app) {
    World* world = World_Of(app);
    return world ? world->live_count : 0;
}
