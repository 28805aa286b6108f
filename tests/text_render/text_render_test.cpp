// Render-list texts and world TextRenderers: where their glyph rows land,
// the outline and dilation clamps, pixel-font snapping and culling.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "render/render.h"
#include "render/renderer.h"
#include "render/submit/ui_quads.h"
#include "render/text_render/text_render.h"
#include "render/view/view.h"
#include "render/view/view_sources.h"
#include "tests/render_text/text_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"
#include "world/world_record.h"

namespace {

// Adds a world and a renderer on top of the fonts of TextFixture (dejavu, inter, semibold), and
// tears them down in the reverse order.
class TextRenderTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
    }
    void TearDown() override {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        TextFixture::TearDown();
    }
    // Builds a white text with line spacing 1 and an identity transform (ones on the 4x4
    // diagonal); alignment, max width, rich text and outline stay zero.
    KST_TextDrawSettings Settings(int32_t font, const char* text, float size) {
        KST_TextDrawSettings s{};
        s.font = font;
        s.text = text;
        s.size = size;
        s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
        s.line_spacing = 1.0f;
        s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
        return s;
    }
    RenderList* Frame() { return Render_FrameList(&app); }
    // The newest entry of the frame list, or null when the list has no entries.
    const DrawEntry* LastEntry() {
        const RenderArray& a = Frame()->arrays[RENDER_LIST_ENTRIES];
        return a.count > 0 ? static_cast<const DrawEntry*>(a.rows) + a.count - 1 : nullptr;
    }
    // A text entry's glyph rows start at its `first` index in the frame's UI-instance array.
    const UIInstance* Rows(const DrawEntry* e) {
        return RenderList_Rows<UIInstance>(Frame(), RENDER_LIST_UI_INSTANCES) + e->first;
    }
    // The layout is run twice: first with no buffer to get the glyph count, then again to fill a
    // buffer of that size. A negative count gives an empty vector. lo and hi receive the layout's
    // bounds.
    std::vector<GlyphQuad> Layout(const KST_TextDrawSettings& s, float lo[2], float hi[2]) {
        int32_t n = Font_Layout(&app, s.font, s.text, s.size, s.alignment, s.max_width, s.line_spacing, s.rich_text,
                                nullptr, 0, lo, hi);
        std::vector<GlyphQuad> quads(size_t(std::max(n, 0)));
        Font_Layout(&app, s.font, s.text, s.size, s.alignment, s.max_width, s.line_spacing, s.rich_text,
                    quads.data(), n, lo, hi);
        return quads;
    }
};

TEST_F(TextRenderTest, ScreenTextPenAtTheXAndBlockMiddleAtTheY) {
    KST_TextDrawSettings s = Settings(dejavu, "Hamburg", 32.0f);
    const float position[2] = {100.0f, 50.0f};
    Render_DrawTextScreen(&app, &s, position);
    const DrawEntry* e = LastEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, DRAW_ENTRY_TEXT);
    EXPECT_EQ(e->screen, 1);
    EXPECT_EQ(e->texture, int32_t(Font_Texture(&app, dejavu)));
    float lo[2], hi[2];
    std::vector<GlyphQuad> quads = Layout(s, lo, hi);
    ASSERT_EQ(e->count, int32_t(quads.size()));
    const UIInstance* rows = Rows(e);
    // The first glyph's pen point (x 0 of a left-aligned line) lands on x 100.
    EXPECT_EQ(quads[0].pen_x, 0.0f);
    // c0[3] is the row's x origin, which is the glyph's left edge. Taking away the quad's own left
    // offset leaves the pen point, placed at x 100.
    EXPECT_NEAR(rows[0].c0[3] - quads[0].rect[0], 100.0f, 1e-4f);
    // Upright on a y-down target: a glyph's top edge lies above its origin.
    EXPECT_NEAR(rows[0].c1[1], -(quads[0].rect[3] - quads[0].rect[1]), 1e-4f);
    // The row's y origin sits at 50 minus the quad's top offset.
    EXPECT_NEAR(rows[0].c1[3], 50.0f - quads[0].rect[1], 1e-4f);
    // Layout y 0 is the middle of the block, so the block is centred on y 50.
    EXPECT_NEAR(lo[1] + hi[1], 0.0f, 1e-3f);
    EXPECT_NEAR(e->sphere_center[1], 50.0f, 1e-3f);
}

