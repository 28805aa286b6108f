#pragma once
// The strip along the top of the canvas during a game (whose turn, what is
// happening, round, table clock, help button, remote turn clock) and the
// table-clock banner shown for a few seconds when the clock reaches a new
// stage.

struct MasaDurumu;
struct OyunKaresi;

// Draws the strip; its help button flips `yardim_acik`.
void Panel_Serit(MasaDurumu* masa, OyunKaresi* k);
// Draws the banner while `afis_sayaci` is below 3.2 s and `afis` is not empty.
void Panel_SaatAfisi(MasaDurumu* masa, OyunKaresi* k);
