// The tile builder: whole tiles, and the stages inside it.
#include <set>

#include "build_support.h"
#include "navigation/navmesh_build/build_internal.h"

namespace {

// Builds a tile on construction and frees it with NavBuild_FreeTile on destruction; ok holds
// NavBuild_Tile's result, which these tests expect to be 1 on success and 0 on failure.
struct BuiltTile {
    NavTile tile{};
    int ok = 0;
    BuiltTile(const TestGrid& grid, const uint8_t* carve = nullptr, int tx = 0, int ty = 0) {
        // A null carve means no carved cells; tx and ty come back as the tile's coordinates.
        ok = NavBuild_Tile(&grid.settings, grid.border, grid.cells.data(), carve, tx, ty, &tile);
    }
    ~BuiltTile() { NavBuild_FreeTile(&tile); }
};

}  // namespace

TEST(NavTile, NothingWalkableGivesNoPolygons) {
    // Both all-255 cells and all-blocked area 1 cells give a successful, empty tile that still
    // records its coordinates, negative ones included.
    for (uint8_t fill : {uint8_t(255), uint8_t(1)}) {
        TestGrid grid(16, 0.5f, 0.25f, fill);
        BuiltTile built(grid, nullptr, 3, -2);
        EXPECT_EQ(built.ok, 1);
        EXPECT_EQ(built.tile.poly_count, 0);
        EXPECT_EQ(built.tile.vert_count, 0);
        EXPECT_EQ(built.tile.tile_x, 3);
        EXPECT_EQ(built.tile.tile_y, -2);
    }
}

TEST(NavTile, FullyWalkableTileIsOneSquare) {
    // Fill 0 covers the border too, so erosion has no blocked cell to start from and the whole
    // core stays walkable.
    TestGrid grid(32, 0.5f, 0.25f, 0);
    BuiltTile built(grid);
    ASSERT_EQ(built.ok, 1);
    ASSERT_EQ(built.tile.poly_count, 1);
    const NavPoly& poly = built.tile.polys[0];
    ASSERT_EQ(poly.vert_count, 4);
    std::set<std::pair<int, int>> corners, expected{{0, 0}, {32, 0}, {32, 32}, {0, 32}};
    std::set<int> sides;
    for (int k = 0; k < 4; k++) {
        corners.insert({built.tile.verts[poly.verts[k] * 2], built.tile.verts[poly.verts[k] * 2 + 1]});
        // Masking off the low two bits leaves only the border flag, and the four sides must each
        // appear once.
        EXPECT_EQ(poly.neighbours[k] & 0xFFFC, NAV_BORDER_EDGE);
        sides.insert(poly.neighbours[k] & 3);
    }
    EXPECT_EQ(corners, expected);
    EXPECT_EQ(sides.size(), 4u);
    EXPECT_EQ(TileProblems(built.tile, 32), "");
}

TEST(NavTile, BlockedAndCarvedCellsErodeAcrossTheTileEdge) {
    // Radius 0.5 at voxel 0.25: two cells of clearance and half a cell more.
    TestGrid blocked(16, 0.5f, 0.25f, 0);
    blocked.At(-1, 8) = NAV_AREA_BLOCKED;  // in the border, left of the core
    TestGrid carved(16, 0.5f, 0.25f, 0);
    std::vector<uint8_t> carve(carved.cells.size(), 0);
    // The carve grid is indexed without the core offset: (border - 1, border + 8) is core cell
    // (-1, 8), the same cell that is blocked in the other grid.
    carve[size_t(carved.border - 1) + size_t(carved.side) * size_t(carved.border + 8)] = 1;
    for (int which = 0; which < 2; which++) {
        const TestGrid& grid = which ? carved : blocked;
        NavRegions regions;
        // Pass 0 erodes from a blocked cell; pass 1 erodes from a carved cell in an all-walkable
        // grid. Both must give the same cells.
        ASSERT_EQ(NavBuild_Regions(&grid.settings, grid.border, grid.cells.data(), which ? carve.data() : nullptr,
                                   &regions),
                  1);
        // Region areas cover only the 16 by 16 core, without the border.
        auto area = [&](int x, int y) { return regions.areas[size_t(x + 16 * y)]; };
        // Squared distances in cells from (-1, 8): (1, 8) is 4 and goes, (1, 9) is 5 and goes, (2,
        // 8) is 9 and stays, (0, 11) is 1 + 9 = 10 and stays. The cut therefore lies between 5 and
        // 9.
        EXPECT_EQ(area(0, 8), 255) << which;
        EXPECT_EQ(area(1, 8), 255) << which;
        EXPECT_EQ(area(1, 9), 255) << which << ": squared distance 5";
        EXPECT_EQ(area(2, 8), 0) << which << ": squared distance 9";
        EXPECT_EQ(area(0, 11), 0) << which;
    }
}

