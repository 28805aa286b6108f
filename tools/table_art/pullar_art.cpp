// Token emblems (Assets/Art/pul/*.png): 128 x 128 smooth pictures on a clear
// background, drawn at four times the size with hard shapes and averaged
// down, so their edges are soft at any token size.
#include <vector>

#include "tools/table_art/piksel.h"

namespace {

constexpr int EN = 128, KAT = 4, BUYUK = EN * KAT;

const ArtRenk HAT = TableArt_Hex(0x1c1520);

// Shapes on the large canvas take coordinates of the small one.
struct Tuval {
    ArtResim r = TableArt_Yeni(BUYUK, BUYUK);
    void daire(float x, float y, float rr, ArtRenk c) { Piksel_Daire(&r, x * KAT, y * KAT, rr * KAT, c); }
    void elips(float x, float y, float rx, float ry, ArtRenk c) { Piksel_Elips(&r, x * KAT, y * KAT, rx * KAT, ry * KAT, c); }
    void cizgi(float a, float b, float c, float d, float en, ArtRenk k) {
        Piksel_Cizgi(&r, a * KAT, b * KAT, c * KAT, d * KAT, en * KAT, k);
    }
    void cokgen(std::initializer_list<float> p, ArtRenk c) {
        std::vector<float> q(p);
        for (float& v : q) v *= KAT;
        Piksel_Cokgen(&r, q.data(), (int)q.size() / 2, c);
    }
};

ArtResim kucult(const ArtResim& b) {
    ArtResim k = TableArt_Yeni(EN, EN);
    for (int y = 0; y < EN; y++)
        for (int x = 0; x < EN; x++) {
            float r = 0, g = 0, bl = 0, a = 0;
            for (int j = 0; j < KAT; j++)
                for (int i = 0; i < KAT; i++) {
                    ArtRenk c = TableArt_Al(&b, x * KAT + i, y * KAT + j);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    bl += c.b * c.a;
                    a += c.a;
                }
            if (a > 0) TableArt_Koy(&k, x, y, {r / a, g / a, bl / a, a / (KAT * KAT)});
        }
    return k;
}

// The pirate's mark: a skull in a tricorn over crossed bones.
ArtResim korsan() {
    Tuval t;
    const ArtRenk kemik = TableArt_Hex(0xf3ead8), sapka = TableArt_Hex(0x27233a), altin = TableArt_Hex(0xf2c14e);
    for (int k = 0; k < 2; k++) {
        ArtRenk c = k == 0 ? HAT : kemik;
        float w = k == 0 ? 14 : 9;
        t.cizgi(22, 100, 106, 30, w, c);
        t.cizgi(106, 100, 22, 30, w, c);
        for (float x : {22.0f, 106.0f})
            for (float y : {30.0f, 100.0f}) {
                t.daire(x - 5, y - 3, k == 0 ? 11 : 8, c);
                t.daire(x + 4, y + 5, k == 0 ? 11 : 8, c);
            }
    }
    t.daire(64, 70, 31, HAT);
    t.cokgen({44, 88, 84, 88, 80, 108, 48, 108}, HAT);
    t.daire(64, 70, 27, kemik);
    t.cokgen({48, 88, 80, 88, 77, 104, 51, 104}, kemik);
    t.elips(53, 74, 8, 9, HAT);
    t.elips(75, 74, 8, 9, HAT);
    t.cokgen({64, 84, 59, 93, 69, 93}, HAT);
    for (int i = 0; i < 3; i++) t.cizgi(56.0f + i * 8, 97, 56.0f + i * 8, 104, 3, HAT);
    // The hat: a wide crown over a brim whose ends turn up, gold along its edge.
    auto sapka_ciz = [&](float genis, ArtRenk c) {
        std::vector<float> p;
        for (int i = 0; i <= 16; i++) {
            float u = i / 16.0f, x = 12 + 104 * u, s = TableArt_Sin(3.14159265f * u);
            p.push_back(x);
            p.push_back(54 - 36 * s - genis);
        }
        for (int i = 16; i >= 0; i--) {
            float u = i / 16.0f, x = 12 + 104 * u, s = TableArt_Sin(3.14159265f * u);
            p.push_back(x);
            p.push_back(54 - 6 * s + genis);
        }
        for (float& v : p) v *= KAT;
        Piksel_Cokgen(&t.r, p.data(), (int)p.size() / 2, c);
    };
    sapka_ciz(3.5f, HAT);
    sapka_ciz(0.0f, altin);
    t.cokgen({20, 50, 40, 32, 64, 25, 88, 32, 108, 50, 88, 46, 64, 44, 40, 46}, sapka);
    t.elips(64, 38, 8, 6, kemik);
    t.elips(61, 37, 2, 2, HAT);
    t.elips(67, 37, 2, 2, HAT);
    return kucult(t.r);
}

// The giant's mark: a six-armed ice crystal behind a great axe.
ArtResim dev() {
    Tuval t;
    const ArtRenk buz = TableArt_Hex(0x9fd3f5), buz_a = TableArt_Hex(0xe4f4ff), celik = TableArt_Hex(0xc3cad6);
    const ArtRenk sap = TableArt_Hex(0x6b4226);
    for (int k = 0; k < 2; k++) {
        ArtRenk c = k == 0 ? HAT : buz;
        float w = k == 0 ? 13 : 8;
        for (int i = 0; i < 6; i++) {
            float a = 0.5235988f + i * 1.0471976f;
            float dx = TableArt_Cos(a), dy = TableArt_Sin(a);
            t.cizgi(64, 64, 64 + dx * 56, 64 + dy * 56, w, c);
            for (float s : {-1.0f, 1.0f}) {
                float bx = 64 + dx * 36, by = 64 + dy * 36;
                float yx = TableArt_Cos(a + s * 0.8f), yy = TableArt_Sin(a + s * 0.8f);
                t.cizgi(bx, by, bx + yx * 16, by + yy * 16, w * 0.8f, c);
            }
        }
    }
    t.daire(64, 64, 10, buz_a);
    // The axe: haft from bottom left to top right, double blade at the top.
    t.cizgi(34, 110, 88, 30, 12, HAT);
    t.cizgi(34, 110, 88, 30, 7, sap);
    t.cokgen({70, 18, 104, 8, 112, 40, 96, 58, 76, 40}, HAT);
    t.cokgen({75, 21, 101, 13, 107, 39, 95, 52, 79, 38}, celik);
    t.cokgen({84, 24, 99, 18, 103, 37, 94, 46}, buz_a);
    return kucult(t.r);
}

}  // namespace

int TableArt_Pullar(const char* kok) {
    ArtResim k = korsan(), d = dev();
    return TableArt_PngYaz(kok, "Assets/Art/pul/pul_korsan.png", &k) &&
           TableArt_MetaYaz(kok, "Assets/Art/pul/pul_korsan.png", 0) &&
           TableArt_PngYaz(kok, "Assets/Art/pul/pul_dev.png", &d) &&
           TableArt_MetaYaz(kok, "Assets/Art/pul/pul_dev.png", 0);
}
