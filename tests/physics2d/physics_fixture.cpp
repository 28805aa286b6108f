/*
 * Sets up the shared physics fixture and its free helpers. SetUp throws away stale captured log
 * lines, hooks SDL's log output into a mutex-guarded global list, makes a scratch folder and
 * initialises the world. TearDown clears the world, shuts each subsystem down, unhooks the capture
 * and deletes the folder. Tests read the captured lines through TakeLog, which swaps the list out,
 * so each call returns only what arrived since the previous one. The free helpers count substring
 * hits in log lines or in text, and build convex pieces from point lists.
 */
#include "physics_fixture.h"

#include <SDL.h>

#include <fstream>
#include <mutex>

#include "../common/scratch_dir.h"
#include "assets/asset_database.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// The list outlives each fixture, so the lock guards it wherever SDL calls the output function
// from.
static std::mutex g_log_mutex;
static std::vector<std::string> g_log;

// Only the message text is kept; the userdata, category and priority are dropped.
static void CaptureLog(void*, int, SDL_LogPriority, const char* message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back(message);
}

void PhysicsTest::SetUp() {
    // Empties whatever an earlier test left in the global list, so this test's first TakeLog
    // starts clean.
    TakeLog();
    // Hooked before World_Init, so messages from initialisation are captured too.
    SDL_LogSetOutputFunction(CaptureLog, nullptr);
    folder = Test_ScratchDir("kst_physics2d_");
    ASSERT_EQ(World_Init(&app), 1);
}

void PhysicsTest::TearDown() {
    World_Clear(&app);
    World_Shutdown(&app);
    Physics2D_Shutdown(&app);
    Asset_Shutdown(&app);
    Lines_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    SDL_LogSetOutputFunction(nullptr, nullptr);
    // The error_code overload means a failed removal is ignored instead of throwing during
    // teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string PhysicsTest::Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    // Names may hold subfolders, for example "maps/a.txt", which are made first.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the path is returned. Binary mode writes the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::vector<std::string> PhysicsTest::TakeLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<std::string> taken;
    // Swapping hands over the whole list and leaves the global one empty for the next call.
    taken.swap(g_log);
    return taken;
}

Entity PhysicsTest::MakeEntity(float x, float y) {
    const Entity e = Entity_Create(&app);
    // The position is only set when Component_Add returns a Transform; otherwise the entity comes
    // back without one.
    if (Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM))) {
        t->position[0] = x;
        t->position[1] = y;
    }
    return e;
}

int CountLines(const std::vector<std::string>& log, const std::string& needle) {
    int count = 0;
    // Counts lines, not hits: a line containing the needle twice adds one.
    for (const std::string& line : log) count += line.find(needle) != std::string::npos;
    return count;
}

int CountOccurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    // Searching again from at + 1 counts overlapping hits: "aaa" holds "aa" twice. An empty needle
    // matches at every index up to the end, giving text.size() + 1.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

ConvexPiece PieceOf(std::initializer_list<std::pair<float, float>> points) {
    // Zero-initialised, so count starts at 0 and edge_flags is clear; the caller must pass no more
    // points than a piece holds.
    ConvexPiece piece = {};
    for (const auto& p : points) {
        piece.points[piece.count][0] = p.first;
        piece.points[piece.count][1] = p.second;
        piece.count++;
    }
    return piece;
}
