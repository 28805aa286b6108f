// 2D inverse kinematics: the bare solvers, the cached solver list, default
// poses, weights, mirrored parents, bad input and the pass inside the world
// update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/animation.h"
#include "animation/ik/ik2d.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Distance between two 2D points stored as x,y pairs. The solver arrays keep joint k at p + 2k, so
// Dist(p + 4, p) is the gap from the third joint to the root.
float Dist(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// ---- the bare solvers ----

TEST(IK2DSolvers, LimbReachStretchFoldAndFlip) {
    // Each row sets a target and a flip flag and expects two distances. end_distance is how far
    // the end joint lands from the target; p0_p2 is how far it lands from the root.
    struct Case {
        const char* name;
        float target[2];
        int flip;
        float end_distance;   // |p2 - target| expected
        float p0_p2;          // |p2 - p0| expected
    };
    // Bones of length 2 and 1: reach 1 .. 3.
    const Case cases[] = {
        {"beyond reach stretches", {10, 0}, 0, 7, 3},
        {"too close folds", {0.5f, 0}, 0, 0.5f, 1},
        {"reachable", {1, 2}, 0, 0, std::sqrt(5.0f)},
        {"reachable flipped", {1, 2}, 1, 0, std::sqrt(5.0f)},
    };
    // Each case restarts from the straight pose (0,0),(2,0),(3,0). The solver must return 1 in
    // every case, and the bone lengths 2 and 1 must survive stretching and folding alike. For
    // "beyond reach" the end sits at (3,0), 7 short of (10,0). For "too close" the chain folds to
    // the minimum reach 1, which is 0.5 past (0.5,0).
    for (const Case& c : cases) {
        float p[6] = {0, 0, 2, 0, 3, 0};
        EXPECT_EQ(IK2D_SolveLimb(p, c.target, c.flip), 1) << c.name;
        EXPECT_NEAR(Dist(p + 4, c.target), c.end_distance, 1e-4f) << c.name;
        EXPECT_NEAR(Dist(p + 4, p), c.p0_p2, 1e-4f) << c.name;
        EXPECT_NEAR(Dist(p + 2, p), 2, 1e-4f) << c.name;
        EXPECT_NEAR(Dist(p + 4, p + 2), 1, 1e-4f) << c.name;
    }
    // Flip mirrors the joint about the root-target line.
    float a[6] = {0, 0, 2, 0, 3, 0}, b[6] = {0, 0, 2, 0, 3, 0};
    // The target lies on the x axis, so mirroring about the root-target line just negates the
    // joint's y. By the law of cosines with lengths 2 and 1 and a distance of 2.5, the joint sits
    // at x = (4 - 1 + 6.25) / 5 = 1.85 and |y| = sqrt(4 - 1.85^2), about 0.76. The check on a[3]
    // rules out an unbent joint at y = 0, which would pass the mirror check trivially.
    const float t[2] = {2.5f, 0};
    IK2D_SolveLimb(a, t, 0);
    IK2D_SolveLimb(b, t, 1);
    EXPECT_NEAR(a[2], b[2], 1e-5f);
    EXPECT_NEAR(a[3], -b[3], 1e-5f);
    EXPECT_GT(std::fabs(a[3]), 0.1f);
}

TEST(IK2DSolvers, IterationCountsAndEdges) {
    // Four joints one unit apart reach exactly 3. far is at that full reach; near is sqrt(2) from
    // the root, well inside it.
    const float far[2] = {3, 0}, near[2] = {1, 1};
    float p[8];
    // Resets p to the straight line (0,0),(1,0),(2,0),(3,0) before each call, so no call starts
    // from another call's result.
    auto line = [&p] { for (int i = 0; i < 4; i++) p[2 * i] = (float)i, p[2 * i + 1] = 0; };
    line();
    EXPECT_EQ(IK2D_SolveFabrik(p, 4, far, 0, 0.01f), 1) << "exactly at full reach straightens without iterating";
    line();
    // With zero iterations and a target inside reach, the return is 0 and the joints keep their
    // starting x values.
    EXPECT_EQ(IK2D_SolveFabrik(p, 4, near, 0, 0.01f), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(p[2 * i], (float)i) << "no iterations: nothing moves";
    line();
    // Ten iterations converge: the end comes within 0.02 of near, against a tolerance argument of
    // 0.01.
    EXPECT_GT(IK2D_SolveFabrik(p, 4, near, 10, 0.01f), 0);
    EXPECT_LT(Dist(p + 6, near), 0.02f);
    // Joint counts of 1 and 65 both return 0, whatever the iteration count.
    EXPECT_EQ(IK2D_SolveFabrik(p, 1, near, 10, 0.01f), 0);
    EXPECT_EQ(IK2D_SolveFabrik(p, 65, near, 10, 0.01f), 0);
    line();
    // CCD shows the same edges: a single joint or zero iterations return 0, while 50 iterations
    // bring the end within 0.02 of near.
    EXPECT_EQ(IK2D_SolveCCD(p, 1, near, 10, 0.01f, 1), 0);
    EXPECT_EQ(IK2D_SolveCCD(p, 4, near, 0, 0.01f, 1), 0);
    EXPECT_GT(IK2D_SolveCCD(p, 4, near, 50, 0.01f, 1), 0);
    EXPECT_LT(Dist(p + 6, near), 0.02f);
}

// ---- chains in a world ----

class IK2DTest : public ::testing::Test {
public:
    App app{};
    Entity manager = 0;

    // World_Init must succeed before anything else. Every test then works through this one manager
    // entity, whose IK manager component gets its solver list later through List.
    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        manager = Entity_Create(&app);
        Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D);
    }
    // The world is cleared before the IK state, the world, the entity lists and the tag manager
    // are shut down, in that order.
    void TearDown() override {
        World_Clear(&app);
        IK2D_Shutdown(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }

    Transform* T(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }
    // A manager argument of 0 selects the fixture's own manager.
    IKManager2D* Manager(Entity m = 0) {
        return static_cast<IKManager2D*>(Component_Get(&app, m ? m : manager, KST_TYPE_IK_MANAGER2D));
    }
    // Creates an entity with a Transform at local (x, y). A parent of 0 leaves it at the root.
    Entity Node(Entity parent, float x, float y) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x, t->position[1] = y;
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
    // `count` bones along x, `length` apart, under `parent`; returns them root first.
    std::vector<Entity> Chain(int count, float length = 1, Entity parent = 0) {
        // The first bone sits at its parent's origin and each later bone sits length along x from
        // the previous one. With no parent, world x is 0, length, 2*length, and so on.
        std::vector<Entity> bones;
        for (int i = 0; i < count; i++) bones.push_back(Node(i ? bones.back() : parent, i ? length : 0, 0));
        return bones;
    }
    void List(std::vector<Entity> solvers, Entity m = 0) {
        // Frees any earlier list first, so a manager holds only the latest list. A solvers value
        // of 0 is taken as no list.
        if (Manager(m)->solvers) EntityList_Free(&app, Manager(m)->solvers);
        int32_t id = EntityList_Create(&app, solvers.data(), (int32_t)solvers.size());
        Manager(m)->solvers = id;
    }
    template <typename S>
    S* Solver(int32_t type, Entity effector, Entity target, Entity* out_entity = nullptr) {
        // Each solver gets its own entity. That entity is what List puts in a manager's list, so
        // callers that list the solver must ask for it through out_entity.
        Entity e = Entity_Create(&app);
        S* s = static_cast<S*>(Component_Add(&app, e, type));
        s->effector = effector, s->target = target;
        if (out_entity) *out_entity = e;
        return s;
    }
    // Runs only the IK pass, not the whole world update.
    void Frame() { IK2D_Update(&app); }
    // Reads world x and y from elements 12 and 13 of the 4x4 world matrix.
    void WorldPoint(Entity e, float out[2]) {
        float m[16];
        Transform_WorldMatrix(m, &app, e);
        out[0] = m[12], out[1] = m[13];
    }
    float EffectorGap(Entity effector, Entity target) {
        float a[2], b[2];
        WorldPoint(effector, a), WorldPoint(target, b);
        return Dist(a, b);
    }
};

TEST_F(IK2DTest, CCDChainLengthIsClamped) {
    struct Case { int32_t length; int32_t bones; };
    // chain_length maps to bone_count as follows: 1, 0 and -5 become 2; 3 stays 3; 64, 100 and
    // 1000 become 64. So values below 2 are raised to 2 and values above 64 are cut to 64.
    const Case cases[] = {{1, 2}, {0, 2}, {-5, 2}, {3, 3}, {64, 64}, {100, 64}, {1000, 64}};
    // Seventy bones give the effector enough ancestors for every length up to the cap of 64.
    std::vector<Entity> bones = Chain(70, 0.1f);
    Entity target = Node(0, 2, 2), se;
    CCDSolver2D* s = Solver<CCDSolver2D>(KST_TYPE_CCD_SOLVER2D, bones.back(), target, &se);
    List({se});
    for (const Case& c : cases) {
        // The component is fetched again each round rather than written through s.
        static_cast<CCDSolver2D*>(Component_Get(&app, se, KST_TYPE_CCD_SOLVER2D))->chain_length = c.length;
        Frame();
        ASSERT_EQ(app.ik2d->entry_count, 1) << c.length;
        EXPECT_EQ(app.ik2d->entries[0].bone_count, c.bones) << c.length;
        // The entry's last bone slot, first_bone + bone_count - 1, must be the effector's
        // Transform, whatever the count.
        EXPECT_EQ(app.ik2d->bones[app.ik2d->entries[0].first_bone + c.bones - 1], T(bones.back())) << c.length;
    }
    (void)s;
}

TEST_F(IK2DTest, LimbStretchesFoldsAndFlipMirrors) {
    struct Case { const char* name; float tx, ty; float gap; };
    const Case cases[] = {{"beyond reach", 5, 0, 3}, {"too close", 0.25f, 0, 0.25f}, {"in reach", 1, 1, 0}};
    for (const Case& c : cases) {
        std::vector<Entity> bones = Chain(3);
        // With lengths 1.5 and 1, the "beyond reach" target (5,0) expects a gap of 5 - 2.5 = 2.5.
        // The "too close" target (0.25,0) expects 0.5 - 0.25 = 0.25, and the in-reach target
        // expects 0.
        T(bones[1])->position[0] = 1.5f;   // lengths 1.5 and 1: reach 0.5 .. 2.5
        Entity target = Node(0, c.tx, c.ty), se;
        Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, bones[2], target, &se);
        List({se});
        Frame();
        float root[2], end[2], goal[2] = {c.tx, c.ty};
        WorldPoint(bones[0], root), WorldPoint(bones[2], end);
        // The expected gap is chosen by the first letter of the case name and computed from the
        // root's world position.
        float want_gap = c.name[0] == 'b' ? Dist(goal, root) - 2.5f : c.name[0] == 't' ? 0.5f - Dist(goal, root) : 0;
        EXPECT_NEAR(Dist(end, goal), want_gap, 1e-3f) << c.name;
        // World_Clear also removes the manager, so a fresh manager is created before the next
        // case.
        World_Clear(&app);
        manager = Entity_Create(&app);
        Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D);
    }
    float joints[2][2];
    for (int flip = 0; flip < 2; flip++) {
        std::vector<Entity> bones = Chain(3);
        // Lengths are 1 and 1 and the target (1.5,0) lies on the x axis. The elbow sits at x =
        // 0.75 with |y| = sqrt(1 - 0.5625), about 0.66, and flipping negates y.
        Entity target = Node(0, 1.5f, 0), se;
        Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, bones[2], target, &se)->flip = (uint8_t)flip;
        List({se});
        Frame();
        WorldPoint(bones[1], joints[flip]);
        EXPECT_LT(EffectorGap(bones[2], target), 1e-3f);
        World_Clear(&app);
        manager = Entity_Create(&app);
        Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D);
    }
    EXPECT_NEAR(joints[0][0], joints[1][0], 1e-4f);
    EXPECT_NEAR(joints[0][1], -joints[1][1], 1e-4f);
    EXPECT_GT(std::fabs(joints[0][1]), 0.1f);
}

