// Placed instances of navigation data: prepared tiles, polygon grids, links
// across tile borders and polygon references.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

// π/180.
static const float kDegreesToRadians = 0.017453292f;

// ------------------------------------------------------------------ tiles

static void FreeInstanceTile(NavInstanceTile* tile) {
    // Releases everything the instance tile owns, including an override tile. The memset leaves it
    // inactive, with no current tile.
    free(tile->vert_pos);
    free(tile->poly_bounds);
    free(tile->links);
    free(tile->link_starts);
    free(tile->grid_starts);
    free(tile->grid_polys);
    free(tile->island_ids);
    NavTile_Free(&tile->override_tile);
    memset(tile, 0, sizeof *tile);
}

static void FreeInstanceTiles(NavInstance* instance) {
    for (int32_t i = 0; i < instance->tile_count; i++) FreeInstanceTile(&instance->tiles[i]);
    free(instance->tiles);
    free(instance->hash);
    instance->tiles = nullptr;
    instance->hash = nullptr;
    instance->tile_count = 0;
    instance->hash_size = 0;
}

// `size` must be a power of two for the mask to act as a modulo. SetupInstanceTiles always picks
// one (4, 8, 16, …).
static uint32_t TileHash(int tile_x, int tile_y, int32_t size) {
    return ((uint32_t(tile_x) * 73856093u) ^ (uint32_t(tile_y) * 19349663u)) & uint32_t(size - 1);
}

// A tile about to be applied, read in place of the current tile of its
// index: everything that refers to it is made before it is swapped in.
struct StagedTile {
    int32_t index;  // -1: none
    const NavTile* tile;
};

// While a tile is staged, every lookup for that index sees the staged tile instead of the one in
// place.
static const NavTile* CurrentTile(const NavInstance* instance, int32_t index, StagedTile staged) {
    return index == staged.index ? staged.tile : instance->tiles[index].current;
}

static int FindTile(const NavInstance* instance, int tile_x, int tile_y, StagedTile staged) {
    // Linear probing. The table is at least twice the tile count, so an empty (-1) slot always
    // ends a failed search. The probe limit also bounds the search.
    if (!instance || instance->hash_size <= 0) return -1;
    uint32_t slot = TileHash(tile_x, tile_y, instance->hash_size);
    for (int32_t probe = 0; probe < instance->hash_size; probe++) {
        int32_t index = instance->hash[slot];
        if (index < 0) return -1;
        const NavTile* tile = CurrentTile(instance, index, staged);
        if (tile->tile_x == tile_x && tile->tile_y == tile_y) return index;
        slot = (slot + 1) & uint32_t(instance->hash_size - 1);
    }
    return -1;
}

int NavInstanceTileAt(const NavInstance* instance, int tile_x, int tile_y) {
    return FindTile(instance, tile_x, tile_y, StagedTile{-1, nullptr});
}

// The tile beside `tile_x, tile_y` one step away; coordinates wrap at the
// ends of the 32-bit range, where no neighbour can be found anyway.
static int NeighbourTile(const NavInstance* instance, int tile_x, int tile_y, int side, StagedTile staged) {
    // Sides 0–3 are −x, +x, −y, +y, so `side ^ 1` is always the opposite side (0↔1, 2↔3).
    static const int kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    return FindTile(instance, int(uint32_t(tile_x) + uint32_t(kStep[side][0])),
                    int(uint32_t(tile_y) + uint32_t(kStep[side][1])), staged);
}

// The grid column or row of a data-space value, kept within [-1, n] before
// it becomes an integer (far-away and empty polygons give huge values).
static int GridCell(float value, float corner, float cell_size, int n) {
    // For example, value − corner = 10 with cell size 4 gives floor(2.5) = 2. NaN fails the `>=
    // -1` test and becomes −1.
    float cell = std::floor((value - corner) / cell_size);
    if (!(cell >= -1.0f)) return -1;
    if (cell > float(n)) return n;
    return int(cell);
}

// Only the geometry arrays are released; links and the override tile are left alone.
static void FreeTileGeometry(NavInstanceTile* tile) {
    free(tile->vert_pos);
    free(tile->poly_bounds);
    free(tile->grid_starts);
    free(tile->grid_polys);
    tile->vert_pos = nullptr;
    tile->poly_bounds = nullptr;
    tile->grid_starts = nullptr;
    tile->grid_polys = nullptr;
}

