// Placed instances: slots and salts, prepared tiles, links, references and
// the triangulations.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "nav_fixture.h"
#include "tests/common/failing_malloc.h"

class NavInstances : public NavTest {
protected:
    const float origin[2] = {0, 0};
    uint32_t Place(int32_t data, float x = 0, float y = 0, float degrees = 0) {
        const float at[2] = {x, y};
        return NavMesh_AddNavMeshData(&app, data, at, degrees);
    }
};

// Handles keep the slot in the low 16 bits and the salt above them, so slot 1 with salt 1 is 1 + 1
// * 65536 = 65537, and a returned 0 means nothing was placed.
TEST_F(NavInstances, SlotsAreReusedWithANewSalt) {
    // Data ids 0 and 42 were never created, so both placements are refused.
    EXPECT_EQ(Place(0), 0u);
    EXPECT_EQ(Place(42), 0u);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0) << "an invalid data id takes no slot";

    int32_t data = QuadData();
    uint32_t first = Place(data);
    ASSERT_EQ(first, 1u + 1u * 65536u);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 1);
    NavMesh_RemoveNavMeshData(&app, first);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
    // Placing again after the removal reuses slot 1 but raises its salt to 2, giving 1 + 2 *
    // 65536; the old handle's salt no longer matches, so the lookup below finds nothing.
    uint32_t second = Place(data);
    EXPECT_EQ(second, 1u + 2u * 65536u);
    EXPECT_EQ(NavInstanceOf(World(), first), nullptr);
    NavMesh_RemoveNavMeshData(&app, first);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 1) << "a stale handle removes nothing";
    EXPECT_NE(NavInstanceOf(World(), second), nullptr);

    Place(data);
    NavMesh_RemoveAllNavMeshData(&app);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);

    uint32_t freed = Place(data);
    NavMeshData_Free(&app, data);
    EXPECT_EQ(NavInstanceOf(World(), freed), nullptr) << "freeing data removes its instances";
    // Once the data is freed, its id is refused like any unknown id.
    EXPECT_EQ(Place(data), 0u);
}

TEST_F(NavInstances, ReferencesGoStaleWhenTheirTileIsSetUpAgain) {
    int32_t data = QuadData();
    uint32_t handle = Place(data);
    NavMeshWorld* world = World();
    NavInstance* instance = NavInstanceOf(world, handle);
    ASSERT_NE(instance, nullptr);
    // The low 16 bits of the handle are the slot that the reference and tile calls take.
    const uint16_t slot = uint16_t(handle & 0xFFFF);
    // A reference to tile 0, polygon 0 of this instance, stamped with that tile's current salt;
    // NavRefValid compares this salt with the tile's salt.
    NavPolyRef ref = NavMakeRef(slot, instance->tiles[0].salt, 0, 0);
    EXPECT_EQ(NavRefValid(world, ref), 1);
    EXPECT_EQ(NavRefValid(world, ref + 1), 0) << "polygon index past the tile";
    EXPECT_EQ(NavRefValid(world, 0), 0);
    const NavPoly* poly = nullptr;
    ASSERT_NE(NavRefTile(world, ref, &poly, nullptr), nullptr);
    // Area 5 is the area QuadData gives its only quadrilateral.
    EXPECT_EQ(poly->area, 5);

    const int32_t version = NavMesh_Version(&app);
    ASSERT_EQ(NavInstanceTileReset(world, slot, 0), 1);
    EXPECT_EQ(NavRefValid(world, ref), 0) << "a reset gives the tile a new salt";
    EXPECT_GT(NavMesh_Version(&app), version);

    // The reference is rebuilt with the salt from the reset, and applying a tile raises the salt
    // once more.
    ref = NavMakeRef(slot, instance->tiles[0].salt, 0, 0);
    NavTile same = MakeTile(0, 0, 4, {0, 0, 4, 0, 4, 4, 0, 4}, {{{0, 1, 2, 3}, {}, 5}});
    ASSERT_EQ(NavInstanceApplyTile(world, slot, 0, &same), 1);
    EXPECT_EQ(same.polys, nullptr) << "the tile was taken over";
    EXPECT_EQ(NavRefValid(world, ref), 0) << "even when the new tile has the same polygons";

    // A refused apply still takes the tile it was given.
    NavTile refused = MakeTile(0, 0, 4, {0, 0, 4, 0, 4, 4}, {{{0, 1, 2}, {}, 0}});
    // The instance has only tile 0, so tile index 3 is refused.
    EXPECT_EQ(NavInstanceApplyTile(world, slot, 3, &refused), 0);
    EXPECT_EQ(refused.polys, nullptr);
    // Slot 9 holds no instance, and a null tile is refused with it.
    EXPECT_EQ(NavInstanceApplyTile(world, 9, 0, nullptr), 0);
}

