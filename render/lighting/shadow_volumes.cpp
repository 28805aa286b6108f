// Shadow volumes of one light. Infinite shadows (a light without height)
// extrude the light-facing edges of every caster piece far past the light's
// range; height shadows extrude the edges facing away by the caster's length
// ratio h / (H - h) and cover the footprint with fill quads; standing sprites
// throw their silhouette as a quad on the ground. Edges next to an edge that
// is not extruded are silhouette ends and get a penumbra when the light is soft.

#include "render/lighting/shadow_volumes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "gpu/gpu.h"
#include "render/lighting/light_components.h"
#include "render/lighting/light_prep_state.h"
#include "render/renderer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Returns lo when v is NaN as well, since both comparisons fail.
float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Makes room for `needed` rows. Capacity starts at 256 and doubles, so needed 300 from capacity 0
// gives 512. When realloc fails it returns 0 and leaves rows and capacity untouched, so the rows
// already there stay valid. Grown rows are not zeroed.
template <typename T>
int Grow(T** rows, int32_t* capacity, int32_t needed) {
    if (needed <= *capacity) return 1;
    int32_t n = *capacity < 256 ? 256 : *capacity;
    while (n < needed) n *= 2;
    T* grown = static_cast<T*>(realloc(*rows, sizeof(T) * size_t(n)));
    if (!grown) return 0;
    *rows = grown;
    *capacity = n;
    return 1;
}

// Appends one zeroed row and returns it, or returns nullptr when growth fails. Callers turn that
// nullptr into 0, and the whole light then ends with no shadow rows.
SpriteInstance* NewInstance(LightShadowJob* job) {
    if (!Grow(&job->instances, &job->instance_capacity, job->instance_count + 1)) return nullptr;
    SpriteInstance* row = &job->instances[job->instance_count++];
    memset(row, 0, sizeof *row);
    return row;
}

void SetRow(float row[4], float a, float b, float c, float d) {
    row[0] = a;
    row[1] = b;
    row[2] = c;
    row[3] = d;
}

// Turns d counter-clockwise by angle radians and keeps its length.
void Rotate(float d[2], float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    float x = d[0] * c - d[1] * s, y = d[0] * s + d[1] * c;
    d[0] = x;
    d[1] = y;
}

// The caster's mode in the shadow programs: 1 spares its own pixels, 2
// shadows only its own pixels, 0 shadows everything.
int CasterMode(int32_t option) { return option == 1 ? 1 : (option == 0 ? 2 : 0); }

// Values shared by every row of one light. half_penumbra is the angle in radians that a silhouette
// end turns outward. ramp and exponent go into the rows' third and fourth UV components.
struct LightParams {
    float x, y;
    float radius;
    float height;  // > 0: height mode
    float half_penumbra;
    float ramp;
    float exponent;
};

// Values written into every row of one caster. ratio is the extrusion factor h / (H - h), and it
// is left at 0 by ParamsOf.
struct CasterParams {
    float z;
    float mode;
    float slot_x, slot_y;
    float fade;
    float ratio;  // 0: infinite shadows
};

CasterParams ParamsOf(const ViewCaster& caster) {
    CasterParams c{};
    c.z = caster.z;
    c.mode = float(CasterMode(caster.casting_option));
    // The id slot is split into a column and a row of a 2048-wide grid: id_slot 5000 gives slot_x
    // 904 and slot_y 2.
    c.slot_x = std::fmod(caster.id_slot, 2048.0f);
    c.slot_y = std::floor(caster.id_slot / 2048.0f);
    c.fade = Clamp(caster.fade, 0.0f, 1.0f);
    return c;
}

