// The 2D physics and the cameras with memory running out: a busy world of
// falling, landing and sleeping bodies on a composite floor; a floor of many
// static colliders growing while bodies change their type; a virtual camera
// kept inside a composite shape while its target runs away; a target group
// gaining members.
#include <cmath>

#include "camera/virtual_camera/camera_confiner.h"
#include "camera/virtual_camera/camera_target_group.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/physics2d.h"
#include "render/camera/camera.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "world/instantiate/instantiate.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// An L: the concave outline that is cut into pieces with a shared edge.
const float kL[] = {0, 0, 1, 0, 1, 0.4f, 0.4f, 0.4f, 0.4f, 1, 0, 1};
// The same L, wider.
const float kWideL[] = {0, 0, 1.4f, 0, 1.4f, 0.4f, 0.4f, 0.4f, 0.4f, 1, 0, 1};

Entity Place(App* app, float x, float y, Entity parent = 0) {
    const Entity e = Entity_Create(app);
    // Adds refused for want of memory leave the entity without the component.
    if (Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM))) {
        t->position[0] = x;
        t->position[1] = y;
    }
    if (parent) Transform_SetParent(app, e, parent);
    return e;
}

Transform* TransformOf(App* app, Entity e) { return static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM)); }

Rigidbody2D* AddBody(App* app, Entity e, int32_t type) {
    Rigidbody2D* body = static_cast<Rigidbody2D*>(Component_Add(app, e, KST_TYPE_RIGIDBODY2D));
    if (body) body->body_type = type;
    return body;
}

BoxCollider2D* AddBox(App* app, Entity e, float w, float h) {
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(app, e, KST_TYPE_BOX_COLLIDER2D));
    if (box) box->size[0] = w, box->size[1] = h;
    return box;
}

PolygonCollider2D* AddPolygon(App* app, Entity e, const float* points, int count) {
    PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(Component_Add(app, e, KST_TYPE_POLYGON_COLLIDER2D));
    if (polygon) PolygonCollider2D_SetPoints(app, polygon, points, count);
    return polygon;
}

// The floor's top and its right end before the work moves its right part.
constexpr float kFloorTop = 0.5f;
constexpr float kMovedRightEnd = 8.25f;

// A static body whose composite unites two overlapping boxes and a concave
// polygon into the floor (top at y 0.5, x -8.5..8); dynamic bodies of every
// collider kind rest on it, one of them fast enough for continuous collision.
// The work spawns an L-shaped body, copies two bodies as a game spawns them,
// moves a part of the floor, reshapes a body's outline and drops the fast
// body, over frames of fixed steps.
class BodiesCase : public OomCase {
    OomEngine engine;
    Entity floor = 0, floor_right = 0, box = 0, circle = 0, shape = 0, fast = 0, spawned = 0;
    Entity box_copy = 0, shape_copy = 0;
    bool spawned_outlined = false;

    App* A() { return &engine.app; }
    float Y(Entity e) { return TransformOf(A(), e)->position[1]; }
    // `below`: how far the body reaches below its origin.
    void ExpectOnTheFloor(Entity e, float below, const char* name) {
        SCOPED_TRACE(name);
        const Rigidbody2D* body = static_cast<const Rigidbody2D*>(Component_Get(A(), e, KST_TYPE_RIGIDBODY2D));
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(Y(e) - below, kFloorTop, 0.02f) << "resting on the floor";
        EXPECT_LT(std::fabs(body->velocity[1]), 0.1f) << "settled";
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("physics_bodies", 2, 0), 1);
        App* app = A();
        KST_Physics2DRigidSettings rigid;
        Physics2D_GetRigidSettings(app, &rigid);
        rigid.time_to_sleep = 0.2f;
        ASSERT_NE(Physics2D_SetRigidSettings(app, &rigid), nullptr);

        floor = Place(app, 0, 0);
        AddBody(app, floor, RIGIDBODY2D_STATIC);
        CompositeCollider2D* composite =
            static_cast<CompositeCollider2D*>(Component_Add(app, floor, KST_TYPE_COMPOSITE_COLLIDER2D));
        composite->geometry_type = COMPOSITE_POLYGONS;
        AddBox(app, Place(app, -4, 0, floor), 9, 1)->used_by_composite = 1;
        floor_right = Place(app, 4, 0, floor);
        AddBox(app, floor_right, 8, 1)->used_by_composite = 1;
        AddPolygon(app, Place(app, -1, -0.5f, floor), kL, 6)->used_by_composite = 1;

