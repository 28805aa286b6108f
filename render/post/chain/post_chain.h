#pragma once
// The post-processing chain of a camera view: the scene drawn into an
// off-screen target, the view's volumes blended, then custom passes,
// Panini projection, bloom, grading and the final pass, anti-aliasing and the
// depth copy into the camera's target. And the renderer's HDR and
// post-processing switches.

#include <cstdint>

#include "gpu/gpu.h"
#include "render/post/profiles/volume_effects.h"

struct App;
struct Renderer;
struct RenderView;
struct RenderStats;
struct PostConstants;

// Draws one view with post-processing into its target; falls back to
// DrawViewDirect when the view has no area, the Final pipeline is missing or
// the scene target cannot be made.
void DrawViewPost(App* app, Renderer* renderer, const RenderView* view, RenderStats* stats);

// One full-screen pass of a post pipeline into the whole target, the source
// at slot 0; the target's size goes into offset.zw.
void PostPass(Renderer* renderer, int pipeline, GPUTexture* target, GPUTexture* source, PostConstants* constants);

// The custom passes of one injection point; the last texture written, or the
// source when no pass ran.
GPUTexture* FullScreenPasses(App* app, Renderer* renderer, const FullScreenPassBlock* passes, int injection,
                             GPUTexture* source, int32_t width, int32_t height);
// 1 when the material's Post-kind shader drew into the target.
int CustomPostPass(App* app, Renderer* renderer, int32_t material, float intensity, GPUTexture* target,
                   GPUTexture* source, int32_t width, int32_t height);

// The kept RGBA8 render texture (with depth) a pixel-perfect camera draws
// into, remade when its size changes; null when it cannot be made.
GPUTexture* PostChain_PixelPerfectTarget(Renderer* renderer, int32_t width, int32_t height);
// Scales a width x height image up over the letterbox rectangle of the
// target, drawing only the visible rectangle, through Fxaa when fxaa is set
// and the pipeline exists; 0 without an Upscale pipeline.
int PostChain_Upscale(Renderer* renderer, const GPURenderTarget& target, GPUTexture* image, int32_t width,
                      int32_t height, const float letterbox[4], const float visible[4], int point_filter, int fxaa);
void Render_SetHDR(App* app, int on);
int Render_GetHDR(App* app);
void Render_SetPostProcessing(App* app, int on);
int Render_GetPostProcessing(App* app);
