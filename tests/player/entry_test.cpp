#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/entry.h"

TEST(SafeName, Cases) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"A<B>:E. ", "A_B__E"}, {"", "Game"}, {nullptr, "Game"}, {"...", "Game"},
        {"a/b\\c|d?e*f\"g", "a_b_c_d_e_f_g"}, {"Kuzgun Oyun", "Kuzgun Oyun"}, {"tab\there", "tab_here"},
    };
    char out[128];
    for (const Case& c : cases) {
        SafeName(c.in, out);
        EXPECT_STREQ(out, c.out) << (c.in ? c.in : "(null)");
    }
    std::string long_name(300, 'x');
    SafeName(long_name.c_str(), out);
    EXPECT_EQ(strlen(out), 127u);
}

TEST(DataFolder, CutsTheExtensionOfTheFileNameOnly) {
    char out[256];
    struct Case { const char* exe; const char* folder; } cases[] = {
        {"/games/quendra", "/games/quendra_Data"},
        {"/games/game.exe", "/games/game_Data"},
        {"/my.games/game", "/my.games/game_Data"},
        {"/a.b/c.d.e", "/a.b/c.d_Data"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Player_DataFolder(c.exe, out, sizeof out), 1);
        EXPECT_STREQ(out, c.folder);
    }
    EXPECT_EQ(Player_DataFolder("/games/quendra", out, 8), 0);
}

TEST(CrashPath, ReplacesTheExtension) {
    char out[256];
    struct Case { const char* log; const char* crash; } cases[] = {
        {"/logs/Player.log", "/logs/Player-crash.txt"},
        {"/logs/run", "/logs/run-crash.txt"},
        {"/r.2/run", "/r.2/run-crash.txt"},
        {"D:\\r.2\\run", "D:\\r.2\\run-crash.txt"},
        {"run.x.log", "run.x-crash.txt"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Player_CrashPath(c.log, out, sizeof out), 1);
        EXPECT_STREQ(out, c.crash);
    }
}

TEST(CommandLine, WalksOptionsAndValues) {
    {
        const char* argv[] = {"quendra", "stray", "-quit-after-frames", "60", "other", "-logFile", "/tmp/q.log",
                              "-profiler-frames", "9", "-profiler-capture", "cap"};
        PlayerOptions o;
        Player_ParseCommandLine(11, const_cast<char**>(argv), &o);
        EXPECT_EQ(o.quit_after_frames, 60);
        EXPECT_STREQ(o.log_file, "/tmp/q.log");
        EXPECT_STREQ(o.profiler_capture, "cap");
    }
    {
        // An option without its value ends the walk.
        const char* argv[] = {"quendra", "-quit-after-frames", "0", "-logFile"};
        PlayerOptions o;
        Player_ParseCommandLine(4, const_cast<char**>(argv), &o);
        EXPECT_EQ(o.quit_after_frames, 0);
        EXPECT_EQ(o.log_file, nullptr);
    }
    {
        // The value of an option is consumed even when it looks like an option.
        const char* argv[] = {"quendra", "-logFile", "-quit-after-frames", "5"};
        PlayerOptions o;
        Player_ParseCommandLine(4, const_cast<char**>(argv), &o);
        EXPECT_STREQ(o.log_file, "-quit-after-frames");
        EXPECT_EQ(o.quit_after_frames, 0);
    }
}

TEST(BuildList, Grammar) {
    static BuildList list;
    EXPECT_EQ(BuildList_Parse("KST_BUILD 1\nscene \"A.kstscene\"\n", &list), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_STREQ(list.scenes[0], "A.kstscene");

    // Anything after the nine characters is accepted; shorter is refused.
    EXPECT_EQ(BuildList_Parse("KST_BUILDxyz\nscene \"A\"\n", &list), 1);
    EXPECT_EQ(BuildList_Parse("KST_BUIL\nscene \"A\"\n", &list), 0);
    EXPECT_EQ(BuildList_Parse("KST_BUILD 1\n", &list), 0);
    EXPECT_EQ(BuildList_Parse(nullptr, &list), 0);

    const char* text =
        "KST_BUILD 1\r\n"
        "define_symbols \"A;B\"\r\n"
        "scene \"one\r\n"            // one quote: skipped
        "scene\t\"tab\"\r\n"          // tab after the keyword: skipped
        "scenes \"other\"\r\n"        // another keyword
        "scene \"x\\\"y\"\r\n"        // no escapes: the value ends at the second quote
        "scene \"two\" trailing\r\n"
        "define_symbols \"C\"\r\n";
    ASSERT_EQ(BuildList_Parse(text, &list), 1);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.scenes[0], "x\\");
    EXPECT_STREQ(list.scenes[1], "two");
    EXPECT_STREQ(list.define_symbols, "C");
}

TEST(BuildList, KeepsAtMost256Scenes) {
    std::string text = "KST_BUILD 1\n";
    for (int i = 0; i < 300; i++) text += "scene \"s" + std::to_string(i) + "\"\n";
    static BuildList list;
    ASSERT_EQ(BuildList_Parse(text.c_str(), &list), 1);
    EXPECT_EQ(list.count, 256);
    EXPECT_STREQ(list.scenes[255], "s255");

    std::string long_value(700, 'p');
    std::string long_text = "KST_BUILD 1\nscene \"" + long_value + "\"\n";
    ASSERT_EQ(BuildList_Parse(long_text.c_str(), &list), 1);
    EXPECT_EQ(strlen(list.scenes[0]), 511u);
}
