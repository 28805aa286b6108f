// The global-illumination programs. Positions in the full-screen passes are
// whole texels of the GI textures: a texel's own position is int2(pos.xy),
// and every read is an integer texel load, so the passes are exact at any
// size. Solid pixels are those whose scene alpha is above 0.5.

#include "render/lighting/gi_programs.h"

// Both program strings start with this block. Its five float4 at b1 must match the 80 bytes that
// GIPass and the emitter pass copy into the buffer bound at slot 1. Each pass reads its own
// meaning into ga..ge as described above it. The scene program also reads the View block at b0,
// which holds the GI view-projection.
#define KST_GI_CONSTANTS "cbuffer GI : register(b1) { float4 ga; float4 gb; float4 gc; float4 gd; float4 ge; };\n"

// Occluders and emitters. ga.zw is 1 / GI size; with bounce light (gd.w above
// 0.5) occluders take the last frame's GI at their pixel, reprojected by ge
// (history uv = ge.zw + uv x ge.xy), times gd.rgb.
const char* const gi_scene_program = KST_GI_CONSTANTS R"(
cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color;
    float4 light_dir; float4 light_color; float4 screen; };
Texture2D tex0 : register(t0);
SamplerState samp0 : register(s0);
Texture2D history : register(t3);
SamplerState samp3 : register(s3);
struct VSIn {
    float2 corner : POSITION;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 uv : INSTANCE3;
    float4 color : INSTANCE4;
};
struct PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float2 unit : TEXCOORD1;
    float4 color : TEXCOORD2;
};
PSIn VS(VSIn v) {
    PSIn o;
    float4 p = float4(v.corner, 0.0, 1.0);
    o.pos = mul(float4(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p), 1.0), viewproj);
    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);
    o.unit = v.corner;
    o.color = v.color;
    return o;
}
// Triangles: corners c0.xy, c0.zw, c1.xy at depth c2.z; the quad's fourth
// corner repeats the third, so its second triangle is empty.
PSIn VSTri(VSIn v) {
    PSIn o;
    int corner = min(int(v.corner.x + 2.0 * v.corner.y + 0.5), 2);
    float2 w = corner == 0 ? v.c0.xy : (corner == 1 ? v.c0.zw : v.c1.xy);
    o.pos = mul(float4(w, v.c2.z, 1.0), viewproj);
    o.uv = float2(0.0, 0.0);
    o.unit = v.corner;
    o.color = v.color;
    return o;
}
float4 Occluder(float4 pos) {
    if (gd.w <= 0.5) return float4(0.0, 0.0, 0.0, 1.0);
    float2 uv = ge.zw + pos.xy * ga.zw * ge.xy;
    float3 bounced = float3(0.0, 0.0, 0.0);
    if (uv.x > 0.0 && uv.x < 1.0 && uv.y > 0.0 && uv.y < 1.0) bounced = history.Sample(samp3, uv).rgb;
    return float4(clamp(bounced * gd.rgb, -65504.0, 65504.0), 1.0);
}
float4 PSSil(PSIn i) : SV_TARGET {
    if (tex0.Sample(samp0, i.uv).a <= i.color.b) discard;
    return Occluder(i.pos);
}
float4 PSTri(PSIn i) : SV_TARGET { return Occluder(i.pos); }
float4 PSEmit(PSIn i) : SV_TARGET {
    if (tex0.Sample(samp0, i.uv).a <= i.color.a) discard;
    return float4(i.color.rgb, 1.0);
}
float4 PSEmitTex(PSIn i) : SV_TARGET {
    float4 texel = tex0.Sample(samp0, i.uv);
    if (texel.a <= i.color.a) discard;
    return float4(i.color.rgb * texel.rgb, 1.0);
}
float4 PSCircle(PSIn i) : SV_TARGET {
    if (length(i.unit - 0.5) > 0.5) discard;
    return float4(i.color.rgb, 1.0);
}
)";

