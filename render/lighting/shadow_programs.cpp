// The shadow programs: edge volumes, fill quads and sprite shadows drawn into
// a light's shadow texture with maximum blending (red = how much shadow),
// tested per pixel against the set's caster-ID texture, whose texels hold
// (slot mod 2048, slot div 2048, bottom y - camera y, covered).
// A caster's own pixels are spared by mode 1 and the only ones shadowed by
// mode 2. With a light of height, a pixel covered by a caster drawn after the
// shadow's caster stands in front of it and is judged at that caster's foot.

#include "render/lighting/light_programs.h"

#define KST_SHADOW_COMMON                                                                         \
    "cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color;\n"             \
    "    float4 light_dir; float4 light_color; float4 screen; };\n"                               \
    "cbuffer Light2D : register(b1) { float4 light_position; float4 light_params; float4 light_shadow; };\n" \
    "Texture2D ids : register(t1);\n"                                                             \
    "struct VSIn {\n"                                                                             \
    "    float2 corner : POSITION;\n"                                                             \
    "    float4 c0 : INSTANCE0;\n"                                                                \
    "    float4 c1 : INSTANCE1;\n"                                                                \
    "    float4 c2 : INSTANCE2;\n"                                                                \
    "    float4 uv : INSTANCE3;\n"                                                                \
    "    float4 color : INSTANCE4;\n"                                                             \
    "};\n"                                                                                        \
    "float Cross2(float2 a, float2 b) { return a.x * b.y - a.y * b.x; }\n"                        \
    "float4 CasterRecord(float4 pos) { return ids.Load(int3(int2(pos.xy), 0)); }\n"              \
    "bool OwnPixel(float4 record, float2 id) {\n"                                                 \
    "    return abs(record.x - id.x) < 0.5 && abs(record.y - id.y) < 0.5;\n"                      \
    "}\n"                                                                                         \
    "bool FrontPixel(float4 record, float2 id) {\n"                                               \
    "    return light_shadow.w >= 0.5 && record.w >= 0.5 &&\n"                                    \
    "           record.x + 2048.0 * record.y > id.x + 2048.0 * id.y + 0.5;\n"                     \
    "}\n"                                                                                         \
    "bool Spared(float mode, bool own) {\n"                                                       \
    "    return (mode > 0.5 && mode < 1.5 && own) || (mode > 1.5 && !own);\n"                     \
    "}\n"                                                                                         \
    "float2 QuadCorner(VSIn v) {\n"                                                               \
    "    if (v.corner.y < 0.5) return v.corner.x < 0.5 ? v.c0.xy : v.c0.zw;\n"                   \
    "    return v.corner.x < 0.5 ? v.c1.xy : v.c1.zw;\n"                                          \
    "}\n"

// Edge volumes: c0 the edge A, B; c1 the far ends; c2 (light x, y, z, mode);
// uv (soft start, soft end, ramp width, softness exponent); colour (id x,
// id y, fade, length ratio). Fill quads: c0 (P0, Pk), c1 (Pk-2, Pk-1), mode + 3.
const char* const shadow_edge_program = KST_SHADOW_COMMON R"(
struct ShadowIn {
    float4 pos : SV_POSITION;
    float2 world : TEXCOORD0;
    float4 c0 : TEXCOORD1;
    float4 c1 : TEXCOORD2;
    float4 c2 : TEXCOORD3;
    float4 soft : TEXCOORD4;
    float4 id : TEXCOORD5;
};
ShadowIn VS(VSIn v) {
    ShadowIn o;
    float2 w = QuadCorner(v);
    o.pos = mul(float4(w, v.c2.z, 1.0), viewproj);
    o.world = w;
    o.c0 = v.c0;
    o.c1 = v.c1;
    o.c2 = v.c2;
    o.soft = v.uv;
    o.id = v.color;
    return o;
}
// The fill quad P0, Pk-2, Pk-1, Pk runs counter-clockwise.
bool InsideFill(float2 p, float4 c0, float4 c1) {
    float2 q[4] = {c0.xy, c1.xy, c1.zw, c0.zw};
    for (int k = 0; k < 4; k++)
        if (Cross2(q[(k + 1) % 4] - q[k], p - q[k]) < -0.00001) return false;
    return true;
}
float4 PS(ShadowIn i) : SV_TARGET {
    float4 record = CasterRecord(i.pos);
    float mode = i.c2.w;
    bool fill = mode > 2.5;
    if (fill) mode -= 3.0;
    if (Spared(mode, OwnPixel(record, i.id.xy))) discard;
    float2 p = i.world;
    if (FrontPixel(record, i.id.xy)) {
        p.y = record.z + light_params.w;
        if (fill && !InsideFill(p, i.c0, i.c1)) discard;
    }
    if (fill) return float4(1.0, 0.0, 0.0, 1.0);
    float2 L = i.c2.xy, A = i.c0.xy, B = i.c0.zw, e = B - A;
    if (Cross2(e, p - A) * Cross2(e, L - A) > 0.0) discard;
    float2 da = A - L, db = B - L, pl = p - L;
    float turn = Cross2(da, db) >= 0.0 ? 1.0 : -1.0;
    float angle_a = atan2(Cross2(da, pl), dot(da, pl)) * turn;  // positive toward B
    float angle_b = atan2(Cross2(pl, db), dot(pl, db)) * turn;  // positive toward A
    float ramp = i.soft.z;
    float fa = i.soft.x > 0.5 ? saturate(0.5 + angle_a / ramp) : (angle_a >= 0.0 ? 1.0 : 0.0);
    float fb = i.soft.y > 0.5 ? saturate(0.5 + angle_b / ramp) : (angle_b >= 0.0 ? 1.0 : 0.0);
    float x = saturate(fa * fb);
    float shadow = x > 0.0 ? pow(x, i.soft.w) : 0.0;
    float ratio = i.id.w;
    if (ratio > 0.0) {
        float v = (Cross2(pl, e) / Cross2(da, e) - 1.0) / ratio;
        if (v > 1.0) discard;
        shadow *= (1.0 - i.id.z * v) * saturate((1.0 - v) / max(light_shadow.z * 0.6, 0.001));
    }
    return float4(saturate(shadow), 0.0, 0.0, 1.0);
}
)";

