Shader "Wobble"
Type Mesh
Blend Opaque
Properties
{
    _Amount("Amount", Float) = 0.1
    _Shade("Shade", Color)
}
HLSL
void Vertex(inout VertexData v) {
    v.position += v.normal * _Amount;
}
float4 Fragment(FragmentInput i) {
    return SampleMainTexture(i.uv) * i.color * _Shade;
}
HLSL_END
