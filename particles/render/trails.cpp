// Particle trails and ribbons: the rings of time-stamped points behind each
// particle, and, once per view, the polylines of those rings (or of the live
// particles themselves in ribbon mode) turned into corner-form quads facing
// the camera, with their bounding sphere.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/render/particle_renderer.h"
#include "particles/render/render_math.h"
#include "render/sprites/sprite_geometry.h"

using namespace particle_math;

namespace {

// Salts mixed with a seed in MinMax_RandomFraction, so trail colour, ribbon width and ribbon
// colour draw separate fractions.
enum : uint32_t { kSaltTrailColor = 223, kSaltRibbonWidth = 231, kSaltRibbonColor = 232 };
// The most quads one system's trails make in a view: past it a view drops
// the rest rather than ask for gigabytes.
const int32_t kTrailQuadLimit = 1 << 21;
// Split mode keeps at most this many distinct groups; particles of any further group are left out
// of the ribbons.
const int32_t kMaxRibbonGroups = 64;

// Rejects sizes past INT32_MAX before narrowing for GrowOwned; first is passed through unchanged.
int GrowArray(void** array, int32_t* capacity, int64_t needed, size_t element, int32_t first) {
    if (needed > INT32_MAX) return 0;
    return GrowOwned(array, capacity, int32_t(needed), element, first);
}

// Goes through a void* local so GrowOwned can replace the pointer, and stores it back even on
// failure.
int GrowVertices(ParticleSim* sim, int64_t needed) {
    void* a = sim->trail_vertices;
    const int ok = GrowArray(&a, &sim->trail_vertex_capacity, needed, sizeof(TrailVertex), 64);
    sim->trail_vertices = static_cast<TrailVertex*>(a);
    return ok;
}

// Room for one more trail quad; 0 when there is none.
int QuadRoom(ParticleSim* sim) {
    // The cap is checked before growing, so a view that reaches it stops adding quads rather than
    // asking for more memory.
    if (sim->trail_quad_count >= kTrailQuadLimit) return 0;
    void* a = sim->trail_quads;
    const int ok =
        GrowArray(&a, &sim->trail_quad_capacity, int64_t(sim->trail_quad_count) + 1, sizeof(SpriteInstance), 64);
    sim->trail_quads = static_cast<SpriteInstance*>(a);
    return ok;
}

// Callers must call QuadRoom first. Corners a0, a1 (one edge) and b0, b1 (the other) are split
// across fields: c0 holds the xy of a0 and a1, c1 the xy of b0 and b1, c2 all four z values. The
// start and end packed colours are stored bit for bit in the four colour words.
void PutQuad(ParticleSim* sim, const float a0[3], const float a1[3], const float b0[3], const float b1[3], float u,
             float v, float du, float dv, const uint32_t start[2], const uint32_t end[2]) {
    SpriteInstance* q = &sim->trail_quads[sim->trail_quad_count++];
    q->c0[0] = a0[0], q->c0[1] = a0[1], q->c0[2] = a1[0], q->c0[3] = a1[1];
    q->c1[0] = b0[0], q->c1[1] = b0[1], q->c1[2] = b1[0], q->c1[3] = b1[1];
    q->c2[0] = a0[2], q->c2[1] = a1[2], q->c2[2] = b0[2], q->c2[3] = b1[2];
    q->uv[0] = u, q->uv[1] = v, q->uv[2] = du, q->uv[3] = dv;
    uint32_t words[4] = {start[0], start[1], end[0], end[1]};
    memcpy(q->color, words, sizeof words);
}

void Lerp3(float out[3], const float a[3], const float b[3], float t) {
    for (int c = 0; c < 3; c++) out[c] = a[c] + (b[c] - a[c]) * t;
}

void ToWorld(const ParticleSim* sim, const float p[3], float out[3]) {
    for (int c = 0; c < 3; c++)
        out[c] = sim->render_origin[c] + p[0] * sim->render_axes[0][c] + p[1] * sim->render_axes[1][c] +
                 p[2] * sim->render_axes[2][c];
}

// Each slot's vertices run newest first: the particle's last position (unless orphaned), then ring
// points from head+count-1 back to head. Example: capacity 8, head 6, count 3 reads indices 0, 7,
// 6. Points become world positions through the render frame stored in TrailsPass unless trails are
// world-space. A failed GrowVertices ends this system's trails.
void ParticleTrails(ParticleSim* sim, TrailBuildContext* context) {
    const ParticleSystem* ps = context->system;
    for (int32_t s = 0; s < sim->trail_count; s++) {
        const TrailSlot* slot = &sim->trails[s];
        if (!slot->in_use || slot->count < 1 || !slot->points) continue;
        if (!GrowVertices(sim, int64_t(slot->count) + 1)) return;
        TrailVertex* v = sim->trail_vertices;
        int32_t n = 0;
        if (!slot->orphaned) Copy(v[n++].position, slot->last_position);
        for (int32_t k = slot->count - 1; k >= 0; k--) {
            const int64_t at = (int64_t(slot->head) + k) % slot->capacity;
            Copy(v[n++].position, slot->points[at].position);
        }
        for (int32_t k = 0; k < n; k++) {
            v[k].width = slot->width_scale;
            memcpy(v[k].color, slot->color, sizeof v[k].color);
            if (!ps->trails_world_space) {
                float p[3];
                ToWorld(sim, v[k].position, p);
                Copy(v[k].position, p);
            }
        }
        BuildRibbon(sim, context, v, n, slot->particle_seed);
    }
}

// One ribbon's vertex for the live particle at ring slot i.
void RibbonVertex(const ParticleSim* sim, const ParticleSystem* ps, int32_t i, const float (*sizes)[3],
                  const float (*colors)[4], TrailVertex* t) {
    // Width is the larger absolute xy size, or 1; colour is white or the particle colour, times
    // the lifetime gradient at normalised age. The constant-colour mode takes max_color directly
    // without evaluating.
    ToWorld(sim, sim->position[i], t->position);
    t->width = ps->trails_size_affects_width ? fmaxf(fabsf(sizes[i][0]), fabsf(sizes[i][1])) : 1.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (ps->trails_inherit_particle_color) memcpy(color, colors[i], sizeof color);
    float factor[4];
    const float a = fminf(sim->age[i] / sim->lifetime[i], 1.0f);
    if (ps->trails_color_over_lifetime.mode == MINMAX_GRADIENT_COLOR)
        memcpy(factor, ps->trails_color_over_lifetime.max_color, sizeof factor);
    else
        MinMaxGradient_Evaluate(factor, &ps->trails_color_over_lifetime, a,
                                MinMax_RandomFraction(sim->seed[i], kSaltTrailColor));
    for (int c = 0; c < 4; c++) t->color[c] = color[c] * factor[c];
}

// Ribbon mode joins live particles: particle id (or ring position) modulo the ribbon count picks
// the ribbon, and in split mode each ribbon group is built separately.
void Ribbons(ParticleSim* sim, TrailBuildContext* context) {
    const ParticleSystem* ps = context->system;
    const int32_t rc = ps->trails_ribbon_count > 1 ? ps->trails_ribbon_count : 1;
    const int split = ps->trails_split_sub_emitter_ribbons && sim->ribbon_group;
    const int attach = ps->trails_attach_ribbons_to_transform;
    if (!GrowVertices(sim, int64_t(sim->count) + 1)) return;
    void* order = sim->ribbon_order;
    const int ok = GrowArray(&order, &sim->ribbon_order_capacity, sim->count, sizeof(uint64_t), 64);
    sim->ribbon_order = static_cast<uint64_t*>(order);
    if (!ok) return;
    uint32_t groups[kMaxRibbonGroups];
    int32_t group_count = 1;
    groups[0] = 0;
    if (split) {
        group_count = 0;
        for (int32_t j = 0; j < sim->count; j++) {
            const uint32_t g = sim->ribbon_group[RingSlot(sim, j)];
            int known = 0;
            for (int32_t k = 0; k < group_count && !known; k++) known = groups[k] == g;
            if (!known && group_count < kMaxRibbonGroups) groups[group_count++] = g;
        }
    }
    const float (*sizes)[3] = sim->visual_modules_active ? sim->size : sim->birth_size;
    const float (*colors)[4] = sim->visual_modules_active ? sim->color : sim->birth_color;
    for (int32_t gi = 0; gi < group_count; gi++) {
        // The group's particles, newest first, ordered by ribbon: a ribbon
        // without particles draws nothing, so only the ribbons in use are
        // visited, however large the ribbon count.
        uint64_t* keys = sim->ribbon_order;
        int32_t key_count = 0;
        for (int32_t j = sim->count - 1; j >= 0; j--) {
            const int32_t i = RingSlot(sim, j);
            if (split && sim->ribbon_group[i] != groups[gi]) continue;
            uint32_t r = 0;
            if (rc > 1) {
                const uint32_t id = sim->particle_id ? uint32_t(sim->particle_id[i]) : uint32_t(j);
                r = id % uint32_t(rc);
            }
            // The high word is the ribbon index and the low word the newest-first position, so one
            // sort gathers each ribbon and keeps newest first within it. Example: with 5
            // particles, j = 4 gets low word 0.
            keys[key_count++] = uint64_t(r) << 32 | uint32_t(sim->count - 1 - j);
        }
        // With one ribbon every key has index 0 and the loop already made them newest first, so no
        // sort is needed.
        if (rc > 1) std::sort(keys, keys + key_count);
        for (int32_t start = 0; start < key_count;) {
            const uint32_t r = uint32_t(keys[start] >> 32);
            TrailVertex* v = sim->trail_vertices;
            int32_t n = 0;
            // The attached vertex starts zeroed at the emitter and later copies width and colour
            // from the first particle vertex.
            if (attach) {
                memset(&v[n], 0, sizeof v[n]);
                Copy(v[n].position, sim->emitter_position);
                n++;
            }
            int32_t end = start;
            for (; end < key_count && uint32_t(keys[end] >> 32) == r; end++) {
                const int32_t j = sim->count - 1 - int32_t(uint32_t(keys[end]));
                RibbonVertex(sim, ps, RingSlot(sim, j), sizes, colors, &v[n++]);
            }
            if (attach && n >= 2) {
                v[0].width = v[1].width;
                memcpy(v[0].color, v[1].color, sizeof v[0].color);
            }
            const uint32_t group = split ? groups[gi] : 0u;
            // The seed mixes group and ribbon index, so each ribbon draws its own width and colour
            // fractions.
            BuildRibbon(sim, context, v, n, group * 0x9E3779B1u + r);
            start = end;
        }
    }
}

}  // namespace