TEST_F(IK2DTest, WeightsBlendTheShortWayAndManagerZeroLeavesTheChain) {
    // Two identical chains chase the same target. full keeps the component's default weight and
    // half is given 0.5.
    std::vector<Entity> full = Chain(3), half = Chain(3);
    Entity target = Node(0, 1, 1.2f), s_full, s_half;
    Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, full[2], target, &s_full);
    Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, half[2], target, &s_half)->weight = 0.5f;
    // Start rotations near the wrap so the short way differs from the plain average.
    T(full[0])->rotation[2] = T(half[0])->rotation[2] = 170;
    List({s_full, s_half});
    Frame();
    for (int i = 0; i < 2; i++) {
        // remainder(solved - start, 360) is the shortest signed turn, in the range -180 to 180. If
        // full's root went from 170 to -170, the plain difference is -340 but d is 20, so half
        // must sit at 180 (mod 360), not at 0.
        float solved = T(full[i])->rotation[2], start = i == 0 ? 170.0f : 0.0f;
        float d = std::remainder(solved - start, 360.0f);
        EXPECT_NEAR(std::remainder(T(half[i])->rotation[2] - (start + d * 0.5f), 360.0f), 0, 1e-3f) << i;
    }
    // A second manager with weight 0 lists its own chain. That chain's rotations must stay exactly
    // 0, while the fixture's manager still solves full and half in the same frame.
    std::vector<Entity> still = Chain(3);
    Entity other = Entity_Create(&app), s_still;
    static_cast<IKManager2D*>(Component_Add(&app, other, KST_TYPE_IK_MANAGER2D))->weight = 0;
    Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, still[2], target, &s_still);
    List({s_still}, other);
    Frame();
    for (Entity b : still) EXPECT_EQ(T(b)->rotation[2], 0.0f);
}

