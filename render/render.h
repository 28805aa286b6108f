#pragma once
// What other modules call of the renderer: its lifetime and frame calls,
// immediate-mode drawing, and the asset services it owns.
// Subsystem headers: render/renderer.h (the record), render/render_list.h,
// render/graphics_settings.h, render/assets/mesh.h, render/lines/line_points.h,
// render/shaders/shader.h, render/materials/material.h, render/text/font.h.

#include <cstdint>
#include "core/window/window.h"  // the screen size (Screen_SetSize, Screen_Width)
#include "gpu/gpu.h"
#include "render/assets/mesh.h"
#include "render/graphics_settings.h"
#include "render/lines/line_points.h"
#include "render/materials/material.h"
#include "render/render_list.h"
#include "render/shaders/shader.h"
#include "render/text/font.h"
struct App;

// One frame's rendering counters, zeroed by the caller before Render_Cameras.
struct RenderStats {
    uint32_t draw_calls;
    uint32_t quad_instances;  // sprites and UI quads
    uint32_t mesh_instances;
    uint32_t text_instances;
    uint32_t triangles;       // index count / 3 times the instances of every draw
    uint32_t culled;          // drawables a view's frustum rejected
};

int Render_Init(App* app, GPUDevice* device);
// Clears the target, draws every enabled camera in depth order and the frame
// list over them; returns the number of views drawn.
int Render_Cameras(App* app, GPURenderTarget target, RenderStats* stats);
void Render_EndFrame(App* app);
void Render_Shutdown(App* app);
void Trails_Update(App* app, float delta_time);
void Render_DrawSpriteScreen(App* app, uint32_t sprite, float x, float y, float scale_x, float scale_y,
                             const float color[4], int sorting_layer, int order_in_layer);
// Draws the frame list's screen entries over the target inside a pixel
// rectangle; called after all camera views, and by the splash screen.
void Render_DrawOverlay(App* app, GPURenderTarget target, float x, float y, float width, float height,
                        RenderStats* stats);
// Asset-database services: the sprite-skin table. Fonts: render/text/font.h;
// materials and shaders: render/materials/material.h and render/shaders/shader.h.
struct AssetDatabase;
void SpriteSkins_Reserve(AssetDatabase* db, uint32_t sprite);
void SpriteSkins_Shutdown(App* app);
