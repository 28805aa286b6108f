// The "KSTNAV01" file: loading, the reader's rules, writing and refreshing.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "assets/asset_database.h"
#include "tests/common/atomic_save.h"
#include "nav_fixture.h"

namespace {

// Little-endian file builder for hand-made and damaged files.
struct Bytes {
    std::string data;
    // Writes the low byte first, whatever the host's byte order.
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; i++) data += char(uint32_t(v) >> (8 * i));
        return *this;
    }
    Bytes& F32(float f) {
        // The float's bit pattern, written as an int32.
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return I32(int32_t(bits));
    }
    Bytes& U16(uint16_t v) {
        data += char(v);
        data += char(v >> 8);
        return *this;
    }
    Bytes& U8(uint8_t v) {
        data += char(v);
        return *this;
    }
    Bytes& Text(const char* t) {
        data += t;
        return *this;
    }
};

// The header fields that the tests vary; the defaults make a sound header with no tiles.
struct Header {
    float voxel = 0.5f;
    int32_t tile_size = 4;
    uint32_t border = 0;
    uint32_t tiles = 0;
    int32_t agent = 7;
};

Bytes MakeHeader(const Header& h) {
    Bytes b;
    // 56 bytes in all: the 8-byte magic and twelve 4-byte fields. The sixth field, 1.5, reads back
    // as outline_tolerance.
    b.Text("KSTNAV01").I32(h.agent).F32(0.25f).F32(h.voxel).I32(h.tile_size).F32(3).F32(1.5f);
    // The last two fields are the border and the tile count.
    b.F32(0).F32(0).F32(2).F32(2).I32(int32_t(h.border)).I32(int32_t(h.tiles));
    return b;
}

// One tile of a 4-cell grid: all cells 0, a triangle of three vertices.
struct TileSpec {
    int32_t grid_width = 4;
    // A run is an area byte and a 16-bit length; one run of 16 covers the 4 by 4 grid.
    std::vector<std::pair<uint8_t, uint16_t>> runs{{0, 16}};
    uint8_t poly_verts = 3;
    uint16_t last_index = 2;
    uint16_t neighbour = 0;
    uint32_t poly_count = 1;
};

void AppendTile(Bytes& b, const TileSpec& t) {
    // Tile x and y, grid width, then the run count.
    b.I32(0).I32(0).I32(t.grid_width).I32(int32_t(t.runs.size()));
    for (auto& run : t.runs) b.U8(run.first).U16(run.second);
    // Three vertices, (0, 0), (4, 0) and (0, 4), as 16-bit pairs.
    b.I32(3).U16(0).U16(0).U16(4).U16(0).U16(0).U16(4);
    b.I32(int32_t(t.poly_count));
    // Each polygon takes 34 bytes: vertex count, area, eight vertex indices and eight neighbour
    // entries. Only the vertex count, the third index and the first neighbour vary.
    for (uint32_t p = 0; p < t.poly_count; p++) {
        b.U8(t.poly_verts).U8(0);
        uint16_t verts[8] = {0, 1, t.last_index, 0, 0, 0, 0, 0};
        for (uint16_t v : verts) b.U16(v);
        uint16_t neighbours[8] = {t.neighbour, 0, 0, 0, 0, 0, 0, 0};
        for (uint16_t n : neighbours) b.U16(n);
    }
}

// A tile of a wide grid, every cell 255 in runs as long as they go, without
// vertices or polygons: a few kilobytes for millions of cells.
void AppendBlankTile(Bytes& b, int32_t tile_x, int32_t grid_width) {
    const uint64_t cells = uint64_t(grid_width) * uint64_t(grid_width);
    // A run holds at most 65535 cells, so the count rounds up. Width 12288 gives 150,994,944 cells
    // in 2305 runs, which is 6915 bytes.
    b.I32(tile_x).I32(0).I32(grid_width).I32(int32_t((cells + 65534) / 65535));
    for (uint64_t left = cells; left > 0; left -= left < 65535 ? left : 65535)
        b.U8(255).U16(uint16_t(left < 65535 ? left : 65535));
    // No vertices and no polygons.
    b.I32(0).I32(0);
}

}  // namespace

