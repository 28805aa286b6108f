// The computer player: chooses one rules command for a seat from that seat's view only.
#pragma once

#include <cstdint>

#include "game/rules/kural.h"

// One draw of the bot's xorshift64* generator; the next word is stored back.
uint64_t Bot_Cek(uint64_t* rastgele);

// Writes the chosen command into out and returns out. puanla 0 picks a random legal command,
// any other value the best-scored one (heuristics plus a small jitter). The random word is the
// caller's, one per seat, apart from the match's own dice. Pure: allocates nothing.
KuralKomut* Bot_Sec(KuralKomut* out, const KuralDurum* d, int oyuncu, int puanla, uint64_t* rastgele);
