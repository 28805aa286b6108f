/*
 * Works out where a UI text sits in its node and where its carets fall. TextAnchor measures the
 * string through the font, or skips measuring when only a middle-row anchor is wanted, and passes
 * the size to TextAnchorOfSize, which turns the alignment into a column and row. CaretStops gets
 * caret positions from the font and rescales them for pixel fonts on screen canvases. The rest
 * serves input fields: growing the extras array for caret and selection quads, converting between
 * UTF-8 characters and byte offsets, and building the text a field shows.
 */
#include "ui/text_geometry/text_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/submit/ui_quads.h"

// A zero, negative or NaN font size measures as 1, so the font is never asked for size zero.
static float TextSizeOf(const UIText* text) { return text->font_size > 0 ? text->font_size : 1.0f; }

void TextAnchor(App* app, const UINode* node, const UIText* text, const char* string, float out_anchor[2],
                float out_size[2]) {
    if (!out_size && text->alignment == 4) {
        // A middle-centre label, nearly every one: neither its alignment
        // nor its size needs working out.
        out_anchor[0] = node->width / 2 + node->text_offset[0];
        out_anchor[1] = node->height / 2 + node->text_offset[1];
        return;
    }
    float size = TextSizeOf(text);
    float wrap = text->wrap ? node->width : 0.0f;
    TextSize measured = {0, 0};
    int32_t row = text->alignment / 3;
    if (!out_size && row == 1) {
        // Laying a text out costs more than the rest of its drawing.
    } else if (string && string[0]) {
        measured = Font_MeasureEx(app, text->font, string, size, wrap, text->line_spacing, text->rich_text);
    } else {
        // An empty string keeps width 0 but takes one line's height from ascent minus descent, so
        // an empty field anchors like a one-line text; failed metrics leave the height 0.
        float ascent = 0, descent = 0;
        if (Font_Metrics(app, text->font, size, text->line_spacing, &ascent, &descent, nullptr))
            measured.height = ascent - descent;
    }
    TextAnchorOfSize(node, text, measured, out_anchor);
    if (out_size) {
        out_size[0] = measured.width;
        out_size[1] = measured.height;
    }
}

void TextAnchorOfSize(const UINode* node, const UIText* text, TextSize measured, float out_anchor[2]) {
    // The double modulo keeps the column in 0..2 for negative alignments: -1 gives (-1 + 3) % 3 =
    // 2. Integer division makes row 0 for -2..2, so those count as the top row.
    int32_t column = ((text->alignment % 3) + 3) % 3;
    int32_t row = text->alignment / 3;
    out_anchor[0] = column == 0 ? 0.0f : column == 1 ? node->width / 2 : node->width;
    // Y grows upward and the anchor is the block's vertical centre: node height 100, text height
    // 20 gives 90 for the top row, 50 for the middle and 10 for the bottom; rows 3 and above count
    // as the bottom.
    out_anchor[1] = row <= 0 ? node->height - measured.height / 2 : row == 1 ? node->height / 2 : measured.height / 2;
    out_anchor[0] += node->text_offset[0];
    out_anchor[1] += node->text_offset[1];
}

