// Vesk Engine: motorun urettigi shader iskeleti
cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color; float4 light_dir; float4 light_color; float4 screen; };
cbuffer KST_Globals : register(b3) { float4 KST_Time; };
#define KST_ScreenParams float4(1.0 / screen.z, 1.0 / screen.w, screen.z, screen.w)
cbuffer KST_Material : register(b2) {
    float4 _Tint : packoffset(c0);
    float _Speed : packoffset(c1.x);
};
Texture2D _Mask : register(t4);
SamplerState sampler_Mask : register(s4);
Texture2D KST_MainTexture : register(t0);
SamplerState KST_MainSampler : register(s0);
float4 SampleMainTexture(float2 uv) { return KST_MainTexture.Sample(KST_MainSampler, uv); }
float3 SampleLight2D(float2 screenUV) { return float3(1.0, 1.0, 1.0); }
struct VertexData { float3 position; float2 uv; float4 color; };
struct FragmentInput { float4 position; float2 uv; float4 color; float3 worldPos; float2 screenUV; };
struct KST_VSIn {
    float2 corner : POSITION;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 uv : INSTANCE3;
    float4 color : INSTANCE4;
    float4 reserved : INSTANCE5;
    float4 params : INSTANCE6;
    float4 clip_u : INSTANCE7;
    float4 clip_v : INSTANCE8;
    float4 clip_soft : INSTANCE9;
};
struct KST_PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float3 world : TEXCOORD1;
    float2 corner : TEXCOORD2;
    float4 params : TEXCOORD3;
    float4 clip : TEXCOORD4;
};
float KST_ClipFade(float4 clip) {
    float2 edge = min(clip.xy, 1.0 - clip.xy);
    float fx = clip.z > 0.0 ? saturate(edge.x / max(clip.z, 1e-6)) : 1.0;
    float fy = clip.w > 0.0 ? saturate(edge.y / max(clip.w, 1e-6)) : 1.0;
    return fx * fy;
}
#line 11 "Assets/Shaders/tint.shader"
float4 Fragment(FragmentInput i) {
    float pulse = 0.5 + 0.5 * sin(KST_Time.x * _Speed);
    float4 c = SampleMainTexture(i.uv) * i.color * _Tint;
    c.rgb *= pulse * _Mask.Sample(sampler_Mask, i.uv).r;
    return c;
}

#line 1 "motor"
KST_PSIn VS(KST_VSIn vin) {
    KST_PSIn o = (KST_PSIn)0;
    VertexData v;
    float4 p = float4(vin.corner.x, vin.corner.y, 0.0, 1.0);
    v.position = float3(dot(vin.c0, p), dot(vin.c1, p), dot(vin.c2, p));
    v.uv = float2(vin.uv.x + vin.corner.x * vin.uv.z, vin.uv.y + (1.0 - vin.corner.y) * vin.uv.w);
    v.color = vin.color;
#ifdef KST_HAS_VERTEX
    Vertex(v);
#endif
    o.pos = mul(float4(v.position, 1.0), viewproj);
    o.uv = v.uv;
    o.color = v.color;
    o.world = v.position;
    o.corner = vin.corner;
    o.params = vin.params;
    o.clip = float4(dot(vin.clip_u.xyz, v.position) + vin.clip_u.w, dot(vin.clip_v.xyz, v.position) + vin.clip_v.w, vin.clip_soft.x, vin.clip_soft.y);
    return o;
}
FragmentInput KST_Input(KST_PSIn i) {
    FragmentInput f;
    f.position = i.pos;
    f.uv = i.uv;
    f.color = i.color;
    f.worldPos = i.world;
    f.screenUV = (i.pos.xy - screen.xy) * screen.zw;
    return f;
}
float4 KST_Finish(float4 k) {
    if (k.a <= 0.002) discard;
    return k;
}
float4 PS(KST_PSIn i) : SV_Target {
    if (any(i.clip.xy < 0.0) || any(i.clip.xy > 1.0)) discard;
    if (i.params.x > 0.5) {
        float2 d = i.corner - 0.5;
        float turn = frac(atan2(d.x, d.y) / 6.2831853 + 1.0);
        float start = frac(0.5 - 0.25 * i.params.z);
        float t = turn - start;
        t = frac(i.params.w > 0.5 ? t + 1.0 : 1.0 - t);
        if (t > i.params.y) discard;
    }
    float4 k = Fragment(KST_Input(i));
    k.a *= KST_ClipFade(i.clip);
    return KST_Finish(k);
}
float4 PSWire(KST_PSIn i) : SV_Target {
    return wire_color;
}
