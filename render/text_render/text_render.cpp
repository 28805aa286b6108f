// Texts through render lists: layout, glyph rows and one text entry per call.
// Also the TextRenderer component's field table and defaults.

#include "render/text_render/text_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "core/app.h"
#include "core/memory/zero_record.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/submit/ui_quads.h"
#include "render/text/font.h"
#include "world/types/engine_types.h"

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum { LOCAL_TEXT_QUADS = 32 };

// The text's y-up layout flipped onto y-down pixels at a screen position.
void ScreenTransform(const float position[2], float out[16]) {
    memset(out, 0, 16 * sizeof(float));
    out[0] = 1.0f;
    out[5] = -1.0f;
    out[10] = 1.0f;
    out[12] = position[0];
    out[13] = position[1];
    out[15] = 1.0f;
}

// Nearest whole number, halves away from zero.
float Nearest(float v) { return std::round(v); }

// The part of a glyph's row that does not depend on the transform.
inline void GlyphParts(const float rect[4], const float uv_rect[4], float slant, float baseline, TextMemoGlyph* out) {
    out->size[0] = rect[2] - rect[0];
    out->size[1] = rect[3] - rect[1];
    out->corner[0] = rect[0] + slant * (rect[1] - baseline);
    out->corner[1] = rect[1];
    // (u0, v0, u1 - u0, v1 - v0): the first two less +0, which keeps them.
    out->uv[0] = uv_rect[0] - 0.0f;
    out->uv[1] = uv_rect[1] - 0.0f;
    out->uv[2] = uv_rect[2] - uv_rect[0];
    out->uv[3] = uv_rect[3] - uv_rect[1];
}

// The transform's columns, loaded once for a run of glyphs.
struct GlyphFrame {
#if defined(__SSE2__)
    __m128 X, Y, Z, T;
#else
    const float* m;
#endif
};
inline GlyphFrame GlyphFrameOf(const float* m) {
#if defined(__SSE2__)
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
#else
    return {m};
#endif
}

// The glyph's corner, edges and atlas rectangle under the transform: the
// part of a row that differs from glyph to glyph of a text.
inline void PlaceGlyphParts(const TextMemoGlyph& p, float slant, const GlyphFrame& f, UIInstance* out) {
    const float w = p.size[0], h = p.size[1];
#if defined(__SSE2__)
    // The transform's axes across the lanes, then turned into the row's
    // three corner rows: every lane does the scalar sums in the same order.
    __m128 edge_a = _mm_mul_ps(f.X, _mm_set1_ps(w));
    __m128 edge_b = _mm_add_ps(_mm_mul_ps(f.Y, _mm_set1_ps(h)), _mm_mul_ps(f.X, _mm_set1_ps(slant * h)));
    __m128 normal = f.Z;
    __m128 corner = _mm_add_ps(_mm_add_ps(f.T, _mm_mul_ps(f.X, _mm_set1_ps(p.corner[0]))),
                               _mm_mul_ps(f.Y, _mm_set1_ps(p.corner[1])));
    _MM_TRANSPOSE4_PS(edge_a, edge_b, normal, corner);
    _mm_storeu_ps(out->c0, edge_a);
    _mm_storeu_ps(out->c1, edge_b);
    _mm_storeu_ps(out->c2, normal);
    _mm_storeu_ps(out->uv, _mm_loadu_ps(p.uv));
#else
    const float* m = f.m;
    float* c[3] = {out->c0, out->c1, out->c2};
    for (int k = 0; k < 3; k++) {
        const float X = m[k], Y = m[4 + k], Z = m[8 + k], T = m[12 + k];
        c[k][0] = X * w;
        c[k][1] = Y * h + X * (slant * h);
        c[k][2] = Z;
        c[k][3] = T + X * p.corner[0] + Y * p.corner[1];
    }
    memcpy(out->uv, p.uv, sizeof out->uv);
#endif
}

inline void PlaceGlyphRect(const float rect[4], const float uv_rect[4], float slant, float baseline, const float* m,
                           UIInstance* out) {
    TextMemoGlyph parts;
    GlyphParts(rect, uv_rect, slant, baseline, &parts);
    PlaceGlyphParts(parts, slant, GlyphFrameOf(m), out);
}