// On failure the tile is left without geometry, never with a part of it.
int SetupTileGeometry(const NavMeshDataRow* row, NavInstanceTile* tile) {
    FreeTileGeometry(tile);

    const NavTile* data = tile->current;
    const float v = row->settings.voxel_size;
    const int32_t t = row->settings.tile_size;
    // Tile origin in voxels, computed in 64 bits. For example, tile_x 2 and tile size 64 give 128.
    const float origin_x = float(int64_t(data->tile_x) * t);
    const float origin_y = float(int64_t(data->tile_y) * t);

    // At least one element each, so null means only out of memory.
    tile->vert_pos = static_cast<float*>(malloc(size_t(data->vert_count > 0 ? data->vert_count : 1) * 2 * sizeof(float)));
    tile->poly_bounds = static_cast<float*>(malloc(size_t(data->poly_count > 0 ? data->poly_count : 1) * 4 * sizeof(float)));
    // The lookup grid is 16 × 16 for tiles over 63 voxels and 4 × 4 otherwise. One extra start
    // entry holds the closing sum.
    const int n = t > 63 ? 16 : 4;
    tile->grid_starts = static_cast<int32_t*>(calloc(size_t(n * n + 1), sizeof(int32_t)));
    if (!tile->vert_pos || !tile->poly_bounds || !tile->grid_starts) {
        FreeTileGeometry(tile);
        return 0;
    }

    for (int32_t k = 0; k < data->vert_count; k++) {
        // Vertex in data space: (voxel coordinate + origin) × voxel size. For example, (10 + 128)
        // × 0.5 = 69.
        tile->vert_pos[k * 2] = (float(data->verts[k * 2]) + origin_x) * v;
        tile->vert_pos[k * 2 + 1] = (float(data->verts[k * 2 + 1]) + origin_y) * v;
    }
    tile->bounds[0] = origin_x * v;
    tile->bounds[1] = origin_y * v;
    // Upper corner of the tile. With the numbers above, the tile spans 64 to 96.
    tile->bounds[2] = float((int64_t(data->tile_x) + 1) * t) * v;
    tile->bounds[3] = float((int64_t(data->tile_y) + 1) * t) * v;
    for (int32_t p = 0; p < data->poly_count; p++) {
        float* b = &tile->poly_bounds[p * 4];
        // Sentinels, so the first vertex sets the box. A polygon with no vertices keeps them, and
        // GridCell clamps the resulting values.
        b[0] = b[1] = 1e30f;
        b[2] = b[3] = -1e30f;
        const NavPoly& poly = data->polys[p];
        for (int k = 0; k < poly.vert_count; k++) {
            // Vertex indices were checked against the tile's vertex count when the file was read.
            const float* pos = &tile->vert_pos[poly.verts[k] * 2];
            b[0] = std::fmin(b[0], pos[0]);
            b[1] = std::fmin(b[1], pos[1]);
            b[2] = std::fmax(b[2], pos[0]);
            b[3] = std::fmax(b[3], pos[1]);
        }
    }

    tile->grid_size = n;
    // Data-space width of one grid cell. For example, 0.5 × 64 / 16 = 2.
    tile->grid_cell_size = v * float(t) / float(n);
    const float cs = tile->grid_cell_size;
    // Two passes: count the polygons of each cell, then place them in
    // ascending order after the prefix sums.
    auto each_cell = [&](int32_t p, auto&& visit) {
        const float* b = &tile->poly_bounds[p * 4];
        int x0 = GridCell(b[0], tile->bounds[0], cs, n), x1 = GridCell(b[2], tile->bounds[0], cs, n);
        int y0 = GridCell(b[1], tile->bounds[1], cs, n), y1 = GridCell(b[3], tile->bounds[1], cs, n);
        // After clamping, a polygon entirely past one side of the tile has x0 > x1 (or y0 > y1)
        // and lands in no cell.
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 > n - 1) x1 = n - 1;
        if (y1 > n - 1) y1 = n - 1;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) visit(x + y * n);
    };
    // Counts go one slot ahead, so after the prefix sum grid_starts[cell] is the cell's first
    // entry. For example, counts 2, 0, 3 become starts 0, 2, 2, 5.
    for (int32_t p = 0; p < data->poly_count; p++) each_cell(p, [&](int cell) { tile->grid_starts[cell + 1]++; });
    for (int cell = 0; cell < n * n; cell++) tile->grid_starts[cell + 1] += tile->grid_starts[cell];
    const int32_t total = tile->grid_starts[n * n];
    tile->grid_polys = static_cast<int16_t*>(malloc(size_t(total > 0 ? total : 1) * sizeof(int16_t)));
    // Write cursors, one per cell, starting at each cell's first entry.
    int32_t* fill = static_cast<int32_t*>(malloc(size_t(n * n) * sizeof(int32_t)));
    if (!tile->grid_polys || !fill) {
        free(fill);
        FreeTileGeometry(tile);
        return 0;
    }
    memcpy(fill, tile->grid_starts, size_t(n * n) * sizeof(int32_t));
    for (int32_t p = 0; p < data->poly_count; p++)
        each_cell(p, [&](int cell) { tile->grid_polys[fill[cell]++] = int16_t(p); });
    free(fill);
    return 1;
}

