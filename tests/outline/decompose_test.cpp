#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "sprites/convex/convex_decompose.h"
#include "sprites/outline/outline.h"
#include "tests/outline/piece_checks.h"

namespace {

using Points = std::vector<float>;

std::vector<Points> Decompose(const Points& polygon, int32_t capacity = 64) {
    std::vector<ConvexPiece> pieces(size_t(capacity > 0 ? capacity : 1));
    int32_t n = Polygon_ConvexDecompose(polygon.data(), int32_t(polygon.size() / 2), pieces.data(), capacity);
    std::vector<Points> result;
    for (int32_t i = 0; i < n; i++) {
        EXPECT_EQ(pieces[i].edge_flags, 0);
        result.push_back(Points(&pieces[i].points[0][0], &pieces[i].points[0][0] + pieces[i].count * 2));
    }
    return result;
}

Points RegularPolygon(int n, double radius) {
    Points p;
    for (int i = 0; i < n; i++) {
        p.push_back(float(radius * std::cos(2 * M_PI * i / n)));
        p.push_back(float(radius * std::sin(2 * M_PI * i / n)));
    }
    return p;
}

}  // namespace

TEST(outline_decompose, EdgeCases) {
    // The clockwise unit square comes back counter-clockwise.
    EXPECT_EQ(Decompose({0, 0, 0, 1, 1, 1, 1, 0}), (std::vector<Points>{{1, 0, 1, 1, 0, 1, 0, 0}}));
    // The collinear point goes.
    EXPECT_EQ(Decompose({0, 0, 1, 0, 2, 0, 2, 2, 0, 2}), (std::vector<Points>{{0, 0, 2, 0, 2, 2, 0, 2}}));
    const Points l_shape = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    EXPECT_EQ(Decompose(l_shape), (std::vector<Points>{{0, 0, 2, 0, 2, 1, 1, 1}, {0, 2, 0, 0, 1, 1, 1, 2}}));
    EXPECT_EQ(Decompose(l_shape, 1), (std::vector<Points>{{0, 0, 2, 0, 2, 1, 1, 1}}));
    // Nine points: the fan merges into an eight-point piece and a triangle.
    std::vector<Points> nine = Decompose(RegularPolygon(9, 1.0));
    ASSERT_EQ(nine.size(), 2u);
    EXPECT_EQ(nine[0].size(), 16u);
    EXPECT_EQ(nine[1].size(), 6u);
    // Eight points that are already convex stay one piece in input order.
    EXPECT_EQ(Decompose(RegularPolygon(8, 2.0)), (std::vector<Points>{RegularPolygon(8, 2.0)}));
}

TEST(outline_decompose, UnusableInputGivesNothing) {
    ConvexPiece pieces[4];
    const float two[] = {0, 0, 1, 1};
    const float collinear[] = {0, 0, 1, 1, 2, 2};
    const float repeated[] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(Polygon_ConvexDecompose(two, 2, pieces, 4), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(collinear, 3, pieces, 4), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(repeated, 4, pieces, 4), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(nullptr, 4, pieces, 4), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(square, 4, nullptr, 4), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(square, 4, pieces, 0), 0);
    EXPECT_EQ(Polygon_ConvexDecompose(square, -4, pieces, 4), 0);
}

TEST(outline_decompose, BrokenInputStillGivesConvexPieces) {
    // Self-intersecting, self-touching and not-a-number input: whatever comes
    // out must be valid pieces.
    const Points bow_tie = {0, 0, 2, 2, 2, 0, 0, 2};
    const Points pentagram = {0, 3, 1.76f, -2.43f, -2.85f, 0.93f, 2.85f, 0.93f, -1.76f, -2.43f};
    const Points touching = {0, 0, 4, 0, 4, 4, 2, 0, 0, 4};  // one vertex on an earlier edge
    const Points nan_square = {0, 0, NAN, 0, 1, 1, 0, 1};
    // A spike running back and forth along one line: no area, no right turn.
    const Points spike = {0, 0, 0, 4.3125f, 0, 0, 0, 120, 0, 0, 0, 120, 0, 0, 0, 120};
    for (const Points& p : {bow_tie, pentagram, touching, nan_square, spike}) {
        std::vector<ConvexPiece> pieces(p.size());
        int32_t n = Polygon_ConvexDecompose(p.data(), int32_t(p.size() / 2), pieces.data(), int32_t(p.size()));
        for (int32_t i = 0; i < n; i++) EXPECT_EQ(Check_Piece(pieces[i]), "");
    }
    // Five left turns that wind twice are not one convex piece.
    ConvexPiece star[5];
    int32_t n = Polygon_ConvexDecompose(pentagram.data(), 5, star, 5);
    EXPECT_GT(n, 1);
    EXPECT_EQ(Polygon_ConvexDecompose(spike.data(), 8, star, 5), 0);
}

