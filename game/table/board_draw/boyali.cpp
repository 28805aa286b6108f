// The painted board: a wooden table tiled from the table art, a dark frame
// with a gold inlay, the wild strips as inlaid roads, and every square as a
// small painted tile that rises under the pointer and dips when a figure
// lands on it.
#include "game/table/board_draw/boyali.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "game/rules/kural.h"
#include "game/table/board/yerlesim.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "render/render.h"

// RGBA colours with channels in 0..1. MASA_TON tints the tiled table art, KENAR_TON is the dark
// frame, strip edge and grid cell border, KAKMA_TON and KAKMA_DOLU are the gold inlay and strip
// band, and TAHTA_YUZ is the plate face and strip face. CIZGI is the faint grid line, and ALT_KAT
// and UST_KAT are the lower and upper arm floors.
static const float MASA_TON[4] = {0.5f, 0.45f, 0.42f, 1.0f};
static const float KENAR_TON[4] = {0.17f, 0.115f, 0.085f, 1.0f};
static const float KAKMA_TON[4] = {0.86f, 0.68f, 0.3f, 0.9f};
static const float KAKMA_DOLU[4] = {0.8f, 0.63f, 0.29f, 1.0f};
static const float TAHTA_YUZ[4] = {0.09f, 0.125f, 0.14f, 1.0f};
static const float IC_KARO[4] = {0.165f, 0.195f, 0.225f, 1.0f};
static const float FILDISI[4] = {0.93f, 0.895f, 0.82f, 1.0f};
static const float MUREKKEP[4] = {0.17f, 0.13f, 0.11f, 1.0f};
static const float BEYAZ[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float YOL_ALTIN[4] = {1.0f, 0.79f, 0.38f, 0.95f};
static const float YOL_KAPI[4] = {0.78f, 0.88f, 1.0f, 0.95f};
static const float CIZGI[4] = {0.55f, 0.7f, 0.75f, 0.045f};
static const float ALT_KAT[4] = {0.14f, 0.196f, 0.233f, 1.0f};
static const float UST_KAT[4] = {0.258f, 0.122f, 0.147f, 1.0f};

static constexpr float PI = 3.14159265358979f;

// Seconds from the app clock, or 0 without an app or clock, so pulsing glows then stand still.
static float gecen_sn(const Cizim* c) { return c->app && c->app->time ? c->app->time->time : 0.0f; }
// The frame's delta, never negative, so hover easing and pulse decay cannot run backwards. It is 0
// without a clock, which freezes both.
static float kare_suresi(const Cizim* c) {
    float dt = c->app && c->app->time ? c->app->time->delta : 0.0f;
    return dt > 0 ? dt : 0.0f;
}

// Returns `out` so a computed colour can be passed straight into a draw call.
static float* renk_yap(float out[4], float r, float g, float b, float a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
    return out;
}

// A rounded box given by its centre and half extents.
static void ortali_kutu(const Cizim* c, float yx, float yy, float yaricap, const float renk[4], int32_t sira) {
    // The box always spans -yx..yx and -yy..yy, so it is centred on the board origin.
    Resim_YuvarlakKutu(c, -yx, -yy, 2 * yx, 2 * yy, yaricap, renk, sira);
}

// Floor colour of a grid cell.
static const float* izgara_rengi(const KuralTahtaKaresi* tk, bool halkada, float tmp[4]) {
    // Floor 3 (the centre) is warm brown, floor 2 is the upper floor and any other non-zero floor
    // is the lower one. Ground squares differ on and off the ring. A computed colour lives in the
    // caller's `tmp`, so the returned pointer is valid only while `tmp` is.
    if (tk->kat == 3) return renk_yap(tmp, 0.3f, 0.225f, 0.1f, 1);
    if (tk->kat == 2) return UST_KAT;
    if (tk->kat != 0) return ALT_KAT;
    if (halkada) return renk_yap(tmp, 0.29f, 0.235f, 0.175f, 1);
    return renk_yap(tmp, 0.15f, 0.205f, 0.14f, 1);
}

static void izgara_ciz(const Cizim* c, const KuralDurum* g, const YerOlcu* o) {
    float k = o->izgara_adim;
    // With no pitch, no lines are drawn and cells keep their own size.
    if (k > 0) {
        // Lines start half a pitch from the centre and repeat every pitch, mirrored to both signs,
        // each 2 units wide centred on its position. With k = 100 they fall at ±50, ±150 and
        // onwards, up to the plate edge.
        for (float x = k / 2; x < o->plaka_x; x += k)
            for (int y = -1; y <= 1; y += 2) Ciz_Dortgen(c, float(y) * x - 1, -o->plaka_y, 2, 2 * o->plaka_y, CIZGI, 5);
        for (float y = k / 2; y < o->plaka_y; y += k)
            for (int x = -1; x <= 1; x += 2) Ciz_Dortgen(c, -o->plaka_x, float(x) * y - 1, 2 * o->plaka_x, 2, CIZGI, 5);
    }
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const KuralTahtaKaresi* tk = Kural_TahtaKare(g, i);
        const YerKare* r = Yerlesim_Kare(g, i);
        if (!tk || !r) continue;
        // Rounds a cell up to whole pitches so it fills grid cells. For example, w = 130 with k =
        // 100 draws 200.
        float w = k > 0 ? std::ceil(r->w / k) * k : r->w, h = k > 0 ? std::ceil(r->h / k) * k : r->h;
        float tmp[4];
        // A dark border 5 units wider on every side sits on layer 5, under the floor on layer 6.
        Ciz_Dortgen(c, r->x - w / 2 - 5, r->y - h / 2 - 5, w + 10, h + 10, KENAR_TON, 5);
        Ciz_Dortgen(c, r->x - w / 2, r->y - h / 2, w, h, izgara_rengi(tk, Yerlesim_Halkada(g, i) != 0, tmp), 6);
    }
}

