// Candidate gathering over the static index and the moving-shape grids, and
// the per-worker scratch it fills.

#include "physics2d/broadphase/gather.h"

#include <cstdlib>
#include <cstring>

#include "core/jobs/jobs.h"
#include "physics2d/broadphase/shape_grid.h"
#include "physics2d/driver/driver.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/world/physics_world.h"

namespace {

// Boxes are min x, min y, max x, max y. The comparisons are strict, so boxes that only touch on an
// edge do not overlap.
bool Overlaps(const float q[4], const float b[4]) {
    return q[2] > b[0] && q[0] < b[2] && q[3] > b[1] && q[1] < b[3];
}

// Entries with flag 256 pass only when with_triggers is set and flag 512 is also present. Entries
// without 256 always pass.
bool Admitted(uint32_t flags, int with_triggers) {
    return !(flags & 256u) || (with_triggers && (flags & 512u));
}

// Keeps a cell coordinate within -1048576 to 1048575, the signed 21-bit range. Level then narrows
// the range further to the occupied cells.
int32_t ClampCell(int32_t c) { return c < -(1 << 20) ? -(1 << 20) : c > (1 << 20) - 1 ? (1 << 20) - 1 : c; }

// First position in [first, end) whose key is at least `key`.
uint32_t LowerBound(const uint64_t* keys, uint32_t first, uint32_t end, uint64_t key) {
    // Example: keys {1,3,3,7} with key 3 return position 1, and key 8 returns end.
    while (first < end) {
        const uint32_t middle = first + (end - first) / 2;
        if (keys[middle] < key)
            first = middle + 1;
        else
            end = middle;
    }
    return first;
}

// The row of a row key and the first entry at or after `start` through the
// worker's cache of recent rows (the mover grid).
const GridRow2D* CachedRowStart(const ShapeGrid2D* g, QueryScratch2D* sc, uint64_t row_key, uint64_t start,
                                uint32_t* position) {
    // On a hit, the remembered position is walked at most 32 steps back or forward to the first
    // key at or after start. More than 32 steps fall back to a binary search within the row.
    for (int k = 0; k < 8; k++) {
        if (sc->row_cache_keys[k] != row_key) continue;
        const GridRow2D* row = sc->row_cache_rows[k];
        if (!row) return nullptr;
        const uint32_t first = row->first, end = row->first + row->count;
        uint32_t p = sc->row_cache_pos[k];
        // A remembered position outside this row's range restarts from the row's first entry.
        if (p < first || p > end) p = first;
        int steps = 0;
        while (p > first && g->keys[p - 1] >= start && steps < 32) p--, steps++;
        while (p < end && g->keys[p] < start && steps < 32) p++, steps++;
        if (steps >= 32) p = LowerBound(g->keys, first, end, start);
        sc->row_cache_pos[k] = p;
        *position = p;
        return row;
    }
    // On a miss, the eight slots are replaced in turn through row_cache_next & 7. An absent row is
    // stored as null, so repeated misses on it skip GridFindRow.
    const GridRow2D* row = GridFindRow(g, row_key);
    const uint32_t slot = sc->row_cache_next++ & 7;
    sc->row_cache_keys[slot] = row_key;
    sc->row_cache_rows[slot] = row;
    sc->row_cache_pos[slot] = row ? LowerBound(g->keys, row->first, row->first + row->count, start) : 0;
    *position = sc->row_cache_pos[slot];
    return row;
}

// A query walk of one shape grid. base shifts grid ids into the combined candidate index space:
// statics first, then movers at S, then body-grid shapes at S + M. excluded is compared with
// grid-local ids, and -1 excludes nothing.
struct GridSearch {
    const ShapeGrid2D* grid;
    QueryScratch2D* scratch;
    uint32_t base;
    int32_t excluded;
    uint32_t mask;
    int with_triggers;
    const float* box;
    float extra_margin;
    bool cached;

    void Test(uint32_t s) const {
        const uint32_t id = grid->ids[s];
        const uint32_t flags = grid->flags[s];
        if (int64_t(id) == excluded || !Admitted(flags, with_triggers) || !Overlaps(box, grid->boxes[s])) return;
        // The low five bits of the flags pick the layer bit tested in the mask.
        if (!((mask >> (flags & 31u)) & 1u)) return;
        ScratchAdd(scratch, base + id);
    }

