// Transforms, matrices and the hierarchy.

#include <cmath>

#include "world_fixture.h"

using ::testing::HasSubstr;

// Adds component type 0, which this file uses as Transform, and returns its record.
static Transform* T(App* app, Entity e) { return static_cast<Transform*>(Component_Add(app, e, 0)); }

static void ExpectNear3(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
}

// Each case sets Euler angles in degrees and checks one column of the local matrix, stored column
// by column. For example, 90 degrees about z sends the x column to (0,1,0), and 90 about y sends
// the z column to (1,0,0).
TEST_F(WorldTest, RotationMapsAxesAsDocumented) {
    struct Case {
        float rx, ry, rz;
        int axis;          // column mapped
        float x, y, z;     // its image
    } cases[] = {
        {0, 0, 90, 0, 0, 1, 0},
        {90, 0, 0, 1, 0, 0, 1},
        {0, 90, 0, 2, 1, 0, 0},
        {0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Entity e = Entity_Create(&app);
        Transform* t = T(&app, e);
        // A newly added Transform starts with unit scale.
        EXPECT_EQ(t->scale[0], 1.0f);
        t->rotation[0] = c.rx, t->rotation[1] = c.ry, t->rotation[2] = c.rz;
        float m[16];
        Transform_LocalMatrix(m, &app, e);
        ExpectNear3(m + c.axis * 4, c.x, c.y, c.z);
        EXPECT_EQ(m[15], 1.0f);
    }
}

// SetParent keeps local values, so the world pose moves with the parent. Under p1 at x 10, the
// child at x 1 lands at 11. Under p2, with y 5 and x scale 2, it lands at (2,5,0). After
// UpdateWorld the cached matrix agrees.
TEST_F(WorldTest, ReparentKeepsLocalValuesSoWorldPoseFollows) {
    Entity p1 = Entity_Create(&app), p2 = Entity_Create(&app), child = Entity_Create(&app);
    T(&app, p1)->position[0] = 10;
    Transform* tp2 = T(&app, p2);
    tp2->position[1] = 5;
    tp2->scale[0] = 2;
    T(&app, child)->position[0] = 1;
    Transform_SetParent(&app, child, p1);
    float m[16];
    Transform_WorldMatrix(m, &app, child);
    ExpectNear3(m + 12, 11, 0, 0);
    Transform_SetParent(&app, child, p2);
    Transform_WorldMatrix(m, &app, child);
    ExpectNear3(m + 12, 2, 5, 0);
    EXPECT_EQ(static_cast<Transform*>(Component_Get(&app, child, 0))->position[0], 1.0f);
    Transform_UpdateWorld(&app);
    ExpectNear3(Transform_WorldOf(&app, Entity_SlotOf(child)) + 12, 2, 5, 0);
}

// Parenting a to root again keeps it ahead of b in the child chain. Moving a under itself or under
// its descendant a1 is refused with the logged message and leaves the parent as root. Detaching a
// makes b the first child.
TEST_F(WorldTest, CycleIsRefusedAndSameParentKeepsChainOrder) {
    Entity root = Named("root"), a = Named("a", root), b = Named("b", root), a1 = Named("a1", a);
    Transform_SetParent(&app, a, root);
    EXPECT_EQ(Transform_FirstChild(&app, root), a);
    EXPECT_EQ(Transform_NextSibling(&app, a), b);
    for (Entity target : {a, a1}) {
        ::testing::internal::CaptureStderr();
        Transform_SetParent(&app, a, target);
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr("[KST_World] Transform_SetParent: entity kendi altina tasinamaz (dongu olusurdu)."));
        EXPECT_EQ(Transform_GetParent(&app, a), root);
    }
    Transform_SetParent(&app, a, 0);
    EXPECT_EQ(Transform_GetParent(&app, a), 0u);
    EXPECT_EQ(Transform_FirstChild(&app, root), b);
}

