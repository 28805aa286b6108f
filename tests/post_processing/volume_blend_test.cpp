// The volume blend: weights, priorities, local volumes by their colliders,
// layers and the trigger entity, and render-list volume items.
#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "render/render_list.h"
#include "render/view/render_view.h"
#include "tests/post_processing/post_fixture.h"
#include "world/entity/entity.h"

namespace {

// Builds volumes on entities and evaluates the blend through a RenderView; the view's camera
// position or trigger position gives the evaluation point.
class VolumeBlend : public PostTest {
protected:
    RenderView view{};

    void SetUp() override {
        PostTest::SetUp();
        // These view fields are set once per test; RenderListVolumes later points extra_lists at
        // its own list and sets the count to 1.
        view.world_view = 1;
        view.excluded_volumes = ~1u;
        view.extra_list_count = -1;
    }
    // A profile overriding Bloom intensity, and its flag and iteration count.
    int BloomProfile(float intensity, int active = 1) {
        int id = VolumeProfile_Create(&app);
        VolumeStack& s = VolumeProfile_Get(&app, id)->stack;
        // Override bits 1, 5 and 7 mark intensity, the flag and the iteration count. Threshold has
        // no bit, so the blend keeps its default.
        s.bloom.header = {1, uint8_t(active), (1u << 1) | (1u << 5) | (1u << 7)};
        s.bloom.intensity = intensity;
        s.bloom.high_quality_filtering = 1;
        s.bloom.max_iterations = 3;
        return id;
    }
    // The entity gets a Transform at (x, y). `last` keeps the entity so a test can change its
    // layer, enabled state or colliders afterwards.
    Volume* AddVolume(int profile, float x = 0.0f, float y = 0.0f, uint8_t global = 1) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        Volume* v = static_cast<Volume*>(Component_Add(&app, e, KST_TYPE_VOLUME));
        v->profile = profile;
        v->is_global = global;
        last = e;
        return v;
    }
    VolumeStack Blend(float x = 0.0f, float y = 0.0f) {
        // World transforms update first, so positions and colliders set since the last Blend take
        // part.
        Transform_UpdateWorld(&app);
        view.camera_position[0] = x;
        view.camera_position[1] = y;
        VolumeStack s;
        Render_EvaluateVolumes(&app, &view, &s);
        return s;
    }
    Entity last = 0;
};

TEST_F(VolumeBlend, NoVolumeGivesTheDefaults) {
    VolumeStack s = Blend();
    VolumeStack defaults = DefaultStack();
    EXPECT_EQ(memcmp(&s, &defaults, sizeof s), 0);
    // A null view gives the defaults too.
    Render_EvaluateVolumes(&app, nullptr, &s);
    EXPECT_EQ(memcmp(&s, &defaults, sizeof s), 0);
}

// At weight 0.5, floats move halfway from the default towards the profile: 0 + (2 − 0) × 0.5 = 1.
// The flag and the integer are copied whole, not interpolated.
TEST_F(VolumeBlend, WeightBlendsFloatsAndCopiesFlagsWhole) {
    AddVolume(BloomProfile(2.0f))->weight = 0.5f;
    VolumeStack s = Blend();
    EXPECT_EQ(s.bloom.header.present, 1);
    EXPECT_EQ(s.bloom.header.active, 1);
    EXPECT_EQ(s.bloom.header.overrides, 0u);  // the stack's masks stay clear
    EXPECT_FLOAT_EQ(s.bloom.intensity, 1.0f);
    EXPECT_EQ(s.bloom.high_quality_filtering, 1);
    EXPECT_EQ(s.bloom.max_iterations, 3);
    EXPECT_FLOAT_EQ(s.bloom.threshold, 0.9f);  // not overridden
}

// Higher priority is applied later and so wins at weight 1. Equal priorities keep the order the
// volumes were added, so the second one wins.
TEST_F(VolumeBlend, PriorityThenGatheringOrder) {
    struct Case {
        float first_priority, second_priority;
        float expected;  // the profile applied last wins at weight 1
    } cases[] = {{1, 0, 4}, {0, 1, 8}, {0, 0, 8}};
    for (const Case& c : cases) {
        World_Clear(&app);
        AddVolume(BloomProfile(4.0f))->priority = c.first_priority;
        AddVolume(BloomProfile(8.0f))->priority = c.second_priority;
        EXPECT_EQ(Blend().bloom.intensity, c.expected) << c.first_priority << " " << c.second_priority;
    }
}

// Each volume is left out for its own reason: weight 0, negative weight, no profile, a layer
// outside the view's mask, local with no colliders, an inactive profile, and a disabled component.
// Nothing blends, so Bloom is not present and its intensity stays 0.
TEST_F(VolumeBlend, VolumesThatTakeNoPart) {
    int profile = BloomProfile(2.0f);
    AddVolume(profile)->weight = 0.0f;
    AddVolume(profile)->weight = -1.0f;
    AddVolume(0);
    AddVolume(profile);
    Entity_SetLayer(&app, last, 3);  // not in the camera's mask
    AddVolume(profile, 0, 0, 0);     // local without colliders
    AddVolume(BloomProfile(5.0f, 0));  // present but inactive
    AddVolume(profile);
    Component_SetEnabled(&app, last, KST_TYPE_VOLUME, 0);
    VolumeStack s = Blend();
    EXPECT_EQ(s.bloom.header.present, 0);
    EXPECT_EQ(s.bloom.intensity, 0.0f);

    // An inactive profile does not switch an effect off.
    World_Clear(&app);
    AddVolume(profile);
    // The inactive profile is applied after the active one, yet active stays 1 and intensity stays
    // 2: its values are not blended either.
    AddVolume(BloomProfile(5.0f, 0))->priority = 1;
    s = Blend();
    EXPECT_EQ(s.bloom.header.active, 1);
    EXPECT_EQ(s.bloom.intensity, 2.0f);
}

