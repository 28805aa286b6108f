// Signal receivers and what the director survives: missing or changed
// assets, dead references, stale commands and re-entrant calls.
#include "director_fixture.h"

namespace {

class Signals : public DirectorTest {};

// The second Receive adds another receiver component to the same entity, after the first.
TEST_F(Signals, ReceiversReactToTheirUsedPairsInComponentOrder) {
    const int32_t fire = Signal("ates"), other = Signal("baska");
    Entity e = Make("Alici");
    SignalReceiver* first = Receive(e, {{other, "yok"}, {fire, "bir"}, {fire, "iki"}});
    // Only "yok" and "bir" remain in use, so "iki" is never heard.
    first->count = 2;  // the third pair is not in use
    Receive(e, {{fire, "uc"}, {fire, "dort"}});
    Signal_Send(&app, e, fire);
    // The first receiver's matching pair fires, then both pairs of the second receiver, following
    // component order.
    EXPECT_EQ(Log(), (Lines{"bir", "uc", "dort"}));

    // The cases apply cumulatively. The second case runs with the second receiver still disabled.
    struct Case {
        const char* what;
        void (*change)(App*, Entity);
        Lines heard;
    } cases[] = {
        {"a disabled receiver is silent",
         [](App* a, Entity x) {
             void* items[2];
             Component_GetAll(a, x, KST_TYPE_SIGNAL_RECEIVER, items, 2);
             // Disables the second receiver, leaving only the first one's "bir".
             Component_SetEnabledItem(a, x, KST_TYPE_SIGNAL_RECEIVER, items[1], 0);
         },
         {"bir"}},
        {"an inactive entity is silent", [](App* a, Entity x) { Entity_SetActive(a, x, 0); }, {}},
    };
    for (const Case& c : cases) {
        c.change(&app, e);
        Signal_Send(&app, e, fire);
        EXPECT_EQ(Log(), c.heard) << c.what;
    }
    // A zero signal, a zero entity and an entity without receivers each produce nothing.
    Signal_Send(&app, e, 0);
    Signal_Send(&app, 0, fire);
    Signal_Send(&app, Make("Bos"), fire);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Signals, TrackMarkersAreSentToTheBoundEntity) {
    Entity bound = Make("Bagli");
    Receive(bound, {{Signal("iz"), "iz"}});
    Entity d = Director(Timeline("track \"S\" signal 0 0\nmarker 0.5 \"Assets/S/iz.signal\" 0 0\nend_track\n"));
    // The signal track is bound to "Bagli", so its marker is sent there and not to the director's
    // own entity.
    Bind(d, {bound});
    Director_Play(&app, d);
    Frame(0);
    Frame(1);
    EXPECT_EQ(Log(), (Lines{"DirectorPlayed Yonetmen", "iz"}));
}

TEST_F(Signals, DirectorsSurviveBadInput) {
    // No asset, an asset handle out of range, and an asset rebuilt mid-play.
    Entity none = Director(0, "Bos");
    Entity wrong = Director(999, "Yanlis");
    // With asset 0 and with handle 999, play, frame, evaluate and stop all complete, and the
    // duration reads 0.
    for (Entity d : {none, wrong}) {
        Director_Play(&app, d);
        Frame(0.5f);
        Director_Evaluate(&app, d);
        EXPECT_EQ(Director_Duration(&app, d), 0.0);
        Director_Stop(&app, d);
    }
    int32_t h = Timeline("track \"A\" activation 0 0\nclip \"c\" none 0 5 0 1 0 0 0 0 0 1 0\nend_track\n");
    Entity target = Make("Hedef");
    Entity d = Director(h);
    // Clips naming references beyond the list, a camera-shot track bound to
    // an entity without a brain, a control clip with a dead source.
    TimelineAsset_FromText(&app, h,
                           "KST_TIMELINE 1\ntrack \"A\" activation 0 0\nclip \"c\" none 0 5 0 1 0 0 0 0 0 1 0\nend_track\n"
                           "track \"C\" camerashot 0 0\nclip \"s\" none 0 5 0 1 0 0 0 0 0 1 0\nshot 9\nend_track\n"
                           "track \"K\" control 0 0\nclip \"k\" none 0 5 0 1 0 0 0 0 0 1 0\ncontrol 2 \"none\" 31 2 1\n"
                           "end_track\n");
    Entity dead = Make("Olu");
    Bind(d, {target, target});
    Refer(d, {target, dead});
    Entity_Destroy(&app, dead);
    Director_Play(&app, d);
    Frame(0);
    Frame(0.5f);
    // The asset is replaced mid-play by one holding a single audio track.
    TimelineAsset_FromText(&app, h, "KST_TIMELINE 1\ntrack \"B\" audio 0 0\nclip \"c\" none 0 5 0 1 0 0 0 0 0 1 0\nend_track\n");
    Frame(0.5f);
    EXPECT_EQ(R(d)->track_count, 1) << "rebuilt for the changed asset";
    EXPECT_EQ(Director_GetState(&app, d), DIRECTOR_PLAYING);

    // A queued instantiation whose director has gone is dropped.
    DirectorCommand stale{};
    stale.kind = COMMAND_INSTANTIATE_CONTROL;
    stale.entity = d;
    stale.track = 0;
    stale.clip = 0;
    // The director component is removed before the commands are queued, so both commands refer to
    // a director that no longer exists.
    Component_Remove(&app, d, KST_TYPE_PLAYABLE_DIRECTOR);
    DirectorCommand_PushItem(&app, stale);
    stale.track = 7;
    DirectorCommand_PushItem(&app, stale);
    // Both stale commands are dropped, including the one naming track 7, and the queue ends empty.
    Timeline_Flush(&app);
    EXPECT_EQ(Timeline_State(&app, 0)->command_count, 0);
}

TEST_F(Signals, SubscribersThatKeepRestartingADirectorDoNotHoldTheFlushForever) {
    static Entity looping = 0;
    looping = Director(Timeline("duration fixed 5\n"), "Dongu");
    // Each DirectorPlayed stops the director and each DirectorStopped plays it again, so every
    // event queues another.
    Event_Subscribe(&app, "DirectorPlayed", [](App* a, uint32_t, const void*, int32_t, void*) { Director_Stop(a, looping); },
                    nullptr, 0);
    Event_Subscribe(&app, "DirectorStopped", [](App* a, uint32_t, const void*, int32_t, void*) { Director_Play(a, looping); },
                    nullptr, 0);
    // The exchange starts from Play alone, and commands are left queued rather than processed
    // without end.
    Director_Play(&app, looping);
    EXPECT_GT(Timeline_State(&app, 0)->command_count, 0) << "the rest waits for the next flush";
    // The fixture's own subscribers logged each round, and those entries are thrown away.
    g_director_log.clear();
}

}  // namespace
