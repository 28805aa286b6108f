// The font module's own reads of a font file: the table-directory check and
// the decoration values. Files the check accepts go no further here: glyph
// outlines are the parser's, and fonts come only from the game's data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/text/font_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* bytes = file.empty() ? nullptr : file.data();
    if (!bytes) return 0;
    FontFile_CheckTables(bytes, size);
    uint32_t offset = 0, length = 0;
    for (const char* tag : {"head", "hhea", "post", "OS/2", "cmap"}) FontFile_FindTable(bytes, size, tag, &offset, &length);
    DecorationStrip underline, strikethrough;
    FontFile_ReadDecorations(bytes, size, 2048, &underline, &strikethrough);
    FontFile_ReadDecorations(bytes, size, 1, &underline, &strikethrough);
    return 0;
}
