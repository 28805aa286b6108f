// Control tracks: prefab instances, driven active states, particle systems
// with their seeds and time, nested directors and time-control components.
#include <cmath>

#include "director_fixture.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "world/types/type_registry.h"

namespace {

// Helpers that build control-track text and particle-system entities. In the tests, a clip's
// source k picks element k-1 of the director's references list, and source 0 gives no source.
class ControlTracks : public DirectorTest {
protected:
    // One control clip: source id, prefab reference, flags, post-playback, seed.
    static std::string ControlClip(double start, double duration, int source, const char* prefab, int flags,
                                   int post_playback = 2, int seed = 7) {
        char text[256];
        // The third number after start and duration is the clip-in, which is fixed at 0 here. The
        // two tests that need another clip-in write the clip line by hand.
        snprintf(text, sizeof text,
                 "clip \"k\" none %g %g 0 1 0 0 0 0 0 1 0\ncontrol %d \"%s\" %d %d %d\n", start, duration, source, prefab,
                 flags, post_playback, seed);
        return text;
    }
    // Wraps the given clip lines between the track header and end_track, so concatenated
    // ControlClip strings share one track.
    static std::string ControlTrack(const std::string& clips) { return "track \"K\" control 0 0\n" + clips + "end_track\n"; }
    // Auto seeding is switched on so the tests can see the clip switch it off. Play-on-awake is
    // off so a system cannot start before its clip does.
    Entity System(const char* name, Entity parent) {
        Entity e = Make(name, parent);
        ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
        ps->auto_random_seed = 1;
        ps->play_on_awake = 0;
        return e;
    }
    ParticleSystem* PS(Entity e) { return static_cast<ParticleSystem*>(Component_Get(&app, e, KST_TYPE_PARTICLE_SYSTEM)); }
    // Returns 0 when the parent has no child. The tests use this to find, or to miss, the prefab
    // instance under its holder.
    Entity Child(Entity parent) { return Transform_FirstChild(&app, parent); }
};

// The clip covers [1, 2) and its source is reference 1, the holder, so the instance is parented
// there.
TEST_F(ControlTracks, APrefabInstanceLivesUnderItsSourceWhileTheDirectorPlays) {
    WriteAsset("Assets/Prefabs/Kivilcim.prefab", "KST_PREFAB 1\nobject 1 0\nname \"Kivilcim\"\nend\n");
    Entity holder = Make("Tutucu");
    Entity d = Director(Timeline("duration fixed 5\n" +
                                 ControlTrack(ControlClip(1, 1, 1, "Assets/Prefabs/Kivilcim.prefab", 23))));
    Refer(d, {holder});
    Director_Play(&app, d);
    Frame(0);
    Entity instance = Child(holder);
    ASSERT_NE(instance, 0u) << "made on the first flush";
    EXPECT_STREQ(Entity_GetName(&app, instance), "Kivilcim (kontrol)");
    EXPECT_EQ(Entity_IsActiveSelf(&app, instance), 0) << "hidden before its clip";
    // Director time 1.5 lies inside [1, 2).
    Frame(1.5f);
    EXPECT_EQ(Entity_IsActiveSelf(&app, instance), 1);
    // Director time 2.5 is past the clip's end at 2.
    Frame(1);
    EXPECT_EQ(Entity_IsActiveSelf(&app, instance), 0);
    Director_Stop(&app, d);
    // Stopping destroys the instance, not just hides it, which leaves the holder with no child.
    EXPECT_FALSE(Entity_IsAlive(&app, instance));
    EXPECT_EQ(Child(holder), 0u);

    // A long prefab name is cut before the suffix; without a source the instance is a root.
    const std::string long_name(70, 'u');
    WriteAsset("Assets/Prefabs/" + long_name + ".prefab", "KST_PREFAB 1\nobject 1 0\nend\n");
    Entity root_director = Director(Timeline(
        "duration fixed 5\n" + ControlTrack(ControlClip(0, 1, 0, ("Assets/Prefabs/" + long_name + ".prefab").c_str(), 23))));
    // Evaluated without playing, at time 0, which lies inside this clip's [0, 1).
    Director_Evaluate(&app, root_director);
    Director_Evaluate(&app, root_director);  // the instance made by the first flush is shown now
    // The instance has no parent to search under, so the test reaches it through the runtime state
    // of the only control clip.
    const ControlClipState& state = R(root_director)->tracks[0].control[0];
    ASSERT_TRUE(Entity_IsAlive(&app, state.instance));
    // 63 of the 70 characters remain before the suffix, giving 73 in all.
    EXPECT_EQ(std::string(Entity_GetName(&app, state.instance)), std::string(63, 'u') + " (kontrol)");
    EXPECT_EQ(Transform_GetParent(&app, state.instance), 0u);
    EXPECT_EQ(Entity_IsActiveSelf(&app, state.instance), 1);
}

TEST_F(ControlTracks, TwoClipsOnOneTargetAndControlPostPlayback) {
    Entity target = Make("Hedef");
    // The target starts inactive, so any active state the test reads has to come from a clip.
    Entity_SetActive(&app, target, 0);
    Entity d = Director(Timeline("duration fixed 10\n" +
                                 ControlTrack(ControlClip(1, 1, 1, "none", 1) + ControlClip(3, 1, 1, "none", 1))));
    Refer(d, {target});
    Director_Play(&app, d);
    struct Step {
        float dt;
        int active;
    } steps[] = {{0, 0}, {1.5f, 1}, {1, 0}, {1, 1}, {1, 0}};
    for (const Step& s : steps) {
        Frame(s.dt);
        EXPECT_EQ(Entity_IsActiveSelf(&app, target), s.active) << Director_GetTime(&app, d);
    }
    // A backward jump into the second clip shows the target again after it was hidden at 4.5.
    Director_SetTime(&app, d, 3.5);
    Frame(0);
    EXPECT_EQ(Entity_IsActiveSelf(&app, target), 1);
    Director_Stop(&app, d);
    EXPECT_EQ(Entity_IsActiveSelf(&app, target), 0) << "post-playback 2 restores the state before playing";
}

// The clip's seed of 7 is handed out in depth-first order, A, then its child A1, then B, and grows
// by one per system. Every system also has its auto seed cleared, but only the topmost systems of
// each branch (A and B) are counted as driven.
TEST_F(ControlTracks, ParticleSystemsAreSeededDepthFirstAndKeptInStepWithTheClip) {
    Entity root = Make("Kok");
    Entity a = System("A", root);
    Entity a1 = System("A1", a);
    Entity b = System("B", root);
    Entity d = Director(Timeline("duration fixed 10\n" + ControlTrack(ControlClip(1, 5, 1, "none", 2, 2, 7))));
    Refer(d, {root});
    Director_Play(&app, d);
    Frame(0);
    EXPECT_EQ(PS(a)->random_seed, 7u);
    EXPECT_EQ(PS(a1)->random_seed, 8u);
    EXPECT_EQ(PS(b)->random_seed, 9u);
    for (Entity e : {a, a1, b}) EXPECT_EQ(PS(e)->auto_random_seed, 0);
    const DirectorRuntime* runtime = R(d);
    ASSERT_EQ(runtime->tracks[0].control_count, 1);
    EXPECT_EQ(runtime->tracks[0].control[0].particle_count, 2) << "the topmost system of each branch";

    // The clip starts at 1, so director time 1.5 is local time 0.5.
    Frame(1.5f);  // local 0.5
    EXPECT_NEAR(ParticleSystem_Time(&app, a), 0.5f, 1e-4);
    Frame(0.25f);  // forward: only the difference
    EXPECT_NEAR(ParticleSystem_Time(&app, a), 0.75f, 1e-4);
    Director_SetTime(&app, d, 1.2);  // backward: restart and simulate to 0.2
    Frame(0);
    EXPECT_NEAR(ParticleSystem_Time(&app, a), 0.2f, 1e-4);
    EXPECT_NEAR(ParticleSystem_Time(&app, b), 0.2f, 1e-4);
    Director_SetTime(&app, d, 7);  // after the clip: stopped with the live particles removed
    Frame(0);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, a), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, a1), 0);
    // The auto seed is set again before one more frame. It staying set shows that seeding ran when
    // the clip was first prepared and not on every frame.
    PS(a)->auto_random_seed = 1;
    Frame(0.1f);
    EXPECT_EQ(PS(a)->auto_random_seed, 1) << "prepared once";
}

