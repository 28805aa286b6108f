// The alpha-mask tracer and the point cleaning it shares with the convex
// decomposition. Arithmetic on points runs in double on float inputs without
// contraction, so results are bit-identical across optimisation levels.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sprites/outline/outline.h"

double Outline_SignedArea(const float* points, int32_t count) {
    if (!points || count < 3) return 0;
    double sum = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t j = i + 1 == count ? 0 : i + 1;
        sum += double(points[i * 2]) * double(points[j * 2 + 1]) - double(points[j * 2]) * double(points[i * 2 + 1]);
    }
    return sum * 0.5;
}

// True when point p lies within the tolerance of the line through a and b
// (false when a and b coincide).
static bool NearLine(const float* a, const float* b, const float* p, double tolerance) {
    double dx = double(b[0]) - double(a[0]), dy = double(b[1]) - double(a[1]);
    double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return false;
    double cross = dx * (double(p[1]) - double(a[1])) - dy * (double(p[0]) - double(a[0]));
    return std::fabs(cross) / length <= tolerance;
}

static bool SameAsPrevious(const float* previous, const float* p) {
    return std::fabs(double(p[0]) - double(previous[0])) < 1e-7 && std::fabs(double(p[1]) - double(previous[1])) < 1e-7;
}

int32_t RemoveCollinear(float* points, int32_t count, double tolerance) {
    if (!points || count < 0) return 0;
    if (count <= 2) return count;
    int32_t n = count;
    bool removed = true;
    // One pass walks the polygon once, each point judged against its current
    // neighbours (the last kept point before it, the next unjudged one after
    // it); compacting as it goes keeps a pass linear in the point count.
    while (removed && n > 2) {
        removed = false;
        int32_t kept = 0;
        for (int32_t r = 0; r < n; r++) {
            if (kept + (n - r) <= 2) {
                memmove(points + kept * 2, points + r * 2, sizeof(float) * 2 * size_t(n - r));
                kept += n - r;
                break;
            }
            const float* previous = kept > 0 ? points + (kept - 1) * 2 : points + (n - 1) * 2;
            const float* next = r + 1 < n ? points + (r + 1) * 2 : points;
            const float* p = points + r * 2;
            if (SameAsPrevious(previous, p) || NearLine(previous, next, p, tolerance)) {
                removed = true;
                continue;
            }
            if (kept != r) {
                points[kept * 2] = p[0];
                points[kept * 2 + 1] = p[1];
            }
            kept++;
        }
        n = kept;
    }
    return n;
}

static double DistanceToLine(const float* points, int32_t a, int32_t b, int32_t i) {
    double ax = points[a * 2], ay = points[a * 2 + 1];
    double dx = double(points[b * 2]) - ax, dy = double(points[b * 2 + 1]) - ay;
    double px = double(points[i * 2]) - ax, py = double(points[i * 2 + 1]) - ay;
    if (dx == 0 && dy == 0) return std::sqrt(px * px + py * py);
    return std::fabs(dx * py - dy * px) / std::sqrt(dx * dx + dy * dy);
}

void Simplify(const float* points, int32_t first, int32_t last, double tolerance, uint8_t* keep) {
    if (!points || !keep) return;
    int32_t a = first, b = last;
    // Each split's two halves are independent, so the smaller half recurses
    // and the larger one loops: the depth stays logarithmic on long outlines.
    while (b - a >= 2) {
        int32_t farthest = -1;
        double greatest = -1;
        for (int32_t i = a + 1; i < b; i++) {
            double d = DistanceToLine(points, a, b, i);
            if (d > greatest) {
                greatest = d;
                farthest = i;
            }
        }
        if (!(greatest > tolerance)) return;
        keep[farthest] = 1;
        if (farthest - a < b - farthest) {
            Simplify(points, a, farthest, tolerance, keep);
            a = farthest;
        } else {
            Simplify(points, farthest, b, tolerance, keep);
            b = farthest;
        }
    }
}