// The links leaving one tile's polygons, made apart from the tile so that a
// failure leaves the links the tile had.
struct TileLinks {
    // All links leaving the tile, grouped by source polygon. The links of polygon i are
    // links[starts[i]] to links[starts[i + 1] − 1].
    NavTileLink* links;
    int32_t count, capacity;
    int32_t* starts;
};

static void FreeTileLinks(TileLinks* made) {
    free(made->links);
    free(made->starts);
    *made = TileLinks{};
}

// For every border edge of every polygon, finds the active tile on that side and scans all its
// edges tagged with the opposite side. Overlap is measured along the shared axis in each tile's
// own voxel coordinates. On failure `out` is left empty.
static int MakeLinks(const NavInstance* instance, int tile_index, StagedTile staged, TileLinks* out) {
    *out = TileLinks{};
    const NavTile* data = CurrentTile(instance, tile_index, staged);
    int32_t* starts = static_cast<int32_t*>(malloc(size_t(data->poly_count + 1) * sizeof(int32_t)));
    if (!starts) return 0;
    out->starts = starts;

    for (int32_t i = 0; i < data->poly_count; i++) {
        // Set before the polygon's links are added, so a polygon with no links has an empty range.
        starts[i] = out->count;
        const NavPoly& poly = data->polys[i];
        for (int j = 0; j < poly.vert_count; j++) {
            if (!(poly.neighbours[j] & NAV_BORDER_EDGE)) continue;
            const int side = poly.neighbours[j] & NAV_BORDER_SIDE_MASK;
            int neighbour = NeighbourTile(instance, data->tile_x, data->tile_y, side, staged);
            // No link is made into a missing or inactive tile.
            if (neighbour < 0 || !instance->tiles[neighbour].active) continue;
            // The shared coordinate runs along y for the left and right sides, x otherwise.
            const int axis = side < 2 ? 1 : 0;
            const float a0 = data->verts[poly.verts[j] * 2 + axis];
            const float a1 = data->verts[poly.verts[(j + 1) % poly.vert_count] * 2 + axis];
            const NavTile* other = CurrentTile(instance, neighbour, staged);
            // The matching edge on the other tile carries the border flag with the opposite side.
            const uint16_t facing = uint16_t(NAV_BORDER_EDGE + (side ^ 1));
            for (int32_t k = 0; k < other->poly_count; k++) {
                const NavPoly& op = other->polys[k];
                for (int e = 0; e < op.vert_count; e++) {
                    if (op.neighbours[e] != facing) continue;
                    const float b0 = other->verts[op.verts[e] * 2 + axis];
                    const float b1 = other->verts[op.verts[(e + 1) % op.vert_count] * 2 + axis];
                    const float start = std::fmax(std::fmin(b0, b1), std::fmin(a0, a1));
                    const float end = std::fmin(std::fmax(b0, b1), std::fmax(a0, a1));
                    // Edges that only touch, or give NaN, are skipped. A positive overlap also
                    // means a0 ≠ a1, so the division below is defined.
                    if (!(start < end)) continue;
                    if (!NavGrow(reinterpret_cast<void**>(&out->links), &out->capacity, out->count + 1,
                                 sizeof(NavTileLink))) {
                        FreeTileLinks(out);
                        return 0;
                    }
                    // Overlap as fractions along this polygon's edge from vertex j to vertex j +
                    // 1. For example, a0 = 10, a1 = 0 with the other edge spanning 4 to 8 gives f0
                    // = 0.6, f1 = 0.2, so tmin 0.2 and tmax 0.6.
                    const float f0 = (start - a0) / (a1 - a0), f1 = (end - a0) / (a1 - a0);
                    NavTileLink& link = out->links[out->count++];
                    link.poly = uint16_t(i);
                    link.edge = uint16_t(j);
                    link.neighbour_tile = uint16_t(neighbour);
                    link.neighbour_poly = uint16_t(k);
                    link.tmin = std::fmin(f0, f1);
                    link.tmax = std::fmax(f0, f1);
                }
            }
        }
    }
    // Closing entry, so the range of the last polygon also ends.
    starts[data->poly_count] = out->count;
    return 1;
}

