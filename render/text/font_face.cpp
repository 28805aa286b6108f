// The parsed font face over FreeType: opening a file's first face after the
// module's own structure checks, the character map, advances, kerning and
// glyph outlines in font units. FreeType reads every offset against its
// stream, so a damaged glyph fails alone instead of reading outside the file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H

#include <cmath>
#include <cstring>
#include <new>

#include "render/text/font_internal.h"

int FontFace_Open(FontFace* face, const uint8_t* data, uint64_t size) {
    *face = FontFace{};
    // The upper bound keeps the FT_Long cast below from overflowing where long is 32 bits; an
    // empty or null buffer is refused before any read.
    if (!data || size == 0 || size > uint64_t(0x7FFFFFFF)) return 0;
    // The module's own structure checks run before FreeType ever sees the data, so a file whose
    // directory or glyph nesting is damaged is refused here.
    if (!FontFile_CheckTables(data, size)) return 0;
    // FontFile_CheckGlyphs gives -1 when its walk's memory cannot be had and 0 for a bad
    // structure; returning its value as is keeps that difference for the caller.
    if (const int glyphs = FontFile_CheckGlyphs(data, size); glyphs <= 0) return glyphs;
    // Each face owns its own FreeType library, which FontFace_Close releases with the face.
    if (FT_Error error = FT_Init_FreeType(&face->library)) {
        face->library = nullptr;
        return error == FT_Err_Out_Of_Memory ? -1 : 0;
    }
    // FreeType reads the caller's buffer in place, so the data must outlive the face; on failure
    // Close frees the library made just above.
    if (FT_Error error = FT_New_Memory_Face(face->library, data, FT_Long(size), 0, &face->face)) {
        FontFace_Close(face);
        return error == FT_Err_Out_Of_Memory ? -1 : 0;
    }
    // A face without outlines, with a zero em or with no glyphs cannot be scaled into the atlas.
    if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0 || face->face->num_glyphs <= 0) {
        FontFace_Close(face);
        return 0;
    }
    const char* format = FT_Get_Font_Format(face->face);
    // strcmp is nonzero for a mismatch, so any format but these two names is refused.
    if (!format || (strcmp(format, "TrueType") && strcmp(format, "CFF"))) {
        FontFace_Close(face);
        return 0;
    }
    // FreeType picks a Unicode map when the font has one; without one no
    // codepoint can be found.
    if (!face->face->charmap || face->face->charmap->encoding != FT_ENCODING_UNICODE) {
        FontFace_Close(face);
        return 0;
    }
    face->data = data;
    face->size = size;
    face->units_per_em = face->face->units_per_EM;
    face->glyph_count = int32_t(face->face->num_glyphs);
    uint32_t offset = 0, length = 0;
    // Ten bytes cover every header field FontFile_GposKern reads, the last being the lookup-list
    // offset at byte 8; a shorter or absent table leaves gpos_length 0, and FontFace_KernAdvance
    // then falls back to 'kern'.
    if (FontFile_FindTable(data, size, "GPOS", &offset, &length) && length >= 10) {
        face->gpos_offset = offset;
        face->gpos_length = length;
    }
    face->has_kern = FT_HAS_KERNING(face->face) ? 1 : 0;
    return 1;
}

// Works on a zeroed or half-opened face, since each handle is checked; resetting it afterwards
// makes a second close do nothing.
void FontFace_Close(FontFace* face) {
    if (face->face) FT_Done_Face(face->face);
    if (face->library) FT_Done_FreeType(face->library);
    *face = FontFace{};
}

int32_t FontFace_GlyphIndex(FontFace* face, int32_t codepoint) {
    if (!face->face || codepoint < 0) return 0;
    FT_UInt glyph = FT_Get_Char_Index(face->face, FT_ULong(codepoint));
    // An index at or past glyph_count becomes 0, the missing glyph, so every later read by glyph
    // stays in range.
    return glyph < FT_UInt(face->glyph_count) ? int32_t(glyph) : 0;
}

int32_t FontFace_Advance(FontFace* face, int32_t glyph) {
    if (!face->face || glyph < 0 || glyph >= face->glyph_count) return 0;
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE keeps the advance in font units; any error gives 0 rather than a partial
    // value.
    if (FT_Get_Advance(face->face, FT_UInt(glyph), FT_LOAD_NO_SCALE, &advance)) return 0;
    return int32_t(advance);
}

