// Particle collision against the 2D physics shapes (or up to eight planes):
// the earliest contact along each particle's path of the step, the bounce and
// dampening response, collision events, forces on the bodies hit, collision
// and death sub-emitter events, and the lifetime loss. Shapes come from one
// gather per step (bucketed in a grid when there are many) or from a cache of
// static shapes by voxel.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particles/interact/interact_math.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

// The grid is built only when more than this many shapes are gathered; fewer are tested in a plain
// loop.
const int32_t kGridFrom = 16;
const int32_t kGridMaxCells = 256;
// Both voxel table sizes must be powers of two, because VoxelHash and the probing mask with
// capacity - 1.
const int32_t kVoxelTableFirst = 1024;
const int32_t kVoxelTableMax = 65536;

struct Hit {
    // Fraction of the step's path where contact happens, 0..1; the initial 2 means no hit yet, and
    // 0 marks a particle already overlapping.
    float t;
    float normal[3];
    // Positive only for an overlap at the start: how far the particle must be pushed out along the
    // normal.
    float depth;
    const ShapeSnapshot2D* shape;  // null for a plane
    Entity collider;
};

bool Overlaps(const float a[4], const float b[4]) {
    // Boxes are {min x, min y, max x, max y}; touching edges count as overlapping.
    return a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];
}

// The swept or overlap test of one shape against the path a -> a + m of a
// particle of radius r; replaces the hit when this one is strictly earlier.
void TestShape(const ShapeSnapshot2D* s, const float a[2], const float m[2], float r, Hit* hit) {
    // The particle is treated as a point against the shape grown by both radii.
    const float R = r + s->radius;
    float n[2];
    const float d = CoreDistance(s, a, n);
    if (R > d) {
        // An overlap already recorded at t = 0 wins, and one-way shapes ignore particles that
        // start inside them, so they can pass through.
        if (hit->t <= 0.0f || s->one_way) return;
        hit->t = 0.0f;
        hit->normal[0] = n[0];
        hit->normal[1] = n[1];
        hit->normal[2] = 0.0f;
        hit->depth = R - d;
        hit->shape = s;
        hit->collider = s->entity;
        return;
    }
    // At most eight points are used; one point is a circle (only the vertex test below runs), two
    // points give a capsule whose edge is tried in both directions.
    const int32_t count = s->count < 8 ? s->count : 8;
    if (count <= 0) return;
    float best = 2.0f, bn[2] = {0.0f, 1.0f};
    if (count >= 2) {
        for (int32_t i = 0; i < count; i++) {
            const float* p = s->points[i];
            const float* q = s->points[i + 1 < count ? i + 1 : 0];
            const float e[2] = {q[0] - p[0], q[1] - p[1]};
            const float len2 = e[0] * e[0] + e[1] * e[1];
            if (len2 <= 1e-18f) continue;
            const float len = sqrtf(len2);
            // The edge normal (e.y, -e.x) / len; only edges the motion heads into (mn < 0) are
            // tried, and delta is the start's distance from the edge moved out by R.
            const float en[2] = {e[1] / len, -e[0] / len};
            const float mn = m[0] * en[0] + m[1] * en[1];
            if (!(mn < 0.0f)) continue;
            const float base[2] = {p[0] + en[0] * R, p[1] + en[1] * R};
            const float delta = (a[0] - base[0]) * en[0] + (a[1] - base[1]) * en[1];
            if (!(delta >= 0.0f)) continue;
            // Time to reach the moved edge: delta = 0.5 with mn = -2 gives t = 0.25; along then
            // rejects contacts past the edge's ends.
            const float t = -delta / mn;
            if (!(t <= 1.0f) || !(t < best)) continue;
            const float along = ((a[0] + m[0] * t - base[0]) * e[0] + (a[1] + m[1] * t - base[1]) * e[1]) / len2;
            if (along < 0.0f || along > 1.0f) continue;
            best = t;
            bn[0] = en[0];
            bn[1] = en[1];
        }
    }
    const float mm = m[0] * m[0] + m[1] * m[1];
    if (mm > 1e-18f) {
        for (int32_t i = 0; i < count; i++) {
            const float w[2] = {a[0] - s->points[i][0], a[1] - s->points[i][1]};
            // Solves |w + m t| = R for each vertex; c >= 0 requires the start outside the circle
            // and beta < 0 requires moving toward it.
            const float c = w[0] * w[0] + w[1] * w[1] - R * R;
            const float beta = m[0] * w[0] + m[1] * w[1];
            if (!(c >= 0.0f) || !(beta < 0.0f)) continue;
            const float disc = beta * beta - c * mm;
            if (!(disc >= 0.0f)) continue;
            // The smaller root is the first touch: w = (3, 0), m = (-4, 0), R = 1 give beta = -12,
            // c = 8, disc = 16, t = (12 - 4) / 16 = 0.5.
            const float t = (-beta - sqrtf(disc)) / mm;
            if (!(t >= 0.0f && t <= 1.0f) || !(t < best)) continue;
            const float h[2] = {w[0] + m[0] * t, w[1] + m[1] * t};
            // At the moment of contact |h| equals R, so dividing by R normalizes; for a near-zero
            // radius the measured length is used instead.
            const float hl = R > 1e-9f ? R : sqrtf(h[0] * h[0] + h[1] * h[1]);
            if (!(hl > 1e-12f)) continue;
            best = t;
            bn[0] = h[0] / hl;
            bn[1] = h[1] / hl;
        }
    }
    // Only a strictly earlier contact than the current best replaces it, so on a tie the shape
    // tested first keeps the hit.
    if (!(best <= 1.0f) || !(best < hit->t)) return;
    // One-way shapes accept a hit only when its normal leans toward their up direction past the
    // threshold.
    if (s->one_way && !(bn[0] * s->one_way_up[0] + bn[1] * s->one_way_up[1] > s->one_way_threshold)) return;
    hit->t = best;
    hit->normal[0] = bn[0];
    hit->normal[1] = bn[1];
    hit->normal[2] = 0.0f;
    hit->depth = 0.0f;
    hit->shape = s;
    hit->collider = s->entity;
}

