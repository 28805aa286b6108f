// Short plain lines laid out straight from the font's glyph table. Every sum
// is the general layout's own, in its order, with its unit style factors
// left out (a product with 1 is exact), so quads and bounds match it to the
// bit.
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "render/text/font_internal.h"

int32_t Font_LayoutShortLine(App* app, int32_t handle, const char* text, float size, int alignment, float max_width,
                             int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min, float* out_max) {
    Font* font = Font_Get(app, handle);
    if (!font || !font->found || !text || !text[0] || !std::isfinite(size) || !(size > 0.0f)) return -1;
    // Only one line with one style: a tag, a line break, a skipped carriage
    // return or a place to wrap at leave the text to the general layout, as
    // does a text longer than FONT_SHORT_LINE_BYTES. Decoded as it is
    // measured, byte by byte: a vector strlen reads past a label's end into
    // the next, otherwise untouched cache line of its text buffer.
    int32_t codepoints[FONT_SHORT_LINE_BYTES];
    int32_t n = 0;
    const bool wrap = max_width > 0.0f;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (int32_t pos = 0; bytes[pos];) {
        if (pos >= FONT_SHORT_LINE_BYTES) return -1;
        int32_t codepoint = bytes[pos], consumed = 1;
        if (codepoint >= 0x80)
            codepoint = Utf8_Decode(bytes + pos, FONT_SHORT_LINE_BYTES - pos, &consumed);
        else if (rich && codepoint == '<')
            return -1;
        // A wrap candidate is a space after the line's first character.
        if (codepoint == 10 || codepoint == '\r' || (wrap && codepoint == 32 && n > 0)) return -1;
        codepoints[n++] = codepoint;
        pos += consumed;
    }

    // One pass finds the glyphs, their kerning and the line's width. A glyph
    // created on the way may move the table: rows are kept, not pointers.
    int32_t rows[FONT_SHORT_LINE_BYTES];
    float kerning[FONT_SHORT_LINE_BYTES], widths[FONT_SHORT_LINE_BYTES];
    std::lock_guard<std::mutex> hold(*font->lock);
    const float units = font->raster_size > 0.0f ? font->em_scale / font->raster_size : 0.0f;
    const float font_scale = font->font_scale;
    const bool kerned = Font_HasKerning(font);
    float running = 0.0f, width = 0.0f;
    int previous = 0;  // glyph index of the character before
    for (int32_t k = 0; k < n; k++) {
        const GlyphInfo* g = Font_GlyphOf_Locked(font, codepoints[k]);
        rows[k] = g ? int32_t(g - font->glyphs) : -1;
        // A glyph that cannot be made counts as the general layout's empty one.
        const int index = g ? g->glyph_index : 0;
        // A font without kerning tables kerns every pair by 0.
        kerning[k] = kerned && k > 0 && previous && index
                         ? float(Font_KernRows_Locked(font, rows[k - 1], rows[k])) * units * font_scale * size
                         : 0.0f;
        // The added zero is the general layout's bold term: it turns an
        // advance of -0 into +0 there too.
        widths[k] = ((g ? g->advance : 0.0f) + 0.0f) * size;
        running += (k == 0 ? 0.0f : kerning[k]) + widths[k];
        if (codepoints[k] != 32) width = running;
        previous = index;
    }
    const float top = font->ascent * size;
    const float height = top + (-font->descent) * size;
    const float baseline = height / 2.0f - top;

    const float color = rich ? 0.0f : 1.0f;  // the general layout's untagged style
    float pen = alignment == TEXT_ALIGN_CENTER ? -width / 2.0f : alignment == TEXT_ALIGN_RIGHT ? -width : 0.0f;
    if (!quads) quad_capacity = 0;
    int32_t count = 0;
    for (int32_t k = 0; k < n; k++) {
        if (k > 0) pen += kerning[k];
        if (rows[k] >= 0 && font->glyphs[rows[k]].has_bitmap) {
            if (count < quad_capacity) {
                const GlyphInfo& g = font->glyphs[rows[k]];
                GlyphQuad& q = quads[count];
                memset(&q, 0, sizeof q);
                q.rect[0] = pen + g.box[0] * size;
                q.rect[1] = baseline + g.box[1] * size;
                q.rect[2] = pen + g.box[2] * size;
                q.rect[3] = baseline + g.box[3] * size;
                memcpy(q.uv, g.uv, sizeof q.uv);
                q.baseline = baseline;
                q.pen_x = pen;
                for (float& c : q.color) c = color;
            }
            count++;
        }
        pen = pen + widths[k];
    }

    const float widest = width > 0.0f ? width : 0.0f;
    const float left = alignment == TEXT_ALIGN_CENTER ? -widest / 2.0f : alignment == TEXT_ALIGN_RIGHT ? -widest : 0.0f;
    if (out_min) out_min[0] = left, out_min[1] = -height / 2.0f;
    if (out_max) out_max[0] = left + widest, out_max[1] = height / 2.0f;
    return count;
}
