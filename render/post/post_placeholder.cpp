#include "render/post/post.h"
void VolumeProfiles_Shutdown(App*) {}
void VirtualCameras_Shutdown(App*) {}
void VirtualCameras_Update(App*) {}
void Render_SetPostProcessing(App*, int) {}
int VolumeProfile_Load(App*, const char*) { return 0; }

#include "render/camera/camera.h"
#include "render/draw/draw.h"
// Until post-processing and the pixel-perfect camera exist: no pixel-perfect
// frame applies, and a post-processed view is drawn directly, the fallback
// of the post path itself.
void DrawViewPost(App* app, Renderer*, const RenderView* view, RenderStats* stats) { DrawViewDirect(app, view, stats); }
int PixelPerfect_Compute(const void*, int, float, float, float, float, PixelPerfectFrame*) { return 0; }
void PixelPerfect_SnapEye(float out[3], const PixelPerfectFrame*, const float* world, float, float) {
    for (int i = 0; i < 3; i++) out[i] = world[12 + i];
}
void Render_PixelPerfectView(App* app, const RenderView* view, Camera*, const float*, const PixelPerfectFrame*,
                             RenderStats* stats) {
    Render_DrawView(app, view, stats);
}
