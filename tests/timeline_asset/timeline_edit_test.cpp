// Editing tracks, clips and markers.
#include <cmath>
#include <set>

#include "tests/common/failing_new.h"
#include "timeline/timeline/timeline_state.h"
#include "timeline_fixture.h"

class TimelineEdit : public TimelineTest {
protected:
    // Snapshots of track order by name, and of each track's parent index, as they stand now.
    std::vector<std::string> Names(int32_t h) {
        std::vector<std::string> names;
        for (int i = 0; i < Get(h)->track_count; i++) names.push_back(Get(h)->tracks[i].name);
        return names;
    }
    std::vector<int> Parents(int32_t h) {
        std::vector<int> parents;
        for (int i = 0; i < Get(h)->track_count; i++) parents.push_back(Get(h)->tracks[i].parent);
        return parents;
    }
    // G (group) with children a and b, then s.
    int32_t GroupOfTwo() {
        int32_t h = TimelineAsset_Create(&app);
        TimelineAsset_AddTrack(&app, h, TRACK_GROUP, "G");
        TimelineAsset_AddTrackIn(&app, h, TRACK_AUDIO, "a", 0, nullptr);
        TimelineAsset_AddTrackIn(&app, h, TRACK_AUDIO, "b", 0, nullptr);
        TimelineAsset_AddTrack(&app, h, TRACK_AUDIO, "s");
        return h;
    }
};

TEST_F(TimelineEdit, AddingRemovingAndDuplicatingTracks) {
    int32_t h = GroupOfTwo();
    int32_t map[8];
    // Adding into group 0 places the new track after the group's last child, at index 3, and
    // pushes s to 4. map is indexed by new position and gives the old one: the new track gets -1
    // and s gets 3.
    EXPECT_EQ(TimelineAsset_AddTrackIn(&app, h, TRACK_CONTROL, nullptr, 0, map), 3);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "a", "b", "Control", "s"}));
    EXPECT_EQ(Parents(h), (std::vector<int>{-1, 0, 0, 0, -1}));
    EXPECT_EQ(map[3], -1);
    EXPECT_EQ(map[4], 3);
    // A parent index that is no group makes AddTrackIn fail with -1, and AddTrack refuses kind 7.
    EXPECT_EQ(TimelineAsset_AddTrackIn(&app, h, TRACK_AUDIO, nullptr, 1, nullptr), -1) << "a is no group";
    EXPECT_EQ(TimelineAsset_AddTrack(&app, h, 7, nullptr), -1);

    // Duplicating group 0 copies its whole subtree after the original at index 4 and names the
    // copy "G (1)". Every track gets a fresh id, so all 9 ids are distinct.
    EXPECT_EQ(TimelineAsset_DuplicateTrack(&app, h, 0, nullptr), 4);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "a", "b", "Control", "G (1)", "a", "b", "Control", "s"}));
    EXPECT_EQ(Parents(h), (std::vector<int>{-1, 0, 0, 0, -1, 4, 4, 4, -1}));
    std::set<uint32_t> ids;
    for (int i = 0; i < Get(h)->track_count; i++) ids.insert(Get(h)->tracks[i].id);
    EXPECT_EQ(ids.size(), 9u);

    // Removing the copy at 4 also removes its three children, removing a plain track removes only
    // that track, and index 9, past the end, is ignored.
    TimelineAsset_RemoveTrack(&app, h, 4, nullptr);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "a", "b", "Control", "s"}));
    TimelineAsset_RemoveTrack(&app, h, 1, nullptr);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "b", "Control", "s"}));
    TimelineAsset_RemoveTrack(&app, h, 9, nullptr);
    EXPECT_EQ(Get(h)->track_count, 4);
}

TEST_F(TimelineEdit, MovingTracksAndGroups) {
    int32_t h = GroupOfTwo();
    // The group below its sibling, children with it.
    EXPECT_EQ(TimelineAsset_MoveTrack(&app, h, 0, 3, nullptr), 1);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"s", "G", "a", "b"}));
    EXPECT_EQ(Parents(h), (std::vector<int>{-1, -1, 1, 1}));
    // And back up.
    EXPECT_EQ(TimelineAsset_MoveTrack(&app, h, 1, 0, nullptr), 1);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "a", "b", "s"}));
    // Within the group: b before a.
    EXPECT_EQ(TimelineAsset_MoveTrack(&app, h, 2, 1, nullptr), 1);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "b", "a", "s"}));
    // A move keeps a track among its siblings, so moving b (parent 0) to s's top-level slot is
    // refused with 0.
    EXPECT_EQ(TimelineAsset_MoveTrack(&app, h, 1, 3, nullptr), 0) << "different parents";

    // s into the group, at its end; the group under its own child fails.
    EXPECT_EQ(TimelineAsset_SetTrackParent(&app, h, 3, 0, -1, nullptr), 3);
    EXPECT_EQ(Parents(h), (std::vector<int>{-1, 0, 0, 0}));
    TimelineAsset_AddTrackIn(&app, h, TRACK_GROUP, "Inner", 0, nullptr);
    // Inner sits at 4 as a child of G, so putting G under Inner would nest the group under its own
    // child and fails with -1.
    EXPECT_EQ(TimelineAsset_SetTrackParent(&app, h, 0, 4, -1, nullptr), -1);
    // At this point index 1 is b. It lands at 4 under Inner, which has moved up to 3.
    EXPECT_EQ(TimelineAsset_SetTrackParent(&app, h, 1, 4, -1, nullptr), 4);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"G", "a", "s", "Inner", "b"}));
    EXPECT_EQ(Parents(h), (std::vector<int>{-1, 0, 0, 0, 3}));
}

