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

// The vertex grid: two outgoing edge slots per pixel corner, -1 when empty.
struct TraceGrid {
    int32_t* slots;
    int32_t columns;  // width + 1
};

inline void AddEdge(int32_t* slots, int32_t from, int32_t to) {
    int32_t* s = slots + int64_t(from) * 2;
    if (s[0] < 0)
        s[0] = to;
    else
        s[1] = to;
}

// Adds every boundary edge of the mask with solid on its left; returns E.
int64_t AddEdges(const uint8_t* alpha, int64_t stride, int32_t width, int32_t height, int32_t* slots) {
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
            if (!below || !below[c]) AddEdge(slots, bl, br), edges++;
            if (c == width - 1 || !row[c + 1]) AddEdge(slots, br, tr), edges++;
            if (!above || !above[c]) AddEdge(slots, tr, tl), edges++;
            if (c == 0 || !row[c - 1]) AddEdge(slots, tl, bl), edges++;
        }
    }
    return edges;
}

// Follows edges from `start`, emptying them, into `loop` (at most `limit`
// points); returns the number of points.
int64_t TraceLoop(int32_t* slots, int32_t columns, int32_t start, float* loop, int64_t limit) {
    int64_t n = 0;
    int32_t previous = -1, current = start;
    while (n < limit) {
        int32_t* s = slots + int64_t(current) * 2;
        int32_t next;
        if (s[1] < 0) {
            if (s[0] < 0) break;
            next = s[0];
            s[0] = -1;
        } else if (current == start) {
            if (s[0] >= 0) {
                next = s[0];
                s[0] = s[1];
            } else {
                next = s[1];
            }
        } else {
            // Two solid pixels touch diagonally here: turn left, so each
            // keeps an outline of its own.
            int64_t px = previous % columns, py = previous / columns;
            int64_t ox = current % columns - px, oy = current / columns - py;
            bool prefer_first = false;
            if (s[0] >= 0) {
                int64_t tx = s[0] % columns - px, ty = s[0] / columns - py;
                prefer_first = ox * ty - oy * tx > 0;
            }
            bool take_first = prefer_first ? s[0] >= 0 : s[1] < 0;
            if (take_first) {
                if (s[0] < 0) break;
                next = s[0];
                s[0] = s[1];
            } else {
                next = s[1];
            }
        }
        s[1] = -1;
        loop[n * 2] = float(current % columns);
        loop[n * 2 + 1] = float(current / columns);
        n++;
        if (next == start) break;
        previous = current;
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
    // Vertex indices are 32-bit; two slots per vertex.
    if (vertices > INT32_MAX || uint64_t(vertices) * 2 > SIZE_MAX / sizeof(int32_t)) return 0;
    int32_t* slots = static_cast<int32_t*>(malloc(size_t(vertices) * 2 * sizeof(int32_t)));
    if (!slots) return 0;
    memset(slots, 0xFF, size_t(vertices) * 2 * sizeof(int32_t));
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
        while (slots[int64_t(v) * 2] >= 0 && *out_count < outline_capacity) {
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
