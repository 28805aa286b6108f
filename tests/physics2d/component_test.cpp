// The body and collider components: defaults after an add and after a scene
// load, point lists owned by polygon and edge colliders, and setting them.

#include <cstring>
#include <functional>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/physics2d.h"
#include "physics_fixture.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/scene/scene_build.h"
#include "world/types/engine_types.h"

namespace {

using ComponentTest = PhysicsTest;

// Points are stored three floats apiece and only x and y are kept, so a two-point list gives four
// floats. A null list gives an empty vector.
std::vector<float> Outline(App* app, LinePoints list) {
    int32_t count = 0;
    const float* p = LinePoints_Get(app, list, &count);
    std::vector<float> xy;
    for (int32_t i = 0; p && i < count; i++) xy.insert(xy.end(), {p[3 * i], p[3 * i + 1]});
    return xy;
}

// The defaults of each type, checked on a record however it was made.
struct DefaultsCase {
    // Each check gets the app, for reading point lists, and the untyped record, which it casts to
    // the type's struct.
    int32_t type;
    std::function<void(App*, const void*)> check;
};

// One table serves both the add test and the scene-load test, so both paths must produce the same
// defaults.
const DefaultsCase kDefaults[] = {
    {KST_TYPE_BOX_COLLIDER2D,
     [](App*, const void* r) {
         const BoxCollider2D* b = static_cast<const BoxCollider2D*>(r);
         EXPECT_EQ(b->size[0], 1.0f);
         EXPECT_EQ(b->size[1], 1.0f);
         EXPECT_EQ(b->density, 1.0f);
         EXPECT_EQ(b->auto_tiling, 0);
     }},
    {KST_TYPE_CAPSULE_COLLIDER2D,
     [](App*, const void* r) {
         const CapsuleCollider2D* c = static_cast<const CapsuleCollider2D*>(r);
         EXPECT_EQ(c->size[0], 0.5f);
         EXPECT_EQ(c->size[1], 1.0f);
         EXPECT_EQ(c->direction, 0);
         EXPECT_EQ(c->density, 1.0f);
     }},
    {KST_TYPE_CIRCLE_COLLIDER2D,
     [](App*, const void* r) {
         EXPECT_EQ(static_cast<const CircleCollider2D*>(r)->radius, 0.5f);
         EXPECT_EQ(static_cast<const CircleCollider2D*>(r)->density, 1.0f);
     }},
    {KST_TYPE_POLYGON_COLLIDER2D,
     [](App* app, const void* r) {
         const PolygonCollider2D* p = static_cast<const PolygonCollider2D*>(r);
         EXPECT_EQ(p->density, 1.0f);
         // Five points on a circle of radius 0.5, starting at the top and turning anticlockwise by
         // 72 degrees each (0.5·sin 72° ≈ 0.4755). EXPECT_EQ on vectors compares every float
         // exactly.
         const std::vector<float> pentagon = {0.0f,       0.5f,       -0.4755283f, 0.1545085f, -0.2938926f,
                                              -0.4045085f, 0.2938926f, -0.4045085f, 0.4755283f, 0.1545085f};
         EXPECT_EQ(Outline(app, p->points), pentagon);
     }},
    {KST_TYPE_EDGE_COLLIDER2D,
     [](App* app, const void* r) {
         const EdgeCollider2D* e = static_cast<const EdgeCollider2D*>(r);
         EXPECT_EQ(e->edge_radius, 0.0f);
         // The default edge is one segment along the x axis, from -0.5 to 0.5.
         EXPECT_EQ(Outline(app, e->points), (std::vector<float>{-0.5f, 0.0f, 0.5f, 0.0f}));
     }},
    {KST_TYPE_TILEMAP_COLLIDER2D,
     [](App*, const void* r) {
         const TilemapCollider2D* t = static_cast<const TilemapCollider2D*>(r);
         EXPECT_EQ(t->density, 1.0f);
         EXPECT_EQ(t->extrusion_factor, 0.00001f);
         EXPECT_EQ(t->slot_count, 0);
         EXPECT_EQ(t->slots, nullptr);
     }},
    {KST_TYPE_COMPOSITE_COLLIDER2D,
     [](App*, const void* r) {
         const CompositeCollider2D* c = static_cast<const CompositeCollider2D*>(r);
         EXPECT_EQ(c->geometry_type, COMPOSITE_OUTLINES);
         EXPECT_EQ(c->generation_type, COMPOSITE_SYNCHRONOUS);
         EXPECT_EQ(c->vertex_distance, 0.0005f);
         EXPECT_EQ(c->offset_distance, 0.000025f);
         EXPECT_EQ(c->density, 1.0f);
         EXPECT_EQ(c->path_count, 0);
     }},
    {KST_TYPE_RIGIDBODY2D,
     [](App*, const void* r) {
         const Rigidbody2D* b = static_cast<const Rigidbody2D*>(r);
         EXPECT_EQ(b->body_type, RIGIDBODY2D_DYNAMIC);
         EXPECT_EQ(b->simulated, 1);
         EXPECT_EQ(b->mass, 1.0f);
         EXPECT_EQ(b->angular_damping, 0.05f);
         EXPECT_EQ(b->gravity_scale, 1.0f);
         EXPECT_EQ(b->sleep_mode, 1);
         EXPECT_EQ(b->collision_detection, 0);
         EXPECT_EQ(b->use_auto_mass, 0);
     }},
};

TEST_F(ComponentTest, DefaultsAfterAnAdd) {
    for (const DefaultsCase& c : kDefaults) {
        SCOPED_TRACE(Type_Get(&app, c.type)->name);
        const void* record = Component_Add(&app, MakeEntity(), c.type);
        ASSERT_NE(record, nullptr);
        c.check(&app, record);
    }
}

TEST_F(ComponentTest, DefaultsAfterASceneLoad) {
    // Each component is written with no fields, so the loaded record can only hold values the
    // loader itself fills in.
    std::string text = "KST_SCENE 3\nobject 1 0\nname \"Govde\"\n";
    for (const DefaultsCase& c : kDefaults)
        text += std::string("component ") + Type_Get(&app, c.type)->name + " 1\nend_component\n";
    text += "end\n";
    const std::string path = Write("a.kstscene", text);
    char error[256];
    // A positive return means the load succeeded; otherwise the error buffer's message is printed.
    ASSERT_GT(Scene_Load(&app, path.c_str(), error, sizeof error), 0) << error;
    const Entity e = Entity_AtIndex(&app, 0);
    for (const DefaultsCase& c : kDefaults) {
        SCOPED_TRACE(Type_Get(&app, c.type)->name);
        const void* record = Component_Get(&app, e, c.type);
        ASSERT_NE(record, nullptr);
        c.check(&app, record);
    }
}

// The polygon's points come from point_count and p0 to p2 fields rather than a list. body_type 2
// loads as static, and mass, absent from the file, keeps its default.
TEST_F(ComponentTest, SceneFieldsAndLegacyPointsReachTheRecords) {
    const std::string path = Write("b.kstscene",
                                   "KST_SCENE 3\nobject 1 0\nname \"Zemin\"\n"
                                   "component PolygonCollider2D 1\nfield point_count int 3\nfield p0 float2 0 0\n"
                                   "field p1 float2 2 0\nfield p2 float2 0 2\nfield is_trigger bool 1\nfield one_way bool 1\n"
                                   "end_component\n"
                                   "component EdgeCollider2D 1\nfield edge_radius float 0.25\n"
                                   "end_component\n"
                                   "component Rigidbody2D 1\nfield body_type int 2\nfield center_of_mass float2 1 2\n"
                                   "end_component\nend\n");
    char error[256];
    ASSERT_GT(Scene_Load(&app, path.c_str(), error, sizeof error), 0) << error;
    const Entity e = Entity_AtIndex(&app, 0);
    const PolygonCollider2D* polygon =
        static_cast<const PolygonCollider2D*>(Component_Get(&app, e, KST_TYPE_POLYGON_COLLIDER2D));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(Outline(&app, polygon->points), (std::vector<float>{0, 0, 2, 0, 0, 2}));
    EXPECT_EQ(polygon->is_trigger, 1);
    // The one_way field sets used_by_effector on the collider.
    EXPECT_EQ(polygon->used_by_effector, 1);
    const EdgeCollider2D* edge = static_cast<const EdgeCollider2D*>(Component_Get(&app, e, KST_TYPE_EDGE_COLLIDER2D));
    EXPECT_EQ(edge->edge_radius, 0.25f);
    // The same field also adds a platform effector component to the object.
    EXPECT_TRUE(Component_Has(&app, e, KST_TYPE_PLATFORM_EFFECTOR2D));
    const Rigidbody2D* body = static_cast<const Rigidbody2D*>(Component_Get(&app, e, KST_TYPE_RIGIDBODY2D));
    EXPECT_EQ(body->body_type, RIGIDBODY2D_STATIC);
    EXPECT_EQ(body->center_of_mass[1], 2.0f);
    EXPECT_EQ(body->mass, 1.0f);
}

TEST_F(ComponentTest, PointListsAreReleasedExactlyOnce) {
    for (int32_t type : {KST_TYPE_POLYGON_COLLIDER2D, KST_TYPE_EDGE_COLLIDER2D}) {
        SCOPED_TRACE(type);
        const Entity e = MakeEntity();
        void* record = Component_Add(&app, e, type);
        // Both records start with their point list handle, so one cast serves both types.
        LinePoints* points = static_cast<LinePoints*>(record);  // the first member of both records
        const LinePoints list = *points;
        ASSERT_NE(list, 0);
        const int32_t free_before = LinePoints_Store(&app)->free_count;
        Component_Remove(&app, e, type);
        // Removing the component releases the list: its handle then reads revision 0, and the
        // store's free count grows by one.
        EXPECT_EQ(LinePoints_Revision(&app, list), 0u);
        EXPECT_EQ(LinePoints_Store(&app)->free_count, free_before + 1);

        // A record whose list is already gone releases nothing.
        record = Component_Add(&app, e, type);
        points = static_cast<LinePoints*>(record);
        // Freeing the list by hand and zeroing the handle leaves removal nothing to release, so
        // the free count must stay as it was.
        LinePoints_Free(&app, *points);
        *points = 0;
        const int32_t free_after = LinePoints_Store(&app)->free_count;
        Component_Remove(&app, e, type);
        EXPECT_EQ(LinePoints_Store(&app)->free_count, free_after);
    }
}

// Box colliders may repeat on an entity, but a second Rigidbody2D add returns the existing record,
// whose mass of 7 is kept.
TEST_F(ComponentTest, SeveralCollidersOneBody) {
    const Entity e = MakeEntity();
    void* first = Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D);
    void* second = Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D);
    EXPECT_NE(first, second);
    EXPECT_EQ(Component_CountOn(&app, e, KST_TYPE_BOX_COLLIDER2D), 2);
    void* body = Component_Add(&app, e, KST_TYPE_RIGIDBODY2D);
    static_cast<Rigidbody2D*>(body)->mass = 7;
    EXPECT_EQ(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D), body);
    EXPECT_EQ(static_cast<Rigidbody2D*>(body)->mass, 7.0f);
}

