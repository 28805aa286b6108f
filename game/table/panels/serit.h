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

struct KuralDurum;

// The strip's two left texts for turn seat `koltuk`: the title (a bot's
// play, this player's own turn, or whose turn it is) and the status line.
void Serit_Baslik(const MasaDurumu* masa, int koltuk, char* out, int boyut);
void Serit_Durum(const MasaDurumu* masa, int koltuk, char* out, int boyut);
// The table clock's next stage begins next round (its warning shows while
// the clock is on).
bool Serit_SaatGelecekTur(const KuralDurum* gorus);
