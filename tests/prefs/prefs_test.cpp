/*
 * Tests the player-prefs store, which keeps int, float and string values under case-sensitive keys
 * in a hash table and saves them to a sealed text file under the persistent-data path. The Prefs
 * fixture points APPDATA at a scratch directory, so every file the store touches lands inside it.
 * It also sends SDL log output into g_sdl_log, so tests can check the last message. WriteSealed
 * and ReadPlain use the same SaveFile sealing as the store, while a plain ofstream write gives a
 * file the store refuses. Allocation-failure tests fail each allocation in turn and check that
 * both the file and the in-memory values survive.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/application/persistent_data.h"
#include "core/prefs/prefs.h"
#include "core/save/save_file.h"
#include "tests/common/allocation_failures.h"
#include "tests/common/atomic_save.h"
#include "tests/common/failing_sdl_allocator.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Cleared in SetUp, so back() is always the latest message of the current test.
std::vector<std::string> g_sdl_log;

// Installed as SDL's log output; it keeps only the message text and drops the category and
// priority.
void CaptureSdlLog(void*, int, SDL_LogPriority, const char* message) {
    g_sdl_log.push_back(message);
}

class Prefs : public ::testing::Test {
protected:
    fs::path dir;
    KST_AppConfig config{};
    App app{};

    void SetUp() override {
        dir = Test_ScratchDir("kst_prefs_");
        config.company_name = "Test Co";
        config.product_name = "Quendra";
        app.config = &config;
        // APPDATA is the first root the store checks, so pointing it at dir keeps every prefs file
        // inside the scratch directory.
        setenv("APPDATA", dir.c_str(), 1);
        g_sdl_log.clear();
        SDL_LogSetOutputFunction(CaptureSdlLog, nullptr);
    }
    // Close runs first because closing saves, and that save has to happen before the directory is
    // removed.
    void TearDown() override {
        PlayerPrefs_Close(&app);
        SDL_LogSetOutputFunction(nullptr, nullptr);
        unsetenv("APPDATA");
        fs::remove_all(dir);
    }

    // Must match the path the store builds from the APPDATA root, the company name and the product
    // name.
    std::string PrefsPath() { return (dir / "Test Co/Quendra/PlayerPrefs.txt").string(); }

    // Writes a file the way the player would: sealed.
    void WriteSealed(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(SaveFile_Write(&app, path.c_str(), text.data(), text.size()), 1);
    }
    // Returns "<null>" when the read fails; otherwise returns the unsealed text, and the buffer is
    // released with SDL_free.
    std::string ReadPlain(const std::string& path) {
        uint64_t length = 0;
        int32_t code = -1;
        char* text = (char*)SaveFile_Read(&app, path.c_str(), &length, &code);
        std::string result = text ? std::string(text, length) : "<null>";
        SDL_free(text);
        return result;
    }
    // Closing saves the values in memory, and the open that follows reads them back from the file;
    // that read must succeed.
    void Reopen() {
        PlayerPrefs_Close(&app);
        ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    }
};

}  // namespace

TEST_F(Prefs, EveryValueTypeRoundTrips) {
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    EXPECT_EQ(PlayerPrefs_Path(&app), PrefsPath());
    // Holds a quote, a backslash, a newline and a carriage return; it is used as both key and
    // value, so escaping is checked in both directions.
    const std::string tricky = "tirnak \" ters \\ satir\nbasi\r son";
    PlayerPrefs_SetInt(&app, "Ekran Genislik", 1280);
    PlayerPrefs_SetInt(&app, "min", INT32_MIN);
    PlayerPrefs_SetFloat(&app, "tenth", 0.1f);
    PlayerPrefs_SetFloat(&app, "neg", -3.25e-20f);
    PlayerPrefs_SetString(&app, "name", "Oyuncu \xC3\xA7");
    PlayerPrefs_SetString(&app, tricky.c_str(), tricky.c_str());
    // A null string is stored as an empty value, so it reads back as "" and not as the default
    // "x".
    PlayerPrefs_SetString(&app, "empty", nullptr);
    PlayerPrefs_Close(&app);
    EXPECT_EQ(app.prefs, nullptr);

    std::string text = ReadPlain(PrefsPath());
    // Passing 0 as the start position to rfind makes it a prefix test, so the header must be the
    // file's very first line.
    EXPECT_EQ(text.rfind("KST_PLAYERPREFS 1\n", 0), 0u);
    EXPECT_NE(text.find("int \"Ekran Genislik\" 1280\n"), std::string::npos);

    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "Ekran Genislik", 0), 1280);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "min", 0), INT32_MIN);
    float tenth = PlayerPrefs_GetFloat(&app, "tenth", 0);
    // Compared bit for bit, so the float written as text must come back exactly.
    EXPECT_EQ(memcmp(&tenth, &(const float&)0.1f, sizeof tenth), 0);
    EXPECT_EQ(PlayerPrefs_GetFloat(&app, "neg", 0), -3.25e-20f);
    EXPECT_STREQ(PlayerPrefs_GetString(&app, "name", ""), "Oyuncu \xC3\xA7");
    EXPECT_EQ(PlayerPrefs_GetString(&app, tricky.c_str(), ""), tricky);
    EXPECT_STREQ(PlayerPrefs_GetString(&app, "empty", "x"), "");
}

TEST_F(Prefs, TypesAndDefaults) {
    PlayerPrefs_SetFloat(&app, "f", 2.5f);
    // A value of another type reads as the default, even though HasKey still sees the key.
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "f", -1), -1);
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "f"), 1);
    EXPECT_STREQ(PlayerPrefs_GetString(&app, "f", "d"), "d");
    PlayerPrefs_SetInt(&app, "f", 3);  // replaces value and type
    EXPECT_EQ(PlayerPrefs_GetFloat(&app, "f", 0.5f), 0.5f);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "f", 0), 3);
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "F"), 0);  // keys keep their case
    PlayerPrefs_DeleteKey(&app, "f");
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "f"), 0);
    // A null key stores nothing, so the read returns the default 7.
    PlayerPrefs_SetInt(&app, nullptr, 1);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, nullptr, 7), 7);

    // A null context does nothing.
    PlayerPrefs_SetInt(nullptr, "a", 1);
    EXPECT_EQ(PlayerPrefs_GetInt(nullptr, "a", 4), 4);
    EXPECT_EQ(PlayerPrefs_HasKey(nullptr, "a"), 0);
    EXPECT_EQ(PlayerPrefs_OpenFile(nullptr, "x"), 0);
    EXPECT_EQ(PlayerPrefs_Save(nullptr), 1);
    EXPECT_EQ(PlayerPrefs_Path(nullptr), nullptr);

    // Changes before any file was opened cannot be saved.
    EXPECT_STREQ(PlayerPrefs_Path(&app), "");
    EXPECT_EQ(PlayerPrefs_Save(&app), 0);
    ASSERT_FALSE(g_sdl_log.empty());
    EXPECT_EQ(g_sdl_log.back(), "[KST_PlayerPrefs] Dosya acilmadi: kaydedilemedi");
}

// 48 keys in 64 slots is exactly three quarters and keeps the capacity; the 49th key doubles it to
// 128.
TEST_F(Prefs, TableGrowsPastThreeQuarters) {
    for (int i = 0; i < 48; ++i) PlayerPrefs_SetInt(&app, ("k" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(PlayerPrefs_Capacity(&app), 64);
    PlayerPrefs_SetInt(&app, "k48", 48);
    EXPECT_EQ(PlayerPrefs_Capacity(&app), 128);
    // Deleted slots are reused and dropped on growth; every key stays reachable.
    for (int i = 0; i < 40; ++i) PlayerPrefs_DeleteKey(&app, ("k" + std::to_string(i)).c_str());
    // These 300 new keys can reuse the 40 deleted slots and force further growth; keys 49 to 99
    // were never set, so they must read as -1.
    for (int i = 100; i < 400; ++i) PlayerPrefs_SetInt(&app, ("k" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 400; ++i) {
        bool present = (i >= 40 && i <= 48) || i >= 100;
        ASSERT_EQ(PlayerPrefs_GetInt(&app, ("k" + std::to_string(i)).c_str(), -1), present ? i : -1) << i;
    }
}

TEST_F(Prefs, ReaderSkipsWhatItDoesNotKnow) {
    // A header with version 7 still opens. Out-of-range ints are clamped, a missing int reads as
    // 0, and a quoted string may span a newline. Malformed lines are skipped without stopping the
    // lines after them.
    WriteSealed(PrefsPath(),
                "KST_PLAYERPREFS 7\n"
                "int \"a\" 5\n"
                "int \"b\"\n"
                "int \"big\" 99999999999\n"
                "int \"small\" -99999999999\n"
                "float \"f\" 1.5\n"
                "string \"s\" \"two\nlines\"\n"
                "int \"after\" 6\n"
                "string \"broken\" unquoted\n"
                "int unquoted 1\n"
                "Int \"capital\" 1\n"
                "bool \"flag\" 1\n"
                "\n"
                "   int \"indented\" 1\n"
                "int \"a\" 8\n"
                "string \"open\" \"never closed");
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "a", 0), 8);  // a later line wins
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "b", -1), 0);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "big", 0), INT32_MAX);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "small", 0), INT32_MIN);
    EXPECT_EQ(PlayerPrefs_GetFloat(&app, "f", 0), 1.5f);
    EXPECT_STREQ(PlayerPrefs_GetString(&app, "s", ""), "two\nlines");
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "after", 0), 6);
    // Each of these comes from a line that is dropped: an unquoted value or key, a type name with
    // a capital, an unknown type, leading spaces, or a string that never closes.
    for (const char* absent : {"broken", "unquoted", "capital", "flag", "indented", "open"}) {
        EXPECT_EQ(PlayerPrefs_HasKey(&app, absent), 0) << absent;
    }
    EXPECT_EQ(PlayerPrefs_Save(&app), 1);  // reading does not make it dirty
}

TEST_F(Prefs, UnknownModifiedAndMissingFiles) {
    // A file that does not exist opens successfully with an empty table, even when its directory
    // is missing.
    ASSERT_EQ(PlayerPrefs_OpenFile(&app, (dir / "none/PlayerPrefs.txt").c_str()), 1);
    EXPECT_FALSE(PlayerPrefs_HasKey(&app, "x"));

    WriteSealed(PrefsPath(), "SOMETHING ELSE\nint \"a\" 1\n");
    // A sealed file with the wrong header is refused, the refusal is logged with its path, and
    // none of its lines are loaded.
    EXPECT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 0);
    EXPECT_EQ(g_sdl_log.back(), "[KST_PlayerPrefs] Taninmayan dosya: " + PrefsPath());
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "a"), 0);

    // Replaced by hand with a plain file: refused, and the next save replaces it.
    std::ofstream(PrefsPath(), std::ios::binary) << "KST_PLAYERPREFS 1\nint \"cheat\" 999\n";
    // The ofstream write skips the sealing, so the open refuses the file despite its correct
    // header.
    EXPECT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 0);
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "cheat"), 0);
    // This refused file stays the target: Reopen's close saves "fair" over it, and the open that
    // follows reads it back.
    PlayerPrefs_SetInt(&app, "fair", 1);
    Reopen();
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "fair", 0), 1);
}

// A file that is there but could not be read holds values this run never
// saw: no file stays open, so what the run sets is not saved over them.
TEST_F(Prefs, AFileThatCouldNotBeReadIsNotWrittenOver) {
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    // The close saves these 300 keys; the failing allocator then makes the next open fail with the
    // out-of-memory log line.
    for (int i = 0; i < 300; i++) PlayerPrefs_SetInt(&app, ("deger " + std::to_string(i)).c_str(), i);
    PlayerPrefs_Close(&app);
    g_sdl_log.clear();
    {
        Test_FailingSdlAllocator failing;
        EXPECT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 0);
    }
    EXPECT_EQ(g_sdl_log.empty() ? "" : g_sdl_log.back(),
              "[KST_PlayerPrefs] Okunamadi: " + PrefsPath() + ": bellek yetersiz.");
    // After the failed read no file is open, so Save returns 0 and "bu oturum" never reaches the
    // file.
    EXPECT_STREQ(PlayerPrefs_Path(&app), "");
    PlayerPrefs_SetInt(&app, "bu oturum", 1);
    EXPECT_EQ(PlayerPrefs_Save(&app), 0);
    PlayerPrefs_Close(&app);

    Reopen();
    int found = 0;
    for (int i = 0; i < 300; i++) found += PlayerPrefs_GetInt(&app, ("deger " + std::to_string(i)).c_str(), -1) == i;
    EXPECT_EQ(found, 300);
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "bu oturum"), 0);
}

TEST_F(Prefs, DeleteAllRemovesTheFile) {
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    PlayerPrefs_SetInt(&app, "a", 1);
    ASSERT_EQ(PlayerPrefs_Save(&app), 1);
    EXPECT_TRUE(fs::exists(PrefsPath()));
    // Empties the table down to zero capacity; the following save deletes the file rather than
    // writing an empty one, and leaves no temporary file beside it.
    PlayerPrefs_DeleteAll(&app);
    EXPECT_EQ(PlayerPrefs_Capacity(&app), 0);
    ASSERT_EQ(PlayerPrefs_Save(&app), 1);
    EXPECT_FALSE(fs::exists(PrefsPath()));
    EXPECT_EQ(Test_TemporaryFiles(fs::path(PrefsPath()).parent_path()), 0);
}

TEST_F(Prefs, OpeningAnotherFileSavesTheFirst) {
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    PlayerPrefs_SetString(&app, "k", "v");
    // A last argument of 1 selects PlayerPrefs.Editor.txt; opening it first saves "k" to the first
    // file and starts with an empty table.
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 1), 1);
    EXPECT_EQ(PlayerPrefs_Path(&app), (dir / "Test Co/Quendra/PlayerPrefs.Editor.txt").string());
    EXPECT_EQ(PlayerPrefs_HasKey(&app, "k"), 0);
    Reopen();
    EXPECT_STREQ(PlayerPrefs_GetString(&app, "k", ""), "v");
    PlayerPrefs_Close(&app);
    // A null company and an empty product fall back to the default names in the path.
    EXPECT_EQ(PlayerPrefs_Open(&app, nullptr, "", 0), 1);
    EXPECT_EQ(PlayerPrefs_Path(&app), (dir / "DefaultCompany/KST/PlayerPrefs.txt").string());
}

// Each allocation of a save failing in turn, by either allocator: nothing
// leaves the call; a failed save keeps the previous file and the values in
// memory, and the next save writes them.
TEST_F(Prefs, AllocationsFailingInTurnKeepTheFileAndTheValues) {
    // Capturing would push_back and so allocate, which would use up the failures meant for the
    // save.
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);  // the capture allocates
    for (const AllocationFailure& failure : kAllocationFailures) {
        // n picks which allocation fails. The loop stops once the save made no more than n
        // allocations: a save that makes 3 fails at n = 0, 1 and 2, and n = 3 breaks after its
        // checks.
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(n) + " failing");
            PlayerPrefs_Close(&app);
            ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
            PlayerPrefs_SetInt(&app, "sayi", 1);
            PlayerPrefs_SetString(&app, "ad", "eski \"ad\"");
            // The file now holds sayi 1 and the old name; memory then changes to 2 and to a name
            // containing a newline and a backslash.
            ASSERT_EQ(PlayerPrefs_Save(&app), 1);
            PlayerPrefs_SetInt(&app, "sayi", 2);
            PlayerPrefs_SetString(&app, "ad", "yeni\nad\\");
            const int64_t before = failure.count();
            failure.fail(n);
            int saved = -1;
            try {
                // Only this save runs while allocations fail.
                saved = PlayerPrefs_Save(&app);
            } catch (...) {
                ADD_FAILURE() << "an exception left the save";
            }
            failure.fail(-1);
            const bool reached = failure.count() - before > n;
            EXPECT_EQ(PlayerPrefs_GetInt(&app, "sayi", 0), 2);
            EXPECT_STREQ(PlayerPrefs_GetString(&app, "ad", ""), "yeni\nad\\");
            // A separate context reads the file: it must hold the new values if the save reported
            // 1, and the old ones otherwise.
            App reader{};
            reader.config = &config;
            ASSERT_EQ(PlayerPrefs_Open(&reader, "Test Co", "Quendra", 0), 1);
            EXPECT_EQ(PlayerPrefs_GetInt(&reader, "sayi", 0), saved == 1 ? 2 : 1);
            EXPECT_STREQ(PlayerPrefs_GetString(&reader, "ad", ""), saved == 1 ? "yeni\nad\\" : "eski \"ad\"");
            PlayerPrefs_Close(&reader);
            // Once allocations work again, the next save must succeed and write the values kept in
            // memory.
            EXPECT_EQ(PlayerPrefs_Save(&app), 1);
            Reopen();
            EXPECT_EQ(PlayerPrefs_GetInt(&app, "sayi", 0), 2);
            if (!reached) break;
        }
    }
}

// Each allocation of an open failing in turn, by either allocator: nothing
// leaves the call; an open that read every value has them all, and one that
// could not leaves no file open, so a change after it never writes a part
// of the values over the whole.
TEST_F(Prefs, AllocationsFailingInTurnNeverLoseTheFilesValues) {
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);  // the capture allocates
    ASSERT_EQ(PlayerPrefs_Open(&app, "Test Co", "Quendra", 0), 1);
    PlayerPrefs_SetInt(&app, "bir", 1);
    PlayerPrefs_SetFloat(&app, "iki", 2.5f);
    PlayerPrefs_SetString(&app, "uc \"tirnak\"", "deger\r\n\\");
    PlayerPrefs_SetInt(&app, "dort", 4);
    PlayerPrefs_Close(&app);
    // Covers every value type, including a key with quotes and a value holding CR, LF and a
    // backslash.
    auto holds_all = [](App* with) {
        return PlayerPrefs_GetInt(with, "bir", 0) == 1 && PlayerPrefs_GetFloat(with, "iki", 0) == 2.5f &&
               strcmp(PlayerPrefs_GetString(with, "uc \"tirnak\"", ""), "deger\r\n\\") == 0 &&
               PlayerPrefs_GetInt(with, "dort", 0) == 4;
    };
    for (const AllocationFailure& failure : kAllocationFailures) {
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(n) + " failing");
            // Each attempt gets a fresh context, so a failed open sees no state left by an earlier
            // attempt.
            App opened{};
            opened.config = &config;
            const int64_t before = failure.count();
            failure.fail(n);
            int result = -1;
            try {
                result = PlayerPrefs_Open(&opened, "Test Co", "Quendra", 0);
            } catch (...) {
                ADD_FAILURE() << "an exception left the open";
            }
            failure.fail(-1);
            const bool reached = failure.count() - before > n;
            if (result == 1) {
                EXPECT_TRUE(holds_all(&opened));
            } else {
                const char* open_path = PlayerPrefs_Path(&opened);
                // A failed open must leave the path null or empty, so the close below has no file
                // to write a partial table over.
                EXPECT_TRUE(!open_path || !open_path[0]) << open_path;
            }
            PlayerPrefs_SetInt(&opened, "bes", 5);
            PlayerPrefs_Close(&opened);
            Reopen();
            EXPECT_TRUE(holds_all(&app));
            // "bes" reaches the file only when the open succeeded.
            EXPECT_EQ(PlayerPrefs_GetInt(&app, "bes", 0), result == 1 ? 5 : 0);
            // Removing "bes" and closing restores the file's original four values for the next
            // attempt.
            PlayerPrefs_DeleteKey(&app, "bes");
            PlayerPrefs_Close(&app);
            if (!reached) break;
        }
    }
}

// The root comes from APPDATA first, then XDG_DATA_HOME, then HOME plus .local/share. Backslashes
// are turned into slashes, and unset names fall back to defaults.
TEST(PersistentData, RootAndPath) {
    KST_AppConfig config{};
    App app{};
    app.config = &config;
    const char* saved_home = getenv("HOME");
    std::string home = saved_home ? saved_home : "";
    setenv("APPDATA", "C:\\Users\\oyuncu\\AppData\\Roaming", 1);
    EXPECT_STREQ(Application_PersistentDataPath(&app), "C:/Users/oyuncu/AppData/Roaming/DefaultCompany/KST");
    unsetenv("APPDATA");
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    config.company_name = "Firma";
    config.product_name = "Oyun";
    EXPECT_STREQ(Application_PersistentDataPath(&app), "/xdg/data/Firma/Oyun");
    // Returns the context's own persistent_data_path buffer itself, not a copy.
    EXPECT_EQ(Application_PersistentDataPath(&app), app.persistent_data_path);
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/oyuncu", 1);
    EXPECT_STREQ(Application_PersistentDataPath(&app), "/home/oyuncu/.local/share/Firma/Oyun");
    // A null context yields ".".
    EXPECT_STREQ(Application_PersistentDataPath(nullptr), ".");
    char tiny[8];
    // The root built from HOME does not fit in 8 bytes, so the call returns -1.
    EXPECT_EQ(Application_PersistentDataRoot(tiny, sizeof tiny), -1);
    if (saved_home) setenv("HOME", home.c_str(), 1);
}

// The path is written into the context's own buffer, cut to it, with no
// allocation that could fail.
TEST(PersistentData, WrittenIntoTheContextsBufferWithoutAllocating) {
    // 2000 characters is more than the buffer holds, so the path is cut to the buffer size minus
    // the terminator.
    const std::string company(2000, 'f');
    KST_AppConfig config{};
    config.company_name = company.c_str();
    App app{};
    app.config = &config;
    setenv("APPDATA", "/veri", 1);
    // An argument of 0 makes the very next new or malloc fail; -1 below turns the failures off
    // again.
    Test_FailNew(0);
    Test_FailMalloc(0);
    const char* path = nullptr;
    try {
        path = Application_PersistentDataPath(&app);
    } catch (...) {
        ADD_FAILURE() << "an exception left the call";
    }
    Test_FailNew(-1);
    Test_FailMalloc(-1);
    unsetenv("APPDATA");
    ASSERT_EQ(path, app.persistent_data_path);
    EXPECT_EQ(strlen(path), sizeof app.persistent_data_path - 1);
    // The APPDATA root comes first, then the start of the company name; the cut happens at the end
    // of the path.
    EXPECT_EQ(std::string(path, 7), "/veri/f");
}
