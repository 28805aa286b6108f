// HLSL generation: engine declarations, the material buffer and textures of
// the properties, a fixed prologue per geometry variant, the author's block
// under #line (so compiler messages point into the asset file), then the
// fixed entry points that call the author's Fragment and Vertex.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/shaders/shader_language.h"

namespace {

// A growable NUL-terminated output buffer. Once failed is set, every later Put does nothing, so
// generation appends freely and checks the flag once at the end.
struct Text {
    char* data;
    size_t length;
    size_t capacity;
    bool failed;
};

// Appends s with its terminator, so data is always a complete string after a successful call.
// Capacity starts at 4096 and doubles until length + n + 1 fits: length 4000 plus a 200-byte piece
// needs 4201, giving 8192. On a failed realloc the old block stays in data.
void Put(Text* t, const char* s) {
    if (t->failed) return;
    size_t n = strlen(s);
    if (t->length + n + 1 > t->capacity) {
        size_t capacity = t->capacity ? t->capacity : 4096;
        while (capacity < t->length + n + 1) capacity *= 2;
        char* grown = static_cast<char*>(realloc(t->data, capacity));
        if (!grown) {
            t->failed = true;
            return;
        }
        t->data = grown;
        t->capacity = capacity;
    }
    memcpy(t->data + t->length, s, n + 1);
    t->length += n;
}

void Putf(Text* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 1024-byte line, so each call appends at most 1023 characters.
void Putf(Text* t, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Put(t, line);
}

// screenUV is computed as (pos.xy - screen.xy) * screen.zw. KST_ScreenParams therefore recovers
// the pixel sizes as 1/screen.z and 1/screen.w; a screen.z of 1/1920 yields 1920.
const char* const kHeader =
    "// Vesk Engine: motorun urettigi shader iskeleti\n"
    "cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color; float4 light_dir; float4 "
    "light_color; float4 screen; };\n"
    "cbuffer KST_Globals : register(b3) { float4 KST_Time; };\n"
    "#define KST_ScreenParams float4(1.0 / screen.z, 1.0 / screen.w, screen.z, screen.w)\n";

const char* const kMainTexture =
    "Texture2D KST_MainTexture : register(t0);\n"
    "SamplerState KST_MainSampler : register(s0);\n"
    "float4 SampleMainTexture(float2 uv) { return KST_MainTexture.Sample(KST_MainSampler, uv); }\n";

// The 2D light texture goes at t1 and the silhouette colour at b1. Variant 0's PSNormal also
// samples this t1 slot, at the sprite's own uv.
const char* const kSpriteLight =
    "Texture2D KST_LightTex : register(t1);\n"
    "SamplerState KST_LightSampler : register(s1);\n"
    "float3 SampleLight2D(float2 screenUV) { return KST_LightTex.Sample(KST_LightSampler, screenUV).rgb; }\n"
    "cbuffer KST_Silhouette : register(b1) { float4 KST_SilColor; };\n";

const char* const kSpriteStructs =
    "struct VertexData { float3 position; float2 uv; float4 color; };\n"
    "struct FragmentInput { float4 position; float2 uv; float4 color; float3 worldPos; float2 screenUV; };\n";

// The per-vertex corner plus the first four float4 rows of a SpriteInstance; each prologue adds
// the colour row after them.
const char* const kSpriteInstance =
    "    float2 corner : POSITION;\n"
    "    float4 c0 : INSTANCE0;\n"
    "    float4 c1 : INSTANCE1;\n"
    "    float4 c2 : INSTANCE2;\n"
    "    float4 uv : INSTANCE3;\n";

// Expands two uints into four halves, low 16 bits first: a gives x and y, b gives z and w.
const char* const kUnpack =
    "float4 KST_Unpack(uint a, uint b) { return float4(f16tof32(a), f16tof32(a >> 16), f16tof32(b), f16tof32(b >> "
    "16)); }\n";

// Shared start of the sprite and UI vertex stages: the affine corner.
const char* const kAffineCorner =
    "    float4 p = float4(vin.corner.x, vin.corner.y, 0.0, 1.0);\n"
    "    v.position = float3(dot(vin.c0, p), dot(vin.c1, p), dot(vin.c2, p));\n"
    "    v.uv = float2(vin.uv.x + vin.corner.x * vin.uv.z, vin.uv.y + (1.0 - vin.corner.y) * vin.uv.w);\n"
    "    v.color = vin.color;\n";

// Runs after the variant's own fill of v, so the author's Vertex sees and may change the computed
// values. It is called only when KST_HAS_VERTEX is defined. The position is a row vector times the
// row-major viewproj.
const char* const kVertexCall =
    "#ifdef KST_HAS_VERTEX\n"
    "    Vertex(v);\n"
    "#endif\n"
    "    o.pos = mul(float4(v.position, 1.0), viewproj);\n"
    "    o.uv = v.uv;\n"
    "    o.color = v.color;\n"
    "    o.world = v.position;\n";

const char* const kVsBegin =
    "KST_PSIn VS(KST_VSIn vin) {\n"
    "    KST_PSIn o = (KST_PSIn)0;\n"
    "    VertexData v;\n";

// Variants 0-2 read sprite rows and differ in the colour input. Variant 0 takes a float4 and adds
// a tangent frame; 1 and 2 take four uints of packed halves decoded by KST_Unpack. Variant 5 reads
// UI rows, 3 reads mesh vertices with instance rows, and 4 reads no vertex input.
void PutPrologue(Text* t, int variant) {
    switch (variant) {
        case 0:
        case 1:
        case 2:
            Put(t, kMainTexture);
            Put(t, kSpriteLight);
            Put(t, kSpriteStructs);
            Put(t, "struct KST_VSIn {\n");
            Put(t, kSpriteInstance);
            Put(t, variant == 0 ? "    float4 color : INSTANCE4;\n" : "    uint4 color : INSTANCE4;\n");
            Put(t, "};\n");
            Put(t,
                "struct KST_PSIn {\n"
                "    float4 pos : SV_POSITION;\n"
                "    float2 uv : TEXCOORD0;\n"
                "    float4 color : COLOR0;\n"
                "    float3 world : TEXCOORD1;\n");
            if (variant == 0)
                Put(t,
                    "    float3 t : TEXCOORD2;\n"
                    "    float3 b : TEXCOORD3;\n"
                    "    float3 n : TEXCOORD4;\n");
            Put(t, "};\n");
            if (variant != 0) Put(t, kUnpack);
            break;
        case 5:
            Put(t, kMainTexture);
            // UI output is unlit: SampleLight2D still exists, so author code calling it compiles,
            // but it returns white.
            Put(t, "float3 SampleLight2D(float2 screenUV) { return float3(1.0, 1.0, 1.0); }\n");
            Put(t, kSpriteStructs);
            Put(t, "struct KST_VSIn {\n");
            Put(t, kSpriteInstance);
            // These rows follow UIInstance's layout, with its outline colour row read as reserved.
            Put(t,
                "    float4 color : INSTANCE4;\n"
                "    float4 reserved : INSTANCE5;\n"
                "    float4 params : INSTANCE6;\n"
                "    float4 clip_u : INSTANCE7;\n"
                "    float4 clip_v : INSTANCE8;\n"
                "    float4 clip_soft : INSTANCE9;\n"
                "};\n"
                "struct KST_PSIn {\n"
                "    float4 pos : SV_POSITION;\n"
                "    float2 uv : TEXCOORD0;\n"
                "    float4 color : COLOR0;\n"
                "    float3 world : TEXCOORD1;\n"
                "    float2 corner : TEXCOORD2;\n"
                "    float4 params : TEXCOORD3;\n"
                "    float4 clip : TEXCOORD4;\n"
                "};\n"
                "float KST_ClipFade(float4 clip) {\n"
                "    float2 edge = min(clip.xy, 1.0 - clip.xy);\n"
                "    float fx = clip.z > 0.0 ? saturate(edge.x / max(clip.z, 1e-6)) : 1.0;\n"
                "    float fy = clip.w > 0.0 ? saturate(edge.y / max(clip.w, 1e-6)) : 1.0;\n"
                "    return fx * fy;\n"
                "}\n");
            break;
        case 3:
            Put(t, kMainTexture);
            // Blends ground and sky ambient by the normal's y, then adds the directional light. An
            // n.y of 1 gives the sky colour (0.36, 0.38, 0.42); an n.y of -1 gives the ground
            // colour (0.20, 0.19, 0.18).
            Put(t,
                "float3 MainLight(float3 normal) {\n"
                "    float3 n = normalize(normal);\n"
                "    float3 ambient = lerp(float3(0.20, 0.19, 0.18), float3(0.36, 0.38, 0.42), 0.5 + 0.5 * n.y);\n"
                "    return ambient + saturate(dot(n, light_dir.xyz)) * light_color.rgb;\n"
                "}\n"
                "struct VertexData { float3 position; float3 normal; float2 uv; float4 color; };\n"
                "struct FragmentInput { float4 position; float2 uv; float4 color; float3 worldPos; float3 normal; "
                "float2 screenUV; };\n"
                "struct KST_VSIn {\n"
                "    float3 pos : POSITION;\n"
                "    float3 nrm : NORMAL;\n"
                "    float2 uv : TEXCOORD0;\n"
                "    float4 c0 : INSTANCE0;\n"
                "    float4 c1 : INSTANCE1;\n"
                "    float4 c2 : INSTANCE2;\n"
                "    float4 color : INSTANCE3;\n"
                "};\n"
                "struct KST_PSIn {\n"
                "    float4 pos : SV_POSITION;\n"
                "    float3 nrm : NORMAL;\n"
                "    float2 uv : TEXCOORD0;\n"
                "    float4 color : COLOR0;\n"
                "    float3 world : TEXCOORD1;\n"
                "};\n");
            break;
        case 4:
            Put(t,
                "cbuffer KST_PostParams : register(b4) { float4 KST_Post; };\n"
                "Texture2D KST_Scene : register(t0);\n"
                "SamplerState KST_SceneSampler : register(s0);\n"
                "float4 SampleScene(float2 uv) { return KST_Scene.Sample(KST_SceneSampler, uv); }\n"
                "struct FragmentInput { float4 position; float2 uv; float2 screenUV; };\n"
                "struct KST_PSIn {\n"
                "    float4 pos : SV_POSITION;\n"
                "    float2 uv : TEXCOORD0;\n"
                "};\n");
            break;
    }
}

void PutVertexStage(Text* t, int variant) {
    // Draws one triangle from SV_VertexID with no vertex buffer. Ids 0, 1 and 2 give uv (0,0),
    // (2,0), (0,2) and clip positions (-1,1), (3,1), (-1,-3). These cover the whole screen with uv
    // running 0-1 across it.
    if (variant == 4) {
        Put(t,
            "KST_PSIn VS(uint id : SV_VertexID) {\n"
            "    KST_PSIn o;\n"
            "    float2 uv = float2((id << 1) & 2, id & 2);\n"
            "    o.pos = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);\n"
            "    o.uv = uv;\n"
            "    return o;\n"
            "}\n"
            "FragmentInput KST_Input(KST_PSIn i) {\n"
            "    FragmentInput f;\n"
            "    f.position = i.pos;\n"
            "    f.uv = i.uv;\n"
            "    f.screenUV = i.uv;\n"
            "    return f;\n"
            "}\n");
        return;
    }
    Put(t, kVsBegin);
    // The affine form flips v: a corner.y of 0 takes uv.y + uv.w, and a corner.y of 1 takes uv.y.
    if (variant == 0 || variant == 5) Put(t, kAffineCorner);
    // Variant 0's tangents are the transform's x and y columns, normalised with a 1e-8 floor. The
    // normal is the negated z column, or (0,0,-1) when that column is near zero, as in a flat 2D
    // transform.
    if (variant == 0)
        Put(t,
            "    float3 tx = float3(vin.c0.x, vin.c1.x, vin.c2.x);\n"
            "    float3 ty = float3(vin.c0.y, vin.c1.y, vin.c2.y);\n"
            "    float3 tz = float3(vin.c0.z, vin.c1.z, vin.c2.z);\n"
            "    o.t = tx / max(length(tx), 1e-8);\n"
            "    o.b = ty / max(length(ty), 1e-8);\n"
            "    o.n = dot(tz, tz) > 1e-12 ? -normalize(tz) : float3(0.0, 0.0, -1.0);\n");
    // Corners form: each corner's x and y come from c0 (corner.y below 0.5) or c1, left or right
    // half by corner.x. Its z comes from one component of c2. Left corners take colour from
    // color.xy, right ones from color.zw.
    if (variant == 1)
        Put(t,
            "    if (vin.corner.y < 0.5)\n"
            "        v.position = vin.corner.x < 0.5 ? float3(vin.c0.x, vin.c0.y, vin.c2.x) : float3(vin.c0.z, "
            "vin.c0.w, vin.c2.y);\n"
            "    else\n"
            "        v.position = vin.corner.x < 0.5 ? float3(vin.c1.x, vin.c1.y, vin.c2.z) : float3(vin.c1.z, "
            "vin.c1.w, vin.c2.w);\n"
            "    v.uv = float2(vin.uv.x + vin.corner.x * vin.uv.z, vin.uv.y + (1.0 - vin.corner.y) * vin.uv.w);\n"
            "    v.color = vin.corner.x < 0.5 ? KST_Unpack(vin.color.x, vin.color.y) : KST_Unpack(vin.color.z, "
            "vin.color.w);\n");
    // Triangle form: corner (0,0) takes the first vertex and (1,0) the second. Both corners with y
    // of 0.5 or more take the third, so they coincide. Position and uv are spread over c0, c1, c2
    // and uv, with one colour from color.xy.
    if (variant == 2)
        Put(t,
            "    if (vin.corner.y < 0.5 && vin.corner.x < 0.5) {\n"
            "        v.position = vin.c0.xyz;\n"
            "        v.uv = float2(vin.c2.y, vin.c2.z);\n"
            "    } else if (vin.corner.y < 0.5) {\n"
            "        v.position = float3(vin.c0.w, vin.c1.x, vin.c1.y);\n"
            "        v.uv = float2(vin.c2.w, vin.uv.x);\n"
            "    } else {\n"
            "        v.position = float3(vin.c1.z, vin.c1.w, vin.c2.x);\n"
            "        v.uv = float2(vin.uv.y, vin.uv.z);\n"
            "    }\n"
            "    v.color = KST_Unpack(vin.color.x, vin.color.y);\n");
    // Normals go through the cofactor of the instance's linear part, built from cross products of
    // its columns. The sign of the determinant keeps them outward for mirrored instances.
    if (variant == 3)
        Put(t,
            "    float4 p = float4(vin.pos, 1.0);\n"
            "    float3 a = float3(vin.c0.x, vin.c1.x, vin.c2.x);\n"
            "    float3 b = float3(vin.c0.y, vin.c1.y, vin.c2.y);\n"
            "    float3 c = float3(vin.c0.z, vin.c1.z, vin.c2.z);\n"
            "    float3 n = vin.nrm.x * cross(b, c) + vin.nrm.y * cross(c, a) + vin.nrm.z * cross(a, b);\n"
            "    v.position = float3(dot(vin.c0, p), dot(vin.c1, p), dot(vin.c2, p));\n"
            "    v.normal = n * sign(dot(a, cross(b, c)));\n"
            "    v.uv = vin.uv;\n"
            "    v.color = vin.color;\n");
    Put(t, kVertexCall);
    if (variant == 3) Put(t, "    o.nrm = v.normal;\n");
    // Clip coordinates use the position after Vertex. Each clip row's plane gives a coordinate
    // that is 0-1 inside the clip rectangle, and clip_soft.xy carry the fade widths.
    if (variant == 5)
        Put(t,
            "    o.corner = vin.corner;\n"
            "    o.params = vin.params;\n"
            "    o.clip = float4(dot(vin.clip_u.xyz, v.position) + vin.clip_u.w, dot(vin.clip_v.xyz, v.position) + "
            "vin.clip_v.w, vin.clip_soft.x, vin.clip_soft.y);\n");
    Put(t,
        "    return o;\n"
        "}\n"
        "FragmentInput KST_Input(KST_PSIn i) {\n"
        "    FragmentInput f;\n"
        "    f.position = i.pos;\n"
        "    f.uv = i.uv;\n"
        "    f.color = i.color;\n"
        "    f.worldPos = i.world;\n");
    if (variant == 3) Put(t, "    f.normal = normalize(i.nrm);\n");
    Put(t,
        "    f.screenUV = (i.pos.xy - screen.xy) * screen.zw;\n"
        "    return f;\n"
        "}\n");
}

// The discard test of each blend, shared by KST_Finish and PSSil.
const char* DiscardTest(int blend) {
    // Premultiplied pixels with zero alpha can still add colour, so they are dropped only when
    // colour is also near zero. Opaque output is never dropped.
    if (blend == SHADER_BLEND_PREMULTIPLIED) return "    if (k.a <= 0.002 && max(k.r, max(k.g, k.b)) <= 0.002) discard;\n";
    if (blend == SHADER_BLEND_OPAQUE) return "";
    return "    if (k.a <= 0.002) discard;\n";
}

// Additive output has rgb multiplied by alpha, and opaque output returns with alpha 1. The post
// variant returns k untouched. One return is emitted in each case, the opaque one in place of the
// final return.
void PutFinish(Text* t, int variant, int blend) {
    Put(t, "float4 KST_Finish(float4 k) {\n");
    if (variant != 4) {
        Put(t, DiscardTest(blend));
        if (blend == SHADER_BLEND_ADDITIVE) Put(t, "    k.rgb *= k.a;\n");
        if (blend == SHADER_BLEND_OPAQUE) Put(t, "    return float4(k.rgb, 1.0);\n");
    }
    if (variant == 4 || blend != SHADER_BLEND_OPAQUE) Put(t, "    return k;\n");
    Put(t, "}\n");
}

const char* const kPlainPS =
    "float4 PS(KST_PSIn i) : SV_Target {\n"
    "    return KST_Finish(Fragment(KST_Input(i)));\n"
    "}\n";

// Emits PS, then PSNormal, PSLit and PSSil for sprite variants, then PSWire for every variant.
void PutPixelStages(Text* t, const ShaderInfo* info, int variant) {
    bool custom = info->lighting == SHADER_LIGHTING_CUSTOM;
    bool sprite = variant <= 2;
    if (variant == 4) {
        // Mixes over the scene pixel read by Load, keeping the scene's alpha. A KST_Post.x of 0.25
        // gives 75% scene; values outside 0-1 are clamped.
        Put(t,
            "float4 PS(KST_PSIn i) : SV_Target {\n"
            "    float4 scene = KST_Scene.Load(int3(int2(i.pos.xy), 0));\n"
            "    float4 k = Fragment(KST_Input(i));\n"
            "    return float4(lerp(scene.rgb, k.rgb, saturate(KST_Post.x)), scene.a);\n"
            "}\n");
        return;
    }
    if (variant == 3 && !custom) {
        Put(t,
            "float4 PS(KST_PSIn i) : SV_Target {\n"
            "    FragmentInput f = KST_Input(i);\n"
            "    float4 k = Fragment(f);\n"
            "    k.rgb *= MainLight(f.normal);\n"
            "    return KST_Finish(k);\n"
            "}\n");
    } else if (variant == 5) {
        // Pixels outside the clip rectangle are dropped first. With params.x above 0.5, a radial
        // fill keeps the fraction params.y of a turn around the centre. For example, corner
        // (0.5,1) with params.z and w at zero gives t = 0.5, which is dropped when params.y is
        // 0.4.
        Put(t,
            "float4 PS(KST_PSIn i) : SV_Target {\n"
            "    if (any(i.clip.xy < 0.0) || any(i.clip.xy > 1.0)) discard;\n"
            "    if (i.params.x > 0.5) {\n"
            "        float2 d = i.corner - 0.5;\n"
            "        float turn = frac(atan2(d.x, d.y) / 6.2831853 + 1.0);\n"
            "        float start = frac(0.5 - 0.25 * i.params.z);\n"
            "        float t = turn - start;\n"
            "        t = frac(i.params.w > 0.5 ? t + 1.0 : 1.0 - t);\n"
            "        if (t > i.params.y) discard;\n"
            "    }\n"
            "    float4 k = Fragment(KST_Input(i));\n");
        // Softness fades alpha for alpha and additive blends and all four channels for
        // premultiplied; opaque output is not faded.
        if (info->blend == SHADER_BLEND_ALPHA || info->blend == SHADER_BLEND_ADDITIVE)
            Put(t, "    k.a *= KST_ClipFade(i.clip);\n");
        else if (info->blend == SHADER_BLEND_PREMULTIPLIED)
            Put(t, "    k *= KST_ClipFade(i.clip);\n");
        Put(t,
            "    return KST_Finish(k);\n"
            "}\n");
    } else {
        Put(t, kPlainPS);
    }
    // PSNormal's alpha is the main texture times vertex colour, with the same 0.002 cut.
    if (sprite) {
        Put(t,
            "float4 PSNormal(KST_PSIn i) : SV_Target {\n"
            "    float a = SampleMainTexture(i.uv).a * i.color.a;\n"
            "    if (a <= 0.002) discard;\n");
        // Variant 0 maps the t1 sample from 0-1 to -1..1 and turns it into world space with the
        // tangent frame. It re-encodes the result with z negated. The packed variants write the
        // flat normal.
        if (variant == 0)
            Put(t,
                "    float3 m = KST_LightTex.Sample(KST_LightSampler, i.uv).xyz * 2.0 - 1.0;\n"
                "    float3 n = m.x * i.t + m.y * i.b + m.z * i.n;\n"
                "    n = n / max(length(n), 1e-8);\n"
                "    return float4(n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, -n.z * 0.5 + 0.5, a);\n");
        else
            Put(t, "    return float4(0.5, 0.5, 1.0, a);\n");
        Put(t, "}\n");
        // With custom lighting, Fragment does its own lighting; otherwise the colour is multiplied
        // by the light texture at screenUV.
        if (custom)
            Put(t,
                "float4 PSLit(KST_PSIn i) : SV_Target {\n"
                "    return KST_Finish(Fragment(KST_Input(i)));\n"
                "}\n");
        else
            Put(t,
                "float4 PSLit(KST_PSIn i) : SV_Target {\n"
                "    FragmentInput f = KST_Input(i);\n"
                "    float4 k = Fragment(f);\n"
                "    k.rgb *= SampleLight2D(f.screenUV);\n"
                "    return KST_Finish(k);\n"
                "}\n");
        // Draws the silhouette colour in the shape of Fragment's result. Opaque shaders use alpha
        // 1; the others keep their discard test and scale alpha by the clamped k.a.
        Put(t,
            "float4 PSSil(KST_PSIn i) : SV_Target {\n"
            "    float4 k = Fragment(KST_Input(i));\n");
        Put(t, info->blend == SHADER_BLEND_OPAQUE ? "    k.a = 1.0;\n" : DiscardTest(info->blend));
        Put(t,
            "    return float4(KST_SilColor.rgb, saturate(k.a) * KST_SilColor.a);\n"
            "}\n");
    }
    Put(t,
        "float4 PSWire(KST_PSIn i) : SV_Target {\n"
        "    return wire_color;\n"
        "}\n");
}

// Mesh and post variants fit only their own kind. Every other variant from 0 to
// SHADER_VARIANT_COUNT - 1 needs a sprite shader.
bool VariantFits(int kind, int variant) {
    if (variant == SHADER_VARIANT_MESH) return kind == SHADER_MESH;
    if (variant == SHADER_VARIANT_POST) return kind == SHADER_POST;
    if (variant >= 0 && variant < SHADER_VARIANT_COUNT) return kind == SHADER_SPRITE;
    return false;
}

}  // namespace

int Shader_DefaultVariant(int kind) {
    return kind == SHADER_MESH ? SHADER_VARIANT_MESH : kind == SHADER_POST ? SHADER_VARIANT_POST : 0;
}

// Returns a heap string the caller frees with free. It returns null when the variant does not fit
// the kind or an append failed.
char* Generate(const ShaderInfo* info, const char* name, int variant) {
    if (!info || !VariantFits(info->kind, variant)) return nullptr;
    // The #line file name: forward slashes, no double quotes, cut to 259.
    char line_name[260];
    snprintf(line_name, sizeof line_name, "%s", name && name[0] ? name : "shader");
    // A double quote would end the #line string, so it becomes an apostrophe.
    for (char* c = line_name; *c; c++) {
        if (*c == '\\') *c = '/';
        else if (*c == '"') *c = '\'';
    }
    Text t = {};
    Put(&t, kHeader);
    bool has_constants = false;
    // The material buffer is emitted only when some property is not a texture.
    for (int i = 0; i < info->property_count; i++) has_constants |= info->properties[i].type != SHADER_PROP_2D;
    if (has_constants) {
        Put(&t, "cbuffer KST_Material : register(b2) {\n");
        for (int i = 0; i < info->property_count; i++) {
            const ShaderProperty& p = info->properties[i];
            if (p.type == SHADER_PROP_2D) continue;
            // slot / 16 picks the register and (slot % 16) / 4 the component, so a float at slot
            // 20 lands in c1.y. Colours and vectors take a whole register.
            if (p.type == SHADER_PROP_COLOR || p.type == SHADER_PROP_VECTOR)
                Putf(&t, "    float4 %s : packoffset(c%d);\n", p.name, p.slot / 16);
            else
                Putf(&t, "    float %s : packoffset(c%d.%c);\n", p.name, p.slot / 16, "xyzw"[(p.slot % 16) / 4]);
        }
        Put(&t, "};\n");
    }
    for (int i = 0; i < info->property_count; i++) {
        const ShaderProperty& p = info->properties[i];
        if (p.type != SHADER_PROP_2D) continue;
        // Texture slots are offset by 4, so slot 0 becomes t4 and s4, above the fixed t0 and t1.
        Putf(&t, "Texture2D %s : register(t%d);\n", p.name, p.slot + 4);
        Putf(&t, "SamplerState sampler%s : register(s%d);\n", p.name, p.slot + 4);
    }
    PutPrologue(&t, variant);
    // Defined before the author's block, so kVertexCall's #ifdef, emitted later, sees it.
    if (info->has_vertex) Put(&t, "#define KST_HAS_VERTEX 1\n");
    // Compiler messages for the author's block carry the asset's name and lines from hlsl_line,
    // never below 1.
    Putf(&t, "#line %d \"%s\"\n", info->hlsl_line < 1 ? 1 : info->hlsl_line, line_name);
    Put(&t, info->hlsl ? info->hlsl : "");
    Put(&t, "\n#line 1 \"motor\"\n");
    PutVertexStage(&t, variant);
    PutFinish(&t, variant, info->blend);
    PutPixelStages(&t, info, variant);
    if (t.failed) {
        free(t.data);
        return nullptr;
    }
    return t.data;
}

// Parses, generates, and frees the parsed info either way; the program belongs to the caller. A
// null result after a good parse writes a fixed message into error, cut to error_size.
char* Shader_GenerateFromText(const char* text, const char* name, int variant, char* error, int error_size) {
    ShaderInfo info;
    if (!ParseShader(text, &info, error, error_size)) return nullptr;
    char* program = Generate(&info, name, variant);
    if (!program && error && error_size > 0) snprintf(error, size_t(error_size), "%s", "shader'in turu bu geometriye uymuyor");
    ShaderInfo_Free(&info);
    return program;
}
