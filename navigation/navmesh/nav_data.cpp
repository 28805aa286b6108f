// Navigation data rows and the "KSTNAV01" file: reading, writing, refresh.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "navigation/navmesh/nav_world.h"

// Every file starts with these eight bytes. ReadInto refuses a file that lacks them, and
// NavMeshData_SaveAs writes them first.
static const char kMagic[8] = {'K', 'S', 'T', 'N', 'A', 'V', '0', '1'};
// Marks the trailing link section. If ReadLinks does not find it after the last tile, it returns
// true and the row has no links, so generate_links and jump_distance stay 0.
static const char kLinkMagic[4] = {'L', 'N', 'K', '1'};
enum {
    // The header is the 8 magic bytes plus twelve four-byte fields: agent type, radius, voxel
    // size, tile size, minimum region area, outline tolerance, four bounds, border and tile count
    // (8 + 12 × 4 = 56).
    HEADER_BYTES = 56,
    // One value byte followed by a little-endian 16-bit run length.
    RUN_BYTES = 3,
    // Two 16-bit coordinates per vertex.
    VERTEX_BYTES = 4,
    // The vertex count byte and the area byte, followed by every entry of a polygon's verts and
    // neighbours arrays at two bytes each.
    POLY_BYTES = 34,
    // Four points of two floats each: 8 × 4 = 32 bytes.
    LINK_BYTES = 32,
    // With both limits, a grid side (tile_size + 2 × border) is at most 4096 + 8192 = 12288 cells.
    MAX_TILE_SIZE = 4096,
    MAX_BORDER = 4096,
    // Tile and polygon indices travel in 16 bits of a polygon reference and of
    // a tile link, and polygon neighbours up to 0x7FFF: larger files could
    // not be addressed.
    MAX_TILES = 65535,
    MAX_POLYS = 32767,
    MAX_VERTS = 65535,
    // A count within this limit must also have count × LINK_BYTES bytes left in the file before
    // anything is allocated.
    MAX_LINKS = 10000000,
    // Tile x, y, grid width, run count, one run, vertex and polygon counts.
    MIN_TILE_BYTES = 27,
};
// A few bytes of runs describe a grid of millions of cells, and every grid is
// kept whole in memory: the area grids of all navigation data together stay
// within this many cells, and a file that would take them past it is refused.
static const uint64_t kGridCellBudget = uint64_t(256) << 20;

// ------------------------------------------------------------------ table

NavMeshDataRow* NavDataAt(NavMeshWorld* world, int32_t id) {
    // Id 0 is never valid, so NewData and NavMeshData_Load can use 0 to mean "no data".
    if (!world || id < 1 || id >= world->row_count) return nullptr;
    NavMeshDataRow* row = &world->rows[id];
    return row->in_use ? row : nullptr;
}

// The public getters below look rows up through this. A freed or never-made id gives null, and the
// getter then returns its default (0, -1 or null).
static NavMeshDataRow* DataOf(App* app, int32_t id) { return NavDataAt(NavWorld(app, 0), id); }

int NavGrow(void** items, int32_t* capacity, int32_t needed, size_t element_size) {
    return NavGrowFrom(items, capacity, needed, element_size, 8);
}

// Doubles from the current capacity, or from `first` when empty, until `needed` fits. For example,
// capacity 0, needed 20 and first 8 give 8, 16, 32. The result is counted in 64 bits so the
// INT32_MAX check sees the overflow. On failure the old block and capacity are untouched.
int NavGrowFrom(void** items, int32_t* capacity, int32_t needed, size_t element_size, int32_t first) {
    if (needed <= *capacity) return 1;
    int64_t grown = *capacity > 0 ? *capacity : first;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX) return 0;
    void* moved = realloc(*items, size_t(grown) * element_size);
    if (!moved) return 0;
    // Only the newly added tail is zeroed. New rows, instances and tiles therefore start with
    // in_use 0 and null pointers.
    memset(static_cast<char*>(moved) + size_t(*capacity) * element_size, 0,
           size_t(grown - *capacity) * element_size);
    *items = moved;
    *capacity = int32_t(grown);
    return 1;
}

