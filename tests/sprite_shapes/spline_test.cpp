// Splines: packing, whole-list edits with one revision each, tessellation
// counts and the vertex normal.
#include <gtest/gtest.h>

#include <cmath>

#include "shape_test_support.h"

using shape_test::Points;

// A point packs into twelve floats: row 9 holds the mode plus 4 when the corner flag is set, row
// 10 the height and row 11 the sprite index.
TEST(Spline, PackingClampsAndUnpacks) {
    SplinePoint p;
    Spline_DefaultPoint(&p, 1, 2, 3);
    float rows[12];
    Spline_PackPoint(&p, rows);
    EXPECT_EQ(rows[9], 4);  // mode 0 + corner
    EXPECT_EQ(rows[10], 1);
    EXPECT_EQ(rows[11], 0);
    // Packing clamps: mode 5 becomes 2 (2 + 4 = 6), height 10 becomes 4 and sprite index -3
    // becomes 0.
    p.mode = 5, p.height = 10, p.sprite_index = -3;
    Spline_PackPoint(&p, rows);
    EXPECT_EQ(rows[9], 6);
    EXPECT_EQ(rows[10], 4);
    EXPECT_EQ(rows[11], 0);
    // A zero height packs as 0.1 rather than 0.
    p.height = 0;
    Spline_PackPoint(&p, rows);
    EXPECT_FLOAT_EQ(rows[10], 0.1f);
    SplinePoint back;
    // Unpacking splits row 9 again: 6 gives mode 2 with the corner flag, 4 gives mode 0 with it.
    rows[9] = 6;
    Spline_UnpackPoint(rows, &back);
    EXPECT_EQ(back.mode, 2);
    EXPECT_EQ(back.corner, 1);
    rows[9] = 4;
    Spline_UnpackPoint(rows, &back);
    EXPECT_EQ(back.mode, 0);
    EXPECT_EQ(back.corner, 1);
    rows[9] = 1e30f, rows[11] = -__builtin_inff();  // scene text may hold anything
    Spline_UnpackPoint(rows, &back);
    EXPECT_EQ(back.mode, 0);
    EXPECT_EQ(back.sprite_index, 0);
}

// Every edit that succeeds changes the list's revision, and every refused one leaves it as it was.
TEST(Spline, EditsTakeOneRevisionEach) {
    App app{};
    LinePoints list = LinePoints_Create(&app, nullptr, 0);
    ASSERT_NE(list, 0);
    auto square = shape_test::ClockwiseSquare();
    SplinePoint extra;
    Spline_DefaultPoint(&extra, 5, 5, 0);
    EXPECT_EQ(Spline_InsertPoint(&app, list, 0, &extra), 0);  // no points yet
    ASSERT_EQ(Spline_Set(&app, list, square.data(), 4), 1);
    EXPECT_EQ(Spline_PointCount(&app, list), 4);
    uint64_t revision = LinePoints_Revision(&app, list);
    // Insert accepts an index up to the count (4 appends to four points) but not 6 with five
    // points. Remove needs an index below the count, and Set refuses a null point.
    struct Step {
        int (*edit)(App*, LinePoints, const SplinePoint*);
        int ok;
        int32_t count;
    } steps[] = {
        {[](App* a, LinePoints l, const SplinePoint* p) { return Spline_SetPoint(a, l, 2, p); }, 1, 4},
        {[](App* a, LinePoints l, const SplinePoint* p) { return Spline_InsertPoint(a, l, 4, p); }, 1, 5},
        {[](App* a, LinePoints l, const SplinePoint* p) { return Spline_InsertPoint(a, l, 6, p); }, 0, 5},
        {[](App* a, LinePoints l, const SplinePoint*) { return Spline_RemovePoint(a, l, 0); }, 1, 4},
        {[](App* a, LinePoints l, const SplinePoint*) { return Spline_RemovePoint(a, l, 4); }, 0, 4},
        {[](App* a, LinePoints l, const SplinePoint*) { return Spline_SetPoint(a, l, 0, nullptr); }, 0, 4},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.edit(&app, list, &extra), s.ok);
        EXPECT_EQ(Spline_PointCount(&app, list), s.count);
        uint64_t now = LinePoints_Revision(&app, list);
        EXPECT_EQ(now != revision, s.ok == 1);
        revision = now;
    }
    SplinePoint got;
    ASSERT_EQ(Spline_GetPoint(&app, list, 1, &got), 1);  // the edited point moved to 1
    EXPECT_EQ(got.position[0], 5);
    EXPECT_EQ(Spline_GetPoint(&app, list, 4, &got), 0);
    // With a null buffer, Get only reports the count.
    EXPECT_EQ(Spline_Get(&app, list, nullptr, 0), 4);
    // Setting zero points empties the list, but a null array with a count of 3 is refused.
    ASSERT_EQ(Spline_Set(&app, list, nullptr, 0), 1);
    EXPECT_EQ(Spline_PointCount(&app, list), 0);
    EXPECT_EQ(Spline_Set(&app, list, nullptr, 3), 0);
    ASSERT_EQ(Spline_Set(&app, list, &extra, 1), 1);
    EXPECT_EQ(Spline_RemovePoint(&app, list, 0), 1);
    EXPECT_EQ(Spline_PointCount(&app, list), 0);
    // A list whose row count is not a multiple of four holds the whole points only.
    float rows[7 * 3] = {};
    // Seven rows of three floats: a point takes four rows, so 7 / 4 leaves one whole point and
    // three spare rows.
    LinePoints_Set(&app, list, rows, 7);
    EXPECT_EQ(Spline_PointCount(&app, list), 1);
    // The list belongs to a local App with no fixture, so the line state is shut down here by
    // hand.
    Lines_Shutdown(&app);
}

