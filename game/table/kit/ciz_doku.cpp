// The kit's procedural textures: white squares whose alpha draws a disc, a
// large disc, a ring and a soft glow. Made once per engine context on the CPU.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/kit_ic.h"

uint32_t g_daire = 0;
uint32_t g_daire_buyuk = 0;
uint32_t g_halka = 0;
uint32_t g_parilti = 0;

static float Sinirla01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

static float DaireAlfasi(float d, float yaricap) { return Sinirla01(yaricap - d + 0.5f); }

using AlfaFn = float (*)(float d);

static float KucukDaire(float d) { return DaireAlfasi(d, 31.0f); }
static float BuyukDaire(float d) { return DaireAlfasi(d, 127.0f); }
static float Halka(float d) { return DaireAlfasi(d, 31.0f) * Sinirla01(d - 21.08f + 0.5f); }
static float Parilti(float d) {
    float a = 1.0f - d / 32.0f;
    return a > 0.0f ? a * a : 0.0f;
}

// d is the distance of each pixel's centre from the texture's centre. 0 when
// the pixels cannot be had: the shapes on that texture are then not drawn.
static uint32_t DokuYap(App* app, int boyut, AlfaFn alfa) {
    const size_t bayt = (size_t)boyut * boyut * 4;
    uint8_t* piksel = static_cast<uint8_t*>(malloc(bayt));
    if (!piksel) {
        KST_Log(KST_LOG_WARNING, "Masa: çizim dokusu yapılamadı: bellek yetersiz");
        return 0;
    }
    memset(piksel, 255, bayt);
    float merkez = boyut * 0.5f;
    for (int j = 0; j < boyut; j++) {
        for (int i = 0; i < boyut; i++) {
            float d = std::hypot(i + 0.5f - merkez, j + 0.5f - merkez);
            piksel[((size_t)j * boyut + i) * 4 + 3] = (uint8_t)std::lround(alfa(d) * 255.0f);
        }
    }
    const uint32_t doku = Texture_Create(app, boyut, boyut, piksel, 0);
    free(piksel);
    return doku;
}

void Ciz_Kur(App* app) {
    int w = 0, h = 0;
    if (g_daire && Texture_Size(app, g_daire, &w, &h)) return;
    g_daire = DokuYap(app, 64, KucukDaire);
    g_daire_buyuk = DokuYap(app, 256, BuyukDaire);
    g_halka = DokuYap(app, 64, Halka);
    g_parilti = DokuYap(app, 64, Parilti);
}

// The ids name textures of one context's asset database; a later context may
// hand out the same ids for other textures, at the same address even.
void Ciz_Birak(App*) { g_daire = g_daire_buyuk = g_halka = g_parilti = 0; }

uint32_t Ciz_DaireDokusu(void) { return g_daire; }
uint32_t Ciz_BuyukDaireDokusu(void) { return g_daire_buyuk; }
uint32_t Ciz_HalkaDokusu(void) { return g_halka; }
uint32_t Ciz_PariltiDokusu(void) { return g_parilti; }
