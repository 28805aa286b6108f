// The mover solve: kinematic movers first, then the others prepared and
// stepped, either each on its own (parallel mode, pairs sharing the gap) or
// in chunks of the world whose four parity classes run one after another
// (ordered mode), so that the result does not depend on the worker count.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/broadphase/mover_grid.h"
#include "physics2d/driver/driver.h"
#include "physics2d/driver/stages.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_internal.h"
#include "physics2d/world/physics_world.h"

namespace {

// This chunk key marks a mover whose fat box is wider or taller than a chunk. BuildChunks puts
// such movers on the serial list.
const uint64_t kTooLarge = ~0ull;

float Length(const float a[2]) { return sqrtf(a[0] * a[0] + a[1] * a[1]); }

// A worker index outside the scratch array falls back to scratch 0, which is the one the serial
// path uses.
QueryScratch2D* ScratchOf(Physics2DState* w, int32_t worker) {
    return &w->worker_scratch[worker >= 0 && worker < w->worker_scratch_count ? worker : 0];
}

// Gives the distance from the shape's position to the far side of its bounding circle, which is
// offset by center. That distance bounds the area a shape can cover while it rotates.
float ShapeReach(const PhysicsShape2D& s) { return Length(s.center) + s.bound_radius; }

// Boxes are laid out as min x, min y, max x, max y. The strict comparisons mean that boxes which
// only touch do not overlap.
bool BoxesOverlap(const float a[4], const float b[4]) {
    return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3];
}

// Maps a coordinate to an unsigned 21-bit cell: floor(centre/size) clamped to [-2^20, 2^20-1],
// then offset by 2^20. For example, centre 250 with size 100 gives cell 2, which becomes 1048578.
// NaN gives 2^20, the same as cell 0. The float clamp keeps infinities inside int64 range before
// conversion.
int32_t ChunkCoordinate(float centre, float size) {
    const float c = centre / size;
    if (std::isnan(c)) return 1 << 20;
    int64_t cell = int64_t(floorf(fminf(fmaxf(c, -1000000.0f), 1000000.0f)));
    if (cell < -(1 << 20)) cell = -(1 << 20);
    if (cell > (1 << 20) - 1) cell = (1 << 20) - 1;
    return int32_t(cell + (1 << 20));
}

// Kinematic movers move by their velocity without collision.
void MoveKinematic(Physics2DState* w) {
    // Each due kinematic mover advances by velocity times its step_time, and its solve flag is
    // then cleared so that prepare and stepping skip it. Each kinematic mover that is solid and
    // actually moved leaves the union of its bounds before and after the move in kinematic_sweeps.
    // The three maxima it also raises later size the push allowance of nearby movers.
    MoverWorld2D& m = w->movers;
    m.sweep_count = 0;
    m.kinematic_max_step = m.kinematic_max_turn = m.kinematic_max_radius = 0.0f;
    for (int32_t k = 0; k < m.solve_count; k++) {
        const int32_t i = m.solve_list[k];
        if (!m.solve[i] || !m.kinematic[i]) continue;
        PhysicsShape2D& s = m.shapes[i];
        Mover2D* mover = MoverRecord(m, i);
        const float dt = m.step_time[i];
        float dp[2] = {mover->velocity[0] * dt, mover->velocity[1] * dt};
        // Non-finite motion, whether from velocity or from dt, leaves the mover in place rather
        // than spreading NaN into its shape.
        if (!std::isfinite(dp[0]) || !std::isfinite(dp[1])) dp[0] = dp[1] = 0.0f;
        float da = mover->angular_velocity * dt;
        if (!std::isfinite(da)) da = 0.0f;
        MoverStepReset(w, mover, s);
        mover->riding = 0;
        float before[4];
        memcpy(before, s.placed->bounds, sizeof before);
        s.position[0] += dp[0], s.position[1] += dp[1];
        s.angle += da;
        BuildShape(&s);
        mover->position[0] = s.position[0], mover->position[1] = s.position[1];
        mover->angle = s.angle;
        MoverAfterStep(w, i);
        m.solve[i] = 0;
        if ((dp[0] == 0.0f && dp[1] == 0.0f && da == 0.0f) || (m.flags[i] & MOVER_NOT_SOLID)) continue;
        m.kinematic_moved[i] = 1;
        if (!GrowArray(&m.kinematic_sweeps, &m.sweep_capacity, m.sweep_count + 1)) continue;
        const float* after = s.placed->bounds;
        float* box = m.kinematic_sweeps[m.sweep_count++];
        box[0] = fminf(before[0], after[0]), box[1] = fminf(before[1], after[1]);
        box[2] = fmaxf(before[2], after[2]), box[3] = fmaxf(before[3], after[3]);
        m.kinematic_max_step = fmaxf(m.kinematic_max_step, Length(dp));
        // Converts degrees to radians, so that multiplying max_turn by a radius gives an arc
        // length.
        m.kinematic_max_turn = fmaxf(m.kinematic_max_turn, fabsf(da) * 0.017453292f);
        m.kinematic_max_radius = fmaxf(m.kinematic_max_radius, ShapeReach(s));
    }
}

