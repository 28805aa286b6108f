// The layout cache. A hit is told from a fresh layout by doubling every
// cached glyph's advance behind the cache's back: a hit keeps the old width.
#include <cstring>
#include <string>
#include <vector>

#include "render/text/font_internal.h"
#include "tests/common/failing_malloc.h"
#include "tests/render_text/text_fixture.h"

namespace {

struct LayoutCacheTest : TextFixture {
    float Width(int32_t font, const char* text, float size = 10, float max_width = 0, float spacing = 1, int align = 0,
                int rich = 0) {
        float min[2], max[2];
        Font_Layout(&app, font, text, size, align, max_width, spacing, rich, nullptr, 0, min, max);
        return max[0] - min[0];
    }
    void DoubleAdvances(int32_t font) {
        Font* f = Font_Get(&app, font);
        std::lock_guard hold(*f->lock);
        for (int32_t i = 0; i < f->glyph_count; i++) f->glyphs[i].advance *= 2;
    }
    // The cache's set of a layout: the key's low seven bits.
    static int SetOf(const std::string& text, int32_t font, float size, float max_width, float spacing, int align,
                     int rich) {
        uint64_t h = 0x14650FB0739D0383ull;
        auto mix = [&](uint32_t v) { h = (h ^ v) * 0x100000001B3ull; };
        for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
        uint32_t bits;
        mix(uint32_t(font));
        for (float f : {size, max_width, spacing}) {
            memcpy(&bits, &f, 4);
            mix(bits);
        }
        mix(uint32_t(align));
        mix(uint32_t(rich));
        return int(h & 127);
    }
};

TEST_F(LayoutCacheTest, HitsAndDistinctParameters) {
    const char* text = "Merhaba";
    GlyphQuad first[8], second[8];
    float min1[2], max1[2], min2[2], max2[2];
    int32_t n1 = Font_Layout(&app, inter, text, 10, 1, 0, 1, 1, first, 8, min1, max1);
    float base[6] = {Width(inter, text), Width(inter, text, 12), Width(inter, text, 10, 500),
                     Width(inter, text, 10, 0, 2), Width(inter, text, 10, 0, 1, 2), Width(inter, text, 10, 0, 1, 0, 1)};
    float other_font = Width(dejavu, text);
    DoubleAdvances(inter);
    DoubleAdvances(dejavu);
    int32_t n2 = Font_Layout(&app, inter, text, 10, 1, 0, 1, 1, second, 8, min2, max2);
    ASSERT_EQ(n1, 7);
    ASSERT_EQ(n2, n1);
    EXPECT_EQ(memcmp(first, second, sizeof(GlyphQuad) * 7), 0);
    EXPECT_EQ(memcmp(min1, min2, sizeof min1), 0);
    EXPECT_EQ(memcmp(max1, max2, sizeof max1), 0);
    // Each parameter set was its own entry, each still returned as it was.
    EXPECT_EQ(Width(inter, text), base[0]);
    EXPECT_EQ(Width(inter, text, 12), base[1]);
    EXPECT_EQ(Width(inter, text, 10, 500), base[2]);
    EXPECT_EQ(Width(inter, text, 10, 0, 2), base[3]);
    EXPECT_EQ(Width(inter, text, 10, 0, 1, 2), base[4]);
    EXPECT_EQ(Width(inter, text, 10, 0, 1, 0, 1), base[5]);
    EXPECT_EQ(Width(dejavu, text), other_font);
    // A parameter set never laid out before sees the doubled advances.
    EXPECT_NEAR(Width(inter, text, 11), 2 * base[0] * 1.1f, 0.05f * base[0]);
}

TEST_F(LayoutCacheTest, TextLengthLimit) {
    std::string at_limit(FONT_LAYOUT_CACHE_MAX_TEXT, 'a'), over = at_limit + "a";
    float w1024 = Width(inter, at_limit.c_str()), w1025 = Width(inter, over.c_str());
    DoubleAdvances(inter);
    EXPECT_EQ(Width(inter, at_limit.c_str()), w1024);
    EXPECT_NEAR(Width(inter, over.c_str()), 2 * w1025, 1e-3f * w1025);
}

TEST_F(LayoutCacheTest, FifthLayoutOfASetReplacesTheLeastRecentlyUsed) {
    std::vector<std::string> same_set;
    int set = SetOf("t0", inter, 10, 0, 1, 0, 0);
    for (int i = 0; same_set.size() < 5; i++) {
        std::string t = "t" + std::to_string(i);
        if (SetOf(t, inter, 10, 0, 1, 0, 0) == set) same_set.push_back(t);
    }
    std::vector<float> widths;
    for (int i = 0; i < 4; i++) widths.push_back(Width(inter, same_set[i].c_str()));
    Width(inter, same_set[0].c_str());  // a hit: way 0 is now the newest
    widths.push_back(Width(inter, same_set[4].c_str()));
    DoubleAdvances(inter);
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(Width(inter, same_set[i].c_str()), widths[i]) << same_set[i];
    EXPECT_NEAR(Width(inter, same_set[1].c_str()), 2 * widths[1], 1e-3f) << "the oldest way was replaced";
}

TEST_F(LayoutCacheTest, MeasuringCachesQuadsAndCapacitiesClip) {
    std::string text(200, 'x');
    TextSize measured = Font_MeasureEx(&app, inter, text.c_str(), 10, 0, 1, 0);
    EXPECT_GT(measured.width, 0.0f);
    GlyphQuad reference[200];
    // Lay out the same text uncached for reference (the carets' layout is never cached).
    ASSERT_EQ(LayoutRichText(Font_Get(&app, inter), text.c_str(), 10, 0, 0, 1, 0, reference, 200, nullptr, nullptr,
                             nullptr, 0, nullptr, nullptr),
              200);
    DoubleAdvances(inter);
    GlyphQuad clipped[51] = {};
    clipped[50].slant = 99;
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(Font_Layout(&app, inter, text.c_str(), 10, 0, 0, 1, 0, clipped, 50, nullptr, nullptr), 200);
        EXPECT_EQ(memcmp(clipped, reference, sizeof(GlyphQuad) * 50), 0) << "quads cached by the measuring call";
        EXPECT_EQ(clipped[50].slant, 99.0f);
    }
    EXPECT_EQ(Font_Measure(&app, inter, text.c_str(), 10, 0, 1).width, measured.width);
}