// Edge volumes of one convex piece, and its fill quads for height shadows.
// Returns 0 when an instance could not be had.
int PieceVolumes(LightShadowJob* job, const ConvexPiece& piece, const LightParams& l, const CasterParams& c) {
    const int32_t n = piece.count;
    bool extruded[CONVEX_PIECE_MAX_POINTS];
    const bool infinite = c.ratio <= 0.0f;
    // Pieces are counter-clockwise, so a negative cross puts the light right of edge a to b, on
    // its outer side: the edge faces the light. Infinite shadows extrude these edges; height
    // shadows extrude the ones facing away.
    for (int32_t i = 0; i < n; i++) {
        const float* a = piece.points[i];
        const float* b = piece.points[(i + 1) % n];
        bool facing = Cross(b[0] - a[0], b[1] - a[1], l.x - a[0], l.y - a[1]) < 0.0f;
        extruded[i] = infinite ? facing : !facing;
    }
    for (int32_t i = 0; i < n; i++) {
        if (!extruded[i]) continue;
        const float* a = piece.points[i];
        const float* b = piece.points[(i + 1) % n];
        float da[2] = {a[0] - l.x, a[1] - l.y}, db[2] = {b[0] - l.x, b[1] - l.y};
        float la = std::sqrt(da[0] * da[0] + da[1] * da[1]), lb = std::sqrt(db[0] * db[0] + db[1] * db[1]);
        // An end point lying on the light gives no direction, so the edge is skipped.
        if (la < 0.000001f || lb < 0.000001f) continue;
        da[0] /= la, da[1] /= la, db[0] /= lb, db[1] /= lb;
        // Only an end shared with a non-extruded neighbour is a silhouette end, and only there
        // does the penumbra apply.
        bool soft_start = l.half_penumbra > 0.0f && !extruded[(i + n - 1) % n];
        bool soft_end = l.half_penumbra > 0.0f && !extruded[(i + 1) % n];
        // Outward is away from the other end: clockwise for A when B lies
        // counter-clockwise of it.
        float turn = Cross(da[0], da[1], db[0], db[1]) >= 0.0f ? 1.0f : -1.0f;
        // Turning both ends outward widens the wedge; softness 1 turns each end by pi/12, which is
        // 15 degrees.
        if (soft_start) Rotate(da, -turn * l.half_penumbra);
        if (soft_end) Rotate(db, turn * l.half_penumbra);
        float length_a, length_b;
        if (infinite) {
            // Each far point lands at distance 2 * la + radius + 1 from the light, which is always
            // past the light's radius.
            length_a = la + l.radius + 1.0f;
            length_b = lb + l.radius + 1.0f;
        } else {
            // Similar triangles: light height 3 and caster height 1 give ratio 0.5, so a point 4
            // from the light is pushed 2 further. Soft ends reach 1.3 times as far.
            length_a = la * c.ratio * (soft_start ? 1.3f : 1.0f);
            length_b = lb * c.ratio * (soft_end ? 1.3f : 1.0f);
        }
        SpriteInstance* row = NewInstance(job);
        if (!row) return 0;
        SetRow(row->c0, a[0], a[1], b[0], b[1]);
        SetRow(row->c1, a[0] + da[0] * length_a, a[1] + da[1] * length_a, b[0] + db[0] * length_b,
               b[1] + db[1] * length_b);
        // c2 holds the light position, caster z and mode. uv holds the soft-end flags with ramp
        // and exponent. color holds the id slot plus fade and ratio, and both of those are 0 for
        // infinite shadows.
        SetRow(row->c2, l.x, l.y, c.z, c.mode);
        SetRow(row->uv, soft_start ? 1.0f : 0.0f, soft_end ? 1.0f : 0.0f, l.ramp, l.exponent);
        SetRow(row->color, c.slot_x, c.slot_y, infinite ? 0.0f : c.fade, infinite ? 0.0f : c.ratio);
    }
    // Fill quads fan out from point 0, two triangles at a time: p0, p(k-2), p(k-1), p(k), with k
    // clamped to the last point. Five points give p0 p1 p2 p3 and then p0 p3 p4 p4, a triangle,
    // which together cover the footprint.
    if (!infinite) {
        for (int32_t k = 3; k - 2 < n - 1; k += 2) {
            const float* p0 = piece.points[0];
            const float* pk = piece.points[k < n ? k : n - 1];
            SpriteInstance* row = NewInstance(job);
            if (!row) return 0;
            SetRow(row->c0, p0[0], p0[1], pk[0], pk[1]);
            SetRow(row->c1, piece.points[k - 2][0], piece.points[k - 2][1], piece.points[k - 1][0],
                   piece.points[k - 1][1]);
            // Adding 3 puts the mode in 3..5, apart from the 0..2 that edge volume rows carry.
            SetRow(row->c2, l.x, l.y, c.z, c.mode + 3.0f);
            SetRow(row->uv, 0.0f, 0.0f, 1.0f, l.exponent);
            SetRow(row->color, c.slot_x, c.slot_y, 0.0f, 0.0f);
        }
    }
    return 1;
}