// Outlines are given in em. They are clamped to at most 0.125, negative and NaN values draw none,
// and the result is multiplied by the font's outline scale. The dilation scale is always the plain
// font scale.
TEST_F(TextRenderTest, OutlineAndDilationClamps) {
    const float scale = Font_OutlineScale(&app, dejavu);
    ASSERT_GT(scale, 0.0f);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    struct Case {
        const char* name;
        float outline_em;
        float expected_em;
    };
    const Case outlines[] = {{"0.5 draws as 0.125", 0.5f, 0.125f}, {"0.1 as it is", 0.1f, 0.1f},
                             {"negative draws none", -0.2f, 0.0f}, {"NaN draws none", NAN, 0.0f}};
    for (const Case& c : outlines) {
        SCOPED_TRACE(c.name);
        GlyphStyle style;
        GlyphStyle_Make(&app, dejavu, white, white, black, c.outline_em, &style);
        EXPECT_NEAR(style.outline_width, c.expected_em * scale, 1e-6f);
        EXPECT_EQ(style.dilation_scale, scale);
    }
    struct Dilation {
        float outline, dilation_field, expected;
    };
    // Cases of outline, bold dilation and expected row dilation. From the table, the dilation is
    // kept at outline 0, cut to 0.04 at 0.45, and dropped at 0.6. A quad without dilation gets
    // none.
    const Dilation dilations[] = {{0.0f, 0.2f, 0.2f}, {0.45f, 0.2f, 0.04f}, {0.6f, 0.2f, 0.0f}, {0.3f, 0.0f, 0.0f}};
    for (const Dilation& d : dilations) {
        GlyphStyle style{};
        style.tint[0] = style.tint[1] = style.tint[2] = style.tint[3] = 1.0f;
        style.outline_width = d.outline;
        // With a dilation scale of 1, the row's dilation can be compared with the quad's field
        // directly.
        style.dilation_scale = 1.0f;
        GlyphQuad bold{};
        bold.rect[2] = bold.rect[3] = 1.0f;
        bold.dilation = d.dilation_field;
        UIInstance row;
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        BuildGlyph(&bold, identity, &style, nullptr, &row);
        EXPECT_NEAR(row.params[1], d.expected, 1e-6f) << d.outline;
        // params[0] carries the outline width unchanged.
        EXPECT_EQ(row.params[0], d.outline);
    }
}

// The glyph spans x 2 to 4 and y -1 to 3, with slant 0.21, under a scale of 2 and a move of (10,
// 20). So the left edge is 2 + 0.21 * -1 = 1.79, which places the x origin at 13.58 and the y
// origin at 18. The height edge is 8, and its shear is 2 * 0.21 * 4 = 1.68.
TEST_F(TextRenderTest, GlyphRowsShearItalicsAndTakeTagColours) {
    GlyphStyle style{};
    const float colour[4] = {0.5f, 0.5f, 0.5f, 0.8f}, tint[4] = {1, 1, 1, 0.5f};
    memcpy(style.color, colour, sizeof colour);
    memcpy(style.tint, tint, sizeof tint);
    GlyphQuad q{};
    q.rect[0] = 2;
    q.rect[1] = -1;
    q.rect[2] = 4;
    q.rect[3] = 3;
    q.baseline = 0;
    q.slant = 0.21f;
    q.color[0] = 1.0f;
    q.color[3] = 0.25f;
    // Only the RGB flag is set, so the tag's alpha of 0.25 is ignored and the alpha comes from the
    // call: 0.8 * 0.5 = 0.4.
    q.color_flags = GLYPH_COLOR_RGB;
    float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    UIInstance row;
    BuildGlyph(&q, m, &style, nullptr, &row);
    // The bottom edge starts left of the box by slant x its depth below the baseline.
    EXPECT_FLOAT_EQ(row.c0[3], 10 + 2 * (2 - 0.21f));
    EXPECT_FLOAT_EQ(row.c1[3], 20 - 2);
    EXPECT_FLOAT_EQ(row.c0[0], 4);              // width 2 under scale 2
    EXPECT_FLOAT_EQ(row.c0[1], 2 * 0.21f * 4);  // the shear over the full height
    EXPECT_FLOAT_EQ(row.c1[1], 8);
    // r, g, b from the tag, alpha from the call, all under the tint.
    EXPECT_FLOAT_EQ(row.color[0], 1.0f);
    EXPECT_FLOAT_EQ(row.color[1], 0.0f);
    EXPECT_FLOAT_EQ(row.color[3], 0.4f);
}

