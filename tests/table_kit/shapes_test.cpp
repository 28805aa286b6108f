// Shapes of the kit as they land in the frame list: mapping through the
// canvas scale, texture choice, line geometry, trail batching and the skips.

#include <cmath>

#include "tests/table_kit/kit_fixture.h"

using Shapes = KitTest;

TEST_F(Shapes, RectanglesAndFramesMapThroughTheCanvas) {
    c.olcek = 2.0f;
    c.ox = 10.0f;
    c.oy = 5.0f;
    Ciz_Dortgen(&c, 3, 4, 20, 10, BEYAZ, 7);
    ASSERT_EQ(EntryCount(), 1);
    EXPECT_EQ(Entry(0).texture, 0);
    EXPECT_EQ(Entry(0).order_in_layer, 7);
    EXPECT_EQ(Entry(0).screen, 1);
    float o[2], a[2], b[2];
    Corners(Row(0), o, a, b);
    // Bottom-left origin, edge B upwards: the engine's convention for textured rectangles.
    EXPECT_FLOAT_EQ(o[0], 16.0f);
    EXPECT_FLOAT_EQ(o[1], 33.0f);
    EXPECT_FLOAT_EQ(a[0], 40.0f);
    EXPECT_FLOAT_EQ(a[1], 0.0f);
    EXPECT_FLOAT_EQ(b[0], 0.0f);
    EXPECT_FLOAT_EQ(b[1], -20.0f);
    EXPECT_FLOAT_EQ(Row(0).uv[2], 1.0f);

    ClearList();
    Ciz_Cerceve(&c, 3, 4, 20, 10, 1.5f, BEYAZ, 2);
    ASSERT_EQ(EntryCount(), 1);
    ASSERT_EQ(Entry(0).count, 4);
    // Pixel rectangle (16, 13, 40, 20), thickness 3, drawn outside it.
    const float want[4][4] = {{13, 10, 59, 13}, {13, 33, 59, 36}, {13, 13, 16, 33}, {56, 13, 59, 33}};
    for (int k = 0; k < 4; k++) {
        float box[4];
        Box(Row(0, k), box);
        for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(box[j], want[k][j]) << "side " << k << " value " << j;
    }
}

TEST_F(Shapes, NonPositiveSizesDrawNothing) {
    struct Case {
        float w, h, thickness;
    };
    const Case cases[] = {{0, 10, 1}, {10, 0, 1}, {-5, 10, 1}, {10, -5, 1}, {10, 10, 0}, {10, 10, -1}, {NAN, 10, 1}};
    for (const Case& k : cases) {
        ClearList();
        Ciz_Cerceve(&c, 0, 0, k.w, k.h, k.thickness, BEYAZ, 0);
        if (k.thickness > 0) {
            Ciz_Dortgen(&c, 0, 0, k.w, k.h, BEYAZ, 0);
            Ciz_Daire(&c, 0, 0, k.w, k.h, BEYAZ, 0);
            Ciz_Halka(&c, 0, 0, k.w, k.h, BEYAZ, 0);
            Ciz_Parilti(&c, 0, 0, k.w, k.h, BEYAZ, 0);
        }
        EXPECT_EQ(EntryCount(), 0) << k.w << " x " << k.h << " thickness " << k.thickness;
    }
}

TEST_F(Shapes, DiscsPickTheLargeTextureAboveFortyPixels) {
    struct Case {
        float scale, rx, ry;
        bool large;
    };
    const Case cases[] = {
        {1.5f, 30, 30, true},   // 45 pixels
        {1.0f, 30, 30, false},  // 30 pixels
        {1.0f, 40, 40, false},  // exactly 40 is not above it
        {1.0f, 10, 41, true},   // the larger radius decides
        {0.5f, 100, 60, true},
    };
    for (const Case& k : cases) {
        ClearList();
        c.olcek = k.scale;
        Ciz_Daire(&c, 100, 50, k.rx, k.ry, BEYAZ, 3);
        ASSERT_EQ(EntryCount(), 1);
        EXPECT_EQ((uint32_t)Entry(0).texture, k.large ? Ciz_BuyukDaireDokusu() : Ciz_DaireDokusu())
            << "scale " << k.scale << " radii " << k.rx << ", " << k.ry;
        float box[4];
        Box(Row(0), box);
        EXPECT_FLOAT_EQ(box[0], (100 - k.rx) * k.scale);
        EXPECT_FLOAT_EQ(box[1], (50 - k.ry) * k.scale);
        EXPECT_FLOAT_EQ(box[2], (100 + k.rx) * k.scale);
        EXPECT_FLOAT_EQ(box[3], (50 + k.ry) * k.scale);
    }
    // Rings and glows keep their own textures at any size.
    ClearList();
    c.olcek = 3.0f;
    Ciz_Halka(&c, 0, 0, 30, 30, BEYAZ, 0);
    Ciz_Parilti(&c, 0, 0, 30, 30, BEYAZ, 0);
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_EQ((uint32_t)Entry(0).texture, Ciz_HalkaDokusu());
    EXPECT_EQ((uint32_t)Entry(1).texture, Ciz_PariltiDokusu());
}