// Raised arm floors as discs joined by their links.
static void katlar_ciz(const Cizim* c, const KuralDurum* g) {
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const KuralTahtaKaresi* tk = Kural_TahtaKare(g, i);
        const YerKare* r = Yerlesim_Kare(g, i);
        // Only the lower (1) and upper (2) floors get a disc and roads. Its radius is half the
        // larger side plus 26.
        if (!tk || !r || (tk->kat != 1 && tk->kat != 2)) continue;
        float d = std::max(r->w, r->h) / 2 + 26;
        Ciz_Daire(c, r->x, r->y, d, d, tk->kat == 1 ? ALT_KAT : UST_KAT, 6);
        // Both the next and the branch link are drawn from this square. A link whose square or
        // rectangle is missing is skipped. The road is the narrower square's width plus 31.2 and
        // takes the upper colour when either end is on floor 2 or above.
        const int32_t baglar[2] = {tk->sonraki, tk->dal};
        for (int32_t b : baglar) {
            const KuralTahtaKaresi* tb = Kural_TahtaKare(g, b);
            const YerKare* rb = Yerlesim_Kare(g, b);
            if (!tb || !rb) continue;
            Ciz_Cizgi(c, r->x, r->y, rb->x, rb->y, std::min(r->w, rb->w) + 31.2f,
                      std::max(tk->kat, tb->kat) >= 2 ? UST_KAT : ALT_KAT, 6);
        }
    }
}