void TestPlanes(const ParticleSim* sim, const float a[3], const float b[3], float r, Hit* hit) {
    for (int32_t k = 0; k < sim->plane_count; k++) {
        const float* p = sim->plane_positions[k];
        const float* n = sim->plane_normals[k];
        const float d0 = (a[0] - p[0]) * n[0] + (a[1] - p[1]) * n[1] + (a[2] - p[2]) * n[2];
        const float d1 = (b[0] - p[0]) * n[0] + (b[1] - p[1]) * n[1] + (b[2] - p[2]) * n[2];
        // d0 is the start's signed distance; starts behind a plane, or NaN, are skipped.
        if (!(d0 >= 0.0f)) continue;
        float t, depth;
        if (r > d0) {
            // Starting within r counts only while moving deeper (d1 < d0), and then at t = 0 with
            // the overlap as depth.
            if (d0 <= d1) continue;
            t = 0.0f;
            depth = r - d0;
        } else if (r > d1) {
            // Crossing time of the radius: d0 = 3, d1 = -1, r = 1 give t = (3 - 1) / 4 = 0.5.
            t = (d0 - r) / (d0 - d1);
            depth = 0.0f;
        } else {
            continue;
        }
        if (!(t < hit->t)) continue;
        hit->t = t;
        memcpy(hit->normal, n, sizeof hit->normal);
        hit->depth = depth;
        hit->shape = nullptr;
        hit->collider = sim->plane_entities[k];
    }
}

// The step's stamp: a shape seen by several grid cells is tested once per pass.
int32_t NextStamp(ParticleSim* sim) {
    // The counter wraps through unsigned arithmetic; on wrapping to 0 every stamp is zeroed and
    // counting restarts at 1, so an old stamp never equals a new one and 0 is never handed out.
    sim->stamp_counter = int32_t(uint32_t(sim->stamp_counter) + 1u);
    if (sim->stamp_counter == 0) {
        if (sim->shape_stamps) memset(sim->shape_stamps, 0, sizeof(int32_t) * size_t(sim->collision_shape_capacity));
        sim->stamp_counter = 1;
    }
    return sim->stamp_counter;
}

int32_t CellOf(float v, int32_t cells) {
    // Clamps into [0, cells - 1]; negatives and NaN go to cell 0.
    if (!(v >= 0.0f)) return 0;
    if (v >= float(cells - 1)) return cells - 1;
    return int32_t(v);
}