        box = Place(app, -3, 0.8f);
        AddBody(app, box, RIGIDBODY2D_DYNAMIC);
        AddBox(app, box, 0.5f, 0.5f);
        circle = Place(app, 0, 0.8f);
        AddBody(app, circle, RIGIDBODY2D_DYNAMIC);
        static_cast<CircleCollider2D*>(Component_Add(app, circle, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.25f;
        shape = Place(app, 3, 0.55f);
        AddBody(app, shape, RIGIDBODY2D_DYNAMIC);
        AddPolygon(app, shape, kL, 6);
        fast = Place(app, -6, 0.8f);
        AddBody(app, fast, RIGIDBODY2D_DYNAMIC)->collision_detection = 1;
        AddBox(app, fast, 0.5f, 0.5f);
        engine.Frames(20);
        const PolygonCollider2D* polygon =
            static_cast<const PolygonCollider2D*>(Component_Get(app, shape, KST_TYPE_POLYGON_COLLIDER2D));
        ASSERT_GE(polygon->piece_count, 2) << "the L is cut into pieces";
        ASSERT_GT(CompositeCollider2D_ShapeCount(app, floor), 0u);
        for (Entity e : {box, circle, fast}) {
            ASSERT_NEAR(Y(e), kFloorTop + 0.25f, 0.02f) << "landed on the floor";
            ASSERT_EQ(static_cast<Rigidbody2D*>(Component_Get(app, e, KST_TYPE_RIGIDBODY2D))->sleeping, 1);
        }
    }
    void Work() override {
        App* app = A();
        for (Entity e : {box, circle})  // asleep since the landing: they rest and fall asleep again
            Rigidbody2D_WakeUp(static_cast<Rigidbody2D*>(Component_Get(app, e, KST_TYPE_RIGIDBODY2D)));
        spawned = Place(app, 5.5f, 2.0f);
        AddBody(app, spawned, RIGIDBODY2D_DYNAMIC);
        // A refused outline leaves the collider's default one.
        auto* outline = static_cast<PolygonCollider2D*>(Component_Add(app, spawned, KST_TYPE_POLYGON_COLLIDER2D));
        spawned_outlined = outline && PolygonCollider2D_SetPoints(app, outline, kWideL, 6);
        // Copies made as a game spawns them (their copying may be refused).
        box_copy = Entity_Instantiate(app, box, 0);
        if (Transform* t = TransformOf(app, box_copy)) t->position[0] = -2.0f, t->position[1] = 2.5f;
        shape_copy = Entity_Instantiate(app, shape, 0);
        if (Transform* t = TransformOf(app, shape_copy)) t->position[0] = 1.5f, t->position[1] = 2.5f;
        TransformOf(app, floor_right)->position[0] += 0.25f;
        PolygonCollider2D_SetPoints(
            app, static_cast<PolygonCollider2D*>(Component_Get(app, shape, KST_TYPE_POLYGON_COLLIDER2D)), kWideL, 6);
        engine.Frames(3);
        TransformOf(app, fast)->position[1] = 3.0f;
        Rigidbody2D* dropped = static_cast<Rigidbody2D*>(Component_Get(app, fast, KST_TYPE_RIGIDBODY2D));
        if (dropped) dropped->velocity[1] = -25.0f;  // a quarter of its size per step and more: continuous
        engine.Frames(6);
    }
    void After() override {
        App* app = A();
        EXPECT_EQ(app->world->in_phase, 0);
        engine.Frames(60);
        // The floor is rebuilt with its moved part.
        ASSERT_EQ(CompositeCollider2D_PathCount(app, floor), 1);
        float path[64];
        const int32_t n = CompositeCollider2D_GetPath(app, floor, 0, path, 32);
        float right = -1e9f;
        for (int32_t i = 0; i < n && i < 32; i++) right = path[2 * i] > right ? path[2 * i] : right;
        EXPECT_NEAR(right, kMovedRightEnd, 1e-3f);
        // A polygon whose cut ran out of memory makes no shape until its points
        // change again, and its outline may not have been copied at all.
        auto made = [&](Entity e, int32_t collider) {
            if (!Entity_IsAlive(app, e) || !Component_Has(app, e, KST_TYPE_RIGIDBODY2D)) return false;
            const void* record = Component_Get(app, e, collider);
            return record && (collider != KST_TYPE_POLYGON_COLLIDER2D ||
                              static_cast<const PolygonCollider2D*>(record)->piece_count > 0);
        };
        ExpectOnTheFloor(box, 0.25f, "box");
        ExpectOnTheFloor(circle, 0.25f, "circle");
        ExpectOnTheFloor(fast, 0.25f, "fast box");
        if (made(shape, KST_TYPE_POLYGON_COLLIDER2D)) ExpectOnTheFloor(shape, 0.0f, "reshaped L");
        if (spawned_outlined && made(spawned, KST_TYPE_POLYGON_COLLIDER2D)) ExpectOnTheFloor(spawned, 0.0f, "spawned L");
        if (made(box_copy, KST_TYPE_BOX_COLLIDER2D)) ExpectOnTheFloor(box_copy, 0.25f, "copied box");
        if (made(shape_copy, KST_TYPE_POLYGON_COLLIDER2D)) ExpectOnTheFloor(shape_copy, 0.0f, "copied L");
        // Resting bodies fall asleep again.
        for (Entity e : {box, circle})
            EXPECT_EQ(static_cast<Rigidbody2D*>(Component_Get(app, e, KST_TYPE_RIGIDBODY2D))->sleeping, 1);
    }
    void TearDown() override { engine.Stop(); }
};

// A camera brain shows a virtual camera that follows a target out of an L
// made by a composite collider of two boxes (x -20..20, y -20..0 and
// x -20..0, y 0..20); the confiner keeps the view inside. The work moves the
// target and changes the view's size, so the region is built again.
class ConfinedCameraCase : public OomCase {
    OomEngine engine;
    Entity brain = 0, camera = 0, target = 0, bounds = 0;

