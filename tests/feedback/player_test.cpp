// Feedback players: requests, cooldowns, restarts, delays, the automatic
// triggers of the first update and of every enable, and the component's life.

#include <vector>

#include "tests/common/failing_new.h"
#include "tests/feedback/feedback_fixture.h"
#include "world/instantiate/instantiate.h"

TEST_F(FeedbackTest, CooldownRunsOnRealTimeWhateverTheTimeScale) {
    Listen("tik");
    const Entity e = Thing();
    Player(e, {Message("tik")})->cooldown = 1;
    for (float scale : {1.0f, 0.1f, 4.0f}) {
        app.time->time_scale = scale;
        Frames(70);  // past any earlier cooldown
        const int before = Heard("tik");
        FeedbackPlayer_Play(&app, e);
        Frame(0.25f);
        FeedbackPlayer_Play(&app, e);
        Frame(0.25f);
        EXPECT_EQ(Heard("tik") - before, 1) << "time scale " << scale;
        Frame(0.6f);
        FeedbackPlayer_Play(&app, e);
        Frame(0.01f);
        EXPECT_EQ(Heard("tik") - before, 1) << "0.86 s after the play";
        FeedbackPlayer_Play(&app, e);
        Frame(0.2f);
        EXPECT_EQ(Heard("tik") - before, 2) << "time scale " << scale;
    }
}

TEST_F(FeedbackTest, RestartCompletesTheRunningPlayFirst) {
    for (bool restart : {true, false}) {
        const Entity e = Thing();
        Component_Add(&app, e, KST_TYPE_TEXT_RENDERER);
        FeedbackItem grow = Item(FEEDBACK_SCALE_TO);
        grow.relative = 0;
        grow.duration = 1;
        grow.vector[0] = grow.vector[1] = grow.vector[2] = 2;
        FeedbackItem count = Item(FEEDBACK_TEXT_COUNT, 0.1f);
        count.duration = 1;
        snprintf(count.text, sizeof count.text, "{0} altin");
        Player(e, {grow, count})->restart = restart;
        FeedbackPlayer_Play(&app, e);
        Frames(20, 0.02f);  // 0.38 s into the play
        const float midway = T(e)->scale[0];
        ASSERT_GT(midway, 1.1f);
        ASSERT_LT(midway, 1.9f);
        auto* text = static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER));
        const std::string counted = text->text;
        FeedbackPlayer_Play(&app, e);
        Frame(0.02f);
        if (restart) {
            EXPECT_FLOAT_EQ(T(e)->scale[0], 2) << "the scale tween jumped to its end";
            EXPECT_STREQ(text->text, "100 altin") << "the counter showed its end";
            EXPECT_TRUE(FeedbackPlayer_IsPlaying(&app, e));
            EXPECT_FLOAT_EQ(P(e)->elapsed, 0) << "a new play";
        } else {
            EXPECT_GT(T(e)->scale[0], midway);
            EXPECT_LT(T(e)->scale[0], 2);
            EXPECT_NE(std::string(text->text), "100 altin");
            EXPECT_GT(P(e)->elapsed, 0.35f) << "the running play goes on";
        }
        Entity_Destroy(&app, e);
        Frame();
    }
}

TEST_F(FeedbackTest, SixtyFourRequestsAreHandledPerUpdate) {
    Listen("tik");
    const Entity e = Thing();
    Player(e, {Message("tik")});
    for (int i = 0; i < 65; i++) FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(Heard("tik"), 64);
    Frame();
    EXPECT_EQ(Heard("tik"), 65);
    Frame();
    EXPECT_EQ(Heard("tik"), 65);
}

TEST_F(FeedbackTest, DelaysFireInTheUpdatesTheyName) {
    Listen("now");
    Listen("later");
    const Entity e = Thing();
    Player(e, {Message("now"), Message("later", 0.5f)});
    FeedbackPlayer_Play(&app, e);
    Frame(0.2f);
    EXPECT_EQ(Heard("now"), 1) << "delay 0 fires in the update that handles the request";
    EXPECT_EQ(Heard("later"), 0);
    EXPECT_FLOAT_EQ(P(e)->elapsed, 0) << "elapsed grows from the next update";
    Frame(0.2f);
    Frame(0.2f);
    EXPECT_EQ(Heard("later"), 0) << "elapsed 0.4";
    Frame(0.2f);
    EXPECT_EQ(Heard("later"), 1) << "elapsed 0.6";
    EXPECT_FALSE(FeedbackPlayer_IsPlaying(&app, e));

    // Everything at delay 0 and duration 0: playing after the starting update, idle after the next.
    const Entity quick = Thing();
    Player(quick, {Message("now")});
    FeedbackPlayer_Play(&app, quick);
    Frame();
    EXPECT_TRUE(FeedbackPlayer_IsPlaying(&app, quick));
    Frame();
    EXPECT_FALSE(FeedbackPlayer_IsPlaying(&app, quick));
    EXPECT_FLOAT_EQ(FeedbackPlayer_Duration(&app, P(e)), 0.5f);
}

