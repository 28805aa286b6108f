#pragma once
// STAND-IN (branch g37): the remote turn clock's query, until the remote
// match declares it. The lead deletes this file and placeholder_g37.cpp when
// merging; the include moves to the match header.

struct MasaDurumu;

// Seconds left on this player's remote turn, or -1 when no remote turn clock runs.
int masa_uzak_kalan(const MasaDurumu* masa);

struct OyunKaresi;

// Card flights: ages every flight by the frame time and ends it at 0.5 s
// (or when its seat is not in the view), drawing nothing yet. Without it a
// drawn card would count as moving for ever and hold back every bot.
void Panel_KartUcuslari(MasaDurumu* masa, OyunKaresi* k);
