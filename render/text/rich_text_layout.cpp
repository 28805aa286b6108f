// Rich-text layout: UTF-8 and tags into characters with styles, kerning,
// line breaking, vertical placement, glyph and decoration quads and carets.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "render/text/font_internal.h"

namespace {

enum StyleBits { STYLE_BOLD = 1, STYLE_ITALIC = 2, STYLE_UNDERLINE = 4, STYLE_STRIKE = 8 };

struct Style {
    float size_factor;
    float color[4];
    uint8_t color_flags;
    uint8_t bits;
};

struct LayoutChar {
    GlyphInfo glyph;
    Style style;
    int32_t codepoint;
    int32_t offset;
    float start_x, end_x;
    float kerning;
};

struct Line {
    int32_t first, end;
    float width;
    float size_factor;
    float baseline;
};

enum { RICH_STACK_DEPTH = 32, TAG_MAX_REACH = 128 };

struct RichState {
    int counters[4];  // bold, italic, underline, strikethrough
    float size;
    float size_stack[RICH_STACK_DEPTH];
    int size_depth;
    float color[4];
    uint8_t color_flags;
    float color_stack[RICH_STACK_DEPTH][4];
    uint8_t flags_stack[RICH_STACK_DEPTH];
    int color_depth;
    int noparse;
};

}  // namespace

struct NamedColor {
    const char* name;
    uint32_t rgb;
};

