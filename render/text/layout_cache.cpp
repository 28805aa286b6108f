// The text layout cache shared by every font of the engine context, and the
// cached layout and measuring calls built on it. Sets of 4 ways bound the
// search; the least recently stamped way of a set is replaced. The cache
// starts with 128 sets and doubles them (up to a bound) when most uses are
// misses that replace a layout: a screen with more texts than the cache
// holds would otherwise lay every text out again every frame.
#include <cstdlib>
#include <cstring>
#include <new>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "render/text/font_internal.h"

namespace {

struct LayoutCacheEntry {
    uint64_t key;
    char* text;  // null marks an empty way
    int32_t length;
    int32_t text_capacity;
    int32_t font;  // 0 once the font's scale changed: never matches
    float size;
    float max_width;
    float line_spacing;
    int32_t alignment;
    int32_t rich;
    GlyphQuad* quads;
    int32_t count;
    int32_t quad_capacity;
    float min[2];
    float max[2];
    uint32_t stamp;
};

enum { FIRST_SETS = 128, MAX_SETS = 4096, CACHE_WAYS = 4, LOCAL_QUADS = 64 };

using CacheSet = LayoutCacheEntry[CACHE_WAYS];
// The keys of a set's ways side by side: a look-up reads one cache line to
// find the way that may match instead of touching every way's record. A tag
// only filters (an emptied way may keep its old one); Matches decides.
using SetTags = uint64_t[CACHE_WAYS];

struct LayoutCache {
    std::mutex lock;
    uint32_t stamp;
    int32_t set_count;  // a power of two
    CacheSet* sets;
    SetTags* tags;
    // Filled ways replaced since the stamp `window_start`; the window
    // restarts after as many uses as the cache holds layouts.
    uint32_t window_start;
    int32_t replacements;
};

struct LayoutKey {
    const char* text;
    int32_t length;
    int32_t font;
    float size, max_width, line_spacing;
    int32_t alignment;
    int32_t rich;
    uint64_t hash;
};

uint64_t Mix(uint64_t h, uint32_t v) { return (h ^ uint64_t(v)) * 0x100000001B3ull; }

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t HashKey(const LayoutKey& k) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (int32_t i = 0; i < k.length; i++) h = (h ^ uint8_t(k.text[i])) * 0x100000001B3ull;
    h = Mix(h, uint32_t(k.font));
    h = Mix(h, Bits(k.size));
    h = Mix(h, Bits(k.max_width));
    h = Mix(h, Bits(k.line_spacing));
    h = Mix(h, uint32_t(k.alignment));
    return Mix(h, uint32_t(k.rich));
}

bool Matches(const LayoutCacheEntry& e, const LayoutKey& k) {
    return e.text && e.key == k.hash && e.length == k.length && e.font == k.font && e.size == k.size &&
           e.alignment == k.alignment && e.max_width == k.max_width && e.line_spacing == k.line_spacing &&
           e.rich == k.rich && !memcmp(e.text, k.text, size_t(k.length));
}

LayoutCache* CacheOf(AssetDatabase* db) { return db ? static_cast<LayoutCache*>(db->text_layout_cache) : nullptr; }

void CopyOut(const GlyphQuad* from, int32_t count, GlyphQuad* to, int32_t capacity) {
    if (to && capacity > 0 && count > 0) memcpy(to, from, size_t(count < capacity ? count : capacity) * sizeof(GlyphQuad));
}

void WriteBounds(float* out_min, float* out_max, const float min[2], const float max[2]) {
    if (out_min) out_min[0] = min[0], out_min[1] = min[1];
    if (out_max) out_max[0] = max[0], out_max[1] = max[1];
}

LayoutCacheEntry* SetOf(LayoutCache* cache, uint64_t hash) {
    return cache->sets[hash & uint64_t(cache->set_count - 1)];
}

uint64_t* TagsOf(LayoutCache* cache, uint64_t hash) { return cache->tags[hash & uint64_t(cache->set_count - 1)]; }

void FreeEntry(LayoutCacheEntry* e) {
    free(e->text);
    free(e->quads);
}

