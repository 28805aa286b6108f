#pragma once
// The table's frame: set-up, switches, canvas mapping and screen dispatch.

struct MasaDurumu;

// Canvas of the table in virtual units.
inline constexpr float MASA_TUVAL_G = 1280.0f;
inline constexpr float MASA_TUVAL_Y = 720.0f;

// Canvas mapping for a back buffer of w by h pixels: scale and the pixel
// position of the canvas's top-left corner (centred, letterboxed).
struct TuvalEsleme {
    float olcek;
    float ox, oy;
};
TuvalEsleme Masa_TuvalEsle(int w, int h);

// Writes text to path whole, readable by this user only: another process
// never sees half of it.
// 0 when the file cannot be written.
int dosyaya_yaz(const char* path, const char* text);
