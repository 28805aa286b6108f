// Hit tests, the one-click rule, visibility, tips and buttons.

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/table_kit/kit_fixture.h"

using Interaction = KitTest;

TEST_F(Interaction, PointerInsideCountsLeftAndTopEdgesOnly) {
    struct Case {
        float x, y;
        int inside;
    };
    const Case cases[] = {{10, 20, 1}, {29.99f, 39.99f, 1}, {30, 25, 0}, {15, 40, 0}, {9.99f, 25, 0}, {15, 19.99f, 0}};
    for (const Case& k : cases) {
        c.fare_x = k.x;
        c.fare_y = k.y;
        EXPECT_EQ(Ciz_Ustunde(&c, 10, 20, 20, 20), k.inside) << k.x << ", " << k.y;
        c.tik = 1;
        c.tik_alindi = 0;
        EXPECT_EQ(Ciz_Tiklandi(&c, 10, 20, 20, 20), k.inside);
        EXPECT_EQ(c.tik_alindi, k.inside);
    }
}

TEST_F(Interaction, OneClickIsTakenByTheFirstOfTwoOverlappingButtons) {
    c.fare_x = 150;
    c.fare_y = 120;
    c.tik = 1;
    EXPECT_EQ(Ciz_Dugme(&c, 100, 100, 120, 40, "Başla", 1, 1, nullptr, 50), 1);
    EXPECT_EQ(Ciz_Dugme(&c, 140, 110, 120, 40, "Çevrimiçi", 1, 0, nullptr, 60), 0);
    EXPECT_EQ(c.tik_alindi, 1);
    EXPECT_EQ(Ciz_Tiklandi(&c, 0, 0, 1280, 720), 0);
    // Both are still drawn, each with its hover frame and label.
    int fills = 0, frames = 0, labels = 0;
    for (const DrawEntry& e : Entries()) {
        if (e.kind == DRAW_ENTRY_TEXT) labels++;
        else if (e.count == 4) frames++;
        else fills++;
    }
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(labels, 2);

    // No click this frame: nobody reports one.
    c.tik = 0;
    c.tik_alindi = 0;
    EXPECT_EQ(Ciz_Dugme(&c, 100, 100, 120, 40, "Başla", 1, 1, nullptr, 50), 0);
}