// Ownership moves: the tile's old links are freed and `made` is emptied, so it must not be freed
// afterwards.
static void TakeLinks(NavInstanceTile* tile, TileLinks* made) {
    free(tile->links);
    free(tile->link_starts);
    tile->links = made->links;
    tile->link_count = made->count;
    tile->link_capacity = made->capacity;
    tile->link_starts = made->starts;
    *made = TileLinks{};
}

int ConnectTile(NavInstance* instance, int tile_index) {
    TileLinks made;
    if (!MakeLinks(instance, tile_index, StagedTile{-1, nullptr}, &made)) return 0;
    TakeLinks(&instance->tiles[tile_index], &made);
    return 1;
}

// -------------------------------------------------------------- instances

NavInstance* NavInstanceAt(NavMeshWorld* world, int32_t slot) {
    if (!world || slot < 1 || slot >= world->slot_count) return nullptr;
    NavInstance* instance = &world->instances[slot];
    return instance->in_use ? instance : nullptr;
}

NavInstance* NavInstanceOf(NavMeshWorld* world, uint32_t handle) {
    // Low 16 bits are the slot and high 16 bits the salt. Once the slot is removed or reused its
    // salt changes and old handles fail. For example, slot 3 with salt 7 is 3 + 7 × 65536 =
    // 458755.
    NavInstance* instance = NavInstanceAt(world, int32_t(handle & 0xFFFF));
    return instance && instance->salt == (handle >> 16) ? instance : nullptr;
}

NavPoint2 NavToWorld(const NavInstance* instance, NavPoint2 d) {
    const float c = instance->cosine, s = instance->sine;
    // Rotates the data-space point by the instance's rotation, then adds the position.
    return NavPoint2{instance->position[0] + d.x * c - d.y * s, instance->position[1] + d.x * s + d.y * c};
}

NavPoint2 NavToLocal(const NavInstance* instance, NavPoint2 w) {
    const float c = instance->cosine, s = instance->sine;
    const float ex = w.x - instance->position[0], ey = w.y - instance->position[1];
    // Inverse of NavToWorld: subtracts the position, then rotates by the negative angle. At 90°,
    // world offset (0, 1) maps back to (1, 0).
    return NavPoint2{ex * c + ey * s, -ex * s + ey * c};
}

