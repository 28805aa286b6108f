// The static shape index and the per-pass check of the statics.

#include "physics2d/statics/static_index.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/tilemap/tilemap_geometry.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// Empty bounds are min +3.4e38 and max -3.4e38, so min exceeds max, which is what IsEmpty tests.
static const float kEmptyMin = 3.4e38f;

static int32_t CellOf(float value, float cell) {
    const float v = value / cell;
    if (std::isnan(v)) return 0;
    return int32_t(floorf(fminf(fmaxf(v, -1000000.0f), 1000000.0f)));
}

void CellRange(const float bounds[4], float cell, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    *x0 = CellOf(bounds[0], cell);
    *y0 = CellOf(bounds[1], cell);
    *x1 = CellOf(bounds[2], cell);
    *y1 = CellOf(bounds[3], cell);
}

// The final mask needs a power-of-two capacity. StaticGrow is only called with 256 or a doubled
// capacity.
static uint32_t CellSlot(int32_t x, int32_t y, int32_t level, uint32_t capacity) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(level) * 83492791u;
    return ((h ^ (h >> 15)) * 0x85EBCA77u) & (capacity - 1);
}

// A cell is live only while its stamp equals the world's stamp. Raising the stamp empties the
// whole table without touching memory.
static uint32_t Stamp(const Physics2DState* w) { return uint32_t(w->static_stamp); }

// The slot of a cell, or the empty slot where it belongs.
static StaticCell2D* Probe(const Physics2DState* w, int32_t x, int32_t y, int32_t level) {
    // This is linear probing. It stops at the first slot that is not live in this build, or at the
    // matching cell. It relies on a free slot existing, which StaticBuild keeps by growing before
    // the table is half full.
    const uint32_t mask = w->static_cell_capacity - 1;
    for (uint32_t slot = CellSlot(x, y, level, w->static_cell_capacity);; slot = (slot + 1) & mask) {
        StaticCell2D* c = &w->static_cells[slot];
        if (c->stamp != Stamp(w) || (c->x == x && c->y == y && c->level == level)) return c;
    }
}

const StaticCell2D* StaticFindCell(const Physics2DState* w, int32_t x, int32_t y, int32_t level) {
    // Returns null before any table exists, and whenever the probe ends on a slot that is not
    // live.
    if (!w->static_cell_capacity) return nullptr;
    const StaticCell2D* c = Probe(w, x, y, level);
    return c->stamp == Stamp(w) ? c : nullptr;
}

int StaticGrow(Physics2DState* w, uint32_t capacity) {
    // The new table is zeroed, and stamp 0 is never live because the stamp restarts at 1.
    StaticCell2D* cells = static_cast<StaticCell2D*>(calloc(capacity, sizeof(StaticCell2D)));
    if (!cells) return 0;
    StaticCell2D* old = w->static_cells;
    const uint32_t old_capacity = w->static_cell_capacity, old_stamp = Stamp(w);
    w->static_cells = cells;
    w->static_cell_capacity = capacity;
    w->static_stamp = 1;
    w->static_cell_used = 0;
    // A stamp of 0 means there was no old table. Live old cells are re-probed with their item
    // counts. first_item and fill_cursor are zeroed because StaticBuild computes them after
    // counting.
    for (uint32_t i = 0; old_stamp != 0 && i < old_capacity; i++) {
        if (old[i].stamp != old_stamp) continue;
        StaticCell2D* c = Probe(w, old[i].x, old[i].y, old[i].level);
        *c = old[i];
        c->stamp = 1;
        c->first_item = c->fill_cursor = 0;
        w->static_cell_used++;
    }
    free(old);
    return 1;
}

uint32_t StaticLevelOf(const Physics2DState* w, const float b[4]) {
    // Empty bounds take level 0. Otherwise the larger side picks the first level whose size holds
    // it, and 5 is used when none of the five does.
    if (b[0] > b[2]) return 0;
    const float e = fmaxf(b[2] - b[0], b[3] - b[1]);
    for (uint32_t level = 0; level < 5; level++)
        if (e <= w->static_level_size[level]) return level;
    return 5;
}

static bool IsEmpty(const float b[4]) { return b[0] > b[2]; }

