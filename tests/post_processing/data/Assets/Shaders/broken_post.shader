Shader "Broken post"
Type Post
HLSL
float4 Fragment(FragmentInput i) {
    return SampleScene(i.uv) + missing_value;
}
HLSL_END