TEST_F(LayoutCacheTest, KerningScalesWithTheTextSize) {
    // DejaVu Sans kerns "AV": the pair is narrower than its letters apart, by
    // an amount that grows with the size.
    for (float size : {10.0f, 40.0f}) {
        float apart = Width(dejavu, "A", size) + Width(dejavu, "V", size);
        float kerned = Width(dejavu, "AV", size);
        EXPECT_LT(kerned, apart - 0.02f * size) << size;
    }
}

TEST_F(LayoutCacheTest, GrowsWhenTheTextsInUseDoNotFit) {
    // More texts than the first 512 ways, used frame after frame: after a few
    // frames nearly all of them are hits (a set may still hold five).
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; i++) texts.push_back("label " + std::to_string(i));
    std::vector<float> widths;
    for (const std::string& t : texts) widths.push_back(Width(inter, t.c_str()));
    for (int frame = 0; frame < 4; frame++)
        for (const std::string& t : texts) Width(inter, t.c_str());
    DoubleAdvances(inter);
    int misses = 0;
    for (size_t i = 0; i < texts.size(); i++) misses += Width(inter, texts[i].c_str()) != widths[i];
    EXPECT_LT(misses, int(texts.size()) / 50);
    // Forgetting a font's layouts still reaches every set.
    Font_SetScale(&app, inter, 2.0f);
    EXPECT_NEAR(Width(inter, texts[0].c_str()), 4 * widths[0], 1e-3f * widths[0]);
}

}  // namespace

// A layout whose working memory cannot be had produces nothing, and nothing
// is kept: with memory back the same text is laid out whole.
TEST_F(LayoutCacheTest, ALayoutWithoutMemoryIsNotKept) {
    const char* text = "Bellek";
    Test_FailMalloc(0);  // the layout's first allocation is its working memory
    const int32_t starved = Font_Layout(&app, inter, text, 10, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr);
    Test_FailMalloc(-1);
    EXPECT_EQ(starved, 0);
    EXPECT_EQ(Font_Layout(&app, inter, text, 10, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr), 6);
}