// Cells a shape covers at its level; false when it is too large for cells.
static bool ShapeCells(const Physics2DState* w, const float b[4], uint32_t level, int32_t range[4]) {
    CellRange(b, w->static_level_size[level], &range[0], &range[1], &range[2], &range[3]);
    // The cell count is taken in 64 bits. A range of x 0..2 and y -1..0 gives 3 × 2 = 6 cells.
    const int64_t cells = (int64_t(range[2]) - range[0] + 1) * (int64_t(range[3]) - range[1] + 1);
    return cells > 0 && cells <= STATIC_MAX_CELLS_PER_SHAPE;
}

int StaticBuild(Physics2DState* w, const float (*bounds)[4], const uint32_t* levels, int32_t count) {
    // Until a build completes, gathering finds no static in cells.
    w->static_level_mask = 0;
    if (!w->static_cell_capacity && !StaticGrow(w, 256)) return 0;
    // The stamp is raised to empty the table. If it wraps to 0, the cells are zeroed and the stamp
    // restarts at 1, since zeroed cells would otherwise count as live.
    const uint32_t next = Stamp(w) + 1;
    if (next == 0) {
        memset(w->static_cells, 0, sizeof(StaticCell2D) * w->static_cell_capacity);
        w->static_stamp = 1;
    } else {
        w->static_stamp = int32_t(next);
    }
    w->static_cell_used = 0;
    w->static_oversized_count = 0;
    uint32_t mask = 0;
    uint64_t total = 0;
    int32_t range[4];
    for (int32_t i = 0; i < count; i++) {
        if (IsEmpty(bounds[i])) continue;
        // Oversized shapes still set their level's bit. Empty shapes set none and appear nowhere
        // in the index.
        mask |= 1u << levels[i];
        if (!ShapeCells(w, bounds[i], levels[i], range)) {
            if (!GrowArray(&w->static_oversized, &w->static_oversized_capacity, w->static_oversized_count + 1)) return 0;
            w->static_oversized[w->static_oversized_count++] = i;
            continue;
        }
        for (int32_t y = range[1]; y <= range[3]; y++) {
            for (int32_t x = range[0]; x <= range[2]; x++) {
                // The table doubles before used * 2 reaches capacity, so the load stays under
                // half. Growing keeps each live cell's item count.
                if (w->static_cell_used * 2 >= w->static_cell_capacity &&
                    !StaticGrow(w, w->static_cell_capacity * 2))
                    return 0;
                StaticCell2D* c = Probe(w, x, y, int32_t(levels[i]));
                if (c->stamp != Stamp(w)) {
                    *c = {x, y, int32_t(levels[i]), 0, 1, 0, Stamp(w)};
                    w->static_cell_used++;
                } else {
                    c->item_count++;
                }
                total++;
            }
        }
    }
    // The item table must be addressable with int32_t, so more than INT32_MAX placements make the
    // build fail.
    if (total > INT32_MAX) return 0;
    if (w->static_item_capacity < total) {
        uint64_t capacity = w->static_item_capacity ? w->static_item_capacity : 256;
        while (capacity < total) capacity *= 2;
        void* items = realloc(w->static_items, size_t(capacity) * sizeof(int32_t));
        if (!items) return 0;
        w->static_items = static_cast<int32_t*>(items);
        w->static_item_capacity = uint32_t(capacity);
    }
    // Prefix sums in slot order set each cell's first item. Counts 3, 1, 2 give starts 0, 3, 4.
    uint32_t sum = 0;
    for (uint32_t s = 0; s < w->static_cell_capacity; s++) {
        StaticCell2D& c = w->static_cells[s];
        if (c.stamp != Stamp(w)) continue;
        c.first_item = sum;
        c.fill_cursor = 0;
        sum += c.item_count;
    }
    for (int32_t i = 0; i < count; i++) {
        // The second pass makes the same empty and oversized choices as the first, so each cell
        // fills exactly its counted items.
        if (IsEmpty(bounds[i]) || !ShapeCells(w, bounds[i], levels[i], range)) continue;
        for (int32_t y = range[1]; y <= range[3]; y++) {
            for (int32_t x = range[0]; x <= range[2]; x++) {
                StaticCell2D* c = Probe(w, x, y, int32_t(levels[i]));
                w->static_items[c->first_item + c->fill_cursor++] = i;
            }
        }
    }
    // The mask is published only once the build succeeds, so an early return leaves it 0.
    w->static_level_mask = mask;
    return 1;
}

// ---- the per-pass check ----

