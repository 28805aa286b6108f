// The crash reporter is exercised in child processes: the test binary starts
// itself again with a mode in its environment, the child crashes in the way
// the mode names, and the parent reads the report and the exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/crash/crash.h"

extern char** environ;

extern "C" {
// Named entry points so the report has something stable to name. The null
// read must reach the processor, not the undefined-behaviour checker. The
// pointer itself is volatile: an optimiser that could see it is null would
// treat the read as unreachable and drop every call to this function.
int* volatile g_crash_nothing = nullptr;
__attribute__((noinline, no_sanitize("undefined", "address"))) void CrashChild_ReadNull(void) {
    int value = *static_cast<volatile int*>(g_crash_nothing);
    (void)value;
}
__attribute__((noinline)) void CrashChild_Abort(void) { abort(); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int CrashChild_Recurse(int depth) {
    volatile char frame[64];
    frame[depth % 64] = (char)depth;
    return CrashChild_Recurse(depth + 1) + frame[(depth + 1) % 64];
}
#pragma GCC diagnostic pop
}

namespace {

const char kTitle[] = "Deneme 1.2 (motor 0.7.0)";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The section of the report after the line that starts with `header`.
std::string Section(const std::string& report, const std::string& header) {
    size_t at = report.find(header);
    if (at == std::string::npos) return "";
    at = report.find('\n', at);
    size_t end = report.find("\n\n", at);
    return report.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

struct ChildResult {
    int status = 0;
    std::string report;
    std::string console;
};

// Runs the test binary's CrashChild.Run with the given mode.
ChildResult RunChild(const std::string& mode, const std::string& report_path) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    EXPECT_GT(n, 0);
    exe[n > 0 ? n : 0] = 0;
    std::string console_path = report_path + ".console";
    std::vector<std::string> env_text;
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "ASAN_OPTIONS=", 13) && strncmp(*e, "KST_CRASH_", 10)) env_text.push_back(*e);
    // The sanitizer's own handlers would otherwise compete with the reporter.
    env_text.push_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
        "handle_abort=0:detect_leaks=0:detect_stack_use_after_return=0");
    env_text.push_back("KST_CRASH_MODE=" + mode);
    env_text.push_back("KST_CRASH_REPORT=" + report_path);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=CrashChild.Run";
    char* argv[] = {exe, filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ChildResult result;
    int err = posix_spawn(&pid, exe, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(err, 0);
    if (err != 0) return result;
    EXPECT_EQ(waitpid(pid, &result.status, 0), pid);
    result.report = ReadFile(report_path);
    result.console = ReadFile(console_path);
    return result;
}

std::string TempDir() { return testing::TempDir() + "kst_crash_" + std::to_string(getpid()); }

// Removes this run's reports when the test process ends.
struct TempCleanup {
    ~TempCleanup() {
        if (!getenv("KST_CRASH_MODE")) std::filesystem::remove_all(TempDir());
    }
} g_cleanup;

std::string TempPath(const std::string& name) {
    mkdir(TempDir().c_str(), 0755);
    return TempDir() + "/" + name;
}

void ExpectKilledBy(int status, int sig) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
}

}  // namespace

// The child side: does nothing unless started by RunChild.
TEST(CrashChild, Run) {
    const char* mode = getenv("KST_CRASH_MODE");
    const char* path = getenv("KST_CRASH_REPORT");
    if (!mode || !path) GTEST_SKIP() << "only runs as a crash child";
    std::string m = mode;
    if (m == "no-path") {
        KST_Crash_Install("", kTitle);
        CrashChild_ReadNull();
    }
    KST_Crash_Install("", kTitle);  // installs nothing ...
    KST_Crash_Install(path, kTitle);  // ... this one does
    if (m == "null") {
        char line[64];
        for (int i = 0; i < 2000; i++) {  // more than the ring holds
            int len = snprintf(line, sizeof line, "satir %05d\n", i);
            KST_Crash_Log(line, len);
        }
        KST_Crash_Log("son satir", -1);  // no line feed at the end
        CrashChild_ReadNull();
    } else if (m == "abort") {
        CrashChild_Abort();
    } else if (m == "worker") {
        std::thread worker([] {
            KST_Crash_PrepareThread();
            CrashChild_ReadNull();
        });
        worker.join();
    } else if (m == "overflow") {
        CrashChild_Recurse(0);
    }
}

