// Building and changing clips in memory: every successful edit keeps the
// clip sorted and adds exactly one to its revision; failures change nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "animation_fixture.h"

namespace {

class ClipEditingTest : public AnimationTest {
protected:
    int32_t clip = 0;
    void SetUp() override {
        AnimationTest::SetUp();
        clip = AnimationClip_Create(&app);
        ASSERT_EQ(clip, 1);
    }
    // Fetches the clip again on every call instead of keeping a pointer, so each check reads the
    // clip as it is after the latest edit.
    const AnimationClip* Clip() { return AnimationClip_Get(&app, clip); }
    int32_t Revision() { return Clip()->revision; }
};

// A new clip starts loaded, at 60 frames per second and looping, with no path and a length of 0;
// handle 0 and the handle past the only clip both give null.
TEST_F(ClipEditingTest, CreatedClipDefaults) {
    const AnimationClip* c = Clip();
    EXPECT_EQ(c->loaded, 1);
    EXPECT_EQ(c->frame_rate, 60);
    EXPECT_EQ(c->loop, 1);
    EXPECT_EQ(AnimationClip_Path(&app, clip), nullptr);
    EXPECT_EQ(AnimationClip_Length(&app, clip), 0);
    EXPECT_EQ(AnimationClip_Get(&app, 0), nullptr);
    EXPECT_EQ(AnimationClip_Get(&app, clip + 1), nullptr);
}

// SetKey returns the index of the key it set. 1.0002 is close enough to the key at 1.0 to
// overwrite its value (2) and keep the time 1.0, while 1.001 is a new key at index 1. The key at
// -4 goes in at time 0, index 0, making three keys.
TEST_F(ClipEditingTest, SetKeyChangesANearKeyAndInsertsAFarOne) {
    int32_t c = AnimationClip_AddCurve(&app, clip, "", "Transform", "position", 0, 0);
    ASSERT_EQ(AnimationClip_SetKey(&app, clip, c, 1.0f, 1), 0);
    EXPECT_EQ(AnimationClip_SetKey(&app, clip, c, 1.0002f, 2), 0);
    ASSERT_EQ(Clip()->curves[c].key_count, 1);
    EXPECT_EQ(Clip()->curves[c].keys[0].time, 1.0f);
    EXPECT_EQ(Clip()->curves[c].keys[0].value, 2);
    EXPECT_EQ(AnimationClip_SetKey(&app, clip, c, 1.001f, 3), 1);
    EXPECT_EQ(AnimationClip_SetKey(&app, clip, c, -4, 0), 0);  // negative times key at 0
    EXPECT_EQ(Clip()->curves[c].keys[0].time, 0);
    EXPECT_EQ(Clip()->curves[c].key_count, 3);
    // A new automatic key changes its neighbours' slopes.
    EXPECT_NE(Clip()->curves[c].keys[1].out_tangent, 0);
}

// Each edit acts on what the earlier ones made: "remove key" drops the key at 0.5 (index 0 of c),
// "remove event" drops the event just added, and "remove curve" drops index 2, the "b" scale curve
// (c is 0, s is 1).
TEST_F(ClipEditingTest, EachSuccessfulEditAddsOneToTheRevision) {
    int32_t c = AnimationClip_AddCurve(&app, clip, "a", "Transform", "position", 1, 0);
    int32_t s = AnimationClip_AddCurve(&app, clip, "a", "SpriteRenderer", "sprite", 0, ANIM_CURVE_SPRITE);
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"add curve", [&] { AnimationClip_AddCurve(&app, clip, "b", "Transform", "scale", 0, 0); }},
        {"set key", [&] { AnimationClip_SetKey(&app, clip, c, 0.5f, 1); }},
        {"set key again", [&] { AnimationClip_SetKey(&app, clip, c, 0.5f, 2); }},
        {"sprite key", [&] { AnimationClip_SetSpriteKey(&app, clip, s, 0.25f, 1); }},
        {"remove key", [&] { AnimationClip_RemoveKey(&app, clip, c, 0); }},
        {"add event", [&] { AnimationClip_AddEvent(&app, clip, 1, "F"); }},
        {"remove event", [&] { AnimationClip_RemoveEvent(&app, clip, 0); }},
        {"changed", [&] { AnimationClip_Changed(&app, clip); }},
        {"remove curve", [&] { AnimationClip_RemoveCurve(&app, clip, 2); }},
    };
    for (const auto& [name, edit] : edits) {
        int32_t before = Revision();
        edit();
        EXPECT_EQ(Revision(), before + 1) << name;
    }
    // A key set through SetSpriteKey gets a constant in-mode and holds the given sprite index.
    EXPECT_EQ(Clip()->curves[s].keys[0].in_mode, ANIM_TANGENT_CONSTANT);
    EXPECT_EQ(Clip()->curves[s].keys[0].sprite, 1);
}

