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
Texture2D KST_LightTex : register(t1);
SamplerState KST_LightSampler : register(s1);
float3 SampleLight2D(float2 screenUV) { return KST_LightTex.Sample(KST_LightSampler, screenUV).rgb; }
cbuffer KST_Silhouette : register(b1) { float4 KST_SilColor; };
struct VertexData { float3 position; float2 uv; float4 color; };
struct FragmentInput { float4 position; float2 uv; float4 color; float3 worldPos; float2 screenUV; };
struct KST_VSIn {
    float2 corner : POSITION;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 uv : INSTANCE3;
    uint4 color : INSTANCE4;
};
struct KST_PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float3 world : TEXCOORD1;
};
float4 KST_Unpack(uint a, uint b) { return float4(f16tof32(a), f16tof32(a >> 16), f16tof32(b), f16tof32(b >> 16)); }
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
    if (vin.corner.y < 0.5)
        v.position = vin.corner.x < 0.5 ? float3(vin.c0.x, vin.c0.y, vin.c2.x) : float3(vin.c0.z, vin.c0.w, vin.c2.y);
    else
        v.position = vin.corner.x < 0.5 ? float3(vin.c1.x, vin.c1.y, vin.c2.z) : float3(vin.c1.z, vin.c1.w, vin.c2.w);
    v.uv = float2(vin.uv.x + vin.corner.x * vin.uv.z, vin.uv.y + (1.0 - vin.corner.y) * vin.uv.w);
    v.color = vin.corner.x < 0.5 ? KST_Unpack(vin.color.x, vin.color.y) : KST_Unpack(vin.color.z, vin.color.w);
#ifdef KST_HAS_VERTEX
    Vertex(v);
#endif
    o.pos = mul(float4(v.position, 1.0), viewproj);
    o.uv = v.uv;
    o.color = v.color;
    o.world = v.position;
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
    return KST_Finish(Fragment(KST_Input(i)));
}
float4 PSNormal(KST_PSIn i) : SV_Target {
    float a = SampleMainTexture(i.uv).a * i.color.a;
    if (a <= 0.002) discard;
    return float4(0.5, 0.5, 1.0, a);
}
float4 PSLit(KST_PSIn i) : SV_Target {
    FragmentInput f = KST_Input(i);
    float4 k = Fragment(f);
    k.rgb *= SampleLight2D(f.screenUV);
    return KST_Finish(k);
}
float4 PSSil(KST_PSIn i) : SV_Target {
    float4 k = Fragment(KST_Input(i));
    if (k.a <= 0.002) discard;
    return float4(KST_SilColor.rgb, saturate(k.a) * KST_SilColor.a);
}
float4 PSWire(KST_PSIn i) : SV_Target {
    return wire_color;
}
