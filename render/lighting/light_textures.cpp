// The 2D light textures of a view: one texture per light set holding, per
// pixel, the summed light colour reaching it (rgb) and the summed attenuation
// (alpha), started from the set's ambient colour. Lit sprites multiply their
// colour by it. A set with normal-mapped lights first draws its lit sprites'
// normals; a set with shadowed lights draws its casters' IDs, and each
// shadowed light draws its shadows into the shadow texture just before itself.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/draw/draw.h"
#include "render/lighting/light_components.h"
#include "render/lighting/lighting.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/pipelines/pipeline_set.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/render_view.h"
#include "render/view/view_state.h"
#include "sprites/convex/convex_decompose.h"

namespace {

// Working record of one light set while RenderLights2D runs. The set's draws are pushed one after
// another, so first_draw and draw_count index a contiguous run of built.draws, and first_batch and
// batch_count index a contiguous run of built.batches. ambient starts at (0,0,0,1) and only its
// rgb is summed.
struct SetWork {
    float ambient[4];
    int32_t first_draw;
    int32_t draw_count;
    int32_t first_batch;  // caster-ID batches
    int32_t batch_count;
    uint8_t receives_gi;
    uint8_t needs_normals;
    uint8_t needs_shadows;
};

// Turns NaN or infinity into the fallback. Light fields pass through it before they reach instance
// rows or constants.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// A NaN v fails both tests and comes back unchanged, so callers pass values through Finite first.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The falloff exponent 2^(4f - 2) of f in 0..1: 0.25 for f = 0, 1 for 0.5, 4 for 1.
float FalloffExponent(float f) { return std::exp2(4.0f * Clamp(Finite(f, 0.5f), 0.0f, 1.0f) - 2.0f); }

// rgb is colour times intensity, with non-finite parts read as 0, and alpha is always 1. For
// example, colour (1, 0.5, 0) at intensity 2 gives (2, 1, 0, 1).
void LightColor(const Light2D& l, float out[4]) {
    float intensity = Finite(l.intensity, 0.0f);
    for (int k = 0; k < 3; k++) out[k] = Finite(l.color[k], 0.0f) * intensity;
    out[3] = 1.0f;
}

// The unit square onto the light's square of side 2 x range, on the light's
// normalised axes, and the cone parameters.
int PointInstance(const PreparedLight2D& p, SpriteInstance* out) {
    const Light2D& l = p.light;
    // Range is the absolute outer radius. Zero or a non-finite radius yields no row, and the
    // caller then drops the light.
    float range = std::fabs(Finite(l.outer_radius, 0.0f));
    if (range <= 0.0f) return 0;
    // p.world is read with columns at 0, 4 and 12: the x axis is m[0],m[1] and the y axis is
    // m[4],m[5]. Only the axis directions are kept, because their lengths are divided out below,
    // so world scale does not stretch the light's square.
    const float* m = p.world;
    float ax[2] = {m[0], m[1]}, ay[2] = {m[4], m[5]};
    float lx = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1]), ly = std::sqrt(ay[0] * ay[0] + ay[1] * ay[1]);
    // The negated test also catches a NaN length. A degenerate x axis becomes (1, 0).
    if (!(lx > 1e-12f)) ax[0] = 1.0f, ax[1] = 0.0f, lx = 1.0f;
    // A degenerate y axis becomes the normalised x axis turned a quarter counter-clockwise, so x
    // (1, 0) gives y (0, 1).
    if (!(ly > 1e-12f)) ay[0] = -ax[1] / lx, ay[1] = ax[0] / lx, ly = 1.0f;
    // x and y are full edges of length 2 x range. For example, range 3 on unrotated axes gives x
    // (6, 0) and y (0, 6).
    float x[2] = {ax[0] / lx * 2.0f * range, ax[1] / lx * 2.0f * range};
    float y[2] = {ay[0] / ly * 2.0f * range, ay[1] / ly * 2.0f * range};
    // Corner (u, v) in 0..1 maps to position + (2u - 1) x range + (2v - 1) y range.
    float ox = p.position[0] - 0.5f * (x[0] + y[0]), oy = p.position[1] - 0.5f * (x[1] + y[1]);
    *out = SpriteInstance{};
    // Rows c0 and c1 hold the affine map from (u, v) to the world: the columns are the x edge, the
    // y edge and the origin in w. c2.w carries the light's depth. With position (10, 5) and range
    // 3 the origin is (7, 2), and the square spans (7, 2) to (13, 8).
    float c0[4] = {x[0], y[0], 0.0f, ox}, c1[4] = {x[1], y[1], 0.0f, oy}, c2[4] = {0.0f, 0.0f, 0.0f, p.position[2]};
    memcpy(out->c0, c0, sizeof c0);
    memcpy(out->c1, c1, sizeof c1);
    memcpy(out->c2, c2, sizeof c2);
    // Angles are in degrees. A non-finite outer angle means a full circle, and the inner angle
    // never exceeds the outer one.
    float outer = Clamp(Finite(l.outer_angle, 360.0f), 0.0f, 360.0f);
    float inner = Clamp(Finite(l.inner_angle, 0.0f), 0.0f, outer);
    // Multiplying degrees by pi/360 gives half the angle in radians, so the cosines are of the
    // half-cone. An outer angle of 90 gives cos 45° ≈ 0.707.
    const float half_radian = 3.14159265358979f / 360.0f;
    // Inner radius as a fraction of range. Inner 1 with range 4 gives 0.25.
    out->uv[0] = Clamp(Finite(l.inner_radius, 0.0f), 0.0f, range) / range;
    // A full circle writes -2 and -1 instead of cosines, and -2 lies below every cosine.
    out->uv[1] = outer >= 360.0f ? -2.0f : std::cos(outer * half_radian);
    out->uv[2] = outer >= 360.0f ? -1.0f : std::cos(inner * half_radian);
    out->uv[3] = FalloffExponent(l.falloff_intensity);
    LightColor(l, out->color);
    return 1;
}