int32_t FontFace_KernAdvance(const FontFace* face, int32_t first, int32_t second) {
    if (!face->face || first < 0 || second < 0 || first >= face->glyph_count || second >= face->glyph_count) return 0;
    // A usable 'GPOS' decides alone: when it has no pair for these glyphs the result is 0 and
    // 'kern' is not consulted.
    if (face->gpos_length)
        return FontFile_GposKern(face->data, face->size, face->gpos_offset, face->gpos_length, first, second);
    if (!face->has_kern) return 0;
    FT_Vector kern{0, 0};
    if (FT_Get_Kerning(face->face, FT_UInt(first), FT_UInt(second), FT_KERNING_UNSCALED, &kern)) return 0;
    return int32_t(kern.x);
}

namespace {

// Carries the output and whether the walk stopped for memory, so FontFace_Outline can tell -1 from
// 0.
struct Decomposer {
    GlyphOutline* out;
    bool out_of_memory;
};

// Called from inside FreeType: nothing may be thrown through it. A step that
// cannot be stored stops the walk (any nonzero result does).
int Put(void* user, int32_t type, const FT_Vector* to, const FT_Vector* c1, const FT_Vector* c2) {
    Decomposer* d = static_cast<Decomposer*>(user);
    OutlineVertex v{type, float(to->x), float(to->y), 0, 0, 0, 0};
    if (c1) v.cx = float(c1->x), v.cy = float(c1->y);
    if (c2) v.cx1 = float(c2->x), v.cy1 = float(c2->y);
    // No exception may unwind through FreeType's C code, so bad_alloc is caught here and turned
    // into a nonzero result that stops FT_Outline_Decompose.
    try {
        d->out->vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        d->out_of_memory = true;
        return 1;
    }
    return 0;
}

int MoveTo(const FT_Vector* to, void* user) { return Put(user, OUTLINE_MOVE, to, nullptr, nullptr); }
int LineTo(const FT_Vector* to, void* user) { return Put(user, OUTLINE_LINE, to, nullptr, nullptr); }
// FreeType passes the control point before the end point; Put takes the end point first.
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) { return Put(user, OUTLINE_QUAD, to, c, nullptr); }
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    return Put(user, OUTLINE_CUBIC, to, c1, c2);
}

}  // namespace

int FontFace_Outline(FontFace* face, int32_t glyph, GlyphOutline* out) {
    out->vertices.clear();
    memset(out->box, 0, sizeof out->box);
    if (!face->face || glyph < 0 || glyph >= face->glyph_count) return 0;
    // NO_SCALE keeps coordinates in font units; NO_BITMAP stops an embedded bitmap being loaded in
    // place of the outline.
    if (FT_Error error = FT_Load_Glyph(face->face, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP))
        return error == FT_Err_Out_Of_Memory ? -1 : 0;
    FT_GlyphSlot slot = face->face->glyph;
    // A glyph without points, such as a space, has no outline and gives 0.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return 0;
    // Shift and delta are 0, so points reach Put exactly as stored, in font units.
    static const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    Decomposer d{out, false};
    if (FT_Outline_Decompose(&slot->outline, &funcs, &d)) {
        // A partial outline is dropped so that a failed walk never leaves half a glyph behind.
        out->vertices.clear();
        return d.out_of_memory ? -1 : 0;
    }
    FT_BBox box;
    // The control box includes off-curve control points, which is the box GlyphOutline documents.
    FT_Outline_Get_CBox(&slot->outline, &box);
    out->box[0] = float(box.xMin);
    out->box[1] = float(box.yMin);
    out->box[2] = float(box.xMax);
    out->box[3] = float(box.yMax);
    return out->vertices.empty() ? 0 : 1;
}

// Far beyond any atlas, yet well inside int: such a box is refused by size.
static int PixelEdge(float v) { return int(std::fmax(std::fmin(v, 1.0e6f), -1.0e6f)); }

// Negating y turns the y-up font box into the y-down raster, and floor and ceil widen it to whole
// pixels: with a left of 30, right 610, bottom -200, top 700 and scale 0.05, x0 = 1, x1 = 31, y0 =
// -35 and y1 = 10.
void GlyphOutline_PixelBox(const GlyphOutline* outline, float scale, int* x0, int* y0, int* x1, int* y1) {
    *x0 = PixelEdge(std::floor(outline->box[0] * scale));
    *y0 = PixelEdge(std::floor(-outline->box[3] * scale));
    *x1 = PixelEdge(std::ceil(outline->box[2] * scale));
    *y1 = PixelEdge(std::ceil(-outline->box[1] * scale));
}
