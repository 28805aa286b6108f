#pragma once
// The painted board: the board as a painted object on a wooden table, drawn
// from the table art when it is present. The board drawing calls the ground
// and the roads once per frame and a square for every visible one; the
// arrival targets draw their boxes here.

#include <cstdint>

struct Cizim;
struct MasaDurumu;

// The table surface and the board body; nothing when the map has no measures.
void Boyali_Zemin(const Cizim* c, MasaDurumu* masa);
// The path and gate dots.
void Boyali_Yollar(const Cizim* c, const MasaDurumu* masa);
// One square as a painted tile with its hover rise and landing pulse;
// `yazi_gucu` fades the name in, `ustunde` is the pointer over the square.
// Nothing for an index above 222 or a missing square.
void Boyali_Kare(const Cizim* c, MasaDurumu* masa, int32_t kare, int32_t tur, float yazi_gucu, bool ustunde);
// The target box around a square rectangle (centre, size), grown by `buyume`.
void Boyali_Hedef(const Cizim* c, float cx, float cy, float w, float h, const float renk[4], float buyume,
                  float saydamlik);
