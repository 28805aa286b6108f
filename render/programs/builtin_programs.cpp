// The seven built-in programs. Every quad is an instanced draw of the unit
// quad's corners (slot 0) with one instance row per quad (slot 1); world
// positions become clip positions as row vector times viewproj. Textured
// entries drop nearly transparent pixels so that they leave no stencil mark.

#include "render/programs/programs.h"

// b0 of every program; the UI, text and mesh programs read only its front.
#define KST_VIEW_BUFFER                                                                                    \
    "cbuffer View : register(b0) {\n"                                                                      \
    "    row_major float4x4 viewproj;\n"                                                                   \
    "    float4 wire_color;\n"                                                                             \
    "    float4 light_dir;\n"                                                                              \
    "    float4 light_color;\n"                                                                            \
    "    float4 screen;\n"                                                                                 \
    "};\n"

// t0 with sampler s0 is the texture sampled by every textured pixel stage below.
#define KST_MAIN_TEXTURE                      \
    "Texture2D tex0 : register(t0);\n"        \
    "SamplerState samp0 : register(s0);\n"

// t1 with sampler s1 is the light texture that PSLit multiplies into colour.
#define KST_LIGHT_TEXTURE                     \
    "Texture2D light0 : register(t1);\n"      \
    "SamplerState samp1 : register(s1);\n"

// The silhouette colour sits in b1. The mesh program uses b1 for its Material buffer instead, so a
// program includes only one of them.
#define KST_SIL_BUFFER "cbuffer Sil : register(b1) { float4 sil_color; };\n"

// The pixel stage shared by the sprite, corner and triangle programs.
#define KST_QUAD_PIXEL_STAGE                                                                               \
    "struct PSIn {\n"                                                                                      \
    "    float4 pos : SV_POSITION;\n"                                                                      \
    "    float2 uv : TEXCOORD0;\n"                                                                         \
    "    float4 color : COLOR0;\n"                                                                         \
    "};\n"

// PS multiplies the texel by the interpolated colour. PSLit also scales rgb by the light texture
// at the pixel's screen position, (pos.xy - screen.xy) * screen.zw. For example, with screen (0,
// 0, 1/800, 1/600), pixel (400, 300) samples (0.5, 0.5). PSWire returns wire_color with no texture
// and no discard.
#define KST_PS_PLAIN                                                                                       \
    "float4 PS(PSIn i) : SV_TARGET {\n"                                                                    \
    "    float4 c = tex0.Sample(samp0, i.uv) * i.color;\n"                                                 \
    "    if (c.a <= 0.002) discard;\n"                                                                     \
    "    return c;\n"                                                                                      \
    "}\n"                                                                                                  \
    "float4 PSLit(PSIn i) : SV_TARGET {\n"                                                                 \
    "    float4 c = tex0.Sample(samp0, i.uv) * i.color;\n"                                                 \
    "    if (c.a <= 0.002) discard;\n"                                                                     \
    "    c.rgb *= light0.Sample(samp1, (i.pos.xy - screen.xy) * screen.zw).rgb;\n"                         \
    "    return c;\n"                                                                                      \
    "}\n"                                                                                                  \
    "float4 PSWire(PSIn i) : SV_TARGET { return wire_color; }\n"

// PSSil keeps only coverage: the texel alpha times the colour alpha gates the pixel. The output is
// sil_color's rgb with that alpha scaled by sil_color.a.
#define KST_PS_SIL                                                                                         \
    "float4 PSSil(PSIn i) : SV_TARGET {\n"                                                                 \
    "    float a = tex0.Sample(samp0, i.uv).a * i.color.a;\n"                                              \
    "    if (a <= 0.002) discard;\n"                                                                       \
    "    return float4(sil_color.rgb, a * sil_color.a);\n"                                                 \
    "}\n"

