// The table surface: tileable wooden planks (Assets/Art/kiyi/masa.jpg).
// Every noise has a period that divides the picture, so its edges meet.
#include "tools/table_art/table_art.h"

constexpr int MASA = 1024, TAHTA_BOYU = 128;

// Fractal noise, tileable over the picture: `olcek` lattice cells across it.
static float fbm(float x, float y, int olcek_x, int olcek_y, int oktav, uint32_t tohum) {
    float toplam = 0, agirlik = 0, a = 1;
    for (int o = 0; o < oktav; o++) {
        int kx = olcek_x << o, ky = olcek_y << o;
        toplam += a * TableArt_Gurultu(x * kx / MASA, y * ky / MASA, kx, ky, tohum + o * 131u);
        agirlik += a;
        a *= 0.5f;
    }
    return toplam / agirlik;
}

static float kesir(float v) { return v - (float)(int)(v < 0 ? v - 1 : v); }

int TableArt_Masa(const char* kok) {
    ArtResim r = TableArt_Yeni(MASA, MASA);
    const ArtRenk koyu = TableArt_Hex(0x3a2114), orta = TableArt_Hex(0x7a4a2a), acik = TableArt_Hex(0xa8703f);
    for (int y = 0; y < MASA; y++) {
        int tahta = y / TAHTA_BOYU;
        float ty = (float)(y % TAHTA_BOYU) / TAHTA_BOYU;  // 0..1 across the plank
        // Each plank: its own shade, grain offset and a butt joint somewhere along it.
        float ton = TableArt_Rastgele(tahta, 0, 11) * 0.3f - 0.15f;
        int ek = (int)(TableArt_Rastgele(tahta, 1, 11) * MASA);
        float kayma = TableArt_Rastgele(tahta, 2, 11) * 40.0f;
        for (int x = 0; x < MASA; x++) {
            // Grain: stretched noise bent into growth rings.
            float buk = fbm((float)x, (float)y, 4, 16, 3, 17) * 9.0f;
            float halka = kesir((y + kayma + buk * 6.0f + fbm((float)x, (float)y, 2, 8, 2, 29) * 30.0f) / 9.0f);
            float cizgi = TableArt_Yumusak(0.0f, 0.35f, halka) * (1.0f - TableArt_Yumusak(0.55f, 1.0f, halka));
            float lif = fbm((float)x, (float)y, 64, 256, 2, 41);
            float leke = fbm((float)x, (float)y, 4, 4, 4, 53);
            float t = 0.35f + 0.45f * cizgi + 0.25f * (lif - 0.5f) + 0.5f * (leke - 0.5f) + ton;
            ArtRenk c = t < 0.5f ? TableArt_Karisim(koyu, orta, TableArt_Kirp(t * 2, 0, 1))
                                 : TableArt_Karisim(orta, acik, TableArt_Kirp(t * 2 - 1, 0, 1));
            // Seams: a dark groove between planks and at each joint, lit on one side.
            float kenar = 1.0f;
            if (ty < 3.0f / TAHTA_BOYU) kenar = 0.45f + 0.15f * (y % TAHTA_BOYU);
            else if (ty > 1.0f - 2.0f / TAHTA_BOYU) kenar = 1.12f;
            int dx = (x - ek + MASA) % MASA;
            if (dx < 2) kenar *= 0.5f;
            else if (dx < 3) kenar *= 1.1f;
            c.r *= kenar;
            c.g *= kenar;
            c.b *= kenar;
            c.a = 1;
            TableArt_Koy(&r, x, y, c);
        }
    }
    const char* yol = "Assets/Art/kiyi/masa.jpg";
    return TableArt_JpgYaz(kok, yol, &r, 88) && TableArt_MetaYaz(kok, yol, 0);
}