    App* A() { return &engine.app; }
    VirtualCamera* Virtual() {
        return static_cast<VirtualCamera*>(Component_Get(A(), camera, KST_TYPE_VIRTUAL_CAMERA));
    }
    void MoveTarget(float x, float y) {
        TransformOf(A(), target)->position[0] = x;
        TransformOf(A(), target)->position[1] = y;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("confined_camera", 1, 0), 1);
        App* app = A();
        bounds = Place(app, 0, 0);
        AddBody(app, bounds, RIGIDBODY2D_STATIC);
        Component_Add(app, bounds, KST_TYPE_COMPOSITE_COLLIDER2D);
        AddBox(app, Place(app, 0, -10, bounds), 40, 20)->used_by_composite = 1;
        AddBox(app, Place(app, -10, 0, bounds), 20, 40)->used_by_composite = 1;

        brain = Place(app, 0, 0);
        TransformOf(app, brain)->position[2] = -10;
        static_cast<Camera*>(Component_Add(app, brain, KST_TYPE_CAMERA))->orthographic = 1;
        Component_Add(app, brain, KST_TYPE_CAMERA_BRAIN);
        target = Place(app, 0, -5);
        camera = Place(app, 0, -5);
        VirtualCamera* vc = static_cast<VirtualCamera*>(Component_Add(app, camera, KST_TYPE_VIRTUAL_CAMERA));
        vc->follow = target;
        vc->ortho_size = 2;
        vc->damping[0] = vc->damping[1] = vc->damping[2] = 0;
        CameraConfiner2D* confiner =
            static_cast<CameraConfiner2D*>(Component_Add(app, camera, KST_TYPE_CAMERA_CONFINER2D));
        confiner->bounding_shape = bounds;
        engine.Frames(2);
        ASSERT_EQ(CompositeCollider2D_PathCount(app, bounds), 1);
        ASSERT_EQ(Virtual()->confined, 1);
    }
    void Work() override {
        MoveTarget(30, -5);
        engine.Frame();
        Virtual()->ortho_size = 12;  // taller than the lower arm: the view is fitted
        MoveTarget(10, 10);
        engine.Frame();
        Virtual()->ortho_size = 3;
        MoveTarget(-10, 30);
        engine.Frame();
        Virtual()->ortho_size = 2;
        engine.Frames(2);
    }
    void After() override {
        App* app = A();
        EXPECT_EQ(app->world->in_phase, 0);
        // Half height 2, half width 2 x 16/9: the view's centre stays 3.556
        // inside the L's outer edges and 2 below the notch.
        struct Spot {
            const char* name;
            float x, y, confined_x, confined_y;
        };
        const Spot spots[] = {
            {"right of the lower arm", 30, -5, 20 - 32.0f / 9, -5},
            {"in the notch", 10, 10, 10, -2},
            {"above the upper arm", -10, 30, -10, 18},
            {"inside", -10, -10, -10, -10},
        };
        for (const Spot& s : spots) {
            SCOPED_TRACE(s.name);
            MoveTarget(s.x, s.y);
            engine.Frames(2);
            CameraPose pose;
            ASSERT_EQ(ActivePose(app, camera, &pose), 1);
            EXPECT_NEAR(pose.position[0], s.confined_x, 1e-3f);
            EXPECT_NEAR(pose.position[1], s.confined_y, 1e-3f);
            EXPECT_EQ(Virtual()->confined, 1);
        }
    }
    void TearDown() override { engine.Stop(); }
};

