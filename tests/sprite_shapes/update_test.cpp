// The SpriteShapeController component and the per-frame update: rebuilds by
// change key, geometry on demand, collider bakes, serial and parallel rebuilds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/jobs/jobs.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "shape_test_support.h"
#include "sprites/shape/sprite_shape_state.h"
#include "tests/common/failing_new.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

using shape_test::Points;

namespace {

struct UpdateTest : ::testing::Test {
    shape_test::Fixture f{"shape_update", true};
    App* app = &f.app;
    int32_t closed = 0;
    void SetUp() override { closed = SpriteShapeProfile_Load(app, "builtin:Kapali Sekil"); }
    void TearDown() override { Job_Shutdown(app); }
    Entity Shape(int32_t profile) {
        Entity e = Entity_Create(app);
        Controller(e, true)->profile = profile;
        return e;
    }
    SpriteShapeController* Controller(Entity e, bool add = false) {
        void* c = add ? Component_Add(app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER)
                      : Component_Get(app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
        return static_cast<SpriteShapeController*>(c);
    }
    void MoveTo(Entity e, float x) {
        if (!Component_Has(app, e, KST_TYPE_TRANSFORM)) Component_Add(app, e, KST_TYPE_TRANSFORM);
        static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM))->position[0] = x;
    }
    int32_t Rebuilt() {
        SpriteShapes_Update(app);
        return SpriteShapes_LastUpdate(app).rebuilt;
    }
    std::vector<float> PointsOf(LinePoints list) {
        int32_t n = 0;
        const float* rows = LinePoints_Get(app, list, &n);
        std::vector<float> xy;
        for (int32_t i = 0; i < n; i++) xy.insert(xy.end(), {rows[3 * i], rows[3 * i + 1]});
        return xy;
    }
};

}  // namespace

TEST_F(UpdateTest, DefaultsAndRemoval) {
    Entity e = Shape(0);
    SpriteShapeController* c = Controller(e);
    EXPECT_EQ(Spline_PointCount(app, c->spline), 4);
    EXPECT_EQ(c->spline_detail, 16);
    EXPECT_EQ(c->fill_pixels_per_unit, 100);
    EXPECT_EQ(c->update_collider, 1);
    // No profile: nothing to draw, yet the colliders bake.
    auto* polygon = static_cast<PolygonCollider2D*>(Component_Add(app, e, KST_TYPE_POLYGON_COLLIDER2D));
    EXPECT_EQ(Rebuilt(), 1);
    const SpriteShapeGeometry* g = SpriteShape_Geometry(app, e);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->batch_count, 0);
    EXPECT_EQ(PointsOf(polygon->points), (std::vector<float>{-1, -1, -1, 1, 1, 1, 1, -1}));
    LinePoints spline = Controller(e)->spline;
    Component_Remove(app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
    EXPECT_EQ(LinePoints_Revision(app, spline), 0u);
    EXPECT_EQ(SpriteShape_Geometry(app, e), nullptr);
}

TEST_F(UpdateTest, RebuildsExactlyWhenTheKeyChanges) {
    Entity e = Shape(closed);
    EXPECT_EQ(Rebuilt(), 1);
    EXPECT_EQ(Rebuilt(), 0);  // nothing changed
    SplinePoint p;
    Spline_DefaultPoint(&p, 0, 3, 0);
    Spline_InsertPoint(app, Controller(e)->spline, 2, &p);
    EXPECT_EQ(Rebuilt(), 1);
    EXPECT_EQ(Rebuilt(), 0);
    // Moving the entity matters only with world-space texture coordinates.
    MoveTo(e, 5);
    EXPECT_EQ(Rebuilt(), 0);
    Controller(e)->world_space_uv = 1;
    EXPECT_EQ(Rebuilt(), 1);
    MoveTo(e, 6);
    EXPECT_EQ(Rebuilt(), 1);
    // A profile edit and a change of a named sprite's rectangle (its y too).
    int32_t mine = SpriteShapeProfile_Create(app);
    SpriteShapeProfileData data = *SpriteShapeProfile_Get(app, closed);
    Sprite s{};
    s.width = 8, s.height = 8, s.pixels_per_unit = 8;
    uint32_t edge = f.MakeSprite(8, 16, s);
    data.ranges[0].sprites[0] = int32_t(edge);
    SpriteShapeProfile_Set(app, mine, &data);
    Controller(e)->profile = mine;
    EXPECT_EQ(Rebuilt(), 1);
    SpriteShapeProfile_Set(app, mine, &data);
    EXPECT_EQ(Rebuilt(), 1);
    const_cast<Sprite*>(Sprite_Get(app, edge))->y = 8;
    EXPECT_EQ(Rebuilt(), 1);
    // Geometry on demand rebuilds a shape changed after the update.
    Spline_RemovePoint(app, Controller(e)->spline, 2);
    const SpriteShapeGeometry* g = SpriteShape_Geometry(app, e);
    EXPECT_FLOAT_EQ(g->max_y, 1 + 1.0f);  // pivot y 0: the whole edge above the square again
    EXPECT_EQ(Rebuilt(), 0);
}

