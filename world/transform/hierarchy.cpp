// Parent, child and sibling links per entity slot, re-parenting with its
// cycle check, and the scene-slot consequences of a new parent.

#include <cstdlib>
#include <cstring>
#include "core/app.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

template <typename T>
static int GrowLinks(T*& array, uint32_t old_count, uint32_t new_count, int fill_byte) {
    T* grown = static_cast<T*>(realloc(array, sizeof(T) * (size_t)new_count));
    if (!grown) return 0;
    memset(grown + old_count, fill_byte, sizeof(T) * (size_t)(new_count - old_count));
    array = grown;
    return 1;
}

int Hierarchy_Reserve(World* world, uint32_t old_capacity, uint32_t new_capacity) {
    // The arrays are grown in turn, and the first failure stops the rest and returns 0.
    if (!GrowLinks(world->parent, old_capacity, new_capacity, 0xFF) ||
        !GrowLinks(world->first_child, old_capacity, new_capacity, 0xFF) ||
        !GrowLinks(world->next_sibling, old_capacity, new_capacity, 0xFF) ||
        !GrowLinks(world->prev_sibling, old_capacity, new_capacity, 0xFF) ||
        !GrowLinks(world->has_transform, old_capacity, new_capacity, 0)) {
        return 0;
    }
    float* matrices = static_cast<float*>(realloc(world->world_matrices, sizeof(float) * 16 * (size_t)new_capacity));
    if (!matrices) return 0;
    // Each new slot gets an identity matrix, with 1 at elements 0, 5, 10 and 15 of its 16 floats.
    for (uint32_t slot = old_capacity; slot < new_capacity; slot++) {
        float* m = matrices + (size_t)slot * 16;
        memset(m, 0, sizeof(float) * 16);
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    world->world_matrices = matrices;
    return 1;
}

void Hierarchy_Free(World* world) {
    // After this, the level-order buffers and all counts are empty too, so the world can be
    // reserved again from zero.
    free(world->parent);
    free(world->first_child);
    free(world->next_sibling);
    free(world->prev_sibling);
    free(world->has_transform);
    free(world->world_matrices);
    free(world->level_order);
    free(world->level_starts);
    world->parent = world->first_child = world->next_sibling = world->prev_sibling = nullptr;
    world->has_transform = nullptr;
    world->world_matrices = nullptr;
    world->level_order = nullptr;
    world->level_starts = nullptr;
    world->level_order_count = world->level_order_capacity = 0;
    world->level_count = world->level_capacity = 0;
    world->linked_child_count = 0;
}

// Removes slot from its parent's doubly linked child list. When slot was the first child, the
// parent's first_child is patched. The slot's own children stay attached to it. A root slot is
// left as it is.
void Hierarchy_Unlink(World* world, uint32_t slot) {
    uint32_t parent = world->parent[slot];
    if (parent == HIERARCHY_NONE) return;
    uint32_t prev = world->prev_sibling[slot];
    uint32_t next = world->next_sibling[slot];
    if (prev != HIERARCHY_NONE) {
        world->next_sibling[prev] = next;
    } else {
        world->first_child[parent] = next;
    }
    if (next != HIERARCHY_NONE) world->prev_sibling[next] = prev;
    world->parent[slot] = HIERARCHY_NONE;
    world->next_sibling[slot] = HIERARCHY_NONE;
    world->prev_sibling[slot] = HIERARCHY_NONE;
    world->linked_child_count--;
    world->hierarchy_changed = 1;
}

// Returns 0 without changes when parent is slot itself or one of its descendants, which the walk
// up from parent detects by reaching slot. Setting the same parent returns 1 at once, so sibling
// order is kept.
int Hierarchy_SetParent(World* world, uint32_t slot, uint32_t parent) {
    if (world->parent[slot] == parent) return 1;
    if (parent != HIERARCHY_NONE) {
        for (uint32_t s = parent; s != HIERARCHY_NONE; s = world->parent[s]) {
            if (s == slot) return 0;
        }
    }
    Hierarchy_Unlink(world, slot);
    if (parent == HIERARCHY_NONE) return 1;
    // The child is appended after the last sibling, found by walking the list, so children keep
    // the order of their SetParent calls.
    uint32_t last = world->first_child[parent];
    if (last == HIERARCHY_NONE) {
        world->first_child[parent] = slot;
    } else {
        while (world->next_sibling[last] != HIERARCHY_NONE) last = world->next_sibling[last];
        world->next_sibling[last] = slot;
    }
    world->prev_sibling[slot] = last;
    world->next_sibling[slot] = HIERARCHY_NONE;
    world->parent[slot] = parent;
    world->linked_child_count++;
    world->hierarchy_changed = 1;
    // The child's whole subtree takes the new parent's scene slot.
    if (world->scene_slots[parent] != world->scene_slots[slot]) {
        World_SetSubtreeScene(world, slot, world->scene_slots[parent]);
    }
    return 1;
}

void World_SetSubtreeScene(World* world, uint32_t slot, uint8_t scene_slot) {
    if (!world || slot >= world->slot_capacity) return;
    // Walks the subtree along its own links, so there is no stack to grow.
    for (uint32_t s = slot;;) {
        world->scene_slots[s] = scene_slot;
        if (world->first_child[s] != HIERARCHY_NONE) {
            s = world->first_child[s];
            continue;
        }
        while (s != slot && world->next_sibling[s] == HIERARCHY_NONE) s = world->parent[s];
        if (s == slot) return;
        s = world->next_sibling[s];
    }
}

void World_SetParentNow(App* app, Entity child, Entity parent) {
    World* world = app->world;
    // The version is bumped even when the call changes nothing.
    world->structure_version++;
    if (!World_IsLive(world, child)) return;
    uint32_t parent_slot = HIERARCHY_NONE;
    // A parent handle with generation 0 detaches the child to the root. A stale non-zero parent
    // handle cancels the call.
    if (Entity_GenerationOf(parent) != 0) {
        if (!World_IsLive(world, parent)) return;
        parent_slot = Entity_SlotOf(parent);
    }
    uint32_t slot = Entity_SlotOf(child);
    if (!Hierarchy_SetParent(world, slot, parent_slot)) {
        // A refused cycle is reported, and active state is still recomputed for the child.
        World_Report("Transform_SetParent: entity kendi altina tasinamaz (dongu olusurdu).");
    }
    World_UpdateHierarchyActive(app, slot);
}

void Transform_SetParent(App* app, Entity child, Entity parent) {
    World* world = World_Of(app);
    if (!world) return;
    // During a phase the change is recorded as a command for later; outside a phase it applies
    // now.
    if (world->in_phase) {
        DeferredCommand command = {};
        command.kind = COMMAND_PARENT;
        command.entity = child;
        command.parent = parent;
        World_Record(app, command);
        return;
    }
    World_SetParentNow(app, child, parent);
}

// Rebuilds a handle for the linked slot with that slot's current generation. Returns 0 when the
// entity is not live or there is no link.
static Entity LinkedHandle(World* world, Entity entity, const uint32_t* links) {
    if (!world || !World_IsLive(world, entity)) return 0;
    uint32_t linked = links[Entity_SlotOf(entity)];
    if (linked == HIERARCHY_NONE) return 0;
    return Entity_Make(linked, world->generations[linked]);
}

Entity Transform_GetParent(App* app, Entity entity) {
    World* world = World_Of(app);
    return world ? LinkedHandle(world, entity, world->parent) : 0;
}

Entity Transform_FirstChild(App* app, Entity entity) {
    World* world = World_Of(app);
    return world ? LinkedHandle(world, entity, world->first_child) : 0;
}

Entity Transform_NextSibling(App* app, Entity entity) {
    World* world = World_Of(app);
    return world ? LinkedHandle(world, entity, world->next_sibling) : 0;
}

// One pre-order step inside root's subtree. Starting with at = root and calling again until 0
// visits each descendant once.
Entity Transform_NextInSubtree(App* app, Entity root, Entity at) {
    World* world = World_Of(app);
    if (!world || !World_IsLive(world, root) || !World_IsLive(world, at)) return 0;
    const uint32_t top = Entity_SlotOf(root);
    uint32_t slot = Entity_SlotOf(at);
    if (world->first_child[slot] != HIERARCHY_NONE) {
        const uint32_t child = world->first_child[slot];
        return Entity_Make(child, world->generations[child]);
    }
    // Up until a level has a sibling left; the root's own siblings are not in the walk.
    for (; slot != top && slot != HIERARCHY_NONE; slot = world->parent[slot]) {
        const uint32_t next = world->next_sibling[slot];
        if (next != HIERARCHY_NONE) return Entity_Make(next, world->generations[next]);
    }
    return 0;
}

static_assert(uint32_t(TRANSFORM_WALK_NONE) == uint32_t(HIERARCHY_NONE), "the walk's end of a link list");

// Hands out the world's own arrays. These pointers go stale when Hierarchy_Reserve reallocates
// them.
int Transform_WalkStart(App* app, TransformWalk* out) {
    World* world = World_Of(app);
    if (!world) return 0;
    *out = {world->first_child,        world->next_sibling,           world->generations,
            world->alive,              world->active_in_hierarchy,    &world->pending_active_count};
    return 1;
}

// Resolves a '/'-separated path of names one child level at a time, taking the first child whose
// name matches exactly. For example, "Arm/Hand" finds root's child "Arm" and then its child
// "Hand". A generation-0 root is returned unchanged, and an empty path returns root.
Entity Transform_Find(App* app, Entity root, const char* path) {
    World* world = World_Of(app);
    if (!world) return 0;
    if (Entity_GenerationOf(root) == 0) return root;
    if (!World_IsLive(world, root)) return 0;
    if (!path || !path[0]) return root;
    uint32_t current = Entity_SlotOf(root);
    const char* segment = path;
    while (*segment) {
        const char* end = strchr(segment, '/');
        size_t length = end ? (size_t)(end - segment) : strlen(segment);
        uint32_t match = HIERARCHY_NONE;
        for (uint32_t c = world->first_child[current]; c != HIERARCHY_NONE; c = world->next_sibling[c]) {
            // A null name compares as "", so an empty segment, as in "a//b", matches a child with
            // a null or empty name.
            const char* name = world->names[c] ? world->names[c] : "";
            if (strlen(name) == length && memcmp(name, segment, length) == 0) {
                match = c;
                break;
            }
        }
        if (match == HIERARCHY_NONE) return 0;
        current = match;
        if (!end) break;
        segment = end + 1;  // a "/" at the end leaves an empty rest: done
    }
    return Entity_Make(current, world->generations[current]);
}
