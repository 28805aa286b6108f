// The geometry build: fill, edge tiles, corners and batches.
#include <gtest/gtest.h>

#include <cmath>

#include "shape_test_support.h"

using shape_test::Controller;
using shape_test::Fixture;
using shape_test::Points;

namespace {

struct BuildTest : ::testing::Test {
    Fixture f{"shape_build"};
    App* app = &f.app;
    SpriteShapeGeometry g{};
    void TearDown() override { SpriteShape_FreeGeometry(&g); }
    void Build(const std::vector<SplinePoint>& pts, const SpriteShapeController& c, const SpriteShapeProfileData* p) {
        ASSERT_EQ(SpriteShape_Build(app, pts.data(), int32_t(pts.size()), &c, p, nullptr, &g), 1);
    }
    // A 64 x 16 edge sprite at 64 pixels per unit (1 x 0.25 units) and its profile.
    SpriteShapeProfileData EdgeProfile(float left_border = 0, float right_border = 0) {
        Sprite s{};
        s.width = 64, s.height = 16, s.pivot_x = s.pivot_y = 0.5f, s.pixels_per_unit = 64;
        s.border[0] = left_border, s.border[2] = right_border;
        SpriteShapeProfileData p;
        SpriteShapeProfile_Default(&p);
        p.ranges[0].sprite_count = 1;
        p.ranges[0].sprites[0] = int32_t(f.MakeSprite(64, 16, s));
        return p;
    }
    int32_t FillBatches() const {
        int32_t n = 0;
        for (int32_t i = 0; i < g.batch_count; i++) n += g.batches[i].fill;
        return n;
    }
    int32_t EdgeQuads() const {
        int32_t n = 0;
        for (int32_t i = 0; i < g.batch_count; i++) n += g.batches[i].fill ? 0 : g.batches[i].index_count / 6;
        return n;
    }
};

}  // namespace

TEST_F(BuildTest, FillCases) {
    int32_t closed = SpriteShapeProfile_Load(app, "builtin:Kapali Sekil");
    SpriteShapeProfileData fill_only = *SpriteShapeProfile_Get(app, closed);
    fill_only.range_count = 0;
    auto c = Controller();
    Build(shape_test::ClockwiseSquare(), c, nullptr);
    EXPECT_EQ(g.batch_count, 0);
    EXPECT_EQ(g.min_x, 0);
    EXPECT_EQ(g.max_y, 0);
    Build(Points({0, 0, 1, 0}), c, &fill_only);  // two points never close
    EXPECT_EQ(g.batch_count, 0);
    c.open_ended = 1;
    Build(shape_test::ClockwiseSquare(), c, &fill_only);
    EXPECT_EQ(g.batch_count, 0);
    c.open_ended = 0;
    Build(Points({0, 0, 1, 0, 0, 1}), c, &fill_only);  // counter-clockwise triangle
    ASSERT_EQ(g.batch_count, 1);
    EXPECT_EQ(g.vertex_count, 3);
    EXPECT_EQ(g.batches[0].index_count, 3);
    EXPECT_EQ(g.batches[0].order, SPRITE_SHAPE_FILL_ORDER);
    // A clockwise outline is reversed: its first fill vertex is the last point.
    Build(shape_test::ClockwiseSquare(), c, &fill_only);
    ASSERT_EQ(g.vertex_count, 4);
    EXPECT_EQ(g.vertices[0].x, 1);
    EXPECT_EQ(g.vertices[0].y, -1);
    EXPECT_EQ(g.index_count, 6);
    for (int32_t t = 0; t < 2; t++) {  // counter-clockwise triangles
        const SpriteShapeVertex &a = g.vertices[g.indices[3 * t]], &b = g.vertices[g.indices[3 * t + 1]],
                                &d = g.vertices[g.indices[3 * t + 2]];
        EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0);
    }
    // u = x * pixels per unit / texture width, at 100 pixels per unit also for 0.
    int tw = 0, th = 0;
    ASSERT_EQ(Texture_Size(app, Sprite_Get(app, Sprite_Square(app))->texture, &tw, &th), 1);
    EXPECT_FLOAT_EQ(g.vertices[0].u, 100.0f / float(tw));
    EXPECT_FLOAT_EQ(g.vertices[0].v, 100.0f / float(th));
    c.fill_pixels_per_unit = 0;
    Build(shape_test::ClockwiseSquare(), c, &fill_only);
    EXPECT_FLOAT_EQ(g.vertices[0].u, 100.0f / float(tw));
    c.stretch_uv = 1;
    Build(shape_test::ClockwiseSquare(), c, &fill_only);
    EXPECT_FLOAT_EQ(g.vertices[0].u, 1);  // (1, -1): right, bottom
    EXPECT_FLOAT_EQ(g.vertices[0].v, 1);
    EXPECT_FLOAT_EQ(g.min_x, -1);
    EXPECT_FLOAT_EQ(g.max_y, 1);
    // A concave outline still fills with n - 2 triangles inside it.
    Build(Points({0, 0, 0, 2, 1, 1, 2, 2, 2, 0}), c, &fill_only);
    EXPECT_EQ(g.index_count, 9);
}

