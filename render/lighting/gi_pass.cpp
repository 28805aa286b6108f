// The lighting subsystem's pass calls the view pass relies on: one
// full-screen GI pass, and the view's 2D light textures.

#include <cstring>

#include "gpu/gpu.h"
#include "render/lighting/lighting.h"
#include "render/pipelines/pipeline_set.h"
#include "render/renderer.h"

// The programs' GI block is five float4: ga, gb, gc, gd, ge.
static_assert(5 * 4 * sizeof(float) == render_gi_buffer_bytes[0], "the GI constant buffer holds ga..ge");

void GIPass(Renderer* r, int program, GPUTexture* destination, int width, int height, const float constants[5][4],
            GPUTexture* input0, GPUTexture* input1, GPUTexture* input2) {
    if (!r || !destination || program < 0 || program >= RENDER_GI_PIPELINE_COUNT) return;
    if (!r->resources.gi[program]) return;
    GPUDevice* device = r->device;
    GPUBuffer* buffer = r->resources.gi_buffers[0];
    void* mapped = GPU_MapBuffer(device, buffer);
    if (mapped) {
        memcpy(mapped, constants, 5 * 4 * sizeof(float));
        GPU_UnmapBuffer(device, buffer);
    }
    GPURenderTarget target = GPU_RenderTextureTarget(destination);
    GPU_BeginPass(device, &target);
    GPU_SetViewport(device, 0, 0, float(width), float(height));
    GPU_SetPipeline(device, r->resources.gi[program]);
    GPU_SetUniformBuffer(device, 1, buffer);
    GPUTexture* inputs[3] = {input0, input1, input2};
    for (int i = 0; i < 3; i++)
        if (inputs[i]) GPU_SetTexture(device, i, inputs[i]);
    GPU_Draw(device, 3);
    GPU_EndPass(device);
}

