// Run-time builds: tile ranges, clamps, updates that reuse unchanged tiles,
// and built data saved, loaded and placed.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "assets/asset_database.h"
#include "build_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"
#include "tests/common/failing_new.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Starts from the library defaults and overrides three fields. With the default arguments a tile
// is 16 voxels of 0.5, that is 8 units, which is what the tests' tile counts rely on.
KST_NavMeshBuildSettings Settings(int tile_size = 16, float voxel = 0.5f, float radius = 0.5f) {
    KST_NavMeshBuildSettings s;
    KST_NavMeshBuildSettings_Default(&s);
    s.tile_size = tile_size;
    s.voxel_size = voxel;
    s.agent_radius = radius;
    return s;
}

// A floor over `bounds` with box obstacles from a seeded generator.
std::vector<NavBuildSource> Scene(const float bounds[4], int obstacles, unsigned seed) {
    // The floor uses area 0 and every obstacle area 1. A fixed seed with mt19937 gives the same
    // boxes on each run, so builds of one scene can be compared. Boxes are centred on uniform
    // points with sides between 0.3 and 2.5, so they may reach past the bounds.
    std::vector<NavBuildSource> sources{BoxSource(bounds[0], bounds[1], bounds[2], bounds[3], 0)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(bounds[0], bounds[2]), y(bounds[1], bounds[3]), size(0.3f, 2.5f);
    for (int i = 0; i < obstacles; i++) {
        const float cx = x(random), cy = y(random), w = size(random), h = size(random);
        sources.push_back(BoxSource(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 1));
    }
    return sources;
}

class NavBuildDriver : public ::testing::Test {
protected:
    App app{};
    std::string folder;
    void SetUp() override {
        // The folder name holds the process id and the test name, so concurrent test processes and
        // tests get separate asset folders.
        folder = (fs::temp_directory_path() / ("kst_navbuild_" + std::to_string(getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        // Clears anything left by an earlier run before Assets/Nav, where the tests save .kstnav
        // files, is created.
        fs::remove_all(folder);
        fs::create_directories(folder + "/Assets/Nav");
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
    }
    void TearDown() override {
        NavMesh_Shutdown(&app);
        Job_Shutdown(&app);
        World_Clear(&app);
        Asset_Shutdown(&app);
        World_Shutdown(&app);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Looks up a data row in navigation world 0 by id; a freed or unknown id gives nullptr.
    NavMeshDataRow* Row(int32_t id) { return NavDataAt(NavWorld(&app, 0), id); }
};

// Flattens the triangulation into x, y pairs in index order, with vertices two floats apart. Two
// results compare equal only when the same triangles come in the same order. A failed
// triangulation gives an empty vector, which the caller sees as no mesh.
std::vector<float> Triangulated(App* app) {
    NavMeshTriangulation tri;
    std::vector<float> out;
    if (!NavMesh_CalculateTriangulation(app, &tri)) return out;
    for (int32_t i = 0; i < tri.index_count; i++) {
        out.push_back(tri.vertices[tri.indices[i] * 2]);
        out.push_back(tri.vertices[tri.indices[i] * 2 + 1]);
    }
    NavMesh_FreeTriangulation(&tri);
    return out;
}

}  // namespace

TEST_F(NavBuildDriver, TileRangesAndClamps) {
    const KST_NavMeshBuildSettings s = Settings();
    const NavBuildSource floor = BoxSource(-100, -100, 100, 100, 0);
    const float reversed[4] = {5, 5, -5, -5};
    // The min and max of these bounds are swapped; the build still succeeds with a single tile at
    // (0, 0), as the assertions below require.
    int32_t id = NavMeshData_Build(&app, &s, &floor, 1, reversed);
    ASSERT_NE(id, 0);
    ASSERT_EQ(Row(id)->tile_count, 1);
    EXPECT_EQ(Row(id)->tiles[0].tile_x, 0);
    EXPECT_EQ(Row(id)->tiles[0].tile_y, 0);
    EXPECT_EQ(NavMeshData_Found(&app, id), 1);

    // 256 x 256 tiles of 8 units: one too many.
    const float huge[4] = {0, 0, 256 * 8 - 1, 256 * 8 - 1};
    // Read before the failing build so the row that build would take can be checked afterwards.
    const int32_t rows_before = NavWorld(&app, 0)->row_count;
    EXPECT_EQ(NavMeshData_Build(&app, &s, &floor, 1, huge), 0);
    EXPECT_EQ(NavDataAt(NavWorld(&app, 0), rows_before - 1 + 1), nullptr) << "the new row is free again";
    // A NaN bound, an infinite bound and a 2e30-wide span are each refused with id 0.
    const float bad[3][4] = {{NAN, 0, 1, 1}, {0, 0, INFINITY, 1}, {-1e30f, 0, 1e30f, 1}};
    for (const auto& bounds : bad) EXPECT_EQ(NavMeshData_Build(&app, &s, &floor, 1, bounds), 0);

    // Every field here is out of range and gets clamped, not refused: voxel 0.001 becomes 0.005,
    // tile 2000 becomes 1024 voxels (5.12 units per tile), jump -1 becomes 0, generate_links 7
    // becomes 1 and a NaN radius becomes 0.
    KST_NavMeshBuildSettings wild = Settings(2000, 0.001f);
    wild.jump_distance = -1;
    wild.generate_links = 7;
    wild.agent_radius = NAN;
    const float small[4] = {0, 0, 1, 1};
    int32_t clamped = NavMeshData_Build(&app, &wild, &floor, 1, small);
    ASSERT_NE(clamped, 0);
    const KST_NavMeshBuildSettings* stored = NavMeshData_Settings(&app, clamped);
    EXPECT_FLOAT_EQ(stored->voxel_size, 0.005f);
    EXPECT_EQ(stored->tile_size, 1024);
    EXPECT_FLOAT_EQ(stored->jump_distance, 0);
    EXPECT_EQ(stored->generate_links, 1);
    EXPECT_FLOAT_EQ(stored->agent_radius, 0);
}

TEST_F(NavBuildDriver, UpdatesReuseUnchangedTiles) {
    const KST_NavMeshBuildSettings s = Settings();
    // With 8-unit tiles, 31.9 stays inside the fourth tile on each axis (24..32), whereas 32 could
    // touch a fifth.
    const float bounds[4] = {0, 0, 31.9f, 31.9f};  // 4 x 4 tiles of 8 units
    std::vector<NavBuildSource> sources = Scene(bounds, 20, 7);
    int32_t id = NavMeshData_Build(&app, &s, sources.data(), int32_t(sources.size()), bounds);
    ASSERT_NE(id, 0);
    ASSERT_EQ(Row(id)->tile_count, 16);
    const float at[2] = {1, 2};
    uint32_t placed = NavMesh_AddNavMeshData(&app, id, at, 0);
    ASSERT_NE(placed, 0u);
    const std::vector<float> before = Triangulated(&app);
    // Both versions are kept to show that an update with identical sources moves neither.
    const int32_t version = NavMeshData_Version(&app, id), nav_version = NavMesh_Version(&app);

    // The same sources: nothing changes, and the placed instance still reads
    // every tile (its records moved to a new array).
    EXPECT_EQ(NavMeshData_Update(&app, id, sources.data(), int32_t(sources.size()), bounds), 0);
    EXPECT_EQ(NavMeshData_Version(&app, id), version);
    EXPECT_EQ(NavMesh_Version(&app), nav_version);
    EXPECT_EQ(Triangulated(&app), before);

    // One obstacle moves inside tile (0, 0): only the tiles whose grids changed rebuild.
    std::vector<NavBuildSource> moved = sources;
    // The box covers 2..3 on both axes, inside tile (0, 0). Neighbouring tiles may still rebuild
    // because their grids can change too, hence up to 4.
    moved.push_back(BoxSource(2, 2, 3, 3, 1));
    // Tiles that are not rebuilt keep their polygon arrays, so comparing pointers counts them:
    // kept plus changed must be 16.
    std::vector<const NavPoly*> polys;
    for (int i = 0; i < 16; i++) polys.push_back(Row(id)->tiles[i].polys);
    const int32_t changed = NavMeshData_Update(&app, id, moved.data(), int32_t(moved.size()), bounds);
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 4) << "the box reaches no farther than the tiles beside (0, 0)";
    int kept = 0;
    for (int i = 0; i < 16; i++) kept += Row(id)->tiles[i].polys == polys[size_t(i)];
    EXPECT_EQ(kept, 16 - changed);
    EXPECT_GT(NavMeshData_Version(&app, id), version);
    EXPECT_NE(Triangulated(&app), before);

    // Bounds shrinking by a column drop its four tiles.
    const float narrower[4] = {0, 0, 23.9f, 31.9f};
    EXPECT_EQ(NavMeshData_Update(&app, id, moved.data(), int32_t(moved.size()), narrower), 4);
    EXPECT_EQ(Row(id)->tile_count, 12);

    // Another agent radius rebuilds everything.
    for (int i = 0; i < 12; i++) polys[size_t(i)] = Row(id)->tiles[i].polys;
    KST_NavMeshBuildSettings wider = s;
    wider.agent_radius = 1;
    // A different agent radius changes every tile, so none of the 12 snapshot arrays may survive.
    ASSERT_EQ(NavMeshData_Rebuild(&app, id, &wider, moved.data(), int32_t(moved.size()), narrower), 1);
    for (int i = 0; i < Row(id)->tile_count; i++) EXPECT_NE(Row(id)->tiles[i].polys, polys[size_t(i)]);
    // An unknown id makes Update return -1 and Rebuild return 0, even when Rebuild gets null
    // settings.
    EXPECT_EQ(NavMeshData_Update(&app, 77, moved.data(), 1, narrower), -1);
    EXPECT_EQ(NavMeshData_Rebuild(&app, 77, nullptr, moved.data(), 1, narrower), 0);
}

TEST_F(NavBuildDriver, ATileWhoseBuildCannotGrowIsMissingAndTheOthersStay) {
    KST_NavMeshBuildSettings s = Settings();
    s.generate_links = 0;
    const float bounds[4] = {0, 0, 23.9f, 15.9f};  // 3 x 2 tiles
    const std::vector<NavBuildSource> sources = Scene(bounds, 12, 3);
    // Counts the operator new calls of a whole build so the second, identical build can be made to
    // fail at the middle one.
    const int64_t before = Test_NewCount();
    const int32_t whole = NavMeshData_Build(&app, &s, sources.data(), int32_t(sources.size()), bounds);
    const int64_t made = Test_NewCount() - before;
    ASSERT_NE(whole, 0);
    ASSERT_EQ(Row(whole)->tile_count, 6);
    ASSERT_GT(made, 0);

    // Without job workers the tiles build one after another: an allocation
    // halfway through fails one of them.
    Test_FailNew(made / 2);
    const int32_t id = NavMeshData_Build(&app, &s, sources.data(), int32_t(sources.size()), bounds);
    Test_FailNew(-1);
    ASSERT_NE(id, 0) << "the build stands without the tile";
    ASSERT_EQ(Row(id)->tile_count, 5);
    // Each surviving tile is matched by grid coordinates to the whole build and must be
    // byte-identical, showing that the failed tile disturbed none of the others.
    for (int32_t i = 0; i < 5; i++) {
        const NavTile& tile = Row(id)->tiles[i];
        const NavTile* same = nullptr;
        for (int32_t j = 0; j < 6; j++)
            if (Row(whole)->tiles[j].tile_x == tile.tile_x && Row(whole)->tiles[j].tile_y == tile.tile_y)
                same = &Row(whole)->tiles[j];
        ASSERT_NE(same, nullptr);
        ASSERT_EQ(tile.poly_count, same->poly_count) << tile.tile_x << ", " << tile.tile_y;
        ASSERT_GT(tile.poly_count, 0);
        EXPECT_EQ(memcmp(tile.polys, same->polys, size_t(tile.poly_count) * sizeof(NavPoly)), 0);
    }

    // With memory back an update builds the missing tile alone.
    EXPECT_EQ(NavMeshData_Update(&app, id, sources.data(), int32_t(sources.size()), bounds), 1);
    EXPECT_EQ(Row(id)->tile_count, 6);
}

TEST_F(NavBuildDriver, AFileWithTilesInAnotherOrderGetsANewVersionOnUpdate) {
    const KST_NavMeshBuildSettings s = Settings();
    const float bounds[4] = {0, 0, 15.9f, 7.9f};  // two tiles side by side
    std::vector<NavBuildSource> sources = Scene(bounds, 4, 3);
    int32_t built = NavMeshData_Build(&app, &s, sources.data(), int32_t(sources.size()), bounds);
    ASSERT_EQ(Row(built)->tile_count, 2);
    // Swaps the tiles in memory before saving, so the file lists tile (1, 0) first; the load below
    // keeps that order.
    std::swap(Row(built)->tiles[0], Row(built)->tiles[1]);
    ASSERT_EQ(NavMeshData_SaveAs(&app, built, "Assets/Nav/reversed.kstnav"), 1);
    NavMeshData_Free(&app, built);

    int32_t id = NavMeshData_Load(&app, "Assets/Nav/reversed.kstnav");
    ASSERT_EQ(NavMeshData_Found(&app, id), 1);
    EXPECT_EQ(Row(id)->tiles[0].tile_x, 1);
    const float at[2] = {0, 0};
    ASSERT_NE(NavMesh_AddNavMeshData(&app, id, at, 0), 0u);
    const int32_t version = NavMeshData_Version(&app, id);
    // No tile is rebuilt, so the count is 0, yet the update puts tile (0, 0) first and therefore
    // bumps the data version. The placed instance must take the new order and record the version
    // it saw.
    EXPECT_EQ(NavMeshData_Update(&app, id, sources.data(), int32_t(sources.size()), bounds), 0);
    EXPECT_NE(NavMeshData_Version(&app, id), version) << "the tiles changed places";
    EXPECT_EQ(Row(id)->tiles[0].tile_x, 0);
    NavInstance* instance = NavInstanceAt(NavWorld(&app, 0), 1);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->tiles[0].current->tile_x, 0) << "the instance follows the new order";
    EXPECT_EQ(instance->data_version_seen, NavMeshData_Version(&app, id));
}

TEST_F(NavBuildDriver, BuiltDataSavedAndLoadedPlacesTheSameWithAnyWorkerCount) {
    const float bounds[4] = {0, 0, 31.9f, 31.9f};
    const std::vector<NavBuildSource> sources = Scene(bounds, 200, 11);
    const KST_NavMeshBuildSettings s = Settings();
    std::vector<float> reference;
    // Builds under job settings -1 and then 0; the first run's triangulation becomes the reference
    // the second must match exactly.
    for (int workers : {-1, 0}) {
        KST_JobSettings jobs{workers, 0, 0};
        ASSERT_EQ(Job_Init(&app, &jobs), 1);
        int32_t id = NavMeshData_Build(&app, &s, sources.data(), int32_t(sources.size()), bounds);
        ASSERT_NE(id, 0);
        for (int t = 0; t < Row(id)->tile_count; t++)
            EXPECT_EQ(TileProblems(Row(id)->tiles[t], 16), "") << "tile " << t;
        const float at[2] = {3, -1};
        // The same position and last argument are used again after loading, so the triangulations
        // must match.
        ASSERT_NE(NavMesh_AddNavMeshData(&app, id, at, 30), 0u);
        const std::vector<float> in_memory = Triangulated(&app);
        ASSERT_FALSE(in_memory.empty());
        if (reference.empty()) reference = in_memory;
        EXPECT_EQ(in_memory, reference) << workers << " workers";
        ASSERT_EQ(NavMeshData_SaveAs(&app, id, "Assets/Nav/built.kstnav"), 1);
        // Navigation and jobs are shut down at the end of each pass, so the next pass's Job_Init
        // starts from a clean context.
        NavMesh_Shutdown(&app);
        Job_Shutdown(&app);

        // A separate App with only the asset system on the same folder: loading the saved file and
        // placing it must reproduce the in-memory triangulation exactly.
        App fresh{};
        ASSERT_EQ(Asset_Init(&fresh, folder.c_str(), nullptr), 1);
        int32_t loaded = NavMeshData_Load(&fresh, "Assets/Nav/built.kstnav");
        ASSERT_EQ(NavMeshData_Found(&fresh, loaded), 1);
        ASSERT_NE(NavMesh_AddNavMeshData(&fresh, loaded, at, 30), 0u);
        EXPECT_EQ(Triangulated(&fresh), in_memory);
        NavMesh_Shutdown(&fresh);
        Asset_Shutdown(&fresh);
    }
}
