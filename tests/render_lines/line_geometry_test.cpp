// Ribbon geometry of one line at a time: rows, texture pieces, corners,
// caps, loops and the bounded row count of extreme settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/lines/line_geometry.h"
#include "render/lines/line_renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/render_view.h"
#include "tests/render_view/view_fixture.h"

namespace {

struct Ribbon {
    LineItem item;
    std::vector<SpriteInstance> rows;
};

// Runs both passes over one line seen by an orthographic camera along +z.
Ribbon Build(const std::vector<float>& points, void (*setup)(LineRenderer&) = nullptr) {
    static LineRenderer line;
    line = {};
    line.width = MinMaxCurve_Constant(1.0f);
    line.width_multiplier = 1.0f;
    line.color = MinMaxGradient_Color(1, 1, 1, 1);
    line.texture_scale = 1.0f;
    line.texture_scale_y = 1.0f;
    line.use_world_space = 1;
    if (setup) setup(line);
    Ribbon r{};
    LineItem& item = r.item;
    item.width = &line.width;
    item.color = &line.color;
    item.width_multiplier = line.width_multiplier;
    item.corner_vertices = line.corner_vertices;
    item.end_cap_vertices = line.end_cap_vertices;
    item.texture_mode = line.texture_mode;
    item.texture_scale[0] = line.texture_scale;
    item.texture_scale[1] = line.texture_scale_y;
    item.loop = line.loop;
    item.world_space = 1;
    item.points = points.data();
    item.point_count = int32_t(points.size() / 3);
    Identity(item.matrix);
    item.uv[2] = item.uv[3] = 1.0f;
    std::vector<LineVertex> vertices(size_t(item.point_count) + 2);
    RenderView view = OrthoView();
    LineJob job = {nullptr, nullptr, &view, 1, &item, vertices.data(), nullptr};
    LineGeometryJob_Run(&job, 0, 1, 0);
    if (item.row_capacity <= 0 || item.row_capacity > 100000) return r;
    r.rows.resize(size_t(item.row_capacity));
    item.visible = 1;
    job.pass = 0;
    job.rows = r.rows.data();
    LineGeometryJob_Run(&job, 0, 1, 0);
    r.rows.resize(size_t(item.rows_written));
    return r;
}

const float* F(const SpriteInstance& row) { return reinterpret_cast<const float*>(&row); }
float CornerX(const SpriteInstance& r, int k) { return F(r)[k * 2]; }
float CornerY(const SpriteInstance& r, int k) { return F(r)[k * 2 + 1]; }
bool IsTriangle(const SpriteInstance& r) { return CornerX(r, 0) == CornerX(r, 1) && CornerY(r, 0) == CornerY(r, 1); }
int Triangles(const Ribbon& r) {
    int n = 0;
    for (const SpriteInstance& row : r.rows) n += IsTriangle(row);
    return n;
}

TEST(LineGeometry, AStraightLineIsOneRowWithTheMinusSideUp) {
    Ribbon r = Build({0, 0, 0, 1, 0, 0});
    ASSERT_EQ(r.rows.size(), 1u);
    const SpriteInstance& row = r.rows[0];
    EXPECT_FLOAT_EQ(CornerY(row, 0), 0.5f);
    EXPECT_FLOAT_EQ(CornerY(row, 1), 0.5f);
    EXPECT_FLOAT_EQ(CornerY(row, 2), -0.5f);
    EXPECT_FLOAT_EQ(CornerY(row, 3), -0.5f);
    EXPECT_FLOAT_EQ(CornerX(row, 0), 0.0f);
    EXPECT_FLOAT_EQ(CornerX(row, 1), 1.0f);
    // s 0..1 along, t from 1 (corners 0 and 1) to 0.
    EXPECT_FLOAT_EQ(F(row)[12], 0.0f);
    EXPECT_FLOAT_EQ(F(row)[14], 1.0f);
    EXPECT_FLOAT_EQ(F(row)[13], 0.0f);
    EXPECT_FLOAT_EQ(F(row)[15], 1.0f);
    EXPECT_EQ(r.item.prepared_count, 2);
    EXPECT_FLOAT_EQ(r.item.sphere[0], 0.5f);
}

TEST(LineGeometry, TextureRepeatsAcrossAndAlongAreCutIntoPieces) {
    // texture_scale_y 2.5: three rows from the plus side, each mapped into
    // the rectangle (t extents 1, 1, 0.5).
    Ribbon across = Build({0, 0, 0, 1, 0, 0}, [](LineRenderer& l) { l.texture_scale_y = 2.5f; });
    ASSERT_EQ(across.rows.size(), 3u);
    const float dv[3] = {1.0f, 1.0f, 0.5f};
    const float plus_y[3] = {-0.5f, -0.5f + 1 / 2.5f, -0.5f + 2 / 2.5f};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(F(across.rows[size_t(i)])[13], 0.0f) << i;
        EXPECT_NEAR(F(across.rows[size_t(i)])[15], dv[i], 1e-5f) << i;
        EXPECT_NEAR(CornerY(across.rows[size_t(i)], 2), plus_y[i], 1e-5f) << i;
    }
    // Tile mode with scale 2.5: three pieces along, s 0-1, 0-1, 0-0.5.
    Ribbon along = Build({0, 0, 0, 1, 0, 0}, [](LineRenderer& l) {
        l.texture_mode = 1;
        l.texture_scale = 2.5f;
    });
    ASSERT_EQ(along.rows.size(), 3u);
    const float du[3] = {1.0f, 1.0f, 0.5f};
    const float end_x[3] = {0.4f, 0.8f, 1.0f};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(F(along.rows[size_t(i)])[12], 0.0f, 1e-5f) << i;
        EXPECT_NEAR(F(along.rows[size_t(i)])[14], du[i], 1e-5f) << i;
        EXPECT_NEAR(CornerX(along.rows[size_t(i)], 1), end_x[i], 1e-5f) << i;
    }
}

