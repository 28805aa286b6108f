#pragma once
#include <cstdint>

#include "render/post/chain/post_chain.h"
#include "render/post/profiles/volume_profiles.h"
#include "render/post/volumes/volume.h"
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
    float units_per_pixel;      // world units of one drawn pixel
    int32_t offscreen;          // drawn into an off-screen target of the size below
    int32_t offscreen_width;    // 0 when not off-screen
    int32_t offscreen_height;
    float camera_rect[4];       // screen pixels: x, y, width, height
    float letterbox_rect[4];    // what the off-screen image covers; zero when not off-screen
    int32_t point_filter;
    float snap_pixels_per_unit;  // 0: no snapping
};
// Prepares the view's 2D lights from its unsorted pairs: may turn items lit
// and give them light slots. Results stay in the renderer for the view.
void PrepareLights2D(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info, SortPair* pairs,
                     int32_t count);
float Render_GetLightRenderScale(App* app);
void Render_SetLightRenderScale(App* app, float scale);
// 1 and a frame when the pixel-perfect camera (a PixelPerfectCamera record)
// applies to a view of that pixel rectangle, else 0.
int PixelPerfect_Compute(const void* pixel_perfect, int orthographic, float x, float y, float width, float height,
                         PixelPerfectFrame* out);
void PixelPerfect_SnapEye(float out[3], const PixelPerfectFrame* frame, const float* world, float width,
                          float height);
void Render_PixelPerfectView(App* app, const RenderView* view, Camera* camera, const float* world,
                             const PixelPerfectFrame* frame, RenderStats* stats);