// The full-screen passes; src (t0), second (t1) and third (t2) are the
// inputs each pass names.
const char* const gi_program = KST_GI_CONSTANTS R"(
Texture2D src : register(t0);
SamplerState src_sampler : register(s0);
Texture2D second : register(t1);
Texture2D third : register(t2);
struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
PSIn VS(uint id : SV_VertexID) {
    PSIn o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    o.uv = p;
    return o;
}
int2 Texel(float4 pos) { return int2(pos.xy); }
float4 At(Texture2D t, int2 p) { return t.Load(int3(p, 0)); }

// Seeds: a solid pixel is its own nearest solid seed (xy), an empty pixel
// its own nearest empty seed (zw); -1 marks none.
float4 PSSeed(PSIn i) : SV_TARGET {
    int2 p = Texel(i.pos);
    float2 f = float2(p);
    return At(src, p).a > 0.5 ? float4(f, -1.0, -1.0) : float4(-1.0, -1.0, f);
}

// One jump-flood step of ga.x texels over a GI texture of ga.y x ga.z: the
// nearest solid and nearest empty seed among the 3 x 3 neighbours.
float4 PSJump(PSIn i) : SV_TARGET {
    int2 p = Texel(i.pos);
    float2 f = float2(p);
    int k = int(ga.x);
    int2 size = int2(ga.yz);
    float4 best = float4(-1.0, -1.0, -1.0, -1.0);
    float best_solid = 1e30, best_empty = 1e30;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            int2 q = p + int2(x, y) * k;
            if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) continue;
            float4 s = At(src, q);
            if (s.x >= 0.0) {
                float2 d = s.xy - f;
                float dd = dot(d, d);
                if (dd < best_solid) { best_solid = dd; best.xy = s.xy; }
            }
            if (s.z >= 0.0) {
                float2 d = s.zw - f;
                float dd = dot(d, d);
                if (dd < best_empty) { best_empty = dd; best.zw = s.zw; }
            }
        }
    }
    return best;
}

// Distance to the nearest solid pixel: -1 on a solid pixel, 60000 when none.
float4 PSDist(PSIn i) : SV_TARGET {
    int2 p = Texel(i.pos);
    float4 s = At(src, p);
    if (s.x < 0.0) return float4(60000.0, 0.0, 0.0, 1.0);
    float2 d = s.xy - float2(p);
    if (dot(d, d) == 0.0) return float4(-1.0, 0.0, 0.0, 1.0);
    return float4(max(length(d) - 0.71, 0.0), 0.0, 0.0, 1.0);
}

// A march from a to b through the distance field (second): a solid pixel
// gives (its scene colour, 0); leaving the GI area, reaching b or 64 steps
// without a hit give (0, 0, 0, 1).
float4 March(float2 a, float2 b) {
    float2 size = ga.zw;
    float2 delta = b - a;
    float len = length(delta);
    float2 dir = len > 0.0 ? delta / len : float2(0.0, 0.0);
    float t = 0.0;
    [loop] for (int step = 0; step < 64; step++) {
        if (t > len) break;
        float2 q = a + dir * t;
        if (q.x < 0.0 || q.y < 0.0 || q.x >= size.x || q.y >= size.y) break;
        int2 texel = int2(q);
        float d = At(second, texel).r;
        if (d < 0.0) return float4(At(src, texel).rgb, 0.0);
        t += max(d, 0.5);
    }
    return float4(0.0, 0.0, 0.0, 1.0);
}