TEST_F(BuildTest, BuiltinSquareHasEightCentredTiles) {
    int32_t closed = SpriteShapeProfile_Load(app, "builtin:Kapali Sekil");
    for (int adaptive = 0; adaptive < 2; adaptive++) {
        auto c = Controller();
        c.adaptive_uv = uint8_t(adaptive);
        Build(shape_test::ClockwiseSquare(), c, SpriteShapeProfile_Get(app, closed));
        EXPECT_EQ(g.edge_run_count, 1);
        EXPECT_EQ(g.corner_count, 0);
        ASSERT_EQ(g.batch_count, 2);
        EXPECT_EQ(g.batches[0].fill, 1);
        EXPECT_EQ(EdgeQuads(), 8);
        // Centred on the spline: 0.125 each side, the tops (v 0) outside.
        EXPECT_FLOAT_EQ(g.min_x, -1.125f);
        EXPECT_FLOAT_EQ(g.max_x, 1.125f);
        const SpriteShapeVertex* q = &g.vertices[4];  // the first edge quad, on the left side going up
        EXPECT_FLOAT_EQ(q[0].x, -0.875f);
        EXPECT_FLOAT_EQ(q[1].x, -1.125f);
        EXPECT_FLOAT_EQ(q[1].v, 0);
        EXPECT_FLOAT_EQ(q[0].v, 1);
    }
}

TEST_F(BuildTest, RangesPickSegments) {
    SpriteShapeProfileData p = EdgeProfile();
    auto c = Controller();
    SpriteShapeProfileData vertical = p;
    vertical.range_count = 2;
    vertical.ranges[0].start = 45, vertical.ranges[0].end = 135;
    vertical.ranges[1] = vertical.ranges[0];
    vertical.ranges[1].start = -135, vertical.ranges[1].end = -45;
    Build(shape_test::ClockwiseSquare(), c, &vertical);
    EXPECT_EQ(g.edge_run_count, 2);  // the two vertical sides only
    EXPECT_EQ(EdgeQuads(), 4);
    SpriteShapeProfileData none;
    SpriteShapeProfile_Default(&none);
    Build(shape_test::ClockwiseSquare(), c, &none);
    EXPECT_EQ(g.batch_count, 0);
    // The sprite index picks the outgoing segment's sprite modulo the range's count.
    SpriteShapeProfileData two = p;
    Sprite s{};
    s.width = 32, s.height = 16, s.pixels_per_unit = 64;
    two.ranges[0].sprites[1] = int32_t(f.MakeSprite(32, 16, s));
    two.ranges[0].sprite_count = 2;
    auto line = Points({0, 0, 4, 0});
    line[0].sprite_index = 5;
    c.open_ended = 1;
    Build(line, c, &two);
    ASSERT_EQ(g.batch_count, 1);
    EXPECT_EQ(g.batches[0].sprite, uint32_t(two.ranges[0].sprites[1]));
    EXPECT_EQ(EdgeQuads(), 8);  // half-unit tiles
}

