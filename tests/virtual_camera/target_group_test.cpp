// Camera target groups: members, measuring, moving and group framing.
#include "camera/virtual_camera/camera_target_group.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/time/time.h"
#include "world/lists/entity_lists.h"
#include "tests/common/failing_malloc.h"
#include "tests/common/failing_new.h"
#include "tests/render_view/view_fixture.h"

namespace {

class TargetGroupTest : public ViewTest {
protected:
    Time time{};
    void SetUp() override {
        ViewTest::SetUp();
        time.delta = time.unscaled_delta = 0.1f;
        app.time = &time;
    }
    void TearDown() override {
        app.time = nullptr;
        VirtualCameras_Shutdown(&app);
        ViewTest::TearDown();
        EntityLists_Shutdown(&app);  // the view fixture does not own entity lists
    }
    Entity Place(float x, float y) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        return e;
    }
    Entity Group(int mode) {
        Entity g = Place(0, 0);
        static_cast<CameraTargetGroup*>(Component_Add(&app, g, KST_TYPE_CAMERA_TARGET_GROUP))->position_mode = mode;
        return g;
    }
    const float* PositionOf(Entity e) {
        return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->position;
    }
};

// Adding or removing a member without memory answers 0 and leaves the group
// as it was; with memory back the same call works.
TEST_F(TargetGroupTest, AMemberChangeWithoutMemoryLeavesTheGroup) {
    Entity g = Group(1);
    Entity a = Place(0, 0), b = Place(4, 0);
    ASSERT_EQ(CameraTargetGroup_AddMember(&app, g, a, 3, 0), 1);
    for (int remove = 0; remove < 2; remove++) {
        for (int64_t nth = 0; nth < 8; nth++) {
            Test_FailNew(nth);
            const int done = remove ? CameraTargetGroup_RemoveMember(&app, g, a) : CameraTargetGroup_AddMember(&app, g, b, 1, 0);
            Test_FailNew(-1);
            if (done) break;
            EXPECT_EQ(CameraTargetGroup_MemberCount(&app, g), remove ? 2 : 1) << nth;
            EXPECT_EQ(CameraTargetGroup_FindMember(&app, g, a), 0) << nth;
        }
        EXPECT_EQ(CameraTargetGroup_MemberCount(&app, g), remove ? 1 : 2);
    }
    EXPECT_EQ(CameraTargetGroup_FindMember(&app, g, b), 0);
}

// Both lists as they stand: the member handles and the raw points.
struct GroupLists {
    std::vector<Entity> entities;
    std::vector<float> points;
    bool operator==(const GroupLists&) const = default;
};

GroupLists ListsOf(App* app, const CameraTargetGroup* g) {
    int32_t count = 0, point_count = 0;
    const Entity* list = EntityList_Get(app, g->targets, &count);
    const float* p = g->members ? LinePoints_Get(app, g->members, &point_count) : nullptr;
    GroupLists lists;
    if (list) lists.entities.assign(list, list + count);
    if (p) lists.points.assign(p, p + point_count * 3);
    return lists;
}

