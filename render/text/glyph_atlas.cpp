// The glyph atlas: shelf packing, the decoration strips and the glyph cache
// with its open-addressing hash from codepoint to glyph.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "render/text/font_internal.h"

// Packs glyph distance fields and two decoration strips into one square atlas bitmap with a shelf
// packer, and caches per-font glyphs and kerning. Glyphs live in a growing array found through an
// open-addressing slot table keyed by codepoint, where a slot holds row index plus one so zero
// marks an empty slot. A look-up miss falls through to CreateGlyph_Locked, which rasterises the
// field and places it with AllocRect; each placement widens the atlas's dirty row range. Kerning
// advances are kept in a second hash table and, for low glyph rows, in a dense matrix built on
// first use.
int AllocRect(Font* font, int w, int h, int* out_x, int* out_y) {
    // The test uses >=, so a rect that would end exactly at the atlas edge also opens a new shelf;
    // shelves and rects are separated by one blank row or column.
    if (font->shelf_x + w >= FONT_ATLAS_SIZE) {
        font->shelf_y += font->shelf_height + 1;
        font->shelf_x = 0;
        font->shelf_height = 0;
    }
    // On failure the outputs are left untouched and 0 is returned; the warning prints only the
    // first time atlas_full is set.
    if (font->shelf_y + h > FONT_ATLAS_SIZE || w > FONT_ATLAS_SIZE) {
        if (!font->atlas_full)
            fprintf(stderr, "[KST_Font] Atlas doldu: %s (yeni karakterler cizilmeyecek)\n", font->path);
        font->atlas_full = 1;
        return 0;
    }
    int x = font->shelf_x, y = font->shelf_y;
    // A range with first >= end is empty and starts at this rect; otherwise it only widens to
    // cover the new rows.
    if (font->dirty_first >= font->dirty_end) {
        font->dirty_first = y;
        font->dirty_end = y + h;
    } else {
        if (y < font->dirty_first) font->dirty_first = y;
        if (y + h > font->dirty_end) font->dirty_end = y + h;
    }
    font->shelf_x += w + 1;
    if (h > font->shelf_height) font->shelf_height = h;
    *out_x = x;
    *out_y = y;
    return 1;
}

// The distance field of a solid bar over columns 8..24 and rows 8..8 + T.
static void RasteriseStrip(Font* font, int x, int y, int height, float thickness_px) {
    for (int i = 0; i < height; i++) {
        uint8_t* row = font->atlas + size_t(y + i) * FONT_ATLAS_SIZE + x;
        // dy is negative inside rows 8..8+T; for T = 2 and i = 9, dy = max(9.5 - 10, 8 - 9.5) =
        // -0.5.
        float dy = std::fmax(i + 0.5f - (thickness_px + 8.0f), 8.0f - (i + 0.5f));
        for (int j = 0; j < 32; j++) {
            float dx = std::fmax(j + 0.5f - 24.0f, 8.0f - (j + 0.5f));
            float ox = std::fmax(dx, 0.0f), oy = std::fmax(dy, 0.0f);
            float d = std::sqrt(ox * ox + oy * oy);
            // Outside the bar the value falls 16 per pixel from 128 to 0 at 8 px; inside, at j =
            // 16 and i = 9, max(dx, dy) = max(-7.5, -0.5) = -0.5, giving 136.
            float v = d > 0.0f ? std::fmax(128.0f - 16.0f * d, 0.0f)
                               : std::fmin(std::fmax(128.0f - 16.0f * std::fmax(dx, dy), 0.0f), 255.0f);
            row[j] = uint8_t(v + 0.5f);
        }
    }
}

void Font_PlaceStrips(Font* font) {
    DecorationStrip* strips[2] = {&font->underline, &font->strikethrough};
    for (DecorationStrip* s : strips) {
        float thickness_px = s->thickness * font->raster_size;
        // Eight texels of field above and below the bar; a thickness of 3.2 px gives height 4 + 16
        // = 20.
        int height = int(std::ceil(thickness_px)) + 16;
        int x = 0, y = 0;
        // A strip that does not fit keeps valid unset.
        if (!AllocRect(font, 32, height, &x, &y)) continue;
        RasteriseStrip(font, x, y, height, thickness_px);
        s->atlas_x = x;
        s->atlas_y = y;
        s->height = height;
        s->valid = 1;
    }
}

static uint32_t SlotOf(int32_t codepoint, int32_t slot_count) {
    // The mask is only a modulo because slot_count is a power of two (256, doubled).
    return (uint32_t(codepoint) * 0x9E3779B1u) & uint32_t(slot_count - 1);
}

static void InsertSlot(int32_t* slots, int32_t slot_count, int32_t codepoint, int32_t index) {
    uint32_t s = SlotOf(codepoint, slot_count);
    while (slots[s]) s = (s + 1) & uint32_t(slot_count - 1);
    slots[s] = index;
}

