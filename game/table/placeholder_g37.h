#pragma once
// STAND-IN (branch g37): the remote turn clock's query, until the remote
// match declares it. The lead deletes this file and placeholder_g37.cpp when
// merging; the include moves to the match header.

struct MasaDurumu;

// Seconds left on this player's remote turn, or -1 when no remote turn clock runs.
int masa_uzak_kalan(const MasaDurumu* masa);

// The card flights moved to their own panel; the frame still finds them here.
#include "game/table/panels/kart_ucusu.h"
