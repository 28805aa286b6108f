// Run-time builds of navigation data: the tile range, rasterizing and
// building every tile on the job workers, reusing tiles whose area grids did
// not change, and replacing the row's tile set.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_build/navmesh_build.h"

namespace {

// Per-entry outcome. NONE means no tile: the grid was dropped, or the builder failed. BUILT means
// built[k] holds a new tile. UNCHANGED means the grid matched the old tile's areas byte for byte,
// so the old tile is carried over.
enum : uint8_t { STATUS_NONE = 0, STATUS_BUILT = 1, STATUS_UNCHANGED = 2 };
// Cap on columns times rows for one build. Larger ranges make BuildInto return -1, which also
// keeps the entry count within int32_t.
enum { MAX_BUILD_TILES = 65535 };

// Shared by RasterJob and BuildJob. Every array is indexed by entry k, where tile x is first_x + k
// % columns and tile y is first_y + k / columns. With columns 3, k = 5 is column 2, row 1. Each
// job writes only the entries in its own range.
struct BuildContext {
    const KST_NavMeshBuildSettings* settings;
    const NavBuildSource* sources;
    int32_t source_count;
    // Cells added on every side of a tile's grid, from NavBuild_Border.
    int32_t border;
    int32_t first_x, first_y;
    int32_t columns;
    // Owned by the context until the tile list takes them. An entry is null when the tile had no
    // walkable core or malloc failed.
    uint8_t** grids;
    NavTile* built;
    uint8_t* status;
    uint8_t** old_grids;  // null without reuse
    // For entry k, the index in row->tiles of the old tile at that position, or -1.
    int32_t* old_indices;
};

// One byte per cell over the bordered square: tile_size 64 and border 3 give 70 * 70 = 4900 bytes.
size_t GridBytes(const BuildContext* c) {
    const size_t s = size_t(c->settings->tile_size) + 2 * size_t(c->border);
    return s * s;
}

// Each entry gets a grid cleared to NAV_CELL_EMPTY, then the sources are rasterized into it at
// that entry's tile coordinates. A failed malloc leaves grids[k] null, so the tile is simply
// absent.
void RasterJob(void* user, int32_t first, int32_t end, int32_t) {
    BuildContext* c = static_cast<BuildContext*>(user);
    const int32_t n = c->settings->tile_size, b = c->border, s = n + 2 * b;
    for (int32_t k = first; k < end; k++) {
        const size_t bytes = GridBytes(c);
        uint8_t* grid = static_cast<uint8_t*>(malloc(bytes));
        if (!grid) continue;
        memset(grid, NAV_CELL_EMPTY, bytes);
        NavBuild_Rasterize(c->sources, c->source_count, c->settings->voxel_size, n, b, c->first_x + k % c->columns,
                           c->first_y + k / c->columns, grid);
        // A tile whose core has nothing walkable is dropped before the builder runs.
        bool walkable = false;
        // Only the n by n core is tested; border cells never make a tile walkable.
        for (int32_t y = 0; y < n && !walkable; y++) {
            // Skips b border rows and b border columns, so core cell (x, y) sits at (b + y) * s +
            // b + x.
            const uint8_t* row = grid + size_t(s) * size_t(b + y) + b;
            for (int32_t x = 0; x < n; x++)
                if (row[x] != NAV_CELL_EMPTY && row[x] != NAV_AREA_BLOCKED) {
                    walkable = true;
                    break;
                }
        }
        if (walkable) {
            c->grids[k] = grid;
        } else {
            free(grid);
        }
    }
}

// Runs only after RasterJob has finished every grid. Status is reset first, so a failed
// NavBuild_Tile leaves NONE.
void BuildJob(void* user, int32_t first, int32_t end, int32_t) {
    BuildContext* c = static_cast<BuildContext*>(user);
    for (int32_t k = first; k < end; k++) {
        c->status[k] = STATUS_NONE;
        if (!c->grids[k]) continue;
        // The comparison covers the border too, so a change that reaches only the border still
        // forces a rebuild. Old grids exist only when border and settings match, so both buffers
        // have the same size.
        if (c->old_grids && c->old_grids[k] && memcmp(c->old_grids[k], c->grids[k], GridBytes(c)) == 0) {
            c->status[k] = STATUS_UNCHANGED;
            continue;
        }
        if (NavBuild_Tile(c->settings, c->border, c->grids[k], nullptr, c->first_x + k % c->columns,
                          c->first_y + k / c->columns, &c->built[k]))
            c->status[k] = STATUS_BUILT;
    }
}

// The tile column or row of a data-space coordinate; 0 when it has none.
bool TileOf(float value, float voxel_size, int32_t tile_size, int64_t* out) {
    // Value 10, voxel 0.25 and tile 16 give 2.5, which floors to tile 2; value -1 gives -0.25,
    // which floors to -1.
    const float cells = value / voxel_size / float(tile_size);
    if (!std::isfinite(cells)) return false;
    const double tile = std::floor(double(cells));
    // Keeps the tile within int32_t, since first_x and first_y are later narrowed to it.
    if (tile < -2147483648.0 || tile > 2147483647.0) return false;
    *out = int64_t(tile);
    return true;
}

// The negated comparisons also catch NaN: a NaN voxel size becomes 0.005, and other NaN fields
// become 0.
void Clamp(KST_NavMeshBuildSettings* s) {
    if (!(s->voxel_size >= 0.005f)) s->voxel_size = 0.005f;
    if (s->tile_size < 16) s->tile_size = 16;
    if (s->tile_size > 1024) s->tile_size = 1024;
    if (!(s->agent_radius >= 0)) s->agent_radius = 0;
    if (!(s->min_region_area >= 0)) s->min_region_area = 0;
    if (!(s->outline_tolerance >= 0)) s->outline_tolerance = 0;
    if (!(s->jump_distance > 0)) s->jump_distance = 0;
    s->generate_links = s->generate_links ? 1 : 0;
}

// Exact float equality. Any difference makes NavMeshData_Rebuild build without reuse.
bool SameSettings(const KST_NavMeshBuildSettings& a, const KST_NavMeshBuildSettings& b) {
    return a.agent_type_id == b.agent_type_id && a.agent_radius == b.agent_radius && a.voxel_size == b.voxel_size &&
           a.tile_size == b.tile_size && a.min_region_area == b.min_region_area &&
           a.outline_tolerance == b.outline_tolerance && (a.generate_links != 0) == (b.generate_links != 0) &&
           a.jump_distance == b.jump_distance;
}

// Afterwards the row's version equals the world's latest version.
void NewVersion(NavMeshWorld* world, NavMeshDataRow* row) {
    world->data_version = NavNextVersion(world->data_version);
    row->version = world->data_version;
}

// Placed instances of a row whose tile array was replaced: with a new version
// they are set up again at once; otherwise every tile kept its index and its
// buffers, and only the records they point at moved.
void FollowNewTiles(NavMeshWorld* world, int32_t id, bool new_version) {
    // Instances of the row are set up again by NavRefreshInstancesOf.
    if (new_version) {
        NavRefreshInstancesOf(world, id);
        return;
    }
    NavMeshDataRow* row = &world->rows[id];
    // Slots are scanned from 1 upward.
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (!instance->in_use || instance->data_id != id) continue;
        // Bounded by both counts; tiles currently pointing at their override_tile keep it.
        for (int32_t i = 0; i < instance->tile_count && i < row->tile_count; i++)
            if (instance->tiles[i].current != &instance->tiles[i].override_tile)
                instance->tiles[i].current = &row->tiles[i];
    }
}