TEST(NavTile, RegionsOfDifferentAreasShareVerticesAndLink) {
    TestGrid grid(16, 0, 0.25f, 0);
    // Columns 8 onward become area 3, together with the border rows above and below and the border
    // columns to the right, so the two areas meet along x = 8.
    grid.Fill(8, -grid.border, 15 + grid.border, 15 + grid.border, 3);
    BuiltTile built(grid);
    ASSERT_EQ(built.ok, 1);
    EXPECT_EQ(TileProblems(built.tile, 16), "");
    // Each half is 8 by 16 cells, so twice its area is 2 * 8 * 16 = 256.
    EXPECT_EQ(PolyArea2(built.tile, 0), 2 * 8 * 16);
    EXPECT_EQ(PolyArea2(built.tile, 3), 2 * 8 * 16);
    int cross_links = 0;
    for (int p = 0; p < built.tile.poly_count; p++) {
        const NavPoly& poly = built.tile.polys[p];
        for (int k = 0; k < poly.vert_count; k++) {
            const uint16_t e = poly.neighbours[k];
            // A link counts when it names a polygon, not a border, and that polygon has the other
            // area.
            if (e && !(e & NAV_BORDER_EDGE) && built.tile.polys[e - 1].area != poly.area) cross_links++;
        }
    }
    EXPECT_GE(cross_links, 2) << "linked both ways along the boundary";
    std::set<std::pair<int, int>> points;
    // A set drops repeats, so an equal size means no two vertices share a point.
    for (int v = 0; v < built.tile.vert_count; v++) points.insert({built.tile.verts[v * 2], built.tile.verts[v * 2 + 1]});
    EXPECT_EQ(points.size(), size_t(built.tile.vert_count)) << "each lattice point is one vertex";
}

TEST(NavTile, BorderWidths) {
    KST_NavMeshBuildSettings s;
    KST_NavMeshBuildSettings_Default(&s);
    s.agent_radius = 0.5f;
    s.voxel_size = 0.25f;
    // The three results fit two plus the radius over the voxel size: 2 + 0.5 / 0.25 = 4, 2 + 0 =
    // 2, and 2 + 0.5 / 0.1 = 7.
    EXPECT_EQ(NavBuild_Border(&s), 4);
    s.agent_radius = 0;
    EXPECT_EQ(NavBuild_Border(&s), 2);
    s.agent_radius = 0.5f;
    s.voxel_size = 0;
    EXPECT_EQ(NavBuild_Border(&s), 7) << "voxel size 0 divides by 0.1";
    // Freeing a zeroed tile or a null pointer must go through, and the zeroed tile keeps its zero
    // counts.
    NavTile empty{};
    NavBuild_FreeTile(&empty);
    NavBuild_FreeTile(nullptr);
    EXPECT_EQ(empty.poly_count, 0);
}

TEST(NavStages, ErosionKeepsCellsAtTheAgentsReach) {
    TestGrid grid(16, 0.5f, 0.25f, 0);
    grid.At(4, 4) = NAV_AREA_BLOCKED;
    NavRegions regions;
    ASSERT_EQ(NavBuild_Regions(&grid.settings, grid.border, grid.cells.data(), nullptr, &regions), 1);
    struct Case {
        int dx, dy;
        bool kept;
    } cases[] = {{2, 0, false}, {2, 1, false}, {2, 2, true}, {3, 0, true}, {0, -2, false}, {-3, 0, true}};
    // Squared distances from the blocked cell (4, 4): (2, 0) at 4, (0, -2) at 4 and (2, 1) at 5
    // go. (2, 2) at 8, (3, 0) at 9 and (-3, 0) at 9 stay.
    for (const Case& c : cases)
        EXPECT_EQ(regions.areas[size_t(4 + c.dx + 16 * (4 + c.dy))] != 255, c.kept) << c.dx << "," << c.dy;
    // Radius 0 keeps every unblocked cell.
    TestGrid open(16, 0, 0.25f, 0);
    open.At(4, 4) = NAV_AREA_BLOCKED;
    // The same NavRegions is filled again, now from the radius 0 grid, where only the blocked cell
    // itself is lost.
    ASSERT_EQ(NavBuild_Regions(&open.settings, open.border, open.cells.data(), nullptr, &regions), 1);
    EXPECT_EQ(regions.areas[size_t(5 + 16 * 4)], 0);
    EXPECT_EQ(regions.areas[size_t(4 + 16 * 4)], 255);
}