void Boyali_Zemin(const Cizim* c, MasaDurumu* masa) {
    const KuralDurum* g = &masa->gorus;
    const YerOlcu* o = Yerlesim_Olcu(g);
    // Without measures (the empty layout) nothing at all is drawn, not even the table.
    if (!o) return;
    // A non-positive scale is treated as 1 so the division below stays finite.
    float s = c->olcek > 0 ? c->olcek : 1, t = gecen_sn(c), tmp[4];
    float ew = c->app ? float(Screen_Width(c->app)) : 0, eh = c->app ? float(Screen_Height(c->app)) : 0;
    // Tiles the table art over the visible screen, mapped into board units through the view offset
    // and scale, so the table follows the view wherever it pans.
    Resim_Doseme(c, RESIM_MASA, -c->ox / s, -c->oy / s, (ew - c->ox) / s, (eh - c->oy) / s, 1400, MASA_TON, 1);
    // A soft black shadow, shifted right and down past the table edge.
    Resim_Yumusak(c, 6 - o->kenar_x, 14 - o->kenar_y, 26 + 2 * o->kenar_x, 34 + 2 * o->kenar_y, 110,
                  renk_yap(tmp, 0, 0, 0, 0.62f), 2);
    // Nested boxes on layers 3 and 4: the frame, a gold box 9 units past the plate, a dark box 6
    // past and then the plate face. This leaves a 3-unit gold inlay inside a 6-unit dark rim.
    ortali_kutu(c, o->kenar_x, o->kenar_y, 34, KENAR_TON, 3);
    ortali_kutu(c, o->plaka_x + 9, o->plaka_y + 9, 20, KAKMA_TON, 3);
    ortali_kutu(c, o->plaka_x + 6, o->plaka_y + 6, 18, KENAR_TON, 3);
    ortali_kutu(c, o->plaka_x, o->plaka_y, 14, TAHTA_YUZ, 4);

    // Ring maps only: a thin inlay frame 14 units inside the ring's inner edge. Faint circles at
    // radii 300, 450 and 600 appear only where they fit inside that field.
    if (!o->izgara) {
        Ciz_Cerceve(c, -(o->ic_x - 14), -(o->ic_y - 14), 2 * (o->ic_x - 14), 2 * (o->ic_y - 14), 2,
                    Renk_Saydam(tmp, KAKMA_TON, 0.3f), 5);
        float m = std::min(o->ic_x - 14, o->ic_y - 14);
        for (float r : {300.0f, 450.0f, 600.0f})
            if (m > r) Ciz_Halka(c, 0, 0, r, r, renk_yap(tmp, 0.55f, 0.7f, 0.75f, 0.035f), 5);
        Ciz_Parilti(c, 0, 0, 0.95f * o->ic_x, 0.95f * o->ic_y, renk_yap(tmp, 0.3f, 0.45f, 0.5f, 0.1f), 5);
    }
    // Each strip is four strokes of falling width: 114, 102, 96, 84. Drawn in that order, they
    // leave a 6-unit dark edge, a 3-unit gold band, a 3-unit dark line and an 84-unit face.
    for (int k = 0; k < YER_SERIT; k++) {
        int32_t n = 0;
        const float* p = Yerlesim_YabanIzi(g, k, &n);
        if (!p || n < 2) continue;
        Ciz_Iz(c, p, n, 114, KENAR_TON, 5);
        Ciz_Iz(c, p, n, 102, KAKMA_DOLU, 5);
        Ciz_Iz(c, p, n, 96, KENAR_TON, 5);
        Ciz_Iz(c, p, n, 84, TAHTA_YUZ, 5);
    }
    if (o->izgara)
        izgara_ciz(c, g, o);
    else
        katlar_ciz(c, g);

    // Drawn only when the centre square is placed. The disc appears on ring maps only. The glow
    // alpha swings 0.16 ± 0.05, one cycle about every 4.8 s (2π / 1.3).
    if (const YerKare* m = Yerlesim_Kare(g, Kural_MerkezKaresi(g))) {
        float r = 41.6f + m->w / 2;
        if (!o->izgara) Ciz_Daire(c, m->x, m->y, r, r, renk_yap(tmp, 0.235f, 0.18f, 0.098f, 1), 6);
        Ciz_Parilti(c, m->x, m->y, 2.6f * r, 2.6f * r, Renk_Saydam(tmp, RENK_ALTIN, 0.16f + 0.05f * std::sin(1.3f * t)),
                    7);
    }
}

// The second call overwrites `n`. Gate dots are slightly larger than path dots, and both sit on
// layer 8 above the board body.
void Boyali_Yollar(const Cizim* c, const MasaDurumu* masa) {
    int32_t n = 0;
    const float* p = Yerlesim_YolNoktalari(&masa->gorus, 0, &n);
    if (p && n > 0) Resim_Noktalar(c, p, n, 3.6f, YOL_ALTIN, 8);
    p = Yerlesim_YolNoktalari(&masa->gorus, 1, &n);
    if (p && n > 0) Resim_Noktalar(c, p, n, 4.14f, YOL_KAPI, 8);
}