TEST_F(IK2DTest, DefaultPoseRepeatsAndWithoutItCCDConverges) {
    // Both chains get one iteration at velocity 0.3 with tolerance 0, so one frame does not reach
    // the target. Chain a keeps the default-pose flag as created; chain b clears it.
    std::vector<Entity> a = Chain(4), b = Chain(4);
    Entity target = Node(0, 0.5f, 2), sa, sb;
    CCDSolver2D* ca = Solver<CCDSolver2D>(KST_TYPE_CCD_SOLVER2D, a[3], target, &sa);
    ca->chain_length = 4, ca->iterations = 1, ca->velocity = 0.3f, ca->tolerance = 0;
    CCDSolver2D* cb = Solver<CCDSolver2D>(KST_TYPE_CCD_SOLVER2D, b[3], target, &sb);
    cb->chain_length = 4, cb->iterations = 1, cb->velocity = 0.3f, cb->tolerance = 0;
    cb->solve_from_default_pose = 0;
    List({sa, sb});
    Frame();
    // gap is chain b's effector distance after the first frame, the baseline for the later frames.
    float first[4], gap = EffectorGap(b[3], target);
    for (int i = 0; i < 4; i++) first[i] = T(a[i])->rotation[2];
    for (int f = 0; f < 5; f++) {
        Frame();
        // Chain a restarts from its stored default pose every frame, so each later frame must
        // reproduce the first frame's rotations exactly.
        for (int i = 0; i < 4; i++) EXPECT_EQ(T(a[i])->rotation[2], first[i]) << "frame " << f;
        float next = EffectorGap(b[3], target);
        // Chain b continues from last frame's result, so its gap must shrink strictly on each of
        // the five frames.
        EXPECT_LT(next, gap) << "frame " << f;
        gap = next;
    }
}

