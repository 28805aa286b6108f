// Quality levels: built-in table, the file's reader and writer, switching.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/app.h"
#include "core/quality/quality.h"
#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

// Each test works in its own scratch folder, removed at teardown. Write replaces Quality.txt with
// the given text and returns its path.
class Quality : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = Test_ScratchDir("kst_quality_");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& text) {
        std::string path = (dir / "Quality.txt").string();
        // Binary mode keeps \r\n line ends exactly as written, for the CRLF case below.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(Quality, WithoutAFileSixLevelsAndUltraTakesThePlayersVsync) {
    QualitySettings settings;
    // A missing file makes Load return 0, but it still fills the six built-in levels. The last two
    // arguments become Ultra's vsync count and light render scale, as levels[5] shows.
    EXPECT_EQ(QualitySettings_Load(&settings, (dir / "none.txt").string().c_str(), 0, 0.75f), 0);
    ASSERT_EQ(settings.level_count, 6);
    EXPECT_EQ(settings.default_level, 5);

    KST_AppConfig config{};
    config.vsync = 0;
    App app{};
    app.config = &config;
    // Before Quality_Init, the vsync count comes from config.vsync.
    EXPECT_EQ(Quality_GetVSyncCount(&app), 0);  // no state yet: the player's setting
    ASSERT_EQ(Quality_Init(&app, &settings, -1), 1);
    EXPECT_STREQ(Quality_LevelName(&app, Quality_GetLevel(&app)), "Ultra");
    EXPECT_EQ(Quality_GetVSyncCount(&app), 0);
    EXPECT_FLOAT_EQ(settings.levels[5].light_render_scale, 0.75f);

    // Switching, the vsync override and its reset by the next switch.
    Quality_SetLevel(&app, 2);
    EXPECT_EQ(Quality_GetVSyncCount(&app), 1);
    Quality_SetVSyncCount(&app, 3);
    // Vsync counts are clamped to at most 2; the override lasts only until the next SetLevel,
    // which brings back that level's value.
    EXPECT_EQ(Quality_GetVSyncCount(&app), 2);
    Quality_SetLevel(&app, 0);
    EXPECT_EQ(Quality_GetVSyncCount(&app), 0);
    Quality_SetLevel(&app, 6);  // out of range: ignored
    EXPECT_EQ(Quality_GetLevel(&app), 0);
    EXPECT_STREQ(Quality_LevelName(&app, 9), "");
    Quality_Shutdown(&app);
    // After shutdown the level reads -1, and a null App reports a vsync count of 1.
    EXPECT_EQ(Quality_GetLevel(&app), -1);
    EXPECT_EQ(Quality_GetVSyncCount(nullptr), 1);
}

TEST_F(Quality, ReaderCasesFromTheFile) {
    QualitySettings s;
    // The only level lacks its third value: the whole file is rejected.
    EXPECT_EQ(QualitySettings_Load(&s, Write("KST_QUALITY 1\nlevel \"A\" 1 0.5\n").c_str(), 1, 0.5f), 0);
    // A rejected file leaves the built-in six levels in place.
    EXPECT_EQ(s.level_count, 6);
    // No level line, a wrong magic, an unclosed name.
    EXPECT_EQ(QualitySettings_Load(&s, Write("KST_QUALITY 1\ndefault 2\n").c_str(), 1, 0.5f), 0);
    EXPECT_EQ(QualitySettings_Load(&s, Write("KST_QUALITY 2\nlevel \"A\" 1 0.5 1\n").c_str(), 1, 0.5f), 0);
    EXPECT_EQ(QualitySettings_Load(&s, Write("KST_QUALITY 1\nlevel \"A 1 0.5 1\n").c_str(), 1, 0.5f), 0);

    // X, an empty name and Z with default 7: "Level 1" and default 2; values clamped.
    ASSERT_EQ(QualitySettings_Load(&s,
                                   Write("KST_QUALITY 1\r\nunknown words\r\nlevel \"X\" 4 0.01 1\r\n"
                                         "level \"\" 0 0.5 5\r\nlevel \"Z\\\"q\" 1 2 0\r\ndefault 7\r\n")
                                       .c_str(),
                                   1, 0.5f),
              1);
    // A level line holds a name, vsync, light scale and post-processing. Unknown lines are
    // skipped. Clamping gives vsync 4 to 2, light 0.01 to 0.05, light 2 to 1 and post 5 to 1. The
    // empty name becomes "Level 1" from its index, and default 7, with only 3 levels, becomes 2.
    ASSERT_EQ(s.level_count, 3);
    EXPECT_STREQ(s.levels[0].name, "X");
    EXPECT_EQ(s.levels[0].vsync_count, 2);
    EXPECT_FLOAT_EQ(s.levels[0].light_render_scale, 0.05f);
    EXPECT_STREQ(s.levels[1].name, "Level 1");
    EXPECT_EQ(s.levels[1].post_processing, 1);
    EXPECT_STREQ(s.levels[2].name, "Z\"q");
    EXPECT_FLOAT_EQ(s.levels[2].light_render_scale, 1.0f);
    EXPECT_EQ(s.default_level, 2);

    // A 17th level line is ignored; long names keep 31 characters.
    std::string many = "KST_QUALITY 1\n";
    // Each line's name is 40 copies of one letter, from a to q; the sixteenth kept level is all p.
    for (int i = 0; i < 17; ++i) many += "level \"" + std::string(40, char('a' + i)) + "\" 1 0.5 1\n";
    ASSERT_EQ(QualitySettings_Load(&s, Write(many).c_str(), 1, 0.5f), 1);
    EXPECT_EQ(s.level_count, 16);
    EXPECT_EQ(std::string(s.levels[15].name), std::string(31, 'p'));
}

