// The broad-phase and contact phases of a rigid step.

#include "physics2d/mover/mover_bodies.h"
#include "physics2d/contacts/contact_step.h"

#include <cstdlib>
#include <cstring>

#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/pair_finding.h"
#include "physics2d/broadphase/shape_grid.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/driver/stages.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/world/physics_world.h"

// Runs a rigid step's broad-phase and contact phases in a fixed order. First come the bodies' fat
// boxes in row batches of 1024, then the body grid and the movers' fat boxes. After those come the
// new pairs, the contact update, stale removal and one-way grouping. The broad-phase arrays are
// grown together beforehand, and Resize zero-fills each array's new tail.
template <typename T>
static bool Resize(T** array, int32_t old_capacity, int32_t capacity) {
    void* moved = realloc(*array, sizeof(T) * size_t(capacity));
    if (!moved) return false;
    *array = static_cast<T*>(moved);
    memset(*array + old_capacity, 0, sizeof(T) * size_t(capacity - old_capacity));
    return true;
}

// Room for the broad-phase rows of every rigid shape.
static bool GrowBroadArrays(RigidStepState* step, int32_t n) {
    if (n <= step->rigid_broad_capacity) return true;
    // The capacity doubles from 64, or from the current capacity, using 64-bit arithmetic.
    // Example: n = 200 grows 64 to 256; a capacity past INT32_MAX fails.
    int64_t capacity = step->rigid_broad_capacity ? step->rigid_broad_capacity : 64;
    while (capacity < n) capacity *= 2;
    if (capacity > INT32_MAX) return false;
    const int32_t old = step->rigid_broad_capacity, c = int32_t(capacity);
    bool ok = Resize(&step->rigid_fat_boxes, old, c);
    ok = Resize(&step->rigid_moved, old, c) && ok;
    ok = Resize(&step->rigid_grid_keys, old, c) && ok;
    ok = Resize(&step->rigid_grid_slots, old, c) && ok;
    ok = Resize(&step->rigid_new_keys, old, c) && ok;
    ok = Resize(&step->rigid_half_extents, old, c) && ok;
    // The recorded capacity changes only when all six arrays grew, so after a failure it stays at
    // the old value for every array.
    if (ok) step->rigid_broad_capacity = c;
    return ok;
}

int RigidContactPhases(Physics2DState* w, App* app, float dt) {
    RigidStepState* step = w->step;
    if (!step) return 0;
    int32_t refresh = step->bounds_refresh;
    // A changed grid cell size forces a full refresh of the fat boxes.
    if (w->grid_cell != step->seen_grid_cell) {
        step->seen_grid_cell = w->grid_cell;
        refresh = 1;
    }
    step->bounds_refresh = 0;
    // Level k of the body grid uses cells of grid_cell * 2^k.
    for (int level = 0; level < GRID_LEVELS; level++) w->body_grid.level_size[level] = w->grid_cell * float(1 << level);
    if (!GrowBroadArrays(step, w->rigid_shape_count) || !PairLists_Prepare(step, w->worker_scratch_count)) {
        step->bounds_refresh = 1;  // the boxes were not remade: all of them next time
        return 0;
    }

    FatJob fat{w, dt, refresh};
    StepRowsRun(app, FatJob_Run, &fat, step->body_count, 1024);
    RigidGridUpdate(w);
    MoverFatBoxes(w, app, dt, refresh);

    if (!FindNewPairs(w, app)) return 0;
    // The update runs before stale removal, which acts on the marks the update leaves.
    ContactsUpdate(w, app, dt);
    ContactsRemoveStale(w);
    OneWayGrouping(w);
    return 1;
}
