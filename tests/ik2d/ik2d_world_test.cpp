// The IK pass inside the world update, after animation: an Animator moves a
// limb's target and a pose moves a CCD chain's target, and the chains follow
// in the same frame.
#include "tests/animator/animator_fixture.h"

#include <cmath>

#include "animation/ik/ik2d.h"
#include "animation/pose/anim_pose.h"

namespace {

class IK2DWorldTest : public AnimatorTest {
public:
    // Creates an entity with a Transform at local (x, y), parented only when parent is nonzero.
    Entity Node(Entity parent, float x, float y) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x, t->position[1] = y;
        if (parent) Transform_SetParent(&app, e, parent);
        return e;
    }
    // A clip circling the root position at radius r once per second.
    int32_t Circle(float cx, float cy, float r) {
        // Adds two float curves on Transform position components 0 and 1, with 17 keys at k/16
        // seconds. Key 16 repeats key 0's angle after a full turn of 6.2831853 radians, so the
        // circle closes at one second.
        int32_t clip = AnimationClip_Create(&app);
        int32_t x = AnimationClip_AddCurve(&app, clip, "", "Transform", "position", 0, ANIM_CURVE_FLOAT);
        int32_t y = AnimationClip_AddCurve(&app, clip, "", "Transform", "position", 1, ANIM_CURVE_FLOAT);
        for (int k = 0; k <= 16; k++) {
            float a = float(k) / 16 * 6.2831853f;
            AnimationClip_SetKey(&app, clip, x, float(k) / 16, cx + r * std::cos(a));
            AnimationClip_SetKey(&app, clip, y, float(k) / 16, cy + r * std::sin(a));
        }
        return clip;
    }
    // World-space distance between the two entities' matrix translations.
    float Gap(Entity a, Entity b) {
        float ma[16], mb[16];
        Transform_WorldMatrix(ma, &app, a);
        Transform_WorldMatrix(mb, &app, b);
        return std::hypot(ma[12] - mb[12], ma[13] - mb[13]);
    }
    void TearDown() override {
        // The IK state is shut down before the base fixture's teardown runs.
        IK2D_Shutdown(&app);
        AnimatorTest::TearDown();
    }
};

TEST_F(IK2DWorldTest, ChainsFollowTargetsThatAnimationMoves) {
    // A three-bone arm (lengths 1 and 1) whose target an Animator circles within reach.
    Entity shoulder = Node(0, 0, 0), elbow = Node(shoulder, 1, 0), hand = Node(elbow, 1, 0);
    // The shoulder is at the origin and the hand starts at (2,0). The grip circle, centre
    // (0.5,0.5) and radius 0.6, stays between about 0.11 and 1.31 from the shoulder, inside the
    // reach of 2.
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "Circle", Circle(0.5f, 0.5f, 0.6f));
    Entity grip = Node(0, 0, 0);
    static_cast<Animator*>(Component_Add(&app, grip, KST_TYPE_ANIMATOR))->controller = c;
    Entity arm = Entity_Create(&app);
    LimbSolver2D* limb = static_cast<LimbSolver2D*>(Component_Add(&app, arm, KST_TYPE_LIMB_SOLVER2D));
    limb->effector = hand, limb->target = grip;

    // A 16-bone tail whose target a pose circles.
    Entity bone = 0;
    // The first bone is placed at (0,-3) and each later one 0.25 along x under the previous. bone
    // ends as the last, and it serves as the CCD effector.
    for (int i = 0; i < 16; i++) bone = Node(bone, i ? 0.25f : 0.0f, i ? 0.0f : -3.0f);
    Entity bait = Node(0, 0, 0);
    // The bait circles centre (2,-1.5) at radius 0.5.
    int32_t bait_clip = Circle(2, -1.5f, 0.5f);
    AnimPose* pose = AnimPose_Create(&app, bait);
    AnimPose_Bind(&app, pose, bait_clip);
    Entity tail = Entity_Create(&app);
    CCDSolver2D* ccd = static_cast<CCDSolver2D*>(Component_Add(&app, tail, KST_TYPE_CCD_SOLVER2D));
    ccd->effector = bone, ccd->target = bait, ccd->chain_length = 16;

    Entity manager = Entity_Create(&app);
    Entity solvers[2] = {arm, tail};
    static_cast<IKManager2D*>(Component_Add(&app, manager, KST_TYPE_IK_MANAGER2D))->solvers =
        EntityList_Create(&app, solvers, 2);

    // grip_t is read after each update to sum how far the Animator moved grip.
    const Transform* grip_t = static_cast<const Transform*>(Component_Get(&app, grip, 0));
    float pose_time = 0, first_tail_gap = -1, travelled = 0, last[2] = {0, 0};
    for (int f = 0; f < 40; f++) {
        pose_time += 1.0f / 60;
        // The pose is applied before World_Update, so the IK pass in that same update already sees
        // the bait's new position.
        AnimPose_Begin(&app, pose);
        AnimPose_AddClip(&app, pose, bait_clip, pose_time, 1, 1);
        AnimPose_Apply(&app, pose, nullptr, nullptr);
        // The baseline gap is taken once, after the first pose is applied and before any solve.
        if (first_tail_gap < 0) first_tail_gap = Gap(bone, bait);
        World_Update(&app);
        EXPECT_LT(Gap(hand, grip), 1e-3f) << "frame " << f;
        // Sums the grip's per-frame steps from the second frame on. The total must exceed 1.
        if (f > 0) travelled += std::hypot(grip_t->position[0] - last[0], grip_t->position[1] - last[1]);
        last[0] = grip_t->position[0], last[1] = grip_t->position[1];
    }
    EXPECT_GT(travelled, 1.0f) << "the Animator moved the target";
    EXPECT_LT(Gap(bone, bait), first_tail_gap * 0.5f);
    // The pose is destroyed explicitly before teardown.
    AnimPose_Destroy(&app, pose);
}

}  // namespace
