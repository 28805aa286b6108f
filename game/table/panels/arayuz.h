#pragma once
// Interface rectangles: every panel of a running game registers the
// rectangles it covers while drawing, and the game frame asks, before any
// panel draws, whether the pointer lies over last frame's set, so the board
// never takes a pointer or a click meant for a panel.

struct MasaDurumu;

// Appends {x, y, w, h} (virtual units) while fewer than 16 are registered.
void Arayuz_Alan(MasaDurumu* masa, float x, float y, float w, float h);
// 1 when (x, y) lies in a registered rectangle (left and top edges inside).
int Arayuz_Ustunde(const MasaDurumu* masa, float x, float y);
