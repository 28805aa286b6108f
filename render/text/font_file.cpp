// The font module's own reads of a font file, each checked against its table:
// the table directory and the glyph structure (checked before FreeType sees
// the file), pair kerning and the underline and strikethrough values.
#include <cstdlib>
#include <cstring>

#include "render/text/font_internal.h"

// Font tables are stored big-endian, so every multi-byte field goes through these readers.
static uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
static uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }

// A TrueType or OpenType face's version tag: the outline formats the font
// module reads (FreeType's other formats are never handed to it).
static bool FaceTag(const uint8_t* p) {
    return !memcmp(p, "\0\1\0\0", 4) || !memcmp(p, "OTTO", 4) || !memcmp(p, "true", 4) || !memcmp(p, "1\0\0\0", 4);
}

// Offset of the first face's table directory, or -1 when the header does not
// fit or names no TrueType or OpenType face.
static int64_t FaceOffset(const uint8_t* data, uint64_t size) {
    // Twelve bytes hold the single-face header: the version tag, then the table count at byte 4.
    if (size < 12) return -1;
    if (!memcmp(data, "ttcf", 4)) {
        // A collection keeps its face count at byte 8 and its first face's offset at byte 12; a
        // collection with no faces is refused, and only the first face is ever read.
        if (size < 16 || U32(data + 8) == 0) return -1;
        uint32_t face = U32(data + 12);
        // The extra 4 bytes make sure the face's version tag can be read before FaceTag compares
        // it.
        if (uint64_t(face) + 4 > size || !FaceTag(data + face)) return -1;
        return face;
    }
    return FaceTag(data) ? 0 : -1;
}

// The first face's table records and their count, when they lie inside the file.
static const uint8_t* Directory(const uint8_t* data, uint64_t size, uint32_t* out_tables) {
    int64_t face = FaceOffset(data, size);
    if (face < 0 || uint64_t(face) + 12 > size) return nullptr;
    uint32_t tables = U16(data + face + 4);
    // Each table record is 16 bytes: tag, checksum, offset, length. Summing in 64 bits keeps a
    // huge table count from wrapping past the check.
    if (uint64_t(face) + 12 + uint64_t(tables) * 16 > size) return nullptr;
    *out_tables = tables;
    return data + face + 12;
}

// Scans records in order and takes the first matching tag; if that record runs past the file the
// result is 0, and a later record with the same tag is not tried.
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

// Checks every record, even for tables the module never reads, so no table FreeType later reaches
// lies outside the buffer.
int FontFile_CheckTables(const uint8_t* data, uint64_t size) {
    uint32_t tables = 0;
    const uint8_t* directory = data ? Directory(data, size, &tables) : nullptr;
    if (!directory) return 0;
    for (uint32_t i = 0; i < tables; i++) {
        const uint8_t* record = directory + 16 * i;
        if (uint64_t(U32(record + 8)) + U32(record + 12) > size) return 0;
    }
    // These are read at fixed offsets.
    struct MinimumLength {
        const char* tag;
        uint32_t length;
    };
    // Minimum lengths for fields read at fixed offsets: head's 54 covers the loca format at byte
    // 50 and maxp's 6 covers the glyph count at byte 4. An absent table passes here.
    static const MinimumLength fixed[] = {{"head", 54}, {"hhea", 36}, {"maxp", 6}, {"cmap", 4}};
    for (const MinimumLength& m : fixed) {
        uint32_t offset = 0, length = 0;
        if (FontFile_FindTable(data, size, m.tag, &offset, &length) && length < m.length) return 0;
    }
    uint32_t cmap = 0, cmap_length = 0;
    // The cmap header is 4 bytes, with its subtable count at byte 2, followed by 8-byte encoding
    // records; 3 subtables need at least 28 bytes.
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
    // Multiplying by the reciprocal turns font units into em: with 2048 units, a thickness of 100
    // is about 0.049 em.
    float em = 1.0f / float(units_per_em);
    uint32_t offset = 0;
    // In 'post', underlinePosition sits at byte 8 and underlineThickness at byte 10; the 12-byte
    // check covers both, measured against the file rather than the table.
    if (FontFile_FindTable(data, size, "post", &offset, nullptr) && uint64_t(offset) + 12 <= size) {
        float thickness = I16(data + offset + 10) * em, position = I16(data + offset + 8) * em;
        // Out-of-range values keep the defaults: with 2048 units, a position of -150 (about
        // -0.073) and thickness 100 pass, while a position above 0.1 em does not.
        if (thickness > 0.005f && thickness < 0.3f && position > -0.6f && position < 0.1f) {
            underline->thickness = thickness;
            underline->position = position;
        }
    }
    // In 'OS/2', yStrikeoutSize sits at byte 26 and yStrikeoutPosition at byte 28.
    if (FontFile_FindTable(data, size, "OS/2", &offset, nullptr) && uint64_t(offset) + 30 <= size) {
        float thickness = I16(data + offset + 26) * em, position = I16(data + offset + 28) * em;
        // Unlike the underline, the strikethrough must sit above the baseline, between 0.05 and 1
        // em.
        if (thickness > 0.005f && thickness < 0.3f && position > 0.05f && position < 1.0f) {
            strikethrough->thickness = thickness;
            strikethrough->position = position;
        }
    }
}