// Moving under an inactive parent deactivates the child and fires one disable hook; moving under
// an active parent fires one enable hook.
TEST_F(WorldTest, ActiveStateFollowsNewParent) {
    Entity off = Named("off"), on = Named("on"), child = Named("child");
    Component_Add(&app, child, probe);
    Entity_SetActive(&app, off, 0);
    HookLog().clear();
    Transform_SetParent(&app, child, off);
    EXPECT_FALSE(Entity_IsActive(&app, child));
    Transform_SetParent(&app, child, on);
    EXPECT_TRUE(Entity_IsActive(&app, child));
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"disable:child", "enable:child"}));
}

// Each path segment picks the first child with that name, so "A/B" goes through a_first though
// a_second also has a B. A single trailing slash is ignored, while an empty segment between two
// slashes matches the unnamed child. An empty or null path returns the start, and start handle 7
// is returned unchanged.
TEST_F(WorldTest, FindWalksFirstMatchPerLevel) {
    Entity root = Named("root");
    Entity a_first = Named("A", root);
    Entity a_second = Named("A", root);
    Named("B", a_second);
    Entity b = Named("B", a_first);
    Entity unnamed = Named(nullptr, b);
    EXPECT_EQ(Transform_Find(&app, root, "A/B"), b);
    EXPECT_EQ(Transform_Find(&app, root, "A/B/"), b);
    EXPECT_EQ(Transform_Find(&app, root, "A/B//"), unnamed);
    EXPECT_EQ(Transform_Find(&app, root, "A/C"), 0u);
    EXPECT_EQ(Transform_Find(&app, root, ""), root);
    EXPECT_EQ(Transform_Find(&app, root, nullptr), root);
    EXPECT_EQ(Transform_Find(&app, 7, "A"), 7u);
}

// An entity with no Transform has an identity cached matrix, and an out-of-range slot returns that
// same pointer.
TEST_F(WorldTest, WorldOfWithoutTransformOrParentIsIdentity) {
    Entity e = Entity_Create(&app);
    Transform_UpdateWorld(&app);
    const float* m = Transform_WorldOf(&app, Entity_SlotOf(e));
    // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
    for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(Transform_WorldOf(&app, 99999), m);
}

// A forest of depth 8 with random poses: the cache equals the on-demand matrices
// both below and above the parallel threshold, with and without workers.
TEST_F(WorldTest, CachedWorldMatricesMatchOnDemandOnes) {
    for (int workers : {0, 3}) {
        for (int count : {2047, 2048, 6000}) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, " << count);
            // A fresh world per run keeps entity counts and worker setup from leaking between
            // combinations.
            TearDown();
            SetUp();
            StartWorkers(workers);
            std::vector<Entity> all;
            uint32_t seed = 12345;
            // A linear congruential step whose top 24 bits are scaled to [-0.5, 0.5), so every run
            // builds the same forest.
            auto rnd = [&seed]() {
                seed = seed * 1664525u + 1013904223u;
                return (float)(seed >> 8) / (float)(1u << 24) - 0.5f;
            };
            for (int i = 0; i < count; i++) {
                Entity e = Entity_Create(&app);
                Transform* t = T(&app, e);
                t->position[0] = rnd() * 10, t->position[1] = rnd() * 10;
                t->rotation[2] = rnd() * 360, t->rotation[0] = (i % 7 == 0) ? rnd() * 90 : 0;
                t->scale[0] = 1 + rnd() * 0.2f;
                // Every eighth entity starts a new root and the rest chain under the previous one,
                // giving chains eight deep.
                if (i % 8 != 0) Transform_SetParent(&app, e, all.back());
                all.push_back(e);
            }
            Entity bare = Entity_Create(&app);  // a link without Transform counts as identity
            // Inserts the transform-less entity between all[3] and all[20], so all[20]'s subtree
            // passes through it.
            Transform_SetParent(&app, bare, all[3]);
            Transform_SetParent(&app, all[20], bare);
            Transform_UpdateWorld(&app);
            for (Entity e : all) {
                float m[16];
                Transform_WorldMatrix(m, &app, e);
                const float* cached = Transform_WorldOf(&app, Entity_SlotOf(e));
                // The 1e-3 tolerance allows for float rounding built up along eight levels of
                // matrix products.
                for (int k = 0; k < 16; k++) ASSERT_NEAR(cached[k], m[k], 1e-3f) << k;
            }
        }
    }
}
