/*
 * Tests a save-file layer that seals data into an enciphered, tamper-checked file, reads it back
 * with a result code, and accepts plain files only where no sealed file of that name was written.
 * Each test gets its own scratch folder and an App whose config carries company and product names,
 * and the sealed format depends on those names. The log handler is swapped for one that records
 * every line, so tests can check exactly what a failure reports. A read hands back a buffer with a
 * terminating zero that the caller frees with KST_FreeFile. A folder-level list of protected names
 * decides whether a plain file is refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "core/save/save_file.h"
#include "tests/common/allocation_failures.h"
#include "tests/common/atomic_save.h"
#include "tests/common/failing_sdl_allocator.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Log lines captured during a test, each as "<level> <message>"; SetUp clears it so every test
// starts empty.
std::vector<std::string> g_log;

// Log handler that only records; it returns 0 and ignores its user pointer.
int CaptureLog(void*, int level, const char* message) {
    g_log.push_back(std::to_string(level) + " " + message);
    return 0;
}

// Fixture giving each test a scratch folder and an App that points at a config filled in SetUp.
class SaveFile : public ::testing::Test {
protected:
    fs::path dir;
    KST_AppConfig config{};
    App app{};

    void SetUp() override {
        // Each test gets a fresh folder, so protected-name lists never carry over between tests.
        dir = Test_ScratchDir("kst_save_");
        config.company_name = "Test Co";
        config.product_name = "Quendra";
        app.config = &config;
        g_log.clear();
        KST_SetLogHandler(CaptureLog, nullptr);
    }
    void TearDown() override {
        // The handler is reset before the folder is removed, so nothing logged later lands in
        // g_log after the test ends.
        KST_SetLogHandler(nullptr, nullptr);
        fs::remove_all(dir);
    }

    // Builds a path inside the scratch folder; P("") gives the folder itself.
    std::string P(const std::string& name) { return (dir / name).string(); }
    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void WriteBytes(const fs::path& path, const std::string& bytes) {
        // Writes raw bytes with no sealing, used to plant plain or corrupted files.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Reads and returns the plaintext ("<null>" for none) and the code.
    std::string Read(const std::string& path, int32_t* code, App* with = nullptr) {
        // Starts at a nonzero value so a failed read is seen to reset the length to 0.
        uint64_t length = 77;
        char* text = (char*)SaveFile_Read(with ? with : &app, path.c_str(), &length, code);
        if (!text) {
            EXPECT_EQ(length, 0u);
            return "<null>";
        }
        // A successful read must place a zero byte just past the data, at text[length].
        EXPECT_EQ(text[length], 0);
        std::string result(text, length);
        KST_FreeFile(text);
        return result;
    }
};

}  // namespace

TEST_F(SaveFile, SealedRoundTrip) {
    // Seventeen bytes with an embedded zero, so the round trip must honour the length and not stop
    // at the first zero.
    const std::string data = std::string("oyun durumu\0ikili", 17);
    ASSERT_EQ(SaveFile_Write(&app, P("slot1.sav").c_str(), data.data(), data.size()), 1);
    std::string sealed = ReadBytes(P("slot1.sav"));
    // Sealing adds 32 bytes: the 17 data bytes give a 49-byte file.
    EXPECT_EQ(sealed.size(), data.size() + 32);
    // The first 8 bytes are a fixed header, compared here as raw bytes.
    EXPECT_EQ(sealed.compare(0, 8, std::string("KSTKAY\x1a\x01", 8)), 0);
    EXPECT_EQ(sealed.find("oyun"), std::string::npos);  // enciphered
    EXPECT_EQ(SaveFile_IsProtected(P("slot1.sav").c_str()), 1);
    int32_t code = -1;
    EXPECT_EQ(Read(P("slot1.sav"), &code), data);
    EXPECT_EQ(code, SAVEFILE_OK);
    // The write leaves no temporary file behind in the folder.
    EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
    EXPECT_TRUE(g_log.empty());

    // Zero bytes give a 32-byte file that reads back empty.
    ASSERT_EQ(SaveFile_Write(&app, P("empty.sav").c_str(), nullptr, 0), 1);
    EXPECT_EQ(fs::file_size(P("empty.sav")), 32u);
    EXPECT_EQ(Read(P("empty.sav"), &code), "");
    EXPECT_EQ(code, SAVEFILE_OK);

    // A copy under another name in the same folder still reads.
    fs::copy_file(P("slot1.sav"), P("copy.sav"));
    EXPECT_EQ(Read(P("copy.sav"), &code), data);
    EXPECT_EQ(code, SAVEFILE_OK);
}

TEST_F(SaveFile, TwoWritesOfTheSameDataDiffer) {
    ASSERT_EQ(SaveFile_Write(&app, P("a.sav").c_str(), "same", 4), 1);
    std::string first = ReadBytes(P("a.sav"));
    ASSERT_EQ(SaveFile_Write(&app, P("a.sav").c_str(), "same", 4), 1);
    // Two writes of the same 4 bytes give different files, yet both read back the same.
    EXPECT_NE(ReadBytes(P("a.sav")), first);
    int32_t code;
    EXPECT_EQ(Read(P("a.sav"), &code), "same");
    EXPECT_EQ(code, SAVEFILE_OK);
}

TEST_F(SaveFile, EveryChangedBitIsRefused) {
    const std::string data = "score 1200\n";
    ASSERT_EQ(SaveFile_Write(&app, P("s.sav").c_str(), data.data(), data.size()), 1);
    const std::string good = ReadBytes(P("s.sav"));
    // Nonce, ciphertext and tag: Modified. Length: Damaged.
    for (size_t at = 8; at < good.size(); ++at) {
        for (int bit : {0, 7}) {
            std::string bad = good;
            bad[at] = (char)(bad[at] ^ (1 << bit));
            WriteBytes(P("s.sav"), bad);
            int32_t code = -1;
            g_log.clear();
            ASSERT_EQ(Read(P("s.sav"), &code), "<null>") << at;
            bool length_field = at >= 16 && at < 24;
            ASSERT_EQ(code, length_field ? SAVEFILE_DAMAGED : SAVEFILE_MODIFIED) << at;
            // Each refused read logs exactly one line at level 1, with the result name and path.
            ASSERT_EQ(g_log.size(), 1u);
            ASSERT_EQ(g_log[0], std::string("1 Kayit okunamadi (") + (length_field ? "Damaged" : "Modified") +
                                    "): " + P("s.sav"));
        }
    }
    struct Case {
        std::string bytes;
        int32_t code;
    };
    // Size problems are Damaged: one byte short, one byte extra, 31 bytes (below the 32-byte
    // minimum), and the header alone.
    const Case cases[] = {
        {good.substr(0, good.size() - 1), SAVEFILE_DAMAGED},
        {good + "x", SAVEFILE_DAMAGED},
        {good.substr(0, 31), SAVEFILE_DAMAGED},
        {good.substr(0, 8), SAVEFILE_DAMAGED},
    };
    for (const Case& c : cases) {
        WriteBytes(P("s.sav"), c.bytes);
        int32_t code = -1;
        EXPECT_EQ(Read(P("s.sav"), &code), "<null>");
        EXPECT_EQ(code, c.code) << c.bytes.size();
    }
}

TEST_F(SaveFile, AnotherCompanyOrProductReadsAsModified) {
    ASSERT_EQ(SaveFile_Write(&app, P("s.sav").c_str(), "x", 1), 1);
    // Same company, different product name.
    KST_AppConfig other = config;
    other.product_name = "Quendra 2";
    App other_app{};
    other_app.config = &other;
    int32_t code;
    EXPECT_EQ(Read(P("s.sav"), &code, &other_app), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
    // Unset names fall back to the defaults, which differ again.
    App bare{};
    EXPECT_EQ(Read(P("s.sav"), &code, &bare), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
}

TEST_F(SaveFile, PlainFilesAreAcceptedOnlyWhereNothingWasSealed) {
    int32_t code = -1;
    EXPECT_EQ(Read(P("missing.sav"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MISSING);
    // A null path with null length is reported as Missing, not as a crash or a log line.
    EXPECT_EQ(SaveFile_Read(&app, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, SAVEFILE_MISSING);
    EXPECT_TRUE(g_log.empty());

    WriteBytes(P("notes.txt"), "plain text");
    EXPECT_EQ(Read(P("notes.txt"), &code), "plain text");
    EXPECT_EQ(code, SAVEFILE_PLAIN);
    // A plain file in a folder with no protected names reads as Plain and is not protected.
    EXPECT_EQ(SaveFile_IsProtected(P("notes.txt").c_str()), 0);

    // Once written sealed, a plain file in its place is refused (ASCII case ignored).
    ASSERT_EQ(SaveFile_Write(&app, P("PlayerPrefs.txt").c_str(), "KST_PLAYERPREFS 1\n", 18), 1);
    // Differs from the sealed name only in ASCII case, yet is still refused.
    WriteBytes(P("playerprefs.TXT"), "KST_PLAYERPREFS 1\nint \"a\" 1\n");
    EXPECT_EQ(Read(P("playerprefs.TXT"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
    // Overwriting the sealed file itself with plain bytes is refused too.
    WriteBytes(P("PlayerPrefs.txt"), "short");
    EXPECT_EQ(Read(P("PlayerPrefs.txt"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
    EXPECT_EQ(g_log.back(), "1 Kayit okunamadi (Modified): " + P("PlayerPrefs.txt"));
    // Names only match whole.
    WriteBytes(P("PlayerPrefs.tx"), "p");
    EXPECT_EQ(Read(P("PlayerPrefs.tx"), &code), "p");
    EXPECT_EQ(code, SAVEFILE_PLAIN);

    // A damaged list counts as empty and is replaced by the next sealed write.
    WriteBytes(P(".kst_korunan"), "garbage");
    EXPECT_EQ(Read(P("PlayerPrefs.txt"), &code), "short");
    EXPECT_EQ(code, SAVEFILE_PLAIN);
    ASSERT_EQ(SaveFile_Write(&app, P("other.sav").c_str(), "o", 1), 1);
    // The rewritten list is itself sealed.
    EXPECT_EQ(SaveFile_IsProtected(P(".kst_korunan").c_str()), 1);
    // other.sav is now in the rebuilt list, so its plain replacement is refused.
    WriteBytes(P("other.sav"), "o");
    EXPECT_EQ(Read(P("other.sav"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
}

TEST_F(SaveFile, EditorModeWritesAndAcceptsPlainFiles) {
    // Editor mode writes the bytes unchanged and adds nothing to the protected list.
    config.editor = 1;
    ASSERT_EQ(SaveFile_Write(&app, P("e.sav").c_str(), "editor", 6), 1);
    EXPECT_EQ(ReadBytes(P("e.sav")), "editor");
    EXPECT_FALSE(fs::exists(P(".kst_korunan")));
    int32_t code = -1;
    EXPECT_EQ(Read(P("e.sav"), &code), "editor");
    EXPECT_EQ(code, SAVEFILE_OK);
    // Sealed files are still checked.
    config.editor = 0;
    ASSERT_EQ(SaveFile_Write(&app, P("s.sav").c_str(), "sealed", 6), 1);
    config.editor = 1;
    EXPECT_EQ(Read(P("s.sav"), &code), "sealed");
    EXPECT_EQ(code, SAVEFILE_OK);
}

TEST_F(SaveFile, AFailedWriteKeepsThePreviousFile) {
    ASSERT_EQ(SaveFile_Write(&app, P("keep.sav").c_str(), "old", 3), 1);
    {
        // While this guard lives, writes fail; the old file must survive and no temporary file may
        // remain.
        Test_FailingWrites failing;
        EXPECT_EQ(SaveFile_Write(&app, P("keep.sav").c_str(), "new", 3), 0);
    }
    EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
    int32_t code;
    EXPECT_EQ(Read(P("keep.sav"), &code), "old");
    EXPECT_EQ(code, SAVEFILE_OK);
    // An empty path fails, and so does null data with a nonzero size.
    EXPECT_EQ(SaveFile_Write(&app, "", "x", 1), 0);
    EXPECT_EQ(SaveFile_Write(&app, P("n.sav").c_str(), nullptr, 3), 0);
}

// Each allocation of a write and of a read failing in turn, by either
// allocator: nothing leaves the call; a write that fails keeps the previous
// file and leaves no temporary file; a read gives the whole text or nothing.
TEST_F(SaveFile, AllocationsFailingInTurnKeepThePreviousFile) {
    // A no-op handler replaces the capturing one, because pushing into g_log allocates and would
    // take part in the failure count.
    KST_SetLogHandler([](void*, int, const char*) { return 0; }, nullptr);  // the capture allocates
    const std::string path = P("slot.sav");
    for (const AllocationFailure& failure : kAllocationFailures) {
        // Fails allocation number n (counted from 0) for each n until an n is reached that neither
        // the write nor the read gets to.
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(n) + " failing");
            ASSERT_EQ(SaveFile_Write(&app, path.c_str(), "old", 3), 1);
            int64_t before = failure.count();
            failure.fail(n);
            int written = -1;
            try {
                written = SaveFile_Write(&app, path.c_str(), "new", 3);
            } catch (...) {
                ADD_FAILURE() << "an exception left the write";
            }
            failure.fail(-1);
            // More than n allocations since before means allocation n happened and was failed.
            bool reached = failure.count() - before > n;
            EXPECT_EQ(Test_TemporaryFiles(P("")), 0);
            // A write that reports failure must leave the old content, and one that succeeds must
            // leave the new.
            const std::string expected = written == 1 ? "new" : "old";

            before = failure.count();
            failure.fail(n);
            char* text = nullptr;
            uint64_t length = 0;
            int32_t code = -1;
            try {
                text = (char*)SaveFile_Read(&app, path.c_str(), &length, &code);
            } catch (...) {
                ADD_FAILURE() << "an exception left the read";
            }
            failure.fail(-1);
            reached = reached || failure.count() - before > n;
            // A read under failure may return nothing, but any text it returns is whole and Ok.
            if (text) {
                EXPECT_EQ(std::string(text, length), expected);
                EXPECT_EQ(code, SAVEFILE_OK);
                KST_FreeFile(text);
            }
            // With allocation restored, the file must read back as the expected version.
            EXPECT_EQ(Read(path, &code), expected);
            EXPECT_EQ(code, SAVEFILE_OK);
            if (!reached) break;
        }
    }
}

TEST_F(SaveFile, WritesCreateTheFolder) {
    // Missing parent folders are created by the write.
    ASSERT_EQ(SaveFile_Write(&app, P("deep/er/slot.sav").c_str(), "d", 1), 1);
    int32_t code;
    EXPECT_EQ(Read(P("deep/er/slot.sav"), &code), "d");
}

// A file that is there but cannot be read is neither missing nor damaged: its
// content is unknown, and it stays as it was for a later read.
TEST_F(SaveFile, AFileThatIsThereButCannotBeReadIsUnreadable) {
    ASSERT_EQ(SaveFile_Write(&app, P("slot.sav").c_str(), "kept", 4), 1);
    fs::create_directories(P("folder.sav"));
    struct Case {
        const char* name;
        std::string path;
        bool sdl_out_of_memory;
        std::string cause;
    };
    // Two ways a file can exist but not be read: the SDL allocator failing during the whole-file
    // read, and a folder under the file's name.
    const Case cases[] = {
        {"memory runs out inside the whole-file read", P("slot.sav"), true, "bellek yetersiz"},
        {"a folder where the file is expected", P("folder.sav"), false, strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        uint64_t length = 77;
        int32_t code = -1;
        // Starts as "x" so the test sees the cause buffer overwritten with the real cause.
        char cause[64] = "x";
        void* text;
        {
            std::optional<Test_FailingSdlAllocator> failing;
            if (c.sdl_out_of_memory) failing.emplace();
            text = SaveFile_ReadWithCause(&app, c.path.c_str(), &length, &code, cause, sizeof cause);
        }
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(code, SAVEFILE_UNREADABLE);
        EXPECT_EQ(cause, c.cause);
        // The one log line ends with the same cause text that was written into the buffer.
        EXPECT_EQ(g_log, std::vector<std::string>{"1 Kayit okunamadi (Unreadable): " + c.path + ": " + c.cause});
    }
    int32_t code;
    EXPECT_EQ(Read(P("slot.sav"), &code), "kept");
    EXPECT_EQ(code, SAVEFILE_OK);
}

// The protected-names list is written whole: one that could not be read is
// not replaced by a list holding only the new name, so a sealed file it names
// and that is later swapped for a plain one is still refused.
TEST_F(SaveFile, AProtectedNamesListThatCannotBeReadKeepsItsNames) {
    ASSERT_EQ(SaveFile_Write(&app, P("first.sav").c_str(), "1", 1), 1);
    const std::string list_before = ReadBytes(dir / ".kst_korunan");
    g_log.clear();
    {
        // Failing SDL allocation makes the list unreadable; the data write still succeeds and only
        // the list update is logged as failed.
        Test_FailingSdlAllocator failing;
        EXPECT_EQ(SaveFile_Write(&app, P("second.sav").c_str(), "2", 1), 1);
    }
    EXPECT_EQ(g_log, std::vector<std::string>{"1 Kayit listesine yazilamadi: " + P("second.sav")});
    // The list is left byte for byte as it was, still naming first.sav.
    EXPECT_EQ(ReadBytes(dir / ".kst_korunan"), list_before);
    WriteBytes(dir / "first.sav", "plain");
    int32_t code;
    EXPECT_EQ(Read(P("first.sav"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
    // The next write that can read the list adds the name.
    ASSERT_EQ(SaveFile_Write(&app, P("second.sav").c_str(), "2", 1), 1);
    WriteBytes(dir / "second.sav", "plain");
    EXPECT_EQ(Read(P("second.sav"), &code), "<null>");
    EXPECT_EQ(code, SAVEFILE_MODIFIED);
}

// Result codes 0 to 5 have names; anything outside that range gives "?".
TEST(SaveFileNames, ResultNames) {
    EXPECT_STREQ(SaveFile_ResultName(0), "Ok");
    EXPECT_STREQ(SaveFile_ResultName(1), "Missing");
    EXPECT_STREQ(SaveFile_ResultName(2), "Plain");
    EXPECT_STREQ(SaveFile_ResultName(3), "Modified");
    EXPECT_STREQ(SaveFile_ResultName(4), "Damaged");
    EXPECT_STREQ(SaveFile_ResultName(5), "Unreadable");
    EXPECT_STREQ(SaveFile_ResultName(6), "?");
    EXPECT_STREQ(SaveFile_ResultName(-1), "?");
}