class NavDataFile : public NavTest {};

TEST_F(NavDataFile, ReferencesNameOneRowReadOnce) {
    // A null, empty or non-asset reference gives 0.
    EXPECT_EQ(NavMeshData_Load(&app, nullptr), 0);
    EXPECT_EQ(NavMeshData_Load(&app, ""), 0);
    EXPECT_EQ(NavMeshData_Load(&app, "none"), 0);
    EXPECT_EQ(app.navigation, nullptr) << "no row, not even a world";

    Write("Assets/Nav/a.kstnav", MakeHeader({}).data);
    Write("Assets/Nav/a.kstnav.meta", "KST_META 1\nguid 0a0b0000000000000000000000000001\n");
    Asset_Scan(&app);
    // After Asset_Scan, the meta file's guid names the same file, so the path and the guid give
    // one row.
    int32_t by_path = NavMeshData_Load(&app, "Assets/Nav/a.kstnav");
    ASSERT_NE(by_path, 0);
    const int32_t version = NavMeshData_Version(&app, by_path);
    EXPECT_EQ(NavMeshData_Load(&app, "guid:0a0b0000000000000000000000000001"), by_path);
    EXPECT_EQ(NavMeshData_Load(&app, "Assets/Nav/a.kstnav"), by_path);
    // A second load returns the existing row without reading the file, so its version stays the
    // same.
    EXPECT_EQ(NavMeshData_Version(&app, by_path), version) << "read once";
    EXPECT_STREQ(NavMeshData_Path(&app, by_path), "Assets/Nav/a.kstnav");

    // References that climb out of the asset folder or are too long are refused.
    for (const std::string& bad : {std::string("Assets/../../etc/passwd"), "Assets/" + std::string(600, 'x')})
        EXPECT_EQ(NavMeshData_Load(&app, bad.c_str()), 0) << bad;
    // A missing file still takes a row: an empty one, not found.
    int32_t missing = NavMeshData_Load(&app, "Assets/Nav/missing.kstnav");
    ASSERT_NE(missing, 0);
    EXPECT_EQ(NavMeshData_Found(&app, missing), 0);
}

TEST_F(NavDataFile, HeaderOnlyAndLinkBlocks) {
    Write("Assets/Nav/empty.kstnav", MakeHeader({}).data);
    int32_t id = NavMeshData_Load(&app, "Assets/Nav/empty.kstnav");
    // A header with no tiles and nothing after it loads as a found, empty data set with links off.
    EXPECT_EQ(NavMeshData_Found(&app, id), 1);
    EXPECT_EQ(NavMeshData_Stats(&app, id).tile_count, 0);
    EXPECT_EQ(NavMeshData_GeneratedLinkCount(&app, id), 0);
    EXPECT_EQ(NavMeshData_Settings(&app, id)->generate_links, 0);
    EXPECT_EQ(NavMeshData_AgentType(&app, id), 7);
    EXPECT_FLOAT_EQ(NavMeshData_Settings(&app, id)->outline_tolerance, 1.5f);

    Bytes with_links = MakeHeader({});
    // The link block is the tag, a flag byte, the jump distance, then the link count; a flag of 9
    // still reads back as generate_links 1.
    with_links.Text("LNK1").U8(9).F32(2.5f).I32(0);
    Write("Assets/Nav/links.kstnav", with_links.data);
    id = NavMeshData_Load(&app, "Assets/Nav/links.kstnav");
    EXPECT_EQ(NavMeshData_Found(&app, id), 1);
    EXPECT_EQ(NavMeshData_Settings(&app, id)->generate_links, 1);
    EXPECT_FLOAT_EQ(NavMeshData_Settings(&app, id)->jump_distance, 2.5f);

    Bytes cut = MakeHeader({});
    cut.Text("LNK1").U8(1).F32(2.5f).I32(1);
    // The count promises one link, but only 31 bytes follow, one short of the 32 bytes a link
    // takes in the round-trip layout.
    cut.data += std::string(31, '\0');
    Write("Assets/Nav/cut.kstnav", cut.data);
    id = NavMeshData_Load(&app, "Assets/Nav/cut.kstnav");
    EXPECT_EQ(NavMeshData_Found(&app, id), 0);
    // A cut link block fails the whole file and leaves no links.
    EXPECT_EQ(NavMeshData_GeneratedLinkCount(&app, id), 0);

    // Anything but "LNK1" after the tiles ends the file.
    Bytes other = MakeHeader({});
    other.Text("XXXX");
    Write("Assets/Nav/other.kstnav", other.data);
    EXPECT_EQ(NavMeshData_Found(&app, NavMeshData_Load(&app, "Assets/Nav/other.kstnav")), 1);
}

