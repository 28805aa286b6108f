#pragma once
// The font record and the module's internal calls, shared by the files of
// render/text/ only.

#include <cstdint>
#include <mutex>
#include <vector>

#include "render/render_lock.h"
#include "render/text/font.h"

struct GPUTexture;
struct FT_LibraryRec_;
struct FT_FaceRec_;

// One step of a glyph outline in font units, y up: a move starts a contour,
// the others draw from the pen to (x, y) through the control points.
enum { OUTLINE_MOVE = 1, OUTLINE_LINE = 2, OUTLINE_QUAD = 3, OUTLINE_CUBIC = 4 };
struct OutlineVertex {
    int32_t type;
    float x, y;
    float cx, cy;    // the quadratic's control point, the cubic's first
    float cx1, cy1;  // the cubic's second control point
};

// A glyph's outline and the box of all its points (control points included),
// in font units: left, bottom, right, top.
struct GlyphOutline {
    std::vector<OutlineVertex> vertices;
    float box[4];
};

// The parsed face: FreeType reads the outlines, the character map and the
// metrics; kerning comes from the font module's own checked reads of 'GPOS'
// (pair adjustments), else of 'kern' through FreeType.
struct FontFace {
    FT_LibraryRec_* library;
    FT_FaceRec_* face;
    const uint8_t* data;
    uint64_t size;
    int32_t units_per_em;
    int32_t glyph_count;
    uint32_t gpos_offset, gpos_length;  // length 0: no usable 'GPOS'
    int32_t has_kern;
};

// A solid bar rasterised once into the atlas; stretched under underlines and
// strikethroughs. Position and thickness are plain em units.
struct DecorationStrip {
    float position;   // top edge relative to the baseline, y up
    float thickness;
    int32_t atlas_x;
    int32_t atlas_y;
    int32_t height;   // pixels, margins included
    int32_t valid;
};

// A glyph pair's kerning in font units, as the font's tables give it.
struct KernPair {
    uint32_t pair;  // first glyph << 16 | second glyph; 0 marks a free slot
    int32_t advance;
};

// Code points below FONT_DIRECT_GLYPHS (ASCII, Latin-1, Latin Extended-A)
// find their glyph row straight by code point; the pairs of the first
// FONT_KERN_ROWS glyph rows keep their kerning in a flat square.
enum { FONT_DIRECT_GLYPHS = 0x180, FONT_KERN_ROWS = 128, FONT_KERN_UNKNOWN = -32768 };

struct Font {
    char path[260];
    int32_t found;
    uint8_t* file_data;
    uint64_t file_size;
    DecorationStrip underline;
    DecorationStrip strikethrough;
    FontFace face;
    float raster_size;
    int32_t pixel_font;
    float native_size;
    float em_scale;
    float font_scale;
    float ascent, descent, line_gap;
    uint8_t* atlas;
    int32_t shelf_x, shelf_y, shelf_height;
    int32_t atlas_full;
    int32_t dirty_first, dirty_end;
    GPUTexture* gpu_texture;
    uint32_t texture;
    GlyphInfo* glyphs;
    int32_t glyph_count;
    int32_t glyph_capacity;
    int32_t* glyph_slots;
    int32_t slot_count;
    // Pairs looked up so far (open addressing, a power of two, at most half
    // full): reading the kerning tables costs more than the rest of a layout.
    KernPair* kern_pairs;
    int32_t kern_capacity;
    int32_t kern_count;
    // 1-based glyph rows by code point, 0 while the glyph is not made: a
    // label's letters skip the hash.
    int32_t direct_rows[FONT_DIRECT_GLYPHS];
    // FONT_KERN_ROWS x FONT_KERN_ROWS kerning values by glyph row, first row
    // major, FONT_KERN_UNKNOWN where not yet looked up; made on the first
    // pair of a font with kerning tables.
    int16_t* row_kerning;
    // Heap-held so the rows of the font table can move when it grows. Held
    // only while glyphs are looked up or made, and over a UI emission's run
    // of labels (Font_HoldForDraw); the only lock ever taken before it is a
    // render list's, and none after it.
    ReentrantRenderLock* lock;
    // Changes with anything a short line reads from the font (its scale),
    // and is new for every font loaded, so that a line kept by a caller is
    // known stale even for a handle reused after Font_FreeAll. Never 0.
    uint64_t generation;
};