TEST_F(ControlTracks, AHugeClipInFastForwardsOnlyWhatTheSystemsStillShow) {
    // Clip-in 1e30: every backward jump restarts the systems at a local time
    // of 1e30 s, which ends as a long run would (5 s cycles, 50 particles).
    Entity root = Make("Kok");
    Entity a = System("A", root);
    Entity d = Director(Timeline("duration fixed 10\ntrack \"K\" control 0 0\n"
                                 "clip \"k\" none 0 5 1e30 1 0 0 0 0 0 1 0\ncontrol 1 \"none\" 2 2 7\nend_track\n"));
    Refer(d, {root});
    Director_Play(&app, d);
    Frame(0);
    // Advancing to 1 and then setting 0.5 makes a backward jump, which triggers the restart at the
    // huge clip-in.
    Frame(1);
    Director_SetTime(&app, d, 0.5);
    Frame(0);
    // The expected time is the clip-in reduced by the 5 s cycle with the same float arithmetic,
    // rather than a simulated 1e30 s.
    EXPECT_NEAR(ParticleSystem_Time(&app, a), fmodf(1e30f, 5.0f), 1e-3f);
    EXPECT_NEAR(ParticleSystem_ParticleCount(&app, a), 50, 1);
}

TEST_F(ControlTracks, AClipInPastALongCycleEndsTheSystemsAsAFullRunWould) {
    // Clip-in 1000 s over 400 s cycles: a looping system is 200 s into its
    // cycle at the clip's start; one that does not loop has finished.
    struct Case {
        uint8_t looping;
        int32_t stopped;
        // Looping case: 1000 mod 400 = 200, plus local 0.5, gives 200.5. The case that does not
        // loop stops at its 400 s duration with no particles left.
        float time;  // at local time 0.5
    } cases[] = {{1, 0, 200.5f}, {0, 1, 400.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.looping));
        Entity root = Make("Kok");
        Entity a = System("A", root);
        PS(a)->duration = 400.0f;
        PS(a)->looping = c.looping;
        Entity d = Director(Timeline("duration fixed 10\ntrack \"K\" control 0 0\n"
                                     "clip \"k\" none 0 5 1000 1 0 0 0 0 0 1 0\ncontrol 1 \"none\" 2 2 7\nend_track\n"));
        Refer(d, {root});
        Director_Play(&app, d);
        Frame(0);
        // The clip starts at 0, so after Frame(0) and Frame(0.5) the local time is 0.5.
        Frame(0.5f);
        EXPECT_EQ(ParticleSystem_IsStopped(&app, a), c.stopped);
        EXPECT_NEAR(ParticleSystem_Time(&app, a), c.time, 1e-2f);
        EXPECT_NEAR(ParticleSystem_ParticleCount(&app, a), c.stopped ? 0 : 50, 1);
        // Each case tears down its own director and hierarchy, so the next iteration starts from
        // fresh entities.
        Director_Stop(&app, d);
        Entity_Destroy(&app, d);
        Entity_Destroy(&app, root);
    }
}