int SetupInstanceTiles(NavMeshWorld* world, NavInstance* instance) {
    world->instance_structure++;
    // Everything is rebuilt from the row, so overrides applied through NavInstanceApplyTile are
    // discarded.
    FreeInstanceTiles(instance);
    const NavMeshDataRow* row = NavDataAt(world, instance->data_id);
    if (!row) return 0;
    instance->data_version_seen = row->version;
    instance->agent_type_id = row->settings.agent_type_id;
    const int32_t count = row->tile_count;
    // Table size is a power of two, at least twice the tile count. For example, 5 tiles give 4 → 8
    // → 16.
    int32_t hash_size = 4;
    while (hash_size < 2 * count) hash_size *= 2;
    // Zero-filled, so tiles not yet set up are inactive and own nothing.
    instance->tiles = static_cast<NavInstanceTile*>(calloc(size_t(count > 0 ? count : 1), sizeof(NavInstanceTile)));
    instance->hash = static_cast<int32_t*>(malloc(size_t(hash_size) * sizeof(int32_t)));
    if (!instance->tiles || !instance->hash) {
        FreeInstanceTiles(instance);
        return 0;
    }
    instance->hash_size = hash_size;
    for (int32_t i = 0; i < hash_size; i++) instance->hash[i] = -1;

    int ok = 1;
    for (int32_t i = 0; i < count; i++) {
        NavInstanceTile* tile = &instance->tiles[i];
        instance->tile_count = i + 1;
        tile->current = &row->tiles[i];
        // Each tile gets a new salt, so polygon references made before a rebuild stop resolving.
        world->tile_salt = NavNextSalt(world->tile_salt);
        tile->salt = world->tile_salt;
        tile->active = 1;
        if (!SetupTileGeometry(row, tile)) {
            // The tiles set up so far stay; this one is not counted.
            FreeInstanceTile(tile);
            instance->tile_count = i;
            ok = 0;
            break;
        }
        uint32_t slot = TileHash(tile->current->tile_x, tile->current->tile_y, hash_size);
        while (instance->hash[slot] >= 0) slot = (slot + 1) & uint32_t(hash_size - 1);
        instance->hash[slot] = i;
    }
    // Links are made only once every tile is in the hash, because MakeLinks looks neighbours up
    // through it. After a geometry failure, no tile is linked.
    for (int32_t i = 0; ok && i < instance->tile_count; i++) ok = ConnectTile(instance, i);

    float* b = instance->bounds;
    b[0] = b[1] = 1e30f;
    b[2] = b[3] = -1e30f;
    // Instance bounds are the world-space box around the rotated corners of the data bounds and of
    // each tile's box.
    auto take_box = [&](const float box[4]) {
        const NavPoint2 corners[4] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
        for (const NavPoint2& corner : corners) {
            NavPoint2 w = NavToWorld(instance, corner);
            b[0] = std::fmin(b[0], w.x);
            b[1] = std::fmin(b[1], w.y);
            b[2] = std::fmax(b[2], w.x);
            b[3] = std::fmax(b[3], w.y);
        }
    };
    take_box(row->bounds);
    for (int32_t i = 0; i < instance->tile_count; i++) take_box(instance->tiles[i].bounds);
    world->nav_version++;
    return ok;
}

void RemoveInstance(NavMeshWorld* world, NavInstance* instance) {
    world->instance_structure++;
    FreeInstanceTiles(instance);
    // The salt survives the wipe, so the next use of this slot continues from it and old handles
    // stay invalid.
    const uint16_t salt = instance->salt;
    memset(instance, 0, sizeof *instance);
    instance->salt = salt;
    world->links_dirty = 1;
    world->nav_version++;
    world->topology++;
}

uint32_t NavMesh_AddNavMeshData(App* app, int32_t data_id, const float position[2], float rotation_degrees) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || !NavDataAt(world, data_id)) return 0;
    int32_t slot = 1;
    while (slot < world->slot_count && world->instances[slot].in_use) slot++;
    if (slot >= world->slot_count) {
        // Slots stop at 65534, so a slot always fits the 16 bits it gets in handles and polygon
        // references.
        if (world->slot_count > 65534) return 0;
        if (world->slot_count == 0) world->slot_count = 1;
        slot = world->slot_count;
        if (!NavGrow(reinterpret_cast<void**>(&world->instances), &world->slot_capacity, slot + 1, sizeof(NavInstance)))
            return 0;
        world->slot_count = slot + 1;
    }
    NavInstance* instance = &world->instances[slot];
    // The salt advances from the slot's previous one before the slot is cleared.
    const uint16_t salt = NavNextSalt(instance->salt);
    memset(instance, 0, sizeof *instance);
    instance->salt = salt;
    instance->in_use = 1;
    instance->data_id = data_id;
    instance->position[0] = position ? position[0] : 0.0f;
    instance->position[1] = position ? position[1] : 0.0f;
    instance->rotation = rotation_degrees;
    instance->cosine = std::cos(rotation_degrees * kDegreesToRadians);
    instance->sine = std::sin(rotation_degrees * kDegreesToRadians);
    if (!SetupInstanceTiles(world, instance)) {
        // On failure the slot is released again and 0 is returned.
        RemoveInstance(world, instance);
        return 0;
    }
    world->topology++;
    world->links_dirty = 1;
    // The slot is at least 1, so a handle is never 0, the failure value.
    return uint32_t(slot) + uint32_t(salt) * 65536u;
}

