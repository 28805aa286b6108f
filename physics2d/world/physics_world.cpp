// The physics world's lifetime: made with its defaults on first use, emptied
// with the world of entities, freed with the application.

#include "physics2d/world/physics_world.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/broadphase/pair_finding.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/composite/composite_cache.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/materials/physics_material.h"

// Only nonzero settings are set here, because Phys allocates with calloc and everything else
// starts at zero or null.
static void SetDefaults(Physics2DState* w) {
    w->cell_size = 0.0f;
    w->chunk_cells = 8;
    w->grid_cell = 1.0f;
    w->linear_slop = 0.005f;
    // Level sizes are powers of four: 1, 4, 16, 64, 256 and 1024.
    for (int level = 0; level < 6; level++) w->static_level_size[level] = float(1 << (2 * level));
    // By default every layer collides with every layer.
    for (uint32_t& mask : w->layer_masks) mask = 0xFFFFFFFFu;
    w->queries_hit_triggers = 1;
    w->queries_start_in_colliders = 1;
    w->callbacks_on_disable = 1;
    Physics2D_DefaultRigidSettings(&w->rigid);
}

int Grow(void** array, int32_t* capacity, int32_t needed, size_t element_size) {
    // This is also true for a needed count of zero or below, and the array is left as it is.
    if (needed <= *capacity) return 1;
    // Capacity doubles from its current value, or from 64 when empty: capacity 0 and needed 100
    // give 128, and capacity 100 and needed 101 give 200.
    int64_t grown = *capacity > 0 ? *capacity : 64;
    while (grown < needed) grown *= 2;
    // 64-bit arithmetic lets the doubling pass INT32_MAX without overflow, so the limit can be
    // checked.
    if (grown > INT32_MAX) return 0;
    // realloc leaves the old block in place on failure, so array and capacity stay unchanged when
    // 0 is returned.
    void* moved = realloc(*array, size_t(grown) * element_size);
    if (!moved) return 0;
    *array = moved;
    *capacity = int32_t(grown);
    return 1;
}

Physics2DState* Phys(App* app) {
    if (!app) return nullptr;
    if (!app->physics2d) {
        // A failed allocation stores nothing, so the next call tries again.
        Physics2DState* w = static_cast<Physics2DState*>(calloc(1, sizeof(Physics2DState)));
        if (!w) return nullptr;
        SetDefaults(w);
        // The world is stored only once the defaults are in.
        app->physics2d = w;
    }
    return app->physics2d;
}

// The passes below find nothing to do without a world, so they do not make
// one: an engine context that never used the physics owns no physics world.

void Physics2D_ClearWorld(App* app) {
    // Reads the member directly so that clearing never creates a world.
    Physics2DState* w = app ? app->physics2d : nullptr;
    if (!w) return;
    // Counts are reset but every allocation and capacity is kept for reuse, and lists_built 0
    // makes the next pass rebuild the tables.
    w->lists_built = 0;
    w->static_count = w->mover_count = w->trigger_count = w->rigid_shape_count = 0;
    w->rigid_trigger_count = 0;
    w->query_index_ready = 0;
    MoverWorld_Clear(&w->movers);
    // With both overlap sets empty, the next trigger pass has no older overlaps, so the cleared
    // world's entities send no exit events.
    w->trigger_sets[0].trigger_count = w->trigger_sets[1].trigger_count = 0;
    w->trigger_sets[0].other_count = w->trigger_sets[1].other_count = 0;
    w->body_grid.count = 0;
    w->body_grid.level_mask = 0;
    // The step record keeps its arrays, and only its counts and flags are reset.
    if (RigidStepState* step = w->step) {
        step->event_counts[0] = step->event_counts[1] = step->event_counts[2] = 0;
        step->body_count = step->previous_count = step->component_count = 0;
        ContactsClear(&step->contact_table);
        step->constraint_count = 0;
        step->joint_count = step->joint_total = step->joint_filter_count = step->joint_break_count = 0;
        step->sleeping_count = 0;
        step->bounds_refresh = 1;
        step->seen_mover_count = -1;
        step->body_grid_built = 0;
    }
}

