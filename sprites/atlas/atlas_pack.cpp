// Packing one atlas: gather the sprites its objects name, place them on
// pages, build the page textures (and one per secondary texture name) and
// bind every placed sprite to its page rectangle.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "sprites/atlas/atlas_packer.h"
#include "sprites/atlas/atlas_pixels.h"
#include "sprites/atlas/atlas_record.h"

namespace {

// When set, the observer receives each page's pixels, main and secondary alike, after blitting and
// before they go to a texture.
AtlasPageObserver g_observer = nullptr;
void* g_observer_user = nullptr;

void Observe(int32_t atlas, int32_t page, const char* secondary, int32_t width, int32_t height,
             const uint8_t* pixels) {
    if (g_observer) g_observer(g_observer_user, atlas, page, secondary, width, height, pixels);
}

// Sprite rectangles beyond this many pixels are not real sprites.
constexpr float kMaxRectCoordinate = 1 << 24;

// source_* is the sprite rectangle widened to whole pixels, and offset_* is the fraction cut off
// on the left and top. packed_* is the size after scaling. placed_* is the packer's box including
// padding. A page of -1 means the item has no page, or was dropped after placement.
struct PackItem {
    uint32_t sprite;
    uint32_t texture;
    int32_t source_x, source_y, source_width, source_height;
    int32_t packed_width, packed_height;
    float offset_x, offset_y;
    int32_t page;
    int32_t group;
    int32_t placed_x, placed_y, placed_width, placed_height;
};

// tried is set before decoding, so a texture that fails to decode is not tried again in the same
// pack.
struct PixelSource {
    uint8_t* pixels;  // null when the texture has no file or does not decode
    int32_t width, height;
    int32_t tried;    // decoded (or failed to) during this pack
};

// The pack's working lists live in plain arrays: a growth that fails leaves
// the sprite or its pixels out of the pack, which then says so once.
struct PackState {
    App* app;
    int32_t atlas;
    // seen and sources are indexed by id and grown with GrowZeroed. New entries therefore start as
    // "not seen" and "not tried".
    uint32_t* sprites = nullptr;  // collected, in object order, without duplicates
    int32_t sprite_count = 0, sprite_capacity = 0;
    uint8_t* seen = nullptr;  // by sprite id
    int64_t seen_size = 0;
    PixelSource* sources = nullptr;  // by texture id
    int64_t source_count = 0;
    bool out_of_memory = false;
    PackItem* items = nullptr;
    int32_t item_count = 0;
    int32_t* page_groups = nullptr;
    AtlasBinding* bindings = nullptr;
    int32_t binding_count = 0;
};

SpriteAtlasAsset* RowOf(const PackState& s) { return Atlas_Row(s.app, s.atlas); }

// Grows a zero-filled array of `size` items of `item` bytes to hold index `at`.
bool GrowZeroed(void** items, int64_t* size, int64_t at, size_t item) {
    // Doubles from 64 until `at` fits: size 0 with at 100 grows to 128, and rows 0..127 are
    // zeroed. On failure the old array and size are kept.
    if (at < *size) return true;
    int64_t grown = *size ? *size : 64;
    while (grown <= at) grown *= 2;
    void* moved = realloc(*items, size_t(grown) * item);
    if (!moved) return false;
    memset(static_cast<uint8_t*>(moved) + size_t(*size) * item, 0, size_t(grown - *size) * item);
    *items = moved;
    *size = grown;
    return true;
}

void AddSprite(PackState& s, uint32_t sprite) {
    // Id 0 is ignored. When `seen` cannot grow, duplicates cannot be detected, so the sprite is
    // left out and the pack reports memory shortage once at its end.
    if (!sprite) return;
    void* seen = s.seen;
    bool room = GrowZeroed(&seen, &s.seen_size, sprite, 1);
    s.seen = static_cast<uint8_t*>(seen);
    if (room && s.seen[sprite]) return;
    if (room && s.sprite_count == s.sprite_capacity) {
        int32_t grown = s.sprite_capacity ? s.sprite_capacity * 2 : 64;
        void* moved = realloc(s.sprites, size_t(grown) * sizeof(uint32_t));
        if (moved) s.sprites = static_cast<uint32_t*>(moved), s.sprite_capacity = grown;
        room = moved != nullptr;
    }
    if (!room) {
        s.out_of_memory = true;
        return;
    }
    s.seen[sprite] = 1;
    s.sprites[s.sprite_count++] = sprite;
}

// Lowercases at most seven characters from the dot, so ".PNG" matches. ".jpegx" does not match,
// because ".jpegx" is not in the list.
bool IsImagePath(const char* path) {
    const char* dot = strrchr(path, '.');
    if (!dot) return false;
    char ext[8] = {};
    for (int i = 0; i < 7 && dot[i]; i++) ext[i] = char(dot[i] >= 'A' && dot[i] <= 'Z' ? dot[i] + 32 : dot[i]);
    static const char* const kImages[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".psb", ".psd"};
    for (const char* image : kImages)
        if (!strcmp(ext, image)) return true;
    return false;
}

// The whole-image sprite of an image, or each of its slices in slice order.
void AddImage(PackState& s, const char* path) {
    Meta meta;
    Meta_Read(s.app, path, &meta);
    // With sprite_mode 1, each slice is loaded under the name "path#slice" in slice order.
    // Otherwise the image is loaded as one sprite.
    if (meta.sprite_mode == 1) {
        for (int32_t i = 0; i < meta.slice_count; i++) {
            char name[ATLAS_PATH_SIZE + 80];
            snprintf(name, sizeof name, "%s#%s", path, meta.slices[i].name);
            AddSprite(s, Sprite_Load(s.app, name));
        }
    } else {
        AddSprite(s, Sprite_Load(s.app, path));
    }
    Meta_Free(&meta);
}

void CollectObject(PackState& s, const char* object) {
    char resolved[ATLAS_PATH_SIZE];
    // Objects that do not resolve, or resolve to a path still beginning with "guid:", are skipped.
    if (!Asset_ResolveForLoad(s.app, object, resolved, sizeof resolved) || !strncmp(resolved, "guid:", 5)) return;
    // A name with '#' names one slice sprite directly, and is not looked up on disk.
    if (strchr(resolved, '#')) {
        AddSprite(s, Sprite_Load(s.app, resolved));
        return;
    }
    const char* root = s.app->assets->root;
    char full[1024];
    int n = Asset_FullPath(root, resolved, full, sizeof full);
    KST_PathInfo info;
    if (n <= 0 || n >= int(sizeof full) || !KST_GetPathInfo(full, &info)) return;
    if (info.type != KST_PATHTYPE_DIRECTORY) {
        if (IsImagePath(resolved)) AddImage(s, resolved);
        return;
    }
    AtlasPathList paths{};
    // A folder contributes every image file beneath it, in sorted order, including those in
    // subfolders.
    Atlas_CollectFiles(full, IsImagePath, &paths);
    if (paths.out_of_memory) s.out_of_memory = true;
    const size_t root_length = strlen(root);
    for (int32_t i = 0; i < paths.count; i++)
        if (strlen(paths.paths[i]) > root_length + 1) AddImage(s, paths.paths[i] + root_length + 1);
    AtlasPathList_Free(&paths);
}

// Items in packing order: filter group, then larger blocks first, then id.
bool CompareItems(const PackItem& a, const PackItem& b) {
    // Items of one filter group stay together, so the packer can keep groups on separate pages.
    // Ties end at the sprite id, which makes the order the same on every pack.
    if (a.group != b.group) return a.group < b.group;
    int32_t long_a = std::max(a.packed_width, a.packed_height), long_b = std::max(b.packed_width, b.packed_height);
    if (long_a != long_b) return long_a > long_b;
    if (a.packed_height != b.packed_height) return a.packed_height > b.packed_height;
    if (a.packed_width != b.packed_width) return a.packed_width > b.packed_width;
    return a.sprite < b.sprite;
}

// One item per usable sprite; messages for sprites another atlas holds or
// that cannot fit a page.
void BuildItems(PackState& s, float scale) {
    // items is sized for every collected sprite. item_count ends up counting only those that pass
    // the checks below.
    if (s.sprite_count == 0) return;
    s.items = static_cast<PackItem*>(calloc(size_t(s.sprite_count), sizeof(PackItem)));
    if (!s.items) return;  // packs as an atlas without sprites
    AssetDatabase* db = s.app->assets;
    const SpriteAtlasAsset* row = RowOf(s);
    const SpriteAtlasSettings settings = row->settings;
    for (int32_t k = 0; k < s.sprite_count; k++) {
        const uint32_t sprite = s.sprites[k];
        const Sprite* r = Sprite_Get(s.app, sprite);
        if (!r || !(r->width > 0) || !(r->height > 0) || !Texture_Path(s.app, r->texture)) continue;
        if (!(std::fabs(r->x) < kMaxRectCoordinate && std::fabs(r->y) < kMaxRectCoordinate &&
              r->width < kMaxRectCoordinate && r->height < kMaxRectCoordinate))
            continue;
        int32_t bound = SpriteAtlas_Of(s.app, sprite);
        const char* sprite_path = Sprite_Path(s.app, sprite);
        if (bound != 0 && bound != s.atlas) {
            KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: sprite baska bir atlasta (%s), bu atlas onu baglamaz",
                    row->path, sprite_path ? sprite_path : "?");
            continue;
        }
        PackItem item;
        memset(&item, 0, sizeof item);
        item.sprite = sprite;
        item.texture = r->texture;
        // Widening to whole pixels: x 2.5 with width 3 gives source_x 2, end ceil(5.5) = 6, width
        // 4 and offset_x 0.5.
        item.source_x = int32_t(std::floor(r->x));
        item.source_y = int32_t(std::floor(r->y));
        item.source_width = int32_t(std::ceil(r->x + r->width)) - item.source_x;
        item.source_height = int32_t(std::ceil(r->y + r->height)) - item.source_y;
        if (scale < 1.0f) {
            // The small epsilon keeps float error from adding a pixel. 10 * 0.3f comes out
            // slightly above 3, and would round up to 4 without it.
            item.packed_width = int32_t(std::ceil(float(item.source_width) * scale - 0.0001f));
            item.packed_height = int32_t(std::ceil(float(item.source_height) * scale - 0.0001f));
        } else {
            item.packed_width = item.source_width;
            item.packed_height = item.source_height;
        }
        // A rectangle reaching well past its texture (from a hand-edited
        // ".meta") would only make a huge, empty page; an image that did not
        // decode is left out quietly, as its pixels would be.
        const TextureEntry& t = db->textures[r->texture];
        if (!t.loaded) continue;
        // One pixel of slack on each side allows for the floor/ceil widening of fractional
        // rectangles.
        if (item.source_x < -1 || item.source_y < -1 || int64_t(item.source_x) + item.source_width > t.width + 1 ||
            int64_t(item.source_y) + item.source_height > t.height + 1) {
            KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: %s dokusunun disina tasiyor, paketlenmedi", row->path,
                    sprite_path ? sprite_path : "?");
            continue;
        }
        item.packed_width = std::max(item.packed_width, 1);
        item.packed_height = std::max(item.packed_height, 1);
        item.offset_x = r->x - float(item.source_x);
        item.offset_y = r->y - float(item.source_y);
        item.page = -1;
        item.group = settings.filter;
        // Filter setting 2 splits sprites by their texture's filter: textures with filter 1 form
        // group 1 and all others group 0. Settings 0 and 1 put every sprite in that one group.
        if (settings.filter == 2) item.group = t.filter == 1 ? 1 : 0;
        // The check includes padding. With max 2048 and padding 4, a 2045-pixel side is rejected.
        if (int64_t(item.packed_width) + settings.padding > settings.max_texture_size ||
            int64_t(item.packed_height) + settings.padding > settings.max_texture_size) {
            KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: %s en buyuk doku boyutundan (%d) buyuk, paketlenmedi",
                    row->path, sprite_path ? sprite_path : "?", settings.max_texture_size);
            continue;
        }
        s.items[s.item_count++] = item;
    }
}

