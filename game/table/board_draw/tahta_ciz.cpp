// The board of the running match: the plain look drawn from coloured shapes,
// or the painted look's ground and roads, then every square with its name,
// trap marks, hover frame and tip, then the arrival targets.
#include "game/table/board_draw/tahta_ciz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/rules/kural.h"
#include "game/rules/kural_metin.h"
#include "game/table/arrivals/varis.h"
#include "game/table/board/yerlesim.h"
#include "game/table/board_draw/boyali.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "game/table/world/dunya.h"
#include "render/render.h"

static const float ZEMIN_KENAR[4] = {0.16f, 0.17f, 0.205f, 1.0f};
static const float ZEMIN_YABAN[4] = {0.085f, 0.1f, 0.07f, 1.0f};
static const float ZEMIN_MERKEZ[4] = {0.23f, 0.19f, 0.11f, 1.0f};
static const float ALT_YOL[4] = {0.125f, 0.135f, 0.175f, 1.0f};
static const float UST_YOL[4] = {0.17f, 0.1f, 0.12f, 1.0f};
static const float YOL_RENK[4] = {0.62f, 0.58f, 0.5f, 1.0f};
static const float KAPI_YOLU[4] = {0.7f, 0.72f, 0.8f, 1.0f};
static const float SISLI_YUZ[4] = {0.13f, 0.14f, 0.17f, 1.0f};
static const float MERKEZ_YUZ[4] = {0.3f, 0.25f, 0.14f, 1.0f};

// Floor value that marks the centre square.
enum { KAT_MERKEZ = 3 };

void yuvarlak_kutu(const Cizim* c, float yari_en, float yari_boy, float yaricap, const float renk[4],
                   int32_t katman) {
    // The radius is clamped to 0..the smaller half extent. The shape is built from a tall middle
    // rectangle, two side strips and four corner discs, centred on the origin.
    float r = std::max(0.0f, std::min(yaricap, std::min(yari_en, yari_boy)));
    float ix = yari_en - r, iy = yari_boy - r;
    Ciz_Dortgen(c, -ix, -yari_boy, 2 * ix, 2 * yari_boy, renk, katman);
    Ciz_Dortgen(c, -yari_en, -iy, r, 2 * iy, renk, katman);
    Ciz_Dortgen(c, ix, -iy, r, 2 * iy, renk, katman);
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2) Ciz_Daire(c, float(sx) * ix, float(sy) * iy, r, r, renk, katman);
}

// The roads from a square to its next and branch squares, on the upper or
// lower floor's colour.
static void yollar_ciz(const Cizim* c, const KuralDurum* g, const KuralTahtaKaresi* tk, const YerKare* r) {
    const int32_t baglar[2] = {tk->sonraki, tk->dal};
    for (int32_t b : baglar) {
        const KuralTahtaKaresi* tb = Kural_TahtaKare(g, b);
        const YerKare* rb = Yerlesim_Kare(g, b);
        if (!tb || !rb) continue;
        // A road takes the upper colour and layer 5 when either end is on floor 2 or above,
        // otherwise the lower colour on layer 4. Its width is the narrower square's width plus 36.
        bool ust = std::max(tk->kat, tb->kat) >= 2;
        Ciz_Cizgi(c, r->x, r->y, rb->x, rb->y, std::min(r->w, rb->w) + 36, ust ? UST_YOL : ALT_YOL, ust ? 5 : 4);
    }
}

static void duz_zemin(const Cizim* c, const KuralDurum* g) {
    const YerOlcu* o = Yerlesim_Olcu(g);
    // The plate and its rim are drawn only when measures exist, but squares are still walked.
    if (o) {
        yuvarlak_kutu(c, o->plaka_x + 6, o->plaka_y + 6, 40, ZEMIN_KENAR, 2);
        yuvarlak_kutu(c, o->plaka_x, o->plaka_y, 34, RENK_TAHTA, 3);
    }
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const KuralTahtaKaresi* tk = Kural_TahtaKare(g, i);
        const YerKare* r = Yerlesim_Kare(g, i);
        if (!tk || !r) continue;
        float disk = 0.5f * std::max(r->w, r->h) + 30;
        // Off-ring ground squares get a dark wild disc on layer 1, while ring ground squares get
        // none. Floors 1 and 2 get a disc and roads, and the centre and any other floor get roads
        // only.
        switch (tk->kat) {
            case 0:
                if (!Yerlesim_Halkada(g, i)) Ciz_Daire(c, r->x, r->y, disk, disk, ZEMIN_YABAN, 1);
                break;
            case 1:
            case 2:
                Ciz_Daire(c, r->x, r->y, disk, disk, tk->kat == 1 ? ALT_YOL : UST_YOL, tk->kat == 1 ? 4 : 5);
                yollar_ciz(c, g, tk, r);
                break;
            default:
                yollar_ciz(c, g, tk, r);
                break;
        }
    }
    if (const YerKare* m = Yerlesim_Kare(g, Kural_MerkezKaresi(g))) {
        float r = 0.5f * m->w + 42;
        Ciz_Daire(c, m->x, m->y, r, r, ZEMIN_MERKEZ, 6);
        float renk[4];
        Ciz_Parilti(c, m->x, m->y, 2.4f * r, 2.4f * r, Renk_Saydam(renk, RENK_ALTIN, 0.16f), 6);
    }
    int32_t sayi = 0;
    const float* p = Yerlesim_YolNoktalari(g, 0, &sayi);
    if (p && sayi > 0) Resim_Noktalar(c, p, sayi, 3.6f, YOL_RENK, 7);
    p = Yerlesim_YolNoktalari(g, 1, &sayi);
    if (p && sayi > 0) Resim_Noktalar(c, p, sayi, 4.14f, KAPI_YOLU, 7);
}

