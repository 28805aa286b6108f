/*
 * Gives each tilemap test its own scratch copy of tests/data/tilemap in the temp directory, named
 * from the process id, suite and test name, with the world and the asset database opened over that
 * copy. Every log line goes through CaptureLog into a mutex-guarded list that TakeLog empties.
 * Write and Read work on files below the folder, and TearDown shuts the subsystems down and
 * deletes it.
 */
#include "tilemap_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "tilemap/tilemap.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

namespace fs = std::filesystem;

static std::mutex g_log_mutex;
static std::vector<std::string> g_log;

// The lock makes each append one step relative to TakeLog's swap; the handler stores the message
// and always returns 0.
static int CaptureLog(void*, int, const char* message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back(message);
    return 0;
}

void TilemapTest::SetUp() {
    // Empties lines left by an earlier test before this test's handler is installed, so a test's
    // log starts empty.
    TakeLog();
    KST_SetLogHandler(CaptureLog, nullptr);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = (fs::temp_directory_path() /
              ("kst_tilemap_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name()))
                 .string();
    // Removes a leftover folder of the same name so the recursive copy starts from the data files
    // alone.
    fs::remove_all(folder);
    fs::copy(std::string(KST_TEST_SOURCE_DIR) + "/tests/data/tilemap", folder, fs::copy_options::recursive);
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
}

void TilemapTest::TearDown() {
    World_Clear(&app);
    Asset_Shutdown(&app);
    World_Shutdown(&app);
    Tilemap_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    KST_SetLogHandler(nullptr, nullptr);
    std::error_code ignored;
    // The error_code overload of remove_all reports a failed delete instead of throwing during
    // teardown.
    fs::remove_all(folder, ignored);
}

std::string TilemapTest::Write(const std::string& asset_path, const std::string& text) {
    std::string path = folder + "/" + asset_path;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return asset_path;
}

std::string TilemapTest::Read(const std::string& asset_path) {
    std::ifstream in(folder + "/" + asset_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> TilemapTest::TakeLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<std::string> lines;
    lines.swap(g_log);
    return lines;
}

// Tilemap_CellsToText returns a string released with free, or null; null is shown as "(null)" so
// comparisons still work.
std::string CellsText(App* app, uint32_t handle) {
    char* text = Tilemap_CellsToText(app, &handle);
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}