// The texture's decoded pixels, decoded once per pack; none when the cache
// cannot hold them (the sprites on them then stay unbound).
PixelSource SourceOf(PackState& s, uint32_t texture) {
    void* sources = s.sources;
    // The cache is indexed by texture id and grows to hold it. The returned PixelSource is a copy,
    // while the pixels stay owned by the cache until FreeWork.
    const bool room = GrowZeroed(&sources, &s.source_count, texture, sizeof(PixelSource));
    s.sources = static_cast<PixelSource*>(sources);
    if (!room) {
        s.out_of_memory = true;
        return PixelSource{};
    }
    PixelSource& source = s.sources[texture];
    if (source.tried) return source;
    source.tried = 1;
    const char* path = Texture_Path(s.app, texture);
    char full[1024];
    int n = path ? Asset_FullPath(s.app->assets->root, path, full, sizeof full) : 0;
    if (n > 0 && n < int(sizeof full)) source.pixels = Image_LoadFile(full, &source.width, &source.height);
    return source;
}

// Puts the item's pixels (a source_width x source_height rectangle at
// (source_x, source_y) of `pixels`) on the page, scaled down when its packed
// size differs, edges extruded into the padding.
bool BlitItem(uint8_t* page, int32_t page_width, int32_t page_height, const uint8_t* pixels, int32_t width,
              int32_t height, int32_t source_x, int32_t source_y, const PackItem& item, float scale, int32_t extrude) {
    // Items sit half the padding inside their box. With padding 4 and placed_x 10, pixels start at
    // x 12 and the edges are extruded 2 pixels into the padding. False only when the downscaled
    // copy cannot be allocated.
    const int32_t x = extrude + item.placed_x, y = extrude + item.placed_y;
    if (item.packed_width == item.source_width && item.packed_height == item.source_height) {
        AtlasPixels_Blit(page, page_width, page_height, pixels, width, height, source_x, source_y, item.source_width,
                         item.source_height, x, y, extrude);
        return true;
    }
    uint8_t* small = AtlasPixels_Downscale(pixels, width, height, source_x, source_y, item.source_width,
                                           item.source_height, item.packed_width, item.packed_height, scale);
    if (!small) return false;
    AtlasPixels_Blit(page, page_width, page_height, small, item.packed_width, item.packed_height, 0, 0,
                     item.packed_width, item.packed_height, x, y, extrude);
    free(small);
    return true;
}