// The corner rows and atlas rectangle are the row formula's scalar sums in
// its order, to the bit: under a rotated world transform with depth, the
// y-flipping screen transform (its -0 entries included) and an italic quad.
TEST_F(TextRenderTest, GlyphCornersAreTheFormulasSumsToTheBit) {
    // memcmp compares bits, so a -0 where the formula gives +0 fails. The expected values are
    // therefore built with the same operations in the same order.
    const float rotated[16] = {0.8f, 0.6f, 0.1f, 0, -0.6f, 0.8f, 0.3f, 0, 0, -0.2f, 0.9f, 0, 101.5f, -7.25f, 3, 1};
    const float screen[16] = {1, -0.0f, 0, 0, 0, -1, -0.0f, 0, 0, 0, 1, 0, 640.5f, 360, 0, 1};
    GlyphQuad upright{{-3.5f, -2.25f, 7.75f, 11}, {0.125f, 0.5f, 0.25f, 0.75f}, 0, -0.0f, 0, 0, {}, 0};
    GlyphQuad italic{{2.1f, -4.3f, 9.7f, 12.9f}, {0.0f, 0.015625f, 0.03125f, 0.046875f}, 0.21f, 1.7f, 2.1f, 0, {}, 0};
    const GlyphStyle style{};
    for (const float* m : {rotated, screen})
        for (const GlyphQuad* q : {&upright, &italic}) {
            UIInstance row;
            BuildGlyph(q, m, &style, nullptr, &row);
            float w = q->rect[2] - q->rect[0], h = q->rect[3] - q->rect[1];
            // The bottom edge moves by the slant times its offset from the baseline. This is zero
            // for the upright quad, whose slant is 0.
            float left = q->rect[0] + q->slant * (q->rect[1] - q->baseline);
            float expected[3][4];
            // Row k holds the k-th (x, y, z) component of four vectors: the width edge, the
            // sheared height edge, the matrix's z axis, and the origin (translation plus the left
            // and top offsets along the axes).
            for (int k = 0; k < 3; k++) {
                expected[k][0] = m[k] * w;
                expected[k][1] = m[4 + k] * h + m[k] * (q->slant * h);
                expected[k][2] = m[8 + k];
                expected[k][3] = m[12 + k] + m[k] * left + m[4 + k] * q->rect[1];
            }
            // The atlas rectangle is stored as its origin and its size, not as two corners.
            const float uv[4] = {q->uv[0], q->uv[1], q->uv[2] - q->uv[0], q->uv[3] - q->uv[1]};
            EXPECT_EQ(memcmp(row.c0, expected[0], sizeof row.c0), 0);
            EXPECT_EQ(memcmp(row.c1, expected[1], sizeof row.c1), 0);
            EXPECT_EQ(memcmp(row.c2, expected[2], sizeof row.c2), 0);
            EXPECT_EQ(memcmp(row.uv, uv, sizeof uv), 0);
        }
}