void NavMesh_RemoveNavMeshData(App* app, uint32_t handle) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (NavInstance* instance = NavInstanceOf(world, handle)) RemoveInstance(world, instance);
}

void NavMesh_RemoveAllNavMeshData(App* app) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return;
    for (int32_t slot = 1; slot < world->slot_count; slot++)
        if (world->instances[slot].in_use) RemoveInstance(world, &world->instances[slot]);
}

int NavMesh_InstanceCount(App* app) {
    NavMeshWorld* world = NavWorld(app, 0);
    int count = 0;
    for (int32_t slot = 1; world && slot < world->slot_count; slot++) count += world->instances[slot].in_use;
    return count;
}

int32_t NavMesh_Version(App* app) {
    NavMeshWorld* world = NavWorld(app, 0);
    return world ? world->nav_version : 0;
}

int NavInstanceTileRange(NavMeshWorld* world, const NavInstance* instance, const float box[4], float margin,
                         int32_t out_range[4]) {
    if (!instance || !box || !out_range) return 0;
    const NavMeshDataRow* row = NavDataAt(world, instance->data_id);
    if (!row || !(row->settings.voxel_size > 0) || row->settings.tile_size <= 0) return 0;
    // Data-space width of one tile. For example, voxel size 0.5 and tile size 64 give 32.
    const float span = row->settings.voxel_size * float(row->settings.tile_size);
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    const NavPoint2 corners[4] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    // The world box's corners are turned into data space, and their local box is taken.
    for (const NavPoint2& corner : corners) {
        NavPoint2 d = NavToLocal(instance, corner);
        lo[0] = std::fmin(lo[0], d.x);
        lo[1] = std::fmin(lo[1], d.y);
        hi[0] = std::fmax(hi[0], d.x);
        hi[1] = std::fmax(hi[1], d.y);
    }
    // Kept within the 32-bit range before the conversion.
    auto tile_of = [span](float value) {
        // Tile index = floor(value / span), computed in double. For example, local x 40 to 70 with
        // margin 5 covers tiles floor(35/32) = 1 to floor(75/32) = 2, inclusive. NaN becomes
        // INT32_MIN.
        double t = std::floor(double(value) / double(span));
        if (!(t > -2147483648.0)) return INT32_MIN;
        if (t > 2147483647.0) return INT32_MAX;
        return int32_t(t);
    };
    out_range[0] = tile_of(lo[0] - margin);
    out_range[1] = tile_of(lo[1] - margin);
    out_range[2] = tile_of(hi[0] + margin);
    out_range[3] = tile_of(hi[1] + margin);
    return 1;
}

