// Feeding the tracer: alpha from RGBA pixels in memory, from an image file of
// the asset database, and from a sprite's rectangle.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "sprites/outline/outline.h"
#include "sprites/outline/sprite_rect.h"

// Stops at the first bad value, so entries of out before it are already written; callers must
// ignore out when 0 comes back.
int SpriteRect_Truncate(const float rect[4], int32_t out[4]) {
    for (int i = 0; i < 4; i++) {
        // Truncation toward zero; values a 32-bit integer cannot hold (and NaN) fail.
        if (!(rect[i] > -2147483648.0f && rect[i] < 2147483648.0f)) return 0;
        out[i] = int32_t(rect[i]);
    }
    return 1;
}

// Sizes must be at least 1, and the sums run in 64 bits so that x = 2000000000 with width =
// 2000000000 cannot wrap around to a small total and pass.
int SpriteRect_Inside(const int32_t rect[4], int32_t image_width, int32_t image_height) {
    return rect[0] >= 0 && rect[1] >= 0 && rect[2] > 0 && rect[3] > 0 &&
           int64_t(rect[0]) + rect[2] <= image_width && int64_t(rect[1]) + rect[3] <= image_height;
}

// Alpha of `rows` rows of `width` RGBA pixels into a packed mask. Sixteen
// pixels per step keep the copy vectorised.
static void CopyAlpha(const uint8_t* rgba, int64_t rgba_stride, int32_t width, int32_t rows, uint8_t* mask) {
    // rgba_stride is the source row length in bytes (the full image's width times 4 for a
    // sub-rectangle), while mask rows are packed at width bytes each.
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* src = rgba + r * rgba_stride;
        uint8_t* dst = mask + int64_t(r) * width;
        int32_t c = 0;
        for (; c + 16 <= width; c += 16)
            for (int k = 0; k < 16; k++) dst[c + k] = src[(c + k) * 4 + 3];
        // Finishes the width % 16 pixels the blocks leave; width 37 copies 32 pixels in blocks and
        // 5 here. Byte 3 of each 4-byte pixel is the alpha.
        for (; c < width; c++) dst[c] = src[c * 4 + 3];
    }
}

uint8_t* ReadAlpha(const AssetDatabase* db, const char* texture_path, int32_t* width, int32_t* height) {
    // The sizes are zeroed first so every failing path reports 0 by 0.
    if (width) *width = 0;
    if (height) *height = 0;
    if (!db || !texture_path) return nullptr;
    char full[520];
    int n = Asset_FullPath(db->root, texture_path, full, sizeof full);
    // A non-positive result, or one that fills the whole buffer, is refused, so a path that would
    // not fit is never loaded.
    if (n <= 0 || n >= int(sizeof full)) return nullptr;
    int w = 0, h = 0;
    uint8_t* rgba = Image_LoadFile(full, &w, &h);
    if (!rgba) return nullptr;
    // A zero-sized image yields null, yet the decoded pixels are still released below.
    uint8_t* alpha = w > 0 && h > 0 ? static_cast<uint8_t*>(malloc(size_t(w) * size_t(h))) : nullptr;
    if (alpha) {
        CopyAlpha(rgba, int64_t(w) * 4, w, h, alpha);
        if (width) *width = w;
        if (height) *height = h;
    }
    // The RGBA buffer goes on every path past the load; only the packed alpha (stride = width) is
    // handed back.
    Asset_FreePixels(rgba);
    return alpha;
}

// The tracer takes detail as raw float bits, and memcpy reinterprets those bits without a pointer
// cast.
static uint32_t DetailBits(float detail) {
    uint32_t bits;
    memcpy(&bits, &detail, sizeof bits);
    return bits;
}

int32_t Image_GenerateOutlines(const uint8_t* rgba, int32_t image_width, int32_t image_height, float x, float y,
                               float width, float height, float detail, float* points, int32_t* counts,
                               int32_t point_capacity, int32_t outline_capacity) {
    const float rect_f[4] = {x, y, width, height};
    int32_t rect[4];
    // Fractions are cut off: x = 3.9 and width = 10.7 select column 3 and 10 columns.
    if (!rgba || !SpriteRect_Truncate(rect_f, rect) || !SpriteRect_Inside(rect, image_width, image_height)) return 0;
    uint8_t* mask = static_cast<uint8_t*>(malloc(size_t(rect[2]) * size_t(rect[3])));
    if (!mask) return 0;
    int64_t stride = int64_t(image_width) * 4;
    // The source starts at the rectangle's top-left pixel and advances by whole image rows, while
    // the mask's stride at the call below equals its width.
    CopyAlpha(rgba + int64_t(rect[1]) * stride + int64_t(rect[0]) * 4, stride, rect[2], rect[3], mask);
    int32_t outlines = 0;
    // Only the outline count is returned; the points written are found by summing counts.
    Sprite_GenerateOutlinesFromAlpha(mask, rect[2], rect[2], rect[3], DetailBits(detail), points, counts,
                                     point_capacity, outline_capacity, &outlines);
    free(mask);
    return outlines;
}

int32_t Sprite_GenerateOutlines(App* app, uint32_t sprite, float detail, float* points, int32_t* counts,
                                int32_t point_capacity, int32_t outline_capacity) {
    const Sprite* s = Sprite_Get(app, sprite);
    if (!s) return 0;
    const AssetDatabase* db = app->assets;
    const float rect_f[4] = {s->x, s->y, s->width, s->height};
    int32_t rect[4];
    if (!SpriteRect_Truncate(rect_f, rect)) return 0;
    // Texture 0 counts as none, and the index must lie below texture_count before the entry is
    // read.
    if (s->texture > 0 && int64_t(s->texture) < db->texture_count) {
        const TextureEntry* t = &db->textures[s->texture];
        int32_t w = 0, h = 0;
        // The file is read only for an entry with a path that is marked loaded.
        uint8_t* alpha = t->path[0] && t->loaded ? ReadAlpha(db, t->path, &w, &h) : nullptr;
        if (alpha && SpriteRect_Inside(rect, w, h)) {
            int32_t outlines = 0;
            Sprite_GenerateOutlinesFromAlpha(alpha + int64_t(rect[1]) * w + rect[0], w, rect[2], rect[3],
                                             DetailBits(detail), points, counts, point_capacity, outline_capacity,
                                             &outlines);
            free(alpha);
            return outlines;
        }
        // This also covers alpha that was read while the rectangle lay outside the file's image;
        // the sprite then falls back to its rectangle.
        free(alpha);
    }
    if (rect[2] <= 0 || rect[3] <= 0) return 0;
    if (!points || !counts || point_capacity < 4 || outline_capacity < 1) return 0;
    // The fallback ignores detail and is the rectangle counter-clockwise from its bottom-left
    // corner: a 32 by 16 sprite gives (0,0), (32,0), (32,16), (0,16).
    const float corners[8] = {0, 0, float(rect[2]), 0, float(rect[2]), float(rect[3]), 0, float(rect[3])};
    memcpy(points, corners, sizeof corners);
    counts[0] = 4;
    return 1;
}