TEST_F(TextRenderTest, ShortLinesWriteTheRowsOfTheirGeneralLayout) {
    // A short line goes from the font's glyphs straight into its rows: they
    // and its entry's bounds are those built from the general layout's
    // quads, for kerned pairs, Turkish letters, edge spaces, every
    // alignment, tagless rich texts, a clip and a tint, and again once the
    // font's scale has changed the glyphs.
    const float rotated[16] = {0.8f, 0.6f, 0.1f, 0, -0.6f, 0.8f, 0.3f, 0, 0, -0.2f, 0.9f, 0, 101.5f, -7.25f, 3, 1};
    struct Case {
        int32_t font;
        const char* text;
        int32_t alignment;
        uint8_t rich;
        float size;
    } const cases[] = {{dejavu, "AV To Wa", TEXT_ALIGN_CENTER, 0, 14.0f}, {inter, "Çıkış İptal", TEXT_ALIGN_RIGHT, 0, 11.5f},
                       {dejavu, " B42  ", TEXT_ALIGN_LEFT, 1, 9.0f},      {semibold, "Yükle", TEXT_ALIGN_CENTER, 1, 20.0f},
                       {dejavu, "x", TEXT_ALIGN_RIGHT, 0, 0.5f}};
    const UIClip clip = {{0.01f, 0, 0, -0.2f}, {0, 0.02f, 0, -0.1f}, {0.1f, 0.2f, 0, 0}};
    // The same clip and tint go to both the drawn text and the rows rebuilt below, so any
    // difference points to the line path.
    UIQuadOptions o{};
    o.clip = &clip;
    const float tint[4] = {0.5f, 1.0f, 1.0f, 0.75f};
    for (float scale : {1.0f, 1.5f}) {
        // All three fonts take the scale, so the second pass draws every case with changed glyphs.
        for (int32_t font : {dejavu, inter, semibold}) Font_SetScale(&app, font, scale);
        for (const Case& c : cases) {
            KST_TextDrawSettings s = Settings(c.font, c.text, c.size);
            s.alignment = c.alignment;
            s.rich_text = c.rich;
            s.color[1] = 0.25f;
            s.outline_width = 0.05f;
            s.outline_color[3] = 1.0f;
            RenderList_AddTextUITinted(&app, Frame(), &s, rotated, &o, tint);
            const DrawEntry* e = LastEntry();
            ASSERT_NE(e, nullptr);
            float lo[2], hi[2];
            std::vector<GlyphQuad> quads = Layout(s, lo, hi);
            ASSERT_EQ(e->count, int32_t(quads.size())) << c.text;
            GlyphStyle style;
            // Rebuilds the style from the same colour, tint, outline colour and outline width the
            // add was given.
            GlyphStyle_Make(&app, c.font, s.color, tint, s.outline_color, s.outline_width, &style);
            for (int32_t i = 0; i < e->count; i++) {
                UIInstance row;
                BuildGlyph(&quads[size_t(i)], rotated, &style, &clip, &row);
                // Each row is compared byte for byte, padding included.
                EXPECT_EQ(memcmp(&row, &Rows(e)[i], sizeof row), 0) << c.text << " glyph " << i << " scale " << scale;
            }
            // The bounds are widened by TextBounds_LeanRoom for the rich flag and glyph count
            // before the sphere is built, as the entry's own bounds are.
            TextBounds_LeanRoom(c.rich, e->count, lo, hi);
            float center[3], radius;
            TextSphere(rotated, lo, hi, center, &radius);
            EXPECT_EQ(memcmp(center, e->sphere_center, sizeof center), 0) << c.text;
            EXPECT_EQ(radius, e->sphere_radius) << c.text;
        }
    }
}

// What one held UI add writes: its entries and rows, as bytes.
struct Written {
    // Raw bytes of the entry and UI-instance arrays after one held add; they are equal only when
    // both arrays match.
    std::vector<uint8_t> entries, rows;
    bool operator==(const Written& o) const { return entries == o.entries && rows == o.rows; }
};

