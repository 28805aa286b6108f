// Turning a read document into one texture image: flattened, or as a mosaic
// of trimmed layers packed on shelves with one slice per layer.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "assets/meta/meta.h"
#include "assets/psd/psd.h"
#include "assets/psd/psd_pixels.h"
#include "core/file/file.h"

namespace {

// Equal to kMaxImageSide squared (16384 × 16384); Psd_Import turns down larger canvases, so a flat
// image is at most 1 GiB of RGBA8.
constexpr int64_t kMaxCanvasPixels = 268435456;
constexpr int32_t kMaxImageSide = 16384;

// One layer's opaque rectangle in its own pixel coordinates, plus the top-left corner Pack chose
// for it in the mosaic.
struct Trimmed {
    int32_t layer;
    int32_t x, y, width, height;  // inside the layer's pixels
    int32_t place_x, place_y;
};

// Only pixel layers with data and a non-zero size count; groups and adjustment layers never do,
// and hidden ones only when import_hidden is set.
bool Usable(const PsdLayer& layer, bool import_hidden) {
    return layer.kind == PSD_LAYER_PIXELS && layer.pixels && layer.width > 0 && layer.height > 0 &&
           (layer.visible || import_hidden);
}

// The smallest rectangle of the layer's pixels with non-zero alpha; false when none.
bool TrimLayer(const PsdLayer& layer, Trimmed* t) {
    // Alpha is byte 3 of each RGBA8 pixel, read with 64-bit offsets so large layers do not
    // overflow.
    const int32_t w = layer.width;
    auto opaque = [&](int32_t x, int32_t y) { return layer.pixels[(int64_t(y) * w + x) * 4 + 3] != 0; };
    auto row_empty = [&](int32_t y) {
        for (int32_t x = 0; x < w; x++)
            if (opaque(x, y)) return false;
        return true;
    };
    int32_t y0 = 0, y1 = layer.height - 1;
    while (y0 <= y1 && row_empty(y0)) y0++;
    // An all-clear layer returns here; otherwise row y0 holds a pixel, so the bottom-up scan needs
    // no bound and stops at y0 at worst.
    if (y0 > y1) return false;
    while (row_empty(y1)) y1--;
    // Each row only needs looking at outside the columns already known to hold pixels.
    int32_t x0 = w, x1 = -1;
    // For a 4×3 layer opaque only at (1,1) and (2,2): y0=1, y1=2; row 1 sets x0=x1=1, and in row 2
    // only x=0 and x=3..2 are checked, giving x1=2, so the rectangle is 2×2 at (1,1).
    for (int32_t y = y0; y <= y1; y++) {
        for (int32_t x = 0; x < x0; x++)
            if (opaque(x, y)) {
                x0 = x;
                break;
            }
        for (int32_t x = w - 1; x > x1; x--)
            if (opaque(x, y)) {
                x1 = x;
                break;
            }
    }
    t->x = x0, t->y = y0, t->width = x1 - x0 + 1, t->height = y1 - y0 + 1;
    return true;
}

// Shelf packing at width `side`; returns the height used, or -1 when it does not fit.
int64_t Pack(std::vector<Trimmed*>& order, int64_t side, int64_t padding) {
    // Places rectangles left to right with `padding` around each; when the next one would cross
    // `side`, a new shelf starts below the tallest rectangle on the current one. Each call
    // rewrites every place_x and place_y, so retrying at a larger side is fine.
    int64_t cursor_x = padding, shelf_top = padding, shelf_height = 0;
    for (Trimmed* t : order) {
        if (t->width > side - 2 * padding) return -1;
        if (cursor_x + t->width + padding > side) {
            shelf_top += shelf_height + padding;
            cursor_x = padding;
            shelf_height = 0;
        }
        t->place_x = int32_t(cursor_x);
        t->place_y = int32_t(shelf_top);
        cursor_x += t->width + padding;
        shelf_height = std::max<int64_t>(shelf_height, t->height);
    }
    int64_t total = shelf_top + shelf_height + padding;
    return total > kMaxImageSide ? -1 : total;
}

// Length of the longest prefix of `name` within `limit` bytes that does not split a UTF-8 sequence.
size_t Utf8Prefix(const char* name, size_t limit) {
    size_t n = strlen(name);
    if (n <= limit) return n;
    // Backs off while the byte at the cut is a continuation byte (10xxxxxx), so the cut falls on
    // the start of a sequence; with a two-byte character at bytes 62–63 and limit 63, n becomes
    // 62.
    n = limit;
    while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) n--;
    return n;
}