struct PrepareJob {
    Physics2DState* world;
    float chunk_size;
};

// For each due mover this computes a reach: speed*dt, plus a quarter of the larger extent, plus
// twice the slop, plus any ride and push allowance. It then grows the placed bounds by that reach
// into the fat box kept in m.bounds. It also updates the mover grid box, raises this worker's
// growth maximum and picks the mover's chunk key.
void PrepareJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const PrepareJob* job = static_cast<const PrepareJob*>(user);
    Physics2DState* w = job->world;
    MoverWorld2D& m = w->movers;
    const float s = w->linear_slop;
    // The worker index is clamped to 0..63 to match the 64 entries of worker_growth.
    float& growth = m.worker_growth[worker < 63 ? (worker > 0 ? worker : 0) : 63];
    for (int32_t k = first; k < end; k++) {
        const int32_t i = m.solve_list[k];
        if (!m.solve[i]) continue;
        const PhysicsShape2D& shape = m.shapes[i];
        Mover2D* mover = MoverRecord(m, i);
        const float dt = m.step_time[i];
        const float* placed = shape.placed->bounds;
        float speed = Length(mover->velocity);
        if (!std::isfinite(speed)) speed = 0.0f;
        // For example, speed 4, dt 0.5, extents 1 and 2 and slop 0.01 give 2 + 0.5 + 0.02 = 2.52.
        float reach = speed * dt + fmaxf(shape.extent[0], shape.extent[1]) * 0.25f + 2.0f * s;
        m.ride_delta[i][0] = m.ride_delta[i][1] = 0.0f;
        m.push_reach[i] = 0.0f;
        if (m.kinematic_count > 0 && dt > 0.0f) {
            float delta[2] = {0.0f, 0.0f};
            const Entity g = mover->ground_entity;
            const uint32_t slot = Entity_SlotOf(g);
            // The ground entity is resolved to a row through the slot index. A ride counts only if
            // that row is a kinematic mover whose entity equals g exactly, generation included.
            const int32_t kr = Entity_GenerationOf(g) != 0 && slot < m.index_size ? m.index[slot] : -1;
            if (mover->riding && kr >= 0 && kr < w->mover_count && m.kinematic[kr] && m.shapes[kr].entity == g) {
                const Mover2D* km = MoverRecord(m, kr);
                const float* offset = m.ride_offset[Entity_SlotOf(shape.entity)];
                float sine, cosine;
                SinCosDeg(km->angle, &sine, &cosine);
                // The ride delta is the rider's target point minus its current position. The
                // target is the kinematic mover's position plus the ride_offset, rotated by the
                // kinematic's angle, where ride_offset is looked up by the rider's own entity
                // slot.
                delta[0] = km->position[0] + cosine * offset[0] - sine * offset[1] - mover->position[0];
                delta[1] = km->position[1] + sine * offset[0] + cosine * offset[1] - mover->position[1];
                if (!std::isfinite(delta[0]) || !std::isfinite(delta[1])) delta[0] = delta[1] = 0.0f;
            }
            m.ride_delta[i][0] = delta[0], m.ride_delta[i][1] = delta[1];
            const float dl = Length(delta);
            float push = 0.0f;
            if (m.sweep_count > 0) {
                // With more than 64 sweeps the mover is treated as near without testing any box,
                // which caps the cost of the test.
                bool near = m.sweep_count > 64;
                const float g2 = reach + dl;
                const float grown[4] = {placed[0] - g2, placed[1] - g2, placed[2] + g2, placed[3] + g2};
                for (int32_t b = 0; b < m.sweep_count && !near; b++) near = BoxesOverlap(grown, m.kinematic_sweeps[b]);
                // The push allowance is the arc that the fastest-turning kinematic could sweep at
                // radius (kinematic max radius + 2 * own reach), plus the largest kinematic step,
                // plus twice the slop. For example, (3 + 2*1) * 0.1 + 0.5 + 0.02 = 1.02.
                if (near)
                    push = (m.kinematic_max_radius + 2.0f * ShapeReach(shape)) * m.kinematic_max_turn +
                           m.kinematic_max_step + 2.0f * s;
            }
            m.push_reach[i] = push;
            reach += push + dl;
        }
        float box[4] = {placed[0], placed[1], placed[2], placed[3]};
        // A rotating mover's box is widened to the ShapeReach circle around its position, which
        // covers the shape in any orientation.
        if (mover->angular_velocity != 0.0f) {
            const float r = ShapeReach(shape);
            box[0] = fminf(box[0], shape.position[0] - r), box[1] = fminf(box[1], shape.position[1] - r);
            box[2] = fmaxf(box[2], shape.position[0] + r), box[3] = fmaxf(box[3], shape.position[1] + r);
        }
        // Parallel mode keeps a copy of the placed shape as it stands before stepping. Points
        // beyond the first four are copied into snapshot_points, so the copy does not refer to the
        // live shape's storage.
        if (m.parallel_now) {
            m.snapshots[i] = *shape.placed;
            if (shape.placed->more && shape.placed->count > 4) {
                memcpy(m.snapshot_points[i], shape.placed->more, sizeof(float) * 2 * size_t(shape.placed->count - 4));
                m.snapshots[i].more = &m.snapshot_points[i][0][0];
            }
            m.rotating[i] = mover->angular_velocity != 0.0f;
        }
        float* fat = m.bounds[i];
        fat[0] = box[0] - reach, fat[1] = box[1] - reach, fat[2] = box[2] + reach, fat[3] = box[3] + reach;
        if (m.grid_built && m.slots[i] < uint32_t(w->mover_grid.count))
            memcpy(w->mover_grid.boxes[m.slots[i]], fat, sizeof(float) * 4);
        // Growth is the largest per-side difference between the fat and placed bounds. MoverSolve
        // turns the largest growth seen into w->mover_margin.
        for (int c = 0; c < 4; c++) {
            const float grow = fabsf(fat[c] - placed[c]);
            if (grow > growth) growth = grow;
        }
        uint64_t key = kTooLarge;
        const float cs = job->chunk_size;
        // Only a fat box no larger than a chunk in both directions gets a key, and that key comes
        // from the box's centre.
        if (fmaxf(fat[2] - fat[0], fat[3] - fat[1]) <= cs)
            key = MoverChunkKey((fat[0] + fat[2]) * 0.5f, (fat[1] + fat[3]) * 0.5f, cs);
        m.chunk_key[i] = key;
    }
}