// Makes the texture of a page slot, or gives the slot's texture new pixels.
bool PutTexture(App* app, uint32_t* slot, int32_t width, int32_t height, const uint8_t* pixels, int32_t filter,
                int32_t mipmaps) {
    // An existing slot keeps its texture id and only gets new pixels. An empty slot (0, as in rows
    // added by GrowPages) gets a new texture.
    if (*slot) return Texture_Replace(app->assets, *slot, width, height, pixels, filter, mipmaps) != 0;
    *slot = Texture_CreateEx(app, width, height, pixels, filter, mipmaps);
    return *slot != 0;
}

// Unused page and secondary textures are kept but cut down to one transparent pixel.
void ShrinkTexture(AssetDatabase* db, uint32_t texture, int32_t filter, int32_t mipmaps) {
    static const uint8_t kClear[4] = {0, 0, 0, 0};
    if (texture) Texture_Replace(db, texture, 1, 1, kClear, filter, mipmaps);
}

// Gives the smallest power of two from 32 that covers the extent: 33 gives 64, and 0 gives 32.
int32_t PageSide(int32_t extent) {
    int32_t side = 32;
    while (side < extent) side *= 2;
    return side;
}

// The secondary texture named `name` of the page's sprites, laid out like the page.
void BuildSecondary(PackState& s, int32_t page, int32_t k, int32_t width, int32_t height, float scale) {
    // The name is copied out, so it stays fixed even if the row is fetched anew below.
    SpriteAtlasAsset* row = RowOf(s);
    char name[ATLAS_SECONDARY_NAME_SIZE];
    memcpy(name, row->secondary_names[k], sizeof name);
    const SpriteAtlasSettings settings = row->settings;
    const int32_t extrude = settings.padding / 2;
    uint8_t* pixels = static_cast<uint8_t*>(calloc(size_t(width) * size_t(height), 4));
    if (!pixels) return;
    // Where no sprite covers the page, a normal map points straight out of it.
    if (!strcmp(name, "normal"))
        for (size_t i = 0; i < size_t(width) * size_t(height) * 4; i += 4)
            pixels[i] = 128, pixels[i + 1] = 128, pixels[i + 2] = 255, pixels[i + 3] = 255;
    AssetDatabase* db = s.app->assets;
    for (int32_t i = 0; i < s.item_count; i++) {
        const PackItem& item = s.items[i];
        if (item.page != page) continue;
        const TextureEntry& t = db->textures[item.texture];
        int32_t entry = 0;
        while (entry < t.secondary_count && strcmp(t.secondary[entry].name, name) != 0) entry++;
        // A sprite whose texture lacks this secondary leaves its area at the page default: zero,
        // or flat blue for "normal".
        if (entry == t.secondary_count || t.secondary[entry].texture == 0) continue;
        const uint32_t secondary = t.secondary[entry].texture;
        const PixelSource main = SourceOf(s, item.texture);
        const PixelSource other = SourceOf(s, secondary);
        // The secondary is laid out with the main texture's rectangle, so nothing can be placed
        // when the main texture did not decode.
        if (!other.pixels || main.width <= 0 || main.height <= 0) continue;
        // A secondary of the same size as the main texture is cut with the same rectangle. Any
        // other size is first resampled to the main texture's size over that rectangle, then
        // blitted from (0, 0).
        if (other.width == main.width && other.height == main.height) {
            BlitItem(pixels, width, height, other.pixels, other.width, other.height, item.source_x, item.source_y, item,
                     scale, extrude);
            continue;
        }
        uint8_t* fitted = AtlasPixels_Resample(other.pixels, other.width, other.height, main.width, main.height,
                                               item.source_x, item.source_y, item.source_width, item.source_height);
        if (!fitted) continue;
        BlitItem(pixels, width, height, fitted, item.source_width, item.source_height, 0, 0, item, scale, extrude);
        free(fitted);
    }
    Observe(s.atlas, page, name, width, height, pixels);
    row = RowOf(s);
    uint32_t slot = row->pages[page].secondary[k];
    int32_t group = row->pages[page].filter_group;
    bool made = PutTexture(s.app, &slot, width, height, pixels, group, settings.mipmaps);
    free(pixels);
    row = RowOf(s);
    row->pages[page].secondary[k] = slot;
    // The page texture is linked to this secondary by name only when its texture was made or
    // replaced.
    if (made) Texture_SetSecondary(s.app, row->pages[page].texture, name, slot);
}