// The colour names of the colour tag.
static const NamedColor rich_color_names[] = {
    {"aqua", 0x00FFFF},  {"black", 0x000000},     {"blue", 0x0000FF},   {"brown", 0xA52A2A},  {"cyan", 0x00FFFF},
    {"darkblue", 0x0000A0}, {"fuchsia", 0xFF00FF}, {"green", 0x008000},  {"grey", 0x808080},   {"gray", 0x808080},
    {"lightblue", 0xADD8E6}, {"lime", 0x00FF00},   {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"navy", 0x000080},
    {"olive", 0x808000}, {"orange", 0xFFA500},    {"purple", 0x800080}, {"red", 0xFF0000},    {"silver", 0xC0C0C0},
    {"teal", 0x008080},  {"white", 0xFFFFFF},     {"yellow", 0xFFFF00},
};
static const int kColorNameCount = int(sizeof(rich_color_names) / sizeof(rich_color_names[0]));

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts '#' followed by 3, 4, 6 or 8 hex digits (length counts the '#'); a missing alpha stays
// 1, and out_color is written only on success, so a null out_color just validates. Example: "#f80"
// gives 1, 136/255, 0, 1.
int ParseHexColor(const char* value, int length, float out_color[4]) {
    if (!value || value[0] != '#' || !(length == 4 || length == 5 || length == 7 || length == 9)) return 0;
    int digits[8];
    for (int i = 1; i < length; i++)
        if ((digits[i - 1] = HexDigit(value[i])) < 0) return 0;
    float c[4] = {1, 1, 1, 1};
    int n = length - 1;
    if (n <= 4) {
        // Short forms repeat each digit, so multiplying by 17 maps F to 255 and 8 to 136.
        for (int i = 0; i < n; i++) c[i] = float(digits[i] * 17) / 255.0f;
    } else {
        // Long forms pair the digits, giving three or four channels for n of 6 or 8.
        for (int i = 0; i < n / 2; i++) c[i] = float(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
    }
    if (out_color) memcpy(out_color, c, sizeof c);
    return 1;
}

// Only a is folded to lower case, so b must already be lower case; a is not NUL-terminated and is
// read for exactly a_length bytes.
static bool EqualsNoCase(const char* a, int a_length, const char* b) {
    int i = 0;
    for (; i < a_length; i++) {
        char x = a[i], y = b[i];
        if (!y) return false;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (x != y) return false;
    }
    // The match also needs b to end at the same length, so "red" does not match "redx" either way.
    return b[i] == 0;
}

// Hex forms are tried first, then the named colours case-insensitively; value is not
// NUL-terminated.
static int ParseColorValue(const char* value, int length, float out[4]) {
    if (ParseHexColor(value, length, out)) return 1;
    for (int i = 0; i < kColorNameCount; i++) {
        if (!EqualsNoCase(value, length, rich_color_names[i].name)) continue;
        uint32_t rgb = rich_color_names[i].rgb;
        // Names pack the colour as 0xRRGGBB, split here by shifts of 16, 8 and 0; named colours
        // are always opaque.
        out[0] = float((rgb >> 16) & 255) / 255.0f;
        out[1] = float((rgb >> 8) & 255) / 255.0f;
        out[2] = float(rgb & 255) / 255.0f;
        out[3] = 1.0f;
        return 1;
    }
    return 0;
}

// A size tag's value: 1 and the new size, or 0 when the tag is rejected.
static int ParseSizeValue(const char* value, int length, float base, float* out_size) {
    // The value is copied into a 32-byte buffer to get a terminator for strtof, so longer values
    // are rejected.
    if (length < 1 || length > 31) return 0;
    char text[32];
    memcpy(text, value, size_t(length));
    text[length] = 0;
    const char* p = text;
    int sign = 0;
    // A leading sign makes a plain or px size relative to base; it is consumed before strtof, so
    // "--5" parses as -5 and is rejected below.
    if (*p == '+' || *p == '-') sign = *p++ == '+' ? 1 : -1;
    bool digit = false;
    for (const char* q = p; *q; q++)
        if (*q >= '0' && *q <= '9') digit = true;
    if (!digit) return 0;
    char* end = nullptr;
    float number = strtof(p, &end);
    if (end == p || !std::isfinite(number) || number < 0.0f) return 0;
    float size;
    // With base 20: "50%" gives 10, "1.5em" gives 30, "12px" or "12" gives 12, "+4" gives 24, and
    // "-30" gives -10, clamped to 0; a signed % or em is rejected.
    if (!strcmp(end, "%")) {
        if (sign) return 0;
        size = number / 100.0f * base;
    } else if (!strcmp(end, "em")) {
        if (sign) return 0;
        size = number * base;
    } else if (!*end || !strcmp(end, "px")) {
        size = sign ? base + float(sign) * number : number;
    } else {
        return 0;
    }
    *out_size = size < 0.0f ? 0.0f : size;
    return 1;
}

enum TagResult { TAG_NONE = 0, TAG_CONSUMED = 1, TAG_LINE_BREAK = 2 };

// Reads the tag that starts at text[0] ('<'); *out_length is the bytes it
// covers when it is recognised.
static int ReadTag(const char* text, int32_t available, float base, RichState* st, int32_t* out_length) {
    // The '>' is looked for within TAG_MAX_REACH bytes and the text's end; a '<' met first means
    // this '<' starts no tag and is laid out as a character.
    int32_t close = -1;
    for (int32_t k = 1; k <= TAG_MAX_REACH && k < available; k++) {
        if (text[k] == '>') {
            close = k;
            break;
        }
        if (text[k] == '<') return TAG_NONE;
    }
    if (close < 0) return TAG_NONE;
    const char* content = text + 1;
    int length = close - 1;
    // A leading '/' marks a closing tag; "<>" and "</>" have no name left and are rejected.
    bool closing = length > 0 && content[0] == '/';
    if (closing) content++, length--;
    if (length <= 0) return TAG_NONE;
    *out_length = close + 1;

    const char* name = content;
    int name_length = length;
    const char* value = nullptr;
    int value_length = 0;
    // The first '=' splits name from value, and matching single or double quotes around the value
    // are stripped.
    if (const char* eq = static_cast<const char*>(memchr(content, '=', size_t(length)))) {
        name_length = int(eq - content);
        value = eq + 1;
        value_length = length - name_length - 1;
        if (value_length >= 2 && (value[0] == '"' || value[0] == '\'') && value[value_length - 1] == value[0])
            value++, value_length -= 2;
    }
    auto is = [&](const char* n) { return EqualsNoCase(name, name_length, n); };

    // Inside noparse only a plain "</noparse>" is recognised; every other tag stays literal text.
    if (st->noparse) {
        if (closing && !value && is("noparse")) {
            st->noparse = 0;
            return TAG_CONSUMED;
        }
        return TAG_NONE;
    }
    static const char* const style_names[4] = {"b", "i", "u", "s"};
    // Styles nest by count, so in "<b><b>x</b>y</b>" y is still bold; a closing tag with the count
    // already 0 is still consumed.
    for (int s = 0; s < 4; s++) {
        if (!is(style_names[s])) continue;
        if (value) return TAG_NONE;
        if (!closing) st->counters[s]++;
        else if (st->counters[s] > 0) st->counters[s]--;
        return TAG_CONSUMED;
    }
    // Only a plain opening "<br>" breaks the line; "</br>" or a br with a value is laid out as
    // text.
    if (is("br")) return !closing && !value ? TAG_LINE_BREAK : TAG_NONE;
    if (is("noparse")) {
        if (value) return TAG_NONE;
        st->noparse = closing ? 0 : 1;
        return TAG_CONSUMED;
    }
    if (is("size")) {
        // A closing size tag restores the size saved by its opening tag, or base when nothing is
        // saved.
        if (closing) {
            if (value) return TAG_NONE;
            st->size = st->size_depth > 0 ? st->size_stack[--st->size_depth] : base;
            return TAG_CONSUMED;
        }
        float size = 0.0f;
        if (!value || !ParseSizeValue(value, value_length, base, &size)) return TAG_NONE;
        // Once the stack is full, an opening tag changes the size without saving the previous one.
        if (st->size_depth < RICH_STACK_DEPTH) st->size_stack[st->size_depth++] = st->size;
        st->size = size;
        return TAG_CONSUMED;
    }
    // A name beginning with '#' on an opening tag without '=' is a colour by itself, as in
    // "<#ff0000>".
    bool hex_tag = !closing && !value && name_length > 0 && name[0] == '#';
    if (is("color") || hex_tag) {
        // With nothing saved, only the flags are cleared: the colour values stay, but no channel
        // of them applies any longer.
        if (closing) {
            if (value) return TAG_NONE;
            if (st->color_depth > 0) {
                st->color_depth--;
                memcpy(st->color, st->color_stack[st->color_depth], sizeof st->color);
                st->color_flags = st->flags_stack[st->color_depth];
            } else {
                st->color_flags = 0;
            }
            return TAG_CONSUMED;
        }
        float color[4];
        if (hex_tag ? !ParseHexColor(name, name_length, color) : (!value || !ParseColorValue(value, value_length, color)))
            return TAG_NONE;
        if (st->color_depth < RICH_STACK_DEPTH) {
            memcpy(st->color_stack[st->color_depth], st->color, sizeof st->color);
            st->flags_stack[st->color_depth++] = st->color_flags;
        }
        memcpy(st->color, color, sizeof color);
        // Both flags are set because every parsed colour carries an alpha, the default one being
        // 1.
        st->color_flags = GLYPH_COLOR_RGB | GLYPH_COLOR_ALPHA;
        return TAG_CONSUMED;
    }
    if (is("alpha")) {
        // Only "#hh" is accepted; it changes the alpha channel alone and saves nothing, and a
        // closing alpha tag is not recognised.
        if (closing || !value || value_length != 3 || value[0] != '#') return TAG_NONE;
        int hi = HexDigit(value[1]), lo = HexDigit(value[2]);
        if (hi < 0 || lo < 0) return TAG_NONE;
        st->color[3] = float(hi * 16 + lo) / 255.0f;
        st->color_flags |= GLYPH_COLOR_ALPHA;
        return TAG_CONSUMED;
    }
    return TAG_NONE;
}

// Returns the code point and sets *out_length to the bytes consumed, e.g. E2 82 AC gives 0x20AC
// and 3. A byte that cannot start a sequence yields '?' and 1; a truncated or broken sequence
// yields '?' and stops before the offending byte, so that byte is read again.
int32_t Utf8_Decode(const uint8_t* s, int32_t available, int32_t* out_length) {
    uint8_t b = s[0];
    *out_length = 1;
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return '?';
    // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes.
    int32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        if (k >= available || (s[k] & 0xC0) != 0x80) {
            *out_length = k;
            return '?';
        }
        cp = cp << 6 | (s[k] & 0x3F);
    }
    *out_length = extra + 1;
    return cp;
}