TEST_F(Quality, SaveReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    QualitySettings s;
    QualitySettings_Default(&s, 1, 1.0f);
    const fs::path path = dir / "Quality.txt";
    // The helper checks both behaviours named in the test: a successful save replaces the whole
    // file, and a failed one leaves the old file as it was.
    Test_ExpectAtomicSave(path, [&] { return QualitySettings_Save(&s, path.c_str()); });
}

TEST_F(Quality, WriterAndReaderAgree) {
    QualitySettings s;
    QualitySettings_Default(&s, 1, 0.3f);
    // The name holds a backslash, quotes and a trailing newline; it reads back with the newline
    // dropped and the rest unchanged.
    snprintf(s.levels[1].name, sizeof s.levels[1].name, "Lo\\w \"q\"\n");
    s.default_level = 3;
    const std::string path = (dir / "out.txt").string();
    ASSERT_EQ(QualitySettings_Save(&s, path.c_str()), 1);
    QualitySettings back;
    // The reload passes other Ultra arguments (0 and 0.9), yet levels[5] keeps 0.3 and vsync 1, so
    // values from the file win.
    ASSERT_EQ(QualitySettings_Load(&back, path.c_str(), 0, 0.9f), 1);
    ASSERT_EQ(back.level_count, 6);
    EXPECT_EQ(back.default_level, 3);
    EXPECT_STREQ(back.levels[1].name, "Lo\\w \"q\"");
    EXPECT_FLOAT_EQ(back.levels[5].light_render_scale, 0.3f);
    EXPECT_EQ(back.levels[5].vsync_count, 1);

    // The game's own file gives the same levels as the built-in table.
    QualitySettings game, builtin;
    // The shipped Quality.txt must give the same levels as QualitySettings_Default with the same
    // arguments.
    const std::string game_path = std::string(KST_TEST_SOURCE_DIR) + "/game/data/ProjectSettings/Quality.txt";
    ASSERT_EQ(QualitySettings_Load(&game, game_path.c_str(), 1, 0.5f), 1);
    QualitySettings_Default(&builtin, 1, 0.5f);
    ASSERT_EQ(game.level_count, builtin.level_count);
    EXPECT_EQ(game.default_level, builtin.default_level);
    for (int i = 0; i < game.level_count; ++i) {
        EXPECT_STREQ(game.levels[i].name, builtin.levels[i].name);
        EXPECT_EQ(game.levels[i].vsync_count, builtin.levels[i].vsync_count);
        EXPECT_FLOAT_EQ(game.levels[i].light_render_scale, builtin.levels[i].light_render_scale);
        EXPECT_EQ(game.levels[i].post_processing, builtin.levels[i].post_processing);
    }
}

TEST(QualitySanitize, EmptySettingsBecomeOneDefaultLevel) {
    QualitySettings s{};
    s.default_level = -4;
    // With zero levels, Sanitize makes a single "Default" level with vsync 1, and the negative
    // default becomes 0.
    QualitySettings_Sanitize(&s);
    ASSERT_EQ(s.level_count, 1);
    EXPECT_STREQ(s.levels[0].name, "Default");
    EXPECT_EQ(s.levels[0].vsync_count, 1);
    EXPECT_EQ(s.default_level, 0);
}
