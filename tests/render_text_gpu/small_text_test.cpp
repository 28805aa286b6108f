// Small text through the real text program: lines of Turkish text in both of
// the game's Inter faces at the sizes its panels use, drawn at fractional
// positions on a 1280 x 720 target and read back, against FreeType's own
// unhinted coverage of every glyph at the same size and pen position. Each
// glyph's coverage must overlap FreeType's (intersection over union of the
// grey levels, over the glyph's box), and a glyph whose FreeType image has a
// closed counter (e, a, o, d, g, ğ) must be drawn with it, closed by ink of
// at least half cover.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/text/font.h"
#include "render/text_render/text_render.h"
#include "tests/common/camera_readback.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Grey levels 0..1 of a whole target.
struct Coverage {
    std::vector<float> v = std::vector<float>(size_t(kWidth) * kHeight, 0.0f);
    float& At(int x, int y) { return v[size_t(y) * kWidth + size_t(x)]; }
    float At(int x, int y) const { return v[size_t(y) * kWidth + size_t(x)]; }
    // KST_SHOT_DIR=folder keeps the image beside the drawn frames.
    void Keep(const std::string& name) const {
        const char* dir = getenv("KST_SHOT_DIR");
        if (!dir) return;
        std::vector<uint8_t> rgba(v.size() * 4, 255);
        for (size_t i = 0; i < v.size(); i++) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = uint8_t(v[i] * 255.0f + 0.5f);
        asset_test::WriteFile(std::string(dir) + "/" + name + ".png", asset_test::EncodePng(kWidth, kHeight, rgba));
    }
};

struct Box {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// Closed counters: background pieces (4-connected, below `ink` cover) of the
// box that do not reach its edge.
int Counters(const Coverage& c, Box b, float ink = 0.5f) {
    const int w = b.x1 - b.x0, h = b.y1 - b.y0;
    std::vector<int> seen(size_t(w) * h, 0), stack;
    int counters = 0;
    for (int start = 0; start < w * h; start++) {
        if (seen[size_t(start)] || c.At(b.x0 + start % w, b.y0 + start / w) >= ink) continue;
        bool open = false;
        seen[size_t(start)] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            int x = p % w, y = p / w;
            open |= x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; k++) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                int q = ny[k] * w + nx[k];
                if (!seen[size_t(q)] && c.At(b.x0 + nx[k], b.y0 + ny[k]) < ink) seen[size_t(q)] = 1, stack.push_back(q);
            }
        }
        counters += !open;
    }
    return counters;
}

int32_t Decode(const char*& s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    int32_t c = *p;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (n) c &= 0x3F >> n;
    for (int i = 1; i <= n; i++) c = c << 6 | (p[i] & 0x3F);
    s += n + 1;
    return c;
}

// One glyph of a drawn line as FreeType renders it.
struct ReferenceGlyph {
    int32_t codepoint;
    Box box;
    std::vector<float> image;  // box-sized, 0..1
};

