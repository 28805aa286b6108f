/*
 * Tests for the file helpers: path normalisation, line splitting over a moving cursor, whole-file
 * loading with an added NUL, atomic writes through temporary files, removal of stale temporaries,
 * directory creation, replacement and enumeration. The FileOps fixture gives each test a fresh
 * scratch directory, deleted in TearDown, and P builds paths inside it. Failures are injected only
 * around the call under test: scoped objects for failing writes and a failing SDL allocator, and a
 * Test_FailNew on/off pair for operator new.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/file/file.h"
#include "tests/common/atomic_save.h"
#include "tests/common/failing_new.h"
#include "tests/common/failing_sdl_allocator.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

// Returns the normalised text, or "<fail>" when NormalizePath reports a negative count; on success
// the returned count must equal the string's length.
static std::string Normalize(const char* path, size_t capacity = 256) {
    char out[256];
    int n = NormalizePath(path, out, capacity);
    if (n < 0) return "<fail>";
    EXPECT_EQ(size_t(n), strlen(out));
    return out;
}

TEST(NormalizePath, Cases) {
    // ".." above a root is dropped ("/../x" gives "/x", "C:\\a\\..\\..\\b" gives "C:/b") but kept
    // on a relative path ("a/../../b" gives "../b"); backslashes become slashes, repeated
    // separators collapse and letter case is kept.
    struct Case { const char* in; const char* out; } cases[] = {
        {"", ""}, {".", ""}, {"./a/./b/", "a/b"}, {"a\\b\\..\\c", "a/c"},
        {"../../a", "../../a"}, {"x/../..", ".."}, {"/../x", "/x"}, {"C:", "C:"},
        {"C:\\", "C:/"}, {"C:x", "C:x"}, {"C:\\a\\..\\..\\b", "C:/b"}, {"\\\\srv\\share\\..\\x", "//srv/x"},
        {"a/../../b", "../b"}, {"../..", "../.."}, {"/", "/"}, {"a//b///c", "a/b/c"}, {"Ab/CD", "Ab/CD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Normalize(c.in), c.out) << "input: " << c.in;
}

TEST(NormalizePath, CapacityAndNull) {
    char out[8];
    EXPECT_EQ(NormalizePath(nullptr, out, sizeof out), -1);
    EXPECT_EQ(NormalizePath("abcdefg", out, 8), 7);   // exactly fits with its NUL
    EXPECT_EQ(NormalizePath("abcdefgh", out, 8), -1); // one byte too long
    // Nine characters plus the NUL need ten bytes, more than the eight given.
    EXPECT_EQ(NormalizePath("a/b/c/d/e", out, 8), -1);
}

TEST(ReadLine, SplitsKeepingLineEnds) {
    // The CR LF stays on the first line, the unterminated last line still comes back, and the
    // third call returns null at the end.
    char text[] = "a\r\nb";
    char* cursor = text;
    char line[16];
    ASSERT_NE(KST_ReadLine(&cursor, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "a\r\n");
    ASSERT_NE(KST_ReadLine(&cursor, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "b");
    EXPECT_EQ(KST_ReadLine(&cursor, line, sizeof line), nullptr);
}

TEST(ReadLine, LongLinesComeInPieces) {
    char text[] = "abcd\n";
    char* cursor = text;
    // A three-byte buffer holds two characters and the NUL, so "abcd\n" arrives as "ab", "cd" and
    // "\n".
    char line[3];
    const char* expected[] = {"ab", "cd", "\n"};
    for (const char* e : expected) {
        ASSERT_NE(KST_ReadLine(&cursor, line, sizeof line), nullptr);
        EXPECT_STREQ(line, e);
    }
    EXPECT_EQ(KST_ReadLine(&cursor, line, sizeof line), nullptr);
    char again[] = "x\n";
    cursor = again;
    // A capacity of 1 leaves room for the NUL only, so no line is returned; a null cursor pointer
    // or a null cursor also returns null.
    EXPECT_EQ(KST_ReadLine(&cursor, line, 1), nullptr);
    EXPECT_EQ(KST_ReadLine(nullptr, line, sizeof line), nullptr);
    char* null_cursor = nullptr;
    EXPECT_EQ(KST_ReadLine(&null_cursor, line, sizeof line), nullptr);
}

class FileOps : public ::testing::Test {
protected:
    void SetUp() override {
        root = Test_ScratchDir("kst_file_");
    }
    void TearDown() override { fs::remove_all(root); }
    // P("") names the scratch directory itself, which Test_TemporaryFiles scans for leftover
    // temporary files.
    std::string P(const char* rel) { return (root / rel).string(); }
    fs::path root;
};

TEST_F(FileOps, LoadFileAddsNulAndLength) {
    // The embedded zero shows the length comes from the file size, not strlen; buffer[3] is the
    // NUL added past the three bytes.
    const char data[] = {'a', 0, 'b'};
    ASSERT_EQ(KST_WriteFileAtomic(P("bin").c_str(), data, sizeof data), 1);
    // Preset to 99 so the failed load below proves it resets length to 0.
    uint64_t length = 99;
    char* buffer = static_cast<char*>(KST_LoadFile(P("bin").c_str(), &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 'b');
    EXPECT_EQ(buffer[3], 0);
    KST_FreeFile(buffer);

    ASSERT_EQ(KST_WriteFileAtomic(P("empty").c_str(), "", 0), 1);
    buffer = static_cast<char*>(KST_LoadFile(P("empty").c_str(), &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], 0);
    KST_FreeFile(buffer);

    EXPECT_EQ(KST_LoadFile(P("missing").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KST_LoadFile(nullptr, &length), nullptr);
}

// A file that is not there is told from one that is there but could not be
// read, whose cause is named; a file whose size is not known beforehand is
// read whole all the same.
TEST_F(FileOps, LoadFileReasonTellsMissingFromUnreadable) {
    fs::create_directories(P("folder"));
    ASSERT_EQ(KST_WriteFileAtomic(P("data").c_str(), "abc", 3), 1);
    struct Case {
        const char* name;
        std::string path;
        bool sdl_out_of_memory;
        std::string reason;  // empty: missing
    };
    const Case cases[] = {
        {"missing", P("missing"), false, ""},
        {"missing folder on the way", P("data/below"), false, ""},
        {"a folder", P("folder"), false, strerror(EISDIR)},
        {"no memory for the content", P("data"), true, "bellek yetersiz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t length = 99;
        // Preset to "x" so an empty reason after a call shows the function wrote it.
        char reason[64] = "x";
        void* data;
        {
            // The optional makes the failing allocator live only around the one call in its case
            // and end at the closing brace.
            std::optional<Test_FailingSdlAllocator> failing;
            if (c.sdl_out_of_memory) failing.emplace();
            data = KST_LoadFileReason(c.path.c_str(), &length, reason, sizeof reason);
        }
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(reason, c.reason);
    }
    // A pipe tells no size: its content comes in past the first guess.
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
    std::string sent(10000, 0);
    for (size_t i = 0; i < sent.size(); i++) sent[i] = char('a' + i % 26);
    std::thread writer([&] {
        std::ofstream(P("pipe"), std::ios::binary) << sent;
    });
    uint64_t length = 0;
    char reason[64] = "x";
    char* piped = static_cast<char*>(KST_LoadFileReason(P("pipe").c_str(), &length, reason, sizeof reason));
    writer.join();
    ASSERT_NE(piped, nullptr) << reason;
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(std::string(piped, length), sent);
    // The loaded content is followed by a NUL, as for regular files.
    EXPECT_EQ(piped[length], 0);
    KST_FreeFile(piped);
}

TEST_F(FileOps, CreateDirectoryMakesEveryLevel) {
    EXPECT_EQ(KST_CreateDirectory(P("x/y/z").c_str()), 1);
    KST_PathInfo info;
    ASSERT_EQ(KST_GetPathInfo(P("x/y").c_str(), &info), 1);
    EXPECT_EQ(info.type, KST_PATHTYPE_DIRECTORY);
    EXPECT_EQ(KST_CreateDirectory(P("x/y/z").c_str()), 1);  // existing is fine
    std::string long_path(1024, 'a');
    // A 1024-character name is refused, as are an empty path and null.
    EXPECT_EQ(KST_CreateDirectory(long_path.c_str()), 0);
    EXPECT_EQ(KST_CreateDirectory(""), 0);
    EXPECT_EQ(KST_CreateDirectory(nullptr), 0);
}

TEST_F(FileOps, ReplaceRemoveAndInfo) {
    ASSERT_EQ(KST_WriteFileAtomic(P("a").c_str(), "one", 3), 1);
    ASSERT_EQ(KST_WriteFileAtomic(P("b").c_str(), "second", 6), 1);
    EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
    // The replace moves a onto b: b then holds a's three bytes and a no longer exists.
    EXPECT_EQ(KST_ReplaceFile(P("a").c_str(), P("b").c_str()), 1);
    KST_PathInfo info;
    ASSERT_EQ(KST_GetPathInfo(P("b").c_str(), &info), 1);
    EXPECT_EQ(info.type, KST_PATHTYPE_FILE);
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(KST_FileExists(P("a").c_str()), 0);
    EXPECT_EQ(KST_RemoveFile(P("b").c_str()), 1);
    EXPECT_EQ(KST_RemoveFile(P("b").c_str()), 1);  // a missing path counts as removed
    EXPECT_EQ(KST_RemoveFile(nullptr), 0);
    EXPECT_EQ(KST_ReplaceFile(nullptr, P("b").c_str()), 0);
    EXPECT_EQ(KST_FileExists(nullptr), 0);
}

TEST_F(FileOps, AtomicWriteKeepsOldFileWhenItCannotWrite) {
    ASSERT_EQ(KST_WriteFileAtomic(P("keep").c_str(), "old", 3), 1);
    {
        // While this object lives, writes fail; after it the old content must remain and no
        // temporary file may be left.
        Test_FailingWrites failing;
        EXPECT_EQ(KST_WriteFileAtomic(P("keep").c_str(), "new", 3), 0);
    }
    EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
    uint64_t length = 0;
    char* buffer = static_cast<char*>(KST_LoadFile(P("keep").c_str(), &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "old");
    KST_FreeFile(buffer);
}

// Writers of one file at the same time each write their own temporary file:
// every write lands whole, and the file ends as one writer's text.
TEST_F(FileOps, AtomicWritersOfOneFileNeverShareATemporaryFile) {
    const std::string path = P("shared");
    std::vector<std::string> texts;
    // Four 256 KiB texts, each of one letter, so any torn or interleaved result matches none of
    // them.
    for (char c : {'a', 'b', 'c', 'd'}) texts.push_back(std::string(256 * 1024, c));
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (const std::string& text : texts)
        writers.emplace_back([&] {
            for (int i = 0; i < 10; i++)
                if (!KST_WriteFileAtomic(path.c_str(), text.data(), text.size())) failures++;
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    uint64_t length = 0;
    char* buffer = static_cast<char*>(KST_LoadFile(path.c_str(), &length));
    ASSERT_NE(buffer, nullptr);
    const std::string result(buffer, length);
    KST_FreeFile(buffer);
    EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end()) << "a torn or mixed file";
    EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
}

// Temporary files of writers killed before their move: those of processes
// that no longer run go; those of running writers and other names stay.
TEST_F(FileOps, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), own = std::to_string(getpid());
    // Only names "token.<pid>.<number>.tmp" whose pid has ended count as stale; 4294967295 shows
    // the number may reach the 32-bit maximum, while a missing or non-numeric number, a suffix,
    // another prefix or a living pid keep the file.
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"token." + gone + ".1.tmp", true},
        {"token." + gone + ".4294967295.tmp", true},
        {"token." + own + ".1.tmp", false},  // this process: a writer may be at work
        {"token.1.1.tmp", false},            // process 1 always runs
        {"token.tmp", false},
        {"token." + gone + ".tmp", false},
        {"token." + gone + ".x.tmp", false},
        {"token." + gone + ".1.tmp.keep", false},
        {"tokens." + gone + ".1.tmp", false},
        {"other." + gone + ".1.tmp", false},
    };
    for (const Case& c : cases) ASSERT_EQ(KST_WriteFileAtomic(P(c.name.c_str()).c_str(), "secret", 6), 1) << c.name;
    // Called where memory may be short: the removal needs none.
    const std::string token = P("token");
    // Test_FailNew(0) before and Test_FailNew(-1) after bracket just the removal; the try turns
    // any exception into a test failure instead of ending the test.
    Test_FailNew(0);
    int removed = -1;
    try {
        removed = KST_RemoveStaleTemporaryFiles(token.c_str());
    } catch (...) {
        ADD_FAILURE() << "an exception left the removal";
    }
    Test_FailNew(-1);
    // Exactly the two ended-pid names with numeric counters are removed.
    EXPECT_EQ(removed, 2);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(P(c.name.c_str())), !c.removed) << c.name;
    EXPECT_EQ(KST_RemoveStaleTemporaryFiles(nullptr), 0);
    EXPECT_EQ(KST_RemoveStaleTemporaryFiles(P("missing/token").c_str()), 0);
}

// Records each entry name and checks the directory name passed ends with '/'; KST_ENUM_CONTINUE
// asks for the next entry.
static int Collect(void* user, const char* dirname, const char* name) {
    auto* seen = static_cast<std::set<std::string>*>(user);
    EXPECT_EQ(dirname[strlen(dirname) - 1], '/');
    seen->insert(name);
    return KST_ENUM_CONTINUE;
}
// Counts calls and returns KST_ENUM_SUCCESS to stop after the first entry; the enumeration still
// reports 1.
static int StopAtFirst(void* user, const char*, const char*) {
    ++*static_cast<int*>(user);
    return KST_ENUM_SUCCESS;
}

TEST_F(FileOps, EnumerateAndOpen) {
    fs::create_directories(P("d/sub"));
    FILE* f = KST_OpenFile(P("d/file.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    std::set<std::string> seen;
    EXPECT_EQ(KST_EnumerateDirectory(P("d").c_str(), Collect, &seen), 1);
    // Only the two direct children appear: no "." or "..", and nothing from inside sub.
    EXPECT_EQ(seen, (std::set<std::string>{"file.txt", "sub"}));
    int calls = 0;
    EXPECT_EQ(KST_EnumerateDirectory(P("d").c_str(), StopAtFirst, &calls), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(KST_EnumerateDirectory(P("missing").c_str(), Collect, &seen), 0);
    EXPECT_EQ(KST_EnumerateDirectory(nullptr, Collect, &seen), 0);
    EXPECT_EQ(KST_OpenFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(KST_OpenFile(P("d/file.txt").c_str(), nullptr), nullptr);
}

TEST(TestEnvironment, SuiteSettingsAndDummyDrivers) {
    EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "dummy");
    EXPECT_STREQ(getenv("KST_TEST_PROBE"), "one");
    // The value containing '=' must arrive whole.
    EXPECT_STREQ(getenv("KST_TEST_PROBE2"), "two=2");
}