TEST_F(FeedbackTest, EnableTriggersReplayButTheFirstUpdateOnlyOnce) {
    Listen("first");
    Listen("enable");
    const Entity once = Thing(), every = Thing();
    Player(once, {Message("first")})->play_on = 1;
    Player(every, {Message("enable")})->play_on = 2;
    FeedbackPlayers_Advance(&app, 0.1f);
    EXPECT_EQ(Heard("first") + Heard("enable"), 0) << "advancing by hand never triggers";
    Frame();
    Frame();
    EXPECT_EQ(Heard("first"), 1);
    EXPECT_EQ(Heard("enable"), 1);
    for (Entity e : {once, every}) Entity_SetActive(&app, e, 0);
    Frame();
    for (Entity e : {once, every}) Entity_SetActive(&app, e, 1);
    Frame();
    Frame();
    EXPECT_EQ(Heard("first"), 1);
    EXPECT_EQ(Heard("enable"), 2);
    // Disabling the component counts as well.
    Component_SetEnabledItem(&app, every, KST_TYPE_FEEDBACK_PLAYER, P(every), 0);
    Frame();
    Component_SetEnabledItem(&app, every, KST_TYPE_FEEDBACK_PLAYER, P(every), 1);
    Frame();
    EXPECT_EQ(Heard("enable"), 3);
}

TEST_F(FeedbackTest, RequestsReachTheirPlayerOrAreDropped) {
    Listen("a");
    Listen("b");
    const Entity e = Thing();
    Player(e, {Message("a")});
    Player(e, {Message("b")});
    FeedbackPlayer* players[2];
    ASSERT_EQ(Component_GetAll(&app, e, KST_TYPE_FEEDBACK_PLAYER, reinterpret_cast<void**>(players), 2), 2);
    FeedbackPlayer_PlayItem(&app, e, players[1], 1);
    FeedbackPlayer stranger{};
    FeedbackPlayer_PlayItem(&app, e, &stranger, 1);  // not in the pool
    FeedbackPlayer_Play(&app, Thing());              // no player
    const Entity gone = Thing();
    Player(gone, {Message("a")});
    FeedbackPlayer_Play(&app, gone);
    Entity_Destroy(&app, gone);
    Frame();
    EXPECT_EQ(Heard("a"), 0);
    EXPECT_EQ(Heard("b"), 1);

    // Added items go to the entity's first player.
    const FeedbackItem b = Message("b");
    EXPECT_EQ(FeedbackPlayer_Add(&app, e, &b), 1);
    EXPECT_EQ(FeedbackPlayer_Add(&app, e, nullptr), -1);
    EXPECT_EQ(FeedbackPlayer_Add(&app, Thing(), &b), -1);
    const Entity bare = Thing();
    Component_Add(&app, bare, KST_TYPE_FEEDBACK_PLAYER);
    EXPECT_EQ(FeedbackPlayer_Add(&app, bare, &b), 0) << "a player without a list gets one";
    for (int i = 1; i < FEEDBACK_MAX_ITEMS; i++) ASSERT_EQ(FeedbackPlayer_Add(&app, bare, &b), i);
    EXPECT_EQ(FeedbackPlayer_Add(&app, bare, &b), -1) << "32 at most";
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(Heard("a"), 1);
    EXPECT_EQ(Heard("b"), 2);
}