// A name of its own among the `done` slices made before.
void UniqueName(const char* layer_name, const PsdSlice* done, size_t done_count, char out[64]) {
    // The name is cut to 63 bytes; on a clash `_1`, `_2`, … up to `_9999` are tried, with the base
    // shortened so the suffix still fits in 64 bytes. A second layer named "Eye" becomes "Eye_1".
    char base[64];
    const char* source = layer_name[0] ? layer_name : "Layer";
    size_t n = Utf8Prefix(source, 63);
    memcpy(base, source, n);
    base[n] = 0;
    auto taken = [&](const char* candidate) {
        for (size_t k = 0; k < done_count; k++)
            if (!strcmp(done[k].name, candidate)) return true;
        return false;
    };
    memcpy(out, base, n + 1);
    if (!taken(out)) return;
    for (int k = 1; k <= 9999; k++) {
        char suffix[8];
        int suffix_length = snprintf(suffix, sizeof suffix, "_%d", k);
        size_t keep = Utf8Prefix(base, size_t(63 - suffix_length));
        memcpy(out, base, keep);
        memcpy(out + keep, suffix, size_t(suffix_length) + 1);
        if (!taken(out)) return;
    }
}

// Blends one straight-alpha source pixel over a destination pixel.
inline void BlendPixel(const uint8_t* s, uint8_t* d) {
    // An opaque source, a clear source and a clear destination give exactly
    // what the general formula gives (checked for every value), without it.
    if (s[3] == 0) return;
    if (s[3] == 255 || d[3] == 0) {
        memcpy(d, s, 4);
        return;
    }
    // Straight-alpha "over": with source alpha 128 (about 0.5) on an opaque destination, oa is 1
    // and each colour is about half of each; colours are divided by oa to stay unpremultiplied.
    float sa = s[3] / 255.0f, da = d[3] / 255.0f;
    float oa = sa + (1 - sa) * da;
    if (oa > 0)
        for (int c = 0; c < 3; c++) d[c] = uint8_t((d[c] * da * (1 - sa) + s[c] * sa) / oa + 0.5f);
    d[3] = uint8_t(oa * 255 + 0.5f);
}

// The document's own composite is copied as it is; otherwise visible layers are blended in file
// order, bottom-most first.
int ImportFlat(const PsdDocument* doc, PsdImport* out) {
    const int64_t w = doc->width, h = doc->height;
    if (doc->merged) {
        uint8_t* pixels = PsdPixels_Alloc(size_t(w * h * 4));
        if (!pixels) return 0;
        memcpy(pixels, doc->merged, size_t(w * h * 4));
        out->pixels = pixels;
        out->width = int32_t(w);
        out->height = int32_t(h);
        return 1;
    }
    // Without a merged image the canvas is only as full as its layers: fresh
    // zero pages from calloc cost nothing until a layer is blended onto them,
    // so a tiny file naming a huge canvas never touches it all.
    uint8_t* pixels = static_cast<uint8_t*>(calloc(size_t(w * h), 4));
    if (!pixels) return 0;
    for (int32_t i = 0; i < doc->layer_count; i++) {
        const PsdLayer& layer = doc->layers[i];
        if (!Usable(layer, false)) continue;
        // The part of the layer on the canvas.
        const int64_t x0 = std::max<int64_t>(0, -int64_t(layer.x)), y0 = std::max<int64_t>(0, -int64_t(layer.y));
        const int64_t x1 = std::min<int64_t>(layer.width, w - layer.x), y1 = std::min<int64_t>(layer.height, h - layer.y);
        for (int64_t y = y0; y < y1; y++) {
            const uint8_t* s = layer.pixels + (y * layer.width + x0) * 4;
            uint8_t* d = pixels + ((layer.y + y) * w + layer.x + x0) * 4;
            for (int64_t x = x0; x < x1; x++, s += 4, d += 4) BlendPixel(s, d);
        }
    }
    out->pixels = pixels;
    out->width = int32_t(w);
    out->height = int32_t(h);
    return 1;
}

