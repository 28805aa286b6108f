// The mover table: one row per active Mover2D whose entity has a Transform,
// rebuilt with the other tables; pose rows carried over by entity.

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_world.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// Reallocates the array to count elements. On failure the old block and pointer are kept and false
// is returned.
template <typename T>
bool Resize(T** array, int64_t count) {
    void* moved = realloc(*array, size_t(count) * sizeof(T));
    if (!moved) return false;
    *array = static_cast<T*>(moved);
    return true;
}

// Every per-mover array at `capacity` entries; the capacity changes only when all succeed.
bool ResizePerMover(MoverWorld2D* m, int32_t capacity) {
    // Putting ok on the right of each && means every resize is attempted even after one fails.
    bool ok = Resize(&m->shapes, capacity);
    ok = Resize(&m->placed, capacity) && ok;
    ok = Resize(&m->points, capacity) && ok;
    ok = Resize(&m->bounds, capacity) && ok;
    ok = Resize(&m->keys, capacity) && ok;
    ok = Resize(&m->slots, capacity) && ok;
    ok = Resize(&m->dirty, capacity) && ok;
    ok = Resize(&m->flags, capacity) && ok;
    ok = Resize(&m->solve, capacity) && ok;
    ok = Resize(&m->frame, capacity) && ok;
    ok = Resize(&m->rotating, capacity) && ok;
    ok = Resize(&m->chunk_key, capacity) && ok;
    ok = Resize(&m->trigger, capacity) && ok;
    ok = Resize(&m->kinematic, capacity) && ok;
    ok = Resize(&m->push, capacity) && ok;
    ok = Resize(&m->ride_delta, capacity) && ok;
    ok = Resize(&m->kinematic_moved, capacity) && ok;
    ok = Resize(&m->push_reach, capacity) && ok;
    ok = Resize(&m->key_changed, capacity) && ok;
    ok = Resize(&m->changed, capacity) && ok;
    ok = Resize(&m->step_time, capacity) && ok;
    ok = Resize(&m->fat_boxes, capacity) && ok;
    ok = Resize(&m->fat_moved, capacity) && ok;
    ok = Resize(&m->solver_body, capacity) && ok;
    ok = Resize(&m->contact_counts, capacity) && ok;
    ok = Resize(&m->solve_list, capacity) && ok;
    ok = Resize(&m->frame_list, capacity) && ok;
    if (ok) m->capacity = capacity;
    return ok;
}

// The slot maps double from their current size, or from 1024, until they cover the slots. For
// example, 3000 slots go 1024 → 2048 → 4096. New entries read -1 with zero offsets. index_size
// changes only after all three maps succeed.
bool GrowSlotMaps(MoverWorld2D* m, uint32_t slots) {
    if (slots <= m->index_size) return true;
    uint64_t size = m->index_size ? m->index_size : 1024;
    while (size < slots) size *= 2;
    if (!Resize(&m->prev_index, int64_t(size)) || !Resize(&m->index, int64_t(size)) ||
        !Resize(&m->ride_offset, int64_t(size)))
        return false;
    for (uint64_t s = m->index_size; s < size; s++) {
        m->prev_index[s] = m->index[s] = -1;
        m->ride_offset[s][0] = m->ride_offset[s][1] = 0.0f;
    }
    m->index_size = uint32_t(size);
    return true;
}

// The first enabled box, capsule, circle or polygon collider of the entity.
const void* FirstCollider(App* app, Entity e, int32_t* kind) {
    // Collider kinds are tried in enum order from COLLIDER_BOX to COLLIDER_POLYGON, looking at no
    // more than 16 components of each kind. kind is set to -1 when nothing enabled is found.
    for (int32_t k = COLLIDER_BOX; k <= COLLIDER_POLYGON; k++) {
        void* found[16];
        const int32_t n = Component_GetAll(app, e, COLLIDER_TYPES[k], found, 16);
        for (int32_t j = 0; j < n && j < 16; j++) {
            if (!Component_IsEnabledItem(app, COLLIDER_TYPES[k], found[j])) continue;
            *kind = k;
            return found[j];
        }
    }
    *kind = -1;
    return nullptr;
}

}  // namespace

