// Short plain lines laid out straight from the font's glyph table. Every sum
// is the general layout's own, in its order, with its unit style factors
// left out (a product with 1 is exact), so quads and bounds match it to the
// bit.
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "render/text/font_internal.h"

namespace {

// Reads the line's glyphs from the font; with boxes 0 only what counting and
// bounds take.
int ReadShortLine(Font* font, const char* text, float size, int alignment, float max_width, int rich, int boxes,
                  ShortLine* out) {
    if (!font || !font->found || !text || !text[0] || !std::isfinite(size) || !(size > 0.0f)) return 0;
    // Only one line with one style: a tag, a line break, a skipped carriage
    // return or a place to wrap at leave the text to the general layout, as
    // does a text longer than FONT_SHORT_LINE_BYTES. Decoded as it is
    // measured, byte by byte: a vector strlen reads past a label's end into
    // the next, otherwise untouched cache line of its text buffer.
    //
    // One pass decodes, finds the glyphs, their kerning and the line's
    // width, and keeps what placing them takes: the table may move once the
    // lock is let go, and a glyph made on the way may move it before. A text
    // left to the general layout on the way has had only glyphs of the
    // characters before that point made, in its order, as that layout makes
    // them first.
    const bool wrap = max_width > 0.0f;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    std::lock_guard hold(*font->lock);
    const float units = font->raster_size > 0.0f ? font->em_scale / font->raster_size : 0.0f;
    const float font_scale = font->font_scale;
    const bool kerned = Font_HasKerning(font);
    float running = 0.0f, width = 0.0f;
    int previous = 0;       // glyph index of the character before
    int32_t previous_row = -1;
    int32_t quads = 0;
    int32_t n = 0;
    int32_t complete = 1;
    for (int32_t pos = 0; bytes[pos]; n++) {
        if (pos >= FONT_SHORT_LINE_BYTES) return 0;
        int32_t codepoint = bytes[pos], consumed = 1;
        if (codepoint >= 0x80)
            codepoint = Utf8_Decode(bytes + pos, FONT_SHORT_LINE_BYTES - pos, &consumed);
        else if (rich && codepoint == '<')
            return 0;
        // A wrap candidate is a space after the line's first character.
        if (codepoint == 10 || codepoint == '\r' || (wrap && codepoint == 32 && n > 0)) return 0;
        pos += consumed;
        const int32_t row = Font_GlyphRowOf_Locked(font, codepoint);
        ShortLineGlyph& out_glyph = out->glyphs[n];
        // A glyph that cannot be made counts as the general layout's empty one.
        int index = 0;
        float advance = 0.0f;
        out_glyph.has_bitmap = 0;
        if (row < 0) {
            complete = 0;
        } else {
            const GlyphInfo& g = font->glyphs[row];
            index = g.glyph_index;
            advance = g.advance;
            if (g.has_bitmap) {
                out_glyph.has_bitmap = 1;
                quads++;
                if (boxes) {
                    memcpy(out_glyph.box, g.box, sizeof out_glyph.box);
                    memcpy(out_glyph.uv, g.uv, sizeof out_glyph.uv);
                }
            }
        }
        // A font without kerning tables kerns every pair by 0, as does the
        // first character: its kerning is +0 and adds nothing.
        out_glyph.kerning = kerned && n > 0 && previous && index
                                ? float(Font_KernRows_Locked(font, previous_row, row)) * units * font_scale * size
                                : 0.0f;
        // The added zero is the general layout's bold term: it turns an
        // advance of -0 into +0 there too.
        out_glyph.width = (advance + 0.0f) * size;
        running += out_glyph.kerning + out_glyph.width;
        if (codepoint != 32) width = running;
        previous = index;
        previous_row = row;
    }
    const float top = font->ascent * size;
    out->height = top + (-font->descent) * size;
    out->baseline = out->height / 2.0f - top;
    out->characters = n;
    out->quads = quads;
    out->alignment = alignment;
    out->size = size;
    out->width = width;
    out->complete = complete;
    return 1;
}

}  // namespace

int Font_ReadShortLine(App* app, int32_t handle, const char* text, float size, int alignment, float max_width,
                       int rich, ShortLine* out, FontDrawFacts* facts) {
    Font* font = Font_Get(app, handle);
    if (facts) {
        *facts = FontDrawFacts{};
        if (font) Font_FillDrawFacts(font, facts);
    }
    return ReadShortLine(font, text, size, alignment, max_width, rich, 1, out);
}

static void BoundsAligned(const ShortLine* line, int alignment, float* out_min, float* out_max) {
    const float widest = line->width > 0.0f ? line->width : 0.0f;
    const float left = alignment == TEXT_ALIGN_CENTER ? -widest / 2.0f
                       : alignment == TEXT_ALIGN_RIGHT ? -widest
                                                        : 0.0f;
    if (out_min) out_min[0] = left, out_min[1] = -line->height / 2.0f;
    if (out_max) out_max[0] = left + widest, out_max[1] = line->height / 2.0f;
}

void ShortLine_Bounds(const ShortLine* line, float* out_min, float* out_max) {
    BoundsAligned(line, line->alignment, out_min, out_max);
}

void ShortLine_Measure(const ShortLine* line, float out_size[2]) {
    // Font_MeasureEx's sums: the bounds of the line laid out to the left.
    float min[2], max[2];
    BoundsAligned(line, TEXT_ALIGN_LEFT, min, max);
    out_size[0] = max[0] - min[0];
    out_size[1] = max[1] - min[1];
}

int32_t Font_LayoutShortLine(App* app, int32_t handle, const char* text, float size, int alignment, float max_width,
                             int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min, float* out_max) {
    if (!quads) quad_capacity = 0;
    ShortLine line;
    if (!ReadShortLine(Font_Get(app, handle), text, size, alignment, max_width, rich, quad_capacity > 0, &line)) return -1;
    const float color = rich ? 0.0f : 1.0f;  // the general layout's untagged style
    const int32_t count = quad_capacity < line.quads ? quad_capacity : line.quads;
    int32_t written = 0;
    if (count > 0)
        ShortLine_Place(&line, [&](const ShortLineGlyph& g, float pen, const float rect[4]) {
            if (written == count) return;
            GlyphQuad& q = quads[written++];
            memset(&q, 0, sizeof q);
            memcpy(q.rect, rect, sizeof q.rect);
            memcpy(q.uv, g.uv, sizeof q.uv);
            q.baseline = line.baseline;
            q.pen_x = pen;
            for (float& c : q.color) c = color;
        });
    ShortLine_Bounds(&line, out_min, out_max);
    return line.quads;
}
