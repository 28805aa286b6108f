// Markers, the frame update with its wrap modes and the director calls, as
// seen through the director events and the signals the markers send.
#include <cmath>

#include "director_fixture.h"

namespace {

class Playback : public DirectorTest {
protected:
    // A director whose own markers (and receivers) log the signal names given.
    Entity MarkedDirector(const std::string& body, std::vector<const char*> signals, int32_t wrap_mode = 0,
                          int32_t update_method = 0) {
        // The markers sit on the timeline itself and go to the director's own entity. The receiver
        // added here logs each signal under its name.
        Entity e = Director(Timeline(body), "Yonetmen", wrap_mode, update_method);
        std::vector<std::pair<int32_t, std::string>> pairs;
        for (const char* s : signals) pairs.push_back({Signal(s), s});
        Receive(e, pairs);
        return e;
    }
    // Writes the marker at the given time with the signal's path; retroactive and emit-once both
    // default to 0.
    static std::string Marker(double time, const char* signal, int retroactive = 0, int emit_once = 0) {
        char line[128];
        snprintf(line, sizeof line, "marker %g \"Assets/S/%s.signal\" %d %d\n", time, signal, retroactive, emit_once);
        return line;
    }
};

TEST_F(Playback, LoopingPastTheEndFiresTheTailThenTheHead) {
    // Wrap mode 1 loops.
    Entity d = MarkedDirector("duration fixed 10\n" + Marker(0.1, "bas") + Marker(5, "orta") + Marker(9.9, "son"),
                              {"bas", "orta", "son"}, 1);
    Director_Play(&app, d);
    Frame(0);
    Director_SetTime(&app, d, 9.8);
    // The jump lands at 9.8, and none of these markers is retroactive, so nothing fires.
    Frame(0);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen"})) << "a jump fires only retroactive markers";
    // 9.8 + 0.5 = 10.3, which wraps to 0.3. The frame crosses "son" at 9.9 before the wrap and
    // "bas" at 0.1 after it, in that order, while "orta" at 5 is never crossed.
    Frame(0.5f);
    EXPECT_NEAR(Director_GetTime(&app, d), 0.3, 1e-5);
    EXPECT_EQ(Log(), (Lines{"son", "bas"}));
}

TEST_F(Playback, BackwardJumpsRearmMarkersUnlessTheyEmitOnce) {
    Entity d = MarkedDirector(Marker(2, "tekrar", 1) + Marker(2, "bir", 1, 1) + Marker(4, "uc"), {"tekrar", "bir", "uc"});
    Director_Play(&app, d);
    Frame(0);
    // A forward jump from 0 to 3 fires both retroactive markers at 2, but not "uc" at 4.
    Director_SetTime(&app, d, 3);
    Frame(0);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "tekrar", "bir"}));
    // Jumping back before 2 rearms "tekrar". "bir" emits only once, so it stays spent.
    Director_SetTime(&app, d, 1);
    Frame(0);
    Director_SetTime(&app, d, 3);
    Frame(0);
    EXPECT_EQ(Log(), (Lines{"tekrar"}));
}

TEST_F(Playback, PausedDirectorsHoldAndFireNothing) {
    Entity d = MarkedDirector(Marker(1, "bir"), {"bir"});
    Director_Play(&app, d);
    Frame(0);  // the first frame evaluates where play started
    Frame(0.5f);
    Director_Pause(&app, d);
    // The second Pause and, later, the second Resume log nothing.
    Director_Pause(&app, d);
    Frame(2);
    EXPECT_NEAR(Director_GetTime(&app, d), 0.5, 1e-6);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "DirectorPaused Yonetmen"}));
    Director_Resume(&app, d);
    Director_Resume(&app, d);
    // 0.5 + 0.75 = 1.25 passes the marker at 1 as ordinary playback, not as a jump.
    Frame(0.75f);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "bir"})) << "resumed without a jump";
}