TEST_F(Shapes, LineIsOneQuadAcrossItsWidthOnTheDiscsSolidMiddle) {
    c.olcek = 2.0f;
    c.ox = 100.0f;
    Ciz_Cizgi(&c, 0, 0, 30, 40, 5, BEYAZ, 4);
    ASSERT_EQ(EntryCount(), 1);
    EXPECT_EQ((uint32_t)Entry(0).texture, Ciz_DaireDokusu());
    const UIInstance& r = Row(0);
    EXPECT_FLOAT_EQ(r.uv[0], 0.4f);
    EXPECT_FLOAT_EQ(r.uv[2], 0.2f);
    float o[2], a[2], b[2];
    Corners(r, o, a, b);
    // Along the line its length (50 units), across it the width (5 units), centred on the line.
    EXPECT_FLOAT_EQ(std::hypot(a[0], a[1]), 100.0f);
    EXPECT_FLOAT_EQ(std::hypot(b[0], b[1]), 10.0f);
    EXPECT_NEAR(a[0] * b[0] + a[1] * b[1], 0.0f, 1e-3f);
    EXPECT_NEAR(o[0] + b[0] / 2, 100.0f, 1e-4f);
    EXPECT_NEAR(o[1] + b[1] / 2, 0.0f, 1e-4f);
    EXPECT_NEAR(o[0] + a[0] + b[0] / 2, 160.0f, 1e-4f);
    EXPECT_NEAR(o[1] + a[1] + b[1] / 2, 80.0f, 1e-4f);

    ClearList();
    Ciz_Cizgi(&c, 5, 5, 5.0005f, 5, 3, BEYAZ, 0);  // shorter than 0.001
    Ciz_Cizgi(&c, 0, 0, 10, 0, 0, BEYAZ, 0);
    Ciz_Cizgi(&c, 0, 0, 10, 0, -2, BEYAZ, 0);
    EXPECT_EQ(EntryCount(), 0);
}

