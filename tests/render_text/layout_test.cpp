// Rich-text layout: line ends, tags with and without the rich flag, size and
// colour values, no-parse, wrapping, malformed UTF-8, decorations and
// alignment, as one table over DejaVu Sans; then the hostile inputs.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "render/text/font_internal.h"
#include "tests/render_text/text_fixture.h"

namespace {

// Holds one LayoutRichText result. count is the function's return value and can exceed the 512
// slots, while quads and carets are trimmed to what was actually written. lines() is the highest
// caret line plus one, so a layout with no carets has 0 lines; the "only tags" case relies on
// that.
struct Laid {
    int32_t count = 0;
    std::vector<GlyphQuad> quads;
    std::vector<TextCaret> carets;
    float min[2] = {}, max[2] = {};
    int lines() const {
        int n = 0;
        for (const TextCaret& c : carets) n = std::max(n, c.line + 1);
        return n;
    }
    // Vertical extent of quad q. The size-tag cases compare it against the height of a size-20 'x'
    // rather than against absolute numbers.
    float height(int q) const { return quads[q].rect[3] - quads[q].rect[1]; }
};

struct Layouts : TextFixture {
    int32_t small = 0;  // DejaVu Sans rasterised at 32 pixels per em
    // The copied font and its .meta file are both written before Font_Load, so the load sees the
    // font_size 32 setting. Without the meta file, the copy would be rasterised like the plain
    // DejaVu handle.
    void SetUp() override {
        TextFixture::SetUp();
        fs::copy_file(root / "Assets/Fonts/DejaVuSans.ttf", root / "Assets/Fonts/Small.ttf");
        Write("Assets/Fonts/Small.ttf.meta", "KST_META 1\nfont_size 32\n");
        small = Font_Load(&app, "Assets/Fonts/Small.ttf");
    }
    // Calls LayoutRichText directly rather than Font_Layout, so the layout cache plays no part.
    // Spacing is fixed at 1, and the caret count comes back through the out-parameter. Trimming
    // quads to min(count, 512) keeps the checks from reading slots that were never written.
    Laid Lay(int32_t font, const char* text, float size, int align, float max_width, int rich) {
        Laid r;
        r.quads.resize(512);
        r.carets.resize(512);
        int32_t carets = 0;
        r.count = LayoutRichText(Font_Get(&app, font), text, size, align, max_width, 1, rich, r.quads.data(), 512,
                                 r.min, r.max, r.carets.data(), 512, &carets, nullptr);
        r.quads.resize(size_t(std::min(r.count, 512)));
        r.carets.resize(size_t(carets));
        return r;
    }
    // Width of a plain run in output units.
    float Width(const char* text, float size) { return Font_Measure(&app, dejavu, text, size, 0, 1).width; }
};

TEST_F(Layouts, CasesTable) {
    // h20 is the reference height for every size tag: 50% and 10px should halve it, +4 should
    // scale it by 24/20. word is the width of four letters at size 20, and the wrap cases derive
    // their line widths from it.
    const float h20 = Lay(dejavu, "x", 20, 0, 0, 0).height(0);
    const float word = Width("abcd", 20);
    // A '<', 200 letters and a '>' make 202 bytes with the '>' 201 bytes after the '<'. The case
    // expects all 202 to come out as glyphs.
    const std::string unclosed = "<" + std::string(200, 'a') + ">";
    struct Case {
        const char* name;
        const char* text;
        int align;
        float max_width;
        int rich;
        int quads;
        int lines;
        // Runs after the quad and line counts match. It may be null, and it captures by reference
        // where it needs Lay, h20 or Width.
        std::function<void(const Laid&)> check;
    };
    const Case cases[] = {
        {"carriage return dropped", "a\r\nb", 0, 0, 0, 2, 2,
         [](const Laid& r) {
             // "a\r\nb" yields carets for 'a', the line feed, 'b' and the end. None sits on the
             // '\r' at byte 1, so the carriage return leaves no trace.
             ASSERT_EQ(r.carets.size(), 4u);
             for (const TextCaret& c : r.carets) EXPECT_NE(c.byte_offset, 1);
             EXPECT_EQ(r.carets[2].byte_offset, 3);  // 'b' starts line 1
             EXPECT_EQ(r.carets[2].line, 1);
         }},
        {"final line feed adds an empty line", "a\n", 0, 0, 0, 1, 2,
         [&](const Laid& r) {
             // Two lines must be taller than 1.8 single lines. The empty second line still counts,
             // and its caret at byte 2 starts at x 0.
             const Laid one = Lay(dejavu, "a", 20, 0, 0, 0);
             EXPECT_GT(r.max[1] - r.min[1], 1.8f * (one.max[1] - one.min[1]));
             EXPECT_EQ(r.carets.back().line, 1);
             EXPECT_EQ(r.carets.back().x, 0.0f);
             EXPECT_EQ(r.carets.back().byte_offset, 2);
         }},
        {"bold tag", "<b>x</b>", 0, 0, 1, 1, 1,
         [](const Laid& r) { EXPECT_EQ(r.quads[0].dilation, 0.025f); }},
        {"bold tag without the rich flag", "<b>x</b>", 0, 0, 0, 8, 1,
         [](const Laid& r) { EXPECT_EQ(r.quads[0].dilation, 0.0f); }},
        {"italic", "<i>x", 0, 0, 1, 1, 1, [](const Laid& r) { EXPECT_EQ(r.quads[0].slant, 0.21f); }},
        {"size 50%", "<size=50%>x", 0, 0, 1, 1, 1,
         [&](const Laid& r) { EXPECT_NEAR(r.height(0), h20 / 2, 1e-4f); }},
        {"size +4", "<size=+4>x", 0, 0, 1, 1, 1,
         [&](const Laid& r) { EXPECT_NEAR(r.height(0), h20 * 24 / 20, 1e-4f); }},
        {"size quoted 2em", "<size=\"2em\">x", 0, 0, 1, 1, 1,
         [&](const Laid& r) { EXPECT_NEAR(r.height(0), h20 * 2, 1e-4f); }},
        {"size 10px", "<size=10px>x", 0, 0, 1, 1, 1,
         [&](const Laid& r) { EXPECT_NEAR(r.height(0), h20 / 2, 1e-4f); }},
        {"size -30 gives 0", "<size=-30>xy", 0, 0, 1, 0, 1, nullptr},
        {"signed em is text", "<size=+4em>x", 0, 0, 1, 12, 1, nullptr},
        {"unknown unit is text", "<size=4pt>x", 0, 0, 1, 11, 1, nullptr},
        {"size without a value is text", "<size>x", 0, 0, 1, 7, 1, nullptr},
        {"closing size on an empty stack restores the base", "<size=10></size></size>x", 0, 0, 1, 1, 1,
         [&](const Laid& r) { EXPECT_NEAR(r.height(0), h20, 1e-4f); }},
        {"colour name any case", "<color=RED>x", 0, 0, 1, 1, 1,
         [](const Laid& r) {
             // A colour tag sets color_flags to 3, an alpha tag alone sets 2, and plain text
             // leaves 0.
             EXPECT_EQ(r.quads[0].color[0], 1.0f);
             EXPECT_EQ(r.quads[0].color[1], 0.0f);
             EXPECT_EQ(r.quads[0].color[3], 1.0f);
             EXPECT_EQ(r.quads[0].color_flags, 3);
         }},
        {"alpha", "<alpha=#80>x", 0, 0, 1, 1, 1,
         [](const Laid& r) {
             // #80 is 128, so alpha becomes 128/255.
             EXPECT_EQ(r.quads[0].color[3], 128 / 255.0f);
             EXPECT_EQ(r.quads[0].color_flags, 2);
         }},
        {"short alpha is text", "<alpha=#8>x", 0, 0, 1, 11, 1, nullptr},
        {"hex colour tag then closing colour", "<#F00>x</color>y", 0, 0, 1, 2, 1,
         [](const Laid& r) {
             EXPECT_EQ(r.quads[0].color[0], 1.0f);
             EXPECT_EQ(r.quads[0].color_flags, 3);
             // </color> after a hex tag returns the next glyph to the plain flags.
             EXPECT_EQ(r.quads[1].color_flags, 0);
         }},
        {"eight-digit colour", "<color=#11223344>x", 0, 0, 1, 1, 1,
         [](const Laid& r) { EXPECT_EQ(r.quads[0].color[3], 0x44 / 255.0f); }},
        {"plain quads are white", "x", 0, 0, 0, 1, 1,
         [](const Laid& r) {
             for (float c : r.quads[0].color) EXPECT_EQ(c, 1.0f);
             EXPECT_EQ(r.quads[0].color_flags, 0);
         }},
        {"noparse", "<noparse><b></noparse>", 0, 0, 1, 3, 1,
         [](const Laid& r) { EXPECT_EQ(r.quads[0].dilation, 0.0f); }},
        {"closing noparse outside no-parse", "</noparse>x", 0, 0, 1, 1, 1, nullptr},
        {"br tag", "a<br>b", 0, 0, 1, 2, 2,
         [](const Laid& r) { EXPECT_EQ(r.carets[1].byte_offset, 1); }},
        {"closing br is text", "a</br>", 0, 0, 1, 6, 1, nullptr},
        {"only tags", "<b></b><i>", 0, 0, 1, 0, 0,
         [](const Laid& r) { EXPECT_EQ(r.max[1], 0.0f); }},
        {"a < with its > 201 bytes on is text", unclosed.c_str(), 0, 0, 1, 202, 1, nullptr},
        {"wrap after the space", "abcd efgh", 0, word * 1.2f, 0, 8, 2,
         [](const Laid& r) {
             EXPECT_EQ(r.carets[5].line, 1);
             EXPECT_EQ(r.carets[5].x, 0.0f);
             EXPECT_EQ(r.carets[4].line, 0);  // the space's caret ends line 0
         }},
        {"a long word overflows", "abcdefghij", 0, word, 0, 10, 1, nullptr},
        {"trailing spaces", "ab   ", 0, 0, 0, 2, 1,
         [&](const Laid& r) {
             // Three trailing spaces give three extra carets, making six with 'a', 'b' and the
             // end. They do not widen the bounds beyond "ab".
             EXPECT_EQ(r.carets.size(), 6u);
             EXPECT_NEAR(r.max[0] - r.min[0], Width("ab", 20), 1e-4f);
         }},
        {"lone lead byte", "\xC3" "A", 0, 0, 0, 2, 1,
         [](const Laid& r) {
             // The lone lead byte is consumed alone and drawn as one glyph, so 'A' still starts at
             // byte 1.
             EXPECT_EQ(r.carets[1].byte_offset, 1);
         }},
        {"short three-byte sequence", "\xE2\x82" "A", 0, 0, 0, 2, 1,
         [](const Laid& r) { EXPECT_EQ(r.carets[1].byte_offset, 2); }},
        {"stray continuation and 0xFF", "\x80\xFF", 0, 0, 0, 2, 1, nullptr},
        {"right alignment", "ab\ncdef", 2, 0, 0, 6, 2,
         [](const Laid& r) {
             // With right alignment every line ends at x 0: for "ab\ncdef" the end carets are
             // index 2 and index 7, and the text extends into negative x.
             EXPECT_EQ(r.carets[2].x, 0.0f);  // end of line 0
             EXPECT_EQ(r.carets[7].x, 0.0f);  // end of line 1
             EXPECT_EQ(r.max[0], 0.0f);
             EXPECT_LT(r.min[0], 0.0f);
         }},
        {"centre alignment", "abc", 1, 0, 0, 3, 1,
         [](const Laid& r) {
             // Centre alignment puts the bounding box symmetric around the origin on both axes.
             EXPECT_NEAR(r.min[0], -r.max[0], 1e-5f);
             EXPECT_NEAR(r.min[1], -r.max[1], 1e-5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laid r = Lay(dejavu, c.text, 20, c.align, c.max_width, c.rich);
        EXPECT_EQ(r.count, c.quads);
        EXPECT_EQ(r.lines(), c.lines);
        // HasFatalFailure covers the whole test, so once any check lambda fails an ASSERT, no
        // later lambda runs.
        if (c.check && !HasFatalFailure()) c.check(r);
    }
}

TEST_F(Layouts, NestedSizesKeepThirtyTwo) {
    std::string text;
    // Opens sizes 1 through 33, one tag each, then closes a single one between the two x glyphs.
    for (int i = 1; i <= 33; i++) text += "<size=" + std::to_string(i) + ">";
    text += "x</size>x";
    Laid r = Lay(dejavu, text.c_str(), 20, 0, 0, 1);
    ASSERT_EQ(r.count, 2);
    // The 33rd size (33) applies without saving the 32nd, so closing it gives 31.
    EXPECT_NEAR(r.height(1) / r.height(0), 31.0f / 33.0f, 1e-4f);
}

TEST_F(Layouts, DecorationRuns) {
    // At raster size 32 an 'i' of DejaVu Sans is 8.9 atlas pixels wide: caps only.
    Laid one = Lay(small, "<u>i</u>", 32, 0, 0, 1);
    // One narrow 'i' gets only the two end caps of the underline; five of them also need a
    // stretched middle piece.
    EXPECT_EQ(one.count, 1 + 2);
    Laid five = Lay(small, "<u>iiiii</u>", 32, 0, 0, 1);
    ASSERT_EQ(five.count, 5 + 3);
    const Font* f = Font_Get(&app, small);
    const GlyphQuad& left = five.quads[5];
    const GlyphQuad& middle = five.quads[6];
    const GlyphQuad& right = five.quads[7];
    // The carets mark the run's ends. Each cap reaches 8 units past its end and 8 units back
    // inward.
    float x0 = five.carets[0].x, x1 = five.carets[5].x;  // px = 1 at this size
    EXPECT_NEAR(left.rect[0], x0 - 8, 1e-4f);
    EXPECT_NEAR(left.rect[2], x0 + 8, 1e-4f);
    EXPECT_NEAR(middle.rect[2], x1 - 8, 1e-4f);
    EXPECT_NEAR(right.rect[2], x1 + 8, 1e-4f);
    // The middle piece samples a single atlas column, stretched across the run. The caps together
    // span the strip's 32 atlas columns.
    EXPECT_EQ(middle.uv[0], middle.uv[2]);
    EXPECT_EQ(left.uv[0] * FONT_ATLAS_SIZE, float(f->underline.atlas_x));
    EXPECT_EQ(right.uv[2] * FONT_ATLAS_SIZE, float(f->underline.atlas_x + 32));
    EXPECT_NEAR(left.rect[3] - left.rect[1], float(f->underline.height), 1e-4f);
    // Strikethrough follows underline; a colour change splits a run; trailing spaces are not struck.
    EXPECT_EQ(Lay(small, "<u><s>i</s></u>", 32, 0, 0, 1).count, 1 + 2 + 2);
    // The colour change splits one underline run into two, each with two caps.
    EXPECT_EQ(Lay(small, "<u>i<color=red>i</u>", 32, 0, 0, 1).count, 2 + 2 + 2);
    EXPECT_EQ(Lay(small, "<s>i     </s>", 32, 0, 0, 1).count, 1 + 2);
    // Without the rich flag nothing is decorated.
    EXPECT_EQ(Lay(small, "<u>i</u>", 32, 0, 0, 0).count, 8);
}

TEST_F(Layouts, HostileInputIsBounded) {
    // Thousands of nested tags of every kind.
    std::string nested;
    // Each of the 3000 repetitions opens four tags and the closing loop shuts them in reverse. The
    // layout must still end with one glyph and one underline.
    for (int i = 0; i < 3000; i++) nested += "<b><size=+1><color=#123><u>";
    nested += "x";
    for (int i = 0; i < 3000; i++) nested += "</u></color></size></b>";
    Laid r = Lay(dejavu, nested.c_str(), 20, 0, 0, 1);
    EXPECT_EQ(r.count, 1 + 3);  // the glyph and a three-piece underline
    // NaN, infinite and huge sizes and widths.
    EXPECT_EQ(Lay(dejavu, "abc", NAN, 0, 0, 1).count, 0);
    EXPECT_EQ(Lay(dejavu, "abc", -1, 0, 0, 1).count, 0);
    // A size of 1e30 with a NaN wrap width still gives the six letters; the space has no quad.
    EXPECT_EQ(Lay(dejavu, "abc def", 1e30f, 0, NAN, 1).count, 6);
    EXPECT_LE(Lay(dejavu, "abc def", INFINITY, 1, 5, 1).count, 6);
    // Size tags far beyond float range still leave both letters laid out.
    EXPECT_EQ(Lay(dejavu, "<size=1e38>a<size=100000000000000000000000000>b", 1e30f, 0, 0, 1).count, 2);
    // Invalid fonts and empty texts produce nothing.
    EXPECT_EQ(Font_Layout(&app, 0, "abc", 10, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Font_Layout(&app, dejavu, "", 10, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Font_Layout(&app, dejavu, nullptr, 10, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Font_Layout(nullptr, dejavu, "a", 10, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
}

// Font_Carets never treats '<' as a tag, and it returns the number of carets written. "<b>" has
// four carets but only three fit; "ab" has exactly three, and the last one sits at the right edge
// of the bounds.
TEST_F(Layouts, CaretsOfThePlainLayout) {
    TextCaret carets[3];
    float min[2], max[2];
    // Tags are text here, and the caret array bounds what is written.
    EXPECT_EQ(Font_Carets(&app, dejavu, "<b>", 10, 0, 0, 1, carets, 3, min, max), 3);
    EXPECT_EQ(carets[2].byte_offset, 2);
    EXPECT_GT(carets[2].x, carets[1].x);
    EXPECT_EQ(Font_Carets(&app, dejavu, "ab", 10, 0, 0, 1, carets, 3, min, max), 3);
    EXPECT_NEAR(carets[2].x, max[0], 1e-5f);
    EXPECT_EQ(Font_Carets(&app, 0, "ab", 10, 0, 0, 1, carets, 3, min, max), 0);
}

// Accepted forms are '#' followed by 3, 4, 6 or 8 hex digits, and short forms repeat each digit.
// So "#0F08" has alpha 0x88 = 136, and "#FF000080" has alpha 128. Two digits, a non-hex digit, a
// missing '#' or nine digits all return 0.
TEST(HexColors, ParseHexColor) {
    float c[4];
    const struct {
        const char* text;
        int ok;
        float r, a;
    } cases[] = {{"#F00", 1, 1, 1}, {"#0F08", 1, 0, 136 / 255.0f}, {"#800000", 1, 128 / 255.0f, 1},
                 {"#FF000080", 1, 1, 128 / 255.0f}, {"#F0", 0, 0, 0}, {"#GG0", 0, 0, 0}, {"F00", 0, 0, 0},
                 {"#FF0000800", 0, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        ASSERT_EQ(ParseHexColor(k.text, int(strlen(k.text)), c), k.ok);
        if (!k.ok) continue;
        EXPECT_NEAR(c[0], k.r, 1e-6f);
        EXPECT_NEAR(c[3], k.a, 1e-6f);
    }
}

}  // namespace