// Takes ownership of `tile` in every case: it is freed on bad arguments or failure, and otherwise
// moved in, and the caller's struct is zeroed. A null tile resets the index to the row's own tile.
int NavInstanceApplyTile(NavMeshWorld* world, int32_t slot, int32_t tile_index, NavTile* tile) {
    NavInstance* instance = NavInstanceAt(world, slot);
    NavMeshDataRow* row = instance ? NavDataAt(world, instance->data_id) : nullptr;
    if (!row || tile_index < 0 || tile_index >= instance->tile_count || tile_index >= row->tile_count) {
        NavTile_Free(tile);
        return 0;
    }
    NavTile given{};
    if (tile) {
        // The override holds no area grid: the caller's grid goes with the rest.
        free(tile->areas);
        tile->areas = nullptr;
        given = *tile;
        memset(tile, 0, sizeof *tile);
    }
    // The new geometry and every link that reads the new tile (its own and
    // its neighbours') are made before anything of the tile is released, so
    // that running out of memory leaves the tile, its override, its salt and
    // all links as they were.
    NavTile* next = tile ? &given : &row->tiles[tile_index];
    const StagedTile staged{tile_index, next};
    NavInstanceTile geometry{};
    geometry.current = next;
    // Neighbours are found by the row tile's coordinates. A neighbour equal to the tile itself is
    // skipped so its links are not made twice.
    const NavTile& data = row->tiles[tile_index];
    int32_t linked[5] = {tile_index};
    int linked_count = 1;
    for (int side = 0; side < 4; side++) {
        const int neighbour = NeighbourTile(instance, data.tile_x, data.tile_y, side, staged);
        if (neighbour >= 0 && neighbour != tile_index) linked[linked_count++] = neighbour;
    }
    TileLinks links[5] = {};
    int ok = SetupTileGeometry(row, &geometry);
    // Neighbours' links are remade too, because their links into this tile name polygons of the
    // tile being replaced.
    for (int k = 0; ok && k < linked_count; k++) ok = MakeLinks(instance, linked[k], staged, &links[k]);
    if (!ok) {
        for (TileLinks& made : links) FreeTileLinks(&made);
        FreeTileGeometry(&geometry);
        NavTile_Free(&given);
        return 0;
    }

    NavInstanceTile* it = &instance->tiles[tile_index];
    // The old override is released only once nothing can fail any more.
    NavTile_Free(&it->override_tile);
    it->override_tile = given;
    it->current = tile ? &it->override_tile : &row->tiles[tile_index];
    FreeTileGeometry(it);
    it->vert_pos = geometry.vert_pos;
    it->poly_bounds = geometry.poly_bounds;
    it->grid_size = geometry.grid_size;
    it->grid_cell_size = geometry.grid_cell_size;
    it->grid_starts = geometry.grid_starts;
    it->grid_polys = geometry.grid_polys;
    memcpy(it->bounds, geometry.bounds, sizeof it->bounds);
    for (int k = 0; k < linked_count; k++) TakeLinks(&instance->tiles[linked[k]], &links[k]);
    // Only this tile gets a new salt, so references to its replaced polygons fail. Neighbours'
    // references stay valid.
    world->tile_salt = NavNextSalt(world->tile_salt);
    it->salt = world->tile_salt;
    world->nav_version++;
    world->topology++;
    world->links_dirty = 1;
    return 1;
}

int NavInstanceTileReset(NavMeshWorld* world, int32_t slot, int32_t tile_index) {
    return NavInstanceApplyTile(world, slot, tile_index, nullptr);
}

static void RefreshInstance(NavMeshWorld* world, NavInstance* instance) {
    // The result is not checked. After a failed rebuild the instance stays in use with whatever
    // tiles were set up.
    SetupInstanceTiles(world, instance);
    world->topology++;
    world->links_dirty = 1;
}

void NavRefreshInstances(NavMeshWorld* world) {
    if (!world) return;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        const NavMeshDataRow* row = instance->in_use ? NavDataAt(world, instance->data_id) : nullptr;
        // Rebuilds only instances whose data version changed since their last setup.
        if (row && instance->data_version_seen != row->version) RefreshInstance(world, instance);
    }
}

// Rebuilds every instance of this data, whatever its version.
void NavRefreshInstancesOf(NavMeshWorld* world, int32_t data_id) {
    for (int32_t slot = 1; world && slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (instance->in_use && instance->data_id == data_id) RefreshInstance(world, instance);
    }
}

// ------------------------------------------------------------- references

NavInstanceTile* NavRefTile(NavMeshWorld* world, NavPolyRef ref, const NavPoly** poly, NavInstance** instance) {
    if (!world) return nullptr;
    // Reference layout from the high bits: slot, salt, tile index and polygon index, 16 bits each.
    const uint32_t slot = uint32_t(ref >> 48), salt = uint32_t(ref >> 32) & 0xFFFF;
    const uint32_t tile_index = uint32_t(ref >> 16) & 0xFFFF, poly_index = uint32_t(ref) & 0xFFFF;
    NavInstance* in = NavInstanceAt(world, int32_t(slot));
    if (!in || int32_t(tile_index) >= in->tile_count) return nullptr;
    NavInstanceTile* tile = &in->tiles[tile_index];
    // An inactive tile, a changed salt or an index past the current tile's polygon count all
    // reject the reference.
    if (!tile->active || tile->salt != salt || int32_t(poly_index) >= tile->current->poly_count) return nullptr;
    if (poly) *poly = &tile->current->polys[poly_index];
    if (instance) *instance = in;
    return tile;
}

int NavRefValid(NavMeshWorld* world, NavPolyRef ref) {
    // A zero reference is never valid.
    return ref && NavRefTile(world, ref, nullptr, nullptr) ? 1 : 0;
}