float Tahta_YaziGucu(const MasaDurumu* masa) {
    // The name fade comes from the camera's second zoom step. The fade starts at scale d and is
    // full at d + e. For example, orta = 0.5 gives f = 0.49, d = 0.3136 and e = 0.1764, so scale
    // 0.4 gives 0.49.
    float orta = masa->kamera_kademeleri[1], d, e;
    if (orta > 0) {
        float f = std::min(0.98f * orta, 0.55f);
        d = std::min(0.64f * f, 0.35f);
        e = f - d;
    } else {
        // The same values orta = 0.55 would give (f = 0.539).
        d = 0.34496f;
        e = 0.19404f;
    }
    // A span that is not positive, NaN included, becomes a hard switch at d.
    if (!(e > 0)) return masa->kamera_olcek >= d ? 1.0f : 0.0f;
    return std::clamp((masa->kamera_olcek - d) / e, 0.0f, 1.0f);
}

void Tahta_Ciz(Cizim* c, MasaDurumu* masa) {
    const KuralDurum* g = &masa->gorus;
    // Called first each frame, before the world is asked whether it is active.
    Dunya_KareBasi();
    bool boyali = Resim_Boyali() != 0;
    // A world that could not be built falls back to the painted board in this same frame.
    if (Dunya_Acik(masa)) Dunya_Zemin(c, masa);
    // Read after Dunya_Zemin so a world that just failed counts as inactive in this frame.
    bool dunya = Dunya_Etkin() != 0;
    if (dunya) {
        // The world's picture already holds the ground, roads and plates.
    } else if (boyali) {
        Boyali_Zemin(c, masa);
        Boyali_Yollar(c, masa);
    } else {
        duz_zemin(c, g);
    }
    float guc = Tahta_YaziGucu(masa);
    int n = Kural_KareSayisi(g);
    // Squares are drawn after the ground, and arrival targets after all squares, so they sit on
    // top. The vignette comes last, only for the painted board and the world.
    for (int i = 0; i < n; i++) kare_ciz(c, masa, i, guc, boyali, dunya);
    Varis_Ciz(c, masa);
    if ((boyali || dunya) && c->app)
        Resim_KenarGolgesi(c->app, float(Screen_Width(c->app)), float(Screen_Height(c->app)), 0.55f, 58);
}

// The square's name as the board shows it: "?" while unopened, the gate's
// letter after a gate's name.
static void kare_adi(const KuralTahtaKaresi* tk, int tur, char* out, size_t boyut) {
    if (tur == KURAL_KARE_SISLI)
        snprintf(out, boyut, "?");
    else if (tur == KURAL_KARE_KAPI && tk->kol >= 0)
        snprintf(out, boyut, "%s %c", Kural_KareAdi(tur), 'A' + tk->kol);
    else
        snprintf(out, boyut, "%s", Kural_KareAdi(tur));
    Metin_Kes(out);
}