void PlaceGlyph(const GlyphQuad* q, const float* m, UIInstance* out) {
    PlaceGlyphRect(q->rect, q->uv, q->slant, q->baseline, m, out);
}

// A pixel font's glyph: the pen point lands on a whole pixel and the edges
// are drawn sharp.
void SnapGlyph(const float* transform, float pen_x, float baseline, UIInstance* row) {
    float tx = transform[12], ty = transform[13];
    float X = transform[0] * pen_x + transform[4] * baseline;
    float Y = transform[1] * pen_x + transform[5] * baseline;
    row->c0[3] += Nearest(tx) + Nearest(X) - (tx + X);
    row->c1[3] += Nearest(ty) + Nearest(Y) - (ty + Y);
    row->params[2] = 1.0f;
}

// The row's clip rows: the clip's, or zeros for an unclipped text.
inline void ClipRows(const UIClip* clip, UIInstance* out) {
    if (clip) {
        memcpy(out->clip_u, clip->clip_u, sizeof out->clip_u);
        memcpy(out->clip_v, clip->clip_v, sizeof out->clip_v);
        memcpy(out->clip_soft, clip->clip_soft, sizeof out->clip_soft);
    } else {
        memset(out->clip_u, 0, sizeof out->clip_u);
        memset(out->clip_v, 0, sizeof out->clip_v);
        memset(out->clip_soft, 0, sizeof out->clip_soft);
    }
}

// Outline colour, outline and dilation widths, and clip: the row after its
// colour. Outline plus dilation never push the field's threshold below 0.01.
inline void OutlineAndClip(float glyph_dilation, const GlyphStyle* s, const UIClip* clip, UIInstance* out) {
    memcpy(out->outline_color, s->outline_color, sizeof out->outline_color);
    float dilation = glyph_dilation * s->dilation_scale;
    if (dilation > 0.49f - s->outline_width) dilation = std::max(0.49f - s->outline_width, 0.0f);
    out->params[0] = s->outline_width;
    out->params[1] = dilation;
    out->params[2] = 0;
    out->params[3] = 0;
    ClipRows(clip, out);
}

// Colours, outline, weight and clip: the rest of the row, from color on.
void StyleGlyph(const GlyphQuad* q, const GlyphStyle* s, const UIClip* clip, UIInstance* out) {
    for (int i = 0; i < 3; i++) out->color[i] = (q->color_flags & GLYPH_COLOR_RGB) ? q->color[i] : s->color[i];
    out->color[3] = (q->color_flags & GLYPH_COLOR_ALPHA) ? q->color[3] : s->color[3];
    for (int i = 0; i < 4; i++) out->color[i] *= s->tint[i];
    OutlineAndClip(q->dilation, s, clip, out);
}

// A glyph of the text's own colour at normal weight: its style part equals
// that of a blank quad, bit for bit.
bool PlainGlyph(const GlyphQuad& q) {
    uint32_t dilation;
    memcpy(&dilation, &q.dilation, sizeof dilation);
    return q.color_flags == 0 && dilation == 0;
}

constexpr size_t kStyleOffset = offsetof(UIInstance, color);

// Half the diagonal of text bounds: the radius of their sphere before the
// transform scales it.
inline float HalfDiagonal(const float lo[2], const float hi[2]) {
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1];
    return 0.5f * std::sqrt(dx * dx + dy * dy);
}

inline void SphereOf(const float* m, const float lo[2], const float hi[2], float half_diagonal, float center[3],
                     float* radius) {
    const float cx = (lo[0] + hi[0]) * 0.5f, cy = (lo[1] + hi[1]) * 0.5f;
    for (int k = 0; k < 3; k++) center[k] = m[k] * cx + m[4 + k] * cy + m[12 + k];
    const float x_axis = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float y_axis = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    *radius = half_diagonal * std::max(x_axis, y_axis);
}

