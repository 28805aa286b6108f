#pragma once
// The navigation world record and the internal calls of the navigation
// modules (data rows, instances, tiles, references).
#include <cstddef>
#include <cstdint>

#include "navigation/navmesh/navmesh.h"

struct NavMeshDataRow {
    char path[256];  // asset path; empty for data built at run time
    uint8_t in_use;
    uint8_t found;
    KST_NavMeshBuildSettings settings;
    int32_t border;  // cells around a tile's core in its area grid
    NavTile* tiles;
    int32_t tile_count, tile_capacity;
    float bounds[4];
    int64_t file_time;
    int32_t version;
    NavGeneratedLink* links;
    int32_t link_count, link_capacity;
};

// A link from a polygon edge to a polygon of the neighbouring tile, over the
// fractions [tmin, tmax] of the edge from its first vertex.
struct NavTileLink {
    uint16_t poly;
    uint16_t edge;
    uint16_t neighbour_tile;
    uint16_t neighbour_poly;
    float tmin, tmax;
};

struct NavInstanceTile {
    NavTile* current;      // the data row's tile, or &override_tile
    NavTile override_tile; // applied at run time; holds no area grid
    uint16_t salt;
    uint8_t active;
    float* vert_pos;     // data-space x, y per vertex
    float* poly_bounds;  // min x, min y, max x, max y per polygon
    NavTileLink* links;
    int32_t link_count, link_capacity;
    int32_t* link_starts;  // poly_count + 1
    int32_t grid_size;     // 4 or 16 cells a side
    float grid_cell_size;
    int32_t* grid_starts;  // grid_size^2 + 1
    int16_t* grid_polys;
    float bounds[4];
    int32_t carve_list_serial;
    int32_t* island_ids;
    int32_t first_poly_number;
    int32_t carve_entry_index;
};

struct NavInstance {
    uint8_t in_use;
    uint16_t salt;
    int32_t data_id;
    int32_t data_version_seen;
    float position[2];
    float rotation;
    float cosine, sine;
    NavInstanceTile* tiles;
    int32_t tile_count;
    int32_t* hash;
    int32_t hash_size;
    float bounds[4];
    int32_t agent_type_id;
    uint64_t owner;  // the entity that placed it, 0 for game code
};

// The navigation world of an engine context (the App's navigation member).
struct NavigationState {
    char area_names[NAV_AREA_COUNT][32];
    float area_costs[NAV_AREA_COUNT];
    NavAgentType agent_types[NAV_MAX_AGENT_TYPES];
    int32_t agent_type_count;

    NavMeshDataRow* rows;  // row 0 never used
    int32_t row_count, row_capacity;

    NavInstance* instances;  // slot 0 never used
    int32_t slot_count, slot_capacity;

    uint16_t tile_salt;
    int32_t nav_version;
    int32_t data_version;
    int32_t instance_structure;
    int32_t topology;
    uint8_t links_dirty;
    int32_t pathfinding_iterations;
};
typedef NavigationState NavMeshWorld;

// Counters that skip 0 when they wrap, so 0 keeps meaning none.
inline uint16_t NavNextSalt(uint16_t value) { return uint16_t(value + 1) ? uint16_t(value + 1) : uint16_t(1); }
inline int32_t NavNextVersion(int32_t value) {
    uint32_t next = uint32_t(value) + 1u;
    return int32_t(next ? next : 1u);
}

// Grows an array to hold `needed` items, doubling its capacity from 8 and
// clearing the new entries; 0 when out of memory (the array is unchanged).
int NavGrow(void** items, int32_t* capacity, int32_t needed, size_t element_size);

// The world of the context; created (with default settings) when `create` is set.
NavMeshWorld* NavWorld(App* app, int create);

NavMeshDataRow* NavDataAt(NavMeshWorld* world, int32_t id);
int32_t NewData(NavMeshWorld* world);
// Releases a tile's vertices, polygons and area grid.
void NavTile_Free(NavTile* tile);
void NavData_FreeContent(NavMeshDataRow* row);

NavInstance* NavInstanceAt(NavMeshWorld* world, int32_t slot);
NavInstance* NavInstanceOf(NavMeshWorld* world, uint32_t handle);
NavPoint2 NavToLocal(const NavInstance* instance, NavPoint2 world_point);
NavPoint2 NavToWorld(const NavInstance* instance, NavPoint2 data_point);
int NavInstanceTileAt(const NavInstance* instance, int tile_x, int tile_y);
int NavInstanceTileRange(NavMeshWorld* world, const NavInstance* instance, const float box[4], float margin,
                         int32_t out_range[4]);
// Takes ownership of `tile` (also when it refuses); null resets the tile to the data's own.
int NavInstanceApplyTile(NavMeshWorld* world, int32_t slot, int32_t tile_index, NavTile* tile);
int NavInstanceTileReset(NavMeshWorld* world, int32_t slot, int32_t tile_index);
void NavRefreshInstances(NavMeshWorld* world);
// Sets up again at once the instances of one data row whose tiles changed,
// so that no instance keeps pointing at released tiles.
void NavRefreshInstancesOf(NavMeshWorld* world, int32_t data_id);
int SetupInstanceTiles(NavMeshWorld* world, NavInstance* instance);
void RemoveInstance(NavMeshWorld* world, NavInstance* instance);
int SetupTileGeometry(const NavMeshDataRow* row, NavInstanceTile* tile);
int ConnectTile(NavInstance* instance, int tile_index);

// Resolves a polygon reference; null unless every part of it is current.
NavInstanceTile* NavRefTile(NavMeshWorld* world, NavPolyRef ref, const NavPoly** poly, NavInstance** instance);
int NavRefValid(NavMeshWorld* world, NavPolyRef ref);

int AppendTriangulation(NavMeshTriangulation* out, int32_t* vertex_capacity, int32_t* index_capacity,
                        const NavTile* tile, const KST_NavMeshBuildSettings* settings, const NavInstance* instance);
