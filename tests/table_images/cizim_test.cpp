// Icon codes, pixel-size rules and the quads the drawing routines submit.
#include <cmath>

#include "game/table/images/resim.h"
#include "tests/table_images/images_fixture.h"

namespace {

// For squares the mapping is not the identity: 4 and 8 swap codes, 22 and 24 have no icon, and 23
// takes code 22. The other rows check each map at both ends of its range and just past it.
TEST(ResimKodlari, IconCodesOfCardsAbilitiesItemsAndSquares) {
    struct Case {
        int (*f)(int);
        int girdi, kod;
    } cases[] = {
        {Kart_Simgesi, 1, 0},   {Kart_Simgesi, 15, 14}, {Kart_Simgesi, 0, -1},  {Kart_Simgesi, 16, -1},
        {Esya_Simgesi, 1, 100}, {Esya_Simgesi, 8, 107}, {Esya_Simgesi, 0, -1},  {Esya_Simgesi, 9, -1},
        {Simge_Kare, 0, 0},     {Simge_Kare, 3, 3},     {Simge_Kare, 4, 8},     {Simge_Kare, 8, 4},
        {Simge_Kare, 5, 5},     {Simge_Kare, 21, 21},   {Simge_Kare, 22, -1},   {Simge_Kare, 23, 22},
        {Simge_Kare, 24, -1},   {Simge_Kare, -1, -1},
    };
    // One loop checks every row, so the streamed input names the failing one.
    for (const Case& c : cases) EXPECT_EQ(c.f(c.girdi), c.kod) << "girdi " << c.girdi;
    // Ability icons follow the card codes: the four valid hero and ability pairs take 15 to 18,
    // hero first, and a value outside 0..1 on either side gives -1.
    EXPECT_EQ(Yetenek_Simgesi(0, 0), 15);
    EXPECT_EQ(Yetenek_Simgesi(0, 1), 16);
    EXPECT_EQ(Yetenek_Simgesi(1, 0), 17);
    EXPECT_EQ(Yetenek_Simgesi(1, 1), 18);
    for (auto [h, y] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) EXPECT_EQ(Yetenek_Simgesi(h, y), -1);

    // Code 23 sits in column 5 (u = 5/6) and row 3 (v = 3/4) of a 6 by 4 grid, so the cell spans
    // 1/6 by 1/4.
    float uv[4];
    Simge_Uv(uv, 23);
    EXPECT_FLOAT_EQ(uv[0], 5.0f / 6.0f);
    EXPECT_FLOAT_EQ(uv[1], 3.0f / 4.0f);
    EXPECT_FLOAT_EQ(uv[2], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(uv[3], 0.25f);
}

// At scale 1 the rows floor the input into 1..3: 1.99 gives 1, 0.2 is raised to 1 and 9 stops at
// 3. At scale 2 an input of 1.5 gives 3, at scale 0.25 an input of 8 stops at 0.75, and scale 0
// gives 0.
TEST(ResimKodlari, PixelSizeRules) {
    Cizim c{};
    struct Boyu {
        float s, x, k;
    } boyu[] = {
        {1.0f, 2.0f, 2.0f},   {1.0f, 1.99f, 1.0f},  {1.0f, 0.2f, 1.0f},  {1.0f, 9.0f, 3.0f},
        {2.0f, 1.5f, 3.0f},   {0.25f, 2.0f, 0.5f},  {0.25f, 8.0f, 0.75f}, {0.0f, 4.0f, 0.0f},
        {1.0f, 1.9995f, 2.0f},  // the 0.001 allowance
    };
    for (const Boyu& b : boyu) {
        c.olcek = b.s;
        EXPECT_FLOAT_EQ(Piksel_Boyu(&c, b.x), b.k) << "s " << b.s << " x " << b.x;
    }

    // Piksel_Hizala moves a coordinate so that coordinate times scale plus the axis offset (ox for
    // axis 0, oy for axis 1) is a whole pixel. It then maps that pixel back to board units.
    c.olcek = 1.5f;
    c.ox = 10.25f;
    c.oy = 3.5f;
    // 7 * 1.5 + 10.25 = 20.75 -> 21; (21 - 10.25) / 1.5
    EXPECT_FLOAT_EQ(Piksel_Hizala(&c, 7.0f, 0), (21.0f - 10.25f) / 1.5f);
    // 7 * 1.5 + 3.5 = 14 stays
    EXPECT_FLOAT_EQ(Piksel_Hizala(&c, 7.0f, 1), 7.0f);
    // With scale 0 the coordinate comes back as given, 7.3 staying 7.3.
    c.olcek = 0.0f;
    EXPECT_FLOAT_EQ(Piksel_Hizala(&c, 7.3f, 0), 7.3f);

    // Arayuz_SimgeBoyu gives the icon size that fits a w by h box, and Arayuz_SimgeCizilen gives
    // the size actually drawn for a nominal width.
    struct Simge {
        float s, w, h, boyu, cizilen;
    } simge[] = {
        {1.0f, 50.0f, 30.0f, 24.0f, 48.0f},  // fits 24; nominal 50 is drawn at 48
        {2.0f, 30.0f, 40.0f, 24.0f, 24.0f},  // k = 2: 24 units either way
        {1.0f, 20.0f, 30.0f, 0.0f, 24.0f},   // too small a box; drawn at least one pixel each
        {0.0f, 50.0f, 50.0f, 0.0f, 50.0f},
    };
    for (const Simge& t : simge) {
        c.olcek = t.s;
        EXPECT_FLOAT_EQ(Arayuz_SimgeBoyu(&c, t.w, t.h), t.boyu) << "s " << t.s;
        EXPECT_FLOAT_EQ(Arayuz_SimgeCizilen(&c, t.w), t.cizilen) << "s " << t.s;
    }
}

// Each test here starts with every sheet written at its fixture size and the image set loaded.
class ResimCizim : public ResimTest {
protected:
    void SetUp() override {
        ResimTest::SetUp();
        HepsiniYaz();
        Resim_Kur(&app);
    }
};

// Opaque white tint shared by the draw calls below.
const float BEYAZ[4] = {1, 1, 1, 1};

// A 24-pixel cell is drawn at a whole number of screen pixels per art pixel. At scale 1 a box of
// 46 is drawn at 48 (two per art pixel), but 45 falls back to 24, and 200 stops at 72, three per
// art pixel.
TEST_F(ResimCizim, SquareIconsKeepWholePixelsPerArtPixel) {
    struct Case {
        float s, boyut, kenar_px;
    } cases[] = {
        {1.0f, 46.0f, 48.0f},
        {1.0f, 45.0f, 24.0f},
        {1.0f, 200.0f, 72.0f},  // at most round(3 s) pixels per art pixel
        {0.25f, 46.0f, 24.0f * 0.5f},
        {0.25f, 200.0f, 24.0f * 0.75f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.boyut);
        Temizle();
        Cizim c = Ciz(t.s);
        // Cell 7, centred on board point (400, 300), at layer order 12.
        Simge_Ciz(&c, 7, 400, 300, t.boyut, BEYAZ, 12);
        auto q = Quadlar();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_FLOAT_EQ(q[0].en, t.kenar_px);
        EXPECT_FLOAT_EQ(q[0].boy, t.kenar_px);
        // Board x 400 times the scale gives the screen centre; half a pixel is allowed for
        // snapping.
        EXPECT_NEAR(q[0].x + q[0].en / 2, 400 * t.s, 0.5f);
        EXPECT_EQ(q[0].sira, 12);
        // Cell 7: column 1, row 1 of a 144 x 96 sheet.
        EXPECT_FLOAT_EQ(q[0].uv[0], 24.0f / 144.0f);
        EXPECT_FLOAT_EQ(q[0].uv[1], 24.0f / 96.0f);
        // Only the scale-1 cases are required to start on an integer screen x.
        if (t.s == 1.0f) { EXPECT_EQ(q[0].x, std::floor(q[0].x)) << "snapped to a whole pixel"; }
    }
    Temizle();
    Cizim c = Ciz();
    // Code 24 is one past the last cell of the 6 by 4 grid, -1 is no cell, and x -400 lies left of
    // the screen; none of the three may submit a quad.
    Simge_Ciz(&c, 24, 400, 300, 46, BEYAZ, 1);
    Simge_Ciz(&c, -1, 400, 300, 46, BEYAZ, 1);
    Simge_Ciz(&c, 3, -400, 300, 46, BEYAZ, 1);  // off screen
    EXPECT_TRUE(Quadlar().empty());
}

// Arayuz_Simge returns 0 and draws nothing for codes that map to no sheet, here 224, -1 and 124.
TEST_F(ResimCizim, InterfaceIconsPickTheirSheetByCode) {
    // A fractional origin (0.5, 0.25) means the snap must absorb the offset.
    Cizim c = Ciz(1.0f, 0.5f, 0.25f);
    EXPECT_EQ(Arayuz_Simge(&c, 224, 100, 100, 24, BEYAZ, 3), 0);
    EXPECT_EQ(Arayuz_Simge(&c, -1, 100, 100, 24, BEYAZ, 3), 0);
    EXPECT_EQ(Arayuz_Simge(&c, 124, 100, 100, 24, BEYAZ, 3), 0);
    EXPECT_TRUE(Quadlar().empty());

    struct Case {
        int kod, slot;
        float u, v;
    } cases[] = {
        {107, RESIM_ESYALAR, 24.0f * 1 / 144, 24.0f / 96},
        {20, RESIM_KARTLAR, 24.0f * 2 / 144, 72.0f / 96},
        {222, RESIM_KARELER, 24.0f * 4 / 144, 72.0f / 96},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.kod);
        Temizle();
        EXPECT_EQ(Arayuz_Simge(&c, t.kod, 100, 100, 30, BEYAZ, 3), 1);
        auto q = Quadlar();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_FLOAT_EQ(q[0].uv[0], t.u);
        EXPECT_FLOAT_EQ(q[0].uv[1], t.v);
        // At scale 1 a box of 30 holds one 24-pixel cell, one screen pixel per art pixel.
        EXPECT_FLOAT_EQ(q[0].en, 24.0f);
        // Centred and snapped: the corner lies on a whole screen pixel.
        EXPECT_FLOAT_EQ(q[0].x, std::round(q[0].x));
        EXPECT_FLOAT_EQ(q[0].y, std::round(q[0].y));
    }
    // Off screen it still reports the sheet present.
    Temizle();
    EXPECT_EQ(Arayuz_Simge(&c, 3, -500, 100, 24, BEYAZ, 3), 1);
    EXPECT_TRUE(Quadlar().empty());
}

TEST_F(ResimCizim, TilesStayAnchoredToTheCanvasOrigin) {
    // Slot 0 is 64 x 32: tiles 100 wide are 50 high.
    Cizim c = Ciz();
    // Shifts of 200 and -300 are whole tiles, so the texture coordinates stay the same. The
    // rectangle from (10, 10) to (20, 15) on 100 by 50 tiles starts 10/100 across and 10/50 down,
    // and spans 10/100 by 5/50: 0.1, 0.2, 0.1, 0.1.
    for (float dx : {0.0f, 200.0f, -300.0f}) {
        Temizle();
        Resim_Doseme(&c, RESIM_MASA, 10 + dx, 10, 20 + dx, 15, 100, BEYAZ, 0);
        auto q = Quadlar();
        ASSERT_EQ(q.size(), 1u) << dx;
        const float uv[4] = {0.1f, 0.2f, 0.1f, 0.1f};
        for (int i = 0; i < 4; i++) EXPECT_NEAR(q[0].uv[i], uv[i], 1e-6f) << dx;
    }
    // 10 x 10 tiles plus partial edges: sent in buffers of 64.
    Temizle();
    Resim_Doseme(&c, RESIM_MASA, -50, -25, 1000, 500, 100, BEYAZ, 4);
    auto cagri = Cagrilar();
    int toplam = 0;
    for (auto& k : cagri) {
        EXPECT_LE(k.sayi, 64);
        EXPECT_EQ(k.sira, 4);
        toplam += k.sayi;
    }
    // Starting at -50 and -25 puts half a tile before the origin on each axis, giving one partial
    // and ten whole tiles per axis, 11 by 11 quads. Their areas must still add up to 1050 by 525.
    EXPECT_EQ(toplam, 11 * 11);
    float alan = 0;
    for (auto& q : Quadlar()) alan += q.en * q.boy;
    EXPECT_NEAR(alan, 1050.0f * 525.0f, 1.0f);

    Temizle();
    // A tile width of 1, a zero-width rectangle and slot 11, past the ten slots the fixture
    // writes, must each submit nothing.
    Resim_Doseme(&c, RESIM_MASA, 0, 0, 100, 100, 1, BEYAZ, 0);
    Resim_Doseme(&c, RESIM_MASA, 10, 0, 10, 100, 100, BEYAZ, 0);
    Resim_Doseme(&c, 11, 0, 0, 100, 100, 100, BEYAZ, 0);
    EXPECT_TRUE(Cagrilar().empty());
}

// Slices with no width or height are dropped, and the corner is capped at half the shorter side.
// Radius 30 on a 40-high box gives corners of 20 and a middle row of 40 - 2·20 = 0, so six quads
// remain. In every case the areas must add up to w by h.
TEST_F(ResimCizim, NineSliceBoxesDropEmptySlices) {
    struct Case {
        float w, h, r;
        int quads;
        float kose;
    } cases[] = {
        {100, 60, 10, 9, 10},  // a plain rounded box
        {100, 40, 30, 6, 20},  // a capsule: the middle row has no height
        {40, 40, 30, 4, 20},   // a disc: only the four corners
        {100, 60, -5, 1, 0},   // no corners at all
    };
    Cizim c = Ciz();
    for (const Case& t : cases) {
        SCOPED_TRACE(t.r);
        Temizle();
        Resim_YuvarlakKutu(&c, 10, 20, t.w, t.h, t.r, BEYAZ, 2);
        auto cagri = Cagrilar();
        ASSERT_EQ(cagri.size(), 1u);
        EXPECT_EQ(cagri[0].sayi, t.quads);
        auto q = Quadlar();
        float alan = 0;
        for (auto& k : q) alan += k.en * k.boy;
        EXPECT_NEAR(alan, t.w * t.h, 0.01f);
        // The first quad is the top-left corner with the texture's top-left quarter.
        if (t.kose > 0) {
            EXPECT_FLOAT_EQ(q[0].en, t.kose);
            EXPECT_FLOAT_EQ(q[0].uv[2], 0.5f);
            EXPECT_FLOAT_EQ(q[0].uv[3], 0.5f);
        }
    }
    Temizle();
    // The cap of 30 leaves a middle row of 60 - 2·30 = 0 height, hence six quads.
    Resim_Yumusak(&c, 10, 20, 100, 60, 200, BEYAZ, 2);  // corner capped at half the shorter side
    auto q = Quadlar();
    ASSERT_EQ(q.size(), 6u);
    EXPECT_FLOAT_EQ(q[0].en, 30.0f);
    // A negative corner means none: one quad exactly over the box, not wider.
    Temizle();
    Resim_Yumusak(&c, 10, 20, 100, 60, -8, BEYAZ, 2);
    q = Quadlar();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x, 10.0f);
    EXPECT_FLOAT_EQ(q[0].en, 100.0f);
    Temizle();
    // x 2000 lies past the 1280-wide screen, and the second box has width 0; neither may produce a
    // draw call.
    Resim_YuvarlakKutu(&c, 2000, 20, 100, 60, 10, BEYAZ, 2);
    Resim_YuvarlakKutu(&c, 10, 20, 0, 60, 10, BEYAZ, 2);
    EXPECT_TRUE(Cagrilar().empty());
}