    void Level(uint32_t L) const {
        const ShapeGrid2D* g = grid;
        const uint32_t start = g->level_start[L], count = g->level_count[L];
        // A level with at most 32 entries is tested entry by entry instead of through its cells.
        if (count <= 32) {
            for (uint32_t s = start; s < start + count; s++) Test(s);
            return;
        }
        // The widened box only chooses the cells to walk. Test still checks entries against the
        // unwidened box.
        const float grow = g->level_margin[L] + extra_margin;
        const float wide[4] = {box[0] - grow, box[1] - grow, box[2] + grow, box[3] + grow};
        int32_t x0, y0, x1, y1;
        CellRange(wide, g->level_size[L], &x0, &y0, &x1, &y1);
        // Only the level's occupied cells can hold entries: a huge box walks no further.
        x0 = ClampCell(x0) > g->level_min_cell[L][0] ? ClampCell(x0) : g->level_min_cell[L][0];
        y0 = ClampCell(y0) > g->level_min_cell[L][1] ? ClampCell(y0) : g->level_min_cell[L][1];
        x1 = ClampCell(x1) < g->level_max_cell[L][0] ? ClampCell(x1) : g->level_max_cell[L][0];
        y1 = ClampCell(y1) < g->level_max_cell[L][1] ? ClampCell(y1) : g->level_max_cell[L][1];
        if (x0 > x1 || y0 > y1) return;
        // Example: 40 entries with a box spanning 100 cell rows tests the 40 entries directly.
        if (int64_t(y1) - y0 + 1 > int64_t(count)) {  // more rows than entries: test them all
            for (uint32_t s = start; s < start + count; s++) Test(s);
            return;
        }
        for (int32_t y = y0; y <= y1; y++) {
            // A cell row's keys share from >> 21 as row key. Within that row, the scan runs over
            // sorted keys from `from` up to `to`.
            const uint64_t from = CellKey(L, x0, y), to = CellKey(L, x1, y);
            const GridRow2D* row;
            uint32_t p = 0;
            // Only the mover grid search uses the worker's row cache. The body grid finds each row
            // directly.
            if (cached) {
                row = CachedRowStart(g, scratch, from >> 21, from, &p);
            } else {
                row = GridFindRow(g, from >> 21);
                if (row) p = LowerBound(g->keys, row->first, row->first + row->count, from);
            }
            if (!row) continue;
            for (const uint32_t end = row->first + row->count; p < end && g->keys[p] <= to; p++) Test(p);
        }
    }

