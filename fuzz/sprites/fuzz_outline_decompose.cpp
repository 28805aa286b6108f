// Arbitrary point lists into the convex decomposition and arbitrary alpha
// masks into the outline tracer: no read outside the input, and every outline
// and piece that comes out keeps its invariants.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sprites/convex/convex_decompose.h"
#include "sprites/outline/outline.h"
#include "tests/outline/piece_checks.h"

namespace {

void Require(bool ok) {
    if (!ok) abort();
}

// The copy holds exactly count pairs, at least one so malloc never gets zero, and the piece vector
// has at least one slot; with capacity zero or below, no pieces may come back.
void DecomposeChecked(const float* points, int32_t count, int32_t capacity, bool finite) {
    // Exactly sized copies, so a read past the end is caught.
    float* input = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(count > 0 ? count : 1)));
    memcpy(input, points, sizeof(float) * 2 * size_t(count));
    std::vector<ConvexPiece> pieces(size_t(capacity > 0 ? capacity : 1));
    int32_t n = Polygon_ConvexDecompose(input, count, pieces.data(), capacity);
    Require(n >= 0 && n <= (capacity > 0 ? capacity : 0));
    Require(memcmp(input, points, sizeof(float) * 2 * size_t(count)) == 0);  // the input is only read
    for (int32_t i = 0; i < n; i++) {
        // Each piece has 3 to 8 vertices and no edge flags; the geometric check runs only when the
        // caller marks the points finite.
        Require(pieces[size_t(i)].count >= 3 && pieces[size_t(i)].count <= 8 && pieces[size_t(i)].edge_flags == 0);
        if (finite) Require(Check_Piece(pieces[size_t(i)]).empty());
    }
    free(input);
}

void Points(const uint8_t* data, size_t size, bool raw) {
    std::vector<float> points;
    if (raw) {
        // Raw mode takes each whole 4-byte group as a float, up to 512, dropping trailing bytes.
        for (size_t i = 0; i + 4 <= size && points.size() < 512; i += 4) {
            float v;
            memcpy(&v, data + i, 4);
            points.push_back(v);
        }
    } else {
        // Sixteenths of a pixel on a small grid: finite, with many repeats and collinear runs.
        for (size_t i = 0; i + 2 <= size && points.size() < 512; i += 2)
            points.push_back(float(int16_t(data[i] | (data[i + 1] << 8)) % 2048) / 16.0f);
    }
    // Points are x,y pairs; an odd last float is dropped.
    int32_t count = int32_t(points.size() / 2);
    if (count == 0) return;
    DecomposeChecked(points.data(), count, count, !raw);
    // A second run with capacity 1 to 3 makes the output buffer fill up.
    DecomposeChecked(points.data(), count, 1 + int32_t(size % 3), !raw);
}

void Mask(const uint8_t* data, size_t size) {
    if (size < 5) return;
    // Width and height each fall in 1..48.
    int32_t width = 1 + data[0] % 48, height = 1 + data[1] % 48;
    // Detail in 0..1 is passed as the bit pattern of the float.
    float detail = float(data[2]) / 255.0f;
    uint32_t detail_bits;
    memcpy(&detail_bits, &detail, sizeof detail_bits);
    // Below 250 the point capacity is a multiple of 8 up to 1992; otherwise it follows the grid
    // size, so 48 by 48 gives 49*49*2+8 = 4810.
    int32_t point_capacity = data[3] < 250 ? data[3] * 8 : (width + 1) * (height + 1) * 2 + 8;
    int32_t outline_capacity = data[4] % 32;
    data += 5, size -= 5;
    uint8_t* mask = static_cast<uint8_t*>(malloc(size_t(width) * size_t(height)));
    for (int32_t i = 0; i < width * height; i++) {
        size_t bit = size_t(i);
        // Pixel i takes bit i%8 of byte (i/8)%size, wrapping over the remaining bytes; a set pixel
        // gets alpha 1+i%255, never zero, and no remaining bytes gives an empty mask.
        mask[i] = size && (data[(bit / 8) % size] >> (bit % 8) & 1) ? uint8_t(1 + bit % 255) : 0;
    }
    std::vector<float> points(size_t(point_capacity) * 2 + 2);
    std::vector<int32_t> counts(size_t(outline_capacity) + 1);
    int32_t outlines = -1;
    int32_t total = Sprite_GenerateOutlinesFromAlpha(mask, width, width, height, detail_bits, points.data(),
                                                     counts.data(), point_capacity, outline_capacity, &outlines);
    Require(outlines >= 0 && outlines <= outline_capacity && total >= 0 && total <= point_capacity);
    int32_t at = 0;
    // Outlines sit back to back in points; at is the offset of each, checked against the mask
    // bounds and decomposed with capacity equal to its own point count.
    for (int32_t i = 0; i < outlines; i++) {
        Require(Check_Outline(points.data() + size_t(at) * 2, counts[size_t(i)], width, height).empty());
        DecomposeChecked(points.data() + size_t(at) * 2, counts[size_t(i)], counts[size_t(i)], true);
        at += counts[size_t(i)];
    }
    // The per-outline counts must add up to the returned total.
    Require(at == total);
    free(mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks grid points, raw floats or an alpha mask.
    switch (data[0] % 3) {
    case 0: Points(data + 1, size - 1, false); break;
    case 1: Points(data + 1, size - 1, true); break;
    default: Mask(data + 1, size - 1); break;
    }
    return 0;
}
