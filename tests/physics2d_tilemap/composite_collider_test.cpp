// The composite collider: sources merged into outline paths and convex
// pieces, rebuilt when the sources change or on request.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry_fixture.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/driver/stages.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Each test builds one body with a composite collider. `body` holds the entity the helpers below
// read from, so MakeBody, or the test itself, must set it before Composite() or PathArea is
// called.
class CompositeColliderTest : public GeometryTest {
protected:
    Entity body = 0;
    CompositeCollider2D* Composite() {
        // The component is looked up on every call rather than kept, matching the tests' habit of
        // fetching components again after ticks.
        return static_cast<CompositeCollider2D*>(Component_Get(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D));
    }
    // A static body with a composite and two child boxes marked for it.
    Entity MakeBody(int32_t geometry_type, float gap = -0.5f) {
        // A static body at (3, 1); the boxes are added as its children, so their positions are
        // given relative to it.
        body = MakeEntity(3.0f, 1.0f);
        AddBody(body, RIGIDBODY2D_STATIC);
        CompositeCollider2D* c =
            static_cast<CompositeCollider2D*>(Component_Add(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D));
        // Set before the first tick, so the first build already uses this geometry type.
        c->geometry_type = geometry_type;
        // The first box sits at the body's origin. With the default gap of -0.5 the second sits at
        // (0.5, 0.5), so two unit boxes overlap by 0.5 x 0.5. With a gap of 0.15 it starts at x
        // 1.15 and leaves a 0.15 hole.
        AddBox(0.0f, 0.0f);
        // The second box is returned so tests can move it.
        return AddBox(1.0f + gap, 0.5f);
    }
    Entity AddBox(float x, float y) {
        // Parenting matters: a box marked for the composite with no body above it stays its own
        // static shape, as WithoutABodyOneWarningAndNoPath shows.
        const Entity child = MakeEntity(x, y, body);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, child, KST_TYPE_BOX_COLLIDER2D));
        box->used_by_composite = 1;
        return child;
    }
    double PathArea(int32_t path) {
        // Two-call pattern. A null buffer with capacity 0 returns the point count, and the vector
        // holds two floats per point.
        std::vector<float> points(size_t(CompositeCollider2D_GetPath(&app, body, path, nullptr, 0)) * 2);
        CompositeCollider2D_GetPath(&app, body, path, points.data(), int32_t(points.size() / 2));
        double a = 0.0;
        const size_t n = points.size() / 2;
        // Shoelace sum over the closed outline, with point n-1 wrapping to point 0.
        // Counter-clockwise paths give a positive area, e.g. (0,0),(1,0),(1,1),(0,1) gives 1.
        for (size_t i = 0; i < n; i++)
            a += double(points[2 * i]) * points[2 * ((i + 1) % n) + 1] - double(points[2 * ((i + 1) % n)]) * points[2 * i + 1];
        return a / 2.0;
    }
};

TEST_F(CompositeColliderTest, OverlappingChildBoxesMakeOnePath) {
    // Both geometry types must produce the same merged outline; they differ only in the shapes
    // handed to the world.
    for (int32_t type : {COMPOSITE_POLYGONS, COMPOSITE_OUTLINES}) {
        SCOPED_TRACE(type);
        MakeBody(type);
        Physics2D_Tick(&app);
        const CompositeCollider2D* c = Composite();
        ASSERT_EQ(CompositeCollider2D_PathCount(&app, body), 1);
        // The union of two squares offset diagonally has 8 corners.
        EXPECT_EQ(CompositeCollider2D_PointCount(&app, body), 8);
        EXPECT_NEAR(PathArea(0), 2.0 - 0.25, 1e-3);  // two unit boxes overlapping by 0.5 x 0.5
        Physics2DState* w = Phys(&app);
        // Polygons split the outline into convex pieces whose areas sum to the merged 1.75.
        // Outlines keep the edges and report 8 shapes, one per edge of the 8-point path.
        if (type == COMPOSITE_POLYGONS) {
            ASSERT_GT(c->shape_count, 0u);
            EXPECT_EQ(c->outlines_ready, 0);
            double area = 0.0;
            for (uint32_t i = 0; i < c->shape_count; i++) area += SignedArea(c->pieces[i]);
            EXPECT_NEAR(area, 1.75, 1e-3);
        } else {
            EXPECT_EQ(c->outlines_ready, 1);
            EXPECT_EQ(c->shape_count, 8u);
        }
        // The composite's shapes replace the boxes' own.
        EXPECT_EQ(w->static_count, int32_t(c->shape_count));
        // Every static shape is tagged as the composite's; the two boxes contribute none of their
        // own.
        for (int32_t i = 0; i < w->static_count; i++)
            EXPECT_EQ(w->static_shapes[i].collider_kind, uint32_t(COLLIDER_COMPOSITE));
        // The shape kind follows the geometry type: polygon pieces for polygons, capsules for
        // outlines.
        EXPECT_EQ(w->static_shapes[0].kind, type == COMPOSITE_POLYGONS ? SHAPE_POLYGON : SHAPE_CAPSULE);
        // World space: the body sits at (3, 1).
        EXPECT_GE(w->static_shapes[0].placed->bounds[0], 2.4f);
        // Destroying the body and ticking empties the world before the next geometry type builds a
        // fresh body.
        Entity_Destroy(&app, body);
        Physics2D_Tick(&app);
    }
}