    // Only the levels set in level_mask hold entries to walk.
    void Run() const {
        for (uint32_t L = 0; L < GRID_LEVELS; L++)
            if ((grid->level_mask >> L) & 1u) Level(L);
    }
};

// Per-scratch visit stamps keep a static that is reached through several cells or lists from being
// added more than once.
void GatherStatics(const Physics2DState* w, QueryScratch2D* sc, uint32_t mask, const float box[4]) {
    const int32_t S = w->static_count;
    // The stamp array must cover every static. PrepareBuffers sizes it, and a smaller array makes
    // this call add no statics.
    if (S <= 0 || !w->static_bounds || sc->visit_capacity < S) return;
    sc->visit_stamp = int32_t(uint32_t(sc->visit_stamp) + 1u);  // wraps from -1 to 0
    // After the wrap, old stamps could equal the new one, so all stamps are cleared and counting
    // restarts at 1.
    if (sc->visit_stamp == 0) {
        memset(sc->visit_stamps, 0, sizeof(int32_t) * size_t(sc->visit_capacity));
        sc->visit_stamp = 1;
    }
    const int32_t stamp = sc->visit_stamp;
    // A static is marked before it is tested, so one that fails the test is not tested again for
    // this query.
    auto visit = [&](int32_t s) {
        if (s < 0 || s >= S || sc->visit_stamps[s] == stamp) return;
        sc->visit_stamps[s] = stamp;
        if (Overlaps(box, w->static_bounds[s]) && ((mask >> (w->static_shapes[s].layer & 31)) & 1u))
            ScratchAdd(sc, uint32_t(s));
    };
    // Each level's cell range is kept for the walk below, and the cells of all levels are summed
    // to choose between walking cells and scanning every static.
    int32_t ranges[6][4];
    int64_t cells = 0;
    for (uint32_t L = 0; L < 6; L++) {
        if (!((w->static_level_mask >> L) & 1u)) continue;
        int32_t* r = ranges[L];
        CellRange(box, w->static_level_size[L], &r[0], &r[1], &r[2], &r[3]);
        if (r[0] <= r[2] && r[1] <= r[3]) cells += (int64_t(r[2]) - r[0] + 1) * (int64_t(r[3]) - r[1] + 1);
    }
    // Example: 10 statics and a box covering 3 by 5 = 15 cells scan all 10.
    if (cells > S) {
        // A box over more cells than there are statics: testing each is cheaper and finds the same.
        for (int32_t s = 0; s < S; s++) {
            const float* b = w->static_bounds[s];
            // Statics whose min x exceeds their max x, or that lie on a level absent from the
            // mask, are not scanned here.
            if (b[0] <= b[2] && ((w->static_level_mask >> w->static_levels[s]) & 1u)) visit(s);
        }
    } else {
        for (uint32_t L = 0; L < 6; L++) {
            if (!((w->static_level_mask >> L) & 1u)) continue;
            const int32_t* r = ranges[L];
            for (int32_t y = r[1]; y <= r[3]; y++) {
                for (int32_t x = r[0]; x <= r[2]; x++) {
                    const StaticCell2D* c = StaticFindCell(w, x, y, int32_t(L));
                    // A cell whose item range runs past static_item_capacity is skipped.
                    if (!c || uint64_t(c->first_item) + c->item_count > w->static_item_capacity) continue;
                    for (uint32_t k = 0; k < c->item_count; k++) visit(w->static_items[c->first_item + k]);
                }
            }
        }
    }
    // The pending and oversized lists are visited whatever path ran above, and the stamps keep an
    // index that was already reached from being added again.
    for (int32_t k = 0; k < w->static_pending_count; k++) visit(w->static_pending[k]);
    for (int32_t k = 0; k < w->static_oversized_count; k++) visit(w->static_oversized[k]);
}

}  // namespace

// Grows all four per-candidate arrays together, doubling from 64 (64, 128, 256 and so on). The
// capacity is raised only when all four reallocations succeed. On failure the candidate is not
// added and -1 is returned.
int32_t ScratchAdd(QueryScratch2D* sc, uint32_t index) {
    if (sc->candidate_count >= sc->candidate_capacity) {
        const int32_t capacity = sc->candidate_capacity ? sc->candidate_capacity * 2 : 64;
        if (capacity <= sc->candidate_capacity) return -1;
        void* bytes = realloc(sc->candidate_bytes, size_t(capacity));
        if (!bytes) return -1;
        sc->candidate_bytes = static_cast<uint8_t*>(bytes);
        void* words = realloc(sc->candidate_words, sizeof(uint32_t) * size_t(capacity));
        if (!words) return -1;
        sc->candidate_words = static_cast<uint32_t*>(words);
        void* values = realloc(sc->candidate_values, sizeof(uint64_t) * size_t(capacity));
        if (!values) return -1;
        sc->candidate_values = static_cast<uint64_t*>(values);
        void* candidates = realloc(sc->candidates, sizeof(uint32_t) * size_t(capacity));
        if (!candidates) return -1;
        sc->candidates = static_cast<uint32_t*>(candidates);
        sc->candidate_capacity = capacity;
    }
    const int32_t at = sc->candidate_count++;
    sc->candidate_bytes[at] = 0;
    sc->candidates[at] = index;
    return at;
}

