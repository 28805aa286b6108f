// Arrival targets and the trail: the reachable squares pop up as pulsing
// targets with step badges over a dimmed board; the picked one gets an
// animated trail from the figure along its exact path.
#include "game/table/arrivals/varis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/board/yerlesim.h"
#include "game/table/board_draw/boyali.h"
#include "game/table/figures/figur.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/world/dunya.h"

// IZ_AZAMI caps the trail's points and IZ_AZAMI_NOKTA caps the crawling dots drawn per frame. Each
// path step adds at most ten points (nine curve samples plus the square), plus one start point.
enum { IZ_AZAMI = 512, IZ_AZAMI_NOKTA = 256 };

// The trail, rebuilt from scratch whenever one is drawn.
static struct {
    float p[IZ_AZAMI][2];
    // Running arc length from the first point, so uzunluk[0] is 0 and the last entry is the whole
    // trail's length; iz_noktasi searches it to place things by distance.
    float uzunluk[IZ_AZAMI];
    int32_t sayi;
    // Entries past the path's length, or after a failed build, stay 0.
    int32_t adim[KURAL_VARIS_YOL];  // point where each path entry's square is reached
} g_iz;

static const float BEYAZ[4] = {1, 1, 1, 1};
static const float KARARTMA[4] = {0.03f, 0.03f, 0.04f, 1};

// Without an app clock this returns 0, so every animation freezes at phase zero.
static float calisma_sn(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }

static void iz_ekle(float x, float y) {
    // Points past the cap are dropped silently, so the trail ends early instead of overflowing.
    if (g_iz.sayi >= IZ_AZAMI) return;
    int n = g_iz.sayi;
    g_iz.p[n][0] = x;
    g_iz.p[n][1] = y;
    // Example: points (0,0) then (3,4) give lengths 0 then 5.
    g_iz.uzunluk[n] = n == 0 ? 0 : g_iz.uzunluk[n - 1] + std::hypot(x - g_iz.p[n - 1][0], y - g_iz.p[n - 1][1]);
    g_iz.sayi++;
}

// A path of 1 to 24 squares; anything else is a broken record and shows nothing.
static int yol_uzunlugu(const KuralVaris* v) {
    return v->yol_uzunlugu >= 1 && v->yol_uzunlugu <= KURAL_VARIS_YOL ? v->yol_uzunlugu : 0;
}

// The trail starts at the given point, not necessarily the start square's centre. If any path
// square has no layout, the trail is emptied (sayi 0) and every later draw of it does nothing.
void iz_kur(const KuralDurum* gorus, const KuralVaris* varis, float bas_x, float bas_y) {
    g_iz.sayi = 0;
    for (int32_t& a : g_iz.adim) a = 0;
    iz_ekle(bas_x, bas_y);
    // The first curve is sampled from the start square even when the trail begins at the figure.
    int onceki = varis->baslangic, n = yol_uzunlugu(varis);
    for (int i = 0; i < n; i++) {
        int p = varis->yol[i];
        const YerKare* r = Yerlesim_Kare(gorus, p);
        if (!r) {
            g_iz.sayi = 0;
            return;
        }
        // A step along a wild strip follows its curve; a plain link adds nothing between.
        for (int k = 1; k <= 9; k++) {
            float x, y;
            // Samples at 0.1 to 0.9 of the strip; the first failed sample ends the curve and the
            // step runs straight to the square.
            if (!Yerlesim_SeritNoktasi(gorus, onceki, p, float(k) / 10.0f, &x, &y)) break;
            iz_ekle(x, y);
        }
        iz_ekle(r->x, r->y);
        g_iz.adim[i] = g_iz.sayi - 1;
        onceki = p;
    }
}

