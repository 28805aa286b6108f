#pragma once
// The table art generator: every picture the game ships under Assets/Art is
// drawn here in code, so one run always writes the same bytes on any build.
// Determinism rule for every image set: only +, -, *, / and sqrt on floats
// (IEEE exact everywhere) and the integer helpers below; no sin, exp or pow
// from the C library, whose last bits may differ between builds.

#include <cstdint>
#include <vector>

// An RGBA8 picture, rows from the top, four bytes per pixel.
struct ArtResim {
    int en = 0, boy = 0;
    std::vector<uint8_t> piksel;
};

struct ArtRenk {
    float r, g, b, a;  // 0..1
};

ArtResim TableArt_Yeni(int en, int boy);
// Pixel access; writes outside the picture are dropped, reads give 0.
void TableArt_Koy(ArtResim* resim, int x, int y, ArtRenk renk);
ArtRenk TableArt_Al(const ArtResim* resim, int x, int y);
// Source-over blend of a colour (its alpha times `kapsama`) onto a pixel.
void TableArt_Karistir(ArtResim* resim, int x, int y, ArtRenk renk, float kapsama);
// Copies a picture into another at (x, y), blending by alpha.
void TableArt_Yapistir(ArtResim* hedef, const ArtResim* kaynak, int x, int y);

// Writes the picture to `kok`/`yol` (parent folders are made); 1 on success.
// `yol` is the data-folder path, e.g. "Assets/Art/kiyi/masa.jpg".
int TableArt_PngYaz(const char* kok, const char* yol, const ArtResim* resim);
int TableArt_JpgYaz(const char* kok, const char* yol, const ArtResim* resim, int kalite);

// Deterministic helpers.
uint32_t TableArt_Hash(uint32_t x, uint32_t y, uint32_t tohum);
float TableArt_Rastgele(uint32_t x, uint32_t y, uint32_t tohum);  // 0..1
// Smooth value noise with the given integer period (tiles with that period).
float TableArt_Gurultu(float x, float y, int donem_x, int donem_y, uint32_t tohum);
float TableArt_Sin(float x);  // polynomial, basic operations only
float TableArt_Cos(float x);
float TableArt_Kirp(float v, float lo, float hi);
float TableArt_Yumusak(float e0, float e1, float v);  // smoothstep
ArtRenk TableArt_Karisim(ArtRenk a, ArtRenk b, float t);
ArtRenk TableArt_Hex(uint32_t rgb);  // 0xRRGGBB, alpha 1

// One function per image set; each writes its files below `kok` (a data
// folder) and returns 1 on success. main() calls them in its table.
int TableArt_Masa(const char* kok);            // wooden table surface
int TableArt_Simgeler(const char* kok);        // the three icon sheets
int TableArt_Portreler(const char* kok);       // hero portraits
int TableArt_Pullar(const char* kok);          // token emblems
int TableArt_Kahramanlar(const char* kok);     // hero figure sheets
int TableArt_Karo(const char* kok);            // hex tile world sheets (karo_art.cpp)