// A full ring is never overwritten: it doubles (or starts at 16), copied so the oldest point sits
// at index 0. If growth fails or would pass INT32_MAX, the point is dropped.
void TrailPush(TrailSlot* slot, const float position[3], double time) {
    if (!slot) return;
    if (slot->count >= slot->capacity) {
        const int64_t capacity = slot->capacity > 0 ? int64_t(slot->capacity) * 2 : 16;
        if (capacity > INT32_MAX) return;
        TrailPoint* ring = static_cast<TrailPoint*>(malloc(size_t(capacity) * sizeof(TrailPoint)));
        if (!ring) return;
        for (int32_t k = 0; k < slot->count; k++) ring[k] = slot->points[(int64_t(slot->head) + k) % slot->capacity];
        free(slot->points);
        slot->points = ring;
        slot->capacity = int32_t(capacity);
        slot->head = 0;
    }
    TrailPoint* p = &slot->points[(int64_t(slot->head) + slot->count) % slot->capacity];
    Copy(p->position, position);
    p->time = time;
    slot->count++;
}

// Empties in-use slots but keeps their point buffers for reuse; a slot index joins the free list
// only if that list can grow. Every particle's trail_slot entry becomes -1.
void TrailReset(ParticleSim* sim) {
    if (!sim) return;
    for (int32_t s = 0; s < sim->trail_count; s++) {
        TrailSlot* slot = &sim->trails[s];
        if (!slot->in_use) continue;
        slot->in_use = 0;
        slot->orphaned = 0;
        slot->count = 0;
        slot->head = 0;
        void* list = sim->free_trails;
        if (GrowOwned(&list, &sim->free_trail_capacity, sim->free_trail_count + 1, sizeof(int32_t), 64)) {
            sim->free_trails = static_cast<int32_t*>(list);
            sim->free_trails[sim->free_trail_count++] = s;
        }
    }
    if (sim->trail_slot)
        for (int32_t i = 0; i < sim->capacity; i++) sim->trail_slot[i] = -1;
}