TEST_F(Playback, MarkersOfUnboundTracksAreMarkedWithoutSending) {
    Entity d = Director(Timeline("track \"S\" signal 0 0\n" + Marker(0.5, "iz") + "end_track\n"));
    Receive(d, {{Signal("iz"), "iz"}});
    Director_Play(&app, d);
    Frame(0);
    Frame(1);
    ASSERT_NE(R(d), nullptr);
    // The marker is recorded as fired even though its track has no binding to send it to.
    ASSERT_EQ(R(d)->fired_count, 1);
    EXPECT_EQ(R(d)->fired[0], 1);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen"}));
}

TEST_F(Playback, WrapModesAtTheEnd) {
    // Hold: keeps evaluating the last frame while playing.
    Entity hold = MarkedDirector("duration fixed 2\n" + Marker(2, "son"), {"son"}, 0);
    Director_Play(&app, hold);
    // Four 1 s frames would reach 4, but the time holds at 2. The marker at 2 fires once, not on
    // each held frame.
    for (int i = 0; i < 4; i++) Frame(1);
    EXPECT_EQ(Director_GetState(&app, hold), DIRECTOR_PLAYING);
    EXPECT_EQ(Director_GetTime(&app, hold), 2.0);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "son"}));
    Director_Stop(&app, hold);
    // Discards the events so far, so the next part starts from an empty log.
    Log();

    // Loop: 1.9 + 0.2 evaluates at 0.1 with the wrap seen by the markers.
    Entity loop = MarkedDirector("duration fixed 2\n" + Marker(0.05, "bas") + Marker(2, "son"), {"bas", "son"}, 1);
    Director_Play(&app, loop);
    Frame(0);
    Log();
    Director_SetTime(&app, loop, 1.9);
    Frame(0);
    // 1.9 + 0.2 = 2.1, which wraps to 0.1. "son" at 2 fires before "bas" at 0.05.
    Frame(0.2f);
    EXPECT_NEAR(Director_GetTime(&app, loop), 0.1, 1e-5);
    EXPECT_EQ(Log(), (Lines{"son", "bas"}));
    Director_Stop(&app, loop);
    Log();

    // None: evaluates exactly at the end, then stops after the last signals.
    Entity once = MarkedDirector("duration fixed 2\n" + Marker(2, "son"), {"son"}, 2);
    Director_Play(&app, once);
    Frame(0);
    Frame(1.5f);
    // 0 + 1.5 + 1.5 = 3, past the end at 2, so the director evaluates at exactly 2, fires "son"
    // and then stops.
    Frame(1.5f);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "son", "DirectorStopped Yonetmen"}));
    EXPECT_EQ(Director_GetState(&app, once), DIRECTOR_STOPPED);
    // Once stopped, further frames log nothing.
    Frame(1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Playback, ManualUpdateLeavesTheTimeWhereItWasSet) {
    Entity d = MarkedDirector("duration fixed 10\n" + Marker(1, "bir"), {"bir"}, 0, 2);
    Director_SetTime(&app, d, 1.25);
    Director_Play(&app, d);
    // With update method 2, frames do not advance the time, yet each frame still evaluates at
    // 1.25.
    for (int i = 0; i < 3; i++) Frame(0.5f);
    EXPECT_EQ(Director_GetTime(&app, d), 1.25);
    EXPECT_EQ(R(d)->last_time, 1.25) << "evaluated every frame at the set time";
}

TEST_F(Playback, PlayOnAwakeDeliversPlayedBeforeTheFirstEvaluation) {
    Entity d = Make("Uyanan");
    Entity_SetActive(&app, d, 0);
    PlayableDirector* director = static_cast<PlayableDirector*>(Component_Add(&app, d, KST_TYPE_PLAYABLE_DIRECTOR));
    // A freshly added director has play-on-awake set.
    EXPECT_EQ(director->play_on_awake, 1);
    director->playable_asset = Timeline(Marker(0, "bas"));
    Receive(d, {{Signal("bas"), "bas"}});
    // Activating the entity starts playback at once, before any frame runs.
    Entity_SetActive(&app, d, 1);
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_PLAYING);
    // The first frame delivers DirectorPlayed before the marker at 0 is sent.
    Frame(0.1f);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Uyanan", "bas"}));
    // Deactivating the entity stops the director and logs it immediately.
    Entity_SetActive(&app, d, 0);
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_STOPPED);
    EXPECT_EQ(Log(), (Lines{"DirectorStopped Uyanan"}));
}