// Steps the movers at serial positions [first, end), each one independently, using the worker's
// own scratch.
void ParallelJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    Physics2DState* w = static_cast<Physics2DState*>(user);
    QueryScratch2D* sc = ScratchOf(w, worker);
    for (int32_t k = first; k < end; k++) {
        const int32_t i = w->movers.serial[k];
        StepMover(w, sc, i);
        MoverAfterStep(w, i);
    }
}

struct ChunkJob {
    Physics2DState* world;
    const uint32_t (*chunks)[2];
};

// Each item is one chunk, given as its first position and count in the sorted chunk_movers. A
// chunk's movers are stepped one after another within a single call.
void ChunkJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const ChunkJob* job = static_cast<const ChunkJob*>(user);
    Physics2DState* w = job->world;
    QueryScratch2D* sc = ScratchOf(w, worker);
    for (int32_t c = first; c < end; c++) {
        const uint32_t from = job->chunks[c][0], count = job->chunks[c][1];
        for (uint32_t k = from; k < from + count; k++) {
            const int32_t i = int32_t(w->movers.chunk_movers[k]);
            StepMover(w, sc, i);
            MoverAfterStep(w, i);
        }
    }
}

// Ordered mode: the movers grouped into chunks by key; 0 when a chunk list cannot grow.
bool BuildChunks(Physics2DState* w, const int32_t* order, int32_t count) {
    // Unkeyed movers go to the serial list in the given order. Keyed movers are radix-sorted by
    // key, and each run of equal keys becomes one chunk. If a chunk list fails to grow, the counts
    // stay partly filled, and MoverSolve then steps nothing.
    MoverWorld2D& m = w->movers;
    int32_t keyed = 0;
    for (int32_t k = 0; k < count; k++) {
        const int32_t i = order[k];
        if (m.chunk_key[i] == kTooLarge) {
            m.serial[m.serial_count++] = i;
        } else {
            m.chunk_keys[keyed] = m.chunk_key[i];
            m.chunk_movers[keyed++] = uint32_t(i);
        }
    }
    if (keyed >= 2)
        RadixSortKeys(m.chunk_keys, m.chunk_movers, m.chunk_sort_keys, m.chunk_sort_movers, w->mover_grid.histogram,
                      keyed);
    for (int32_t k = 0; k < keyed;) {
        int32_t end = k + 1;
        while (end < keyed && m.chunk_keys[end] == m.chunk_keys[k]) end++;
        const uint64_t key = m.chunk_keys[k];
        // The class is taken from the parity of the x cell (bit 0) and of the y cell (bit 21). For
        // example, an even x with an odd y gives class 2. Two chunks in the same class match in
        // both parities, so they are never side or corner neighbours.
        const int cls = int(((key >> 21) & 1u) * 2u + (key & 1u));
        if (!GrowArray(&m.chunks[cls], &m.chunk_list_capacity[cls], m.chunk_count[cls] + 1)) return false;
        m.chunks[cls][m.chunk_count[cls]][0] = uint32_t(k);
        m.chunks[cls][m.chunk_count[cls]++][1] = uint32_t(end - k);
        k = end;
    }
    return true;
}