int32_t CaretStops(App* app, const UINode* node, int root_space, const UIText* text, const char* string,
                   TextCaret* stops, int32_t capacity, float* out_ascent, float* out_descent, float* out_scale) {
    float size = TextSizeOf(text);
    float ascent = 0, descent = 0;
    Font_Metrics(app, text->font, size, text->line_spacing, &ascent, &descent, nullptr);
    int32_t column = ((text->alignment % 3) + 3) % 3;
    float wrap = text->wrap ? node->width : 0.0f;
    if (capacity > UI_MAX_CARET_STOPS) capacity = UI_MAX_CARET_STOPS;
    int32_t count = capacity > 0 ? Font_Carets(app, text->font, string ? string : "", size, column, wrap,
                                               text->line_spacing, stops, capacity, nullptr, nullptr)
                                 : 0;
    // No stops from the font, as with an empty string or a failed layout, gives one stop at x 0
    // and y -(ascent + descent) / 2; with capacity 0 nothing is written and 0 is returned.
    if (count <= 0 && capacity > 0) {
        stops[0] = {0.0f, -(ascent + descent) / 2, 0, 0};
        count = 1;
    }
    float scale = 1.0f;
    if (root_space == UI_SPACE_SCREEN) {
        // The length of the node's x axis is the screen pixels per canvas unit; a zero, NaN or
        // infinite scale falls back to 1.
        float pixels = std::hypot(node->x_axis[0], node->x_axis[1]);
        scale = Font_PixelBlockScale(app, text->font, size, pixels, nullptr);
        if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0f;
    }
    if (scale != 1.0f) {
        for (int32_t i = 0; i < count; i++) {
            stops[i].x *= scale;
            stops[i].y *= scale;
        }
    }
    // Ascent and descent get the same scale as the stops, so caret heights match their positions.
    if (out_ascent) *out_ascent = ascent * scale;
    if (out_descent) *out_descent = descent * scale;
    if (out_scale) *out_scale = scale;
    return count;
}

void AddExtra(UIState* ui, float x, float y, float width, float height, const float color[4]) {
    // The negated tests also reject NaN sizes.
    if (!ui || !(width > 0) || !(height > 0)) return;
    if (ui->extra_count >= ui->extra_capacity) {
        int64_t capacity = ui->extra_capacity > 0 ? int64_t(ui->extra_capacity) * 2 : 64;
        // Capacity doubles from 64 in 64 bits so an overflow past INT32_MAX is caught; a failed
        // realloc keeps the old array and count.
        if (capacity > INT32_MAX) return;
        UIQuad* grown = static_cast<UIQuad*>(std::realloc(ui->extras, size_t(capacity) * sizeof(UIQuad)));
        if (!grown) return;
        ui->extras = grown;
        ui->extra_capacity = int32_t(capacity);
    }
    UIQuad* q = &ui->extras[ui->extra_count++];
    // Zeroing first leaves every other field 0, so edge A runs only along x and edge B only along
    // y, giving an axis-aligned rectangle.
    std::memset(q, 0, sizeof *q);
    q->f[UIQUAD_ORIGIN] = x;
    q->f[UIQUAD_ORIGIN + 1] = y;
    q->f[UIQUAD_EDGE_A] = width;
    q->f[UIQUAD_EDGE_B + 1] = height;
    std::memcpy(q->f + UIQUAD_COLOR, color, 4 * sizeof(float));
}

int32_t CharactersBefore(const char* text, int32_t byte_index) {
    int32_t count = 0;
    for (int32_t i = 0; i < byte_index && i < UI_TEXT_BYTES && text[i]; i++)
        if ((uint8_t(text[i]) & 0xC0) != 0x80) count++;
    return count;
}

int32_t ByteOfCharacter(const char* text, int32_t character) {
    int32_t i = 0, seen = 0;
    for (; i < UI_TEXT_BYTES - 1 && text[i]; i++) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            // The lead byte of the wanted character is returned: in "aéb", character 2 is at byte
            // 3.
            if (seen == character) return i;
            seen++;
        }
    }
    // A character past the end gives the index where the scan stopped, the terminator or
    // UI_TEXT_BYTES - 1.
    return i;
}

static void MaskedText(const char* text, char* out, size_t size) {
    size_t stars = 0;
    for (const char* p = text; p < text + UI_TEXT_BYTES && *p && stars + 1 < size; p++)
        if ((uint8_t(*p) & 0xC0) != 0x80) out[stars++] = '*';
    out[stars] = 0;
}

void InputFieldDisplayText(const InputField* field, const UIText* source, UIText* out) {
    std::memcpy(out, source, sizeof *out);
    out->rich_text = 0;
    if (field->line_type == 0) out->wrap = 0;
    // Only content types 6 and 7 are masked.
    if (field->content_type == 6 || field->content_type == 7)
        MaskedText(field->text, out->text, sizeof out->text);
    else
        std::memcpy(out->text, field->text, sizeof out->text);
    // The copied field text may fill the whole buffer, so its last byte is forced to a terminator.
    out->text[sizeof out->text - 1] = 0;
}
