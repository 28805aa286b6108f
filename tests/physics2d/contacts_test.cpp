// The contact table (hash, removal, the update pass) and the manifolds of
// real scenes stepped by the tick.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "contact_scene.h"
#include "core/events/events.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/driver/stages.h"
#include "physics2d/materials/physics_material.h"
#include "physics_events.h"
#include "physics_fixture.h"

namespace {

// A table filled with contacts of the given keys, hashed.
struct TableFixture {
    // The fixture owns the table and frees it in its destructor, so a failed ASSERT partway
    // through still releases the arrays.
    ContactTable2D table{};
    ~TableFixture() { ContactTable_Free(&table); }
    // Add appends one contact but leaves the hash untouched, so the caller must then either insert
    // a slot or rebuild. The shape ids are the key halves truncated to 32 bits.
    void Add(uint64_t low, uint64_t high) {
        // An ASSERT inside a void helper only returns from Add, and the test goes on with the
        // table unchanged.
        ASSERT_TRUE(GrowArray(&table.contacts, &table.capacity, table.count + 1));
        Contact2D c{};
        c.key[0] = low, c.key[1] = high;
        c.shape_a = uint32_t(low), c.shape_b = uint32_t(high);
        table.contacts[table.count++] = c;
    }
    // Every contact's key has to lead back through the hash to its own index, not merely to some
    // index.
    void ExpectAllFindable() {
        for (int32_t i = 0; i < table.count; i++)
            ASSERT_EQ(ContactFind(&table, table.contacts[i].key[0], table.contacts[i].key[1]), i) << i;
    }
};

// Random inserts and removals are checked against two invariants after every round: each key is
// findable at its own index, and the number of occupied hash slots equals the number of contacts.
TEST(ContactTableTest, RandomInsertsAndRemovalsKeepEveryKeyFindable) {
    // The fixed seed makes every run take the same sequence of operations.
    std::mt19937 random(7);
    TableFixture f;
    uint64_t next = 1;
    for (int round = 0; round < 3000; round++) {
        // The table is filled to at least 40 contacts, then an insert happens about one round in
        // three and a removal otherwise.
        if (f.table.count < 40 || random() % 3 == 0) {
            // next is advanced twice per insert, so every high key is unique while the low keys
            // repeat every 97 values.
            const uint64_t low = next++ % 97, high = 1000 + next++;  // shared low ids make long probe chains
            f.Add(low, high);
            // The table is rebuilt when the hash would be more than about half full, for example
            // when 40 contacts need a capacity of at least 82. A random one insert in five also
            // rebuilds, so both the rebuild and the hand-insert paths get exercised.
            if (f.table.hash_capacity < 2u * uint32_t(f.table.count) + 2u || random() % 5 == 0) {
                CHashRebuild(&f.table);
            } else {
                // Wrapping with & mask relies on hash_capacity being a power of two.
                const uint32_t mask = f.table.hash_capacity - 1;
                uint32_t slot = ContactSlotOf(f.table.contacts[f.table.count - 1].key, f.table.hash_capacity);
                while (f.table.hash[slot].index >= 0) slot = (slot + 1) & mask;
                // This mirrors linear probing: the first free slot (index below 0) after the key's
                // home slot receives the new entry.
                f.table.hash[slot] = {{low, high}, f.table.count - 1};
            }
        } else {
            // RemoveOne has to keep the hash consistent by itself, because nothing here rebuilds
            // after a removal.
            RemoveOne(&f.table, int32_t(random() % uint32_t(f.table.count)));
        }
        f.ExpectAllFindable();
        uint32_t used = 0;
        // An equal count shows that removal leaves no orphaned slot behind and drops no live one.
        for (uint32_t s = 0; s < f.table.hash_capacity; s++) used += f.table.hash[s].index >= 0;
        ASSERT_EQ(used, uint32_t(f.table.count));
    }
    // Every inserted high key is at least 1000, so the key (5, 5) can never be present and the
    // lookup has to miss.
    EXPECT_EQ(ContactFind(&f.table, 5, 5), -1);
}

TEST(ContactTableTest, StaleContactsGoFromTheHighestIndexDown) {
    for (int path = 0; path < 3; path++) {
        SCOPED_TRACE(path);  // 0 the merged lists, 1 the full scan, 2 a hash without slots
        Physics2DState world{};
        RigidStepState step{};
        world.step = &step;
        ContactTable2D& t = step.contact_table;
        // There are 50 contacts with keys (k, 100 + k), hashed once before any are marked.
        for (uint64_t k = 0; k < 50; k++) {
            ASSERT_TRUE(GrowArray(&t.contacts, &t.capacity, t.count + 1));
            t.contacts[t.count] = Contact2D{};
            t.contacts[t.count].key[0] = k, t.contacts[t.count].key[1] = 100 + k;
            t.count++;
        }
        CHashRebuild(&t);
        std::vector<uint64_t> kept;
        for (int32_t i = 0; i < 50; i++) {
            // Indices 0, 3, ..., 48 (17 of them) plus 49 go stale, leaving 32 kept, so the highest
            // index is among the removed.
            if (i % 3 == 0 || i == 49) {
                t.contacts[i].stale = 1;
                // The stale contacts are spread over four worker lists and counts, as if several
                // workers had flagged them.
                const int worker = i % 4;
                t.removed_counts[worker]++;
                // In path 1, index 0 is counted in removed_counts but left off its list, so the
                // lists cover fewer contacts than the counts report.
                if (path != 1 || i != 0) {
                    IndexList2D& list = t.removed_lists[worker];
                    ASSERT_TRUE(GrowArray(&list.items, &list.capacity, list.count + 1));
                    list.items[list.count++] = i;
                }
            } else {
                kept.push_back(t.contacts[i].key[0]);
            }
        }
        if (path == 2) t.hash_capacity = 0;  // as after a failed rebuild
        ContactsRemoveStale(&world);
        // After removal exactly the 32 kept contacts remain.
        ASSERT_EQ(t.count, int32_t(kept.size()));
        for (int32_t i = 0; i < t.count; i++) {
            EXPECT_EQ(t.contacts[i].stale, 0);
            // Even when the hash had no slots, every survivor has to be findable at its new index
            // afterwards.
            EXPECT_EQ(ContactFind(&t, t.contacts[i].key[0], t.contacts[i].key[1]), i);
        }
        for (uint64_t k : kept) EXPECT_GE(ContactFind(&t, k, 100 + k), 0);
        // The removal pass has to empty the worker lists so that the next step starts clean.
        for (const IndexList2D& list : t.removed_lists) EXPECT_EQ(list.count, 0);
        ContactTable_Free(&t);
    }
}

using ContactsTest = PhysicsTest;

TEST_F(ContactsTest, SpeculativePointsWithinTheMargin) {
    struct Case {
        float gap;
        int32_t points;
    };
    // The two radius-0.5 circles have centres 1 + gap apart, so their surfaces are exactly gap
    // apart. A gap of 0.01 still yields a speculative point, while 0.03 keeps the contact but with
    // no points.
    for (const Case& c : {Case{0.01f, 1}, Case{0.03f, 0}}) {
        SCOPED_TRACE(c.gap);
        const Entity still = SceneCircle(&app, 0.0f, 0.0f, 0.5f, STATIC_SHAPE);
        const Entity ball = SceneCircle(&app, 1.0f + c.gap, 0.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
        Physics2D_Tick(&app);
        const auto found = ContactsBetween(&app, still, ball);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->point_count, c.points);
        EXPECT_EQ(found[0]->fresh, 0) << "updated in the step that appended it";
        if (c.points) {
            EXPECT_NEAR(found[0]->points[0].separation, c.gap, 1e-5f);
        }
        Entity_Destroy(&app, still);
        Entity_Destroy(&app, ball);
    }
}

// The floor's top and the box's bottom are both at y = 0.5, so the box rests flush. The 0.3 offset
// keeps the box fully on the 4-wide floor.
TEST_F(ContactsTest, ABoxRestingOnABoxKeepsItsPointsAndImpulses) {
    const Entity floor = SceneBox(&app, 0.0f, 0.0f, 4.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.3f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    auto found = ContactsBetween(&app, floor, box);
    ASSERT_EQ(found.size(), 1u);
    // The ids are read before the point count is asserted; if the assert fails, they are never
    // used.
    const uint32_t ids[2] = {found[0]->points[0].id, found[0]->points[1].id};
    ASSERT_EQ(found[0]->point_count, 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_FLOAT_EQ(found[0]->friction, 0.4f) << "no materials: the built-in friction";
    EXPECT_FLOAT_EQ(found[0]->restitution, 0.0f);
    // The update pass alone, as a step runs it before the solver: the same feature
    // ids come back and the impulses the solver stored carry over.
    for (int step = 0; step < 5; step++) {
        // const_cast lets the test write impulses the way the solver would store them.
        Contact2D* c = const_cast<Contact2D*>(ContactsBetween(&app, floor, box)[0]);
        // The impulse changes every round, so a value left over from an earlier round would fail
        // the check.
        c->points[0].normal_impulse = 1.0f + float(step);
        c->points[1].tangent_impulse = -2.0f;
        ContactsUpdate(app.physics2d, &app, 1.0f / 60.0f);
        found = ContactsBetween(&app, floor, box);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0]->point_count, 2);
        EXPECT_EQ(found[0]->points[0].id, ids[0]);
        EXPECT_EQ(found[0]->points[1].id, ids[1]);
        EXPECT_FLOAT_EQ(found[0]->points[0].normal_impulse, 1.0f + float(step));
        EXPECT_FLOAT_EQ(found[0]->points[1].tangent_impulse, -2.0f);
        // The normal points from entity_a to entity_b, so its sign depends on which entity the
        // table placed first.
        EXPECT_NEAR(found[0]->normal[1], found[0]->entity_a == floor ? 1.0f : -1.0f, 1e-6f);
    }
    for (int step = 0; step < 3; step++) {
        // The box slides by 1, 2 and 3 mm; motion this small keeps the same features and therefore
        // the same point ids.
        SceneMove(&app, box, 0.3f + 0.001f * float(step + 1), 1.0f);
        Physics2D_Tick(&app);
        found = ContactsBetween(&app, floor, box);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->points[0].id, ids[0]);
        EXPECT_EQ(found[0]->points[1].id, ids[1]);
    }
    // Far apart: the fat boxes no longer overlap and the contact goes.
    SceneMove(&app, box, 0.0f, 10.0f);
    // At y = 10 the box is far enough from the floor that the contact is removed during this tick.
    Physics2D_Tick(&app);
    EXPECT_TRUE(ContactsBetween(&app, floor, box).empty());
}

