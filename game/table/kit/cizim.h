#pragma once
// The table's drawing kit: immediate-mode shapes, texts, buttons and hit
// tests on the 1280 x 720 virtual canvas, the table palette, and small UTF-8
// helpers. Every Ciz_ call takes virtual units and maps them through its
// Cizim: a point (x, y) lands on pixel (x * olcek + ox, y * olcek + oy), a
// length l becomes l * olcek. The board draws with a second Cizim in board
// units, so the same calls serve both.
//
// Colours are four floats (red, green, blue, alpha in 0..1). A layer is the
// render order in the frame list: higher layers draw later.

#include <cstdint>

struct App;
struct UIQuad;

// The drawing context of one table frame, made afresh every frame.
struct Cizim {
    App* app;
    float olcek;           // virtual-to-pixel scale
    float ox, oy;          // pixel position of the canvas's top-left corner
    float fare_x, fare_y;  // pointer in virtual units
    uint8_t tik;           // the left button went down this frame
    uint8_t tik_alindi;    // a widget already took this frame's click
    int32_t yazi;          // regular font id
    int32_t yazi_kalin;    // semi-bold font id
    char* ipucu;           // the table's tip buffer (CIZ_IPUCU_BOYU bytes), may be null
};

enum { CIZ_IPUCU_BOYU = 320 };

// Alignment of texts.
enum { CIZ_SOLA = 0, CIZ_ORTAYA = 1 };

// The table palette (alpha 1).
inline constexpr float RENK_ALTIN[4] = {0.96f, 0.80f, 0.32f, 1.0f};
inline constexpr float RENK_DUGME[4] = {0.22f, 0.24f, 0.29f, 1.0f};
inline constexpr float RENK_DUGME_USTU[4] = {0.29f, 0.32f, 0.39f, 1.0f};
inline constexpr float RENK_IYI[4] = {0.42f, 0.82f, 0.48f, 1.0f};
inline constexpr float RENK_KARE[4] = {0.17f, 0.18f, 0.215f, 1.0f};
inline constexpr float RENK_KOTU[4] = {0.92f, 0.38f, 0.33f, 1.0f};
inline constexpr float RENK_KOYU[4] = {0.03f, 0.03f, 0.04f, 1.0f};
inline constexpr float RENK_PANEL[4] = {0.12f, 0.13f, 0.16f, 1.0f};
inline constexpr float RENK_PANEL_ACIK[4] = {0.19f, 0.205f, 0.245f, 1.0f};
inline constexpr float RENK_SOLUK[4] = {0.60f, 0.62f, 0.68f, 1.0f};
inline constexpr float RENK_TAHTA[4] = {0.10f, 0.11f, 0.135f, 1.0f};
inline constexpr float RENK_YAZI[4] = {0.93f, 0.93f, 0.95f, 1.0f};
inline constexpr float RENK_ZEMIN[4] = {0.055f, 0.06f, 0.075f, 1.0f};
inline constexpr float RENK_TP[4] = {0.56f, 0.76f, 1.00f, 1.0f};

// ---------------------------------------------------------------- set-up

// Makes the kit's four white alpha textures (disc, large disc, ring, glow)
// in the context's asset database; nothing when they are already there.
void Ciz_Kur(App* app);
// Forgets the kit's texture ids: call when the context's last table goes, so
// a later engine context in the same process makes its own.
void Ciz_Birak(App* app);

// Texture ids of the kit (0 before Ciz_Kur), for tests and for callers that
// batch their own quads on the kit's disc.
uint32_t Ciz_DaireDokusu(void);
uint32_t Ciz_BuyukDaireDokusu(void);
uint32_t Ciz_HalkaDokusu(void);
uint32_t Ciz_PariltiDokusu(void);

// ---------------------------------------------------------------- shapes
// Each skips silently when its texture is missing or a size is not positive.

void Ciz_Dortgen(const Cizim* c, float x, float y, float w, float h, const float renk[4], int32_t katman);
// A frame of thickness `kalinlik` drawn outside the rectangle.
void Ciz_Cerceve(const Cizim* c, float x, float y, float w, float h, float kalinlik, const float renk[4],
                 int32_t katman);