// Plain text gets factor 1, white with no colour flags and no style bits; rich text takes size
// relative to base, e.g. size 30 over base 20 gives 1.5.
static Style CurrentStyle(const RichState& st, float base, int rich) {
    Style s{};
    if (!rich) {
        s.size_factor = 1.0f;
        for (float& c : s.color) c = 1.0f;
        return s;
    }
    s.size_factor = st.size / base;
    memcpy(s.color, st.color, sizeof s.color);
    s.color_flags = st.color_flags;
    static const uint8_t bits[4] = {STYLE_BOLD, STYLE_ITALIC, STYLE_UNDERLINE, STYLE_STRIKE};
    for (int k = 0; k < 4; k++)
        if (st.counters[k] > 0) s.bits |= bits[k];
    return s;
}

// Decides whether two characters share one decoration strip: both need the bit and the same size
// and flags, and the colour channels those flags enable must match.
static bool SameRun(const Style& a, const Style& b, uint8_t bit) {
    if (!(a.bits & bit) || !(b.bits & bit)) return false;
    if (a.size_factor != b.size_factor || a.color_flags != b.color_flags) return false;
    if ((a.color_flags & GLYPH_COLOR_RGB) &&
        (a.color[0] != b.color[0] || a.color[1] != b.color[1] || a.color[2] != b.color[2]))
        return false;
    if ((a.color_flags & GLYPH_COLOR_ALPHA) && a.color[3] != b.color[3]) return false;
    return true;
}