// One radiance cascade, level n: ga = (log2 spacing + n, top level flag, GI
// width, GI height); gb = (probe columns, rows, B directions per side,
// interval start); gc = (interval end, the upper level's columns, rows and
// directions per side); gd.rgb = the sky. Level n stores B x B blocks of
// probes, one block per direction. third holds the upper level.
float4 PSCascade(PSIn i) : SV_TARGET {
    int2 t = Texel(i.pos);
    int2 counts = int2(gb.xy);
    int2 block = t / counts;
    int2 probe = t - block * counts;
    int B = int(gb.z);
    float index = float(block.y * B + block.x);
    float angle = (index + 0.5) * 6.28318530718 / float(B * B);
    float2 dir = float2(cos(angle), sin(angle));
    float spacing = exp2(ga.x);
    float2 center = (float2(probe) + 0.5) * spacing;
    float2 from = center + dir * gb.w;
    if (ga.y > 0.5) {
        float4 r = March(from, center + dir * gc.x);
        return r.a > 0.5 ? float4(gd.rgb, 0.0) : r;
    }
    int2 upper_counts = int2(gc.yz);
    int UB = int(gc.w);
    float2 f = (float2(probe) + 0.5) * 0.5 - 0.5;
    float2 base = floor(f);
    float2 w = f - base;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 4; k++) {
        int2 corner = int2(k & 1, k >> 1);
        int2 up = clamp(int2(base) + corner, int2(0, 0), upper_counts - 1);
        float weight = (corner.x == 1 ? w.x : 1.0 - w.x) * (corner.y == 1 ? w.y : 1.0 - w.y);
        float2 up_center = (float2(up) + 0.5) * spacing * 2.0;
        float4 hit = March(from, up_center + dir * gc.x);
        float4 above = float4(0.0, 0.0, 0.0, 0.0);
        for (int j = 0; j < 4; j++) {
            int d = int(index) * 4 + j;
            int2 up_block = int2(d % UB, d / UB);
            above += At(third, up_block * upper_counts + up);
        }
        above *= 0.25;
        sum += weight * float4(hit.rgb + hit.a * above.rgb, hit.a * above.a);
    }
    return sum;
}

// A probe's light: the mean of its four directions in cascade 0 (ga.xy =
// probe columns and rows).
float4 PSProbe(PSIn i) : SV_TARGET {
    int2 p = Texel(i.pos);
    int2 n = int2(ga.xy);
    float4 sum = At(src, p) + At(src, p + int2(n.x, 0)) + At(src, p + int2(0, n.y)) + At(src, p + n);
    return sum * 0.25;
}

// Irradiance at a GI pixel from the four nearest probes (src), leaving out
// probes whose centre pixel is solid in the scene (third).
float3 Irradiance(float2 q) {
    float spacing = ga.w;
    int2 n = int2(gb.xy);
    float2 f = (q + 0.5) / spacing - 0.5;
    float2 base = floor(f);
    float2 w = f - base;
    float3 sum = float3(0.0, 0.0, 0.0);
    float total = 0.0;
    for (int k = 0; k < 4; k++) {
        int2 corner = int2(k & 1, k >> 1);
        int2 probe = clamp(int2(base) + corner, int2(0, 0), n - 1);
        float weight = (corner.x == 1 ? w.x : 1.0 - w.x) * (corner.y == 1 ? w.y : 1.0 - w.y);
        int2 center = int2((float2(probe) + 0.5) * spacing);
        if (At(third, center).a > 0.5) weight = 0.0;
        sum += weight * At(src, probe).rgb;
        total += weight;
    }
    return total > 0.0001 ? sum / total : float3(0.0, 0.0, 0.0);
}

// The final GI: ga = (GI width, height, surface depth in pixels, probe
// spacing), gb.xy = probe columns and rows; src the probes, second the
// jump-flood seeds, third the scene. Solid pixels take the light of their
// nearest empty pixel, fading over the surface depth.
float4 PSFinal(PSIn i) : SV_TARGET {
    int2 p = Texel(i.pos);
    float4 scene = At(third, p);
    if (scene.a <= 0.5) return float4(Irradiance(float2(p)), 1.0);
    float2 seed = At(second, p).zw;
    float depth = ga.z;
    if (depth <= 0.0 || seed.x < 0.0) return float4(scene.rgb, 1.0);
    float fade = saturate(1.0 - length(seed - float2(p)) / depth);
    return float4(max(scene.rgb, Irradiance(seed) * fade), 1.0);
}

// ga: scale and offset from the target's uv to the source's; gb.xy: target size.
float4 PSApply(PSIn i) : SV_TARGET {
    return float4(src.Sample(src_sampler, i.pos.xy / gb.xy * ga.xy + ga.zw).rgb, 0.0);
}
)";