TEST_F(Shapes, LongTrailGoesInBatchesOf128LinesBeforeTheirDiscs) {
    std::vector<float> points;
    for (int i = 0; i < 300; i++) {
        points.push_back(10.0f + i * 2.0f);
        points.push_back(300.0f + 40.0f * std::sin(i * 0.1f));
    }
    Ciz_Iz(&c, points.data(), 300, 6, BEYAZ, 9);
    // A batch is sent as soon as either fills: after the 128th disc, then after
    // both filled together, then the rest. Lines come first so discs cover their ends.
    struct Want {
        uint32_t texture;
        int32_t count;
    };
    const Want want[] = {{Ciz_DaireDokusu(), 127}, {Ciz_DaireDokusu(), 128}, {Ciz_DaireDokusu(), 128},
                         {Ciz_DaireDokusu(), 128}, {Ciz_DaireDokusu(), 44},  {Ciz_DaireDokusu(), 44}};
    ASSERT_EQ(EntryCount(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ((uint32_t)Entry(i).texture, want[i].texture) << "entry " << i;
        EXPECT_EQ(Entry(i).count, want[i].count) << "entry " << i;
        EXPECT_EQ(Entry(i).order_in_layer, 9);
        // Discs are squares of the trail's width; lines use the disc's solid middle.
        const UIInstance& r = Row(i);
        EXPECT_FLOAT_EQ(r.uv[2], i % 2 ? 1.0f : 0.2f) << "entry " << i;
    }
    // The last disc sits on the last point.
    float box[4];
    Box(Row(5, 43), box);
    EXPECT_FLOAT_EQ((box[0] + box[2]) / 2, points[598]);
    EXPECT_FLOAT_EQ((box[1] + box[3]) / 2, points[599]);
    EXPECT_FLOAT_EQ(box[2] - box[0], 6.0f);
}

TEST_F(Shapes, TrailSkipsRepeatedPointsAndDegenerateInput) {
    const float points[] = {0, 0, 0, 0, 50, 0, 50, 0.0005f, 50, 50};
    Ciz_Iz(&c, points, 5, 4, BEYAZ, 0);
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_EQ(Entry(0).count, 2);  // lines only between points 0.001 or more apart
    EXPECT_EQ(Entry(1).count, 5);  // every point gets its joint

    // Wide trails on a large canvas take the large disc for their joints.
    ClearList();
    c.olcek = 4.0f;
    Ciz_Iz(&c, points, 5, 24, BEYAZ, 0);
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_EQ((uint32_t)Entry(0).texture, Ciz_DaireDokusu());
    EXPECT_EQ((uint32_t)Entry(1).texture, Ciz_BuyukDaireDokusu());

    ClearList();
    Ciz_Iz(&c, points, 1, 4, BEYAZ, 0);
    Ciz_Iz(&c, points, 0, 4, BEYAZ, 0);
    Ciz_Iz(&c, nullptr, 5, 4, BEYAZ, 0);
    Ciz_Iz(&c, points, 5, 0, BEYAZ, 0);
    EXPECT_EQ(EntryCount(), 0);
}

TEST_F(Shapes, TexturedShapesWaitForTheirTexturesRectanglesDoNot) {
    Ciz_Birak(&app);
    const float points[] = {0, 0, 10, 10};
    Ciz_Cizgi(&c, 0, 0, 10, 10, 2, BEYAZ, 0);
    Ciz_Daire(&c, 5, 5, 3, 3, BEYAZ, 0);
    Ciz_Halka(&c, 5, 5, 3, 3, BEYAZ, 0);
    Ciz_Parilti(&c, 5, 5, 3, 3, BEYAZ, 0);
    Ciz_Iz(&c, points, 2, 2, BEYAZ, 0);
    EXPECT_EQ(EntryCount(), 0);
    Ciz_Dortgen(&c, 0, 0, 10, 10, BEYAZ, 0);
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(Shapes, TexturedRectangleIsFilledNotSubmitted) {
    c.olcek = 0.5f;
    c.oy = 8.0f;
    const float uv[4] = {0.25f, 0.5f, 0.125f, 0.25f};
    const float renk[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    UIQuad q;
    EXPECT_EQ(Ciz_DokuDortgeni(&q, &c, 20, 40, 8, 6, uv, renk), &q);
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_FLOAT_EQ(q.f[UIQUAD_ORIGIN], 10.0f);
    EXPECT_FLOAT_EQ(q.f[UIQUAD_ORIGIN + 1], 31.0f);
    EXPECT_FLOAT_EQ(q.f[UIQUAD_EDGE_A], 4.0f);
    EXPECT_FLOAT_EQ(q.f[UIQUAD_EDGE_B + 1], -3.0f);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(q.f[UIQUAD_UV + i], uv[i]);
        EXPECT_EQ(q.f[UIQUAD_COLOR + i], renk[i]);
        EXPECT_EQ(q.f[UIQUAD_PARAMS + i], 0.0f);
    }
}

TEST_F(Shapes, EachEngineContextGetsItsOwnTextures) {
    const uint32_t first = Ciz_DaireDokusu();
    Ciz_Kur(&app);
    EXPECT_EQ(Ciz_DaireDokusu(), first);  // made once per context
    int w = 0, h = 0;
    ASSERT_TRUE(Texture_Size(&app, Ciz_BuyukDaireDokusu(), &w, &h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);

    // A second context whose own textures take the same ids: once the first
    // context's tables let go, the kit must not draw with those ids.
    Ciz_Birak(&app);
    App other{};
    std::filesystem::path other_root = Test_ScratchDir("kst_table_kit_other_");
    ASSERT_EQ(Asset_Init(&other, other_root.c_str(), nullptr), 1);
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    std::vector<uint32_t> own;
    for (int i = 0; i < 8; i++) own.push_back(Texture_Create(&other, 16, 16, pixels.data(), 0));
    Ciz_Kur(&other);
    for (uint32_t id : {Ciz_DaireDokusu(), Ciz_BuyukDaireDokusu(), Ciz_HalkaDokusu(), Ciz_PariltiDokusu()}) {
        EXPECT_NE(id, 0u);
        EXPECT_EQ(std::count(own.begin(), own.end(), id), 0) << id;
    }
    ASSERT_TRUE(Texture_Size(&other, Ciz_DaireDokusu(), &w, &h));
    EXPECT_EQ(w, 64);
    Ciz_Birak(&other);
    Asset_Shutdown(&other);
    std::filesystem::remove_all(other_root);
}