namespace {
// What emission needs of the font, copied under its lock once per layout.
struct FontMetrics {
    float font_scale, ascent, descent, line_gap, raster_size;
};

// Counts every quad even past capacity, writing only those that fit, so the caller learns how many
// were needed.
struct QuadSink {
    GlyphQuad* quads;
    int32_t capacity;
    int32_t count;
    void Add(const GlyphQuad& q) {
        if (quads && count < capacity) quads[count] = q;
        count++;
    }
};
}  // namespace

// Draws each run of underlined or struck characters up to last, the line's last non-space
// character, as one strip of up to three quads cut from a 32-texel-wide atlas strip: a left end, a
// stretched middle and a right end. Positions are in output units, with px converting one raster
// pixel into them.
static void EmitDecorations(const Font* font, const FontMetrics& fm, const LayoutChar* chars, const Line& line,
                            int32_t last, float base, QuadSink* sink) {
    const DecorationStrip* strips[2] = {&font->underline, &font->strikethrough};
    const uint8_t bits[2] = {STYLE_UNDERLINE, STYLE_STRIKE};
    for (int d = 0; d < 2; d++) {
        const DecorationStrip& strip = *strips[d];
        if (!strip.valid) continue;
        for (int32_t k = line.first; k <= last;) {
            if (!(chars[k].style.bits & bits[d])) {
                k++;
                continue;
            }
            int32_t run_end = k;
            while (run_end + 1 <= last && SameRun(chars[k].style, chars[run_end + 1].style, bits[d])) run_end++;
            const LayoutChar& c = chars[k];
            float x0 = c.start_x, x1 = chars[run_end].end_x;
            float size = base * c.style.size_factor;
            if (x0 < x1 && c.style.size_factor * fm.font_scale > 0.0f) {
                float px = size * fm.font_scale / fm.raster_size;
                // cap is the end width in raster pixels, at most 8 and half the run: a run 10
                // raster pixels long gets ends of 5 and no middle piece.
                float length = (x1 - x0) / px, cap = std::fmin(length / 2.0f, 8.0f);
                float top = line.baseline + strip.position * size * fm.font_scale + 8.0f * px;
                float bottom = top - float(strip.height) * px;
                const float texel = 1.0f / float(FONT_ATLAS_SIZE);
                float sx = float(strip.atlas_x);
                GlyphQuad q{};
                q.uv[1] = float(strip.atlas_y) * texel;
                q.uv[3] = float(strip.atlas_y + strip.height) * texel;
                q.rect[1] = bottom;
                q.rect[3] = top;
                q.baseline = line.baseline;
                q.pen_x = x0;
                memcpy(q.color, c.style.color, sizeof q.color);
                q.color_flags = c.style.color_flags;
                auto piece = [&](float left, float right, float u0, float u1) {
                    q.rect[0] = left;
                    q.rect[2] = right;
                    q.uv[0] = u0 * texel;
                    q.uv[2] = u1 * texel;
                    sink->Add(q);
                };
                piece(x0 - 8.0f * px, x0 + cap * px, sx, sx + 8.0f + cap);
                // The middle piece maps a single texel column, stretched across the run.
                if (length > 16.0f) piece(x0 + cap * px, x1 - cap * px, sx + 16.0f, sx + 16.0f);
                piece(x1 - cap * px, x1 + 8.0f * px, sx + 24.0f - cap, sx + 32.0f);
            }
            k = run_end + 1;
        }
    }
}

