/*
 * Fixture that gives each timeline test a scratch asset project. SetUp brings up the world,
 * animation and audio systems, with audio initialized with 0. TearDown shuts the timeline down
 * first and checks that app.timeline was released, then shuts down the other systems in reverse
 * order, ending with entity lists and tags. FromText creates an asset and parses text into it.
 * Text writes an asset out as a string.
 */
#pragma once
// Shared fixture of the timeline asset tests: a scratch project with an asset
// database, the animation system and a silent audio system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "audio/audio.h"
#include "core/app.h"
#include "tests/assets/asset_test_support.h"
#include "timeline/timeline.h"
#include "timeline/timeline/timeline_asset.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

class TimelineTest : public ::testing::Test {
protected:
    asset_test::AssetFixture project{"kst_timeline"};
    App& app = project.app;

    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Animation_Init(&app), 1);
        ASSERT_EQ(Audio_Init(&app, 0), 1);
    }
    void TearDown() override {
        Timeline_Shutdown(&app);
        EXPECT_EQ(app.timeline, nullptr);
        Audio_Shutdown(&app);
        Animation_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }

    int32_t FromText(const std::string& text, int expected = 1) {
        int32_t handle = TimelineAsset_Create(&app);
        EXPECT_NE(handle, 0);
        // The parser is expected to answer 1 by default, and cases that must be rejected pass 0.
        // The handle is returned either way, so its state can still be checked.
        EXPECT_EQ(TimelineAsset_FromText(&app, handle, text.c_str()), expected) << text;
        return handle;
    }
    std::string Text(int32_t handle) {
        char* text = TimelineAsset_ToText(&app, handle);
        // ToText hands back a malloc'd buffer that is freed here; a null result becomes an empty
        // string.
        std::string s = text ? text : "";
        free(text);
        return s;
    }
    TimelineAsset* Get(int32_t handle) { return TimelineAsset_Get(&app, handle); }
    void WriteAsset(const std::string& relative, const std::string& bytes) {
        asset_test::WriteFile(project.Full(relative), bytes);
    }
};
