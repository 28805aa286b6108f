// The physics tables: statics, triggers, bodies with their carried-over
// state, the statics version and the automatic cell.

#include <cmath>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

class TablesTest : public PhysicsTest {
protected:
    // Runs one tick, which rebuilds the tables, and returns the world state for inspection.
    Physics2DState* Tick() {
        Physics2D_Tick(&app);
        return Phys(&app);
    }
};

// The cases run in order on one scene: a dynamic or kinematic body makes its box and circle two
// rigid shapes of one body, a static body adds them to the wall as three statics, and a disabled
// body puts them in neither table; the trigger is counted in every case.
TEST_F(TablesTest, CollidersGoWhereTheirBodySays) {
    const Entity body = MakeEntity();
    Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, body, KST_TYPE_RIGIDBODY2D));
    Component_Add(&app, body, KST_TYPE_BOX_COLLIDER2D);
    Component_Add(&app, body, KST_TYPE_CIRCLE_COLLIDER2D);
    const Entity wall = MakeEntity(5, 0);
    Component_Add(&app, wall, KST_TYPE_BOX_COLLIDER2D);
    const Entity sensor = MakeEntity(9, 0);
    static_cast<BoxCollider2D*>(Component_Add(&app, sensor, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    struct Case {
        const char* name;
        int32_t body_type;
        int enabled;
        int32_t statics, triggers, rigid, bodies;
    } cases[] = {
        {"dynamic", RIGIDBODY2D_DYNAMIC, 1, 1, 1, 2, 1},
        {"static", RIGIDBODY2D_STATIC, 1, 3, 1, 0, 0},
        {"disabled", RIGIDBODY2D_DYNAMIC, 0, 1, 1, 0, 0},
        {"kinematic", RIGIDBODY2D_KINEMATIC, 1, 1, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = static_cast<Rigidbody2D*>(Component_Get(&app, body, KST_TYPE_RIGIDBODY2D));
        r->body_type = c.body_type;
        Component_SetEnabled(&app, body, KST_TYPE_RIGIDBODY2D, c.enabled);
        const Physics2DState* w = Tick();
        EXPECT_EQ(w->static_count, c.statics);
        EXPECT_EQ(w->trigger_count, c.triggers);
        EXPECT_EQ(w->rigid_shape_count, c.rigid);
        ASSERT_NE(w->step, nullptr);
        EXPECT_EQ(w->step->body_count, c.bodies);
    }
}

TEST_F(TablesTest, BodyStateIsCarriedOverByEntity) {
    const Entity a = MakeEntity(1, 2);
    static_cast<Rigidbody2D*>(Component_Add(&app, a, KST_TYPE_RIGIDBODY2D))->gravity_scale = 0.0f;  // at rest
    Component_Add(&app, a, KST_TYPE_BOX_COLLIDER2D);
    const Entity sleeper = MakeEntity(-3, 0);
    // The second body has no collider, yet the body count is still 2.
    static_cast<Rigidbody2D*>(Component_Add(&app, sleeper, KST_TYPE_RIGIDBODY2D))->sleep_mode = 2;
    Physics2DState* w = Tick();
    ASSERT_EQ(w->step->body_count, 2);
    EXPECT_EQ(w->step->bodies[1].asleep, 1);  // a new body that starts asleep
    // The row is written directly, to see whether its state survives the rebuild by entity.
    w->step->bodies[0].sleep_time = 0.25f;

    // A structural change elsewhere rebuilds the tables; pose and sleep state stay
    // (a trigger: a changed static would wake every sleeping body).
    static_cast<CircleCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_CIRCLE_COLLIDER2D))->is_trigger = 1;
    w = Tick();
    ASSERT_EQ(w->step->body_count, 2);
    EXPECT_EQ(w->step->bodies[0].entity, a);
    EXPECT_EQ(w->step->bodies[0].position[0], 1.0f);
    EXPECT_FLOAT_EQ(w->step->bodies[0].sleep_time, 0.25f + 1.0f / 60.0f);  // carried over, then one more step at rest
    EXPECT_EQ(w->step->bodies[1].asleep, 1);
    // The asleep flag of the row is written back to the component's sleeping field.
    EXPECT_EQ(static_cast<Rigidbody2D*>(Component_Get(&app, sleeper, KST_TYPE_RIGIDBODY2D))->sleeping, 1);
}