// Returns the point at a given arc length by linear interpolation, or 0 without touching x and y
// when the trail is empty. parca is a segment cursor that only moves forward, so a caller stepping
// through rising lengths with one cursor pays once for the search.
int iz_noktasi(float uzunluk, int32_t* parca, float* x, float* y) {
    int n = g_iz.sayi;
    if (n <= 0) return 0;
    if (n == 1) {
        *x = g_iz.p[0][0];
        *y = g_iz.p[0][1];
        return 1;
    }
    // Lengths past the end land on the last segment with t clamped to 1, that is the last point;
    // lengths below the cursor's segment clamp to its start. Example: lengths 0, 5, 15 and s 10
    // move k to 1, t = (10-5)/10 = 0.5.
    int k = std::clamp(*parca, 0, n - 2);
    while (k < n - 2 && g_iz.uzunluk[k + 1] < uzunluk) k++;
    *parca = k;
    float a = g_iz.uzunluk[k], b = g_iz.uzunluk[k + 1];
    // The 1e-6 floor keeps a zero-length segment from repeated points from dividing by zero.
    float t = std::clamp((uzunluk - a) / std::max(b - a, 1e-6f), 0.0f, 1.0f);
    *x = g_iz.p[k][0] + (g_iz.p[k + 1][0] - g_iz.p[k][0]) * t;
    *y = g_iz.p[k][1] + (g_iz.p[k + 1][1] - g_iz.p[k][1]) * t;
    return 1;
}

int32_t Iz_NoktaSayisi(void) { return g_iz.sayi; }
float Iz_Uzunluk(void) { return g_iz.sayi > 0 ? g_iz.uzunluk[g_iz.sayi - 1] : 0.0f; }
// Out-of-range steps give -1 rather than reading outside the table.
int32_t Iz_AdimNoktasi(int32_t adim) { return adim >= 0 && adim < KURAL_VARIS_YOL ? g_iz.adim[adim] : -1; }

void iz_ciz(const Cizim* c, float bas_uzunluk, float pay, const float renk[4], float zaman, bool kuyruklu) {
    if (g_iz.sayi < 2) return;
    float S = bas_uzunluk + pay, E = Iz_Uzunluk();
    // Less than 10 units of trail beyond the start offset draws nothing.
    if (E - S < 10) return;
    float iz_renk[4], tmp[4], x, y;
    Renk_Karisim(iz_renk, renk, BEYAZ, 0.45f);

    int32_t parca = 0;
    for (float s = S; s < E; s += 22) {
        // Glows every 22 units fade in from 0.35 over the first 60 units and fade out over the
        // last 20; at s = S, alpha is 0.35.
        float a = std::min({(E - s) / 40 + 0.5f, (s - S) / 60 + 0.35f, 1.0f});
        iz_noktasi(s, &parca, &x, &y);
        Ciz_Parilti(c, x, y, 26, 26, Renk_Saydam(tmp, renk, 0.3f * a), 13);
    }

    // The dots crawl along at 52 units a second.
    float faz = std::fmod(52.0f * zaman, 20.0f);
    if (faz < 0) faz += 20;
    float noktalar[IZ_AZAMI_NOKTA][2];
    int sayi = 0;
    parca = 0;
    // The first dot is the smallest s at or after S that is faz plus a multiple of 20. Example: S
    // 47, faz 5 gives 5 + 20*ceil(42/20) = 65. Dots stop 12 units short of the end.
    for (float s = faz + 20.0f * std::ceil((S - faz) / 20.0f); s < E - 12 && sayi < IZ_AZAMI_NOKTA; s += 20) {
        iz_noktasi(s, &parca, &noktalar[sayi][0], &noktalar[sayi][1]);
        sayi++;
    }
    if (sayi > 0) Resim_Noktalar(c, &noktalar[0][0], sayi, 5.5f, iz_renk, 13);

    if (!kuyruklu) return;
    // The comet head repeats every 1.15 s, moving from S to E on a cubic ease-out; solma stays 1
    // until two thirds through, then fades to 0.
    float u = std::fmod(zaman, 1.15f) / 1.15f;
    if (u < 0) u += 1;
    float bas = S + (E - S) * (1 - (1 - u) * (1 - u) * (1 - u)), solma = std::min(3 * (1 - u), 1.0f);
    parca = 0;
    const float r0 = 5.5f * 1.5f;
    for (int i = 0; i < 6; i++) {
        float l = bas - 9.0f * float(i);
        if (l < S) break;
        // Each tail circle is behind the previous one, so the forward-only cursor cannot be
        // shared; each lookup starts from segment 0.
        int32_t p = 0;
        iz_noktasi(l, &p, &x, &y);
        float r = 5.5f * (1.5f - 0.17f * float(i)), a = (1 - 0.14f * float(i)) * solma;
        if (i == 0) {
            Ciz_Parilti(c, x, y, 4.5f * r0, 4.5f * r0, Renk_Saydam(tmp, iz_renk, 0.55f * solma), 13);
            Ciz_Daire(c, x, y, r, r, Renk_Saydam(tmp, BEYAZ, a), 13);
        } else {
            Ciz_Daire(c, x, y, r, r, Renk_Saydam(tmp, iz_renk, a), 13);
        }
    }
}