void BindPage(PackState& s, int32_t page, float scale) {
    // Without a bindings array, pages are still built but no sprite is bound.
    if (!s.bindings) return;
    const SpriteAtlasAsset* row = RowOf(s);
    const uint32_t texture = row->pages[page].texture;
    const float half_padding = float(row->settings.padding / 2);
    AssetDatabase* db = s.app->assets;
    for (int32_t i = 0; i < s.item_count; i++) {
        const PackItem& item = s.items[i];
        if (item.page != page) continue;
        const Sprite* r = Sprite_Get(s.app, item.sprite);
        if (!r) continue;
        const bool same = item.packed_width == item.source_width && item.packed_height == item.source_height;
        const float f = same ? 1.0f : scale;
        // The rectangle uses unrounded sprite coordinates. With padding 4, placed_x 10 and
        // offset_x 0.5 at full size, x is 2 + 10 + 0.5 = 12.5. Scaled items multiply offset and
        // size by the scale.
        const float rect[4] = {half_padding + float(item.placed_x) + item.offset_x * f,
                               half_padding + float(item.placed_y) + item.offset_y * f, r->width * f, r->height * f};
        // bindings holds item_count rows, and each item is bound at most once. The texture
        // revision and secondaries hash are those of the source texture at packing time.
        if (!Asset_BindSpriteDraw(db, item.sprite, uint32_t(s.atlas), texture, rect, f)) continue;
        AtlasBinding& b = s.bindings[s.binding_count++];
        b.sprite = item.sprite;
        b.texture = item.texture;
        b.texture_revision = db->textures[item.texture].revision;
        b.secondaries_hash = Atlas_SecondariesHash(db, item.texture);
        b.page = page;
        memcpy(b.rect, rect, sizeof rect);
    }
}