TEST_F(NavDataFile, BrokenHeadersFailWithoutTouchingTheSettings) {
    struct Case {
        const char* what;
        Header header;
    } cases[] = {
        {"voxel size 0", {0.0f, 4, 0, 0, 7}},
        {"tile size 3", {0.5f, 3, 0, 0, 7}},
        {"tile size 4097", {0.5f, 4097, 0, 0, 7}},
        {"border 4097", {0.5f, 4, 4097, 0, 7}},
        {"more tiles than a reference can address", {0.5f, 4, 0, 65536, 7}},
        {"a million tiles", {0.5f, 4, 0, 1000001, 7}},
    };
    // The cases reject voxel size 0, tile sizes 3 and 4097, border 4097, and tile counts of 65536
    // and of a million.
    int n = 0;
    for (const Case& c : cases) {
        std::string path = "Assets/Nav/header" + std::to_string(n++) + ".kstnav";
        Write(path, MakeHeader(c.header).data);
        int32_t id = NavMeshData_Load(&app, path.c_str());
        ASSERT_NE(id, 0) << c.what;
        EXPECT_EQ(NavMeshData_Found(&app, id), 0) << c.what;
        // Agent type 0 and tile size 256 are the values of a row that never took a header, so a
        // refused header sets none of the settings.
        EXPECT_EQ(NavMeshData_AgentType(&app, id), 0) << c.what << ": settings untouched";
        EXPECT_EQ(NavMeshData_Settings(&app, id)->tile_size, 256) << c.what;
    }
    // 55 bytes, one short of the header.
    Write("Assets/Nav/short.kstnav", MakeHeader({}).data.substr(0, 55));
    EXPECT_EQ(NavMeshData_Found(&app, NavMeshData_Load(&app, "Assets/Nav/short.kstnav")), 0);
}