// Buckets the gathered shapes in a grid over the box; no grid when an array
// cannot grow.
void BuildGrid(ParticleSim* sim, const float box[4]) {
    // Cleared first so that any early return below leaves the step without a grid and Candidates
    // falls back to the plain loop.
    sim->grid_cols = 0;
    const int32_t n = sim->collision_shape_count;
    if (n <= kGridFrom) return;
    const float w = box[2] - box[0], h = box[3] - box[1];
    // Cells about twice the mean spacing of shapes: a 100 x 100 box with 100 shapes gives spacing
    // 20, so fc = 5 and 6 columns.
    const float spacing = 2.0f * sqrtf(fmaxf(w * h, 1e-6f) / float(n));
    const float fc = fminf(w / spacing, float(kGridMaxCells)), fr = fminf(h / spacing, float(kGridMaxCells));
    if (!(fc >= 0.0f) || !(fr >= 0.0f)) return;
    const int32_t cols = int32_t(fc) + 1 < kGridMaxCells ? int32_t(fc) + 1 : kGridMaxCells;
    const int32_t rows = int32_t(fr) + 1 < kGridMaxCells ? int32_t(fr) + 1 : kGridMaxCells;
    const int32_t cells = cols * rows;
    void* start = sim->grid_cell_start;
    void* fill = sim->grid_fill;
    const int ok = GrowOwned(&start, &sim->grid_cell_start_capacity, cells + 1, sizeof(int32_t), 64);
    // Stored before checking the second grow, so the pointer GrowOwned handed back is kept either
    // way.
    sim->grid_cell_start = static_cast<int32_t*>(start);
    if (!ok || !GrowOwned(&fill, &sim->grid_fill_capacity, cells, sizeof(int32_t), 64)) return;
    sim->grid_fill = static_cast<int32_t*>(fill);
    const float inv[2] = {float(cols) / fmaxf(w, 1e-6f), float(rows) / fmaxf(h, 1e-6f)};
    int32_t* count = sim->grid_fill;
    memset(count, 0, sizeof(int32_t) * size_t(cells));
    int64_t total = 0;
    auto range = [&](const ShapeSnapshot2D& s, int32_t out[4]) {
        out[0] = CellOf((s.bounds[0] - box[0]) * inv[0], cols);
        out[1] = CellOf((s.bounds[1] - box[1]) * inv[1], rows);
        out[2] = CellOf((s.bounds[2] - box[0]) * inv[0], cols);
        out[3] = CellOf((s.bounds[3] - box[1]) * inv[1], rows);
    };
    // Counting sort: this pass counts entries per cell, the prefix sums below turn counts into
    // start offsets, and count then serves as each cell's write cursor.
    for (int32_t k = 0; k < n; k++) {
        int32_t c[4];
        range(sim->collision_shapes[k], c);
        for (int32_t y = c[1]; y <= c[3]; y++)
            for (int32_t x = c[0]; x <= c[2]; x++) count[y * cols + x]++;
        total += int64_t(c[2] - c[0] + 1) * (c[3] - c[1] + 1);
    }
    // A shape spanning many cells adds one item per cell; totals past int32 leave the step without
    // a grid.
    if (total > INT32_MAX) return;
    void* items = sim->grid_items;
    if (!GrowOwned(&items, &sim->grid_items_capacity, int32_t(total > 0 ? total : 1), sizeof(int32_t), 64)) return;
    sim->grid_items = static_cast<int32_t*>(items);
    int32_t run = 0;
    for (int32_t c = 0; c < cells; c++) {
        sim->grid_cell_start[c] = run;
        run += count[c];
        count[c] = sim->grid_cell_start[c];
    }
    sim->grid_cell_start[cells] = run;
    for (int32_t k = 0; k < n; k++) {
        int32_t c[4];
        range(sim->collision_shapes[k], c);
        for (int32_t y = c[1]; y <= c[3]; y++)
            for (int32_t x = c[0]; x <= c[2]; x++) sim->grid_items[count[y * cols + x]++] = k;
    }
    memcpy(sim->grid_bounds, box, sizeof sim->grid_bounds);
    sim->grid_inv_cell[0] = inv[0];
    sim->grid_inv_cell[1] = inv[1];
    sim->grid_cols = cols;
    sim->grid_rows = rows;
}

// Gathers every shape the particles' paths of this step may touch; 0 when
// there is none or the arrays cannot hold them.
int GatherStepShapes(const ParticleSystem* ps, ParticleSim* sim, const float box[4]) {
    const int32_t limit = ps->collision_max_shapes > 1 ? ps->collision_max_shapes : 1;
    const int dynamic = ps->collision_enable_dynamic ? 1 : 0;
    int32_t found = Physics2D_GatherShapes(sim->app, box, ps->collision_collides_with, dynamic, sim->collision_shapes,
                                           sim->collision_shape_capacity);
    // The first gather can report more shapes than the array it was given; the count is capped by
    // the system's limit, then the arrays grow and the gather repeats to fill them.
    if (found > limit) found = limit;
    if (found > sim->collision_shape_capacity) {
        void* shapes = realloc(sim->collision_shapes, sizeof(ShapeSnapshot2D) * size_t(found));
        if (!shapes) return 0;
        sim->collision_shapes = static_cast<ShapeSnapshot2D*>(shapes);
        void* stamps = realloc(sim->shape_stamps, sizeof(int32_t) * size_t(found));
        if (!stamps) return 0;
        sim->shape_stamps = static_cast<int32_t*>(stamps);
        // New stamp slots start at 0, which NextStamp never returns.
        memset(sim->shape_stamps, 0, sizeof(int32_t) * size_t(found));
        sim->collision_shape_capacity = found;
        Physics2D_GatherShapes(sim->app, box, ps->collision_collides_with, dynamic, sim->collision_shapes, found);
    }
    sim->collision_shape_count = found;
    if (found <= 0) return 0;
    BuildGrid(sim, box);
    return 1;
}

