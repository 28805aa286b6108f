#pragma once
// The column of seat panels at the left edge of the canvas: portrait, names,
// a hit-point bar that drains smoothly, gold and hand count, status, tips.
// The panel of the seat to act slides out and pulses.

struct MasaDurumu;
struct Cizim;

void Koltuk_Ciz(MasaDurumu* masa, Cizim* c, float dt);
void koltuk(MasaDurumu* masa, Cizim* c, int koltuk_no, float dt);
// Resting corner of seat `koltuk_no`'s panel.
void Koltuk_Yeri(int koltuk_no, float* x, float* y);
