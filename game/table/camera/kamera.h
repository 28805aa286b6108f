#pragma once
// The table camera: the board is drawn through a camera of its own, a
// centre in board units and a zoom that maps the board into the virtual
// canvas with the centre at (640, 310). It follows the seat to act, frames
// the reachable squares or the whole board, steps its zoom with the wheel
// (keeping the point under the pointer in place), drags with any mouse
// button and turns a short left click on the board into a tap. The zoom
// steps are chosen so the board's pixel art lands on whole screen pixels.

#include <cstdint>

struct Cizim;
struct MasaDurumu;

// Zeroes the camera: the next update places it again for a new match.
void Kamera_Sifirla(MasaDurumu* masa);

// Moves the camera for one game frame. `ekran` is the screen's drawing
// context (virtual pointer, scale); `arayuz_ustunde` blocks the mouse while
// the pointer is over a panel.
void Kamera_Guncelle(MasaDurumu* masa, const Cizim* ekran, int arayuz_ustunde, float dt);

// Derives the board's drawing context from the screen's: board units in,
// the pointer in board units, and the tap of this frame as its click.
// Returns the tap flag.
int Kamera_Cizimi(const MasaDurumu* masa, const Cizim* ekran, Cizim* tahta);

// The pixel-aligned zoom steps for a screen scale: writes the middle and near
// zooms and returns the near one (2/3 and 1 for a scale of 0 or less).
float Kamera_PikselKademeleri(float olcek, float* orta, float* yakin);