void Boyali_Hedef(const Cizim* c, float cx, float cy, float w, float h, const float renk[4], float buyume,
                  float saydamlik) {
    float tmp[4];
    // Grows by `buyume` on every side and rounds its corners by 10 + `buyume`. For example, w =
    // 100 and buyume = 6 give a 112-wide box with radius 16, on layer 9 just under the squares.
    Resim_YuvarlakKutu(c, cx - w / 2 - buyume, cy - h / 2 - buyume, w + 2 * buyume, h + 2 * buyume, 10 + buyume,
                       Renk_Saydam(tmp, renk, saydamlik), 9);
}

// A small stud: a shadow, a rim and a face.
static void civi(const Cizim* c, float x, float y, float r, const float kenar[4], float yuz_r, const float yuz[4],
                 float golge_a, int32_t sira) {
    float tmp[4];
    // The shadow is offset down and right by a fraction of r. The rim has radius 1.12 r, so
    // callers passing yuz_r = r leave a rim 0.12 r wide.
    Ciz_Daire(c, x + 0.08f * r, y + 0.14f * r, 1.12f * r, 1.12f * r, renk_yap(tmp, 0, 0, 0, golge_a), sira);
    Ciz_Daire(c, x, y, 1.12f * r, 1.12f * r, kenar, sira);
    Ciz_Daire(c, x, y, yuz_r, yuz_r, yuz, sira);
}

static void simge(const Cizim* c, int tur_hucresi, float cx, float cy, float boyut, const float renk[4]) {
    // A negative icon cell draws no icon.
    if (tur_hucresi >= 0) Simge_Ciz(c, tur_hucresi, cx, cy, boyut, renk, 13);
}

// A raised square (arm floors, the centre): an outer and an inner tile with
// the kind's icon; raised squares show no name.
static void yuksek_kare(const Cizim* c, float x0, float y0, float w, float h, float cx, int tur, bool merkez,
                        const float kr[4]) {
    float dis[4], ic[4];
    // `k` is the inner tile's inset: 2.5 normally, 4 for treasure and keeper squares, 5 for the
    // centre. The inner radius 12 - k/2 keeps the two outlines parallel.
    float k = 2.5f;
    // A fogged square hides its kind behind grey, keeping only the centre's inner colour and
    // inset.
    if (tur == KURAL_KARE_SISLI) {
        renk_yap(dis, 0.55f, 0.6f, 0.66f, 0.55f);
        if (merkez) {
            renk_yap(ic, 0.34f, 0.26f, 0.11f, 1);
            k = 5;
        } else {
            renk_yap(ic, 0.21f, 0.235f, 0.27f, 1);
        }
    } else if (merkez) {
        Renk_Saydam(dis, kr, 0.95f);
        renk_yap(ic, 0.34f, 0.26f, 0.11f, 1);
        k = 5;
    } else if (tur == KURAL_KARE_HAZINE || tur == KURAL_KARE_BEKCI) {
        Renk_Saydam(dis, kr, 0.95f);
        Renk_Karisim(ic, IC_KARO, kr, 0.22f);
        // The blend's alpha is forced to 1 so the inner tile stays opaque.
        ic[3] = 1;
        k = 4;
    } else {
        Renk_Saydam(dis, kr, 0.95f);
        memcpy(ic, IC_KARO, sizeof ic);
    }
    Resim_YuvarlakKutu(c, x0, y0, w, h, 12, dis, 11);
    Resim_YuvarlakKutu(c, x0 + k, y0 + k, w - 2 * k, h - 2 * k, 12 - k / 2, ic, 12);

    float tmp[4];
    if (merkez) {
        // Two gold frames inset 9% of the width (and 9 more), with red-faced studs on the outer
        // frame's four corners. The label sits at 80% of the height and the icon at 44%.
        float a = 0.035f * w, d = 0.09f * w;
        Ciz_Cerceve(c, x0 + d, y0 + d, w - 2 * d, h - 2 * d, 3, Renk_Saydam(tmp, RENK_ALTIN, 0.7f), 13);
        Ciz_Cerceve(c, x0 + d + 9, y0 + d + 9, w - 2 * d - 18, h - 2 * d - 18, 1.5f, Renk_Saydam(tmp, RENK_ALTIN, 0.35f),
                    13);
        const float kirmizi[4] = {0.62f, 0.16f, 0.14f, 1};
        const float kx[2] = {x0 + d, x0 + w - d}, ky[2] = {y0 + d, y0 + h - d};
        for (float yy : ky)
            for (float xx : kx) civi(c, xx, yy, a, RENK_ALTIN, a, kirmizi, 0.4f, 14);
        Ciz_YaziHatsiz(c, 1, "MERKEZ", cx, y0 + 0.8f * h, 0.075f * w, RENK_ALTIN, CIZ_ORTAYA, 14);
        simge(c, 22, cx, y0 + 0.44f * h, 0.62f * w, BEYAZ);
    } else if (tur == KURAL_KARE_SISLI) {
        simge(c, 21, cx, y0 + h / 2, 0.66f * w, renk_yap(tmp, 1, 1, 1, 0.55f));
        Ciz_Yazi(c, 1, "?", cx, y0 + h / 2, 0.4f * w, renk_yap(tmp, 0.97f, 0.98f, 1.0f, 0.92f), CIZ_ORTAYA, 0, 14);
    } else {
        simge(c, Simge_Kare(tur), cx, y0 + h / 2, 0.66f * w, BEYAZ);
    }
}