// The projected shadow of a standing sprite: its ground silhouette laid on
// the ground away from the light, longer and wider the lower the light.
int SpriteShadow(LightShadowJob* job, const ViewCaster& caster, const LightParams& l, const CasterParams& c) {
    // x and y are the instance's axis vectors and o is its origin, read from the first two rows.
    // ws and hs are their lengths, the sprite's world width and height.
    const SpriteInstance& g = caster.ground;
    float x[2] = {g.c0[0], g.c1[0]}, y[2] = {g.c0[1], g.c1[1]}, o[2] = {g.c0[3], g.c1[3]};
    float ws = std::sqrt(x[0] * x[0] + x[1] * x[1]), hs = std::sqrt(y[0] * y[0] + y[1] * y[1]);
    // The negated tests also reject NaN. A degenerate sprite throws no shadow but does not count
    // as a failure.
    if (!(ws >= 0.00001f) || !(hs >= 0.00001f)) return 1;
    // The foot sits up the y axis by the ground bottom share of the height plus the base offset.
    // It is capped at 95% of hs, so h stays at least 5% of hs.
    float raise = std::fmin(0.95f * hs, caster.ground_bottom * hs + caster.base_offset);
    float foot[2] = {o[0] + x[0] * 0.5f + y[0] / hs * raise, o[1] + x[1] * 0.5f + y[1] / hs * raise};
    float h = hs - raise;
    float d[2] = {foot[0] - l.x, foot[1] - l.y};
    float k = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // Keeps the divisions below from dividing by zero when the light stands over the foot.
    if (!(k >= 0.0001f)) k = 0.0001f;
    d[0] /= k, d[1] /= k;
    float xn[2] = {x[0] / ws, x[1] / ws};
    float perp[2] = {-d[1], d[0]};
    // perp is flipped to agree with the width axis, so the quad's two sides keep the sprite's left
    // and right.
    if (perp[0] * xn[0] + perp[1] * xn[1] < 0.0f) perp[0] = -perp[0], perp[1] = -perp[1];
    // cosine measures how far the width axis lies across the light direction. At or below 0.1 the
    // base uses perp, at or above 0.25 the width axis, and in between a smoothstep blend. For
    // example, 0.175 gives t = 0.5 and an even mix.
    float cosine = std::fabs(xn[0] * perp[0] + xn[1] * perp[1]);
    float t = (cosine - 0.1f) / 0.15f, side[2];
    if (t <= 0.0f) {
        side[0] = perp[0], side[1] = perp[1];
    } else if (t >= 1.0f) {
        side[0] = xn[0], side[1] = xn[1];
    } else {
        float s = t * t * (3.0f - 2.0f * t);
        side[0] = xn[0] * s + perp[0] * (1.0f - s);
        side[1] = xn[1] * s + perp[1] * (1.0f - s);
    }
    float side_length = std::sqrt(side[0] * side[0] + side[1] * side[1]);
    if (!(side_length >= 0.00001f)) return 1;
    side[0] /= side_length, side[1] /= side_length;
    // Uses the same similar triangles as the edge volumes. Light height 4, h 1 and k 6 give length
    // 2. The result is capped at 8 * h, which is also the length used when the light is not above
    // h.
    float length = l.height > h ? h * k / (l.height - h) : 8.0f * h;
    if (length > 8.0f * h) length = 8.0f * h;
    // The far edge widens with length over distance, at most threefold: the example gives 2/6 + 1,
    // about 1.33.
    float widening = std::fmin(length / k + 1.0f, 3.0f);
    float half = ws * 0.5f, far_half = half * widening;
    float tip[2] = {foot[0] + d[0] * length, foot[1] + d[1] * length};
    // textures is indexed like instances, so it must hold instance_count + 1 entries before the
    // row is added. Entries under the edge rows go unused.
    if (!Grow(&job->textures, &job->texture_capacity, job->instance_count + 1)) return 0;
    SpriteInstance* row = NewInstance(job);
    if (!row) return 0;
    SetRow(row->c0, foot[0] - side[0] * half, foot[1] - side[1] * half, foot[0] + side[0] * half,
           foot[1] + side[1] * half);
    SetRow(row->c1, tip[0] - side[0] * far_half, tip[1] - side[1] * far_half, tip[0] + side[0] * far_half,
           tip[1] + side[1] * far_half);
    SetRow(row->c2, c.z, c.mode, g.color[2], caster.fade);
    // The fourth UV component is scaled by h / hs, the share of the sprite above the foot.
    SetRow(row->uv, g.uv[0], g.uv[1], g.uv[2], g.uv[3] * h / hs);
    SetRow(row->color, c.slot_x, c.slot_y, widening, 0.0f);
    job->textures[job->instance_count - 1] = caster.ground_texture;
    return 1;
}