// geometry_version increases by one per rebuild. The test walks synchronous, manual and back to
// synchronous.
TEST_F(CompositeColliderTest, MovingASourceRebuildsBySettings) {
    const Entity moved = MakeBody(COMPOSITE_POLYGONS);
    Physics2D_Tick(&app);
    // A tick with unchanged sources must not rebuild, so the version stays.
    const uint32_t version = Composite()->geometry_version;
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version);  // unchanged sources: kept

    // Moving the second box right by 0.25 puts it at x 0.75, shrinking the overlap to 0.25 x 0.5,
    // so the area is 2 - 0.125.
    static_cast<Transform*>(Component_Get(&app, moved, KST_TYPE_TRANSFORM))->position[0] += 0.25f;
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version + 1);
    EXPECT_NEAR(PathArea(0), 2.0 - 0.25 * 0.5, 1e-3);

    Composite()->generation_type = COMPOSITE_MANUAL;  // not hashed: no rebuild
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version + 1);
    // Moving the box back under manual generation changes nothing until a rebuild is requested.
    static_cast<Transform*>(Component_Get(&app, moved, KST_TYPE_TRANSFORM))->position[0] -= 0.25f;
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version + 1);
    // An explicit request rebuilds once, returns non-null and restores the 1.75 area.
    ASSERT_NE(CompositeCollider2D_GenerateGeometry(&app, body), nullptr);
    EXPECT_EQ(Composite()->geometry_version, version + 2);
    EXPECT_NEAR(PathArea(0), 1.75, 1e-3);

    Composite()->vertex_distance = 0.001f;  // hashed, but manual waits for a request
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version + 2);
    // Switching back to synchronous rebuilds because the hashed vertex_distance changed since the
    // last build, not because of the switch itself.
    Composite()->generation_type = COMPOSITE_SYNCHRONOUS;
    Physics2D_Tick(&app);
    EXPECT_EQ(Composite()->geometry_version, version + 3);
    // An entity without a composite yields null.
    EXPECT_EQ(CompositeCollider2D_GenerateGeometry(&app, MakeEntity()), nullptr);
}

// With no Rigidbody2D on the composite's entity, three ticks must log the warning only once and
// build no geometry.
TEST_F(CompositeColliderTest, WithoutABodyOneWarningAndNoPath) {
    body = MakeEntity();
    Component_Add(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D);
    AddBox(0, 0);
    for (int tick = 0; tick < 3; tick++) Physics2D_Tick(&app);
    const std::vector<std::string> log = TakeLog();
    // Matched as a substring; the entity number follows this prefix.
    EXPECT_EQ(CountLines(log, "CompositeCollider2D: objede Rigidbody2D yok, birlesik sekil bos (entity "), 1);
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, body), 0);
    EXPECT_EQ(CompositeCollider2D_ShapeCount(&app, body), 0u);
    // Without a body the box is no source: it stays a static shape of its own.
    EXPECT_EQ(Phys(&app)->static_count, 1);
    EXPECT_EQ(Phys(&app)->static_shapes[0].collider_kind, uint32_t(COLLIDER_BOX));
}

TEST_F(CompositeColliderTest, DisablingEmptiesTheGeometryAndRebuildsTheLists) {
    MakeBody(COMPOSITE_POLYGONS);
    Physics2D_Tick(&app);
    Physics2DState* w = Phys(&app);
    const int32_t shapes = w->static_count;
    ASSERT_GT(shapes, 0);
    const uint32_t version = Composite()->geometry_version;
    Component_SetEnabled(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D, 0);
    // The sync stage is called directly, without a full tick, to observe the state right after
    // disabling: geometry emptied, version bumped and lists_built cleared, so the next tick
    // rebuilds the static lists.
    CompositeCollidersSync(w, &app);
    EXPECT_EQ(Composite()->shape_count, 0u);
    EXPECT_EQ(Composite()->path_count, 0);
    EXPECT_EQ(Composite()->geometry_version, version + 1);
    EXPECT_EQ(w->lists_built, 0);
    Physics2D_Tick(&app);
    EXPECT_EQ(w->static_count, 2);  // the boxes are their own shapes again
    Component_SetEnabled(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D, 1);
    Physics2D_Tick(&app);
    // Re-enabling restores the same shape count as the first build.
    EXPECT_EQ(w->static_count, shapes);
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, body), 1);
}