// Lays out text in five passes: scan into characters, kerning, line breaking, vertical placement
// and emission. Returns the number of quads needed, which can exceed quad_capacity, and sets
// *out_glyph_failed, which it does not clear, when a glyph or the allocation fails.
int32_t LayoutRichText(Font* font, const char* text, float size, int alignment, float max_width,
                       float line_spacing, int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min,
                       float* out_max, TextCaret* carets, int32_t caret_capacity, int32_t* out_caret_count,
                       int* out_glyph_failed) {
    // Outputs are reset first so every early return leaves them defined.
    if (out_caret_count) *out_caret_count = 0;
    if (out_min) out_min[0] = out_min[1] = 0.0f;
    if (out_max) out_max[0] = out_max[1] = 0.0f;
    if (!font || !font->found || !text || !text[0] || !(size > 0.0f)) return 0;
    size_t text_length = strlen(text);
    // Keeps length + 2 slots and the byte counts below from overflowing.
    if (text_length > size_t(INT32_MAX / 2)) return 0;
    const int32_t length = int32_t(text_length);
    // Characters never outnumber bytes; the extra slots hold the style sentinel at chars[n] and a
    // line for each break, at most n + 1 lines.
    const size_t slots = size_t(length) + 2;
    // One block for every per-character array and the lines.
    size_t char_bytes = slots * sizeof(LayoutChar);
    void* memory = malloc(char_bytes + slots * sizeof(Line));
    if (!memory) {
        // Nothing is produced; as with a glyph that could not be made, the
        // layout cache must not keep the empty result.
        if (out_glyph_failed) *out_glyph_failed = 1;
        return 0;
    }
    LayoutChar* chars = static_cast<LayoutChar*>(memory);
    Line* lines = reinterpret_cast<Line*>(static_cast<uint8_t*>(memory) + char_bytes);
    // A zero, negative or NaN spacing falls back to 1.
    if (!(line_spacing > 0.0f)) line_spacing = 1.0f;
    if (!quads) quad_capacity = 0;
    if (!carets) caret_capacity = 0;

    // The metrics are copied once so the passes below do not hold the lock.
    FontMetrics fm;
    {
        std::lock_guard hold(*font->lock);
        fm = {font->font_scale, font->ascent, font->descent, font->line_gap, font->raster_size};
    }

    // Scan.
    RichState st{};
    // Zero-initialised state starts with no styles, an unset colour and an empty stack; the size
    // starts at the base size.
    st.size = size;
    int32_t n = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (int32_t pos = 0; pos < length;) {
        int32_t codepoint = 0, consumed = 0, offset = pos;
        if (rich && text[pos] == '<') {
            int32_t tag_length = 0;
            int tag = ReadTag(text + pos, length - pos, size, &st, &tag_length);
            if (tag == TAG_CONSUMED) {
                pos += tag_length;
                continue;
            }
            // A "<br>" becomes a newline character whose offset is the tag's first byte.
            if (tag == TAG_LINE_BREAK) {
                codepoint = 10;
                consumed = tag_length;
            }
        }
        // A '<' that is no tag is decoded as an ordinary character.
        if (!consumed) codepoint = Utf8_Decode(bytes + pos, length - pos, &consumed);
        pos += consumed;
        // Carriage returns get no character and no caret.
        if (codepoint == '\r') continue;
        LayoutChar* c = &chars[n];
        // A newline or an unmade glyph keeps a zeroed glyph: zero advance and glyph index 0, so it
        // is not kerned.
        memset(&c->glyph, 0, sizeof c->glyph);
        if (codepoint != 10) {
            std::lock_guard hold(*font->lock);
            if (const GlyphInfo* g = Font_GlyphOf_Locked(font, codepoint)) c->glyph = *g;
            else if (out_glyph_failed) *out_glyph_failed = 1;
        }
        c->codepoint = codepoint;
        c->offset = offset;
        c->style = CurrentStyle(st, size, rich);
        c->kerning = 0.0f;
        c->start_x = c->end_x = 0.0f;
        n++;
    }
    // The style after the last tag, used by an empty last line.
    chars[n].style = CurrentStyle(st, size, rich);
    // A text made only of tags or carriage returns yields nothing.
    if (n == 0) {
        free(memory);
        return 0;
    }

    // Kerning, in output units of each character's size.
    const float units = fm.raster_size > 0.0f ? font->em_scale / fm.raster_size : 0.0f;
    // The kern value in font units times units and font_scale gives an offset per unit size,
    // scaled by the right character's size.
    if (n > 1) {
        std::lock_guard hold(*font->lock);
        for (int32_t k = 1; k < n; k++) {
            int a = chars[k - 1].glyph.glyph_index, b = chars[k].glyph.glyph_index;
            if (a && b)
                chars[k].kerning = float(Font_KernAdvance_Locked(font, a, b)) * units * fm.font_scale *
                                   chars[k].style.size_factor * size;
        }
    }
    // Example: advance 0.5, bold, size 20 and factor 1.5 give (0.5 + 0.05) * 30 = 16.5.
    auto width_of = [&](int32_t k) {
        const LayoutChar& c = chars[k];
        return (c.glyph.advance + ((c.style.bits & STYLE_BOLD) ? 0.05f : 0.0f)) * size * c.style.size_factor;
    };

    // Line breaking.
    const bool wrap = max_width > 0.0f;
    // A line counts as too long only when it exceeds max_width by more than a ten-thousandth of
    // it.
    const float limit = max_width * 1.0001f;
    int32_t line_count = 0;
    for (int32_t start = 0;;) {
        Line* line = &lines[line_count++];
        line->first = start;
        // next stays -1 when the text ends on this line, which makes it the last.
        int32_t end = n, next = -1, candidate = -1;
        float running = 0.0f;
        for (int32_t k = start; k < n; k++) {
            if (chars[k].codepoint == 10) {
                end = k;
                next = k + 1;
                break;
            }
            running += (k == start ? 0.0f : chars[k].kerning) + width_of(k);
            if (!wrap) continue;
            // A space only records a break point, so an overflowing space breaks at the next
            // non-space character; a line with no space past its first character does not wrap.
            if (chars[k].codepoint == 32) candidate = k;
            else if (running > limit && candidate > start) {
                // The breaking space belongs to neither line.
                end = candidate;
                next = candidate + 1;
                break;
            }
        }
        line->end = end;
        running = 0.0f;
        line->width = 0.0f;
        line->size_factor = 0.0f;
        for (int32_t k = start; k < end; k++) {
            running += (k == start ? 0.0f : chars[k].kerning) + width_of(k);
            // Trailing spaces add nothing to the width used for alignment.
            if (chars[k].codepoint != 32) line->width = running;
            if (k == start || chars[k].style.size_factor > line->size_factor)
                line->size_factor = chars[k].style.size_factor;
        }
        // An empty line takes the style of the newline or sentinel slot at its start.
        if (end == start) line->size_factor = chars[start].style.size_factor;
        if (next < 0) break;
        start = next;
    }

    // Vertical placement.
    float offset = fm.ascent * size * lines[0].size_factor;
    // Baselines are first measured down from the top. With ascent 0.8, descent -0.2, gap 0.1, size
    // 20 and factor 1: 16, then 16 + 4 + 2 + 16 = 38, and the height is 42.
    lines[0].baseline = offset;
    for (int32_t k = 1; k < line_count; k++) {
        float s0 = size * lines[k - 1].size_factor, s1 = size * lines[k].size_factor;
        offset += (-fm.descent * s0 + fm.line_gap * std::fmax(s0, s1) + fm.ascent * s1) * line_spacing;
        lines[k].baseline = offset;
    }
    float height = offset + (-fm.descent) * size * lines[line_count - 1].size_factor;
    // Converts to y-up, centred on 0: 21 - 16 = 5 and 21 - 38 = -17.
    for (int32_t k = 0; k < line_count; k++) lines[k].baseline = height / 2.0f - lines[k].baseline;

    // Emission.
    QuadSink sink{quads, quad_capacity, 0};
    float widest = 0.0f;
    for (int32_t l = 0; l < line_count; l++) {
        Line& line = lines[l];
        if (line.width > widest) widest = line.width;
        // Each line is aligned by its own width; the bounds below use the widest.
        float pen = alignment == TEXT_ALIGN_CENTER ? -line.width / 2.0f
                    : alignment == TEXT_ALIGN_RIGHT ? -line.width
                                                    : 0.0f;
        // An all-space line keeps last_visible before first, so no decoration is drawn.
        int32_t last_visible = line.first - 1;
        for (int32_t k = line.first; k < line.end; k++) {
            LayoutChar& c = chars[k];
            // A line's first character drops its kerning, as in the breaking pass.
            if (k > line.first) pen += c.kerning;
            // Carets are indexed by character, not byte; each records the pen after kerning, and
            // offset gives the byte.
            if (k < caret_capacity) carets[k] = TextCaret{pen, line.baseline, l, c.offset};
            float char_size = size * c.style.size_factor;
            // Characters without bitmaps, such as spaces, still advance the pen.
            if (c.glyph.has_bitmap && char_size > 0.0f) {
                GlyphQuad q{};
                q.rect[0] = pen + c.glyph.box[0] * char_size;
                q.rect[1] = line.baseline + c.glyph.box[1] * char_size;
                q.rect[2] = pen + c.glyph.box[2] * char_size;
                q.rect[3] = line.baseline + c.glyph.box[3] * char_size;
                memcpy(q.uv, c.glyph.uv, sizeof q.uv);
                // Italic and bold are not separate glyphs; the quad carries a slant and dilation
                // for the renderer.
                q.slant = (c.style.bits & STYLE_ITALIC) ? 0.21f : 0.0f;
                q.baseline = line.baseline;
                q.pen_x = pen;
                q.dilation = (c.style.bits & STYLE_BOLD) ? 0.025f : 0.0f;
                memcpy(q.color, c.style.color, sizeof q.color);
                q.color_flags = c.style.color_flags;
                sink.Add(q);
            }
            // Stored for EmitDecorations, which reads the pen span of each run.
            c.start_x = pen;
            c.end_x = pen + width_of(k);
            pen = c.end_x;
            if (c.codepoint != 32) last_visible = k;
        }
        // The slot at line.end, the breaking space or newline, or n at the text's end, gets the
        // pen after the line's last character.
        if (line.end < caret_capacity)
            carets[line.end] = TextCaret{pen, line.baseline, l, line.end < n ? chars[line.end].offset : length};
        if (rich) EmitDecorations(font, fm, chars, line, last_visible, size, &sink);
    }

    float left = alignment == TEXT_ALIGN_CENTER ? -widest / 2.0f : alignment == TEXT_ALIGN_RIGHT ? -widest : 0.0f;
    if (out_min) out_min[0] = left, out_min[1] = -height / 2.0f;
    if (out_max) out_max[0] = left + widest, out_max[1] = height / 2.0f;
    // One caret per character plus one past the end, clipped to the capacity.
    if (out_caret_count) *out_caret_count = caret_capacity < n + 1 ? caret_capacity : n + 1;
    free(memory);
    return sink.count;
}

// Runs the layout on plain text, without tags or quads, only for carets and bounds; returns the
// carets written.
int32_t Font_Carets(App* app, int32_t handle, const char* text, float size, int alignment, float max_width,
                    float line_spacing, TextCaret* carets, int32_t caret_capacity, float* out_min, float* out_max) {
    if (out_min) out_min[0] = out_min[1] = 0.0f;
    if (out_max) out_max[0] = out_max[1] = 0.0f;
    Font* font = Font_Get(app, handle);
    if (!font) return 0;
    int32_t count = 0;
    LayoutRichText(font, text, size, alignment, max_width, line_spacing, 0, nullptr, 0, out_min, out_max, carets,
                   caret_capacity, &count, nullptr);
    return count;
}