// PSNormal writes 0.5, 0.5, 1, which in the usual n * 0.5 + 0.5 encoding is the normal (0, 0, 1).
// Its alpha is the texel's coverage.
#define KST_PS_NORMAL                                                                                      \
    "float4 PSNormal(PSIn i) : SV_TARGET {\n"                                                              \
    "    float a = tex0.Sample(samp0, i.uv).a * i.color.a;\n"                                              \
    "    if (a <= 0.002) discard;\n"                                                                       \
    "    return float4(0.5, 0.5, 1.0, a);\n"                                                               \
    "}\n"

// Corner-form and triangle-form rows carry their colours as half floats.
#define KST_PACKED_INPUT                                                                                   \
    "struct VSIn {\n"                                                                                      \
    "    float2 corner : POSITION;\n"                                                                      \
    "    float4 c0 : INSTANCE0;\n"                                                                         \
    "    float4 c1 : INSTANCE1;\n"                                                                         \
    "    float4 c2 : INSTANCE2;\n"                                                                         \
    "    float4 uv : INSTANCE3;\n"                                                                         \
    "    uint4 color : INSTANCE4;\n"                                                                       \
    "};\n"                                                                                                 \
    "float4 Unpack(uint a, uint b) {\n"                                                                    \
    "    return float4(f16tof32(a & 0xFFFF), f16tof32(a >> 16), f16tof32(b & 0xFFFF), f16tof32(b >> 16));\n" \
    "}\n"

// Clip planes and their soft edges, shared by the UI and text programs.
#define KST_UI_CLIP                                                                                        \
    "float ClipFade(float4 clip) {\n"                                                                      \
    "    float2 edge = min(clip.xy, 1.0 - clip.xy);\n"                                                     \
    "    float fx = clip.z > 0.0 ? saturate(edge.x / max(clip.z, 0.000001)) : 1.0;\n"                      \
    "    float fy = clip.w > 0.0 ? saturate(edge.y / max(clip.w, 0.000001)) : 1.0;\n"                      \
    "    return fx * fy;\n"                                                                                \
    "}\n"                                                                                                  \
    "bool Clipped(float4 clip) {\n"                                                                        \
    "    return clip.x < 0.0 || clip.y < 0.0 || clip.x > 1.0 || clip.y > 1.0;\n"                           \
    "}\n"

// The affine vertex steps of the UI and text programs; `extra` is INSTANCE5.
#define KST_UI_INPUT(extra)                                                                                \
    "struct VSIn {\n"                                                                                      \
    "    float2 corner : POSITION;\n"                                                                      \
    "    float4 c0 : INSTANCE0;\n"                                                                         \
    "    float4 c1 : INSTANCE1;\n"                                                                         \
    "    float4 c2 : INSTANCE2;\n"                                                                         \
    "    float4 uv : INSTANCE3;\n"                                                                         \
    "    float4 color : INSTANCE4;\n"                                                                      \
    "    float4 " extra " : INSTANCE5;\n"                                                                  \
    "    float4 params : INSTANCE6;\n"                                                                     \
    "    float4 clip_u : INSTANCE7;\n"                                                                     \
    "    float4 clip_v : INSTANCE8;\n"                                                                     \
    "    float4 clip_soft : INSTANCE9;\n"                                                                  \
    "};\n"

// Each corner (x, y, 0, 1) is dotted with the three instance rows, an affine 3 x 4 transform, to
// give the world position. The v coordinate is flipped, so corner y 1 gets uv.y. For example, uv
// (0.25, 0.5, 0.5, 0.25) gives (0.75, 0.5) at corner (1, 1) and (0.25, 0.75) at corner (0, 0).
// Clip coordinates are two plane equations of the world position with the soft widths appended.
// ClipFade fades alpha by the distance to the nearest edge over those widths, and Clipped discards
// anything outside 0..1.
#define KST_UI_VERTEX_COMMON                                                                               \
    "    float4 p = float4(v.corner, 0.0, 1.0);\n"                                                         \
    "    float3 world = float3(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p));\n"                               \
    "    o.pos = mul(float4(world, 1.0), viewproj);\n"                                                     \
    "    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);\n"             \
    "    o.color = v.color;\n"                                                                             \
    "    o.params = v.params;\n"                                                                           \
    "    o.clip = float4(dot(v.clip_u.xyz, world) + v.clip_u.w, dot(v.clip_v.xyz, world) + v.clip_v.w,\n"  \
    "                    v.clip_soft.x, v.clip_soft.y);\n"