// Grows the map until `slot` is a valid index. Every new entry is -1. For example, size 0 and slot
// 300 give 256, then 512.
int NavGrowSlotMap(int32_t** map, int32_t* size, uint32_t slot) {
    if (slot < uint32_t(*size)) return 1;
    int64_t grown = *size > 0 ? *size : 256;
    while (grown <= int64_t(slot)) grown *= 2;
    if (grown > INT32_MAX) return 0;
    int32_t* moved = static_cast<int32_t*>(realloc(*map, size_t(grown) * sizeof(int32_t)));
    if (!moved) return 0;
    for (int64_t i = *size; i < grown; i++) moved[i] = -1;
    *map = moved;
    *size = int32_t(grown);
    return 1;
}

// Reuses the first row from 1 that is not in use; otherwise it appends one row. Row 0 stays unused
// so that id 0 can mean failure.
int32_t NewData(NavMeshWorld* world) {
    if (!world) return 0;
    int32_t id = 1;
    while (id < world->row_count && world->rows[id].in_use) id++;
    if (id >= world->row_count) {
        // On an empty table, count starts at 1 so the first id handed out is 1: row_count 0
        // becomes 1, id 1, and the table grows to 2 rows.
        if (world->row_count == 0) world->row_count = 1;
        id = world->row_count;
        if (!NavGrow(reinterpret_cast<void**>(&world->rows), &world->row_capacity, id + 1, sizeof(NavMeshDataRow)))
            return 0;
        world->row_count = id + 1;
    }
    NavMeshDataRow* row = &world->rows[id];
    // A reused row is wiped here. Its old arrays must already be released; NavMeshData_Free calls
    // NavData_FreeContent before clearing the row.
    memset(row, 0, sizeof *row);
    row->in_use = 1;
    // ReadInto starts from these settings, so fields the file does not store keep these defaults.
    KST_NavMeshBuildSettings_Default(&row->settings);
    return id;
}

// Pointers and counts are reset, so freeing twice or freeing a half-read tile is harmless. Tile
// coordinates and grid width are kept.
void NavTile_Free(NavTile* tile) {
    if (!tile) return;
    free(tile->verts);
    free(tile->polys);
    free(tile->areas);
    tile->verts = nullptr;
    tile->polys = nullptr;
    tile->areas = nullptr;
    tile->vert_count = 0;
    tile->poly_count = 0;
}

// Leaves the row with zero tiles, zero links and zero capacities, ready to be read into again.
void NavData_FreeContent(NavMeshDataRow* row) {
    for (int32_t i = 0; i < row->tile_count; i++) NavTile_Free(&row->tiles[i]);
    free(row->tiles);
    free(row->links);
    row->tiles = nullptr;
    row->links = nullptr;
    row->tile_count = row->tile_capacity = 0;
    row->link_count = row->link_capacity = 0;
}

// ------------------------------------------------------------------ paths

static int FullPath(App* app, const char* path, char* out, int size) {
    // Without an asset database the path is used as given. The `n < size` test rejects a result
    // that snprintf or the joiner had to cut short.
    const char* root = app && app->assets ? Asset_Root(app) : nullptr;
    int n = root ? Asset_FullPath(root, path, out, size) : snprintf(out, size_t(size), "%s", path);
    return n > 0 && n < size;
}

// Returns 0 when the path cannot be built or the file cannot be examined. A missing file therefore
// reads as time 0, which NavMesh_RefreshAssets compares against.
static int64_t FileTime(App* app, const char* path) {
    char full[1024];
    if (!FullPath(app, path, full, sizeof full)) return 0;
    KST_PathInfo info;
    return KST_GetPathInfo(full, &info) ? info.modify_time : 0;
}

// ----------------------------------------------------------------- reading

struct Reader {
    // The whole file in memory; `at` is the read cursor. `ok` is sticky: after one short read,
    // every later read returns 0 without moving.
    const uint8_t* data;
    size_t size;
    size_t at;
    bool ok;
};

// `size - at` cannot wrap, because every read checks Has before advancing and ReadInto starts at 8
// only after checking size ≥ 56.
static bool Has(Reader* r, size_t bytes) { return r->ok && r->size - r->at >= bytes; }