// Returns early only when the capacity suffices and serial exists. Otherwise the capacity starts
// from the current one, or from 2048 if n > 1024 and 1024 if not, and doubles until it reaches n.
// For example, n = 5000 from empty gives 2048 → 4096 → 8192. Capacity is recorded only when all
// five arrays succeed.
int MoverWorld_Reserve(MoverWorld2D* m, int32_t n) {
    if (m->chunk_capacity >= n && m->serial) return 1;
    int64_t capacity = m->chunk_capacity ? m->chunk_capacity : n > 1024 ? 2048 : 1024;
    while (capacity < n) capacity *= 2;
    bool ok = Resize(&m->chunk_keys, capacity);
    ok = Resize(&m->chunk_movers, capacity) && ok;
    ok = Resize(&m->chunk_sort_keys, capacity) && ok;
    ok = Resize(&m->chunk_sort_movers, capacity) && ok;
    ok = Resize(&m->serial, capacity) && ok;
    if (!ok) return 0;
    m->chunk_capacity = int32_t(capacity);
    return 1;
}

// Counts are zeroed first, so a failed build leaves an empty table while the old pose rows stay in
// place.
int MoverTable_Build(Physics2DState* w, App* app) {
    MoverWorld2D* m = &w->movers;
    w->mover_count = 0;
    m->frame_count = m->solve_count = m->parented_count = 0;
    const int32_t active = Component_ActiveCount(app, KST_TYPE_MOVER2D);
    int32_t capacity = m->capacity;
    if (capacity < active) {
        // Capacity doubles from the current value, or from 64 (or 128 above 64 active movers). For
        // example, 300 active movers from empty go 128 → 256 → 512.
        capacity = capacity ? capacity : active > 64 ? 128 : 64;
        while (capacity < active) capacity *= 2;
    }
    if (capacity < 1) capacity = 1;
    // Every growth comes before the pose rows are swapped, so that a failure
    // leaves the previous list's rows where the next build looks for them;
    // the rows are then made without a failure between them.
    bool grown = (capacity == m->capacity && m->shapes) || ResizePerMover(m, capacity);
    // poses_prev must hold every row, because the swap below makes it the array being filled.
    if (grown && m->poses_prev_capacity < m->capacity) {
        grown = Resize(&m->poses_prev, m->capacity);
        if (grown) m->poses_prev_capacity = m->capacity;
    }
    grown = grown && GrowSlotMaps(m, app->world->slot_capacity) &&
            GrowArray(&m->parented, &m->parented_capacity, capacity);
    if (!grown) return 0;
    // the previous list's pose rows become the old ones
    MoverPose2D* swap = m->poses;
    m->poses = m->poses_prev;
    m->poses_prev = swap;
    const int32_t swap_capacity = m->poses_capacity;
    m->poses_capacity = m->poses_prev_capacity;
    m->poses_prev_capacity = swap_capacity;
    const int32_t previous = m->previous_count;
    // prev_index maps each old row's entity slot back to that row. index is reset for those slots
    // so that entities that are gone no longer resolve to a row.
    for (int32_t r = 0; r < previous; r++) {
        const uint32_t slot = m->poses_prev[r].slot;
        if (slot < m->index_size) m->index[slot] = -1, m->prev_index[slot] = r;
    }
    const uint8_t* items = static_cast<const uint8_t*>(Component_Items(app, KST_TYPE_MOVER2D));
    const Entity* entities = Component_Entities(app, KST_TYPE_MOVER2D);
    const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_MOVER2D);
    int32_t count = 0;
    // Null component data ends the loop at once, which leaves zero rows.
    for (int32_t i = 0; i < active && items && entities && desc; i++) {
        const Entity e = entities[i];
        void* transform = Component_Get(app, e, KST_TYPE_TRANSFORM);
        // Movers without a Transform get no row, so row numbers are dense and can differ from the
        // component index i.
        if (!transform) continue;
        // The record's address is the items base plus i times the element size from the type
        // descriptor.
        Mover2D* record = reinterpret_cast<Mover2D*>(const_cast<uint8_t*>(items) + size_t(i) * desc->size);
        const int32_t row = count++;
        PhysicsShape2D& s = m->shapes[row];
        memset(&s, 0, sizeof s);
        s.mover = record;
        s.entity = e;
        s.transform = transform;
        s.has_parent = Entity_GenerationOf(Transform_GetParent(app, e)) != 0;
        int32_t kind;
        s.component = FirstCollider(app, e, &kind);
        s.collider_kind = uint32_t(kind);
        // The source id is the collider component's id, or the entity slot when the mover has no
        // collider.
        s.source_id = s.component ? int32_t(Component_IdOf(app, COLLIDER_TYPES[kind], s.component))
                                  : int32_t(Entity_SlotOf(e));
        s.kind = SHAPE_NONE;
        memset(&m->placed[row], 0, sizeof(PlacedShape2D));
        s.placed = &m->placed[row];
        s.points = &m->points[row];
        s.points->count = 0;
        m->dirty[row] = 1;
        m->solve[row] = m->frame[row] = m->trigger[row] = m->kinematic[row] = 0;
        m->kinematic_moved[row] = m->key_changed[row] = 0;
        m->push[row] = m->push_reach[row] = m->step_time[row] = 0.0f;
        m->fat_moved[row] = 0;
        m->solver_body[row] = -1;
        m->contact_counts[row] = 0;
        memset(m->fat_boxes[row], 0, sizeof m->fat_boxes[row]);
        m->ride_delta[row][0] = m->ride_delta[row][1] = 0.0f;
        // Each row starts with only MOVER_NOT_SOLID set, with no layer bits and with a chunk key
        // that marks it as too large.
        m->flags[row] = MOVER_NOT_SOLID;
        m->chunk_key[row] = ~0ull;
        m->rotating[row] = 0;
        const uint32_t slot = Entity_SlotOf(e);
        if (slot < m->index_size) m->index[slot] = row;
        MoverPose2D& pose = m->poses[row];
        const int32_t old = slot < m->index_size ? m->prev_index[slot] : -1;
        // A pose is carried over only when the generation matches. A slot reused by a new entity
        // starts fresh from its Mover2D record.
        if (old >= 0 && m->poses_prev[old].generation == Entity_GenerationOf(e)) {
            pose = m->poses_prev[old];
        } else {
            memset(&pose, 0, sizeof pose);
            memcpy(pose.previous_position, record->previous_position, sizeof pose.previous_position);
            memcpy(pose.position, record->position, sizeof pose.position);
            pose.previous_angle = record->previous_angle;
            pose.angle = record->angle;
            pose.tick_stamp = uint32_t(record->step_tick);
        }
        pose.transform = transform;
        pose.slot = slot;
        pose.generation = Entity_GenerationOf(e);
        pose.has_parent = s.has_parent;
        if (s.has_parent) m->parented[m->parented_count++] = row;  // grown above
    }
    // Resetting prev_index for the old slots lets the next build start from -1 everywhere.
    for (int32_t r = 0; r < previous; r++) {
        const uint32_t slot = m->poses_prev[r].slot;
        if (slot < m->index_size) m->prev_index[slot] = -1;
    }
    // This is the number of rows in poses that the next build will read as old rows.
    m->previous_count = count;
    // Rows may have been renumbered, so the mover grid must be rebuilt.
    m->grid_built = 0;
    w->mover_count = count;
    return 1;
}