// The sprite program has entries PS, PSLit, PSWire, PSSil and PSMask, all fed by one vertex stage.
// PSMask ignores colour except red, the cutoff. For example, with red 0.5 a texel alpha of 0.4 is
// discarded and 0.6 writes zero colour, so only the stencil is marked.
const char* const sprite_program = KST_VIEW_BUFFER KST_SIL_BUFFER KST_MAIN_TEXTURE KST_LIGHT_TEXTURE R"(
struct VSIn {
    float2 corner : POSITION;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 uv : INSTANCE3;
    float4 color : INSTANCE4;
};
// The instance colour is interpolated although it is the same at every
// corner: a CPU rasteriser draws two triangles that form an axis-aligned
// rectangle as one only when no input is flat.
struct PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
PSIn VS(VSIn v) {
    PSIn o;
    float4 p = float4(v.corner, 0.0, 1.0);
    float3 world = float3(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p));
    o.pos = mul(float4(world, 1.0), viewproj);
    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);
    o.color = v.color;
    return o;
}
)" KST_PS_PLAIN KST_PS_SIL R"(
// Mask writes keep only stencil: the instance red carries the alpha cutoff.
float4 PSMask(PSIn i) : SV_TARGET {
    float a = tex0.Sample(samp0, i.uv).a;
    if (a <= 0.002 || a < i.color.r) discard;
    return float4(0.0, 0.0, 0.0, 0.0);
}
)";

// Each corner's world position comes straight from the row rather than from a transform. c0 holds
// the x and y of the two corners at corner y 0, c1 those at corner y 1, and c2 the four z values
// in the order (0,0), (1,0), (0,1), (1,1). Left corners unpack their colour from color.xy and
// right corners from color.zw, so colour can change from left to right. The entries are PS, PSLit,
// PSWire and PSNormal.
const char* const corner_program = KST_VIEW_BUFFER KST_MAIN_TEXTURE KST_LIGHT_TEXTURE KST_PACKED_INPUT
    KST_QUAD_PIXEL_STAGE R"(
PSIn VS(VSIn v) {
    PSIn o;
    bool left = v.corner.x < 0.5;
    float3 world;
    if (v.corner.y < 0.5)
        world = left ? float3(v.c0.x, v.c0.y, v.c2.x) : float3(v.c0.z, v.c0.w, v.c2.y);
    else
        world = left ? float3(v.c1.x, v.c1.y, v.c2.z) : float3(v.c1.z, v.c1.w, v.c2.w);
    o.pos = mul(float4(world, 1.0), viewproj);
    o.uv = float2(v.uv.x + v.corner.x * v.uv.z, v.uv.y + (1.0 - v.corner.y) * v.uv.w);
    o.color = left ? Unpack(v.color.x, v.color.y) : Unpack(v.color.z, v.color.w);
    return o;
}
)" KST_PS_PLAIN KST_PS_NORMAL;

// Corner (0, 0) is P0, (1, 0) is P1 and both top corners are P2, so the
// quad's second triangle collapses and draws nothing.
const char* const triangle_program = KST_VIEW_BUFFER KST_SIL_BUFFER KST_MAIN_TEXTURE KST_LIGHT_TEXTURE
    KST_PACKED_INPUT KST_QUAD_PIXEL_STAGE R"(
