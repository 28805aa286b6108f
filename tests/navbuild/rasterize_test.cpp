// Rasterizing build sources: which cells a shape covers and how shapes combine.
#include <cmath>

#include "build_support.h"

namespace {

// A 16-cell tile at voxel 1 without border, so grid cell (x, y) is global cell (x, y).
struct Raster {
    // A 16 by 16 grid read row-major, with cell (x, y) at x + 16 * y.
    std::vector<uint8_t> grid = std::vector<uint8_t>(16 * 16, NAV_CELL_EMPTY);
    void Run(const std::vector<NavBuildSource>& sources) {
        // After the sources come voxel size 1, tile size 16, border 0 and tile (0, 0).
        NavBuild_Rasterize(sources.data(), int32_t(sources.size()), 1.0f, 16, 0, 0, 0, grid.data());
    }
    uint8_t At(int x, int y) const { return grid[size_t(x + 16 * y)]; }
};

// Going by the overlap cases, a volume only relabels cells that a surface already covers, and it
// loses to blocked cells. With override_obstacles set, it also fills empty and blocked cells.
NavBuildSource Volume(float x0, float y0, float x1, float y1, int area, bool override_obstacles = false) {
    NavBuildSource s = BoxSource(x0, y0, x1, y1, area);
    s.volume = 1;
    s.override_obstacles = override_obstacles;
    return s;
}

}  // namespace

TEST(NavRasterize, CellEdgesUnderThePlainAndConservativeTests) {
    Raster walkable;
    // Box 2..5 takes cells 2 to 4: cell 4's centre 4.5 lies inside, but cell 5's centre 5.5 does
    // not.
    walkable.Run({BoxSource(2, 2, 5, 5, 0)});
    EXPECT_EQ(walkable.At(2, 2), 0);
    EXPECT_EQ(walkable.At(4, 4), 0);
    EXPECT_EQ(walkable.At(5, 3), 255) << "the edge on a cell line stops before the next cell";
    EXPECT_EQ(walkable.At(1, 3), 255);

    Raster blocked;
    blocked.Run({BoxSource(2, 2, 5, 5, 1)});
    EXPECT_EQ(blocked.At(2, 2), 1);
    EXPECT_EQ(blocked.At(5, 3), 255) << "the test square stops short of the cell's side";
    EXPECT_EQ(blocked.At(1, 3), 255);

    Raster reaching;
    // Reaching 0.01 into cell 5 is enough for area 1, but not for walkable area 0, whose cell
    // centre 5.5 is still outside.
    reaching.Run({BoxSource(2, 2, 5.01f, 5, 1)});
    EXPECT_EQ(reaching.At(5, 3), 1) << "a blocked box reaching into a cell claims it";
    Raster plain;
    plain.Run({BoxSource(2, 2, 5.01f, 5, 0)});
    EXPECT_EQ(plain.At(5, 3), 255) << "a walkable box needs the centre";
}

