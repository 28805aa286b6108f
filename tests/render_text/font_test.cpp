// Font registration, hostile font files, the atlas packer, decoration strips,
// the glyph cache, scale changes, pixel-font snapping and metrics.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "render/text/font_internal.h"
#include "tests/render_text/text_fixture.h"

namespace {

using Fonts = TextFixture;

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = char(v >> (24 - 8 * i));
}

uint32_t U16(const std::string& s, size_t at) { return uint32_t(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]); }

void PutU16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v >> 8);
    s[at + 1] = char(v);
}

// Offset and length of a table of a single-face font file.
std::pair<uint32_t, uint32_t> TableOf(const std::string& font, const char* tag) {
    for (uint32_t t = 0; t < U16(font, 4); t++)
        if (!memcmp(&font[12 + 16 * t], tag, 4)) return {U32(font, 12 + 16 * t + 8), U32(font, 12 + 16 * t + 12)};
    ADD_FAILURE() << "no table " << tag;
    return {0, 0};
}

// DejaVu Sans (long 'loca' offsets) with its glyph structure damaged, and
// Inter (CFF outlines) with its 'CFF ' table damaged: each as a font that
// crashed a reader trusting the offsets.
struct DamagedFonts {
    std::string far_location, past_the_end, self_composite, deep_composite, cff_index_past_table, cff_offset_size;
    DamagedFonts(const std::string& ttf, const std::string& otf) {
        auto [loca, loca_length] = TableOf(ttf, "loca");
        auto [glyf, glyf_length] = TableOf(ttf, "glyf");
        const uint32_t glyphs = loca_length / 4 - 1;
        far_location = ttf;  // glyph 36 ('A') starts 1 GB into 'glyf'
        PutU32(far_location, loca + 4 * 37, 0x40000000u);
        past_the_end = ttf;  // the last glyph ends two bytes past 'glyf'
        PutU32(past_the_end, loca + 4 * glyphs, glyf_length + 2);
        // The first composite glyph's first component becomes the glyph itself;
        // the next composites chain to each other, one deeper than allowed.
        self_composite = ttf;
        deep_composite = ttf;
        std::vector<uint32_t> composites;
        for (uint32_t g = 0; g < glyphs; g++) {
            uint32_t start = U32(ttf, loca + 4 * g), end = U32(ttf, loca + 4 * g + 4);
            if (end > start && int16_t(U16(ttf, glyf + start)) < 0) composites.push_back(g);
        }
        EXPECT_GT(composites.size(), size_t(FONT_MAX_COMPOSITE_DEPTH) + 2);
        if (composites.size() < size_t(FONT_MAX_COMPOSITE_DEPTH) + 2) return;
        PutU16(self_composite, glyf + U32(ttf, loca + 4 * composites[0]) + 12, composites[0]);
        for (int i = 0; i <= FONT_MAX_COMPOSITE_DEPTH; i++)
            PutU16(deep_composite, glyf + U32(ttf, loca + 4 * composites[size_t(i)]) + 12, composites[size_t(i) + 1]);
        // CFF: header (4 bytes), then the Name INDEX: count, offset size, offsets.
        auto [cff, cff_length] = TableOf(otf, "CFF ");
        EXPECT_GT(cff_length, 100u);
        cff_index_past_table = otf;  // 65535 names with 4-byte offsets: the offsets alone outrun the table
        PutU16(cff_index_past_table, cff + 4, 0xFFFF);
        cff_index_past_table[cff + 6] = 4;
        cff_offset_size = otf;  // an offset size of 9 bytes
        cff_offset_size[cff + 6] = 9;
    }
};