PSIn VS(VSIn v) {
    PSIn o;
    float3 world;
    if (v.corner.y >= 0.5) {
        world = float3(v.c1.z, v.c1.w, v.c2.x);
        o.uv = float2(v.uv.y, v.uv.z);
    } else if (v.corner.x < 0.5) {
        world = float3(v.c0.x, v.c0.y, v.c0.z);
        o.uv = float2(v.c2.y, v.c2.z);
    } else {
        world = float3(v.c0.w, v.c1.x, v.c1.y);
        o.uv = float2(v.c2.w, v.uv.x);
    }
    o.pos = mul(float4(world, 1.0), viewproj);
    o.color = Unpack(v.color.x, v.color.y);
    return o;
}
)" KST_PS_PLAIN KST_PS_SIL KST_PS_NORMAL;

// The normal uses the cofactor of the instance's linear part: a, b and c are its columns, and the
// cross products carry the normal correctly under non-uniform scale. The sign of the determinant
// turns it back for mirroring transforms. mat_params.y at 0 or above discards colour alpha below
// it. mat_params.x above 0.5 lights the pixel with an ambient blended by n.y from (0.20, 0.19,
// 0.18) at n.y -1 to (0.36, 0.38, 0.42) at n.y 1, plus a clamped n·light_dir term times
// light_color.
const char* const mesh_program = KST_VIEW_BUFFER R"(
cbuffer Material : register(b1) {
    float4 mat_color;
    float4 mat_params;  // x lit, y alpha cutoff or -1
};
)" KST_MAIN_TEXTURE R"(
struct VSIn {
    float3 pos : POSITION;
    float3 nrm : NORMAL;
    float2 uv : TEXCOORD0;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 color : INSTANCE3;
};
struct PSIn {
    float4 pos : SV_POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
PSIn VS(VSIn v) {
    PSIn o;
    float4 p = float4(v.pos, 1.0);
    float3 world = float3(dot(v.c0, p), dot(v.c1, p), dot(v.c2, p));
    o.pos = mul(float4(world, 1.0), viewproj);
    // Cofactor transform of the normal, flipped for mirroring transforms.
    float3 a = float3(v.c0.x, v.c1.x, v.c2.x);
    float3 b = float3(v.c0.y, v.c1.y, v.c2.y);
    float3 c = float3(v.c0.z, v.c1.z, v.c2.z);
    float3 n = v.nrm.x * cross(b, c) + v.nrm.y * cross(c, a) + v.nrm.z * cross(a, b);
    o.normal = n * sign(dot(a, cross(b, c)));
    o.uv = v.uv;
    o.color = v.color * mat_color;
    return o;
}
float4 PS(PSIn i) : SV_TARGET {
    float4 c = tex0.Sample(samp0, i.uv) * i.color;
    if (mat_params.y >= 0.0 && c.a - mat_params.y < 0.0) discard;
    if (mat_params.x > 0.5) {
        float3 n = normalize(i.normal);
        float3 ambient = lerp(float3(0.20, 0.19, 0.18), float3(0.36, 0.38, 0.42), 0.5 + 0.5 * n.y);
        c.rgb *= ambient + saturate(dot(n, light_dir.xyz)) * light_color.rgb;
    }
    return c;
}
float4 PSWire(PSIn i) : SV_TARGET { return wire_color; }
)";

// The radial fill measures each pixel's turn around the quad centre with atan2(d.x, d.y) / 2π,
// which is 0 toward corner +y and 0.25 toward +x. Origins 0 to 3 start at 0.5, 0.25, 0 and 0.75.
// params.w above 0.5 measures t forward from the start, otherwise backward, and t past the amount
// in params.y is discarded. For example, origin 2, amount 0.25 and forward keep the quarter from
// +y to +x. The clip test runs first, and the fade applies before the alpha discard.
const char* const ui_quad_program = KST_VIEW_BUFFER KST_MAIN_TEXTURE KST_UI_CLIP KST_UI_INPUT("reserved") R"(
struct PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float2 corner : TEXCOORD1;
    float4 params : TEXCOORD2;  // radial fill on, amount, origin, clockwise
    float4 clip : TEXCOORD3;
};
PSIn VS(VSIn v) {
    PSIn o;
)" KST_UI_VERTEX_COMMON R"(
    o.corner = v.corner;
    return o;
}
float4 PS(PSIn i) : SV_TARGET {
    if (Clipped(i.clip)) discard;
    if (i.params.x > 0.5) {
        float2 d = i.corner - 0.5;
        float turn = frac(atan2(d.x, d.y) / 6.2831853 + 1.0);
        int origin = int(i.params.z) & 3;
        float start = origin == 0 ? 0.5 : origin == 1 ? 0.25 : origin == 2 ? 0.0 : 0.75;
        float t = turn - start;
        t = i.params.w > 0.5 ? frac(t + 1.0) : frac(1.0 - t);
        if (t > i.params.y) discard;
    }
    float4 c = tex0.Sample(samp0, i.uv) * i.color;
    c.a *= ClipFade(i.clip);
    if (c.a <= 0.002) discard;
    return c;
}
float4 PSWire(PSIn i) : SV_TARGET { return wire_color; }
)";

