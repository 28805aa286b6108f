#pragma once
// What the kit's own sources share and nobody else calls.

#include <cstdint>

struct Cizim;
struct UIQuad;

// The procedural texture ids (0 = not made).
extern uint32_t g_daire, g_daire_buyuk, g_halka, g_parilti;

// A quad for the virtual rectangle (x, y, w, h) with a texture rectangle.
void Kit_Dortgen(UIQuad* q, const Cizim* c, float x, float y, float w, float h, const float uv[4],
                 const float renk[4]);
// The disc texture for a radius of `piksel` screen pixels.
uint32_t Kit_DaireDokusu(float piksel);
