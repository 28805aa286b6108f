// The 2D light textures of a view: one texture per light set holding, per
// pixel, the summed light colour reaching it (rgb) and the summed attenuation
// (alpha), started from the set's ambient colour. Lit sprites multiply their
// colour by it.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "gpu/gpu.h"
#include "render/lighting/light_components.h"
#include "render/lighting/lighting.h"
#include "render/pipelines/pipeline_set.h"
#include "render/renderer.h"
#include "render/view/render_view.h"

namespace {

struct LightDraw {
    int32_t pipeline;
    int32_t first;
    int32_t count;
    int32_t normal_quality;
    float position[4];  // x, y, z, normal height
};

struct SetWork {
    float ambient[4];
    int32_t first_draw;
    int32_t draw_count;
    uint8_t receives_gi;
};

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void LightColor(const Light2D& l, float out[4]) {
    float intensity = Finite(l.intensity, 0.0f);
    for (int k = 0; k < 3; k++) out[k] = Finite(l.color[k], 0.0f) * intensity;
    out[3] = 1.0f;
}

// The unit square onto the light's square of side 2 x range, on the light's
// normalised axes, and the cone parameters.
int PointInstance(const PreparedLight2D& p, SpriteInstance* out) {
    const Light2D& l = p.light;
    float range = std::fabs(Finite(l.outer_radius, 0.0f));
    if (range <= 0.0f) return 0;
    const float* m = p.world;
    float ax[2] = {m[0], m[1]}, ay[2] = {m[4], m[5]};
    float lx = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1]), ly = std::sqrt(ay[0] * ay[0] + ay[1] * ay[1]);
    if (!(lx > 1e-12f)) ax[0] = 1.0f, ax[1] = 0.0f, lx = 1.0f;
    if (!(ly > 1e-12f)) ay[0] = -ax[1] / lx, ay[1] = ax[0] / lx, ly = 1.0f;
    float x[2] = {ax[0] / lx * 2.0f * range, ax[1] / lx * 2.0f * range};
    float y[2] = {ay[0] / ly * 2.0f * range, ay[1] / ly * 2.0f * range};
    // Corner (u, v) in 0..1 maps to position + (2u - 1) x range + (2v - 1) y range.
    float ox = p.position[0] - 0.5f * (x[0] + y[0]), oy = p.position[1] - 0.5f * (x[1] + y[1]);
    *out = SpriteInstance{};
    float c0[4] = {x[0], y[0], 0.0f, ox}, c1[4] = {x[1], y[1], 0.0f, oy}, c2[4] = {0.0f, 0.0f, 0.0f, p.position[2]};
    memcpy(out->c0, c0, sizeof c0);
    memcpy(out->c1, c1, sizeof c1);
    memcpy(out->c2, c2, sizeof c2);
    float outer = Clamp(Finite(l.outer_angle, 360.0f), 0.0f, 360.0f);
    float inner = Clamp(Finite(l.inner_angle, 0.0f), 0.0f, outer);
    const float half_radian = 3.14159265358979f / 360.0f;
    out->uv[0] = Clamp(Finite(l.inner_radius, 0.0f), 0.0f, range) / range;
    out->uv[1] = outer >= 360.0f ? -2.0f : std::cos(outer * half_radian);
    out->uv[2] = outer >= 360.0f ? -1.0f : std::cos(inner * half_radian);
    out->uv[3] = Clamp(Finite(l.falloff_intensity, 1.0f), 0.0f, 64.0f);
    LightColor(l, out->color);
    return 1;
}

GPUTexture* SizedTexture(GPUDevice* device, GPUTexture** slot, int32_t size[2], int w, int h) {
    if (*slot && size[0] == w && size[1] == h) return *slot;
    GPU_DestroyTexture(*slot);
    *slot = GPU_CreateRenderTextureFormat(device, w, h, GPU_RENDER_FORMAT_RGBA16F);
    size[0] = *slot ? w : 0;
    size[1] = *slot ? h : 0;
    return *slot;
}

int Upload(Renderer* r, const std::vector<SpriteInstance>& rows) {
    LightingState& l = r->lighting;
    int32_t n = int32_t(rows.size());
    if (n == 0) return 1;
    if (!l.light_instances || l.light_instance_rows < n) {
        GPU_DestroyBuffer(l.light_instances);
        l.light_instance_rows = 0;
        l.light_instances = GPU_CreateBuffer(r->device, GPU_BUFFER_VERTEX, int64_t(n) * 2 * 80, nullptr, 1);
        if (!l.light_instances) return 0;
        l.light_instance_rows = n * 2;
    }
    void* mapped = GPU_MapBuffer(r->device, l.light_instances);
    if (!mapped) return 0;
    memcpy(mapped, rows.data(), rows.size() * sizeof(SpriteInstance));
    GPU_UnmapBuffer(r->device, l.light_instances);
    return 1;
}

