#pragma once
struct App;
float Render_GetLightRenderScale(App* app);
void Render_SetLightRenderScale(App* app, float scale);
void VolumeProfiles_Shutdown(App* app);
void VirtualCameras_Shutdown(App* app);
void VirtualCameras_Update(App* app);
void Render_SetPostProcessing(App* app, int on);
int VolumeProfile_Load(App* app, const char* reference);
