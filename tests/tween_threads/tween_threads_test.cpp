// The pool's lock: tweens created, changed and killed from eight threads
// while the main thread advances the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/app.h"
#include "timeline/tween/tween.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {
// Every tween shares this counter through its user data across threads, so it is atomic.
void Count(App*, TweenHandle, uint64_t user) { reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1); }
}  // namespace

TEST(TweenThreads, EightThreadsMakeAndKillWhileTheMainThreadUpdates) {
    App app{};
    ASSERT_EQ(World_Init(&app), 1);
    std::vector<Entity> targets;
    for (int i = 0; i < 16; i++) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        targets.push_back(e);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> completions{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; w++) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 400; i++) {
                // Each worker cycles through the 16 targets from its own offset, so threads
                // overlap on the same entities.
                const Entity e = targets[size_t((w + i) % 16)];
                // Durations cycle through 0, 0.05, 0.1 and 0.15 s.
                TweenHandle h = Tween_Move(&app, e, float(i), 0, 0, 0.05f * float(i % 4));
                // Id w + 1 is per worker, so KillId below reaches only that worker's tweens.
                Tween_OnComplete(&app, Tween_SetId(&app, h, w + 1), Count, reinterpret_cast<uint64_t>(&completions));
                if (i % 5 == 0) Tween_Kill(&app, h, i % 2);
                if (i % 7 == 0) Tween_Complete(&app, h);
                if (i % 50 == 0) Tween_KillId(&app, w + 1, 0);
                const float strength[3] = {0.1f, 0.1f, 0};
                if (i % 11 == 0) Tween_ShakePosition(&app, e, strength, 0.1f, 10, 90, 1);
                Tween_IsPlaying(&app, h);
            }
        });
    }
    // Advances the pool without pause until every worker has joined.
    std::thread updater([&] {
        while (!stop.load()) Tween_Advance(&app, 0.01f);
    });
    for (std::thread& t : threads) t.join();
    stop = true;
    updater.join();
    // 100 × 0.05 s is 5 s, longer than any tween made here, so every tween should be gone.
    for (int i = 0; i < 100; i++) Tween_Advance(&app, 0.05f);
    EXPECT_EQ(Tween_ActiveCount(&app), 0);
    EXPECT_GT(completions.load(), 0);
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
}
