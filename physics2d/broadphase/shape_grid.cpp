// Sorted-key grids of moving shapes and the body grid of fat boxes.

#include "physics2d/broadphase/shape_grid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics2d/bodies/step_record.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

static int32_t KeyCell(float centre, float size) {
    // Divides by the cell size; a NaN result maps to cell 0.
    const float c = centre / size;
    if (std::isnan(c)) return 0;
    // The first clamp keeps the float within int32 range. The second keeps x + 2^20 within the 21
    // bits of CellKey. Example: centre -2.5 with size 2 gives -1.25, which floors to -2.
    int32_t cell = int32_t(floorf(fminf(fmaxf(c, -1000000.0f), 1000000.0f)));
    if (cell < -(1 << 20)) cell = -(1 << 20);
    if (cell > (1 << 20) - 1) cell = (1 << 20) - 1;
    return cell;
}

uint64_t KeyOf(const ShapeGrid2D* g, const float box[4], int32_t* level, float* half_extent) {
    // The larger side of the box picks the level.
    const float e = fmaxf(box[2] - box[0], box[3] - box[1]);
    int32_t L = 11;
    // Picks the smallest level 0..10 whose cell is at least the larger side, or level 11 when none
    // is; a NaN side also ends at 11. Example: level_size[0] = 1 and a side of 3 give level 2,
    // where cells are 4 wide.
    for (int32_t k = 0; k <= 10; k++) {
        if (e <= g->level_size[k]) {
            L = k;
            break;
        }
    }
    const int32_t cx = KeyCell((box[0] + box[2]) * 0.5f, g->level_size[L]);
    const int32_t cy = KeyCell((box[1] + box[3]) * 0.5f, g->level_size[L]);
    if (level) *level = L;
    if (half_extent) *half_extent = e * 0.5f;
    return CellKey(uint32_t(L), cx, cy);
}

// The number of bits needed to hold v, 0 for 0. For example, 5 needs 3.
static uint32_t BitLength(uint64_t v) {
    uint32_t bits = 0;
    while (v) bits++, v >>= 1;
    return bits;
}

void RadixSortKeys(uint64_t* keys, uint32_t* ids, uint64_t* tk, uint32_t* tids, uint32_t* hist, int32_t n) {
    // Finds the minimum and maximum of each field: x in bits 0..20, y in bits 21..41, and the
    // level from bit 42.
    uint64_t low[3] = {~0ull, ~0ull, ~0ull}, high[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        const uint64_t f[3] = {keys[i] & 0x1FFFFF, (keys[i] >> 21) & 0x1FFFFF, keys[i] >> 42};
        for (int k = 0; k < 3; k++) {
            if (f[k] < low[k]) low[k] = f[k];
            if (f[k] > high[k]) high[k] = f[k];
        }
    }
    // Each field minus its minimum fits in the bit count of its range. For example, x spanning
    // 100..107 needs 3 bits.
    const uint32_t bx = BitLength(high[0] - low[0]), by = BitLength(high[1] - low[1]);
    const uint32_t bl = BitLength(high[2] - low[2]);
    const uint32_t total = bx + by + bl;
    for (int32_t i = 0; i < n; i++) {
        const uint64_t x = (keys[i] & 0x1FFFFF) - low[0], y = ((keys[i] >> 21) & 0x1FFFFF) - low[1];
        const uint64_t l = (keys[i] >> 42) - low[2];
        // Repacking as level, y, x from high bits to low keeps the order of the original keys
        // while shortening them.
        tk[i] = l << (bx + by) | y << bx | x;
    }
    // When every field is constant, keys and ids are left as they were.
    if (total == 0) return;  // all keys equal: the order stays
    // The first pass reads the packed copy and writes into keys, and later passes alternate
    // between the two buffers.
    uint64_t *src_k = tk, *dst_k = keys;
    uint32_t *src_i = ids, *dst_i = tids;
    // Least-significant-digit passes of 11 bits each, using 2048 buckets; for example, a 25-bit
    // total takes 3 passes. Scattering in source order keeps equal keys in order, which makes the
    // sort stable.
    for (uint32_t shift = 0; shift < total; shift += 11) {
        memset(hist, 0, sizeof(uint32_t) * 2048);
        for (int32_t i = 0; i < n; i++) hist[(src_k[i] >> shift) & 2047]++;
        uint32_t sum = 0;
        for (int d = 0; d < 2048; d++) {
            const uint32_t c = hist[d];
            hist[d] = sum;
            sum += c;
        }
        for (int32_t i = 0; i < n; i++) {
            const uint32_t at = hist[(src_k[i] >> shift) & 2047]++;
            dst_k[at] = src_k[i];
            dst_i[at] = src_i[i];
        }
        uint64_t* k = src_k;
        src_k = dst_k, dst_k = k;
        uint32_t* d = src_i;
        src_i = dst_i, dst_i = d;
    }
    // If the last pass left the ids in the temporary array, they are copied back.
    if (src_i != ids) memcpy(ids, src_i, sizeof(uint32_t) * size_t(n));
    const uint64_t xmask = (1ull << bx) - 1, ymask = (1ull << by) - 1;
    // Unpacks into keys. When the result already lies in keys, each element is read before it is
    // written, so unpacking in place works.
    for (int32_t i = 0; i < n; i++) {
        const uint64_t p = src_k[i];
        const uint64_t x = (p & xmask) + low[0], y = ((p >> bx) & ymask) + low[1], l = (p >> (bx + by)) + low[2];
        keys[i] = l << 42 | y << 21 | x;
    }
}