// A floor of plain static boxes (no body: the static index's shapes) with
// bodies of auto mass resting on it. The work lays more floor, spawns bodies
// on it, and changes body types: a body held in the air turns static and a
// static one turns dynamic, which rebuilds the tables.
class TablesCase : public OomCase {
    OomEngine engine;
    static constexpr int kFloor = 24, kMore = 10;
    Entity resting[3] = {}, held = 0, released = 0;
    Entity more[kMore] = {}, spawned[2] = {};

    App* A() { return &engine.app; }
    Rigidbody2D* Body(Entity e) { return static_cast<Rigidbody2D*>(Component_Get(A(), e, KST_TYPE_RIGIDBODY2D)); }
    float Y(Entity e) { return TransformOf(A(), e)->position[1]; }
    Entity Box(float x, float y, int32_t type) {
        const Entity e = Place(A(), x, y);
        if (Rigidbody2D* body = AddBody(A(), e, type)) body->use_auto_mass = 1;
        AddBox(A(), e, 0.5f, 0.5f);
        return e;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("physics_tables", 0, 0), 1);
        for (int i = 0; i < kFloor; i++) AddBox(A(), Place(A(), float(i - kFloor / 2), 0), 1, 1);
        for (int i = 0; i < 3; i++) resting[i] = Box(float(4 * i - 6), 0.75f, RIGIDBODY2D_DYNAMIC);
        held = Box(-2, 3, RIGIDBODY2D_DYNAMIC);
        Body(held)->gravity_scale = 0;
        released = Box(3, 3, RIGIDBODY2D_STATIC);
        engine.Frames(30);
        for (Entity e : resting) ASSERT_NEAR(Y(e), kFloorTop + 0.25f, 0.02f);
        ASSERT_NEAR(Body(resting[0])->mass, 0.25f, 1e-4f) << "area times the default density";
    }
    void Work() override {
        for (int i = 0; i < kMore; i++) {
            more[i] = Place(A(), float(kFloor / 2 + i), 0);
            AddBox(A(), more[i], 1, 1);
        }
        spawned[0] = Box(float(kFloor / 2 + 3), 2, RIGIDBODY2D_DYNAMIC);
        spawned[1] = Place(A(), float(kFloor / 2 + 6), 2);
        if (Rigidbody2D* body = AddBody(A(), spawned[1], RIGIDBODY2D_DYNAMIC)) body->use_auto_mass = 1;
        if (auto* circle = static_cast<CircleCollider2D*>(Component_Add(A(), spawned[1], KST_TYPE_CIRCLE_COLLIDER2D)))
            circle->radius = 0.25f;
        engine.Frames(2);
        Body(held)->body_type = RIGIDBODY2D_STATIC;
        Body(released)->body_type = RIGIDBODY2D_DYNAMIC;
        engine.Frames(4);
        Body(resting[1])->body_type = RIGIDBODY2D_KINEMATIC;
        engine.Frame();
        Body(resting[1])->body_type = RIGIDBODY2D_DYNAMIC;
        engine.Frames(2);
    }
    void After() override {
        EXPECT_EQ(A()->world->in_phase, 0);
        engine.Frames(90);
        for (Entity e : resting) EXPECT_NEAR(Y(e), kFloorTop + 0.25f, 0.02f) << "still resting";
        EXPECT_NEAR(Y(held), 3, 1e-3f) << "turned static in the air";
        EXPECT_NEAR(Y(released), kFloorTop + 0.25f, 0.02f) << "turned dynamic: fell to the floor";
        for (int i = 0; i < 2; i++) {
            // A spawned body over floor that was laid lands on it. An entity
            // whose Transform was refused takes no part in the physics: a
            // floor box without one leaves a gap the body falls through.
            const int under = 3 + 3 * i;
            const int32_t collider = i ? KST_TYPE_CIRCLE_COLLIDER2D : KST_TYPE_BOX_COLLIDER2D;
            auto has = [&](Entity e, int32_t type) { return Component_Has(A(), e, type) != 0; };
            if (!has(spawned[i], KST_TYPE_TRANSFORM) || !has(spawned[i], KST_TYPE_RIGIDBODY2D) ||
                !has(spawned[i], collider) || !has(more[under], KST_TYPE_TRANSFORM) ||
                !has(more[under], KST_TYPE_BOX_COLLIDER2D))
                continue;
            SCOPED_TRACE(i);
            EXPECT_NEAR(Y(spawned[i]), kFloorTop + 0.25f, 0.02f);
            EXPECT_NEAR(Body(spawned[i])->mass, i ? 0.19635f : 0.25f, 1e-3f);
        }
    }
    void TearDown() override { engine.Stop(); }
};