TEST_F(IK2DTest, MirroredParentStillBendsTowardTheTarget) {
    struct Case { const char* name; int32_t type; };
    const Case cases[] = {{"limb", KST_TYPE_LIMB_SOLVER2D}, {"ccd", KST_TYPE_CCD_SOLVER2D},
                          {"fabrik", KST_TYPE_FABRIK_SOLVER2D}};
    for (const Case& c : cases) {
        // The parent at (1,0.5) has x scale -1, so the chain runs toward world -x: (1,0.5),
        // (0,0.5), (-1,0.5). The target (-0.2,1.5) is about 1.56 from the root, inside the reach
        // of 2, and starts 1.28 from the end. Every solver must close the gap to under 0.05.
        Entity mirror = Node(0, 1, 0.5f);
        T(mirror)->scale[0] = -1;
        std::vector<Entity> bones = Chain(3, 1, mirror);
        Entity target = Node(0, -0.2f, 1.5f), se;
        if (c.type == KST_TYPE_LIMB_SOLVER2D) {
            Solver<LimbSolver2D>(c.type, bones[2], target, &se);
        } else if (c.type == KST_TYPE_CCD_SOLVER2D) {
            // CCD is given 50 iterations; limb and FABRIK keep their component defaults.
            Solver<CCDSolver2D>(c.type, bones[2], target, &se)->iterations = 50;
        } else {
            Solver<FabrikSolver2D>(c.type, bones[2], target, &se);
        }
        List({se});
        float before = EffectorGap(bones[2], target);
        Frame();
        EXPECT_LT(EffectorGap(bones[2], target), std::fmin(0.05f, before)) << c.name;
        World_Clear(&app);
        manager = Entity_Create(&app);
        Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D);
    }
}

