// The frame's camera loop: clear the back buffer, draw every enabled camera
// in depth order, then the frame list over everything. And the screen size.

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/profiler/profiler.h"
#include "render/camera/camera.h"
#include "render/draw/draw.h"
#include "render/post/pixel_perfect/pixel_perfect.h"
#include "render/post/post.h"
#include "render/render.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"


// The post path runs only when the view asks for it, the renderer has it on and no debug mode is
// set; otherwise the view draws straight to its target.
void Render_DrawView(App* app, const RenderView* view, RenderStats* stats) {
    Renderer* renderer = app ? app->renderer : nullptr;
    if (!renderer || !renderer->device || !view || !view->target.color) return;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_VIEW);
    if (view->post_processing && renderer->post_processing && view->debug_mode == 0) {
        ProfilerScope post(app, PROFILER_MARKER_RENDER_POST_PROCESS);
        DrawViewPost(app, renderer, view, stats);
    } else {
        DrawViewDirect(app, view, stats);
    }
}

namespace {

// Used when nothing else will cover the target, so a frame never shows a stale image.
void ClearToBlack(GPUDevice* device, GPURenderTarget target) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GPU_BeginPass(device, &target);
    GPU_Clear(device, black, 1);
    GPU_EndPass(device);
}

// Whether drawing the view clears its whole target, colour and depth, before
// anything else: then the black clear under it is never seen, and on a CPU
// rasteriser a full-screen clear costs as much as hundreds of sprites.
int ClearsWholeTarget(const Renderer* renderer, const RenderView* view) {
    // Only clear mode 0 clears the target in full; any other mode leaves the black clear to do
    // that.
    if (view->clear_mode != 0) return 0;
    // A view on the post path never counts as clearing its target, so the black clear comes first.
    if (view->post_processing && renderer->post_processing && view->debug_mode == 0) return 0;
    // The pixel viewport must cover the whole target: (0, 0, 1280, 720) on a 1280 by 720 target
    // does, and a half-width viewport does not.
    return view->viewport[0] <= 0.0f && view->viewport[1] <= 0.0f &&
           view->viewport[0] + view->viewport[2] >= float(view->target.width) &&
           view->viewport[1] + view->viewport[3] >= float(view->target.height);
}

}  // namespace

int Render_Cameras(App* app, GPURenderTarget target, RenderStats* stats) {
    Renderer* renderer = app ? app->renderer : nullptr;
    if (!renderer || !renderer->device || !target.color || !app->world) return 0;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER);
    int32_t n = Component_ActiveCount(app, KST_TYPE_CAMERA);
    if (n < 0) n = 0;
    Camera* cameras = static_cast<Camera*>(Component_Items(app, KST_TYPE_CAMERA));
    const Entity* entities = Component_Entities(app, KST_TYPE_CAMERA);
    if (!cameras || !entities) n = 0;
    // At least 4 bytes are requested, so with no cameras a null result still means only a failed
    // allocation.
    int32_t* order = static_cast<int32_t*>(malloc(n > 0 ? size_t(n) * sizeof(int32_t) : 4));
    // Even when the order cannot be built, the target is cleared and 0 cameras are reported.
    if (!order) {
        ClearToBlack(renderer->device, target);
        return 0;
    }
    // Insertion sort: cameras of equal depth keep their pool order.
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i;
        while (j > 0 && cameras[order[j - 1]].depth > cameras[i].depth) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = i;
    }

    int drawn = 0;
    for (int32_t k = 0; k < n; k++) {
        Camera* camera = &cameras[order[k]];
        Entity entity = entities[order[k]];
        float world[16];
        Transform_WorldMatrix(world, app, entity);
        RenderView view;
        // A view under a pixel is skipped and does not count as drawn, so it does not stop a later
        // camera's black clear.
        if (!Render_CameraView(camera, world, target, &view)) continue;
        view.world_view = 1;
        view.camera_entity = entity;
        Entity trigger = camera->volume_trigger;
        // A trigger of generation 0 is unset.
        if (Entity_GenerationOf(trigger) != 0 && Entity_IsAlive(app, trigger)) {
            float trigger_world[16];
            Transform_WorldMatrix(trigger_world, app, trigger);
            view.volume_trigger_set = 1;
            // Elements 12 to 14 of the world matrix, its translation, are the trigger's position.
            memcpy(view.volume_trigger_position, trigger_world + 12, sizeof view.volume_trigger_position);
        }
        CameraBrain* brain = static_cast<CameraBrain*>(Component_Get(app, entity, KST_TYPE_CAMERA_BRAIN));
        // The brain's aspect follows the view's pixel viewport, width over height.
        if (brain) brain->aspect = view.viewport[2] / view.viewport[3];
        void* pixel_perfect = Component_Get(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA);
        PixelPerfectFrame frame;
        if (pixel_perfect && Component_IsEnabled(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA) &&
            PixelPerfect_Compute(pixel_perfect, camera->orthographic, view.viewport[0], view.viewport[1],
                                 view.viewport[2], view.viewport[3], &frame)) {
            // Only the first drawn camera clears to black; the pixel-perfect path always does, and
            // later cameras draw over what came before.
            if (drawn == 0) ClearToBlack(renderer->device, target);
            // The computed size is written back into the Camera component and the zoom into the
            // pixel-perfect record.
            camera->size = frame.orthographic_size;
            static_cast<PixelPerfectCamera*>(pixel_perfect)->current_zoom = frame.zoom;
            if (brain) brain->aspect = frame.camera_rect[2] / frame.camera_rect[3];
            Render_PixelPerfectView(app, &view, camera, world, &frame, stats);
        } else {
            if (drawn == 0 && !ClearsWholeTarget(renderer, &view)) ClearToBlack(renderer->device, target);
            Render_DrawView(app, &view, stats);
        }
        drawn++;
    }
    free(order);
    // With no camera drawn, the target is still cleared before the frame list.
    if (drawn == 0) ClearToBlack(renderer->device, target);
    // The frame list is drawn last, over every camera, across the whole target.
    Render_DrawOverlay(app, target, 0.0f, 0.0f, float(target.width), float(target.height), stats);
    return drawn;
}
