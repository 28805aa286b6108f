// The direct view pass: one RenderView drawn into its own target, stage by
// stage (prepare, write instances, clear, View constants, 2D GI and lights,
// batches, silhouette clean-up).

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "core/app.h"
#include "core/profiler/profiler.h"
#include "gpu/gpu.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/lighting/lighting.h"
#include "render/pipelines/pipeline_set.h"
#include "render/programs/programs.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/text/font.h"
#include "render/view/view.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const float kDefaultLightDir[3] = {0.3213363f, 0.7832572f, -0.5322133f};
const float kDefaultLightColor[3] = {0.8f, 0.78f, 0.74f};

// Column-major product out = a × b: element (row r, column c) sums a's row r against b's column c.
// DrawViewDirect passes projection then view, so points go through the view matrix first.
void Multiply(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// -(v normalised), or zero when v is shorter than 1e-8.
void TowardsLight(const float v[3], float out[4]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++) out[k] = length < 1e-8f ? 0.0f : -v[k] / length;
    out[3] = 0.0f;
}

// Fills the light direction and colour for the View constants from the first source found. That is
// the transform of the first active Light component (only entity 0 is read), then a render list
// with light_set, then the built-in defaults. Colour w is set to 1 before any branch, so every
// path keeps it.
void DirectionalLight(App* app, const RenderView* view, float dir[4], float color[4]) {
    color[3] = 1.0f;
    if (view->world_view && app->world && Component_ActiveCount(app, KST_TYPE_LIGHT) > 0) {
        const Light* light = static_cast<const Light*>(Component_Items(app, KST_TYPE_LIGHT));
        const Entity* entities = Component_Entities(app, KST_TYPE_LIGHT);
        const float* m = light && entities ? Transform_WorldOf(app, Entity_SlotOf(entities[0])) : nullptr;
        if (m) {
            // m + 8 is the third column of the column-major world matrix, the light's local z
            // axis. The light shines along it, so TowardsLight negates it to point towards the
            // light.
            TowardsLight(m + 8, dir);
            for (int k = 0; k < 3; k++) color[k] = light->color[k] * light->intensity;
            return;
        }
    }
    // A negative extra_list_count skips the list search and goes straight to the defaults. On
    // world views the renderer's frame list is chosen before any extra list.
    if (view->extra_list_count >= 0) {
        RenderList* found = nullptr;
        if (view->world_view && app->renderer->frame_list && app->renderer->frame_list->light_set)
            found = app->renderer->frame_list;
        for (int32_t i = 0; !found && view->extra_lists && i < view->extra_list_count; i++)
            if (view->extra_lists[i] && view->extra_lists[i]->light_set) found = view->extra_lists[i];
        if (found) {
            TowardsLight(found->light_direction, dir);
            for (int k = 0; k < 3; k++) color[k] = found->light_color[k] * found->light_intensity;
            return;
        }
    }
    memcpy(dir, kDefaultLightDir, sizeof kDefaultLightDir);
    dir[3] = 0.0f;
    memcpy(color, kDefaultLightColor, sizeof kDefaultLightColor);
}

void WriteViewConstants(App* app, Renderer* r, const RenderView* view, const float viewproj[16]) {
    ViewConstants c;
    memcpy(c.viewproj, viewproj, sizeof c.viewproj);
    const float wire_debug[4] = {0.82f, 0.82f, 0.82f, 0.9f};
    const float wire_normal[4] = {0.0f, 0.0f, 0.0f, 0.45f};
    // debug_mode 1 gets a light, mostly opaque wire colour; every other mode gets translucent
    // black.
    memcpy(c.wire_color, view->debug_mode == 1 ? wire_debug : wire_normal, sizeof c.wire_color);
    DirectionalLight(app, view, c.light_dir, c.light_color);
    c.screen[0] = view->viewport[0];
    c.screen[1] = view->viewport[1];
    // Reciprocal sizes let shaders scale pixel positions without a divide; a width of 800 gives
    // 0.00125. A zero or negative size stores 0 instead of an infinity.
    c.screen[2] = view->viewport[2] > 0.0f ? 1.0f / view->viewport[2] : 0.0f;
    c.screen[3] = view->viewport[3] > 0.0f ? 1.0f / view->viewport[3] : 0.0f;
    void* mapped = GPU_MapBuffer(r->device, r->resources.view);
    if (!mapped) return;  // the buffer keeps the previous view's values
    memcpy(mapped, &c, sizeof c);
    GPU_UnmapBuffer(r->device, r->resources.view);
}

void BeginViewPass(Renderer* r, const RenderView* view) {
    GPU_BeginPass(r->device, &view->target);
    GPU_SetViewport(r->device, view->viewport[0], view->viewport[1], view->viewport[2], view->viewport[3]);
}

void CleanSilhouettes(Renderer* r) {
    DrawState& d = r->draw;
    // Made on first use. A failed build sets sil_clear_failed, so later views neither retry nor
    // log again; they simply skip the clean-up.
    if (!d.sil_clear && !d.sil_clear_failed) {
        GPUPipelineDesc desc = {};
        desc.source = sil_clear_program;
        desc.vertex_entry = "VS";
        desc.pixel_entry = "PS";
        desc.color_write_off = 1;
        desc.stencil_mode = 8;          // custom
        desc.stencil_compare = 0;       // always
        desc.stencil_pass_op = 1;       // zero
        desc.stencil_read_mask = 0;     // all bits
        desc.stencil_write_mask = 0x80;
        char error[512] = {};
        d.sil_clear = GPU_CreatePipeline(r->device, &desc, error, int(sizeof error));
        if (!d.sil_clear) {
            SDL_Log("[KST_Render] siluetin temizliği kurulamadı: %s", error);
            d.sil_clear_failed = 1;
        }
    }
    if (!d.sil_clear) return;
    GPU_SetPipeline(r->device, d.sil_clear);
    // Three vertices, with no vertex buffer bound here. Colour writes are off and the write mask
    // limits the zeroing to bit 0x80, so the other stencil bits survive.
    GPU_Draw(r->device, 3);
}

}  // namespace