TEST_F(Interaction, ButtonLooksFollowStateAndPointer) {
    struct Case {
        int enabled, primary, hover;
        float fill[4];
        bool frame;
        float label[4];
    };
    const Case cases[] = {
        {1, 1, 1, {0.38f, 0.52f, 0.80f, 1}, true, {0.93f, 0.93f, 0.95f, 1}},
        {1, 0, 1, {0.29f, 0.32f, 0.39f, 1}, true, {0.93f, 0.93f, 0.95f, 1}},
        {1, 1, 0, {0.30f, 0.42f, 0.66f, 1}, false, {0.93f, 0.93f, 0.95f, 1}},
        {1, 0, 0, {0.22f, 0.24f, 0.29f, 1}, false, {0.93f, 0.93f, 0.95f, 1}},
        {0, 1, 1, {0.30f, 0.42f, 0.66f, 0.45f}, false, {0.60f, 0.62f, 0.68f, 1}},
        {0, 0, 0, {0.22f, 0.24f, 0.29f, 0.45f}, false, {0.60f, 0.62f, 0.68f, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << k.enabled << " primary " << k.primary << " hover " << k.hover);
        ClearList();
        tip[0] = 0;
        c.fare_x = k.hover ? 60 : 500;
        c.fare_y = 30;
        c.tik = 1;
        c.tik_alindi = 0;
        int clicked = Ciz_Dugme(&c, 20, 10, 100, 40, "Oyna", k.enabled, k.primary, "Maçı başlatır.", 20);
        EXPECT_EQ(clicked, k.enabled && k.hover);
        EXPECT_EQ(c.tik_alindi, k.enabled && k.hover);  // a disabled button leaves the click to others
        // A disabled button still shows its tip under the pointer.
        EXPECT_STREQ(tip, k.hover ? "Maçı başlatır." : "");
        ASSERT_EQ(EntryCount(), k.frame ? 3 : 2);
        EXPECT_EQ(Entry(0).order_in_layer, 20);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(Row(0).color[i], k.fill[i]);
        if (k.frame) {
            EXPECT_EQ(Entry(1).count, 4);
            EXPECT_EQ(Entry(1).order_in_layer, 21);
            EXPECT_FLOAT_EQ(Row(1).color[3], 0.55f);
        }
        const int label = k.frame ? 2 : 1;
        EXPECT_EQ(Entry(label).kind, DRAW_ENTRY_TEXT);
        EXPECT_EQ(Entry(label).order_in_layer, 22);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(Row(label).color[i], k.label[i]);
        EXPECT_NEAR(Entry(label).sphere_center[0], 70.0f, 1.5f);
        EXPECT_NEAR(Entry(label).sphere_center[1], 30.0f, 1.5f);
    }
    // A long label wraps inside a button tall enough for its lines, an empty
    // one is not drawn.
    ClearList();
    c.fare_x = 500;
    Ciz_Dugme(&c, 0, 0, 60, 100, "Çok uzun bir düğme etiketi", 1, 0, nullptr, 0);
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_GT(Entry(1).sphere_radius, 30.0f);  // several lines tall
    float box[4];
    for (int k = 0; k < Entry(1).count; k++) {
        Box(Row(1, k), box);
        EXPECT_LT(box[2], 70.0f);  // glyph boxes carry a small margin around the 50-unit wrap width
    }
    // In a button too low for its wrapped lines the label is shortened to one
    // line ending in the ellipsis, inside the button.
    ClearList();
    Ciz_Dugme(&c, 0, 0, 118, 18, "Olanlar: kapat (L)", 1, 0, nullptr, 0);
    ASSERT_EQ(EntryCount(), 2);
    float top = 1e9f, bottom = -1e9f, right = -1e9f;
    for (int k = 0; k < Entry(1).count; k++) {
        Box(Row(1, k), box);
        top = std::min(top, box[1]), bottom = std::max(bottom, box[3]), right = std::max(right, box[2]);
    }
    EXPECT_LT(bottom - top, 24.0f) << "one line";
    EXPECT_LT(right, 118.0f + 6.0f);
    ClearList();
    Ciz_Dugme(&c, 0, 0, 60, 60, "", 1, 0, nullptr, 0);
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(Interaction, VisibilityCountsTouchingEdges) {
    c.olcek = 2.0f;
    c.ox = 100.0f;
    struct Case {
        float x, y, w, h;
        int visible;
    };
    const Case cases[] = {
        {0, 0, 10, 10, 1},       {-60, 0, 10, 10, 1},  // right edge at 0
        {-61, 0, 10, 10, 0},     {0, -10, 10, 10, 1},  // bottom edge at 0
        {0, -11, 10, 10, 0},     {590, 0, 10, 10, 1},  // left edge at 1280
        {591, 0, 10, 10, 0},     {0, 360, 10, 10, 1},  // top edge at 720
        {0, 361, 10, 10, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Ciz_Gorunur(&c, k.x, k.y, k.w, k.h), k.visible) << k.x << ", " << k.y;
}

TEST_F(Interaction, TipIsCutToTheBufferWithoutSplittingACharacter) {
    std::string long_tip;
    while (long_tip.size() < 400) long_tip += "ş";  // two-byte letters: the 319th byte is a lead byte
    Ciz_Ipucu(&c, long_tip.c_str());
    EXPECT_EQ(std::string(tip), long_tip.substr(0, 318));
    long_tip = "a" + long_tip;  // now the 319 bytes end on a whole letter
    Ciz_Ipucu(&c, long_tip.c_str());
    EXPECT_EQ(std::string(tip), long_tip.substr(0, 319));
    Ciz_Ipucu(&c, "Kısa ipucu");
    EXPECT_STREQ(tip, "Kısa ipucu");
    Ciz_Ipucu(&c, nullptr);
    EXPECT_STREQ(tip, "Kısa ipucu");
    c.ipucu = nullptr;
    Ciz_Ipucu(&c, "kaybolur");  // a context without a tip buffer ignores tips
}

TEST(TableColours, OutOfRangeKindsFallBackAndMixingIsLinear) {
    float out[4];
    struct Case {
        float* (*fn)(float*, int32_t);
        int32_t kind;
        float want[3];
    };
    const Case cases[] = {
        {Renk_Oyuncu, 5, {0.40f, 0.86f, 0.86f}},   {Renk_Oyuncu, 6, {0.60f, 0.62f, 0.68f}},
        {Renk_Oyuncu, -1, {0.60f, 0.62f, 0.68f}},  {Renk_Kare, 23, {1.00f, 0.72f, 0.28f}},
        {Renk_Kare, 24, {0.30f, 0.31f, 0.36f}},    {Renk_Kare, -3, {0.30f, 0.31f, 0.36f}},
        {Renk_KartTuru, 4, {0.94f, 0.58f, 0.24f}}, {Renk_KartTuru, 5, {0.74f, 0.54f, 0.94f}},
        {Renk_KartTuru, -1, {0.74f, 0.54f, 0.94f}},
    };
    for (const Case& k : cases) {
        out[3] = 0;
        EXPECT_EQ(k.fn(out, k.kind), out);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(out[i], k.want[i]) << "kind " << k.kind;
        EXPECT_EQ(out[3], 1.0f);
    }
    const float a[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    EXPECT_FLOAT_EQ(Renk_Koyu(out, a, 0.5f)[2], 0.3f);
    EXPECT_FLOAT_EQ(out[3], 0.8f);
    EXPECT_FLOAT_EQ(Renk_Saydam(out, a, 0.5f)[3], 0.4f);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    // Mixing into one of its own inputs.
    float b[4] = {1, 0, 1, 0};
    Renk_Karisim(b, a, b, 0.25f);
    const float mixed[4] = {0.4f, 0.3f, 0.7f, 0.6f};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(b[i], mixed[i]);
}