TEST(LineGeometry, CornersTurnsAndCaps) {
    // A right-angle corner with 4 corner vertices: 5 triangles on the outer side.
    Ribbon corner = Build({0, 0, 0, 1, 0, 0, 1, 1, 0}, [](LineRenderer& l) { l.corner_vertices = 4; });
    EXPECT_EQ(Triangles(corner), 5);
    EXPECT_EQ(corner.rows.size(), 7u);
    // The turn goes left (towards +y), so the outer rim lies at x > 1 or y < 0.
    for (const SpriteInstance& row : corner.rows) {
        if (!IsTriangle(row)) continue;
        EXPECT_TRUE(CornerX(row, 3) >= 1.0f - 1e-5f || CornerY(row, 3) <= 1e-5f);
    }

    // A 180-degree turn has no inner point: the fan's apex is the point itself.
    Ribbon back = Build({0, 0, 0, 1, 0, 0, 0, 0, 0}, [](LineRenderer& l) { l.corner_vertices = 4; });
    ASSERT_EQ(Triangles(back), 5);
    for (const SpriteInstance& row : back.rows) {
        if (!IsTriangle(row)) continue;
        EXPECT_FLOAT_EQ(CornerX(row, 0), 1.0f);
        EXPECT_FLOAT_EQ(CornerY(row, 0), 0.0f);
    }

    // One cap vertex: two triangles per end, pointed h beyond each end.
    Ribbon caps = Build({0, 0, 0, 1, 0, 0}, [](LineRenderer& l) { l.end_cap_vertices = 1; });
    EXPECT_EQ(Triangles(caps), 4);
    float min_x = 0, max_x = 0;
    for (const SpriteInstance& row : caps.rows)
        for (int k = 0; k < 4; k++) min_x = std::min(min_x, CornerX(row, k)), max_x = std::max(max_x, CornerX(row, k));
    EXPECT_NEAR(min_x, -0.5f, 1e-5f);
    EXPECT_NEAR(max_x, 1.5f, 1e-5f);

    // A looping square: 5 prepared points, 4 segments, 4 corner fans, no caps.
    Ribbon square = Build({0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, [](LineRenderer& l) {
        l.loop = 1;
        l.corner_vertices = 2;
        l.end_cap_vertices = 3;
    });
    EXPECT_EQ(square.item.prepared_count, 5);
    EXPECT_EQ(square.rows.size() - size_t(Triangles(square)), 4u);
    EXPECT_EQ(Triangles(square), 4 * 3);
}

TEST(LineGeometry, DegenerateAndExtremeLinesStayBounded) {
    // Coincident points: rows of zero area, width spread by index.
    Ribbon same = Build({2, 2, 0, 2, 2, 0, 2, 2, 0});
    EXPECT_EQ(same.rows.size(), 2u);
    for (const SpriteInstance& row : same.rows) EXPECT_FLOAT_EQ(CornerX(row, 0), CornerX(row, 1));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1e30f;
    struct Case {
        const char* name;
        std::vector<float> points;
        void (*setup)(LineRenderer&);
    } cases[] = {
        {"NaN width", {0, 0, 0, 1, 0, 0}, [](LineRenderer& l) { l.width_multiplier = std::numeric_limits<float>::quiet_NaN(); }},
        {"huge width", {0, 0, 0, 1, 0, 0}, [](LineRenderer& l) { l.width_multiplier = 1e30f; l.end_cap_vertices = 90; }},
        {"NaN point", {0, 0, 0, nan, 0, 0, 1, 1, 0}, [](LineRenderer& l) { l.corner_vertices = 90; }},
        {"huge points", {-huge, 0, 0, huge, 0, 0}, [](LineRenderer& l) { l.texture_mode = 1; }},
        {"NaN scales", {0, 0, 0, 1, 0, 0}, [](LineRenderer& l) {
             l.texture_mode = 1;
             l.texture_scale = std::numeric_limits<float>::quiet_NaN();
             l.texture_scale_y = std::numeric_limits<float>::quiet_NaN();
         }},
    };
    for (const Case& c : cases) {
        Ribbon r = Build(c.points, c.setup);
        EXPECT_LE(int64_t(r.rows.size()), r.item.row_capacity) << c.name;
    }
}

TEST(LineGeometry, ALineAboveTheInstanceLimitGetsNoRows) {
    // 1e8 tile pieces times 1e6 across overflows 32 bits many times over.
    Ribbon r = Build({0, 0, 0, 1000, 0, 0}, [](LineRenderer& l) {
        l.texture_mode = 1;
        l.texture_scale = 1e6f;
        l.texture_scale_y = 1e7f;
    });
    EXPECT_EQ(r.item.row_capacity, 0);
    EXPECT_EQ(r.item.prepared_count, 2);
}

}  // namespace