TEST_F(BuildTest, CornerKindsFollowTheTurn) {
    SpriteShapeProfileData p = EdgeProfile();
    Sprite s{};
    s.width = 16, s.height = 16, s.pixels_per_unit = 64;
    for (int k = 0; k < 8; k++) p.corners[k] = int32_t(f.MakeSprite(16, 16, s));
    auto c = Controller();
    struct Case {
        const char* name;
        std::vector<SplinePoint> points;
        int kinds[4];  // at points 0..3
    } cases[] = {
        {"clockwise", shape_test::ClockwiseSquare(), {2, 0, 1, 3}},
        {"counter_clockwise", shape_test::CounterClockwiseSquare(), {5, 4, 6, 7}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Build(cs.points, c, &p);
        EXPECT_EQ(g.corner_count, 4);
        EXPECT_EQ(g.edge_run_count, 4);  // the corners split the runs
        // Corner quads come first within the order, one per corner, from point 1 on.
        ASSERT_GE(g.batch_count, 1);
        for (int l = 1; l <= 4; l++) {
            int point = l % 4;
            EXPECT_EQ(g.batches[l - 1].sprite, uint32_t(p.corners[cs.kinds[point]])) << point;
        }
    }
    // Each side is shortened by the corner size (0.25 / 2) at both ends: 1.75 long, two tiles.
    EXPECT_EQ(EdgeQuads(), 4 + 8);
    c.corner_angle_threshold = 90;
    Build(shape_test::ClockwiseSquare(), c, &p);
    EXPECT_EQ(g.corner_count, 4);
    c.corner_angle_threshold = 91;
    Build(shape_test::ClockwiseSquare(), c, &p);
    EXPECT_EQ(g.corner_count, 0);
}

TEST_F(BuildTest, TilingAndCaps) {
    auto c = Controller();
    c.open_ended = 1;
    auto line = Points({0, 0, 2.5f, 0});
    SpriteShapeProfileData p = EdgeProfile();
    Build(line, c, &p);
    ASSERT_EQ(EdgeQuads(), 3);  // 2.5 tiles stretched to 3
    EXPECT_NEAR(g.vertices[2].x - g.vertices[1].x, 2.5f / 3, 1e-5f);
    c.adaptive_uv = 0;
    Build(line, c, &p);
    ASSERT_EQ(EdgeQuads(), 3);  // two whole tiles and a half one
    const SpriteShapeVertex* last = &g.vertices[8];
    EXPECT_NEAR(last[2].u - last[1].u, 0.5f, 1e-5f);
    EXPECT_NEAR(last[2].x - last[1].x, 0.5f, 1e-5f);
    // Borders of 16 pixels each: caps of 0.25 at both ends of an open run.
    SpriteShapeProfileData capped = EdgeProfile(16, 16);
    c.adaptive_uv = 1;
    Build(Points({0, 0, 2, 0}), c, &capped);
    EXPECT_EQ(EdgeQuads(), 2 + 3);  // caps, then 1.5 / 0.5 = 3 middle tiles
    // A run shorter than its caps gets both scaled down and no middle.
    Build(Points({0, 0, 0.2f, 0}), c, &capped);
    EXPECT_EQ(EdgeQuads(), 2);
    // Borders covering the whole sprite make no caps.
    SpriteShapeProfileData wide = EdgeProfile(32, 32);
    Build(Points({0, 0, 2, 0}), c, &wide);
    EXPECT_EQ(EdgeQuads(), 2);
}

TEST_F(BuildTest, HostileSplinesStayBounded) {
    SpriteShapeProfileData p = EdgeProfile();
    p.fill_sprite = int32_t(Sprite_Square(app));
    auto c = Controller();
    std::vector<SplinePoint> cases[] = {
        Points({0, 0, __builtin_nanf(""), 1, 1, 1}),
        Points({-3e38f, -3e38f, 3e38f, -3e38f, 3e38f, 3e38f}),
        Points({0, 0, 0, 0, 0, 0, 1, 1}),
        Points({1e30f, 0, -1e30f, 0, 0, 1e30f}),
    };
    for (auto& pts : cases) {
        Build(pts, c, &p);
        EXPECT_LE(g.vertex_count, 4 * (16384 + 16 * 4) + 4);  // the edges stop at the build's quad limit
    }
    std::vector<SplinePoint> many;
    for (int i = 0; i < 3000; i++) {
        SplinePoint q;
        float a = float(i) * 6.2831853f / 3000;
        Spline_DefaultPoint(&q, 10 * std::cos(a), 10 * std::sin(a), 0);
        many.push_back(q);
    }
    Build(many, c, &p);
    EXPECT_EQ(g.batches[0].index_count, 3 * 2998);
}
