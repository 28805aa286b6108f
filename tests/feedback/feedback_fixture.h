#pragma once
// Shared fixture of the feedback tests: a world with the time module stepped
// by hand, an asset folder holding the popup prefab, offline audio, and
// players built from items. Frame() runs what the world update runs for
// feedback: the players, then the tweens.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "audio/audio.h"
#include "core/app.h"
#include "core/events/events.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "physics2d/physics2d.h"
#include "render/text_render/text_render.h"
#include "tests/common/scratch_dir.h"
#include "timeline/feedback/feedback.h"
#include "timeline/tween/tween.h"
#include "ui/components/ui_components.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "assets/prefab/prefab.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

class FeedbackTest : public ::testing::Test {
protected:
    App app{};
    std::filesystem::path root;
    uint64_t counter = 0;
    std::vector<std::string> warnings;
    std::map<std::string, int> heard;  // node-based: the counters stay put

    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Time_Init(&app), 1);
        counter = app.time->last_counter;
        root = Test_ScratchDir("kst_feedback_");
        std::filesystem::copy(std::string(KST_TEST_SOURCE_DIR) + "/tests/data/feedback", root,
                              std::filesystem::copy_options::recursive);
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(Audio_Init(&app, 0), 1);
        KST_SetLogHandler(
            [](void* user, int level, const char* message) {
                if (level == KST_LOG_WARNING && strncmp(message, "Feedback Player: ", 17) == 0)
                    static_cast<FeedbackTest*>(user)->warnings.push_back(message);
                return 1;
            },
            this);
    }
    void TearDown() override {
        KST_SetLogHandler(nullptr, nullptr);
        Audio_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);  // particles read the gravity from it
        Prefab_FreeAll(app.assets);
        Asset_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Feedback_Shutdown(&app);
        Time_Shutdown(&app);
        std::filesystem::remove_all(root);
    }

    // One frame of dt real seconds: the clock, the players, the tweens, the events.
    void Frame(float dt = 1.0f / 60.0f) {
        counter += uint64_t(double(dt) * 1e9 + 0.5);
        Time_Advance(app.time, counter, 1000000000ull);
        FeedbackPlayers_Update(&app);
        Tween_Update(&app);
        Event_Dispatch(&app);
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; i++) Frame(dt);
    }

    Entity Thing(float x = 0, float y = 0) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        return e;
    }
    Transform* T(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }

    // A player on the entity holding the items.
    FeedbackPlayer* Player(Entity e, const std::vector<FeedbackItem>& items) {
        auto* p = static_cast<FeedbackPlayer*>(Component_Add(&app, e, KST_TYPE_FEEDBACK_PLAYER));
        p->feedbacks = int32_t(FeedbackList_Create(&app, items.data(), int32_t(items.size())));
        return p;
    }
    FeedbackPlayer* P(Entity e) {
        return static_cast<FeedbackPlayer*>(Component_Get(&app, e, KST_TYPE_FEEDBACK_PLAYER));
    }

    static FeedbackItem Item(int32_t type, float delay = 0) {
        FeedbackItem it;
        Feedback_Default(&it, type);
        it.delay = delay;
        return it;
    }
    static FeedbackItem Message(const char* name, float delay = 0) {
        FeedbackItem it = Item(FEEDBACK_MESSAGE, delay);
        snprintf(it.text, sizeof it.text, "%s", name);
        return it;
    }

    // Counts the deliveries of the named event.
    void Listen(const char* name) {
        Event_Subscribe(
            &app, name, [](App*, uint32_t, const void*, int32_t, void* user) { ++*static_cast<int*>(user); },
            &heard[name], 0);
    }
    int Heard(const char* name) { return heard[name]; }
};