void BuildPage(PackState& s, int32_t page, float scale) {
    // Page size comes from the farthest placed box edge, rounded by PageSide.
    int32_t extent_x = 0, extent_y = 0;
    for (int32_t i = 0; i < s.item_count; i++) {
        const PackItem& item = s.items[i];
        if (item.page != page) continue;
        extent_x = std::max(extent_x, item.placed_x + item.placed_width);
        extent_y = std::max(extent_y, item.placed_y + item.placed_height);
    }
    const int32_t width = PageSide(extent_x), height = PageSide(extent_y);
    SpriteAtlasAsset* row = RowOf(s);
    const SpriteAtlasSettings settings = row->settings;
    const int32_t extrude = settings.padding / 2;
    uint8_t* pixels = static_cast<uint8_t*>(calloc(size_t(width) * size_t(height), 4));
    if (!pixels) return;
    for (int32_t i = 0; i < s.item_count; i++) {
        PackItem& item = s.items[i];
        if (item.page != page) continue;
        const PixelSource source = SourceOf(s, item.texture);
        // Items whose pixels cannot be had get page -1. BindPage skips them, so their sprites stay
        // unbound.
        if (!source.pixels || !BlitItem(pixels, width, height, source.pixels, source.width, source.height,
                                        item.source_x, item.source_y, item, scale, extrude))
            item.page = -1;
    }
    Observe(s.atlas, page, nullptr, width, height, pixels);
    const int32_t group = s.page_groups[page];
    row = RowOf(s);
    // filter_group is recorded before the texture is made, and BuildSecondary reads it for the
    // secondary textures.
    row->pages[page].filter_group = group;
    uint32_t slot = row->pages[page].texture;
    bool made = PutTexture(s.app, &slot, width, height, pixels, group, settings.mipmaps);
    free(pixels);
    row = RowOf(s);
    row->pages[page].texture = slot;
    // If the page texture cannot be made or replaced, every item on that page is dropped from
    // binding.
    if (!made) {
        for (int32_t i = 0; i < s.item_count; i++)
            if (s.items[i].page == page) s.items[i].page = -1;
        return;
    }
    row->pages[page].width = width;
    row->pages[page].height = height;
    for (int32_t k = 0; k < row->secondary_count; k++) BuildSecondary(s, page, k, width, height, scale);
    row = RowOf(s);
    // Secondary slots past the collected count hold names from an earlier pack, so they are
    // shrunk.
    for (int32_t k = row->secondary_count; k < SPRITE_ATLAS_MAX_SECONDARY; k++)
        ShrinkTexture(s.app->assets, row->pages[page].secondary[k], group, settings.mipmaps);
    BindPage(s, page, scale);
}