// Appends one row, growing the array; 0 when it cannot grow.
template <typename T>
int Push(T** rows, int32_t* count, int32_t* capacity, const T& row) {
    // Grows to count + 1 rows. On failure the count is left as it was.
    if (!View_GrowArray(rows, capacity, int64_t(*count) + 1)) return 0;
    (*rows)[(*count)++] = row;
    return 1;
}

int PushRow(LightViewArrays* b, const SpriteInstance& row) { return Push(&b->rows, &b->row_count, &b->row_capacity, row); }

int AddTriangle(LightViewArrays* rows, const float a[2], const float b[2], const float c[2], const float alpha[3],
                float exponent, float z, const float color[4]) {
    SpriteInstance t{};
    float c0[4] = {a[0], a[1], b[0], b[1]}, c1[4] = {c[0], c[1], alpha[0], alpha[1]}, c2[4] = {alpha[2], exponent, z, 0};
    memcpy(t.c0, c0, sizeof c0);
    memcpy(t.c1, c1, sizeof c1);
    memcpy(t.c2, c2, sizeof c2);
    memcpy(t.color, color, sizeof t.color);
    return PushRow(rows, t);
}

// The light's outline in world space, counter-clockwise, as convex fans, then
// its falloff band: a quad outward from every edge and a fan round every
// convex corner, fading from 1 at the outline to 0 at the falloff size.
// 0 when it gives no rows or the rows cannot grow.
int FreeformInstances(const PreparedLight2D& p, LightViewArrays* rows) {
    const Light2D& l = p.light;
    // The count is clamped by Light2D_ClampCount. Fewer than three points make no polygon.
    int32_t n = Light2D_ClampCount(l.point_count);
    if (n < 3) return 0;
    const float* m = p.world;
    // The points are taken into world space with the affine part of p.world: the x column, the y
    // column and the translation at 12,13.
    float pts[LIGHT2D_MAX_POINTS][2];
    float area = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        float x = Finite(l.points[i][0], 0.0f), y = Finite(l.points[i][1], 0.0f);
        pts[i][0] = m[0] * x + m[4] * y + m[12];
        pts[i][1] = m[1] * x + m[5] * y + m[13];
    }
    // The shoelace sum is twice the signed area. The unit square (0,0),(1,0),(1,1),(0,1) gives +2.
    // A negative sum means clockwise, and the order is then reversed.
    for (int32_t i = 0; i < n; i++)
        area += pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1];
    if (area < 0.0f)
        for (int32_t i = 0; i < n / 2; i++)
            for (int k = 0; k < 2; k++) std::swap(pts[i][k], pts[n - 1 - i][k]);
    // At most 32 convex pieces are asked for. The decomposition returns how many it made.
    ConvexPiece pieces[32];
    int32_t piece_count = Polygon_ConvexDecompose(&pts[0][0], n, pieces, 32);
    float color[4];
    LightColor(l, color);
    float exponent = FalloffExponent(l.falloff_intensity), z = p.position[2];
    // Compared at the end to tell whether this light added any row.
    const int32_t before = rows->row_count;
    int grown = 1;
    // Alpha per corner: solid fans are 1 everywhere; band triangles are 1 at both outline corners
    // and 0 outward; outer triangles are 1 only at their first corner, which lies on the outline.
    const float solid[3] = {1, 1, 1}, band[3] = {1, 1, 0}, outer[3] = {1, 0, 0};
    // Each convex piece is fanned from its first point. Five points give the triangles (0,1,2),
    // (0,2,3) and (0,3,4).
    for (int32_t k = 0; k < piece_count; k++)
        for (int32_t i = 2; i < pieces[k].count; i++)
            grown &= AddTriangle(rows, pieces[k].points[0], pieces[k].points[i - 1], pieces[k].points[i], solid,
                                 exponent, z, color);
    // The band width is the absolute falloff size. Zero or a non-finite size gives no band.
    float f = std::fabs(Finite(l.falloff_size, 0.0f));
    if (f > 0.0f && piece_count > 0) {
        // Outward unit normal (dy, -dx) of each edge of the counter-clockwise outline. Edge
        // (0,0)→(1,0) gives (0,-1), below the square. A zero-length edge gets a zero normal.
        float normals[LIGHT2D_MAX_POINTS][2];
        for (int32_t i = 0; i < n; i++) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % n];
            float dx = b[0] - a[0], dy = b[1] - a[1], len = std::sqrt(dx * dx + dy * dy);
            normals[i][0] = len > 0.0f ? dy / len : 0.0f;
            normals[i][1] = len > 0.0f ? -dx / len : 0.0f;
        }
        // Each edge's quad a, b, b2, a2 is split into two triangles. The first is (a, b, b2) with
        // alphas 1, 1, 0. The second is (a, b2, a2) with alphas 1, 0, 0.
        for (int32_t i = 0; i < n; i++) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % n];
            float a2[2] = {a[0] + normals[i][0] * f, a[1] + normals[i][1] * f};
            float b2[2] = {b[0] + normals[i][0] * f, b[1] + normals[i][1] * f};
            grown &= AddTriangle(rows, a, b, b2, band, exponent, z, color);
            grown &= AddTriangle(rows, a, b2, a2, outer, exponent, z, color);
        }
        // A positive cross product of the previous and current normals means they turn
        // counter-clockwise, which happens at a convex corner and leaves a wedge between the two
        // quads. Straight and reflex corners are skipped.
        for (int32_t i = 0; i < n; i++) {
            const float* n1 = normals[(i + n - 1) % n];
            const float* n2 = normals[i];
            if (n1[0] * n2[1] - n1[1] * n2[0] <= 0.000001f) continue;
            const float* c = pts[i];
            // The turn from the previous normal to the current one, wrapped into 0..2π.
            float from = std::atan2(n1[1], n1[0]), angle = std::atan2(n2[1], n2[0]) - from;
            if (angle < 0.0f) angle += 6.28318531f;
            // Arc steps of at most 22.5 degrees, so a square's 90-degree corner gets 4 triangles.
            int segments = int(std::ceil(angle / (22.5f * 3.14159265f / 180.0f)));
            for (int s = 0; s < segments; s++) {
                float t0 = from + angle * float(s) / float(segments), t1 = from + angle * float(s + 1) / float(segments);
                // Arc points lie at distance f from the corner. Alpha is 1 at the corner and 0 on
                // the arc.
                float e0[2] = {c[0] + std::cos(t0) * f, c[1] + std::sin(t0) * f};
                float e1[2] = {c[0] + std::cos(t1) * f, c[1] + std::sin(t1) * f};
                grown &= AddTriangle(rows, c, e0, e1, outer, exponent, z, color);
            }
        }
    }
    // 1 only if every push succeeded and at least one row was added. On 0 the caller rewinds
    // row_count to the light's first row, dropping any partial rows.
    return grown && rows->row_count > before;
}