TEST_F(TimelineEdit, ClipsAndMarkers) {
    int32_t anim = AnimationClip_Create(&app);
    int32_t curve = AnimationClip_AddCurve(&app, anim, "", "Transform", "position", 0, 0);
    AnimationClip_SetKey(&app, anim, curve, 0.5f, 0);
    AnimationClip_SetKey(&app, anim, curve, 2.5f, 1);
    asset_test::MakeDirs(project.Full("Assets/Anim"));
    ASSERT_EQ(AnimationClip_SaveAs(&app, anim, "Assets/Anim/jump.kstanim"), 1);

    int32_t h = TimelineAsset_Create(&app);
    int32_t track = TimelineAsset_AddTrack(&app, h, TRACK_ANIMATION, nullptr);
    Get(h)->tracks[track].infinite = anim;
    TimelineAsset_Changed(&app, h);
    // The infinite clip's keys run from 0.5 to 2.5, so the new clip has start 0.5, duration 2 and
    // clip_in 0.5. It is named after the saved file, the infinite clip is cleared, and 0 is the
    // new clip's index.
    ASSERT_EQ(TimelineAsset_ConvertToClipTrack(&app, h, track), 0);
    const TimelineClip& c = Get(h)->tracks[track].clips[0];
    EXPECT_DOUBLE_EQ(c.start, 0.5);
    EXPECT_DOUBLE_EQ(c.duration, 2);
    EXPECT_DOUBLE_EQ(c.clip_in, 0.5);
    EXPECT_EQ(c.pre_extrapolation, 1);
    EXPECT_EQ(c.post_extrapolation, 1);
    EXPECT_STREQ(c.name, "jump");
    EXPECT_EQ(Get(h)->tracks[track].infinite, 0);
    EXPECT_EQ(TimelineAsset_ConvertToClipTrack(&app, h, track), -1) << "no infinite clip left";

    int32_t signals = TimelineAsset_AddTrack(&app, h, TRACK_SIGNAL, nullptr);
    // A signal track takes no clips.
    EXPECT_EQ(TimelineAsset_AddClip(&app, h, signals, 0, 1), -1);
    int32_t audio = TimelineAsset_AddTrack(&app, h, TRACK_AUDIO, nullptr);
    std::vector<float> samples(48000 * 32 / 10, 0.25f);  // 3.2 s
    int32_t sound = AudioClip_Create(&app, samples.data(), int(samples.size()), 1, 48000);
    ASSERT_NE(sound, 0);
    // The negative start becomes 0, and the duration comes from the sound: 48000 * 3.2 samples at
    // 48 kHz is 3.2 s. The later clip at 10 gets index 1.
    int32_t added = TimelineAsset_AddClip(&app, h, audio, sound, -4);
    ASSERT_EQ(added, 0);
    EXPECT_NEAR(Get(h)->tracks[audio].clips[0].duration, 3.2, 1e-6);
    EXPECT_DOUBLE_EQ(Get(h)->tracks[audio].clips[0].start, 0);
    EXPECT_EQ(TimelineAsset_AddClip(&app, h, audio, sound, 10), 1);
    TimelineAsset_RemoveClip(&app, h, audio, 0);
    EXPECT_EQ(Get(h)->tracks[audio].clip_count, 1);
    int32_t control = TimelineAsset_AddTrack(&app, h, TRACK_CONTROL, nullptr);
    ASSERT_EQ(TimelineAsset_AddClip(&app, h, control, 0, 0), 0);
    const TimelineClip& cc = Get(h)->tracks[control].clips[0];
    EXPECT_STREQ(cc.name, "Control");
    // A new control clip gets the default name "Control", the flag value 23 and a random seed from
    // 1 to 10000.
    EXPECT_EQ(cc.control_flags, 23);
    EXPECT_GE(cc.random_seed, 1u);
    EXPECT_LE(cc.random_seed, 10000u);

    // Track -1 addresses the timeline's own markers. An equal time goes after the existing marker,
    // and a NaN time becomes 0, which sorts to index 0. Track 99 fails with -1.
    EXPECT_EQ(TimelineAsset_AddMarker(&app, h, -1, 2, 0), 0);
    EXPECT_EQ(TimelineAsset_AddMarker(&app, h, -1, 2, 0), 1) << "the index of the second equal marker";
    EXPECT_EQ(TimelineAsset_AddMarker(&app, h, -1, NAN, 0), 0);
    EXPECT_DOUBLE_EQ(Get(h)->markers[0].time, 0);
    TimelineAsset_RemoveMarker(&app, h, -1, 0);
    EXPECT_EQ(Get(h)->marker_count, 2);
    EXPECT_EQ(TimelineAsset_AddMarker(&app, h, 99, 1, 0), -1);
}