// Whether a secondary name was met before entry `entry` of placed item `item`.
bool NamedBefore(const PackState& s, int32_t item, int32_t entry, const char* name) {
    const AssetDatabase* db = s.app->assets;
    // Looks through all entries of earlier placed items and the earlier entries of this item. This
    // keeps a name over the limit from being warned about more than once.
    for (int32_t i = 0; i <= item; i++) {
        if (s.items[i].page < 0) continue;
        const TextureEntry& t = db->textures[s.items[i].texture];
        for (int32_t e = 0; e < (i == item ? entry : t.secondary_count); e++)
            if (!strcmp(t.secondary[e].name, name)) return true;
    }
    return false;
}

// The secondary names of the placed sprites' textures, in packing order.
void CollectSecondaryNames(PackState& s) {
    SpriteAtlasAsset* row = RowOf(s);
    // Old names are first detached from every page texture, including pages past the new count,
    // before the list is rebuilt.
    for (int32_t p = 0; p < row->page_capacity; p++)
        for (int32_t k = 0; k < row->secondary_count; k++)
            Texture_SetSecondary(s.app, row->pages[p].texture, row->secondary_names[k], 0);
    row->secondary_count = 0;
    const AssetDatabase* db = s.app->assets;
    for (int32_t i = 0; i < s.item_count; i++) {
        if (s.items[i].page < 0) continue;
        const TextureEntry& t = db->textures[s.items[i].texture];
        for (int32_t e = 0; e < t.secondary_count; e++) {
            const char* name = t.secondary[e].name;
            bool present = false;
            for (int32_t k = 0; k < row->secondary_count && !present; k++)
                present = !strcmp(row->secondary_names[k], name);
            if (present) continue;
            // Names are taken in item order up to SPRITE_ATLAS_MAX_SECONDARY; later new names are
            // only reported.
            if (row->secondary_count < SPRITE_ATLAS_MAX_SECONDARY) {
                snprintf(row->secondary_names[row->secondary_count++], ATLAS_SECONDARY_NAME_SIZE, "%s", name);
            } else if (!NamedBefore(s, i, e, name)) {
                KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: en cok %d ikincil doku adi; '%s' paketlenmedi",
                        row->path, int(SPRITE_ATLAS_MAX_SECONDARY), name);
            }
        }
    }
}

// Places the sorted items on pages; the page count, or -1 without memory.
int32_t PlaceItems(PackState& s, int32_t padding, int32_t max_size) {
    // Returns 0 for no items and -1 when either work array cannot be allocated. page_groups stays
    // in PackState, which FreeWork releases.
    if (s.item_count == 0) return 0;
    s.page_groups = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(s.item_count)));
    AtlasPackBox* boxes = static_cast<AtlasPackBox*>(malloc(sizeof(AtlasPackBox) * size_t(s.item_count)));
    if (!s.page_groups || !boxes) {
        free(boxes);
        return -1;
    }
    for (int32_t i = 0; i < s.item_count; i++) {
        const PackItem& item = s.items[i];
        // Each box is the packed size plus full padding. That is the room BlitItem fills with half
        // the padding on each side.
        boxes[i] = AtlasPackBox{item.packed_width + padding, item.packed_height + padding, item.group, -1, 0, 0};
    }
    int32_t pages = AtlasPacker_Place(boxes, s.item_count, max_size, s.page_groups);
    for (int32_t i = 0; i < s.item_count && pages >= 0; i++) {
        PackItem& item = s.items[i];
        item.page = boxes[i].page;
        item.placed_x = boxes[i].x;
        item.placed_y = boxes[i].y;
        item.placed_width = boxes[i].width;
        item.placed_height = boxes[i].height;
    }
    free(boxes);
    return pages;
}