uint32_t VoxelHash(int32_t x, int32_t y, int32_t capacity) {
    // The mask requires capacity to be a power of two.
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & uint32_t(capacity - 1);
}

void ClearVoxels(ParticleSim* sim) {
    if (sim->voxel_table) memset(sim->voxel_table, 0, sizeof(VoxelEntry) * size_t(sim->voxel_capacity));
    sim->voxel_count = 0;
    sim->voxel_shape_count = 0;
}

VoxelEntry* FindVoxel(ParticleSim* sim, int32_t x, int32_t y) {
    if (!sim->voxel_table) return nullptr;
    uint32_t h = VoxelHash(x, y, sim->voxel_capacity);
    // Linear probing: an unused slot ends the search, and the probe count bounds the loop even on
    // a full table.
    for (int32_t probe = 0; probe < sim->voxel_capacity; probe++) {
        VoxelEntry* e = &sim->voxel_table[h];
        if (!e->used) return nullptr;
        if (e->x == x && e->y == y) return e;
        h = (h + 1) & uint32_t(sim->voxel_capacity - 1);
    }
    return nullptr;
}

void InsertVoxel(VoxelEntry* table, int32_t capacity, const VoxelEntry& entry) {
    uint32_t h = VoxelHash(entry.x, entry.y, capacity);
    while (table[h].used) h = (h + 1) & uint32_t(capacity - 1);
    table[h] = entry;
}

// Room for one more voxel: the table is made, doubled and rehashed, or at
// its largest size cleared. 0 when memory runs out.
int VoxelRoom(ParticleSim* sim) {
    if (!sim->voxel_table) {
        sim->voxel_table = static_cast<VoxelEntry*>(calloc(size_t(kVoxelTableFirst), sizeof(VoxelEntry)));
        if (!sim->voxel_table) return 0;
        sim->voxel_capacity = kVoxelTableFirst;
        sim->voxel_count = 0;
    }
    // Keeps the load below one half before each insert.
    if (sim->voxel_count * 2 < sim->voxel_capacity) return 1;
    if (sim->voxel_capacity >= kVoxelTableMax) {
        // At the largest size the whole cache is dropped, which also resets the shape count so the
        // voxel shape array is refilled from the start.
        ClearVoxels(sim);
        return 1;
    }
    const int32_t grown = sim->voxel_capacity * 2;
    VoxelEntry* table = static_cast<VoxelEntry*>(calloc(size_t(grown), sizeof(VoxelEntry)));
    if (!table) return 0;
    for (int32_t k = 0; k < sim->voxel_capacity; k++)
        if (sim->voxel_table[k].used) InsertVoxel(table, grown, sim->voxel_table[k]);
    free(sim->voxel_table);
    sim->voxel_table = table;
    sim->voxel_capacity = grown;
    return 1;
}

// The cached static shapes of one voxel, filling it when the step's budget
// allows; null when the voxel is skipped.
const VoxelEntry* VoxelShapes(const ParticleSystem* ps, ParticleSim* sim, int32_t x, int32_t y, float edge,
                              int32_t* budget) {
    if (const VoxelEntry* e = FindVoxel(sim, x, y)) return e;
    // The budget caps how many new voxels are gathered per step; voxels past it are skipped for
    // this step.
    if (*budget <= 0 || !VoxelRoom(sim)) return nullptr;
    (*budget)--;
    const float box[4] = {float(x) * edge, float(y) * edge, float(x + 1) * edge, float(y + 1) * edge};
    const int32_t limit = ps->collision_max_shapes > 1 ? ps->collision_max_shapes : 1;
    // Only static shapes (dynamic 0) are cached; this first call only counts, the second fills the
    // grown array.
    int32_t n = Physics2D_GatherShapes(sim->app, box, ps->collision_collides_with, 0, nullptr, 0);
    if (n > limit) n = limit;
    if (n < 0) n = 0;
    if (int64_t(sim->voxel_shape_count) + n > INT32_MAX) return nullptr;
    void* shapes = sim->voxel_shapes;
    if (!GrowOwned(&shapes, &sim->voxel_shape_capacity, sim->voxel_shape_count + n, sizeof(ShapeSnapshot2D), 256))
        return nullptr;
    sim->voxel_shapes = static_cast<ShapeSnapshot2D*>(shapes);
    if (n > 0)
        Physics2D_GatherShapes(sim->app, box, ps->collision_collides_with, 0, sim->voxel_shapes + sim->voxel_shape_count,
                               n);
    const VoxelEntry entry{x, y, sim->voxel_shape_count, n, 1};
    sim->voxel_shape_count += n;
    InsertVoxel(sim->voxel_table, sim->voxel_capacity, entry);
    sim->voxel_count++;
    // Looked up again to return a pointer into the table where the entry landed.
    return FindVoxel(sim, x, y);
}