// The revision is read after the one successful AddCurve, so every call below must leave it
// untouched.
TEST_F(ClipEditingTest, FailedEditsChangeNothing) {
    int32_t c = AnimationClip_AddCurve(&app, clip, "a", "Transform", "position", 1, 0);
    int32_t before = Revision();
    // Asking for an existing path, type, field and channel returns that curve's index and ignores
    // the new kind.
    EXPECT_EQ(AnimationClip_AddCurve(&app, clip, "a", "Transform", "position", 1, ANIM_CURVE_SPRITE), c);
    EXPECT_EQ(Clip()->curves[c].kind, 0);  // found: the kind stays
    // A null type or field name fails, and FindCurve matches on the channel too, so channel 0 does
    // not find the channel 1 curve.
    EXPECT_EQ(AnimationClip_AddCurve(&app, clip, "a", nullptr, "position", 1, 0), -1);
    EXPECT_EQ(AnimationClip_FindCurve(&app, clip, "a", "Transform", nullptr, 1), -1);
    EXPECT_EQ(AnimationClip_FindCurve(&app, clip, "a", "Transform", "position", 0), -1);
    // Curve 5 does not exist, and clip 0 is never a valid handle.
    EXPECT_EQ(AnimationClip_SetKey(&app, clip, 5, 0, 0), -1);
    EXPECT_EQ(AnimationClip_SetKey(&app, 0, c, 0, 0), -1);
    EXPECT_EQ(AnimationClip_AddEvent(&app, 7, 0, "F"), -1);
    AnimationClip_RemoveCurve(&app, clip, 1);  // equal to the count
    AnimationClip_RemoveCurve(&app, clip, -1);
    // Curve c has no keys and the clip has no events, so these removals have nothing to remove.
    AnimationClip_RemoveKey(&app, clip, c, 0);
    AnimationClip_RemoveEvent(&app, clip, 0);
    AnimationClip_Changed(&app, 0);
    EXPECT_EQ(Revision(), before);
    EXPECT_EQ(Clip()->curve_count, 1);
    // With a null app, Create returns 0, the handle that never names a clip.
    EXPECT_EQ(AnimationClip_Create(nullptr), 0);
}

TEST_F(ClipEditingTest, CurvesEventsAndLength) {
    // A null path counts as empty; names are cut to their fields.
    std::string long_name(100, 'q');
    // The 100-character type name is found under its first 47 characters, with "" standing in for
    // the null path.
    int32_t c = AnimationClip_AddCurve(&app, clip, nullptr, long_name.c_str(), "x", 0, 0);
    EXPECT_EQ(AnimationClip_FindCurve(&app, clip, "", std::string(47, 'q').c_str(), "x", 0), c);
    AnimationClip_SetKey(&app, clip, c, 2, 1);
    AnimationClip_RemoveKey(&app, clip, c, 0);
    // Evaluating a curve with no keys gives 0.
    EXPECT_EQ(AnimCurve_Evaluate(&Clip()->curves[c], 1), 0);  // no keys left

    // Each AddEvent returns the index where the event went in time order. The second event at 1
    // also returns 0, so it goes in front of the first one with the same time. The event at -2
    // moves to time 0 and goes first, which leaves "Son" last at index 3.
    EXPECT_EQ(AnimationClip_AddEvent(&app, clip, 3, "Son"), 0);
    EXPECT_EQ(AnimationClip_AddEvent(&app, clip, 1, "Ayni"), 0);
    EXPECT_EQ(AnimationClip_AddEvent(&app, clip, 1, "Ayni"), 0);
    EXPECT_EQ(AnimationClip_AddEvent(&app, clip, -2, nullptr), 0);
    EXPECT_EQ(Clip()->event_count, 4);
    EXPECT_EQ(Clip()->events[0].time, 0);
    EXPECT_STREQ(Clip()->events[3].function, "Son");
    // The length is the larger of the last key time (2) and the last event time (3).
    AnimationClip_SetKey(&app, clip, c, 2, 1);
    EXPECT_EQ(AnimationClip_Length(&app, clip), 3);  // the event at 3 s outlasts the curve

    int32_t negative = AnimationClip_Create(&app);
    // Keys at -2 and -1 read from text still give a length of 0, not a negative one.
    AnimationClip_FromText(&app, negative, "KST_ANIM 1\ncurve \"\" \"T\" \"f\" 0 float\nkey -2 1\nkey -1 1\n");
    EXPECT_EQ(AnimationClip_Length(&app, negative), 0);
}

}  // namespace