TEST_F(TextRenderTest, AKeptLineDrawsWhatReadingItAgainDrawsAfterEachChange) {
    // A label drawn with its memo, changed, then drawn with that memo again
    // writes the same bytes as a draw that reads its glyphs afresh; and the
    // change shows, so a key that missed it would be caught.
    struct Label {
        // The label owns its text buffer and s.text points into it, so a change to the buffer
        // reaches the next draw.
        KST_TextDrawSettings s;
        char text[64];
        float m[16];
    };
    struct Case {
        const char* name;
        std::function<void(Label*)> change;
        const char* start = "Tamam";
        uint8_t rich = 0;
    } const cases[] = {
        {"same length text", [](Label* l) { strcpy(l->text, "Tamas"); }},
        {"shorter text", [](Label* l) { strcpy(l->text, "Tama"); }},
        {"longer text", [](Label* l) { strcpy(l->text, "Tamamlar"); }},
        {"font", [&](Label* l) { l->s.font = inter; }},
        {"font scale", [&](Label*) { Font_SetScale(&app, dejavu, 1.5f); }},
        {"size", [](Label* l) { l->s.size = 15.0f; }},
        {"alignment", [](Label* l) { l->s.alignment = TEXT_ALIGN_RIGHT; }},
        {"wrap", [](Label* l) { l->s.max_width = 10.0f; }, "Ta mam"},
        {"rich", [](Label* l) { l->s.rich_text = 1; }, "<b>Ta</b>"},
        {"text of a tagless rich label", [](Label* l) { strcpy(l->text, "Tamas"); }, "Tamam", 1},
        {"transform", [](Label* l) { l->m[12] += 3.5f; }},
        {"colour", [](Label* l) { l->s.color[0] = 0.5f; }},
        // Last: the label's handle then names another font, loaded anew.
        {"font reloaded into its handle", [&](Label* l) {
             Asset_Shutdown(&app);
             ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
             inter = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
             dejavu = Font_Load(&app, "Assets/Fonts/DejaVuSans.ttf");
             semibold = Font_Load(&app, "Assets/Fonts/Inter-SemiBold.ttf");
             // The label still holds the old dejavu handle. Reloading in this order gives that
             // number to the semibold font, so the handle stays the same while the font behind it
             // differs.
             ASSERT_EQ(semibold, l->s.font);
         }},
    };
    const UIClip clip = {{0.01f, 0, 0, -0.2f}, {0, 0.02f, 0, -0.1f}, {0.1f, 0.2f, 0, 0}};
    UIQuadOptions o{};
    o.clip = &clip;
    const float tint[4] = {1.0f, 1.0f, 1.0f, 0.75f};
    // A private list, so each draw can be cleared and read on its own, apart from the frame list.
    RenderList* list = RenderList_Create();
    ASSERT_NE(list, nullptr);
    // Clears the list, makes one held add with the given memo and lets go, then copies what was
    // written. A null memo makes the add read the glyphs afresh.
    auto draw = [&](const Label& l, TextLineMemo* memo) {
        RenderList_Clear(list);
        RenderListHold hold = RenderListHold_Begin(list);
        RenderList_AddTextUIHeld(&app, &hold, &l.s, l.m, &o, tint, memo);
        RenderListHold_LetGo(&hold);
        const RenderArray& e = list->arrays[RENDER_LIST_ENTRIES];
        const RenderArray& r = list->arrays[RENDER_LIST_UI_INSTANCES];
        const uint8_t* eb = static_cast<const uint8_t*>(e.rows);
        const uint8_t* rb = static_cast<const uint8_t*>(r.rows);
        return Written{std::vector<uint8_t>(eb, eb + size_t(e.count) * sizeof(DrawEntry)),
                       std::vector<uint8_t>(rb, rb + size_t(r.count) * sizeof(UIInstance))};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scales go back to 1 because the "font scale" case leaves dejavu at 1.5.
        for (int32_t font : {dejavu, inter}) Font_SetScale(&app, font, 1.0f);
        Label l{};
        strcpy(l.text, c.start);
        l.s = Settings(dejavu, l.text, 14.0f);
        l.s.text = l.text;
        l.s.alignment = TEXT_ALIGN_CENTER;
        l.s.rich_text = c.rich;
        // The identity transform, moved to (40.25, 17.5).
        memcpy(l.m, l.s.transform, sizeof l.m);
        l.m[12] = 40.25f;
        l.m[13] = 17.5f;
        TextLineMemo memo{};
        const Written before = draw(l, &memo);
        ASSERT_FALSE(before.rows.empty());
        // A second draw through the same memo, with nothing changed, writes the same bytes.
        EXPECT_TRUE(draw(l, &memo) == before);  // kept, unchanged
        c.change(&l);
        const Written kept = draw(l, &memo);
        const Written fresh = draw(l, nullptr);
        // The change must show; if it did not, a memo that missed the change would still pass.
        EXPECT_FALSE(fresh == before);
        EXPECT_TRUE(kept == fresh);
        EXPECT_TRUE(draw(l, &memo) == fresh);  // and kept again after the change
        TextLineMemo_Free(&memo);
    }
    Font_SetScale(&app, dejavu, 1.0f);
    RenderList_Destroy(list);
}