int32_t VoxelIndex(float v, float edge) {
    // Floor division in double, clamped to about ±2^30 so x + 1 and span arithmetic cannot
    // overflow int32.
    const double c = floor(double(v) / double(edge));
    if (c < -1073741824.0) return -1073741824;
    if (c > 1073741823.0) return 1073741823;
    return int32_t(c);
}

void Candidates(const ParticleSystem* ps, ParticleSim* sim, const float seg[4], const float a[2], const float m[2],
                float r, int32_t* budget, Hit* hit) {
    // Quality 0 uses the shapes gathered for the step; higher qualities read the voxel cache of
    // static shapes.
    if (ps->collision_quality == 0) {
        if (sim->grid_cols > 0) {
            // A fresh stamp per query, so a shape listed in several of the cells covered is tested
            // once.
            const int32_t stamp = NextStamp(sim);
            const int32_t x0 = CellOf((seg[0] - sim->grid_bounds[0]) * sim->grid_inv_cell[0], sim->grid_cols);
            const int32_t y0 = CellOf((seg[1] - sim->grid_bounds[1]) * sim->grid_inv_cell[1], sim->grid_rows);
            const int32_t x1 = CellOf((seg[2] - sim->grid_bounds[0]) * sim->grid_inv_cell[0], sim->grid_cols);
            const int32_t y1 = CellOf((seg[3] - sim->grid_bounds[1]) * sim->grid_inv_cell[1], sim->grid_rows);
            for (int32_t y = y0; y <= y1; y++)
                for (int32_t x = x0; x <= x1; x++) {
                    const int32_t cell = y * sim->grid_cols + x;
                    for (int32_t k = sim->grid_cell_start[cell]; k < sim->grid_cell_start[cell + 1]; k++) {
                        const int32_t s = sim->grid_items[k];
                        if (sim->shape_stamps[s] == stamp) continue;
                        sim->shape_stamps[s] = stamp;
                        if (Overlaps(sim->collision_shapes[s].bounds, seg))
                            TestShape(&sim->collision_shapes[s], a, m, r, hit);
                    }
                }
        } else {
            for (int32_t s = 0; s < sim->collision_shape_count; s++)
                if (Overlaps(sim->collision_shapes[s].bounds, seg)) TestShape(&sim->collision_shapes[s], a, m, r, hit);
        }
        return;
    }
    // Non-finite boxes would make voxel ranges meaningless, so they test nothing.
    if (!std::isfinite(seg[0]) || !std::isfinite(seg[1]) || !std::isfinite(seg[2]) || !std::isfinite(seg[3])) return;
    const float edge = fmaxf(ps->collision_voxel_size, 0.01f);
    const int32_t x0 = VoxelIndex(seg[0], edge), y0 = VoxelIndex(seg[1], edge);
    int32_t x1 = VoxelIndex(seg[2], edge), y1 = VoxelIndex(seg[3], edge);
    // Spans over 64 voxels are trimmed to at most 8 x 8 from the low corner: 10 x 10 becomes 8 x
    // 8, while 10 x 3 = 30 stays.
    if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > 64) {
        if (x1 > x0 + 7) x1 = x0 + 7;
        if (y1 > y0 + 7) y1 = y0 + 7;
    }
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            const VoxelEntry* e = VoxelShapes(ps, sim, x, y, edge, budget);
            if (!e) continue;
            for (int32_t k = e->first; k < e->first + e->count; k++)
                if (Overlaps(sim->voxel_shapes[k].bounds, seg)) TestShape(&sim->voxel_shapes[k], a, m, r, hit);
        }
}

void PushEvent(ParticleSim* sim, const ParticleCollisionEvent& e) {
    void* events = sim->collision_events;
    // When the array cannot grow, the event is dropped; PushForce below does the same for forces.
    if (!GrowOwned(&events, &sim->collision_event_capacity, sim->collision_event_count + 1,
                   sizeof(ParticleCollisionEvent), 64))
        return;
    sim->collision_events = static_cast<ParticleCollisionEvent*>(events);
    sim->collision_events[sim->collision_event_count++] = e;
}