// candidate_count is reset first. Statics then fill indices 0 to S-1, movers S to S+M-1, and
// body-grid shapes S+M onward.
void GatherCandidates(const Physics2DState* w, QueryScratch2D* sc, int32_t excluded, uint32_t mask, int with_triggers,
                      const float box[4]) {
    sc->candidate_count = 0;
    GatherStatics(w, sc, mask, box);
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    if (M > 0 && w->mover_grid.count > 0) {
        // When the grid's row_stamp differs from the one this scratch last saw, every cached key
        // is overwritten, so no old row or position is reused.
        if (w->mover_grid.row_stamp != sc->row_cache_stamp) {
            sc->row_cache_stamp = w->mover_grid.row_stamp;
            memset(sc->row_cache_keys, 0xFF, sizeof sc->row_cache_keys);
        }
        // The mover search excludes the given mover, widens the cell walk by mover_margin and uses
        // the row cache.
        GridSearch{&w->mover_grid, sc, S, excluded, mask, with_triggers, box, w->mover_margin, true}.Run();
    }
    // The body-grid search excludes nothing, adds no margin and skips the cache.
    if (w->rigid_shape_count > 0 && w->body_grid.count > 0)
        GridSearch{&w->body_grid, sc, S + M, -1, mask, with_triggers, box, 0.0f, false}.Run();
}

// Appends to the current list without resetting it. Only body-grid shapes are searched, and
// entries with trigger flag 256 are rejected because with_triggers is 0.
void RigidCandidates(const Physics2DState* w, QueryScratch2D* sc, uint32_t mask, const float box[4]) {
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    if (w->rigid_shape_count > 0 && w->body_grid.count > 0)
        GridSearch{&w->body_grid, sc, S + M, -1, mask, 0, box, 0.0f, false}.Run();
}

// Keeps one scratch per worker plus one for the calling thread. New records are zeroed, so their
// pointers start null and their capacities at 0. Each visit array grows by doubling from 256 until
// it holds static_count; for example, 600 statics give 256, then 512, then 1024. Any failed
// allocation returns 0.
int PrepareBuffers(Physics2DState* w, App* app) {
    const int32_t wanted = Job_WorkerCount(app) + 1;
    if (w->worker_scratch_count < wanted) {
        void* grown = realloc(w->worker_scratch, sizeof(QueryScratch2D) * size_t(wanted));
        if (!grown) return 0;
        w->worker_scratch = static_cast<QueryScratch2D*>(grown);
        memset(&w->worker_scratch[w->worker_scratch_count], 0,
               sizeof(QueryScratch2D) * size_t(wanted - w->worker_scratch_count));
        w->worker_scratch_count = wanted;
    }
    for (int32_t k = 0; k < w->worker_scratch_count; k++) {
        QueryScratch2D& sc = w->worker_scratch[k];
        // A record that already covers every static keeps its stamps and its current stamp.
        if (sc.visit_capacity >= w->static_count) continue;
        int64_t capacity = sc.visit_capacity ? sc.visit_capacity : 256;
        while (capacity < w->static_count) capacity *= 2;
        void* stamps = realloc(sc.visit_stamps, sizeof(int32_t) * size_t(capacity));
        if (!stamps) return 0;
        sc.visit_stamps = static_cast<int32_t*>(stamps);
        sc.visit_capacity = int32_t(capacity);
        memset(sc.visit_stamps, 0, sizeof(int32_t) * size_t(capacity));
        sc.visit_stamp = 0;
    }
    // Returns 1 only when the mover grid and the mover world also reserve room for mover_count.
    return MoverReserve(&w->mover_grid, w->mover_count) && MoverWorld_Reserve(&w->movers, w->mover_count);
}

// Frees each record's arrays and then the record array. The count drops to 0, so the next
// PrepareBuffers starts from fresh zeroed records.
void QueryScratch_FreeAll(Physics2DState* w) {
    for (int32_t k = 0; k < w->worker_scratch_count; k++) {
        QueryScratch2D& sc = w->worker_scratch[k];
        free(sc.visit_stamps);
        free(sc.candidates);
        free(sc.candidate_values);
        free(sc.candidate_words);
        free(sc.candidate_bytes);
        free(sc.trigger_hits);
        free(sc.hits);
        free(sc.entities);
    }
    free(w->worker_scratch);
    w->worker_scratch = nullptr;
    w->worker_scratch_count = 0;
}
