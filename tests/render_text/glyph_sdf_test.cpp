// Distance fields from the real outline: Turkish letters of the CFF Inter
// fonts and the TrueType DejaVu Sans, thresholded at the outline, cover what
// an independent parser's coverage rasteriser (stb_truetype, compiled into
// this file alone) covers; on TrueType the field agrees with that parser's
// distance field.
#include <cstdlib>
#include <vector>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "render/text/font_internal.h"
#include "tests/render_text/text_fixture.h"

namespace {

using GlyphFields = TextFixture;

struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> in;
    int Components() const {
        std::vector<int> seen(in.size(), 0), stack;
        int count = 0;
        for (int start = 0; start < w * h; start++) {
            if (!in[start] || seen[start]) continue;
            count++;
            stack.push_back(start);
            seen[start] = 1;
            while (!stack.empty()) {
                int p = stack.back();
                stack.pop_back();
                int x = p % w, y = p / w;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; k++) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    int q = ny[k] * w + nx[k];
                    if (in[q] && !seen[q]) seen[q] = 1, stack.push_back(q);
                }
            }
        }
        return count;
    }
};

// The font's own parsed face and a reference parser's view of the same file.
struct TwoParsers {
    FontFace* face;
    stbtt_fontinfo info;
    explicit TwoParsers(Font* font) : face(&font->face) {
        EXPECT_EQ(stbtt_InitFont(&info, font->file_data, stbtt_GetFontOffsetForIndex(font->file_data, 0)), 1);
    }
};

// The glyph's field at `pixels` per em, thresholded at the outline, over the
// glyph's pixel box (margins cut off).
Mask FieldMask(FontFace* face, int glyph, float pixels) {
    float scale = pixels / float(face->units_per_em);
    GlyphOutline outline;
    EXPECT_EQ(FontFace_Outline(face, glyph, &outline), 1);
    int x0, y0, x1, y1;
    GlyphOutline_PixelBox(&outline, scale, &x0, &y0, &x1, &y1);
    const int m = FONT_SDF_MARGIN, w = x1 - x0 + 2 * m, h = y1 - y0 + 2 * m;
    std::vector<uint8_t> field(size_t(w) * h);
    EXPECT_EQ(GlyphSDF_Render(&outline, scale, x0 - m, y0 - m, w, h, FONT_SDF_PER_PIXEL, field.data()), 1);
    Mask mask{x1 - x0, y1 - y0, {}};
    for (int y = 0; y < mask.h; y++)
        for (int x = 0; x < mask.w; x++) mask.in.push_back(field[size_t(y + m) * w + x + m] >= FONT_SDF_ON_EDGE);
    return mask;
}

Mask CoverageMask(const stbtt_fontinfo* info, int glyph, float pixels) {
    float scale = stbtt_ScaleForMappingEmToPixels(info, pixels);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetGlyphBitmap(info, scale, scale, glyph, &w, &h, &xoff, &yoff);
    Mask mask{w, h, {}};
    for (int i = 0; i < w * h; i++) mask.in.push_back(bitmap[i] >= 128);
    stbtt_FreeBitmap(bitmap, nullptr);
    return mask;
}

