// The light programs (the shadow programs are in shadow_programs.cpp, the GI
// programs in gi_programs.cpp). The registers are those the passes bind: the
// view at b0, Light2D at b1, sources from t0.

#include "render/lighting/light_programs.h"

// Shared HLSL text for a plain sprite pass: the View constants at b0 and the instanced vertex
// layout. Rows c0 to c2 form an affine matrix applied to the unit-square corner before viewproj.
// The uv row is (u, v, width, height) with v flipped: corner (0, 0) samples (u, v + height) and
// corner (1, 1) samples (u + width, v). Its PS writes transparent black.
#define KST_LIGHT_COMMON                                                                    \
    "cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color;\n"       \
    "    float4 light_dir; float4 light_color; float4 screen; };\n"                         \
    "struct VSIn {\n"                                                                       \
    "    float2 corner : POSITION;\n"                                                       \
    "    float4 c0 : INSTANCE0;\n"                                                          \
    "    float4 c1 : INSTANCE1;\n"                                                          \
    "    float4 c2 : INSTANCE2;\n"                                                          \
    "    float4 uv : INSTANCE3;\n"                                                          \
    "    float4 color : INSTANCE4;\n"                                                       \
    "};\n"                                                                                  \
    "struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"                   \
    "PSIn VS(VSIn v) {\n"                                                                   \
    "    PSIn o;\n"                                                                         \
    "    float4 p = float4(v.corner, 0.0, 1.0);\n"                                          \
    "    o.pos = mul(float4(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p), 1.0), viewproj);\n"   \
    "    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);\n" \
    "    return o;\n"                                                                       \
    "}\n"                                                                                   \
    "float4 PS(PSIn i) : SV_TARGET { return float4(0.0, 0.0, 0.0, 0.0); }\n"

// Light constants read by LightFactors. light_position.xy is the light's position, and .w is a
// height that becomes the z of the light direction: a light at (0, 0) with w 4, seen from (3, 0),
// gives (-0.6, 0, 0.8). light_params.x below 0.5 skips the normal map, from 1.5 up recomputes the
// direction per pixel, and in between uses the interpolated vertex direction. light_shadow.x at
// 0.5 or more applies shadows scaled by .y, so a shadow texel of 0.8 with .y of 0.75 leaves a
// factor of 0.4.
#define KST_LIGHT2D "cbuffer Light2D : register(b1) { float4 light_position; float4 light_params; float4 light_shadow; };\n"

// What every light program shares: the View and Light2D constants, the
// normal and shadow textures (read at the pixel) and the sprite instance rows.
#define KST_LIGHT_PASS                                                                      \
    KST_LIGHT2D                                                                             \
    "cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color;\n"       \
    "    float4 light_dir; float4 light_color; float4 screen; };\n"                         \
    "Texture2D normals : register(t1);\n"                                                   \
    "Texture2D shadows : register(t2);\n"                                                   \
    "struct VSIn {\n"                                                                       \
    "    float2 corner : POSITION;\n"                                                       \
    "    float4 c0 : INSTANCE0;\n"                                                          \
    "    float4 c1 : INSTANCE1;\n"                                                          \
    "    float4 c2 : INSTANCE2;\n"                                                          \
    "    float4 uv : INSTANCE3;\n"                                                          \
    "    float4 color : INSTANCE4;\n"                                                       \
    "};\n"                                                                                  \
    "struct LightIn {\n"                                                                    \
    "    float4 pos : SV_POSITION;\n"                                                       \
    "    float2 local : TEXCOORD0;\n"                                                       \
    "    float2 world : TEXCOORD1;\n"                                                       \
    "    float4 params : TEXCOORD2;\n"                                                      \
    "    float4 color : TEXCOORD3;\n"                                                       \
    "    float3 ldir : TEXCOORD4;\n"                                                        \
    "};\n"                                                                                  \
    "float3 VertexLightDir(float2 world) {\n"                                               \
    "    return normalize(float3(light_position.xy - world, light_position.w));\n"          \
    "}\n"                                                                                   \
    "float LightFactors(float4 pos, float2 world, float3 ldir) {\n"                         \
    "    float f = 1.0;\n"                                                                  \
    "    int3 texel = int3(int2(pos.xy), 0);\n"                                             \
    "    if (light_params.x >= 0.5) {\n"                                                    \
    "        float3 n = normalize(normals.Load(texel).xyz * 2.0 - 1.0);\n"                  \
    "        float3 l = light_params.x >= 1.5 ? VertexLightDir(world) : normalize(ldir);\n"  \
    "        f *= saturate(dot(n, l));\n"                                                   \
    "    }\n"                                                                               \
    "    if (light_shadow.x >= 0.5) f *= 1.0 - saturate(shadows.Load(texel).r) * light_shadow.y;\n" \
    "    return f;\n"                                                                       \
    "}\n"

// Point lights: an instanced square about the light; the instance's uv row
// holds (inner radius / range, cos outer half angle, cos inner half angle,
// falloff exponent).
const char* const light_program = KST_LIGHT_PASS R"(
LightIn VS(VSIn v) {
    LightIn o;
    float4 p = float4(v.corner, 0.0, 1.0);
    float3 w = float3(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p));
    o.pos = mul(float4(w, 1.0), viewproj);
    o.local = v.corner * 2.0 - 1.0;
    o.world = w.xy;
    o.ldir = VertexLightDir(w.xy);
    o.params = v.uv;
    o.color = v.color;
    return o;
}
float4 PS(LightIn i) : SV_TARGET {
    float d = length(i.local);
    float inner = i.params.x;
    float radial = 1.0 - saturate((d - inner) / max(1.0 - inner, 0.0001));
    float c = d <= 0.00001 ? 1.0 : i.local.y / d;
    float cone = saturate((c - i.params.y) / max(i.params.z - i.params.y, 0.0001));
    float a = pow(max(saturate(radial * cone), 1e-20), i.params.w) * LightFactors(i.pos, i.world, i.ldir);
    return float4(i.color.rgb * a, a);
}
)";