// Reuses the slot when a texture exists at the same size. Otherwise it destroys the old one and
// makes an RGBA16F texture. The size is zeroed on failure, so the next call tries again.
GPUTexture* SizedTexture(GPUDevice* device, GPUTexture** slot, int32_t size[2], int w, int h) {
    if (*slot && size[0] == w && size[1] == h) return *slot;
    GPU_DestroyTexture(*slot);
    *slot = GPU_CreateRenderTextureFormat(device, w, h, GPU_RENDER_FORMAT_RGBA16F);
    size[0] = *slot ? w : 0;
    size[1] = *slot ? h : 0;
    return *slot;
}

// The shadow and caster-ID textures every set shares, made together; 0 when
// either cannot be had.
int ShadowTextures(GPUDevice* device, ShadowState* s, int w, int h) {
    // Both textures are remade whenever either is missing or the size differs. If the second
    // cannot be made, the first is destroyed too, so both exist or neither does.
    if (s->shadow_texture && s->caster_ids && s->size[0] == w && s->size[1] == h) return 1;
    GPU_DestroyTexture(s->shadow_texture);
    GPU_DestroyTexture(s->caster_ids);
    s->shadow_texture = GPU_CreateRenderTextureFormat(device, w, h, GPU_RENDER_FORMAT_RGBA16F);
    s->caster_ids = s->shadow_texture ? GPU_CreateRenderTextureFormat(device, w, h, GPU_RENDER_FORMAT_RGBA16F) : nullptr;
    if (!s->caster_ids) {
        GPU_DestroyTexture(s->shadow_texture);
        s->shadow_texture = nullptr;
        s->size[0] = s->size[1] = 0;
        return 0;
    }
    s->size[0] = w;
    s->size[1] = h;
    return 1;
}

