// Many changed sprite shapes rebuilt on the job workers: each job writes only
// its own cache row while all of them read the shared profile, sprites,
// textures, point lists and transforms. The result must equal a serial build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/jobs/jobs.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/sprites.h"
#include "tests/assets/asset_test_support.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Fixture that brings up the world and starts the job system with four-field-free settings {4, 0,
// 0}, so SpriteShapes_Update has workers to hand rebuilds to; the test then checks that it used
// them through the parallel flag.
struct Engine : asset_test::AssetFixture {
    Engine() : AssetFixture("shape_threads") {
        World_Init(&app);
        KST_JobSettings settings{4, 0, 0};
        EXPECT_EQ(Job_Init(&app, &settings), 1);
    }
    // Job_Shutdown runs first, before the world, point lists and shape state that jobs read are
    // torn down.
    ~Engine() {
        Job_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        SpriteShapes_Shutdown(&app);
    }
};

// A curved closed shape of `count` points on a circle of radius r.
std::vector<SplinePoint> Curve(int count, float r) {
    // The angle a = -2π·i/count falls as i grows, so the points run clockwise: for count 4 and r 1
    // they are (1, 0), (0, -1), (-1, 0), (0, 1). Each tangent lies along the circle, 0.2·r long,
    // with the right one opposite the left.
    std::vector<SplinePoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        float a = -6.2831853f * float(i) / float(count);
        SplinePoint& p = points[size_t(i)];
        Spline_DefaultPoint(&p, r * std::cos(a), r * std::sin(a), 0);
        p.mode = 1;
        float tx = -std::sin(a) * 0.2f * r, ty = std::cos(a) * 0.2f * r;
        p.left_tangent[0] = tx, p.left_tangent[1] = ty;
        p.right_tangent[0] = -tx, p.right_tangent[1] = -ty;
    }
    return points;
}

// Compares raw bytes, so the two builds must match exactly, with no float tolerance.
bool SameGeometry(const SpriteShapeGeometry& a, const SpriteShapeGeometry& b) {
    return a.vertex_count == b.vertex_count && a.index_count == b.index_count && a.batch_count == b.batch_count &&
           !memcmp(a.vertices, b.vertices, size_t(a.vertex_count) * sizeof(SpriteShapeVertex)) &&
           !memcmp(a.indices, b.indices, size_t(a.index_count) * sizeof(uint32_t)) &&
           !memcmp(a.batches, b.batches, size_t(a.batch_count) * sizeof(SpriteShapeBatch));
}

}  // namespace

TEST(ParallelRebuild, WorkersBuildWhatOneThreadBuilds) {
    Engine f;
    App* app = &f.app;
    int32_t profile = SpriteShapeProfile_Load(app, "builtin:Kapali Sekil");
    // Varied inputs per shape: x position i, 8 to 16 points (8 + i % 9), and radius 1 + 0.05·i.
    for (int i = 0; i < 48; i++) {
        Entity e = Entity_Create(app);
        static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM))->position[0] = float(i);
        auto* c = static_cast<SpriteShapeController*>(Component_Add(app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
        c->profile = profile;
        c->world_space_uv = uint8_t(i % 2);  // half of them read their transform in the jobs
        auto points = Curve(8 + i % 9, 1.0f + 0.05f * float(i));
        ASSERT_EQ(Spline_Set(app, c->spline, points.data(), int32_t(points.size())), 1);
    }
    // Sets world transforms before the first update, so the half with world_space_uv read settled
    // matrices in the jobs.
    Transform_UpdateWorld(app);
    // Each frame sets a new spline_detail (4, 10, 16), which changes every shape's key, so all 48
    // must rebuild and, at that count, on the workers.
    for (int frame = 0; frame < 3; frame++) {
        for (int i = 0; i < int(Component_Count(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER)); i++) {
            auto* c = static_cast<SpriteShapeController*>(Component_Items(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER)) + i;
            c->spline_detail = 4 + frame * 6;
        }
        SpriteShapes_Update(app);
        EXPECT_EQ(SpriteShapes_LastUpdate(app).rebuilt, 48);
        EXPECT_EQ(SpriteShapes_LastUpdate(app).parallel, 1);
    }
    // The same shapes built one by one on this thread.
    const auto* controllers =
        static_cast<const SpriteShapeController*>(Component_Items(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    // Entities line up by index with the controller items, so entities[i] owns controllers[i].
    const Entity* entities = Component_Entities(app, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
    // Rebuilds each shape on this thread from the same points, controller, profile and world
    // matrix the jobs used.
    for (int i = 0; i < 48; i++) {
        std::vector<SplinePoint> points(size_t(Spline_PointCount(app, controllers[i].spline)));
        Spline_Get(app, controllers[i].spline, points.data(), int32_t(points.size()));
        float world[16];
        Transform_WorldMatrix(world, app, entities[i]);
        SpriteShapeGeometry serial{};
        ASSERT_EQ(SpriteShape_Build(app, points.data(), int32_t(points.size()), &controllers[i],
                                    SpriteShapeProfile_Get(app, profile), world, &serial),
                  1);
        const SpriteShapeGeometry* parallel = SpriteShape_Geometry(app, entities[i]);
        EXPECT_GT(serial.vertex_count, 0);
        EXPECT_TRUE(SameGeometry(serial, *parallel)) << i;
        // The serial geometry is owned here, unlike the cached one from SpriteShape_Geometry, so
        // it is freed after each comparison.
        SpriteShape_FreeGeometry(&serial);
    }
}
