// Sprite geometry: quad axes, the simple quad, and the sliced and tiled grids.

#include "render/sprites/sprite_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_submit.h"
#include "render/view/view.h"

namespace {

float PixelsPerUnit(const Sprite* sprite) {
    return sprite->pixels_per_unit > 0.0f ? sprite->pixels_per_unit : 100.0f;
}

float Length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

void SpriteRows(const Sprite* sprite, const float* m, int flip_x, int flip_y, float a[3], float b[3],
                float origin[3]) {
    float w = sprite->width / sprite->pixels_per_unit;
    float h = sprite->height / sprite->pixels_per_unit;
    if (flip_x) w = -w;
    if (flip_y) h = -h;
    for (int i = 0; i < 3; i++) {
        a[i] = m[i] * w;
        b[i] = m[4 + i] * h;
        origin[i] = m[12 + i] - sprite->pivot_x * a[i] - sprite->pivot_y * b[i];
    }
}

// Gives the sprite's offset and size as fractions of the texture. When the texture size is unknown
// or zero, the whole texture (0, 0, 1, 1) is used.
void SpriteUV(App* app, const Sprite* sprite, float uv[4]) {
    int tw = 0, th = 0;
    if (Texture_Size(app, sprite->texture, &tw, &th) && tw > 0 && th > 0) {
        uv[0] = sprite->x / float(tw);
        uv[1] = sprite->y / float(th);
        uv[2] = sprite->width / float(tw);
        uv[3] = sprite->height / float(th);
    } else {
        uv[0] = uv[1] = 0.0f;
        uv[2] = uv[3] = 1.0f;
    }
}

// Each of c0..c2 holds one component of a, b, the matrix z axis and the origin, in that order. The
// centre is the quad's middle and the radius is half its diagonal.
void SpriteQuad(const Sprite* sprite, const float uv[4], const float* m, const float color[4], int flip_x,
                int flip_y, SpriteInstance* out, float center[3], float* radius) {
    float a[3], b[3], o[3];
    SpriteRows(sprite, m, flip_x, flip_y, a, b, o);
    float* rows[3] = {out->c0, out->c1, out->c2};
    for (int i = 0; i < 3; i++) {
        rows[i][0] = a[i];
        rows[i][1] = b[i];
        rows[i][2] = m[8 + i];
        rows[i][3] = o[i];
        center[i] = o[i] + (a[i] + b[i]) * 0.5f;
    }
    memcpy(out->uv, uv, sizeof out->uv);
    memcpy(out->color, color, sizeof out->color);
    float la = Length3(a), lb = Length3(b);
    *radius = 0.5f * std::sqrt(la * la + lb * lb);
}

int BuildSprite(App* app, uint32_t sprite_id, const float* world, const float color[4], int flip_x, int flip_y,
                SpriteInstance* out, int32_t* texture, float center[3], float* radius) {
    const Sprite* sprite = Sprite_GetDraw(app, sprite_id);
    if (!sprite || !out) return 0;
    float uv[4];
    SpriteUV(app, sprite, uv);
    float c[3], r;
    // A null world matrix draws the sprite with the identity transform.
    SpriteQuad(sprite, uv, world ? world : kIdentity, color, flip_x, flip_y, out, c, &r);
    if (texture) *texture = int32_t(sprite->texture);
    if (center) memcpy(center, c, sizeof c);
    if (radius) *radius = r;
    return 1;
}

int Render_BuildSpriteQuad(App* app, uint32_t sprite, const float* world, const float color[4],
                           SpriteInstance* out, int32_t* texture, float center[3], float* radius) {
    return BuildSprite(app, sprite, world, color, 0, 0, out, texture, center, radius);
}

int Render_SpriteQuadInfo(App* app, uint32_t sprite_id, int32_t* texture, float uv[4], float pivot[2]) {
    const Sprite* sprite = Sprite_GetDraw(app, sprite_id);
    if (!sprite) return 0;
    if (texture) *texture = int32_t(sprite->texture);
    if (uv) SpriteUV(app, sprite, uv);
    if (pivot) {
        pivot[0] = sprite->pivot_x;
        pivot[1] = sprite->pivot_y;
    }
    return 1;
}

// Splits one axis into a start border, a middle and an end border, in units. It returns the total
// span count even when `out` stores only SPRITE_SPANS_MAX, so a null `out` just counts.
int32_t SpriteAxisSpans(float length, float ppu, float rect_length, float b0, float b1, int tiled, int adaptive,
                        float adaptive_stretch, SpriteSpan* out) {
    int64_t count = 0;
    auto add = [&](float start, float len, float t0, float t1) {
        if (out && count < int64_t(SPRITE_SPANS_MAX)) out[count] = {start, len, t0, t1};
        count++;
    };
    float e0 = b0 / ppu, e1 = b1 / ppu;
    // Borders shrink in proportion when the length cannot fit both. For example, length 0.2 with
    // borders 0.1 and 0.2 scales by 2/3, giving 0.0667 and 0.1333 and no middle.
    if (length < e0 + e1 && e0 + e1 > 0.0f) {
        float scale = length / (e0 + e1);
        e0 *= scale;
        e1 *= scale;
    }
    float m = length - e0 - e1;
    // `tile` is the texture rectangle's middle, between the borders, expressed in units.
    float tile = (rect_length - b0 - b1) / ppu;
    if (e0 > 1e-6f) add(0.0f, e0, 0.0f, b0);
    if (m > 1e-6f) {
        // A stretched middle, or a tiled one whose tile is empty, is a single span showing the
        // whole texture middle.
        if (!tiled || !(tile > 1e-6f)) {
            add(e0, m, b0, rect_length - b1);
        } else {
            // Counts beyond the stored spans are reached without walking them,
            // so an absurd size against a tiny tile stays cheap.
            double ratio = double(m) / double(tile);
            if (adaptive) {
                // Adaptive tiling stretches whole tiles evenly. For example, m 1.0, tile 0.3 and
                // stretch 0.5 give ceil(3.33 - 0.5) = 3 pieces of 0.333, each showing the full
                // texture middle.
                double n = std::ceil(ratio - double(adaptive_stretch));
                if (!(n >= 1.0)) n = 1.0;
                if (n > double(INT32_MAX)) n = double(INT32_MAX);
                float piece = float(double(m) / n);
                if (piece > 1e-6f) {
                    int64_t total = int64_t(n);
                    int64_t stored = total < int64_t(SPRITE_SPANS_MAX) ? total : int64_t(SPRITE_SPANS_MAX);
                    for (int64_t i = 0; i < stored; i++) add(e0 + float(i) * piece, piece, b0, rect_length - b1);
                    count += total - stored;
                }
            } else {
                // Continuous tiling lays full tiles and cuts the last. For example, m 1.0 and tile
                // 0.3 give 4 tiles: three of 0.3 and one of 0.1, whose texture range covers a
                // third of the middle.
                double n = std::ceil(ratio - 0.0001);
                if (!(n >= 1.0)) n = 1.0;
                if (n > double(INT32_MAX)) n = double(INT32_MAX);
                int64_t total = int64_t(n);
                for (int64_t i = 0; i < total; i++) {
                    // Once storage is full, the loop counts the skipped full tiles and jumps to
                    // the last one. The loop's count stays exact without walking every tile.
                    if (count >= SPRITE_SPANS_MAX && i < total - 1) {
                        count += total - 1 - i;  // full tiles up to the last
                        i = total - 1;
                    }
                    float s = float(i) * tile;
                    float len;
                    if (m >= s + tile) len = tile;
                    else if (m - s > 1e-6f) len = m - s;
                    else continue;
                    add(e0 + s, len, b0, b0 + (len / tile) * (rect_length - b0 - b1));
                }
            }
        }
    }
    if (e1 > 1e-6f) add(length - e1, e1, rect_length - b1, rect_length);
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

namespace {

struct QuadLayout {
    float w, h, fx, fy;
    int32_t x_count, y_count;  // counted spans
};

// Size, flips and bounds of a sliced or tiled sprite; 0 when it is empty.
int Layout(const Sprite* sprite, const SpriteDrawSettings* s, const float* m, QuadLayout* q, float center[3],
           float* radius) {
    float ppu = PixelsPerUnit(sprite);
    float sx = s->size[0], sy = s->size[1];
    // When neither size is positive and neither is NaN, the sprite's own size in units is used. A
    // NaN size is left for the next check to reject.
    if (!(sx > 0.0f) && !(sy > 0.0f) && !std::isnan(sx) && !std::isnan(sy)) {
        sx = sprite->width / ppu;
        sy = sprite->height / ppu;
    }
    // A NaN or infinite size draws nothing rather than endless spans.
    if (!std::isfinite(sx) || !std::isfinite(sy)) return 0;
    // A negative size on one axis is clamped to 0.
    q->w = sx > 0.0f ? sx : 0.0f;
    q->h = sy > 0.0f ? sy : 0.0f;
    q->fx = s->flip_x ? -1.0f : 1.0f;
    q->fy = s->flip_y ? -1.0f : 1.0f;
    // Offset from the pivot to the rectangle's middle, with flips applied, then transformed by m
    // to give the sphere centre.
    float lx = (0.5f - sprite->pivot_x) * q->w * q->fx, ly = (0.5f - sprite->pivot_y) * q->h * q->fy;
    for (int i = 0; i < 3; i++) center[i] = m[i] * lx + m[4 + i] * ly + m[12 + i];
    // Half extents are scaled by the lengths of m's x and y axes, so a scaled transform widens the
    // sphere.
    float rx = q->w * 0.5f * Length3(m), ry = q->h * 0.5f * Length3(m + 4);
    *radius = std::sqrt(rx * rx + ry * ry);
    return 1;
}

// Saturates at INT32_MAX instead of overflowing.
int32_t Product(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * int64_t(b);
    return p > INT32_MAX ? INT32_MAX : int32_t(p);
}

}  // namespace

int32_t SpriteDrawQuadCount(const Sprite* sprite, const SpriteDrawSettings* s, const float* m, float center[3],
                            float* radius) {
    QuadLayout q;
    if (!Layout(sprite, s, m, &q, center, radius)) return 0;
    float ppu = PixelsPerUnit(sprite);
    // draw_mode 2 tiles the middle and tile_mode 1 makes the tiling adaptive. Any other draw_mode
    // only stretches it.
    int tiled = s->draw_mode == 2, adaptive = s->tile_mode == 1;
    int32_t xs = SpriteAxisSpans(q.w, ppu, sprite->width, sprite->border[0], sprite->border[2], tiled, adaptive,
                                 s->adaptive_stretch, nullptr);
    // An axis with no spans means no quads, so the y axis is not counted.
    if (xs == 0) return 0;
    int32_t ys = SpriteAxisSpans(q.h, ppu, sprite->height, sprite->border[1], sprite->border[3], tiled, adaptive,
                                 s->adaptive_stretch, nullptr);
    return Product(xs, ys);
}

int32_t SpriteDrawQuads(const Sprite* sprite, int tw, int th, const SpriteDrawSettings* s, const float* m,
                        const float color[4], SpriteInstance* rows, int32_t capacity, float center[3],
                        float* radius) {
    // With no output rows this only counts.
    if (!rows) return SpriteDrawQuadCount(sprite, s, m, center, radius);
    QuadLayout q;
    if (!Layout(sprite, s, m, &q, center, radius)) return 0;
    float ppu = PixelsPerUnit(sprite);
    int tiled = s->draw_mode == 2, adaptive = s->tile_mode == 1;
    // thread_local keeps concurrent callers from sharing the span scratch.
    static thread_local SpriteSpan xspan[SPRITE_SPANS_MAX], yspan[SPRITE_SPANS_MAX];
    int32_t xs = SpriteAxisSpans(q.w, ppu, sprite->width, sprite->border[0], sprite->border[2], tiled, adaptive,
                                 s->adaptive_stretch, xspan);
    int32_t ys = SpriteAxisSpans(q.h, ppu, sprite->height, sprite->border[1], sprite->border[3], tiled, adaptive,
                                 s->adaptive_stretch, yspan);
    // Counts above the stored spans are cut to what the arrays hold.
    if (xs > SPRITE_SPANS_MAX) xs = SPRITE_SPANS_MAX;
    if (ys > SPRITE_SPANS_MAX) ys = SPRITE_SPANS_MAX;
    // An unknown or zero texture size is treated as 1 to avoid dividing by zero.
    float itw = 1.0f / float(tw > 0 ? tw : 1), ith = 1.0f / float(th > 0 ? th : 1);
    int32_t written = 0;
    for (int32_t y = 0; y < ys; y++) {
        const SpriteSpan& ysp = yspan[y];
        for (int32_t x = 0; x < xs; x++) {
            // Stops once `capacity` rows are written and returns how many were.
            if (written >= capacity) return written;
            const SpriteSpan& xsp = xspan[x];
            // The span start is taken relative to the pivot and then flipped, so flipped grids
            // mirror about the pivot.
            float sx = (-sprite->pivot_x * q.w + xsp.start) * q.fx;
            float sy = (-sprite->pivot_y * q.h + ysp.start) * q.fy;
            float ax = xsp.length * q.fx, ay = ysp.length * q.fy;
            SpriteInstance& r = rows[written++];
            float* out[3] = {r.c0, r.c1, r.c2};
            for (int i = 0; i < 3; i++) {
                out[i][0] = m[i] * ax;
                out[i][1] = m[4 + i] * ay;
                out[i][2] = m[8 + i];
                out[i][3] = m[i] * sx + m[12 + i] + m[4 + i] * sy;
            }
            r.uv[0] = (sprite->x + xsp.tex_start) * itw;
            // Span texture ranges count from the rectangle's bottom. The v offset is therefore
            // measured down from the rectangle's top as height - tex_end.
            r.uv[1] = (sprite->y + sprite->height - ysp.tex_end) * ith;
            r.uv[2] = (xsp.tex_end - xsp.tex_start) * itw;
            r.uv[3] = (ysp.tex_end - ysp.tex_start) * ith;
            memcpy(r.color, color, sizeof r.color);
        }
    }
    return written;
}

// Returns the total part count. It writes each copied part's rectangle as the x and y offset, then
// the width and height, and optionally its uv. Because the transform is the identity, these are
// read straight from the row columns.
int32_t Render_SpriteDrawParts(App* app, const SpriteDrawParams* p, float (*rects)[4], float (*uvs)[4],
                               int32_t capacity) {
    if (!app || !p) return 0;
    const Sprite* sprite = Sprite_GetDraw(app, p->sprite);
    if (!sprite) return 0;
    SpriteDrawSettings s = {1, {p->size[0], p->size[1]}, p->tile_mode, p->adaptive_stretch, p->flip_x, p->flip_y};
    if (p->draw_mode == 1 || p->draw_mode == 2) s.draw_mode = p->draw_mode;
    // Simple mode draws one quad at the sprite's own size.
    if (p->draw_mode == 0) s.size[0] = s.size[1] = 0.0f;
    float center[3], radius;
    int32_t count = SpriteDrawQuadCount(sprite, &s, kIdentity, center, &radius);
    SpriteInstance single;
    SpriteInstance* quads = nullptr;
    int32_t copied = 0;
    if (p->draw_mode != 0) {
        // Without an output array, or with no capacity, only the count is returned.
        if (!rects || capacity <= 0) return count;
        // Only the copied parts are written.
        int32_t stored = count < capacity ? count : capacity;
        quads = static_cast<SpriteInstance*>(malloc(size_t(stored > 0 ? stored : 1) * sizeof(SpriteInstance)));
        if (!quads) return 0;
        int tw = 0, th = 0;
        // An unknown texture size is replaced by 1, so uvs come out in pixels.
        if (!Texture_Size(app, sprite->texture, &tw, &th)) tw = th = 1;
        int32_t written = SpriteDrawQuads(sprite, tw, th, &s, kIdentity, p->color, quads, stored, center, &radius);
        copied = written < capacity ? written : capacity;
    } else {
        count = 1;
        if (!rects || capacity <= 0) return 1;
        BuildSprite(app, p->sprite, kIdentity, p->color, p->flip_x, p->flip_y, &single, nullptr, nullptr, nullptr);
        quads = &single;
        copied = 1;
    }
    for (int32_t i = 0; i < copied; i++) {
        const SpriteInstance& q = quads[i];
        rects[i][0] = q.c0[3];
        rects[i][1] = q.c1[3];
        rects[i][2] = q.c0[0];
        rects[i][3] = q.c1[1];
        if (uvs) memcpy(uvs[i], q.uv, sizeof uvs[i]);
    }
    // The heap buffer is freed; the single stack quad is not.
    if (quads != &single) free(quads);
    return count;
}

// Converts a float to a half with round-to-nearest-even. NaN becomes a quiet half NaN, and
// magnitudes of 65536 and above become a signed infinity.
uint16_t HalfFromFloat(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) return 0x7E00;
    if (magnitude >= 0x47800000u) return uint16_t(sign | 0x7C00u);  // 65536 and above
    if (magnitude < 0x38800000u) {
        // Subnormal half: shift the full mantissa down, rounding to nearest even.
        if (magnitude < 0x33000000u) return uint16_t(sign);
        uint32_t exponent = magnitude >> 23;
        uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
        uint32_t shift = 126 - exponent;  // 14..24
        uint32_t half = mantissa >> shift;
        uint32_t rest = mantissa & ((1u << shift) - 1u);
        uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1u))) half++;
        return uint16_t(sign | half);
    }
    // The normal case rebiases the exponent from float to half and drops 13 mantissa bits,
    // rounding ties to even on the dropped bits.
    uint32_t half = ((magnitude - 0x38000000u) >> 13);
    uint32_t rest = magnitude & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) half++;
    return uint16_t(sign | half);  // a carry into the exponent rounds up to infinity
}