// A pixel font drawn above its native size of 16 is drawn at the whole size 24 instead of 24.4,
// which is why the factor is 24 / 24.4. The fractional position shows that each pen point is then
// put on whole pixels. params[2] of 1 marks these rows as pixel rows.
TEST_F(TextRenderTest, PixelFontSnapsToWholePixelsAboveItsNativeSize) {
    Font_SetPixelFont(&app, dejavu, 1);
    Font_SetNativeSize(&app, dejavu, 16.0f);
    const float position[2] = {100.3f, 50.6f};
    KST_TextDrawSettings s = Settings(dejavu, "Piksel", 24.4f);
    Render_DrawTextScreen(&app, &s, position);
    const DrawEntry* e = LastEntry();
    ASSERT_NE(e, nullptr);
    float lo[2], hi[2];
    std::vector<GlyphQuad> quads = Layout(s, lo, hi);
    const float factor = 24.0f / 24.4f;
    const UIInstance* rows = Rows(e);
    for (int32_t i = 0; i < e->count; i++) {
        const GlyphQuad& q = quads[size_t(i)];
        EXPECT_NEAR(rows[i].c0[0], factor * (q.rect[2] - q.rect[0]), 1e-4f);
        // Back from the row's origin to the glyph's pen point.
        float x = rows[i].c0[3] + factor * (q.pen_x - q.rect[0]);
        float y = rows[i].c1[3] - factor * (q.baseline - q.rect[1]);
        EXPECT_NEAR(x, std::round(x), 1e-3f) << i;
        EXPECT_NEAR(y, std::round(y), 1e-3f) << i;
        EXPECT_EQ(rows[i].params[2], 1.0f);
    }
    // Below the native size: unscaled, unsnapped and smooth.
    s.size = 12.0f;
    Render_DrawTextScreen(&app, &s, position);
    e = LastEntry();
    quads = Layout(s, lo, hi);
    EXPECT_NEAR(Rows(e)[0].c0[0], quads[0].rect[2] - quads[0].rect[0], 1e-5f);
    EXPECT_EQ(Rows(e)[0].params[2], 0.0f);
}

