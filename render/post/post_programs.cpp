#include "render/post/post_programs.h"

const char* const post_program = R"(
cbuffer Post : register(b0) {
    float4 offset;  // xy pixel offset, zw target size
    float4 params;
    float4 bloom;
    float4 texel;
    float4 tint;
    float4 dirt;
    float4 misc;
    float4 spare;
};
Texture2D src : register(t0);
SamplerState src_sampler : register(s0);
struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
PSIn VS(uint id : SV_VertexID) {
    PSIn o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    o.uv = p;
    return o;
}
float4 Copy(PSIn i) { return src.Sample(src_sampler, i.uv); }
float4 Zero() { return float4(0.0, 0.0, 0.0, 0.0); }
float4 PSCopy(PSIn i) : SV_TARGET { return Copy(i); }
float4 PSUpscale(PSIn i) : SV_TARGET { return Copy(i); }
float4 PSFinal(PSIn i) : SV_TARGET { return Zero(); }
float4 PSPrefilter(PSIn i) : SV_TARGET { return Zero(); }
float4 PSBlurH(PSIn i) : SV_TARGET { return Zero(); }
float4 PSBlurV(PSIn i) : SV_TARGET { return Zero(); }
float4 PSUpsample(PSIn i) : SV_TARGET { return Zero(); }
float4 PSLut(PSIn i) : SV_TARGET { return Zero(); }
float4 PSPanini(PSIn i) : SV_TARGET { return Zero(); }
float4 PSFxaa(PSIn i) : SV_TARGET { return Zero(); }
float4 PSDepth(PSIn i) : SV_TARGET { return Zero(); }
)";
