// Line and trail components in a world: their calls, trail ageing and
// autodestruction, simplification, and gathering into view items.
#include <cmath>
#include <vector>

#include "render/lines/line_renderer.h"
#include "render/render_list.h"
#include "tests/render_view/view_fixture.h"

namespace {

class LinesTest : public ViewTest {
protected:
    void TearDown() override {
        ViewTest::TearDown();
        Lines_Shutdown(&app);  // the point-list store outlives the world
    }
    Entity AddLine(const std::vector<float>& points) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        Component_Add(&app, e, KST_TYPE_LINE_RENDERER);
        EXPECT_EQ(LineRenderer_SetPositions(&app, e, points.data(), int32_t(points.size() / 3)), 1);
        return e;
    }
    Entity AddTrail(float time) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        TrailRenderer* t = static_cast<TrailRenderer*>(Component_Add(&app, e, KST_TYPE_TRAIL_RENDERER));
        t->time = time;
        return e;
    }
    TrailRenderer* TrailOf(Entity e) {
        return static_cast<TrailRenderer*>(Component_Get(&app, e, KST_TYPE_TRAIL_RENDERER));
    }
    void MoveTo(Entity e, float x) {
        static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->position[0] = x;
    }
    std::vector<ViewItem> LineItems(const RenderView& view) {
        std::vector<ViewItem> out;
        for (const SortPair& p : Prepare(view)) {
            const ViewItem& item = Render_ViewItems(&app)[p.index];
            if (item.type == DRAW_TYPE_CORNERS) out.push_back(item);
        }
        return out;
    }
};

TEST_F(LinesTest, LineCallsAndDefaults) {
    Entity e = Entity_Create(&app);
    LineRenderer* l = static_cast<LineRenderer*>(Component_Add(&app, e, KST_TYPE_LINE_RENDERER));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LineRenderer_PositionCount(&app, e), 2);
    EXPECT_EQ(l->use_world_space, 1);
    EXPECT_FLOAT_EQ(MinMaxCurve_Evaluate(&l->width, 0.5f, 0), 1.0f);

    const float five[15] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
    ASSERT_EQ(LineRenderer_SetPositions(&app, e, five, 5), 1);
    float out[6] = {};
    EXPECT_EQ(LineRenderer_GetPositions(&app, e, out, 2), 5);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    const float p[3] = {9, 9, 9};
    EXPECT_EQ(LineRenderer_SetPosition(&app, e, 4, p), 1);
    EXPECT_EQ(LineRenderer_SetPosition(&app, e, 5, p), 0);
    EXPECT_EQ(LineRenderer_Simplify(&app, e, 0.01f), 3);  // the moved last point bends the line

    // A freed list is not replaced.
    LinePoints_Free(&app, l->positions);
    EXPECT_EQ(LineRenderer_SetPositions(&app, e, five, 5), 0);
    EXPECT_EQ(LineRenderer_PositionCount(&app, e), 0);
}

TEST_F(LinesTest, Simplification) {
    std::vector<float> straight;
    for (int i = 0; i < 10; i++) straight.insert(straight.end(), {float(i), 0, 0});
    std::vector<float> out(straight.size());
    EXPECT_EQ(SimplifyPoints(straight.data(), 10, 0.001f, out.data()), 2);
    EXPECT_FLOAT_EQ(out[3], 9.0f);
    EXPECT_EQ(SimplifyPoints(straight.data(), 10, 0.0f, out.data()), 10);
    // A point exactly at the tolerance is dropped; just beyond it stays.
    const float bump[9] = {0, 0, 0, 1, 0.5f, 0, 2, 0, 0};
    EXPECT_EQ(SimplifyPoints(bump, 3, 0.5f, out.data()), 2);
    EXPECT_EQ(SimplifyPoints(bump, 3, 0.49f, out.data()), 3);
    // A closed polyline measures from its first point; in place works.
    float closed[12] = {0, 0, 0, 3, 0, 0, 0, 0.1f, 0, 0, 0, 0};
    EXPECT_EQ(SimplifyPoints(closed, 4, 1.0f, closed), 3);
    EXPECT_FLOAT_EQ(closed[3], 3.0f);
    EXPECT_EQ(LinePoints_Simplify(&app, nullptr, 3, 1.0f, out.data()), 0);
}