void hedef_ciz(const Cizim* c, const KuralDurum* gorus, int32_t kare, const float renk[4], float olcek,
               float saydamlik, float faz, bool boyali, bool secili) {
    const YerKare* r = Yerlesim_Kare(gorus, kare);
    if (!r) return;
    // olcek is capped at 1 so the pop-in overshoot grows the target without brightening it.
    float l = saydamlik * std::min(olcek, 1.0f);
    if (l <= 0.01f) return;
    float m = 0.5f + 0.5f * std::sin(4 * faz), tmp[4];
    float isik_a, cerceve_a, pay, isik_r, uzun = std::max(r->w, r->h);
    if (secili) {
        isik_a = 0.55f * l;
        cerceve_a = l;
        pay = (8 + 3 * m) * olcek;
        isik_r = 1.05f * olcek * uzun;
    } else {
        isik_a = 0.32f * l;
        cerceve_a = (0.7f + 0.25f * m) * l;
        pay = (5 + 3 * m) * olcek;
        isik_r = 0.85f * olcek * uzun;
    }
    Ciz_Parilti(c, r->x, r->y, isik_r, isik_r, Renk_Saydam(tmp, renk, isik_a), 10);
    // One frame renderer is chosen: the world view first, then the painted board, then a plain
    // rounded frame.
    if (Dunya_Etkin()) {
        const float dortgen[4] = {r->x, r->y, r->w, r->h};
        Dunya_Hedef(c, dortgen, Dunya_PlakaR(gorus, kare), renk, pay, cerceve_a);
    } else if (boyali) {
        Boyali_Hedef(c, r->x, r->y, r->w, r->h, renk, pay, cerceve_a);
    } else {
        Ciz_Cerceve(c, r->x - r->w / 2 - pay, r->y - r->h / 2 - pay, r->w + 2 * pay, r->h + 2 * pay, 4,
                    Renk_Saydam(tmp, renk, cerceve_a), 13);
    }
    if (!secili) return;
    // Two rings grow out of the picked target every 1.25 s.
    float acik[4];
    Renk_Karisim(acik, renk, BEYAZ, 0.35f);
    for (int i = 0; i < 2; i++) {
        // The two rings run half a cycle apart; each grows from 0.22 to 0.62 of the square's short
        // side and fades to nothing by the cycle's end.
        float q = std::fmod(faz / 1.25f + 0.5f * float(i), 1.0f);
        if (q < 0) q += 1;
        float ters = 1 - q, rr = std::min(r->w, r->h) * (0.22f + 0.4f * (1 - ters * ters * ters));
        Ciz_Halka(c, r->x, r->y, rr, rr, Renk_Saydam(tmp, acik, 0.85f * l * (1 - q)), 13);
    }
}

// Steps through the arrivals one by one for tikla: none before 0.9 s of varis_yas, then a new
// index every 0.85 s. Example: varis_yas 2.8 gives k = int(1.9/0.85) = 2. Past the last arrival it
// stays on n-1 and sets bitti.
int32_t Varis_Gosterim(const MasaDurumu* masa, bool* bitti) {
    if (bitti) *bitti = false;
    int n = masa->varis_sayisi;
    if (!masa->tikla || n <= 0 || masa->yuruyor || masa->varis_yas < 0.9f) return -1;
    int k = int((masa->varis_yas - 0.9f) / 0.85f);
    if (bitti) *bitti = k >= n;
    return std::min(k, n - 1);
}

