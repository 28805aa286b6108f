#pragma once
// Fonts, their glyph atlases and rich-text layout: what the text renderers,
// the UI, the game's table and the scene loader call.
//
// A font is a 1-based handle into the asset database's font table. Every font
// owns one 2048 x 2048 single-channel atlas of signed-distance-field glyphs
// (128 on the outline, 16 per raster pixel, larger inside), rasterised on
// first use at the font's one raster size, so one atlas serves every text
// size, the outline and bold dilation. The atlas's GPU texture is an asset
// texture id (Font_Texture; Texture_GPU gives the GPU object); Font_FlushAll
// brings it up to date before anything samples it.
//
// Layout output: x to the right, y up, in the units of the text size; x 0 is
// the alignment anchor of every line and y 0 the middle of the text block.
// Everything here may be called from any thread except Font_Load and
// Font_FreeAll (registration and release happen on the main thread).

#include <cstdint>

struct App;
struct AssetDatabase;
struct RenderListHold;

constexpr int FONT_ATLAS_SIZE = 2048;
constexpr int FONT_LAYOUT_CACHE_MAX_TEXT = 1024;  // longer texts are laid out every time
constexpr int FONT_SHORT_LINE_BYTES = 64;         // longest text of Font_LayoutShortLine

// Text alignment of a layout: any other value is left.
enum { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER = 1, TEXT_ALIGN_RIGHT = 2 };

// One glyph of a font's glyph cache. Box and advance are em units times the
// font scale (multiply by a text size to get output units); the box includes
// the bitmap's 8-pixel margin. A glyph without bitmap has box and uv all 0.
struct GlyphInfo {
    int32_t codepoint;
    int32_t glyph_index;  // 0 is the font's missing glyph, drawn like any other
    int32_t has_bitmap;
    float box[4];         // left, bottom, right, top; y up; relative to the pen point
    float uv[4];          // u min, v min, u max, v max in the atlas (v downwards)
    float advance;
};

// Colour flags of a GlyphQuad: a component whose bit is clear comes from the
// colour of the draw call.
enum { GLYPH_COLOR_RGB = 1, GLYPH_COLOR_ALPHA = 2 };

// One laid-out glyph, or one piece of an underline or strikethrough.
struct GlyphQuad {
    float rect[4];        // left, bottom, right, top in output units
    float uv[4];          // u min, v min, u max, v max in the font atlas (v downwards)
    float slant;          // 0.21 italic: x grows by slant * (y - baseline) when drawn
    float baseline;       // y of the line's baseline
    float pen_x;          // the glyph's pen point; a decoration's run start
    float dilation;       // 0.025 bold, in em of the text (Font_OutlineScale turns it into field units)
    float color[4];       // from colour and alpha tags
    uint8_t color_flags;  // GLYPH_COLOR_RGB, GLYPH_COLOR_ALPHA
};

// A caret position: before the character at byte_offset, on the baseline.
struct TextCaret {
    float x;
    float y;
    int32_t line;
    int32_t byte_offset;
};

// Width of the widest line and height of the text block.
struct TextSize {
    float width;
    float height;
};

// Registering and releasing. Font_Load takes an asset path inside "Assets";
// the same path gives the same handle, also for a font whose file could not
// be read (registered with found 0, never retried). 0 on failure.
int32_t Font_Load(App* app, const char* path);
void Font_FreeAll(AssetDatabase* db);

// Accessors and setters; each returns its failure value for a bad handle.
const char* Font_Path(App* app, int32_t font);               // null
int Font_Found(App* app, int32_t font);                      // 0
uint32_t Font_Texture(App* app, int32_t font);               // 0; the atlas's asset texture id
float Font_Scale(App* app, int32_t font);                    // 1
void Font_SetScale(App* app, int32_t font, float scale);     // 0.25..4; drops the font's cached layouts
int Font_IsPixelFont(App* app, int32_t font);                // 0
void Font_SetPixelFont(App* app, int32_t font, int pixel_font);
float Font_NativeSize(App* app, int32_t font);               // 0
void Font_SetNativeSize(App* app, int32_t font, float size); // 0 or 4..512, else ignored
// Factor that makes a pixel font's rendered em size whole pixels; 1 when no
// snapping applies. *out_snapped (may be null) is 1 when snapping applies.
float Font_PixelBlockScale(App* app, int32_t font, float text_size, float pixels_per_unit, int* out_snapped);
// Turns a width in em of the text (outline, dilation) into distance-field
// units (texel / 255); 0 for a font that was not found.
float Font_OutlineScale(App* app, int32_t font);
// Ascent, descent (negative) and line height at a text size; 1, or 0 for a
// font that was not found (outputs untouched). Each output may be null.
int Font_Metrics(App* app, int32_t font, float size, float line_spacing, float* out_ascent, float* out_descent,
                 float* out_line_height);

// Uploads every font's changed atlas rows to its GPU texture (main thread;
// nothing without a GPU device).
void Font_FlushAll(App* app);

