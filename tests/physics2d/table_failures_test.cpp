// Allocation failures while the physics tables are rebuilt: a pass whose
// rebuild runs out of memory must neither crash nor lose the ground, reads
// only rows that exist, and the cut-short rebuild is made again.

#include <vector>

#include "../common/failing_malloc.h"
#include "contact_scene.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/queries/queries.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

enum { BOXES = 64, ADDED = 70 };

// What the failing tick changes.
enum class Change {
    kNothing,        // the first tick of the scene builds every table
    kToDynamic,      // kinematic boxes become dynamic
    kToKinematic,    // dynamic boxes become kinematic
    kStaticTrigger,  // a static turns into a trigger: the statics refresh asks for the rebuild
    kAdded,          // statics and movers past the tables' first capacity
};

struct Expected {
    int32_t statics, triggers, movers;
    uint8_t kinematic;
};

class TableFailuresTest : public PhysicsTest {
protected:
    std::vector<Entity> bodies;  // a polygon-and-edge body, then the boxes
    Entity side_static = 0;

    // A floor with a polygon, an edge chain and a trigger beside it, a mover,
    // a body of a polygon and an edge, and a row of boxes resting on the floor.
    void Build(int body_type) {
        bodies.clear();
        SceneBox(&app, 0, 0, 100, 1, STATIC_SHAPE);
        side_static = ScenePolygon(&app, {60, 0, 62, 0, 61, 2}, STATIC_SHAPE);
        SceneChain(&app, {60, -5, 65, -5, 70, -4}, STATIC_SHAPE);
        static_cast<BoxCollider2D*>(
            Component_Get(&app, SceneBox(&app, -60, 0, 2, 2, STATIC_SHAPE), KST_TYPE_BOX_COLLIDER2D))
            ->is_trigger = 1;
        Component_Add(&app, SceneBox(&app, 80, 5, 1, 1, STATIC_SHAPE), KST_TYPE_MOVER2D);
        const Entity odd = ScenePolygon(&app, {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f}, RIGIDBODY2D_DYNAMIC);
        SceneMove(&app, odd, 45, 1);
        EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(&app, odd, KST_TYPE_EDGE_COLLIDER2D));
        const float chain[] = {-0.4f, 0, 0.4f, 0};
        EdgeCollider2D_SetPoints(&app, edge, chain, 2);
        bodies.push_back(odd);
        for (int i = 0; i < BOXES; i++) bodies.push_back(SceneBox(&app, -40.0f + 1.25f * float(i), 1.0f, 1, 1, body_type));
        for (Entity e : bodies) SceneBody(&app, e)->gravity_scale = 1.0f;
    }

    void Step() {
        Physics2D_Tick(&app);
        Physics2D_Frame(&app, 1.0f / 60.0f);
    }

    // The scene before its failing tick, with that tick's change made.
    void Prepare(Change change) {
        Build(change == Change::kToDynamic ? RIGIDBODY2D_KINEMATIC : RIGIDBODY2D_DYNAMIC);
        if (change == Change::kNothing) {
            // The polygons' pieces are cut beforehand: a polygon whose cut runs
            // out of memory has no pieces until its points change.
            PolygonCollidersSync(Phys(&app), &app);
            return;
        }
        for (int i = 0; i < 3; i++) Step();
        switch (change) {
            case Change::kToDynamic:
            case Change::kToKinematic:
                for (size_t i = 1; i < bodies.size(); i++)
                    SceneBody(&app, bodies[i])->body_type =
                        change == Change::kToDynamic ? RIGIDBODY2D_DYNAMIC : RIGIDBODY2D_KINEMATIC;
                break;
            case Change::kStaticTrigger:
                static_cast<PolygonCollider2D*>(Component_Get(&app, side_static, KST_TYPE_POLYGON_COLLIDER2D))
                    ->is_trigger = 1;
                break;
            case Change::kAdded:
                for (int i = 0; i < ADDED; i++) {
                    SceneBox(&app, -100.0f + 1.5f * float(i), -30, 1, 1, STATIC_SHAPE);
                    Component_Add(&app, SceneBox(&app, 150.0f + 2.0f * float(i), 20, 1, 1, STATIC_SHAPE),
                                  KST_TYPE_MOVER2D);
                }
                break;
            case Change::kNothing: break;
        }
    }

    void Fresh() {
        TearDown();
        app = App{};
        SetUp();
    }

    // With memory back, a second of steps: the tables are whole again and
    // every body still rests on the floor.
    void ExpectRecovered(const Expected& e) {
        for (int i = 0; i < 30; i++) Step();
        const Physics2DState* w = Phys(&app);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->step, nullptr);
        EXPECT_EQ(w->lists_built, 1);
        EXPECT_EQ(w->static_count, e.statics);
        EXPECT_EQ(w->trigger_count, e.triggers);
        EXPECT_EQ(w->mover_count, e.movers);
        ASSERT_EQ(w->step->body_count, int32_t(bodies.size()));
        EXPECT_EQ(w->rigid_shape_count, int32_t(bodies.size()) + 1);  // the first body's edge too
        int fallen = 0, wrong_type = 0;
        for (int32_t b = 0; b < w->step->body_count; b++) {
            const PhysicsBody2D& row = w->step->bodies[b];
            fallen += !(row.position[1] > 0.9f && row.position[1] < 1.1f);
            wrong_type += row.entity != bodies[0] && row.kinematic != e.kinematic;
        }
        EXPECT_EQ(fallen, 0);
        EXPECT_EQ(wrong_type, 0);
    }
};

