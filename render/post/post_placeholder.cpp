#include "render/post/post.h"
float Render_GetLightRenderScale(App*) { return 0.5f; }
void Render_SetLightRenderScale(App*, float) {}
void VolumeProfiles_Shutdown(App*) {}
void VirtualCameras_Shutdown(App*) {}
void VirtualCameras_Update(App*) {}
void Render_SetPostProcessing(App*, int) {}
int VolumeProfile_Load(App*, const char*) { return 0; }
#include "render/renderer.h"
// No lights yet: the view has none and no light drives global illumination.
void PrepareLights2D(App*, Renderer* renderer, const RenderView*, const ViewInfo*, SortPair*, int32_t) {
    if (!renderer) return;
    renderer->light_count = 0;
    renderer->gi_light = -1;
}