// A straight segment emits only its start point, a curved one emits steps points, and an open
// outline adds its end point. That gives 4 × 16 = 64 for the curved square and 3 × 4 + 1 = 13 for
// it left open.
TEST(Spline, TessellationCounts) {
    auto open = Points({0, 0, 3, 0});
    auto square = shape_test::ClockwiseSquare();
    auto curved = square;
    for (SplinePoint& p : curved) {
        p.mode = 1;
        p.left_tangent[0] = -0.5f;
        p.right_tangent[0] = 0.5f;
    }
    // A single right tangent of 1e-7 still counts as straight, so nothing is subdivided.
    auto nearly = square;
    nearly[0].mode = 1;
    nearly[0].right_tangent[0] = 1e-7f;
    struct Case {
        const char* name;
        const std::vector<SplinePoint>* points;
        int closed;
        int32_t steps;
        int32_t outputs;
    } cases[] = {
        {"open_pair", &open, 0, 16, 2}, {"square", &square, 1, 16, 4},  {"curved_square", &curved, 1, 16, 64},
        {"steps_0", &curved, 1, 0, 4},  {"open_curve", &curved, 0, 4, 13}, {"tiny_tangent", &nearly, 1, 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t count = int32_t(c.points->size());
        EXPECT_EQ(SpriteShape_Tessellate(c.points->data(), count, c.closed, c.steps, nullptr, nullptr, nullptr, 0),
                  c.outputs);
        std::vector<Vec2f> pos(size_t(c.outputs), Vec2f{-9, -9});
        std::vector<int32_t> seg(size_t(c.outputs), -9);
        // Capacity 0 counts without writing; a full capacity starts at the first point.
        EXPECT_EQ(SpriteShape_Tessellate(c.points->data(), count, c.closed, c.steps, pos.data(), seg.data(), nullptr, 0),
                  c.outputs);
        // Capacity 0 left the buffer untouched.
        EXPECT_EQ(pos[0].x, -9);
        SpriteShape_Tessellate(c.points->data(), count, c.closed, c.steps, pos.data(), seg.data(), nullptr, c.outputs);
        EXPECT_EQ(pos[0].x, (*c.points)[0].position[0]);
        // The last output belongs to segment count - 1: the closing segment when closed, the end
        // point when open.
        EXPECT_EQ(seg[c.outputs - 1], c.closed ? count - 1 : count - 1);
    }
    // A single point makes no segment and no output.
    EXPECT_EQ(SpriteShape_Tessellate(open.data(), 1, 0, 4, nullptr, nullptr, nullptr, 0), 0);
}

TEST(Spline, PathNormalMiter) {
    const Vec2f square[] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};  // clockwise
    // At the corner (-1, 1) the side normals (-1, 0) and (0, 1) add to (-1, 1), a miter of length
    // √2 = 1 / cos 45°.
    Vec2f n = PathNormal(square, 4, 1, 1);
    EXPECT_NEAR(std::hypot(n.x, n.y), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(n.x, -1, 1e-5f);  // outward at the top-left corner
    EXPECT_NEAR(n.y, 1, 1e-5f);
    // Turning about 177 degrees, the plain miter 1 / cos 88.5° would be about 38 long; the
    // expected length is 4, so the miter is capped there.
    const Vec2f sharp[] = {{0, 0}, {10, 0}, {0, 0.5f}};  // a turn of about 177 degrees
    n = PathNormal(sharp, 3, 0, 1);
    EXPECT_NEAR(std::hypot(n.x, n.y), 4, 1e-5f);
    const Vec2f line[] = {{0, 0}, {2, 0}};
    // An open two-point line along +x gets the left-hand normal (0, 1).
    n = PathNormal(line, 2, 0, 0);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 1);
    // With a single point there is no direction, so the normal is zero.
    n = PathNormal(line, 1, 0, 0);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
}