// Sorts the sprite shadows (rows first..count of the job) by texture so runs
// of one texture draw together: a stable byte-wise radix sort over the bytes
// that differ, or an insertion sort without scratch memory.
void SortSpriteShadows(LightShadowJob* job, int32_t first) {
    int32_t n = job->instance_count - first;
    if (n < 2) return;
    SpriteInstance* rows = job->instances + first;
    int32_t* textures = job->textures + first;
    // scratch_textures is kept as long as scratch, so it is reallocated whenever scratch's
    // capacity changed or it is missing.
    int32_t had = job->scratch_capacity;
    if (Grow(&job->scratch, &job->scratch_capacity, n)) {
        if (job->scratch_capacity != had || !job->scratch_textures) {
            free(job->scratch_textures);
            job->scratch_textures = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(job->scratch_capacity)));
        }
        if (job->scratch_textures) {
            // Bytes on which all textures agree need no pass. When every texture is equal, no pass
            // runs and the rows stay where they are.
            uint32_t all_or = 0, all_and = ~0u;
            for (int32_t i = 0; i < n; i++) all_or |= uint32_t(textures[i]), all_and &= uint32_t(textures[i]);
            uint32_t differing = all_or ^ all_and;
            SpriteInstance *from = rows, *to = job->scratch;
            int32_t *from_t = textures, *to_t = job->scratch_textures;
            for (int byte = 0; byte < 4; byte++) {
                if (((differing >> (8 * byte)) & 0xFF) == 0) continue;
                // Counting into offsets[b + 1] and then summing gives each bucket's start at
                // offsets[b]. Placing rows in input order keeps every pass stable, so earlier
                // bytes' order survives.
                int32_t offsets[257] = {};
                for (int32_t i = 0; i < n; i++) offsets[((uint32_t(from_t[i]) >> (8 * byte)) & 0xFF) + 1]++;
                for (int b = 0; b < 256; b++) offsets[b + 1] += offsets[b];
                for (int32_t i = 0; i < n; i++) {
                    int32_t at = offsets[(uint32_t(from_t[i]) >> (8 * byte)) & 0xFF]++;
                    to[at] = from[i];
                    to_t[at] = from_t[i];
                }
                SpriteInstance* swap = from;
                from = to, to = swap;
                int32_t* swap_t = from_t;
                from_t = to_t, to_t = swap_t;
            }
            // After an odd number of passes the result lies in scratch and is copied back.
            if (from != rows) {
                memcpy(rows, from, sizeof(SpriteInstance) * size_t(n));
                memcpy(textures, from_t, sizeof(int32_t) * size_t(n));
            }
            return;
        }
    }
    // Fallback when scratch memory could not be had. It uses the same unsigned order and is also
    // stable, but it is quadratic in the worst case.
    for (int32_t i = 1; i < n; i++) {
        SpriteInstance row = rows[i];
        int32_t texture = textures[i], j = i;
        for (; j > 0 && uint32_t(textures[j - 1]) > uint32_t(texture); j--) {
            rows[j] = rows[j - 1];
            textures[j] = textures[j - 1];
        }
        rows[j] = row;
        textures[j] = texture;
    }
}

}  // namespace