// The row total is the built rows plus every draw's shadow-job instances. Shadow rows are copied
// to each draw's first_shadow, which RenderLights2D places after the built rows.
int Upload(Renderer* r, const LightViewArrays& built, int32_t draw_count) {
    LightingState& l = r->lighting;
    const LightDraw* draws = built.draws;
    int64_t n = built.row_count;
    for (int32_t i = 0; i < draw_count; i++) n += l.shadows.jobs[i].instance_count;
    // With no rows nothing is mapped, and the upload still counts as a success.
    if (n == 0) return 1;
    // Keeps the doubled row count below within int32.
    if (n > INT32_MAX / 2) return 0;
    // The buffer is remade only when too small, sized to twice the needed rows so slightly larger
    // later frames reuse it. For example, n = 100 gives 200 rows, or 16000 bytes.
    if (!l.light_instances || l.light_instance_rows < n) {
        GPU_DestroyBuffer(l.light_instances);
        // Zeroed before creating, so a failed create leaves no stale capacity behind.
        l.light_instance_rows = 0;
        l.light_instances = GPU_CreateBuffer(r->device, GPU_BUFFER_VERTEX, n * 2 * 80, nullptr, 1);
        if (!l.light_instances) return 0;
        l.light_instance_rows = int32_t(n * 2);
    }
    // Built rows are copied first, from offset 0. This matches the d.first and batch.first offsets
    // used by the passes.
    uint8_t* mapped = static_cast<uint8_t*>(GPU_MapBuffer(r->device, l.light_instances));
    if (!mapped) return 0;
    if (built.row_count > 0) memcpy(mapped, built.rows, size_t(built.row_count) * sizeof(SpriteInstance));
    for (int32_t i = 0; i < draw_count; i++) {
        const LightShadowJob& job = l.shadows.jobs[i];
        if (job.instance_count > 0)
            memcpy(mapped + size_t(draws[i].first_shadow) * sizeof(SpriteInstance), job.instances,
                   size_t(job.instance_count) * sizeof(SpriteInstance));
    }
    GPU_UnmapBuffer(r->device, l.light_instances);
    return 1;
}

// Three vec4 rows. The first is the light position with the normal distance in w. The second is
// the normal quality (0 when not normal-mapped), texel size and camera y. The third is the shadow
// flag, intensity, softness and height mode. The one light2d buffer is rewritten per light, so
// each light's shadow pass and draw must follow its own write.
void WriteLightConstants(Renderer* r, const LightDraw& d, int normals, int shadowed, int w, int h, float camera_y) {
    float constants[3][4] = {
        {d.position[0], d.position[1], d.position[2], d.position[3]},
        {normals ? float(d.normal_quality) : 0.0f, 1.0f / float(w), 1.0f / float(h), camera_y},
        {shadowed ? 1.0f : 0.0f, d.shadow_intensity, d.shadow_softness, d.height_mode ? 1.0f : 0.0f},
    };
    void* mapped = GPU_MapBuffer(r->device, r->resources.light2d);
    // If mapping fails, the buffer keeps the previous light's values.
    if (!mapped) return;
    memcpy(mapped, constants, sizeof constants);
    GPU_UnmapBuffer(r->device, r->resources.light2d);
}

// A null clear keeps the texture's contents. This is used to resume a texture after another pass
// was interleaved.
void BeginTexturePass(Renderer* r, GPUTexture* texture, int w, int h, const float* clear) {
    GPURenderTarget target = GPU_RenderTextureTarget(texture);
    GPU_BeginPass(r->device, &target);
    GPU_SetViewport(r->device, 0.0f, 0.0f, float(w), float(h));
    if (clear) GPU_Clear(r->device, clear, 0);
}

// Binds the unit quad at vertex slot 0 with its indices (6 per instance) and the view constants at
// uniform slot 0. Callers bind the instance rows at slot 1.
void BindQuad(Renderer* r) {
    GPU_SetVertexBuffer(r->device, 0, r->resources.quad_vertices, 0);
    GPU_SetIndexBuffer(r->device, r->resources.quad_indices);
    GPU_SetUniformBuffer(r->device, 0, r->resources.view);
}

bool LitSpriteType(uint8_t type) {
    return type == DRAW_TYPE_SPRITE_LIT || type == DRAW_TYPE_CORNERS_LIT || type == DRAW_TYPE_TRIANGLES_LIT;
}

// Lit corners and lit triangles map to their normal variants. Everything else uses
// DRAW_TYPE_NORMAL_MAP.
int NormalPipelineOf(uint8_t type) {
    return type == DRAW_TYPE_CORNERS_LIT     ? DRAW_TYPE_CORNERS_NORMALS
           : type == DRAW_TYPE_TRIANGLES_LIT ? DRAW_TYPE_TRIANGLES_NORMALS
                                             : DRAW_TYPE_NORMAL_MAP;
}

