Shader "Broken compile"
Type Sprite
HLSL
float4 Fragment(FragmentInput i) {
    float4 c = SampleMainTexture(i.uv);
    c.rgb *= 2.0;
    return c + undefined_name;
}
HLSL_END
