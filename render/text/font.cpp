// Font registration, the font file and its settings, the accessors and
// setters, pixel-font snapping, atlas upload and release.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "core/file/file.h"
#include "gpu/gpu.h"
#include "render/render_list.h"
#include "render/text/font_internal.h"

// This is a process-wide counter whose first call returns 1. Relaxed ordering is enough because
// only distinct values are needed. Each load and each scale change takes a new one.
uint64_t Font_NewGeneration() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

static Font* Rows(AssetDatabase* db) { return static_cast<Font*>(db->fonts.items); }

// Row 0 is the zeroed row Font_Load creates, so valid handles run from 1 to count - 1.
Font* Font_Get(App* app, int32_t font) {
    if (!app || !app->assets || font <= 0 || font >= app->assets->fonts.count) return nullptr;
    return &Rows(app->assets)[font];
}

// Reads a big-endian signed 16-bit value, the byte order of font tables; the bytes 0xFF 0x38 read
// as -200.
static int16_t ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Reads and parses the file; a font that cannot be read stays registered
// with found 0. 0 when memory ran out while parsing it: the font is then not
// registered, so that a later load reads the file again.
static int OpenFontFile(App* app, Font* font) {
    AssetDatabase* db = app->assets;
    char full[520];
    Asset_FullPath(db->root, font->path, full, sizeof full);
    uint64_t size = 0;
    uint8_t* data = static_cast<uint8_t*>(KST_LoadFile(full, &size));
    if (!data) return 1;
    font->file_data = data;
    font->file_size = size;
    if (size == 0) return 1;
    const int opened = FontFace_Open(&font->face, data, size);
    // opened == 0 maps a negative result to 0, the out-of-memory case, and an unparsable file (0)
    // to 1, which keeps the font registered unfound.
    if (opened <= 0) return opened == 0;
    const int units_per_em = font->face.units_per_em;
    uint32_t hhea_offset = 0, hhea_length = 0;
    // An hhea table shorter than 36 bytes cannot hold the fields read below, so the face is closed
    // and found stays 0.
    if (!FontFile_FindTable(data, size, "hhea", &hhea_offset, &hhea_length) || hhea_length < 36) {
        FontFace_Close(&font->face);
        return 1;
    }
    Meta meta;
    Meta_Read(app, font->path, &meta);
    // Meta settings replace Font_Load's defaults. A scale outside 0.25 to 4 falls back to 1, and
    // an invalid native size falls back to 0.
    font->raster_size = float(meta.font_size);
    font->pixel_font = meta.font_pixel ? 1 : 0;
    font->native_size = Meta_ValidNativeSize(meta.font_native_size) ? meta.font_native_size : 0.0f;
    font->font_scale = (meta.font_scale >= 0.25f && meta.font_scale <= 4.0f) ? meta.font_scale : 1.0f;
    Meta_Free(&meta);

    // em_scale maps font units to raster pixels; raster size 64 at 2048 units per em gives
    // 0.03125. The line metrics are hhea's ascender, descender and line gap at offsets 4, 6 and 8,
    // stored in ems times font_scale. An ascender of 1638 at 2048 units and scale 1 gives about
    // 0.8.
    float em = 1.0f / float(units_per_em);
    font->em_scale = font->raster_size * em;
    const uint8_t* hhea = data + hhea_offset;
    font->ascent = ReadI16(hhea + 4) * em * font->font_scale;
    font->descent = ReadI16(hhea + 6) * em * font->font_scale;
    font->line_gap = ReadI16(hhea + 8) * em * font->font_scale;

    FontFile_ReadDecorations(data, size, units_per_em, &font->underline, &font->strikethrough);
    Font_PlaceStrips(font);
    font->found = 1;
    return 1;
}