TEST_F(NavDataFile, BrokenTileTablesEmptyTheRow) {
    TileSpec good;
    struct Case {
        const char* what;
        TileSpec tile;
        bool reads;
    } cases[] = {
        {"a sound tile", good, true},
        {"grid width not tile size plus borders", [] { TileSpec t; t.grid_width = 5; return t; }(), false},
        {"runs one cell short", [] { TileSpec t; t.runs = {{0, 15}}; return t; }(), false},
        {"runs one cell over", [] { TileSpec t; t.runs = {{0, 10}, {1, 7}}; return t; }(), false},
        {"no runs", [] { TileSpec t; t.runs = {}; return t; }(), false},
        {"a polygon of two vertices", [] { TileSpec t; t.poly_verts = 2; return t; }(), false},
        {"a polygon of nine vertices", [] { TileSpec t; t.poly_verts = 9; return t; }(), false},
        {"a vertex index equal to the count", [] { TileSpec t; t.last_index = 3; return t; }(), false},
        {"a neighbour past the polygons", [] { TileSpec t; t.neighbour = 2; return t; }(), false},
        {"a neighbour on a fifth side", [] { TileSpec t; t.neighbour = 0x8004; return t; }(), false},
        {"a border neighbour", [] { TileSpec t; t.neighbour = 0x8003; return t; }(), true},
        {"as many polygons as neighbours can name", [] { TileSpec t; t.poly_count = 32767; return t; }(), true},
        {"more polygons than neighbours can name", [] { TileSpec t; t.poly_count = 32768; return t; }(), false},
    };
    // Grid width must be tile size plus twice the border, here 4. Runs must cover exactly 4 * 4 =
    // 16 cells, so 15, 10 + 7 = 17 and no runs all fail. A vertex index must be below the count of
    // 3, and neighbour 2 names a polygon that is not there. 0x8004 carries side 4, while 0x8003 is
    // border side 3.
    int n = 0;
    for (const Case& c : cases) {
        // A header announcing one tile.
        Bytes file = MakeHeader({0.5f, 4, 0, 1, 7});
        AppendTile(file, c.tile);
        std::string path = "Assets/Nav/tile" + std::to_string(n++) + ".kstnav";
        Write(path, file.data);
        int32_t id = NavMeshData_Load(&app, path.c_str());
        EXPECT_EQ(NavMeshData_Found(&app, id), c.reads ? 1 : 0) << c.what;
        EXPECT_EQ(NavMeshData_Stats(&app, id).tile_count, c.reads ? 1 : 0) << c.what;
        // The header's settings stay even when the tiles fail.
        EXPECT_EQ(NavMeshData_AgentType(&app, id), 7) << c.what;
    }
    // Every prefix of a sound file fails cleanly (the header alone reads only at its full length).
    Bytes whole = MakeHeader({0.5f, 4, 0, 1, 7});
    AppendTile(whole, good);
    // From 56 bytes, a full header promising one tile, up to one byte short of the whole file, in
    // steps of 3.
    for (size_t cut = 56; cut < whole.data.size(); cut += 3) {
        Write("Assets/Nav/prefix.kstnav", whole.data.substr(0, cut));
        int32_t id = NavMeshData_Load(&app, "Assets/Nav/prefix.kstnav");
        EXPECT_EQ(NavMeshData_Found(&app, id), 0) << cut;
        // Freeing the row makes the next load of the same path read the file again instead of
        // returning this row.
        NavMeshData_Free(&app, id);
    }
}

// Tiles of 4096 cells with a 4096-cell border: 151 million cells from 7 KB
// of runs. The grids of all data together stay within 256 Mi cells; a file
// that would take them past it is refused like a broken tile table.
TEST_F(NavDataFile, GridsPastWhatThePlayerCanHoldAreRefused) {
    // Grid width 4096 + 2 * 4096 = 12288, so each tile holds 150,994,944 cells.
    auto wide = [](uint32_t tiles) {
        Bytes file = MakeHeader({0.5f, 4096, 4096, tiles, 7});
        for (uint32_t t = 0; t < tiles; t++) AppendBlankTile(file, int32_t(t), 4096 + 2 * 4096);
        return file.data;
    };
    // Two tiles make 301,989,888 cells, past the 268,435,456 cells of 256 Mi.
    Write("Assets/Nav/two.kstnav", wide(2));
    const int32_t two = NavMeshData_Load(&app, "Assets/Nav/two.kstnav");
    EXPECT_EQ(NavMeshData_Found(&app, two), 0) << "one file past the budget";
    EXPECT_EQ(NavMeshData_Stats(&app, two).tile_count, 0);
    // The header's settings still apply even though the tiles are refused.
    EXPECT_EQ(NavMeshData_AgentType(&app, two), 7);

    Write("Assets/Nav/one.kstnav", wide(1));
    Write("Assets/Nav/another.kstnav", wide(1));
    const int32_t one = NavMeshData_Load(&app, "Assets/Nav/one.kstnav");
    EXPECT_EQ(NavMeshData_Found(&app, one), 1);
    EXPECT_EQ(NavMeshData_Stats(&app, one).tile_count, 1);
    int32_t another = NavMeshData_Load(&app, "Assets/Nav/another.kstnav");
    // With one tile already loaded, a second brings the total to the same 301,989,888 cells.
    EXPECT_EQ(NavMeshData_Found(&app, another), 0) << "two files past the budget together";
    EXPECT_EQ(NavMeshData_Found(&app, one), 1) << "what was loaded stays";
    NavMeshData_Free(&app, one);
    NavMeshData_Free(&app, another);
    // Freeing returns the first file's cells to the budget.
    another = NavMeshData_Load(&app, "Assets/Nav/another.kstnav");
    EXPECT_EQ(NavMeshData_Found(&app, another), 1) << "room again once the first is freed";
}

