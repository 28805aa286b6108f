// Bindings of tracks to entities, rebuilding, teardown and post-playback,
// and what a removed director leaves behind.
#include <cmath>

#include "director_fixture.h"
#include "tests/common/failing_new.h"
#include "timeline/timeline/timeline_state.h"

namespace {

// Adds helpers to the director fixture: pointing a clip at an asset, an animation clip that slides
// x, reading x, and timeline text for a single activation track.
class Bindings : public DirectorTest {
protected:
    void SetClipAsset(int32_t timeline, int32_t track, int32_t clip, int32_t asset) {
        TimelineAsset_Get(&app, timeline)->tracks[track].clips[clip].asset = asset;
        // The asset is edited in place, and TimelineAsset_Changed is called right after the edit.
        TimelineAsset_Changed(&app, timeline);
    }
    // Moves the Transform's x from 0 to 4 over 2 s.
    int32_t SlideClip() {
        int32_t clip = AnimationClip_Create(&app);
        int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Transform", "position", 0, ANIM_CURVE_FLOAT);
        // Keys (0 s, 0) and (2 s, 4) make x read 2 at one second.
        AnimationClip_SetKey(&app, clip, curve, 0, 0);
        AnimationClip_SetKey(&app, clip, curve, 2, 4);
        return clip;
    }
    // Reads position[0] of the entity's Transform component.
    float X(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->position[0]; }
    // The text holds one activation track with one clip at start for duration, with post_playback
    // defaulting to 3. Strings can be concatenated to build several tracks.
    static std::string Activation(const char* name, double start, double duration, int post_playback = 3) {
        char text[200];
        snprintf(text, sizeof text,
                 "track \"%s\" activation 0 0\npost_playback %d\nclip \"c\" none %g %g 0 1 0 0 0 0 0 1 0\nend_track\n", name,
                 post_playback, start, duration);
        return text;
    }
};

TEST_F(Bindings, BindingByTrackIdSurvivesReorderingTracks) {
    int32_t h = Timeline(Activation("A", 0, 1) + Activation("B", 0, 1));
    Entity a = Make("a"), b = Make("b"), c = Make("c");
    Entity d = Director(h);
    Bind(d, {a, b});
    // Rebinding slot 0 after Bind filled slots 0 and 1 creates the track list, which is checked
    // below to have 2 points.
    Director_SetBinding(&app, d, 0, c);
    ASSERT_NE(D(d)->binding_tracks, 0);
    int32_t points = 0;
    LinePoints_Get(&app, D(d)->binding_tracks, &points);
    EXPECT_EQ(points, 2);
    EXPECT_EQ(Director_GetBinding(&app, d, 0), c);
    EXPECT_EQ(Director_GetBinding(&app, d, 1), b);
    // After track 1 moves to index 0, each binding follows its track: index 0 now reads b and
    // index 1 reads c.
    ASSERT_EQ(TimelineAsset_MoveTrack(&app, h, 1, 0, nullptr), 1);
    ASSERT_STREQ(TimelineAsset_Get(&app, h)->tracks[0].name, "B");
    EXPECT_EQ(Director_GetBinding(&app, d, 0), b);
    EXPECT_EQ(Director_GetBinding(&app, d, 1), c);
    Director_Evaluate(&app, d);
    // Evaluation applies the same mapping to the bound entities.
    EXPECT_EQ(R(d)->tracks[0].bound, b);
    EXPECT_EQ(R(d)->tracks[1].bound, c);

    // A track added later gets a new slot past the existing ones.
    int32_t added = TimelineAsset_AddTrack(&app, h, TRACK_ACTIVATION, "C");
    ASSERT_GE(added, 0);
    Director_SetBinding(&app, d, added, a);
    EXPECT_EQ(Director_GetBinding(&app, d, added), a);
    EXPECT_EQ(Director_GetBinding(&app, d, 0), b);

    // Out of range indices change nothing.
    for (int32_t bad : {-1, 4097}) {
        Director_SetBinding(&app, d, bad, a);
        EXPECT_EQ(Director_GetBinding(&app, d, bad), 0u) << bad;
    }
    // Three entries: the two original bindings plus the one for the added track.
    int32_t count = 0;
    EntityList_Get(&app, D(d)->bindings, &count);
    EXPECT_EQ(count, 3);
}

// What a director's bindings are made of: the bound entities, the handle of
// its track list and that list's points.
struct BindingState {
    std::vector<Entity> bound;
    int32_t list;
    // Three floats per point, as read in state() below.
    std::vector<float> points;
    // The defaulted comparison checks all three members, so a changed list handle or moved point
    // also counts as a change.
    bool operator==(const BindingState&) const = default;
};

TEST_F(Bindings, ABindingWithoutMemoryLeavesTheDirectorAsItWas) {
    // Each binding with the n-th allocation failing for n = 0, 1, ... (the
    // timeline's own, then through operator new) until one goes through. A
    // try that fails leaves the director as it was, except where the track
    // list cannot be made: then the track index is the slot, as for a
    // director without the list. No other track's binding ever moves.
    struct Case {
        const char* name;
        int32_t bound;  // entities bound at the start, slot k binding track k
        bool listed;    // the track list made by an earlier binding
        // False makes the director with timeline 0.
        bool timeline;
        // The track index passed to Director_SetBinding in the try.
        int32_t track;
    } cases[] = {
        {"a list from the bound slots", 2, false, true, 0},
        {"a list with a point past the bound slots", 1, false, true, 2},
        {"no bindings yet", 0, false, true, 1},
        {"a point added to the list", 2, true, true, 2},
        {"no timeline: the index is the slot", 1, false, false, 3},
    };
    const int32_t h = Timeline(Activation("A", 0, 1) + Activation("B", 0, 1) + Activation("C", 0, 1));
    const Entity a = Make("a"), b = Make("b"), target = Make("hedef");
    // Takes a snapshot of a director's bindings. A null list or points pointer leaves the matching
    // vector empty.
    auto state = [&](Entity d) {
        BindingState s{};
        int32_t count = 0;
        const Entity* bound = EntityList_Get(&app, D(d)->bindings, &count);
        if (bound) s.bound.assign(bound, bound + count);
        s.list = D(d)->binding_tracks;
        const float* points = LinePoints_Get(&app, s.list, &count);
        if (points) s.points.assign(points, points + 3 * count);
        return s;
    };
    for (const Case& c : cases) {
        // true fails the timeline's own nth allocation, false fails the nth operator new.
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (own ? ", the timeline's own allocation" : ", operator new"));
            int failed = 0;
            // nth is raised until the call goes through, with 64 as a cap. Each try uses a fresh
            // director, so earlier tries leave nothing behind.
            for (int nth = 0; nth < 64; nth++) {
                const Entity d = Director(c.timeline ? h : 0);
                const std::vector<Entity> slots{a, b};
                if (c.bound) Bind(d, std::vector<Entity>(slots.begin(), slots.begin() + c.bound));
                // Binding track 1 by hand builds the track list before the try, as the next line
                // asserts.
                if (c.listed) Director_SetBinding(&app, d, 1, b);
                ASSERT_EQ(D(d)->binding_tracks != 0, c.listed);
                const BindingState before = state(d);
                std::vector<Entity> was;
                // Every track's binding before the try, so the tracks not targeted can be checked
                // afterwards.
                for (int32_t t = 0; t < 4; t++) was.push_back(Director_GetBinding(&app, d, t));

                // The operator new count before the call. More than nth new allocations during the
                // call means the armed failure was reached.
                const int64_t made = Test_NewCount();
                if (own) Timeline_FailAllocation(nth);
                else Test_FailNew(nth);
                Director_SetBinding(&app, d, c.track, target);
                // Disarms the operator new failure before anything else can allocate. The
                // timeline's failure is disarmed on the next line.
                Test_FailNew(-1);
                // fired is true when the armed failure was actually hit during the call, judged by
                // the disarm result for the timeline and by the allocation count for operator new.
                const bool fired = own ? Timeline_FailAllocation(-1) < 0 : Test_NewCount() - made > nth;

                for (int32_t t = 0; t < 4; t++) {
                    if (t == c.track) continue;
                    EXPECT_EQ(Director_GetBinding(&app, d, t), was[size_t(t)]) << nth << " track " << t;
                }
                const bool bound = Director_GetBinding(&app, d, c.track) == target;
                const BindingState after = state(d);
                // The state was captured before this, so destroying the director here leaves the
                // next try a clean start.
                Entity_Destroy(&app, d);
                // If no failure was hit, memory was enough, so the binding must have taken and the
                // search stops.
                if (!fired) {
                    EXPECT_TRUE(bound) << "goes through with memory to spare";
                    break;
                }
                failed++;
                // A failed try must leave the snapshot unchanged. A try that still binds is
                // allowed only when there was no list before and none after.
                if (!bound) EXPECT_TRUE(after == before) << nth;
                else EXPECT_TRUE(!c.listed && after.list == 0) << nth << ": only without a list, by index";
            }
            if (own) {
                // Only the timeline's own allocation is required to have failed at least once.
                EXPECT_GE(failed, 1);
            }
        }
    }
}