TEST_F(IK2DTest, FabrikAtFullReachStraightensAndZeroIterationsKeepThePose) {
    // Bone 1 starts bent by 40 degrees. The target (0,2) is exactly at full reach 2, so even with
    // zero iterations the chain straightens: root at 90 and bone 1 at 0 (mod 360).
    std::vector<Entity> bones = Chain(3);
    T(bones[1])->rotation[2] = 40;
    Entity target = Node(0, 0, 2), se;
    FabrikSolver2D* s = Solver<FabrikSolver2D>(KST_TYPE_FABRIK_SOLVER2D, bones[2], target, &se);
    s->iterations = 0;
    List({se});
    Frame();
    EXPECT_LT(EffectorGap(bones[2], target), 1e-4f);
    EXPECT_NEAR(T(bones[0])->rotation[2], 90, 1e-3f);
    EXPECT_NEAR(std::remainder(T(bones[1])->rotation[2], 360.0f), 0, 1e-3f);
    // The target moves inside reach and the pose is zeroed, with default-pose solving switched
    // off. Zero iterations must then leave every rotation exactly 0, rather than restoring the
    // stored pose with bone 1 at 40.
    T(target)->position[0] = 0.5f, T(target)->position[1] = 0.5f;
    T(bones[0])->rotation[2] = 0, T(bones[1])->rotation[2] = 0;
    static_cast<FabrikSolver2D*>(Component_Get(&app, se, KST_TYPE_FABRIK_SOLVER2D))->solve_from_default_pose = 0;
    Frame();
    for (Entity b : bones) EXPECT_EQ(T(b)->rotation[2], 0.0f);
}

TEST_F(IK2DTest, RemovingAndAddingASolverCapturesANewDefaultPose) {
    std::vector<Entity> bones = Chain(3);
    Entity target = Node(0, 1, 1), se;
    Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, bones[2], target, &se);
    List({se});
    Frame();
    float solved = T(bones[0])->rotation[2];
    // The component is removed and added again on the same entity. The shorter arm (lengths 0.5
    // and 1, target about 1.24 away) and the root at 33 must be what the next frame captures. The
    // check reads the default-pose row at the solver entity's slot, which must be valid and hold
    // 33 as its first rotation.
    Component_Remove(&app, se, KST_TYPE_LIMB_SOLVER2D);
    T(bones[0])->rotation[2] = 0;
    T(bones[1])->rotation[2] = 0;
    T(bones[1])->position[0] = 0.5f;   // a shorter arm: a different answer if the old pose came back
    LimbSolver2D* again = static_cast<LimbSolver2D*>(Component_Add(&app, se, KST_TYPE_LIMB_SOLVER2D));
    again->effector = bones[2], again->target = target;
    T(target)->position[0] = 1.2f, T(target)->position[1] = 0.3f;
    T(bones[0])->rotation[2] = 33;   // the new default pose
    Frame();
    EXPECT_LT(EffectorGap(bones[2], target), 1e-3f);
    EXPECT_NE(T(bones[0])->rotation[2], solved);
    IK2DDefaultPose& row = app.ik2d->default_poses[Entity_SlotOf(se)];
    EXPECT_EQ(row.valid, 1);
    EXPECT_EQ(row.rotations[0], 33.0f);
}

