// Physics queries: the indexes and filters, rays, shape casts, overlaps,
// contacts and distances, and the shape snapshots, on small scenes.
#include <cmath>
#include <vector>

#include "contact_scene.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/queries/queries.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/snapshots/shape_snapshot.h"
#include "physics_fixture.h"

namespace {

// Fixture helpers that run one physics pass, mark a box collider as a trigger, and gather a box
// overlap into a vector; the tests build a scene first, then call Step before querying.
class QueryTest : public PhysicsTest {
protected:
    // One Physics2D_Tick followed by Physics2D_Frame with 0.0f; queries answer only after such a
    // pass, so each test steps after building its scene and again after Physics2D_ClearWorld.
    void Step() {
        Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
    }
    // The component is cast to BoxCollider2D, so this suits only entities that carry a box
    // collider, such as those made by SceneBox.
    void SetTrigger(Entity e) {
        static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    }
    // The query returns the full match count, which can exceed the 16 slots, so std::min keeps the
    // vector from reading past what was written.
    std::vector<Entity> Overlap(const float center[2], const float size[2]) {
        Entity out[16];
        const int32_t n = Physics2D_OverlapBox(&app, center, size, 0.0f, ~0u, out, 16);
        return std::vector<Entity>(out, out + std::min(n, 16));
    }
};

// Unit directions shared by the rays and casts below, so a distance along them equals the distance
// in x or y.
const float RIGHT[2] = {1.0f, 0.0f};
const float DOWN[2] = {0.0f, -1.0f};

// A dynamic body at the origin holds two static-shape child boxes at x = -1 and x = 1; the body's
// run counts both shapes while each child's run counts one.
TEST_F(QueryTest, BodyWithChildCollidersIsIndexedUnderBodyAndChildren) {
    const Entity body = SceneEntity(&app, 0, 0, 0, RIGIDBODY2D_DYNAMIC);
    Entity children[2];
    for (int k = 0; k < 2; k++) {
        children[k] = SceneBox(&app, k ? 1.0f : -1.0f, 0, 1, 1, STATIC_SHAPE);
        Transform_SetParent(&app, children[k], body);
    }
    Step();
    Physics2DState* w = Phys(&app);
    // The shape index must be ready before EntityShapeRun reads the per-entity runs; the return
    // value is the run length checked below.
    IndexReady(w, &app, INDEX_SHAPES);
    int32_t first;
    EXPECT_EQ(EntityShapeRun(w, body, &first), 2);
    for (Entity child : children) EXPECT_EQ(EntityShapeRun(w, child, &first), 1);
    const float c[2] = {0, 0}, r = 3;
    Entity out[4];
    // A radius-3 circle at the origin covers both 1x1 children, which span x -1.5 to 1.5, and
    // reports the two child entities that own the shapes.
    ASSERT_EQ(Physics2D_OverlapCircle(&app, c, r, ~0u, out, 4), 2) << "the children's entities, not the body";
    // a collider overlap of the body never lists its own children
    EXPECT_EQ(Physics2D_OverlapCollider(&app, body, nullptr, out, 4), 0);
}

// Queries return 0 before the first pass and again after Physics2D_ClearWorld, across every query
// kind, until another Step rebuilds the world.
TEST_F(QueryTest, EveryQueryRefusesAfterClearUntilAPassRuns) {
    const Entity box = SceneBox(&app, 3, 0, 1, 1, STATIC_SHAPE);
    const float origin[2] = {0, 0};
    RaycastHit2D hit;
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, INFINITY, ~0u, &hit), 0) << "no pass yet";
    Step();
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, INFINITY, ~0u, &hit), 1);
    Physics2D_ClearWorld(&app);
    const float p[2] = {3, 0}, size[2] = {1, 1};
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, INFINITY, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_OverlapPoint(&app, p, ~0u, nullptr, 0), 0);
    EXPECT_EQ(Physics2D_BoxCast(&app, origin, size, 0, RIGHT, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_GetContacts(&app, box, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Physics2D_ClosestPoint(&app, box, origin, nullptr), 0);
    // d.distance starts at 7 so the test can see that a refused Distance still resets its output
    // to 0.
    ColliderDistance2D d;
    d.distance = 7;
    EXPECT_EQ(Physics2D_Distance(&app, box, box, &d), 0);
    EXPECT_EQ(d.distance, 0.0f) << "cleared";
    Step();
    EXPECT_EQ(Physics2D_OverlapPoint(&app, p, ~0u, nullptr, 0), 1);
}

// Five boxes sit at x = 0, 2, 4, 6 and 8; a 20x4 box centred at x 4 spans x -6 to 14 and covers
// all of them.
TEST_F(QueryTest, EntityListsAreSortedDistinctAndCountBeyondCapacity) {
    std::vector<Entity> boxes;
    for (int k = 0; k < 5; k++) boxes.push_back(SceneBox(&app, float(k) * 2, 0, 1, 1, STATIC_SHAPE));
    Step();
    const float c[2] = {4, 0}, size[2] = {20, 4};
    Entity out[3] = {0, 0, 0};
    // Only three slots are given, yet the return is 5: the count covers every match, and the slots
    // take the first three in CompareEntity order.
    ASSERT_EQ(Physics2D_OverlapBox(&app, c, size, 0, ~0u, out, 3), 5);
    std::vector<Entity> sorted = boxes;
    // Entities are ordered by CompareEntity, the same key the query uses for its output order.
    std::sort(sorted.begin(), sorted.end(), [](Entity a, Entity b) { return CompareEntity(a, b) < 0; });
    for (int k = 0; k < 3; k++) EXPECT_EQ(out[k], sorted[size_t(k)]);
    // A null buffer with capacity 0 still returns the full count, so callers can size a buffer
    // first.
    EXPECT_EQ(Physics2D_OverlapBox(&app, c, size, 0, ~0u, nullptr, 0), 5);
}

// NoFilter turns every test off except triggers, with the widest depth and angle limits; the angle
// range 300 to 420 then wraps past 360 to cover 300..360 and 0..60 degrees.
TEST_F(QueryTest, FilterDefaultsAndNormalAngleWrap) {
    ContactFilter2D f;
    ContactFilter2D_NoFilter(&f);
    EXPECT_EQ(f.use_triggers, 1);
    EXPECT_EQ(f.use_layer_mask + f.use_depth + f.use_outside_depth + f.use_normal_angle + f.use_outside_normal_angle, 0);
    EXPECT_EQ(f.layer_mask, 0xFFFFFFFFu);
    EXPECT_EQ(f.min_depth, -INFINITY);
    EXPECT_EQ(f.max_depth, INFINITY);
    EXPECT_EQ(f.max_normal_angle, 360.0f);
    f.use_normal_angle = 1;
    f.min_normal_angle = 300;
    f.max_normal_angle = 420;
    // 0.5235988 radians is 30 degrees, inside the wrapped range, while up is 90 degrees and
    // outside it; use_outside_normal_angle flips the result so 90 passes.
    const float thirty[2] = {cosf(0.5235988f), sinf(0.5235988f)}, up[2] = {0, 1};
    EXPECT_EQ(FilterNormalAngle(&f, thirty), 1);
    EXPECT_EQ(FilterNormalAngle(&f, up), 0);
    f.use_outside_normal_angle = 1;
    EXPECT_EQ(FilterNormalAngle(&f, up), 1);
}

// With no shapes, WorldBounds returns 0 and zeroes the four floats it was given, here preset to 1
// so the reset is visible.
TEST_F(QueryTest, EmptyWorldHasNoBounds) {
    Step();
    float box[4] = {1, 1, 1, 1};
    EXPECT_EQ(WorldBounds(Phys(&app), box), 0);
    EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 0.0f);
}

