#pragma once
// The world picture's build, shared by its sources and the tests: the work
// set, the hash and noise every layer draws from, and the layers in the
// order the build paints them. Every formula runs in 32-bit floats in a
// fixed order and these files are built without contraction, so the same
// board gives the same bytes in every build of the player.

#include <cstdint>

#include "game/rules/kural.h"

inline constexpr int DUNYA_EN = 2400;             // picture width in pixels
inline constexpr int DUNYA_BOY = 1440;            // picture height in pixels
inline constexpr int DUNYA_BOLGE_SATIR = 122;     // region cells down (12 x 12 pixels each)
inline constexpr int DUNYA_BOLGE_SUTUN = 202;     // region cells across
inline constexpr int DUNYA_AZAMI_NESNE = 24000;   // objects the scatter keeps

inline constexpr uint32_t DUNYA_A = 0x8da6b343u;  // column multiplier of the pixel hashes
inline constexpr uint32_t DUNYA_B = 0xd8163841u;  // row multiplier

// One scenery object, anchored at its foot.
struct Nesne {
    int16_t x, y;
    uint8_t tur;  // 0 pine .. 8 standing stone
    uint8_t boy;  // size variation 0..255
    uint8_t bos[2];
    uint32_t rastgele;
};
static_assert(sizeof(Nesne) == 12, "object records are 12 bytes");

// The work set of one build: allocated by Taslak_Ayir, freed by Taslak_Birak.
struct DunyaTaslak {
    uint8_t* resim;        // RGBA8, rows from the top
    uint8_t* yol_sinifi;   // 0 none, 1 track, 2 ring road, 3 stone road, 4 gold road
    uint8_t* yol_uzakligi; // distance from the road's centre line, 0..255 of its core radius
    uint8_t* bos_alan;     // 1 where no object may stand
    uint8_t bolge[DUNYA_BOLGE_SATIR][DUNYA_BOLGE_SUTUN];
    Nesne* nesneler;
    int32_t nesne_sayisi;
};

// Allocation; 0 when any part is missing (nothing is kept then).
int Taslak_Ayir(DunyaTaslak* t);
void Taslak_Birak(DunyaTaslak* t);

// Hash and noise.
uint32_t Dunya_Karistir(uint32_t v);
float Dunya_U(uint32_t v);  // the mixed value's low 24 bits in [0, 1)
float gurultu(float x, float y, int32_t tohum);
float Dunya_F(float x, float y, int32_t tohum);  // three octaves
// The same noise remembering each octave's last cell; one memory per use,
// so a row of pixels hashes each cell's corners once.
struct GurultuHucresi {
    uint32_t ix, iy;
    int32_t tohum;
    uint8_t var;
    float c[4];
};
struct GurultuBellegi {
    GurultuHucresi oktav[3];
};
float Dunya_FB(GurultuBellegi* b, float x, float y, int32_t tohum);

// Per-pixel helpers of the layers.
int Dunya_Titret(float v, int col, int row);                  // ordered dither
int dunya_sec(const DunyaTaslak* t, int col, int row);       // region with frayed borders
float Dunya_Kiyi(const KuralDurum* g, int col, int row);      // coast distance G in board units
int Dunya_IcAlan(const KuralDurum* g, int col, int row);      // inside the ring's inner area
float Dunya_PikselX(float x);                                  // board x -> pixel-space column
float Dunya_PikselY(float y);

// The layers, in build order.
void Dunya_Bolgeler(DunyaTaslak* t, const KuralDurum* g);
void zemin_boya(DunyaTaslak* t, const KuralDurum* g);
void yollar_kur(DunyaTaslak* t, const KuralDurum* g);
void Dunya_YolBoya(DunyaTaslak* t);
void Dunya_PlakaMaskeleri(DunyaTaslak* t, const KuralDurum* g);
// Scatters objects until `kapasite` are kept (DUNYA_AZAMI_NESNE in the build).
void Dunya_NesneSac(DunyaTaslak* t, const KuralDurum* g, int32_t kapasite);
void Dunya_NesneSirala(DunyaTaslak* t);
void Dunya_NesneCiz(DunyaTaslak* t);
void Dunya_Plakalar(DunyaTaslak* t, const KuralDurum* g);

// Everything above in order on a freshly allocated work set.
void Dunya_Uret(DunyaTaslak* t, const KuralDurum* g);

// The 22 x 22 stone disc behind every square's icon.
void Dunya_TasDiski(uint8_t rgba[22 * 22 * 4]);