const GlyphInfo* Font_FindGlyph_Locked(Font* font, int32_t codepoint) {
    if (font->slot_count > 0) {
        uint32_t s = SlotOf(codepoint, font->slot_count);
        // A zero slot ends the probe: the codepoint has no glyph yet.
        while (int32_t index = font->glyph_slots[s]) {
            if (font->glyphs[index - 1].codepoint == codepoint) return &font->glyphs[index - 1];
            s = (s + 1) & uint32_t(font->slot_count - 1);
        }
    }
    // May return null when memory runs out.
    return CreateGlyph_Locked(font, codepoint);
}

enum { FIRST_KERN_PAIRS = 256, MAX_KERN_PAIRS = 1 << 16 };

static uint32_t KernSlotOf(uint32_t pair, int32_t capacity) {
    uint32_t h = pair * 0x9E3779B1u;
    return (h ^ (h >> 16)) & uint32_t(capacity - 1);
}

static void PutKernPair(KernPair* pairs, int32_t capacity, KernPair entry) {
    uint32_t s = KernSlotOf(entry.pair, capacity);
    while (pairs[s].pair) s = (s + 1) & uint32_t(capacity - 1);
    pairs[s] = entry;
}

int32_t Font_KernAdvance_Locked(Font* font, int32_t first, int32_t second) {
    // Both indices must fit 16 bits to pack into one key; first > 0 keeps the key nonzero, since a
    // zero pair marks an empty slot.
    if (first <= 0 || second <= 0 || first > 0xFFFF || second > 0xFFFF)
        return FontFace_KernAdvance(&font->face, first, second);
    const uint32_t pair = uint32_t(first) << 16 | uint32_t(second);
    if (font->kern_capacity > 0) {
        for (uint32_t s = KernSlotOf(pair, font->kern_capacity); font->kern_pairs[s].pair;
             s = (s + 1) & uint32_t(font->kern_capacity - 1))
            if (font->kern_pairs[s].pair == pair) return font->kern_pairs[s].advance;
    }
    const int32_t advance = FontFace_KernAdvance(&font->face, first, second);
    // Keeps the table at most half full: at capacity 256 the 129th pair triggers doubling.
    if (2 * (font->kern_count + 1) > font->kern_capacity) {
        // Full at its bound, or out of memory: the pair is simply not kept.
        int32_t capacity = font->kern_capacity ? font->kern_capacity * 2 : FIRST_KERN_PAIRS;
        // The table stops at 65536 slots, so at most 32768 pairs are cached.
        if (capacity > MAX_KERN_PAIRS) return advance;
        KernPair* pairs = static_cast<KernPair*>(calloc(size_t(capacity), sizeof(KernPair)));
        if (!pairs) return advance;
        // Every kept pair is rehashed, since slots depend on capacity.
        for (int32_t i = 0; i < font->kern_capacity; i++)
            if (font->kern_pairs[i].pair) PutKernPair(pairs, capacity, font->kern_pairs[i]);
        free(font->kern_pairs);
        font->kern_pairs = pairs;
        font->kern_capacity = capacity;
    }
    PutKernPair(font->kern_pairs, font->kern_capacity, KernPair{pair, advance});
    font->kern_count++;
    return advance;
}

int32_t Font_LookUpKernRows_Locked(Font* font, int32_t first_row, int32_t second_row) {
    const int32_t first = font->glyphs[first_row].glyph_index, second = font->glyphs[second_row].glyph_index;
    if (first_row >= FONT_KERN_ROWS || second_row >= FONT_KERN_ROWS) return Font_KernAdvance_Locked(font, first, second);
    // All cells start as FONT_KERN_UNKNOWN, meaning not yet looked up.
    if (!font->row_kerning) {
        const size_t cells = size_t(FONT_KERN_ROWS) * FONT_KERN_ROWS;
        font->row_kerning = static_cast<int16_t*>(malloc(cells * sizeof(int16_t)));
        if (!font->row_kerning) return Font_KernAdvance_Locked(font, first, second);
        for (size_t i = 0; i < cells; i++) font->row_kerning[i] = FONT_KERN_UNKNOWN;
    }
    // Row-major cell for the pair of glyph rows.
    int16_t& cell = font->row_kerning[first_row * FONT_KERN_ROWS + second_row];
    if (cell != FONT_KERN_UNKNOWN) return cell;
    const int32_t advance = Font_KernAdvance_Locked(font, first, second);
    // A value outside the cell's range is looked up again each time.
    if (advance > FONT_KERN_UNKNOWN && advance <= INT16_MAX) cell = int16_t(advance);
    return advance;
}

