#pragma once
// The box the camera frames while the seat to act chooses where to walk:
// its figure and every square on every path it may take.

struct MasaDurumu;

// 0 when there are no arrivals or a walk is running; otherwise 1 with the
// box (min x, min y, max x, max y, board units) around the moving seat's
// figure grown to contain every path square of every arrival.
int Varis_Kutusu(const MasaDurumu* masa, float* x0, float* y0, float* x1, float* y1);
