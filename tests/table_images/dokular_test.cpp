// The textures the table makes in code.
#include <gtest/gtest.h>

#include <vector>

#include "game/table/images/resim_dokular.h"

namespace {

// Holds one generated RGBA texture. Every byte starts at 77, so a pixel the generator leaves
// unwritten keeps a value that none of the checks below expects.
struct Doku {
    int en, boy;
    std::vector<uint8_t> p;
    Doku(int e, int b, void (*doldur)(uint8_t*)) : en(e), boy(b), p((size_t)e * b * 4, 77) { doldur(p.data()); }
    // Rows run top to bottom, four bytes per pixel with no padding; x and y must lie inside the
    // texture.
    const uint8_t* At(int x, int y) const { return &p[((size_t)y * en + x) * 4]; }
};

// The pedestal is greyscale, so each probe expects one value in R, G and B alike, plus its alpha.
TEST(ResimDokulari, PedestalPixelsAreRimFaceDrumAndOutline) {
    Doku k(KAIDE_EN, KAIDE_BOY, Doku_Kaide);
    struct Case {
        int x, y, gri, alfa;
        const char* ne;
    } cases[] = {
        {0, 0, 0, 0, "corner: transparent"},     {17, 0, 26, 255, "outline above the face"},
        {0, 7, 26, 255, "outline left of the drum"}, {1, 7, 128, 255, "drum side"},
        {14, 1, 255, 255, "top rim"},            {17, 5, 214, 255, "face"},
        {17, 9, 214, 255, "face, lower middle"}, {7, 9, 179, 255, "lower rim of the face"},
    };
    for (const Case& c : cases) {
        const uint8_t* p = k.At(c.x, c.y);
        SCOPED_TRACE(c.ne);
        EXPECT_EQ(p[0], c.gri);
        EXPECT_EQ(p[1], c.gri);
        EXPECT_EQ(p[2], c.gri);
        EXPECT_EQ(p[3], c.alfa);
    }
    // The drum reaches the bottom row only through its outline.
    bool cizgi = false;
    // Every pixel of row 14 is either fully clear with zero colour or opaque outline grey 26, and
    // at least one must be outline.
    for (int x = 0; x < KAIDE_EN; x++) {
        const uint8_t* p = k.At(x, 14);
        EXPECT_TRUE((p[3] == 0 && p[0] == 0) || (p[3] == 255 && p[0] == 26)) << "x " << x;
        cizgi |= p[3] == 255;
    }
    EXPECT_TRUE(cizgi);
}

// Each soft texture at its centre, edge and corner: the pictures the table
// relies on (a halo dot, a fading square, a disc, a shadow, a vignette, a
// vertical fade).
TEST(ResimDokulari, SoftTexturesHaveTheirShapes) {
    Doku nokta(NOKTA_EN, NOKTA_BOY, Doku_Nokta), yumusak(YUMUSAK_EN, YUMUSAK_BOY, Doku_Yumusak);
    Doku gecis(GECIS_EN, GECIS_BOY, Doku_Gecis), kenar(KENAR_EN, KENAR_BOY, Doku_Kenar);
    Doku yuvarlak(YUVARLAK_EN, YUVARLAK_BOY, Doku_Yuvarlak), golge(GOLGE_EN, GOLGE_BOY, Doku_Golge);
    struct Case {
        const Doku* d;
        int x, y, r, a;
        const char* ne;
    } cases[] = {
        {&nokta, 16, 16, 255, 255, "dot: white core"},
        {&nokta, 16, 24, 0, 153, "dot: dark halo at 60 %"},
        {&nokta, 0, 0, 0, 0, "dot: clear corner"},
        {&yumusak, 32, 32, 255, 255, "soft square: solid middle"},
        {&yumusak, 0, 32, 255, 0, "soft square: clear edge"},
        {&gecis, 2, 0, 255, 255, "fade: opaque top"},
        {&gecis, 2, 63, 255, 0, "fade: clear bottom"},
        {&kenar, 64, 64, 0, 0, "vignette: clear middle"},
        {&kenar, 0, 0, 0, 255, "vignette: dark corner"},
        {&yuvarlak, 64, 64, 255, 255, "disc: solid centre"},
        {&yuvarlak, 126, 64, 255, 255, "disc: last pixel inside the radius"},
        {&yuvarlak, 127, 64, 255, 0, "disc: first pixel outside it"},
        {&yuvarlak, 0, 0, 255, 0, "disc: clear corner"},
        {&golge, 32, 32, 255, 255, "shadow: solid centre"},
        {&golge, 0, 32, 255, 0, "shadow: clear at the edge"},
    };
    // Only red and alpha are compared, and alpha may be off by 1. The halo's 153 is 60 % of 255.
    for (const Case& c : cases) {
        const uint8_t* p = c.d->At(c.x, c.y);
        SCOPED_TRACE(c.ne);
        EXPECT_EQ(p[0], c.r);
        EXPECT_NEAR(p[3], c.a, 1);
    }
}

}  // namespace