namespace {

struct StaticCheckJob {
    Physics2DState* world;
    App* app;
    // Workers only ever store 1 into these flags, so any piece that finds a change or a structural
    // change is enough.
    std::atomic<int32_t> changed;
    std::atomic<int32_t> structural;
};

void PutFloats(float* out, int* at, std::initializer_list<float> values) {
    for (float v : values) out[(*at)++] = v;
}

// The int's bits are copied into a float slot. Snapshots are compared with memcmp, so only the
// bits matter.
void PutInt(float* out, int* at, int32_t value) { memcpy(&out[(*at)++], &value, sizeof value); }

// The snapshot of one static shape, and whether its number of pieces changed.
bool Snapshot(App* app, const StaticSource2D& source, StaticCheck2D* out) {
    // The whole snapshot is zeroed first, padding and unused value slots included, so that memcmp
    // compares only what was written.
    memset(out, 0, sizeof *out);
    if (source.transform) memcpy(out->transform, source.transform, sizeof out->transform);
    int at = 0;
    float* v = out->values;
    bool structural = false;
    switch (source.collider_kind) {
        case COLLIDER_BOX: {
            const BoxCollider2D* box = static_cast<const BoxCollider2D*>(source.component);
            float size[2];
            BoxSize(app, source.entity, box, size);
            PutFloats(v, &at, {size[0], size[1], box->offset[0], box->offset[1]});
            out->material = box->material;
            out->used_by_effector = box->used_by_effector;
            structural = box->is_trigger;
            break;
        }
        case COLLIDER_CAPSULE: {
            const CapsuleCollider2D* c = static_cast<const CapsuleCollider2D*>(source.component);
            PutFloats(v, &at, {c->size[0], c->size[1], c->offset[0], c->offset[1]});
            PutInt(v, &at, c->direction);
            out->material = c->material;
            out->used_by_effector = c->used_by_effector;
            structural = c->is_trigger;
            break;
        }
        case COLLIDER_CIRCLE: {
            const CircleCollider2D* c = static_cast<const CircleCollider2D*>(source.component);
            PutFloats(v, &at, {c->radius, c->offset[0], c->offset[1]});
            out->material = c->material;
            out->used_by_effector = c->used_by_effector;
            structural = c->is_trigger;
            break;
        }
        case COLLIDER_POLYGON: {
            const PolygonCollider2D* p = static_cast<const PolygonCollider2D*>(source.component);
            PutFloats(v, &at, {p->offset[0], p->offset[1]});
            PutInt(v, &at, p->piece_revision);
            out->material = p->material;
            out->used_by_effector = p->used_by_effector;
            // A change to the trigger flag or to the piece count is structural. The table then has
            // to be rebuilt, not refreshed.
            structural = p->is_trigger || p->piece_count != source.piece_count;
            break;
        }
        case COLLIDER_EDGE: {
            const EdgeCollider2D* e = static_cast<const EdgeCollider2D*>(source.component);
            int32_t n = 0;
            const float* chain = LinePoints_Get(app, e->points, &n);
            PutFloats(v, &at, {e->edge_radius, e->offset[0], e->offset[1]});
            // The two adjacency flags are packed as start + 2 × end, giving 0 to 3.
            PutInt(v, &at, e->use_adjacent_start_point + 2 * e->use_adjacent_end_point);
            out->counts[0] = uint32_t(n);
            const int32_t i = source.piece;
            // Chain points are three floats apart and only x and y are taken. An index outside the
            // chain takes the fallback adjacent point.
            auto point = [&](int32_t k, const float* fallback) {
                if (chain && k >= 0 && k < n) PutFloats(v, &at, {chain[3 * k], chain[3 * k + 1]});
                else PutFloats(v, &at, {fallback[0], fallback[1]});
            };
            // Piece i snapshots points i-1 to i+2: its own edge and one neighbour on each side.
            point(i - 1, e->adjacent_start_point);
            for (int32_t k = i; k <= i + 2; k++) point(k, e->adjacent_end_point);
            out->material = e->material;
            out->used_by_effector = e->used_by_effector;
            // n points make n - 1 edge pieces, and one point or none makes 0.
            structural = e->is_trigger || (n > 1 ? n - 1 : 0) != source.piece_count;
            break;
        }
        case COLLIDER_TILEMAP: {
            const TilemapCollider2D* t = static_cast<const TilemapCollider2D*>(source.component);
            PutFloats(v, &at, {t->extrusion_factor, t->offset[0], t->offset[1]});
            out->material = t->material;
            out->used_by_effector = t->used_by_effector;
            structural = t->is_trigger || t->slot_count != source.piece_count;
            break;
        }
        case COLLIDER_COMPOSITE: {
            const CompositeCollider2D* c = static_cast<const CompositeCollider2D*>(source.component);
            PutFloats(v, &at, {c->edge_radius, c->offset[0], c->offset[1]});
            out->counts[0] = c->geometry_version;
            out->counts[1] = uint32_t(c->geometry_type) * 2u + c->outlines_ready;
            out->material = c->material;
            out->used_by_effector = c->used_by_effector;
            structural = c->is_trigger || int32_t(c->shape_count) != source.piece_count;
            break;
        }
        default: break;
    }
    // Effector components are copied byte for byte, together with their enabled state.
    if (out->used_by_effector) {
        if (const void* p = Component_Get(app, source.entity, KST_TYPE_PLATFORM_EFFECTOR2D)) {
            memcpy(&out->platform, p, sizeof out->platform);
            out->platform_enabled = uint32_t(Component_IsEnabled(app, source.entity, KST_TYPE_PLATFORM_EFFECTOR2D));
        }
        if (const void* f = Component_Get(app, source.entity, KST_TYPE_SURFACE_EFFECTOR2D)) {
            memcpy(&out->surface, f, sizeof out->surface);
            out->surface_enabled = uint32_t(Component_IsEnabled(app, source.entity, KST_TYPE_SURFACE_EFFECTOR2D));
        }
    }
    out->layer = 0;
    // The layer is read only for an entity with a generation and a slot inside the world's table.
    // & 31 keeps five bits.
    if (app->world && Entity_GenerationOf(source.entity) && Entity_SlotOf(source.entity) < app->world->slot_capacity)
        out->layer = app->world->layers[Entity_SlotOf(source.entity)] & 31;
    return structural;
}

void StaticCheck_Run(void* user, int32_t first, int32_t end, int32_t) {
    StaticCheckJob* job = static_cast<StaticCheckJob*>(user);
    Physics2DState* w = job->world;
    bool changed = false, structural = false;
    for (int32_t i = first; i < end; i++) {
        const StaticSource2D& source = w->static_sources[i];
        // Pieces after the first of a tilemap or composite are skipped, since the first piece's
        // snapshot stands for the whole collider.
        if ((source.collider_kind == COLLIDER_TILEMAP || source.collider_kind == COLLIDER_COMPOSITE) && source.piece)
            continue;
        StaticCheck2D snapshot;
        structural |= Snapshot(job->app, source, &snapshot);
        if (memcmp(&snapshot, &w->static_checks[i], sizeof snapshot) != 0) {
            w->static_checks[i] = snapshot;
            changed = true;
        }
        // The other pieces of a tilemap or composite follow in a run of rows: step over it.
        const int64_t last = int64_t(i) + source.piece_count - 1;
        if ((source.collider_kind == COLLIDER_TILEMAP || source.collider_kind == COLLIDER_COMPOSITE) && last > i &&
            last < end && w->static_sources[last].component == source.component &&
            w->static_sources[last].piece == source.piece_count - 1)
            i = int32_t(last);
    }
    if (changed) job->changed.store(1);
    if (structural) job->structural.store(1);
}

// Room for one more pending static: 64 at first, then 128 and doubling.
bool GrowPending(Physics2DState* w) {
    if (w->static_pending_count < w->static_pending_capacity) return true;
    // With 64 at first and doubling after, a capacity past INT32_MAX fails rather than wrapping.
    const int64_t capacity = w->static_pending_capacity ? int64_t(w->static_pending_capacity) * 2 : 64;
    if (capacity > INT32_MAX) return false;
    void* grown = realloc(w->static_pending, size_t(capacity) * sizeof(int32_t));
    if (!grown) return false;
    w->static_pending = static_cast<int32_t*>(grown);
    w->static_pending_capacity = int32_t(capacity);
    return true;
}

// One static anew: its pose from its Transform and parents, its shape, its
// bounds and level; false when the shape is none (empty bounds).
bool RefreshStatic(Physics2DState* w, App* app, int32_t i) {
    PhysicsShape2D* shape = &w->static_shapes[i];
    float position[2], angle, scale[2];
    const Transform* t = static_cast<const Transform*>(shape->transform);
    ParentPose2D parent;
    ParentAffine(&parent, app, shape->entity, shape->has_parent);
    const float local[2] = {t ? t->position[0] : 0.0f, t ? t->position[1] : 0.0f};
    // The parent's linear part is applied as a 2×2 matrix: x uses entries 0 and 2, y uses entries
    // 1 and 3.
    if (parent.identity) {
        position[0] = local[0], position[1] = local[1];
    } else {
        position[0] = parent.linear[0] * local[0] + parent.linear[2] * local[1] + parent.translation[0];
        position[1] = parent.linear[1] * local[0] + parent.linear[3] * local[1] + parent.translation[1];
    }
    // Angles are in degrees, as SinCosDeg takes them. The Transform's rotation about z adds to the
    // parent's angle.
    angle = (t ? t->rotation[2] : 0.0f) + parent.angle;
    scale[0] = (t ? t->scale[0] : 1.0f) * parent.scale[0];
    scale[1] = (t ? t->scale[1] : 1.0f) * parent.scale[1];
    shape->position[0] = position[0];
    shape->position[1] = position[1];
    shape->angle = angle;
    ReadCollider(app, shape, scale);
    ApplyPlatform(app, shape);
    float s, c;
    SinCosDeg(angle, &s, &c);
    BuildShapeSC(shape, s, c);
    float* b = w->static_bounds[i];
    // A shape that reads as none gets empty bounds and level 0, so the build skips it.
    if (shape->kind == SHAPE_NONE) {
        b[0] = b[1] = kEmptyMin;
        b[2] = b[3] = -kEmptyMin;
        w->static_levels[i] = 0;
        return false;
    }
    memcpy(b, shape->placed->bounds, sizeof(float[4]));
    w->static_levels[i] = StaticLevelOf(w, b);
    return true;
}

// Widens the union of the static bounds by static i; `first` sets it.
void WidenStaticsBounds(Physics2DState* w, int32_t i, bool first) {
    const float* b = w->static_bounds[i];
    if (first) {
        memcpy(w->statics_bounds, b, sizeof(float[4]));
        return;
    }
    w->statics_bounds[0] = fminf(w->statics_bounds[0], b[0]);
    w->statics_bounds[1] = fminf(w->statics_bounds[1], b[1]);
    w->statics_bounds[2] = fmaxf(w->statics_bounds[2], b[2]);
    w->statics_bounds[3] = fmaxf(w->statics_bounds[3], b[3]);
}

// The bounds and level arrays at `rows` rows; false when memory runs out.
bool GrowBoundsRows(Physics2DState* w, int32_t rows) {
    if (w->static_bounds_rows >= rows) return true;
    // Failing to grow the levels array leaves the bounds already grown but the row count
    // unchanged, so the next call tries again.
    float (*bounds)[4] = static_cast<float (*)[4]>(realloc(w->static_bounds, sizeof(float[4]) * size_t(rows)));
    if (!bounds) return false;
    w->static_bounds = bounds;
    uint32_t* levels = static_cast<uint32_t*>(realloc(w->static_levels, sizeof(uint32_t) * size_t(rows)));
    if (!levels) return false;
    w->static_levels = levels;
    w->static_bounds_rows = rows;
    return true;
}

// The index without its bounds: it finds no static until the next full
// refresh. Used when the static table outgrew the bounds arrays, whose rows
// no reader may pass.
void DropBounds(Physics2DState* w) {
    free(w->static_bounds);
    free(w->static_levels);
    w->static_bounds = nullptr;
    w->static_levels = nullptr;
    w->static_bounds_rows = 0;
    w->static_level_mask = 0;
    w->static_pending_count = 0;
    w->static_oversized_count = 0;
    w->static_index_dirty = 1;
}

// The index over every static. A build stopped for lack of memory leaves the
// index dirty, so that the next pass builds it again.
void BuildIndex(Physics2DState* w) {
    w->static_index_dirty = !StaticBuild(w, w->static_bounds, w->static_levels, w->static_count);
    // The pending list is emptied even if the build fails, since a dirty index is built again in
    // full.
    w->static_pending_count = 0;
}

// Every static anew: pose, shape, bounds and level; then the index. The
// dirty flag is cleared only by a refresh that completes, so a refresh cut
// short by memory is made again by the next pass.
void FullRefresh(Physics2DState* w, App* app) {
    // With full set, this only clears the tilemaps' dirty marks, because the loop below refreshes
    // every static.
    TilemapStaticsRefresh(w, app, 1);
    // Bounds rows follow static_capacity, with at least one row.
    if (!GrowBoundsRows(w, w->static_capacity > 1 ? w->static_capacity : 1)) {
        w->static_index_dirty = 1;  // the index stays as it was for this pass
        return;
    }
    w->one_way_static_count = 0;
    // The union starts at zero, and the first non-empty static replaces it.
    memset(w->statics_bounds, 0, sizeof w->statics_bounds);
    bool any = false;
    for (int32_t i = 0; i < w->static_count; i++) {
        if (RefreshStatic(w, app, i)) {
            WidenStaticsBounds(w, i, !any);
            any = true;
        }
        w->one_way_static_count += w->static_shapes[i].one_way;
    }
    BuildIndex(w);
}

}  // namespace