// A ground or ring square: an ivory face, a band of the kind's colour along
// the side facing the board's inside, the icon and the name.
static void zemin_kare(const Cizim* c, const KuralDurum* g, int i, const KuralTahtaKaresi* tk, float x0, float y0,
                       float w, float h, int tur, float v, const float kr[4]) {
    bool halka = Yerlesim_Halkada(g, i) != 0, kose = Yerlesim_Kose(g, i) != 0;
    float tmp[4], yuz[4];
    if (tur == KURAL_KARE_BOS)
        renk_yap(yuz, 0.83f, 0.8f, 0.74f, 1);
    else
        Renk_Karisim(yuz, FILDISI, kr, 0.08f);
    Resim_YuvarlakKutu(c, x0, y0, w, h, 10, yuz, 11);
    float ix = x0 + 7, iy = y0 + 7, iw = w - 14, ih = h - 14;
    const YerOlcu* o = Yerlesim_Olcu(g);
    // The band is 17% of the ring depth on ring squares, so every ring band matches: a depth of
    // 200 gives 34. Off the ring it is 17% of the shorter side.
    float b = 0.17f * (halka && o ? o->derinlik : std::min(w, h));

    // Corners get a frame in the kind's colour, faint (0.35) when empty, and their content area
    // shrinks by a further 6 on each side.
    if (kose) {
        Ciz_Cerceve(c, x0 + 5, y0 + 5, w - 10, h - 10, 7, Renk_Saydam(tmp, kr, tur == KURAL_KARE_BOS ? 0.35f : 0.95f),
                    12);
        ix += 6;
        iy += 6;
        iw -= 12;
        ih -= 12;
    }
    // An empty square shows only a faint ink circle and stops here, unless it is a corner, which
    // goes on to the icon and name.
    if (tur == KURAL_KARE_BOS) {
        float r = 0.16f * std::min(iw, ih);
        Ciz_Halka(c, ix + iw / 2, iy + ih / 2, r, r, Renk_Saydam(tmp, MUREKKEP, 0.18f), 12);
        if (!kose) return;
    }

    float bant_x = 0, bant_y = 0;  // the band's centre, for the gate badge
    if (!kose && tur != KURAL_KARE_BOS) {
        int yan = Yerlesim_IcKenar(g, i);
        float bx = ix, by = iy, bw = iw, bh = b;
        // Puts the band on the content edge facing inwards and takes its thickness out of the
        // content area. Side -1 (off-ring or strip squares) gets the bottom side's band along the
        // top. Side 1 puts it on the right, 2 on the bottom, and 3 (default) on the left.
        switch (yan) {
            case 0:  // bottom side: the inside is above
            case -1:
                iy += b;
                ih -= b;
                break;
            case 1:  // left side: the inside is to the right
                bx = ix + iw - b;
                bw = b;
                bh = ih;
                iw -= b;
                break;
            case 2:  // top side: the inside is below
                by = iy + ih - b;
                ih -= b;
                break;
            default:  // right side: the inside is to the left
                bw = b;
                bh = ih;
                ix += b;
                iw -= b;
                break;
        }
        Resim_YuvarlakKutu(c, bx, by, bw, bh, 5, kr, 12);
        bant_x = bx + bw / 2;
        bant_y = by + bh / 2;
    }

    float icerik = std::min(iw, ih);
    float boy = (kose ? 0.58f : 0.56f) * icerik;
    // The icon rises by up to 8% of the height as the name fades in: at v = 1 its centre is at
    // 42%.
    simge(c, Simge_Kare(tur), ix + iw / 2, iy + (0.5f - 0.08f * v) * ih, boy, BEYAZ);

    // A gate tied to an arm shows the arm as a letter, 'A' + kol, so arm 0 reads "A".
    bool kapi = tur == KURAL_KARE_KAPI && tk->kol >= 0;
    if (v > 0.01f) {
        char ad[64];
        if (kapi)
            snprintf(ad, sizeof ad, "%s %c", Kural_KareAdi(tur), 'A' + tk->kol);
        else
            snprintf(ad, sizeof ad, "%s", Kural_KareAdi(tur));
        // A corner name starts at 24, a ring name at 20 and any other at 16, then shrinks to fit 8
        // units inside the content width.
        float boyut = kose ? 24.0f : halka ? 20.0f : 16.0f;
        boyut = Boyali_AdSigdir(c, ad, sizeof ad, boyut, iw - 8);
        // Dark ink on ivory reads best without the kit's dark outline.
        Ciz_YaziHatsiz(c, 1, ad, ix + iw / 2, iy + 0.86f * ih, boyut, Renk_Saydam(tmp, MUREKKEP, v), CIZ_ORTAYA, 14);
    }
    // Corners draw no band and leave bant_x/bant_y at 0, so the badge is kept off them. Its radius
    // is 42% of the band thickness.
    if (kapi && !kose) {
        float r = 0.42f * b;
        const float kenar[4] = {0.95f, 0.95f, 0.98f, 1}, yuz2[4] = {0.11f, 0.11f, 0.14f, 0.95f};
        civi(c, bant_x, bant_y, r, kenar, r, yuz2, 0.4f, 14);
        char harf[2] = {char('A' + tk->kol), 0};
        Ciz_Yazi(c, 1, harf, bant_x, bant_y + 0.06f * r, 1.3f * r, renk_yap(tmp, 0.93f, 0.93f, 0.95f, 1), CIZ_ORTAYA, 0,
                 14);
    }
}

