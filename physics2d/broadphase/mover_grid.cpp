// The mover grid's full build and its incremental sync.

#include "physics2d/broadphase/mover_grid.h"

#include <cstring>

#include "core/jobs/jobs.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/broadphase/shape_grid.h"
#include "physics2d/world/physics_world.h"

namespace {

// Walks sorted positions first..end-1. For each position s, the mover held there (ids[s]) learns
// its slot, and the slot gets copies of that mover's bounds and flags, so gathering reads boxes in
// key order. Each position writes only its own slot and one mover's slot number, so ranges of
// positions can run on separate workers.
void PlaceSlots(Physics2DState* w, int32_t first, int32_t end) {
    ShapeGrid2D* g = &w->mover_grid;
    MoverWorld2D& m = w->movers;
    for (int32_t s = first; s < end; s++) {
        const uint32_t i = g->ids[s];
        m.slots[i] = uint32_t(s);
        memcpy(g->boxes[s], m.bounds[i], sizeof(float) * 4);
        g->flags[s] = m.flags[i];
    }
}

// Parallel-for adapter: the worker index is not needed because each range writes disjoint entries.
void PlaceJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    PlaceSlots(static_cast<Physics2DState*>(user), first, end);
}

// Re-keys one mover whose box changed: its slot takes the new box and flags.
void Rekey(Physics2DState* w, QueryScratch2D* sc, int32_t i) {
    MoverWorld2D& m = w->movers;
    // Only dirty movers are re-keyed. Clearing the flag turns a second call for the same mover
    // within one sync into a no-op.
    if (!m.dirty[i]) return;
    m.dirty[i] = 0;
    ShapeGrid2D* g = &w->mover_grid;
    int32_t level;
    float half;
    // The half extent raises this worker's own level maximum rather than level_margin, so workers
    // write nothing shared. GridSync folds these maxima into level_margin afterwards.
    const uint64_t key = KeyOf(g, m.placed[i].bounds, &level, &half);
    if (half > sc->level_maxima[level]) sc->level_maxima[level] = half;
    // The mover keeps its slot. Its box and flags change in place, and the sorted order stays as
    // it is until the merge.
    const uint32_t slot = m.slots[i];
    memcpy(g->boxes[slot], m.bounds[i], sizeof(float) * 4);
    g->flags[slot] = m.flags[i];
    // Only a new key marks the mover for the merge. Example: with cell size 1 at level 0, a centre
    // x that moves from 0.2 to 0.8 stays in cell 0, so the key is unchanged.
    if (key != m.keys[i]) {
        m.keys[i] = key;
        m.key_changed[i] = 1;
    }
}

void SyncJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    Physics2DState* w = static_cast<Physics2DState*>(user);
    QueryScratch2D* sc = &w->worker_scratch[worker < w->worker_scratch_count ? worker : 0];
    for (int32_t i = first; i < end; i++) Rekey(w, sc, i);
}

// Forgets the worker caches of grid rows: the row table may have been replaced.
void ForgetRowCaches(Physics2DState* w) {
    // Filling with 0xFF bytes means no cached row key matches a real one. The stamp records the
    // row table the caches now belong to.
    for (int32_t k = 0; k < w->worker_scratch_count; k++) {
        memset(w->worker_scratch[k].row_cache_keys, 0xFF, sizeof w->worker_scratch[k].row_cache_keys);
        w->worker_scratch[k].row_cache_stamp = w->mover_grid.row_stamp;
    }
}

}  // namespace