void PushForce(ParticleSim* sim, const BodyForce& f) {
    void* forces = sim->body_forces;
    if (!GrowOwned(&forces, &sim->body_force_capacity, sim->body_force_count + 1, sizeof(BodyForce), 64)) return;
    sim->body_forces = static_cast<BodyForce*>(forces);
    sim->body_forces[sim->body_force_count++] = f;
}

}  // namespace

float CoreDistance(const ShapeSnapshot2D* s, const float p[2], float normal[2]) {
    // The normal defaults to +y for the cases where no direction can be found.
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    const int32_t count = s->count < 8 ? s->count : 8;
    // No points gives a distance of 1e15, far enough that no radius reaches it.
    if (count <= 0) return 1e15f;
    if (count == 1) {
        const float d[2] = {p[0] - s->points[0][0], p[1] - s->points[0][1]};
        const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
        if (length > 1e-9f) {
            normal[0] = d[0] / length;
            normal[1] = d[1] / length;
        }
        return length;
    }
    auto closest = [&](const float* a, const float* b, float out[2]) {
        const float e[2] = {b[0] - a[0], b[1] - a[1]};
        const float len2 = e[0] * e[0] + e[1] * e[1];
        // Parameter of the closest point on segment a-b, clamped to the segment; a zero-length
        // edge uses a.
        float u = len2 <= 1e-18f ? 0.0f : ((p[0] - a[0]) * e[0] + (p[1] - a[1]) * e[1]) / len2;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        out[0] = a[0] + e[0] * u;
        out[1] = a[1] + e[1] * u;
    };
    auto towards = [&](const float c[2]) {
        const float d[2] = {p[0] - c[0], p[1] - c[1]};
        const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
        if (length > 1e-9f) {
            normal[0] = d[0] / length;
            normal[1] = d[1] / length;
        }
        return length;
    };
    if (count == 2) {
        float c[2];
        closest(s->points[0], s->points[1], c);
        return towards(c);
    }
    float largest = -1e30f, largest_normal[2] = {0.0f, 1.0f};
    bool outside = false;
    for (int32_t i = 0; i < count; i++) {
        const float* a = s->points[i];
        const float* b = s->points[i + 1 < count ? i + 1 : 0];
        const float e[2] = {b[0] - a[0], b[1] - a[1]};
        const float length = sqrtf(e[0] * e[0] + e[1] * e[1]);
        if (length <= 1e-9f) continue;
        const float n[2] = {e[1] / length, -e[0] / length};
        const float d = (p[0] - a[0]) * n[0] + (p[1] - a[1]) * n[1];
        // The point is inside only when no edge has it on the positive side of its normal (e.y,
        // -e.x).
        if (d > 0.0f) outside = true;
        if (d > largest) {
            largest = d;
            largest_normal[0] = n[0];
            largest_normal[1] = n[1];
        }
    }
    // Inside: the largest signed distance (zero or negative) with that edge's normal, i.e. the
    // shallowest way out; the -1e30 check covers shapes whose edges all have zero length.
    if (!outside && largest > -1e30f) {
        normal[0] = largest_normal[0];
        normal[1] = largest_normal[1];
        return largest;
    }
    // Outside: the true distance to the nearest point on any edge, with the normal pointing from
    // it to p.
    float best = 1e30f, best_point[2] = {p[0], p[1]};
    for (int32_t i = 0; i < count; i++) {
        float c[2];
        closest(s->points[i], s->points[i + 1 < count ? i + 1 : 0], c);
        const float d2 = (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]);
        if (d2 < best) {
            best = d2;
            best_point[0] = c[0];
            best_point[1] = c[1];
        }
    }
    return towards(best_point);
}