static uint32_t U32(Reader* r) {
    if (!Has(r, 4)) {
        r->ok = false;
        return 0;
    }
    const uint8_t* p = r->data + r->at;
    r->at += 4;
    // Little-endian, independent of the host byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static int32_t I32(Reader* r) { return int32_t(U32(r)); }
static float F32(Reader* r) {
    uint32_t bits = U32(r);
    float value;
    // Reinterprets the bits with memcpy rather than converting the value.
    memcpy(&value, &bits, 4);
    return value;
}
static uint16_t U16(Reader* r) {
    if (!Has(r, 2)) {
        r->ok = false;
        return 0;
    }
    const uint8_t* p = r->data + r->at;
    r->at += 2;
    return uint16_t(p[0] | p[1] << 8);
}
static uint8_t U8(Reader* r) {
    if (!Has(r, 1)) {
        r->ok = false;
        return 0;
    }
    return r->data[r->at++];
}

// The area grid, run-length coded. The runs are checked against the file
// and the grid before the grid is allocated.
static bool ReadGrid(Reader* r, NavTile* tile) {
    // First pass: the run lengths are summed straight from the bytes without moving the cursor.
    // They must add up to exactly width² before the grid is allocated. For example, width 3 gives
    // 9 cells: runs of 5 and 4 pass, and runs of 5 and 5 fail at the second run.
    int32_t run_count = I32(r);
    // The byte check guarantees that the peeks below stay inside the file. run_count is a positive
    // int32, so run_count × 3 cannot overflow size_t.
    if (!r->ok || run_count <= 0 || !Has(r, size_t(run_count) * RUN_BYTES)) return false;
    const uint64_t cells = uint64_t(tile->grid_width) * uint64_t(tile->grid_width);
    uint64_t total = 0;
    for (int32_t i = 0; i < run_count; i++) {
        const uint8_t* run = r->data + r->at + size_t(i) * RUN_BYTES;
        total += uint64_t(run[1] | run[2] << 8);
        if (total > cells) return false;
    }
    if (total != cells) return false;
    // The grid width is at least 4 here, but a 1-byte minimum keeps a null result meaning only out
    // of memory.
    tile->areas = static_cast<uint8_t*>(malloc(cells ? cells : 1));
    if (!tile->areas) return false;
    uint64_t at = 0;
    for (int32_t i = 0; i < run_count; i++) {
        uint8_t value = U8(r);
        uint16_t length = U16(r);
        // Cannot write past the grid: the first pass proved the lengths total exactly `cells`.
        memset(tile->areas + at, value, length);
        at += length;
    }
    return r->ok;
}

// A used neighbour entry: a wall, a polygon of this tile or one of the four sides.
static bool NeighbourValid(uint16_t entry, int32_t poly_count) {
    // 0 is a wall. An entry with the border flag passes only as the flag plus a side of 0–3. Any
    // other entry passes from 1 up to poly_count.
    if (entry == 0) return true;
    if (entry & NAV_BORDER_EDGE) return entry <= (NAV_BORDER_EDGE | 3);
    return entry <= poly_count;
}

static bool ReadTile(Reader* r, const NavMeshDataRow* row, NavTile* tile) {
    tile->tile_x = I32(r);
    tile->tile_y = I32(r);
    tile->grid_width = I32(r);
    // Every tile's grid must be exactly tile_size + 2 × border wide (for example 64 + 2 × 3 = 70).
    // ReadInto relies on this to know the memory cost before reading any tile.
    if (!r->ok || tile->grid_width != row->settings.tile_size + 2 * row->border) return false;
    if (!ReadGrid(r, tile)) return false;

    uint32_t vert_count = U32(r);
    // Both the count limit and the bytes left in the file are checked before the vertex array is
    // allocated.
    if (!r->ok || vert_count > MAX_VERTS || !Has(r, size_t(vert_count) * VERTEX_BYTES)) return false;
    // Each vertex takes two 16-bit entries. For example, 100 vertices take 400 bytes.
    tile->verts = static_cast<uint16_t*>(malloc(vert_count ? vert_count * 2 * sizeof(uint16_t) : 1));
    if (!tile->verts) return false;
    tile->vert_count = int32_t(vert_count);
    for (uint32_t i = 0; i < vert_count * 2; i++) tile->verts[i] = U16(r);

    uint32_t poly_count = U32(r);
    if (!r->ok || poly_count > MAX_POLYS || !Has(r, size_t(poly_count) * POLY_BYTES)) return false;
    // calloc zeroes the polygons, so an early return leaves none half-filled with leftover memory.
    tile->polys = static_cast<NavPoly*>(calloc(poly_count ? poly_count : 1, sizeof(NavPoly)));
    if (!tile->polys) return false;
    tile->poly_count = int32_t(poly_count);
    for (uint32_t p = 0; p < poly_count; p++) {
        NavPoly& poly = tile->polys[p];
        poly.vert_count = U8(r);
        poly.area = U8(r);
        // Every array entry is read, not just the first vert_count, to keep each polygon at
        // POLY_BYTES. Only the used entries are checked below.
        for (uint16_t& v : poly.verts) v = U16(r);
        for (uint16_t& n : poly.neighbours) n = U16(r);
        if (poly.vert_count < 3 || poly.vert_count > 8) return false;
        for (int k = 0; k < poly.vert_count; k++) {
            // Vertex indices must fall inside this tile's vertex table. SetupTileGeometry indexes
            // vert_pos with them unchecked.
            if (poly.verts[k] >= vert_count) return false;
            if (!NeighbourValid(poly.neighbours[k], int32_t(poly_count))) return false;
        }
    }
    return r->ok;
}

static bool ReadLinks(Reader* r, NavMeshDataRow* row) {
    // A file that ends after the tiles, or has other bytes there, is still accepted, with no
    // links.
    if (!Has(r, 4) || memcmp(r->data + r->at, kLinkMagic, 4) != 0) return true;
    r->at += 4;
    uint8_t flag = U8(r);
    float jump = F32(r);
    int32_t count = I32(r);
    if (!r->ok || count < 0 || count > MAX_LINKS || !Has(r, size_t(count) * LINK_BYTES)) return false;
    row->settings.generate_links = flag ? 1 : 0;
    row->settings.jump_distance = jump;
    // With count 0, NavGrow returns 1 without allocating.
    if (!NavGrow(reinterpret_cast<void**>(&row->links), &row->link_capacity, count, sizeof(NavGeneratedLink)))
        return false;
    for (int32_t i = 0; i < count; i++) {
        NavGeneratedLink& link = row->links[i];
        NavPoint2* points[4] = {&link.takeoff_first, &link.takeoff_last, &link.landing_first, &link.landing_last};
        for (NavPoint2* point : points) {
            point->x = F32(r);
            point->y = F32(r);
        }
    }
    // Set only after every link is read, so link_count never counts entries that were not read in.
    row->link_count = count;
    return r->ok;
}

// Area-grid cells held by all navigation data of the world.
static uint64_t HeldGridCells(const NavMeshWorld* world) {
    // The row being loaded has already been emptied by ReadInto at this point, so its old grids do
    // not count against the budget.
    uint64_t cells = 0;
    for (int32_t id = 1; id < world->row_count; id++) {
        const NavMeshDataRow& row = world->rows[id];
        if (!row.in_use) continue;
        for (int32_t t = 0; t < row.tile_count; t++) {
            const NavTile& tile = row.tiles[t];
            if (tile.areas && tile.grid_width > 0) cells += uint64_t(tile.grid_width) * uint64_t(tile.grid_width);
        }
    }
    return cells;
}

// Reads the whole file into the row; false leaves the row without tiles or
// links (and with the header settings when the header was sound).
static bool ReadInto(const NavMeshWorld* world, NavMeshDataRow* row, const uint8_t* data, size_t size) {
    // The 56-byte minimum makes every header read below succeed; the Reader starts just after the
    // magic.
    if (size < HEADER_BYTES || memcmp(data, kMagic, 8) != 0) return false;
    Reader r{data, size, 8, true};
    // The row's other settings are carried over, and only the stored fields are replaced.
    KST_NavMeshBuildSettings s = row->settings;
    s.agent_type_id = I32(&r);
    s.agent_radius = F32(&r);
    s.voxel_size = F32(&r);
    s.tile_size = I32(&r);
    s.min_region_area = F32(&r);
    s.outline_tolerance = F32(&r);
    float bounds[4];
    for (float& b : bounds) b = F32(&r);
    uint32_t border = U32(&r);
    uint32_t tile_count = U32(&r);
    // `!(voxel_size > 0)` also rejects NaN. tile_count stays within the 16 bits that tile indices
    // use.
    if (!(s.voxel_size > 0) || s.tile_size < 4 || s.tile_size > MAX_TILE_SIZE || border > MAX_BORDER ||
        tile_count > MAX_TILES)
        return false;

    // Old content is dropped only once the header has passed its checks.
    NavData_FreeContent(row);
    // Link settings stay cleared unless the link section is found.
    s.generate_links = 0;
    s.jump_distance = 0;
    row->settings = s;
    row->border = int32_t(border);
    memcpy(row->bounds, bounds, sizeof bounds);

    // Every tile's grid has the same width: what the tiles will take is known
    // before any is read, and the tile table must fit in what the file holds.
    const uint64_t width = uint64_t(s.tile_size) + 2 * uint64_t(border);
    // Counted in 64 bits. For example, 100 tiles of width 64 + 2 × 2 = 68 need 462,400 cells.
    const uint64_t cells = uint64_t(tile_count) * width * width;
    // Each tile takes at least MIN_TILE_BYTES, so a short file cannot request a large tile table.
    // The total across all rows must stay within kGridCellBudget (256 × 2²⁰ cells).
    if (uint64_t(tile_count) * MIN_TILE_BYTES > size - HEADER_BYTES ||
        (cells > 0 && HeldGridCells(world) + cells > kGridCellBudget))
        return false;
    if (!NavGrow(reinterpret_cast<void**>(&row->tiles), &row->tile_capacity, int32_t(tile_count), sizeof(NavTile)))
        return false;
    for (uint32_t i = 0; i < tile_count; i++) {
        NavTile* tile = &row->tiles[i];
        // tile_count is raised before the tile is read, so a tile that fails part-way is still
        // counted and its allocated arrays are released by NavData_FreeContent.
        memset(tile, 0, sizeof *tile);
        row->tile_count = int32_t(i + 1);
        if (!ReadTile(&r, row, tile)) return false;
    }
    return ReadLinks(&r, row);
}

static void ReadAsset(App* app, NavMeshWorld* world, int32_t id) {
    NavMeshDataRow* row = &world->rows[id];
    char full[1024];
    // The time and failure text are reset before the read. `unread` is handed to the loader as its
    // reason buffer.
    row->file_time = 0;
    row->unread[0] = 0;
    bool ok = false;
    if (FullPath(app, row->path, full, sizeof full)) {
        row->file_time = FileTime(app, row->path);
        uint64_t length = 0;
        uint8_t* data = static_cast<uint8_t*>(KST_LoadFileReason(full, &length, row->unread, sizeof row->unread));
        if (data) {
            ok = ReadInto(world, row, data, size_t(length));
            KST_FreeFile(data);
        }
    }
    // A failed read keeps the row and its path but leaves it empty. NavMeshData_Found reports 0,
    // and NavMesh_RefreshAssets retries once the file time changes.
    row->found = ok ? 1 : 0;
    if (!ok) NavData_FreeContent(row);
    // The version advances even on failure. Every instance of this data is rebuilt immediately
    // from whatever the row now holds.
    world->data_version = NavNextVersion(world->data_version);
    row->version = world->data_version;
    NavRefreshInstancesOf(world, id);
}

// ------------------------------------------------------------------ public

int32_t NavMeshData_Load(App* app, const char* reference) {
    // An empty reference and "none" mean no data and give id 0.
    if (!app || !reference || !reference[0] || !strcmp(reference, "none")) return 0;
    // The asset gate refuses references that climb out of the asset folder
    // or are too long to name one file.
    char path[256];
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world) return 0;
    // A path that is already loaded returns the existing id without reading again. Every caller
    // holding that id shares one row, and NavMeshData_Free releases it for all of them.
    for (int32_t id = 1; id < world->row_count; id++) {
        const NavMeshDataRow& row = world->rows[id];
        if (row.in_use && row.path[0] && !strcmp(row.path, path)) return id;
    }
    int32_t id = NewData(world);
    if (!id) return 0;
    strcpy(world->rows[id].path, path);
    // The id is returned even when reading failed; callers check NavMeshData_Found.
    ReadAsset(app, world, id);
    return id;
}

