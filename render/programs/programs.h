#pragma once
// The built-in GPU programs as HLSL text and the vertex layouts they read.
// Slot 0 holds per-vertex data (quad corners or mesh vertices), slot 1 the
// per-instance rows (SpriteInstance, MeshInstance, UIInstance).

#include "gpu/gpu.h"

extern const char* const sprite_program;    // affine SpriteInstance
extern const char* const corner_program;    // corners-form SpriteInstance
extern const char* const triangle_program;  // triangle-form SpriteInstance
extern const char* const mesh_program;      // mesh vertex + MeshInstance
extern const char* const ui_quad_program;   // UIInstance
extern const char* const text_program;      // UIInstance with outline colour
extern const char* const sil_clear_program; // full-screen triangle, no input

enum {
    SPRITE_ATTRIBUTE_COUNT = 6,
    TRAIL_ATTRIBUTE_COUNT = 6,
    MESH_ATTRIBUTE_COUNT = 7,
    TEXT_ATTRIBUTE_COUNT = 11,
    QUAD_VERTEX_STRIDE = 8,
    SPRITE_INSTANCE_STRIDE = 80,
    MESH_VERTEX_STRIDE = 32,
    MESH_INSTANCE_STRIDE = 64,
    UI_INSTANCE_STRIDE = 160,
};
extern const GPUVertexAttribute sprite_attributes[SPRITE_ATTRIBUTE_COUNT];
extern const GPUVertexAttribute trail_attributes[TRAIL_ATTRIBUTE_COUNT];
extern const GPUVertexAttribute mesh_attributes[MESH_ATTRIBUTE_COUNT];
extern const GPUVertexAttribute text_attributes[TEXT_ATTRIBUTE_COUNT];