TEST(Crash, NullReadWritesReportNamingTheFunction) {
    std::string path = TempPath("Player-crash.txt");
    ChildResult r = RunChild("null", path);
    ExpectKilledBy(r.status, SIGSEGV);
    const std::string& report = r.report;
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.rfind(std::string(kTitle) + " cokme raporu\n", 0), 0u) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nZaman: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n")))
        << report;
    EXPECT_NE(report.find("\nIstisna: C0000005 erisim ihlali (gecersiz isaretci): okuma, adres 0x0\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nThread: \\d+ \\(ana thread\\)\n"))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nYer: CrashChild_ReadNull\\+0x[0-9A-F]+ \\(test_crash\\)\n")))
        << report;

    std::string stack = Section(report, "Yigin (en ustte coken kare;");
    EXPECT_TRUE(std::regex_search(stack, std::regex("^  #0   test_crash\\+0x[0-9A-F]+  CrashChild_ReadNull\\+0x[0-9A-F]+\n")))
        << stack;
    EXPECT_NE(stack.find("  #1   test_crash+0x"), std::string::npos) << stack;
    std::string modules = Section(report, "Moduller (yuklendigi adres, yol):");
    EXPECT_TRUE(std::regex_search(modules, std::regex("^  0x[0-9A-F]{16}  /.*/test_crash\n"))) << modules;

    std::string log = report.substr(report.find("Son gunluk satirlari (en yenisi en altta):\n"));
    log = log.substr(log.find('\n') + 1);
    EXPECT_TRUE(std::regex_search(log, std::regex("^satir \\d{5}\n"))) << log.substr(0, 40);
    EXPECT_LE(log.size(), 16384u + 1);
    EXPECT_EQ(log.substr(log.size() - 22), "satir 01999\nson satir\n");

    // The console copy: the report up to the modules, then where it lies.
    EXPECT_NE(r.console.find("\n*** COKME ***\n" + std::string(kTitle) + " cokme raporu\n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("Rapor: " + path + "\n\n"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Son gunluk"), std::string::npos);

    // The next start picks it up and moves it aside.
    char summary[512];
    ASSERT_EQ(KST_Crash_TakePrevious(path.c_str(), summary, sizeof summary), 1);
    EXPECT_TRUE(std::regex_match(
        summary, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, C0000005 erisim ihlali "
                            "\\(gecersiz isaretci\\): okuma, adres 0x0, CrashChild_ReadNull\\+0x[0-9A-F]+ "
                            "\\(test_crash\\)")))
        << summary;
    std::string moved = path.substr(0, path.size() - 4) + "-prev.txt";
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadFile(moved), report);
    EXPECT_EQ(KST_Crash_TakePrevious(path.c_str(), summary, sizeof summary), 0);
    EXPECT_STREQ(summary, "");
    EXPECT_TRUE(Exists(moved));

    // A small summary buffer is cut, never overrun.
    std::ofstream(path) << report;
    char tiny[8];
    memset(tiny, '#', sizeof tiny);
    ASSERT_EQ(KST_Crash_TakePrevious(path.c_str(), tiny, sizeof tiny), 1);
    EXPECT_EQ(strlen(tiny), 7u);
}

TEST(Crash, AbortIsReportedWithItsMessage) {
    std::string path = TempPath("abort-crash.txt");
    ChildResult r = RunChild("abort", path);
    ExpectKilledBy(r.status, SIGABRT);
    EXPECT_NE(r.report.find("\nIstisna: abort (SIGABRT): program kendini durdurdu (assert, "
                            "std::terminate ya da abort)\n"),
              std::string::npos)
        << r.report;
    // The place skips the system library frames of abort itself.
    EXPECT_TRUE(std::regex_search(r.report, std::regex("\nYer: CrashChild_Abort\\+0x[0-9A-F]+ \\(test_crash\\)\n")))
        << r.report;
    EXPECT_NE(r.report.find("Son gunluk satirlari (en yenisi en altta):\n  (yok)\n"), std::string::npos)
        << r.report;
}

TEST(Crash, WorkerThreadIsNotTheMainThread) {
    std::string path = TempPath("worker-crash.txt");
    ChildResult r = RunChild("worker", path);
    ExpectKilledBy(r.status, SIGSEGV);
    EXPECT_TRUE(std::regex_search(r.report, std::regex("\nThread: \\d+\n"))) << r.report;
    EXPECT_NE(r.report.find("\nYer: CrashChild_ReadNull+0x"), std::string::npos) << r.report;
}

TEST(Crash, StackOverflowCollapsesRepeatedFrames) {
    std::string path = TempPath("overflow-crash.txt");
    ChildResult r = RunChild("overflow", path);
    ExpectKilledBy(r.status, SIGSEGV);
    EXPECT_NE(r.report.find("\nIstisna: C00000FD yigin tasmasi (sonsuz ozyineleme ya da yigindaki "
                            "buyuk dizi)\n"),
              std::string::npos)
        << r.report.substr(0, 400);
    EXPECT_NE(r.report.find("\nYer: CrashChild_Recurse+0x"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.report, std::regex("\n  #\\d+-#47  ayni kare, \\d+ kez daha\n")))
        << r.report.substr(0, 3000);
    EXPECT_TRUE(std::regex_search(r.report, std::regex("\n  \\.\\.\\. \\d+ kare daha \\.\\.\\.\n")))
        << r.report.substr(0, 3000);
}

TEST(Crash, NothingIsInstalledWithoutAPath) {
    std::string path = TempPath("no-path-crash.txt");
    ChildResult r = RunChild("no-path", path);
    ExpectKilledBy(r.status, SIGSEGV);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(r.console.find("*** COKME ***"), std::string::npos);
}

TEST(Crash, PreviousReportNamesAndMissingReports) {
    char summary[64] = "eski";
    EXPECT_EQ(KST_Crash_TakePrevious(TempPath("missing.txt").c_str(), summary, sizeof summary), 0);
    EXPECT_STREQ(summary, "");
    EXPECT_EQ(KST_Crash_TakePrevious(nullptr, summary, sizeof summary), 0);

    // Without an extension "-prev" goes at the end; a dot in a folder name does not count.
    std::string dir = TempPath("kayit.d");
    mkdir(dir.c_str(), 0755);
    std::string bare = dir + "/rapor";
    std::ofstream(bare) << "Vesk cokme raporu\nIstisna: x\r\nYer: y\n";
    ASSERT_EQ(KST_Crash_TakePrevious(bare.c_str(), summary, sizeof summary), 1);
    EXPECT_STREQ(summary, "x, y");
    EXPECT_TRUE(Exists(dir + "/rapor-prev"));
    EXPECT_FALSE(Exists(bare));
}
