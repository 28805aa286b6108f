#pragma once
// The navigation world record and the internal calls of the navigation
// modules (data rows, instances, tiles, references).
#include <cstddef>
#include <cstdint>

#include "core/file/file.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/navmesh.h"

struct NavMeshDataRow {
    char path[256];  // asset path; empty for data built at run time
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the row is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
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
    // Its last carving rebuild could not be listed, made or put in for want
    // of memory: the next obstacle step lists it again.
    uint8_t carve_retry;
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

// One off-mesh link row: the component links first, then the links
// generated in placed data.
struct NavWorldLink {
    uint64_t entity;  // 0 for a generated link
    int32_t agent_type_id;
    NavPoint2 start, end;
    NavPoint2 edge[4];  // the first two span the start, the last two the end
    float width;
    float cost_modifier;  // below 0: the cost of the link's area
    int32_t area;
    uint8_t bidirectional;
    uint8_t activated;
    NavPolyRef start_poly, end_poly;
};

// Link lookup entry: the polygon a link leaves from, and row * 2 + direction
// (1 when a bidirectional link is crossed from its end towards its start).
struct NavLinkFrom {
    NavPolyRef poly;
    int32_t value;
};

// One search node, one per polygon reached.
struct NavNode {
    NavPolyRef ref;
    int32_t parent;  // -1 for none
    NavPoint2 position;
    float cost;
    float total;
    int32_t link;  // -1 across a shared edge and for the start
    uint8_t state;  // NAV_NODE_NEW, NAV_NODE_OPEN, NAV_NODE_CLOSED
    int32_t heap_index;  // -1 when not in the heap
};

enum { NAV_NODE_NEW = 0, NAV_NODE_OPEN = 1, NAV_NODE_CLOSED = 2 };

enum {
    NAV_QUERY_NODES = 16384,
    NAV_QUERY_BUCKETS = 32768,
    NAV_QUERY_PATH = 4096,
    NAV_MAX_NEIGHBOURS = 64,
    NAV_MAX_POLY_VERTS = 8,
};

// The search state of one thread. The arrays are allocated on the first
// search and reused; stamps make the lookup table read as empty at the start
// of every search without clearing it.
struct NavQuery {
    NavNode* nodes;
    int32_t node_count, node_capacity;
    int32_t* bucket_nodes;
    int32_t bucket_count;
    int32_t* bucket_stamps;
    int32_t stamp;
    int32_t* heap;
    int32_t heap_size;
    NavPathPoly* path;
    int32_t path_capacity;
};

// One entry of a polygon's neighbour list. Seen from inside the polygon,
// `left` is the left end of the crossing and `right` its right end; both are
// the link's end on this side for an off-mesh link.
struct NavNeighbor {
    NavPolyRef ref;
    NavPoint2 left, right;
    int32_t link;       // -1 across a shared edge
    int32_t direction;  // 1 when a link is crossed from its end to its start
};

struct NavUpdateState;  // navigation/navmesh_world/nav_update_state.h
struct NavAgentState;   // navigation/navmesh_agent/nav_agent_state.h
struct NavPathField;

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

    // Off-mesh link rows and their lookup table, sorted by polygon; the table
    // is current while `link_table_topology` equals `topology`.
    NavWorldLink* links;
    int32_t link_count, link_capacity;
    int32_t component_link_count;
    NavLinkFrom* link_table;
    int32_t link_table_count, link_table_capacity;
    int32_t link_table_topology;

    // Islands: current while valid and computed at the present navigation
    // version and topology (the ids themselves live in the tiles).
    uint8_t islands_valid;
    int32_t islands_nav_version;
    int32_t islands_topology;
    int32_t islands_poly_count;

    // One query object per thread index (0 the main thread, 1..N the job workers).
    NavQuery* queries;
    int32_t query_count;

    // What the scene's components placed and keep in step (null until the
    // first navigation update).
    NavUpdateState* update;
    // The agents' records (null until the first agent call or update).
    NavAgentState* agents;