TEST_F(FeedbackTest, StopKillsTweensAndCountersAndCompletesOnRequest) {
    for (int complete : {0, 1}) {
        const Entity e = Thing();
        Component_Add(&app, e, KST_TYPE_TEXT_RENDERER);
        FeedbackItem move = Item(FEEDBACK_MOVE_TO);
        move.relative = 0;
        move.duration = 1;
        move.vector[0] = 10;
        FeedbackItem count = Item(FEEDBACK_TEXT_COUNT);
        count.duration = 1;
        Player(e, {move, count});
        FeedbackPlayer_Play(&app, e);
        Frames(10, 0.03f);
        const float x = T(e)->position[0];
        FeedbackPlayer_Stop(&app, e, complete);
        Frame(0.03f);
        EXPECT_FALSE(FeedbackPlayer_IsPlaying(&app, e));
        const auto* text = static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER));
        if (complete) {
            EXPECT_FLOAT_EQ(T(e)->position[0], 10);
            EXPECT_STREQ(text->text, "100");
        } else {
            EXPECT_FLOAT_EQ(T(e)->position[0], x);
            const std::string shown = text->text;
            Frames(5, 0.1f);
            EXPECT_EQ(shown, text->text) << "the counter is gone";
        }
        Entity_Destroy(&app, e);
    }
}

TEST_F(FeedbackTest, RemovingThePlayerFreesItsListButNotAClonesCopy) {
    const Entity e = Thing();
    Player(e, {Item(FEEDBACK_FADE), Item(FEEDBACK_COLOR)});
    ASSERT_EQ(FeedbackPlayer_AddTarget(&app, e, Thing()), 0);
    ASSERT_EQ(FeedbackPlayer_AddTarget(&app, e, Thing()), 1);
    const uint32_t list = uint32_t(P(e)->feedbacks);
    const Entity clone = Entity_Instantiate(&app, e, 0);
    const uint32_t copy = uint32_t(P(clone)->feedbacks);
    ASSERT_NE(copy, list);
    Component_Remove(&app, e, KST_TYPE_FEEDBACK_PLAYER);
    EXPECT_EQ(FeedbackList_Count(&app, list), 0);
    EXPECT_EQ(FeedbackList_Count(&app, copy), 2);
    int32_t n = 0;
    EntityList_Get(&app, P(clone)->targets, &n);
    EXPECT_EQ(n, 2);
}

// Out of memory: a list store or request queue that cannot grow refuses the
// new list or drops the request, and keeps what it holds.
TEST_F(FeedbackTest, StoreAndQueueThatCannotGrowRefuseOnlyTheNewEntry) {
    const FeedbackItem items[1] = {Message("tik")};
    // Only the store's growth allocates through operator new: the first list
    // that needs it is refused.
    std::vector<uint32_t> lists;
    for (int i = 0; i < 3; i++) lists.push_back(FeedbackList_Create(&app, items, 1));
    uint32_t refused = 0;
    for (int i = 0; i < 256 && !refused; i++) {
        Test_FailNew(0);
        uint32_t h = FeedbackList_Create(&app, items, 1);
        Test_FailNew(-1);
        if (h) lists.push_back(h);
        else refused = 1;
    }
    EXPECT_EQ(refused, 1u);
    for (uint32_t h : lists) EXPECT_EQ(FeedbackList_Count(&app, h), 1);
    EXPECT_NE(FeedbackList_Create(&app, items, 1), 0u) << "the next one grows the store";

    Listen("tik");
    const Entity e = Thing();
    Player(e, {Message("tik")});
    for (int i = 0; i < 32; i++) FeedbackPlayer_Play(&app, e);  // the queue's first 32 entries
    Test_FailNew(0);
    FeedbackPlayer_Play(&app, e);  // dropped
    Test_FailNew(-1);
    FeedbackPlayer_Play(&app, e);
    Frame();
    EXPECT_EQ(Heard("tik"), 33);
}

