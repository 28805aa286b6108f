#include "render/render.h"
#include "core/app.h"
// Until the camera loop draws views, a frame is the cleared back buffer, so
// every frame still acquires, clears and presents a swap-chain image.
void Render_Cameras(App* app, GPURenderTarget target, RenderStats*) {
    if (!app || !app->gpu || target.width <= 0 || target.height <= 0) return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GPU_BeginPass(app->gpu, &target);
    GPU_Clear(app->gpu, black, 1);
    GPU_EndPass(app->gpu);
}
void Trails_Update(App*, float) {}
void Screen_SetSize(App* app, int width, int height) {
    if (!app) return;
    app->screen_width = width < 0 ? 0 : width;
    app->screen_height = height < 0 ? 0 : height;
}
int Screen_Width(App* app) { return app ? app->screen_width : 0; }
int Screen_Height(App* app) { return app ? app->screen_height : 0; }
void Render_DrawOverlay(App*, GPURenderTarget, int, int, int, int, void*) {}
int32_t Font_Load(App*, const char*) { return 0; }
void Font_FreeAll(AssetDatabase*) {}
void SpriteSkins_Reserve(AssetDatabase*, uint32_t) {}
void SpriteSkins_Shutdown(App*) {}
#include "render/view/view_sources.h"
#include <cstring>
// Texts, lines and trails gather nothing until their stages exist.
void GatherTexts(App*, Renderer*, const ViewInfo*, ViewItem* first, int32_t count) {
    if (first && count > 0) memset(first, 0, size_t(count) * sizeof(ViewItem));
}
int32_t GatherLines(App*, Renderer*, const RenderView*, const ViewInfo*, ViewItem*, int32_t) { return 0; }
int32_t LineEstimate(App*, const RenderView*, int) { return 0; }
// Fonts: no atlas has pending rows until the font module lands.
void Font_FlushAll(App*) {}