// A target group followed by a virtual camera; the work adds members, more
// than the group holds at first, over frames, and removes some.
class TargetGroupCase : public OomCase {
    OomEngine engine;
    Entity group = 0, members[24] = {};

    App* A() { return &engine.app; }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("target_group", 0, 0), 1);
        group = Place(A(), 0, 0);
        ASSERT_NE(Component_Add(A(), group, KST_TYPE_CAMERA_TARGET_GROUP), nullptr);
        for (int i = 0; i < 24; i++) members[i] = Place(A(), float(i), float(i % 4));
        const Entity camera = Place(A(), 0, 0);
        auto* vc = static_cast<VirtualCamera*>(Component_Add(A(), camera, KST_TYPE_VIRTUAL_CAMERA));
        ASSERT_NE(vc, nullptr);
        vc->follow = group;
        CameraTargetGroup_AddMember(A(), group, members[0], 1, 0);
        engine.Frame();
    }
    void Work() override {
        for (int i = 1; i < 24; i++) {
            CameraTargetGroup_AddMember(A(), group, members[i], 1.0f + float(i % 3), 0.5f);
            if (i % 8 == 0) engine.Frame();
        }
        CameraTargetGroup_RemoveMember(A(), group, members[5]);
        engine.Frames(2);
    }
    void After() override {
        // Every member the group reports has its weight and radius.
        int32_t found = 0;
        for (int i = 0; i < 24; i++) found += CameraTargetGroup_FindMember(A(), group, members[i]) >= 0;
        EXPECT_EQ(CameraTargetGroup_MemberCount(A(), group), found);
        CameraTargetGroup_RemoveMember(A(), group, members[5]);
        for (int i = 1; i < 24; i++)
            if (i != 5) CameraTargetGroup_AddMember(A(), group, members[i], 1.0f + float(i % 3), 0.5f);
        EXPECT_EQ(CameraTargetGroup_MemberCount(A(), group), 23);
        engine.Frames(2);
        // The group stands at the centre of its members' bounds, grown by their radii.
        const float* at = TransformOf(A(), group)->position;
        EXPECT_NEAR(at[0], 11.75f, 1e-3f);
        EXPECT_NEAR(at[1], 1.5f, 1e-3f);
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_PhysicsTables() { return std::make_unique<TablesCase>(); }
std::unique_ptr<OomCase> OomCase_TargetGroup() { return std::make_unique<TargetGroupCase>(); }
std::unique_ptr<OomCase> OomCase_PhysicsBodies() { return std::make_unique<BodiesCase>(); }
std::unique_ptr<OomCase> OomCase_ConfinedCamera() { return std::make_unique<ConfinedCameraCase>(); }