// Page rows are only ever added: rows past the page count keep their textures.
bool GrowPages(SpriteAtlasAsset* row, int32_t pages) {
    // New rows are zeroed, so their texture slots read 0 and PutTexture creates fresh textures for
    // them.
    if (pages <= row->page_capacity) return true;
    const size_t old_rows = size_t(uint32_t(row->page_capacity)), new_rows = size_t(uint32_t(pages));
    void* grown = realloc(row->pages, sizeof(AtlasPage) * new_rows);
    if (!grown) return false;
    row->pages = static_cast<AtlasPage*>(grown);
    memset(row->pages + old_rows, 0, sizeof(AtlasPage) * (new_rows - old_rows));
    row->page_capacity = pages;
    return true;
}

void FreeWork(PackState& s) {
    // Frees every decoded texture in the cache. The state is then reset to empty, keeping only app
    // and atlas.
    for (int64_t texture = 0; texture < s.source_count; texture++) Asset_FreePixels(s.sources[texture].pixels);
    free(s.sources);
    free(s.sprites);
    free(s.seen);
    free(s.items);
    free(s.page_groups);
    free(s.bindings);
    s = PackState{s.app, s.atlas};
}

// Which row's objects to pack and at what scale; 0 when a variant's master is
// unusable (the variant is then packed empty).
bool ChooseSource(PackState& s, int32_t* source, float* scale) {
    SpriteAtlasAsset* row = RowOf(s);
    *source = row->found ? s.atlas : 0;
    *scale = 1.0f;
    if (!row->variant) return true;
    char master[ATLAS_PATH_SIZE];
    memcpy(master, row->master, sizeof master);
    int32_t index = master[0] ? Atlas_Open(s.app, master, 1) : 0;  // may grow the table
    const SpriteAtlasAsset* m = Atlas_Row(s.app, index);
    row = RowOf(s);
    // The master must be another atlas that was found and is not a variant itself. Otherwise the
    // variant packs with no sprites.
    if (!m || !m->found || m->variant || index == s.atlas) {
        KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: varyantin ana atlasi yok ya da gecersiz (%s)", row->path,
                master);
        return false;
    }
    // The master's file time is recorded on the variant. The variant's own found flag still
    // decides whether the master's objects are used.
    row->master_time = m->file_time;
    *source = row->found ? index : 0;
    *scale = row->scale;
    return true;
}

}  // namespace

namespace {

struct Collection {
    bool (*keep)(const char* name);
    AtlasPathList* list;
};

// Keeps a path; false (the path freed) when the list cannot grow.
bool KeepPath(AtlasPathList* list, char* path) {
    // Capacity doubles from 8. Growth stops before it could pass INT32_MAX.
    if (list->count == list->capacity) {
        const int32_t grown = list->capacity ? list->capacity * 2 : 8;
        void* moved = list->capacity < INT32_MAX / 2 ? realloc(list->paths, size_t(grown) * sizeof(char*)) : nullptr;
        if (!moved) {
            free(path);
            return false;
        }
        list->paths = static_cast<char**>(moved);
        list->capacity = grown;
    }
    list->paths[list->count++] = path;
    return true;
}

int CollectFile(void* user, const char* folder, const char* name) {
    const Collection* c = static_cast<const Collection*>(user);
    size_t length = strlen(folder);
    // A '/' is added only when the folder is not empty and does not already end in a separator.
    const char* separator = length == 0 || folder[length - 1] == '/' || folder[length - 1] == '\\' ? "" : "/";
    const size_t size = length + strlen(separator) + strlen(name) + 1;
    char* full = static_cast<char*>(malloc(size));
    if (!full) {
        c->list->out_of_memory = 1;
        return KST_ENUM_CONTINUE;
    }
    snprintf(full, size, "%s%s%s", folder, separator, name);
    KST_PathInfo info;
    if (KST_GetPathInfo(full, &info)) {
        if (info.type == KST_PATHTYPE_DIRECTORY) {
            KST_EnumerateDirectory(full, CollectFile, user);
        } else if (c->keep(name)) {
            if (!KeepPath(c->list, full)) c->list->out_of_memory = 1;
            return KST_ENUM_CONTINUE;  // the list owns the path now (or freed it)
        }
    }
    free(full);
    return KST_ENUM_CONTINUE;
}

}  // namespace