TEST(NavStages, SmallEnclosedIslandsGoUnlessTheyTouchTheEdge) {
    struct Case {
        float voxel;
        int y;  // row of the three-cell island
        bool kept;
    } cases[] = {{1.0f, 5, true}, {0.5f, 5, false}, {0.5f, 0, true}, {1.0f, 0, true}};
    // The island is three cells. At voxel 1 it covers 3 square units, at least the 2 asked; at
    // voxel 0.5 the same cells cover 0.75 and go, unless they lie on row 0 against the tile edge.
    // Each single cell is under 2 even at voxel 1, so the island is measured as a whole.
    for (const Case& c : cases) {
        TestGrid grid(12, 0, c.voxel, 255);
        grid.settings.min_region_area = 2;
        grid.Fill(4, c.y, 6, c.y, 0);
        grid.At(5, c.y) = 3;  // two areas: one island, two regions
        NavRegions regions;
        ASSERT_EQ(NavBuild_Regions(&grid.settings, grid.border, grid.cells.data(), nullptr, &regions), 1);
        // Three regions: the area 3 cell sits between the two area 0 cells, which then do not
        // touch.
        EXPECT_EQ(regions.count, c.kept ? 3 : 0) << c.voxel << " row " << c.y;
    }
    // Cells touching only at a corner are separate regions.
    TestGrid diagonal(8, 0, 1.0f, 255);
    diagonal.At(2, 2) = 0;
    diagonal.At(3, 3) = 0;
    NavRegions regions;
    ASSERT_EQ(NavBuild_Regions(&diagonal.settings, diagonal.border, diagonal.cells.data(), nullptr, &regions), 1);
    EXPECT_EQ(regions.count, 2);
}

namespace {

// Regions, chains and simplification of a grid, ready for tracing.
struct Traced {
    // Declared before boundary, whose labels point into regions.labels.
    NavRegions regions;
    NavBoundary boundary;
    NavLoops loops;
    explicit Traced(const TestGrid& grid, bool simplify = true) {
        NavBuild_Regions(&grid.settings, grid.border, grid.cells.data(), nullptr, &regions);
        // The boundary works on the lattice of cell corners, (n + 1) by (n + 1), where n is the
        // tile size.
        boundary.n = grid.settings.tile_size;
        boundary.labels = regions.labels.data();
        NavBuild_Chains(&boundary, regions.count);
        // The tolerance is read here at construction, so a later settings change needs a new
        // Traced.
        if (simplify) NavBuild_Simplify(&boundary, regions.count, grid.settings.outline_tolerance);
    }
    void Trace(int32_t region) {
        // Four flags for each lattice point, cleared on every trace.
        std::vector<uint8_t> visited(size_t(boundary.n + 1) * (boundary.n + 1) * 4, 0);
        TraceRegion(&boundary, region, &loops, &visited);
    }
};

}  // namespace