static void duz_kare(const Cizim* c, const KuralDurum* g, int i, const KuralTahtaKaresi* tk, const YerKare* r,
                     int tur, const char* ad, float yazi_gucu, bool ustunde) {
    float sol = r->x - r->w / 2, ust = r->y - r->h / 2;
    // The kind's band runs along the top, 7.5% of the shorter side.
    float s = std::min(r->w, r->h), bant = 0.075f * s;
    bool merkez = tk->kat == KAT_MERKEZ;
    float renk[4], tmp[4];
    Renk_Kare(renk, tur);

    const float* yuz = RENK_KARE;
    float koyu[4];
    if (merkez)
        yuz = MERKEZ_YUZ;
    else if (tur == KURAL_KARE_SISLI)
        yuz = SISLI_YUZ;
    else if (tur == KURAL_KARE_BOS)
        yuz = Renk_Koyu(koyu, RENK_KARE, 0.82f);
    Ciz_Dortgen(c, sol, ust, r->w, r->h, yuz, 10);
    float a = merkez ? 0.9f : 0.32f, kalin = merkez ? 3.0f : 1.5f;

    if (tur != KURAL_KARE_SISLI && tur != KURAL_KARE_BOS) {
        Ciz_Cerceve(c, sol, ust, r->w, r->h, kalin, Renk_Saydam(tmp, renk, a), 11);
        if (!merkez) Ciz_Dortgen(c, sol, ust, r->w, bant, renk, 11);
        if (yazi_gucu > 0.01f) {
            // Squares 100 wide or less get size 11. Wider ones get 16 for the centre or kind 0,
            // and 13 otherwise.
            float boyut = r->w <= 100 ? 11.0f : (merkez || tur == 0) ? 16.0f : 13.0f;
            Ciz_YaziUstten(c, 1, ad, r->x, ust + bant + 4, boyut, Renk_Saydam(tmp, RENK_YAZI, yazi_gucu),
                           CIZ_ORTAYA, r->w - 8, 14);
        }
    } else {
        Ciz_Cerceve(c, sol, ust, r->w, r->h, kalin, Renk_Saydam(tmp, RENK_SOLUK, a), 11);
        if (tur == KURAL_KARE_BOS) Ciz_Daire(c, r->x, r->y, 5, 5, Renk_Saydam(tmp, RENK_SOLUK, 0.5f), 11);
        else if (yazi_gucu > 0.01f)
            Ciz_Yazi(c, 1, "?", r->x, r->y, 0.34f * s, Renk_Saydam(tmp, RENK_SOLUK, yazi_gucu), CIZ_ORTAYA, 0, 14);
    }

    // Every trap on the square draws its box at the same place: the later one on top.
    for (int t = 0; t < g->tuzak_sayisi && t < KURAL_AZAMI_TUZAK; t++) {
        if (g->tuzak[t].konum.kare != i) continue;
        // The trap box is 16% of the side, tucked in the top-right corner just under the band.
        float k = 0.16f * s, bx = sol + r->w - k - 4, by = ust + bant + 4;
        Renk_Oyuncu(tmp, g->tuzak[t].sahip);
        tmp[3] = 0.9f;
        Ciz_Dortgen(c, bx, by, k, k, tmp, 12);
        Ciz_Yazi(c, 1, "T", bx + k / 2, by + k / 2, 0.8f * k, RENK_KOYU, CIZ_ORTAYA, 0, 14);
    }

    if (ustunde) {
        // The hover frame sits 2 units outside the square, in the kind's colour, or in the text
        // colour for fogged and empty squares.
        const float* h = (tur == KURAL_KARE_SISLI || tur == KURAL_KARE_BOS) ? RENK_YAZI : renk;
        Ciz_Cerceve(c, sol - 2, ust - 2, r->w + 4, r->h + 4, 2.5f, Renk_Saydam(tmp, h, 0.95f), 13);
    }
}

void kare_ciz(Cizim* c, MasaDurumu* masa, int32_t kare, float yazi_gucu, bool boyali, bool dunya) {
    const KuralDurum* g = &masa->gorus;
    const KuralTahtaKaresi* tk = Kural_TahtaKare(g, kare);
    const YerKare* r = Yerlesim_Kare(g, kare);
    if (!tk || !r) return;
    float sol = r->x - r->w / 2, ust = r->y - r->h / 2;
    // The painted board culls with a margin of 0.9 of the larger side so raised tiles, glows and
    // pulse rings near the edge still show. A culled square loses its hover and pulse, so it does
    // not replay them when it scrolls back into view.
    if (boyali && !dunya) {
        float pay = 0.9f * std::max(r->w, r->h);
        if (!Ciz_Gorunur(c, sol - pay, ust - pay, r->w + 2 * pay, r->h + 2 * pay)) {
            if (kare <= 222) {
                masa->kare_ustunde[kare] = 0;
                masa->kare_nabzi[kare] = 0;
            }
            return;
        }
    } else if (!Ciz_Gorunur(c, sol - 8, ust - 8, r->w + 16, r->h + 16)) {
        return;
    }
    int tur = g->kare_turu[kare];
    bool ustunde = Ciz_Ustunde(c, sol, ust, r->w, r->h) != 0;
    char ad[48];
    // The name is built for every look, but only the plain look and the tooltip use it.
    kare_adi(tk, tur, ad, sizeof ad);

    if (dunya)
        Dunya_Kare(c, masa, kare, tur, ustunde);
    else if (boyali)
        Boyali_Kare(c, masa, kare, tur, yazi_gucu, ustunde);
    else
        duz_kare(c, g, kare, tk, r, tur, ad, yazi_gucu, ustunde);

    if (ustunde) {
        char aciklama[192], ipucu[CIZ_IPUCU_BOYU];
        Kural_TahtaKareAciklama(g, kare, aciklama, sizeof aciklama);
        // A fogged square's tooltip is titled "Sisli kare" rather than "?".
        snprintf(ipucu, sizeof ipucu, "%s: %s", tur == KURAL_KARE_SISLI ? "Sisli kare" : ad, aciklama);
        Metin_Kes(ipucu);
        Ciz_Ipucu(c, ipucu);
    }
}