// Every allocation of a member change fails in turn, through malloc or
// operator new: each failed try answers 0 and leaves both lists exactly as
// they were, and the try that gets its memory makes the whole change. Both
// lists start with room for 4, so a fifth member grows them; a group read
// without points makes its point list on its first change.
TEST_F(TargetGroupTest, AMemberChangeFailingAtAnyAllocationChangesBothListsOrNeither) {
    struct Case {
        const char* name;
        bool by_new;          // else malloc fails
        int members;          // members before the change
        bool without_points;  // the targets were read without a point list
        bool remove;          // remove the first member, else add a new one
    } cases[] = {
        {"first member, malloc", false, 0, false, false},
        {"fifth member, malloc", false, 4, false, false},
        {"fifth member, operator new", true, 4, false, false},
        {"removal that makes the points, malloc", false, 5, true, true},
        {"removal that makes the points, operator new", true, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity g = Group(1);
        CameraTargetGroup* group = static_cast<CameraTargetGroup*>(Component_Get(&app, g, KST_TYPE_CAMERA_TARGET_GROUP));
        std::vector<Entity> members;
        for (int i = 0; i < c.members; i++) members.push_back(Place(float(i), 0));
        if (c.without_points) {
            group->targets = EntityList_Create(&app, members.data(), int32_t(members.size()));
        } else {
            for (int i = 0; i < c.members; i++)
                ASSERT_EQ(CameraTargetGroup_AddMember(&app, g, members[size_t(i)], float(i + 2), float(i)), 1);
        }
        const Entity added = Place(9, 0);
        const GroupLists before = ListsOf(&app, group);

        int done = 0, refused = 0;
        for (int64_t nth = 0; nth < 64 && !done; nth++) {
            if (c.by_new)
                Test_FailNew(nth);
            else
                Test_FailMalloc(nth);
            done = c.remove ? CameraTargetGroup_RemoveMember(&app, g, members[0])
                            : CameraTargetGroup_AddMember(&app, g, added, 7, 3);
            Test_FailNew(-1);
            Test_FailMalloc(-1);
            if (!done) {
                refused++;
                EXPECT_EQ(ListsOf(&app, group), before) << "failing allocation " << nth;
            }
        }
        ASSERT_EQ(done, 1);
        // A change that went through at once never met a failed allocation.
        EXPECT_GT(refused, 0) << "no allocation of the change failed";
        const GroupLists after = ListsOf(&app, group);
        const size_t count = size_t(c.remove ? c.members - 1 : c.members + 1);
        ASSERT_EQ(after.entities.size(), count);
        ASSERT_EQ(after.points.size(), count * 3);
        if (c.remove) {
            EXPECT_EQ(after.entities[0], members[1]);
            EXPECT_EQ(after.points[0], 1.0f) << "a target without a point counts with weight 1";
        } else {
            EXPECT_EQ(after.entities.back(), added);
            EXPECT_EQ(after.points[(count - 1) * 3], 7.0f);
            EXPECT_EQ(after.points[(count - 1) * 3 + 1], 3.0f);
        }
    }
}

TEST_F(TargetGroupTest, MembersAddUpdateAndRemove) {
    Entity g = Group(1);
    Entity a = Place(0, 0), b = Place(4, 0), c = Place(100, 0);
    EXPECT_EQ(CameraTargetGroup_AddMember(&app, g, a, 3, 0), 1);
    EXPECT_EQ(CameraTargetGroup_AddMember(&app, g, c, 1, 0), 1);
    EXPECT_EQ(CameraTargetGroup_AddMember(&app, g, b, 1, 0), 1);
    EXPECT_EQ(CameraTargetGroup_AddMember(&app, g, c, 0, 2), 1);  // updated, not duplicated: weight 0 ignores it
    EXPECT_EQ(CameraTargetGroup_MemberCount(&app, g), 3);
    EXPECT_EQ(CameraTargetGroup_AddMember(&app, g, 12345, 1, 0), 0);  // no entity handle
    VirtualCameras_Update(&app);  // needs a camera or brain to run
    Entity camera = Place(0, 0);
    Component_Add(&app, camera, KST_TYPE_VIRTUAL_CAMERA);
    VirtualCameras_Update(&app);
    EXPECT_NEAR(PositionOf(g)[0], 1, 1e-5);  // weights 3 and 1 at 0 and 4

    // Removing keeps the others' weights on their own entities.
    EXPECT_EQ(CameraTargetGroup_RemoveMember(&app, g, c), 1);
    EXPECT_EQ(CameraTargetGroup_RemoveMember(&app, g, c), 0);
    EXPECT_EQ(CameraTargetGroup_FindMember(&app, g, b), 1);
    VirtualCameras_Update(&app);
    EXPECT_NEAR(PositionOf(g)[0], 1, 1e-5);
    // A dead member is ignored; centre mode takes the bounds' middle.
    Entity_Destroy(&app, a);
    static_cast<CameraTargetGroup*>(Component_Get(&app, g, KST_TYPE_CAMERA_TARGET_GROUP))->position_mode = 0;
    VirtualCameras_Update(&app);
    EXPECT_NEAR(PositionOf(g)[0], 4, 1e-5);
}

TEST_F(TargetGroupTest, FramingFitsTheGroupAndAnEmptyGroupDoesNotFrame) {
    Entity g = Group(0);
    CameraTargetGroup_AddMember(&app, g, Place(-5, 0), 1, 0);
    CameraTargetGroup_AddMember(&app, g, Place(5, 0), 1, 0);
    Entity camera = Place(0, 0);
    VirtualCamera* c = static_cast<VirtualCamera*>(Component_Add(&app, camera, KST_TYPE_VIRTUAL_CAMERA));
    c->follow = g;
    VirtualCameras_Update(&app);
    EXPECT_NEAR(c->framed_ortho_size, 10 * 0.5f / 0.8f / (16.0f / 9.0f), 1e-4);  // about 3.52
    CameraPose pose;
    ASSERT_EQ(ActivePose(&app, camera, &pose), 1);
    EXPECT_NEAR(pose.ortho_size, 3.515625f, 1e-4);

    // The minimum size bounds it; with no counting member nothing is framed.
    c->min_ortho_size = 4;
    VirtualCamera_Reset(&app, camera);
    VirtualCameras_Update(&app);
    EXPECT_FLOAT_EQ(c->framed_ortho_size, 4);
    CameraTargetGroup* group = static_cast<CameraTargetGroup*>(Component_Get(&app, g, KST_TYPE_CAMERA_TARGET_GROUP));
    GroupWrite(&app, group, nullptr, nullptr, 0);
    VirtualCameras_Update(&app);
    EXPECT_EQ(c->framed_ortho_size, 0);

    // Perspective: the distance that fits the height need.
    GroupBounds bounds = {{0, 0}, {0, 10}};
    c->fov = 90;
    c->group_framing_mode = 1;
    c->initialized = 0;
    EXPECT_NEAR(VirtualCamera_GroupFraming(c, &bounds, 0, 1, 0.1f), 10 * 0.5f / 0.8f, 1e-3);
}

}  // namespace
