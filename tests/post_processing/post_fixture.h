#pragma once
// An engine context without a GPU device over a scratch copy of the suite's
// data folder (profiles, a dirt texture, Post-kind shaders and materials),
// with a world and a renderer for the volume blend.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/post/post.h"
#include "render/render.h"
#include "render/renderer.h"
#include "tests/assets/asset_test_support.h"
#include "tests/common/scratch_dir.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// Copies the suite's data folder under `root`.
inline void Post_CopyFixtures(const std::filesystem::path& root) {
    std::filesystem::copy(std::filesystem::path(KST_TEST_SOURCE_DIR) / "tests/post_processing/data/Assets",
                          root / "Assets", std::filesystem::copy_options::recursive);
}

class PostTest : public ::testing::Test {
protected:
    App app{};
    std::filesystem::path root;

    void SetUp() override {
        root = Test_ScratchDir("kst_post_");
        Post_CopyFixtures(root);
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
    }
    void TearDown() override {
        VolumeProfiles_Shutdown(&app);
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Asset_Shutdown(&app);
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& asset, const std::string& text) {
        asset_test::WriteFile((root / asset).string(), text);
    }
    std::string Read(const std::string& asset) { return asset_test::ReadFile((root / asset).string()); }

    // The stack a profile text reads into; fails the test when it is refused.
    VolumeStack Parse(const std::string& text) {
        VolumeStack s;
        EXPECT_EQ(VolumeProfile_FromText(&app, &s, text.c_str()), 1) << text;
        return s;
    }
};

inline VolumeStack DefaultStack() {
    VolumeStack s;
    VolumeStack_Defaults(&s);
    return s;
}
