#pragma once
#include <cstdint>
struct App;
struct Renderer;
struct RenderView;
struct ViewInfo;
struct SortPair;
// Prepares the view's 2D lights from its unsorted pairs: may turn items lit
// and give them light slots. Results stay in the renderer for the view.
void PrepareLights2D(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info, SortPair* pairs,
                     int32_t count);
float Render_GetLightRenderScale(App* app);
void Render_SetLightRenderScale(App* app, float scale);
void VolumeProfiles_Shutdown(App* app);
void VirtualCameras_Shutdown(App* app);
void VirtualCameras_Update(App* app);
void Render_SetPostProcessing(App* app, int on);
int VolumeProfile_Load(App* app, const char* reference);