// ---- rays

TEST_F(QueryTest, RayStartingInsideABox) {
    // The 2x2 box spans -1 to 1 on both axes, so the origin (0.25, 0.5) lies inside it; by default
    // a ray starting inside reports distance 0, fraction 0, the origin as point and a normal
    // facing back along the ray.
    const Entity inner = SceneBox(&app, 0, 0, 2, 2, STATIC_SHAPE);
    const Entity beyond = SceneBox(&app, 5, 0, 1, 1, STATIC_SHAPE);
    Step();
    const float origin[2] = {0.25f, 0.5f};
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, inner);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.point[0], origin[0]);
    EXPECT_EQ(hit.normal[0], -1.0f);
    // With starts-in-colliders off, the inner box is skipped; the box at x 5 has its left face at
    // 4.5, so distance is 4.5 - 0.25 = 4.25 and fraction 4.25 / 10 = 0.425.
    Physics2D_SetQueriesStartInColliders(&app, 0);
    EXPECT_EQ(Physics2D_Linecast(&app, origin, origin, ~0u, &hit), 0);
    ASSERT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, beyond);
    EXPECT_NEAR(hit.distance, 4.25f, 1e-4f);
    EXPECT_NEAR(hit.fraction, 0.425f, 1e-5f);
    EXPECT_NEAR(hit.normal[0], -1.0f, 1e-6f);
    Physics2D_SetQueriesStartInColliders(&app, 1);
    // From (-3, 0), a zero distance or a zero-length linecast touches nothing, while a zero-length
    // linecast at the inner box's centre hits once starts-in-colliders is back on.
    const float outside[2] = {-3, 0}, end[2] = {-3, 0}, inside_end[2] = {0, 0};
    EXPECT_EQ(Physics2D_Raycast(&app, outside, RIGHT, 0, ~0u, &hit), 0) << "distance 0 outside every shape";
    EXPECT_EQ(Physics2D_Linecast(&app, outside, end, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Linecast(&app, inside_end, inside_end, ~0u, &hit), 1);
    // The inner box's top edge is at y = 1; a ray 0.001 above runs parallel and misses, one 0.001
    // below reaches the left face at x -1, 2 units away and within the limit of 4.
    const float along_top[2] = {-3, 1.001f}, below_top[2] = {-3, 0.999f};
    EXPECT_EQ(Physics2D_Raycast(&app, along_top, RIGHT, 4, ~0u, &hit), 0) << "parallel to an edge, outside";
    EXPECT_EQ(Physics2D_Raycast(&app, below_top, RIGHT, 4, ~0u, &hit), 1);
    const float left[2] = {-1, 0};
    EXPECT_EQ(Physics2D_Raycast(&app, outside, left, INFINITY, ~0u, &hit), 0) << "pointing away from the world";
}

