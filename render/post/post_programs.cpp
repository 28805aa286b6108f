/*
 * Holds one HLSL program whose vertex shader draws a full-screen triangle for every pixel shader
 * in it. Those shaders copy and upscale images, write depth, run bloom (prefilter, horizontal and
 * vertical blur, B-spline upsample) and apply the Panini projection. They also bake colour grading
 * into a lookup strip, compose the final image and apply FXAA. Three constant buffers, Post at b0,
 * Lut at b1 and Final at b2, use the same field order as PostConstants, LutConstants and
 * FinalConstants in color_grading.h, so a change to either side must be made on both. PSFinal
 * reads the strip PSLut writes through ApplyLut, and adds the bloom chain's result from the low
 * texture.
 */
#include "render/post/post_programs.h"

const char* const post_program = R"(
cbuffer Post : register(b0) {
    float4 offset;  // xy pixel offset, zw image size
    float4 params;  // tonemapping mode, bloom, high quality, lens dirt
    float4 bloom;
    float4 texel;
    float4 tint;
    float4 dirt;
    float4 misc;
    float4 spare;
};
cbuffer Lut : register(b1) {
    float4 lutParams;
    float4 colorBalance;
    float4 hueSatCon;
    float4 colorFilter;
    float4 mixR;
    float4 mixG;
    float4 mixB;
    float4 shaHiLimits;
    float4 gShadows;
    float4 gMidtones;
    float4 gHighlights;
    float4 gLift;
    float4 gGamma;
    float4 gGain;
    float4 splitShadows;
    float4 splitHighlights;
    float4 lutTonemap;
};
cbuffer Final : register(b2) {
    float4 uLut;
    float4 uDist1;
    float4 uDist2;
    float4 uFlags;  // LUT, distortion, chromatic aberration, grain
    float4 uVig1;
    float4 uVig2;
    float4 uGrain1;
    float4 uGrain2;
};
Texture2D src : register(t0);
SamplerState src_sampler : register(s0);
Texture2D low : register(t1);
SamplerState low_sampler : register(s1);
Texture2D dirtTex : register(t2);
SamplerState dirt_sampler : register(s2);
Texture2D lutTex : register(t3);
SamplerState lut_sampler : register(s3);
Texture2D grainTex : register(t4);
SamplerState grain_sampler : register(s4);
Texture2D depthTex : register(t5);
SamplerState depth_sampler : register(s5);

struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
PSIn VS(uint id : SV_VertexID) {
    PSIn o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    o.uv = p;
    return o;
}

static const float kEpsilon = 1.192092896e-07;

float3 SrgbToLinear(float3 c) {
    float3 lo = c / 12.92;
    float3 hi = pow((abs(c) + 0.055) / 1.055, 2.4);
    return float3(c.r <= 0.04045 ? lo.r : hi.r, c.g <= 0.04045 ? lo.g : hi.g, c.b <= 0.04045 ? lo.b : hi.b);
}
float3 LinearToSrgb(float3 c) {
    c = max(c, 0.0);
    float3 lo = 12.92 * c;
    float3 hi = 1.055 * pow(c, 1.0 / 2.4) - 0.055;
    return float3(c.r <= 0.0031308 ? lo.r : hi.r, c.g <= 0.0031308 ? lo.g : hi.g, c.b <= 0.0031308 ? lo.b : hi.b);
}
float Luma(float3 c) { return dot(c, float3(0.2126729, 0.7151522, 0.0721750)); }
float3 LinearToLogEncoding(float3 x) {
    return 0.244161 * log10(max(5.555556 * x + 0.047996, 1e-30)) + 0.386036;
}
float3 LogEncodingToLinear(float3 x) { return (pow(10.0, (x - 0.386036) / 0.244161) - 0.047996) / 5.555556; }

// The pixel of the image this output pixel reads.
float2 Pixel(PSIn i) { return i.pos.xy + offset.xy; }
float2 ImageUV(PSIn i) { return Pixel(i) / offset.zw; }
float4 LoadClamped(float2 p) {
    int2 size = int2(offset.zw);
    return src.Load(int3(clamp(int2(floor(p)), int2(0, 0), size - 1), 0));
}