// Covers four cases that add nothing: font 0, empty text, a rich text made only of tags, and a
// null text through Render_DrawText.
TEST_F(TextRenderTest, NothingIsAddedWithoutAFontTextOrGlyphs) {
    const float position[2] = {0, 0};
    KST_TextDrawSettings s = Settings(0, "Metin", 12.0f);
    Render_DrawTextScreen(&app, &s, position);
    s = Settings(dejavu, "", 12.0f);
    Render_DrawTextScreen(&app, &s, position);
    s = Settings(dejavu, "<b></b>", 12.0f);
    s.rich_text = 1;
    Render_DrawTextScreen(&app, &s, position);
    s.text = nullptr;
    Render_DrawText(&app, &s);
    EXPECT_EQ(RenderList_EntryCount(Frame()), 0);
    EXPECT_EQ(Frame()->arrays[RENDER_LIST_UI_INSTANCES].count, 0);
}

// With a world anchor, an order of 20000 is stored as 16383 and the sphere is centred on the
// anchor's x of 50. With screen set, the anchor is ignored: no order, and the centre stays near
// the text.
TEST_F(TextRenderTest, WorldAnchorSortsATextAtTheAnchorButScreenIgnoresIt) {
    KST_TextDrawSettings s = Settings(dejavu, "Çapa", 1.0f);
    UIQuadOptions o{};
    o.has_anchor = 1;
    o.anchor[0] = 50.0f;
    o.anchor_order = 20000;
    o.stencil_ref = 2;
    o.mask_mode = 3;
    RenderList_AddTextUI(&app, Frame(), &s, s.transform, &o);
    const DrawEntry* world = LastEntry();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->has_order, 1);
    EXPECT_EQ(world->order, 16383);
    EXPECT_EQ(world->sphere_center[0], 50.0f);
    EXPECT_GT(world->sphere_radius, 48.0f);
    EXPECT_EQ(world->stencil_mode, 4);
    o.screen = 1;
    RenderList_AddTextUI(&app, Frame(), &s, s.transform, &o);
    const DrawEntry* screen = LastEntry();
    EXPECT_EQ(screen->has_order, 0);
    EXPECT_LT(screen->sphere_center[0], 5.0f);
}

// Rich bounds are wider on each side by 0.21 times the plain layout's height. LayoutText grows a
// null buffer to a capacity of 256, and the caller frees it.
TEST_F(TextRenderTest, RichBoundsLeaveRoomForItalics) {
    TextLayoutParams plain = {dejavu, 10.0f, 0, 0.0f, 1.0f, 0};
    TextLayoutParams rich = plain;
    rich.rich = 1;
    GlyphQuad* quads = nullptr;
    int32_t capacity = 0;
    float plo[2], phi[2], rlo[2], rhi[2];
    ASSERT_GT(LayoutText(&app, &plain, "Yatık", &quads, &capacity, plo, phi), 0);
    EXPECT_EQ(capacity, 256);  // grown from nothing
    ASSERT_GT(LayoutText(&app, &rich, "Yatık", &quads, &capacity, rlo, rhi), 0);
    float slant = (phi[1] - plo[1]) * 0.21f;
    EXPECT_NEAR(rlo[0], plo[0] - slant, 1e-4f);
    EXPECT_NEAR(rhi[0], phi[0] + slant, 1e-4f);
    free(quads);
}

class WorldTextTest : public TextRenderTest {
protected:
    // Adds an entity at x with a transform and a text renderer using the given font; everything
    // else keeps its component defaults.
    Entity AddText(int32_t font, float x) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        TextRenderer* r = static_cast<TextRenderer*>(Component_Add(&app, e, KST_TYPE_TEXT_RENDERER));
        r->font = font;
        return e;
    }
    // An orthographic view whose x and y projection factor is 1/20, so x 500 lies outside it.
    // There is one item per active text renderer, and the tests index them in creation order.
    std::vector<ViewItem> Gather(uint32_t excluded_layers = 0) {
        Transform_UpdateWorld(&app);
        RenderView view{};
        float* v = view.view;
        v[0] = v[5] = v[10] = v[15] = 1.0f;
        v[14] = 10.0f;
        view.projection[0] = view.projection[5] = 1.0f / 20.0f;
        view.projection[10] = 1.0f / 1000.0f;
        view.projection[15] = 1.0f;
        view.camera_position[2] = -10.0f;
        view.camera_forward[2] = 1.0f;
        view.orthographic = 1;
        view.excluded_layers = excluded_layers;
        ViewInfo info;
        PrepareViewInfo(app.renderer, &view, &info);
        info.entity_layers = app.world->layers;
        std::vector<ViewItem> items(size_t(Component_ActiveCount(&app, KST_TYPE_TEXT_RENDERER)));
        GatherTexts(&app, app.renderer, &info, items.data(), int32_t(items.size()));
        return items;
    }
};