    // Path fields, named by their 1-based index.
    NavPathField* path_fields;
    int32_t path_field_count;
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
// The same, doubling from `first`.
int NavGrowFrom(void** items, int32_t* capacity, int32_t needed, size_t element_size, int32_t first);
// Grows a map from entity slot indices (256 entries at first, then doubling)
// until it holds `slot`; new entries are -1. 0 when out of memory.
int NavGrowSlotMap(int32_t** map, int32_t* size, uint32_t slot);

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

// --------------------------------------------------------------- queries
// Each thread uses only the query object of its own index. The array grows
// only on the main thread (it is sized to the job threads when the world is
// made), never while a worker holds an object.

NavQuery* NavQueryFor(NavMeshWorld* world, int32_t worker);
// The calling thread's query object; on the main thread the array is first
// sized to every job thread of the context.
NavQuery* NavQueryOfThread(App* app, NavMeshWorld* world);
void NavQueriesFree(NavMeshWorld* world);
int QueryReset(NavQuery* query);
int32_t NodeFind(NavQuery* query, NavPolyRef ref);
void HeapPush(NavQuery* query, int32_t node);
int32_t HeapPop(NavQuery* query);
void HeapSiftUp(NavQuery* query, int32_t node);

int NavPolyVerts(NavMeshWorld* world, NavPolyRef ref, NavPoint2 out[NAV_MAX_POLY_VERTS]);
NavPoint2 ClosestOnConvex(const NavPoint2* points, int count, NavPoint2 p);
// 1 when p lies inside the convex polygon (no edge cross product below -1e-6).
int NavInsideConvex(const NavPoint2* points, int count, NavPoint2 p);
// Distance from p to the segment a-b (parameter clamped to 0..1).
float NavSegmentDistance(NavPoint2 p, NavPoint2 a, NavPoint2 b, NavPoint2* closest);
int Neighbors(NavMeshWorld* world, NavPolyRef ref, uint32_t area_mask, NavNeighbor out[NAV_MAX_NEIGHBOURS]);
// The area cost of an area (0 when out of range).
float NavAreaCost(const NavMeshWorld* world, int area);

int32_t NavFindPathSearch(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 start,
                          NavPolyRef end_ref, NavPoint2 end, uint32_t area_mask, NavPathPoly* path,
                          int32_t capacity, int32_t* out_count, NavPoint2* out_end);
int32_t NavFindPath(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 start, NavPolyRef end_ref,
                    NavPoint2 end, uint32_t area_mask, NavPathPoly* path, int32_t capacity, int32_t* out_count,
                    NavPoint2* out_end);
int NavPortalPoints(NavMeshWorld* world, NavPolyRef from, NavPolyRef to, NavPoint2* left, NavPoint2* right);
// Corner flags: 0 plain, 1 the start of an off-mesh link, 2 its end.
int32_t NavStraightPath(NavMeshWorld* world, NavPoint2 start, NavPoint2 end, const NavPathPoly* path,
                        int32_t path_count, NavPoint2* corners, uint8_t* flags, int32_t* link_indices,
                        int32_t max_corners);

NavPolyRef NavFindNearest(NavMeshWorld* world, NavPoint2 position, float max_distance, int32_t agent_type_id,
                          uint32_t area_mask, NavPoint2* out_point);
float NavSearchExtent(App* app, int32_t agent_type_id);
NavPoint2 NavClosestPointOnPoly(NavMeshWorld* world, NavPolyRef ref, NavPoint2 position, int* inside);

// ------------------------------------------------------ links and islands

// Raises the topology counter and marks the link rows for resolution.
void NavInvalidateLinks(NavMeshWorld* world);
// Attaches the link rows to polygons and rebuilds the lookup table when the rows changed.
void NavResolveLinks(App* app, NavMeshWorld* world);
int CmpLinkFrom(const NavLinkFrom* a, const NavLinkFrom* b);
// The lookup values (row * 2 + direction) of the links leaving a polygon.
int32_t NavLinksFrom(NavMeshWorld* world, NavPolyRef ref, int32_t* out, int32_t capacity);
// Recomputes the islands when placed polygons or links changed since.
void NavIslandsUpdate(NavMeshWorld* world);
int NavIslandsCurrent(const NavMeshWorld* world);
void NavPathFieldsFree(NavMeshWorld* world);
// Jump links across gaps between the row's walkable polygons (data space).
void NavGenerateJumpLinks(NavMeshDataRow* row);

int NavRaycastRef(NavMeshWorld* world, NavPolyRef start_ref, NavPoint2 start, NavPoint2 end, uint32_t area_mask,
                  NavQueryHit* hit);
NavPoint2 NavMoveAlongSurface(NavMeshWorld* world, NavPolyRef start_ref, NavPoint2 start, NavPoint2 target,
                              uint32_t area_mask, NavPolyRef* visited, int32_t capacity, int32_t* visited_count);

int WallIntervals(const NavTileLink* links, const int32_t* link_starts,
                  const NavInstance* instance, int32_t poly, int32_t edge, uint32_t area_mask, float starts[8],
                  float ends[8]);
int32_t NavLocalWalls(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 position, float radius,
                      uint32_t area_mask, NavPoint2* points, int32_t capacity);
int NavClosestEdge(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 position,
                   uint32_t area_mask, NavQueryHit* hit);
