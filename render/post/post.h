#pragma once
#include <cstdint>
struct App;
struct Renderer;
struct RenderView;
struct ViewInfo;
struct SortPair;
struct RenderStats;
struct Camera;

// What a pixel-perfect camera computes for one view.
struct PixelPerfectFrame {
    int32_t zoom;
    float orthographic_size;
    int32_t upscale;  // drawn into an off-screen target of the size below
    int32_t offscreen_width;
    int32_t offscreen_height;
    float rect[4];    // letterbox rectangle x, y, width, height
};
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

// Draws the view through the post-processing chain into its target.
void DrawViewPost(App* app, Renderer* renderer, const RenderView* view, RenderStats* stats);
// 1 when the pixel-perfect camera applies to a view of that pixel rectangle.
int PixelPerfect_Compute(const void* pixel_perfect, int orthographic, float x, float y, float width, float height,
                         PixelPerfectFrame* out);
void PixelPerfect_SnapEye(float out[3], const PixelPerfectFrame* frame, const float* world, float width,
                          float height);
void Render_PixelPerfectView(App* app, const RenderView* view, Camera* camera, const float* world,
                             const PixelPerfectFrame* frame, RenderStats* stats);