TEST_F(NavInstances, PolygonGridAndTileHashSizes) {
    auto tiles = [](int count, int tile_size) {
        std::vector<NavTile> list;
        for (int i = 0; i < count; i++)
            list.push_back(MakeTile(i, 0, tile_size, {0, 0, 10, 0, 10, 10}, {{{0, 1, 2}, {}, 0}}));
        return list;
    };
    struct Case {
        int tile_count, tile_size, grid, hash;
    } cases[] = {{1, 63, 4, 4}, {2, 64, 16, 4}, {3, 8, 4, 8}, {4, 8, 4, 8}, {5, 8, 4, 16}};
    for (const Case& c : cases) {
        int32_t data = BuiltData(c.tile_size, tiles(c.tile_count, c.tile_size));
        NavInstance* instance = NavInstanceOf(World(), Place(data));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->tiles[0].grid_size, c.grid) << c.tile_size;
        EXPECT_EQ(instance->hash_size, c.hash) << c.tile_count;
        // Tiles are laid out along x, so tile (i, 0) is at index i, and the coordinate one past
        // the last tile returns -1.
        for (int i = 0; i < c.tile_count; i++) EXPECT_EQ(NavInstanceTileAt(instance, i, 0), i);
        EXPECT_EQ(NavInstanceTileAt(instance, c.tile_count, 0), -1);
    }
}

TEST_F(NavInstances, PolygonsLandInTheCellsTheyCover) {
    // Tile size 64 at voxel 0.5: 16 cells of 2 units; the triangle spans 0..5 units.
    int32_t data = BuiltData(64, {MakeTile(0, 0, 64, {0, 0, 10, 0, 10, 10}, {{{0, 1, 2}, {}, 0}})});
    NavInstance* instance = NavInstanceOf(World(), Place(data));
    const NavInstanceTile& tile = instance->tiles[0];
    EXPECT_FLOAT_EQ(tile.grid_cell_size, 2.0f);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int cell = x + y * 16;
            // grid_starts holds one offset per cell plus an end offset into grid_polys, so the
            // difference between neighbours is the cell's polygon count. Cells are filled from the
            // polygon's bounds: cell (0,2) spans x 0..2 and y 4..6 and still holds the triangle,
            // although the triangle's points at y ≥ 4 all have x ≥ 4.
            EXPECT_EQ(tile.grid_starts[cell + 1] - tile.grid_starts[cell], x <= 2 && y <= 2 ? 1 : 0) << x << "," << y;
        }
    // The tile spans 64 cells × 0.5 = 32 units, but the polygon only reaches 10 cells × 0.5 = 5
    // units.
    EXPECT_FLOAT_EQ(tile.bounds[2], 32.0f);
    EXPECT_FLOAT_EQ(tile.poly_bounds[2], 5.0f);
}

TEST_F(NavInstances, BorderEdgesLinkWhereTheyOverlap) {
    int32_t data = TwoTileData();
    NavInstance* instance = NavInstanceOf(World(), Place(data));
    ASSERT_NE(instance, nullptr);
    const NavInstanceTile& left = instance->tiles[0];
    // The left tile's edge 1 runs from (16,0) to (16,10) in cells, and the right tile's edge from
    // (0,16) down to (0,4) lies on the same line. Their overlap at y 4..10 is t = 4/10 = 0.4 to
    // 1.0 along the left edge.
    ASSERT_EQ(left.link_count, 1);
    EXPECT_EQ(left.links[0].neighbour_tile, 1);
    EXPECT_EQ(left.links[0].edge, 1);
    EXPECT_FLOAT_EQ(left.links[0].tmin, 0.4f);
    EXPECT_FLOAT_EQ(left.links[0].tmax, 1.0f);
    // link_starts holds offsets into links per polygon, so polygon 0 owns links [0, 1).
    EXPECT_EQ(left.link_starts[0], 0);
    EXPECT_EQ(left.link_starts[1], 1);
    const NavInstanceTile& right = instance->tiles[1];
    ASSERT_EQ(right.link_count, 1);
    // Measured from (0,16), the overlap starts at (16 - 10) / 12 = 0.5 and ends at the far vertex,
    // t = 1.
    EXPECT_FLOAT_EQ(right.links[0].tmin, 0.5f);
    EXPECT_FLOAT_EQ(right.links[0].tmax, 1.0f);

    // Without its right neighbour the left tile keeps its border edge unlinked.
    NavMeshDataRow* row = NavDataAt(World(), data);
    NavTile lone = row->tiles[0];
    // The same left tile as data of its own, with no tile (1, 0) for its border edge to meet.
    int32_t alone = BuiltData(16, {MakeTile(0, 0, 16, {0, 0, 16, 0, 16, 10, 0, 10}, {{{0, 1, 2, 3}, {0, 0x8001, 0, 0}, 0}})});
    (void)lone;
    NavInstance* single = NavInstanceOf(World(), Place(alone));
    EXPECT_EQ(single->tiles[0].link_count, 0);
}