// Margin of every glyph bitmap and strip, and the field's steps (the text
// program assumes 16 per pixel).
enum { FONT_SDF_MARGIN = 8, FONT_SDF_ON_EDGE = 128, FONT_SDF_PER_PIXEL = 16 };

// The font of a valid handle, else null.
Font* Font_Get(App* app, int32_t font);

// Font_OutlineScale and Font_DrawFacts of a font at hand.
inline float Font_OutlineScaleOf(const Font* f) {
    if (!f->found) return 0.0f;
    return f->raster_size / f->font_scale * float(FONT_SDF_PER_PIXEL) / 255.0f;
}
inline void Font_FillDrawFacts(const Font* f, FontDrawFacts* out) {
    out->found = f->found;
    out->pixel_font = f->pixel_font;
    out->texture = f->texture;
    out->outline_scale = Font_OutlineScaleOf(f);
    out->generation = f->generation;
}
// A generation no font has had yet.
uint64_t Font_NewGeneration();

// Checks that the font file's first face (of a collection too) is a TrueType
// or OpenType face whose table directory lies inside the file, with the
// fixed-size tables long enough for what is read from them at fixed
// offsets; 1 when it does.
int FontFile_CheckTables(const uint8_t* data, uint64_t size);
// Checks what the glyph outlines hang on in a TrueType-flavoured file: every
// 'loca' entry lies inside 'glyf', and every composite glyph's components
// name real glyphs, inside 'glyf', nested at most FONT_MAX_COMPOSITE_DEPTH
// deep (so a glyph that contains itself is refused). 1 when they do, and for
// a file without 'glyf'; 0 when they do not; -1 when the walk's memory
// cannot be had.
enum { FONT_MAX_COMPOSITE_DEPTH = 16 };
int FontFile_CheckGlyphs(const uint8_t* data, uint64_t size);
// Pair kerning of 'GPOS' in font units, every read checked against the
// table: the first pair-adjustment subtable covering `first` decides.
int32_t FontFile_GposKern(const uint8_t* data, uint64_t size, uint32_t gpos_offset, uint32_t gpos_length,
                          int32_t first, int32_t second);
// Offset and length of a table of the first face; 0 when absent.
int FontFile_FindTable(const uint8_t* data, uint64_t size, const char tag[4], uint32_t* out_offset,
                       uint32_t* out_length);
// Underline and strikethrough from the 'post' and 'OS/2' tables, kept only
// within sane ranges (else the defaults stay).
void FontFile_ReadDecorations(const uint8_t* data, uint64_t size, int units_per_em, DecorationStrip* underline,
                              DecorationStrip* strikethrough);

