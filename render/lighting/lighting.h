#pragma once
// The 2D lighting calls the view pass makes: the global-illumination passes
// of a view, one GI pass, and the view's 2D light textures.

#include <cstdint>

struct App;
struct Renderer;
struct RenderView;
struct SortPair;
struct Light2D;
struct GPUTexture;

// Sizes of the GI work for one view.
struct GILayout {
    float scale;      // GI texels per view pixel
    int32_t base;     // block base b (equal to the probe spacing)
    int32_t spacing;  // probe spacing d
    float width;      // W, H before rounding to blocks
    float height;
    int32_t cascades;  // n
    int32_t block;     // L = b x 2^n
    int32_t gi_width;
    int32_t gi_height;
    float extent_x;  // GI area over the view area
    float extent_y;
    int32_t probe_width;
    int32_t probe_height;
};

// The GI sizes of a view of w0 x h0 pixels driven by `light`.
void GI_ComputeLayout(const Light2D* light, float w0, float h0, GILayout* out);

// The GI passes of a view, driven by the prepared light the renderer's
// gi_light names (the device and the apply program exist; the viewport is at
// least one pixel). Sets the GI-ready flag when the final GI texture was drawn.
void GI_Run(App* app, Renderer* renderer, const RenderView* view, const float viewproj[16]);

// One full-screen GI pass: the constants ga..ge go to the GI constant buffer,
// then program `program` draws into `destination` over (0, 0, width, height)
// without clearing, with the inputs (each optional) at texture slots 0-2.
void GIPass(Renderer* renderer, int program, GPUTexture* destination, int width, int height,
            const float constants[5][4], GPUTexture* input0, GPUTexture* input1, GPUTexture* input2);

// Renders the view's 2D light textures from the lights prepared for it.
void RenderLights2D(App* app, Renderer* renderer, const RenderView* view, const SortPair* pairs, int32_t count);

// One side of a light texture: max(1, ceil(view side x light render scale)).
int LightTextureSize(float view_size, float scale);