// Returns the handle of the font at the resolved path, or 0 on a bad reference or failed
// allocation. A row already at that path is reused even when that font was not found. A failed
// load zeroes its row without advancing count, so the slot is reused.
int32_t Font_Load(App* app, const char* reference) {
    if (!app || !app->assets || !reference) return 0;
    char path[260];
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    AssetDatabase* db = app->assets;
    AssetTable* table = &db->fonts;
    for (int32_t i = 1; i < table->count; i++)
        if (!strcmp(Rows(db)[i].path, path)) return i;
    // The first registration makes a zeroed row 0, so that handles start at 1.
    if (table->count == 0) {
        if (!Asset_Grow(&table->items, &table->capacity, 1, sizeof(Font))) return 0;
        memset(&Rows(db)[0], 0, sizeof(Font));
        table->count = 1;
    }
    int32_t handle = table->count;
    // Growing can move the rows, so the font pointer is taken only afterwards.
    if (!Asset_Grow(&table->items, &table->capacity, handle + 1, sizeof(Font))) return 0;
    Font* font = &Rows(db)[handle];
    memset(font, 0, sizeof(Font));
    memcpy(font->path, path, strlen(path) + 1);
    font->lock = new (std::nothrow) ReentrantRenderLock;
    // The atlas is FONT_ATLAS_SIZE squared bytes, one byte per texel.
    font->atlas = static_cast<uint8_t*>(calloc(size_t(FONT_ATLAS_SIZE) * FONT_ATLAS_SIZE, 1));
    if (!font->lock || !font->atlas) {
        delete font->lock;
        free(font->atlas);
        memset(font, 0, sizeof(Font));
        return 0;
    }
    font->raster_size = 64.0f;
    font->font_scale = 1.0f;
    font->generation = Font_NewGeneration();
    if (!OpenFontFile(app, font)) {
        KST_FreeFile(font->file_data);
        delete font->lock;
        free(font->atlas);
        memset(font, 0, sizeof(Font));
        return 0;
    }
    // The layout cache is made on the first successful load. The GPU texture is made only when a
    // device exists, but the texture record is added either way.
    if (!db->text_layout_cache) LayoutCache_Create(db);
    if (db->device)
        font->gpu_texture = GPU_CreateDynamicTexture(db->device, FONT_ATLAS_SIZE, FONT_ATLAS_SIZE, 1, nullptr,
                                                     GPUFilter(0));
    font->texture = Texture_AddInternal(db, font->gpu_texture, FONT_ATLAS_SIZE, FONT_ATLAS_SIZE);
    // count moves last, so the row is counted only once it is complete.
    table->count++;
    return handle;
}

const char* Font_Path(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->path : nullptr;
}

int Font_Found(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->found : 0;
}

uint32_t Font_Texture(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->texture : 0;
}

float Font_Scale(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f && f->found ? f->font_scale : 1.0f;
}

// The negated range test also rejects NaN. Glyph boxes, advances and line metrics are multiplied
// by the ratio of the scales, so going from 1 to 2 doubles them. Setting the same scale returns
// without taking a new generation. The layout cache forgets the font only after the font's lock is
// released.
void Font_SetScale(App* app, int32_t handle, float scale) {
    Font* f = Font_Get(app, handle);
    if (!f || !f->found || !(scale >= 0.25f && scale <= 4.0f)) return;
    {
        std::lock_guard hold(*f->lock);
        if (scale == f->font_scale) return;
        float r = scale / f->font_scale;
        for (int32_t i = 0; i < f->glyph_count; i++) {
            GlyphInfo* g = &f->glyphs[i];
            for (float& v : g->box) v *= r;
            g->advance *= r;
        }
        f->ascent *= r;
        f->descent *= r;
        f->line_gap *= r;
        f->font_scale = scale;
        f->generation = Font_NewGeneration();
    }
    LayoutCache_ForgetFont(app->assets, handle);
}

int Font_IsPixelFont(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->pixel_font : 0;
}

void Font_SetPixelFont(App* app, int32_t handle, int pixel_font) {
    if (Font* f = Font_Get(app, handle)) f->pixel_font = pixel_font ? 1 : 0;
}

float Font_NativeSize(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->native_size : 0.0f;
}

void Font_SetNativeSize(App* app, int32_t handle, float size) {
    Font* f = Font_Get(app, handle);
    if (f && Meta_ValidNativeSize(size)) f->native_size = size;
}

// out is reset first, so a 0 result leaves default facts. When the hold's inner lock is not yet
// this font's, the current inner lock is let go and the list's lock is retaken before the font's.
// The font's lock then stays held as the hold's inner. A null hold takes no lock.
int Font_HoldForDraw(App* app, int32_t handle, RenderListHold* hold, FontDrawFacts* out) {
    *out = FontDrawFacts{};
    Font* f = Font_Get(app, handle);
    if (!f) return 0;
    if (hold && f->lock && hold->inner != f->lock) {
        RenderListHold_LetGoInner(hold);
        RenderListHold_Take(hold);  // the list's lock always comes first
        f->lock->lock();
        hold->inner = f->lock;
    }
    Font_FillDrawFacts(f, out);
    return 1;
}

