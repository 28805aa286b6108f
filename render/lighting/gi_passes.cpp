// Global illumination of one view: the emitter scene, a jump flood into a
// distance field, radiance cascades from the top down, probes, the final GI
// texture and, with bounce light, a history of it reprojected next frame.
// Texture sets and histories are cached so steady views allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/draw/draw.h"
#include "render/lighting/lighting.h"
#include "render/pipelines/pipeline_set.h"
#include "render/renderer.h"

namespace {

// The longest GI side allowed before rounding up to whole blocks; larger layouts are scaled down
// to it.
constexpr float kMaxGISide = 1920.0f;

// Creation order of a set's textures.
const int kCreationOrder[GI_SET_TEXTURES] = {GI_TEX_EMITTERS,  GI_TEX_JUMP_A,    GI_TEX_JUMP_B, GI_TEX_CASCADE_A,
                                             GI_TEX_CASCADE_B, GI_TEX_PROBES,    GI_TEX_DISTANCE, GI_TEX_FINAL};

void DestroySet(GITextureSet* set) {
    for (GPUTexture*& t : set->textures) {
        GPU_DestroyTexture(t);
        t = nullptr;
    }
    set->width = set->height = set->spacing = 0;
}

// Cascade textures are twice the probe grid per side, the probe texture one texel per probe, and
// the rest GI-sized, with only the distance field single-channel. A failed creation destroys the
// whole set and returns 0, so a set holds all its textures or none.
int CreateSet(Renderer* r, GITextureSet* set, const GILayout& g) {
    for (int k : kCreationOrder) {
        int w = g.gi_width, h = g.gi_height, format = GPU_RENDER_FORMAT_RGBA16F;
        if (k == GI_TEX_CASCADE_A || k == GI_TEX_CASCADE_B) {
            w = 2 * g.probe_width;
            h = 2 * g.probe_height;
        } else if (k == GI_TEX_PROBES) {
            w = g.probe_width;
            h = g.probe_height;
        } else if (k == GI_TEX_DISTANCE) {
            format = GPU_RENDER_FORMAT_R16F;
        }
        set->textures[k] = GPU_CreateRenderTextureFormat(r->device, w, h, format);
        if (!set->textures[k]) {
            DestroySet(set);
            return 0;
        }
    }
    set->width = g.gi_width;
    set->height = g.gi_height;
    set->spacing = g.spacing;
    return 1;
}

// The first slot alone marks a built set, since CreateSet leaves all textures or none.
int SetMatches(const GITextureSet& set, const GILayout& g) {
    return set.textures[0] && set.width == g.gi_width && set.height == g.gi_height && set.spacing == g.spacing;
}

// The current set made for this GI size and probe spacing, from the cache or new.
int TakeSet(Renderer* r, const GILayout& g) {
    LightingState& l = r->lighting;
    GITextureSet& current = l.gi_current;
    if (SetMatches(current, g)) return 1;
    // Each miss on the current set takes a new stamp. On a cache hit, the old current set moves
    // into the hit's slot under this stamp.
    uint32_t stamp = ++l.gi_stamp;
    for (GITextureSet& cached : l.gi_cache) {
        if (SetMatches(cached, g)) {
            std::swap(current, cached);
            cached.stamp = stamp;
            return 1;
        }
    }
    // Without a hit, the lowest-stamped slot is destroyed and receives the old current set, and a
    // new set is built. A failed build leaves current empty and returns 0.
    GITextureSet* oldest = &l.gi_cache[0];
    for (GITextureSet& cached : l.gi_cache)
        if (cached.stamp < oldest->stamp) oldest = &cached;
    DestroySet(oldest);
    *oldest = current;
    oldest->stamp = stamp;
    current = GITextureSet{};
    return CreateSet(r, &current, g);
}

int SameMatrix(const float* a, const float* b) { return memcmp(a, b, 16 * sizeof(float)) == 0; }

// The stored history's texture coordinates of the current GI area's corners
// (-1, 1) and (1, -1): ge = (ub - ua, vb - va, ua, va). 0 when the current
// GI view-projection cannot be inverted in x and y.
int Reprojection(const float* current, const float* stored, float ge[4]) {
    // Only the x and y rows of the current matrix are used, with z = 0: NDC x = r0x·x + r0y·y +
    // r0t, and likewise for y.
    float r0x = current[0], r0y = current[4], r0t = current[12];
    float r1x = current[1], r1y = current[5], r1t = current[13];
    double det = double(r0x) * r1y - double(r1x) * r0y;
    if (std::fabs(det) < 1e-12) return 0;
    float uv[2][2];
    const float corners[2][2] = {{-1.0f, 1.0f}, {1.0f, -1.0f}};
    for (int c = 0; c < 2; c++) {
        // Cramer's rule gives the world point at each corner, which the stored matrix takes to its
        // NDC and then to uv with v running down. With equal matrices the corners map to (0, 0)
        // and (1, 1), so ge = (1, 1, 0, 0).
        double bx = corners[c][0] - r0t, by = corners[c][1] - r1t;
        double x = (bx * r1y - by * r0y) / det;
        double y = (r0x * by - r1x * bx) / det;
        double px = stored[0] * x + stored[4] * y + stored[12];
        double py = stored[1] * x + stored[5] * y + stored[13];
        uv[c][0] = float((px + 1.0) / 2.0);
        uv[c][1] = float((1.0 - py) / 2.0);
    }
    ge[0] = uv[1][0] - uv[0][0];
    ge[1] = uv[1][1] - uv[0][1];
    ge[2] = uv[0][0];
    ge[3] = uv[0][1];
    return 1;
}

GIHistory* FindHistory(LightingState& l, const RenderView* view) {
    for (GIHistory& h : l.gi_history)
        if (h.texture && h.camera == view->camera_entity && h.view_ids[0] == view->view_ids[0] &&
            h.view_ids[1] == view->view_ids[1])
            return &h;
    return nullptr;
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

void WriteBuffer(GPUDevice* device, GPUBuffer* buffer, const void* bytes, size_t size) {
    void* mapped = GPU_MapBuffer(device, buffer);
    if (!mapped) return;
    memcpy(mapped, bytes, size);
    GPU_UnmapBuffer(device, buffer);
}

void EmitterPass(App* app, Renderer* r, const GILayout& g, GPUTexture* emitters, GPUTexture* history,
                 const float gi_viewproj[16], const float gd[4], const float ge[4]) {
    LightingState& l = r->lighting;
    GPUDevice* device = r->device;
    int64_t needed = int64_t(l.gi_emitter_count) * int64_t(sizeof(SpriteInstance));
    // Recreated at twice the needed size only when too small, so a slowly growing emitter count
    // reallocates rarely; with no instances the buffer is left alone.
    if (needed > 0 && (!l.gi_emitter_buffer || GPU_BufferSize(l.gi_emitter_buffer) < needed)) {
        GPU_DestroyBuffer(l.gi_emitter_buffer);
        l.gi_emitter_buffer = GPU_CreateBuffer(device, GPU_BUFFER_VERTEX, 2 * needed, nullptr, 1);
    }
    if (needed > 0 && l.gi_emitter_buffer) WriteBuffer(device, l.gi_emitter_buffer, l.gi_emitters, size_t(needed));

    ViewConstants view = {};
    memcpy(view.viewproj, gi_viewproj, sizeof view.viewproj);
    GPUBuffer* view_buffer = r->resources.gi_buffers[1];
    GPUBuffer* constants_buffer = r->resources.gi_buffers[0];
    WriteBuffer(device, view_buffer, &view, sizeof view);
    // ga.zw = 1 / GI size for the scene programs' history lookup, gd and ge carry bounce colour
    // and reprojection, and every other lane is 0.
    float constants[5][4] = {{0, 0, 1.0f / float(g.gi_width), 1.0f / float(g.gi_height)}};
    memcpy(constants[3], gd, 16);
    memcpy(constants[4], ge, 16);
    WriteBuffer(device, constants_buffer, constants, sizeof constants);

    GPURenderTarget target = GPU_RenderTextureTarget(emitters);
    GPU_BeginPass(device, &target);
    GPU_SetViewport(device, 0, 0, float(g.gi_width), float(g.gi_height));
    const float clear[4] = {0, 0, 0, 0};
    // Cleared to alpha 0, so pixels no instance covers count as empty in the later passes, which
    // treat alpha above 0.5 as solid.
    GPU_Clear(device, clear, 0);
    for (int32_t i = 0; l.gi_emitter_buffer && i < l.gi_draw_count; i++) {
        const GIDrawRow& row = l.gi_draws[i];
        if (row.count <= 0 || row.first < 0 || row.first + row.count > l.gi_emitter_count) continue;
        // Negative programs are the occluder triangles, which AddTriangle adds with -1.
        int program = row.program < 0 ? GI_TRIANGLE : row.program;
        if (program >= RENDER_GI_PIPELINE_COUNT || !r->resources.gi[program]) continue;
        GPU_SetPipeline(device, r->resources.gi[program]);
        GPU_SetUniformBuffer(device, 0, view_buffer);
        GPU_SetUniformBuffer(device, 1, constants_buffer);
        // Texture 0, or an asset with no GPU texture, draws with the white texture.
        GPUTexture* texture = row.texture ? Texture_GPU(app, uint32_t(row.texture)) : r->resources.white;
        GPU_SetTexture(device, 0, texture ? texture : r->resources.white);
        if (gd[3] != 0.0f && history) GPU_SetTexture(device, 3, history);
        GPU_SetVertexBuffer(device, 0, r->resources.quad_vertices, 0);
        GPU_SetIndexBuffer(device, r->resources.quad_indices);
        GPU_SetVertexBuffer(device, 1, l.gi_emitter_buffer, uint32_t(row.first) * uint32_t(sizeof(SpriteInstance)));
        // Each instance draws the shared 6-index quad, with the instance stream offset to the
        // batch's first row.
        GPU_DrawIndexed(device, 6, uint32_t(row.count));
    }
    GPU_EndPass(device);
}

}  // namespace

void GI_ComputeLayout(const Light2D* light, float w0, float h0, GILayout* out) {
    GILayout g = {};
    // Resolution 0 or less gives half scale with one probe per 2 x 2 pixels. Resolution 1 gives
    // half scale with a probe per pixel. Anything above gives full scale with a probe per pixel.
    if (light->gi_resolution <= 0) {
        g.scale = 0.5f;
        g.base = 2;
        g.spacing = 2;
    } else if (light->gi_resolution == 1) {
        g.scale = 0.5f;
        g.base = 1;
        g.spacing = 1;
    } else {
        g.scale = 1.0f;
        g.base = 1;
        g.spacing = 1;
    }
    // The size grows by 2m + 1 per axis, with a non-finite margin counting as 0; m = 0.5 doubles
    // the width.
    float m = std::clamp(Finite(light->gi_margin, 0.0f), 0.0f, 2.0f);
    g.width = w0 * g.scale * (2.0f * m + 1.0f);
    g.height = h0 * g.scale * (2.0f * m + 1.0f);
    float longest = std::max(g.width, g.height);
    // For example, a 1920-wide view at half scale with margin 1 gives 2880, so width, height and
    // scale all shrink by 2/3.
    if (longest > kMaxGISide) {
        float k = kMaxGISide / longest;
        g.width *= k;
        g.height *= k;
        g.scale *= k;
    }
    double diag = std::sqrt(double(g.width) * g.width + double(g.height) * g.height);
    g.cascades = 6;
    // Level p - 1's rays end at (4^p - 1)·spacing/3, and the top level is the first whose end
    // reaches the diagonal, else 6. For 1920 x 1080 at resolution 0 the GI area is 960 x 540, with
    // a diagonal of about 1101. Level 4 ends at 682 and level 5 at 2730, so cascades = 5.
    for (int p = 2; p <= 6; p++) {
        if ((std::pow(4.0, p) - 1.0) * g.spacing / 3.0 >= diag) {
            g.cascades = p - 1;
            break;
        }
    }
    // Rounding up to base·2^cascades lets every level's probe grid halve exactly; here the block
    // is 64, so 960 x 540 becomes 960 x 576.
    g.block = g.base << g.cascades;
    g.gi_width = g.block * int32_t(std::ceil(std::ceil(g.width) / float(g.block)));
    g.gi_height = g.block * int32_t(std::ceil(std::ceil(g.height) / float(g.block)));
    // The GI area relative to the scaled view, for example 576 / 540 ≈ 1.067 vertically.
    g.extent_x = float(g.gi_width) / (w0 * g.scale);
    g.extent_y = float(g.gi_height) / (h0 * g.scale);
    g.probe_width = g.gi_width / g.base;
    g.probe_height = g.gi_height / g.base;
    *out = g;
}

void GI_Run(App* app, Renderer* r, const RenderView* view, const float viewproj[16]) {
    LightingState& l = r->lighting;
    if (r->gi_light < 0 || r->gi_light >= l.prep.light_count) return;
    const Light2D& light = l.prep.lights[r->gi_light].light;
    float w0 = view->viewport[2], h0 = view->viewport[3];
    GILayout g;
    GI_ComputeLayout(&light, w0, h0, &g);

    // GI view-projection: the view enlarged about its centre; orthographic
    // views move the grid in whole blocks so it does not shimmer.
    float gvp[16];
    memcpy(gvp, viewproj, sizeof gvp);
    // Dividing the x and y rows by the extent fits the larger GI area into clip space.
    for (int c = 0; c < 4; c++) {
        gvp[c * 4 + 0] /= g.extent_x;
        gvp[c * 4 + 1] /= g.extent_y;
    }
    float shift[2] = {0, 0};
    if (view->orthographic) {
        const int sizes[2] = {g.gi_width, g.gi_height};
        for (int axis = 0; axis < 2; axis++) {
            float half = 0.5f * float(sizes[axis]);
            float texels = gvp[12 + axis] * half;
            // For example, with GI width 960 and translation 0.3, 144 texels floor to 128, so x
            // moves to 0.2667 and shift is -0.0333. The grid therefore moves only in whole blocks.
            float snapped = std::floor(texels / float(g.block)) * float(g.block);
            float moved = snapped / half;
            shift[axis] = moved - gvp[12 + axis];
            gvp[12 + axis] = moved;
        }
    }
    l.gi_transform[0] = 1.0f / g.extent_x;
    l.gi_transform[1] = 1.0f / g.extent_y;
    // Half the clip shift enters because clip space spans two uv units, and v runs against clip y,
    // hence the sign. With extent 1 and no shift the transform is (1, 1, 0, 0).
    l.gi_transform[2] = 0.5f * shift[0] + 0.5f - 0.5f / g.extent_x;
    l.gi_transform[3] = 0.5f - 0.5f / g.extent_y - 0.5f * shift[1];

    // Without a texture set no pass runs and gi_ready stays unset.
    if (!TakeSet(r, g)) return;
    GPUTexture* const* t = l.gi_current.textures;

    // Bounce light from the last frame's final GI of this camera's view.
    float bounce = std::clamp(Finite(light.gi_bounce, 0.0f), 0.0f, 1.0f);
    float gd[4] = {0, 0, 0, 0}, ge[4] = {0, 0, 0, 0};
    GIHistory* history = nullptr;
    if (bounce > 0.0f) {
        history = FindHistory(l, view);
        // Last frame's GI is reused only at the same size and, for perspective views, only with an
        // identical matrix. Orthographic views may pan, and the reprojection follows the pan. gd.w
        // = 1 tells the scene program to read it.
        if (history && history->width == g.gi_width && history->height == g.gi_height &&
            (view->orthographic || SameMatrix(history->viewproj, gvp)) && Reprojection(gvp, history->viewproj, ge)) {
            for (int k = 0; k < 3; k++) gd[k] = bounce * Finite(light.gi_bounce_color[k], 0.0f);
            gd[3] = 1.0f;
        } else {
            memset(ge, 0, sizeof ge);
        }
    }
    EmitterPass(app, r, g, t[GI_TEX_EMITTERS], history ? history->texture : nullptr, gvp, gd, ge);

    const float gw = float(g.gi_width), gh = float(g.gi_height);
    float c[5][4] = {};
    GIPass(r, GI_SEED, t[GI_TEX_JUMP_A], g.gi_width, g.gi_height, c, t[GI_TEX_EMITTERS], nullptr, nullptr);

    // k is the largest power of two below the longest side: 512 for 960.
    int k = 1;
    while (2 * k < std::max(g.gi_width, g.gi_height)) k *= 2;
    GPUTexture* jump_from = t[GI_TEX_JUMP_A];
    GPUTexture* jump_to = t[GI_TEX_JUMP_B];
    for (int step = k;; step /= 2) {
        // Steps run k, k/2, ..., 1, with step 1 repeated, so k = 512 takes 11 passes ping-ponging
        // between the jump textures.
        for (int repeat = 0; repeat < (step == 1 ? 2 : 1); repeat++) {
            float j[5][4] = {{float(step), gw, gh, 0}};
            GIPass(r, GI_JUMP, jump_to, g.gi_width, g.gi_height, j, jump_from, nullptr, nullptr);
            std::swap(jump_from, jump_to);
        }
        if (step == 1) break;
    }
    GPUTexture* jump_last = jump_from;
    GIPass(r, GI_DISTANCE, t[GI_TEX_DISTANCE], g.gi_width, g.gi_height, c, jump_last, nullptr, nullptr);

    const float d = float(g.spacing);
    const float pw = float(g.probe_width), ph = float(g.probe_height);
    GPUTexture* upper = t[GI_TEX_EMITTERS];
    GPUTexture* cascades[2] = {t[GI_TEX_CASCADE_A], t[GI_TEX_CASCADE_B]};
    int which = 0;
    // The sky is the light's colour times its intensity, which the top cascade returns for rays
    // that hit nothing.
    float intensity = std::max(Finite(light.intensity, 0.0f), 0.0f);
    float sky[3];
    // Half-float textures hold at most 65504; anything above would become infinite.
    for (int k = 0; k < 3; k++) {
        float v = light.color[k] * intensity;
        sky[k] = std::isnan(v) ? 0.0f : std::clamp(v, -65504.0f, 65504.0f);
    }
    // Levels run top down. Each writes the cascade texture the level above did not use and reads
    // that one as third. With spacing 2, level 1 has probes every 4 pixels, 4 x 4 directions and
    // rays from 2 to 10. Level 0 has probes every 2 pixels, 2 x 2 directions and rays from 0 to 2.
    for (int i = g.cascades; i >= 0; i--) {
        float p2i = std::ldexp(1.0f, i);
        float cc[5][4] = {
            {std::log2(d) + float(i), i == g.cascades ? 1.0f : 0.0f, gw, gh},
            {pw / p2i, ph / p2i, 2.0f * p2i, (p2i * p2i - 1.0f) * d / 3.0f},
            {(4.0f * p2i * p2i - 1.0f) * d / 3.0f, pw / (2.0f * p2i), ph / (2.0f * p2i), 4.0f * p2i},
            {sky[0], sky[1], sky[2], 0},
            {0, 0, 0, 0}};
        // Every level fills the same 2·probe grid: level i has probe_width/2^i columns times
        // 2^(i+1) direction blocks.
        GIPass(r, GI_CASCADE, cascades[which], 2 * g.probe_width, 2 * g.probe_height, cc, t[GI_TEX_EMITTERS],
               t[GI_TEX_DISTANCE], upper);
        upper = cascades[which];
        which ^= 1;
    }
    float probes[5][4] = {{pw, ph, 0, 0}};
    GIPass(r, GI_PROBE, t[GI_TEX_PROBES], g.probe_width, g.probe_height, probes, upper, nullptr, nullptr);

    // The x row's length is clip units per world unit, and times half the GI width it becomes
    // pixels per world unit; depth 10 at 0.01 and width 960 gives 48 pixels.
    float x_row = std::sqrt(gvp[0] * gvp[0] + gvp[4] * gvp[4] + gvp[8] * gvp[8]);
    float surface = std::max(Finite(light.gi_surface_depth, 0.0f), 0.0f) * x_row * 0.5f * gw;
    if (!std::isfinite(surface)) surface = 0.0f;
    float final_constants[5][4] = {{gw, gh, surface, d}, {pw, ph, 0, 0}};
    GIPass(r, GI_FINAL, t[GI_TEX_FINAL], g.gi_width, g.gi_height, final_constants, t[GI_TEX_PROBES], jump_last,
           t[GI_TEX_EMITTERS]);

    if (bounce > 0.0f) {
        GIHistory* entry = FindHistory(l, view);
        if (!entry) {
            // Without an entry for this view, the least recently stamped one is reused.
            entry = &l.gi_history[0];
            for (GIHistory& h : l.gi_history)
                if (h.stamp < entry->stamp) entry = &h;
        }
        if (!entry->texture || entry->width != g.gi_width || entry->height != g.gi_height) {
            GPU_DestroyTexture(entry->texture);
            entry->texture =
                GPU_CreateRenderTextureFormat(r->device, g.gi_width, g.gi_height, GPU_RENDER_FORMAT_RGBA16F);
        }
        if (entry->texture) {
            GPURenderTarget target = GPU_RenderTextureTarget(entry->texture);
            GPU_BeginPass(r->device, &target);
            const float clear[4] = {0, 0, 0, 0};
            GPU_Clear(r->device, clear, 0);
            GPU_EndPass(r->device);
            // Identity uv mapping: the final GI is copied into the history with alpha 0.
            float apply[5][4] = {{1, 1, 0, 0}, {gw, gh, 0, 0}};
            GIPass(r, GI_APPLY, entry->texture, g.gi_width, g.gi_height, apply, t[GI_TEX_FINAL], nullptr, nullptr);
            // These are the keys FindHistory matches on, and the fresh stamp marks this entry as
            // most recent.
            entry->camera = view->camera_entity;
            memcpy(entry->view_ids, view->view_ids, sizeof entry->view_ids);
            memcpy(entry->viewproj, gvp, sizeof entry->viewproj);
            entry->width = g.gi_width;
            entry->height = g.gi_height;
            entry->stamp = ++l.gi_stamp;
        } else {
            *entry = GIHistory{};
        }
    }
    l.gi_ready = 1;
}

// Frees every GPU object and array, then resets the whole state so it can be used again; a null
// state does nothing.
void LightingState_Free(LightingState* l) {
    if (!l) return;
    DestroySet(&l->gi_current);
    for (GITextureSet& s : l->gi_cache) DestroySet(&s);
    for (GIHistory& h : l->gi_history) GPU_DestroyTexture(h.texture);
    GPU_DestroyBuffer(l->gi_emitter_buffer);
    free(l->gi_sprites);
    for (GPUTexture* t : l->light_textures) GPU_DestroyTexture(t);
    for (GPUTexture* t : l->normal_textures) GPU_DestroyTexture(t);
    GPU_DestroyBuffer(l->light_instances);
    free(l->gi_emitters);
    free(l->gi_draws);
    free(l->built.rows);
    free(l->built.draws);
    free(l->built.draw_lights);
    free(l->built.draw_layers);
    free(l->built.batches);
    LightPrepState_Free(&l->prep);
    *l = LightingState{};
}
