#pragma once
// The main panel along the bottom of the canvas: the hero's two ability
// cards, the hand of cards, and the command area (who is playing, or the
// primary button, the target lists and the button grid), with the log panel
// above its right end.

struct MasaDurumu;
struct OyunKaresi;

// Draws the bar and takes the clicks on abilities, cards and command buttons.
void Panel_Ciz(MasaDurumu* masa, OyunKaresi* k);
// Space: plays the primary command, or walks the only arrival.
void Panel_BirincilKomut(MasaDurumu* masa, OyunKaresi* k);
// Opens the command group of `tur` (2 a card, key = card number; 4 an
// ability, key = its index); a group of one command is played at once.
void grup_sec(MasaDurumu* masa, OyunKaresi* k, int tur, int anahtar);
// Index into k->gecerliler of the primary command (first roll; else the only
// walk with b <= 0; else the last end turn), -1 none.
int Panel_Birincil(const OyunKaresi* k);
// Legal commands of the open group (kind `tur`, key `anahtar`), as indices
// into k->gecerliler; returns their count (at most `sinir`).
int Panel_Grup(const MasaDurumu* masa, const OyunKaresi* k, int tur, int anahtar, int* out, int sinir);