TEST_F(ResimCizim, DotsGoInBatchesOf128) {
    std::vector<float> noktalar;
    for (int i = 0; i < 300; i++) {
        noktalar.push_back(10.0f + i);
        noktalar.push_back(20.0f);
    }
    Cizim c = Ciz();
    // 300 dots at 128 per call make 128 + 128 + 44.
    Resim_Noktalar(&c, noktalar.data(), 300, 2.0f, BEYAZ, 9);
    auto cagri = Cagrilar();
    ASSERT_EQ(cagri.size(), 3u);
    EXPECT_EQ(cagri[0].sayi, 128);
    EXPECT_EQ(cagri[1].sayi, 128);
    EXPECT_EQ(cagri[2].sayi, 44);
    auto q = Quadlar();
    // Side 2 r / 0.4, centred on the point.
    EXPECT_FLOAT_EQ(q[299].en, 10.0f);
    EXPECT_FLOAT_EQ(q[299].x + 5.0f, 309.0f);
    EXPECT_FLOAT_EQ(q[299].y + 5.0f, 20.0f);
}

TEST_F(ResimCizim, PedestalAndPixelArtLandOnWholePixels) {
    // Scale 2 with origin x 0.5, so board x maps to 2x + 0.5 on screen.
    Cizim c = Ciz(2.0f, 0.5f, 0.0f);
    Resim_Kaide(&c, 100.3f, 50.0f, 3.0f, BEYAZ, 7);
    auto q = Quadlar();
    ASSERT_EQ(q.size(), 1u);
    // The pedestal is 34 by 15 art pixels, each 3 screen pixels, giving 102 by 45.
    EXPECT_FLOAT_EQ(q[0].en, 34 * 3);
    EXPECT_FLOAT_EQ(q[0].boy, 15 * 3);
    // The anchor is the top face's centre line, 6 art pixels below the top.
    EXPECT_NEAR(q[0].x + q[0].en / 2, 100.3f * 2 + 0.5f, 0.5f);
    // Anchor y 50 at scale 2 is screen row 100, and 6 art pixels of 3 lift the top to 82.
    EXPECT_NEAR(q[0].y, 100.0f - 18.0f, 0.5f);
    EXPECT_FLOAT_EQ(q[0].x, std::round(q[0].x));

    // A sheet cell: source pixels (56, 112, 56, 56) of a 392 x 280 sheet.
    Temizle();
    // Slot 4 is the 392 by 280 sheet. Its 56 source pixels, drawn 2 screen pixels each, span 112.
    Resim_Piksel(&c, 4, 56, 112, 56, 56, 20.2f, 30.0f, 2.0f, BEYAZ, 8);
    q = Quadlar();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].en, 112.0f);
    EXPECT_FLOAT_EQ(q[0].uv[0], 56.0f / 392);
    EXPECT_FLOAT_EQ(q[0].uv[1], 112.0f / 280);
    EXPECT_FLOAT_EQ(q[0].uv[2], 56.0f / 392);
    EXPECT_FLOAT_EQ(q[0].x, std::round(q[0].x));

    Temizle();
    // A pixel factor of 0, a zero source width and a pedestal with factor 0 must each submit
    // nothing.
    Resim_Piksel(&c, 4, 0, 0, 56, 56, 20, 30, 0.0f, BEYAZ, 8);
    Resim_Piksel(&c, 4, 0, 0, 0, 56, 20, 30, 2.0f, BEYAZ, 8);
    Resim_Kaide(&c, 100, 50, 0.0f, BEYAZ, 7);
    EXPECT_TRUE(Cagrilar().empty());
}

TEST_F(ResimCizim, VignetteCoversTheScreenInPixels) {
    // The vignette takes the app rather than a canvas. Its strength 0.35 arrives as the quad's
    // alpha over the whole 1280 by 720 screen.
    Resim_KenarGolgesi(&app, 1280, 720, 0.35f, 90);
    auto q = Quadlar();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x, 0);
    EXPECT_FLOAT_EQ(q[0].y, 0);
    EXPECT_FLOAT_EQ(q[0].en, 1280);
    EXPECT_FLOAT_EQ(q[0].boy, 720);
    EXPECT_FLOAT_EQ(q[0].renk[3], 0.35f);
    EXPECT_EQ(q[0].sira, 90);
}

}  // namespace
