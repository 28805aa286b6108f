#include "render/render.h"
#include "core/app.h"
void Trails_Update(App*, float) {}
void SpriteSkins_Reserve(AssetDatabase*, uint32_t) {}
void SpriteSkins_Shutdown(App*) {}
#include "render/view/view_sources.h"
// Lines and trails gather nothing until their stages exist.
int32_t GatherLines(App*, Renderer*, const RenderView*, const ViewInfo*, ViewItem*, int32_t) { return 0; }
int32_t LineEstimate(App*, const RenderView*, int) { return 0; }

// ---- stand-ins for direct view drawing, instance writing and batching,
// until they land: a view is its cleared viewport and nothing is batched.
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/render_view.h"
void DrawViewDirect(App* app, const RenderView* view, RenderStats*) {
    GPUDevice* device = app->renderer->device;
    GPU_BeginPass(device, &view->target);
    GPU_SetViewport(device, view->viewport[0], view->viewport[1], view->viewport[2], view->viewport[3]);
    if (view->clear_mode == 0) {
        const float color[4] = {view->background[0], view->background[1], view->background[2], 1.0f};
        GPU_Clear(device, color, 1);
    } else if (view->clear_mode == 1) {
        GPU_Clear(device, nullptr, 1);
    }
    GPU_EndPass(device);
}
int WriteInstances(App*, Renderer*, const SortPair*, int32_t) { return 0; }
void DrawBatches(App*, Renderer*, const SortPair*, int32_t, int, RenderStats*) {}
