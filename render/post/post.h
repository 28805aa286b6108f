#pragma once
struct App;
float Render_GetLightRenderScale(App* app);
void Render_SetLightRenderScale(App* app, float scale);
void VolumeProfiles_Shutdown(App* app);
void VirtualCameras_Shutdown(App* app);
void VirtualCameras_Update(App* app);
