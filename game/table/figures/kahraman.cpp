// The hero drawn from its pixel-art sheet: glow, shadow, pedestal and the
// sheet cell of its facing and walk frame, sheet pixels on whole screen pixels.
#include "game/table/figures/kahraman.h"

#include <cmath>
#include <cstring>

#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"

// Sheet name of each hero.
static const char* const SAYFA_ADI[2] = {"nisanci", "dev"};

// Pixel metrics of a sheet: where the feet, the centre and the top of the
// figure lie in a cell, and the row where the upper body starts.
struct KahramanSayfasi {
    const char* ad;
    int ayak, orta, tepe, bel;
};
static const KahramanSayfasi KAHRAMAN_SAYFALAR[4] = {
    {"nisanci", 48, 28, 7, 24},
    {"dev", 48, 28, 8, 25},
    {"demirci", 49, 28, 6, 24},
    {"avci", 50, 28, 4, 23},
};

// Row of each facing 0..7 (-1 diagonal) and the row-4 column of each diagonal.
static const int ANA[8] = {0, -1, 1, -1, 2, -1, 3, -1};
static const int CAPRAZ[8] = {-1, 0, -1, 2, -1, 3, -1, 1};

static const float SOLUK_TON[4] = {0.4f, 0.4f, 0.42f, 1.0f};
static const float BEYAZ_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float GOLGE[4] = {0.03f, 0.03f, 0.04f, 1.0f};

enum { YURUME_KARESI = 6, DURUS_SUTUNU = 6, CAPRAZ_SATIRI = 4 };

static const KahramanSayfasi* sayfasi(int kahraman) {
    if (kahraman < 0 || kahraman > 1) return nullptr;
    for (const KahramanSayfasi& s : KAHRAMAN_SAYFALAR)
        if (strcmp(s.ad, SAYFA_ADI[kahraman]) == 0) return &s;
    return nullptr;
}

int Kahraman_KareSayisi(void) { return YURUME_KARESI; }

void Kahraman_Hucresi(int yon, int kare, int* sutun, int* satir) {
    yon = ((yon % 8) + 8) % 8;
    if (ANA[yon] < 0) {
        *satir = CAPRAZ_SATIRI;
        *sutun = CAPRAZ[yon];
        return;
    }
    *satir = ANA[yon];
    *sutun = kare < 0 ? DURUS_SUTUNU : kare % YURUME_KARESI;
}

int Kahraman_SayfaUygun(int sayfa) {
    int en, boy;
    return Resim_Boyu(sayfa, &en, &boy) && en == KAHRAMAN_SAYFA_EN && boy == KAHRAMAN_SAYFA_BOY;
}

// Board units per sheet pixel, rounded so a sheet pixel covers whole screen
// pixels when the scale is known; `ekran` gets the screen pixels per sheet pixel.
static float piksel(float g, float olcek, float* ekran) {
    float p = 2 * g / 76.0f;
    if (olcek > 0.0f) {
        float P = fmaxf(roundf(p * olcek), 1.0f);
        if (ekran) *ekran = P;
        return P / olcek;
    }
    if (ekran) *ekran = 0.0f;
    return p;
}

float Kahraman_Tepesi(int kahraman, float g, float olcek) {
    const KahramanSayfasi* s = sayfasi(kahraman);
    if (!s || !(g > 0.0f)) return g;
    return float(s->ayak - s->tepe) * piksel(g, olcek, nullptr) + g / 2;
}

int Kahraman_Ciz(const Cizim* c, int sayfa, int kahraman, int yon, int kare, int nefes, float x, float y, float g,
                 const float renk[4], float dusuk, float parilti, float ziplama, float sekme, float vurus,
                 int32_t katman) {
    const KahramanSayfasi* sf = sayfasi(kahraman);
    if (!c || !sf || !Kahraman_SayfaUygun(sayfa) || !(c->olcek > 0.0f) || !(g > 0.0f)) return 0;
    float h = g / 2, P, p = piksel(g, c->olcek, &P);
    float hop = ziplama > 0.0f ? ziplama : 0.0f;
    float kalkis = fminf(hop / g, 0.6f);
    float ton[4], r[4];
    Renk_Karisim(ton, renk, SOLUK_TON, 0.75f * dusuk);

    if (parilti > 0.0f) Ciz_Parilti(c, x, y - h, g, g, Renk_Saydam(r, ton, 0.6f * parilti), 15);

    float k = 0.12f * h + 0.5f * hop, j = 17 * 1.12f * p, genis = 1 + 0.25f * kalkis;
    Resim_YumusakElips(c, x + 0.6f * k, y - h + 3 * p + 0.3f * k, genis * j, 0.42f * genis * j,
                       Renk_Saydam(r, GOLGE, 0.55f * (1 - kalkis)), 16);
    Resim_Kaide(c, x, y - h - hop, P, Renk_Karisim(r, ton, BEYAZ_, 0.06f + 0.18f * parilti), katman);

    int sutun, satir;
    Kahraman_Hucresi(yon, kare, &sutun, &satir);
    float acik = 1 - 0.45f * dusuk;
    float kirmizi = vurus < 0.0f ? 0.0f : vurus > 1.0f ? 1.0f : vurus;
    float m = (1 - 0.62f * kirmizi) * acik;
    const float boya[4] = {acik, m, m, 1.0f};  // hits flash red, a down hero is darker

    float sol = x - float(sf->orta) * p, ust = y - h - hop - float(sf->ayak) * p;
    float hx = float(sutun * KAHRAMAN_HUCRE), hy = float(satir * KAHRAMAN_HUCRE);
    int bel = sf->bel;
    if (bel >= 1 && bel <= KAHRAMAN_HUCRE - 1 && (sekme > 0.06f || nefes)) {
        // The upper body sinks a pixel or two while breathing or landing.
        float inis = sekme > 0.16f ? 2.0f : 1.0f;
        Resim_Piksel(c, sayfa, hx, hy + float(bel), KAHRAMAN_HUCRE, float(KAHRAMAN_HUCRE - bel), sol,
                     ust + float(bel) * p, P, boya, katman + 1);
        Resim_Piksel(c, sayfa, hx, hy, KAHRAMAN_HUCRE, float(bel), sol, ust + inis * p, P, boya, katman + 2);
    } else {
        Resim_Piksel(c, sayfa, hx, hy, KAHRAMAN_HUCRE, KAHRAMAN_HUCRE, sol, ust, P, boya, katman + 1);
    }
    return 1;
}