TEST_F(TimelineEdit, EachFailedAllocationLeavesTheAssetAsItWas) {
    // Each edit of G(a, b), s with a clip and a marker on a, with the n-th
    // allocation failing for n = 0, 1, ... until one goes through untouched.
    // An edit whose own allocation fails answers the failure and leaves the
    // asset as it was; one through operator new either does that or (a sort
    // that does without its buffer) ends as the edit with memory to spare.
    struct Edit {
        const char* name;
        // run performs the edit and writes any index map into its last argument. failure is the
        // answer expected when the edit does not go through.
        int32_t (*run)(App*, int32_t, int32_t*);
        int32_t failure;
    };
    static const Edit edits[] = {
        {"add to a group", [](App* a, int32_t h, int32_t* map) { return TimelineAsset_AddTrackIn(a, h, TRACK_CONTROL, "K", 0, map); }, -1},
        {"add at the end", [](App* a, int32_t h, int32_t*) { return TimelineAsset_AddTrack(a, h, TRACK_AUDIO, "t"); }, -1},
        {"remove a group", [](App* a, int32_t h, int32_t* map) { TimelineAsset_RemoveTrack(a, h, 0, map); return -1; }, -1},
        {"duplicate a group", [](App* a, int32_t h, int32_t* map) { return TimelineAsset_DuplicateTrack(a, h, 0, map); }, -1},
        {"move into a group", [](App* a, int32_t h, int32_t* map) { return TimelineAsset_SetTrackParent(a, h, 3, 0, 2, map); }, -1},
        {"move a group down", [](App* a, int32_t h, int32_t* map) { return TimelineAsset_MoveTrack(a, h, 0, 3, map); }, 0},
    };
    // Each run starts from a new G(a, b), s with one clip and one marker on a (track 1).
    auto fresh = [&] {
        int32_t h = GroupOfTwo();
        EXPECT_EQ(TimelineAsset_AddClip(&app, h, 1, 0, 1), 0);
        EXPECT_EQ(TimelineAsset_AddMarker(&app, h, 1, 1, 0), 0);
        return h;
    };
    for (const Edit& edit : edits) {
        int32_t map[16];
        const int32_t clean = fresh();
        const std::string before = Text(clean);
        // An unhindered run records the text the edit must produce and checks that the edit
        // changes the asset at all.
        edit.run(&app, clean, map);
        const std::string edited = Text(clean);
        ASSERT_NE(edited, before) << edit.name;
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(edit.name) + (own ? ", the timeline's own allocation" : ", operator new"));
            int failed = 0;
            // nth counts allocations from 0. The loop ends at the first nth that is never reached,
            // which means the edit ran with every allocation served.
            for (int nth = 0; nth < 64; nth++) {
                const int32_t h = fresh();
                const uint32_t revision = Get(h)->revision;
                const int64_t made = Test_NewCount();
                if (own) Timeline_FailAllocation(nth);
                else Test_FailNew(nth);
                const int32_t result = edit.run(&app, h, map);
                Test_FailNew(-1);
                // fired tells whether the armed failure was reached. For the timeline's allocator
                // that is a negative answer when disarming; for operator new it is the edit having
                // made more than nth allocations.
                const bool fired = own ? Timeline_FailAllocation(-1) < 0 : Test_NewCount() - made > nth;
                // A changed revision is how the test knows the edit went through. The text must
                // then equal the unhindered run exactly, and otherwise equal the untouched
                // original.
                const bool went_through = Get(h)->revision != revision;
                EXPECT_EQ(Text(h), went_through ? edited : before) << nth;
                if (!fired) {
                    EXPECT_TRUE(went_through) << "with memory to spare";
                    break;
                }
                if (!went_through) {
                    failed++;
                    EXPECT_EQ(result, edit.failure) << nth;
                }
                // When the timeline's own allocator fails, the edit must never go through.
                if (own) {
                    EXPECT_FALSE(went_through) << nth;
                }
            }
            if (own) {
                EXPECT_GE(failed, 3) << "the order, the track array and the scratch at least";
            }
        }
    }
}
