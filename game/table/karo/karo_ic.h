#pragma once
// Shared inside the hex tile world: cell geometry and the frame step.

#include "game/table/karo/karo_dunya.h"

struct App;

// World units of the hexagon layout (cell size 0.605469 x 1.0, YXZ swizzle).
constexpr float KARO_HUCRE_Y = 0.605469f;
constexpr float KARO_SUTUN_X = 0.75f;
// How far the top of a sign, figure or object stands above its cell centre.
constexpr float KARO_TEPE = 0.039063f;

struct KaroNokta {
    float x, y;
    float taban;   // the cell's unlifted y: the depth base of what stands there
};

// The centre of a map cell in world units (the layers sit at the origin).
void karo_hucre_merkezi(const KaroHarita* harita, int32_t r, int32_t q, float* x, float* y);
// The lift of a cell by its height level.
float karo_kaldirma(const KaroHarita* harita, int32_t r, int32_t q);
// The point on top of a path square; squares outside the path are clamped.
KaroNokta kare_ustu(const KaroHarita* harita, int32_t kare);
// The sign icon (sheet cell 0..23) of a square kind.
int32_t karo_levha_simgesi(int32_t tur);

// One step of the running scene: turns, hops, signs, sway and the camera.
void KaroDunya_Kare(App* app, KaroDunya* dunya, float dt);