// Shelf placement of a w x h rectangle in the atlas; 1 and the position when
// placed. Caller holds the lock (or owns the font alone).
int AllocRect(Font* font, int w, int h, int* out_x, int* out_y);
void Font_PlaceStrips(Font* font);
// Looks a codepoint up in the glyph table's hash, creating the glyph when
// absent; null only when memory runs out. Caller holds the font's lock.
const GlyphInfo* Font_FindGlyph_Locked(Font* font, int32_t codepoint);
// The glyph row (0-based) of a codepoint, -1 when its glyph cannot be made:
// the common code points straight from the direct table, the rest through
// Font_FindGlyph_Locked.
inline int32_t Font_GlyphRowOf_Locked(Font* font, int32_t codepoint) {
    if (uint32_t(codepoint) < uint32_t(FONT_DIRECT_GLYPHS))
        if (const int32_t row = font->direct_rows[codepoint]) return row - 1;
    const GlyphInfo* g = Font_FindGlyph_Locked(font, codepoint);
    return g ? int32_t(g - font->glyphs) : -1;
}
// The glyph of a codepoint, null when it cannot be made.
inline const GlyphInfo* Font_GlyphOf_Locked(Font* font, int32_t codepoint) {
    const int32_t row = Font_GlyphRowOf_Locked(font, codepoint);
    return row >= 0 ? &font->glyphs[row] : nullptr;
}
GlyphInfo* CreateGlyph_Locked(Font* font, int32_t codepoint);
// Kerning between two glyphs in font units, from the pair cache or the
// font's tables. Caller holds the font's lock.
int32_t Font_KernAdvance_Locked(Font* font, int32_t first, int32_t second);
// 1 when the font has a kerning table: without one every pair's kerning is 0.
inline int Font_HasKerning(const Font* font) { return font->face.gpos_length || font->face.has_kern; }
// Font_KernAdvance_Locked of the glyphs of two glyph rows (0-based); the
// flat square's known cells inline, the rest looked up and kept.
int32_t Font_LookUpKernRows_Locked(Font* font, int32_t first_row, int32_t second_row);
inline int32_t Font_KernRows_Locked(Font* font, int32_t first_row, int32_t second_row) {
    if (font->row_kerning && first_row < FONT_KERN_ROWS && second_row < FONT_KERN_ROWS) {
        const int16_t cell = font->row_kerning[first_row * FONT_KERN_ROWS + second_row];
        if (cell != FONT_KERN_UNKNOWN) return cell;
    }
    return Font_LookUpKernRows_Locked(font, first_row, second_row);
}

// Opens the file's first face (the data stays the caller's and must outlive
// the face); 0 when the file fails FontFile_CheckTables or
// FontFile_CheckGlyphs, when FreeType refuses it or reads it as anything but
// a TrueType or CFF face, or when it has no Unicode map; -1 when memory runs
// out on the way. A refused face is left zeroed.
int FontFace_Open(FontFace* face, const uint8_t* data, uint64_t size);
void FontFace_Close(FontFace* face);
// Glyph of a codepoint through the face's Unicode map; 0 when it has none.
int32_t FontFace_GlyphIndex(FontFace* face, int32_t codepoint);
// Horizontal advance in font units; 0 for a glyph that cannot be read.
int32_t FontFace_Advance(FontFace* face, int32_t glyph);
// Kerning between two glyphs in font units.
int32_t FontFace_KernAdvance(const FontFace* face, int32_t first, int32_t second);
// The glyph's outline: 1, 0 when it has none or cannot be read, -1 when
// memory ran out while reading it.
int FontFace_Outline(FontFace* face, int32_t glyph, GlyphOutline* out);

// Whole-pixel box of an outline at `scale`, y down: the raster's x0, y0, x1, y1.
void GlyphOutline_PixelBox(const GlyphOutline* outline, float scale, int* x0, int* y0, int* x1, int* y1);
// Signed distance field of a glyph, made from its real outline (lines,
// quadratic and cubic segments, non-zero winding): w x h bytes, texel (0, 0)
// sampled at pixel (x0 + 0.5, y0 + 0.5) of the y-down raster at `scale`;
// 128 on the outline, `per_pixel` per raster pixel, larger inside, clamped.
// Returns 1, 0 when there is nothing to render (no outline, an empty field),
// -1 when memory runs out.
int GlyphSDF_Render(const GlyphOutline* outline, float scale, int x0, int y0, int w, int h, float per_pixel,
                    uint8_t* out);

// Decodes the character at s[0]; a malformed sequence gives one '?'.
int32_t Utf8_Decode(const uint8_t* s, int32_t available, int32_t* out_length);

// The layout core. Every array and out argument may be null.
int32_t LayoutRichText(Font* font, const char* text, float size, int alignment, float max_width,
                       float line_spacing, int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min,
                       float* out_max, TextCaret* carets, int32_t caret_capacity, int32_t* out_caret_count,
                       int* out_glyph_failed);

// The layout cache: created with the first font, dropped by Font_FreeAll.
void LayoutCache_Create(AssetDatabase* db);
void LayoutCache_Free(AssetDatabase* db);
void LayoutCache_ForgetFont(AssetDatabase* db, int32_t font);
