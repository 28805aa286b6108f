/*
 * Tests reading, writing and naming player settings, using a fixture that writes text to a
 * temporary file and loads it into the shared member s. Load puts the KST_PLAYER 2 header before
 * each body, so a case lists only setting lines, and TearDown deletes the file afterwards. The
 * cases check several rules: bad headers, out-of-range numbers, unknown words and overlong strings
 * leave defaults or are cut short; a saved file loads back with the same values; name lookups fall
 * back on out-of-range values; and saving replaces the whole file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings/player_settings.h"
#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

class PlayerSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the file name keeps test processes that run at the same time from
        // writing the same file.
        path = (fs::temp_directory_path() / ("kst_player_" + std::to_string(getpid()) + ".txt")).string();
    }
    void TearDown() override { fs::remove(path); }
    // Binary mode writes the text byte for byte, so the parser sees the line endings exactly as
    // given.
    void Write(const std::string& text) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Only a file that starts with this header loads, so every body here is parsed as a valid
    // file; the result is the loader's 1 or 0.
    int Load(const std::string& body) {
        Write("KST_PLAYER 2\n" + body);
        return PlayerSettings_Load(&s, path.c_str());
    }
    std::string path;
    PlayerSettings s;
};

// A missing file and a misspelled header both return 0 and leave every field at its default,
// including the product_name that the bad file tried to set.
TEST_F(PlayerSettingsFile, MissingOrWrongFileKeepsDefaults) {
    EXPECT_EQ(PlayerSettings_Load(&s, "/nonexistent/Player.txt"), 0);
    EXPECT_STREQ(s.product_name, "Game");
    Write("KST_PLAYR 1\nproduct_name \"X\"\n");
    EXPECT_EQ(PlayerSettings_Load(&s, path.c_str()), 0);
    EXPECT_STREQ(s.product_name, "Game");
    EXPECT_STREQ(s.company_name, "DefaultCompany");
    EXPECT_EQ(s.window_width, 1280);
    EXPECT_EQ(s.process_priority, 1);
    EXPECT_EQ(s.splash.animation, 1);
}

// Each out-of-range size leaves its default: width 32 keeps 1280 and height 20000 keeps 720, while
// 64 and 16384 are taken as written.
TEST_F(PlayerSettingsFile, WindowBounds) {
    ASSERT_EQ(Load("window 32 720\n"), 1);
    EXPECT_EQ(s.window_width, 1280);
    ASSERT_EQ(Load("window 1280 20000\n"), 1);
    EXPECT_EQ(s.window_height, 720);
    ASSERT_EQ(Load("window 64 16384\n"), 1);
    EXPECT_EQ(s.window_width, 64);
    EXPECT_EQ(s.window_height, 16384);
}

TEST_F(PlayerSettingsFile, GraphicsAPIs) {
    int list[3];
    // The repeated vulkan is kept once, so two entries come back in the order they first appear.
    ASSERT_EQ(Load("graphics_apis vulkan d3d12 vulkan\n"), 1);
    EXPECT_EQ(s.graphics_apis_auto, 0u);
    ASSERT_EQ(PlayerSettings_GraphicsAPIs(&s, list), 2);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(PlayerSettings_UsesVulkan(&s), 1);

    // With auto in the line, the stored list still holds d3d12, but GraphicsAPIs reports a single
    // entry; an unknown name such as webgpu leaves auto on with one entry.
    ASSERT_EQ(Load("graphics_apis auto d3d12\n"), 1);
    EXPECT_EQ(s.graphics_apis_auto, 1u);
    EXPECT_EQ(s.graphics_apis[0], 2);
    EXPECT_EQ(PlayerSettings_GraphicsAPIs(&s, list), 1);
    EXPECT_EQ(list[0], 1);

    ASSERT_EQ(Load("graphics_apis webgpu\n"), 1);
    EXPECT_EQ(s.graphics_apis_auto, 1u);
    EXPECT_EQ(s.graphics_apis[0], 1);
    EXPECT_EQ(s.graphics_api_count, 1);
}

TEST_F(PlayerSettingsFile, SplashValues) {
    // The unclosed quote drops the third logo, so two logos remain. A duration of 0.5 reads back
    // as 2.0, while 3.5 is kept. Zoom 1.5 and -1 become 1 and 0, overlay 7 becomes 1, and the
    // unknown animation word keeps 1.
    ASSERT_EQ(Load("splash_logo \"a.png\" 0.5\nsplash_logo \"b.png\" 3.5\nsplash_logo \"open.png 4\n"
                   "splash_zoom 1.5 -1\nsplash_overlay 7\nsplash_style dark_on_light\nsplash_animation bogus\n"),
              1);
    ASSERT_EQ(s.splash.logo_count, 2);
    EXPECT_FLOAT_EQ(s.splash.logos[0].duration, 2.0f);
    EXPECT_FLOAT_EQ(s.splash.logos[1].duration, 3.5f);
    EXPECT_FLOAT_EQ(s.splash.zoom[0], 1.0f);
    EXPECT_FLOAT_EQ(s.splash.zoom[1], 0.0f);
    EXPECT_FLOAT_EQ(s.splash.overlay, 1.0f);
    EXPECT_EQ(s.splash.style, 1);
    EXPECT_EQ(s.splash.animation, 1);

    std::string nine;
    for (int i = 0; i < 9; i++) nine += "splash_logo \"l" + std::to_string(i) + "\"\n";
    // Nine logo lines keep only eight. zoom[0] is back at 0.5 rather than the 1.0 from the load
    // above, so each load starts again from defaults.
    ASSERT_EQ(Load(nine + "splash_zoom 0.3\n"), 1);
    EXPECT_EQ(s.splash.logo_count, 8);
    EXPECT_FLOAT_EQ(s.splash.zoom[0], 0.5f);  // one number changes nothing
}

TEST_F(PlayerSettingsFile, UnknownAndOversizedLinesAreHarmless) {
    std::string huge(5000, 'q');
    // The unknown key is skipped, the 5000-character name is cut to 127 characters, and the
    // unknown enum words keep defaults 0 and 1.
    ASSERT_EQ(Load("mystery 1 2 3\nproduct_name \"" + huge + "\"\nfullscreen_mode sideways\nprocess_priority warp\n"), 1);
    EXPECT_EQ(std::string(s.product_name), std::string(127, 'q'));
    EXPECT_EQ(s.fullscreen_mode, 0);
    EXPECT_EQ(s.process_priority, 1);
}

// Quotes and a backslash survive a save and a reload, but the line feed inside product_name does
// not. background, which is never set here, comes back as its default.
TEST_F(PlayerSettingsFile, RoundTrip) {
    PlayerSettings_Default(&s);
    snprintf(s.product_name, sizeof s.product_name, "Say \"hi\" \\ now\nplease");
    snprintf(s.company_name, sizeof s.company_name, "Kuzgun Oyun");
    s.window_width = 800;
    s.window_height = 600;
    s.fullscreen_mode = 2;
    s.resizable = 0;
    s.vsync = 0;
    s.process_priority = 2;
    s.graphics_apis_auto = 0;
    s.graphics_apis[0] = 1;
    s.graphics_apis[1] = 2;
    s.graphics_apis[2] = 3;
    s.graphics_api_count = 3;
    s.splash.show = 1;
    s.splash.logo_count = 1;
    snprintf(s.splash.logos[0].image, sizeof s.splash.logos[0].image, "Assets/logo.png");
    s.splash.logos[0].duration = 2.5f;
    ASSERT_EQ(PlayerSettings_Save(&s, path.c_str()), 1);

    PlayerSettings back;
    ASSERT_EQ(PlayerSettings_Load(&back, path.c_str()), 1);
    EXPECT_STREQ(back.product_name, "Say \"hi\" \\ nowplease");  // the line feed is dropped
    EXPECT_STREQ(back.company_name, "Kuzgun Oyun");
    EXPECT_EQ(back.window_width, 800);
    EXPECT_EQ(back.fullscreen_mode, 2);
    EXPECT_EQ(back.resizable, 0u);
    EXPECT_EQ(back.vsync, 0u);  // survives the round trip
    EXPECT_EQ(back.process_priority, 2);
    EXPECT_EQ(back.graphics_api_count, 3);
    EXPECT_EQ(back.graphics_apis[2], 3);
    EXPECT_EQ(back.graphics_apis_auto, 0u);
    EXPECT_EQ(back.splash.show, 1u);
    ASSERT_EQ(back.splash.logo_count, 1);
    EXPECT_STREQ(back.splash.logos[0].image, "Assets/logo.png");
    EXPECT_FLOAT_EQ(back.splash.logos[0].duration, 2.5f);
    EXPECT_FLOAT_EQ(back.splash.background[0], 0.137f);
}

// Out-of-range values get a fixed name or key instead of failing.
TEST(PlayerSettingsNames, OutOfRangeFallbacks) {
    EXPECT_STREQ(PlayerSettings_FullscreenName(7), "windowed");
    EXPECT_STREQ(PlayerSettings_PriorityName(-1), "above_normal");
    EXPECT_STREQ(PlayerSettings_APIKey(9), "d3d11");
    EXPECT_EQ(PlayerSettings_IsWindowsAPI(3), 1);
    EXPECT_EQ(PlayerSettings_IsWindowsAPI(4), 0);
}

TEST(PlayerSettingsSave, ReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    const fs::path dir = Test_ScratchDir("kst_player_save_");
    PlayerSettings s;
    PlayerSettings_Default(&s);
    const fs::path path = dir / "Player.txt";
    // The helper runs the save lambda against Player.txt in a fresh scratch directory, and the
    // directory is removed afterwards.
    Test_ExpectAtomicSave(path, [&] { return PlayerSettings_Save(&s, path.c_str()); });
    fs::remove_all(dir);
}