// Sprite shadows: c0 the near edge (left, right), c1 the far edge; c2 (z,
// mode, alpha cutoff, fade); uv the standing part of the silhouette's uv
// rectangle; colour (id x, id y, far widening, 0). The quad is interpolated
// projectively so the silhouette widens toward the far edge.
const char* const sprite_shadow_program = KST_SHADOW_COMMON R"(
Texture2D tex0 : register(t0);
SamplerState samp0 : register(s0);
struct SpriteShadowIn {
    float4 pos : SV_POSITION;
    float3 uvq : TEXCOORD0;
    float2 world : TEXCOORD1;
    float4 c0 : TEXCOORD2;
    float4 c1 : TEXCOORD3;
    float4 c2 : TEXCOORD4;
    float4 rect : TEXCOORD5;
    float4 id : TEXCOORD6;
};
SpriteShadowIn VS(VSIn v) {
    SpriteShadowIn o;
    float2 w = QuadCorner(v);
    float q = v.corner.y >= 0.5 ? max(v.color.z, 0.0001) : 1.0;
    o.pos = mul(float4(w, v.c2.x, 1.0), viewproj);
    o.uvq = float3(v.corner.x * q, v.corner.y * q, q);
    o.world = w;
    o.c0 = v.c0;
    o.c1 = v.c1;
    o.c2 = v.c2;
    o.rect = v.uv;
    o.id = v.color;
    return o;
}
// (u, v) of p in the bilinear frame a + u (b - a) + v (c - a) + u v (a - b - c + d).
bool InverseBilinear(float2 p, float2 a, float2 b, float2 c, float2 d, out float2 uv) {
    uv = float2(0.0, 0.0);
    float2 e = b - a, f = c - a, g = a - b - c + d, h = p - a;
    float k2 = Cross2(g, f), k1 = Cross2(e, f) + Cross2(h, g), k0 = Cross2(h, e);
    float v;
    if (abs(k2) < 0.000001) {
        if (abs(k1) < 0.000001) return false;
        v = -k0 / k1;
    } else {
        float w = k1 * k1 - 4.0 * k0 * k2;
        if (w < 0.0) return false;
        w = sqrt(w);
        v = (-k1 - w) * 0.5 / k2;
        if (v < -0.0001 || v > 1.0001) v = (-k1 + w) * 0.5 / k2;
    }
    float2 m = e + g * v;
    float mm = dot(m, m);
    if (mm < 0.000000001) return false;
    float u = dot(h - f * v, m) / mm;
    uv = float2(u, v);
    return u >= -0.0001 && u <= 1.0001 && v >= -0.0001 && v <= 1.0001;
}
float4 PS(SpriteShadowIn i) : SV_TARGET {
    float2 uv = i.uvq.xy / i.uvq.z;
    float4 record = CasterRecord(i.pos);
    if (Spared(i.c2.y, OwnPixel(record, i.id.xy))) discard;
    if (FrontPixel(record, i.id.xy)) {
        float2 foot = float2(i.world.x, record.z + light_params.w);
        if (!InverseBilinear(foot, i.c0.xy, i.c0.zw, i.c1.xy, i.c1.zw, uv)) discard;
    }
    float2 tc = float2(i.rect.x + uv.x * i.rect.z, i.rect.y + (1.0 - uv.y) * i.rect.w);
    float width, height;
    tex0.GetDimensions(width, height);
    float2 half_texel = 0.5 / float2(max(width, 1.0), max(height, 1.0));
    float2 lo = min(i.rect.xy, i.rect.xy + i.rect.zw) + half_texel;
    float2 hi = max(lo, max(i.rect.xy, i.rect.xy + i.rect.zw) - half_texel);
    float2 offset = abs(i.rect.zw) * light_shadow.z * 0.12 * uv.y;
    float alpha = 0.0;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
            alpha += weight * tex0.SampleLevel(samp0, clamp(tc + float2(x, y) * offset, lo, hi), 0.0).a;
        }
    }
    alpha = saturate((alpha / 16.0 - i.c2.z) / max(1.0 - i.c2.z, 0.001));
    if (alpha <= 0.0) discard;
    return float4(saturate(alpha * (1.0 - i.c2.w * uv.y)), 0.0, 0.0, 1.0);
}
)";