// The two arrays grow separately. The recorded capacity is the smaller of the two sizes reached,
// so capacity never claims room that one of the arrays lacks.
bool ReserveSnapshots(MoverWorld2D* m, int32_t n) {
    if (m->snapshot_capacity >= n) return true;
    int32_t a = m->snapshot_capacity, b = m->snapshot_capacity;
    const bool ok = GrowArray(&m->snapshots, &a, n) && GrowArray(&m->snapshot_points, &b, n);
    m->snapshot_capacity = a < b ? a : b;
    return ok;
}

}  // namespace

// Puts the x cell in bits 0-20 and the y cell in bits 21-41.
uint64_t MoverChunkKey(float x, float y, float cs) {
    return uint64_t(ChunkCoordinate(x, cs)) | uint64_t(ChunkCoordinate(y, cs)) << 21;
}

// Copies the stepped mover's result into its pose row for the write-back. It also returns
// m.bounds[i] from the fat box to the placed bounds, marks the row dirty and zeroes step_time so
// that the time is counted as spent.
void MoverAfterStep(Physics2DState* w, int32_t i) {
    MoverWorld2D& m = w->movers;
    const Mover2D* mover = MoverRecord(m, i);
    MoverPose2D& pose = m.poses[i];
    memcpy(pose.previous_position, mover->previous_position, sizeof pose.previous_position);
    memcpy(pose.position, mover->position, sizeof pose.position);
    pose.previous_angle = mover->previous_angle;
    pose.angle = mover->angle;
    pose.tick_stamp = uint32_t(mover->step_tick);
    memcpy(m.bounds[i], m.shapes[i].placed->bounds, sizeof(float) * 4);
    m.dirty[i] = 1;
    m.step_time[i] = 0.0f;
}

