Shader "Broken parse"
Type Sprite
Properties {
    _A("A", Float) = 1
    _B("B", Color)
    _C("C", Vector) = 1 2 3 4
    _D("D", Sideways)
}
HLSL
float4 Fragment(FragmentInput i) { return i.color; }
HLSL_END