// Frees every trail buffer; the pointers themselves are not reset.
void FreeTrails(ParticleSim* sim) {
    for (int32_t s = 0; s < sim->trail_count; s++) free(sim->trails[s].points);
    free(sim->trails);
    free(sim->free_trails);
    free(sim->trail_vertices);
    free(sim->ribbon_order);
    free(sim->trail_quads);
}

// Builds one polyline: cumulative distances, width and colour along its fraction of the length,
// two edge points per vertex, then quads per texture mode. Fewer than two vertices draw nothing.
void BuildRibbon(ParticleSim* sim, TrailBuildContext* context, TrailVertex* q, int32_t n, uint32_t seed) {
    if (n < 2) return;
    const ParticleSystem* ps = context->system;
    q[0].distance = 0.0f;
    for (int32_t k = 1; k < n; k++) {
        float d[3];
        for (int c = 0; c < 3; c++) d[c] = q[k].position[c] - q[k - 1].position[c];
        q[k].distance = q[k - 1].distance + sqrtf(Dot(d, d));
    }
    const float total = q[n - 1].distance;
    // The fractions below divide by total, so a ribbon of no length is skipped.
    if (!(total > 1e-6f)) return;  // also a NaN length
    const float rw = MinMax_RandomFraction(seed, kSaltRibbonWidth);
    const float rc = MinMax_RandomFraction(seed, kSaltRibbonColor);
    for (int32_t k = 0; k < n; k++) {
        const float f = q[k].distance / total;
        const MinMaxCurve* width = &ps->trails_width_over_trail;
        q[k].width *= width->mode == MINMAX_CURVE_CONSTANT ? width->max : MinMaxCurve_Evaluate(width, f, rw);
        float factor[4];
        if (ps->trails_color_over_trail.mode == MINMAX_GRADIENT_COLOR)
            memcpy(factor, ps->trails_color_over_trail.max_color, sizeof factor);
        else
            MinMaxGradient_Evaluate(factor, &ps->trails_color_over_trail, f, rc);
        for (int c = 0; c < 4; c++) q[k].color[c] *= factor[c];
        PackHalfColor(q[k].color, q[k].packed);
    }
    // The two edges of the ribbon at every vertex, across the line and the view.
    float(*A)[3] = static_cast<float(*)[3]>(malloc(size_t(n) * 2 * sizeof(float[3])));
    if (!A) return;
    float(*B)[3] = A + n;
    // Starts along +Y, and a vertex whose cross product vanishes (line pointing at the camera)
    // keeps the previous vertex's side.
    float side[3] = {0.0f, 1.0f, 0.0f};
    for (int32_t k = 0; k < n; k++) {
        const float* p = q[k].position;
        // The tangent uses both neighbours, one-sided at the two ends.
        const float* from = q[k > 0 ? k - 1 : 0].position;
        const float* to = q[k < n - 1 ? k + 1 : n - 1].position;
        const float t[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        float w[3];
        if (context->orthographic)
            Copy(w, context->forward);
        else
            Set(w, p[0] - context->eye[0], p[1] - context->eye[1], p[2] - context->eye[2]);
        float c[3];
        Cross(c, t, w);
        const float length = sqrtf(Dot(c, c));
        if (length > 1e-9f) Set(side, c[0] / length, c[1] / length, c[2] / length);
        const float h = q[k].width * 0.5f;
        for (int a = 0; a < 3; a++) {
            A[k][a] = p[a] - side[a] * h;
            B[k][a] = p[a] + side[a] * h;
            // Bounds follow the centreline; BuildTrails adds the widest half width to the radius.
            context->min[a] = fminf(context->min[a], p[a]);
            context->max[a] = fmaxf(context->max[a], p[a]);
        }
        context->half_width = fmaxf(context->half_width, fabsf(h));
    }
    const float ut = context->uv[0], vt = context->uv[1], wt = context->uv[2], ht = context->uv[3];
    const int mode = ps->trails_texture_mode;
    for (int32_t k = 1; k < n; k++) {
        const float d0 = q[k - 1].distance, d1 = q[k].distance;
        if (!(d1 - d0 > 1e-7f)) continue;
        // Example: d0 1.6, d1 3.2 gives pieces 1.6–2, 2–3 and 3–3.2; each starts its u at the
        // fractional part a − N and spans b − a, so the texture repeats once per unit of length.
        if (mode == 1) {
            // one piece per unit of length, cut at every whole distance
            float a = d0;
            float from_a[3], from_b[3];
            Copy(from_a, A[k - 1]);
            Copy(from_b, B[k - 1]);
            uint32_t from_color[2] = {q[k - 1].packed[0], q[k - 1].packed[1]};
            for (;;) {
                const float N = floorf(a + 1e-6f);
                const float b = fminf(d1, N + 1.0f);
                if (!(b > a) || !QuadRoom(sim)) break;
                const float f = (b - d0) / (d1 - d0);
                float to_a[3], to_b[3], color[4];
                Lerp3(to_a, A[k - 1], A[k], f);
                Lerp3(to_b, B[k - 1], B[k], f);
                for (int c = 0; c < 4; c++) color[c] = q[k - 1].color[c] + (q[k].color[c] - q[k - 1].color[c]) * f;
                uint32_t to_color[2];
                PackHalfColor(color, to_color);
                PutQuad(sim, from_a, to_a, from_b, to_b, ut + wt * (a - N), vt, wt * (b - a), ht, from_color, to_color);
                if (!(d1 - 1e-7f > b)) break;
                a = b;
                Copy(from_a, to_a);
                Copy(from_b, to_b);
                from_color[0] = to_color[0];
                from_color[1] = to_color[1];
            }
            continue;
        }
        if (!QuadRoom(sim)) break;
        float u, du;
        // Mode 2 gives each segment an equal share of the rectangle, mode 3 gives each segment all
        // of it, and any other mode splits it by distance along the whole trail.
        if (mode == 2) {
            u = ut + wt * float(k - 1) / float(n - 1);
            du = wt * (float(k) / float(n - 1) - float(k - 1) / float(n - 1));
        } else if (mode == 3) {
            u = ut;
            du = wt;
        } else {
            u = ut + wt * d0 / total;
            du = wt * (d1 / total - d0 / total);
        }
        PutQuad(sim, A[k - 1], A[k], B[k - 1], B[k], u, vt, du, ht, q[k - 1].packed, q[k].packed);
    }
    free(A);
}

void BuildTrails(ParticleSim* sim, const ParticleSystem* ps, const float forward[3], const float eye[3],
                 int32_t orthographic) {
    // Bounds are written only when quads exist; callers check the quad count before using them.
    sim->trail_quad_count = 0;
    TrailBuildContext context{};
    context.system = ps;
    Copy(context.forward, forward);
    Copy(context.eye, eye);
    context.orthographic = orthographic;
    memcpy(context.uv, sim->trail_uv, sizeof context.uv);
    Set(context.min, 1e30f, 1e30f, 1e30f);
    Set(context.max, -1e30f, -1e30f, -1e30f);
    if (ps->trails_mode == 1) {
        if (sim->count > 0) Ribbons(sim, &context);
    } else {
        ParticleTrails(sim, &context);
    }
    if (sim->trail_quad_count > 0) {
        float half[3];
        for (int c = 0; c < 3; c++) {
            sim->trail_bounds_center[c] = (context.min[c] + context.max[c]) * 0.5f;
            half[c] = context.max[c] - sim->trail_bounds_center[c];
        }
        sim->trail_bounds_radius = sqrtf(Dot(half, half)) + context.half_width;
    }
}

// One index is one system, as collected by TrailsPass.
void TrailJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const TrailJob* job = static_cast<const TrailJob*>(user);
    for (int32_t k = first; k < end; k++)
        BuildTrails(job->sims[k], job->systems[k], job->forward, job->eye, job->orthographic);
}