TEST_F(Fonts, RegistrationByPath) {
    EXPECT_EQ(Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf"), inter);
    int32_t other_case = Font_Load(&app, "Assets/Fonts/inter-regular.ttf");
    EXPECT_NE(other_case, inter);
    EXPECT_GT(other_case, 0);

    std::string long_path = "Assets/" + std::string(252, 'a');  // 259 characters
    ASSERT_EQ(long_path.size(), 259u);
    EXPECT_GT(Font_Load(&app, long_path.c_str()), 0);
    EXPECT_EQ(Font_Load(&app, (long_path + "b").c_str()), 0);
    EXPECT_EQ(Font_Load(&app, ""), 0);
    EXPECT_EQ(Font_Load(&app, nullptr), 0);
    // A path that climbs out of the asset folder is refused outright.
    EXPECT_EQ(Font_Load(&app, "Assets/../../etc/fonts/x.ttf"), 0);
    EXPECT_EQ(Font_Load(&app, "../secret.ttf"), 0);

    // A missing file still has a handle, with every reader's failure value.
    int32_t missing = Font_Load(&app, "Assets/Fonts/Missing.ttf");
    ASSERT_GT(missing, 0);
    EXPECT_EQ(Font_Found(&app, missing), 0);
    EXPECT_EQ(Font_Scale(&app, missing), 1.0f);
    EXPECT_EQ(Font_OutlineScale(&app, missing), 0.0f);
    float ascent = 7;
    EXPECT_EQ(Font_Metrics(&app, missing, 10, 1, &ascent, nullptr, nullptr), 0);
    EXPECT_EQ(ascent, 7);
    EXPECT_GT(Font_Texture(&app, missing), 0u);
    EXPECT_STREQ(Font_Path(&app, missing), "Assets/Fonts/Missing.ttf");
    EXPECT_EQ(Font_Layout(&app, missing, "abc", 10, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
    // Bad handles.
    EXPECT_EQ(Font_Path(&app, 0), nullptr);
    EXPECT_EQ(Font_Found(&app, 999), 0);
    EXPECT_EQ(Font_Texture(nullptr, inter), 0u);
}

TEST_F(Fonts, DamagedFilesAreRegisteredAsNotFound) {
    std::string ttf = ReadAll(KST_FONT_DEJAVU_SANS);
    ASSERT_GT(ttf.size(), 1000u);
    uint32_t tables = uint32_t(uint8_t(ttf[4])) << 8 | uint8_t(ttf[5]);
    std::string past_end = ttf;  // the last table's length runs past the file
    size_t last = 12 + 16 * (tables - 1);
    PutU32(past_end, last + 12, uint32_t(ttf.size()) - U32(ttf, last + 8) + 1);
    std::string wrapping = ttf;  // offset + length wraps around 32 bits
    PutU32(wrapping, 12 + 8, 0xFFFFFFF0u);
    PutU32(wrapping, 12 + 12, 0x20u);
    std::string many_tables = ttf.substr(0, 12);
    many_tables[4] = char(0xFF);
    std::string collection = std::string("ttcf\0\1\0\0\0\0\0\1", 12) + std::string("\x7F\0\0\0", 4);
    std::string other_format = ttf;  // a face tag of a format the font module does not read
    memcpy(&other_format[0], "wOFF", 4);
    std::string short_head = ttf;  // the 'head' record claims 10 bytes
    for (uint32_t t = 0; t < tables; t++)
        if (!memcmp(&short_head[12 + 16 * t], "head", 4)) PutU32(short_head, 12 + 16 * t + 12, 10);

    DamagedFonts damaged(ttf, ReadAll(KST_FONT_INTER_REGULAR));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"glyph location 1 GB away", damaged.far_location},
        {"glyph location just past the end", damaged.past_the_end},
        {"composite glyph inside itself", damaged.self_composite},
        {"composite glyphs nested too deep", damaged.deep_composite},
        {"CFF index past its table", damaged.cff_index_past_table},
        {"CFF offset size of 9", damaged.cff_offset_size},
        {"empty", ""},
        {"text", "this is not a font at all, only words"},
        {"header only", ttf.substr(0, 12)},
        {"truncated directory", ttf.substr(0, 40)},
        {"truncated half", ttf.substr(0, ttf.size() / 2)},
        {"table past the end", past_end},
        {"table offset wraps", wrapping},
        {"65535 tables", many_tables},
        {"collection pointing past the end", collection},
        {"short head table", short_head},
        {"not a TrueType or OpenType face", other_format},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("Assets/Bad/") + c.name + ".ttf";
        Write(path, c.bytes);
        int32_t font = Font_Load(&app, path.c_str());
        ASSERT_GT(font, 0);
        EXPECT_EQ(Font_Found(&app, font), 0);
        EXPECT_EQ(Font_Layout(&app, font, "Merhaba", 20, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
    }
    // The same file undamaged, from the same folder, is found.
    Write("Assets/Bad/whole.ttf", ttf);
    EXPECT_EQ(Font_Found(&app, Font_Load(&app, "Assets/Bad/whole.ttf")), 1);
}

TEST_F(Fonts, FreshAtlasHoldsTheStripsThenTheFirstGlyph) {
    Font* f = Font_Get(&app, inter);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->raster_size, 64.0f);
    EXPECT_EQ(f->underline.valid, 1);
    EXPECT_EQ(f->underline.atlas_x, 0);
    EXPECT_EQ(f->underline.atlas_y, 0);
    EXPECT_EQ(f->strikethrough.valid, 1);
    EXPECT_EQ(f->strikethrough.atlas_x, 33);
    EXPECT_EQ(f->strikethrough.atlas_y, 0);
    GlyphQuad q{};
    ASSERT_EQ(Font_Layout(&app, inter, "H", 32, 0, 0, 1, 0, &q, 1, nullptr, nullptr), 1);
    EXPECT_EQ(q.uv[0] * FONT_ATLAS_SIZE, 66.0f);
    EXPECT_EQ(q.uv[1], 0.0f);
    // Rows written so far await upload.
    EXPECT_EQ(f->dirty_first, 0);
    EXPECT_EQ(f->dirty_end, int(std::lround(q.uv[3] * FONT_ATLAS_SIZE)));
}

// A bare record: default decorations at raster size 64 and the packer's edges.
struct BareFont {
    Font font{};
    std::vector<uint8_t> atlas = std::vector<uint8_t>(size_t(FONT_ATLAS_SIZE) * FONT_ATLAS_SIZE);
    BareFont() {
        strcpy(font.path, "Assets/Fonts/Bare.ttf");
        font.atlas = atlas.data();
        font.raster_size = 64;
        font.underline = DecorationStrip{-0.08f, 0.06f, 0, 0, 0, 0};
        font.strikethrough = DecorationStrip{0.31f, 0.06f, 0, 0, 0, 0};
    }
    uint8_t At(int x, int y) const { return atlas[size_t(y) * FONT_ATLAS_SIZE + x]; }
};

TEST(FontAtlas, DefaultStripsAreDistanceFieldsOfABar) {
    BareFont b;
    Font_PlaceStrips(&b.font);
    EXPECT_EQ(b.font.underline.height, 20);  // ceil(3.84) + 16
    EXPECT_EQ(b.font.strikethrough.atlas_x, 33);
    EXPECT_EQ(b.At(0, 0), 0);                 // far outside the bar
    EXPECT_EQ(b.At(16, 9), 152);              // 1.5 pixels inside: 128 + 24
    EXPECT_EQ(b.At(16, 7), 120);              // half a pixel above the bar
    EXPECT_EQ(b.At(33 + 16, 9), 152);
    EXPECT_EQ(b.At(32, 9), 0);                // the empty column between the strips
}

TEST(FontAtlas, ShelfPackingEdgesAndTheFullAtlas) {
    BareFont b;
    Font* f = &b.font;
    int x = -1, y = -1;
    ASSERT_EQ(AllocRect(f, 2000, 10, &x, &y), 1);
    EXPECT_EQ(x, 0);
    // 2001 + 47 = 2048: a rectangle that would end at the edge opens a shelf.
    ASSERT_EQ(AllocRect(f, 47, 5, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 11);
    ASSERT_EQ(AllocRect(f, 46, 5, &x, &y), 1);
    EXPECT_EQ(x, 48);
    // One that ends exactly at the bottom still fits.
    ASSERT_EQ(AllocRect(f, 2047, 2048 - 17, &x, &y), 1);
    EXPECT_EQ(y, 17);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AllocRect(f, 10, 5, &x, &y), 0);
    EXPECT_EQ(f->atlas_full, 1);

    // Full once, said once; a smaller rectangle that fits the last shelf is still placed.
    BareFont c;
    ASSERT_EQ(AllocRect(&c.font, 2047, 2000, &x, &y), 1);
    ASSERT_EQ(AllocRect(&c.font, 100, 40, &x, &y), 1);
    EXPECT_EQ(y, 2001);
    EXPECT_EQ(AllocRect(&c.font, 100, 60, &x, &y), 0);
    EXPECT_EQ(AllocRect(&c.font, 100, 60, &x, &y), 0);
    ASSERT_EQ(AllocRect(&c.font, 100, 10, &x, &y), 1);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 2001);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "[KST_Font] Atlas doldu: Assets/Fonts/Bare.ttf (yeni karakterler cizilmeyecek)\n"
              "[KST_Font] Atlas doldu: Assets/Fonts/Bare.ttf (yeni karakterler cizilmeyecek)\n");
}