int BuildShadowVolumes(const Renderer* r, const PreparedLight2D* light, int32_t layer, LightDraw* draw,
                       LightShadowJob* job) {
    // Counts and shadow values are reset first, so every early return leaves a draw with no
    // shadows.
    job->instance_count = 0;
    draw->edge_count = 0;
    draw->sprite_shadow_count = 0;
    draw->shadow_intensity = 0.0f;
    draw->shadow_softness = 0.0f;
    const Light2D& lr = light->light;
    LightParams l{};
    l.height = Finite(lr.shadow_height, 0.0f);
    // A NaN or infinite shadow height counts as 0, which means no height mode.
    int height_mode = l.height > 0.0f;
    draw->height_mode = height_mode;
    const LightPrepState& s = r->lighting.prep;
    if (lr.light_type == LIGHT2D_UNIFORM || lr.light_type == LIGHT2D_GLOBAL || !lr.shadows_enabled ||
        !(lr.shadow_intensity > 0.0f) || s.caster_count <= 0)
        return height_mode;

    float softness = Clamp(Finite(lr.shadow_softness, 0.0f), 0.0f, 1.0f);
    l.x = light->position[0];
    l.y = light->position[1];
    l.radius = Finite(light->radius, 0.0f);
    // Softness 1 gives half_penumbra pi/12 and ramp pi/6. Softness 0 gives ramp 1 and turns no
    // ends.
    l.half_penumbra = kPi / 6.0f * softness * 0.5f;
    l.ramp = softness > 0.0f ? kPi / 6.0f * softness : 1.0f;
    // Falloff 0..1 maps to exponent 0.25..4, and the fallback 0.5 maps to 1.
    l.exponent = std::exp2(4.0f * Clamp(Finite(lr.shadow_softness_falloff, 0.5f), 0.0f, 1.0f) - 2.0f);
    // A layer outside 0..31 gives no bit, so no caster matches and the light throws no shadows.
    const uint32_t bit = layer >= 0 && layer < 32 ? 1u << layer : 0u;

    int ok = 1;
    int32_t set_aside_first = -1;  // sprite shadows are built after all volumes
    for (int32_t i = 0; i < s.caster_count && ok; i++) {
        const ViewCaster& caster = s.casters[i];
        // Skips casters whose bounding circle misses the light's circle. A NaN distance fails the
        // test and is skipped too.
        if (!(caster.target_bits & bit)) continue;
        float dx = caster.center[0] - l.x, dy = caster.center[1] - l.y, reach = l.radius + caster.radius;
        if (!(dx * dx + dy * dy <= reach * reach)) continue;
        CasterParams c = ParamsOf(caster);
        if (height_mode) {
            // In height mode, standing sprites with a ground instance throw only a sprite shadow,
            // never edge volumes. Keeping the first one lets the second pass start there.
            if (caster.projection && caster.has_ground) {
                if (set_aside_first < 0) set_aside_first = i;
                continue;
            }
            if (!(caster.height > 0.0f)) continue;
            // Casters as tall as the light or taller keep ratio 0 and get infinite shadows.
            if (l.height > caster.height) c.ratio = caster.height / (l.height - caster.height);
        }
        for (int32_t p = 0; p < caster.piece_count && ok; p++) {
            const ConvexPiece& piece = s.pieces[caster.first_piece + p];
            // Pieces with fewer than 3 points, or with more than a piece holds, are skipped.
            if (piece.count >= 3 && piece.count <= CONVEX_PIECE_MAX_POINTS) ok = PieceVolumes(job, piece, l, c);
        }
    }
    // Every row so far is an edge volume or fill quad; sprite shadows follow from this index, as
    // the draw's counts expect.
    int32_t edges = job->instance_count;
    if (ok && set_aside_first >= 0) {
        for (int32_t i = set_aside_first; i < s.caster_count && ok; i++) {
            const ViewCaster& caster = s.casters[i];
            // The first pass kept only the first set-aside index, so its tests are repeated here
            // for each caster.
            if (!(caster.target_bits & bit) || !caster.projection || !caster.has_ground) continue;
            float dx = caster.center[0] - l.x, dy = caster.center[1] - l.y, reach = l.radius + caster.radius;
            if (!(dx * dx + dy * dy <= reach * reach)) continue;
            ok = SpriteShadow(job, caster, l, ParamsOf(caster));
        }
        if (ok) SortSpriteShadows(job, edges);
    }
    if (!ok) {
        // Out of memory: the light draws without shadows.
        job->instance_count = 0;
        return height_mode;
    }
    draw->edge_count = edges;
    draw->sprite_shadow_count = job->instance_count - edges;
    // Intensity is capped at 1; it is already known to be above 0.
    draw->shadow_intensity = lr.shadow_intensity < 1.0f ? lr.shadow_intensity : 1.0f;
    draw->shadow_softness = softness;
    return height_mode;
}