TEST_F(ControlTracks, NestedDirectorsAreDrivenAndGuardedAgainstCycles) {
    // P and N reference each other, and each has a clip over the full 10 s. P plays first and
    // becomes N's controller.
    Entity p = Director(Timeline("duration fixed 10\n" + ControlTrack(ControlClip(0, 10, 1, "none", 4))), "P");
    Entity n = Director(Timeline("duration fixed 10\n" + ControlTrack(ControlClip(0, 10, 1, "none", 4))), "N");
    Refer(p, {n});
    Refer(n, {p});
    Director_Play(&app, p);
    Frame(0);
    Frame(0.5f);
    Frame(0.5f);
    ASSERT_NE(R(n), nullptr);
    EXPECT_EQ(R(n)->controlled, 1);
    EXPECT_EQ(R(n)->controller, p);
    EXPECT_EQ(R(n)->state, DIRECTOR_PLAYING);
    // Two half-second frames after the first evaluation put N at 1.0, in step with P.
    EXPECT_NEAR(R(n)->time, 1.0, 1e-6);
    EXPECT_EQ(R(p)->controlled, 0) << "N may not drive its own controller";
    Director_Pause(&app, p);
    EXPECT_EQ(Director_GetState(&app, n), DIRECTOR_PAUSED);
    Director_Resume(&app, p);
    EXPECT_EQ(Director_GetState(&app, n), DIRECTOR_PLAYING);
    // State changes take effect at once, without a frame. The nested director's event is logged
    // before P's for both pause and resume.
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed P", "DirectorPlayed N", "DirectorPaused N", "DirectorPaused P",
                            "DirectorPlayed N", "DirectorPlayed P"}));
    Director_Stop(&app, p);
    EXPECT_EQ(Director_GetState(&app, n), DIRECTOR_STOPPED);
    // Stopping P stops N and releases it from control.
    EXPECT_EQ(R(n)->controlled, 0);
}