TEST_F(UpdateTest, ReusedSlotRebuildsThoughTheKeyMatches) {
    Entity first = Shape(closed);
    EXPECT_EQ(Rebuilt(), 1);
    Entity_Destroy(app, first);
    Entity second = Shape(closed);
    ASSERT_EQ(Entity_SlotOf(second), Entity_SlotOf(first));
    EXPECT_EQ(Rebuilt(), 1);
    // A row left by an earlier entity of the slot whose key happens to match
    // the new one's: only the generation tells them apart.
    SpriteShapeCacheRow& row = app->sprite_shapes->cache[Entity_SlotOf(second)];
    row.generation = Entity_GenerationOf(first);
    EXPECT_EQ(Rebuilt(), 1);
    EXPECT_EQ(row.generation, Entity_GenerationOf(second));
    EXPECT_EQ(Rebuilt(), 0);
}

TEST_F(UpdateTest, SevenSerialEightOnTheWorkers) {
    KST_JobSettings settings{3, 0, 0};
    ASSERT_EQ(Job_Init(app, &settings), 1);
    std::vector<Entity> shapes;
    for (int i = 0; i < 8; i++) shapes.push_back(Shape(closed));
    EXPECT_EQ(Rebuilt(), 8);
    EXPECT_EQ(SpriteShapes_LastUpdate(app).parallel, 1);
    for (int i = 0; i < 7; i++) Controller(shapes[size_t(i)])->spline_detail = 8;
    EXPECT_EQ(Rebuilt(), 7);
    EXPECT_EQ(SpriteShapes_LastUpdate(app).parallel, 0);
    // The workers built what the calling thread would.
    const SpriteShapeGeometry* g = SpriteShape_Geometry(app, shapes[7]);
    EXPECT_EQ(g->batch_count, 2);
    EXPECT_EQ(g->vertex_count, 4 + 8 * 4);
}

TEST_F(UpdateTest, CollidersFollowTheSpline) {
    Entity e = Shape(0);
    auto* edge = static_cast<EdgeCollider2D*>(Component_Add(app, e, KST_TYPE_EDGE_COLLIDER2D));
    Rebuilt();
    // Closed: the edge chain repeats its first point.
    EXPECT_EQ(PointsOf(edge->points), (std::vector<float>{-1, -1, -1, 1, 1, 1, 1, -1, -1, -1}));
    uint64_t baked = LinePoints_Revision(app, edge->points);
    Rebuilt();
    EXPECT_EQ(LinePoints_Revision(app, edge->points), baked);  // nothing new: no write
    // A polygon collider added later is written alone.
    auto* polygon = static_cast<PolygonCollider2D*>(Component_Add(app, e, KST_TYPE_POLYGON_COLLIDER2D));
    edge = static_cast<EdgeCollider2D*>(Component_Get(app, e, KST_TYPE_EDGE_COLLIDER2D));
    Rebuilt();
    EXPECT_EQ(LinePoints_Revision(app, edge->points), baked);
    EXPECT_EQ(PointsOf(polygon->points).size(), 8u);
    // Offset 0.5 on the clockwise square: corners 0.5 x sqrt(2) out along the diagonal.
    Controller(e)->collider_offset = 0.5f;
    Rebuilt();
    EXPECT_EQ(PointsOf(polygon->points), (std::vector<float>{-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f, 1.5f, -1.5f}));
    // Open: both get the same points; one point empties them.
    Controller(e)->open_ended = 1;
    Rebuilt();
    EXPECT_EQ(PointsOf(edge->points).size(), 8u);
    auto one = Points({0, 0});
    Spline_Set(app, Controller(e)->spline, one.data(), 1);
    Rebuilt();
    EXPECT_TRUE(PointsOf(edge->points).empty());
    EXPECT_TRUE(PointsOf(polygon->points).empty());
    // Switched off: never written again.
    Controller(e)->update_collider = 0;
    auto square = shape_test::ClockwiseSquare();
    Spline_Set(app, Controller(e)->spline, square.data(), 4);
    Rebuilt();
    EXPECT_TRUE(PointsOf(polygon->points).empty());
}