// tex0 holds a signed-distance glyph atlas: 0.5 on the outline.
const char* const text_program = KST_VIEW_BUFFER KST_MAIN_TEXTURE KST_UI_CLIP KST_UI_INPUT("outline") R"(
struct PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float4 outline : COLOR1;
    float4 params : TEXCOORD1;  // outline width, face offset, sharp edges
    float4 clip : TEXCOORD2;
};
PSIn VS(VSIn v) {
    PSIn o;
)" KST_UI_VERTEX_COMMON R"(
    o.outline = v.outline;
    return o;
}
// Field units (texel / 255) per screen pixel from the glyph quad's own atlas
// scale: a font's field steps 16 units per atlas texel. The field's own
// derivatives would do for wide shapes, but across a thin stroke they see
// its ridge and smear the stroke over two or three pixels.
float FieldPerPixel(float2 uv) {
    float2 size;
    tex0.GetDimensions(size.x, size.y);
    float texels = 0.5 * (length(ddx(uv) * size) + length(ddy(uv) * size));
    return max(texels * (16.0 / 255.0), 1e-6);
}
float4 PS(PSIn i) : SV_TARGET {
    if (Clipped(i.clip)) discard;
    float e = 0.5 - i.params.y;
    float o = e - max(i.params.x, 0.0);
    float d = tex0.Sample(samp0, i.uv).r;
    float field_per_pixel = FieldPerPixel(i.uv);
    // Pixels per field unit; sharp edges step at the outline.
    float px = i.params.z > 0.5 ? 1e4 : 1.0 / field_per_pixel;
    // Cover of the face and of the outline's outer edge: 0 to 1 as a
    // straight edge crosses the pixel. A wide outline reaches nearly as far
    // as the field does, and past its reach the field lies flat at 0: there
    // the outline covers nothing, and its edge ramps no wider than the field
    // changes across the pixel, or every glyph quad would get a faint box.
    float ramp = max(min(0.5 / px, fwidth(d)), 0.00005);
    float2 cover = saturate(float2((d - e) * px, (d - o) * 0.5 / ramp) + 0.5);
    if (d <= 0.0) cover.y = 0.0;
    // Small text: a pixel spans more than a texel and a half, and one sample
    // of the distance fattens the thin strokes and fills the small counters.
    // Four samples on a 2 x 2 grid, each standing for a quarter of the pixel,
    // cover it as the glyph's area does. Only pixels within reach of the
    // face's edge need them (the outline's soft outer edge keeps the one
    // sample): the grid's samples lie within 0.36 pixel of the centre and
    // each covers 0.25 pixel either side of its own.
    // (The atlas has one level: the grid samples it at level 0, as no
    // derivative may be taken inside the branch.)
    float2 dx = 0.25 * ddx(i.uv), dy = 0.25 * ddy(i.uv);
    if (i.params.z <= 0.5 && field_per_pixel > 24.0 / 255.0 && abs(d - e) * px < 0.65) {
        float4 grid = float4(tex0.SampleLevel(samp0, i.uv - dx - dy, 0.0).r,
                             tex0.SampleLevel(samp0, i.uv + dx - dy, 0.0).r,
                             tex0.SampleLevel(samp0, i.uv - dx + dy, 0.0).r,
                             tex0.SampleLevel(samp0, i.uv + dx + dy, 0.0).r);
        cover.x = dot(saturate((grid - e) * (2.0 * px) + 0.5), float4(0.25, 0.25, 0.25, 0.25));
    }
    float4 c = i.color;
    c.a *= cover.x;
    if (i.params.x > 0.0) {
        c.rgb = lerp(i.outline.rgb, i.color.rgb, cover.x);
        c.a = max(c.a, cover.y * i.outline.a);
    }
    c.a *= ClipFade(i.clip);
    if (c.a <= 0.002) discard;
    return c;
}
float4 PSWire(PSIn i) : SV_TARGET { return wire_color; }
)";