TEST(NavStages, OutlinesHolesAndSelfTouchingRings) {
    // A 6x6 block with a 2x2 hole: the outer loop first, then the hole.
    TestGrid holed(12, 0, 1.0f, 255);
    holed.Fill(2, 2, 7, 7, 0);
    holed.Fill(4, 4, 5, 5, 255);
    Traced a(holed);
    ASSERT_EQ(a.regions.count, 1);
    a.Trace(0);
    ASSERT_EQ(a.loops.count, 2);
    // raw_area is twice the signed area: +72 for the 6 by 6 outer loop and -8 for the 2 by 2 hole,
    // which winds the other way.
    EXPECT_EQ(a.loops.raw_area[0], 2 * 36);
    EXPECT_EQ(a.loops.raw_area[1], -2 * 4);

    // A ring whose ends touch at one lattice point: one loop through it twice, no hole.
    TestGrid ring(12, 0, 1.0f, 255);
    ring.Fill(2, 2, 6, 2, 0);
    ring.Fill(6, 2, 6, 6, 0);
    ring.Fill(2, 6, 6, 6, 0);
    ring.Fill(2, 4, 2, 6, 0);
    ring.At(3, 3) = 0;  // touches (2, 4) only at the corner (3, 4)... and (2, 2)'s side
    Traced b(ring);
    ASSERT_EQ(b.regions.count, 1);
    b.Trace(0);
    EXPECT_EQ(b.loops.count, 1);
    EXPECT_GT(b.loops.raw_area[0], 0);

    // The whole tile: one loop of four chains ending at the tile's corners.
    TestGrid whole(8, 0, 1.0f, 0);
    Traced c(whole);
    c.Trace(0);
    ASSERT_EQ(c.loops.count, 1);
    // chain_end starts at 0 and counts chains cumulatively over the loops, so the first loop ends
    // after chain 4.
    EXPECT_EQ(c.loops.chain_end[1], 4);
    EXPECT_EQ(c.loops.points.size(), 4u);
}

TEST(NavStages, SimplificationKeepsEnoughOfEachChain) {
    // A single-cell island keeps three of its four corners.
    TestGrid cell(8, 0, 1.0f, 255);
    cell.At(3, 3) = 0;
    Traced a(cell);
    ASSERT_EQ(a.boundary.chains.size(), 1u);
    // Three corners still span a triangle, whereas two would fold the chain onto a line.
    EXPECT_EQ(a.boundary.chains[0].simple_count, 3 + 1);
    // A 2x2 island keeps its four corners.
    TestGrid square(8, 0, 1.0f, 255);
    square.Fill(3, 3, 4, 4, 0);
    Traced b(square);
    EXPECT_EQ(b.boundary.chains[0].simple_count, 4 + 1);
    // With tolerance 0 every bend stays.
    TestGrid stairs(16, 0, 1.0f, 255);
    // Column 2 + i is filled from row 2 to row 2 + i, a staircase of one-cell steps.
    for (int i = 0; i < 8; i++) stairs.Fill(2 + i, 2, 2 + i, 2 + i, 0);
    stairs.settings.outline_tolerance = 0;
    Traced c(stairs);
    int bends = 0;
    for (const NavChain& chain : c.boundary.chains) bends += chain.simple_count;
    // Traced c already ran with tolerance 0; only d sees 1.3.
    stairs.settings.outline_tolerance = 1.3f;
    Traced d(stairs);
    int simplified = 0;
    for (const NavChain& chain : d.boundary.chains) simplified += chain.simple_count;
    EXPECT_LT(simplified, bends);
}

TEST(NavStages, NarrowRegionsStayExactAndTilesStayWhole) {
    // A two-cell-wide diagonal band of area 3 across open ground: both sides
    // of the band would simplify onto one line.
    TestGrid grid(24, 0, 1.0f, 0);
    int band = 0;
    for (int i = 0; i < 22; i++) {
        // Two cells per row, (i, i) and (i + 1, i), make a diagonal band.
        grid.At(i, i) = 3;
        grid.At(i + 1, i) = 3;
        band += 2;
    }
    BuiltTile built(grid);
    ASSERT_EQ(built.ok, 1);
    EXPECT_EQ(TileProblems(built.tile, 24), "");
    EXPECT_GT(PolyArea2(built.tile, 3), 0) << "the band keeps its area";
    // The whole 24 by 24 tile is walkable, as area 0 or 3, so the doubled areas must add up to
    // exactly 2 * 576 = 1152.
    EXPECT_EQ(PolyArea2(built.tile), 2 * 24 * 24) << "no gaps and no overlaps";
    (void)band;
}