// Resets index for the slots of the current rows and zeroes the counts, while every array and
// capacity is kept.
void MoverWorld_Clear(MoverWorld2D* m) {
    for (int32_t r = 0; r < m->previous_count; r++)
        if (m->poses && m->poses[r].slot < m->index_size) m->index[m->poses[r].slot] = -1;
    m->previous_count = 0;
    m->frame_count = m->solve_count = m->parented_count = 0;
    m->trigger_count = m->kinematic_count = m->pushing_count = m->one_way_count = 0;
    m->grid_built = 0;
    m->sweep_count = 0;
}

// Releases every array and zeroes the struct, so all capacities read 0 and the next build
// allocates from scratch.
void MoverWorld_Free(MoverWorld2D* m) {
    for (void* a : {(void*)m->shapes, (void*)m->placed, (void*)m->points, (void*)m->bounds, (void*)m->keys,
                    (void*)m->slots, (void*)m->dirty, (void*)m->flags, (void*)m->solve, (void*)m->frame,
                    (void*)m->rotating, (void*)m->chunk_key, (void*)m->trigger, (void*)m->kinematic, (void*)m->push,
                    (void*)m->ride_delta, (void*)m->kinematic_moved, (void*)m->push_reach, (void*)m->key_changed,
                    (void*)m->changed, (void*)m->step_time, (void*)m->fat_boxes, (void*)m->fat_moved, (void*)m->solver_body,
                    (void*)m->contact_counts, (void*)m->solve_list, (void*)m->frame_list,
                    (void*)m->snapshots, (void*)m->snapshot_points, (void*)m->poses, (void*)m->poses_prev,
                    (void*)m->prev_index, (void*)m->index, (void*)m->ride_offset, (void*)m->parented,
                    (void*)m->kinematic_sweeps, (void*)m->chunk_keys, (void*)m->chunk_movers,
                    (void*)m->chunk_sort_keys, (void*)m->chunk_sort_movers, (void*)m->chunks[0], (void*)m->chunks[1],
                    (void*)m->chunks[2], (void*)m->chunks[3], (void*)m->serial})
        free(a);
    memset(m, 0, sizeof *m);
}
