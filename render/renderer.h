#pragma once
// The renderer record: all rendering state of one engine context, the App's
// renderer member. Render_Init makes it, Render_EndFrame closes every frame and
// Render_Shutdown frees it. Members of later stages (GPU resources, view work
// arrays, lighting and post-processing caches) join as those stages arrive.

#include <cstdint>

#include "render/graphics_settings.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/pipelines/pipeline_set.h"
#include "render/render_list.h"
#include "render/view/view_state.h"
#include "render/draw/draw_state.h"
#include "render/lighting/lighting_state.h"
#include "render/lines/line_geometry.h"
#include "render/post/chain/post_state.h"
#include "render/skins/skin_deform.h"

struct GPUDevice;
struct GlyphQuad;
struct SpriteShapeGeometry;
struct App;

struct Renderer {
    GPUDevice* device;  // not owned; null draws nothing
    // Built-in pipelines, buffers and default textures (null without a device).
    RenderGPU resources;
    // Custom-shader pipeline cache, material constant buffers and copy pool.
    CustomShaderState custom;

    // Project-wide settings of Graphics.txt.
    GraphicsSettings settings;
    float light_render_scale;  // 2D light texture size relative to the view
    int32_t post_processing;

    // Render lists, made in this order.
    RenderList* frame_list;
    RenderList* particle_list;
    RenderList* tilemap_list;
    BlockBindingTable bindings;  // the frame list's property-block bindings

    // Per-frame flags, set by the first view that needs them.
    uint8_t skins_prepared;
    uint8_t shapes_prepared;
    float pixel_snap_scale;  // of the view being drawn, 0 outside a view

    // Copy buffers of property blocks: in use this frame and the busiest
    // frame since the last release.
    int32_t copy_buffers_in_use;
    int32_t copy_buffers_peak;
    int32_t release_counter;  // frames since the last release of dead block buffers

    // Shader clock, fed to custom shaders.
    double shader_time;
    float shader_delta;
    uint8_t shader_time_override;  // set for one frame by Render_SetShaderTime

    // Silhouette drawing of the current view.
    uint8_t silhouettes_active;

    // Where views find the geometry of an entity's sprite shape: the sprite
    // shapes' cache, or a stand-in given by tests and tools.
    const SpriteShapeGeometry* (*shape_geometry)(App* app, Entity entity);

    // View preparation's work arrays, reused by every view.
    ViewState view;
    // Skinned sprites of the current frame.
    SkinState skins;
    // 2D lights prepared for the current view; the light row driving global
    // illumination, -1 for none.
    int32_t light_count;
    int32_t gi_light;

    // Glyph rows of the world texts of the current view and the layout
    // scratch they are built from; both only grow.
    UIInstance* glyph_rows;
    int32_t glyph_row_capacity;
    GlyphQuad* glyph_quads;
    int32_t glyph_quad_capacity;
    // Lines and trails of the current view.
    LineScratch lines;
    // Instance buffer and silhouette pipelines of the view pass.
    DrawState draw;
    // Light textures and the global-illumination caches.
    LightingState lighting;
    // Post-processing switches, targets and caches.
    PostState post;
};

enum { RENDER_RELEASE_INTERVAL = 300 };

void Render_SetShaderTime(App* app, double time, float delta);
double Render_ShaderTime(App* app);
int Render_DebugCopyBuffers(App* app);
RenderList* Render_FrameList(App* app);
