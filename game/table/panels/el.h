#pragma once
// The hand of the shown seat in the middle of the main panel: a fan of
// faces when the viewer may see it (cards arrive from the hero's figure and
// leave a departure point for the card flights), else a row of backs.

struct MasaDurumu;
struct OyunKaresi;

void El_Ciz(MasaDurumu* masa, OyunKaresi* k);
// Slot of card j in a fan of n cards (top-left corner).
void El_Yuva(int j, int n, float* x, float* y);
