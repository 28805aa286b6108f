// Polygon union and decomposition on arbitrary pieces and loops. The first
// byte picks the input: raw floats (NaN, huge, repeated, collinear, touching
// points) that only must not crash, hang or write past a capacity; or sane
// counter-clockwise convex pieces on a small lattice, whose union then
// decomposes into counter-clockwise convex pieces of at most 8 vertices that
// cover the union's area, with flags only on edges another piece shares.
// Sane pieces are well shaped and in general position: each point is moved
// off the lattice by its own fixed fraction, so no two vertices or edges
// coincide by accident, and pieces with short edges or nearly straight corners
// are left out. Features as small as the snapping tolerance (slivers, nearly
// coincident edges) are the raw input's business: there the union only must
// not crash, hang or write past a capacity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "physics2d/polygon_union/polygon_union.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float() {
        float v = 0.0f;
        uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        memcpy(&v, b, sizeof v);
        return v;
    }
};

struct Point {
    float x, y;
};

double Cross(const Point& o, const Point& a, const Point& b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// The convex hull of up to 8 lattice points, counter-clockwise.
ConvexPiece Hull(Point* p, int n) {
    std::sort(p, p + n, [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Point h[17];
    int k = 0;
    for (int i = 0; i < n; i++) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    for (int i = n - 2, lower = k + 1; i >= 0; i--) {
        while (k >= lower && Cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    ConvexPiece piece = {};
    piece.count = std::min(std::max(k - 1, 0), 8);
    for (int i = 0; i < piece.count; i++) piece.points[i][0] = h[i].x, piece.points[i][1] = h[i].y;
    return piece;
}

// Edges of at least 0.2 and corners that turn by more than about 3 degrees.
bool WellShaped(const ConvexPiece& piece) {
    for (int32_t i = 0; i < piece.count; i++) {
        const float* a = piece.points[i];
        const float* b = piece.points[(i + 1) % piece.count];
        const float* c = piece.points[(i + 2) % piece.count];
        const double ab = std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
        const double bc = std::hypot(double(c[0]) - b[0], double(c[1]) - b[1]);
        if (ab < 0.2) return false;
        const double turn = Cross({a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}) / (ab * bc);
        if (turn < 0.05) return false;
    }
    return true;
}

double Area(const float* p, int32_t n) {
    double a = 0.0;
    for (int32_t i = 0; i < n; i++)
        a += double(p[2 * i]) * p[2 * ((i + 1) % n) + 1] - double(p[2 * ((i + 1) % n)]) * p[2 * i + 1];
    return a / 2.0;
}

double SegmentDistance(double px, double py, const float* a, const float* b) {
    const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
    const double l2 = ex * ex + ey * ey;
    const double t = l2 > 0.0 ? std::clamp(((px - a[0]) * ex + (py - a[1]) * ey) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a[0] + t * ex - px, a[1] + t * ey - py);
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Decomposes into an array of exactly the counted size, and into one too
// small, which must only be written within its capacity.
std::vector<ConvexPiece> Decompose(const float* points, const int32_t* counts, int32_t loops) {
    const int32_t needed = Polygon_DecomposeWithHoles(points, counts, loops, nullptr, 0);
    Check(needed >= 0);
    std::vector<ConvexPiece> pieces(static_cast<size_t>(needed));
    Check(Polygon_DecomposeWithHoles(points, counts, loops, pieces.data(), needed) == needed);
    if (needed > 1) {
        std::vector<ConvexPiece> fewer(size_t(needed / 2));
        Check(Polygon_DecomposeWithHoles(points, counts, loops, fewer.data(), needed / 2) == needed);
    }
    return pieces;
}

void RawInput(Reader& r) {
    // Pieces of raw floats, then the same floats as loops.
    std::vector<ConvexPiece> pieces;
    while (r.More() && pieces.size() < 64) {
        ConvexPiece p = {};
        p.count = int32_t(r.Byte() % 11) - 1;  // -1..9: out-of-range counts too
        for (int k = 0; k < 8; k++) p.points[k][0] = r.Float(), p.points[k][1] = r.Float();
        p.edge_flags = r.Byte();
        pieces.push_back(p);
    }
    float* points = nullptr;
    int32_t* counts = nullptr;
    int32_t loops = 0;
    const float tolerance = pieces.empty() ? 0.0f : pieces[0].points[0][0];
    const int32_t total = Polygon_Union(pieces.data(), int32_t(pieces.size()), tolerance, &points, &counts, &loops);
    int64_t sum = 0;
    for (int32_t i = 0; i < loops; i++) {
        Check(counts[i] >= 3);
        sum += counts[i];
    }
    Check(sum == total);
    Check((total == 0) == (points == nullptr));
    if (loops > 0) Decompose(points, counts, loops);
    free(points);
    free(counts);

    std::vector<float> flat;
    std::vector<int32_t> loop_counts;
    for (const ConvexPiece& p : pieces) {
        loop_counts.push_back(p.count < 0 ? 0 : p.count > 8 ? 8 : p.count);
        for (int32_t k = 0; k < loop_counts.back(); k++) flat.insert(flat.end(), {p.points[k][0], p.points[k][1]});
    }
    if (!loop_counts.empty()) Decompose(flat.data(), loop_counts.data(), int32_t(loop_counts.size()));
}

void SaneInput(Reader& r) {
    std::vector<ConvexPiece> pieces;
    double largest = 0.0, sum_of_areas = 0.0;
    int serial = 1;
    while (r.More() && pieces.size() < 8) {
        const int n = 3 + r.Byte() % 6;
        Point p[8];
        for (int k = 0; k < n; k++) {
            const double jitter = std::fmod(double(serial++) * 0.6180339887498949, 1.0) * 0.1;
            p[k].x = float(r.Byte() % 33) * 0.25f + float(jitter);
            p[k].y = float(r.Byte() % 33) * 0.25f + float(std::fmod(jitter * 7.0, 0.1));
        }
        const ConvexPiece piece = Hull(p, n);
        if (piece.count < 3 || !WellShaped(piece)) continue;
        const double a = Area(&piece.points[0][0], piece.count);
        largest = std::max(largest, a);
        sum_of_areas += a;
        pieces.push_back(piece);
    }
    float* points = nullptr;
    int32_t* counts = nullptr;
    int32_t loops = 0;
    Polygon_Union(pieces.data(), int32_t(pieces.size()), 1e-5f, &points, &counts, &loops);
    double union_area = 0.0;
    const float* loop = points;
    for (int32_t i = 0; i < loops; i++) {
        union_area += Area(loop, counts[i]);
        loop += 2 * counts[i];
    }
    Check(pieces.empty() || union_area >= largest - 1e-3);
    Check(union_area <= sum_of_areas + 1e-3);
    if (loops > 0) {
        const std::vector<ConvexPiece> out = Decompose(points, counts, loops);
        double covered = 0.0;
        for (const ConvexPiece& p : out) {
            Check(p.count >= 3 && p.count <= 8);
            const double a = Area(&p.points[0][0], p.count);
            // Counter-clockwise; a sliver thinner than a float step may round to no area.
            Check(a >= -1e-9);
            covered += a;
            for (int32_t i = 0; i < p.count; i++) {
                const float* a0 = p.points[i];
                const float* a1 = p.points[(i + 1) % p.count];
                const float* a2 = p.points[(i + 2) % p.count];
                // Convex up to the rounding to floats: the middle point at most
                // a tenth of the snapping tolerance inside its neighbours' line.
                const double span = std::hypot(double(a2[0]) - a0[0], double(a2[1]) - a0[1]);
                Check(Cross({a0[0], a0[1]}, {a1[0], a1[1]}, {a2[0], a2[1]}) >= -1e-6 * span);
            }
            for (int32_t i = 0; i < p.count; i++) {
                if (!(p.edge_flags >> i & 1)) continue;
                const float* a0 = p.points[i];
                const float* a1 = p.points[(i + 1) % p.count];
                const double mx = (double(a0[0]) + a1[0]) / 2, my = (double(a0[1]) + a1[1]) / 2;
                bool shared = false;
                for (const ConvexPiece& q : out)
                    for (int32_t k = 0; &q != &p && k < q.count && !shared; k++)
                        shared = SegmentDistance(mx, my, q.points[k], q.points[(k + 1) % q.count]) < 1e-4;
                Check(shared);
            }
        }
        Check(std::fabs(covered - union_area) <= 1e-3 * std::max(1.0, union_area));
    }
    free(points);
    free(counts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size, 0};
    if (r.Byte() & 1)
        SaneInput(r);
    else
        RawInput(r);
    return 0;
}
