#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "player/entry.h"
#include "tests/common/atomic_save.h"
#include "tests/common/failing_new.h"
#include "tests/common/failing_thread.h"
#include "tests/common/scratch_dir.h"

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

// Player_Main run from this test binary in a child process (it redirects the
// process's output to its log and installs the crash reporter). Its data
// folder does not exist, so the run ends at that start-up failure, after the
// log has been set up. `fail_at` >= 0 makes that allocation of the run
// throw, `fail_thread` >= 0 that thread start of the run fail; the child's
// allocations go to `*allocations`. Returns the child's wait status: exit
// code 98 when an exception left the entry (the child must never return into
// the test).
static int EntryInChild(const std::string& log, int64_t fail_at, int64_t* allocations, int64_t fail_thread = -1) {
    int counts[2];
    if (pipe(counts) != 0) return -1;
    pid_t child = fork();
    if (child < 0) {
        close(counts[0]);
        close(counts[1]);
        return -1;
    }
    if (child == 0) {
        close(counts[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);  // no message box to answer
        const char* argv[] = {"test_player", "-logFile", log.c_str(), nullptr};
        const int64_t before = Test_NewCount();
        Test_FailThread(fail_thread);
        Test_FailNew(fail_at);
        int code = 98;  // an exception that left the entry
        try {
            code = Player_Main(3, const_cast<char**>(argv));
        } catch (...) {
        }
        const int64_t made = Test_NewCount() - before;
        if (write(counts[1], &made, sizeof made) != (ssize_t)sizeof made) _exit(99);
        _exit(code);
    }
    close(counts[1]);
    int64_t made = -1;
    if (read(counts[0], &made, sizeof made) != (ssize_t)sizeof made) made = -1;
    close(counts[0]);
    if (allocations) *allocations = made;
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

// Each allocation of the start-up up to that failure failing in turn: the
// run still ends with the failure's exit code, and when the log thread
// could not be made the log says so and the run went on without it.
TEST(LogThread, AllocationsFailingAtStartUpEndTheRunAsBefore) {
    const std::filesystem::path dir = Test_ScratchDir("kst_entry_");
    const std::string log = (dir / "Player.log").string();
    int64_t total = 0;
    int status = EntryInChild(log, -1, &total);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    ASSERT_NE(Test_ReadText(log).find("Oyunun veri klasoru bulunamadi"), std::string::npos) << Test_ReadText(log);
    ASSERT_GT(total, 0);
    int without_thread = 0;
    for (int64_t n = 0; n < total; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
        status = EntryInChild(log, n, nullptr);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string text = Test_ReadText(log);
        if (text.find("Gunluk is parcacigi baslatilamadi") != std::string::npos) {
            without_thread++;
            EXPECT_EQ(text, "Gunluk is parcacigi baslatilamadi (bellek yetmedi): bu calistirma gunluksuz suruyor.\n");
        } else {
            EXPECT_NE(text.find("Oyunun veri klasoru bulunamadi"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(without_thread, 1);
    std::filesystem::remove_all(dir);
}

// A log thread the system refuses (a limit on threads) leaves the run going
// on without a log, as when its memory is missing: the run ends at the same
// start-up failure, and the log says why nothing more reached it.
TEST(LogThread, AThreadTheSystemRefusesLeavesTheRunWithoutALog) {
    const std::filesystem::path dir = Test_ScratchDir("kst_entry_");
    const std::string log = (dir / "Player.log").string();
    const int status = EntryInChild(log, -1, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Test_ReadText(log),
              "Gunluk is parcacigi baslatilamadi (sistem is parcacigi vermedi): bu calistirma gunluksuz suruyor.\n");
    std::filesystem::remove_all(dir);
}