void WriteLightConstants(Renderer* r, const LightDraw& d, int w, int h, float camera_y) {
    float constants[3][4] = {
        {d.position[0], d.position[1], d.position[2], d.position[3]},
        // No normal texture is rendered yet, so lights draw without normal mapping.
        {0.0f, 1.0f / float(w), 1.0f / float(h), camera_y},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    void* mapped = GPU_MapBuffer(r->device, r->resources.light2d);
    if (!mapped) return;
    memcpy(mapped, constants, sizeof constants);
    GPU_UnmapBuffer(r->device, r->resources.light2d);
}

}  // namespace

int LightTextureSize(float view_size, float scale) {
    float s = std::ceil(view_size * scale);
    return s >= 1.0f ? int(s) : 1;
}

void RenderLights2D(App*, Renderer* r, const RenderView* view, const SortPair*, int32_t) {
    if (!r || !view || !r->device) return;
    LightPrepState& prep = r->lighting.prep;
    r->lighting.light_draw_count = 0;
    if (prep.set_count <= 0) return;

    std::vector<SpriteInstance> rows;
    std::vector<LightDraw> draws;
    SetWork sets[LIGHT_SET_MAX];
    int32_t set_count = prep.set_count < LIGHT_SET_MAX ? prep.set_count : LIGHT_SET_MAX;
    for (int32_t s = 0; s < set_count; s++) {
        SetWork& w = sets[s];
        w = SetWork{{0.0f, 0.0f, 0.0f, 1.0f}, int32_t(draws.size()), 0, 0};
        const LightSet& set = prep.sets[s];
        for (int32_t i = 0; i < set.count; i++) {
            const PreparedLight2D& p = prep.lights[prep.light_indices[set.first + i]];
            const Light2D& l = p.light;
            if (l.light_type == LIGHT2D_GLOBAL) {
                w.receives_gi = 1;
                continue;
            }
            if (l.light_type == LIGHT2D_UNIFORM) {
                float c[4];
                LightColor(l, c);
                for (int k = 0; k < 3; k++) w.ambient[k] += c[k];
                continue;
            }
            if (!p.visible) continue;
            SpriteInstance instance;
            if (l.light_type != LIGHT2D_POINT || !PointInstance(p, &instance)) continue;
            LightDraw d{};
            d.pipeline = DRAW_TYPE_LIGHT_ADDITIVE + (l.overlap_operation == 1 ? 1 : 0);
            d.first = int32_t(rows.size());
            d.count = 1;
            d.normal_quality = l.normal_map_quality < 0 ? 0 : (l.normal_map_quality > 2 ? 2 : l.normal_map_quality);
            d.position[0] = p.position[0];
            d.position[1] = p.position[1];
            d.position[2] = p.position[2];
            d.position[3] = Finite(l.normal_map_distance, 0.0f) > 0.001f ? l.normal_map_distance : 0.001f;
            rows.push_back(instance);
            draws.push_back(d);
            w.draw_count++;
        }
    }
    int lights_drawable = Upload(r, rows);
    r->lighting.light_draw_count = lights_drawable ? int32_t(draws.size()) : 0;

    float scale = r->light_render_scale;
    int width = LightTextureSize(view->viewport[2], scale), height = LightTextureSize(view->viewport[3], scale);
    for (int32_t s = 0; s < set_count; s++) {
        const SetWork& w = sets[s];
        GPUTexture* texture = SizedTexture(r->device, &r->lighting.light_textures[s + 1],
                                           r->lighting.light_sizes[s + 1], width, height);
        if (!texture) continue;
        GPURenderTarget target = GPU_RenderTextureTarget(texture);
        GPU_BeginPass(r->device, &target);
        GPU_SetViewport(r->device, 0.0f, 0.0f, float(width), float(height));
        GPU_Clear(r->device, w.ambient, 0);
        if (lights_drawable) {
            GPU_SetVertexBuffer(r->device, 0, r->resources.quad_vertices, 0);
            GPU_SetIndexBuffer(r->device, r->resources.quad_indices);
            GPU_SetUniformBuffer(r->device, 0, r->resources.view);
            for (int32_t i = 0; i < w.draw_count; i++) {
                const LightDraw& d = draws[size_t(w.first_draw + i)];
                GPUPipeline* pipeline = r->resources.table[d.pipeline];
                if (!pipeline) continue;
                WriteLightConstants(r, d, width, height, prep.camera_y);
                GPU_SetPipeline(r->device, pipeline);
                GPU_SetUniformBuffer(r->device, 1, r->resources.light2d);
                GPU_SetTexture(r->device, 1, r->resources.flat_normal);
                GPU_SetTexture(r->device, 2, r->resources.flat_normal);
                GPU_SetVertexBuffer(r->device, 1, r->lighting.light_instances, uint32_t(d.first) * 80u);
                GPU_DrawIndexed(r->device, 6, uint32_t(d.count));
            }
        }
        GPU_EndPass(r->device);
    }
}