// The set's lit sprites into its normal texture, batch by batch: with the
// material's normal-map pipeline when it has one, else the built-in one of
// the item's geometry; the item's "normal" secondary texture (the flat normal
// when it has none) at slot 1.
void NormalPass(App* app, Renderer* r, GPUTexture* normals, int w, int h, uint8_t slot, const SortPair* pairs,
                int32_t count) {
    // Pixels that no lit sprite covers keep this flat value.
    const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
    BeginTexturePass(r, normals, w, h, flat);
    // Without pairs or an instance buffer, the pass only clears.
    if (pairs && r->draw.instances) {
        BindQuad(r);
        GPUPipeline* bound = nullptr;
        for (int32_t start = 0; start < count;) {
            // Group entries are stepped over one at a time.
            if (pairs[start].index & SORT_PAIR_GROUP) {
                start++;
                continue;
            }
            // start moves to the batch end before the filter, so skipped batches still advance the
            // loop.
            int32_t end = BatchEnd(r, pairs, count, start);
            const ViewItem& item = r->view.items[pairs[start].index];
            int32_t batch_start = start;
            start = end;
            // Only sprite entries of a lit type that belong to this set's slot are drawn.
            if (item.kind != DRAW_ENTRY_SPRITES || !LitSpriteType(item.type) || item.light_slot != slot) continue;
            const ViewItem& last = r->view.items[pairs[end - 1].index];
            uint32_t offset = r->view.instance_offsets[batch_start];
            uint32_t instances =
                uint32_t(last.count > 0 ? last.count : 0) + (r->view.instance_offsets[end - 1] - offset) / 80u;
            if (instances == 0) continue;
            GPUPipeline* custom = item.material ? CustomPipeline(app, r, &item, CUSTOM_PASS_NORMAL_MAP) : nullptr;
            GPUPipeline* pipeline = custom ? custom : r->resources.table[NormalPipelineOf(item.type)];
            if (!pipeline) continue;
            // Rebinds when the pipeline changes, and always for a custom material, because
            // CustomBind binds per-item data by block.
            if (pipeline != bound || custom) {
                GPU_SetPipeline(r->device, pipeline);
                GPU_SetUniformBuffer(r->device, 0, r->resources.view);
                if (custom) CustomBind(app, r, item.material, uint32_t(item.block));
                bound = pipeline;
            }
            uint32_t normal = Texture_GetSecondary(app, uint32_t(item.texture), "normal");
            GPUTexture* normal_texture = normal ? Texture_GPU(app, normal) : nullptr;
            GPU_SetTexture(r->device, 0, Texture_GPU(app, uint32_t(item.texture)));
            GPU_SetTexture(r->device, 1, normal_texture ? normal_texture : r->resources.flat_normal);
            // Instances come from the shared draw instance buffer at this batch's byte offset.
            GPU_SetVertexBuffer(r->device, 1, r->draw.instances, offset);
            GPU_DrawIndexed(r->device, 6, instances);
        }
    }
    GPU_EndPass(r->device);
}

// One caster-ID row: a fan triangle of a caster piece, or the caster's
// silhouette; consecutive rows of one pipeline and texture share a batch.
// 0 when the rows or batches cannot grow.
int AddCasterId(LightViewArrays* b, int32_t first_batch, const SpriteInstance& row, int32_t pipeline,
                int32_t texture) {
    // at is the index the new row gets. A batch is extended only if it belongs to this set (index
    // at or after first_batch), has the same pipeline and texture, and ends exactly at this row.
    // Three fan triangles of one caster thus form one batch of 3.
    int32_t at = b->row_count;
    if (!PushRow(b, row)) return 0;
    if (b->batch_count > first_batch) {
        CasterIdBatch& last = b->batches[b->batch_count - 1];
        if (last.pipeline == pipeline && last.texture == texture && last.first + last.count == at) {
            last.count++;
            return 1;
        }
    }
    return Push(&b->batches, &b->batch_count, &b->batch_capacity, CasterIdBatch{pipeline, at, 1, texture});
}

// Takes only casters whose target_bits include the set's layer bit, so a zero bit matches none. A
// failure returns 0 with some rows already pushed; the caller rewinds them.
int CasterIds(const LightPrepState& prep, uint32_t bit, LightViewArrays* b, int32_t first_batch) {
    for (int32_t i = 0; i < prep.caster_count; i++) {
        const ViewCaster& c = prep.casters[i];
        if (!(c.target_bits & bit)) continue;
        if (c.has_silhouette) {
            if (!AddCasterId(b, first_batch, c.silhouette, DRAW_TYPE_LIGHT_ID, c.silhouette_texture)) return 0;
            continue;
        }
        // id_slot is split into its remainder and quotient by 2048: 5000 gives (904, 2). z is the
        // caster's bottom relative to camera y.
        float id[4] = {std::fmod(c.id_slot, 2048.0f), std::floor(c.id_slot / 2048.0f), c.bottom_y - prep.camera_y,
                       1.0f};
        for (int32_t p = 0; p < c.piece_count; p++) {
            const ConvexPiece& piece = prep.pieces[c.first_piece + p];
            // Each convex piece is fanned from its first point, bounded by
            // CONVEX_PIECE_MAX_POINTS.
            for (int32_t k = 2; k < piece.count && k < CONVEX_PIECE_MAX_POINTS; k++) {
                SpriteInstance t{};
                float c0[4] = {piece.points[0][0], piece.points[0][1], piece.points[k - 1][0], piece.points[k - 1][1]};
                float c1[4] = {piece.points[k][0], piece.points[k][1], 0.0f, 0.0f}, c2[4] = {0.0f, 0.0f, c.z, 0.0f};
                memcpy(t.c0, c0, sizeof c0);
                memcpy(t.c1, c1, sizeof c1);
                memcpy(t.c2, c2, sizeof c2);
                memcpy(t.color, id, sizeof id);
                if (!AddCasterId(b, first_batch, t, DRAW_TYPE_LIGHT_FLAT, 0)) return 0;
            }
        }
    }
    return 1;
}