void GridRebuild(Physics2DState* w) {
    ShapeGrid2D* g = &w->mover_grid;
    MoverWorld2D& m = w->movers;
    const int32_t n = w->mover_count;
    // Level L cells are grid_cell * 2^L wide; for example, grid_cell 2 gives 16 at level 3.
    // GridSync compares level_size[0] with grid_cell to notice a changed cell size.
    for (int L = 0; L < GRID_LEVELS; L++) g->level_size[L] = w->grid_cell * float(1 << L);
    // Without room for every mover, the grid is left empty. The flags are not cleared and
    // grid_built is not set.
    if (g->capacity < n) {
        g->count = 0;
        g->level_mask = 0;
        return;
    }
    // Margins restart here and only grow during syncs until the next full build.
    memset(g->level_margin, 0, sizeof g->level_margin);
    for (int32_t i = 0; i < n; i++) {
        int32_t level;
        float half;
        const uint64_t key = KeyOf(g, m.placed[i].bounds, &level, &half);
        m.keys[i] = key;
        if (half > g->level_margin[level]) g->level_margin[level] = half;
        g->keys[i] = key;
        g->ids[i] = uint32_t(i);
        // The full build has taken every mover's current key, so the pending marks are cleared.
        m.dirty[i] = 0;
        m.key_changed[i] = 0;
    }
    g->count = n;
    // RadixSortKeys needs at least two entries; a single entry is already sorted.
    if (n > 1) RadixSortKeys(g->keys, g->ids, g->merge_keys, g->merge_ids, g->histogram, n);
    // The order matters: slots need the sorted ids, the rows need the sorted keys, and the caches
    // must be forgotten once the rows are replaced.
    PlaceSlots(w, 0, n);
    MoverRows(g);
    ForgetRowCaches(w);
    m.grid_built = 1;
    g->full_builds++;
}

void GridSync(Physics2DState* w, App* app) {
    MoverWorld2D& m = w->movers;
    ShapeGrid2D* g = &w->mover_grid;
    const int32_t n = w->mover_count;
    // The moved flag is consumed even when this call returns early.
    const int32_t moved = m.moved;
    m.moved = 0;
    if (n <= 0 || w->worker_scratch_count <= 0) return;
    // A rebuild is forced when the grid was never built, when the count differs (including -1
    // after MoverReserve replaced the row table), or when the cell size changed.
    if (!m.grid_built || g->count != n || g->level_size[0] != w->grid_cell) {
        GridRebuild(w);
        return;
    }
    for (int32_t k = 0; k < w->worker_scratch_count; k++)
        memset(w->worker_scratch[k].level_maxima, 0, sizeof w->worker_scratch[k].level_maxima);
    // When moved is set, every mover is visited and the dirty flag filters them. Otherwise only
    // frame_list is visited. Above 4095 movers, and with workers available, the visit runs in
    // chunks of 2048.
    if (moved) {
        if (n > 4095 && Job_WorkerCount(app) > 0)
            Job_Complete(app, Job_ParallelFor(app, SyncJob_Run, w, n, 2048, 0));
        else
            SyncJob_Run(w, 0, n, 0);
    } else {
        for (int32_t k = 0; k < m.frame_count; k++) Rekey(w, &w->worker_scratch[0], m.frame_list[k]);
    }
    for (int32_t k = 0; k < w->worker_scratch_count; k++)
        for (int L = 0; L < GRID_LEVELS; L++)
            if (w->worker_scratch[k].level_maxima[L] > g->level_margin[L])
                g->level_margin[L] = w->worker_scratch[k].level_maxima[L];
    // The changed movers are listed in m.changed and copied into the sort arrays for the merge.
    int32_t changed = 0;
    auto collect = [&](int32_t i) {
        if (!m.key_changed[i]) return;
        m.changed[changed] = uint32_t(i);
        g->sort_keys[changed] = m.keys[i];
        g->sort_ids[changed++] = uint32_t(i);
    };
    if (moved)
        for (int32_t i = 0; i < n; i++) collect(i);
    else
        for (int32_t k = 0; k < m.frame_count; k++) collect(m.frame_list[k]);
    if (changed == 0) return;
    // A full rebuild is used when more than a quarter of the movers changed. For example, with n =
    // 100, 26 changed gives 104 > 100 and a rebuild, while 25 gives a merge. The marks are cleared
    // first because the rebuild returns before clearing them when capacity is short.
    if (4 * int64_t(changed) > n) {
        for (int32_t k = 0; k < changed; k++) m.key_changed[m.changed[k]] = 0;
        GridRebuild(w);
        return;
    }
    // The merge reads key_changed to skip the old entries of changed movers, so the marks are
    // cleared only after it.
    GridMergeChanged(g, changed, m.key_changed, 1);
    for (int32_t k = 0; k < changed; k++) m.key_changed[m.changed[k]] = 0;
    // The merge shifts the positions of unchanged entries too, so every slot is placed again.
    if (n > 4095 && Job_WorkerCount(app) > 0)
        Job_Complete(app, Job_ParallelFor(app, PlaceJob_Run, w, n, 4096, 0));
    else
        PlaceSlots(w, 0, n);
    MoverRows(g);
    ForgetRowCaches(w);
}