// A bake that runs out of memory throws nothing and leaves the colliders as
// they were; with memory back the next update writes the new outline.
TEST_F(UpdateTest, ABakeOutOfMemoryIsMadeAtTheNextUpdate) {
    Entity e = Shape(0);
    auto* polygon = static_cast<PolygonCollider2D*>(Component_Add(app, e, KST_TYPE_POLYGON_COLLIDER2D));
    Rebuilt();
    auto square = [](float side) { return Points({-side, -side, -side, side, side, side, side, -side}); };
    int64_t before = Test_NewCount();
    Spline_Set(app, Controller(e)->spline, square(2).data(), 4);
    Rebuilt();
    const int64_t made = Test_NewCount() - before;
    for (int64_t k = 0; k < made; k++) {
        SCOPED_TRACE(k);
        const float side = 3.0f + float(k);
        Spline_Set(app, Controller(e)->spline, square(side).data(), 4);
        Test_FailNew(k);
        EXPECT_NO_THROW(SpriteShapes_Update(app));
        Test_FailNew(-1);
        Rebuilt();
        polygon = static_cast<PolygonCollider2D*>(Component_Get(app, e, KST_TYPE_POLYGON_COLLIDER2D));
        EXPECT_EQ(PointsOf(polygon->points), (std::vector<float>{-side, -side, -side, side, side, side, side, -side}));
    }
}

TEST(SpriteShapeColliderPoints, DetailClamps) {
    auto curved = shape_test::ClockwiseSquare();
    for (SplinePoint& p : curved) p.mode = 1, p.right_tangent[0] = 0.5f, p.left_tangent[0] = -0.5f;
    SpriteShapeController c = shape_test::Controller();
    struct Case {
        int32_t detail;
        int32_t points;
    } cases[] = {{0, 4}, {1, 4}, {16, 64}, {100, 256}};
    for (const Case& k : cases) {
        c.collider_detail = k.detail;
        EXPECT_EQ(SpriteShape_ColliderPoints(curved.data(), 4, &c, nullptr, 0), k.points) << k.detail;
    }
    EXPECT_EQ(SpriteShape_ColliderPoints(curved.data(), 1, &c, nullptr, 0), 0);
    EXPECT_EQ(SpriteShape_ColliderPoints(curved.data(), 4, nullptr, nullptr, 0), 0);
}

TEST_F(UpdateTest, SceneFieldsMakeAShape) {
    // A closed triangle: per point its position, two zero tangents and (mode 0 + corner, height 1, sprite 0).
    std::string spline = "line_points 12";
    for (const char* xy : {"0 0", "2 0", "0 2"}) spline += std::string(" ") + xy + " 0 0 0 0 0 0 0 4 1 0";
    f.Write("Scenes/Sekil.kstscene", "KST_SCENE 3\nobject 1 0\nname \"Sekil\"\n"
                                     "component SpriteShapeController 1\n"
                                     "field profile sprite_shape_profile \"builtin:Kapali Sekil\"\n"
                                     "field spline " + spline + "\nfield open_ended bool 0\n"
                                     "end_component\nend\n");
    f.Restart();
    SpriteShapes_Shutdown(app);  // the built-in edge sprite belonged to the asset database before
    const char* list[] = {"Scenes/Sekil.kstscene"};
    SceneManager_SetBuildScenes(app, list, 1);
    ASSERT_EQ(SceneManager_LoadScene(app, "Sekil", LOAD_SCENE_Single), 1);
    SceneManager_Update(app);
    ASSERT_EQ(Component_Count(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER), 1);
    Entity e = Component_Entities(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER)[0];
    EXPECT_EQ(Controller(e)->profile, SpriteShapeProfile_Load(app, "builtin:Kapali Sekil"));
    EXPECT_EQ(Spline_PointCount(app, Controller(e)->spline), 3);
    EXPECT_EQ(Rebuilt(), 1);
    const SpriteShapeGeometry* g = SpriteShape_Geometry(app, e);
    ASSERT_GE(g->batch_count, 2);
    EXPECT_EQ(g->batches[0].fill, 1);
    EXPECT_EQ(g->batches[0].index_count, 3);
}
