// Vesk Engine: motorun urettigi shader iskeleti
cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color; float4 light_dir; float4 light_color; float4 screen; };
cbuffer KST_Globals : register(b3) { float4 KST_Time; };
#define KST_ScreenParams float4(1.0 / screen.z, 1.0 / screen.w, screen.z, screen.w)
cbuffer KST_Material : register(b2) {
    float _Amount : packoffset(c0.x);
    float4 _Shade : packoffset(c1);
};
Texture2D KST_MainTexture : register(t0);
SamplerState KST_MainSampler : register(s0);
float4 SampleMainTexture(float2 uv) { return KST_MainTexture.Sample(KST_MainSampler, uv); }
float3 MainLight(float3 normal) {
    float3 n = normalize(normal);
    float3 ambient = lerp(float3(0.20, 0.19, 0.18), float3(0.36, 0.38, 0.42), 0.5 + 0.5 * n.y);
    return ambient + saturate(dot(n, light_dir.xyz)) * light_color.rgb;
}
struct VertexData { float3 position; float3 normal; float2 uv; float4 color; };
struct FragmentInput { float4 position; float2 uv; float4 color; float3 worldPos; float3 normal; float2 screenUV; };
struct KST_VSIn {
    float3 pos : POSITION;
    float3 nrm : NORMAL;
    float2 uv : TEXCOORD0;
    float4 c0 : INSTANCE0;
    float4 c1 : INSTANCE1;
    float4 c2 : INSTANCE2;
    float4 color : INSTANCE3;
};
struct KST_PSIn {
    float4 pos : SV_POSITION;
    float3 nrm : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float3 world : TEXCOORD1;
};
#define KST_HAS_VERTEX 1
#line 10 "Assets/Shaders/wobble.shader"
void Vertex(inout VertexData v) {
    v.position += v.normal * _Amount;
}
float4 Fragment(FragmentInput i) {
    return SampleMainTexture(i.uv) * i.color * _Shade;
}

#line 1 "motor"
KST_PSIn VS(KST_VSIn vin) {
    KST_PSIn o = (KST_PSIn)0;
    VertexData v;
    float4 p = float4(vin.pos, 1.0);
    float3 a = float3(vin.c0.x, vin.c1.x, vin.c2.x);
    float3 b = float3(vin.c0.y, vin.c1.y, vin.c2.y);
    float3 c = float3(vin.c0.z, vin.c1.z, vin.c2.z);
    float3 n = vin.nrm.x * cross(b, c) + vin.nrm.y * cross(c, a) + vin.nrm.z * cross(a, b);
    v.position = float3(dot(vin.c0, p), dot(vin.c1, p), dot(vin.c2, p));
    v.normal = n * sign(dot(a, cross(b, c)));
    v.uv = vin.uv;
    v.color = vin.color;
#ifdef KST_HAS_VERTEX
    Vertex(v);
#endif
    o.pos = mul(float4(v.position, 1.0), viewproj);
    o.uv = v.uv;
    o.color = v.color;
    o.world = v.position;
    o.nrm = v.normal;
    return o;
}
FragmentInput KST_Input(KST_PSIn i) {
    FragmentInput f;
    f.position = i.pos;
    f.uv = i.uv;
    f.color = i.color;
    f.worldPos = i.world;
    f.normal = normalize(i.nrm);
    f.screenUV = (i.pos.xy - screen.xy) * screen.zw;
    return f;
}
float4 KST_Finish(float4 k) {
    return float4(k.rgb, 1.0);
}
float4 PS(KST_PSIn i) : SV_Target {
    FragmentInput f = KST_Input(i);
    float4 k = Fragment(f);
    k.rgb *= MainLight(f.normal);
    return KST_Finish(k);
}
float4 PSWire(KST_PSIn i) : SV_Target {
    return wire_color;
}