// Each iteration writes only its own job and draw and only reads the prepared state, so ranges can
// run on separate workers.
void ShadowJob_Run(void* data, int32_t first, int32_t end, int32_t) {
    ShadowJobData* d = static_cast<ShadowJobData*>(data);
    const LightPrepState& s = d->renderer->lighting.prep;
    for (int32_t i = first; i < end; i++) {
        LightShadowJob& job = d->jobs[i];
        BuildShadowVolumes(d->renderer, &s.lights[job.light], job.layer, &d->draws[i], &job);
    }
}

void BuildViewShadows(App* app, Renderer* r, LightDraw* draws, LightShadowJob* jobs, int32_t count) {
    if (count <= 0) return;
    // With no casters the draws get zero counts without profiling or jobs. Their shadow intensity
    // and softness are left as they were.
    if (r->lighting.prep.caster_count <= 0) {
        for (int32_t i = 0; i < count; i++) {
            jobs[i].instance_count = 0;
            draws[i].edge_count = draws[i].sprite_shadow_count = 0;
        }
        return;
    }
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_SHADOWS2D);
    ShadowJobData data{r, draws, jobs};
    if (count < 2 || Job_WorkerCount(app) <= 0) ShadowJob_Run(&data, 0, count, 0);
    else Job_Complete(app, Job_ParallelFor(app, ShadowJob_Run, &data, count, 1, 0));
}

// Capacity starts at 16 and doubles. New slots are zeroed, so their arrays start null with
// capacity 0, which Grow's realloc and ShadowState_Free rely on.
int ShadowState_Reserve(ShadowState* state, int32_t count) {
    if (count <= state->job_capacity) return 1;
    int32_t n = state->job_capacity < 16 ? 16 : state->job_capacity;
    while (n < count) n *= 2;
    LightShadowJob* grown = static_cast<LightShadowJob*>(realloc(state->jobs, sizeof(LightShadowJob) * size_t(n)));
    if (!grown) return 0;
    memset(grown + state->job_capacity, 0, sizeof(LightShadowJob) * size_t(n - state->job_capacity));
    state->jobs = grown;
    state->job_capacity = n;
    return 1;
}

void ShadowState_Free(ShadowState* state) {
    if (!state) return;
    // Frees every slot up to capacity, not only the used ones; slots never used hold null
    // pointers.
    for (int32_t i = 0; i < state->job_capacity; i++) {
        free(state->jobs[i].instances);
        free(state->jobs[i].textures);
        free(state->jobs[i].scratch);
        free(state->jobs[i].scratch_textures);
    }
    free(state->jobs);
    // The state is emptied after freeing, so it can be reserved again.
    GPU_DestroyTexture(state->shadow_texture);
    GPU_DestroyTexture(state->caster_ids);
    *state = ShadowState{};
}