namespace {

// The vertex grid keeps two outgoing edge slots per pixel corner. Every edge
// runs to a neighbouring corner, so a slot is a direction and a presence bit:
// one byte per corner holds both slots (bits 0-2 the first, 3-5 the second),
// which keeps the grid small enough to stay in cache on large masks.
enum : uint8_t { DIR_RIGHT, DIR_UP, DIR_LEFT, DIR_DOWN };
const uint8_t kFirstTaken = 4, kSecondTaken = 32;
const int32_t kStepX[4] = {1, 0, -1, 0};
const int32_t kStepY[4] = {0, 1, 0, -1};

inline void AddEdge(uint8_t* slots, int32_t from, uint8_t direction) {
    uint8_t& s = slots[from];
    if (!(s & kFirstTaken))
        s = uint8_t(s | kFirstTaken | direction);
    else
        s = uint8_t(s | kSecondTaken | (direction << 3));
}

// Adds every boundary edge of the mask with solid on its left; returns E.
int64_t AddEdges(const uint8_t* alpha, int64_t stride, int32_t width, int32_t height, uint8_t* slots) {
    int64_t edges = 0;
    int32_t columns = width + 1;
    for (int32_t k = 0; k < height; k++) {
        const uint8_t* row = alpha + int64_t(height - 1 - k) * stride;
        const uint8_t* below = k > 0 ? row + stride : nullptr;
        const uint8_t* above = k + 1 < height ? row - stride : nullptr;
        int32_t base = k * columns;
        for (int32_t c = 0; c < width; c++) {
            if (!row[c]) continue;
            int32_t bl = base + c, br = bl + 1, tl = bl + columns, tr = tl + 1;
            if (!below || !below[c]) AddEdge(slots, bl, DIR_RIGHT), edges++;
            if (c == width - 1 || !row[c + 1]) AddEdge(slots, br, DIR_UP), edges++;
            if (!above || !above[c]) AddEdge(slots, tr, DIR_LEFT), edges++;
            if (c == 0 || !row[c - 1]) AddEdge(slots, tl, DIR_DOWN), edges++;
        }
    }
    return edges;
}

// Follows edges from `start`, emptying them, into `loop` (at most `limit`
// points); returns the number of points.
int64_t TraceLoop(uint8_t* slots, int32_t columns, int32_t start, float* loop, int64_t limit) {
    int64_t n = 0;
    int32_t current = start;
    int32_t x = start % columns, y = start / columns;  // of the current corner
    int32_t from_x = 0, from_y = 0;                     // of the previous corner
    while (n < limit) {
        uint8_t& s = slots[current];
        bool first = s & kFirstTaken, second = s & kSecondTaken;
        uint8_t first_dir = s & 3, second_dir = (s >> 3) & 3;
        uint8_t direction;
        if (!second) {
            if (!first) break;
            direction = first_dir;
            s = 0;
        } else {
            bool take_first;
            if (current == start) {
                take_first = first;
            } else {
                // Two solid pixels touch diagonally here: turn left, so each
                // keeps an outline of its own.
                bool prefer_first = false;
                if (first) {
                    int64_t ox = x - from_x, oy = y - from_y;
                    int64_t tx = x + kStepX[first_dir] - from_x, ty = y + kStepY[first_dir] - from_y;
                    prefer_first = ox * ty - oy * tx > 0;
                }
                take_first = prefer_first ? true : !second;
                if (take_first && !first) break;
            }
            // Taking the first slot moves the second into it; the second is emptied either way.
            direction = take_first ? first_dir : second_dir;
            s = take_first ? uint8_t(kFirstTaken | second_dir) : uint8_t(s & 7);
        }
        loop[n * 2] = float(x);
        loop[n * 2 + 1] = float(y);
        n++;
        int32_t next = current + kStepX[direction] + kStepY[direction] * columns;
        if (next == start) break;
        from_x = x, from_y = y;
        x += kStepX[direction], y += kStepY[direction];
        current = next;
    }
    return n;
}

// Simplifies one counter-clockwise loop in place (room for one more point
// after it); `keep` has room for count + 1 flags. Returns the new count.
int32_t SimplifyLoop(float* loop, int32_t count, double tolerance, uint8_t* keep) {
    int32_t split = 0;
    double farthest = -1;
    for (int32_t i = 1; i < count; i++) {
        double dx = double(loop[i * 2]) - double(loop[0]), dy = double(loop[i * 2 + 1]) - double(loop[1]);
        double d = dx * dx + dy * dy;
        if (d > farthest) {
            farthest = d;
            split = i;
        }
    }
    loop[count * 2] = loop[0];
    loop[count * 2 + 1] = loop[1];
    memset(keep, 0, size_t(count) + 1);
    keep[0] = keep[split] = keep[count] = 1;
    Simplify(loop, 0, split, tolerance, keep);
    Simplify(loop, split, count, tolerance, keep);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!keep[i]) continue;
        loop[kept * 2] = loop[i * 2];
        loop[kept * 2 + 1] = loop[i * 2 + 1];
        kept++;
    }
    return kept;
}

}  // namespace