float Boyali_AdSigdir(const Cizim* c, char* ad, int32_t boyut_bayt, float boyut, float sinir) {
    float en = Ciz_YaziEni(c, 1, ad, boyut);
    // A name that fits, or measures no width, keeps its size.
    if (en <= sinir || en <= 0) return boyut;
    // Shrinks by the overflow ratio but never below 72%, and Ciz_Sigdir fits the rest into the
    // buffer. For example, 200 wide against 120 gives 0.6, raised to 0.72, so size 20 becomes
    // 14.4.
    boyut *= std::max(sinir / en, 0.72f);
    Ciz_Sigdir(c, 1, ad, boyut_bayt, boyut, sinir);
    return boyut;
}

void Boyali_Kare(const Cizim* c, MasaDurumu* masa, int32_t kare, int32_t tur, float yazi_gucu, bool ustunde) {
    // The same bound kare_ciz checks before touching this square's hover and pulse entries.
    if (kare < 0 || kare > 222) return;
    const KuralDurum* g = &masa->gorus;
    const KuralTahtaKaresi* tk = Kural_TahtaKare(g, kare);
    const YerKare* r = Yerlesim_Kare(g, kare);
    if (!tk || !r) return;
    float t = gecen_sn(c), dt = kare_suresi(c), tmp[4], kr[4];
    Renk_Kare(kr, tur);
    bool merkez = tk->kat == 3;

    float& L = masa->kare_ustunde[kare];
    // Eases the hover level L toward 1 (pointer over) or 0 at rate 16 per second, independent of
    // frame rate. At 60 fps the factor is about 0.23 per frame.
    L += ((ustunde ? 1.0f : 0.0f) - L) * (1 - std::exp(-16 * dt));
    float& p = masa->kare_nabzi[kare];
    // The landing pulse p runs down at 1/0.45 per second. The dip 5p·sin((1-p)π) is 0 at both ends
    // and 2.5 units at p = 0.5, moving the tile down the screen.
    if (p > 0) p = std::max(0.0f, p - dt / 0.45f);
    float D = p > 0 ? 5 * p * std::sin((1 - p) * PI) : 0;

    // Full hover lifts the tile 6 units, and its shadow offset grows from 5 to 10.
    float w = r->w, h = r->h, x0 = r->x - w / 2, y0 = r->y - h / 2 - 6 * L + D;
    float s = 5 * (L + 1);
    Resim_Yumusak(c, x0 + 0.6f * s, y0 + s, w, h, 12, renk_yap(tmp, 0, 0, 0, 0.42f), 10);

    // The centre glows wider (1.35) than treasure and keeper squares (0.95). Keepers glow in their
    // kind's colour from 0.22 and the others in warm gold from 0.32. The square index offsets the
    // flicker phase so neighbours do not pulse in step.
    if (tur == KURAL_KARE_HAZINE || merkez || tur == KURAL_KARE_BEKCI) {
        float G = merkez ? 1.35f : 0.95f, taban;
        if (tur == KURAL_KARE_BEKCI) {
            memcpy(tmp, kr, sizeof tmp);
            taban = 0.22f;
        } else {
            renk_yap(tmp, 1, 0.7f, 0.32f, 1);
            taban = 0.32f;
        }
        tmp[3] = taban + 0.1f * std::sin(2.4f * t + float(kare));
        Ciz_Parilti(c, r->x, y0 + h / 2, G * w, G * h, tmp, 10);
    }
    if (p > 0) {
        // The landing ring widens from 3 to 13 units and fades out as p falls to 0.
        float W = (1 - p) * 10 + 3;
        Renk_Karisim(tmp, kr, BEYAZ, 0.35f);
        tmp[3] *= 0.85f * p;
        Resim_YuvarlakKutu(c, x0 - W, y0 - W, w + 2 * W, h + 2 * W, 10 + W, tmp, 10);
    }
    if (L > 0.01f) Resim_YuvarlakKutu(c, x0 - 4, y0 - 4, w + 8, h + 8, 14, Renk_Saydam(tmp, RENK_ALTIN, 0.95f * L), 10);

    // Only off-ring squares on a non-zero floor use the raised look. Ring squares always draw as
    // ground squares, whatever their floor.
    if (tk->kat != 0 && !Yerlesim_Halkada(g, kare))
        yuksek_kare(c, x0, y0, w, h, r->x, tur, merkez, kr);
    else
        zemin_kare(c, g, kare, tk, x0, y0, w, h, tur, yazi_gucu, kr);

    // Each trap on the square puts a stud in its top-right corner, 13% of the shorter side, in the
    // owner's colour. Several traps on one square stack at the same spot.
    for (int k = 0; k < g->tuzak_sayisi && k < KURAL_AZAMI_TUZAK; k++) {
        if (g->tuzak[k].konum.kare != kare) continue;
        float R = 0.13f * std::min(w, h), cx = x0 + w - 1.6f * R, cy = y0 + 1.6f * R, sahip[4], koyu[4];
        Renk_Oyuncu(sahip, g->tuzak[k].sahip);
        sahip[3] = 0.95f;
        Renk_Koyu(koyu, sahip, 0.45f);
        civi(c, cx, cy, R, sahip, R, koyu, 0.38f, 14);
        Simge_Ciz(c, 6, cx, cy, 1.5f * R, BEYAZ, 15);
    }
}