// Rasterises the glyph's field and places it; leaves the glyph without
// bitmap when it has no outline or the atlas is full. False when memory runs
// out on the way: the glyph is then not made at all, so that a later layout
// makes it whole instead of keeping it blank for the font's life.
static bool RasteriseGlyph(Font* font, GlyphInfo* g) {
    GlyphOutline outline;
    const int read = FontFace_Outline(&font->face, g->glyph_index, &outline);
    // A negative read is a failure and returns false; zero means no outline and returns true with
    // no bitmap.
    if (read <= 0) return read == 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GlyphOutline_PixelBox(&outline, font->em_scale, &x0, &y0, &x1, &y1);
    if (x0 >= x1 || y0 >= y1) return true;
    const int m = FONT_SDF_MARGIN;
    // The margin pads each side; x0 = 2, x1 = 12, m = 4 gives w = 18.
    int w = x1 - x0 + 2 * m, h = y1 - y0 + 2 * m;
    if (w > FONT_ATLAS_SIZE || h > FONT_ATLAS_SIZE) return true;
    uint8_t* field = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h)));
    if (!field) return false;
    const int rendered = GlyphSDF_Render(&outline, font->em_scale, x0 - m, y0 - m, w, h, FONT_SDF_PER_PIXEL, field);
    int ax = 0, ay = 0;
    // A render that produced nothing or a full atlas leaves the glyph without bitmap, yet the
    // result is still true unless rendered is negative.
    if (rendered > 0 && AllocRect(font, w, h, &ax, &ay)) {
        for (int row = 0; row < h; row++)
            memcpy(font->atlas + size_t(ay + row) * FONT_ATLAS_SIZE + ax, field + size_t(row) * w, size_t(w));
        // Pixel coordinates become the same unit as advance; y is negated, so box[1] comes from
        // the lower pixel edge y1 + m and box[3] from the upper y0 - m.
        float unit = font->font_scale / font->raster_size;
        g->has_bitmap = 1;
        g->box[0] = float(x0 - m) * unit;
        g->box[1] = float(-(y1 + m)) * unit;
        g->box[2] = float(x1 + m) * unit;
        g->box[3] = float(-(y0 - m)) * unit;
        const float texel = 1.0f / float(FONT_ATLAS_SIZE);
        g->uv[0] = float(ax) * texel;
        g->uv[1] = float(ay) * texel;
        g->uv[2] = float(ax + w) * texel;
        g->uv[3] = float(ay + h) * texel;
    }
    free(field);
    return rendered >= 0;
}

GlyphInfo* CreateGlyph_Locked(Font* font, int32_t codepoint) {
    // Grows before storing so the load stays at most half; at 128 glyphs, 2 * 129 = 258 > 256
    // doubles to 512.
    if (font->slot_count < 2 * (font->glyph_count + 1)) {
        int32_t count = font->slot_count ? font->slot_count * 2 : 256;
        int32_t* slots = static_cast<int32_t*>(calloc(size_t(count), sizeof(int32_t)));
        if (!slots) return nullptr;
        // Rows are reinserted as i + 1 so zero still marks empty.
        for (int32_t i = 0; i < font->glyph_count; i++) InsertSlot(slots, count, font->glyphs[i].codepoint, i + 1);
        free(font->glyph_slots);
        font->glyph_slots = slots;
        font->slot_count = count;
    }
    void* items = font->glyphs;
    if (!Asset_Grow(&items, &font->glyph_capacity, font->glyph_count + 1, sizeof(GlyphInfo))) return nullptr;
    // glyphs is reassigned, so GlyphInfo pointers taken before this call may no longer point into
    // the array.
    font->glyphs = static_cast<GlyphInfo*>(items);

    GlyphInfo g{};
    g.codepoint = codepoint;
    g.glyph_index = FontFace_GlyphIndex(&font->face, codepoint);
    const int32_t advance = FontFace_Advance(&font->face, g.glyph_index);
    // em_scale takes font units to raster pixels; dividing by raster_size and multiplying by
    // font_scale gives the box's unit.
    g.advance = float(advance) * font->em_scale / font->raster_size * font->font_scale;
    // On failure nothing is stored; a slot table grown above stays valid, as all its entries were
    // reinserted.
    if (!RasteriseGlyph(font, &g)) return nullptr;

    GlyphInfo* row = &font->glyphs[font->glyph_count];
    *row = g;
    InsertSlot(font->glyph_slots, font->slot_count, codepoint, font->glyph_count + 1);
    // The unsigned compare also excludes negative codepoints from the direct table.
    if (uint32_t(codepoint) < uint32_t(FONT_DIRECT_GLYPHS)) font->direct_rows[codepoint] = font->glyph_count + 1;
    font->glyph_count++;
    return row;
}