static bool figur_var(int koltuk) { return koltuk >= 0 && koltuk < MASA_KOLTUK; }

// The walk in progress: the destination and the part of the trail still ahead of the figure.
static void yuruyus_ciz(const Cizim* c, MasaDurumu* masa, bool boyali) {
    const KuralDurum* g = &masa->gorus;
    const KuralVaris* v = &masa->yuruyus;
    const YerKare* bas = Yerlesim_Kare(g, v->baslangic);
    int n = yol_uzunlugu(v);
    if (!bas || n <= 0 || !figur_var(v->oyuncu)) return;
    iz_kur(g, v, bas->x, bas->y);
    const Figur* f = &masa->figurler[v->oyuncu];
    if (f->yol_sayisi <= 0) return;
    int j = -1;
    // j is the index of the next path square: 0 while on the start square, i+1 while on yol[i].
    if (f->yer.kare == v->baslangic) {
        j = 0;
    } else {
        for (int i = 0; i < n; i++)
            if (v->yol[i] == f->yer.kare) {
                j = i + 1;
                break;
            }
    }
    // Another seat's walk, or a figure off the announced path: nothing to show.
    if (j < 0 || j >= n || v->yol[j] != f->yol[0].kare) return;
    // oa and ob are the trail points bounding the current step; konum is placed between their
    // lengths by the fraction from Tahta_AdimPayi.
    int32_t oa = j == 0 ? 0 : g_iz.adim[j - 1], ob = g_iz.adim[j];
    // The clamp keeps the index inside the table even when the build emptied the trail; iz_ciz
    // then draws nothing.
    float d = g_iz.uzunluk[std::clamp(oa, 0, std::max(g_iz.sayi - 1, 0))];
    float e = g_iz.uzunluk[std::clamp(ob, 0, std::max(g_iz.sayi - 1, 0))];
    float konum = d + (e - d) * Tahta_AdimPayi(f);
    float renk[4], T = calisma_sn(c);
    Renk_Oyuncu(renk, v->oyuncu);
    hedef_ciz(c, g, v->yol[n - 1], renk, 1, 1, T, boyali, true);
    // The trail starts 0.42 figure heights ahead of konum so it does not run under the figure.
    iz_ciz(c, konum, 0.42f * Tahta_FigurBoyu(masa), renk, T, false);
}