TEST_F(IK2DTest, ASolverListedByTwoManagersIsSolvedTwice) {
    std::vector<Entity> once = Chain(3), twice = Chain(3);
    // The fixture's manager lists s1 and s2 and the other manager lists s2 again, giving 3
    // entries. Both solvers blend at 0.5 without restoring a default pose, so the chain solved
    // twice ends closer to the target.
    Entity target = Node(0, 1, 1.2f), s1, s2;
    LimbSolver2D* a = Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, once[2], target, &s1);
    a->weight = 0.5f, a->solve_from_default_pose = 0;
    LimbSolver2D* b = Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, twice[2], target, &s2);
    b->weight = 0.5f, b->solve_from_default_pose = 0;
    Entity other = Entity_Create(&app);
    Component_Add(&app, other, KST_TYPE_IK_MANAGER2D);
    List({s1, s2});
    List({s2}, other);
    Frame();
    ASSERT_EQ(app.ik2d->entry_count, 3);
    float gap_once = EffectorGap(once[2], target), gap_twice = EffectorGap(twice[2], target);
    EXPECT_LT(gap_twice, gap_once);
}

TEST_F(IK2DTest, BadInputDropsOrSkipsWithoutNaN) {
    struct Case {
        const char* name;
        void (*arrange)(IK2DTest& t, std::vector<Entity>& bones, Entity target, CCDSolver2D* s, Entity se);
        int entries;   // solver entries after the frame
    };
    // The arrange entries are captureless lambdas stored as function pointers. They cannot capture
    // the local nan, so they read it from this static.
    const float nan = std::nanf("");
    static float s_nan;
    s_nan = nan;
    // entries is the cache size after the change. 0 means the solver was dropped, for example when
    // the effector is gone, the chain is longer than its ancestors, or the list is freed. 1 means
    // it stays and must still produce only finite rotations. Lengths 0 and -3 are raised to 2, as
    // the clamping test shows, so those solvers stay.
    const Case cases[] = {
        {"effector missing", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->effector = 0; }, 0},
        {"effector dead", [](IK2DTest& t, std::vector<Entity>& b, Entity, CCDSolver2D*, Entity) { Entity_Destroy(&t.app, b[3]); }, 0},
        {"bone without Transform",
         [](IK2DTest& t, std::vector<Entity>& b, Entity, CCDSolver2D*, Entity) {
             Component_Remove(&t.app, b[1], KST_TYPE_TRANSFORM);
         }, 0},
        {"chain longer than the parents", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->chain_length = 5; }, 0},
        {"chain length 1000", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->chain_length = 1000; }, 0},
        {"chain length 0", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->chain_length = 0; }, 1},
        {"chain length negative", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->chain_length = -3; }, 1},
        {"target dead", [](IK2DTest& t, std::vector<Entity>&, Entity target, CCDSolver2D*, Entity) { Entity_Destroy(&t.app, target); }, 1},
        {"target missing", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->target = 0; }, 1},
        {"weight NaN", [](IK2DTest&, std::vector<Entity>&, Entity, CCDSolver2D* s, Entity) { s->weight = s_nan; }, 1},
        {"manager weight NaN", [](IK2DTest& t, std::vector<Entity>&, Entity, CCDSolver2D*, Entity) { t.Manager()->weight = s_nan; }, 1},
        {"target position NaN", [](IK2DTest& t, std::vector<Entity>&, Entity target, CCDSolver2D*, Entity) { t.T(target)->position[0] = s_nan; }, 1},
        {"zero-length bones",
         [](IK2DTest& t, std::vector<Entity>& b, Entity, CCDSolver2D*, Entity) {
             // Every bone gets local x 0, so all four joints coincide and each bone has length
             // zero.
             for (Entity e : b) t.T(e)->position[0] = 0;
         }, 1},
        {"target on a joint",
         [](IK2DTest& t, std::vector<Entity>&, Entity target, CCDSolver2D*, Entity) { t.T(target)->position[0] = 1, t.T(target)->position[1] = 0; }, 1},
        {"entity list freed",
         [](IK2DTest& t, std::vector<Entity>&, Entity, CCDSolver2D*, Entity) { EntityList_Free(&t.app, t.Manager()->solvers); }, 0},
        {"solver entity inactive", [](IK2DTest& t, std::vector<Entity>&, Entity, CCDSolver2D*, Entity se) { Entity_SetActive(&t.app, se, 0); }, 0},
        {"solver disabled",
         [](IK2DTest& t, std::vector<Entity>&, Entity, CCDSolver2D*, Entity se) { Component_SetEnabled(&t.app, se, KST_TYPE_CCD_SOLVER2D, 0); }, 0},
    };
    for (const Case& c : cases) {
        std::vector<Entity> bones = Chain(4);
        Entity target = Node(0, 1, 2), se;
        CCDSolver2D* s = Solver<CCDSolver2D>(KST_TYPE_CCD_SOLVER2D, bones[3], target, &se);
        s->chain_length = 4;
        List({se});
        // One frame runs on valid input before the change is applied.
        Frame();
        // Rotations are zeroed so any non-finite value must come from the frames after arrange.
        for (Entity b : bones) T(b)->rotation[2] = 0;
        c.arrange(*this, bones, target, static_cast<CCDSolver2D*>(Component_Get(&app, se, KST_TYPE_CCD_SOLVER2D)), se);
        // Two frames follow the change, so the check also covers a frame run after the first one
        // that saw the bad input.
        Frame();
        Frame();
        EXPECT_EQ(app.ik2d->entry_count, c.entries) << c.name;
        for (Entity b : bones) {
            // Bones that were destroyed, as the effector is in "effector dead", are skipped.
            if (Transform* t = Entity_IsAlive(&app, b) ? T(b) : nullptr) {
                for (float v : t->rotation) EXPECT_TRUE(std::isfinite(v)) << c.name;
            }
        }
        World_Clear(&app);
        manager = Entity_Create(&app);
        Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D);
    }
}

