// The world's roads: every link of the board stamped into the road class
// and distance maps (dirt tracks along the wild strips, the ring road,
// stone roads into the arms and gold ones to the centre), then painted.
#include <algorithm>
#include <cmath>

#include "game/table/board/yerlesim.h"
#include "game/table/world/dunya_ic.h"
#include "game/table/world/dunya_palet.h"

enum { YOL_IZ = 1, YOL_HALKA = 2, YOL_TAS = 3, YOL_ALTIN = 4 };

// One stamp of class `sinif` at the pixel-space point (px, py): the mask
// radius keeps objects off, the core radius carries the road; a higher
// class wins and the same class keeps the smaller distance.
static void damga(DunyaTaslak* t, int sinif, float px, float py, float rm, float rc) {
    int r0 = std::max(int(std::floor(py - rm)), 0), r1 = std::min(int(std::ceil(py + rm)), DUNYA_BOY - 1);
    int c0 = std::max(int(std::floor(px - rm)), 0), c1 = std::min(int(std::ceil(px + rm)), DUNYA_EN - 1);
    for (int row = r0; row <= r1; row++) {
        for (int col = c0; col <= c1; col++) {
            float dx = float(col) - px, dy = float(row) - py;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d > rm) continue;
            size_t i = size_t(row) * DUNYA_EN + size_t(col);
            t->bos_alan[i] = 1;
            if (!(rc > 0.0f) || d > rc) continue;
            uint8_t v = uint8_t(int(d / rc * 255.0f));
            if (t->yol_sinifi[i] < sinif) {
                t->yol_sinifi[i] = uint8_t(sinif);
                t->yol_uzakligi[i] = v;
            } else if (t->yol_sinifi[i] == sinif) {
                t->yol_uzakligi[i] = std::min(t->yol_uzakligi[i], v);
            }
        }
    }
}

// Stamps from board point P to Q, both ends included, about every 4.5 units.
static void cizgi(DunyaTaslak* t, int sinif, float px, float py, float qx, float qy, float rm, float rc) {
    float dx = qx - px, dy = qy - py;
    int n = int(std::sqrt(dx * dx + dy * dy) / 4.5f);
    for (int j = 0; j <= n + 1; j++) {
        float u = float(j) / float(n + 1);
        damga(t, sinif, Dunya_PikselX(px + dx * u), Dunya_PikselY(py + dy * u), rm, rc);
    }
}

// A track along the wild strip the two ground squares share, in 48 pieces.
static void iz(DunyaTaslak* t, const KuralDurum* g, int i, int e, const YerKare* a, const YerKare* b) {
    float ox = a->x, oy = a->y;
    for (int j = 1; j <= 48; j++) {
        float u = float(j) / 48.0f, x, y;
        if (!Yerlesim_SeritNoktasi(g, i, e, u, &x, &y)) {
            x = a->x + (b->x - a->x) * u;
            y = a->y + (b->y - a->y) * u;
        }
        cizgi(t, YOL_IZ, ox, oy, x, y, 18.0f, 9.0f);
        ox = x;
        oy = y;
    }
}

void yollar_kur(DunyaTaslak* t, const KuralDurum* g) {
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const KuralTahtaKaresi* tk = Kural_TahtaKare(g, i);
        const YerKare* a = Yerlesim_Kare(g, i);
        if (!tk || !a) continue;
        int f = tk->kat;
        const int32_t baglar[2] = {tk->sonraki, tk->dal};
        for (int32_t e : baglar) {
            const KuralTahtaKaresi* te = Kural_TahtaKare(g, e);
            const YerKare* b = Yerlesim_Kare(g, e);
            if (!te || !b) continue;
            if (f != 0 || te->kat != 0) {
                int sinif = (f == 3 || te->kat == 3) ? YOL_ALTIN : YOL_TAS;
                cizgi(t, sinif, a->x, a->y, b->x, b->y, 22.0f, 12.0f);
            } else if (Yerlesim_Halkada(g, i) && Yerlesim_Halkada(g, e)) {
                cizgi(t, YOL_HALKA, a->x, a->y, b->x, b->y, 26.0f, 16.0f);
            } else {
                iz(t, g, i, e, a, b);
            }
        }
        if (f == 0) {
            const YerKare* k = Kural_TahtaKare(g, tk->kapi_baglantisi) ? Yerlesim_Kare(g, tk->kapi_baglantisi) : nullptr;
            if (k) cizgi(t, YOL_TAS, a->x, a->y, k->x, k->y, 22.0f, 13.0f);
        }
        if (f == 3)
            damga(t, YOL_ALTIN, Dunya_PikselX(a->x), Dunya_PikselY(a->y), 0.7f * a->w / 3.0f, 0.62f * a->w / 3.0f);
    }
}

// ---------------------------------------------------------------- paint

void Dunya_YolBoya(DunyaTaslak* t) {
    GurultuBellegi b{};
    for (int row = 0; row < DUNYA_BOY; row++) {
        for (int col = 0; col < DUNYA_EN; col++) {
            size_t i = size_t(row) * DUNYA_EN + size_t(col);
            int sinif = t->yol_sinifi[i];
            if (!sinif) continue;
            uint8_t* p = t->resim + i * 4;
            float a = float(t->yol_uzakligi[i]) / 255.0f;
            uint32_t h = uint32_t(row) * DUNYA_B ^ uint32_t(col) * DUNYA_A;
            if (sinif == YOL_IZ) {
                // Frayed edge: the ground shows through towards the rim.
                if (a > 0.7f && (a - 0.7f) * 2.5f > Dunya_U(h ^ 0x30776182u)) continue;
                float N = Dunya_FB(&b, float(col) / 9.0f, float(row) / 9.0f, 61);
                float v = std::min(std::max((1.0f - 0.6f * a) * N, 0.0f), 0.999f);
                Piksel_Yaz(p, IZ[std::min(Dunya_Titret(2.0f * v, col, row), 2)]);
            } else if (sinif == YOL_HALKA) {
                if (a > 0.86f) {
                    Piksel_Yaz(p, 68, 50, 36);
                } else if (a < 0.6f && Dunya_U(h ^ 0xfb9214a1u) < 0.02f) {
                    Piksel_Yaz(p, 118, 90, 60);  // a pebble
                } else {
                    float N = Dunya_FB(&b, float(col) / 9.0f, float(row) / 9.0f, 61);
                    float v = std::min(std::max((1.0f - a) * 0.35f + 0.8f * N, 0.0f), 0.999f);
                    Piksel_Yaz(p, TOPRAK[1 + std::min(Dunya_Titret(2.0f * v, col, row), 2)]);
                }
            } else {
                const uint8_t(*tablo)[3] = sinif == YOL_TAS ? TAS : ALTIN;
                int kay = 3 * ((row / 4) % 2);
                if (a > 0.88f) {
                    Piksel_Yaz(p, tablo[0]);
                } else if (row % 4 == 0 || (col + kay) % 6 == 0) {
                    if (sinif == YOL_TAS)
                        Piksel_Yaz(p, 71, 73, 81);
                    else
                        Piksel_Yaz(p, 116, 92, 43);
                } else {
                    uint32_t k = uint32_t((col + kay) / 6) * DUNYA_A ^ uint32_t(row / 4) * DUNYA_B ^ 0xc6acc7c0u;
                    Piksel_Yaz(p, tablo[1 + int(Dunya_U(k) * 2.99f)]);
                }
            }
        }
    }
}