// Rebiases the exponent by +112 for normal halves. Infinity and NaN keep their mantissa, and a
// subnormal is shifted until its leading bit becomes the implicit one.
float HalfToFloat(uint16_t half) {
    uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: normalise the mantissa.
        exponent = 113;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            exponent--;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Packs red and green into out[0] and blue and alpha into out[1], each with the first component in
// the low 16 bits.
void PackHalfColor(const float color[4], uint32_t out[2]) {
    out[0] = uint32_t(HalfFromFloat(color[0])) | (uint32_t(HalfFromFloat(color[1])) << 16);
    out[1] = uint32_t(HalfFromFloat(color[2])) | (uint32_t(HalfFromFloat(color[3])) << 16);
}

// The bake's bounds are flipped and handed to ShapeSphere with the world matrix to give the
// undeformed mesh's sphere.
void SpriteMeshSphere(const SpriteSkinBake* bake, const float* world, int flip_x, int flip_y, float center[3],
                      float* radius) {
    float fx = flip_x ? -1.0f : 1.0f, fy = flip_y ? -1.0f : 1.0f;
    ShapeSphere(bake->bounds_min[0] * fx, bake->bounds_min[1] * fy, bake->bounds_max[0] * fx,
                bake->bounds_max[1] * fy, world, center, radius);
}

// Writes the bind-pose mesh without bones, one row per triangle. Positions are flipped,
// transformed by `world` and combined with their uvs and the packed colour. It returns the
// triangle count, or 0 for a null bake or fewer than three indices.
int32_t SpriteMeshWrite(const SpriteSkinBake* bake, const float* world, int flip_x, int flip_y,
                        const float color[4], SpriteInstance* out) {
    if (!bake || bake->index_count < 3) return 0;
    float fx = flip_x ? -1.0f : 1.0f, fy = flip_y ? -1.0f : 1.0f;
    uint32_t packed[2];
    PackHalfColor(color, packed);
    int32_t triangles = bake->index_count / 3;
    for (int32_t t = 0; t < triangles; t++) {
        float p[3][3];
        const uint32_t* index = bake->indices + size_t(t) * 3;
        for (int k = 0; k < 3; k++) {
            const float* v = bake->positions + size_t(index[k]) * 3;
            float x = v[0] * fx, y = v[1] * fy, z = v[2];
            for (int r = 0; r < 3; r++) p[k][r] = world[r] * x + world[4 + r] * y + world[8 + r] * z + world[12 + r];
        }
        TriangleRow(p[0], p[1], p[2], bake->uvs + size_t(index[0]) * 2, bake->uvs + size_t(index[1]) * 2,
                    bake->uvs + size_t(index[2]) * 2, packed, &out[t]);
    }
    return triangles;
}