void CollisionPass(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    // Outputs of the previous step are cleared before any early return, so a skipped step reports
    // no events or forces.
    sim->collision_event_count = 0;
    sim->body_force_count = 0;
    sim->collision_flag = 0;
    const int world = ps->collision_type != 0;
    if (sim->count <= 0 || !(dt > 0.0f) || (!world && sim->plane_count <= 0)) return;
    // Quality 2 may fill 8 new voxels per step, other qualities 32.
    int32_t budget = ps->collision_quality == 2 ? 8 : 32;
    sim->collision_shape_count = 0;
    sim->grid_cols = 0;
    const SimFrame frame(sim);
    if (world) {
        const int32_t version = Physics2D_StaticsVersion(sim->app);
        // The cache is dropped when static shapes change, the layer mask changes or the voxel size
        // differs; the negated compare also treats a NaN size as changed.
        if (version != sim->voxel_statics_version || ps->collision_collides_with != sim->voxel_mask ||
            !(ps->collision_voxel_size == sim->voxel_size)) {
            ClearVoxels(sim);
            sim->voxel_statics_version = version;
            sim->voxel_mask = ps->collision_collides_with;
            sim->voxel_size = ps->collision_voxel_size;
        }
        if (ps->collision_quality == 0) {
            // One box around every particle's path, grown by its radius, bounds the single gather
            // of the step.
            float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
            for (int32_t j = 0; j < sim->count; j++) {
                const int32_t i = RingSlot(sim, j);
                const float r = ParticleRadius(sim, i, ps->collision_radius_scale);
                float a[3], b[3];
                frame.PointToWorld(sim->previous_position[i], a);
                frame.PointToWorld(sim->position[i], b);
                box[0] = fminf(box[0], fminf(a[0], b[0]) - r);
                box[1] = fminf(box[1], fminf(a[1], b[1]) - r);
                box[2] = fmaxf(box[2], fmaxf(a[0], b[0]) + r);
                box[3] = fmaxf(box[3], fmaxf(a[1], b[1]) + r);
            }
            // An empty box, or no shapes gathered, ends the pass with no collisions.
            if (!(box[0] <= box[2]) || !(box[1] <= box[3]) || !GatherStepShapes(ps, sim, box)) return;
        }
    }

    int any_removed = 0;
    for (int32_t j = 0; j < sim->count; j++) {
        const int32_t i = RingSlot(sim, j);
        const float r = ParticleRadius(sim, i, ps->collision_radius_scale);
        const uint32_t seed = sim->seed[i];
        float a[3], b[3], v[3];
        frame.PointToWorld(sim->previous_position[i], a);
        frame.PointToWorld(sim->position[i], b);
        frame.VectorToWorld(sim->velocity_modules_active ? sim->total_velocity[i] : sim->velocity[i], v);
        // Normalized age, capped at 1, drives the curves for bounce, dampen and lifetime loss.
        const float q = fminf(sim->age[i] / sim->lifetime[i], 1.0f);
        float T = dt;
        int32_t hits = 0;
        float final_position[3];
        memcpy(final_position, b, sizeof final_position);
        // Up to two contacts per step: the second pass re-traces the rest of the step from the
        // first contact with the responded velocity.
        for (int pass = 0; pass < 2; pass++) {
            Hit hit{2.0f, {0.0f, 0.0f, 0.0f}, 0.0f, nullptr, 0};
            if (world) {
                const float seg[4] = {fminf(a[0], b[0]) - r, fminf(a[1], b[1]) - r, fmaxf(a[0], b[0]) + r,
                                      fmaxf(a[1], b[1]) + r};
                const float m[2] = {b[0] - a[0], b[1] - a[1]};
                Candidates(ps, sim, seg, a, m, r, &budget, &hit);
            } else {
                TestPlanes(sim, a, b, r, &hit);
            }
            if (!(hit.t <= 1.0f)) break;
            const float* n = hit.normal;
            float P[3];
            for (int c = 0; c < 3; c++) {
                P[c] = a[c] + (b[c] - a[c]) * hit.t;
                if (hit.depth > 0.0f) P[c] += n[c] * hit.depth;
                // The contact point is moved out of any overlap and a further 1e-4 along the
                // normal, so the next pass does not hit the same surface at t = 0.
                P[c] += 1e-4f * n[c];
            }
            // the response, relative to the surface's own motion
            float u[3] = {0.0f, 0.0f, 0.0f};
            if (hit.shape && hit.shape->moving) {
                // A moving shape's surface velocity at P adds the rotation about its center to its
                // linear velocity; the response works relative to it.
                const float w = hit.shape->angular_velocity * 0.017453292f;
                u[0] = hit.shape->velocity[0] - (P[1] - hit.shape->rotation_center[1]) * w;
                u[1] = hit.shape->velocity[1] + (P[0] - hit.shape->rotation_center[0]) * w;
            }
            const float vr[3] = {v[0] - u[0], v[1] - u[1], v[2] - u[2]};
            const float vn = vr[0] * n[0] + vr[1] * n[1] + vr[2] * n[2];
            float v2[3];
            // A particle already separating keeps its velocity.
            if (!(vn < 0.0f)) {
                memcpy(v2, v, sizeof v2);
            } else {
                const float bounce = MM(&ps->collision_bounce, q, seed, 121);
                const float dampen = MM(&ps->collision_dampen, q, seed, 122);
                const float f = dampen < 0.0f ? 1.0f : 1.0f - fminf(dampen, 1.0f);
                // The normal part is reflected by (1 + bounce) and the whole scaled by 1 - dampen
                // (dampen clamped to 1, negative meaning none): vr = (0, -4, 0), n = +y, bounce
                // 0.5, dampen 0.25 give (0, 2, 0) * 0.75 = (0, 1.5, 0).
                for (int c = 0; c < 3; c++) v2[c] = (vr[c] - n[c] * (1.0f + bounce) * vn) * f + u[c];
            }
            // Bit 2 of the mask flags that the system has collision sub-emitters; only the first
            // eight slots are checked.
            if (sim->sub_type_mask & 2) {
                const int32_t slots = ps->sub_count < 8 ? ps->sub_count : 8;
                for (int32_t s = 0; s < slots; s++)
                    if (ps->subs[s].type == PARTICLE_SUB_COLLISION && sim->sub_systems[s])
                        SubPush(sim, s, -1, P, P, v2, i);
            }
            if (ps->collision_send_messages) {
                ParticleCollisionEvent e;
                memcpy(e.position, P, sizeof e.position);
                memcpy(e.normal, n, sizeof e.normal);
                // The event carries the velocity before the response.
                memcpy(e.velocity, v, sizeof e.velocity);
                e.collider = hit.collider;
                PushEvent(sim, e);
            }
            const float F = ps->collision_collider_force;
            if (F > 0.0f && hit.shape && vn < 0.0f && Entity_IsAlive(sim->app, hit.shape->body)) {
                const float speed = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                float magnitude = F;
                // Options multiply the force: by how head-on the hit is (-vn / speed), by speed,
                // and by the particle's size relative to the radius scale.
                if (ps->collision_force_by_angle) magnitude *= speed <= 1e-9f ? 0.0f : -vn / speed;
                if (ps->collision_force_by_speed) magnitude *= speed;
                if (ps->collision_force_by_size) magnitude *= 2.0f * r / fmaxf(ps->collision_radius_scale, 1e-6f);
                const BodyForce force{hit.shape->body, {-n[0] * magnitude, -n[1] * magnitude}, {P[0], P[1]}};
                PushForce(sim, force);
            }
            hits++;
            memcpy(v, v2, sizeof v);
            memcpy(final_position, P, sizeof final_position);
            if (pass == 0) {
                // The time left after the contact: a hit at t = 0.25 of a 0.02 step leaves 0.015
                // to travel from P along the new velocity.
                T = (1.0f - hit.t) * T;
                memcpy(a, P, sizeof a);
                for (int c = 0; c < 3; c++) b[c] = P[c] + v[c] * T;
                // If the second pass finds nothing the particle ends at this retraced end point;
                // if it hits, final_position becomes that contact point.
                memcpy(final_position, b, sizeof final_position);
            }
        }
        if (hits == 0) continue;
        const float loss = MM(&ps->collision_lifetime_loss, q, seed, 123);
        // Each hit costs a share of the lifetime, so two hits cost twice the loss.
        if (loss > 0.0f) sim->age[i] += loss * sim->lifetime[i] * float(hits);
        const float speed = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (sim->age[i] >= sim->lifetime[i] || speed < ps->collision_min_kill_speed ||
            speed > ps->collision_max_kill_speed) {
            // Only marked here; removal is done once after the loop so ring slots stay put while
            // iterating.
            sim->removal_mark[i] = 1;
            any_removed = 1;
            PushDeathEvents(ps, sim, i, final_position, v);
            continue;
        }
        frame.PointToSim(final_position, sim->position[i]);
        float vs[3];
        frame.VectorToSim(v, vs);
        if (sim->velocity_modules_active) {
            const float s = sim->speed_factor[i];
            // With velocity modules on, the change to the total velocity is carried back into the
            // base velocity divided by the speed factor; a zero factor leaves the base velocity
            // untouched.
            if (s != 0.0f)
                for (int c = 0; c < 3; c++) sim->velocity[i][c] += (vs[c] - sim->total_velocity[i][c]) / s;
            memcpy(sim->total_velocity[i], vs, sizeof vs);
        } else {
            memcpy(sim->velocity[i], vs, sizeof vs);
        }
    }
    if (any_removed) CompactDead(sim);
    // Set when this step produced any collision event.
    sim->collision_flag = uint8_t(sim->collision_event_count > 0);
}

void FreeInteractScratch(ParticleSim* sim) {
    // Releases each buffer the collision code grows, plus trigger lists and attraction and
    // external buffers; pointers and capacities are left as they were.
    free(sim->collision_shapes);
    free(sim->shape_stamps);
    free(sim->grid_cell_start);
    free(sim->grid_items);
    free(sim->grid_fill);
    free(sim->voxel_table);
    free(sim->voxel_shapes);
    for (int k = 0; k < 4; k++) {
        free(sim->trigger_list[k]);
        free(sim->trigger_list_bits[k]);
    }
    free(sim->attraction_blend);
    free(sim->external_delta);
}