TEST_F(ContactsTest, ChainSeamsGiveNoTiltedContactButCornersStay) {
    // There are three points at y = 0 with a seam at x = 0. The box bottom sits at 0.004, within
    // the speculative margin, as it slides from x = -1 to x = 1 across the seam at step 20.
    const Entity flat = SceneChain(&app, {-4, 0, 0, 0, 4, 0}, STATIC_SHAPE);
    const Entity box = SceneBox(&app, -1.0f, 0.51f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->velocity[0] = 3.0f;
    int with_points = 0;
    for (int step = 0; step <= 40; step++) {
        SceneMove(&app, box, -1.0f + 0.05f * float(step), 0.504f);
        Physics2D_Tick(&app);
        for (const Contact2D* c : ContactsBetween(&app, flat, box)) {
            if (c->point_count == 0) continue;
            with_points++;
            // While the box spans both segments at the seam, each contact normal still has to be
            // vertical.
            EXPECT_NEAR(fabsf(c->normal[1]), 1.0f, 1e-5f) << "step " << step << " normal " << c->normal[0];
        }
    }
    // Over 41 steps this requires more than one contact with points per step on average.
    EXPECT_GT(with_points, 40);

    // A box above a convex corner of a chain touches the corner vertex with a tilted normal.
    const Entity corner = SceneChain(&app, {-4, 10, 0, 10, 0, 6}, STATIC_SHAPE);
    // The chain runs along y = 10 to the vertex (0, 10) and then down to (0, 6). The box's
    // lower-left corner at (0.006, 10.006) lies diagonally past that vertex, so the vertex is the
    // closest feature.
    const Entity falling = SceneBox(&app, 0.506f, 10.506f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    bool tilted = false;
    for (const Contact2D* c : ContactsBetween(&app, corner, falling))
        tilted = tilted || (c->point_count == 1 && fabsf(c->normal[0]) > 0.5f && fabsf(c->normal[1]) > 0.5f);
    EXPECT_TRUE(tilted);
}

// The L polygon is concave, so it is split into convex pieces. The 0.2 probe at (0.5, 0.5) sits in
// the corner square where those pieces meet.
TEST_F(ContactsTest, ContactsOnSharedPieceEdgesAreDropped) {
    // An L shape cut into pieces; a small box sitting across the inner cut.
    const Entity shape = ScenePolygon(&app, {0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}, STATIC_SHAPE);
    const Entity probe = SceneBox(&app, 0.5f, 0.5f, 0.2f, 0.2f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    Physics2DState* w = app.physics2d;
    // This flag confirms that the decomposition marked shared edges, so the loop below has
    // something to check.
    ASSERT_TRUE(w->shared_edges_present);
    // Every contact with points has a normal that is no piece's shared edge normal.
    for (const Contact2D* c : ContactsBetween(&app, shape, probe)) {
        if (c->point_count == 0) continue;
        const PhysicsShape2D* piece = ShapeOfIndex(w, c->entity_a == shape ? c->shape_a : c->shape_b);
        // Contact normals run from a to b, so the normal is flipped to point out of the polygon's
        // piece when the polygon is side b.
        const float sign = c->entity_a == shape ? 1.0f : -1.0f;
        const float n[2] = {sign * c->normal[0], sign * c->normal[1]};
        const PlacedShape2D& p = *piece->placed;
        for (int k = 0; k < p.count; k++) {
            // Bit k of piece_flags marks edge k as shared, and only those edges are checked.
            if (!((piece->piece_flags >> k) & 1u)) continue;
            // The first four points are stored inline, and any further points sit in more as flat
            // x,y pairs.
            const float* a = k < 4 ? p.points[k] : p.more + 2 * (k - 4);
            const int next = (k + 1) % p.count;
            const float* b = next < 4 ? p.points[next] : p.more + 2 * (next - 4);
            const float len = hypotf(b[0] - a[0], b[1] - a[1]);
            // This rotates the edge direction clockwise, which gives the outward normal for
            // counter-clockwise points.
            const float edge_normal[2] = {(b[1] - a[1]) / len, -(b[0] - a[0]) / len};
            // 0.999 is the cosine of about 2.6 degrees, so a normal that nearly matches a shared
            // edge normal fails.
            EXPECT_LT(edge_normal[0] * n[0] + edge_normal[1] * n[1], 0.999f);
        }
    }
}

TEST_F(ContactsTest, AContactBetweenTwoStaticsRests) {
    SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    SceneBox(&app, 0.5f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    // The far dynamic circle exists so that the world has a body to step, and it pairs with
    // nothing.
    SceneCircle(&app, 50.0f, 0.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    ContactTable2D* t = SceneContacts(&app);
    ASSERT_EQ(t->count, 0) << "statics never pair with statics";
    // One put there by hand keeps its manifold and stays.
    ASSERT_TRUE(GrowArray(&t->contacts, &t->capacity, 1));
    Contact2D c{};
    // The keys come from the step's first two shape ids, so the hand-made contact matches the two
    // static boxes.
    c.key[0] = app.physics2d->step->shape_ids[0];
    c.key[1] = app.physics2d->step->shape_ids[1];
    c.shape_a = 0, c.shape_b = 1;
    c.point_count = 1;
    // A separation of -7 is impossible for these boxes, so if the step had recomputed the
    // manifold, this value would have changed.
    c.points[0].separation = -7.0f;
    c.touching = 1;
    t->contacts[t->count++] = c;
    // The contact was appended directly, so the hash must be rebuilt before lookups can find it.
    CHashRebuild(t);
    for (int step = 0; step < 3; step++) Physics2D_Tick(&app);
    ASSERT_EQ(t->count, 1);
    EXPECT_EQ(t->contacts[0].resting, 1);
    // Neither side has a solver body, which is why the contact counts as resting.
    EXPECT_EQ(t->contacts[0].body_a, -1);
    EXPECT_EQ(t->contacts[0].body_b, -1);
    EXPECT_FLOAT_EQ(t->contacts[0].points[0].separation, -7.0f);
    EXPECT_EQ(t->contacts[0].touching, 1);
}

TEST_F(ContactsTest, ATableRebuildKeepsContactsOfShapesThatRemain) {
    const Entity floor = SceneBox(&app, 0.0f, 0.0f, 4.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity other = SceneBox(&app, 1.5f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    ASSERT_EQ(ContactsBetween(&app, floor, box).size(), 1u);
    Contact2D* c = const_cast<Contact2D*>(ContactsBetween(&app, floor, box)[0]);
    c->relative_velocity[0] = 5.0f;  // nothing in a step writes it without event subscribers
    Entity_Destroy(&app, other);  // the lists are rebuilt and renumbered
    // A static shape far away is added as well, so the static list also changes along with the
    // renumbered body list.
    SceneCircle(&app, -30.0f, 0.0f, 1.0f, STATIC_SHAPE);
    Physics2D_Tick(&app);
    const auto found = ContactsBetween(&app, floor, box);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->relative_velocity[0], 5.0f);
    // After renumbering, the stored shape index still has to point at a shape of the same entity.
    EXPECT_EQ(ShapeOfIndex(app.physics2d, found[0]->shape_a)->entity, found[0]->entity_a);
    // The hash has to lead to the contact's position in the rebuilt table.
    EXPECT_EQ(ContactFind(SceneContacts(&app), found[0]->key[0], found[0]->key[1]),
              int32_t(found[0] - SceneContacts(&app)->contacts));
}

// Without memory for the re-key index every contact is left unmatched: the
// next step drops them (a touching one with its exit) and finds them anew.
TEST_F(ContactsTest, ARekeyWithoutMemoryDropsTheContactsAndTheStepsGoOn) {
    const Entity floor = SceneBox(&app, 0.0f, 0.0f, 4.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    // Gravity is switched back on so that the box settles onto the floor during the 10 ticks.
    SceneBody(&app, box)->gravity_scale = 1.0f;
    for (int i = 0; i < 10; i++) Physics2D_Tick(&app);
    ASSERT_EQ(ContactsBetween(&app, floor, box).size(), 1u);
    PhysicsEventLog log;
    log.Listen(&app, {"CollisionExit2D"});
    ContactTable_FailAllocation(0);
    // When allocation fails, rekeying reports 0 and leaves the contact in place with shape_a at
    // UINT32_MAX as the unmatched mark.
    EXPECT_EQ(ContactsRekey(app.physics2d, app.physics2d->step), 0);
    ContactTable2D* t = SceneContacts(&app);
    ASSERT_EQ(t->count, 1);
    EXPECT_EQ(t->contacts[0].shape_a, UINT32_MAX);
    Physics2D_Tick(&app);
    Event_Dispatch(&app);
    EXPECT_TRUE(ContactsBetween(&app, floor, box).empty());
    EXPECT_EQ(log.collisions[0].size(), 2u) << "one exit per side";
    // Sixty ticks give the broad phase time to find the pair again and let the box settle.
    for (int i = 0; i < 60; i++) Physics2D_Tick(&app);
    EXPECT_EQ(ContactsBetween(&app, floor, box).size(), 1u);
    // The floor top at 0.5 plus the box's half height of 0.5 puts its resting centre at y = 1.
    EXPECT_NEAR(SceneBody(&app, box)->position[1], 1.0f, 0.02f) << "resting on the floor again";
}

TEST_F(ContactsTest, MaterialsCombineByTheLargerMode) {
    const int slippery = PhysicsMaterial2D_Create(&app), rough = PhysicsMaterial2D_Create(&app);
    PhysicsMaterial2DRow* a = PhysicsMaterial2D_Get(&app, slippery);
    PhysicsMaterial2DRow* b = PhysicsMaterial2D_Get(&app, rough);
    *a = {{0}, 1, 0.2f, 0.9f, PHYSICS_COMBINE_AVERAGE, PHYSICS_COMBINE_MULTIPLY};
    *b = {{0}, 1, 0.8f, 0.5f, PHYSICS_COMBINE_MINIMUM, PHYSICS_COMBINE_AVERAGE};
    // The pair takes the larger mode for each property: friction is min(0.2, 0.8) = 0.2 and
    // restitution is 0.9 × 0.5 = 0.45.
    const Entity floor = SceneBox(&app, 0.0f, 0.0f, 4.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    static_cast<BoxCollider2D*>(Component_Get(&app, floor, KST_TYPE_BOX_COLLIDER2D))->material = uint32_t(slippery);
    static_cast<BoxCollider2D*>(Component_Get(&app, box, KST_TYPE_BOX_COLLIDER2D))->material = uint32_t(rough);
    Physics2D_Tick(&app);
    const auto found = ContactsBetween(&app, floor, box);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FLOAT_EQ(found[0]->friction, 0.2f);      // minimum wins over average
    EXPECT_FLOAT_EQ(found[0]->restitution, 0.45f);  // multiply wins over average
}

TEST_F(ContactsTest, AOneWayDecisionIsTakenOnceAndKept) {
    const Entity platform = SceneBox(&app, 0.0f, 0.0f, 4.0f, 0.2f, STATIC_SHAPE);
    // The platform spans y -0.1 to 0.1, and this box's top at -0.105 starts 5 mm under it. The box
    // named above starts far off at x = 50.
    const Entity below = SceneBox(&app, 0.0f, -0.605f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity above = SceneBox(&app, 50.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    // A platform of the default arc; the effector component itself comes later.
    Physics2DState* w = app.physics2d;
    // The platform is the only static shape, so it is index 0.
    PhysicsShape2D& shape = w->static_shapes[0];
    shape.one_way = 1;
    shape.placed->one_way = 1;
    shape.platform_mask = -1;
    shape.platform_arc_cos = 0.0f;
    // Clearing the table forces the next contact to be created anew, so the one-way decision is
    // taken on that creation.
    ContactsClear(SceneContacts(&app));
    // The box top moves to y = -0.1, exactly touching the platform's underside.
    SceneMove(&app, below, 0.0f, -0.6f);
    Physics2D_Tick(&app);
    auto found = ContactsBetween(&app, platform, below);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_GT(found[0]->point_count, 0);
    EXPECT_EQ(found[0]->disabled, 1) << "from below: passes";
    // Now above it with points all along: the decision stays.
    SceneMove(&app, below, 0.0f, 0.6f);
    // The box is now above the platform with its points all along, yet the contact keeps its
    // earlier decision.
    Physics2D_Tick(&app);
    found = ContactsBetween(&app, platform, below);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_GT(found[0]->point_count, 0);
    EXPECT_EQ(found[0]->disabled, 1);
    // A contact that begins above the platform is solid.
    SceneMove(&app, above, 1.5f, 0.605f);
    // The bottom of the box named above lands at 0.105, 5 mm over the platform's top, so its new
    // contact begins from above.
    Physics2D_Tick(&app);
    ASSERT_EQ(w->static_shapes[0].placed->one_way, 1);
    found = ContactsBetween(&app, platform, above);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->disabled, 0);
}

}  // namespace