float4 PSCopy(PSIn i) : SV_TARGET { return src.Load(int3(int2(floor(Pixel(i))), 0)); }
// A small image scaled up over the letterbox rectangle (offset: its origin
// and size; texel: the image size and the scale). Point filtering loads the
// texel; otherwise bilinear sampling keeps each texel's interior sharp and
// blends only across a band one screen pixel wide.
float4 PSUpscale(PSIn i) : SV_TARGET {
    float2 t = (i.pos.xy - offset.xy) / offset.zw * texel.xy;
    float2 cell = floor(t);
    if (params.x > 0.5) return src.Load(int3(clamp(int2(cell), int2(0, 0), int2(texel.xy) - 1), 0));
    float2 scale = texel.zw;
    float2 d = t - cell - 0.5;
    float2 k = 0.5 - 0.5 / max(scale, 1.0);
    float2 f = (d - clamp(d, -k, k)) * scale + 0.5;
    return src.Sample(src_sampler, (cell + f) / texel.xy);
}

struct DepthOut { float4 color : SV_TARGET; float depth : SV_Depth; };
DepthOut PSDepth(PSIn i) {
    DepthOut o;
    o.color = float4(0.0, 0.0, 0.0, 0.0);
    o.depth = depthTex.Load(int3(int2(floor(Pixel(i))), 0)).r;
    return o;
}

// ---- bloom ----
float3 SampleLinear(float2 uv) { return SrgbToLinear(max(src.SampleLevel(src_sampler, uv, 0).rgb, 0.0)); }
float4 PSPrefilter(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / offset.zw;
    float2 t = texel.xy;
    float3 c;
    if (params.z > 0.5) {
        float3 a = SampleLinear(uv + t * float2(-1.0, -1.0));
        float3 b = SampleLinear(uv + t * float2(0.0, -1.0));
        float3 cc = SampleLinear(uv + t * float2(1.0, -1.0));
        float3 d = SampleLinear(uv + t * float2(-0.5, -0.5));
        float3 e = SampleLinear(uv + t * float2(0.5, -0.5));
        float3 f = SampleLinear(uv + t * float2(-1.0, 0.0));
        float3 g = SampleLinear(uv);
        float3 h = SampleLinear(uv + t * float2(1.0, 0.0));
        float3 ii = SampleLinear(uv + t * float2(-0.5, 0.5));
        float3 j = SampleLinear(uv + t * float2(0.5, 0.5));
        float3 k = SampleLinear(uv + t * float2(-1.0, 1.0));
        float3 l = SampleLinear(uv + t * float2(0.0, 1.0));
        float3 m = SampleLinear(uv + t * float2(1.0, 1.0));
        c = (d + e + ii + j) * 0.125;
        c += (a + b + g + f) * 0.03125;
        c += (b + cc + h + g) * 0.03125;
        c += (f + g + l + k) * 0.03125;
        c += (g + h + m + l) * 0.03125;
    } else {
        c = SampleLinear(uv);
    }
    c = min(bloom.y, c);
    float threshold = bloom.z, knee = bloom.w;
    float brightness = max(c.r, max(c.g, c.b));
    float soft = clamp(brightness - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 1e-4);
    c *= max(brightness - threshold, soft) / max(brightness, 1e-4);
    return float4(max(c, 0.0), 1.0);
}
float4 PSBlurH(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / offset.zw;
    const float w[9] = {0.01621622, 0.05405405, 0.12162162, 0.19459459, 0.22702703,
                        0.19459459, 0.12162162, 0.05405405, 0.01621622};
    float3 c = 0.0;
    for (int k = 0; k < 9; k++)
        c += src.SampleLevel(src_sampler, uv + float2(texel.x * 2.0 * float(k - 4), 0.0), 0).rgb * w[k];
    return float4(c, 1.0);
}
float4 PSBlurV(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / offset.zw;
    float3 c = src.SampleLevel(src_sampler, uv, 0).rgb * 0.22702703;
    c += src.SampleLevel(src_sampler, uv + float2(0.0, texel.y * 1.38461538), 0).rgb * 0.31621622;
    c += src.SampleLevel(src_sampler, uv - float2(0.0, texel.y * 1.38461538), 0).rgb * 0.31621622;
    c += src.SampleLevel(src_sampler, uv + float2(0.0, texel.y * 3.23076923), 0).rgb * 0.07027027;
    c += src.SampleLevel(src_sampler, uv - float2(0.0, texel.y * 3.23076923), 0).rgb * 0.07027027;
    return float4(c, 1.0);
}
// Cubic B-spline through four bilinear taps; size = (width, height, 1/width, 1/height).
float3 SampleBSpline(Texture2D t, SamplerState s, float2 uv, float4 size) {
    float2 xy = uv * size.xy + 0.5;
    float2 ic = floor(xy);
    float2 f = frac(xy);
    float2 w0 = (1.0 / 6.0) * (f * (f * (-f + 3.0) - 3.0) + 1.0);
    float2 w1 = (1.0 / 6.0) * (f * f * (3.0 * f - 6.0) + 4.0);
    float2 w2 = (1.0 / 6.0) * (f * (f * (-3.0 * f + 3.0) + 3.0) + 1.0);
    float2 w3 = (1.0 / 6.0) * (f * f * f);
    float2 g0 = w0 + w1;
    float2 g1 = w2 + w3;
    float2 h0 = w1 / g0 - 1.0;
    float2 h1 = w3 / g1 + 1.0;
    float2 p0 = (ic + h0 - 0.5) * size.zw;
    float2 p1 = (ic + h1 - 0.5) * size.zw;
    return g0.y * (g0.x * t.SampleLevel(s, p0, 0).rgb + g1.x * t.SampleLevel(s, float2(p1.x, p0.y), 0).rgb) +
           g1.y * (g0.x * t.SampleLevel(s, float2(p0.x, p1.y), 0).rgb + g1.x * t.SampleLevel(s, p1, 0).rgb);
}
float4 PSUpsample(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / offset.zw;
    float3 high = src.SampleLevel(src_sampler, uv, 0).rgb;
    float3 lowc = params.z > 0.5 ? SampleBSpline(low, low_sampler, uv, texel)
                                 : low.SampleLevel(low_sampler, uv, 0).rgb;
    return float4(lerp(high, lowc, bloom.x), 1.0);
}