// Setting a placed instance up again runs out of memory at each of its
// allocations in turn: the instance keeps only tiles that were set up whole,
// queries over both tiles read nothing else, and the next refresh with memory
// sets up both again.
TEST_F(NavInstances, ARefreshOutOfMemoryKeepsOnlyWholeTiles) {
    const int32_t data = TwoTileData();  // x 0..8 and 8..16, meeting at y 2..5
    const uint32_t handle = Place(data);
    NavMeshDataRow* row = NavDataAt(World(), data);
    auto refresh = [&] {
        // Raising the row's version is what makes NavRefreshInstances set the instance up again
        // and allocate.
        row->version++;
        NavRefreshInstances(World());
    };
    // 1 when both tiles are found and a path leads across.
    auto cross = [&] {
        NavQueryHit hit;
        // {4,3} lies in the left tile (x 0..8, y 0..5) and {12,5} lies in the right tile (x 8..16,
        // y 2..8).
        const int left = NavMesh_SamplePosition(&app, {4, 3}, &hit, 0.01f, nullptr);
        const int right = NavMesh_SamplePosition(&app, {12, 5}, &hit, 0.01f, nullptr);
        NavMeshPath path{};
        NavMesh_CalculatePath(&app, {4, 3}, {12, 4}, nullptr, &path);
        return left && right && path.status == NAV_PATH_COMPLETE;
    };
    // Counts the allocations of one full refresh; the loop then fails each of them in turn.
    const int64_t before = Test_MallocCount();
    refresh();
    const int64_t steps = Test_MallocCount() - before;
    ASSERT_GT(steps, 0);
    ASSERT_TRUE(cross());

    for (int64_t nth = 0; nth < steps; nth++) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << nth << " of " << steps);
        // Arms a failure at allocation nth for exactly one refresh; -1 disarms it before any
        // checks run.
        Test_FailMalloc(nth);
        refresh();
        Test_FailMalloc(-1);
        const NavInstance* instance = NavInstanceOf(World(), handle);
        ASSERT_NE(instance, nullptr);
        for (int32_t t = 0; t < instance->tile_count; t++) {
            const NavInstanceTile& tile = instance->tiles[t];
            // Any tile the instance still holds must have all four arrays filled in.
            EXPECT_TRUE(tile.vert_pos && tile.poly_bounds && tile.grid_starts && tile.grid_polys) << "tile " << t;
        }
        // The result is ignored: a query may miss a dropped tile, but it must read only the kept
        // ones.
        cross();
        refresh();
        EXPECT_EQ(instance->tile_count, 2);
        EXPECT_TRUE(cross()) << "after the next refresh";
    }
}

TEST_F(NavInstances, InstanceTransforms) {
    int32_t data = QuadData();
    NavInstance* instance = NavInstanceOf(World(), Place(data, 10, 0, 90));
    // A 90-degree turn takes local (1,0) to (0,1), and the placement at (10,0) moves it to (10,1);
    // NavToLocal undoes both steps.
    NavPoint2 w = NavToWorld(instance, {1, 0});
    EXPECT_NEAR(w.x, 10, 1e-5);
    EXPECT_NEAR(w.y, 1, 1e-5);
    NavPoint2 d = NavToLocal(instance, {10, 1});
    EXPECT_NEAR(d.x, 1, 1e-5);
    EXPECT_NEAR(d.y, 0, 1e-5);
    // The quad covers data space 0..2; turned by 90 degrees it lies at x 8..10.
    EXPECT_NEAR(instance->bounds[0], 8, 1e-5);
    EXPECT_NEAR(instance->bounds[2], 10, 1e-5);
    int32_t range[4];
    // The box x 9..9.5, y 0.5..1 lies inside the placed quad, so the range it touches covers only
    // tile 0.
    const float box[4] = {9, 0.5f, 9.5f, 1};
    ASSERT_EQ(NavInstanceTileRange(World(), instance, box, 0, range), 1);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[2], 0);
    EXPECT_EQ(range[1], 0);
}