// Returns the factor that makes text render at a whole number of pixels. With size 1, scale 1 and
// 10.4 pixels per unit, 10.4 rounds to 10 and the factor is 10 / 10.4, about 0.96. Non-pixel fonts
// and sizes below the native size return 1 unsnapped.
float Font_PixelBlockScale(App* app, int32_t handle, float text_size, float pixels_per_unit, int* out_snapped) {
    if (out_snapped) *out_snapped = 0;
    Font* f = Font_Get(app, handle);
    if (!f || !f->pixel_font) return 1.0f;
    float e = f->found ? text_size * f->font_scale : text_size;
    float rendered = std::round(e * pixels_per_unit);
    if (f->native_size > 0.0f && rendered < f->native_size) return 1.0f;
    if (out_snapped) *out_snapped = 1;
    // A degenerate pixels-per-unit or size still reports snapped but keeps the factor at 1. fmax
    // keeps at least one pixel, so text 0.3 pixels high gives a factor of about 3.33.
    if (pixels_per_unit <= 0.000001f || text_size <= 0.0f) return 1.0f;
    float block = std::fmax(1.0f, rendered) / (e * pixels_per_unit);
    // NaN and infinite sizes snap to nothing rather than poisoning geometry.
    return std::isfinite(block) ? block : 1.0f;
}

float Font_OutlineScale(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? Font_OutlineScaleOf(f) : 0.0f;
}

int Font_DrawFacts(App* app, int32_t handle, FontDrawFacts* out) {
    *out = FontDrawFacts{};
    Font* f = Font_Get(app, handle);
    if (!f) return 0;
    Font_FillDrawFacts(f, out);
    return 1;
}

// The line height is (ascent - descent + line_gap) * spacing * size, with spacing taken as 1 when
// it is not positive. Ascent 0.8, descent -0.2, gap 0.1 and size 10 give 11.
int Font_Metrics(App* app, int32_t handle, float size, float line_spacing, float* out_ascent, float* out_descent,
                 float* out_line_height) {
    Font* f = Font_Get(app, handle);
    if (!f || !f->found) return 0;
    if (out_ascent) *out_ascent = f->ascent * size;
    if (out_descent) *out_descent = f->descent * size;
    if (out_line_height)
        *out_line_height = (f->ascent - f->descent + f->line_gap) * (line_spacing > 0.0f ? line_spacing : 1.0f) * size;
    return 1;
}

const uint8_t* Font_AtlasPixels(App* app, int32_t handle) {
    Font* f = Font_Get(app, handle);
    return f ? f->atlas : nullptr;
}

// For each font, under its lock, uploads only the dirty atlas rows from dirty_first up to
// dirty_end with a row pitch of FONT_ATLAS_SIZE bytes, then marks the font clean. Without a
// device, nothing is flushed.
void Font_FlushAll(App* app) {
    if (!app || !app->assets || !app->assets->device) return;
    AssetDatabase* db = app->assets;
    for (int32_t i = 1; i < db->fonts.count; i++) {
        Font* f = &Rows(db)[i];
        std::lock_guard hold(*f->lock);
        if (f->gpu_texture && f->dirty_first < f->dirty_end) {
            GPU_UpdateTexture(db->device, f->gpu_texture, 0, f->dirty_first, FONT_ATLAS_SIZE,
                              f->dirty_end - f->dirty_first, f->atlas + size_t(f->dirty_first) * FONT_ATLAS_SIZE,
                              FONT_ATLAS_SIZE);
            f->dirty_first = f->dirty_end = 0;
        }
    }
}

// Releases the resources of every font from row 1 on, then resets the table and frees the layout
// cache.
void Font_FreeAll(AssetDatabase* db) {
    if (!db) return;
    for (int32_t i = 1; i < db->fonts.count; i++) {
        Font* f = &Rows(db)[i];
        FontFace_Close(&f->face);
        KST_FreeFile(f->file_data);
        free(f->atlas);
        free(f->glyphs);
        free(f->glyph_slots);
        free(f->kern_pairs);
        free(f->row_kerning);
        delete f->lock;
    }
    free(db->fonts.items);
    db->fonts = AssetTable{};
    LayoutCache_Free(db);
}