static uint32_t RowSlot(uint64_t row_key, uint32_t capacity) {
    // Multiplicative hash: bits 32 and up of the product, masked. The mask needs a power-of-two
    // capacity, which MoverReserve provides.
    return uint32_t((row_key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

uint32_t MoverRows(ShapeGrid2D* g) {
    // Raising the stamp invalidates every row without clearing the table. On wrap to 0 the table
    // is zeroed and the stamp restarts at 1, so old rows cannot carry the current stamp.
    if (++g->row_stamp == 0) {
        memset(g->rows, 0, sizeof(GridRow2D) * g->row_capacity);
        g->row_stamp = 1;
    }
    g->level_mask = 0;
    memset(g->level_start, 0, sizeof g->level_start);
    memset(g->level_count, 0, sizeof g->level_count);
    const int32_t n = g->count;
    // Entries with equal level and y are contiguous because the keys are sorted, and each such run
    // becomes one row.
    for (int32_t i = 0; i < n;) {
        const uint64_t row = g->keys[i] >> 21;
        int32_t end = i + 1;
        while (end < n && (g->keys[end] >> 21) == row) end++;
        const uint32_t L = KeyLevel(g->keys[i]);
        if (L < GRID_LEVELS) {
            // Within a row the keys ascend by x, so the first and last entries give the x range.
            const int32_t x0 = KeyCellX(g->keys[i]), x1 = KeyCellX(g->keys[end - 1]), y = KeyCellY(g->keys[i]);
            if (!(g->level_mask >> L & 1u)) {
                g->level_mask |= 1u << L;
                // Levels ascend in key order, so the first row seen for a level gives its start
                // position.
                g->level_start[L] = uint32_t(i);
                g->level_min_cell[L][0] = x0, g->level_min_cell[L][1] = y;
                g->level_max_cell[L][0] = x1, g->level_max_cell[L][1] = y;
            } else {
                if (x0 < g->level_min_cell[L][0]) g->level_min_cell[L][0] = x0;
                if (x1 > g->level_max_cell[L][0]) g->level_max_cell[L][0] = x1;
                if (y < g->level_min_cell[L][1]) g->level_min_cell[L][1] = y;
                if (y > g->level_max_cell[L][1]) g->level_max_cell[L][1] = y;
            }
            g->level_count[L] += uint32_t(end - i);
        }
        if (g->row_capacity) {
            uint32_t slot = RowSlot(row, g->row_capacity);
            while (g->rows[slot].stamp == g->row_stamp) slot = (slot + 1) & (g->row_capacity - 1);
            g->rows[slot] = {row, uint32_t(i), uint32_t(end - i), g->row_stamp};
        }
        i = end;
    }
    return g->level_mask;
}

const GridRow2D* GridFindRow(const ShapeGrid2D* g, uint64_t row_key) {
    // Stamp 0 marks a table that has no rows yet.
    if (!g->row_capacity || g->row_stamp == 0) return nullptr;
    for (uint32_t slot = RowSlot(row_key, g->row_capacity);; slot = (slot + 1) & (g->row_capacity - 1)) {
        const GridRow2D& r = g->rows[slot];
        // A slot not written in this rebuild ends the probe, so the row is absent.
        if (r.stamp != g->row_stamp) return nullptr;
        if (r.key == row_key) return &r;
    }
}

template <typename T>
static bool Reallocate(T** array, int64_t count) {
    // On failure the old array and pointer are kept.
    void* moved = realloc(*array, size_t(count) * sizeof(T));
    if (!moved) return false;
    *array = static_cast<T*>(moved);
    return true;
}

int MoverReserve(ShapeGrid2D* g, int32_t n) {
    if (g->capacity < n) {
        int64_t capacity = g->capacity;
        // Capacity starts at 1024, or 2048 when n > 1024, and then doubles. For example, n = 5000
        // goes 2048, 4096, 8192.
        if (capacity == 0) capacity = n > 1024 ? 2048 : 1024;
        while (capacity < n) capacity *= 2;
        if (capacity > INT32_MAX) return 0;
        // Every array is attempted even after a failure. Grown arrays stay grown, but capacity is
        // only raised when all succeed.
        bool ok = Reallocate(&g->keys, capacity);
        ok = Reallocate(&g->ids, capacity) && ok;
        ok = Reallocate(&g->boxes, capacity) && ok;
        ok = Reallocate(&g->flags, capacity) && ok;
        ok = Reallocate(&g->sort_keys, capacity) && ok;
        ok = Reallocate(&g->sort_ids, capacity) && ok;
        ok = Reallocate(&g->merge_keys, capacity) && ok;
        ok = Reallocate(&g->merge_ids, capacity) && ok;
        if (!ok) return 0;
        g->capacity = int32_t(capacity);
    }
    if (!g->histogram) {
        g->histogram = static_cast<uint32_t*>(calloc(2048, sizeof(uint32_t)));
        if (!g->histogram) return 0;
    }
    // The row table is sized to a power of two that is at least 64 and at least 2n. For example, n
    // = 100 gives 256.
    uint64_t rows = 64;
    while (rows < 2 * uint64_t(n > 0 ? n : 0)) rows *= 2;
    if (g->row_capacity < rows) {
        GridRow2D* table = static_cast<GridRow2D*>(calloc(size_t(rows), sizeof(GridRow2D)));
        if (!table) return 0;
        free(g->rows);
        g->rows = table;
        g->row_capacity = uint32_t(rows);
        // The fresh table has no valid rows. Count -1 differs from any mover or shape count, so
        // the next sync or update does a full build.
        g->row_stamp = 0;
        g->count = -1;
    }
    return 1;
}

void GridMergeChanged(ShapeGrid2D* g, int32_t changed, const uint8_t* marks, uint8_t changed_mark) {
    // The changed entries are sorted first, using the merge arrays as scratch.
    if (changed >= 2) RadixSortKeys(g->sort_keys, g->sort_ids, g->merge_keys, g->merge_ids, g->histogram, changed);
    int32_t i = 0, j = 0, out = 0;
    const int32_t n = g->count;
    while (i < n || j < changed) {
        while (i < n && marks[g->ids[i]] == changed_mark) i++;
        // On equal keys the smaller id goes first, so ties keep a fixed order by id.
        const bool take_changed =
            j < changed && (i >= n || g->sort_keys[j] < g->keys[i] ||
                            (g->sort_keys[j] == g->keys[i] && g->sort_ids[j] < g->ids[i]));
        if (take_changed) {
            g->merge_keys[out] = g->sort_keys[j];
            g->merge_ids[out++] = g->sort_ids[j++];
        } else if (i < n) {
            g->merge_keys[out] = g->keys[i];
            g->merge_ids[out++] = g->ids[i++];
        }
    }
    memcpy(g->keys, g->merge_keys, sizeof(uint64_t) * size_t(out));
    memcpy(g->ids, g->merge_ids, sizeof(uint32_t) * size_t(out));
}

void ShapeGrid_Free(ShapeGrid2D* g) {
    for (void* array : {static_cast<void*>(g->keys), static_cast<void*>(g->ids), static_cast<void*>(g->boxes),
                        static_cast<void*>(g->flags), static_cast<void*>(g->sort_keys), static_cast<void*>(g->sort_ids),
                        static_cast<void*>(g->merge_keys), static_cast<void*>(g->merge_ids),
                        static_cast<void*>(g->histogram), static_cast<void*>(g->rows)})
        free(array);
    // Zeroing leaves capacity 0, so the grid can be reserved again.
    memset(g, 0, sizeof *g);
}

// Every slot of the body grid takes its shape's fat box and flags again.
static void PlaceRigidSlots(Physics2DState* w, RigidStepState* step) {
    ShapeGrid2D* g = &w->body_grid;
    for (int32_t s = 0; s < g->count; s++) {
        const uint32_t i = g->ids[s];
        // The slot is recorded so that RigidGridUpdate can write a moved shape's box in place.
        step->rigid_grid_slots[i] = uint32_t(s);
        memcpy(g->boxes[s], step->rigid_fat_boxes[i], sizeof(float) * 4);
        g->flags[s] = w->rigid_shape_flags[i];
    }
}

int RigidGridFull(Physics2DState* w) {
    RigidStepState* step = w->step;
    ShapeGrid2D* g = &w->body_grid;
    const int32_t n = w->rigid_shape_count;
    // Without a step or memory, the body grid is left empty and 0 is returned.
    if (!step || !MoverReserve(g, n)) {
        g->count = 0;
        g->level_mask = 0;
        return 0;
    }
    memset(g->level_margin, 0, sizeof g->level_margin);
    for (int32_t i = 0; i < n; i++) {
        // Takes the keys FatJob_Run stored in rigid_new_keys.
        const uint64_t key = step->rigid_new_keys[i];
        const uint32_t L = KeyLevel(key);
        if (L < GRID_LEVELS && step->rigid_half_extents[i] > g->level_margin[L])
            g->level_margin[L] = step->rigid_half_extents[i];
        // The key in use is recorded so that RigidGridUpdate can tell when a new key differs.
        step->rigid_grid_keys[i] = key;
        g->keys[i] = key;
        g->ids[i] = uint32_t(i);
    }
    if (n > 1) RadixSortKeys(g->keys, g->ids, g->merge_keys, g->merge_ids, g->histogram, n);
    g->count = n;
    PlaceRigidSlots(w, step);
    MoverRows(g);
    step->body_grid_built = 1;
    g->full_builds++;
    return 1;
}

void RigidGridUpdate(Physics2DState* w) {
    RigidStepState* step = w->step;
    ShapeGrid2D* g = &w->body_grid;
    const int32_t n = w->rigid_shape_count;
    if (!step) return;
    if (!step->body_grid_built || g->count != n) {
        RigidGridFull(w);
        return;
    }
    int32_t moved = 0;
    for (int32_t i = 0; i < n; i++) moved += step->rigid_moved[i] != 0;
    if (moved == 0) return;
    // More than a quarter of the shapes moved, so a full build is used instead of a merge.
    if (4 * int64_t(moved) > n) {
        RigidGridFull(w);
        return;
    }
    int32_t changed = 0;
    for (int32_t j = 0; j < n; j++) {
        if (!step->rigid_moved[j]) continue;
        const uint64_t key = step->rigid_new_keys[j];
        const uint32_t L = KeyLevel(key);
        if (L < GRID_LEVELS && step->rigid_half_extents[j] > g->level_margin[L])
            g->level_margin[L] = step->rigid_half_extents[j];
        const uint32_t slot = step->rigid_grid_slots[j];
        memcpy(g->boxes[slot], step->rigid_fat_boxes[j], sizeof(float) * 4);
        g->flags[slot] = w->rigid_shape_flags[j];
        if (key != step->rigid_grid_keys[j]) {
            step->rigid_grid_keys[j] = key;
            // Mark 2 separates re-keyed shapes from merely moved ones (1), so the merge skips only
            // the old entries of re-keyed shapes. The marks return to 1 afterwards.
            step->rigid_moved[j] = 2;
            g->sort_keys[changed] = key;
            g->sort_ids[changed++] = uint32_t(j);
        }
    }
    if (changed == 0) return;
    GridMergeChanged(g, changed, step->rigid_moved, 2);
    for (int32_t j = 0; j < n; j++)
        if (step->rigid_moved[j] == 2) step->rigid_moved[j] = 1;
    // The merge moves positions, so every slot is placed again.
    PlaceRigidSlots(w, step);
    MoverRows(g);
}

void FatJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const FatJob* job = static_cast<const FatJob*>(user);
    Physics2DState* w = job->world;
    RigidStepState* step = w->step;
    const float dt = job->dt;
    const float slop4 = 4.0f * w->linear_slop;
    for (int32_t b = first; b < end; b++) {
        const PhysicsBody2D& body = step->bodies[b];
        for (int32_t i = body.first_shape; i < body.first_shape + body.shape_count; i++) {
            // Every shape starts unmarked. Shapes of asleep bodies stay unmarked unless force is
            // set.
            step->rigid_moved[i] = 0;
            if (body.asleep && !job->force) continue;
            // The margin covers rotation (|angular velocity| * max_extent * dt) plus four times
            // the linear slop.
            const float m = fabsf(body.angular_velocity) * body.max_extent * dt + slop4;
            const float* placed = w->rigid_placed[i].bounds;
            float swept[4];
            // Stretches the placed box along this step's travel on each axis. For example, x 0..1
            // with travel -0.5 becomes -0.5..1.
            for (int k = 0; k < 2; k++) {
                const float travel = body.linear_velocity[k] * dt;
                swept[k] = fminf(placed[k], placed[k] + travel);
                swept[k + 2] = fmaxf(placed[k + 2], placed[k + 2] + travel);
            }
            float* fat = step->rigid_fat_boxes[i];
            // The box is kept when nothing forces a remake, the body is not flagged moved, and the
            // swept box plus margin still fits inside it.
            if (!job->force && !body.moved && swept[0] - m >= fat[0] && swept[1] - m >= fat[1] &&
                swept[2] + m <= fat[2] && swept[3] + m <= fat[3])
                continue;
            // The 0.1 extra gives room before the next remake. For example, m = 0.2 grows the box
            // by 0.3 on each side.
            const float grow = m + 0.1f;
            fat[0] = swept[0] - grow, fat[1] = swept[1] - grow;
            fat[2] = swept[2] + grow, fat[3] = swept[3] + grow;
            int32_t level;
            // The new key and half extent feed RigidGridUpdate, and the level is not needed.
            step->rigid_new_keys[i] = KeyOf(&w->body_grid, fat, &level, &step->rigid_half_extents[i]);
            step->rigid_moved[i] = 1;
        }
    }
}