// FreeType's unhinted coverage of each glyph of a line laid out by the
// engine, whose alignment anchor and block middle sit at `at` (pixels, y down).
std::vector<ReferenceGlyph> Reference(App* app, FT_Face face, int32_t font, const char* text, float size,
                                      const float at[2]) {
    std::vector<GlyphQuad> quads(strlen(text) + 1);
    int32_t count =
        Font_Layout(app, font, text, size, 0, 0.0f, 1.0f, 0, quads.data(), int32_t(quads.size()), nullptr, nullptr);
    EXPECT_GT(count, 0);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f + 0.5f), 72, 72), 0);
    std::vector<ReferenceGlyph> out;
    const char* s = text;
    int32_t q = 0;
    while (*s) {
        int32_t codepoint = Decode(s);
        if (codepoint == ' ') continue;  // a space has no quad
        if (q >= count) break;
        const GlyphQuad& quad = quads[size_t(q++)];
        const float pen_x = at[0] + quad.pen_x, pen_y = at[1] - quad.baseline;
        const float whole_x = std::floor(pen_x), whole_y = std::floor(pen_y);
        EXPECT_EQ(FT_Load_Char(face, FT_ULong(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        FT_Outline_Translate(&face->glyph->outline, FT_Pos((pen_x - whole_x) * 64.0f + 0.5f),
                             -FT_Pos((pen_y - whole_y) * 64.0f + 0.5f));
        EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        ReferenceGlyph g{codepoint, {}, {}};
        // One pixel of room on every side for edges that land a little off.
        g.box.x0 = int(whole_x) + face->glyph->bitmap_left - 1;
        g.box.y0 = int(whole_y) - face->glyph->bitmap_top - 1;
        g.box.x1 = g.box.x0 + int(bm.width) + 2;
        g.box.y1 = g.box.y0 + int(bm.rows) + 2;
        const int w = g.box.x1 - g.box.x0;
        g.image.assign(size_t(w) * size_t(g.box.y1 - g.box.y0), 0.0f);
        for (unsigned y = 0; y < bm.rows; y++)
            for (unsigned x = 0; x < bm.width; x++)
                g.image[size_t(y + 1) * size_t(w) + x + 1] = bm.buffer[size_t(y) * size_t(bm.pitch) + x] / 255.0f;
        out.push_back(std::move(g));
    }
    EXPECT_EQ(q, count);
    return out;
}

TEST(SmallText, EveryGlyphCoversWhatFreeTypeCoversAndKeepsItsCounters) {
    TestCameraReadback r("kst_small_text_");
    fs::create_directories(r.root / "Assets/Fonts");
    fs::copy_file(KST_FONT_INTER_REGULAR, r.root / "Assets/Fonts/Inter-Regular.ttf");
    fs::copy_file(KST_FONT_INTER_SEMIBOLD, r.root / "Assets/Fonts/Inter-SemiBold.ttf");
    ASSERT_EQ(r.Start(kWidth, kHeight), 1);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // The plain outline's coverage: no stem darkening of CFF glyphs.
    FT_Bool no_darkening = 1;
    FT_Property_Set(library, "cff", "no-stem-darkening", &no_darkening);
    const char* const lines[] = {"Geçince altın ve kart", "kurdu hasar toplam", "İçeri, zindana dal",
                                 "ğüşıöç ĞÜŞİÖÇ"};
    const struct {
        const char* name;
        const char* file;
    } faces[] = {{"Inter-Regular", "Assets/Fonts/Inter-Regular.ttf"},
                 {"Inter-SemiBold", "Assets/Fonts/Inter-SemiBold.ttf"}};
    const float sizes[] = {11, 12, 13, 14, 16, 24};
    double worst = 1.0;
    std::string worst_at;
    int counters_checked = 0;
    for (const auto& f : faces) {
        int32_t font = Font_Load(&r.app, f.file);
        ASSERT_TRUE(Font_Found(&r.app, font));
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, (r.root / f.file).c_str(), 0, &face), 0);
        for (float size : sizes) {
            std::vector<std::vector<ReferenceGlyph>> reference;
            std::vector<std::string> names;
            for (size_t i = 0; i < std::size(lines); i++) {
                // Fractional pen positions, as the game's scaled canvas gives them.
                const float at[2] = {40.3f + 17.0f * float(i), 60.6f + float(i) * (size * 2.0f + 20.0f)};
                KST_TextDrawSettings s{};
                s.font = font;
                s.text = lines[i];
                s.size = size;
                s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
                s.line_spacing = 1.0f;
                s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
                Render_DrawTextScreen(&r.app, &s, at);
                reference.push_back(Reference(&r.app, face, font, lines[i], size, at));
                names.push_back(lines[i]);
            }
            char shot[64];
            snprintf(shot, sizeof shot, "small_text_%s_%g", f.name, double(size));
            const std::vector<uint8_t> pixels = r.Frame(shot);
            Coverage drawn;
            for (size_t p = 0; p < drawn.v.size(); p++) drawn.v[p] = float(pixels[4 * p]) / 255.0f;
            // The reference frame: every glyph's FreeType image, added and clamped.
            Coverage ideal;
            for (const auto& line : reference)
                for (const ReferenceGlyph& g : line)
                    for (int y = g.box.y0; y < g.box.y1; y++)
                        for (int x = g.box.x0; x < g.box.x1; x++)
                            ideal.At(x, y) = std::min(
                                1.0f, ideal.At(x, y) + g.image[size_t(y - g.box.y0) * size_t(g.box.x1 - g.box.x0) +
                                                               size_t(x - g.box.x0)]);
            ideal.Keep(std::string(shot) + "_freetype");
            for (size_t i = 0; i < reference.size(); i++)
                for (const ReferenceGlyph& g : reference[i]) {
                    double both = 0, either = 0;
                    for (int y = g.box.y0; y < g.box.y1; y++)
                        for (int x = g.box.x0; x < g.box.x1; x++) {
                            both += std::min(drawn.At(x, y), ideal.At(x, y));
                            either += std::max(drawn.At(x, y), ideal.At(x, y));
                        }
                    char where[160];
                    snprintf(where, sizeof where, "%s %gpx \"%s\" U+%04X", f.name, double(size), names[i].c_str(),
                             unsigned(g.codepoint));
                    SCOPED_TRACE(where);
                    ASSERT_GT(either, 0.0);
                    const double iou = both / either;
                    EXPECT_GE(iou, 0.8);
                    if (iou < worst) worst = iou, worst_at = where;
                    // FreeType's counters, where its own image holds them
                    // closed whether ink starts at 40, 50 or 60 % cover: a
                    // counter it closes only by a pixel at the threshold is
                    // left out.
                    const int expected =
                        std::min({Counters(ideal, g.box, 0.4f), Counters(ideal, g.box), Counters(ideal, g.box, 0.6f)});
                    if (expected > 0) {
                        counters_checked++;
                        EXPECT_GE(Counters(drawn, g.box), expected);
                    }
                }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    EXPECT_GT(counters_checked, 100);
    printf("worst glyph overlap %.3f: %s\n", worst, worst_at.c_str());
}


// An outlined line on black, text and outline both white: every pixel of a
// glyph quad farther from FreeType's ink than the widest outline (0.125 em)
// and a pixel and a half of soft edge stays black. The outline must not lay a
// faint box over the quad where the distance field has run out.
TEST(SmallText, AnOutlineDarkensNothingPastItsWidth) {
    TestCameraReadback r("kst_outline_text_");
    fs::create_directories(r.root / "Assets/Fonts");
    fs::copy_file(KST_FONT_INTER_SEMIBOLD, r.root / "Assets/Fonts/Inter-SemiBold.ttf");
    ASSERT_EQ(r.Start(kWidth, kHeight), 1);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, (r.root / "Assets/Fonts/Inter-SemiBold.ttf").c_str(), 0, &face), 0);
    int32_t font = Font_Load(&r.app, "Assets/Fonts/Inter-SemiBold.ttf");
    ASSERT_TRUE(Font_Found(&r.app, font));
    // The title, a button label and the digits of a bar, at the sizes the
    // table draws them (and a large one, where the field's reach is widest).
    const struct {
        const char* text;
        float size;
    } lines[] = {{"Quendra", 40}, {"Yeniden oyna", 14}, {"26 / 26", 10}, {"Tuttu!", 72}};
    struct Placed {
        float at[2];
        float size;
        std::vector<GlyphQuad> quads;
        std::vector<ReferenceGlyph> ink;
    };
    std::vector<Placed> placed;
    float y = 80.3f;
    for (const auto& line : lines) {
        Placed p;
        p.at[0] = 60.4f;
        p.at[1] = y;
        p.size = line.size;
        y += line.size * 2.0f + 30.0f;
        KST_TextDrawSettings s{};
        s.font = font;
        s.text = line.text;
        s.size = line.size;
        s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
        s.outline_color[0] = s.outline_color[1] = s.outline_color[2] = s.outline_color[3] = 1.0f;
        s.outline_width = 0.12f;  // the table's outlined texts
        s.line_spacing = 1.0f;
        s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
        Render_DrawTextScreen(&r.app, &s, p.at);
        p.quads.resize(strlen(line.text) + 1);
        int32_t n = Font_Layout(&r.app, font, line.text, line.size, 0, 0.0f, 1.0f, 0, p.quads.data(),
                                int32_t(p.quads.size()), nullptr, nullptr);
        ASSERT_GT(n, 0);
        p.quads.resize(size_t(n));
        p.ink = Reference(&r.app, face, font, line.text, line.size, p.at);
        placed.push_back(std::move(p));
    }
    const std::vector<uint8_t> pixels = r.Frame("outline_text");
    Coverage ink;
    for (const Placed& p : placed)
        for (const ReferenceGlyph& g : p.ink)
            for (int py = g.box.y0; py < g.box.y1; py++)
                for (int px = g.box.x0; px < g.box.x1; px++)
                    ink.At(px, py) = std::max(
                        ink.At(px, py), g.image[size_t(py - g.box.y0) * size_t(g.box.x1 - g.box.x0) + size_t(px - g.box.x0)]);
    int far_total = 0;
    for (const Placed& p : placed) {
        const int reach = int(std::ceil(0.125f * p.size + 1.5f));
        int far_pixels = 0, lit = 0, worst = 0;
        for (const GlyphQuad& q : p.quads) {
            const int x0 = int(std::ceil(p.at[0] + q.rect[0])), x1 = int(std::floor(p.at[0] + q.rect[2]));
            const int y0 = int(std::ceil(p.at[1] - q.rect[3])), y1 = int(std::floor(p.at[1] - q.rect[1]));
            for (int py = std::max(y0, 0); py < std::min(y1, kHeight); py++)
                for (int px = std::max(x0, 0); px < std::min(x1, kWidth); px++) {
                    bool near = false;
                    for (int dy = -reach; dy <= reach && !near; dy++)
                        for (int dx = -reach; dx <= reach && !near; dx++) {
                            const int nx = px + dx, ny = py + dy;
                            near = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight && dx * dx + dy * dy <= reach * reach &&
                                   ink.At(nx, ny) > 0.02f;
                        }
                    if (near) continue;
                    far_pixels++;
                    const int v = pixels[4 * (size_t(py) * kWidth + size_t(px))];
                    lit += v > 3;
                    worst = std::max(worst, v);
                }
        }
        far_total += far_pixels;
        EXPECT_EQ(lit, 0) << "brightest " << worst << " of " << far_pixels << " pixels past the outline at "
                          << p.size << " px";
    }
    EXPECT_GT(far_total, 200) << "the large lines' quads reach past their outlines";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