// ---- Panini projection ----
float2 PaniniUnit(float2 p) {
    float hyp = sqrt(p.x * p.x + 4.0);
    float cyl_frac = (hyp - (p.x * p.x) / hyp) / hyp;
    float cyl_dist = 2.0 * cyl_frac;
    return p * cyl_frac / (cyl_dist - 1.0);
}
float2 PaniniGeneral(float2 p, float d) {
    float view_dist = 1.0 + d;
    float hyp_sq = p.x * p.x + view_dist * view_dist;
    float isect = p.x * d;
    float discrim = hyp_sq - isect * isect;
    float cyl_dist = (-isect * p.x + view_dist * sqrt(max(discrim, 0.0))) / hyp_sq + d;
    return p * (cyl_dist / view_dist) / (cyl_dist - d);
}
float4 PSPanini(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / offset.zw;
    float2 ext = bloom.xy;
    float2 vp = (2.0 * uv - 1.0) * ext * bloom.w;
    float2 projected = abs(1.0 - abs(bloom.z)) <= kEpsilon ? PaniniUnit(vp) : PaniniGeneral(vp, bloom.z);
    return src.SampleLevel(src_sampler, projected / ext * 0.5 + 0.5, 0);
}

// ---- colour grading ----
static const float3x3 kLinearToLMS = float3x3(0.390405, 0.549941, 0.00892632, 0.0708416, 0.963172, 0.00135775,
                                              0.0231082, 0.128021, 0.936245);
static const float3x3 kLMSToLinear = float3x3(2.85847, -1.62879, -0.024891, -0.210182, 1.1582, 0.000324281,
                                              -0.041812, -0.118169, 1.06867);
