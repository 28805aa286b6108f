Shader "Grey"
Type Post
Properties {
    _Strength("Strength", Range(0, 1)) = 1
}
HLSL
float4 Fragment(FragmentInput i) {
    float4 c = SampleScene(i.uv);
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(c.rgb, float3(g, g, g), _Strength), 1.0);
}
HLSL_END
