#pragma once
// The physical limit the drawing benchmarks compare against: instance rows
// already in a GPU buffer drawn with the renderer's sprite pipeline in one
// instanced draw into the back buffer, then presented.

#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"

namespace bench {

inline void DrawRawSprites(App* app, GPUDevice* device, GPUBuffer* rows, uint32_t count, uint32_t texture,
                           const float viewproj[16]) {
    Renderer* r = app->renderer;
    ViewConstants* v = static_cast<ViewConstants*>(GPU_MapBuffer(device, r->resources.view));
    memset(v, 0, sizeof *v);
    memcpy(v->viewproj, viewproj, sizeof v->viewproj);
    GPU_UnmapBuffer(device, r->resources.view);
    GPURenderTarget bb = GPU_BackBuffer(device);
    GPU_BeginPass(device, &bb);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device, black, 1);
    GPU_SetPipeline(device, r->resources.table[DRAW_TYPE_SPRITE]);
    GPU_SetUniformBuffer(device, 0, r->resources.view);
    GPU_SetVertexBuffer(device, 0, r->resources.quad_vertices, 0);
    GPU_SetVertexBuffer(device, 1, rows, 0);
    GPU_SetIndexBuffer(device, r->resources.quad_indices);
    GPU_SetTexture(device, 0, Texture_GPU(app, texture));
    GPU_SetTexture(device, 1, r->resources.white);
    GPU_DrawIndexed(device, 6, count);
    GPU_EndPass(device);
    GPU_Present(device, 0);
}

}  // namespace bench