// Layout through the shared layout cache. Returns the full number of quads
// the text needs; copies at most quad_capacity of them into quads (may be
// null) and writes the bounds (left, bottom) and (right, top) into out_min
// and out_max when given. max_width <= 0: no wrapping; line_spacing <= 0: 1;
// rich != 0 reads the rich-text tags.
int32_t Font_Layout(App* app, int32_t font, const char* text, float size, int alignment, float max_width,
                    float line_spacing, int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min,
                    float* out_max);
// A short plain line laid out straight from the font's glyphs, without the
// layout cache: at most FONT_SHORT_LINE_BYTES bytes, no line break, no tag
// when rich, no space to wrap at when max_width > 0. A label's few glyphs
// are at hand while its cached layout, one among thousands, rarely is. The
// result matches Font_Layout's to the bit; -1 for any other text (lay it out
// with Font_Layout).
int32_t Font_LayoutShortLine(App* app, int32_t font, const char* text, float size, int alignment, float max_width,
                             int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min, float* out_max);
// A short plain line as its font gives it, read under one hold of the
// font's lock by Font_ReadShortLine: everything placing its glyphs takes,
// so that a caller can write them straight into its own rows.
struct ShortLineGlyph {
    float box[4];  // the glyph's; times the size when placed
    float uv[4];
    float kerning;  // before the character, in output units
    float width;    // its advance, in output units
    int32_t has_bitmap;
};
struct ShortLine {
    int32_t characters;
    int32_t quads;  // characters with a bitmap: Font_LayoutShortLine's count
    int32_t alignment;
    float size;
    float width;  // the drawn width: up to the last character that is not a space
    float height;
    float baseline;
    int32_t complete;  // 0: a glyph could not be made and may be on another read
    ShortLineGlyph glyphs[FONT_SHORT_LINE_BYTES];
};
struct FontDrawFacts;
// 1 and the line when the text is one Font_LayoutShortLine lays out, else 0.
// Facts (may be null) are filled as Font_DrawFacts fills them, either way.
int Font_ReadShortLine(App* app, int32_t font, const char* text, float size, int alignment, float max_width, int rich,
                       ShortLine* out, FontDrawFacts* facts);
// Calls place(glyph, pen, rect) for each character with a bitmap, in order:
// its pen point and its left, bottom, right and top in output units, the
// sums Font_LayoutShortLine's quads hold.
template <class Place>
inline void ShortLine_Place(const ShortLine* line, Place place) {
    const float size = line->size, baseline = line->baseline, width = line->width;
    float pen = line->alignment == TEXT_ALIGN_CENTER ? -width / 2.0f
                : line->alignment == TEXT_ALIGN_RIGHT ? -width
                                                       : 0.0f;
    for (int32_t k = 0; k < line->characters; k++) {
        const ShortLineGlyph& g = line->glyphs[k];
        if (k > 0) pen += g.kerning;
        if (g.has_bitmap) {
            const float rect[4] = {pen + g.box[0] * size, baseline + g.box[1] * size, pen + g.box[2] * size,
                                   baseline + g.box[3] * size};
            place(g, pen, rect);
        }
        pen = pen + g.width;
    }
}
// The line's bounds, Font_LayoutShortLine's.
void ShortLine_Bounds(const ShortLine* line, float out_min[2], float out_max[2]);
// Its width and height as Font_MeasureEx gives them, whatever its alignment.
void ShortLine_Measure(const ShortLine* line, float out_size[2]);

// What drawing a text takes from its font, with one look at it.
struct FontDrawFacts {
    int32_t found;
    int32_t pixel_font;
    uint32_t texture;     // Font_Texture
    float outline_scale;  // Font_OutlineScale
    uint64_t generation;  // changes whenever a short line of the font could read differently
};
// 0 for a bad handle (facts zeroed).
int Font_DrawFacts(App* app, int32_t font, FontDrawFacts* out);
// Font_DrawFacts, and with a hold keeps the font's lock over the caller's
// run of adds under one hold of a render list's lock (another font's kept
// lock is let go first), so that the run's texts read their glyphs without
// taking it each time. Let go with the list's lock.
int Font_HoldForDraw(App* app, int32_t font, RenderListHold* hold, FontDrawFacts* out);

// Measuring goes through the short line first, then the cache.
TextSize Font_MeasureEx(App* app, int32_t font, const char* text, float size, float max_width, float line_spacing,
                        int rich);
TextSize Font_Measure(App* app, int32_t font, const char* text, float size, float max_width, float line_spacing);
// Caret positions of a plain (untagged, uncached) layout; returns the number
// written: min(caret_capacity, characters + 1).
int32_t Font_Carets(App* app, int32_t font, const char* text, float size, int alignment, float max_width,
                    float line_spacing, TextCaret* carets, int32_t caret_capacity, float* out_min, float* out_max);

// "#" and 3, 4, 6 or 8 hex digits into r, g, b, a in 0..1; 1 on success.
int ParseHexColor(const char* value, int length, float out_color[4]);

// The CPU copy of a font's atlas (FONT_ATLAS_SIZE rows of FONT_ATLAS_SIZE
// bytes), for tools and tests; null for a bad handle.
const uint8_t* Font_AtlasPixels(App* app, int32_t font);
