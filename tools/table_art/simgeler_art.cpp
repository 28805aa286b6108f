// The three icon sheets (144 x 96, 24 x 24 cells, six to a row): square
// kinds (piksel/simgeler.png), cards, abilities and interface icons
// (piksel/kartlar.png) and items (piksel/esyalar.png). Each icon is drawn
// with hard-edged shapes in two steps: the body, which then gets the bevel,
// and the details on top; the outline comes last.
#include <cmath>

#include "tools/table_art/piksel.h"

namespace {

using R = ArtResim*;

// The palette.
const ArtRenk HAT = TableArt_Hex(0x1c1520);
const ArtRenk ALTIN = TableArt_Hex(0xf2c14e), ALTIN_K = TableArt_Hex(0xb7791f);
const ArtRenk KIRMIZI = TableArt_Hex(0xd9483b), KIRMIZI_K = TableArt_Hex(0x8c2a2a);
const ArtRenk MAVI = TableArt_Hex(0x4f8fe6), MAVI_A = TableArt_Hex(0x9fd3f5), MAVI_K = TableArt_Hex(0x2c5aa0);
const ArtRenk YESIL = TableArt_Hex(0x5cb85c), YESIL_K = TableArt_Hex(0x2f7d4a);
const ArtRenk KAHVE = TableArt_Hex(0x8b5a2b), KAHVE_A = TableArt_Hex(0xb98149), KAHVE_K = TableArt_Hex(0x5a3519);
const ArtRenk CELIK = TableArt_Hex(0xc3cad6), CELIK_K = TableArt_Hex(0x6d7685);
const ArtRenk MOR = TableArt_Hex(0x9b59d0), MOR_K = TableArt_Hex(0x5e2f8a);
const ArtRenk KREM = TableArt_Hex(0xf3ead8), TEN = TableArt_Hex(0xf0c29b);
const ArtRenk TURKUAZ = TableArt_Hex(0x3fb6b2), TURUNCU = TableArt_Hex(0xef8a2c);
const ArtRenk GRI = TableArt_Hex(0x9aa0a8), GRI_K = TableArt_Hex(0x5d636b), BEYAZ = TableArt_Hex(0xffffff);

// These wrappers let the icon code call the shapes without the Piksel_ prefix; all coordinates are
// in the 24 x 24 cell.
void dortgen(R r, int x0, int y0, int x1, int y1, ArtRenk c) { Piksel_Dortgen(r, x0, y0, x1, y1, c); }
void cizgi(R r, float a, float b, float c, float d, float en, ArtRenk k) { Piksel_Cizgi(r, a, b, c, d, en, k); }
void daire(R r, float x, float y, float rr, ArtRenk k) { Piksel_Daire(r, x, y, rr, k); }
void elips(R r, float x, float y, float rx, float ry, ArtRenk k) { Piksel_Elips(r, x, y, rx, ry, k); }
// The list's own storage is passed as the point array and n is half its length, so an odd count of
// numbers drops the last one.
void cokgen(R r, std::initializer_list<float> p, ArtRenk k) { Piksel_Cokgen(r, p.begin(), (int)p.size() / 2, k); }

// ---------------------------------------------------------------- shared parts

void para(R r, int a, float x, float y, float rr) {
    // As with every drawer here, a = 0 draws the body that the bevel then shades, and a = 1 draws
    // the details laid on top. The coin's details are a darker ring one to two units inside its
    // edge and a short vertical stroke through the middle.
    if (a == 0) daire(r, x, y, rr, ALTIN);
    else {
        Piksel_Halka(r, x, y, rr - 2.0f, rr - 1.0f, ALTIN_K);
        cizgi(r, x - 0.5f, y - rr * 0.35f, x - 0.5f, y + rr * 0.35f, 1.2f, ALTIN_K);
    }
}

void kalkan(R r, int a, ArtRenk govde, ArtRenk kenar, float s = 1.0f) {
    // k scales a point about 12, the middle of the cell: s = 1 leaves it unchanged, and with s =
    // 0.5 a point at 3 moves to 7.5.
    auto k = [s](float v) { return 12 + (v - 12) * s; };
    // Only the body pass draws. The outer polygon in the edge colour is overdrawn by an inner one
    // two units in, which leaves a rim. The detail pass draws nothing, so callers add their own
    // details.
    if (a == 0) {
        cokgen(r, {k(3), k(3), k(21), k(3), k(21), k(11), k(12), k(21.5f), k(3), k(11)}, kenar);
        cokgen(r, {k(5), k(5), k(19), k(5), k(19), k(11), k(12), k(19), k(5), k(11)}, govde);
    }
}

void kilic(R r, int a, float x0, float y0, float x1, float y1, ArtRenk bicak, ArtRenk kabza) {
    // (ux, uy) is the unit direction from the blade tip at (x0, y0) to the pommel at (x1, y1).
    float dx = x1 - x0, dy = y1 - y0, l = std::sqrt(dx * dx + dy * dy), ux = dx / l, uy = dy / l;
    if (a == 0) {
        // The blade runs 72 % of the way. The crossguard sits at 74 %, perpendicular to the blade
        // and 7 units long, and the grip runs on to the pommel. For (4, 4) to (18, 18), l is about
        // 19.8 and the guard centre falls near (14.4, 14.4).
        cizgi(r, x0, y0, x0 + ux * l * 0.72f, y0 + uy * l * 0.72f, 2.6f, bicak);
        float gx = x0 + ux * l * 0.74f, gy = y0 + uy * l * 0.74f;
        cizgi(r, gx - uy * 3.5f, gy + ux * 3.5f, gx + uy * 3.5f, gy - ux * 3.5f, 2.0f, ALTIN);
        cizgi(r, gx, gy, x1, y1, 2.0f, kabza);
        daire(r, x1, y1, 1.4f, ALTIN);
    } else {
        // The detail is a thin white highlight running from one unit past the tip to 62 % of the
        // length.
        cizgi(r, x0 + ux, y0 + uy, x0 + ux * l * 0.62f, y0 + uy * l * 0.62f, 0.8f, BEYAZ);
    }
}

// Two discs form the lobes and a triangle forms the point, all scaled by s about (x, y). The
// detail pass adds a lighter highlight on the left lobe.
void kalp(R r, int a, float x, float y, float s, ArtRenk c) {
    if (a == 0) {
        daire(r, x - 3.6f * s, y - 2.0f * s, 4.4f * s, c);
        daire(r, x + 3.6f * s, y - 2.0f * s, 4.4f * s, c);
        cokgen(r, {x - 7.9f * s, y - 0.6f * s, x + 7.9f * s, y - 0.6f * s, x, y + 8.5f * s}, c);
    } else {
        daire(r, x - 4.5f * s, y - 3.2f * s, 1.2f * s, Piksel_Acik(c, 0.6f));
    }
}

void tuzak(R r, int a, float y) {
    // A sprung trap seen from the front: two jaws meeting in a row of teeth.
    if (a == 0) {
        // The base shadow and a ring are drawn first. The rectangle above row y - 2 is then
        // cleared, which removes the ring's upper half and leaves a lower jaw, and the bar closes
        // its top. With y = 14, the ring is centred on row 12 and rows 3 to 12 are cleared.
        elips(r, 12, y + 4, 10, 2.5f, GRI_K);
        Piksel_Halka(r, 12, y - 2, 6, 9, CELIK);
        dortgen(r, 2, (int)y - 11, 21, (int)y - 2, {0, 0, 0, 0});
        dortgen(r, 3, (int)y - 2, 20, (int)y - 1, CELIK);
    } else {
        // Six upward teeth, 3 units apart from x = 4.5 to 19.5, are drawn after the bevel so they
        // stay flat, and they stand in the cleared area.
        for (int i = 0; i < 6; i++) {
            float x = 4.5f + i * 3.0f;
            cokgen(r, {x - 1.3f, y - 1, x + 1.3f, y - 1, x, y - 5}, BEYAZ);
        }
        daire(r, 12, y + 4, 1.5f, CELIK_K);
    }
}

void kafatasi(R r, int a, float x, float y, ArtRenk c) {
    if (a == 0) {
        daire(r, x, y, 5.5f, c);
        dortgen(r, (int)(x - 3), (int)(y + 3), (int)(x + 2), (int)(y + 6), c);
    } else {
        daire(r, x - 2.2f, y + 0.5f, 1.5f, HAT);
        daire(r, x + 2.2f, y + 0.5f, 1.5f, HAT);
        dortgen(r, (int)x - 1, (int)(y + 5), (int)x - 1, (int)(y + 6), HAT);
        dortgen(r, (int)x + 1, (int)(y + 5), (int)x + 1, (int)(y + 6), HAT);
    }
}

void cizme(R r, int a, float x, float y, ArtRenk c) {
    if (a == 0) {
        dortgen(r, (int)x, (int)y, (int)x + 6, (int)y + 10, c);
        cokgen(r, {x, y + 8, x + 7, y + 8, x + 12, y + 11, x + 12, y + 14, x, y + 14}, c);
    } else {
        dortgen(r, (int)x, (int)y + 13, (int)x + 12, (int)y + 13, KAHVE_K);
        dortgen(r, (int)x, (int)y, (int)x + 6, (int)y + 1, Piksel_Koyu(c, 0.25f));
    }
}

void yildiz(R r, float x, float y, float dis, float ic, ArtRenk c) {
    float p[20];
    for (int i = 0; i < 10; i++) {
        // The loop makes ten points that alternate between the outer and inner radius. The first
        // angle has a sine of -1, so the first outer point lies straight above the centre, and ten
        // steps of 0.6283185 make a full turn. The function takes no pass argument, so each caller
        // chooses the pass.
        float aci = -1.5707963f + i * 0.6283185f, rr = i % 2 ? ic : dis;
        p[2 * i] = x + TableArt_Cos(aci) * rr;
        p[2 * i + 1] = y + TableArt_Sin(aci) * rr;
    }
    Piksel_Cokgen(r, p, 10, c);
}

void alev(R r, int a, float x, float y, float s) {
    // Both passes draw the same five-point shape scaled by s from its base at (x, y): the body at
    // full size in orange, then a smaller gold core over it.
    if (a == 0) {
        cokgen(r, {x - 4 * s, y, x + 4 * s, y, x + 2 * s, y - 7 * s, x, y - 11 * s, x - 3 * s, y - 6 * s}, TURUNCU);
    } else {
        cokgen(r, {x - 2 * s, y, x + 2 * s, y, x + 1 * s, y - 4 * s, x, y - 6 * s, x - 1.5f * s, y - 3 * s}, ALTIN);
    }
}

// ---------------------------------------------------------------- square kinds

void basla(R r, int a) {
    if (a == 0) {
        cizgi(r, 6, 3, 6, 21, 2.2f, KAHVE);
        cokgen(r, {7, 3.5f, 20, 7.5f, 7, 12.5f}, KIRMIZI);
        elips(r, 8, 21, 5, 1.6f, GRI_K);
    } else {
        daire(r, 6, 3, 1.5f, ALTIN);
    }
}

void altin(R r, int a) {
    if (a == 0) {
        // For each of the four stacked coins, the darker ellipse sits one row below its gold copy
        // so a dark edge shows under the coin; each coin is 3 rows above the one before it.
        for (int i = 0; i < 4; i++) {
            elips(r, 8, 19 - i * 3.0f, 5.5f, 2.4f, ALTIN_K);
            elips(r, 8, 18 - i * 3.0f, 5.5f, 2.4f, ALTIN);
        }
        daire(r, 16, 15, 5.5f, ALTIN);
    } else {
        Piksel_Halka(r, 16, 15, 3.2f, 4.2f, ALTIN_K);
        dortgen(r, 15, 13, 16, 17, ALTIN_K);
    }
}

void kart(R r, int a) {
    if (a == 0) {
        cokgen(r, {4, 6, 13, 3, 17, 18, 8, 21}, KREM);
        // The darker rectangle is drawn first and the lighter one is inset by one pixel, which
        // leaves a one-pixel border on the front card.
        dortgen(r, 9, 4, 19, 20, MAVI_K);
        dortgen(r, 10, 5, 18, 19, MAVI);
    } else {
        yildiz(r, 14, 12, 3.5f, 1.5f, ALTIN);
    }
}

void karsilasma(R r, int a) {
    // The pass is forwarded to both swords, so each gets its body and then its highlight.
    kilic(r, a, 4, 4, 18, 18, CELIK, KAHVE);
    kilic(r, a, 20, 4, 6, 18, CELIK, KAHVE);
}

void pazar(R r, int a) {
    if (a == 0) {
        dortgen(r, 4, 11, 19, 20, KAHVE_A);
        dortgen(r, 4, 11, 5, 21, KAHVE);
        dortgen(r, 18, 11, 19, 21, KAHVE);
        cokgen(r, {2, 10, 22, 10, 19, 3, 5, 3}, KREM);
    } else {
        // i runs 0, 2, 4, giving three red stripes on alternate segments of the awning.
        for (int i = 0; i < 5; i += 2) cokgen(r, {2.0f + i * 4, 10, 6.0f + i * 4, 10, 8.0f + i * 2.8f, 3, 5.0f + i * 2.8f, 3}, KIRMIZI);
        dortgen(r, 7, 14, 10, 16, YESIL);
        dortgen(r, 13, 14, 16, 16, TURUNCU);
    }
}

void siginak(R r, int a) {
    if (a == 0) {
        cokgen(r, {12, 3, 22, 20, 2, 20}, YESIL);
        elips(r, 12, 20.5f, 10, 1.5f, YESIL_K);
    } else {
        cokgen(r, {12, 10, 15.5f, 20, 8.5f, 20}, HAT);
        cizgi(r, 12, 3, 12, 9, 1, YESIL_K);
    }
}

// The square version puts the trap's jaw line at row 14.
void tuzak_kare(R r, int a) { tuzak(r, a, 14); }

void olay(R r, int a) {
    if (a == 0) {
        dortgen(r, 5, 4, 18, 19, KREM);
        elips(r, 5, 4, 2, 2, KAHVE_A);
        elips(r, 18, 19, 2, 2, KAHVE_A);
    } else {
        dortgen(r, 11, 7, 12, 13, KIRMIZI);
        dortgen(r, 11, 15, 12, 16, KIRMIZI);
    }
}

void dukkan(R r, int a) {
    if (a == 0) {
        dortgen(r, 10, 3, 13, 7, KAHVE_A);
        daire(r, 11.5f, 15, 7, MAVI_A);
    } else {
        Piksel_Elips(r, 11.5f, 16.5f, 5.5f, 4.5f, KIRMIZI);
        daire(r, 9, 13, 1.2f, BEYAZ);
        dortgen(r, 9, 2, 14, 3, KAHVE_K);
    }
}

void tapinak(R r, int a) {
    if (a == 0) {
        cokgen(r, {2, 8, 12, 2, 22, 8}, KREM);
        dortgen(r, 3, 19, 20, 21, GRI);
        for (int i = 0; i < 4; i++) dortgen(r, 4 + i * 5, 9, 5 + i * 5, 18, KREM);
    } else {
        dortgen(r, 2, 8, 21, 8, GRI);
    }
}

void kopru(R r, int a) {
    if (a == 0) {
        // The ring is centred on row 22 with an outer radius of 11, so its upper half forms the
        // arch under the deck.
        Piksel_Halka(r, 12, 22, 7, 11, KAHVE);
        dortgen(r, 1, 10, 22, 12, KAHVE_A);
    } else {
        // The planks are spaced every 4 columns from x = 3, with a post at each end.
        for (int x = 3; x < 22; x += 4) dortgen(r, x, 10, x, 12, KAHVE_K);
        dortgen(r, 2, 7, 2, 10, KAHVE_K);
        dortgen(r, 21, 7, 21, 10, KAHVE_K);
    }
}

void kapi(R r, int a) {
    if (a == 0) {
        // A grey disc plus a rectangle forms an arched frame. The brown arch drawn two units
        // inside it leaves the frame as a rim.
        daire(r, 12, 9, 7.5f, GRI);
        dortgen(r, 5, 9, 19, 21, GRI);
        daire(r, 12, 10, 5.5f, KAHVE);
        dortgen(r, 7, 10, 17, 21, KAHVE);
    } else {
        dortgen(r, 12, 5, 12, 21, KAHVE_K);
        dortgen(r, 7, 13, 17, 13, CELIK_K);
        dortgen(r, 7, 18, 17, 18, CELIK_K);
        daire(r, 14.5f, 15.5f, 0.9f, ALTIN);
    }
}

void zor_karsilasma(R r, int a) {
    kilic(r, a, 3, 3, 19, 19, CELIK, KAHVE);
    kilic(r, a, 21, 3, 5, 19, CELIK, KAHVE);
    // The skull is drawn after the swords in both passes, so its eyes and teeth sit over the sword
    // highlights.
    kafatasi(r, a, 12, 10, KREM);
}

void hazine(R r, int a) {
    if (a == 0) {
        dortgen(r, 3, 11, 20, 20, KAHVE);
        elips(r, 11.5f, 11, 8.5f, 5, KAHVE_A);
        dortgen(r, 3, 11, 20, 12, KAHVE_A);
    } else {
        // The details are a lid seam, two gold straps at x = 6 and x = 17, and a gold lock plate
        // with a one-pixel keyhole.
        dortgen(r, 3, 12, 20, 12, ALTIN_K);
        dortgen(r, 6, 6, 6, 20, ALTIN);
        dortgen(r, 17, 6, 17, 20, ALTIN);
        dortgen(r, 10, 11, 13, 15, ALTIN);
        dortgen(r, 11, 13, 12, 13, HAT);
    }
}

void sert_tuzak(R r, int a) {
    if (a == 0) {
        dortgen(r, 2, 17, 21, 20, GRI_K);
        // Five steel spikes, 4 units apart, stand on a dark base; the detail pass reddens their
        // tips from row 4 to row 8.
        for (int i = 0; i < 5; i++) cokgen(r, {2.5f + i * 4, 17, 6.5f + i * 4, 17, 4.5f + i * 4, 4}, CELIK);
    } else {
        for (int i = 0; i < 5; i++) cokgen(r, {3.6f + i * 4, 8, 5.4f + i * 4, 8, 4.5f + i * 4, 4}, KIRMIZI);
    }
}

void sunak(R r, int a) {
    if (a == 0) {
        dortgen(r, 4, 13, 19, 15, GRI);
        dortgen(r, 6, 15, 17, 21, GRI_K);
    }
    // The altar block belongs to the body pass only, while the flame draws in both passes.
    alev(r, a, 11.5f, 13, 0.9f);
}

void kaynak(R r, int a) {
    if (a == 0) {
        daire(r, 12, 14, 7, MAVI);
        cokgen(r, {5.3f, 12.5f, 18.7f, 12.5f, 12, 2}, MAVI);
    } else {
        daire(r, 9.5f, 14, 1.6f, MAVI_A);
    }
}

void kayip_tuccar(R r, int a) {
    if (a == 0) {
        dortgen(r, 7, 7, 16, 19, ALTIN_K);
        dortgen(r, 8, 8, 15, 18, ALTIN);
        cokgen(r, {6, 7, 17, 7, 11.5f, 2}, KAHVE_K);
        dortgen(r, 6, 19, 17, 20, KAHVE_K);
    } else {
        daire(r, 11.5f, 13, 2.8f, BEYAZ);
        Piksel_Halka(r, 11.5f, 2, 1, 2.2f, KAHVE_K);
    }
}

void lanetli(R r, int a) {
    if (a == 0) {
        elips(r, 12, 12, 10, 6.5f, MOR);
    } else {
        daire(r, 12, 12, 4, MOR_K);
        daire(r, 12, 12, 1.8f, HAT);
        daire(r, 10.5f, 10.5f, 1, BEYAZ);
        cizgi(r, 4, 5, 6, 7, 1.2f, MOR_K);
        cizgi(r, 20, 5, 18, 7, 1.2f, MOR_K);
    }
}

void bekci(R r, int a) {
    if (a == 0) {
        daire(r, 12, 13, 7.5f, CELIK);
        dortgen(r, 5, 13, 19, 20, CELIK);
        cokgen(r, {12, 1, 19, 5, 13, 8}, KIRMIZI);
    } else {
        dortgen(r, 7, 12, 17, 13, HAT);
        dortgen(r, 11, 13, 12, 19, HAT);
    }
}

void esik(R r, int a) {
    // Steps down through a doorway.
    if (a == 0) {
        dortgen(r, 3, 2, 20, 21, GRI_K);
        // Each step is 4 rows lower and 3 columns shorter than the one above. The detail pass
        // lines the bottom row of each step in grey and adds a lintel along the top.
        for (int i = 0; i < 4; i++) dortgen(r, 5, 5 + i * 4, 18 - i * 3, 8 + i * 4, CELIK);
    } else {
        for (int i = 0; i < 4; i++) dortgen(r, 5, 8 + i * 4, 18 - i * 3, 8 + i * 4, GRI);
        dortgen(r, 3, 2, 20, 3, KAHVE);
    }
}

void sisli(R r, int a) {
    if (a == 0) {
        daire(r, 8, 11, 4, KREM);
        daire(r, 14, 9, 5, KREM);
        daire(r, 18, 12, 3, KREM);
        // Three overlapping discs plus a rectangle joining their lower parts make a single cloud
        // outline for the bevel and outline passes.
        dortgen(r, 5, 11, 19, 14, KREM);
    } else {
        cizgi(r, 3, 17, 15, 17, 1.6f, CELIK);
        cizgi(r, 8, 20, 21, 20, 1.6f, CELIK);
        cizgi(r, 2, 20, 4, 20, 1.6f, CELIK);
    }
}

void merkez(R r, int a) {
    if (a == 0) {
        // The body is a seven-point crown. The details are a band, three jewels and a gold ball on
        // each of the three tips.
        cokgen(r, {3, 8, 8, 12, 12, 4, 16, 12, 21, 8, 19, 19, 5, 19}, ALTIN);
    } else {
        dortgen(r, 5, 17, 19, 17, ALTIN_K);
        daire(r, 12, 14, 1.6f, KIRMIZI);
        daire(r, 7.5f, 15, 1.1f, MAVI);
        daire(r, 16.5f, 15, 1.1f, MAVI);
        daire(r, 3, 7, 1.2f, ALTIN);
        daire(r, 21, 7, 1.2f, ALTIN);
        daire(r, 12, 3, 1.2f, ALTIN);
    }
}

// ---------------------------------------------------------------- cards and abilities

void ayak_celme(R r, int a) {
    cizme(r, a, 5, 5, KAHVE);
    if (a == 1) {
        cizgi(r, 19, 5, 21, 8, 1, BEYAZ);
        cizgi(r, 16, 3, 19, 4, 1, BEYAZ);
    }
}

void yankesici(R r, int a) {
    if (a == 0) {
        dortgen(r, 4, 11, 15, 19, TEN);
        for (int i = 0; i < 3; i++) dortgen(r, 5 + i * 4, 6, 7 + i * 4, 11, TEN);
        cokgen(r, {15, 13, 20, 10, 21, 12, 16, 17}, TEN);
    }
    // Only the body pass draws the hand. The coin is drawn in both passes so it gets its own ring
    // and stroke.
    para(r, a, 16, 6, 4.5f);
}

void gizli_tuzak(R r, int a) {
    tuzak(r, a, 15);
    if (a == 1) {
        // Green blades drawn after the trap's teeth partly hide them.
        for (int i = 0; i < 4; i++) cokgen(r, {3.0f + i * 5, 19, 7.0f + i * 5, 19, 4.0f + i * 5, 12}, YESIL);
    }
}

void lanet_fisiltisi(R r, int a) {
    if (a == 0) {
        daire(r, 12, 9, 6.5f, MOR);
        cokgen(r, {5.5f, 9, 18.5f, 9, 17, 20, 14, 17, 12, 21, 10, 17, 7, 20}, MOR);
    } else {
        elips(r, 9.5f, 9, 1.2f, 2, HAT);
        elips(r, 14.5f, 9, 1.2f, 2, HAT);
        elips(r, 12, 13, 1.5f, 1.2f, MOR_K);
    }
}

void ilk_yardim(R r, int a) {
    if (a == 0) dortgen(r, 3, 4, 20, 19, KREM);
    else {
        dortgen(r, 10, 6, 13, 17, KIRMIZI);
        dortgen(r, 6, 10, 17, 13, KIRMIZI);
    }
}

void kese(R r, int a) {
    if (a == 0) {
        daire(r, 12, 15, 7, KAHVE_A);
        cokgen(r, {8, 8, 16, 8, 18, 3, 6, 3}, KAHVE_A);
    } else {
        dortgen(r, 8, 8, 16, 9, KAHVE_K);
        para(r, 0, 12, 15, 2.8f);
    }
}

void kalkan_sozu(R r, int a) {
    kalkan(r, a, MAVI, ALTIN);
    // The shield's detail pass draws nothing, so the star is its only detail.
    if (a == 1) yildiz(r, 12, 11, 4.5f, 2, ALTIN);
}

void ruzgar(R r, int a) {
    // Three gusts, each ending in a curl.
    if (a == 0) {
        // Each row of sira holds the row, start x and end x of one gust. The detail pass draws
        // nothing.
        const float sira[3][3] = {{5, 4, 14}, {11, 2, 18}, {17, 5, 12}};
        for (auto& g : sira) {
            cizgi(r, g[1], g[0], g[2], g[0], 2, MAVI_A);
            Piksel_Halka(r, g[2], g[0] - 2.5f, 1.5f, 3.5f, MAVI_A);
            // Clearing this rectangle removes the lower left part of the ring at the gust's end,
            // which opens it into a curl.
            dortgen(r, (int)g[2] - 4, (int)g[0] - 2, (int)g[2] - 1, (int)g[0] - 1, {0, 0, 0, 0});
        }
    }
}

void yeniden_at(R r, int a) {
    if (a == 0) {
        dortgen(r, 4, 4, 17, 17, KREM);
        Piksel_Halka(r, 12, 12, 8.5f, 10.5f, YESIL);
        // Drawing the square again covers the part of the ring inside it, so the ring shows only
        // where it passes outside the square.
        dortgen(r, 4, 4, 17, 17, KREM);
    } else {
        // The five 2 x 2 dots sit at the four corners of a square from 7 to 14 and at its centre.
        for (auto [x, y] : {std::pair{7, 7}, {13, 13}, {10, 10}, {13, 7}, {7, 13}}) dortgen(r, x, y, x + 1, y + 1, HAT);
        cokgen(r, {19, 17, 23, 17, 21, 21}, YESIL);
    }
}

void kestirme(R r, int a) {
    if (a == 0) {
        cizgi(r, 4, 20, 8, 12, 3, KAHVE_A);
        cizgi(r, 8, 12, 16, 9, 3, KAHVE_A);
        cokgen(r, {14, 4, 21, 8, 15, 13}, ALTIN);
    } else {
        daire(r, 18, 18, 3, YESIL);
        daire(r, 4, 6, 2.5f, YESIL);
    }
}

void savustur(R r, int a) {
    kilic(r, a, 5, 19, 19, 5, CELIK, KAHVE);
    if (a == 1) {
        yildiz(r, 9, 9, 4.5f, 1.6f, ALTIN);
        daire(r, 9, 9, 1, BEYAZ);
    }
}

void aynali_kalkan(R r, int a) {
    if (a == 0) {
        daire(r, 12, 12, 9.5f, CELIK_K);
        daire(r, 12, 12, 8, MAVI_A);
    } else {
        cizgi(r, 7, 14, 14, 7, 2, BEYAZ);
        cizgi(r, 10, 17, 17, 10, 1, BEYAZ);
    }
}

void son_anda_kacis(R r, int a) {
    if (a == 0) {
        cokgen(r, {19, 3, 22, 6, 11, 17, 6, 19, 8, 14}, KREM);
    } else {
        cizgi(r, 20, 5, 5, 20, 1, GRI);
        cizgi(r, 2, 12, 6, 12, 1, BEYAZ);
        cizgi(r, 3, 16, 6, 16, 1, BEYAZ);
    }
}

void kan_kokusu(R r, int a) {
    if (a == 0) {
        daire(r, 12, 15, 6, KIRMIZI);
        cokgen(r, {6.2f, 13.5f, 17.8f, 13.5f, 12, 3}, KIRMIZI);
    } else {
        daire(r, 10, 15, 1.6f, Piksel_Acik(KIRMIZI, 0.5f));
        daire(r, 19, 5, 1.5f, KIRMIZI);
    }
}

void sans_tasi(R r, int a) {
    if (a == 0) cokgen(r, {12, 3, 20, 9, 12, 21, 4, 9}, YESIL);
    else {
        cokgen(r, {12, 3, 16, 9, 8, 9}, Piksel_Acik(YESIL, 0.4f));
        cizgi(r, 4.5f, 9, 19.5f, 9, 0.8f, YESIL_K);
    }
}

void cifte_atis(R r, int a) {
    if (a == 0) {
        Piksel_Halka(r, 12, 12, 6.5f, 8.5f, KIRMIZI);
        dortgen(r, 11, 1, 12, 6, KIRMIZI);
        dortgen(r, 11, 18, 12, 22, KIRMIZI);
        dortgen(r, 1, 11, 6, 12, KIRMIZI);
        dortgen(r, 18, 11, 22, 12, KIRMIZI);
    } else {
        daire(r, 10, 10, 1.6f, ALTIN);
        daire(r, 14, 14, 1.6f, ALTIN);
    }
}

void kanca_halat(R r, int a) {
    if (a == 0) {
        cizgi(r, 14, 3, 14, 13, 2, CELIK);
        Piksel_Halka(r, 10, 13, 2.5f, 4.5f, CELIK);
        Piksel_Halka(r, 18, 13, 2.5f, 4.5f, CELIK);
        // Clearing rows 8 to 12 removes the upper halves of the rings, which leaves two hooks. It
        // also cuts the shaft, so the shaft is drawn again, reaching row 16, to join them.
        dortgen(r, 5, 8, 22, 12, {0, 0, 0, 0});
        cizgi(r, 14, 3, 14, 16, 2, CELIK);
    } else {
        // Four rope beads step left, alternating up and down by one row.
        for (int i = 0; i < 4; i++) daire(r, 12.0f - i * 2.5f, 18.0f + (i % 2), 1.3f, KAHVE_A);
    }
}

void omuz_darbesi(R r, int a) {
    if (a == 0) yildiz(r, 12, 12, 10.5f, 5, TURUNCU);
    else yildiz(r, 12, 12, 5.5f, 2.6f, ALTIN);
}

void buz_kalkani(R r, int a) {
    kalkan(r, a, MAVI_A, BEYAZ);
    if (a == 1) {
        cizgi(r, 12, 6, 12, 17, 1, MAVI);
        cizgi(r, 8, 9, 16, 14, 1, MAVI);
        cizgi(r, 16, 9, 8, 14, 1, MAVI);
    }
}

void altin_simge(R r, int a) {
    para(r, a, 12, 12, 8.5f);
    if (a == 1) daire(r, 8.5f, 8.5f, 1.2f, BEYAZ);
}

void can_simge(R r, int a) { kalp(r, a, 12, 12, 1.15f, KIRMIZI); }

void zirh_simge(R r, int a) {
    if (a == 0) {
        cokgen(r, {4, 4, 9, 3, 12, 6, 15, 3, 20, 4, 20, 12, 17, 20, 7, 20, 4, 12}, CELIK);
    } else {
        dortgen(r, 11, 7, 12, 19, CELIK_K);
        dortgen(r, 6, 12, 17, 12, CELIK_K);
    }
}

void seviye_simge(R r, int a) {
    if (a == 0) yildiz(r, 12, 13, 10, 4.5f, ALTIN);
    else {
        cokgen(r, {12, 8, 15.5f, 12, 13, 12, 13, 16, 11, 16, 11, 12, 8.5f, 12}, BEYAZ);
    }
}

// ---------------------------------------------------------------- items

void bilegi_tasi(R r, int a) {
    if (a == 0) cokgen(r, {3, 13, 16, 6, 21, 11, 8, 18}, GRI);
    else {
        cizgi(r, 5, 14, 16, 8, 1, CELIK);
        yildiz(r, 18, 5, 3.5f, 1, BEYAZ);
    }
}

void usta_silah(R r, int a) {
    if (a == 0) cizgi(r, 18, 5, 9, 14, 3.6f, CELIK);
    kilic(r, a, 20, 3, 5, 18, CELIK, KIRMIZI_K);
    if (a == 1) {
        yildiz(r, 17, 9, 2.5f, 0.8f, BEYAZ);
        daire(r, 5, 18, 1.2f, KIRMIZI);
    }
}

void deri_yelek(R r, int a) {
    if (a == 0) cokgen(r, {5, 4, 9, 3, 12, 8, 15, 3, 19, 4, 19, 20, 5, 20}, KAHVE);
    else {
        dortgen(r, 11, 8, 12, 20, KAHVE_K);
        for (int y = 10; y < 20; y += 3) dortgen(r, 13, y, 13, y, ALTIN);
        dortgen(r, 5, 17, 19, 17, KAHVE_A);
    }
}

void zincir_gomlek(R r, int a) {
    if (a == 0) cokgen(r, {2, 8, 7, 3, 17, 3, 22, 8, 19, 11, 18, 10, 18, 20, 6, 20, 6, 10, 5, 11}, CELIK);
    else {
        // Dark dots go on every second column of every second row. The start column alternates
        // with the row: 8 on rows 6, 10, 14 and 18, and 7 on rows 8, 12 and 16, which gives a
        // staggered mesh.
        for (int y = 6; y < 20; y += 2)
            for (int x = 7 + (y / 2) % 2; x < 18; x += 2) TableArt_Koy(r, x, y, CELIK_K);
        // The neck hole is cut after the bevel, so its edge stays unshaded, and the later outline
        // pass runs around the inside of the hole.
        dortgen(r, 10, 3, 14, 5, {0, 0, 0, 0});
    }
}

void sans_tilsimi(R r, int a) {
    if (a == 0) {
        daire(r, 9, 9, 4, YESIL);
        daire(r, 15, 9, 4, YESIL);
        daire(r, 9, 15, 4, YESIL);
        daire(r, 15, 15, 4, YESIL);
    } else {
        cizgi(r, 12, 12, 18, 21, 1.4f, YESIL_K);
        daire(r, 12, 12, 1.2f, ALTIN);
    }
}

void can_muskasi(R r, int a) {
    if (a == 0) {
        Piksel_Halka(r, 12, 7, 5, 6.2f, ALTIN);
        daire(r, 12, 15, 6.5f, ALTIN);
    }
    kalp(r, a, 12, 15.5f, 0.62f, KIRMIZI);
}

void tuccar_yuzugu(R r, int a) {
    if (a == 0) {
        Piksel_Halka(r, 12, 14, 4.5f, 7.5f, ALTIN);
        cokgen(r, {8, 6, 16, 6, 12, 11}, MAVI);
        cokgen(r, {8, 6, 10, 3, 14, 3, 16, 6}, MAVI);
    } else {
        daire(r, 10.5f, 5, 1, BEYAZ);
    }
}

void gezgin_cizmesi(R r, int a) {
    // The second boot is drawn over the first, offset 8 columns right and 2 rows down.
    cizme(r, a, 2, 4, KAHVE_A);
    cizme(r, a, 10, 6, KAHVE);
}

using Cizici = void (*)(R, int);

// Draws one icon into its cell: body, bevel, details, outline.
void hucreye(ArtResim* sayfa, int hucre, Cizici f) {
    // A null entry leaves its cell blank.
    if (!f) return;
    ArtResim s = TableArt_Yeni(24, 24);
    f(&s, 0);
    // The bevel runs between the two passes, so it shades only the body and the details stay flat.
    // The outline comes last, so it also surrounds any detail that sticks out past the body.
    Piksel_Egim(&s, 0.28f, 0.3f);
    f(&s, 1);
    Piksel_AnaHat(&s, HAT);
    // Cell i lands at column i % 6 and row i / 6, so cell 22 goes to (96, 72). The 144 x 96 sheet
    // holds 24 cells.
    TableArt_Yapistir(sayfa, &s, (hucre % 6) * 24, (hucre / 6) * 24);
}

// n must not exceed the length of hucreler. The meta file is written only when the picture was
// written successfully.
int sayfa_yaz(const char* kok, const char* yol, const Cizici* hucreler, int n) {
    ArtResim sayfa = TableArt_Yeni(144, 96);
    for (int i = 0; i < n; i++) hucreye(&sayfa, i, hucreler[i]);
    return TableArt_PngYaz(kok, yol, &sayfa) && TableArt_MetaYaz(kok, yol, 1);
}

}  // namespace