// The first entity holds a box at x 2 and a circle offset to x 8, the body's box is at x 6, the
// twins sit off the ray at y ±1, and the far box is at x 14; the ray along y 0 meets three
// entities.
TEST_F(QueryTest, RaycastAllKeepsEachEntityOnceAtItsNearestAndOrdersTiesByKey) {
    const Entity pair = SceneBox(&app, 2, 0, 1, 1, STATIC_SHAPE);
    // a second shape of the same entity further along: a child of a body
    const Entity body = SceneEntity(&app, 6, 0, 0, RIGIDBODY2D_KINEMATIC);
    // Component_Add then Component_Get set both box sizes to 1, giving the kinematic body its own
    // 1x1 box.
    static_cast<BoxCollider2D*>(Component_Add(&app, body, KST_TYPE_BOX_COLLIDER2D))->size[0] = 1;
    static_cast<BoxCollider2D*>(Component_Get(&app, body, KST_TYPE_BOX_COLLIDER2D))->size[1] = 1;
    CircleCollider2D* second = static_cast<CircleCollider2D*>(Component_Add(&app, pair, KST_TYPE_CIRCLE_COLLIDER2D));
    second->radius = 0.5f;
    second->offset[0] = 6;  // at x = 8
    const Entity twin_a = SceneBox(&app, 10, 1, 1, 1, STATIC_SHAPE);
    const Entity twin_b = SceneBox(&app, 10, -1, 1, 1, STATIC_SHAPE);
    const Entity far = SceneBox(&app, 14, 0, 1, 1, STATIC_SHAPE);
    Step();
    const float origin[2] = {0, 0};
    RaycastHit2D hits[8];
    const float down_origin[2] = {10, 5};
    // The first entity is hit at its box face, 1.5 away, and its circle's later hit at 7.5 is
    // dropped; an infinite max distance gives fraction 0.
    ASSERT_EQ(Physics2D_RaycastAll(&app, origin, RIGHT, INFINITY, ~0u, hits, 8), 3);
    EXPECT_EQ(hits[0].entity, pair);
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
    EXPECT_EQ(hits[0].fraction, 0.0f) << "infinite distance";
    EXPECT_EQ(hits[1].entity, body);
    EXPECT_EQ(hits[2].entity, far);
    // two entities stacked under a downward ray: the nearer first
    ASSERT_EQ(Physics2D_RaycastAll(&app, down_origin, DOWN, INFINITY, ~0u, hits, 2), 2);
    EXPECT_EQ(hits[0].entity, twin_a);
    EXPECT_EQ(hits[1].entity, twin_b);
}

TEST_F(QueryTest, EqualDistancesGoToTheSmallerKey) {
    // The boxes span y 0 to 1 and -1 to 0, so a ray along y 0 meets both left faces at x 2.5, at
    // the same distance of 2.5; the tie goes to the smaller CompareEntity key in Raycast,
    // RaycastAll and BoxCast alike.
    const Entity a = SceneBox(&app, 3, 0.5f, 1, 1, STATIC_SHAPE);
    const Entity b = SceneBox(&app, 3, -0.5f, 1, 1, STATIC_SHAPE);
    Step();
    const Entity smaller = CompareEntity(a, b) < 0 ? a : b;
    const float origin[2] = {0, 0};
    RaycastHit2D hit, hits[4];
    ASSERT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, smaller);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-5f);
    ASSERT_EQ(Physics2D_RaycastAll(&app, origin, RIGHT, 10, ~0u, hits, 4), 2);
    EXPECT_EQ(hits[0].entity, smaller);
    const float size[2] = {0.5f, 0.5f};
    ASSERT_EQ(Physics2D_BoxCast(&app, origin, size, 0, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, smaller);
}

