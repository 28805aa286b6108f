#pragma once
// Shared fixture of the animation tests: a scratch project folder with an
// asset database (no GPU), a world and the animation system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "animation/system/animation_system.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "tests/assets/asset_test_support.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

class AnimationTest : public ::testing::Test {
protected:
    asset_test::AssetFixture project{"kst_anim"};
    App& app = project.app;

    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Animation_Init(&app), 1);
    }

    void TearDown() override {
        Animation_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }

    void WriteAsset(const std::string& relative, const std::string& text) {
        asset_test::WriteFile(project.Full(relative), text);
    }
    std::string ReadAsset(const std::string& relative) { return asset_test::ReadFile(project.Full(relative)); }

    // The clip's text (empty when there is none).
    std::string Text(int32_t clip) {
        char* text = AnimationClip_ToText(&app, clip);
        std::string s = text ? text : "";
        free(text);
        return s;
    }

    // A clip made from text.
    int32_t FromText(const std::string& text) {
        int32_t clip = AnimationClip_Create(&app);
        EXPECT_NE(clip, 0);
        EXPECT_EQ(AnimationClip_FromText(&app, clip, text.c_str()), 1) << text;
        return clip;
    }
};