TEST_F(NavDataFile, WrittenDataReadsBackTheSame) {
    int32_t built = TwoTileData();
    NavMeshDataRow* row = NavDataAt(World(), built);
    // Each edit below must survive the save and the reload into a second row.
    row->border = 0;
    row->settings.agent_type_id = 3;
    row->settings.generate_links = 1;
    row->settings.jump_distance = 1.5f;
    row->tiles[0].areas[5] = 9;
    row->tiles[1].areas[255] = 1;
    // Two zeroed links; only the second gets a landing point.
    row->links = static_cast<NavGeneratedLink*>(calloc(2, sizeof(NavGeneratedLink)));
    row->link_capacity = 2;
    row->link_count = 2;
    row->links[1].landing_last = {7.5f, -2};
    EXPECT_EQ(NavMeshData_Found(&app, built), 1) << "built data has no file to miss";

    const std::string path = Full("Assets/Nav/round.kstnav");
    Test_ExpectAtomicSave(path, [&] { return NavMeshData_SaveAs(&app, built, "Assets/Nav/round.kstnav"); });
    std::string bytes = Read("Assets/Nav/round.kstnav");
    // At least an empty link block: tag 4, flag 1, jump distance 4 and count 4 bytes.
    ASSERT_GE(bytes.size(), 4u + 1 + 4 + 4);
    // Two links of 32 bytes plus the 13 bytes of tag, flag, jump distance and count put the tag 77
    // bytes from the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 64 - 13, 4), "LNK1") << "the file always ends with a link block";

    // A second row reads the same file: the same tiles, settings, bounds and links.
    Write("Assets/Nav/copy.kstnav", bytes);
    int32_t copy = NavMeshData_Load(&app, "Assets/Nav/copy.kstnav");
    ASSERT_EQ(NavMeshData_Found(&app, copy), 1);
    const NavMeshDataRow* a = NavDataAt(World(), built);
    const NavMeshDataRow* b = NavDataAt(World(), copy);
    EXPECT_EQ(memcmp(&a->settings, &b->settings, sizeof a->settings), 0);
    EXPECT_EQ(memcmp(a->bounds, b->bounds, sizeof a->bounds), 0);
    ASSERT_EQ(b->tile_count, 2);
    for (int t = 0; t < 2; t++) {
        const NavTile &x = a->tiles[t], &y = b->tiles[t];
        EXPECT_EQ(x.tile_x, y.tile_x);
        EXPECT_EQ(x.grid_width, y.grid_width);
        // Areas are one byte per cell of a grid_width square; vertices are two 16-bit coordinates,
        // 4 bytes each.
        EXPECT_EQ(memcmp(x.areas, y.areas, size_t(x.grid_width * x.grid_width)), 0);
        ASSERT_EQ(x.vert_count, y.vert_count);
        EXPECT_EQ(memcmp(x.verts, y.verts, size_t(x.vert_count) * 4), 0);
        ASSERT_EQ(x.poly_count, y.poly_count);
        EXPECT_EQ(memcmp(x.polys, y.polys, size_t(x.poly_count) * sizeof(NavPoly)), 0);
    }
    ASSERT_EQ(NavMeshData_GeneratedLinkCount(&app, copy), 2);
    NavGeneratedLink link;
    // Link indices start at 0, so 1 is the second link and 2 is past the count.
    ASSERT_EQ(NavMeshData_GeneratedLink(&app, copy, 1, &link), 1);
    EXPECT_FLOAT_EQ(link.landing_last.x, 7.5f);
    EXPECT_EQ(NavMeshData_GeneratedLink(&app, copy, 2, &link), 0);
}