TEST_F(LinesTest, TrailsAgeByTheTrailClock) {
    Entity e = AddTrail(1.0f);
    // The first update adds a point even without movement.
    Trails_Update(&app, 0.5f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 1);
    MoveTo(e, 0.05f);  // below min_vertex_distance
    Trails_Update(&app, 0.25f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 1);
    MoveTo(e, 1.0f);
    Trails_Update(&app, 0.25f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 2);
    // The first point is exactly 1 s old at the next update: it stays.
    Trails_Update(&app, 0.5f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 2);
    Trails_Update(&app, 0.25f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 1);
    float p[3];
    EXPECT_EQ(TrailRenderer_GetPositions(&app, e, p, 1), 1);
    EXPECT_FLOAT_EQ(p[0], 1.0f);

    // Not emitting: the trail only ages out.
    TrailOf(e)->emitting = 0;
    MoveTo(e, 5.0f);
    Trails_Update(&app, 1.0f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, e), 0);

    // A reused slot starts empty.
    TrailRenderer_AddPosition(&app, e, p);
    Entity_Destroy(&app, e);
    Entity again = AddTrail(1.0f);
    EXPECT_EQ(TrailRenderer_PositionCount(&app, again), 0);
}

TEST_F(LinesTest, AutodestructWaitsForAnEmptyTrailAndStillness) {
    Entity zero = AddTrail(0.0f);
    TrailOf(zero)->autodestruct = 1;
    Entity timed = AddTrail(1.0f);
    TrailOf(timed)->autodestruct = 1;
    Trails_Update(&app, 0.5f);  // clock 0.5: the first point
    EXPECT_FALSE(Entity_IsAlive(&app, zero));  // time 0 never keeps a point
    ASSERT_TRUE(Entity_IsAlive(&app, timed));
    TrailOf(timed)->emitting = 0;
    MoveTo(timed, 2.0f);
    Trails_Update(&app, 0.6f);  // moved: not still; the point is 0.6 s old
    Trails_Update(&app, 0.5f);  // the point ages out, still for 0.5 s only
    EXPECT_EQ(TrailRenderer_PositionCount(&app, timed), 0);
    EXPECT_TRUE(Entity_IsAlive(&app, timed));
    Trails_Update(&app, 0.5f);  // still for 1 s
    EXPECT_FALSE(Entity_IsAlive(&app, timed));
}

TEST_F(LinesTest, GatheringMakesOneCornerItemPerVisibleLine) {
    AddLine({0, 0, 0, 10, 0, 0});
    Entity hidden = AddLine({0, 5, 0, 10, 5, 0});
    Entity_SetLayer(&app, hidden, 3);
    AddLine({500, 0, 0, 510, 0, 0});  // outside the view
    RenderView view = OrthoView();
    view.excluded_layers = 1u << 3;
    std::vector<ViewItem> items = LineItems(view);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].count, 1);
    EXPECT_EQ(items[0].instance_source, INSTANCE_PREPARED);
    EXPECT_NE(items[0].key & (1ull << 62), 0u);

    // A trail with one stored point and a moved emitter draws from the emitter.
    Entity trail = AddTrail(5.0f);
    Trails_Update(&app, 0.1f);
    MoveTo(trail, 3.0f);
    Transform_UpdateWorld(&app);
    EXPECT_EQ(LineItems(view).size(), 2u);
}

TEST_F(LinesTest, RenderListRowsDrawOnlyThroughExtraLists) {
    RenderList* list = RenderList_Create();
    LineRenderer line{};
    line.width = MinMaxCurve_Constant(1.0f);
    line.width_multiplier = 1.0f;
    line.color = MinMaxGradient_Color(1, 1, 1, 1);
    line.texture_scale = line.texture_scale_y = 1.0f;
    line.use_world_space = 1;
    const float points[9] = {0, 0, 0, 5, 0, 0, 5, 5, 0};
    RenderList_AddLineRenderer(list, &line, points, 1, nullptr);  // one point: nothing
    EXPECT_EQ(list->arrays[RENDER_LIST_LINES].count, 0);
    RenderList_AddLineRenderer(list, &line, points, 3, nullptr);
    ASSERT_EQ(list->arrays[RENDER_LIST_LINES].count, 1);
    const LineRendererRow& row = RenderList_Rows<LineRendererRow>(list, RENDER_LIST_LINES)[0];
    EXPECT_FLOAT_EQ(row.matrix[0], 1.0f);
    EXPECT_FLOAT_EQ(row.matrix[15], 1.0f);
    EXPECT_EQ(row.sorting_group, 0);

    RenderView view = OrthoView();
    view.world_view = 0;  // a view that is not a world view still draws its extra lists
    RenderList* extra[1] = {list};
    view.extra_lists = extra;
    view.extra_list_count = 1;
    std::vector<ViewItem> items = LineItems(view);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].count, 2);
    EXPECT_EQ(items[0].group, 0);
    // The frame list alone does not draw its line rows.
    RenderList_AddLineRenderer(Render_FrameList(&app), &line, points, 3, nullptr);
    view.world_view = 1;
    view.extra_list_count = 0;
    EXPECT_TRUE(LineItems(view).empty());
    RenderList_Destroy(list);
}

}  // namespace
