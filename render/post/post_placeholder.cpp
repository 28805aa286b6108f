#include "render/post/post.h"
float Render_GetLightRenderScale(App*) { return 0.5f; }
void Render_SetLightRenderScale(App*, float) {}
void VolumeProfiles_Shutdown(App*) {}
void VirtualCameras_Shutdown(App*) {}
void VirtualCameras_Update(App*) {}
void Render_SetPostProcessing(App*, int) {}
int VolumeProfile_Load(App*, const char*) { return 0; }
