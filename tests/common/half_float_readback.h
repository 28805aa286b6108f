#pragma once
// Reading half-float render textures back in tests: a full-screen pass loads
// every texel (integer loads, no filtering) into an RGBA8 target of the same
// size, scaled so that [0, range] fills the 8 bits, and reads that target.
// A second mode marks texels holding a NaN or an infinity instead.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/gpu.h"

class HalfFloatReader {
public:
    explicit HalfFloatReader(GPUDevice* device) : device_(device) {
        static const char* const kProgram = R"(
cbuffer Scale : register(b1) { float4 scale; };
Texture2D src : register(t0);
struct PSIn { float4 pos : SV_POSITION; };
PSIn VS(uint id : SV_VertexID) {
    PSIn o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    return o;
}
float4 PS(PSIn i) : SV_TARGET {
    float4 v = src.Load(int3(int2(i.pos.xy), 0));
    if (scale.y > 0.5) {
        bool bad = any(isnan(v)) || any(isinf(v));
        return bad ? float4(1.0, 1.0, 1.0, 1.0) : float4(0.0, 0.0, 0.0, 0.0);
    }
    return saturate(v * scale.x);
}
)";
        GPUPipelineDesc desc = {};
        desc.source = kProgram;
        desc.vertex_entry = "VS";
        desc.pixel_entry = "PS";
        desc.blend = GPU_BLEND_NONE;
        char error[1024] = {};
        pipeline_ = GPU_CreatePipeline(device, &desc, error, sizeof error);
        EXPECT_NE(pipeline_, nullptr) << error;
        constants_ = GPU_CreateBuffer(device, GPU_BUFFER_UNIFORM, 16, nullptr, 1);
    }
    ~HalfFloatReader() {
        GPU_DestroyPipeline(pipeline_);
        GPU_DestroyBuffer(constants_);
    }

    // Every texel as four floats in [0, range], rows from the top; the
    // quantisation step is range / 255. Empty on failure.
    std::vector<float> Read(GPUTexture* texture, float range, int* width = nullptr, int* height = nullptr) {
        std::vector<uint8_t> bytes = Copy(texture, 1.0f / range, 0.0f, width, height);
        std::vector<float> out(bytes.size());
        for (size_t i = 0; i < bytes.size(); i++) out[i] = float(bytes[i]) / 255.0f * range;
        return out;
    }

    // The number of texels holding a NaN or an infinity in any channel; -1 on failure.
    int NonFiniteTexels(GPUTexture* texture) {
        std::vector<uint8_t> bytes = Copy(texture, 1.0f, 1.0f, nullptr, nullptr);
        if (bytes.empty()) return -1;
        int n = 0;
        for (size_t i = 0; i < bytes.size(); i += 4) n += bytes[i] > 127;
        return n;
    }

private:
    std::vector<uint8_t> Copy(GPUTexture* texture, float scale, float mode, int* width, int* height) {
        int w = 0, h = 0;
        if (!pipeline_ || !constants_ || !GPU_TextureSize(texture, &w, &h) || w <= 0 || h <= 0) return {};
        if (width) *width = w;
        if (height) *height = h;
        const float constants[4] = {scale, mode, 0.0f, 0.0f};
        void* mapped = GPU_MapBuffer(device_, constants_);
        if (!mapped) return {};
        memcpy(mapped, constants, sizeof constants);
        GPU_UnmapBuffer(device_, constants_);
        GPUTexture* copy = GPU_CreateRenderTextureFormat(device_, w, h, GPU_RENDER_FORMAT_RGBA8);
        if (!copy) return {};
        GPURenderTarget target = GPU_RenderTextureTarget(copy);
        GPU_BeginPass(device_, &target);
        GPU_SetViewport(device_, 0, 0, float(w), float(h));
        GPU_SetPipeline(device_, pipeline_);
        GPU_SetUniformBuffer(device_, 1, constants_);
        GPU_SetTexture(device_, 0, texture);
        GPU_Draw(device_, 3);
        GPU_EndPass(device_);
        std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
        int ok = GPU_ReadPixels(device_, &target, 0, 0, w, h, bytes.data());
        GPU_DestroyTexture(copy);
        if (!ok) return {};
        return bytes;
    }

    GPUDevice* device_;
    GPUPipeline* pipeline_ = nullptr;
    GPUBuffer* constants_ = nullptr;
};