int32_t Sprite_GenerateOutlinesFromAlpha(const uint8_t* alpha, int32_t stride, int32_t width, int32_t height,
                                         uint32_t detail_bits, float* points, int32_t* counts,
                                         int32_t point_capacity, int32_t outline_capacity, int32_t* out_count) {
    int32_t ignored = 0;
    if (!out_count) out_count = &ignored;
    *out_count = 0;
    if (!alpha || width <= 0 || height <= 0 || stride < width) return 0;
    if (!points || point_capacity < 0) point_capacity = 0;
    if (!counts || outline_capacity < 0) outline_capacity = 0;
    int64_t columns = int64_t(width) + 1;
    int64_t vertices = columns * (int64_t(height) + 1);
    if (vertices > INT32_MAX) return 0;  // vertex indices are 32-bit
    uint8_t* slots = static_cast<uint8_t*>(calloc(size_t(vertices), 1));
    if (!slots) return 0;
    int64_t edges = AddEdges(alpha, stride, width, height, slots);
    // The loop scratch has room for E + 1 points plus the closing copy that
    // simplification appends.
    float* loop = edges > 0 ? static_cast<float*>(malloc(sizeof(float) * 2 * size_t(edges + 2))) : nullptr;
    if (!loop) {
        free(slots);
        return 0;
    }
    float detail;
    memcpy(&detail, &detail_bits, sizeof detail);
    float clamped = detail > 0 ? (detail < 1 ? detail : 1.0f) : 0.0f;
    float spread = float(width > height ? width : height) * 0.05f - 0.5f;
    double tolerance = double((1.0f - clamped) * (spread > 0 ? spread : 0.0f) + 0.5f);
    uint8_t* keep = nullptr;
    bool keep_failed = false;

    int64_t written = 0;
    for (int32_t v = 0; v < int32_t(vertices) && *out_count < outline_capacity; v++) {
        while ((slots[v] & kFirstTaken) && *out_count < outline_capacity) {
            int64_t traced = TraceLoop(slots, int32_t(columns), v, loop, edges + 1);
            if (traced < 3) continue;
            int32_t n = RemoveCollinear(loop, int32_t(traced), 1e-6);
            if (n < 3 || Outline_SignedArea(loop, n) <= 0) continue;  // holes and slivers
            if (n > 4) {
                if (!keep && !keep_failed) {
                    keep = static_cast<uint8_t*>(malloc(size_t(edges) + 2));
                    keep_failed = !keep;
                }
                if (keep) n = SimplifyLoop(loop, n, tolerance, keep);
            }
            n = RemoveCollinear(loop, n, 1e-6);
            if (n < 3 || Outline_SignedArea(loop, n) <= 0) continue;
            if (written + n > point_capacity) continue;  // a later, smaller loop may fit
            memcpy(points + written * 2, loop, sizeof(float) * 2 * size_t(n));
            counts[*out_count] = n;
            written += n;
            (*out_count)++;
        }
    }
    free(keep);
    free(loop);
    free(slots);
    return int32_t(written);
}