TEST_F(WorldTextTest, NewTextDrawsYeniMetinCentredOnceItHasAFont) {
    // Font 0 leaves the default text undrawn, with a count of 0. Setting inter afterwards draws
    // its glyphs.
    Entity e = AddText(0, 0.0f);
    const TextRenderer* r = static_cast<const TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER));
    EXPECT_STREQ(r->text, "Yeni Metin");
    EXPECT_EQ(r->alignment, 1);
    EXPECT_EQ(Gather()[0].count, 0);
    static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER))->font = inter;
    std::vector<ViewItem> items = Gather();
    ASSERT_EQ(items[0].count, 9);  // "YeniMetin": the space has no glyph
    EXPECT_EQ(items[0].type, DRAW_TYPE_TEXT);
    EXPECT_EQ(items[0].texture, int32_t(Font_Texture(&app, inter)));
    // Centred: the first glyph's left edge and the last one's right edge
    // lie about equally far from the entity's x.
    const UIInstance* rows = static_cast<const UIInstance*>(items[0].source);
    // The left edge is the first row's x origin; the right edge is the last row's origin plus its
    // width.
    float left = rows[0].c0[3], right = rows[8].c0[3] + rows[8].c0[0];
    EXPECT_NEAR(left + right, 0.0f, 0.2f);
}

// An item outside the view has a count of -1, while one on an excluded layer (bit 5) has 0, so
// culling and skipping stay apart.
TEST_F(WorldTextTest, OutsideTheViewIsCulledAndAnExcludedLayerIsSkipped) {
    AddText(inter, 0.0f);
    AddText(inter, 500.0f);
    Entity hidden = AddText(inter, 1.0f);
    Entity_SetLayer(&app, hidden, 5);
    std::vector<ViewItem> items = Gather(1u << 5);
    EXPECT_GT(items[0].count, 0);
    EXPECT_EQ(items[1].count, -1);
    EXPECT_EQ(items[2].count, 0);
    // The rows of every drawn text lie in the renderer's one glyph array.
    EXPECT_EQ(items[0].source, app.renderer->glyph_rows);
}

// The second and third texts keep the default "Yeni Metin". The NaN size and the size of 1e30 must
// give at most its 9 glyphs.
TEST_F(WorldTextTest, AFullFieldWithoutNulAndBadSizesStayBounded) {
    Entity full = AddText(inter, 0.0f);
    TextRenderer* r = static_cast<TextRenderer*>(Component_Get(&app, full, KST_TYPE_TEXT_RENDERER));
    memset(r->text, 'a', sizeof r->text);  // no NUL anywhere
    r->size = 0.01f;
    Entity nan_size = AddText(inter, 0.0f);
    static_cast<TextRenderer*>(Component_Get(&app, nan_size, KST_TYPE_TEXT_RENDERER))->size = NAN;
    Entity huge = AddText(inter, 0.0f);
    static_cast<TextRenderer*>(Component_Get(&app, huge, KST_TYPE_TEXT_RENDERER))->size = 1e30f;
    std::vector<ViewItem> items = Gather();
    EXPECT_EQ(items[0].count, 4095);  // the text is cut at the field's last byte
    EXPECT_LE(items[1].count, 9);
    EXPECT_LE(items[2].count, 9);
}

}  // namespace
