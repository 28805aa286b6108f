#pragma once
// Screen overlay widgets in window pixels (y downwards), below the table's
// virtual-canvas kit: rectangles, frames, bars and texts for the frame list,
// and the keyboard, mouse and gamepad helpers of menus.

#include <cstdint>

struct App;

// ---------------------------------------------------------------- drawing

void Ekran_Dortgen(App* app, float x, float y, float w, float h, const float renk[4], int32_t katman);
// Four rectangles of thickness t outside the rectangle, in one submission.
void Ekran_Cerceve(App* app, float x, float y, float w, float h, float t, const float renk[4], int32_t katman);
// Background at the layer, then the fill (fraction clamped to 0..1) at layer + 1.
void Ekran_Cubuk(App* app, float x, float y, float w, float h, float oran, const float zemin[4],
                 const float dolgu[4], int32_t katman);
// Outlined text whose block is centred vertically on y.
void Ekran_Yazi(App* app, int32_t font, const char* metin, float x, float y, float boyut, const float renk[4],
                int32_t hiza, float azami_en, int32_t katman);
// The same with the block's top at y.
void Ekran_YaziUstten(App* app, int32_t font, const char* metin, float x, float y, float boyut,
                      const float renk[4], int32_t hiza, float azami_en, int32_t katman);

// ---------------------------------------------------------------- input

// Axis state: 8 floats owned by the caller, the last horizontal value of
// gamepads 0-3 followed by the last vertical value of gamepads 0-3.
enum { EKRAN_EKSEN_DURUMU = 8 };

// Flags of Ekran_Secim.
enum { EKRAN_SECIM_YATAY = 1, EKRAN_SECIM_RAKAMLAR = 2 };

int32_t Ekran_Onay(App* app);  // Enter, keypad Enter, Space or pad button 0 went down
// The confirm keys of a text entry, where Space is typed: Enter, keypad Enter
// or pad button 0 went down.
int32_t Ekran_YaziOnay(App* app);
int32_t Ekran_Geri(App* app);  // Escape or pad button 1 went down
// One step along an axis: -1, 0 or +1 from two keys each way, a pad button
// each way and one pad axis with edge detection in `durum` (4 floats, one per pad).
int32_t Eksen(App* app, int32_t eksi1, int32_t eksi2, int32_t arti1, int32_t arti2, int32_t eksi_dugme,
              int32_t arti_dugme, int32_t eksen, float* durum);
int32_t Ekran_Yatay(App* app, float* eksen_durumu);
int32_t Ekran_Dikey(App* app, float* eksen_durumu);
// A list selection over `sayi` items; `dortgenler` (x, y, w, h per item, may be
// null) lets the mouse pick. Returns the chosen index or -1.
int32_t Ekran_Secim(App* app, float* eksen_durumu, const float* dortgenler, int32_t sayi, int32_t* secili,
                    int32_t bayraklar, int32_t engelli);
int32_t Ekran_FareIcinde(App* app, float x, float y, float w, float h);  // edges included
int32_t Ekran_FareKipirdadi(App* app);
// Window height / design height (720 for 0 or less); 1 below a 1-pixel window.
float Ekran_Olcek(App* app, float tasarim_boyu);
