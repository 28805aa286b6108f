// The short-line layout against the general layout: for every text it takes,
// the same quads, count and bounds to the bit, at every alignment, plain and
// rich, on a TrueType and a CFF font; every other text is left to Font_Layout.
#include <cstring>
#include <string>
#include <vector>

#include "render/text/font_internal.h"
#include "tests/render_text/text_fixture.h"

namespace {

struct ShortLineTest : TextFixture {};

// The short line of `text` is taken (or declined) as expected and, when
// taken, gives the general layout's quads, count and bounds to the bit.
void ExpectSameAsGeneral(App* app, int32_t font, const std::string& text, float max_width, int rich, int align,
                         int32_t capacity, bool taken) {
    SCOPED_TRACE(testing::Message() << "font " << font << " \"" << text << "\" align " << align << " capacity "
                                    << capacity);
    std::vector<GlyphQuad> fast(81), general(81);
    float fast_min[2] = {}, fast_max[2] = {}, min[2] = {}, max[2] = {};
    int32_t n = Font_LayoutShortLine(app, font, text.c_str(), 13.5f, align, max_width, rich, fast.data(), capacity,
                                     fast_min, fast_max);
    ASSERT_EQ(n >= 0, taken);
    if (!taken) return;
    int32_t expected = LayoutRichText(Font_Get(app, font), text.c_str(), 13.5f, align, max_width, 1, rich,
                                      general.data(), capacity, min, max, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(n, expected);
    EXPECT_EQ(memcmp(fast.data(), general.data(), sizeof(GlyphQuad) * size_t(std::min(n, capacity))), 0);
    EXPECT_EQ(memcmp(fast_min, min, sizeof min), 0);
    EXPECT_EQ(memcmp(fast_max, max, sizeof max), 0);
    EXPECT_EQ(fast[size_t(capacity)].rect[2], 0.0f) << "written past the capacity";
}

struct Case {
    std::string text;
    float max_width;
    int rich;
    bool taken;
};

TEST_F(ShortLineTest, MatchesTheGeneralLayoutOrDeclines) {
    const std::string longest(FONT_SHORT_LINE_BYTES, 'W');
    const Case cases[] = {
        {"Tamam", 0, 0, true},
        {"AVATAR To", 0, 0, true},                  // kerned pairs (DejaVu Sans) and a space
        {"İptal Çıkış ğüşöç", 0, 1, true},          // Turkish, two-byte characters, rich without tags
        {"İptal Çıkış", 40, 0, false},              // a space to wrap at
        {" Geri", 5, 0, true},                      // a leading space is no wrap point
        {"Uzunkelimegenişlikten", 5, 1, true},      // one word wider than the width stays on its line
        {"<b>Kalın</b>", 0, 1, false},              // a tag
        {"<b>Kalın</b>", 0, 0, true},               // the same bytes as plain text
        {"iki\nsatır", 0, 0, false},                // a line break
        {"a\rb", 0, 0, false},                      // a skipped carriage return
        {"bad \xC3 \xE2\x82 \xFF", 0, 0, true},     // malformed UTF-8 reads as '?'
        {"\xC0\x8A", 0, 0, false},                  // an overlong line break is still one
        {"\xF0\x9F\x98\x80 \xE2\x82\xAC", 0, 0, true},  // a glyph the font lacks and a euro sign
        {"", 0, 0, false},
        {longest, 0, 0, true},
        {longest + "W", 0, 0, false},
    };
    for (int32_t font : {dejavu, inter})
        for (const Case& c : cases)
            for (int align : {TEXT_ALIGN_LEFT, TEXT_ALIGN_CENTER, TEXT_ALIGN_RIGHT})
                for (int32_t capacity : {80, 2})
                    ExpectSameAsGeneral(&app, font, c.text, c.max_width, c.rich, align, capacity, c.taken);
}

// Glyphs made before a text's letters push their rows past the flat kerning
// square, and code points past the direct table go through the hash; a
// rescale changes every advance after layouts were made. The short line
// still matches the general layout in each case.
TEST_F(ShortLineTest, StaysTheGeneralLayoutAcrossGlyphRowsAndRescales) {
    std::string cyrillic;  // 160 glyphs made first, through the general layout
    for (int32_t cp = 0x410; cp < 0x4B0; cp++) {
        cyrillic += char(0xC0 | (cp >> 6));
        cyrillic += char(0x80 | (cp & 0x3F));
    }
    ASSERT_GT(Font_Layout(&app, dejavu, cyrillic.c_str(), 10, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr), 128);
    const char* const texts[] = {"AVATAR To", "Yükle LT", "\xD0\x90V\xD0\x90T \xD0\xA2o", "AVATAR To"};
    for (float scale : {1.0f, 2.0f, 0.5f}) {
        Font_SetScale(&app, dejavu, scale);
        for (const char* text : texts)
            for (int align : {TEXT_ALIGN_LEFT, TEXT_ALIGN_CENTER})
                ExpectSameAsGeneral(&app, dejavu, text, 0, 0, align, 80, true);
    }
}

}  // namespace