TEST_F(ControlTracks, ANestedDirectorThatStopsAtItsEndStopsOnce) {
    // N uses wrap mode 2, which stops at its end as WrapModesAtTheEnd shows, and its timeline
    // lasts only 1 s.
    Entity n = Director(Timeline("duration fixed 1\n"), "N", 2);
    Entity p = Director(Timeline("duration fixed 10\n" + ControlTrack(ControlClip(0, 5, 1, "none", 4))), "P");
    Refer(p, {n});
    Director_Play(&app, p);
    Frame(0);
    // After eight half-second frames P is at 4.0, still inside its clip [0, 5). N passed its end
    // long before, yet it logs DirectorStopped only once.
    for (int i = 0; i < 8; i++) Frame(0.5f);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed P", "DirectorPlayed N", "DirectorStopped N"}));
    EXPECT_EQ(Director_GetState(&app, p), DIRECTOR_PLAYING);
}

// A component type that records the time-control calls it gets.
struct Clock {
    double last;
    int32_t starts, frames, stops;
};
// Positional initialiser. The three trailing callbacks count start, frame and stop calls on the
// component, and the frame callback also stores the time it is given.
const KST_TypeDesc clock_desc = {
    "DirectorTestClock", sizeof(Clock), alignof(Clock), 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](App*, void* r, Entity, double) { static_cast<Clock*>(r)->starts++; },
    [](App*, void* r, Entity, double t) {
        static_cast<Clock*>(r)->frames++;
        static_cast<Clock*>(r)->last = t;
    },
    [](App*, void* r, Entity, double) { static_cast<Clock*>(r)->stops++; },
};

TEST_F(ControlTracks, TimeControlComponentsGetStartFramesAndStop) {
    const int32_t type = Type_Register(&app, &clock_desc);
    ASSERT_GE(type, 0);
    Entity root = Make("Saat");
    Entity child = Make("Cocuk", root);
    Component_Add(&app, root, type);
    Component_Add(&app, child, type);
    // The clip covers [1, 3), and the root is reference 1.
    Entity d = Director(Timeline("duration fixed 10\n" + ControlTrack(ControlClip(1, 2, 1, "none", 16 | 8))));
    Refer(d, {root});
    Director_Play(&app, d);
    Frame(0);
    // Director time 1.5 enters the clip: one start and the first frame, at local 0.5.
    Frame(1.5f);
    // Director time 2.0 gives the second frame, at local 1.0, which becomes the last value
    // recorded.
    Frame(0.5f);
    // Director time 4.0 is past the clip's end, so each clock gets its single stop call.
    Frame(2);
    // The child's clock gets the same calls as the root's, so components below the source are
    // driven too.
    for (Entity e : {root, child}) {
        const Clock* c = static_cast<const Clock*>(Component_Get(&app, e, type));
        EXPECT_EQ(c->starts, 1);
        EXPECT_EQ(c->frames, 2);
        EXPECT_NEAR(c->last, 1.0, 1e-6);
        EXPECT_EQ(c->stops, 1);
    }
}

}  // namespace
