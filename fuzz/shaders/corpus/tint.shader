// A sprite tint that pulses with the shader clock.
Shader "Tint"
Type Sprite
Blend Alpha
Properties {
    _Tint("Tint", Color) = (1, 0.5, 0.25, 1)
    _Speed("Speed", Range(0, 10)) = 2
    _Mask("Mask", 2D) = "white"
}
HLSL
float4 Fragment(FragmentInput i) {
    float pulse = 0.5 + 0.5 * sin(KST_Time.x * _Speed);
    float4 c = SampleMainTexture(i.uv) * i.color * _Tint;
    c.rgb *= pulse * _Mask.Sample(sampler_Mask, i.uv).r;
    return c;
}
HLSL_END