// The text entry of rows first..first+count-1.
void FillTextEntry(DrawEntry* e, const KST_TextDrawSettings* s, const float* transform, int screen,
                   const UIQuadOptions* options, uint32_t texture, int32_t first, int32_t count, const float lo[2],
                   const float hi[2], float half_diagonal) {
    ZeroRecord(e);
    e->kind = DRAW_ENTRY_TEXT;
    e->screen = screen ? 1 : 0;
    e->layer = s->layer < 32 ? s->layer : 0;
    e->first = first;
    e->count = count;
    e->texture = int32_t(texture);
    e->sorting_layer = s->sorting_layer;
    e->order_in_layer = s->order_in_layer;
    SphereOf(transform, lo, hi, half_diagonal, e->sphere_center, &e->sphere_radius);
    if (!options) return;
    e->camera = options->camera;
    e->stencil_ref = options->stencil_ref;
    e->stencil_mode = options->mask_mode >= 1 && options->mask_mode <= 3 ? uint8_t(options->mask_mode + 1)
                                                                        : (options->stencil_ref ? 1 : 0);
    if (options->has_anchor && !screen) {
        e->has_order = 1;
        e->order = options->anchor_order < 0 || options->anchor_order > DRAW_ENTRY_MAX_ORDER
                       ? uint16_t(DRAW_ENTRY_MAX_ORDER)
                       : uint16_t(options->anchor_order);
        float d[3];
        for (int k = 0; k < 3; k++) d[k] = options->anchor[k] - e->sphere_center[k];
        e->sphere_radius += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        memcpy(e->sphere_center, options->anchor, sizeof e->sphere_center);
    }
}

// The style part of a plain glyph's row (the text's own colour at normal
// weight): the same for the whole text, made once and copied into each row.
void PlainStyle(const GlyphStyle* s, const UIClip* clip, UIInstance* plain) {
    // StyleGlyph's steps for a glyph without colour flags or dilation.
    for (int i = 0; i < 4; i++) plain->color[i] = s->color[i] * s->tint[i];
    OutlineAndClip(0.0f, s, clip, plain);
}

void CopyStyle(const UIInstance& plain, UIInstance* row) {
    memcpy(reinterpret_cast<uint8_t*>(row) + kStyleOffset, reinterpret_cast<const uint8_t*>(&plain) + kStyleOffset,
           sizeof *row - kStyleOffset);
}

void MakeStyle(float scale, const float color[4], const float tint[4], const float outline_color[4],
               float outline_width, GlyphStyle* out) {
    memcpy(out->color, color, sizeof out->color);
    memcpy(out->tint, tint, sizeof out->tint);
    memcpy(out->outline_color, outline_color, sizeof out->outline_color);
    // NaN falls to no outline.
    float width = outline_width > 0.0f ? std::min(outline_width, 0.125f) : 0.0f;
    out->outline_width = width * scale;
    out->dilation_scale = scale;
}