// Out of memory when a number counter or a popup joins a full running list
// (16 entries): that one entry is dropped, so its counter shows the first
// number and stops there and its popup outlives its lifetime, while the
// others run on; the next one grows the list.
TEST_F(FeedbackTest, CounterAndPopupListsThatCannotGrowDropOnlyTheNewEntry) {
    FeedbackItem count = Item(FEEDBACK_TEXT_COUNT);
    count.ease = 0;
    FeedbackItem spawn = Item(FEEDBACK_SPAWN_PREFAB);
    spawn.prefab = Prefab_Load(&app, "Assets/Prefabs/Popup.prefab");
    ASSERT_NE(spawn.prefab, 0);
    spawn.duration = 0.5f;
    std::vector<Entity> counted, spawning;
    for (int i = 0; i < 18; i++) {
        counted.push_back(Thing());
        Component_Add(&app, counted.back(), KST_TYPE_TEXT_RENDERER);
        Player(counted.back(), {count});
        spawning.push_back(Thing());
        Player(spawning.back(), {spawn});
    }
    auto text = [&](Entity e) {
        return std::string(static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER))->text);
    };
    // Plays the 17th under a failure of the nth allocation of its update,
    // after 16 that fill the list, then the 18th.
    auto seventeenth = [&](const std::vector<Entity>& players, int64_t nth) {
        FeedbackPlayer_Play(&app, players[16]);
        Test_FailNew(nth);
        Frame(0.0f);
        Test_FailNew(-1);
        FeedbackPlayer_Play(&app, players[17]);
        Frame(0.0f);
    };
    for (int i = 0; i < 16; i++) FeedbackPlayer_Play(&app, counted[i]);
    Frame(0.0f);
    seventeenth(counted, 0);  // the counter list's growth is that update's first allocation
    Frame(0.3f);
    for (int i = 0; i < 18; i++) EXPECT_EQ(text(counted[i]), i == 16 ? "0" : "50") << i;
    Frames(10, 0.1f);  // every counter ends

    const int32_t entities = Entity_Count(&app);
    for (int i = 0; i < 15; i++) FeedbackPlayer_Play(&app, spawning[i]);
    Frame(0.0f);
    // The 16th still fits: what a spawn allocates before its popup is listed.
    FeedbackPlayer_Play(&app, spawning[15]);
    const int64_t before = Test_NewCount();
    Frame(0.0f);
    const int32_t per_popup = (Entity_Count(&app) - entities) / 16;
    ASSERT_GT(per_popup, 0);
    seventeenth(spawning, Test_NewCount() - before);
    EXPECT_EQ(Entity_Count(&app), entities + 18 * per_popup);
    Frames(7, 0.1f);
    EXPECT_EQ(Entity_Count(&app), entities + per_popup) << "only the popup that could not be listed stays";
}

// Out of memory at any allocation of an update, the first and each later one
// in turn: nothing escapes the update, and every number counter still shows
// its final text, those that end in that update (more than fit in one batch
// of writes) and those a stop with completion removes there. More than 256
// players make the update list them on the heap.
TEST_F(FeedbackTest, AnUpdateOutOfMemoryLosesNoCountersFinalText) {
    FeedbackItem ends = Item(FEEDBACK_TEXT_COUNT);
    ends.ease = 0;
    ends.duration = 0.5f;
    FeedbackItem runs = ends;
    runs.duration = 10;
    auto text = [&](Entity e) {
        return std::string(static_cast<TextRenderer*>(Component_Get(&app, e, KST_TYPE_TEXT_RENDERER))->text);
    };
    auto counting = [&](std::vector<Entity>* into, int n, const FeedbackItem& item) {
        for (int i = 0; i < n; i++) {
            into->push_back(Thing());
            Component_Add(&app, into->back(), KST_TYPE_TEXT_RENDERER);
            Player(into->back(), {item});
            FeedbackPlayer_Play(&app, into->back());
        }
    };
    for (int64_t nth = 0;; nth++) {
        SCOPED_TRACE(nth);
        std::vector<Entity> ending, stopped, idle;
        counting(&ending, 70, ends);
        counting(&stopped, 3, runs);
        for (int i = 0; i < 260; i++) {
            idle.push_back(Thing());
            Component_Add(&app, idle.back(), KST_TYPE_FEEDBACK_PLAYER);
        }
        Frame(0.0f);
        Frame(0.3f);
        ASSERT_EQ(text(ending[0]), "60");
        for (Entity e : stopped) FeedbackPlayer_Stop(&app, e, 1);
        counter += 250000000;  // the counters that end reach it in this update
        Time_Advance(app.time, counter, 1000000000ull);
        const int64_t before = Test_NewCount();
        Test_FailNew(nth);
        EXPECT_NO_THROW(FeedbackPlayers_Update(&app));
        Test_FailNew(-1);
        const bool failed_one = Test_NewCount() - before > nth;
        for (Entity e : ending) EXPECT_EQ(text(e), "100");
        for (Entity e : stopped) EXPECT_EQ(text(e), "100");
        for (const std::vector<Entity>* list : {&ending, &stopped, &idle})
            for (Entity e : *list) Entity_Destroy(&app, e);
        Frame();
        if (!failed_one) break;
    }
}
