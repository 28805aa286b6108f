#pragma once
// One seat's figure at its anchor: the hero drawn from its pixel-art sheet
// in the painted look, otherwise a round token with the hero's emblem or
// initial. Both take the seat colour, a grey tint when the hero is down, a
// glow for the seat to act, a shadow that follows the hop, and the bounce.
//
// Common inputs: anchor x, y in board units; size g (figur.h); colour RGBA;
// down and glow in 0..1; hop (height above the anchor; negative counts as
// 0); bounce; first layer. Each drawing uses the layers from `katman` to
// `katman` + 4 and the shared layers 15 (glow) and 16 (shadow).

#include <cstdint>

struct Cizim;

// Sheet geometry: 7 columns x 5 rows of 56-pixel cells.
inline constexpr int KAHRAMAN_HUCRE = 56;
inline constexpr int KAHRAMAN_SAYFA_EN = 7 * KAHRAMAN_HUCRE;
inline constexpr int KAHRAMAN_SAYFA_BOY = 5 * KAHRAMAN_HUCRE;

// Draws the hero from the sheet in image slot `sayfa`. `kare` is the walk
// frame, -1 standing; `nefes` the idle-cycle flag; `vurus` the hit in 0..1.
// 0 (nothing drawn) for a hero other than 0 or 1, an image that is not a
// sheet, a drawing scale or size that is not positive.
int Kahraman_Ciz(const Cizim* c, int sayfa, int kahraman, int yon, int kare, int nefes, float x, float y, float g,
                 const float renk[4], float dusuk, float parilti, float ziplama, float sekme, float vurus,
                 int32_t katman);

// The sheet cell of a facing 0..7 and walk frame (-1 standing).
void Kahraman_Hucresi(int yon, int kare, int* sutun, int* satir);

// The image slot holds a sheet (exactly 392 x 280 pixels).
int Kahraman_SayfaUygun(int sayfa);

// Height of the hero sprite's top above its anchor at drawing scale `olcek`
// (board units to screen pixels; 0 or less: unrounded); g for a hero
// without a sheet or g <= 0.
float Kahraman_Tepesi(int kahraman, float g, float olcek);

// Frames of the walk cycle.
int Kahraman_KareSayisi(void);

// The round token; `pul` is the token image slot or -1, `harf` the initial
// drawn when there is no image.
void Pul_Ciz(const Cizim* c, int pul, const char* harf, float x, float y, float g, const float renk[4], float dusuk,
             float parilti, float ziplama, float sekme, int32_t katman);