// Growable little-endian write buffer; a failed growth marks it failed.
struct Writer {
    // Bytes written so far (`length`) and allocated size (`capacity`).
    uint8_t* data;
    size_t length, capacity;
    bool ok;
};

// Capacity starts at 4096 and doubles. For example, length 4000 plus 200 bytes grows to 8192.
// After a failed growth, every later Put is ignored, and `data` still holds the earlier bytes to
// be freed.
static void Put(Writer* w, const void* bytes, size_t n) {
    if (!w->ok) return;
    if (w->length + n > w->capacity) {
        size_t grown = w->capacity ? w->capacity : 4096;
        while (grown < w->length + n) grown *= 2;
        uint8_t* moved = static_cast<uint8_t*>(realloc(w->data, grown));
        if (!moved) {
            w->ok = false;
            return;
        }
        w->data = moved;
        w->capacity = grown;
    }
    memcpy(w->data + w->length, bytes, n);
    w->length += n;
}
static void W32(Writer* w, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(w, b, 4);
}
static void W16(Writer* w, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(w, b, 2);
}
static void W8(Writer* w, uint8_t v) { Put(w, &v, 1); }
static void WF(Writer* w, float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    W32(w, bits);
}

// Maximal stretches of equal cells, at most 65535 long; a null writer only counts them.
static uint32_t WriteRuns(Writer* w, const NavTile& tile) {
    const uint64_t width = tile.grid_width > 0 ? uint64_t(tile.grid_width) : 0;
    const uint64_t cells = width * width;
    uint32_t runs = 0;
    for (uint64_t at = 0; at < cells && tile.areas;) {
        uint8_t value = tile.areas[at];
        uint64_t end = at;
        while (end < cells && tile.areas[end] == value && end - at < 65535) end++;
        if (w) {
            W8(w, value);
            W16(w, uint16_t(end - at));
        }
        runs++;
        at = end;
    }
    return runs;
}