// Every case is read at cell (2, 2), inside all the 0..4 boxes. The higher area id wins in either
// order, and blocked area 1 beats everything except an overriding volume. Area 32 or -1, zero or
// nine points, a NaN coordinate or an infinite radius draw nothing, while huge finite coordinates
// still cover the tile.
TEST(NavRasterize, OverlappingGeometryAndVolumes) {
    struct Case {
        const char* what;
        std::vector<NavBuildSource> sources;
        uint8_t expected;
    } cases[] = {
        {"areas 3 and 5", {BoxSource(0, 0, 4, 4, 3), BoxSource(0, 0, 4, 4, 5)}, 5},
        {"areas 5 and 3", {BoxSource(0, 0, 4, 4, 5), BoxSource(0, 0, 4, 4, 3)}, 5},
        {"5 over blocked", {BoxSource(0, 0, 4, 4, 1), BoxSource(0, 0, 4, 4, 5)}, 1},
        {"blocked over 5", {BoxSource(0, 0, 4, 4, 5), BoxSource(0, 0, 4, 4, 1)}, 1},
        {"volume 4 over surface", {Volume(0, 0, 4, 4, 4), BoxSource(0, 0, 4, 4, 0)}, 4},
        {"volume 4 over nothing", {Volume(0, 0, 4, 4, 4)}, 255},
        {"volume 4 over blocked", {BoxSource(0, 0, 4, 4, 1), Volume(0, 0, 4, 4, 4)}, 1},
        {"overriding volume over nothing", {Volume(0, 0, 4, 4, 4, true)}, 4},
        {"overriding volume over blocked", {BoxSource(0, 0, 4, 4, 1), Volume(0, 0, 4, 4, 4, true)}, 4},
        {"volumes 6 then 3", {BoxSource(0, 0, 4, 4, 0), Volume(0, 0, 4, 4, 6), Volume(0, 0, 4, 4, 3)}, 6},
        {"volumes 3 then 6", {BoxSource(0, 0, 4, 4, 0), Volume(0, 0, 4, 4, 3), Volume(0, 0, 4, 4, 6)}, 6},
        {"blocked volume first", {BoxSource(0, 0, 4, 4, 0), Volume(0, 0, 4, 4, 1), Volume(0, 0, 4, 4, 6)}, 1},
        {"area 32", {BoxSource(0, 0, 4, 4, 32)}, 255},
        {"area -1", {BoxSource(0, 0, 4, 4, -1)}, 255},
        {"no points", {[] { NavBuildSource s = BoxSource(0, 0, 4, 4, 0); s.point_count = 0; return s; }()}, 255},
        {"nine points", {[] { NavBuildSource s = BoxSource(0, 0, 4, 4, 0); s.point_count = 9; return s; }()}, 255},
        {"a NaN point", {BoxSource(0, 0, NAN, 4, 0)}, 255},
        {"an infinite radius", {[] { NavBuildSource s = Circle(2, 2, INFINITY, 0); return s; }()}, 255},
        {"coordinates far past the tile", {BoxSource(-1e7f, -1e7f, 1e7f, 1e7f, 0)}, 0},
    };
    // A fresh Raster per case, so no case sees another's cells.
    for (const Case& c : cases) {
        Raster r;
        r.Run(c.sources);
        EXPECT_EQ(r.At(2, 2), c.expected) << c.what;
    }
}

TEST(NavRasterize, CirclesOfRadiusZero) {
    Raster plain;
    // Radius 0 at (3.5, 3.5) sits on cell 3's centre; at (6.2, 6.2) it misses cell 6's centre at
    // 6.5.
    plain.Run({Circle(3.5f, 3.5f, 0, 0), Circle(6.2f, 6.2f, 0, 0)});
    EXPECT_EQ(plain.At(3, 3), 0) << "the point hits the centre exactly";
    EXPECT_EQ(plain.At(6, 6), 255);
    Raster blocked;
    blocked.Run({Circle(6.2f, 6.2f, 0, 1)});
    int covered = 0;
    // A blocked point claims only the one cell that holds it.
    for (uint8_t c : blocked.grid) covered += c == 1;
    EXPECT_EQ(covered, 1);
    EXPECT_EQ(blocked.At(6, 6), 1);
    Raster round;
    // From (8, 8), cell 8's centre is 0.5 away, cell 6's is 1.5 and cell 5's is 2.5, against a
    // radius of 2.
    round.Run({Circle(8, 8, 2, 0)});
    EXPECT_EQ(round.At(8, 8), 0);
    EXPECT_EQ(round.At(6, 8), 0) << "centre 1.5 away";
    EXPECT_EQ(round.At(5, 8), 255) << "centre 2.5 away";
}

TEST(NavRasterize, SourcesOutsideTheTileAreSkipped) {
    std::vector<uint8_t> grid(20 * 20, NAV_CELL_EMPTY);
    const NavBuildSource far = BoxSource(100, 100, 104, 104, 0);
    // With border 2 the grid is 20 cells wide, and tile (0, 0) spans global cells -2 to 17, far
    // short of 100.
    NavBuild_Rasterize(&far, 1, 1.0f, 16, 2, 0, 0, grid.data());
    for (uint8_t c : grid) ASSERT_EQ(c, NAV_CELL_EMPTY);
    // Tile (1, 0) with a border of 2: its grid starts at global cell 14.
    const NavBuildSource near = BoxSource(14, 0, 15, 1, 0);
    // The same grid is reused, since the first run left it untouched. Global cell (14, 0) is grid
    // column 14 - 14 = 0 and row 0 + 2 = 2.
    NavBuild_Rasterize(&near, 1, 1.0f, 16, 2, 1, 0, grid.data());
    EXPECT_EQ(grid[0 + 20 * 2], 0);
}