void Varis_Ciz(Cizim* c, MasaDurumu* masa) {
    // Reset each frame; a hovered target takes priority over the tikla sequence below.
    masa->varis_secili = -1;
    bool boyali = Resim_Boyali() != 0;
    if (masa->yuruyor) {
        yuruyus_ciz(c, masa, boyali);
        return;
    }
    const KuralDurum* g = &masa->gorus;
    int n = std::clamp(masa->varis_sayisi, 0, MASA_VARIS);
    for (int k = 0; k < n; k++) {
        const KuralVaris* v = &masa->varislar[k];
        int uz = yol_uzunlugu(v);
        const YerKare* r = uz > 0 ? Yerlesim_Kare(g, v->yol[uz - 1]) : nullptr;
        if (r && Ciz_Ustunde(c, r->x - r->w / 2, r->y - r->h / 2, r->w, r->h)) masa->varis_secili = k;
    }
    bool fareyle = masa->varis_secili >= 0;
    if (!fareyle && masa->tikla) masa->varis_secili = Varis_Gosterim(masa, nullptr);
    if (n == 0) return;

    float tmp[4];
    // The board dims over the first 0.32 s of varis_yas.
    float karart = std::clamp(masa->varis_yas / 0.32f, 0.0f, 1.0f);
    if (karart > 0) {
        // The last arrival's start square is left undimmed, as are all target squares.
        int son_bas = masa->varislar[n - 1].baslangic;
        int kareler = std::min(Kural_KareSayisi(g), KURAL_AZAMI_KARE);
        Renk_Saydam(tmp, KARARTMA, 0.62f * karart);
        for (int i = 0; i < kareler; i++) {
            if (i == son_bas) continue;
            bool hedef = false;
            for (int k = 0; k < n && !hedef; k++) {
                int uz = yol_uzunlugu(&masa->varislar[k]);
                hedef = uz > 0 && masa->varislar[k].yol[uz - 1] == i;
            }
            const YerKare* r = Yerlesim_Kare(g, i);
            if (hedef || !r || !Ciz_Gorunur(c, r->x - r->w / 2, r->y - r->h / 2, r->w, r->h)) continue;
            Resim_YuvarlakKutu(c, r->x - r->w / 2, r->y - r->h / 2, r->w, r->h, 10, tmp, 15);
        }
    }

    float T = calisma_sn(c);
    for (int k = 0; k < n; k++) {
        const KuralVaris* v = &masa->varislar[k];
        int uz = yol_uzunlugu(v);
        const YerKare* r = uz > 0 ? Yerlesim_Kare(g, v->yol[uz - 1]) : nullptr;
        if (!r) continue;
        float renk[4];
        Renk_Oyuncu(renk, v->oyuncu);
        // Each target's appearance is delayed 0.05 s per path square, so longer walks pop up
        // later. Example: a 4-square path reaches full size at varis_yas 0.52.
        float u = (masa->varis_yas - 0.05f * float(uz)) / 0.32f;
        float gk = std::clamp(u, 0.0f, 1.0f);
        if (gk > 0.01f) {
            float m = 0.15f * std::min(r->w, r->h), x = r->x + r->w / 2 - 0.55f * m, y = r->y - r->h / 2 + 0.55f * m;
            Ciz_Daire(c, x, y, m + 2.5f, m + 2.5f, Renk_Saydam(tmp, KARARTMA, 0.9f * gk), 17);
            Ciz_Daire(c, x, y, m, m, Renk_Saydam(tmp, renk, gk), 17);
            char yazi[16];
            snprintf(yazi, sizeof yazi, "%d", v->adim);
            Ciz_Yazi(c, 1, yazi, x, y, 1.45f * m, Renk_Saydam(tmp, BEYAZ, gk), CIZ_ORTAYA, 0, 18);
        }
        // An overshooting ease-out: the target pops past full size and settles.
        float olcek = 0;
        if (u >= 0) {
            // With w = u-1, u = 0 gives scale 0 and u = 1 gives 1, peaking above 1 between; while
            // u is negative the scale stays 0 and hedef_ciz draws nothing.
            float w = std::min(u, 1.0f) - 1;
            olcek = 1 + 2.70158f * w * w * w + 1.70158f * w * w;
        }
        float a = (masa->varis_secili < 0 || masa->varis_secili == k) ? 1.0f : 0.45f;
        // Offsetting the phase by 0.9 per target keeps the pulses out of step.
        hedef_ciz(c, g, v->yol[uz - 1], renk, olcek, a, T + 0.9f * float(k), boyali, k == masa->varis_secili);
    }

    if (masa->varis_secili >= 0) {
        const KuralVaris* v = &masa->varislar[masa->varis_secili];
        if (figur_var(v->oyuncu)) {
            const Figur* f = &masa->figurler[v->oyuncu];
            float boy = Tahta_FigurBoyu(masa), renk[4];
            Renk_Oyuncu(renk, v->oyuncu);
            // The trail begins at the figure's mid-height, half its height above its position.
            iz_kur(g, v, f->x, f->y - boy / 2);
            iz_ciz(c, 0, 0.42f * boy, renk, T, true);
        }
    }
    // The hint appears only for a hovered target, not for one picked by the tikla sequence.
    if (fareyle && c->ipucu) {
        char ipucu[CIZ_IPUCU_BOYU];
        snprintf(ipucu, sizeof ipucu, "Tıkla: buraya yürü. %s", c->ipucu);
        Metin_Kes(ipucu);
        Ciz_Ipucu(c, ipucu);
    }
}