// Doubles the sets. A set's ways go to the two sets that its key bit parts
// it into, so none overflows. Caller holds the lock; on failure nothing
// changes.
void Grow(LayoutCache* cache) {
    int32_t count = cache->set_count * 2;
    CacheSet* sets = static_cast<CacheSet*>(calloc(size_t(count), sizeof(CacheSet)));
    SetTags* tags = static_cast<SetTags*>(calloc(size_t(count), sizeof(SetTags)));
    if (!sets || !tags) {
        free(sets);
        free(tags);
        return;
    }
    for (int32_t s = 0; s < cache->set_count; s++)
        for (LayoutCacheEntry& e : cache->sets[s]) {
            if (!e.text) {
                FreeEntry(&e);  // an emptied way may still hold quads
                continue;
            }
            LayoutCacheEntry* set = sets[e.key & uint64_t(count - 1)];
            int w = 0;
            while (set[w].text) w++;
            set[w] = e;
            tags[e.key & uint64_t(count - 1)][w] = e.key;
        }
    free(cache->sets);
    free(cache->tags);
    cache->sets = sets;
    cache->tags = tags;
    cache->set_count = count;
}

// The first empty way, else the least recently used (the lower on a tie).
LayoutCacheEntry* ChooseWay(LayoutCacheEntry* set) {
    for (int w = 0; w < CACHE_WAYS; w++)
        if (!set[w].text) return &set[w];
    LayoutCacheEntry* way = &set[0];
    for (int w = 1; w < CACHE_WAYS; w++)
        if (set[w].stamp < way->stamp) way = &set[w];
    return way;
}

// Stores a finished layout unless another caller stored it meanwhile.
void Insert(LayoutCache* cache, const LayoutKey& k, const GlyphQuad* quads, int32_t count, const float min[2],
            const float max[2]) {
    std::lock_guard<std::mutex> hold(cache->lock);
    LayoutCacheEntry* set = SetOf(cache, k.hash);
    for (int w = 0; w < CACHE_WAYS; w++)
        if (Matches(set[w], k)) return;
    LayoutCacheEntry* way = ChooseWay(set);
    if (way->text) {
        const uint32_t capacity = uint32_t(cache->set_count) * CACHE_WAYS;
        if (cache->stamp - cache->window_start > capacity) {
            cache->window_start = cache->stamp;
            cache->replacements = 0;
        }
        // One use in 32 of late was a miss that pushed a layout
        // out: the texts in use do not fit (or crowd some sets).
        if (++cache->replacements >= int32_t(capacity / 32) && cache->set_count < MAX_SETS) {
            Grow(cache);
            cache->window_start = cache->stamp;
            cache->replacements = 0;
            way = ChooseWay(SetOf(cache, k.hash));
        }
    }
    // A way whose buffers cannot grow is left empty; the caller has its result.
    char* text = way->text_capacity < k.length + 1 ? static_cast<char*>(realloc(way->text, size_t(k.length) + 1))
                                                   : way->text;
    if (text && text != way->text) way->text = text, way->text_capacity = k.length + 1;
    GlyphQuad* grown = text && way->quad_capacity < count
                           ? static_cast<GlyphQuad*>(realloc(way->quads, size_t(count) * sizeof(GlyphQuad)))
                           : way->quads;
    if (grown && grown != way->quads) way->quads = grown, way->quad_capacity = count;
    if (!text || (count > 0 && !grown)) {
        free(way->text);
        way->text = nullptr;
        way->text_capacity = 0;
        return;
    }
    memcpy(way->text, k.text, size_t(k.length));
    way->text[k.length] = 0;
    way->key = k.hash;
    TagsOf(cache, k.hash)[way - SetOf(cache, k.hash)] = k.hash;
    way->length = k.length;
    way->font = k.font;
    way->size = k.size;
    way->max_width = k.max_width;
    way->line_spacing = k.line_spacing;
    way->alignment = k.alignment;
    way->rich = k.rich;
    if (count > 0) memcpy(way->quads, quads, size_t(count) * sizeof(GlyphQuad));
    way->count = count;
    memcpy(way->min, min, sizeof way->min);
    memcpy(way->max, max, sizeof way->max);
    way->stamp = ++cache->stamp;
}

}  // namespace

void LayoutCache_Create(AssetDatabase* db) {
    LayoutCache* cache = new (std::nothrow) LayoutCache();
    if (cache) {
        cache->set_count = FIRST_SETS;
        cache->sets = static_cast<CacheSet*>(calloc(FIRST_SETS, sizeof(CacheSet)));
        cache->tags = static_cast<SetTags*>(calloc(FIRST_SETS, sizeof(SetTags)));
        if (!cache->sets || !cache->tags) {
            free(cache->sets);
            free(cache->tags);
            delete cache;
            cache = nullptr;
        }
    }
    db->text_layout_cache = cache;
}