// The entry and rows of a short line: place_rows(rows, plain) writes its
// count rows, each styled with the text's plain style.
template <class PlaceRows>
void AddLineRows(RenderList* list, RenderListHold* hold, const KST_TextDrawSettings* s, const float* transform,
                 int screen, const UIQuadOptions* options, const GlyphStyle* style, uint32_t texture, int32_t count,
                 const float lo[2], const float hi[2], float half_diagonal, PlaceRows place_rows) {
    UIInstance plain;
    PlainStyle(style, options ? options->clip : nullptr, &plain);
    RenderListAddLock lock(list, hold);
    RenderArray& instances = list->arrays[RENDER_LIST_UI_INSTANCES];
    UIInstance* rows = static_cast<UIInstance*>(RenderList_Reserve(list, RENDER_LIST_UI_INSTANCES, count));
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    if (!rows || !e) return;
    FillTextEntry(e, s, transform, screen, options, texture, instances.count, count, lo, hi, half_diagonal);
    place_rows(rows, plain);
    instances.count += count;
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

// A short plain line, nearly every label: its glyphs go from the font's
// table straight into the rows, without a quad array between.
void AddShortLine(RenderList* list, RenderListHold* hold, const KST_TextDrawSettings* s, const float* transform,
                  int screen, int snap, const UIQuadOptions* options, const GlyphStyle* style, uint32_t texture,
                  const ShortLine* line) {
    const int32_t count = line->quads;
    if (count <= 0) return;
    float lo[2], hi[2];
    ShortLine_Bounds(line, lo, hi);
    TextBounds_LeanRoom(s->rich_text != 0, count, lo, hi);
    const float baseline = line->baseline;
    AddLineRows(list, hold, s, transform, screen, options, style, texture, count, lo, hi, HalfDiagonal(lo, hi),
                [&](UIInstance* row, const UIInstance& plain) {
                    ShortLine_Place(line, [&](const ShortLineGlyph& g, float pen, const float rect[4]) {
                        PlaceGlyphRect(rect, g.uv, 0.0f, baseline, transform, row);
                        CopyStyle(plain, row);
                        if (snap) SnapGlyph(transform, pen, baseline, row);
                        row++;
                    });
                });
}

const char* KeptText(const TextLineMemo* m) { return reinterpret_cast<const char*>(m->glyphs + m->quads); }

// 1 when the memo holds the line these settings read from the font in its
// current generation.
[[gnu::always_inline]] inline bool KeptLineMatches(const TextLineMemo* m, const KST_TextDrawSettings* s,
                                                    uint64_t generation) {
    uint32_t size_bits;
    memcpy(&size_bits, &s->size, sizeof size_bits);
    if (m->font_generation != generation || m->font != s->font || m->size_bits != size_bits ||
        m->alignment != s->alignment || m->wrap != (s->max_width > 0.0f ? 1 : 0) || m->rich != (s->rich_text ? 1 : 0))
        return false;
    // Byte by byte: a shorter text stops at its NUL, which no kept byte is.
    const char* kept = KeptText(m);
    for (int32_t i = 0; i < m->text_length; i++)
        if (s->text[i] != kept[i]) return false;
    return s->text[m->text_length] == 0;
}

// Keeps the line as placed; 1 when it was kept. A line with a glyph that
// could not be made is not kept: reading it again may make it.
int KeepLine(TextLineMemo* m, const KST_TextDrawSettings* s, uint64_t generation, const ShortLine* line) {
    m->font_generation = 0;
    if (!line->complete) return 0;
    size_t length = 0;
    while (s->text[length]) length++;
    if (length > 255) return 0;
    const size_t bytes = size_t(line->quads) * sizeof(TextMemoGlyph) + length;
    if (bytes > size_t(m->capacity_bytes)) {
        void* grown = realloc(m->glyphs, bytes);
        if (!grown) return 0;
        m->glyphs = static_cast<TextMemoGlyph*>(grown);
        m->capacity_bytes = int32_t(bytes);
    }
    TextMemoGlyph* out = m->glyphs;
    const float baseline = line->baseline;
    ShortLine_Place(line, [&](const ShortLineGlyph& g, float, const float rect[4]) {
        GlyphParts(rect, g.uv, 0.0f, baseline, out++);
    });
    m->quads = line->quads;
    memcpy(m->glyphs + m->quads, s->text, length);
    m->text_length = uint8_t(length);
    ShortLine_Bounds(line, m->lo, m->hi);
    TextBounds_LeanRoom(s->rich_text != 0, line->quads, m->lo, m->hi);
    m->half_diagonal = HalfDiagonal(m->lo, m->hi);
    ShortLine_Measure(line, m->measured);
    m->font = s->font;
    memcpy(&m->size_bits, &s->size, sizeof m->size_bits);
    m->alignment = s->alignment;
    m->wrap = s->max_width > 0.0f ? 1 : 0;
    m->rich = s->rich_text ? 1 : 0;
    m->font_generation = generation;
    return 1;
}

// A kept line's rows: the sums AddShortLine does, from the parts of its
// glyphs kept when the line was read.
void AddKeptLine(RenderList* list, RenderListHold* hold, const KST_TextDrawSettings* s, const float* transform,
                 int screen, const UIQuadOptions* options, const GlyphStyle* style, uint32_t texture,
                 const TextLineMemo* m) {
    const int32_t count = m->quads;
    if (count <= 0) return;
    const TextMemoGlyph* glyphs = m->glyphs;
    AddLineRows(list, hold, s, transform, screen, options, style, texture, count, m->lo, m->hi, m->half_diagonal,
                [&](UIInstance* row, const UIInstance& plain) {
                    const GlyphFrame frame = GlyphFrameOf(transform);
                    for (int32_t i = 0; i < count; i++, row++) {
                        PlaceGlyphParts(glyphs[i], 0.0f, frame, row);
                        CopyStyle(plain, row);
                    }
                });
}

// With a hold, the caller's run holds the list's lock and keeps the font's
// with it; else the list's is taken once the glyphs are read and the font's
// let go.
void AddTextEntry(App* app, RenderList* list, RenderListHold* hold, const KST_TextDrawSettings* s,
                  const float* given, int screen, const UIQuadOptions* options, const float tint[4],
                  TextLineMemo* memo = nullptr) {
    if (!list || !s || !s->text) return;
    // The font is looked at once: its draw facts come with the short line
    // (or, in a held run, with its hold).
    FontDrawFacts facts;
    ShortLine line;
    int short_line = -1;  // not read yet
    if (hold) {
        if (!Font_HoldForDraw(app, s->font, hold, &facts) || !facts.found) return;
        // A pixel font's glyphs snap by their pen points, which a memo does
        // not keep: its lines are read each time.
        if (memo && !(screen && facts.pixel_font)) {
            // A line read afresh is kept, then drawn from the memo like a
            // kept one: the same rows, placed once.
            int kept = KeptLineMatches(memo, s, facts.generation);
            if (!kept) {
                short_line = Font_ReadShortLine(app, s->font, s->text, s->size, s->alignment, s->max_width,
                                                s->rich_text != 0, &line, &facts);
                kept = short_line && KeepLine(memo, s, facts.generation, &line);
            }
            if (kept) {
                GlyphStyle style;
                MakeStyle(facts.outline_scale, s->color, tint, s->outline_color, s->outline_width, &style);
                AddKeptLine(list, hold, s, given, screen, options, &style, facts.texture, memo);
                return;
            }
        }
    }
    if (short_line < 0)
        short_line = Font_ReadShortLine(app, s->font, s->text, s->size, s->alignment, s->max_width,
                                        s->rich_text != 0, &line, &facts);
    if (!facts.found) return;
    const float* transform = given;
    float scaled[16];
    int snap = 0;
    if (screen && facts.pixel_font) {
        // A pixel font at a fractional size is scaled so its em is whole pixels.
        float pixels = std::sqrt(given[0] * given[0] + given[1] * given[1]);
        float factor = Font_PixelBlockScale(app, s->font, s->size, pixels, &snap);
        if (factor != 1.0f) {
            memcpy(scaled, given, sizeof scaled);
            for (int i = 0; i < 3; i++) {
                scaled[i] *= factor;
                scaled[4 + i] *= factor;
            }
            transform = scaled;
        }
    }
    GlyphStyle style;
    MakeStyle(facts.outline_scale, s->color, tint, s->outline_color, s->outline_width, &style);
    if (short_line) {
        AddShortLine(list, hold, s, transform, screen, snap, options, &style, facts.texture, &line);
        return;
    }

    // Any other text lays out through the cache, into a stack array when short.
    GlyphQuad local[LOCAL_TEXT_QUADS];
    // A short text is measured byte by byte: libc's vector strlen would read
    // the cold cache line after it in a UI text's long buffer.
    size_t length = 0;
    while (length < LOCAL_TEXT_QUADS && s->text[length]) length++;
    if (length == LOCAL_TEXT_QUADS) length += strlen(s->text + length);
    int32_t capacity = int32_t(std::min<size_t>(length + 1, 0x3FFFFFFF));
    GlyphQuad* quads = local;
    if (capacity <= LOCAL_TEXT_QUADS) capacity = LOCAL_TEXT_QUADS;
    else if (!(quads = static_cast<GlyphQuad*>(malloc(size_t(capacity) * sizeof(GlyphQuad))))) return;
    TextLayoutParams params = {s->font, s->size, s->alignment, s->max_width, s->line_spacing, s->rich_text != 0};
    float lo[2], hi[2];
    int32_t count = LayoutText(app, &params, s->text, &quads, &capacity, lo, hi, local);
    if (count <= 0) {
        if (quads != local) free(quads);
        return;
    }
    const UIClip* clip = options ? options->clip : nullptr;
    {
        RenderListAddLock lock(list, hold);
        RenderArray& instances = list->arrays[RENDER_LIST_UI_INSTANCES];
        UIInstance* rows = static_cast<UIInstance*>(RenderList_Reserve(list, RENDER_LIST_UI_INSTANCES, count));
        DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
        if (rows && e) {
            FillTextEntry(e, s, transform, screen, options, facts.texture, instances.count, count, lo, hi,
                          HalfDiagonal(lo, hi));
            UIInstance plain;
            PlainStyle(&style, clip, &plain);
            for (int32_t i = 0; i < count; i++) {
                UIInstance& row = rows[i];
                PlaceGlyph(&quads[i], transform, &row);
                if (PlainGlyph(quads[i]))
                    CopyStyle(plain, &row);
                else
                    StyleGlyph(&quads[i], &style, clip, &row);
                if (snap) SnapGlyph(transform, quads[i].pen_x, quads[i].baseline, &row);
            }
            instances.count += count;
            list->arrays[RENDER_LIST_ENTRIES].count++;
        }
    }
    if (quads != local) free(quads);
}

}  // namespace