namespace {

// A random polygon around the origin, one point per angular sector (jittered
// inside it): no gap reaches half a turn, so the origin sees every edge and
// the polygon is simple.
Points RandomStar(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> jitter(0, 0.8), radius(0.5, 10);
    Points p;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * (i + jitter(rng)) / n, r = radius(rng);
        p.push_back(float(r * std::cos(a)));
        p.push_back(float(r * std::sin(a)));
    }
    if (rng() & 1) {  // either winding
        Points reversed;
        for (int i = n - 1; i >= 0; i--) reversed.push_back(p[size_t(i) * 2]), reversed.push_back(p[size_t(i) * 2 + 1]);
        p = reversed;
    }
    return p;
}

// A polygon that neither repeats a point nor crosses itself.
bool IsSimple(const float* p, int32_t n) {
    auto cross = [&](int32_t o, int32_t a, int32_t b) {
        return (double(p[a * 2]) - p[o * 2]) * (double(p[b * 2 + 1]) - p[o * 2 + 1]) -
               (double(p[a * 2 + 1]) - p[o * 2 + 1]) * (double(p[b * 2]) - p[o * 2]);
    };
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = i + 1; j < n; j++) {
            if (p[i * 2] == p[j * 2] && p[i * 2 + 1] == p[j * 2 + 1]) return false;
            int32_t i2 = (i + 1) % n, j2 = (j + 1) % n;
            double d1 = cross(i, i2, j), d2 = cross(i, i2, j2), d3 = cross(j, j2, i), d4 = cross(j, j2, i2);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
        }
    return true;
}

// Decomposes and checks every piece; returns the pieces' total area.
double CheckedPieces(const float* points, int32_t count) {
    std::vector<ConvexPiece> pieces(static_cast<size_t>(count));
    int32_t n = Polygon_ConvexDecompose(points, count, pieces.data(), count);
    double area = 0;
    for (int32_t i = 0; i < n; i++) {
        std::string fault = Check_Piece(pieces[i]);
        EXPECT_EQ(fault, "") << "piece " << i;
        area += Check_PieceArea(pieces[i]);
    }
    return area;
}

}  // namespace

TEST(outline_decompose, RandomSimplePolygonsAreCoveredByConvexPieces) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 400; trial++) {
        int n = 4 + int(rng() % 40);
        Points p = RandomStar(rng, n);
        SCOPED_TRACE(trial);
        // Star polygons always have ears, so clipping runs to the end and the
        // pieces tile the polygon.
        EXPECT_NEAR(CheckedPieces(p.data(), n), std::fabs(Check_PolygonArea(p.data(), n)),
                    1e-4 * std::fabs(Check_PolygonArea(p.data(), n)));
    }
}

TEST(outline_decompose, RandomMasksTraceAndDecomposeCleanly) {
    std::mt19937 rng(99);
    int simple_outlines = 0;
    for (int trial = 0; trial < 200; trial++) {
        int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
        // Blobs: random fill smoothed once so regions are bigger than single pixels.
        std::vector<uint8_t> noise(size_t(w) * h), mask(size_t(w) * h);
        for (uint8_t& b : noise) b = uint8_t(rng() % 100 < 55);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int sum = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int xx = x + dx, yy = y + dy;
                        if (xx >= 0 && yy >= 0 && xx < w && yy < h) sum += noise[size_t(yy) * w + xx];
                    }
                mask[size_t(y) * w + x] = sum >= 5 ? uint8_t(1 + rng() % 255) : 0;
            }
        float detail = float(rng() % 5) / 4.0f;
        uint32_t bits;
        memcpy(&bits, &detail, sizeof bits);
        std::vector<float> points(size_t(w + 1) * (h + 1) * 4 + 8);
        std::vector<int32_t> counts(size_t(w) * h / 2 + 4);
        int32_t outlines = 0;
        int32_t total = Sprite_GenerateOutlinesFromAlpha(mask.data(), w, w, h, bits, points.data(), counts.data(),
                                                         int32_t(points.size() / 2), int32_t(counts.size()),
                                                         &outlines);
        SCOPED_TRACE(trial);
        int32_t at = 0;
        for (int32_t i = 0; i < outlines; i++) {
            const float* outline = points.data() + size_t(at) * 2;
            EXPECT_EQ(Check_Outline(outline, counts[i], w, h), "");
            double area = std::fabs(Check_PolygonArea(outline, counts[i]));
            double pieces = CheckedPieces(outline, counts[i]);
            EXPECT_LE(pieces, area + 1e-6);
            // An outline may touch itself where two parts of a region meet at
            // a corner, and simplification may make it cross itself; there
            // clipping can stop early. A simple outline is tiled exactly.
            if (IsSimple(outline, counts[i])) {
                EXPECT_NEAR(pieces, area, 1e-6 * area);
                simple_outlines++;
            }
            at += counts[i];
        }
        EXPECT_EQ(at, total);
    }
    EXPECT_GT(simple_outlines, 200);  // the masks do exercise the tiling check
}