TEST_F(CompositeColliderTest, OffsetDistanceMergesNearbyBoxes) {
    MakeBody(COMPOSITE_OUTLINES, 0.15f);
    Physics2D_Tick(&app);
    // The 0.15 hole keeps two separate outlines until offset_distance is set.
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, body), 2);
    Composite()->offset_distance = 0.1f;
    Physics2D_Tick(&app);
    EXPECT_EQ(CompositeCollider2D_PathCount(&app, body), 1);
}

TEST_F(CompositeColliderTest, GetPathCopiesWhatFitsAndAddsTheOffset) {
    MakeBody(COMPOSITE_OUTLINES);
    // The offset must appear in every point that GetPath copies.
    Composite()->offset[0] = 10.0f;
    Physics2D_Tick(&app);
    float points[3][2] = {};
    std::vector<float> all(16);
    // The return value is the path's full point count; capacity 8 copies them all.
    ASSERT_EQ(CompositeCollider2D_GetPath(&app, body, 0, all.data(), 8), 8);
    // Capacity 3 copies only the first three points but still returns 8; those three must equal
    // the leading points of the full copy.
    EXPECT_EQ(CompositeCollider2D_GetPath(&app, body, 0, &points[0][0], 3), 8);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(points[k][0], all[2 * k]);
        EXPECT_EQ(points[k][1], all[2 * k + 1]);
        EXPECT_GT(points[k][0], 9.0f);
    }
    // An index below 0, an index past the single path, an entity without a composite and a null
    // app each return 0.
    EXPECT_EQ(CompositeCollider2D_GetPath(&app, body, -1, &points[0][0], 3), 0);
    EXPECT_EQ(CompositeCollider2D_GetPath(&app, body, 1, &points[0][0], 3), 0);
    EXPECT_EQ(CompositeCollider2D_GetPath(&app, MakeEntity(), 0, &points[0][0], 3), 0);
    EXPECT_EQ(CompositeCollider2D_GetPath(nullptr, body, 0, &points[0][0], 3), 0);
}

TEST_F(CompositeColliderTest, ADynamicCompositeFallsAndRestsOnAFloor) {
    const Entity floor = MakeEntity(0.0f, -0.5f);
    // A floor box 20 wide at y -0.5; its top edge lies at 0.
    static_cast<BoxCollider2D*>(Component_Add(&app, floor, KST_TYPE_BOX_COLLIDER2D))->size[0] = 20.0f;
    MakeBody(COMPOSITE_POLYGONS);
    Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Get(&app, body, KST_TYPE_RIGIDBODY2D));
    // Made dynamic after creation; with auto mass, density 1 gives the mass from the merged area.
    r->body_type = RIGIDBODY2D_DYNAMIC;
    r->use_auto_mass = 1;
    for (int tick = 0; tick < 180; tick++) Physics2D_Tick(&app);
    // Fetched again after the ticks rather than reusing the earlier pointer.
    r = static_cast<Rigidbody2D*>(Component_Get(&app, body, KST_TYPE_RIGIDBODY2D));
    EXPECT_NEAR(r->mass, 1.75f, 1e-3f);  // density 1 over the merged area
    EXPECT_NEAR(r->velocity[1], 0.0f, 1e-2f);
    // The lower box's bottom (0.5 below the body) rests on the floor's top at 0.
    EXPECT_NEAR(r->position[1], 0.5f, 0.02f);
    // Once the body is dynamic, the composite's shapes are counted as rigid shapes.
    EXPECT_EQ(Phys(&app)->rigid_shape_count, int32_t(Composite()->shape_count));
}

TEST_F(CompositeColliderTest, TilemapSourcesMergeIntoOneOutline) {
    const Entity map = MakeTilemap();
    const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
    // A row of 20 cells at y 0 plus a column of 4 above x 0 forms an L: 20 + 4 = 24 unit cells and
    // 6 corners.
    for (int32_t x = 0; x < 20; x++) SetTile(map, x, 0, tile);
    for (int32_t y = 1; y < 5; y++) SetTile(map, 0, y, tile);
    // The tilemap's grid entity carries the body and the composite.
    body = Transform_GetParent(&app, map);
    AddBody(body, RIGIDBODY2D_STATIC);
    static_cast<CompositeCollider2D*>(Component_Add(&app, body, KST_TYPE_COMPOSITE_COLLIDER2D))->geometry_type =
        COMPOSITE_POLYGONS;
    // The tilemap collider becomes a source of the composite on its parent.
    static_cast<TilemapCollider2D*>(Component_Get(&app, map, KST_TYPE_TILEMAP_COLLIDER2D))->used_by_composite = 1;
    Physics2D_Tick(&app);
    ASSERT_EQ(CompositeCollider2D_PathCount(&app, body), 1);
    EXPECT_EQ(CompositeCollider2D_PointCount(&app, body), 6);  // an L
    EXPECT_NEAR(PathArea(0), 24.0, 0.01);
    EXPECT_EQ(Phys(&app)->static_count, int32_t(Composite()->shape_count));
}

}  // namespace