TEST_F(IK2DTest, InTheWorldUpdateTheChainFollowsAMovingTarget) {
    // The arm has lengths 1 and 1. The tail has 16 bones 0.25 apart starting at (0,-3), so its end
    // starts at (3.75,-3), about 2.66 from its target (2,-1).
    std::vector<Entity> arm = Chain(3), tail = Chain(16, 0.25f);
    T(tail[0])->position[1] = -3;
    Entity hand = Node(0, 1, 1), tail_target = Node(0, 2, -1), s_arm, s_tail;
    Solver<LimbSolver2D>(KST_TYPE_LIMB_SOLVER2D, arm[2], hand, &s_arm);
    CCDSolver2D* c = Solver<CCDSolver2D>(KST_TYPE_CCD_SOLVER2D, tail[15], tail_target, &s_tail);
    c->chain_length = 16;
    List({s_arm, s_tail});
    float start_gap = EffectorGap(tail[15], tail_target);
    for (int f = 0; f < 30; f++) {
        float a = 0.1f * (float)f;
        // The hand circles at radius 1.2, inside the arm's reach of 2, over angles 0 to 2.9
        // radians. The full World_Update must keep the effector on it every frame.
        T(hand)->position[0] = 1.2f * std::cos(a), T(hand)->position[1] = 1.2f * std::sin(a);
        World_Update(&app);
        EXPECT_LT(EffectorGap(arm[2], hand), 1e-3f) << "frame " << f;
    }
    // After 30 frames the tail must have closed at least half its starting gap.
    EXPECT_LT(EffectorGap(tail[15], tail_target), start_gap * 0.5f);
}

}  // namespace