TEST_F(Playback, PlayAfterSetTimeStartsThereInJumpMode) {
    Entity d = MarkedDirector("duration fixed 10\n" + Marker(1, "geri", 1) + Marker(2, "duz") + Marker(3, "tam"), {"geri", "duz", "tam"});
    Director_SetTime(&app, d, 3.0);
    EXPECT_EQ(Director_GetTime(&app, d), 3.0);
    Director_Play(&app, d);
    // The first frame evaluates at the set time, 3, without advancing, and treats it as a jump.
    // Retroactive "geri" at 1 fires, "duz" at 2 does not, and "tam" at exactly 3 fires.
    Frame(0.25f);
    EXPECT_EQ(Director_GetTime(&app, d), 3.0);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "geri", "tam"}));
    // The second frame advances normally, 3.0 + 0.25.
    Frame(0.25f);
    EXPECT_EQ(Director_GetTime(&app, d), 3.25);
}

TEST_F(Playback, ASignalReactionPlayingAnotherDirectorIsDeliveredInTheSameFlush) {
    // The callback lambda cannot capture, so the other director's entity lives in a static.
    static Entity other = 0;
    Callback_Register(&app, "OynatB", [](App* a, uint64_t, const NamedCallback*) {
        g_director_log.push_back("OynatB");
        Director_Play(a, other);
    });
    other = Director(Timeline("duration fixed 5\n"), "B");
    Entity d = MarkedDirector(Marker(0.5, "oynat") + Marker(0.5, "ikinci"), {"ikinci"});
    // A second receiver handles "oynat". Its binding is redirected below to "OynatB" with no
    // argument.
    SignalReceiver* r = Receive(d, {{Signal("oynat"), ""}});
    snprintf(r->reactions[0].bindings[0].callback, CALLBACK_NAME_MAX + 1, "OynatB");
    r->reactions[0].bindings[0].mode = EVENT_ARG_NONE;
    Director_Play(&app, d);
    Frame(0);
    Log();
    Frame(1);
    // B is played from inside a signal reaction. Its DirectorPlayed comes after the remaining
    // marker "ikinci", but still within the same Frame.
    EXPECT_EQ(Log(), (Lines{"OynatB", "ikinci", "DirectorPlayed B"}));
}

TEST_F(Playback, EvaluateAndStateCallsOnAStoppedDirector) {
    Entity target = Make("Hedef");
    Entity_SetActive(&app, target, 0);
    Entity d = Director(Timeline("track \"A\" activation 0 0\nclip \"c\" none 1 2 0 1 0 0 0 0 0 1 0\nend_track\n"));
    Bind(d, {target});
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_STOPPED);
    // Pausing a stopped director does nothing and logs nothing.
    Director_Pause(&app, d);
    EXPECT_TRUE(Log().empty());
    Director_SetTime(&app, d, 1.5);
    // Evaluating a stopped director still applies the activation clip [1, 3) at time 1.5.
    Director_Evaluate(&app, d);
    EXPECT_EQ(Entity_IsActiveSelf(&app, target), 1);
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_STOPPED);
    // With no fixed duration line, the duration is the clip's end: 1 + 2 = 3.
    EXPECT_EQ(Director_Duration(&app, d), 3.0);
    const uint32_t revision = TimelineAsset_Get(&app, D(d)->playable_asset)->revision;
    // Setting the same asset handle again leaves the runtime built and the asset's revision
    // unchanged.
    Director_SetAsset(&app, d, D(d)->playable_asset);
    EXPECT_EQ(R(d)->built, 1) << "the same asset changes nothing";
    EXPECT_EQ(TimelineAsset_Get(&app, D(d)->playable_asset)->revision, revision);
    EXPECT_TRUE(Log().empty());
}

}  // namespace