// The order of steps is: buffers, then kinematic moves (so their sweeps exist before prepare reads
// them), then grid sync, prepare, margin, scheduling and stepping. Finally every due flag and all
// per-solve state are reset.
void MoverSolve(Physics2DState* w, App* app) {
    MoverWorld2D& m = w->movers;
    if (w->mover_count <= 0 || m.solve_count <= 0 || !PrepareBuffers(w, app)) return;
    // Parallel mode is used when mover_contacts is 1. Otherwise the ordered chunk mode is used.
    const bool parallel = w->mover_contacts == 1;
    if (parallel && !ReserveSnapshots(&m, w->mover_count)) return;
    const int32_t n = m.solve_count;
    if (m.kinematic_count > 0) MoveKinematic(w);
    m.moved = 1;
    GridSync(w, app);
    m.parallel_now = parallel;
    // The chunk side is chunk_cells grid cells, with at least one cell.
    const float cs = float(w->chunk_cells > 0 ? w->chunk_cells : 1) * w->grid_cell;
    const bool jobs = Job_WorkerCount(app) > 0;
    memset(m.worker_growth, 0, sizeof m.worker_growth);
    PrepareJob prepare{w, cs};
    if (n < 4096 || !jobs)
        PrepareJob_Run(&prepare, 0, n, 0);
    else
        Job_Complete(app, Job_ParallelFor(app, PrepareJob_Run, &prepare, n, 1024, 0));
    w->mover_margin = 0.0f;
    // The margin is the largest growth any worker saw. All 64 entries were zeroed before prepare
    // ran.
    for (float g : m.worker_growth) w->mover_margin = fmaxf(w->mover_margin, g);

    m.serial_count = 0;
    for (int c = 0; c < 4; c++) m.chunk_count[c] = 0;
    int32_t chunks = 0;
    bool ok = true;
    // With 32 or fewer movers, every due mover is stepped serially and no chunks are built.
    if (n <= 32) {
        for (int32_t k = 0; k < n; k++)
            if (m.solve[m.solve_list[k]]) m.serial[m.serial_count++] = m.solve_list[k];
    } else {
        // the movers to step, in list order when few are due, else in grid order
        int32_t* order = reinterpret_cast<int32_t*>(m.changed);
        // The changed buffer, which has one 32-bit entry per mover, is borrowed here as scratch
        // for the order.
        int32_t count = 0;
        // When fewer than a quarter of all movers are due, list order avoids a scan over the whole
        // mover grid.
        if (4 * int64_t(n) < w->mover_count) {
            for (int32_t k = 0; k < n; k++)
                if (m.solve[m.solve_list[k]]) order[count++] = m.solve_list[k];
        } else {
            for (int32_t s = 0; s < w->mover_grid.count; s++)
                if (m.solve[w->mover_grid.ids[s]]) order[count++] = int32_t(w->mover_grid.ids[s]);
        }
        if (parallel) {
            memcpy(m.serial, order, sizeof(int32_t) * size_t(count));
            // Each mover becomes an independent job item, in batches of 64.
            if (jobs)
                Job_Complete(app, Job_ParallelFor(app, ParallelJob_Run, w, count, 64, 0));
            else
                ParallelJob_Run(w, 0, count, 0);
        } else {
            ok = BuildChunks(w, order, count);
            for (int c = 0; c < 4; c++) chunks += m.chunk_count[c];
        }
    }
    // Serial movers are stepped first, on scratch 0. The four classes then run one after another,
    // and Job_Complete between classes means chunks of different classes never overlap in time.
    if (ok) {
        QueryScratch2D* sc = ScratchOf(w, 0);
        for (int32_t k = 0; k < m.serial_count; k++) {
            StepMover(w, sc, m.serial[k]);
            MoverAfterStep(w, m.serial[k]);
        }
        for (int c = 0; c < 4; c++) {
            if (m.chunk_count[c] == 0) continue;
            ChunkJob job{w, m.chunks[c]};
            if (jobs)
                Job_Complete(app, Job_ParallelFor(app, ChunkJob_Run, &job, m.chunk_count[c], 1, 0));
            else
                ChunkJob_Run(&job, 0, m.chunk_count[c], 0);
        }
    }
    // The due flags are cleared for all n rows even when scheduling failed and nothing was
    // stepped.
    for (int32_t k = 0; k < n; k++) m.solve[m.solve_list[k]] = 0;
    if (m.kinematic_count > 0)
        for (int32_t k = 0; k < n; k++) m.kinematic_moved[m.solve_list[k]] = 0;
    m.sweep_count = 0;
    m.parallel_now = 0;
    w->mover_margin = 0.0f;
    // This marks the poses as changed since the last grid sync.
    m.moved = 1;
    w->movers_solved += n;
    w->movers_serial += m.serial_count;
    // mover_peak keeps the most chunks any ordered solve has built. Small and parallel solves
    // count 0.
    if (chunks > w->mover_peak) w->mover_peak = chunks;
}