TEST_F(Bindings, ADestroyedBoundEntityBindsNothingUntilALiveOneIsStored) {
    Entity gone = Make("gone"), next = Make("next");
    // next starts inactive, so the activation clip can be seen turning it on.
    Entity_SetActive(&app, next, 0);
    Entity d = Director(Timeline(Activation("A", 0, 5)));
    Bind(d, {gone});
    Director_Play(&app, d);
    Frame(0);
    EXPECT_EQ(R(d)->tracks[0].bound, gone);
    Entity_Destroy(&app, gone);
    Frame(0.1f);
    // Once the bound entity is destroyed, the track binds nothing instead of the dead handle.
    EXPECT_EQ(R(d)->tracks[0].bound, 0u);
    // The live entity takes effect on the next frame and is activated by the clip.
    Director_SetBinding(&app, d, 0, next);
    Frame(0.1f);
    EXPECT_EQ(R(d)->tracks[0].bound, next);
    EXPECT_EQ(Entity_IsActiveSelf(&app, next), 1);
}

TEST_F(Bindings, StopAppliesPostPlaybackBeforeTheStoppedEvent) {
    // Kept static so the capture-less callback can read it.
    static Entity watched = 0;
    Event_Subscribe(
        &app, "DirectorStopped",
        [](App* a, uint32_t, const void*, int32_t, void*) {
            // Records the watched entity's state when the event fires, which shows post-playback
            // has already been applied by then.
            g_director_log.push_back(Entity_IsActiveSelf(a, watched) ? "etkin" : "kapali");
        },
        nullptr, 0);
    struct Case {
        int post_playback;
        int before;
        int after;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 0}, {2, 1, 1}, {3, 0, 1}};
    for (const Case& c : cases) {
        watched = Make("izlenen");
        Entity_SetActive(&app, watched, c.before);
        Entity d = Director(Timeline(Activation("A", 0, 5, c.post_playback)));
        Bind(d, {watched});
        Director_Play(&app, d);
        Frame(0);
        // The activation clip turns the entity on while playing, whatever its starting state.
        EXPECT_EQ(Entity_IsActiveSelf(&app, watched), 1) << c.post_playback;
        // Discards the lines logged so far, so only the lines from the stop are compared.
        Log();
        Director_Stop(&app, d);
        EXPECT_EQ(Entity_IsActiveSelf(&app, watched), c.after) << c.post_playback << " " << c.before;
        EXPECT_EQ(Log(), (Lines{"DirectorStopped Yonetmen", c.after ? "etkin" : "kapali"})) << c.post_playback;
        Entity_Destroy(&app, d);
    }
    // A director that never played tears down silently.
    Entity idle = Director(Timeline(Activation("A", 0, 5, 1)));
    Director_Stop(&app, idle);
    // Removing the component after that logs nothing either.
    Component_Remove(&app, idle, KST_TYPE_PLAYABLE_DIRECTOR);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Bindings, RemovingAPlayingDirectorRestoresPosesAndStopsVoicesSilently) {
    // 8000 mono samples at 8000 Hz make a one-second sound.
    std::vector<float> silence(8000, 0.0f);
    AudioClip sound = AudioClip_Create(&app, silence.data(), 8000, 1, 8000);
    ASSERT_NE(sound, 0);
    int32_t h = Timeline("track \"Anim\" animation 0 0\nclip \"k\" none 0 2 0 1 0 0 0 0 0 1 0\nend_track\n"
                         "track \"Ses\" audio 0 0\nclip \"s\" none 0 2 0 1 0 0 0 0 0 1 1\nend_track\n" +
                         Activation("A", 0, 2, 1));
    SetClipAsset(h, 0, 0, SlideClip());
    SetClipAsset(h, 1, 0, sound);
    Entity moved = Make("kayan");
    Entity shown = Make("gorunen");
    Entity_SetActive(&app, shown, 0);
    Entity d = Director(h);
    // The audio track is bound to 0, with no entity.
    Bind(d, {moved, 0, shown});
    Director_Play(&app, d);
    Frame(0);
    Frame(1);
    // At one second x = 4 × 1/2 = 2.
    EXPECT_NEAR(X(moved), 2.0f, 1e-4);
    AudioVoice voice = R(d)->tracks[1].voices[0];
    ASSERT_NE(voice, nullptr);
    EXPECT_GE(Audio_VoiceTime(&app, voice), 0.0f);
    EXPECT_EQ(Entity_IsActiveSelf(&app, shown), 1);
    Log();
    // The component is removed while the director is still playing.
    Component_Remove(&app, d, KST_TYPE_PLAYABLE_DIRECTOR);
    Frame(0);
    EXPECT_EQ(X(moved), 0.0f);
    // A voice time of −1 shows the voice has been stopped.
    EXPECT_EQ(Audio_VoiceTime(&app, voice), -1.0f);
    // The activation track's post_playback of 1 would hide shown, but removal skips post-playback.
    EXPECT_EQ(Entity_IsActiveSelf(&app, shown), 1) << "no post-playback";
    EXPECT_TRUE(Log().empty()) << "no stopped event";
    EXPECT_EQ(R(d), nullptr);
}

