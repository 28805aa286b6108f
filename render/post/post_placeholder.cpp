#include "render/post/post.h"
void VirtualCameras_Shutdown(App*) {}
void VirtualCameras_Update(App*) {}

#include "render/camera/camera.h"
#include "render/draw/draw.h"
// Until the pixel-perfect camera exists no pixel-perfect frame applies.
int PixelPerfect_Compute(const void*, int, float, float, float, float, PixelPerfectFrame*) { return 0; }
void PixelPerfect_SnapEye(float out[3], const PixelPerfectFrame*, const float* world, float, float) {
    for (int i = 0; i < 3; i++) out[i] = world[12 + i];
}
void Render_PixelPerfectView(App* app, const RenderView* view, Camera*, const float*, const PixelPerfectFrame*,
                             RenderStats* stats) {
    Render_DrawView(app, view, stats);
}