// Frees only grids still owned here; after the transfer loop every entry is null. With entries 0
// no grid is freed.
void FreeArrays(BuildContext* c, int32_t entries) {
    if (c->grids)
        for (int32_t k = 0; k < entries; k++) free(c->grids[k]);
    free(c->grids);
    free(c->built);
    free(c->status);
    free(c->old_grids);
    free(c->old_indices);
}

// The number of tiles that changed, or -1 with the row untouched.
int32_t BuildInto(App* app, NavMeshWorld* world, int32_t id, const NavBuildSource* sources, int32_t count,
                  const float bounds_in[4], bool reuse) {
    // Flow: tile range from bounds, then work arrays, an optional old-grid map, the raster and
    // build jobs, the new tile array, counting removals, swapping the array into the row, and
    // versioning.
    NavMeshDataRow* row = &world->rows[id];
    const KST_NavMeshBuildSettings* settings = &row->settings;
    const int32_t b = NavBuild_Border(settings);
    float bounds[4] = {0, 0, 0, 0};
    // Missing or inverted bounds (max below min) leave all zeros, which gives the single tile at
    // 0, 0.
    if (bounds_in && !(bounds_in[2] < bounds_in[0] || bounds_in[3] < bounds_in[1])) memcpy(bounds, bounds_in, sizeof bounds);
    int64_t x0, y0, x1, y1;
    // Bounds come from colliders: non-finite or far-away values give no range.
    if (!TileOf(bounds[0], settings->voxel_size, settings->tile_size, &x0) ||
        !TileOf(bounds[1], settings->voxel_size, settings->tile_size, &y0) ||
        !TileOf(bounds[2], settings->voxel_size, settings->tile_size, &x1) ||
        !TileOf(bounds[3], settings->voxel_size, settings->tile_size, &y1))
        return -1;
    // X bounds 0 to 40 with voxel 0.25 and tile 16 give x0 0 and x1 10, so 11 columns.
    const int64_t columns = x1 - x0 + 1, rows = y1 - y0 + 1;
    // Each span fits in 33 bits, so the int64_t product cannot overflow before the cap check.
    if (columns < 1 || rows < 1 || columns * rows > MAX_BUILD_TILES) return -1;
    const int32_t entries = int32_t(columns * rows);

    BuildContext c{};
    c.settings = settings;
    c.sources = count > 0 ? sources : nullptr;
    c.source_count = sources ? count : 0;
    c.border = b;
    c.first_x = int32_t(x0);
    c.first_y = int32_t(y0);
    c.columns = int32_t(columns);
    // Zeroed, so grids start null and every status starts as NONE.
    c.grids = static_cast<uint8_t**>(calloc(size_t(entries), sizeof(uint8_t*)));
    c.built = static_cast<NavTile*>(calloc(size_t(entries), sizeof(NavTile)));
    c.status = static_cast<uint8_t*>(calloc(size_t(entries), 1));
    if (!c.grids || !c.built || !c.status) {
        FreeArrays(&c, 0);
        return -1;
    }
    // Reuse needs the same border and existing tiles. Each old tile inside the new range is mapped
    // to its entry; tiles outside are ignored here.
    if (reuse && row->border == b && row->tile_count > 0) {
        c.old_grids = static_cast<uint8_t**>(calloc(size_t(entries), sizeof(uint8_t*)));
        c.old_indices = static_cast<int32_t*>(malloc(size_t(entries) * sizeof(int32_t)));
        // If either array fails to allocate, reuse is dropped and every tile is built anew.
        if (c.old_grids && c.old_indices) {
            for (int32_t k = 0; k < entries; k++) c.old_indices[k] = -1;
            for (int32_t j = 0; j < row->tile_count; j++) {
                const NavTile& old = row->tiles[j];
                const int64_t dx = int64_t(old.tile_x) - x0, dy = int64_t(old.tile_y) - y0;
                if (dx < 0 || dy < 0 || dx >= columns || dy >= rows) continue;
                const int64_t k = dx + dy * columns;
                // Borrowed from the row; the row still owns these buffers.
                c.old_grids[k] = old.areas;
                c.old_indices[k] = j;
            }
        } else {
            free(c.old_grids);
            free(c.old_indices);
            c.old_grids = nullptr;
            c.old_indices = nullptr;
        }
    }

    // The build job depends on the raster handle, and Job_Complete waits for both jobs.
    JobHandle raster = Job_ParallelFor(app, RasterJob, &c, entries, 1, 0);
    Job_Complete(app, Job_ParallelFor(app, BuildJob, &c, entries, 1, raster));

    NavTile* tiles = nullptr;
    int32_t tile_count = 0, tile_capacity = 0;
    int32_t changed = 0;
    bool moved_index = false;
    for (int32_t k = 0; k < entries; k++) {
        // An entry lands in the new array only if it produced a tile and NavGrow made room;
        // otherwise its grid and built data are freed.
        const bool fits = c.status[k] != STATUS_NONE &&
                          NavGrow(reinterpret_cast<void**>(&tiles), &tile_capacity, tile_count + 1, sizeof(NavTile));
        if (!fits) {
            free(c.grids[k]);
            c.grids[k] = nullptr;
            NavBuild_FreeTile(&c.built[k]);
            continue;
        }
        // The old tile moves whole. Its row copy loses its pointers, so NavData_FreeContent will
        // not free buffers now in the new array. Landing at a different index sets moved_index,
        // because instances follow tiles by index.
        if (c.status[k] == STATUS_UNCHANGED) {
            NavTile& old = row->tiles[c.old_indices[k]];
            if (c.old_indices[k] != tile_count) moved_index = true;
            tiles[tile_count++] = old;
            old.areas = nullptr;
            old.verts = nullptr;
            old.polys = nullptr;
            old.vert_count = old.poly_count = 0;
            free(c.grids[k]);
        } else {
            NavTile& tile = c.built[k];
            tile.areas = c.grids[k];
            tile.grid_width = settings->tile_size + 2 * b;
            tiles[tile_count++] = tile;
            changed++;
        }
        // Nulling keeps FreeArrays away from buffers that the tiles now own.
        c.grids[k] = nullptr;
    }
    // Old tiles that stayed where they were disappear: outside the range, or
    // replaced by nothing.
    for (int32_t j = 0; j < row->tile_count; j++) {
        // Old tiles still holding areas were not carried over. Those replaced by a BUILT entry
        // were already counted; the rest count as removed.
        const NavTile& old = row->tiles[j];
        if (!old.areas) continue;
        const int64_t dx = int64_t(old.tile_x) - x0, dy = int64_t(old.tile_y) - y0;
        const bool inside = dx >= 0 && dy >= 0 && dx < columns && dy < rows;
        if (!inside || c.status[dx + dy * columns] != STATUS_BUILT) changed++;
    }
    // Frees only what is left of the old tiles, then installs the new array.
    NavData_FreeContent(row);
    row->tiles = tiles;
    row->tile_count = tile_count;
    row->tile_capacity = tile_capacity;
    row->border = b;
    memcpy(row->bounds, bounds, sizeof bounds);
    FreeArrays(&c, entries);

    // Jump links are regenerated over the whole row after every build.
    if (settings->generate_links && settings->jump_distance > 0 && row->tile_count > 0) NavGenerateJumpLinks(row);
    // A moved index alone forces a new version, even with no changed tile.
    const bool new_version = changed > 0 || moved_index;
    if (new_version) NewVersion(world, row);
    FollowNewTiles(world, id, new_version);
    return changed;
}

}  // namespace

