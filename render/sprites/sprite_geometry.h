#pragma once
// One sprite as SpriteInstance rows: the simple quad, the sliced and tiled
// grids, and the spans of one axis those grids are made of.

#include <cstdint>
#include <cstring>

#include "render/render_rows.h"

struct App;
struct Sprite;
struct SpriteDrawParams;

// The draw settings of a SpriteRenderer or a SpriteDrawParams.
struct SpriteDrawSettings {
    int32_t draw_mode;  // 0 simple, 1 sliced, 2 tiled; others draw like simple
    float size[2];
    int32_t tile_mode;  // 0 continuous, 1 adaptive
    float adaptive_stretch;
    uint8_t flip_x;
    uint8_t flip_y;
};

// One piece of one axis: start and length in units from the start edge,
// texture start and end in pixels from the rectangle's left or bottom edge.
struct SpriteSpan {
    float start;
    float length;
    float tex_start;
    float tex_end;
};

enum { SPRITE_SPANS_MAX = 1024 };

void SpriteRows(const Sprite* sprite, const float* world, int flip_x, int flip_y, float a[3], float b[3],
                float origin[3]);
// The uv rectangle of the sprite's rectangle; (0, 0, 1, 1) without a texture size.
void SpriteUV(App* app, const Sprite* sprite, float uv[4]);
// The affine quad of a simple sprite and its bounds.
void SpriteQuad(const Sprite* sprite, const float uv[4], const float* world, const float color[4], int flip_x,
                int flip_y, SpriteInstance* out, float center[3], float* radius);
int BuildSprite(App* app, uint32_t sprite, const float* world, const float color[4], int flip_x, int flip_y,
                SpriteInstance* out, int32_t* texture, float center[3], float* radius);
int Render_BuildSpriteQuad(App* app, uint32_t sprite, const float* world, const float color[4],
                           SpriteInstance* out, int32_t* texture, float center[3], float* radius);
int Render_SpriteQuadInfo(App* app, uint32_t sprite, int32_t* texture, float uv[4], float pivot[2]);

// Spans of one axis; the count of every span (saturating), only the first
// SPRITE_SPANS_MAX stored. `out` may be null.
int32_t SpriteAxisSpans(float length, float ppu, float rect_length, float border_start, float border_end,
                        int tiled, int adaptive, float adaptive_stretch, SpriteSpan* out);
// Counting form: the quads of a sliced or tiled sprite (saturating) and its bounds.
int32_t SpriteDrawQuadCount(const Sprite* sprite, const SpriteDrawSettings* settings, const float* world,
                            float center[3], float* radius);
// Writing form: rows written (at most `capacity`); with no rows, the quad count.
int32_t SpriteDrawQuads(const Sprite* sprite, int texture_width, int texture_height,
                        const SpriteDrawSettings* settings, const float* world, const float color[4],
                        SpriteInstance* rows, int32_t capacity, float center[3], float* radius);
int32_t Render_SpriteDrawParts(App* app, const SpriteDrawParams* params, float (*rects)[4], float (*uvs)[4],
                               int32_t capacity);

// IEEE half precision, nearest even; 65536 and above become infinity, NaN 0x7E00.
uint16_t HalfFromFloat(float value);
float HalfToFloat(uint16_t half);
// Two halves per word, the first in the low half.
void PackHalfColor(const float color[4], uint32_t out[2]);

// One triangle-form row: three positions, their uv pairs, a zero word, the
// packed colour and two words the program does not read.
inline void TriangleRow(const float* p0, const float* p1, const float* p2, const float* uv0, const float* uv1,
                        const float* uv2, const uint32_t color[2], SpriteInstance* out) {
    float row[20] = {};
    const float* p[3] = {p0, p1, p2};
    const float* uv[3] = {uv0, uv1, uv2};
    for (int k = 0; k < 3; k++) {
        memcpy(row + k * 3, p[k], 3 * sizeof(float));
        memcpy(row + 9 + k * 2, uv[k], 2 * sizeof(float));
    }
    memcpy(row + 16, color, 2 * sizeof(uint32_t));
    memcpy(out, row, sizeof row);
}
// A sprite drawn through its baked skin in its bind pose: the sphere of the
// bake's bounds (mirrored by the flips) through the world matrix, and one
// triangle row per index triple; returns the rows written.
struct SpriteSkinBake;
void SpriteMeshSphere(const SpriteSkinBake* bake, const float* world, int flip_x, int flip_y, float center[3],
                      float* radius);
int32_t SpriteMeshWrite(const SpriteSkinBake* bake, const float* world, int flip_x, int flip_y,
                        const float color[4], SpriteInstance* out);
