// A font file as the font module opens it: the table-directory and glyph
// structure checks, then, for a file they pass, FreeType's face, and for
// every glyph its advance, outline, pixel box, distance field and kerning
// against its neighbour, and every entry of the character map; then the
// decoration values.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/text/font_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* bytes = file.empty() ? nullptr : file.data();
    if (!bytes) return 0;
    uint32_t offset = 0, length = 0;
    for (const char* tag : {"head", "hhea", "post", "OS/2", "cmap", "loca", "glyf", "GPOS"})
        FontFile_FindTable(bytes, size, tag, &offset, &length);
    DecorationStrip underline, strikethrough;
    FontFile_ReadDecorations(bytes, size, 2048, &underline, &strikethrough);
    FontFile_ReadDecorations(bytes, size, 1, &underline, &strikethrough);

    FontFace face;
    if (FontFace_Open(&face, bytes, size) <= 0) return 0;
    const float scale = 12.0f / float(face.units_per_em);
    GlyphOutline outline;
    std::vector<uint8_t> field;
    for (int32_t glyph = 0; glyph < face.glyph_count; glyph++) {
        FontFace_Advance(&face, glyph);
        FontFace_KernAdvance(&face, glyph, (glyph + 1) % face.glyph_count);
        FontFace_KernAdvance(&face, glyph, glyph);
        if (FontFace_Outline(&face, glyph, &outline) <= 0) continue;
        int x0, y0, x1, y1;
        GlyphOutline_PixelBox(&outline, scale, &x0, &y0, &x1, &y1);
        // Fields of glyphs the atlas would refuse are not made.
        if (x0 >= x1 || y0 >= y1 || x1 - x0 > 256 || y1 - y0 > 256) continue;
        const int w = x1 - x0 + 2 * FONT_SDF_MARGIN, h = y1 - y0 + 2 * FONT_SDF_MARGIN;
        field.resize(size_t(w) * size_t(h));
        GlyphSDF_Render(&outline, scale, x0 - FONT_SDF_MARGIN, y0 - FONT_SDF_MARGIN, w, h, FONT_SDF_PER_PIXEL,
                        field.data());
    }
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face.face, &glyph); glyph != 0; code = FT_Get_Next_Char(face.face, code, &glyph))
        FontFace_GlyphIndex(&face, int32_t(code & 0x7FFFFFFF));
    for (int32_t code : {-1, 0, 0x41, 0x11F, 0x130, 0xFFFF, 0x10FFFF, 0x7FFFFFFF}) FontFace_GlyphIndex(&face, code);
    FontFace_Close(&face);
    return 0;
}