TEST_F(Fonts, GlyphCache) {
    Font* f = Font_Get(&app, dejavu);
    std::lock_guard hold(*f->lock);
    const GlyphInfo* space = Font_FindGlyph_Locked(f, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->has_bitmap, 0);
    EXPECT_GT(space->advance, 0.0f);
    for (float v : space->uv) EXPECT_EQ(v, 0.0f);
    for (float v : space->box) EXPECT_EQ(v, 0.0f);
    int32_t shelf = f->shelf_x;
    EXPECT_EQ(Font_FindGlyph_Locked(f, ' ')->codepoint, ' ');
    EXPECT_EQ(f->shelf_x, shelf);  // no atlas space used
    // The slot table stays at most half full: the 129th glyph doubles it.
    for (int32_t cp = 0x100; f->glyph_count < 128; cp++) ASSERT_NE(Font_FindGlyph_Locked(f, cp), nullptr);
    EXPECT_EQ(f->slot_count, 256);
    ASSERT_NE(Font_FindGlyph_Locked(f, 'A'), nullptr);
    EXPECT_EQ(f->glyph_count, 129);
    EXPECT_EQ(f->slot_count, 512);
    for (int32_t i = 0; i < f->glyph_count; i++)
        EXPECT_EQ(Font_FindGlyph_Locked(f, f->glyphs[i].codepoint), &f->glyphs[i]);
}