float3 SoftLight(float3 a, float3 b) {
    float3 lo = 2.0 * a * b + a * a * (1.0 - 2.0 * b);
    float3 hi = sqrt(a) * (2.0 * b - 1.0) + 2.0 * a * (1.0 - b);
    return float3(b.r < 0.5 ? lo.r : hi.r, b.g < 0.5 ? lo.g : hi.g, b.b < 0.5 ? lo.b : hi.b);
}
float3 RgbToHsv(float3 c) {
    float4 k = float4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    float4 p = lerp(float4(c.bg, k.wz), float4(c.gb, k.xy), step(c.b, c.g));
    float4 q = lerp(float4(p.xyw, c.r), float4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-4;
    return float3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}
float3 HsvToRgb(float3 c) {
    float3 p = abs(frac(c.xxx + float3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * lerp(float3(1.0, 1.0, 1.0), saturate(p - 1.0), c.y);
}
float3 ColorGrade(float3 c) {
    c = LogEncodingToLinear(c);
    c = mul(kLMSToLinear, mul(kLinearToLMS, c) * colorBalance.rgb);
    float3 lg = (LinearToLogEncoding(c) - 0.4135884) * hueSatCon.z + 0.4135884;
    c = max(LogEncodingToLinear(lg) * colorFilter.rgb, 0.0);
    float3 g = pow(max(abs(c), kEpsilon), 1.0 / 2.2);
    float t = saturate(Luma(saturate(g)) + splitShadows.w);
    g = SoftLight(g, lerp(float3(0.5, 0.5, 0.5), splitShadows.rgb, 1.0 - t));
    g = SoftLight(g, lerp(float3(0.5, 0.5, 0.5), splitHighlights.rgb, t));
    c = pow(max(abs(g), kEpsilon), 2.2);
    c = float3(dot(c, mixR.rgb), dot(c, mixG.rgb), dot(c, mixB.rgb));
    float l = Luma(c);
    float s = 1.0 - smoothstep(shaHiLimits.x, shaHiLimits.y, l);
    float h = smoothstep(shaHiLimits.z, shaHiLimits.w, l);
    float m = 1.0 - s - h;
    c = c * (gShadows.rgb * s + gMidtones.rgb * m + gHighlights.rgb * h);
    c = c * gGain.rgb + gLift.rgb;
    c = sign(c) * pow(abs(c), gGamma.rgb);
    float3 hsv = RgbToHsv(c);
    float hue = hsv.x + hueSatCon.x;
    hsv.x = hue < 0.0 ? hue + 1.0 : (hue > 1.0 ? hue - 1.0 : hue);
    c = HsvToRgb(hsv);
    l = Luma(c);
    return l + hueSatCon.y * (c - l);
}
float3 NeutralCurve(float3 x) {
    const float a = 0.2, b = 0.29, c = 0.24, d = 0.272, e = 0.02, f = 0.3;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}
float3 Tonemap(float3 c, float mode) {
    if (mode > 1.5) {
        const float3x3 input = float3x3(0.59719, 0.35458, 0.04823, 0.07600, 0.90834, 0.01566,
                                        0.02840, 0.13383, 0.83777);
        const float3x3 output = float3x3(1.60475, -0.53108, -0.07367, -0.10208, 1.10813, -0.00605,
                                         -0.00327, -0.07276, 1.07602);
        float3 v = mul(input, c);
        float3 fit = (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
        return saturate(mul(output, fit));
    }
    if (mode > 0.5) {
        float ws = 1.0 / NeutralCurve(float3(5.3, 5.3, 5.3)).x;
        return NeutralCurve(c * ws) * ws;
    }
    return c;
}
float4 PSLut(PSIn i) : SV_TARGET {
    float2 uv = i.pos.xy / float2(1024.0, 32.0) - lutParams.yz;
    float r = frac(uv.x * lutParams.x);
    float3 c = float3(r, uv.y, uv.x - r / lutParams.x) * lutParams.w;
    return float4(Tonemap(ColorGrade(c), lutTonemap.x), 1.0);
}
float3 ApplyLut(float3 uvw) {
    uvw.z *= uLut.z;
    float shift = floor(uvw.z);
    float2 uv = uvw.xy * uLut.z * uLut.xy + 0.5 * uLut.xy;
    uv.x += shift * uLut.y;
    float3 a = lutTex.SampleLevel(lut_sampler, uv, 0).rgb;
    float3 b = lutTex.SampleLevel(lut_sampler, uv + float2(uLut.y, 0.0), 0).rgb;
    return lerp(a, b, uvw.z - shift);
}

// ---- final pass ----
float2 Distort(float2 uv) {
    if (uFlags.y <= 0.0) return uv;
    uv = (uv - 0.5) * uDist2.z + 0.5;
    float2 r = uDist1.zw * (uv - 0.5 - uDist1.xy);
    float ru = length(r);
    float scale;
    if (uDist2.w > 0.0) scale = tan(ru * uDist2.x) / (ru * uDist2.y) - 1.0;
    else scale = (1.0 / max(ru, 1e-6)) * uDist2.x * atan(ru * uDist2.y) - 1.0;
    return uv + r * scale;
}
float4 PSFinal(PSIn i) : SV_TARGET {
    float2 uv = ImageUV(i);
    float2 duv = Distort(uv);
    float4 scene;
    if (uFlags.z > 0.0) {
        float2 coords = 2.0 * uv - 1.0;
        float2 end = uv - coords * dot(coords, coords) * uFlags.z;
        float2 delta = (end - uv) / 3.0;
        scene.r = src.SampleLevel(src_sampler, duv, 0).r;
        scene.g = src.SampleLevel(src_sampler, Distort(uv + delta), 0).g;
        scene.b = src.SampleLevel(src_sampler, Distort(uv + 2.0 * delta), 0).b;
        scene.a = 1.0;
    } else if (uFlags.y > 0.0) {
        scene = src.SampleLevel(src_sampler, duv, 0);
    } else {
        scene = src.Load(int3(int2(floor(Pixel(i))), 0));
    }
    bool any = params.x > 0.0 || params.y > 0.0 || uFlags.x > 0.0 || uFlags.y > 0.0 || uFlags.z > 0.0 ||
               uFlags.w > 0.0 || uVig2.z > 0.0;
    if (!any) return scene;
    float3 l = SrgbToLinear(max(scene.rgb, 0.0));
    if (params.y > 0.0) {
        float3 b = (params.z > 0.5 ? SampleBSpline(low, low_sampler, duv, float4(misc.zw, 1.0 / misc.zw))
                                   : low.SampleLevel(low_sampler, duv, 0).rgb) * tint.rgb;
        l += b;
        if (params.w > 0.0) l += dirtTex.SampleLevel(dirt_sampler, duv * dirt.xy + dirt.zw, 0).rgb * misc.x * b;
    }
    if (uVig2.z > 0.0) {
        float2 d = abs(duv - uVig2.xy) * uVig2.z;
        d.x *= uVig1.w;
        float v = pow(saturate(1.0 - dot(d, d)), uVig2.w);
        l *= lerp(uVig1.rgb, float3(1.0, 1.0, 1.0), v);
    }
    if (uFlags.x > 0.0) l = ApplyLut(saturate(LinearToLogEncoding(l * uLut.w)));
    else l = Tonemap(l, params.x);
    if (uFlags.w > 0.0) {
        float g = (grainTex.SampleLevel(grain_sampler, uv * uGrain2.xy + uGrain2.zw, 0).a - 0.5) * 2.0;
        float weight = lerp(1.0, 1.0 - sqrt(saturate(Luma(l))), uGrain1.y);
        l += l * g * uGrain1.x * weight;
    }
    return float4(LinearToSrgb(saturate(l)), 1.0);
}

// ---- anti-aliasing ----
float LumaAt(float2 p) { return Luma(saturate(LoadClamped(p).rgb)); }
float4 PSFxaa(PSIn i) : SV_TARGET {
    float2 p = Pixel(i);
    float2 rcp_size = 1.0 / offset.zw;
    float nw = LumaAt(p + float2(-1.0, -1.0));
    float ne = LumaAt(p + float2(1.0, -1.0));
    float sw = LumaAt(p + float2(-1.0, 1.0));
    float se = LumaAt(p + float2(1.0, 1.0));
    float m = LumaAt(p);
    float lo = min(m, min(min(nw, ne), min(sw, se)));
    float hi = max(m, max(max(nw, ne), max(sw, se)));
    float2 dir = float2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * (1.0 / 8.0), 1.0 / 128.0);
    float inv = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * inv, -8.0, 8.0) * rcp_size;
    float2 uv = p * rcp_size;
    float3 a = 0.5 * (src.SampleLevel(src_sampler, uv - dir / 6.0, 0).rgb +
                      src.SampleLevel(src_sampler, uv + dir / 6.0, 0).rgb);
    float3 b = a * 0.5 + 0.25 * (src.SampleLevel(src_sampler, uv - dir * 0.5, 0).rgb +
                                 src.SampleLevel(src_sampler, uv + dir * 0.5, 0).rgb);
    float lb = Luma(saturate(b));
    return float4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";