// Moving a body and giving it another collider leaves the version alone; adding a collider with no
// body, and removing it, each change the version.
TEST_F(TablesTest, StaticsVersionFollowsTheStatics) {
    const Entity mover = MakeEntity();
    Component_Add(&app, mover, KST_TYPE_RIGIDBODY2D);
    Component_Add(&app, mover, KST_TYPE_BOX_COLLIDER2D);
    const Entity wall = MakeEntity(4, 0);
    Component_Add(&app, wall, KST_TYPE_BOX_COLLIDER2D);
    const int32_t first = Tick()->statics_version;
    // Bodies moving and tables rebuilt for them: the statics stay the same.
    static_cast<Transform*>(Component_Get(&app, mover, KST_TYPE_TRANSFORM))->position[0] = 7;
    Component_Add(&app, mover, KST_TYPE_CIRCLE_COLLIDER2D);
    EXPECT_EQ(Tick()->statics_version, first);
    const Entity other = MakeEntity(-4, 0);
    Component_Add(&app, other, KST_TYPE_CIRCLE_COLLIDER2D);
    const int32_t added = Tick()->statics_version;
    EXPECT_NE(added, first);
    Component_Remove(&app, other, KST_TYPE_CIRCLE_COLLIDER2D);
    EXPECT_NE(Tick()->statics_version, added);
}

TEST_F(TablesTest, AutomaticCellAndPieces) {
    Physics2DState* w = Phys(&app);
    // With no shapes the cell is 2.0, and a single 0.5 box gives 1.0, so the cell comes out at
    // twice the average shape size.
    EXPECT_EQ(RebuildLists(w, &app), 2.0f);  // no shapes: average 1
    const Entity e = MakeEntity();
    Component_Add(&app, e, KST_TYPE_RIGIDBODY2D);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = box->size[1] = 0.5f;
    EXPECT_EQ(RebuildLists(w, &app), 1.0f);
    // With a cell of 1, level 1 has a size of 4.0.
    EXPECT_EQ(w->static_level_size[1], 4.0f);
    Physics2D_SetGrid(&app, 3.0f, 8);
    // After SetGrid, RebuildLists returns the cell that was set, 3, instead of the computed one.
    EXPECT_EQ(RebuildLists(w, &app), 3.0f);

    // An edge with one point has no pieces and adds no static; three points make two pieces, and
    // each piece becomes a static that points back to the edge.
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_EDGE_COLLIDER2D));
    const float one[] = {0, 0};
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, one, 1), 1);
    EXPECT_EQ(ColliderPieceCount(&app, COLLIDER_EDGE, edge), 0);
    RebuildLists(w, &app);
    EXPECT_EQ(w->static_count, 0);
    const float three[] = {0, 0, 1, 0, 2, 1};
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, three, 3), 1);
    RebuildLists(w, &app);
    EXPECT_EQ(w->static_count, 2);
    EXPECT_NE(w->static_shapes[0].edge, nullptr);
    EXPECT_EQ(w->lists_built, 1);
}

}  // namespace

namespace {

// A rigidbody on the same entity as a Mover2D is left out of the bodies, and its warning, naming
// the entity, is printed once over two rebuilds.
TEST_F(TablesTest, BodyBesideAMoverIsLeftOutWithOneWarning) {
    const Entity e = MakeEntity();
    Entity_SetName(&app, e, "Oyuncu");
    Component_Add(&app, e, KST_TYPE_RIGIDBODY2D);
    Component_Add(&app, e, KST_TYPE_MOVER2D);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Tick()->step->body_count, 0);
    // A second rebuild with the same body still present; the warning must not repeat.
    Component_Add(&app, MakeEntity(), KST_TYPE_BOX_COLLIDER2D);  // another rebuild
    Tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOccurrences(err, "Rigidbody2D: ayni objede Mover2D var, Rigidbody2D yok sayildi (Oyuncu, entity "), 1) << err;
}

}  // namespace
