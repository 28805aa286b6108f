/*
 * Builds a fresh test environment for each test. It copies the physics2d test data into a scratch
 * folder under the temp directory, starts a world and an asset database over that copy, and routes
 * log lines into a mutex-guarded global until TakeLog drains them. SetUp must run before any
 * helper; TearDown clears the world, shuts the subsystems down and deletes the folder. The helpers
 * create positioned entities, grid-and-tilemap pairs, tiles and bodies, and reach a tilemap
 * collider's physics geometry through its component id.
 */
#include "geometry_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/driver/stages.h"
#include "physics2d/physics2d.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tiles/tile.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace fs = std::filesystem;

// Guards g_log so the handler and TakeLog cannot race if a line is logged off the test thread.
static std::mutex g_log_mutex;
static std::vector<std::string> g_log;

// Ignores the level and user data and keeps a copy of each message; returning 0 is all the handler
// reports.
static int CaptureLog(void*, int, const char* message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back(message);
    return 0;
}

void GeometryTest::SetUp() {
    // Drops lines left over from an earlier test before the handler is installed.
    TakeLog();
    KST_SetLogHandler(CaptureLog, nullptr);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The pid, suite and test names make the folder unique per process and test, so runs side by
    // side never share a copy.
    folder = (fs::temp_directory_path() /
              ("kst_physics2d_tilemap_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name()))
                 .string();
    // Removes a copy left by an earlier run before copying afresh.
    fs::remove_all(folder);
    fs::copy(std::string(KST_TEST_SOURCE_DIR) + "/tests/data/physics2d", folder, fs::copy_options::recursive);
    ASSERT_EQ(World_Init(&app), 1);
    // The asset database is rooted at the scratch copy, so tests never touch the source data.
    ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
}

void GeometryTest::TearDown() {
    // Entities are cleared first, while the physics and asset systems are still running.
    World_Clear(&app);
    Physics2D_Shutdown(&app);
    Asset_Shutdown(&app);
    World_Shutdown(&app);
    Tilemap_Shutdown(&app);
    Lines_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    // The handler is removed before cleanup, so no later line reaches g_log.
    KST_SetLogHandler(nullptr, nullptr);
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::vector<std::string> GeometryTest::TakeLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<std::string> taken;
    // The swap returns everything collected and leaves g_log empty, under the same lock the
    // handler takes.
    taken.swap(g_log);
    return taken;
}

Entity GeometryTest::MakeEntity(float x, float y, Entity parent) {
    const Entity e = Entity_Create(&app);
    // The position is set only when the Transform was added.
    if (Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM))) {
        t->position[0] = x;
        t->position[1] = y;
    }
    // A parent of 0 means none.
    if (parent) Transform_SetParent(&app, e, parent);
    return e;
}

Entity GeometryTest::MakeTilemap(int32_t layout, float cell) {
    const Entity grid_entity = MakeEntity();
    Grid* grid = static_cast<Grid*>(Component_Add(&app, grid_entity, KST_TYPE_GRID));
    // Both cell dimensions take the same size.
    grid->cell_size[0] = grid->cell_size[1] = cell;
    grid->cell_layout = layout;
    // The tilemap child sits at the grid's origin. Tests destroy both it and its parent, reached
    // through Transform_GetParent.
    const Entity e = MakeEntity(0.0f, 0.0f, grid_entity);
    Component_Add(&app, e, KST_TYPE_TILEMAP);
    Component_Add(&app, e, KST_TYPE_TILEMAP_COLLIDER2D);
    return e;
}

Tilemap* GeometryTest::TilemapOf(Entity e) { return static_cast<Tilemap*>(Component_Get(&app, e, KST_TYPE_TILEMAP)); }

int32_t GeometryTest::LoadTile(const char* reference) {
    const int32_t tile = Tile_Load(&app, reference);
    // EXPECT rather than ASSERT, so a failed load is reported and the non-positive id is still
    // returned.
    EXPECT_GT(tile, 0) << reference;
    return tile;
}

void GeometryTest::SetTile(Entity e, int32_t x, int32_t y, int32_t tile) {
    // The third coordinate is 0, the only layer these tests use.
    const int32_t cell[3] = {x, y, 0};
    Tilemap_SetTile(&app, TilemapOf(e), cell, tile);
}

TilemapGeometry2D* GeometryTest::GeometryOf(Entity e) {
    const void* collider = Component_Get(&app, e, KST_TYPE_TILEMAP_COLLIDER2D);
    // The geometry record is found by the collider's component id, not by the entity. Tests check
    // the result for null themselves.
    return TilemapGeometry_Find(Phys(&app), int32_t(Component_IdOf(&app, KST_TYPE_TILEMAP_COLLIDER2D, collider)));
}

void GeometryTest::Sync() { TilemapCollidersSync(Phys(&app), &app); }

Rigidbody2D* GeometryTest::AddBody(Entity e, int32_t type) {
    Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
    r->body_type = type;
    // Gravity scale is set to 1 on every body these tests add.
    r->gravity_scale = 1.0f;
    return r;
}

int CountLines(const std::vector<std::string>& log, const std::string& needle) {
    int count = 0;
    // Counts lines that contain the needle, not the number of occurrences within a line.
    for (const std::string& line : log) count += line.find(needle) != std::string::npos;
    return count;
}

// The shoelace area in double precision is positive for counter-clockwise pieces, e.g.
// (0,0),(1,0),(1,1),(0,1) gives 1. Tests require this winding of every piece.
double SignedArea(const ConvexPiece& p) {
    double a = 0.0;
    for (int32_t i = 0; i < p.count; i++) {
        const float* u = p.points[i];
        const float* v = p.points[(i + 1) % p.count];
        a += double(u[0]) * v[1] - double(v[0]) * u[1];
    }
    return a / 2.0;
}
