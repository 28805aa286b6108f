// The font module's own reads of a font file: the table directory, checked
// before the parser trusts it, and the underline and strikethrough values.
#include <cstring>

#include "render/text/font_internal.h"

static uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
static uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }

// Offset of the first face's table directory, or -1 when the header does not fit.
static int64_t FaceOffset(const uint8_t* data, uint64_t size) {
    if (size < 12) return -1;
    if (!memcmp(data, "ttcf", 4)) {
        if (size < 16 || U32(data + 8) == 0) return -1;
        return U32(data + 12);
    }
    return 0;
}

// The first face's table records and their count, when they lie inside the file.
static const uint8_t* Directory(const uint8_t* data, uint64_t size, uint32_t* out_tables) {
    int64_t face = FaceOffset(data, size);
    if (face < 0 || uint64_t(face) + 12 > size) return nullptr;
    uint32_t tables = U16(data + face + 4);
    if (uint64_t(face) + 12 + uint64_t(tables) * 16 > size) return nullptr;
    *out_tables = tables;
    return data + face + 12;
}

int FontFile_FindTable(const uint8_t* data, uint64_t size, const char tag[4], uint32_t* out_offset,
                       uint32_t* out_length) {
    uint32_t tables = 0;
    const uint8_t* directory = Directory(data, size, &tables);
    if (!directory) return 0;
    for (uint32_t i = 0; i < tables; i++) {
        const uint8_t* record = directory + 16 * i;
        if (memcmp(record, tag, 4)) continue;
        uint32_t offset = U32(record + 8), length = U32(record + 12);
        if (uint64_t(offset) + length > size) return 0;
        if (out_offset) *out_offset = offset;
        if (out_length) *out_length = length;
        return 1;
    }
    return 0;
}

int FontFile_CheckTables(const uint8_t* data, uint64_t size) {
    uint32_t tables = 0;
    const uint8_t* directory = data ? Directory(data, size, &tables) : nullptr;
    if (!directory) return 0;
    for (uint32_t i = 0; i < tables; i++) {
        const uint8_t* record = directory + 16 * i;
        if (uint64_t(U32(record + 8)) + U32(record + 12) > size) return 0;
    }
    // The parser reads these at fixed offsets without looking at lengths.
    struct MinimumLength {
        const char* tag;
        uint32_t length;
    };
    static const MinimumLength fixed[] = {{"head", 54}, {"hhea", 36}, {"maxp", 6}, {"cmap", 4}};
    for (const MinimumLength& m : fixed) {
        uint32_t offset = 0, length = 0;
        if (FontFile_FindTable(data, size, m.tag, &offset, &length) && length < m.length) return 0;
    }
    uint32_t cmap = 0, cmap_length = 0;
    if (FontFile_FindTable(data, size, "cmap", &cmap, &cmap_length) &&
        4 + 8 * uint64_t(U16(data + cmap + 2)) > cmap_length)
        return 0;
    return 1;
}

void FontFile_ReadDecorations(const uint8_t* data, uint64_t size, int units_per_em, DecorationStrip* underline,
                              DecorationStrip* strikethrough) {
    *underline = DecorationStrip{-0.08f, 0.06f, 0, 0, 0, 0};
    *strikethrough = DecorationStrip{0.31f, 0.06f, 0, 0, 0, 0};
    if (units_per_em <= 0) return;
    float em = 1.0f / float(units_per_em);
    uint32_t offset = 0;
    if (FontFile_FindTable(data, size, "post", &offset, nullptr) && uint64_t(offset) + 12 <= size) {
        float thickness = I16(data + offset + 10) * em, position = I16(data + offset + 8) * em;
        if (thickness > 0.005f && thickness < 0.3f && position > -0.6f && position < 0.1f) {
            underline->thickness = thickness;
            underline->position = position;
        }
    }
    if (FontFile_FindTable(data, size, "OS/2", &offset, nullptr) && uint64_t(offset) + 30 <= size) {
        float thickness = I16(data + offset + 26) * em, position = I16(data + offset + 28) * em;
        if (thickness > 0.005f && thickness < 0.3f && position > 0.05f && position < 1.0f) {
            strikethrough->thickness = thickness;
            strikethrough->position = position;
        }
    }
}