// Boxes sit at x 2, 5, 8, 11 and 14; two slots receive the nearest two, while the count is 5.
TEST_F(QueryTest, RaycastAllWritesTheNearestUpToMaxAndCountsAll) {
    std::vector<Entity> boxes;
    for (int k = 0; k < 5; k++) boxes.push_back(SceneBox(&app, 2.0f + 3.0f * float(k), 0, 1, 1, STATIC_SHAPE));
    Step();
    const float origin[2] = {0, 0};
    RaycastHit2D hits[2];
    ASSERT_EQ(Physics2D_RaycastAll(&app, origin, RIGHT, 100, ~0u, hits, 2), 5);
    EXPECT_EQ(hits[0].entity, boxes[0]);
    EXPECT_EQ(hits[1].entity, boxes[1]);
    // The second box's left face is at x 4.5, so its fraction is 4.5 / 100 = 0.045.
    EXPECT_NEAR(hits[1].fraction, 0.045f, 1e-5f);
    EXPECT_EQ(Physics2D_RaycastAll(&app, origin, RIGHT, 100, ~0u, nullptr, 0), 5);
    // A layer mask of 0 matches no collider, whatever the geometry.
    EXPECT_EQ(Physics2D_RaycastAll(&app, origin, RIGHT, 100, 0u, hits, 2), 0) << "layer mask";
}

// A capsule of size 1x4 has radius 0.5 and a straight middle from y -1.5 to 1.5, which is where
// the ray at y 1 strikes the flat side at x -0.5, 4.5 from x -5.
TEST_F(QueryTest, RayGrazingACapsuleSideHitsWithTheSideNormal) {
    const Entity e = SceneEntity(&app, 0, 0, 0, STATIC_SHAPE);
    CapsuleCollider2D* c = static_cast<CapsuleCollider2D*>(Component_Add(&app, e, KST_TYPE_CAPSULE_COLLIDER2D));
    c->size[0] = 1;
    c->size[1] = 4;  // vertical, radius 0.5, segment from y -1.5 to 1.5
    Step();
    const float origin[2] = {-5, 1.0f};
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal[0], -1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal[1], 0.0f, 1e-5f);
    // At y 1.9 the ray passes above the straight part and meets the rounded end, whose normal
    // tilts upward; above y 2, the capsule's top, it misses.
    const float cap[2] = {-5, 1.9f};
    ASSERT_EQ(Physics2D_Raycast(&app, cap, RIGHT, 10, ~0u, &hit), 1) << "the rounded end";
    EXPECT_GT(hit.normal[1], 0.1f);
    const float above[2] = {-5, 2.01f};
    EXPECT_EQ(Physics2D_Raycast(&app, above, RIGHT, 10, ~0u, &hit), 0);
}

// A trigger box is hit by rays and point overlaps by default; after
// Physics2D_SetQueriesHitTriggers(&app, 0) both miss it.
TEST_F(QueryTest, TriggerCollidersAreHitOnlyWhileQueriesHitTriggers) {
    const Entity sensor = SceneBox(&app, 3, 0, 1, 1, STATIC_SHAPE);
    SetTrigger(sensor);
    Step();
    const float origin[2] = {0, 0}, p[2] = {3, 0};
    RaycastHit2D hit;
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(Physics2D_OverlapPoint(&app, p, ~0u, nullptr, 0), 1);
    Physics2D_SetQueriesHitTriggers(&app, 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_OverlapPoint(&app, p, ~0u, nullptr, 0), 0);
    float box[4];
    EXPECT_EQ(WorldBounds(Phys(&app), box), 0) << "triggers no longer widen the world";
}

