// Polygon union, decomposition of outlines with holes, composite source pieces
// and piece growth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "../common/failing_malloc.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_sources.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics_fixture.h"
#include "world/types/engine_types.h"

namespace {

// A counter-clockwise box starting from its lower left corner (x0, y0).
ConvexPiece BoxPiece(float x0, float y0, float x1, float y1) { return PieceOf({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

// The loops as point lists, plus the point total returned by Polygon_Union.
struct Loops {
    std::vector<std::vector<std::pair<float, float>>> loops;
    int32_t total = 0;
};

// Polygon_Union allocates a flat x, y array for all the loops together and an array of point
// counts per loop. This helper copies both out and releases them with free.
Loops Unite(const std::vector<ConvexPiece>& pieces, float tolerance = 1e-5f) {
    float* points = nullptr;
    int32_t* counts = nullptr;
    int32_t loops = 0;
    Loops out;
    out.total = Polygon_Union(pieces.data(), int32_t(pieces.size()), tolerance, &points, &counts, &loops);
    const float* p = points;
    for (int32_t i = 0; i < loops; i++) {
        out.loops.emplace_back();
        // p walks the flat array two floats per point, one loop after another.
        for (int32_t k = 0; k < counts[i]; k++, p += 2) out.loops.back().push_back({p[0], p[1]});
    }
    free(points);
    free(counts);
    return out;
}

// Shoelace area, positive for counter-clockwise loops: the unit square (0,0), (1,0), (1,1), (0,1)
// gives 1.
double Area(const std::vector<std::pair<float, float>>& loop) {
    double a = 0.0;
    for (size_t i = 0; i < loop.size(); i++) {
        const auto& p = loop[i];
        const auto& q = loop[(i + 1) % loop.size()];
        a += double(p.first) * q.second - double(q.first) * p.second;
    }
    return a / 2.0;
}

double PieceArea(const ConvexPiece& p) {
    double a = 0.0;
    for (int32_t i = 0; i < p.count; i++) {
        const float* u = p.points[i];
        const float* v = p.points[(i + 1) % p.count];
        a += double(u[0]) * v[1] - double(v[0]) * u[1];
    }
    return a / 2.0;
}

// Exactly one match, so a point that appears twice fails.
bool HasPoint(const std::vector<std::pair<float, float>>& loop, float x, float y) {
    return std::count(loop.begin(), loop.end(), std::make_pair(x, y)) == 1;
}

TEST(PolygonUnionTest, Cases) {
    struct Case {
        const char* name;
        std::vector<ConvexPiece> pieces;
        float tolerance;
        std::vector<int32_t> counts;  // points per loop
        std::vector<double> areas;    // signed, per loop
    } cases[] = {
        {"full shared edge", {BoxPiece(0, 0, 1, 1), BoxPiece(1, 0, 2, 1)}, 1e-5f, {4}, {2.0}},
        {"partly shared edge", {BoxPiece(0, 0, 1, 1), BoxPiece(1, 0.5f, 2, 1.5f)}, 1e-5f, {8}, {2.0}},
        {"overlapping squares", {BoxPiece(0, 0, 2, 2), BoxPiece(1, 1, 3, 3)}, 1e-5f, {8}, {7.0}},
        {"ring around a hole",
         {BoxPiece(0, 0, 3, 1), BoxPiece(0, 2, 3, 3), BoxPiece(0, 1, 1, 2), BoxPiece(2, 1, 3, 2)},
         1e-5f,
         {4, 4},
         {9.0, -1.0}},
        {"clockwise piece", {PieceOf({{0, 0}, {0, 1}, {1, 1}, {1, 0}})}, 1e-5f, {}, {}},
        {"collapsing piece", {PieceOf({{0, 0}, {0.000001f, 0}, {0, 0.000001f}})}, 1e-5f, {}, {}},
        {"points closer than the tolerance merge", {BoxPiece(0, 0, 1, 1), BoxPiece(1.000003f, 0, 2, 1)}, 1e-5f, {4}, {2.0}},
        {"tolerance 0 acts as 1e-5", {BoxPiece(0, 0, 1, 1), BoxPiece(1.000003f, 0, 2, 1)}, 0.0f, {4}, {2.0}},
        {"negative tolerance acts as 1e-5", {BoxPiece(0, 0, 1, 1), BoxPiece(1.000003f, 0, 2, 1)}, -3.0f, {4}, {2.0}},
        {"identical pieces", {BoxPiece(0, 0, 1, 1), BoxPiece(0, 0, 1, 1)}, 1e-5f, {4}, {1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loops u = Unite(c.pieces, c.tolerance);
        ASSERT_EQ(u.loops.size(), c.counts.size());
        int32_t total = 0;
        for (size_t i = 0; i < u.loops.size(); i++) {
            EXPECT_EQ(int32_t(u.loops[i].size()), c.counts[i]);
            EXPECT_NEAR(Area(u.loops[i]), c.areas[i], 1e-4);
            total += int32_t(u.loops[i].size());
        }
        // The returned total is the sum of the points in every loop.
        EXPECT_EQ(u.total, total);
    }
}

TEST(PolygonUnionTest, CrossingPointsAreSharedExactly) {
    // A diamond across the right side of a square: each crossing is computed
    // once and both crossing edges end at it, so the outline closes through it.
    const Loops u = Unite({BoxPiece(0, 0, 2, 2), PieceOf({{2, -0.3f}, {3.3f, 1}, {2, 2.3f}, {0.7f, 1}})});
    // The loop is (0,0), (1.7,0), (2,-0.3), (3.3,1), (2,2.3), (1.7,2), (0,2).
    ASSERT_EQ(u.loops.size(), 1u);
    ASSERT_EQ(u.loops[0].size(), 7u);
    int crossings = 0;
    for (const auto& p : u.loops[0]) {
        // Only the crossing points lie at x = 1.7.
        if (std::fabs(p.first - 1.7f) > 1e-4f) continue;
        EXPECT_TRUE(std::fabs(p.second) < 1e-4f || std::fabs(p.second - 2.0f) < 1e-4f);
        EXPECT_TRUE(HasPoint(u.loops[0], p.first, p.second));
        crossings++;
    }
    EXPECT_EQ(crossings, 2);
    // 1.69 is the triangle of base 2.6 and height 1.3 to the right of the square. Each 0.045 is a
    // 0.3 by 0.3 corner above or below it.
    EXPECT_NEAR(Area(u.loops[0]), 4.0 + 1.69 + 2 * 0.045, 1e-3);  // the square and the three corners outside it
}

TEST(PolygonUnionTest, NothingToUnite) {
    // Non-null junk values show that the outputs are reset even when there is nothing to unite.
    float* points = reinterpret_cast<float*>(1);
    int32_t* counts = reinterpret_cast<int32_t*>(1);
    int32_t loops = 7;
    EXPECT_EQ(Polygon_Union(nullptr, 3, 1e-5f, &points, &counts, &loops), 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(counts, nullptr);
    EXPECT_EQ(loops, 0);
    const ConvexPiece box = BoxPiece(0, 0, 1, 1);
    // A count of 0 also gives nothing.
    EXPECT_EQ(Polygon_Union(&box, 0, 1e-5f, &points, &counts, &loops), 0);
}

// Every allocation of the union and of the decomposition that fails is
// reported, so that a caller never takes a result cut short by want of
// memory for the whole one (or an empty union for "nothing there").
TEST(PolygonUnionTest, AllocationFailuresAreReported) {
    // A ring of overlapping boxes around a hole, with more points and splits
    // than the working lists hold at first.
    std::vector<ConvexPiece> ring;
    // Six boxes of length 2 per side, 1.5 apart, so neighbours overlap by 0.5. Together they frame
    // a hole and give two loops.
    for (int i = 0; i < 6; i++) {
        const float t = float(i) * 1.5f;
        ring.push_back(BoxPiece(t, 0, t + 2, 1));
        ring.push_back(BoxPiece(t, 8, t + 2, 9));
        ring.push_back(BoxPiece(0, t, 1, t + 2));
        ring.push_back(BoxPiece(8.5f, t, 9.5f, t + 2));
    }
    const int32_t n = int32_t(ring.size());
    float* points = nullptr;
    int32_t* counts = nullptr;
    // Set to 1 beforehand to show that a run without failures writes 0.
    int32_t loops = 0, short_of_memory = 1;
    // Counts the allocations made by a full run; each later pass fails one of them in turn.
    int64_t before = Test_MallocCount();
    const int32_t whole = Polygon_Union(ring.data(), n, 1e-5f, &points, &counts, &loops, &short_of_memory);
    const int64_t union_calls = Test_MallocCount() - before;
    ASSERT_EQ(loops, 2);
    EXPECT_EQ(short_of_memory, 0);
    before = Test_MallocCount();
    const int32_t pieces = Polygon_DecomposeWithHoles(points, counts, loops, nullptr, 0, &short_of_memory);
    const int64_t decompose_calls = Test_MallocCount() - before;
    ASSERT_GT(pieces, 0);
    EXPECT_EQ(short_of_memory, 0);
    for (int64_t k = 0; k < union_calls; k++) {
        SCOPED_TRACE(k);
        float* p = nullptr;
        int32_t* c = nullptr;
        int32_t l = 0, short_union = 0;
        // Fails allocation number k of the next call; -1 stops failing.
        Test_FailMalloc(k);
        const int32_t total = Polygon_Union(ring.data(), n, 1e-5f, &p, &c, &l, &short_union);
        Test_FailMalloc(-1);
        EXPECT_EQ(short_union, 1);
        // A run cut short may give fewer points, but never more than the whole union.
        EXPECT_LE(total, whole);
        free(p);
        free(c);
    }
    for (int64_t k = 0; k < decompose_calls; k++) {
        SCOPED_TRACE(k);
        int32_t short_decompose = 0;
        Test_FailMalloc(k);
        // The decomposition gives no pieces at all once any allocation fails.
        EXPECT_EQ(Polygon_DecomposeWithHoles(points, counts, loops, nullptr, 0, &short_decompose), 0);
        Test_FailMalloc(-1);
        EXPECT_EQ(short_decompose, 1);
    }
    free(points);
    free(counts);
}

// Flattens the loops into x, y pairs with per-loop counts. It decomposes twice: first with no
// output to learn the count, then into storage of that size.
std::vector<ConvexPiece> Decompose(const std::vector<std::vector<std::pair<float, float>>>& loops) {
    std::vector<float> points;
    std::vector<int32_t> counts;
    for (const auto& loop : loops) {
        counts.push_back(int32_t(loop.size()));
        for (const auto& p : loop) points.insert(points.end(), {p.first, p.second});
    }
    const int32_t needed = Polygon_DecomposeWithHoles(points.data(), counts.data(), int32_t(counts.size()), nullptr, 0);
    // A negative count is treated as no pieces.
    std::vector<ConvexPiece> pieces(size_t(needed > 0 ? needed : 0));
    const int32_t written = Polygon_DecomposeWithHoles(points.data(), counts.data(), int32_t(counts.size()),
                                                       pieces.data(), int32_t(pieces.size()));
    EXPECT_EQ(written, needed);
    return pieces;
}

TEST(DecomposeWithHolesTest, Cases) {
    using Loop = std::vector<std::pair<float, float>>;
    const Loop square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Loop outer = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    const Loop hole = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        std::vector<int32_t> counts;
        std::vector<uint8_t> flags;
    } cases[] = {
        {"unit square", {square}, {4}, {0}},
        // Bottom, left, right, top; split edges flagged beside the hole only.
        {"square with a hole", {outer, hole}, {6, 4, 4, 6}, {0x14, 0x5, 0x5, 0x5}},
        {"flat loop", {{{0, 0}, {1, 0}, {2, 0}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ConvexPiece> pieces = Decompose(c.loops);
        ASSERT_EQ(pieces.size(), c.counts.size());
        for (size_t i = 0; i < pieces.size(); i++) {
            EXPECT_EQ(pieces[i].count, c.counts[i]) << i;
            EXPECT_EQ(pieces[i].edge_flags, c.flags[i]) << i;
            EXPECT_GT(PieceArea(pieces[i]), 0.0) << i;
        }
    }
    // The bottom piece of the holed square, counter-clockwise from its lower left corner.
    const std::vector<ConvexPiece> holed = Decompose({outer, hole});
    const float bottom[6][2] = {{0, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(holed[0].points[k][0], bottom[k][0]);
        EXPECT_EQ(holed[0].points[k][1], bottom[k][1]);
    }
}

TEST(DecomposeWithHolesTest, ClockwiseOutlineDecomposesLikeItsTwin) {
    const std::vector<std::pair<float, float>> l_shape = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<std::pair<float, float>> reversed(l_shape.rbegin(), l_shape.rend());
    const std::vector<ConvexPiece> a = Decompose({l_shape});
    const std::vector<ConvexPiece> b = Decompose({reversed});
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // Byte-for-byte equal pieces show the orientation is normalised before cutting.
    for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(memcmp(&a[i], &b[i], sizeof a[i]), 0);
}

TEST(DecomposeWithHolesTest, LargeConvexOutlineIsCutAndCountsWithoutOutput) {
    std::vector<std::pair<float, float>> dodecagon;
    for (int i = 0; i < 12; i++)
        dodecagon.push_back({float(cos(i * M_PI / 6.0 + 0.1)), float(sin(i * M_PI / 6.0 + 0.1))});
    const std::vector<ConvexPiece> pieces = Decompose({dodecagon});
    EXPECT_GT(pieces.size(), 1u);
    double area = 0.0;
    for (const ConvexPiece& p : pieces) {
        // No piece has more than eight points.
        EXPECT_LE(p.count, 8);
        area += PieceArea(p);
    }
    // n / 2 * r^2 * sin(2 pi / n) with n = 12 and r = 1 gives 6 * sin(30 degrees) = 3.
    EXPECT_NEAR(area, 3.0, 1e-4);  // a regular 12-gon of radius 1

    std::vector<float> points;
    for (const auto& p : dodecagon) points.insert(points.end(), {p.first, p.second});
    const int32_t count = 12;
    ConvexPiece one;
    // With no output array the capacity is ignored and only the count is returned.
    const int32_t needed = Polygon_DecomposeWithHoles(points.data(), &count, 1, nullptr, 5);
    EXPECT_EQ(Polygon_DecomposeWithHoles(points.data(), &count, 1, &one, 0), needed);
    // Even when fewer pieces fit, the full count is returned.
    EXPECT_EQ(Polygon_DecomposeWithHoles(points.data(), &count, 1, &one, 1), needed);
    // No loops give no pieces.
    EXPECT_EQ(Polygon_DecomposeWithHoles(points.data(), &count, 0, &one, 1), 0);
}

// The rows are the x axis, the y axis and the translation; here that is a scale plus an offset.
SourceMatrix2D Matrix(float sx, float sy, float tx = 0, float ty = 0) { return {{sx, 0}, {0, sy}, {tx, ty}}; }

TEST(CompositeSourcesTest, PiecesOfEachKind) {
    CircleCollider2D circle = {};
    circle.radius = 1.0f;
    CircleCollider2D tiny = {};
    tiny.radius = 0.001f;
    CapsuleCollider2D capsule = {};
    capsule.size[0] = 1.0f;
    capsule.size[1] = 3.0f;
    BoxCollider2D box = {};
    box.size[0] = box.size[1] = 1.0f;
    BoxCollider2D flat = box;
    flat.size[0] = 0.0f;
    const SourceMatrix2D identity = Matrix(1, 1);
    struct Case {
        const char* name;
        int32_t type;
        const void* record;
        SourceMatrix2D matrix;
        std::vector<int32_t> counts;
    } cases[] = {
        {"circle of radius 1", KST_TYPE_CIRCLE_COLLIDER2D, &circle, identity, {8, 8, 8, 8, 8}},
        {"circle of radius 0.001", KST_TYPE_CIRCLE_COLLIDER2D, &tiny, identity, {8, 6}},
        {"vertical capsule", KST_TYPE_CAPSULE_COLLIDER2D, &capsule, identity, {8, 8, 8, 8, 8, 4}},
        {"box", KST_TYPE_BOX_COLLIDER2D, &box, identity, {4}},
        {"box without width", KST_TYPE_BOX_COLLIDER2D, &flat, identity, {}},
        {"flat matrix", KST_TYPE_BOX_COLLIDER2D, &box, Matrix(0, 1), {}},
        {"edge collider", KST_TYPE_EDGE_COLLIDER2D, &box, identity, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = Physics2D_CompositeSourceShapes(c.type, c.record, &c.matrix, 0.0005f, nullptr, 0);
        ASSERT_EQ(n, int32_t(c.counts.size()));
        // One spare element keeps data() pointing at storage even when n is 0.
        std::vector<ConvexPiece> pieces(size_t(n) + 1);
        EXPECT_EQ(Physics2D_CompositeSourceShapes(c.type, c.record, &c.matrix, 0.0005f, pieces.data(), n), n);
        for (int32_t i = 0; i < n; i++) {
            EXPECT_EQ(pieces[size_t(i)].count, c.counts[size_t(i)]);
            EXPECT_GT(PieceArea(pieces[size_t(i)]), 0.0);
            EXPECT_EQ(pieces[size_t(i)].edge_flags, 0);
        }
    }
    // A null record or a null matrix gives no pieces.
    EXPECT_EQ(Physics2D_CompositeSourceShapes(KST_TYPE_BOX_COLLIDER2D, nullptr, &identity, 0.0005f, nullptr, 0), 0);
    EXPECT_EQ(Physics2D_CompositeSourceShapes(KST_TYPE_BOX_COLLIDER2D, &box, nullptr, 0.0005f, nullptr, 0), 0);
}

TEST(CompositeSourcesTest, MirroredBoxStaysCounterClockwise) {
    BoxCollider2D box = {};
    box.size[0] = 1.0f;
    box.size[1] = 2.0f;
    box.offset[0] = 1.0f;
    const SourceMatrix2D mirror = Matrix(-1, 1);
    ConvexPiece piece;
    ASSERT_EQ(Physics2D_CompositeSourceShapes(KST_TYPE_BOX_COLLIDER2D, &box, &mirror, 0.0005f, &piece, 1), 1);
    // The box spans x 0.5 to 1.5 and is mirrored to -1.5 to -0.5. Its corners are reordered so the
    // area stays positive.
    const float expected[4][2] = {{-0.5f, 1}, {-1.5f, 1}, {-1.5f, -1}, {-0.5f, -1}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(piece.points[k][0], expected[k][0]);
        EXPECT_EQ(piece.points[k][1], expected[k][1]);
    }
    EXPECT_GT(PieceArea(piece), 0.0);
}

TEST(ExtrudePolygonTest, GrowsEveryEdge) {
    ConvexPiece square = BoxPiece(0, 0, 1, 1);
    ExtrudePolygon(&square, 0.1f);
    // Each edge moves out by 0.1, so a corner moves 0.1 along both axes: (0, 0) becomes (-0.1,
    // -0.1).
    EXPECT_NEAR(square.points[0][0], -0.1f, 1e-6f);
    EXPECT_NEAR(square.points[0][1], -0.1f, 1e-6f);
    EXPECT_NEAR(square.points[2][0], 1.1f, 1e-6f);
    EXPECT_NEAR(square.points[2][1], 1.1f, 1e-6f);
    ConvexPiece same = BoxPiece(0, 0, 1, 1);
    const ConvexPiece before = same;
    ExtrudePolygon(&same, 0.0f);
    // Neither 0 nor NaN changes the piece.
    ExtrudePolygon(&same, NAN);
    EXPECT_EQ(memcmp(&same, &before, sizeof same), 0);
    ConvexPiece segment = PieceOf({{0, 0}, {1, 0}});
    const ConvexPiece segment_before = segment;
    // A two-point segment is also left unchanged.
    ExtrudePolygon(&segment, 0.1f);
    EXPECT_EQ(memcmp(&segment, &segment_before, sizeof segment), 0);
}

// ---- union, then decomposition, of random convex pieces ----

bool Inside(const ConvexPiece& p, double x, double y, double margin) {
    for (int32_t i = 0; i < p.count; i++) {
        const double ax = p.points[i][0], ay = p.points[i][1];
        const double ex = p.points[(i + 1) % p.count][0] - ax, ey = p.points[(i + 1) % p.count][1] - ay;
        const double length = std::sqrt(ex * ex + ey * ey);
        // Edges of zero length have no direction and are skipped.
        if (length == 0.0) continue;
        // The cross product divided by the edge length is the signed distance from the edge's
        // line, positive on its left.
        if ((ex * (y - ay) - ey * (x - ax)) / length < -margin) return false;
    }
    return true;
}

double SegmentDistance(double px, double py, const float* a, const float* b) {
    const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
    const double l2 = ex * ex + ey * ey;
    // The projection is clamped to the segment; a segment of zero length measures the distance to
    // a.
    double t = l2 > 0.0 ? ((px - a[0]) * ex + (py - a[1]) * ey) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = a[0] + t * ex - px, dy = a[1] + t * ey - py;
    return std::sqrt(dx * dx + dy * dy);
}

double DistanceToEdges(const std::vector<ConvexPiece>& pieces, double x, double y) {
    // With no edges the result stays at 1e30.
    double best = 1e30;
    for (const ConvexPiece& p : pieces)
        for (int32_t i = 0; i < p.count; i++)
            best = std::min(best, SegmentDistance(x, y, p.points[i], p.points[(i + 1) % p.count]));
    return best;
}

// Sorted angles on one circle give a convex counter-clockwise piece of 3 to 8 points, with centre
// in 0..6 and radius 0.3 to 2.
ConvexPiece RandomConvex(std::mt19937& random) {
    std::uniform_real_distribution<float> centre(0.0f, 6.0f), radius(0.3f, 2.0f), angle(0.0f, 6.2831853f);
    std::uniform_int_distribution<int> vertices(3, 8);
    const int n = vertices(random);
    std::vector<float> angles;
    for (int i = 0; i < n; i++) angles.push_back(angle(random));
    std::sort(angles.begin(), angles.end());
    const float cx = centre(random), cy = centre(random), r = radius(random);
    ConvexPiece p = {};
    for (float a : angles) {
        p.points[p.count][0] = cx + r * std::cos(a);
        p.points[p.count][1] = cy + r * std::sin(a);
        p.count++;
    }
    return p;
}

TEST(PolygonUnionTest, UnionThenDecompositionCoversTheSameArea) {
    // A fixed seed makes every round the same on each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        std::vector<ConvexPiece> input;
        // Rounds cycle through 1 to 7 input pieces.
        const int count = 1 + round % 7;
        for (int i = 0; i < count; i++) input.push_back(RandomConvex(random));
        float* points = nullptr;
        int32_t* counts = nullptr;
        int32_t loops = 0;
        Polygon_Union(input.data(), int32_t(input.size()), 1e-5f, &points, &counts, &loops);
        ASSERT_GT(loops, 0);
        const int32_t needed = Polygon_DecomposeWithHoles(points, counts, loops, nullptr, 0);
        std::vector<ConvexPiece> output(static_cast<size_t>(needed));
        ASSERT_EQ(Polygon_DecomposeWithHoles(points, counts, loops, output.data(), needed), needed);
        free(points);
        free(counts);

        for (const ConvexPiece& p : output) {
            ASSERT_GE(p.count, 3);
            ASSERT_LE(p.count, 8);
            EXPECT_GT(PieceArea(p), 0.0);
            // Convex: every turn to the left or straight, up to the rounding to
            // floats (the middle point within 1e-6 of its neighbours' line).
            for (int32_t i = 0; i < p.count; i++) {
                const float* a = p.points[i];
                const float* b = p.points[(i + 1) % p.count];
                const float* c = p.points[(i + 2) % p.count];
                const double span = std::hypot(double(c[0]) - a[0], double(c[1]) - a[1]);
                // The cross product may fall short of 0 by at most 1e-6 times the span from a to
                // c.
                EXPECT_GE((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]),
                          -1e-6 * span);
            }
            // A flagged edge lies on an edge of another output piece.
            for (int32_t i = 0; i < p.count; i++) {
                if (!(p.edge_flags & (1u << i))) continue;
                const float* a = p.points[i];
                const float* b = p.points[(i + 1) % p.count];
                const double mx = (double(a[0]) + b[0]) / 2, my = (double(a[1]) + b[1]) / 2;
                bool shared = false;
                for (const ConvexPiece& q : output)
                    if (&q != &p)
                        for (int32_t k = 0; k < q.count && !shared; k++)
                            shared = SegmentDistance(mx, my, q.points[k], q.points[(k + 1) % q.count]) < 1e-4;
                EXPECT_TRUE(shared);
            }
        }
        // Rasterised coverage agrees away from the outlines.
        for (double y = -2.0; y < 8.0; y += 0.07)
            for (double x = -2.0; x < 8.0; x += 0.07) {
                // Samples within 1e-3 of any edge are skipped, where rounding could put a point on
                // either side.
                if (DistanceToEdges(input, x, y) < 1e-3 || DistanceToEdges(output, x, y) < 1e-3) continue;
                bool in_input = false, in_output = false;
                for (const ConvexPiece& p : input) in_input |= Inside(p, x, y, 0.0);
                for (const ConvexPiece& p : output) in_output |= Inside(p, x, y, 0.0);
                // Away from the edges, a point is inside the input pieces exactly when it is
                // inside the output pieces.
                ASSERT_EQ(in_input, in_output) << x << ", " << y;
            }
    }
}

}  // namespace