void TextRenderer_OnAdd(App*, void* record, Entity) {
    TextRenderer* t = static_cast<TextRenderer*>(record);
    strcpy(t->text, "Yeni Metin");
    t->size = 1.0f;
    memcpy(t->color, kWhite, sizeof t->color);
    t->alignment = 1;
    t->line_spacing = 1.0f;
    t->outline_color[3] = 1.0f;
    t->rich_text = 1;
}

void GlyphStyle_Make(App* app, int32_t font, const float color[4], const float tint[4], const float outline_color[4],
                     float outline_width, GlyphStyle* out) {
    MakeStyle(Font_OutlineScale(app, font), color, tint, outline_color, outline_width, out);
}

void TextBounds_LeanRoom(int rich, int32_t count, float out_min[2], float out_max[2]) {
    if (!rich || count <= 0) return;
    // Room for italic glyphs leaning out of the block, italic or not.
    float slant = (out_max[1] - out_min[1]) * 0.21f;
    out_min[0] -= slant;
    out_max[0] += slant;
}

int32_t LayoutText(App* app, const TextLayoutParams* p, const char* text, GlyphQuad** quads, int32_t* capacity,
                   float out_min[2], float out_max[2], const GlyphQuad* borrowed) {
    int32_t count = Font_LayoutShortLine(app, p->font, text, p->size, p->alignment, p->max_width, p->rich, *quads,
                                         *capacity, out_min, out_max);
    if (count < 0)
        count = Font_Layout(app, p->font, text, p->size, p->alignment, p->max_width, p->line_spacing, p->rich,
                            *quads, *capacity, out_min, out_max);
    if (count > *capacity) {
        int64_t grown = *capacity > 0 ? *capacity : 256;
        while (grown < count) grown *= 2;
        if (grown > INT32_MAX) return -1;
        // The layout below fills the new array whole: nothing to carry over.
        GlyphQuad* larger = static_cast<GlyphQuad*>(*quads == borrowed ? malloc(size_t(grown) * sizeof(GlyphQuad))
                                                                        : realloc(*quads, size_t(grown) * sizeof(GlyphQuad)));
        if (!larger) return -1;
        *quads = larger;
        *capacity = int32_t(grown);
        count = Font_Layout(app, p->font, text, p->size, p->alignment, p->max_width, p->line_spacing, p->rich,
                            *quads, *capacity, out_min, out_max);
        // A glyph that failed the first time may need more quads now; only
        // the rows that were written are used.
        count = std::min(count, *capacity);
    }
    TextBounds_LeanRoom(p->rich, count, out_min, out_max);
    return count;
}

