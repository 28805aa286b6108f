#pragma once
// STAND-IN (branch g36a): declarations of the camera and figure calls the game
// frame makes, until their own headers land. The lead deletes this file and
// placeholder_g36a.cpp when merging; the includes move to the real headers.

#include <cstdint>

struct Cizim;
struct MasaDurumu;

void Kamera_Sifirla(MasaDurumu* masa);
void Kamera_Guncelle(MasaDurumu* masa, const Cizim* ekran, uint8_t arayuz_ustunde, float dt);
int Kamera_Cizimi(const MasaDurumu* masa, const Cizim* ekran, Cizim* out);
int masa_hareketli(const MasaDurumu* masa);
float Tahta_KalanYol(const MasaDurumu* masa, int32_t koltuk, int son_inis);
void Tahta_Piyonlar(Cizim* tahta, MasaDurumu* masa, float dt);
float Tahta_FigurTepesi(const MasaDurumu* masa, float olcek, int32_t koltuk);