TEST_F(Bindings, PausingSilencesVoicesAndEvaluatingAStoppedDirectorStopsThem) {
    std::vector<float> silence(8000, 0.0f);
    AudioClip sound = AudioClip_Create(&app, silence.data(), 8000, 1, 8000);
    int32_t h = Timeline("track \"Ses\" audio 0 0\nclip \"s\" none 0 3 0 1 0 0 0 0 0 1 0\nend_track\n");
    SetClipAsset(h, 0, 0, sound);
    Entity d = Director(h);
    Director_Play(&app, d);
    Frame(0);
    Frame(0.5f);
    AudioVoice voice = R(d)->tracks[0].voices[0];
    ASSERT_NE(voice, nullptr);
    Director_Pause(&app, d);
    Frame(0.5f);
    EXPECT_EQ(R(d)->tracks[0].voices[0], voice) << "held, not restarted";
    Director_Resume(&app, d);
    // Time reaches 0.5 + 0.6 = 1.1 s, past the end of the one-second sound.
    Frame(0.6f);
    EXPECT_EQ(R(d)->tracks[0].voices[0], nullptr) << "a 1 s sound that does not loop ends inside its 3 s clip";
    Director_Stop(&app, d);
    // Setting a time inside the clip and evaluating while stopped must not start a voice.
    Director_SetTime(&app, d, 0.5);
    Director_Evaluate(&app, d);
    EXPECT_EQ(R(d)->tracks[0].voices[0], nullptr);
}