TEST_F(ComponentTest, SettingAndGettingOutlinePoints) {
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_POLYGON_COLLIDER2D));
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_EDGE_COLLIDER2D));
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint64_t before = LinePoints_Revision(&app, polygon->points);
    // A successful set raises the list's revision above its value before the set.
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, square, 4), 1);
    EXPECT_GT(LinePoints_Revision(&app, polygon->points), before);
    float out[8] = {};
    EXPECT_EQ(PolygonCollider2D_GetPoints(&app, polygon, nullptr, 0), 4);  // counts without copying
    // The return is the full count even when only two points fit in the buffer.
    EXPECT_EQ(PolygonCollider2D_GetPoints(&app, polygon, out, 2), 4);
    EXPECT_EQ(out[2], 1.0f);
    // Two points fill out[0] to out[3], so out[4] keeps its initial zero.
    EXPECT_EQ(out[4], 0.0f);  // only two points copied

    // A negative count, a null array or a null collider each fail with 0 and leave the four points
    // in place.
    EXPECT_EQ(PolygonCollider2D_SetPoints(&app, polygon, square, -1), 0);
    EXPECT_EQ(PolygonCollider2D_SetPoints(&app, polygon, nullptr, 2), 0);
    EXPECT_EQ(PolygonCollider2D_SetPoints(&app, nullptr, square, 4), 0);
    EXPECT_EQ(PolygonCollider2D_GetPoints(&app, polygon, nullptr, 0), 4);

    // An empty set succeeds and keeps a list handle, which then holds no points.
    EXPECT_EQ(EdgeCollider2D_SetPoints(&app, edge, nullptr, 0), 1);  // empties the list
    EXPECT_NE(edge->points, 0);
    EXPECT_EQ(EdgeCollider2D_GetPoints(&app, edge, out, 4), 0);

    // A released list is replaced by a new one, set after its creation.
    LinePoints_Free(&app, edge->points);
    edge->points = 0;
    // With the handle zeroed, setting points creates a fresh list and stores its handle in the
    // record.
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, square, 3), 1);
    ASSERT_NE(edge->points, 0);
    EXPECT_EQ(EdgeCollider2D_GetPoints(&app, edge, out, 4), 3);
    // out[5] is the y of the square's third point, (1, 1).
    EXPECT_EQ(out[5], 1.0f);
}

}  // namespace