// Keeps the light draw with its light and layer; 0 when an array cannot grow.
int PushDraw(LightViewArrays* b, const LightDraw& d, int32_t light, int32_t layer) {
    // All three arrays grow before any is written, so they stay index-aligned. On failure
    // draw_count is unchanged.
    int64_t needed = int64_t(b->draw_count) + 1;
    if (!View_GrowArray(&b->draws, &b->draw_capacity, needed) ||
        !View_GrowArray(&b->draw_lights, &b->draw_light_capacity, needed) ||
        !View_GrowArray(&b->draw_layers, &b->draw_layer_capacity, needed))
        return 0;
    b->draws[b->draw_count] = d;
    b->draw_lights[b->draw_count] = light;
    b->draw_layers[b->draw_count] = layer;
    b->draw_count++;
    return 1;
}

// The light's shadows into the shadow texture: its edge volumes and fill
// quads, then its sprite shadows in runs of one texture, all against the
// set's caster IDs.
void ShadowPass(App* app, Renderer* r, const LightDraw& d, const LightShadowJob& job, int w, int h) {
    // The shadow texture is cleared to zero for each light.
    ShadowState& s = r->lighting.shadows;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BeginTexturePass(r, s.shadow_texture, w, h, zero);
    BindQuad(r);
    GPU_SetUniformBuffer(r->device, 1, r->resources.light2d);
    GPUPipeline* edges = r->resources.table[DRAW_TYPE_SHADOW_EDGE];
    // Edge volumes are the first edge_count rows at first_shadow. The caster IDs are read at
    // texture slot 1.
    if (edges && d.edge_count > 0) {
        GPU_SetPipeline(r->device, edges);
        GPU_SetTexture(r->device, 1, s.caster_ids);
        GPU_SetVertexBuffer(r->device, 1, r->lighting.light_instances, uint32_t(d.first_shadow) * 80u);
        GPU_DrawIndexed(r->device, 6, uint32_t(d.edge_count));
    }
    GPUPipeline* sprites = r->resources.table[DRAW_TYPE_SPRITE_SHADOW];
    if (sprites && d.sprite_shadow_count > 0) {
        GPU_SetPipeline(r->device, sprites);
        GPU_SetTexture(r->device, 1, s.caster_ids);
        // Sprite shadows follow the edges. job.textures is indexed by the same row index, counted
        // from the job's first row. Textures [7, 7, 9] give two draws, of 2 rows and 1 row.
        for (int32_t i = d.edge_count, end = d.edge_count + d.sprite_shadow_count; i < end;) {
            int32_t run = i + 1;
            while (run < end && job.textures[run] == job.textures[i]) run++;
            GPU_SetTexture(r->device, 0, Texture_GPU(app, uint32_t(job.textures[i])));
            GPU_SetVertexBuffer(r->device, 1, r->lighting.light_instances, uint32_t(d.first_shadow + i) * 80u);
            GPU_DrawIndexed(r->device, 6, uint32_t(run - i));
            i = run;
        }
    }
    GPU_EndPass(r->device);
}

}  // namespace

int LightTextureSize(float view_size, float scale) {
    // Ceil of view size times scale, never below 1. For example, 1280 × 0.5 gives 640, and 0 or
    // NaN gives 1.
    float s = std::ceil(view_size * scale);
    return s >= 1.0f ? int(s) : 1;
}