TEST_F(NavDataFile, LongStretchesOfOneCellSplitIntoRuns) {
    // A 265-wide grid of 255 holds 70,225 cells, more than one 16-bit run length can carry.
    NavTile wide = MakeTile(0, 0, 265, {0, 0, 4, 0, 4, 4}, {{{0, 1, 2}, {}, 0}}, 255);
    int32_t id = BuiltData(265, {wide});
    ASSERT_EQ(NavMeshData_SaveAs(&app, id, "Assets/Nav/wide.kstnav"), 1);
    const std::string bytes = Read("Assets/Nav/wide.kstnav");
    // After the 56-byte header: tile x, tile y, grid width, then the run count.
    int32_t runs;
    // Offset 56 + 12 comes after tile x, tile y and grid width.
    memcpy(&runs, bytes.data() + 56 + 12, 4);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(uint8_t(bytes[56 + 16]), 255);
    // The first run has its area byte at 72 and length 65535 in bytes 73 and 74.
    EXPECT_EQ(uint8_t(bytes[56 + 17]) | uint8_t(bytes[56 + 18]) << 8, 65535);
    // The second run carries the rest, 70,225 - 65,535 = 4,690, with its length in bytes 76 and
    // 77.
    EXPECT_EQ(uint8_t(bytes[56 + 20]) | uint8_t(bytes[56 + 21]) << 8, 265 * 265 - 65535);
}

TEST_F(NavDataFile, SavingOverAnotherRowsPathTakesItsName) {
    Write("Assets/Nav/shared.kstnav", MakeHeader({}).data);
    int32_t first = NavMeshData_Load(&app, "Assets/Nav/shared.kstnav");
    int32_t built = QuadData();
    ASSERT_EQ(NavMeshData_SaveAs(&app, built, "Assets/Nav/shared.kstnav"), 1);
    // Saving to a path that another row holds takes the path from that row, which is left with
    // none.
    EXPECT_EQ(NavMeshData_Path(&app, first), nullptr);
    EXPECT_EQ(NavMeshData_Load(&app, "Assets/Nav/shared.kstnav"), built);
    // An empty path, a 307-character path and a row that does not exist are all refused.
    EXPECT_EQ(NavMeshData_SaveAs(&app, built, ""), 0);
    EXPECT_EQ(NavMeshData_SaveAs(&app, built, ("Assets/" + std::string(300, 'y')).c_str()), 0);
    EXPECT_EQ(NavMeshData_SaveAs(&app, 99, "Assets/Nav/x.kstnav"), 0);
}

TEST_F(NavDataFile, RefreshReadsOnlyTouchedFiles) {
    Write("Assets/Nav/live.kstnav", MakeHeader({}).data);
    int32_t id = NavMeshData_Load(&app, "Assets/Nav/live.kstnav");
    const int32_t first = NavMeshData_Version(&app, id);
    // An unchanged file keeps its version across a refresh.
    NavMesh_RefreshAssets(&app);
    EXPECT_EQ(NavMeshData_Version(&app, id), first) << "an unchanged file is not read again";

    Bytes changed = MakeHeader({0.5f, 4, 0, 1, 7});
    AppendTile(changed, TileSpec{});
    Write("Assets/Nav/live.kstnav", changed.data);
    // The rewrite may land on the same timestamp as the first write, so the time is pushed 5
    // seconds on to make the change visible to the refresh.
    std::filesystem::last_write_time(Full("Assets/Nav/live.kstnav"),
                                     std::filesystem::last_write_time(Full("Assets/Nav/live.kstnav")) +
                                         std::chrono::seconds(5));
    NavMesh_RefreshAssets(&app);
    EXPECT_GT(NavMeshData_Version(&app, id), first);
    EXPECT_EQ(NavMeshData_Stats(&app, id).tile_count, 1);

    std::filesystem::remove(Full("Assets/Nav/live.kstnav"));
    NavMesh_RefreshAssets(&app);
    EXPECT_EQ(NavMeshData_Found(&app, id), 0) << "a file that went away empties its row";
    EXPECT_EQ(NavMeshData_Stats(&app, id).tile_count, 0);

    NavMeshData_Free(&app, id);
    // A freed row's version reads 0, and its id is handed to the next new load.
    EXPECT_EQ(NavMeshData_Version(&app, id), 0);
    EXPECT_EQ(NavMeshData_Load(&app, "Assets/Nav/other.kstnav"), id) << "a freed row is taken again";
}