TEST_F(Bindings, AnimationEventsFireWhenPlayedThroughButNotOnJumps) {
    // Reset on every run, because the capture-less callback can only reach a static.
    static int hits = 0;
    hits = 0;
    Callback_Register(&app, "Vurus", [](App*, uint64_t, const NamedCallback*) { hits++; });
    const int32_t clip = SlideClip();
    ASSERT_GE(AnimationClip_AddEvent(&app, clip, 0.5f, "Vurus"), 0);
    // A fixed duration of 2 s sets where the time wraps in the last steps.
    int32_t h = Timeline("duration fixed 2\ntrack \"Anim\" animation 0 0\nclip \"k\" none 0 2 0 1 0 0 0 0 0 1 0\nend_track\n");
    SetClipAsset(h, 0, 0, clip);
    Entity moved = Make("kayan");
    Entity d = Director(h, "Yonetmen", 1);
    Bind(d, {moved});
    Director_Play(&app, d);
    struct Step {
        double jump;  // negative: none
        float dt;
        int hits;
    } steps[] = {
        {-1, 0, 0}, {-1, 0.4f, 0}, {-1, 0.2f, 1},   // played through 0.5
        {0.3, 0, 1},                                // a jump fires nothing
        {-1, 0.4f, 2},                              // (0.3, 0.7]
        {-1, 1.5f, 2}, {-1, 0.4f, 3},               // wrapped to 0.2, then through 0.5 again
    };
    // Each step may jump, then advances one frame by dt and checks the running count. The event at
    // 0.5 counts only when a played frame's span passes it, never when a jump lands on it.
    for (const Step& s : steps) {
        if (s.jump >= 0) Director_SetTime(&app, d, s.jump);
        Frame(s.dt);
        EXPECT_EQ(hits, s.hits) << Director_GetTime(&app, d);
    }
}