// Queries refuse a NaN origin, a NaN, infinite or zero direction, a NaN or negative distance, a
// NaN radius and an infinite angle by returning 0.
TEST_F(QueryTest, NonFiniteAndHugeArgumentsAreRefusedOrBounded) {
    SceneBox(&app, 3, 0, 1, 1, STATIC_SHAPE);
    SceneBox(&app, 1e6f, 0, 1, 1, STATIC_SHAPE);
    Step();
    const float nan2[2] = {NAN, 0}, inf2[2] = {INFINITY, 0}, origin[2] = {0, 0}, zero[2] = {0, 0};
    RaycastHit2D hit;
    EXPECT_EQ(Physics2D_Raycast(&app, nan2, RIGHT, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, nan2, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, inf2, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, zero, 10, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, NAN, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_Raycast(&app, origin, RIGHT, -1, ~0u, &hit), 0);
    EXPECT_EQ(Physics2D_CircleCast(&app, origin, NAN, RIGHT, 10, ~0u, &hit), 0);
    const float size[2] = {1, 1};
    EXPECT_EQ(Physics2D_BoxCast(&app, origin, size, INFINITY, RIGHT, 10, ~0u, &hit), 0);
    // a walk across a huge world ends, and finds the far box
    const float behind[2] = {2e6f, 0}, left[2] = {-1, 0};
    RaycastHit2D hits[4];
    EXPECT_EQ(Physics2D_RaycastAll(&app, behind, left, INFINITY, ~0u, hits, 4), 2);
    // A 2e9 by 2e9 box centred at the origin spans ±1e9 and so holds both boxes.
    const float huge[2] = {2e9f, 2e9f};
    EXPECT_EQ(Physics2D_OverlapBox(&app, origin, huge, 0, ~0u, nullptr, 0), 2);
}

// ---- shape casts

TEST_F(QueryTest, CircleCastHitsAndStartsInside) {
    // A radius-0.5 circle moving right meets the wall's left face at 4.5 when its centre reaches
    // 4.0: distance 4, contact point 4.5, centroid 4.
    const Entity wall = SceneBox(&app, 5, 0, 1, 4, STATIC_SHAPE);
    const Entity beyond = SceneBox(&app, 9, 0, 1, 4, STATIC_SHAPE);
    Step();
    const float origin[2] = {0, 0};
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D_CircleCast(&app, origin, 0.5f, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, wall);
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    EXPECT_NEAR(hit.point[0], 4.5f, 2e-3f);
    EXPECT_NEAR(hit.normal[0], -1.0f, 1e-3f);
    EXPECT_NEAR(hit.centroid[0], 4.0f, 2e-3f);
    // Starting at (5, 0), inside the wall, the cast reports distance 0 with the start as point;
    // with starts-in-colliders off it reports the box at x 9 instead.
    const float inside[2] = {5, 0};
    ASSERT_EQ(Physics2D_CircleCast(&app, inside, 0.5f, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, wall);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.point[0], 5.0f);
    EXPECT_EQ(hit.normal[0], -1.0f);
    Physics2D_SetQueriesStartInColliders(&app, 0);
    ASSERT_EQ(Physics2D_CircleCast(&app, inside, 0.5f, RIGHT, 10, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, beyond);
    Physics2D_SetQueriesStartInColliders(&app, 1);
    // A size of (-1, -1) is used as 1x1, half-width 0.5, so the box also stops after 4.
    const float neg[2] = {-1, -1};
    ASSERT_EQ(Physics2D_BoxCast(&app, origin, neg, 0, RIGHT, 10, ~0u, &hit), 1) << "the absolute size";
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    // With distance 0, a circle at x 4 already touches the face at 4.5 and hits; one at x 2 is
    // clear and misses.
    const float touching[2] = {4, 0};
    ASSERT_EQ(Physics2D_CircleCast(&app, touching, 0.5f, RIGHT, 0, ~0u, &hit), 1) << "distance 0 touching";
    EXPECT_NEAR(hit.distance, 0.0f, 1e-4f);
    const float clear[2] = {2, 0};
    EXPECT_EQ(Physics2D_CircleCast(&app, clear, 0.5f, RIGHT, 0, ~0u, &hit), 0);
}

// The floor's top is at y -4.5; direction 0 takes a 1x3 capsule as vertical, radius 0.5 and
// reaching 1.5 below its centre, so it travels 3.
TEST_F(QueryTest, CapsuleCastSizeFollowsItsDirection) {
    SceneBox(&app, 0, -5, 20, 1, STATIC_SHAPE);
    Step();
    const float origin[2] = {0, 0}, size[2] = {1, 3};
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D_CapsuleCast(&app, origin, size, 0, 0, DOWN, 10, ~0u, &hit), 1);
    EXPECT_NEAR(hit.distance, 3.0f, 2e-3f) << "vertical: reaches 1.5 below its centre";
    // Direction 1 lays the capsule flat, so its height 3 becomes a radius of 1.5 with no straight
    // part, again 3 of travel; a flat 4x1 capsule has radius 0.5 and travels 4.
    ASSERT_EQ(Physics2D_CapsuleCast(&app, origin, size, 1, 0, DOWN, 10, ~0u, &hit), 1);
    EXPECT_NEAR(hit.distance, 3.0f, 2e-3f) << "horizontal: radius 1.5, no segment";
    const float wide[2] = {4, 1};
    ASSERT_EQ(Physics2D_CapsuleCast(&app, origin, wide, 1, 0, DOWN, 10, ~0u, &hit), 1);
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
}

// The kinematic body's box has its right face at 0.5 and the wall's left face is at 4.5, so the
// cast travels 4; the body and its child box are never reported.
TEST_F(QueryTest, ColliderCastNeverReportsItsOwnBody) {
    const Entity body = SceneBox(&app, 0, 0, 1, 1, RIGIDBODY2D_KINEMATIC);
    const Entity child = SceneBox(&app, 0, 1, 1, 1, STATIC_SHAPE);
    Transform_SetParent(&app, child, body);
    const Entity wall = SceneBox(&app, 5, 0, 1, 4, STATIC_SHAPE);
    const Entity floor = SceneBox(&app, 0, -3, 4, 1, STATIC_SHAPE);
    Step();
    RaycastHit2D hits[4];
    ASSERT_EQ(Physics2D_ColliderCast(&app, body, RIGHT, 10, nullptr, hits, 4), 1);
    EXPECT_EQ(hits[0].entity, wall);
    EXPECT_NEAR(hits[0].distance, 4.0f, 2e-3f);
    EXPECT_NEAR(hits[0].normal[0], -1.0f, 1e-3f);
    // Casting from the child still gives one hit, the wall, since the body's own collider is
    // excluded.
    ASSERT_EQ(Physics2D_ColliderCast(&app, child, RIGHT, 10, nullptr, hits, 4), 1) << "not its body's collider";
    ASSERT_EQ(Physics2D_ColliderCast(&app, body, DOWN, 10, nullptr, hits, 4), 1);
    EXPECT_EQ(hits[0].entity, floor);
    // only hits whose normal points roughly up
    ContactFilter2D f;
    ContactFilter2D_NoFilter(&f);
    f.use_normal_angle = 1;
    f.min_normal_angle = 45;
    f.max_normal_angle = 135;
    const float diagonal[2] = {1, -1};
    ASSERT_EQ(Physics2D_ColliderCast(&app, body, diagonal, 10, &f, hits, 4), 1);
    EXPECT_EQ(hits[0].entity, floor);
    EXPECT_EQ(Physics2D_ColliderCast(&app, body, RIGHT, 10, &f, hits, 4), 0);
}

// The caster starts inside the 3x3 box, which by default is reported first at distance 0; with
// starts-in-colliders off only the box at x 5 remains.
TEST_F(QueryTest, ColliderCastStartingInsideDropsThatEntityWhenAsked) {
    const Entity caster = SceneBox(&app, 0, 0, 1, 1, RIGIDBODY2D_KINEMATIC);
    const Entity around = SceneBox(&app, 0, 0, 3, 3, STATIC_SHAPE);
    SceneBox(&app, 5, 0, 1, 1, STATIC_SHAPE);
    Step();
    RaycastHit2D hits[4];
    ASSERT_EQ(Physics2D_ColliderCast(&app, caster, RIGHT, 10, nullptr, hits, 4), 2);
    EXPECT_EQ(hits[0].entity, around);
    EXPECT_EQ(hits[0].distance, 0.0f);
    Physics2D_SetQueriesStartInColliders(&app, 0);
    ASSERT_EQ(Physics2D_ColliderCast(&app, caster, RIGHT, 10, nullptr, hits, 4), 1);
    EXPECT_NE(hits[0].entity, around);
}

// ---- overlaps

TEST_F(QueryTest, OverlapsByShape) {
    // The 2x2 box spans -1 to 1 and the circle spans 3 to 5; points on an edge or corner do not
    // count, while 0.99 lies inside.
    const Entity box = SceneBox(&app, 0, 0, 2, 2, STATIC_SHAPE);
    const Entity ball = SceneCircle(&app, 4, 0, 1, STATIC_SHAPE);
    Step();
    struct Case {
        const char* name;
        float x, y;
        int32_t count;
    } points[] = {{"on the edge", 1, 0, 0}, {"inside", 0.99f, 0, 1}, {"corner", 1, 1, 0}, {"circle", 3.5f, 0, 1}};
    for (const Case& c : points) {
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(Physics2D_OverlapPoint(&app, p, ~0u, nullptr, 0), c.count) << c.name;
    }
    Entity out[4];
    // The area from (0.5, -1) to (4.5, 1) reaches into both shapes, and swapping the corners gives
    // the same count.
    const float a[2] = {4.5f, 1}, b[2] = {0.5f, -1};
    ASSERT_EQ(Physics2D_OverlapArea(&app, a, b, ~0u, out, 4), 2) << "corners in any order";
    ASSERT_EQ(Physics2D_OverlapArea(&app, b, a, ~0u, out, 4), 2);
    // Rotated 90 degrees, a 0.5x2.8 box at x 2 spans x 0.6 to 3.4 and reaches both shapes;
    // unrotated it spans 1.75 to 2.25 and reaches neither.
    const float centre[2] = {2, 0}, size[2] = {0.5f, 2.8f};
    EXPECT_EQ(Physics2D_OverlapBox(&app, centre, size, 90, ~0u, out, 4), 2) << "rotated to lie across the gap";
    EXPECT_EQ(Physics2D_OverlapBox(&app, centre, size, 0, ~0u, out, 4), 0);
    EXPECT_EQ(Physics2D_OverlapCapsule(&app, centre, size, 0, 0, ~0u, out, 4), 0) << "vertical, radius 0.25";
    EXPECT_EQ(Physics2D_OverlapCapsule(&app, centre, size, 1, 0, ~0u, out, 4), 2) << "horizontal, radius 1.4";
    const float longer[2] = {4, 0.5f};
    ASSERT_EQ(Physics2D_OverlapCapsule(&app, centre, longer, 1, 0, ~0u, out, 4), 2);
    // With several matches, the first slot holds the smaller CompareEntity key.
    EXPECT_EQ(out[0], CompareEntity(box, ball) < 0 ? box : ball);
}

TEST_F(QueryTest, OverlapColliderFiltersTriggersAndDepth) {
    // The 2x2 kinematic box overlaps the trigger at x 1, near_z at x -1 and far_z at y 1, which is
    // moved to z 5 before the pass.
    const Entity me = SceneBox(&app, 0, 0, 2, 2, RIGIDBODY2D_KINEMATIC);
    const Entity sensor = SceneBox(&app, 1, 0, 1, 1, STATIC_SHAPE);
    SetTrigger(sensor);
    const Entity near_z = SceneBox(&app, -1, 0, 1, 1, STATIC_SHAPE);
    const Entity far_z = SceneBox(&app, 0, 1, 1, 1, STATIC_SHAPE);
    static_cast<Transform*>(Component_Get(&app, far_z, KST_TYPE_TRANSFORM))->position[2] = 5;
    Step();
    Transform_UpdateWorld(&app);  // depth is read from the world matrices
    Entity out[4];
    EXPECT_EQ(Physics2D_OverlapCollider(&app, me, nullptr, out, 4), 3);
    ContactFilter2D f;
    ContactFilter2D_NoFilter(&f);
    f.use_triggers = 0;
    // Turning triggers off drops the sensor; depth 0 to 1 then keeps only near_z, and
    // use_outside_depth flips to only far_z at z 5.
    EXPECT_EQ(Physics2D_OverlapCollider(&app, me, &f, out, 4), 2);
    f.use_depth = 1;
    f.min_depth = 0;
    f.max_depth = 1;
    ASSERT_EQ(Physics2D_OverlapCollider(&app, me, &f, out, 4), 1);
    EXPECT_EQ(out[0], near_z);
    f.use_outside_depth = 1;
    ASSERT_EQ(Physics2D_OverlapCollider(&app, me, &f, out, 4), 1);
    EXPECT_EQ(out[0], far_z);
}

// ---- contacts

TEST_F(QueryTest, RestingBoxesReportTwoPointsWithNormalsIntoEachOther) {
    // The lower box's top is at 0.5 and the upper box's bottom at 0.49, a 0.01 overlap; three
    // passes give two contact points whose normal from the upper box's side is +y.
    const Entity lower = SceneBox(&app, 0, 0, 4, 1, STATIC_SHAPE);
    const Entity upper = SceneBox(&app, 0, 0.99f, 1, 1, RIGIDBODY2D_DYNAMIC);
    for (int k = 0; k < 3; k++) Step();
    ContactReport2D r[4];
    ASSERT_EQ(Physics2D_GetContacts(&app, upper, nullptr, r, 4), 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(r[k].entity, upper);
        EXPECT_EQ(r[k].other_entity, lower);
        EXPECT_EQ(r[k].body, upper);
        // The static lower box has no body, so other_body is 0.
        EXPECT_EQ(r[k].other_body, 0u);
        EXPECT_NEAR(r[k].normal[1], 1.0f, 1e-5f);
    }
    // Capacity 1 still returns 2; from the lower box's side the normal is -y.
    ASSERT_EQ(Physics2D_GetContacts(&app, lower, nullptr, r, 1), 2) << "counted beyond the capacity";
    EXPECT_NEAR(r[0].normal[1], -1.0f, 1e-5f);
    EXPECT_EQ(Physics2D_IsTouching(&app, upper, lower, nullptr), 1);
    EXPECT_EQ(Physics2D_IsTouching(&app, upper, 0, nullptr), 0);
    // Mask 1 matches the layer of what the upper box touches, and mask 2 does not.
    EXPECT_EQ(Physics2D_IsTouchingLayers(&app, upper, 1u), 1);
    EXPECT_EQ(Physics2D_IsTouchingLayers(&app, upper, 2u), 0);
    Entity others[2];
    // Two contact points with one other entity give one entry in the entity list.
    ASSERT_EQ(Physics2D_GetContactEntities(&app, lower, nullptr, others, 2), 1);
    EXPECT_EQ(others[0], upper);
}

// Contacts asked for by the body include its child's: the report names the child as entity and the
// body as body, and IsTouching holds in both argument orders.
TEST_F(QueryTest, BodyWithChildCollidersFindsTheirContacts) {
    const Entity ground = SceneBox(&app, 0, 0, 10, 1, STATIC_SHAPE);
    const Entity body = SceneEntity(&app, 0, 0.99f, 0, RIGIDBODY2D_DYNAMIC);
    const Entity child = SceneBox(&app, 0, 0, 1, 1, STATIC_SHAPE);  // local position once parented
    Transform_SetParent(&app, child, body);
    for (int k = 0; k < 3; k++) Step();
    ContactReport2D r[4];
    ASSERT_GE(Physics2D_GetContacts(&app, body, nullptr, r, 4), 1);
    EXPECT_EQ(r[0].entity, child);
    EXPECT_EQ(r[0].body, body);
    EXPECT_EQ(Physics2D_IsTouching(&app, body, ground, nullptr), 1);
    EXPECT_EQ(Physics2D_IsTouching(&app, ground, body, nullptr), 1) << "the other side's body";
}

// A 4x4 trigger around a radius-0.5 circle gives one report flagged as a trigger; a filter with
// use_triggers off removes it.
TEST_F(QueryTest, TriggerOverlapsAreTriggerReports) {
    const Entity sensor = SceneBox(&app, 0, 0, 4, 4, STATIC_SHAPE);
    SetTrigger(sensor);
    const Entity ball = SceneCircle(&app, 0, 0, 0.5f, RIGIDBODY2D_KINEMATIC);
    for (int k = 0; k < 3; k++) Step();
    ContactReport2D r[4];
    ASSERT_EQ(Physics2D_GetContacts(&app, sensor, nullptr, r, 4), 1);
    EXPECT_EQ(r[0].is_trigger, 1);
    EXPECT_EQ(r[0].other_entity, ball);
    ContactFilter2D f;
    ContactFilter2D_NoFilter(&f);
    f.use_triggers = 0;
    EXPECT_EQ(Physics2D_GetContacts(&app, sensor, &f, r, 4), 0);
}

// Circles of radius 1 at x 0 and 5 are 5 - 2 = 3 apart, with normal +x, nearest points at x 1 and
// 4, not overlapped.
TEST_F(QueryTest, DistanceAndClosestPoint) {
    const Entity a = SceneCircle(&app, 0, 0, 1, STATIC_SHAPE);
    const Entity b = SceneCircle(&app, 5, 0, 1, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0, 10, 2, 2, STATIC_SHAPE);
    Step();
    ColliderDistance2D d;
    ASSERT_EQ(Physics2D_Distance(&app, a, b, &d), 1);
    EXPECT_NEAR(d.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(d.normal[0], 1.0f, 1e-5f);
    EXPECT_NEAR(d.point_a[0], 1.0f, 1e-4f);
    EXPECT_NEAR(d.point_b[0], 4.0f, 1e-4f);
    EXPECT_EQ(d.is_overlapped, 0);
    EXPECT_EQ(d.is_valid, 1);
    // The 2x2 box spans x -1 to 1 and y 9 to 11; a point inside is returned unchanged, and (3,
    // 10.5) clamps to (1, 10.5).
    const float inside[2] = {0.5f, 10.5f}, outside[2] = {3, 10.5f};
    float p[2];
    ASSERT_EQ(Physics2D_ClosestPoint(&app, box, inside, p), 1);
    EXPECT_EQ(p[0], inside[0]);
    EXPECT_EQ(p[1], inside[1]);
    ASSERT_EQ(Physics2D_ClosestPoint(&app, box, outside, p), 1);
    EXPECT_NEAR(p[0], 1.0f, 1e-4f);
    EXPECT_NEAR(p[1], 10.5f, 1e-4f);
}

// ---- snapshots

TEST_F(QueryTest, SnapshotsOfPolygonsAndOneWayPlatforms) {
    // Six points on the unit circle, 60 degrees apart, form a regular hexagon.
    std::vector<float> hexagon;
    for (int k = 0; k < 6; k++) {
        hexagon.push_back(cosf(float(k) * 1.0471976f));
        hexagon.push_back(sinf(float(k) * 1.0471976f));
    }
    const Entity poly = ScenePolygon(&app, hexagon, STATIC_SHAPE);
    const Entity platform = SceneBox(&app, 0, -5, 4, 0.2f, STATIC_SHAPE);
    // A platform effector on a collider marked used_by_effector makes its snapshot one-way, with
    // up (0, 1) and a 0.001 threshold.
    static_cast<BoxCollider2D*>(Component_Get(&app, platform, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    Component_Add(&app, platform, KST_TYPE_PLATFORM_EFFECTOR2D);
    Step();
    const Entity asked[2] = {poly, platform};
    ShapeSnapshot2D shots[2];
    ASSERT_EQ(Physics2D_EntityShapes(&app, asked, 2, shots, nullptr, 2), 2);
    // The snapshots are matched by entity instead of by the order they were asked in.
    const ShapeSnapshot2D& hex = shots[0].entity == poly ? shots[0] : shots[1];
    const ShapeSnapshot2D& plat = shots[0].entity == poly ? shots[1] : shots[0];
    ASSERT_EQ(hex.count, 6);
    EXPECT_NEAR(hex.points[5][0], cosf(5 * 1.0471976f), 1e-4f) << "read through `more`";
    EXPECT_NEAR(hex.points[4][1], sinf(4 * 1.0471976f), 1e-4f);
    ASSERT_EQ(plat.one_way, 1);
    EXPECT_NEAR(plat.one_way_up[0], 0.0f, 1e-6f);
    EXPECT_NEAR(plat.one_way_up[1], 1.0f, 1e-6f);
    EXPECT_NEAR(plat.one_way_threshold, 0.001f, 1e-5f);
}

}  // namespace

#include "query_rays.h"

// Supplies a count of 100000 rays to ExpectSameRays from query_rays.h.
TEST(QueryThreadsTest, HundredThousandRaysFromAllWorkersMatchOneThread) { ExpectSameRays(100000); }