// A bounded view of one table: every read outside it gives 0 and marks the
// view bad, so a damaged offset ends a lookup rather than reading elsewhere.
namespace {

// The bad flag stays set once any read falls outside; callers test it after a batch of reads
// rather than after each one.
struct TableView {
    const uint8_t* data;
    uint32_t length;
    bool bad;
    uint32_t U16At(uint64_t at) {
        // The comma expression sets bad and then returns 0.
        if (at + 2 > length) return bad = true, 0;
        return U16(data + at);
    }
    int32_t I16At(uint64_t at) { return int16_t(U16At(at)); }
    uint32_t U32At(uint64_t at) {
        if (at + 4 > length) return bad = true, 0;
        return U32(data + at);
    }
};

// The glyph's byte range in 'glyf' from 'loca'; 0 when it lies outside.
bool GlyphRange(TableView& loca, int long_offsets, uint32_t glyf_length, uint32_t glyph, uint32_t* start,
                uint32_t* end) {
    // Short 'loca' entries store half the offset, so they are doubled. A glyph's range runs from
    // its own entry to the next: short entries of 10 and 25 give bytes 20 to 50.
    uint64_t a = long_offsets ? loca.U32At(4 * uint64_t(glyph)) : 2 * uint64_t(loca.U16At(2 * uint64_t(glyph)));
    uint64_t b = long_offsets ? loca.U32At(4 * uint64_t(glyph) + 4) : 2 * uint64_t(loca.U16At(2 * uint64_t(glyph) + 2));
    // Equal ends are allowed: they mark an empty glyph with no outline.
    if (loca.bad || a > b || b > glyf_length) return false;
    *start = uint32_t(a);
    *end = uint32_t(b);
    return true;
}

// Only the bits that change a component record's length, plus the flag that says another component
// follows.
enum : uint16_t {
    COMPONENT_WORD_ARGS = 0x0001,
    COMPONENT_SCALE = 0x0008,
    COMPONENT_MORE = 0x0020,
    COMPONENT_XY_SCALE = 0x0040,
    COMPONENT_TWO_BY_TWO = 0x0080,
};

struct GlyphWalk {
    TableView loca, glyf;
    int long_offsets;
    uint32_t glyph_count;
    uint8_t* state;  // per glyph: 0 unseen, 1 being walked, 2 checked
};

// Checks one glyph and, for a composite, its components to the depth cap.
bool CheckGlyph(GlyphWalk& w, uint32_t glyph, int depth) {
    // The depth check stops runaway nesting even where no cycle exists.
    if (glyph >= w.glyph_count || depth > FONT_MAX_COMPOSITE_DEPTH) return false;
    if (w.state[glyph] == 2) return true;
    // A glyph still marked 1 is being walked further up the stack, so reaching it again means it
    // contains itself.
    if (w.state[glyph] == 1) return false;  // a glyph inside itself
    uint32_t start = 0, end = 0;
    if (!GlyphRange(w.loca, w.long_offsets, w.glyf.length, glyph, &start, &end)) return false;
    if (end > start) {
        // A non-empty glyph needs its 10-byte header; a negative contour count marks a composite,
        // and a simple glyph is not checked past that header.
        if (end - start < 10) return false;
        if (w.glyf.I16At(start) < 0) {
            w.state[glyph] = 1;
            uint64_t at = uint64_t(start) + 10;
            // Seeding with COMPONENT_MORE makes the loop read at least one component.
            uint32_t flags = COMPONENT_MORE;
            while (flags & COMPONENT_MORE) {
                // Each component record starts with 2 bytes of flags and 2 bytes of glyph index.
                if (at + 4 > end) return false;
                flags = w.glyf.U16At(at);
                uint32_t component = w.glyf.U16At(at + 2);
                // Arguments take 4 bytes as words, else 2; the transform adds 8, 4, 2 or 0 bytes.
                // WORD_ARGS with SCALE gives 4 + 4 + 2 = 10 bytes.
                at += 4 + ((flags & COMPONENT_WORD_ARGS) ? 4 : 2);
                at += (flags & COMPONENT_TWO_BY_TWO) ? 8 : (flags & COMPONENT_XY_SCALE) ? 4 : (flags & COMPONENT_SCALE) ? 2 : 0;
                if (at > end || !CheckGlyph(w, component, depth + 1)) return false;
            }
        }
    }
    // Reached only on success; a failed walk leaves glyphs marked 1, but the whole check ends on
    // the first failure.
    w.state[glyph] = 2;
    return true;
}

}  // namespace