// The trimmed rectangles and their packing order come first: once the image
// is allocated nothing else may fail.
int PackMosaic(const PsdDocument* doc, bool import_hidden, int64_t padding, PsdImport* out) {
    // Layers that are unusable or fully clear give no rectangle and so no slice.
    std::vector<Trimmed> rects;
    for (int32_t i = 0; i < doc->layer_count; i++) {
        Trimmed t{};
        t.layer = i;
        if (Usable(doc->layers[i], import_hidden) && TrimLayer(doc->layers[i], &t)) rects.push_back(t);
    }
    // With nothing to place, the result is one transparent pixel and no slices.
    if (rects.empty()) {
        out->pixels = static_cast<uint8_t*>(calloc(1, 4));
        if (!out->pixels) return 0;
        out->width = out->height = 1;
        return 1;
    }
    // The start side is the smallest power of two at least as wide as the widest padded rectangle
    // and whose square covers the padded area. For 100×50 and 60×40 with padding 2: area 7908,
    // min_side 104, so side 128.
    int64_t area = 0, min_side = 1;
    for (const Trimmed& t : rects) {
        area += (t.width + padding) * (t.height + padding);
        min_side = std::max<int64_t>(min_side, t.width + 2 * padding);
    }
    int64_t side = 1;
    while (side < min_side || side * side < area) side *= 2;
    // `order` holds pointers into `rects`, so `rects` must not grow after this.
    std::vector<Trimmed*> order;
    for (Trimmed& t : rects) order.push_back(&t);
    // Tallest first keeps shelves even; the stable sort keeps file order among equal heights. In
    // the 128 example, the 100×50 goes at (2,2) and the 60×40 no longer fits beside it, so it
    // opens a shelf at (2,54) and the height is 96.
    std::stable_sort(order.begin(), order.end(), [](const Trimmed* a, const Trimmed* b) { return a->height > b->height; });
    int64_t height = -1;
    while (side <= kMaxImageSide && (height = Pack(order, side, padding)) < 0) side *= 2;
    if (side > kMaxImageSide || height < 0) return 0;

    uint8_t* pixels = PsdPixels_AllocZeroed(size_t(side * height * 4));
    PsdSlice* slices = static_cast<PsdSlice*>(calloc(rects.size(), sizeof(PsdSlice)));
    if (!pixels || !slices) {
        free(pixels);
        free(slices);
        return 0;
    }
    // Each trimmed row is copied straight, with no blending, since rectangles never overlap.
    for (size_t k = 0; k < rects.size(); k++) {
        const Trimmed& t = rects[k];
        const PsdLayer& layer = doc->layers[t.layer];
        for (int32_t y = 0; y < t.height; y++)
            memcpy(pixels + ((int64_t(t.place_y) + y) * side + t.place_x) * 4,
                   layer.pixels + ((int64_t(t.y) + y) * layer.width + t.x) * 4, size_t(t.width) * 4);
        PsdSlice& s = slices[k];
        // Only the k slices already filled are checked, so the first layer in file order keeps the
        // plain name.
        UniqueName(layer.name, slices, k, s.name);
        s.layer = t.layer;
        s.x = float(t.place_x), s.y = float(t.place_y), s.width = float(t.width), s.height = float(t.height);
        // Canvas position of the trimmed rectangle's top-left corner, y down, which Psd_FitSkins
        // relies on.
        s.document_x = layer.x + t.x;
        s.document_y = layer.y + t.y;
    }
    out->pixels = pixels;
    out->width = int32_t(side);
    out->height = int32_t(height);
    out->slices = slices;
    out->slice_count = int32_t(rects.size());
    return 1;
}