int NavMeshData_SaveAs(App* app, int32_t id, const char* path) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavMeshDataRow* row = NavDataAt(world, id);
    // A path too long for the row is refused rather than cut: a cut path
    // would name another file.
    if (!row || !path || !path[0] || strlen(path) >= sizeof row->path) return 0;
    if (!KST_MayWriteRecord(nullptr, row->path, row->unread, path)) return 0;
    char name[sizeof row->path];
    // `path` may be row->path itself, as returned by NavMeshData_Path. It is copied to a local
    // first so the later strcpy into row->path never overlaps its source.
    strcpy(name, path);
    char full[1024];
    if (!FullPath(app, name, full, sizeof full)) return 0;

    Writer w{nullptr, 0, 0, true};
    // The fields are written in the order ReadInto reads them.
    Put(&w, kMagic, 8);
    const KST_NavMeshBuildSettings& s = row->settings;
    W32(&w, uint32_t(s.agent_type_id));
    WF(&w, s.agent_radius);
    WF(&w, s.voxel_size);
    W32(&w, uint32_t(s.tile_size));
    WF(&w, s.min_region_area);
    WF(&w, s.outline_tolerance);
    for (float b : row->bounds) WF(&w, b);
    W32(&w, uint32_t(row->border));
    W32(&w, uint32_t(row->tile_count));
    for (int32_t t = 0; t < row->tile_count; t++) {
        const NavTile& tile = row->tiles[t];
        W32(&w, uint32_t(tile.tile_x));
        W32(&w, uint32_t(tile.tile_y));
        W32(&w, uint32_t(tile.grid_width));
        // The first call only counts the runs, so the count can be written ahead of them.
        W32(&w, WriteRuns(nullptr, tile));
        WriteRuns(&w, tile);
        W32(&w, uint32_t(tile.vert_count));
        for (int32_t i = 0; i < tile.vert_count * 2; i++) W16(&w, tile.verts[i]);
        W32(&w, uint32_t(tile.poly_count));
        for (int32_t p = 0; p < tile.poly_count; p++) {
            const NavPoly& poly = tile.polys[p];
            W8(&w, poly.vert_count);
            W8(&w, poly.area);
            for (uint16_t v : poly.verts) W16(&w, v);
            for (uint16_t n : poly.neighbours) W16(&w, n);
        }
    }
    // The link section is always written, so a saved file reloads with its link settings.
    Put(&w, kLinkMagic, 4);
    W8(&w, s.generate_links ? 1 : 0);
    WF(&w, s.jump_distance);
    W32(&w, uint32_t(row->link_count));
    for (int32_t i = 0; i < row->link_count; i++) {
        const NavGeneratedLink& link = row->links[i];
        const NavPoint2 points[4] = {link.takeoff_first, link.takeoff_last, link.landing_first, link.landing_last};
        for (const NavPoint2& point : points) {
            WF(&w, point.x);
            WF(&w, point.y);
        }
    }
    // Written whole through a temporary file: a failed save keeps the old file.
    int written = w.ok && KST_WriteFileAtomic(full, w.data, w.length);
    free(w.data);
    if (!written) return 0;

    // Any other row holding the same path loses it, so NavMeshData_Load finds only this row for
    // that file. The other row keeps its content, is no longer re-read by NavMesh_RefreshAssets,
    // and reports found because its path is empty.
    for (int32_t other = 1; other < world->row_count; other++)
        if (other != id && world->rows[other].in_use && !strcmp(world->rows[other].path, name))
            world->rows[other].path[0] = 0;
    strcpy(row->path, name);
    // The row now matches the file on disk. Recording the new time stops NavMesh_RefreshAssets
    // from re-reading what was just written. The version is not advanced, since the content is
    // unchanged.
    row->unread[0] = 0;
    row->found = 1;
    row->file_time = FileTime(app, name);
    return 1;
}