int FontFile_CheckGlyphs(const uint8_t* data, uint64_t size) {
    uint32_t glyf = 0, glyf_length = 0;
    // A file without 'glyf', such as a CFF font, has no TrueType glyph structure to check and
    // passes.
    if (!FontFile_FindTable(data, size, "glyf", &glyf, &glyf_length)) return 1;
    uint32_t head = 0, head_length = 0, maxp = 0, maxp_length = 0, loca = 0, loca_length = 0;
    if (!FontFile_FindTable(data, size, "head", &head, &head_length) || head_length < 54 ||
        !FontFile_FindTable(data, size, "maxp", &maxp, &maxp_length) || maxp_length < 6 ||
        !FontFile_FindTable(data, size, "loca", &loca, &loca_length))
        return 0;
    // The loca format flag sits at byte 50 of 'head' (nonzero means 32-bit offsets), and numGlyphs
    // at byte 4 of 'maxp'.
    GlyphWalk w{{data + loca, loca_length, false}, {data + glyf, glyf_length, false}, I16(data + head + 50) != 0,
                U16(data + maxp + 4), nullptr};
    // 'loca' needs one entry past the last glyph: 100 glyphs with short offsets need 101 entries,
    // so 202 bytes.
    if (uint64_t(w.glyph_count) + 1 > uint64_t(loca_length) / (w.long_offsets ? 4 : 2)) return 0;
    // The extra byte keeps the allocation non-empty when the count is 0, so a null result only
    // ever means memory ran out.
    w.state = static_cast<uint8_t*>(calloc(size_t(w.glyph_count) + 1, 1));
    if (!w.state) return -1;
    int checked = 1;
    for (uint32_t g = 0; g < w.glyph_count && checked; g++) checked = CheckGlyph(w, g, 0) ? 1 : 0;
    free(w.state);
    return checked;
}

namespace {

// Index of the glyph in a coverage table, -1 when it is not covered.
int64_t CoverageIndex(TableView& t, uint64_t at, int32_t glyph) {
    // Both formats store their entries sorted by glyph, which the binary search relies on; any
    // read outside the table gives -1.
    uint32_t format = t.U16At(at), count = t.U16At(at + 2);
    if (t.bad) return -1;
    int64_t lo = 0, hi = int64_t(count) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        if (format == 1) {
            int32_t g = int32_t(t.U16At(at + 4 + 2 * uint64_t(mid)));
            if (t.bad) return -1;
            if (glyph < g) hi = mid - 1;
            else if (glyph > g) lo = mid + 1;
            else return mid;
        } else if (format == 2) {
            uint64_t record = at + 4 + 6 * uint64_t(mid);
            int32_t first = int32_t(t.U16At(record)), last = int32_t(t.U16At(record + 2));
            if (t.bad) return -1;
            if (glyph < first) hi = mid - 1;
            else if (glyph > last) lo = mid + 1;
            else return int64_t(t.U16At(record + 4)) + glyph - first;
        } else {
            // An unknown coverage format covers nothing.
            return -1;
        }
    }
    return -1;
}