TEST(NavStages, ConvexMergingAndTJunctions) {
    // A convex outline of 12 points: polygons of at most 8 vertices.
    const int n = 16;
    NavLoops loops;
    const int pts[12][2] = {{4, 0}, {8, 0}, {11, 1}, {12, 4}, {12, 8}, {11, 11}, {8, 12}, {4, 12}, {1, 11}, {0, 8}, {0, 4}, {1, 1}};
    // Points are lattice indices x + (n + 1) * y, 17 per row for n = 16.
    for (const auto& p : pts) loops.points.push_back(p[0] + (n + 1) * p[1]);
    // One loop starting at point 0, with a positive raw_area like an outer outline, and no chains.
    loops.first = {0};
    loops.raw_area = {1};
    loops.chain_end = {0, 0};
    loops.count = 1;
    EarState* ear = Ear_Create();
    std::vector<int32_t> triangles;
    ASSERT_EQ(Ear_TriangulateRegion(ear, &loops, n, &triangles), 1);
    // A 12-point convex polygon triangulates into 12 - 2 = 10 triangles of three indices each.
    EXPECT_EQ(triangles.size(), 3u * 10);
    NavTileOutput out;
    out.n = n;
    // vertex_of maps each lattice point to its tile vertex, -1 while none exists.
    out.vertex_of.assign(size_t(n + 1) * (n + 1), -1);
    out.marks.assign(size_t(n + 1) * (n + 1), 0);
    ASSERT_EQ(NavBuild_AppendRegion(&out, &loops, triangles, 0), 1);
    // Twelve outline points cannot fit into one polygon of at most eight vertices.
    EXPECT_GE(out.polys.size(), 2u);
    for (const NavPoly& p : out.polys) EXPECT_LE(p.vert_count, 8);

    // A square with an outline point in the middle of its diagonal: both
    // halves keep the point and are linked.
    NavLoops square;
    const int sq[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}};
    for (const auto& p : sq) square.points.push_back(p[0] + (n + 1) * p[1]);
    square.first = {0};
    square.raw_area = {1};
    square.chain_end = {0, 0};
    square.count = 1;
    // Two triangles split along the diagonal (0, 0)-(4, 4), which passes through the outline point
    // (2, 2), so that point sits in the middle of each half's long edge.
    const std::vector<int32_t> halves = {square.points[0], square.points[1], square.points[2],
                                         square.points[0], square.points[2], square.points[3]};
    NavTileOutput split;
    split.n = n;
    split.vertex_of.assign(size_t(n + 1) * (n + 1), -1);
    split.marks.assign(size_t(n + 1) * (n + 1), 0);
    ASSERT_EQ(NavBuild_AppendRegion(&split, &square, halves, 0), 1);
    NavBuild_LinkNeighbours(&split);
    // The lattice index of (2, 2) is 2 + 17 * 2.
    const int32_t middle = split.vertex_of[size_t(2 + (n + 1) * 2)];
    ASSERT_GE(middle, 0);
    int holding = 0, links = 0;
    for (const NavPoly& p : split.polys) {
        for (int k = 0; k < p.vert_count; k++) {
            holding += p.verts[k] == middle;
            links += p.neighbours[k] != 0;
        }
    }
    EXPECT_GE(holding, 2);
    EXPECT_GE(links, 2);
    Ear_Destroy(ear);
}

TEST(NavStages, TooManyPolygonsFailTheTile) {
    // A checkerboard of two areas: every cell its own region and polygon.
    auto checkerboard = [](int n) {
        TestGrid grid(n, 0, 1.0f, 0);
        // Radius 0, so erosion removes no cells.
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) grid.At(x, y) = (x + y) % 2 ? 3 : 0;
        return grid;
    };
    // 181 * 181 = 32,761 polygons fits within the 32,767 polygon numbers a neighbour entry holds
    // beside its top border bit, while 182 * 182 = 33,124 does not.
    TestGrid fits = checkerboard(181);  // 32,761 cells
    BuiltTile ok(fits);
    EXPECT_EQ(ok.ok, 1);
    EXPECT_EQ(ok.tile.poly_count, 181 * 181);
    TestGrid over = checkerboard(182);  // 33,124 cells
    BuiltTile failed(over);
    EXPECT_EQ(failed.ok, 0);
    // A failed build leaves no polygon array and a zero count.
    EXPECT_EQ(failed.tile.polys, nullptr);
    EXPECT_EQ(failed.tile.poly_count, 0);
}