// One triangle over the whole target, made from the vertex index.
const char* const sil_clear_program = R"(
float4 VS(uint id : SV_VertexID) : SV_POSITION {
    float2 p = float2((id << 1) & 2, id & 2);
    return float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
}
float4 PS() : SV_TARGET { return float4(0.0, 0.0, 0.0, 0.0); }
)";

// One float4 instance input named INSTANCE with index i at a byte offset into the instance row, 16
// bytes per float4. Its final field is 1, where the per-vertex POSITION entries have 0.
#define KST_INSTANCE(i, offset) {"INSTANCE", i, GPU_FORMAT_FLOAT4, offset, 1}

// Corner plus five float4s at offsets 0 to 64, an 80-byte row matching INSTANCE0 to INSTANCE4 of
// the sprite program's input.
const GPUVertexAttribute sprite_attributes[SPRITE_ATTRIBUTE_COUNT] = {
    {"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0},
    KST_INSTANCE(0, 0), KST_INSTANCE(1, 16), KST_INSTANCE(2, 32), KST_INSTANCE(3, 48), KST_INSTANCE(4, 64),
};

// Four float4s, then a uint4 at offset 64. This matches KST_PACKED_INPUT, where each pair of uints
// unpacks into four half floats of colour.
const GPUVertexAttribute trail_attributes[TRAIL_ATTRIBUTE_COUNT] = {
    {"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0},
    KST_INSTANCE(0, 0), KST_INSTANCE(1, 16), KST_INSTANCE(2, 32), KST_INSTANCE(3, 48),
    {"INSTANCE", 4, GPU_FORMAT_UINT4, 64, 1},
};

// The per-vertex part is 32 bytes: position 12, normal 12 and uv 8. The instance row holds four
// float4s, matching c0, c1, c2 and color at INSTANCE0 to INSTANCE3 of the mesh program.
const GPUVertexAttribute mesh_attributes[MESH_ATTRIBUTE_COUNT] = {
    {"POSITION", 0, GPU_FORMAT_FLOAT3, 0, 0},
    {"NORMAL", 0, GPU_FORMAT_FLOAT3, 12, 0},
    {"TEXCOORD", 0, GPU_FORMAT_FLOAT2, 24, 0},
    KST_INSTANCE(0, 0), KST_INSTANCE(1, 16), KST_INSTANCE(2, 32), KST_INSTANCE(3, 48),
};

// Ten float4s at offsets 0 to 144, a 160-byte row. This matches INSTANCE0 to INSTANCE9 of
// KST_UI_INPUT, used by both the UI quad and text programs.
const GPUVertexAttribute text_attributes[TEXT_ATTRIBUTE_COUNT] = {
    {"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0},
    KST_INSTANCE(0, 0),   KST_INSTANCE(1, 16),  KST_INSTANCE(2, 32),  KST_INSTANCE(3, 48),  KST_INSTANCE(4, 64),
    KST_INSTANCE(5, 80),  KST_INSTANCE(6, 96),  KST_INSTANCE(7, 112), KST_INSTANCE(8, 128), KST_INSTANCE(9, 144),
};