TEST_F(NavInstances, ReReadDataIsSetUpAgainBeforeAnyQuery) {
    int32_t built = TwoTileData();
    ASSERT_EQ(NavMeshData_SaveAs(&app, built, "Assets/Nav/placed.kstnav"), 1);
    NavMeshData_Free(&app, built);
    int32_t data = NavMeshData_Load(&app, "Assets/Nav/placed.kstnav");
    uint32_t handle = Place(data, 3, 4);
    const int32_t version = NavMesh_Version(&app);
    const int32_t topology = World()->topology;

    // Replace the file with one quadrilateral and refresh: the row's tiles are
    // released and read again. Under AddressSanitizer any read of the old
    // tiles through the instance fails here.
    int32_t quad = QuadData();
    ASSERT_EQ(NavMeshData_SaveAs(&app, quad, "Assets/Nav/quad.kstnav"), 1);
    std::filesystem::copy_file(Full("Assets/Nav/quad.kstnav"), Full("Assets/Nav/placed.kstnav"),
                               std::filesystem::copy_options::overwrite_existing);
    // The copy's write time is moved 5 seconds forward so that it differs from the time the file
    // had when it was loaded.
    std::filesystem::last_write_time(Full("Assets/Nav/placed.kstnav"),
                                     std::filesystem::last_write_time(Full("Assets/Nav/placed.kstnav")) +
                                         std::chrono::seconds(5));
    NavMesh_RefreshAssets(&app);
    NavMeshTriangulation tri;
    // No NavRefreshInstances call comes between the asset refresh and this query, yet the
    // triangulation already shows the quad's 4 vertices and 6 indices.
    ASSERT_EQ(NavMesh_CalculateTriangulation(&app, &tri), 1);
    EXPECT_EQ(tri.vertex_count, 4);
    EXPECT_EQ(tri.index_count, 6);
    NavMesh_FreeTriangulation(&tri);
    EXPECT_GT(NavMesh_Version(&app), version);
    EXPECT_GT(World()->topology, topology);
    NavInstance* instance = NavInstanceOf(World(), handle);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->tile_count, 1);
    // The instance records the data version it was set up from; this is why the refresh below
    // finds nothing left to do.
    EXPECT_EQ(instance->data_version_seen, NavMeshData_Version(&app, data));
    const int32_t settled = NavMesh_Version(&app);
    NavRefreshInstances(World());
    EXPECT_EQ(NavMesh_Version(&app), settled) << "nothing left for the frame's refresh";
}

TEST_F(NavInstances, Triangulations) {
    NavMeshTriangulation tri;
    // An empty world still succeeds, with no indices.
    EXPECT_EQ(NavMesh_CalculateTriangulation(&app, &tri), 1);
    EXPECT_EQ(tri.index_count, 0);
    EXPECT_EQ(NavMeshData_Triangulation(&app, 1, &tri), 0) << "no world yet";

    int32_t data = QuadData();
    ASSERT_EQ(NavMeshData_Triangulation(&app, data, &tri), 1);
    ASSERT_EQ(tri.vertex_count, 4);
    ASSERT_EQ(tri.index_count, 6);
    // The quad is split as a fan from vertex 0.
    const int32_t expected[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(memcmp(tri.indices, expected, sizeof expected), 0);
    EXPECT_EQ(tri.areas[0], 5);
    EXPECT_EQ(tri.areas[1], 5);
    EXPECT_FLOAT_EQ(tri.vertices[4], 2.0f) << "vertex 2 at (4, 4) cells of 0.5";
    NavMesh_FreeTriangulation(&tri);
    EXPECT_EQ(tri.vertices, nullptr);

    // Two instances: the data twice, each moved; then one tile replaced.
    uint32_t first = Place(data);
    Place(data, 100, 0);
    ASSERT_EQ(NavMesh_CalculateTriangulation(&app, &tri), 1);
    EXPECT_EQ(tri.vertex_count, 8);
    EXPECT_EQ(tri.index_count, 12);
    // With two floats per vertex, index 8 is x of vertex 4, the second instance's first vertex: 0
    // + 100.
    EXPECT_FLOAT_EQ(tri.vertices[8], 100.0f);
    NavMesh_FreeTriangulation(&tri);

    NavTile carved = MakeTile(0, 0, 4, {0, 0, 4, 0, 4, 4}, {{{0, 1, 2}, {}, 3}});
    // The first instance's tile 0 becomes one triangle of area 3: 3 + 4 = 7 vertices and 3 + 6 = 9
    // indices, and that triangle comes first.
    ASSERT_EQ(NavInstanceApplyTile(World(), int32_t(first & 0xFFFF), 0, &carved), 1);
    ASSERT_EQ(NavMesh_CalculateTriangulation(&app, &tri), 1);
    EXPECT_EQ(tri.vertex_count, 7);
    EXPECT_EQ(tri.index_count, 9);
    EXPECT_EQ(tri.areas[0], 3);
    NavMesh_FreeTriangulation(&tri);
    ASSERT_EQ(NavMeshData_Triangulation(&app, data, &tri), 1);
    EXPECT_EQ(tri.index_count, 6) << "the data keeps its own polygons";
    NavMesh_FreeTriangulation(&tri);
}
