#pragma once
// Table images: the ten art files under Assets/Art, seven small textures made
// in code, and the routines that put them on the 1280 x 720 virtual canvas
// (whole images, sub-rectangles, tiles, nine-slice boxes, icons, pixel art at
// whole multiples of screen pixels). Every drawing routine of the table uses
// these instead of touching textures itself.
//
// The set belongs to one engine context: it is built by the first table
// update of that context and forgotten when the context's last table goes, so
// another context in the same process never draws with ids that are not its
// own.

#include <cstdint>

struct App;
struct Cizim;

// Colours are four floats (red, green, blue, alpha in 0..1); a texture
// rectangle is four floats too: origin and extent in texture space (u, v,
// du, dv). The order is the render order in the frame list.

// The whole texture.
inline constexpr float TAM_UV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

enum {
    RESIM_SAYISI = 10,
    RESIM_MASA = 0,       // table surface, tiled
    RESIM_KARELER = 1,    // icon sheet of square kinds
    RESIM_KARTLAR = 8,    // icon sheet of cards, abilities and interface icons
    RESIM_ESYALAR = 9,    // icon sheet of items
};

// Asset paths of the ten slots; the slot number is the index.
extern const char* const YOL[RESIM_SAYISI];

// Set-up and queries.
void Resim_Kur(App* app);
// Forgets the set built for `app`: call when the context's last table goes,
// so a later engine context in the same process (even one at the same
// address) builds its own. Nothing for another context.
void Resim_Birak(App* app);
int Resim_Var(int slot);
int Resim_Boyu(int slot, int* en, int* boy);
float Resim_Oran(int slot);
int Resim_Eksik();
int Resim_Boyali();
int Resim_Figur(int kahraman);
int Resim_Kahraman(int kahraman);

// Icon codes.
int Kart_Simgesi(int kart);
int Yetenek_Simgesi(int kahraman, int yetenek);
int Esya_Simgesi(int esya);
int Simge_Kare(int tur);
// The texture rectangle of a cell of a 6 x 4 sheet.
void Simge_Uv(float uv[4], int hucre);

// Pixel-size rules.
float Piksel_Boyu(const Cizim* c, float x);
float Piksel_Hizala(const Cizim* c, float v, int dikey);
float Arayuz_SimgeBoyu(const Cizim* c, float en, float boy);
float Arayuz_SimgeCizilen(const Cizim* c, float boyut);

// Drawing: virtual units, a tint colour and the render order.
void Resim_Ciz(const Cizim* c, int slot, float x, float y, float en, float boy, const float uv[4], const float renk[4],
               int32_t sira);
void Resim_Piksel(const Cizim* c, int slot, float sx, float sy, float sw, float sh, float x, float y, float k,
                  const float renk[4], int32_t sira);
void Resim_Doseme(const Cizim* c, int slot, float x0, float y0, float x1, float y1, float karo_en, const float renk[4],
                  int32_t sira);
void Simge_Ciz(const Cizim* c, int hucre, float cx, float cy, float boyut, const float renk[4], int32_t sira);
int Arayuz_Simge(const Cizim* c, int kod, float cx, float cy, float boyut, const float renk[4], int32_t sira);
// `noktalar` holds n (x, y) pairs.
void Resim_Noktalar(const Cizim* c, const float* noktalar, int n, float r, const float renk[4], int32_t sira);
void Resim_Yumusak(const Cizim* c, float x, float y, float en, float boy, float kose, const float renk[4], int32_t sira);
void Resim_YuvarlakKutu(const Cizim* c, float x, float y, float en, float boy, float yaricap, const float renk[4],
                        int32_t sira);
void Resim_YumusakDaire(const Cizim* c, float cx, float cy, float r, const float renk[4], int32_t sira);
void Resim_YumusakElips(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t sira);
void Resim_Gecis(const Cizim* c, float x, float y, float en, float boy, const float renk[4], int32_t sira);
void Resim_Kaide(const Cizim* c, float x, float y, float k, const float renk[4], int32_t sira);
// The vignette over the screen rectangle (0, 0, w, h) in pixels.
void Resim_KenarGolgesi(App* app, float en, float boy, float guc, int32_t sira);