TEST_F(Bindings, MutedGroupsSilenceTheirTracks) {
    int32_t h = Timeline("track \"G\" group 1 0\nend_track\n"
                         "track \"Anim\" animation 0 0\nparent 0\nclip \"k\" none 0 2 0 1 0 0 0 0 0 1 0\n"
                         "marker 0.1 \"Assets/S/iz.signal\" 0 0\nend_track\n");
    SetClipAsset(h, 1, 0, SlideClip());
    Entity moved = Make("kayan");
    // moved listens for the marker's signal, so a marker that fired would show up.
    Receive(moved, {{Signal("iz"), "iz"}});
    Entity d = Director(h);
    // The group track is bound to nothing and the animation track to moved.
    Bind(d, {0, moved});
    Director_Play(&app, d);
    Frame(0);
    Frame(1);
    ASSERT_EQ(R(d)->track_count, 2);
    // The child of the muted group reports itself muted, and x stays at 0 despite the slide.
    EXPECT_EQ(R(d)->tracks[1].muted, 1);
    EXPECT_EQ(X(moved), 0.0f);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen"}));
    EXPECT_EQ(R(d)->fired[0], 0) << "a muted track's markers are left alone";
}

TEST_F(Bindings, DisablingStopsWithPostPlaybackAndEnablingPlaysOnAwake) {
    Entity shown = Make("gorunen");
    Entity d = Director(Timeline(Activation("A", 0, 5, 1)));
    Bind(d, {shown});
    Director_Play(&app, d);
    Frame(0);
    // Disabling stops playback at once and applies post_playback 1, so shown is hidden.
    Component_SetEnabled(&app, d, KST_TYPE_PLAYABLE_DIRECTOR, 0);
    EXPECT_EQ(Entity_IsActiveSelf(&app, shown), 0);
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_STOPPED);
    // Re-enabling puts the director straight back into the playing state.
    Component_SetEnabled(&app, d, KST_TYPE_PLAYABLE_DIRECTOR, 1);
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_PLAYING);
    Frame(0);
    Frame(1);  // played again from the start
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "DirectorStopped Yonetmen", "DirectorPlayed Yonetmen"}));
    // A 0 s frame then a 1 s frame bring the time to 1.0, so play restarted from 0.
    EXPECT_EQ(Director_GetTime(&app, d), 1.0);
}

}  // namespace
