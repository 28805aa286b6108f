#pragma once
// The help page over the game: the goal, the steps of a turn, the player's
// values and what each board square means. H opens and closes it, Esc
// closes it.

struct MasaDurumu;
struct OyunKaresi;

void Panel_Yardim(MasaDurumu* masa, OyunKaresi* k);