void DrawViewDirect(App* app, const RenderView* view, RenderStats* stats) {
    // When any of app, renderer, view or device is missing, nothing happens and the target is left
    // untouched.
    if (!app || !app->renderer || !view || !app->renderer->device) return;
    Renderer* r = app->renderer;
    SortPair* pairs;
    int32_t count = 0, culled = 0;
    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE);
        pairs = PrepareView(app, view, &count, &culled);
    }
    // Culled counts are added even when preparation returns no items.
    if (stats) stats->culled += uint32_t(culled);
    if (!pairs) count = 0;

    // The snap scale is set only while instances are written. WriteItem snaps this view's sprites,
    // and nothing written later sees a stale scale.
    r->pixel_snap_scale = view->pixel_snap_scale;
    // If writing fails (chunk table allocation, buffer creation or mapping, or rows past the
    // buffer limit), the view becomes a clear-only pass.
    if (count > 0 && !WriteInstances(app, r, pairs, count)) count = 0;
    r->pixel_snap_scale = 0.0f;

    BeginViewPass(r, view);
    // clear_mode 0 clears colour to the background with alpha forced to 1, and mode 1 passes no
    // colour. Any other mode issues no clear; both clears pass 1 as the third argument.
    if (view->clear_mode == 0) {
        const float color[4] = {view->background[0], view->background[1], view->background[2], 1.0f};
        GPU_Clear(r->device, color, 1);
    } else if (view->clear_mode == 1) {
        GPU_Clear(r->device, nullptr, 1);
    }
    // With nothing to draw, the pass still runs so the clear happens. silhouettes_active is reset
    // because no batch drew this view.
    if (count == 0) {
        r->silhouettes_active = 0;
        GPU_EndPass(r->device);
        return;
    }

    float viewproj[16];
    Multiply(view->projection, view->view, viewproj);
    Font_FlushAll(app);
    WriteViewConstants(app, r, view, viewproj);

    // GI and 2D lights run outside the view pass: the pass is ended, they run, and it is begun
    // again on the same target and viewport, with no second clear.
    if (r->light_count > 0) {
        GPU_EndPass(r->device);
        {
            ProfilerScope sample(app, PROFILER_MARKER_RENDER_GI2D);
            // gi_ready is cleared on every lit view. A view that skips GI_Run therefore never sees
            // a previous view's flag; it is skipped when there is no GI light, no prepared sets,
            // no apply program, or a viewport under one pixel.
            r->lighting.gi_ready = 0;
            if (r->gi_light >= 0 && r->lighting.prep.set_count > 0 && r->resources.gi[GI_APPLY] &&
                view->viewport[2] >= 1.0f && view->viewport[3] >= 1.0f)
                GI_Run(app, r, view, viewproj);
        }
        {
            ProfilerScope sample(app, PROFILER_MARKER_RENDER_LIGHTS2D);
            RenderLights2D(app, r, view, pairs, count);
        }
        BeginViewPass(r, view);
    }

    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_DRAW);
        // debug_mode 0 draws normally. Mode 1 adds the instance counts itself from the items and
        // then draws wireframe only; any other value draws normally, then overlays wireframe.
        if (view->debug_mode == 0) {
            DrawBatches(app, r, pairs, count, 0, stats);
        } else if (view->debug_mode == 1) {
            if (stats) {
                for (int32_t i = 0; i < count; i++) {
                    const ViewItem& item = r->view.items[pairs[i].index];
                    if (item.kind == DRAW_ENTRY_SPRITES) stats->quad_instances += uint32_t(item.count);
                    else stats->mesh_instances += uint32_t(item.count);
                }
            }
            DrawBatches(app, r, pairs, count, 1, stats);
        } else {
            DrawBatches(app, r, pairs, count, 0, stats);
            DrawBatches(app, r, pairs, count, 1, stats);
        }
    }

    // The flag is cleared before the clean-up draw so the next view starts without it. The
    // clean-up resets bit 0x80 inside the still-open pass.
    if (r->silhouettes_active) {
        r->silhouettes_active = 0;
        CleanSilhouettes(r);
    }
    GPU_EndPass(r->device);
}

// Destroys the instance and Sil buffers, the chunk table and every silhouette pipeline. It then
// zeroes the state, so later use rebuilds everything on demand.
void DrawState_Free(DrawState* d) {
    if (!d) return;
    GPU_DestroyBuffer(d->instances);
    GPU_DestroyBuffer(d->sil_color);
    free(d->chunk_sizes);
    // Each array is walked as one flat run of pointers from its first element. sizes holds each
    // array's byte size, so the inner loop visits 12, 6, 12, 4, 2 and 16 slots.
    GPUPipeline** groups[] = {&d->sil_mark[0][0][0], &d->sil_draw[0][0], &d->sil_masked[0][0][0],
                              &d->sil_mesh[0][0], d->sil_mask_write, d->sil_ui};
    const size_t sizes[] = {sizeof d->sil_mark, sizeof d->sil_draw, sizeof d->sil_masked,
                            sizeof d->sil_mesh, sizeof d->sil_mask_write, sizeof d->sil_ui};
    for (size_t g = 0; g < sizeof sizes / sizeof sizes[0]; g++)
        for (size_t i = 0; i < sizes[g] / sizeof(GPUPipeline*); i++) GPU_DestroyPipeline(groups[g][i]);
    GPU_DestroyPipeline(d->sil_clear);
    *d = DrawState{};
}