void Atlas_CollectFiles(const char* folder, bool (*keep)(const char* name), AtlasPathList* list) {
    Collection c{keep, list};
    KST_EnumerateDirectory(folder, CollectFile, &c);
    // Sorting makes the order the same whatever order the directory listing returns. Separators
    // are turned into '/' after sorting.
    std::sort(list->paths, list->paths + list->count, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    for (int32_t i = 0; i < list->count; i++)
        for (char* p = list->paths[i]; *p; p++)
            if (*p == '\\') *p = '/';
}

void AtlasPathList_Free(AtlasPathList* list) {
    for (int32_t i = 0; i < list->count; i++) free(list->paths[i]);
    free(list->paths);
    *list = AtlasPathList{};
}

void Atlas_SetPageObserver(AtlasPageObserver observer, void* user) {
    g_observer = observer;
    g_observer_user = user;
}

uint64_t Atlas_SecondariesHash(const AssetDatabase* db, uint32_t texture) {
    // Each byte is mixed by xor then multiply. Any change to a secondary's name, texture id or
    // that texture's revision therefore changes the result.
    uint64_t hash = 0x14650fb0739d0383ull;
    auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    // A null database or a texture id that is 0 or out of range returns the starting value
    // unchanged.
    if (!db || texture == 0 || int64_t(texture) >= db->texture_count) return hash;
    const TextureEntry& t = db->textures[texture];
    for (int32_t e = 0; e < t.secondary_count; e++) {
        for (const char* p = t.secondary[e].name; *p; p++) mix(uint8_t(*p));
        const uint32_t id = t.secondary[e].texture;
        // Ids and revisions are mixed low byte first. An id beyond the table counts with revision
        // 0.
        const uint32_t revision = int64_t(id) < db->texture_count ? uint32_t(db->textures[id].revision) : 0;
        for (int b = 0; b < 4; b++) mix(uint8_t(id >> (8 * b)));
        for (int b = 0; b < 4; b++) mix(uint8_t(revision >> (8 * b)));
    }
    return hash;
}

int32_t Atlas_Pack(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    // packing blocks a nested pack of the same atlas.
    if (!row || row->packing) return 0;
    // Every earlier binding is undone before packing. A pack that then fails leaves the atlas with
    // no bound sprites.
    for (int32_t i = 0; i < row->binding_count; i++) Asset_UnbindSpriteDraw(app->assets, row->bindings[i].sprite);
    row->binding_count = 0;
    row->packed = 0;
    row->packing = 1;

    PackState s;
    s.app = app;
    s.atlas = atlas;
    int32_t source = 0;
    float scale = 1.0f;
    // An unusable master leaves the variant packed with zero pages. Its old page textures are not
    // shrunk.
    if (!ChooseSource(s, &source, &scale)) {
        row = RowOf(s);
        row->page_count = 0;
        row->packed = 1;
        row->packing = 0;
        return 0;
    }
    for (int32_t i = 0;; i++) {
        // The source row is fetched again on each round, and the object is copied to a local
        // buffer. This keeps anything from pointing into the atlas table while CollectObject runs.
        const SpriteAtlasAsset* from = Atlas_Row(app, source);
        if (!from || i >= from->object_count) break;
        char object[ATLAS_PATH_SIZE];
        snprintf(object, sizeof object, "%s", from->objects[i]);
        CollectObject(s, object);
    }
    BuildItems(s, scale);
    std::sort(s.items, s.items + s.item_count, CompareItems);

    row = RowOf(s);
    const SpriteAtlasSettings settings = row->settings;
    const int32_t pages = PlaceItems(s, settings.padding, settings.max_texture_size);
    // On a placement failure, packed stays 0 and no page is rebuilt.
    if (pages < 0 || !GrowPages(row, pages)) {
        FreeWork(s);
        row->packing = 0;
        return 0;
    }
    CollectSecondaryNames(s);
    // If this allocation fails, pages are still built but nothing is bound.
    if (s.item_count) s.bindings = static_cast<AtlasBinding*>(calloc(size_t(s.item_count), sizeof(AtlasBinding)));
    for (int32_t p = 0; p < pages; p++) BuildPage(s, p, scale);

    row = RowOf(s);
    // Pages left over from a larger earlier pack keep their rows but lose their pixels.
    for (int32_t p = pages; p < row->page_count; p++) {
        ShrinkTexture(app->assets, row->pages[p].texture, 0, 1);
        for (uint32_t secondary : row->pages[p].secondary) ShrinkTexture(app->assets, secondary, 0, 1);
    }
    free(row->bindings);
    // The row takes over the new bindings array; clearing s.bindings keeps FreeWork from freeing
    // it.
    row->bindings = s.bindings;
    row->binding_count = s.binding_count;
    s.bindings = nullptr;
    if (s.out_of_memory)
        KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] %s: bellek yetersiz, bazi spritelar paketlenmedi", row->path);
    FreeWork(s);
    row->packed = 1;
    row->packing = 0;
    row->page_count = pages;
    app->assets->load_version++;
    const int32_t bound = row->binding_count;
    Atlas_ReleaseSources(app, atlas);
    // Returns the number of sprites bound to page rectangles, which can be fewer than were
    // collected.
    return bound;
}