void LayoutCache_Free(AssetDatabase* db) {
    LayoutCache* cache = CacheOf(db);
    if (!cache) return;
    for (int32_t s = 0; s < cache->set_count; s++)
        for (LayoutCacheEntry& e : cache->sets[s]) FreeEntry(&e);
    free(cache->sets);
    free(cache->tags);
    delete cache;
    db->text_layout_cache = nullptr;
}

void LayoutCache_ForgetFont(AssetDatabase* db, int32_t font) {
    LayoutCache* cache = CacheOf(db);
    if (!cache) return;
    std::lock_guard<std::mutex> hold(cache->lock);
    for (int32_t s = 0; s < cache->set_count; s++)
        for (LayoutCacheEntry& e : cache->sets[s])
            if (e.font == font) e.font = 0;
}

int32_t Font_Layout(App* app, int32_t handle, const char* text, float size, int alignment, float max_width,
                    float line_spacing, int rich, GlyphQuad* quads, int32_t quad_capacity, float* out_min,
                    float* out_max) {
    Font* font = Font_Get(app, handle);
    LayoutCache* cache = font ? CacheOf(app->assets) : nullptr;
    size_t length = text ? strnlen(text, FONT_LAYOUT_CACHE_MAX_TEXT + 1) : 0;
    if (!cache || !font->found || length < 1 || length > FONT_LAYOUT_CACHE_MAX_TEXT || !(size > 0.0f))
        return LayoutRichText(font, text, size, alignment, max_width, line_spacing, rich, quads, quad_capacity,
                              out_min, out_max, nullptr, 0, nullptr, nullptr);

    LayoutKey k{text, int32_t(length), handle, size, max_width, line_spacing, alignment, rich ? 1 : 0, 0};
    k.hash = HashKey(k);
    {
        std::lock_guard<std::mutex> hold(cache->lock);
        LayoutCacheEntry* set = SetOf(cache, k.hash);
        const uint64_t* tags = TagsOf(cache, k.hash);
        for (int w = 0; w < CACHE_WAYS; w++) {
            LayoutCacheEntry& e = set[w];
            if (tags[w] != k.hash || !Matches(e, k)) continue;
            e.stamp = ++cache->stamp;
            CopyOut(e.quads, e.count, quads, quad_capacity);
            WriteBounds(out_min, out_max, e.min, e.max);
            return e.count;
        }
    }

    GlyphQuad local[LOCAL_QUADS];
    float min[2], max[2];
    int failed = 0;
    int32_t count = LayoutRichText(font, text, size, alignment, max_width, line_spacing, k.rich, local, LOCAL_QUADS,
                                   min, max, nullptr, 0, nullptr, &failed);
    GlyphQuad* result = local;
    GlyphQuad* allocated = nullptr;
    if (count > LOCAL_QUADS) {
        allocated = static_cast<GlyphQuad*>(malloc(size_t(count) * sizeof(GlyphQuad)));
        if (!allocated)
            return LayoutRichText(font, text, size, alignment, max_width, line_spacing, rich, quads, quad_capacity,
                                  out_min, out_max, nullptr, 0, nullptr, nullptr);
        int32_t held = count;
        failed = 0;
        count = LayoutRichText(font, text, size, alignment, max_width, line_spacing, k.rich, allocated, held, min,
                               max, nullptr, 0, nullptr, &failed);
        result = allocated;
        if (count > held) {
            // Only after a glyph failed the first time: return what fits, uncached.
            WriteBounds(out_min, out_max, min, max);
            CopyOut(allocated, held, quads, quad_capacity);
            free(allocated);
            return count;
        }
    }
    CopyOut(result, count, quads, quad_capacity);
    WriteBounds(out_min, out_max, min, max);
    if (!failed) Insert(cache, k, result, count, min, max);
    free(allocated);
    return count;
}

TextSize Font_MeasureEx(App* app, int32_t font, const char* text, float size, float max_width, float line_spacing,
                        int rich) {
    float min[2] = {0, 0}, max[2] = {0, 0};
    if (Font_LayoutShortLine(app, font, text, size, TEXT_ALIGN_LEFT, max_width, rich, nullptr, 0, min, max) < 0)
        Font_Layout(app, font, text, size, TEXT_ALIGN_LEFT, max_width, line_spacing, rich, nullptr, 0, min, max);
    return TextSize{max[0] - min[0], max[1] - min[1]};
}

TextSize Font_Measure(App* app, int32_t font, const char* text, float size, float max_width, float line_spacing) {
    return Font_MeasureEx(app, font, text, size, max_width, line_spacing, 0);
}