void Ciz_Cizgi(const Cizim* c, float x1, float y1, float x2, float y2, float en, const float renk[4],
               int32_t katman);
// Filled ellipse, ring and soft glow with radii rx, ry centred on (cx, cy).
void Ciz_Daire(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman);
void Ciz_Halka(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman);
void Ciz_Parilti(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman);
// A trail of round-jointed lines through `sayi` points (x, y pairs).
void Ciz_Iz(const Cizim* c, const float* noktalar, int32_t sayi, float en, const float renk[4], int32_t katman);
// Fills one quad for a rectangle with a texture rectangle (u, v, width,
// height) and colour, without submitting it; returns `out`.
UIQuad* Ciz_DokuDortgeni(UIQuad* out, const Cizim* c, float x, float y, float w, float h, const float uv[4],
                         const float renk[4]);

// ---------------------------------------------------------------- texts
// `kalin` picks the semi-bold font. Sizes are virtual pixels. Alignment
// CIZ_SOLA or CIZ_ORTAYA. A maximum width of 0 or less does not wrap.

// Outlined text, block centred vertically on y.
void Ciz_Yazi(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut, const float renk[4],
              int32_t hiza, float azami_en, int32_t katman);
// Outlined text, block's top at y.
void Ciz_YaziUstten(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, float azami_en, int32_t katman);
// Plain text: no outline, no wrapping.
void Ciz_YaziHatsiz(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, int32_t katman);
// Measured width, and height when wrapped at azami_en, in virtual units.
float Ciz_YaziEni(const Cizim* c, int kalin, const char* metin, float boyut);
float Ciz_YaziBoyu(const Cizim* c, int kalin, const char* metin, float boyut, float azami_en);
// Shortens the text in place, ending it in "…", until it fits azami_en;
// never splits a UTF-8 character. Nothing for a buffer of 3 bytes or less.
void Ciz_Sigdir(const Cizim* c, int kalin, char* metin, int32_t boyut_bayt, float boyut, float azami_en);
// Shortens a choice's label ("Kart → Ad (3)") so that what tells it from the
// other choices stays: the short group in parentheses at its end, and the
// name's first word, for which the action before the arrow is dropped when
// both do not fit. Labels of other shapes are cut like Ciz_Sigdir.
void Ciz_SigdirSecenek(const Cizim* c, int kalin, char* metin, int32_t boyut_bayt, float boyut, float azami_en);

// ---------------------------------------------------------------- interaction

// The pointer lies in the rectangle (left and top edges in, right and bottom out).
int Ciz_Ustunde(const Cizim* c, float x, float y, float w, float h);
// Takes this frame's click for the rectangle: 1 once per click, for the first
// widget that asks while the pointer is inside.
int Ciz_Tiklandi(Cizim* c, float x, float y, float w, float h);
// The rectangle touches the window; used to skip drawing.
int Ciz_Gorunur(const Cizim* c, float x, float y, float w, float h);
// Sets the frame's tip text (cut to the buffer, never mid-character).
void Ciz_Ipucu(const Cizim* c, const char* metin);
// A button; 1 when it is clicked this frame. `ipucu` may be null.
int Ciz_Dugme(Cizim* c, float x, float y, float w, float h, const char* etiket, int etkin, int birincil,
              const char* ipucu, int32_t katman);

// ---------------------------------------------------------------- colours
// Each writes into `out` and returns it.

float* Renk_Oyuncu(float out[4], int32_t koltuk);
float* Renk_Kare(float out[4], int32_t tur);
float* Renk_KartTuru(float out[4], int32_t tur);
float* Renk_Koyu(float out[4], const float renk[4], float k);     // rgb * k
float* Renk_Saydam(float out[4], const float renk[4], float k);   // alpha * k
float* Renk_Karisim(float out[4], const float a[4], const float b[4], float t);

// ---------------------------------------------------------------- UTF-8 text

// Copies the first character (1 to 4 bytes) and a terminator into `out`.
void Metin_IlkHarf(const char* metin, char out[5]);
// Cuts a trailing incomplete character.
void Metin_Kes(char* metin);