// Every allocation of the failing tick fails in turn.
TEST_F(TableFailuresTest, ATickWhoseRebuildRunsOutOfMemoryKeepsTheGround) {
    const struct Case {
        const char* name;
        Change change;
        Expected expected;
    } cases[] = {
        {"first tick", Change::kNothing, {4, 1, 1, 0}},
        {"kinematic to dynamic", Change::kToDynamic, {4, 1, 1, 0}},
        {"dynamic to kinematic", Change::kToKinematic, {4, 1, 1, 1}},
        {"static becomes a trigger", Change::kStaticTrigger, {3, 2, 1, 0}},
        {"statics and movers added", Change::kAdded, {4 + ADDED, 1, 1 + ADDED, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Prepare(c.change);
        const int64_t before = Test_MallocCount();
        Physics2D_Tick(&app);
        const int64_t calls = Test_MallocCount() - before;
        ASSERT_GT(calls, 0);
        for (int64_t n = 0; n < calls && !HasFailure(); n++) {
            SCOPED_TRACE(n);
            Fresh();
            Prepare(c.change);
            Test_FailMalloc(n);
            Physics2D_Tick(&app);
            Test_FailMalloc(-1);
            // game code asks about the whole world before the frame pass
            const float corner_a[2] = {-1000, -1000}, corner_b[2] = {1000, 1000};
            Physics2D_OverlapArea(&app, corner_a, corner_b, ~0u, nullptr, 0);
            Physics2D_Frame(&app, 1.0f / 60.0f);
            ExpectRecovered(c.expected);
        }
    }
}

// When a pass's second attempt runs out of memory too, the pass goes on
// with the tables as far as they were built: the statics refresh and the body
// refresh find no row without its storage, the solver none of the shape
// index space without its shape id, and the next tick builds them again.
TEST_F(TableFailuresTest, ARebuildCutShortHoldsOnlyRowsWithTheirStorage) {
    Prepare(Change::kNothing);
    const int64_t before = Test_MallocCount();
    RebuildLists(Phys(&app), &app);
    const int64_t calls = Test_MallocCount() - before;
    ASSERT_GT(calls, 0);
    for (int64_t n = 0; n < calls && !HasFailure(); n++) {
        SCOPED_TRACE(n);
        Fresh();
        Prepare(Change::kNothing);
        Physics2DState* w = Phys(&app);
        Test_FailMalloc(n);
        RebuildLists(w, &app);
        Test_FailMalloc(-1);
        EXPECT_EQ(w->lists_built, 0);
        RefreshStatics(w, &app);
        if (RigidStepState* step = w->step) {
            RigidRefreshJob job{};
            job.world = w;
            job.app = &app;
            RigidRefreshJob_Run(&job, 0, step->body_count, 0);
            if (step->body_count > 0) {
                EXPECT_GE(int64_t(step->shape_id_capacity),
                          int64_t(w->static_count) + w->mover_count + w->rigid_shape_count);
            }
        }
        ExpectRecovered({4, 1, 1, 0});
    }
}

}  // namespace