// Class of the glyph in a class definition table; glyphs it does not list are class 0.
int64_t GlyphClass(TableView& t, uint64_t at, int32_t glyph) {
    uint32_t format = t.U16At(at);
    if (format == 1) {
        int32_t first = int32_t(t.U16At(at + 2)), count = int32_t(t.U16At(at + 4));
        // A format-1 table lists one class per glyph from its start glyph; both values are at most
        // 65535, so their sum cannot overflow.
        if (glyph >= first && glyph < first + count) return t.U16At(at + 6 + 2 * uint64_t(glyph - first));
        return 0;
    }
    // An unknown format gives -1, which GposKern refuses.
    if (format != 2) return -1;
    int64_t lo = 0, hi = int64_t(t.U16At(at + 2)) - 1;
    while (lo <= hi && !t.bad) {
        int64_t mid = (lo + hi) / 2;
        uint64_t record = at + 4 + 6 * uint64_t(mid);
        int32_t first = int32_t(t.U16At(record)), last = int32_t(t.U16At(record + 2));
        if (glyph < first) hi = mid - 1;
        else if (glyph > last) lo = mid + 1;
        else return t.U16At(record + 4);
    }
    // A glyph in no range is class 0, as is the end of a search stopped by a bad read; the caller
    // checks the bad flag.
    return 0;
}

}  // namespace

int32_t FontFile_GposKern(const uint8_t* data, uint64_t size, uint32_t gpos_offset, uint32_t gpos_length,
                          int32_t first, int32_t second) {
    if (!data || uint64_t(gpos_offset) + gpos_length > size) return 0;
    TableView t{data + gpos_offset, gpos_length, false};
    // Only version 1.0 headers are read; any other table gives no kerning.
    if (t.U16At(0) != 1 || t.U16At(2) != 0) return 0;
    const uint64_t list = t.U16At(8);
    const uint32_t lookups = t.U16At(list);
    for (uint32_t i = 0; i < lookups && !t.bad; i++) {
        // Lookup offsets count from the lookup list, and subtable offsets from their lookup.
        const uint64_t lookup = list + t.U16At(list + 2 + 2 * uint64_t(i));
        if (t.U16At(lookup) != 2) continue;  // pair adjustment only
        const uint32_t subtables = t.U16At(lookup + 4);
        for (uint32_t s = 0; s < subtables && !t.bad; s++) {
            const uint64_t sub = lookup + t.U16At(lookup + 6 + 2 * uint64_t(s));
            const uint32_t format = t.U16At(sub);
            // The coverage offset is at byte 2 of the subtable; a first glyph it does not cover
            // moves on to the next subtable.
            const int64_t covered = CoverageIndex(t, sub + t.U16At(sub + 2), first);
            if (t.bad) return 0;
            if (covered < 0) continue;
            // Only the first glyph's x advance is read, as the pairs of Latin kerning give it.
            if (t.U16At(sub + 4) != 4 || t.U16At(sub + 6) != 0) return 0;
            if (format == 1) {
                // The pair-set count is at byte 8 and the pair-set offsets start at byte 10, one
                // per coverage index.
                if (covered >= int64_t(t.U16At(sub + 8))) return 0;
                const uint64_t set = sub + t.U16At(sub + 10 + 2 * uint64_t(covered));
                int64_t lo = 0, hi = int64_t(t.U16At(set)) - 1;
                while (lo <= hi && !t.bad) {
                    int64_t mid = (lo + hi) / 2;
                    // Each pair record holds the second glyph, then its x advance; records start 2
                    // bytes into the set, after its count.
                    int32_t g = int32_t(t.U16At(set + 2 + 4 * uint64_t(mid)));
                    if (second < g) hi = mid - 1;
                    else if (second > g) lo = mid + 1;
                    else return t.bad ? 0 : t.I16At(set + 4 + 4 * uint64_t(mid));
                }
                continue;  // not in this pair set: a later subtable may have the pair
            }
            if (format != 2) return 0;
            // Class definitions sit at bytes 8 and 10, the class counts at 12 and 14, and the
            // class records from byte 16, each class-1 row holding class2_count 2-byte values.
            const int64_t class1 = GlyphClass(t, sub + t.U16At(sub + 8), first);
            const int64_t class2 = GlyphClass(t, sub + t.U16At(sub + 10), second);
            const int64_t class1_count = t.U16At(sub + 12), class2_count = t.U16At(sub + 14);
            if (t.bad || class1 < 0 || class1 >= class1_count || class2 < 0 || class2 >= class2_count) return 0;
            // The cell is found by class1 row and class2 column: with 5 second classes, class 2
            // and class 3 read byte 16 + 2 × 13 = 42.
            const int32_t advance = t.I16At(sub + 16 + 2 * uint64_t(class1 * class2_count + class2));
            // A covering format-2 subtable decides even when the value is 0: no later subtable is
            // consulted.
            return t.bad ? 0 : advance;
        }
    }
    return 0;
}