void RigidStep_Free(RigidStepState* step) {
    if (!step) return;
    // Freeing a null pointer does nothing, so arrays never allocated need no check.
    for (void* array : {static_cast<void*>(step->bodies), static_cast<void*>(step->previous_bodies),
                        static_cast<void*>(step->components), static_cast<void*>(step->body_of_slot),
                        static_cast<void*>(step->wake_marks), static_cast<void*>(step->shape_locals),
                        static_cast<void*>(step->collider_copies), static_cast<void*>(step->body_caches),
                        static_cast<void*>(step->shape_points), static_cast<void*>(step->shape_edges),
                        static_cast<void*>(step->shape_ids), static_cast<void*>(step->body_kinematic),
                        static_cast<void*>(step->warned), static_cast<void*>(step->rigid_fat_boxes),
                        static_cast<void*>(step->rigid_moved), static_cast<void*>(step->rigid_grid_keys),
                        static_cast<void*>(step->rigid_grid_slots), static_cast<void*>(step->rigid_new_keys),
                        static_cast<void*>(step->rigid_half_extents), static_cast<void*>(step->pair_order_counts),
                        static_cast<void*>(step->body_motion), static_cast<void*>(step->joint_filter_pairs),
                        static_cast<void*>(step->static_shape_owner), static_cast<void*>(step->body_writable),
                        static_cast<void*>(step->body_start_center), static_cast<void*>(step->solver_bodies),
                        static_cast<void*>(step->contact_infos), static_cast<void*>(step->contact_refs),
                        static_cast<void*>(step->overflow_constraints),
                        static_cast<void*>(step->sleep_parents), static_cast<void*>(step->event_batches[0]),
                        static_cast<void*>(step->event_batches[1]), static_cast<void*>(step->event_batches[2]),
                        static_cast<void*>(step->effector_marks), static_cast<void*>(step->one_way_entries),
                        static_cast<void*>(step->contact_order),
                        static_cast<void*>(step->body_colours), static_cast<void*>(step->joint_rows),
                        static_cast<void*>(step->joint_order), static_cast<void*>(step->joint_breaks),
                        step->lane_groups_raw})
        free(array);
    PairLists_Free(step);
    ContactTable_Free(&step->contact_table);
    // The record is released with delete and its arrays with free, so each must come from the
    // matching allocator.
    delete step;
}

static void FreeTables(Physics2DState* w) {
    for (void* array : {static_cast<void*>(w->static_shapes), static_cast<void*>(w->static_checks),
                        static_cast<void*>(w->static_sources), static_cast<void*>(w->static_bounds),
                        static_cast<void*>(w->static_levels), static_cast<void*>(w->static_cells),
                        static_cast<void*>(w->static_items), static_cast<void*>(w->static_pending),
                        static_cast<void*>(w->static_oversized), static_cast<void*>(w->trigger_shapes),
                        static_cast<void*>(w->polygon_points), static_cast<void*>(w->edge_segments),
                        static_cast<void*>(w->static_placed), static_cast<void*>(w->trigger_placed),
                        static_cast<void*>(w->rigid_shapes), static_cast<void*>(w->rigid_placed),
                        static_cast<void*>(w->rigid_shape_body), static_cast<void*>(w->rigid_shape_flags),
                        static_cast<void*>(w->trigger_items), static_cast<void*>(w->trigger_hits)})
        free(array);
    // Each overlap set owns its four arrays.
    for (TriggerOverlapSet2D& set : w->trigger_sets) {
        free(set.triggers);
        free(set.first);
        free(set.count);
        free(set.others);
    }
    ShapeGrid_Free(&w->body_grid);
    ShapeGrid_Free(&w->mover_grid);
    MoverWorld_Free(&w->movers);
    QueryScratch_FreeAll(w);
    QueryIndexes_Free(&w->query_indexes);
    // RigidStep_Free accepts a null step.
    RigidStep_Free(w->step);
}

void Physics2D_Shutdown(App* app) {
    // There is nothing to free when the physics was never used.
    if (!app || !app->physics2d) return;
    Physics2DState* w = app->physics2d;
    free(w->materials);
    // The geometry caches go first, then the tables and the step, then the record itself.
    PolygonGeometry_Free(w);
    TilemapGeometry_Free(w);
    CompositeCaches_Free(w);
    FreeTables(w);
    free(w);
    // Cleared so that a later Phys call makes a fresh world with its defaults instead of using
    // freed memory.
    app->physics2d = nullptr;
}

void Physics2D_Stats(Physics2DStats* out, App* app) {
    if (!out) return;
    // Reads the member directly, so asking for stats never creates a world, and without one the
    // stats are zero.
    const Physics2DState* w = app ? app->physics2d : nullptr;
    if (w)
        *out = w->stats;
    else
        memset(out, 0, sizeof *out);
}