// The vectors and the sort can throw std::bad_alloc; it is turned into the same 0 as any other
// failure.
int ImportMosaic(const PsdDocument* doc, bool import_hidden, int64_t padding, PsdImport* out) {
    try {
        return PackMosaic(doc, import_hidden, padding, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

// `out` is zeroed first and again on failure, so a caller always gets either a full result or all
// zeros. Negative padding counts as 0.
int Psd_Import(const PsdDocument* document, int mosaic, int import_hidden, int padding, PsdImport* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    if (!document || document->width < 1 || document->height < 1) return 0;
    if (int64_t(document->width) * document->height > kMaxCanvasPixels) return 0;
    out->document_width = document->width;
    out->document_height = document->height;
    int ok = mosaic ? ImportMosaic(document, import_hidden != 0, std::max(padding, 0), out) : ImportFlat(document, out);
    if (!ok) memset(out, 0, sizeof *out);
    return ok;
}

// Zeroes after freeing, so a second call frees only null pointers.
void Psd_FreeImport(PsdImport* import) {
    if (!import) return;
    free(import->pixels);
    free(import->slices);
    memset(import, 0, sizeof *import);
}

// Returns a calloc'd array with one MetaSlice per imported slice, or 0 with null. Pivots default
// to the centre (0.5); the first ".meta" slice with the same name supplies pivot and border.
int32_t Psd_Slices(const PsdImport* import, const MetaSlice* meta_slices, int32_t meta_slice_count,
                   MetaSlice** out_slices) {
    if (out_slices) *out_slices = nullptr;
    if (!import || !out_slices || import->slice_count <= 0) return 0;
    MetaSlice* slices = static_cast<MetaSlice*>(calloc(size_t(import->slice_count), sizeof(MetaSlice)));
    if (!slices) return 0;
    for (int32_t i = 0; i < import->slice_count; i++) {
        const PsdSlice& p = import->slices[i];
        MetaSlice& s = slices[i];
        memcpy(s.name, p.name, sizeof s.name);
        s.x = p.x, s.y = p.y, s.width = p.width, s.height = p.height;
        s.pivot_x = s.pivot_y = 0.5f;
        for (int32_t k = 0; k < meta_slice_count && meta_slices; k++) {
            if (strcmp(meta_slices[k].name, p.name)) continue;
            s.pivot_x = meta_slices[k].pivot_x;
            s.pivot_y = meta_slices[k].pivot_y;
            memcpy(s.border, meta_slices[k].border, sizeof s.border);
            break;
        }
    }
    *out_slices = slices;
    return import->slice_count;
}

// Skins whose bone count differs from the character's, or that have no slice of the same name, are
// left as they are.
void Psd_FitSkins(const PsdImport* import, Meta* meta) {
    if (!import || !meta || meta->character_bone_count <= 0) return;
    for (int32_t i = 0; i < meta->skin_count; i++) {
        MetaSkin& skin = meta->skins[i];
        if (skin.bone_count != meta->character_bone_count || skin.bone_count == 0) continue;
        const PsdSlice* slice = nullptr;
        for (int32_t k = 0; k < import->slice_count && !slice; k++)
            if (!strcmp(import->slices[k].name, skin.name)) slice = &import->slices[k];
        if (!slice) continue;
        memcpy(skin.bones, meta->character_bones, sizeof(MetaBone) * size_t(skin.bone_count));
        // Document positions (y up from the bottom) into the layer sprite.
        float dx = float(slice->document_x);
        // The slice's bottom edge in y-up document coordinates: document height 1000, document_y
        // 100 and height 200 give 700, so a root bone at y 750 becomes 50 in the sprite.
        float dy = float(import->document_height - slice->document_y) - slice->height;
        for (int32_t b = 0; b < skin.bone_count; b++) {
            // Only bones with a negative parent are shifted; the rest keep the copied values.
            if (skin.bones[b].parent >= 0) continue;
            skin.bones[b].x -= dx;
            skin.bones[b].y -= dy;
        }
    }
}

// Every output is cleared before anything can fail, then the file is loaded and handed to
// Psd_ImportBytes, and the loaded buffer is freed either way.
int Psd_ImportFile(const char* path, PsdImport* out, PsdDocument* document, char* message, int message_size) {
    if (message && message_size > 0) message[0] = 0;
    if (out) memset(out, 0, sizeof *out);
    if (document) memset(document, 0, sizeof *document);
    if (!path || !out) return 0;
    uint64_t length = 0;
    void* data = KST_LoadFile(path, &length);
    if (!data) {
        if (message && message_size > 0) snprintf(message, size_t(message_size), "%s", "dosya okunamadi");
        return 0;
    }
    int ok = Psd_ImportBytes(path, data, int64_t(length), out, document, message, message_size);
    KST_FreeFile(data);
    return ok;
}

int Psd_ImportBytes(const char* path, const void* data, int64_t length, PsdImport* out, PsdDocument* document,
                    char* message, int message_size) {
    if (message && message_size > 0) message[0] = 0;
    if (out) memset(out, 0, sizeof *out);
    if (document) memset(document, 0, sizeof *document);
    if (!path || !data || !out) return 0;
    PsdDocument parsed;
    if (!Psd_Read(data, length, &parsed, message, message_size)) return 0;
    char meta_path[1040];
    // Import settings (mosaic, hidden layers, padding) come from the ".meta" next to the document.
    snprintf(meta_path, sizeof meta_path, "%s.meta", path);
    Meta meta;
    Meta_ReadFile(meta_path, &meta);
    int ok = Psd_Import(&parsed, meta.psd_mosaic, meta.psd_import_hidden, meta.psd_padding, out);
    Meta_Free(&meta);
    // Every Psd_Import failure gets the same message, whatever its cause.
    if (!ok && message && message_size > 0) snprintf(message, size_t(message_size), "%s", "katmanlar dokuya sigmadi (16384)");
    // The caller gets the parsed document only on success; otherwise it is freed here.
    if (document && ok)
        *document = parsed;
    else
        Psd_Free(&parsed);
    return ok;
}