void RefreshStatics(Physics2DState* w, App* app) {
    // A rebuilt static table larger than the bounds arrays: no reader may
    // look its rows up in them until the full refresh below grows them.
    if (w->static_bounds && w->static_bounds_rows < w->static_count) DropBounds(w);
    StaticCheckJob job{};
    job.world = w;
    job.app = app;
    // Above 4095 statics the check runs in job pieces of 2048. Otherwise it runs on the calling
    // thread.
    if (w->static_count > 4095)
        Job_Complete(app, Job_ParallelFor(app, StaticCheck_Run, &job, w->static_count, 2048, 0));
    else if (w->static_count > 0)
        StaticCheck_Run(&job, 0, w->static_count, 0);
    // A structural change clears lists_built and returns without refreshing any static.
    if (job.structural.load()) {
        w->lists_built = 0;
        return;
    }
    if (job.changed.load()) {
        // The version is raised here only when statics_changed was not already set.
        if (!w->statics_changed) w->statics_version++;
        w->statics_changed = 0;
        return FullRefresh(w, app);
    }
    w->statics_changed = 0;
    if (w->static_index_dirty) return FullRefresh(w, app);
    // Tilemap pieces are refreshed one by one; the index is rebuilt only once
    // many of them wait in the pending list.
    if (!w->static_bounds || !TilemapStaticsRefresh(w, app, 0)) return;
    w->statics_version++;
    w->one_way_static_count = 0;
    for (int32_t i = 0; i < w->static_count; i++) w->one_way_static_count += w->static_shapes[i].one_way;
    // The index is rebuilt once the pending statics exceed 1/32 of the statics plus 256. For 10000
    // statics that is more than 568.
    if (w->static_pending_count > w->static_count / 32 + 256) BuildIndex(w);
}