TEST_F(Fonts, SetScaleRescalesAndDropsCachedLayouts) {
    float min[2], max[2];
    Font_Layout(&app, inter, "Merhaba", 10, 0, 0, 1, 0, nullptr, 0, min, max);
    float width = max[0] - min[0];
    for (float ignored : {1.0f, 0.2f, 4.5f, NAN}) {
        Font_SetScale(&app, inter, ignored);
        EXPECT_EQ(Font_Scale(&app, inter), 1.0f);
    }
    Font_SetScale(&app, inter, 2.0f);
    EXPECT_EQ(Font_Scale(&app, inter), 2.0f);
    Font_Layout(&app, inter, "Merhaba", 10, 0, 0, 1, 0, nullptr, 0, min, max);
    EXPECT_NEAR(max[0] - min[0], 2 * width, 1e-3f);
    int32_t missing = Font_Load(&app, "Assets/Fonts/None.ttf");
    Font_SetScale(&app, missing, 2.0f);
    EXPECT_EQ(Font_Scale(&app, missing), 1.0f);
}

TEST_F(Fonts, PixelSnappingAndNativeSize) {
    EXPECT_EQ(Font_PixelBlockScale(&app, inter, 12, 1, nullptr), 1.0f);  // not a pixel font
    Font_SetPixelFont(&app, inter, 5);
    EXPECT_EQ(Font_IsPixelFont(&app, inter), 1);
    for (float rejected : {3.0f, 600.0f, NAN}) {
        Font_SetNativeSize(&app, inter, rejected);
        EXPECT_EQ(Font_NativeSize(&app, inter), 0.0f);
    }
    for (float kept : {4.0f, 512.0f, 0.0f, 16.0f}) {
        Font_SetNativeSize(&app, inter, kept);
        EXPECT_EQ(Font_NativeSize(&app, inter), kept);
    }
    const struct {
        float size, pixels_per_unit, factor;
        int snapped;
    } cases[] = {
        {12, 1, 1, 0},                  // below the native size
        {24.4f, 1, 24.0f / 24.4f, 1},   // snapped to whole pixels
        {0.244f, 100, 24.0f / 24.4f, 1},
        {24, 0, 1, 0},                  // renders at 0 pixels: under the native size
        {NAN, 1, 1, 1},                 // nothing to snap to: factor 1
    };
    for (const auto& c : cases) {
        int snapped = -1;
        float factor = Font_PixelBlockScale(&app, inter, c.size, c.pixels_per_unit, &snapped);
        EXPECT_NEAR(factor, c.factor, 1e-5f) << c.size;
        EXPECT_EQ(snapped, c.snapped) << c.size;
    }
    Font_SetNativeSize(&app, inter, 0);
    int snapped = 0;
    EXPECT_EQ(Font_PixelBlockScale(&app, inter, 24, 0, &snapped), 1.0f);
    EXPECT_EQ(snapped, 1);
}

TEST_F(Fonts, MetricsAndOutlineScale) {
    float ascent = 0, descent = 0, line = 0;
    ASSERT_EQ(Font_Metrics(&app, dejavu, 10, 0, &ascent, &descent, &line), 1);
    // DejaVu Sans: hhea ascender 1901, descender -483, line gap 0 at 2048 units.
    EXPECT_NEAR(ascent, 10 * 1901 / 2048.0f, 1e-4f);
    EXPECT_NEAR(descent, -10 * 483 / 2048.0f, 1e-4f);
    EXPECT_NEAR(line, ascent - descent, 1e-4f);
    ASSERT_EQ(Font_Metrics(&app, dejavu, 10, 2, nullptr, nullptr, &line), 1);
    EXPECT_NEAR(line, 2 * (ascent - descent), 1e-4f);
    EXPECT_NEAR(Font_OutlineScale(&app, dejavu), 64 * 16 / 255.0f, 1e-5f);
}

}  // namespace
