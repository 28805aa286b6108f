#pragma once
// The dice in the upper middle of the canvas: the movement die or the
// twenty-sided check die, whichever was rolled last, for 1.7 s: a short
// tumble, then the result with a pop.

struct MasaDurumu;
struct OyunKaresi;

// Draws only; changes nothing.
void Panel_Zar(const MasaDurumu* masa, OyunKaresi* k);

// The check die succeeds: a natural 20 always, a natural 1 never, else the
// total must reach the target.
bool Zar_Tuttu(int natural, int toplam, int gereken);