int TilemapStaticsRefresh(Physics2DState* w, App* app, int full) {
    if (!w) return 0;
    bool refreshed = false;
    for (int32_t r = 0; r < w->tilemap_geometry_count; r++) {
        TilemapGeometry2D& g = w->tilemap_geometry[r];
        for (int32_t d = 0; d < g.dirty_count; d++) {
            const int32_t k = g.dirty_slots[d];
            // A dirty mark is cleared only when its slot index is in range.
            if (k >= 0 && k < g.slot_count) g.slot_dirty[k] = 0;
            if (full || g.static_base < 0 || !w->static_bounds) continue;
            // The static row is static_base + k, computed in 64 bits and range checked.
            const int64_t s = int64_t(g.static_base) + k;
            if (s < 0 || s >= w->static_count) continue;
            const PhysicsShape2D& shape = w->static_shapes[s];
            // The row is refreshed only if it is still this tilemap's piece k.
            if (shape.collider_kind != COLLIDER_TILEMAP || shape.source_id != g.id || shape.piece != k) continue;
            if (RefreshStatic(w, app, int32_t(s))) {
                WidenStaticsBounds(w, int32_t(s), false);
                // The union only widens here. If the pending list cannot grow, the row is
                // refreshed but not queued.
                if (GrowPending(w)) w->static_pending[w->static_pending_count++] = int32_t(s);
            }
            // refreshed is set even when the piece's shape became none.
            refreshed = true;
        }
        g.dirty_count = 0;
    }
    return refreshed;
}
