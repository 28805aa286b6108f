#pragma once
// Outlines traced around the non-transparent pixels of an alpha mask: closed,
// counter-clockwise loops of pixel-corner points (origin at the bottom-left
// corner of the traced rectangle, y up), holes dropped, each simplified with a
// tolerance that a detail value from 0 (coarse) to 1 (fine) sets.
//
// Results go to the caller's buffers: `points` holds x, y pairs back to back
// (capacity in points), `counts` one point count per outline (capacity in
// outlines). Loops that do not fit are left out; smaller later ones may fit.

#include <cstdint>

struct App;
struct AssetDatabase;

// Traces the mask (first byte = the rectangle's top stored row, `stride` bytes
// per row, a pixel is solid when its byte is not 0). `detail_bits` carries the
// detail's 32-bit float bits. Returns the number of points written; the number
// of outlines goes to *out_count (0 first).
int32_t Sprite_GenerateOutlinesFromAlpha(const uint8_t* alpha, int32_t stride, int32_t width, int32_t height,
                                         uint32_t detail_bits, float* points, int32_t* counts,
                                         int32_t point_capacity, int32_t outline_capacity, int32_t* out_count);

// Traces a rectangle (x, y, width, height in pixels; x and y select columns and
// stored rows from the top) of RGBA8 pixels. Returns the number of outlines;
// 0 for null pixels or a rectangle not inside the image.
int32_t Image_GenerateOutlines(const uint8_t* rgba, int32_t image_width, int32_t image_height, float x, float y,
                               float width, float height, float detail, float* points, int32_t* counts,
                               int32_t point_capacity, int32_t outline_capacity);

// Traces a sprite's rectangle in its texture file's alpha; a sprite without a
// readable file gets its rectangle as one outline. Returns the outline count.
int32_t Sprite_GenerateOutlines(App* app, uint32_t sprite, float detail, float* points, int32_t* counts,
                                int32_t point_capacity, int32_t outline_capacity);

// The alpha bytes of a whole image file under the asset root (rows from the
// top, stride = width); null when it cannot be read. Free with free().
uint8_t* ReadAlpha(const AssetDatabase* db, const char* texture_path, int32_t* width, int32_t* height);

// Removes, in place, the points of a closed polygon that repeat their
// predecessor (within 1e-7 per axis) or lie within `tolerance` of the line
// through their neighbours. Returns the new count (at least 2 when count > 2).
int32_t RemoveCollinear(float* points, int32_t count, double tolerance);

// Douglas-Peucker between two kept points: marks in `keep` the points between
// `first` and `last` that lie farther than `tolerance` from the simplified line.
void Simplify(const float* points, int32_t first, int32_t last, double tolerance, uint8_t* keep);

// Signed area of a closed polygon (positive when counter-clockwise, y up).
double Outline_SignedArea(const float* points, int32_t count);