void RenderLights2D(App* app, Renderer* r, const RenderView* view, const SortPair* pairs, int32_t count) {
    if (!r || !view || !r->device) return;
    LightPrepState& prep = r->lighting.prep;
    ShadowState& shadows = r->lighting.shadows;
    // Zeroed first, so every early return leaves no light draws.
    r->lighting.light_draw_count = 0;
    if (prep.set_count <= 0) return;

    // 1. Light instances and draws, set by set. A light whose rows or draw
    // cannot be kept is dropped; the others still draw.
    LightViewArrays& built = r->lighting.built;
    // The built arrays are kept across frames. Only their counts are reset.
    built.row_count = built.draw_count = built.batch_count = 0;
    SetWork sets[LIGHT_SET_MAX];
    // Capped at LIGHT_TEXTURE_SLOTS, the number of light textures set s+1 can use.
    int32_t set_count = prep.set_count < LIGHT_TEXTURE_SLOTS ? prep.set_count : LIGHT_TEXTURE_SLOTS;
    for (int32_t s = 0; s < set_count; s++) {
        SetWork& w = sets[s];
        w = SetWork{{0.0f, 0.0f, 0.0f, 1.0f}, built.draw_count, 0, 0, 0, 0, 0, 0};
        const LightSet& set = prep.sets[s];
        for (int32_t i = 0; i < set.count; i++) {
            int32_t index = prep.light_indices[set.first + i];
            const PreparedLight2D& p = prep.lights[index];
            const Light2D& l = p.light;
            // A global light only marks the set for the GI apply step and draws nothing.
            if (l.light_type == LIGHT2D_GLOBAL) {
                w.receives_gi = 1;
                continue;
            }
            // Uniform lights add to the ambient clear colour. (0.2,0.2,0.2) plus (0.1,0,0) gives
            // (0.3,0.2,0.2,1).
            if (l.light_type == LIGHT2D_UNIFORM) {
                float c[4];
                LightColor(l, c);
                for (int k = 0; k < 3; k++) w.ambient[k] += c[k];
                continue;
            }
            // Visibility is checked only after the global and uniform cases, so those count even
            // when not visible.
            if (!p.visible) continue;
            LightDraw d{};
            // The row count is recorded so that a failed light can be rewound.
            d.first = built.row_count;
            int made = 0;
            if (l.light_type == LIGHT2D_POINT) {
                SpriteInstance instance;
                made = PointInstance(p, &instance) && PushRow(&built, instance);
                d.pipeline = DRAW_TYPE_LIGHT_ADDITIVE;
            } else if (l.light_type == LIGHT2D_FREEFORM) {
                made = FreeformInstances(p, &built);
                d.pipeline = DRAW_TYPE_LIGHT_FLAT_ADDITIVE;
            } else if (l.light_type == LIGHT2D_SPRITE) {
                SpriteInstance instance;
                float color[4], center[3], radius;
                LightColor(l, color);
                // BuildSprite writes the row and the light's texture. center and radius are not
                // used here.
                made = BuildSprite(app, l.sprite, p.world, color, 0, 0, &instance, &d.texture, center, &radius) &&
                       PushRow(&built, instance);
                d.pipeline = DRAW_TYPE_LIGHT_ID_ADDITIVE;
            }
            if (!made) {
                built.row_count = d.first;
                continue;
            }
            // Overlap operation 1 selects the pipeline that follows the base one in the table.
            d.pipeline += l.overlap_operation == 1 ? 1 : 0;
            d.count = built.row_count - d.first;
            d.normal_quality = l.normal_map_quality < 0 ? 0 : (l.normal_map_quality > 2 ? 2 : l.normal_map_quality);
            d.position[0] = p.position[0];
            d.position[1] = p.position[1];
            d.position[2] = p.position[2];
            // The normal distance is never below 0.001. A non-finite distance also gives 0.001.
            d.position[3] = Finite(l.normal_map_distance, 0.0f) > 0.001f ? l.normal_map_distance : 0.001f;
            // Rewinds the rows too, so rows and draws stay in step.
            if (!PushDraw(&built, d, index, set.layer_index)) {
                built.row_count = d.first;
                continue;
            }
            w.draw_count++;
            if (d.normal_quality > 0) w.needs_normals = 1;
        }
    }
    // Read after the loop because pushing may have reallocated the array.
    LightDraw* draws = built.draws;
    int32_t draw_count = built.draw_count;

    // 2. Shadow volumes of every light draw.
    if (!ShadowState_Reserve(&shadows, draw_count)) {
        // Without jobs, every draw loses its shadow counts and draw_count becomes 0.
        // built.draw_count is kept, so the lights still draw, unshadowed.
        for (int32_t i = 0; i < built.draw_count; i++) draws[i].edge_count = draws[i].sprite_shadow_count = 0;
        draw_count = 0;  // no jobs to read: the lights draw without shadows
    } else {
        for (int32_t i = 0; i < draw_count; i++) {
            // Each job is given its light and layer before BuildViewShadows fills the draws'
            // shadow counts and the job instances.
            shadows.jobs[i].light = built.draw_lights[i];
            shadows.jobs[i].layer = built.draw_layers[i];
        }
        BuildViewShadows(app, r, draws, shadows.jobs, draw_count);
    }

    // 3. Caster IDs of every set whose lights cast any shadow; a set whose
    // IDs cannot be kept draws without shadows.
    for (int32_t s = 0; s < set_count; s++) {
        SetWork& w = sets[s];
        w.first_batch = built.batch_count;
        // Stops at the first draw of the set that has any shadow rows.
        for (int32_t i = 0; i < w.draw_count && !w.needs_shadows; i++) {
            const LightDraw& d = draws[w.first_draw + i];
            w.needs_shadows = d.edge_count + d.sprite_shadow_count > 0;
        }
        if (!w.needs_shadows) continue;
        int32_t layer = prep.sets[s].layer_index;
        int32_t first_row = built.row_count;
        // A layer outside 0..31 gives mask 0, so no caster matches.
        if (!CasterIds(prep, layer >= 0 && layer < 32 ? 1u << layer : 0u, &built, w.first_batch)) {
            built.row_count = first_row;
            built.batch_count = w.first_batch;
            w.needs_shadows = 0;
        }
        w.batch_count = built.batch_count - w.first_batch;
    }

    // 4. Every row of the view in one buffer: lights, caster IDs, shadows.
    int32_t next = built.row_count;
    // Shadow rows follow all built rows, in draw order. With 40 built rows and jobs of 5 and 3
    // rows, first_shadow is 40 and 45, and 48 rows are uploaded.
    for (int32_t i = 0; i < draw_count; i++) {
        draws[i].first_shadow = next;
        next += shadows.jobs[i].instance_count;
    }
    // If the upload fails, no light or shadow is drawn, but each set's texture is still cleared to
    // its ambient.
    int lights_drawable = Upload(r, built, draw_count);
    r->lighting.light_draw_count = lights_drawable ? built.draw_count : 0;

    // 5. The passes of every set.
    float scale = r->light_render_scale;
    int width = LightTextureSize(view->viewport[2], scale), height = LightTextureSize(view->viewport[3], scale);
    for (int32_t s = 0; s < set_count; s++) {
        const SetWork& w = sets[s];
        // Set s uses slot s+1, the same value NormalPass compares with item.light_slot.
        GPUTexture* texture = SizedTexture(r->device, &r->lighting.light_textures[s + 1],
                                           r->lighting.light_sizes[s + 1], width, height);
        if (!texture) continue;
        GPUTexture* normals = nullptr;
        if (w.needs_normals) {
            normals = SizedTexture(r->device, &r->lighting.normal_textures[s + 1], r->lighting.normal_sizes[s + 1],
                                   width, height);
            // If the normal texture cannot be made, the set's lights draw with the flat normal.
            if (normals) NormalPass(app, r, normals, width, height, uint8_t(s + 1), pairs, count);
        }
        int shadowed = 0;
        if (w.needs_shadows && lights_drawable && ShadowTextures(r->device, &shadows, width, height)) {
            shadowed = 1;
            const float none[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
            // The set's caster IDs are drawn once into the shared ID texture, before any of its
            // lights.
            BeginTexturePass(r, shadows.caster_ids, width, height, none);
            BindQuad(r);
            for (int32_t b = 0; b < w.batch_count; b++) {
                const CasterIdBatch& batch = built.batches[w.first_batch + b];
                GPUPipeline* pipeline = r->resources.table[batch.pipeline];
                if (!pipeline) continue;
                GPU_SetPipeline(r->device, pipeline);
                GPU_SetUniformBuffer(r->device, 0, r->resources.view);
                GPU_SetUniformBuffer(r->device, 1, r->resources.light2d);
                // Only silhouette batches bind a sprite texture.
                if (batch.pipeline == DRAW_TYPE_LIGHT_ID)
                    GPU_SetTexture(r->device, 0, Texture_GPU(app, uint32_t(batch.texture)));
                GPU_SetVertexBuffer(r->device, 1, r->lighting.light_instances, uint32_t(batch.first) * 80u);
                GPU_DrawIndexed(r->device, 6, uint32_t(batch.count));
            }
            GPU_EndPass(r->device);
        }
        BeginTexturePass(r, texture, width, height, w.ambient);
        GPUTexture* gi = r->lighting.gi_current.textures[GI_TEX_FINAL];
        // The GI apply renders into the same texture, so the light pass is closed around it and
        // resumed without clearing. The apply constants carry the GI transform and the texture
        // size; the other three rows are zero.
        if (w.receives_gi && r->lighting.gi_ready && gi) {
            GPU_EndPass(r->device);
            const float* t = r->lighting.gi_transform;
            float apply[5][4] = {{t[0], t[1], t[2], t[3]}, {float(width), float(height), 0, 0}};
            GIPass(r, GI_APPLY, texture, width, height, apply, gi, nullptr, nullptr);
            BeginTexturePass(r, texture, width, height, nullptr);
        }
        if (lights_drawable) {
            BindQuad(r);
            for (int32_t i = 0; i < w.draw_count; i++) {
                int32_t index = w.first_draw + i;
                const LightDraw& d = draws[index];
                GPUPipeline* pipeline = r->resources.table[d.pipeline];
                if (!pipeline) continue;
                int normal_mapped = normals && d.normal_quality > 0;
                int light_shadowed = shadowed && d.edge_count + d.sprite_shadow_count > 0;
                // Written before the shadow pass, because ShadowPass also reads light2d.
                WriteLightConstants(r, d, normal_mapped, light_shadowed, width, height, prep.camera_y);
                if (light_shadowed) {
                    // The light pass is closed for the shadow pass, then resumed without clearing,
                    // and the quad is bound again.
                    GPU_EndPass(r->device);
                    ShadowPass(app, r, d, shadows.jobs[index], width, height);
                    BeginTexturePass(r, texture, width, height, nullptr);
                    BindQuad(r);
                }
                GPU_SetPipeline(r->device, pipeline);
                GPU_SetUniformBuffer(r->device, 1, r->resources.light2d);
                // Unused slots get flat_normal so that every slot the pipeline reads is bound.
                GPU_SetTexture(r->device, 1, normal_mapped ? normals : r->resources.flat_normal);
                GPU_SetTexture(r->device, 2, light_shadowed ? shadows.shadow_texture : r->resources.flat_normal);
                // Only sprite lights carry a texture.
                if (d.texture) GPU_SetTexture(r->device, 0, Texture_GPU(app, uint32_t(d.texture)));
                GPU_SetVertexBuffer(r->device, 1, r->lighting.light_instances, uint32_t(d.first) * 80u);
                GPU_DrawIndexed(r->device, 6, uint32_t(d.count));
            }
        }
        GPU_EndPass(r->device);
    }
}