// The box is 2 wide at the origin, so its edge is at 1. The factor is 1 inside and 1 −
// distance/blend_distance outside. x 2 with blend 4 is 1 unit out, giving 0.75. x −3 with blend 8
// is 2 units out, also 0.75. Blend 0 gives 0 outside. x 5 is 4 units out at blend 4, giving 0.
TEST_F(VolumeBlend, LocalVolumesFadeByDistanceToTheirColliders) {
    int profile = BloomProfile(1.0f);
    Volume* v = AddVolume(profile, 0, 0, 0);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, last, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = box->size[1] = 2.0f;
    struct Case {
        float x, blend_distance, factor;
    } cases[] = {{0.5f, 4, 1}, {2.0f, 4, 0.75f}, {2.0f, 0, 0}, {5.0f, 4, 0}, {-3.0f, 8, 0.75f}};
    for (const Case& c : cases) {
        v = static_cast<Volume*>(Component_Get(&app, last, KST_TYPE_VOLUME));
        v->blend_distance = c.blend_distance;
        EXPECT_NEAR(Blend(c.x, 0.0f).bloom.intensity, c.factor, 1e-5f) << c.x << " " << c.blend_distance;
    }
    // The trigger entity's position is the evaluation point, not the camera's.
    v->blend_distance = 0;
    view.volume_trigger_set = 1;
    view.volume_trigger_position[0] = 0.25f;
    // The trigger at x 0.25 is inside the box, so the factor is 1 even though the camera is 50
    // units away.
    EXPECT_EQ(Blend(50.0f, 0.0f).bloom.intensity, 1.0f);
}

TEST_F(VolumeBlend, MirroredLocalVolumeKeepsItsColliderInPlace) {
    // Mirrored in x, the box at offset (2, 1) lies at (-2, 1); a mirror read
    // as a half turn would put it at (-2, -1).
    Volume* v = AddVolume(BloomProfile(1.0f), 0, 0, 0);
    v->blend_distance = 0;
    static_cast<Transform*>(Component_Get(&app, last, KST_TYPE_TRANSFORM))->scale[0] = -1.0f;
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, last, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = box->size[1] = 1.0f;
    box->offset[0] = 2.0f;
    box->offset[1] = 1.0f;
    // With blend_distance 0, only a point inside the 1-wide box gets intensity 1.
    EXPECT_EQ(Blend(-2.0f, 1.0f).bloom.intensity, 1.0f);
    EXPECT_EQ(Blend(-2.0f, -1.0f).bloom.intensity, 0.0f);
}

// Calls Volume_LocalFactor directly. A circle of radius 2 at the origin with a point 1.5 away
// inside gives 1. The capsule runs from (0, 0) to (0, 4) with radius 0.5; q is 1.5 from its axis,
// so 1 unit outside, and blend 2 gives 1 − 1/2 = 0.5. An empty shape, or 0 as the second argument,
// gives 0.
TEST_F(VolumeBlend, LocalFactorByShape) {
    ColliderShape2D circle{};
    circle.count = 1;
    circle.radius = 2.0f;
    const float p[2] = {1.5f, 0.0f};
    EXPECT_EQ(Volume_LocalFactor(&circle, 1, 0.0f, p), 1.0f);
    ColliderShape2D capsule{};
    capsule.count = 2;
    capsule.points[1][0] = 0.0f;
    capsule.points[1][1] = 4.0f;
    capsule.radius = 0.5f;
    const float q[2] = {1.5f, 2.0f};
    EXPECT_FLOAT_EQ(Volume_LocalFactor(&capsule, 1, 2.0f, q), 0.5f);
    ColliderShape2D empty{};
    EXPECT_EQ(Volume_LocalFactor(&empty, 1, 10.0f, p), 0.0f);
    EXPECT_EQ(Volume_LocalFactor(&circle, 0, 10.0f, p), 0.0f);
}

TEST_F(VolumeBlend, RenderListVolumes) {
    RenderList* list = RenderList_Create();
    ASSERT_NE(list, nullptr);
    Volume global{1, 0, 0.25f, 0, BloomProfile(4.0f)};
    RenderList_AddVolume(list, &global, nullptr, -3);
    ColliderShape2D circle{};
    circle.count = 1;
    circle.points[0][0] = 10.0f;
    circle.radius = 1.0f;
    Volume local{0, 2.0f, 1.0f, 1.0f, BloomProfile(8.0f)};
    RenderList_AddVolume(list, &local, &circle, 1);
    // A null list or a null volume adds nothing. The global volume brings no shape, hence one
    // shape for two volumes.
    RenderList_AddVolume(nullptr, &local, &circle, 1);
    RenderList_AddVolume(list, nullptr, &circle, 1);
    EXPECT_EQ(list->arrays[RENDER_LIST_VOLUMES].count, 2);
    EXPECT_EQ(list->arrays[RENDER_LIST_VOLUME_SHAPES].count, 1);
    view.extra_lists = &list;
    view.extra_list_count = 1;
    EXPECT_FLOAT_EQ(Blend().bloom.intensity, 1.0f);  // the local one is too far
    EXPECT_FLOAT_EQ(Blend(12.0f, 0.0f).bloom.intensity, 4.5f);  // factor 0.5 after the global 1
    RenderList_Destroy(list);
}

}  // namespace
