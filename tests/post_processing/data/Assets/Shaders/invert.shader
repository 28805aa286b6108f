Shader "Invert"
Type Post
HLSL
float4 Fragment(FragmentInput i) {
    float4 c = SampleScene(i.uv);
    return float4(1.0 - c.rgb, 1.0);
}
HLSL_END