TEST_F(GlyphFields, TurkishLettersMatchTheCoverageRaster) {
    const struct {
        const char* name;
        int32_t font;
    } fonts[] = {{"Inter-Regular", inter}, {"Inter-SemiBold", semibold}, {"DejaVuSans", dejavu}};
    const struct {
        int32_t codepoint;
        int components;  // separate pieces of ink
    } letters[] = {{0x11F, 2}, {0xFC, 3}, {0x15F, 2}, {0x131, 1}, {0xF6, 3}, {0xE7, 1}, {0x130, 2}};
    for (const auto& f : fonts) {
        TwoParsers parsers(Font_Get(&app, f.font));
        for (const auto& l : letters) {
            SCOPED_TRACE(std::string(f.name) + " U+" + std::to_string(l.codepoint));
            int glyph = FontFace_GlyphIndex(parsers.face, l.codepoint);
            ASSERT_NE(glyph, 0);
            EXPECT_EQ(glyph, stbtt_FindGlyphIndex(&parsers.info, l.codepoint));
            Mask field = FieldMask(parsers.face, glyph, 96), coverage = CoverageMask(&parsers.info, glyph, 96);
            ASSERT_EQ(field.w, coverage.w);
            ASSERT_EQ(field.h, coverage.h);
            int both = 0, either = 0;
            for (size_t i = 0; i < field.in.size(); i++) {
                both += field.in[i] && coverage.in[i];
                either += field.in[i] || coverage.in[i];
            }
            ASSERT_GT(either, 0);
            EXPECT_GE(double(both) / either, 0.9);
            // The dotless i has no dot, the dotted capital one has its dot;
            // the cedilla of ç may touch the bowl, so it only counts as ink.
            if (l.codepoint != 0xE7 && l.codepoint != 0x15F) {
                EXPECT_EQ(field.Components(), l.components);
            }
        }
    }
}

TEST_F(GlyphFields, TrueTypeFieldAgreesWithTheParsersField) {
    TwoParsers parsers(Font_Get(&app, dejavu));
    const stbtt_fontinfo* info = &parsers.info;
    float scale = stbtt_ScaleForMappingEmToPixels(info, 64);
    int worst = 0;
    long total = 0, off_by_more_than_two = 0;
    for (int32_t cp : {0x61, 0x67, 0x4F, 0x53, 0x26, 0x11F, 0x15F, 0x130, 0x40}) {  // a g O S & ğ ş İ @
        int glyph = stbtt_FindGlyphIndex(info, cp);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* theirs = stbtt_GetGlyphSDF(info, scale, glyph, FONT_SDF_MARGIN, FONT_SDF_ON_EDGE,
                                                  float(FONT_SDF_PER_PIXEL), &w, &h, &xoff, &yoff);
        ASSERT_NE(theirs, nullptr);
        std::vector<uint8_t> ours(size_t(w) * h);
        GlyphOutline outline;
        ASSERT_EQ(FontFace_Outline(parsers.face, glyph, &outline), 1);
        ASSERT_EQ(GlyphSDF_Render(&outline, scale, xoff, yoff, w, h, FONT_SDF_PER_PIXEL, ours.data()), 1);
        for (int i = 0; i < w * h; i++) {
            int d = std::abs(int(ours[i]) - int(theirs[i]));
            worst = std::max(worst, d);
            off_by_more_than_two += d > 2;
            total++;
        }
        stbtt_FreeSDF(theirs, nullptr);
    }
    EXPECT_EQ(off_by_more_than_two, 0) << "of " << total << " texels; worst " << worst;
}

}  // namespace

namespace {

// The checked 'GPOS' reader gives the reference parser's pair kerning and
// advances, for Inter's and DejaVu's Latin and Turkish letters.
TEST_F(GlyphFields, KerningAndAdvancesMatchTheReferenceParser) {
    const char32_t letters[] = U"AVTWYLPFakeoyrv.,-'\"İıĞğŞşÇçÖöÜü0147";
    int kerned = 0;
    for (int32_t font : {inter, semibold, dejavu}) {
        TwoParsers parsers(Font_Get(&app, font));
        for (char32_t a : letters) {
            if (!a) continue;
            int ga = FontFace_GlyphIndex(parsers.face, int32_t(a));
            ASSERT_EQ(ga, stbtt_FindGlyphIndex(&parsers.info, int(a)));
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&parsers.info, ga, &advance, &bearing);
            EXPECT_EQ(FontFace_Advance(parsers.face, ga), advance);
            for (char32_t b : letters) {
                if (!b) continue;
                int gb = FontFace_GlyphIndex(parsers.face, int32_t(b));
                int expected = stbtt_GetGlyphKernAdvance(&parsers.info, ga, gb);
                EXPECT_EQ(FontFace_KernAdvance(parsers.face, ga, gb), expected) << int(a) << " " << int(b);
                kerned += expected != 0;
            }
        }
    }
    EXPECT_GT(kerned, 50);
}

}  // namespace