int TableArt_Simgeler(const char* kok) {
    // Square kinds by cell: the shop's picture sits in cell 8 and the
    // market's in cell 4; cell 22 is the centre's.
    const Cizici kareler[23] = {basla,   altin,    kart,           karsilasma, pazar,        siginak,
                                tuzak_kare, olay,  dukkan,         tapinak,    kopru,        kapi,
                                zor_karsilasma, hazine, sert_tuzak, sunak,     kaynak,       kayip_tuccar,
                                lanetli, bekci,    esik,           sisli,      merkez};
    const Cizici kartlar[23] = {ayak_celme,   yankesici,    gizli_tuzak, lanet_fisiltisi, ilk_yardim,
                                kese,         kalkan_sozu,  ruzgar,      yeniden_at,      kestirme,
                                savustur,     aynali_kalkan, son_anda_kacis, kan_kokusu,  sans_tasi,
                                cifte_atis,   kanca_halat,  omuz_darbesi, buz_kalkani,    altin_simge,
                                can_simge,    zirh_simge,   seviye_simge};
    const Cizici esyalar[8] = {bilegi_tasi,  usta_silah,    deri_yelek,  zincir_gomlek,
                               sans_tilsimi, can_muskasi,   tuccar_yuzugu, gezgin_cizmesi};
    // The && chain stops at the first sheet that fails, so the later sheets are not attempted.
    // Each 23-icon sheet leaves the last of its 24 cells empty, and the 8 items fill the first row
    // and two cells of the second.
    return sayfa_yaz(kok, "Assets/Art/piksel/simgeler.png", kareler, 23) &&
           sayfa_yaz(kok, "Assets/Art/piksel/kartlar.png", kartlar, 23) &&
           sayfa_yaz(kok, "Assets/Art/piksel/esyalar.png", esyalar, 8);
}