// Freeform lights: one triangle per instance (corners in c0.xy, c0.zw, c1.xy;
// their alphas in c1.z, c1.w, c2.x; falloff exponent c2.y; z c2.z). The
// shared quad's fourth corner repeats the third, so its second half is empty.
// The flat entries draw caster triangles into the caster-ID texture, their
// colour (slot mod 2048, slot div 2048, bottom y - camera y, 1).
const char* const light_flat_program = KST_LIGHT_PASS R"(
struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
LightIn VS(VSIn v) {
    LightIn o;
    int corner = min(int(v.corner.x + 2.0 * v.corner.y + 0.5), 2);
    float2 w = corner == 0 ? v.c0.xy : (corner == 1 ? v.c0.zw : v.c1.xy);
    float alpha = corner == 0 ? v.c1.z : (corner == 1 ? v.c1.w : v.c2.x);
    o.pos = mul(float4(w, v.c2.z, 1.0), viewproj);
    o.local = float2(alpha, 0.0);
    o.world = w;
    o.ldir = VertexLightDir(w);
    o.params = float4(v.c2.y, 0.0, 0.0, 0.0);
    o.color = v.color;
    return o;
}
float4 PS(LightIn i) : SV_TARGET {
    float a = pow(max(saturate(i.local.x), 1e-20), i.params.x) * LightFactors(i.pos, i.world, i.ldir);
    return float4(i.color.rgb * a, a);
}
struct IdIn { float4 pos : SV_POSITION; float4 id : TEXCOORD0; };
IdIn VSFlat(VSIn v) {
    IdIn o;
    int corner = min(int(v.corner.x + 2.0 * v.corner.y + 0.5), 2);
    float2 w = corner == 0 ? v.c0.xy : (corner == 1 ? v.c0.zw : v.c1.xy);
    o.pos = mul(float4(w, v.c2.z, 1.0), viewproj);
    o.id = v.color;
    return o;
}
float4 PSFlat(IdIn i) : SV_TARGET { return i.id; }
)";

// Sprite lights: the light's sprite as an affine quad, its texels times the
// light colour. PSId draws caster silhouettes into the caster-ID texture.
const char* const light_sprite_program = KST_LIGHT_PASS R"(
Texture2D tex0 : register(t0);
SamplerState samp0 : register(s0);
struct PSIn { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
LightIn VS(VSIn v) {
    LightIn o;
    float4 p = float4(v.corner, 0.0, 1.0);
    float3 w = float3(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p));
    o.pos = mul(float4(w, 1.0), viewproj);
    o.local = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);
    o.world = w.xy;
    o.ldir = VertexLightDir(w.xy);
    o.params = float4(0.0, 0.0, 0.0, 0.0);
    o.color = v.color;
    return o;
}
float4 PS(LightIn i) : SV_TARGET {
    float4 texel = tex0.Sample(samp0, i.local);
    float a = texel.a * LightFactors(i.pos, i.world, i.ldir);
    return float4(texel.rgb * i.color.rgb * a, a);
}
// Caster silhouettes into the caster-ID texture: the instance colour holds
// (slot mod 2048, slot div 2048, alpha cutoff, bottom y - camera y).
float4 PSId(LightIn i) : SV_TARGET {
    if (tex0.Sample(samp0, i.local).a <= i.color.z) discard;
    return float4(i.color.x, i.color.y, i.color.w, 1.0);
}
)";

// Lit sprites into the normal texture: the tangent-space normal of the
// "normal" texture turned into world space by the sprite's normalised axes
// (the z axis negated), stored as (x / 2 + 0.5, y / 2 + 0.5, -z / 2 + 0.5).
const char* const normal_map_program = R"(
cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color;
    float4 light_dir; float4 light_color; float4 screen; };
Texture2D tex0 : register(t0);
SamplerState samp0 : register(s0);
Texture2D normal0 : register(t1);
SamplerState samp1 : register(s1);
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
    float alpha : TEXCOORD1;
    float3 ax : TEXCOORD2;
    float3 ay : TEXCOORD3;
    float3 az : TEXCOORD4;
};
float3 Unit(float3 v, float3 fallback) {
    float len = length(v);
    return len > 0.000001 ? v / len : fallback;
}
PSIn VS(VSIn v) {
    PSIn o;
    float4 p = float4(v.corner, 0.0, 1.0);
    o.pos = mul(float4(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p), 1.0), viewproj);
    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);
    o.alpha = v.color.a;
    o.ax = Unit(float3(v.c0.x, v.c1.x, v.c2.x), float3(1.0, 0.0, 0.0));
    o.ay = Unit(float3(v.c0.y, v.c1.y, v.c2.y), float3(0.0, 1.0, 0.0));
    o.az = -Unit(float3(v.c0.z, v.c1.z, v.c2.z), float3(0.0, 0.0, 1.0));
    return o;
}
float4 PS(PSIn i) : SV_TARGET {
    float alpha = tex0.Sample(samp0, i.uv).a * i.alpha;
    if (alpha <= 0.002) discard;
    float3 t = normal0.Sample(samp1, i.uv).xyz * 2.0 - 1.0;
    float3 n = Unit(t.x * i.ax + t.y * i.ay + t.z * i.az, float3(0.0, 0.0, -1.0));
    return float4(n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, -n.z * 0.5 + 0.5, alpha);
}
)";