// Makes a fresh row with clamped settings and builds it without reuse. On failure the row is freed
// and zeroed, and 0 is returned.
int32_t NavMeshData_Build(App* app, const KST_NavMeshBuildSettings* settings, const NavBuildSource* sources,
                          int32_t count, const float bounds[4]) {
    NavMeshWorld* world = NavWorld(app, 1);
    int32_t id = NewData(world);
    if (!id) return 0;
    NavMeshDataRow* row = &world->rows[id];
    if (settings) row->settings = *settings;
    Clamp(&row->settings);
    row->found = 1;
    if (BuildInto(app, world, id, sources, count, bounds, false) < 0) {
        NavData_FreeContent(&world->rows[id]);
        memset(&world->rows[id], 0, sizeof(NavMeshDataRow));
        return 0;
    }
    // Runs even when BuildInto already bumped the version, so a build with no tiles still gets
    // one.
    NewVersion(world, &world->rows[id]);
    return id;
}

// Rebuilds with the row's current settings and reuses matching tiles. Returns the changed count,
// or -1 for an unknown id or an unusable range.
int32_t NavMeshData_Update(App* app, int32_t id, const NavBuildSource* sources, int32_t count,
                           const float bounds[4]) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!NavDataAt(world, id)) return -1;
    return BuildInto(app, world, id, sources, count, bounds, true);
}

// Reuse holds only when the clamped new settings equal the old ones. On failure the row's tiles
// are untouched and the old settings are restored.
int NavMeshData_Rebuild(App* app, int32_t id, const KST_NavMeshBuildSettings* settings,
                        const NavBuildSource* sources, int32_t count, const float bounds[4]) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavMeshDataRow* row = NavDataAt(world, id);
    if (!row) return 0;
    const KST_NavMeshBuildSettings remembered = row->settings;
    if (settings) row->settings = *settings;
    Clamp(&row->settings);
    const bool reuse = SameSettings(row->settings, remembered);
    if (BuildInto(app, world, id, sources, count, bounds, reuse) < 0) {
        world->rows[id].settings = remembered;
        return 0;
    }
    row = &world->rows[id];
    row->found = 1;
    // Versioning and the instance refresh run even when nothing changed.
    NewVersion(world, row);
    NavRefreshInstancesOf(world, id);
    return 1;
}
