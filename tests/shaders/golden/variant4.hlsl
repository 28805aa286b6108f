// Vesk Engine: motorun urettigi shader iskeleti
cbuffer View : register(b0) { row_major float4x4 viewproj; float4 wire_color; float4 light_dir; float4 light_color; float4 screen; };
cbuffer KST_Globals : register(b3) { float4 KST_Time; };
#define KST_ScreenParams float4(1.0 / screen.z, 1.0 / screen.w, screen.z, screen.w)
cbuffer KST_Material : register(b2) {
    float _Strength : packoffset(c0.x);
};
cbuffer KST_PostParams : register(b4) { float4 KST_Post; };
Texture2D KST_Scene : register(t0);
SamplerState KST_SceneSampler : register(s0);
float4 SampleScene(float2 uv) { return KST_Scene.Sample(KST_SceneSampler, uv); }
struct FragmentInput { float4 position; float2 uv; float2 screenUV; };
struct KST_PSIn {
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
};
#line 7 "Assets/Shaders/grey.shader"
float4 Fragment(FragmentInput i) {
    float4 c = SampleScene(i.uv);
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(c.rgb, float3(g, g, g), _Strength), 1.0);
}

#line 1 "motor"
KST_PSIn VS(uint id : SV_VertexID) {
    KST_PSIn o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    o.uv = uv;
    return o;
}
FragmentInput KST_Input(KST_PSIn i) {
    FragmentInput f;
    f.position = i.pos;
    f.uv = i.uv;
    f.screenUV = i.uv;
    return f;
}
float4 KST_Finish(float4 k) {
    return k;
}
float4 PS(KST_PSIn i) : SV_Target {
    float4 scene = KST_Scene.Load(int3(int2(i.pos.xy), 0));
    float4 k = Fragment(KST_Input(i));
    return float4(lerp(scene.rgb, k.rgb, saturate(KST_Post.x)), scene.a);
}
