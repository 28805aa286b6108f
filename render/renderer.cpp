// The renderer record's lifetime: start-up, the end of every frame with its
// periodic release, the shader clock, and shutdown.

#include "render/renderer.h"

#include <cstdlib>
#include <new>

#include "core/app.h"
#include "core/time/time.h"
#include "render/render.h"
#include "sprites/sprites.h"

// Makes the App's renderer, replacing any existing one first. Returns 1 on success, or 0 after
// Render_Shutdown frees whatever was made. The value-initialized record starts with every plain
// member zero, so counters, per-frame flags and the shader clock need no setup here.
int Render_Init(App* app, GPUDevice* device) {
    if (!app) return 0;
    if (app->renderer) Render_Shutdown(app);
    Renderer* renderer = new (std::nothrow) Renderer();
    if (!renderer) return 0;
    app->renderer = renderer;

    renderer->device = device;
    GraphicsSettings_Default(&renderer->settings);
    renderer->light_render_scale = 0.5f;
    renderer->post_processing = 1;
    renderer->post.hdr = 1;
    // -1 means no light row drives global illumination yet.
    renderer->gi_light = -1;
    renderer->shape_geometry = SpriteShape_Geometry;

    renderer->frame_list = RenderList_Create();
    renderer->particle_list = RenderList_Create();
    renderer->tilemap_list = RenderList_Create();
    // Only the frame list reads the renderer's property-block bindings; the particle and tilemap
    // lists are made without them.
    if (renderer->frame_list) renderer->frame_list->bindings = &renderer->bindings;
    if (!renderer->frame_list || !renderer->particle_list || !renderer->tilemap_list) {
        Render_Shutdown(app);
        return 0;
    }
    // Without a device the renderer keeps its lists and draws nothing.
    if (device && !CreateGPUResources(renderer)) {
        Render_Shutdown(app);
        return 0;
    }
    return 1;
}

// Frees each owned part and the record, then clears app->renderer, so a second call returns at
// once.
void Render_Shutdown(App* app) {
    if (!app || !app->renderer) return;
    Renderer* renderer = app->renderer;
    RenderList_Destroy(renderer->frame_list);
    RenderList_Destroy(renderer->particle_list);
    RenderList_Destroy(renderer->tilemap_list);
    BlockBindings_Free(&renderer->bindings);
    CustomShaders_Free(&renderer->custom);
    GPUResources_Release(&renderer->resources);
    ViewState_Free(&renderer->view);
    SkinState_Free(&renderer->skins);
    free(renderer->glyph_rows);
    LineScratch_Free(&renderer->lines);
    free(renderer->glyph_quads);
    DrawState_Free(&renderer->draw);
    ShadowState_Free(&renderer->lighting.shadows);
    LightingState_Free(&renderer->lighting);
    PostState_Free(&renderer->post);
    delete renderer;
    app->renderer = nullptr;
}

// Closes a frame. It empties the frame list and its bindings, records the busiest copy-buffer
// count, and releases dead custom-shader buffers on schedule. It then clears the per-frame
// preparation flags and advances the shader clock.
void Render_EndFrame(App* app) {
    if (!app || !app->renderer) return;
    Renderer* renderer = app->renderer;
    // No job of the frame is running any more, so no lock is needed.
    RenderList_Clear(renderer->frame_list);
    BlockBindings_Reset(&renderer->bindings);
    if (renderer->copy_buffers_in_use > renderer->copy_buffers_peak)
        renderer->copy_buffers_peak = renderer->copy_buffers_in_use;
    renderer->copy_buffers_in_use = 0;

    // The counter reaches RENDER_RELEASE_INTERVAL on the 300th frame after the last release, for
    // example frames 300, 600 and 900. The peak restarts with it, so it covers only the frames
    // since then.
    if (++renderer->release_counter >= RENDER_RELEASE_INTERVAL) {
        renderer->release_counter = 0;
        CustomShaders_ReleaseDead(app, renderer);
        renderer->copy_buffers_peak = 0;
    }

    renderer->skins_prepared = 0;
    renderer->shapes_prepared = 0;

    // A time set this frame is kept instead of having this frame's delta added. Set 10.0, and the
    // next frame still sees 10.0; the clock moves on from there. Clearing the flag limits this to
    // one frame.
    if (renderer->shader_time_override) {
        renderer->shader_time_override = 0;
        return;
    }
    // Without a time record the clock stands still.
    float delta = app->time ? app->time->delta : 0.0f;
    renderer->shader_delta = delta;
    renderer->shader_time += double(delta);
}

void Render_SetShaderTime(App* app, double time, float delta) {
    if (!app || !app->renderer) return;
    app->renderer->shader_time = time;
    app->renderer->shader_delta = delta;
    app->renderer->shader_time_override = 1;
}

double Render_ShaderTime(App* app) {
    return app && app->renderer ? app->renderer->shader_time : 0.0;
}

int Render_DebugCopyBuffers(App* app) {
    return app && app->renderer ? app->renderer->copy_buffers_in_use : 0;
}

RenderList* Render_FrameList(App* app) {
    return app && app->renderer ? app->renderer->frame_list : nullptr;
}
