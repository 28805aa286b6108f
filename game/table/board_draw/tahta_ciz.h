#pragma once
// The board of the running match, drawn each frame under the figures: the
// plate, the roads, the centre, the dotted paths, every square with its name,
// trap marks, hover frame and tip, then the arrival targets. Three looks share
// this order of work: the plain look drawn from coloured shapes here, the
// painted look (boyali.h) and the world look.

#include <cstdint>

struct Cizim;
struct MasaDurumu;

// Draws the whole board for this frame on the board context `c` (board
// units, camera applied). Call once per game frame before the figures.
void Tahta_Ciz(Cizim* c, MasaDurumu* masa);

// One square: `yazi_gucu` is the name's fade 0..1, `boyali` and `dunya` pick
// the look. Nothing for a square missing from the rules or the layout.
void kare_ciz(Cizim* c, MasaDurumu* masa, int32_t kare, float yazi_gucu, bool boyali, bool dunya);

// The names' fade for the camera's current zoom: 0 at the whole-board step,
// rising to 1 as the camera zooms in.
float Tahta_YaziGucu(const MasaDurumu* masa);

// A filled rectangle with round corners centred on the board origin.
void yuvarlak_kutu(const Cizim* c, float yari_en, float yari_boy, float yaricap, const float renk[4],
                   int32_t katman);