const char* NavMeshData_Path(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    return row && row->path[0] ? row->path : nullptr;
}

int NavMeshData_Found(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    // A row without a path, such as one whose path was taken over by another row's save, counts as
    // found.
    return row && (row->found || !row->path[0]) ? 1 : 0;
}

int32_t NavMeshData_AgentType(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    return row ? row->settings.agent_type_id : -1;
}

// The pointer points into the rows array, which NewData can move when it grows the table. It must
// not be kept across a load.
KST_NavMeshBuildSettings* NavMeshData_Settings(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    return row ? &row->settings : nullptr;
}

int32_t NavMeshData_Version(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    return row ? row->version : 0;
}

NavMeshDataStats NavMeshData_Stats(App* app, int32_t id) {
    NavMeshDataStats stats;
    memset(&stats, 0, sizeof stats);
    NavMeshDataRow* row = DataOf(app, id);
    if (!row) return stats;
    stats.tile_count = row->tile_count;
    for (int32_t i = 0; i < row->tile_count; i++) {
        stats.poly_count += row->tiles[i].poly_count;
        stats.vert_count += row->tiles[i].vert_count;
    }
    memcpy(stats.bounds, row->bounds, sizeof stats.bounds);
    return stats;
}

int NavMeshData_GeneratedLinkCount(App* app, int32_t id) {
    NavMeshDataRow* row = DataOf(app, id);
    return row ? row->link_count : 0;
}

int NavMeshData_GeneratedLink(App* app, int32_t id, int index, NavGeneratedLink* out) {
    NavMeshDataRow* row = DataOf(app, id);
    if (!row || !out || index < 0 || index >= row->link_count) return 0;
    *out = row->links[index];
    return 1;
}

// Instances are removed first, because their tiles point into this row's tiles. Clearing the row
// afterwards empties its path and in_use flag, so NewData can reuse the id.
void NavMeshData_Free(App* app, int32_t id) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavMeshDataRow* row = NavDataAt(world, id);
    if (!row) return;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (instance->in_use && instance->data_id == id) RemoveInstance(world, instance);
    }
    NavData_FreeContent(row);
    memset(row, 0, sizeof *row);
}

void NavMesh_RefreshAssets(App* app) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return;
    for (int32_t id = 1; id < world->row_count; id++) {
        NavMeshDataRow* row = &world->rows[id];
        // Any change of time triggers a re-read, including the file disappearing (time 0). A file
        // that is still missing keeps time 0 and is not re-read until it appears.
        if (row->in_use && row->path[0] && FileTime(app, row->path) != row->file_time) ReadAsset(app, world, id);
    }
}