// Every one of the row's 40 floats is written once (no clearing first): a
// screen of labels builds tens of thousands of these per frame.
void BuildGlyph(const GlyphQuad* q, const float* m, const GlyphStyle* s, const UIClip* clip, UIInstance* out) {
    PlaceGlyph(q, m, out);
    StyleGlyph(q, s, clip, out);
}

void TextSphere(const float* m, const float lo[2], const float hi[2], float center[3], float* radius) {
    SphereOf(m, lo, hi, HalfDiagonal(lo, hi), center, radius);
}

void RenderList_AddText(App* app, RenderList* list, const KST_TextDrawSettings* s) {
    if (!s) return;
    AddTextEntry(app, list, nullptr, s, s->transform, 0, nullptr, kWhite);
}

void RenderList_AddTextScreen(App* app, RenderList* list, const KST_TextDrawSettings* s, const float position[2]) {
    if (!s || !position) return;
    float m[16];
    ScreenTransform(position, m);
    AddTextEntry(app, list, nullptr, s, m, 1, nullptr, kWhite);
}

void RenderList_AddTextMatrix(App* app, RenderList* list, const KST_TextDrawSettings* s, const float* transform,
                              int screen) {
    if (!transform) return;
    AddTextEntry(app, list, nullptr, s, transform, screen ? 1 : 0, nullptr, kWhite);
}

