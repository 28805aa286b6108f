// The feedback state's lock: play and stop requests and list calls from eight
// threads while the main thread updates the players, their tweens and counters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "render/text_render/text_render.h"
#include "timeline/feedback/feedback.h"
#include "timeline/tween/tween.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/types/engine_types.h"
#include "world/world.h"

TEST(FeedbackThreads, EightThreadsRequestAndEditWhileTheMainThreadUpdates) {
    App app{};
    ASSERT_EQ(World_Init(&app), 1);
    int heard = 0;
    // Each dispatched "tik" event adds one to heard through the user pointer; the final check
    // compares heard with the number of play requests the workers made.
    Event_Subscribe(&app, "tik", [](App*, uint32_t, const void*, int32_t, void* user) { ++*static_cast<int*>(user); },
                    &heard, 0);
    FeedbackItem items[3];
    Feedback_Default(&items[0], FEEDBACK_SCALE_PUNCH);
    Feedback_Default(&items[1], FEEDBACK_TEXT_COUNT);
    Feedback_Default(&items[2], FEEDBACK_MESSAGE);
    // The third item of every list is a message item carrying "tik", so each play that reaches it
    // queues one event for the subscriber above.
    snprintf(items[2].text, sizeof items[2].text, "tik");
    std::vector<Entity> players;
    // Sixteen players, each with its own three-item list built from the same items, so the threads
    // below share players but never share a list handle.
    for (int i = 0; i < 16; i++) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        Component_Add(&app, e, KST_TYPE_TEXT_RENDERER);
        auto* p = static_cast<FeedbackPlayer*>(Component_Add(&app, e, KST_TYPE_FEEDBACK_PLAYER));
        p->feedbacks = int32_t(FeedbackList_Create(&app, items, 3));
        players.push_back(e);
    }
    enum { THREADS = 8, ROUNDS = 300 };
    std::atomic<int> plays{0}, running{THREADS};
    std::vector<std::thread> threads;
    for (int w = 0; w < THREADS; w++) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < ROUNDS; i++) {
                // Thread w starts at player 3w mod 16 and moves one player per round, so threads
                // collide on players: thread 0 at round 3 and thread 1 at round 0 both use player
                // 3.
                const Entity e = players[size_t((w * 3 + i) % 16)];
                // One round in three plays with a value (1.5, and the round number); the rest play
                // plainly. Both kinds count as one request in plays.
                if (i % 3 == 0) FeedbackPlayer_PlayValue(&app, e, 1.5f, float(i));
                else FeedbackPlayer_Play(&app, e);
                plays.fetch_add(1);
                // Rounds 0, 13, 26 and so on stop the player just started, with i % 2 alternating
                // the second argument between 0 and 1 (round 0 passes 0, round 13 passes 1).
                if (i % 13 == 0) FeedbackPlayer_Stop(&app, e, i % 2);
                // Lists made, read, written, cloned and freed beside the update.
                const uint32_t list = FeedbackList_Create(&app, items, 1 + i % 3);
                FeedbackItem read[3];
                FeedbackList_Get(&app, list, read, 3);
                FeedbackList_Set(&app, list, items, 2);
                const uint32_t copy = FeedbackList_Clone(&app, list);
                // The text is freed with free below, then parsed back into a third list; all three
                // handles are freed each round so nothing accumulates.
                char* text = FeedbackList_ToText(&app, copy);
                const uint32_t again = FeedbackList_FromText(&app, text);
                free(text);
                for (uint32_t h : {list, copy, again}) FeedbackList_Free(&app, h);
            }
            running.fetch_sub(1);
        });
    }
    // The main thread steps players, tweens and events by 10 ms until every worker has decremented
    // running.
    while (running.load() > 0) {
        FeedbackPlayers_Advance(&app, 0.01f);
        Tween_Advance(&app, 0.01f);
        Event_Dispatch(&app);
    }
    for (std::thread& t : threads) t.join();
    // After the workers end, 200 steps of 50 ms (10 s in all) let every started play finish and
    // its events be dispatched before the checks.
    for (int i = 0; i < 200; i++) {
        FeedbackPlayers_Advance(&app, 0.05f);
        Tween_Advance(&app, 0.05f);
        Event_Dispatch(&app);
    }
    EXPECT_EQ(heard, plays.load()) << "every request played once (restart on, no cooldown)";
    for (Entity e : players) EXPECT_FALSE(FeedbackPlayer_IsPlaying(&app, e));
    EXPECT_EQ(Tween_ActiveCount(&app), 0);
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    Feedback_Shutdown(&app);
}
