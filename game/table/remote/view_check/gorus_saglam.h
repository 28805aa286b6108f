#pragma once
// Checks a seat view that arrives from outside before it replaces the
// table's rules state: every count, index and id in range, and the same
// match (seat count, board) as the state already held.
#include "game/rules/kural.h"

// 1 when the view passes. `mesaj` may be null; when given it is set to null
// and, on failure, to a static text naming the first failed field.
int Gorus_Saglam(const KuralDurum* referans, const KuralDurum* gorus, const char** mesaj);
// 1 when both card counts are at most 40 and, when `kartlar` is set, every card is valid.
int deste_saglam(const KuralDeste* deste, int kartlar);