void RenderList_AddTextUI(App* app, RenderList* list, const KST_TextDrawSettings* s, const float* transform,
                          const UIQuadOptions* options) {
    RenderList_AddTextUITinted(app, list, s, transform, options, kWhite);
}

void RenderList_AddTextUITinted(App* app, RenderList* list, const KST_TextDrawSettings* s, const float* transform,
                                const UIQuadOptions* options, const float tint[4]) {
    if (!transform || !options || !tint) return;
    AddTextEntry(app, list, nullptr, s, transform, options->screen ? 1 : 0, options, tint);
}

void RenderList_AddTextUIHeld(App* app, RenderListHold* hold, const KST_TextDrawSettings* s, const float* transform,
                              const UIQuadOptions* options, const float tint[4], TextLineMemo* memo) {
    if (!hold || !transform || !options || !tint) return;
    AddTextEntry(app, hold->list, hold, s, transform, options->screen ? 1 : 0, options, tint, memo);
}

int TextLineMemo_Measure(App* app, RenderListHold* hold, const TextLineMemo* memo, const KST_TextDrawSettings* s,
                         float out_size[2]) {
    FontDrawFacts facts;
    if (!memo || !s || !s->text || !Font_HoldForDraw(app, s->font, hold, &facts) || !facts.found ||
        !KeptLineMatches(memo, s, facts.generation))
        return 0;
    out_size[0] = memo->measured[0];
    out_size[1] = memo->measured[1];
    return 1;
}

void TextLineMemo_Free(TextLineMemo* memo) {
    if (!memo) return;
    free(memo->glyphs);
    *memo = TextLineMemo{};
}

void Render_DrawText(App* app, const KST_TextDrawSettings* s) {
    if (!s || !app || !app->renderer) return;
    AddTextEntry(app, Render_FrameList(app), nullptr, s, s->transform, 0, nullptr, kWhite);
}

void Render_DrawTextScreen(App* app, const KST_TextDrawSettings* s, const float position[2]) {
    if (!app || !app->renderer) return;
    RenderList_AddTextScreen(app, Render_FrameList(app), s, position);
}

void Render_DrawTextMatrixScreen(App* app, const KST_TextDrawSettings* s, const float* transform) {
    if (!app || !app->renderer) return;
    RenderList_AddTextMatrix(app, Render_FrameList(app), s, transform, 1);
}

namespace {

const KST_FieldDesc text_renderer_fields[] = {
    {"text", FIELD_TEXT, offsetof(TextRenderer, text)},
    {"font", FIELD_FONT, offsetof(TextRenderer, font)},
    {"size", FIELD_FLOAT, offsetof(TextRenderer, size)},
    {"color", FIELD_COLOR, offsetof(TextRenderer, color)},
    {"alignment", FIELD_INT, offsetof(TextRenderer, alignment)},
    {"max_width", FIELD_FLOAT, offsetof(TextRenderer, max_width)},
    {"line_spacing", FIELD_FLOAT, offsetof(TextRenderer, line_spacing)},
    {"outline_color", FIELD_COLOR, offsetof(TextRenderer, outline_color)},
    {"outline_width", FIELD_FLOAT, offsetof(TextRenderer, outline_width)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(TextRenderer, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(TextRenderer, order_in_layer)},
    {"rich_text", FIELD_BOOL, offsetof(TextRenderer, rich_text)},
};

}  // namespace

const KST_TypeDesc text_renderer_desc = {
    "TextRenderer", sizeof(TextRenderer), alignof(TextRenderer), 0, 0, 0, 0,
    text_renderer_fields, int32_t(sizeof text_renderer_fields / sizeof text_renderer_fields[0]), nullptr, nullptr,
    nullptr, TextRenderer_OnAdd, nullptr, nullptr, nullptr,
};
