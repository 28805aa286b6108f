#pragma once
// Navigation settings, navigation data, placed instances and polygon
// references: what game code and the other navigation modules call.
#include <cstdint>

struct App;

// ---------------------------------------------------------------- settings

enum {
    NAV_AREA_COUNT = 32,
    NAV_MAX_AGENT_TYPES = 32,
    NAV_AREA_OPEN = 0,
    NAV_AREA_BLOCKED = 1,  // never passable
    NAV_AREA_JUMP = 2,
};

struct NavAgentType {
    int32_t id;  // 0 is the default agent type
    char name[64];
    float radius;
    float voxel_size;     // 0 or less: radius / 3
    float jump_distance;  // 0: no jumping
};

// How one piece of navigation data is built.
struct KST_NavMeshBuildSettings {
    int32_t agent_type_id;
    float agent_radius;
    float voxel_size;
    int32_t tile_size;  // cells per tile edge
    float min_region_area;
    float outline_tolerance;
    uint8_t generate_links;
    float jump_distance;
};

struct NavColor {
    float r, g, b, a;
};

void NavMesh_ResetSettings(App* app);
int NavMesh_LoadSettings(App* app, const char* path);
int NavMesh_SaveSettings(App* app, const char* path);
const char* NavMesh_GetAreaName(App* app, int area);
void NavMesh_SetAreaName(App* app, int area, const char* name);
int NavMesh_GetAreaFromName(App* app, const char* name);
float NavMesh_GetAreaCost(App* app, int area);
void NavMesh_SetAreaCost(App* app, int area, float cost);
int NavMesh_AgentTypeCount(App* app);
const NavAgentType* NavMesh_GetAgentTypeAt(App* app, int position);
const NavAgentType* NavMesh_GetAgentType(App* app, int agent_type_id);
int NavMesh_AddAgentType(App* app, const char* name, float radius);
int NavMesh_SetAgentType(App* app, const NavAgentType* type);
int NavMesh_RemoveAgentType(App* app, int agent_type_id);
float NavMesh_AgentVoxelSize(App* app, int agent_type_id);
void KST_NavMeshBuildSettings_Default(KST_NavMeshBuildSettings* settings);
int NavAreaPassable(uint32_t area_mask, int area);
NavColor NavMesh_AreaColor(int area);

// -------------------------------------------------------------------- data

// One convex polygon of a tile, counter-clockwise. A neighbour entry is 0 for
// a wall, k (1..0x7FFF) for an edge shared with polygon k - 1 of the same
// tile, and 0x8000 + side for an edge on the tile's border.
struct NavPoly {
    uint16_t verts[8];
    uint16_t neighbours[8];
    uint8_t vert_count;  // 3..8
    uint8_t area;
};

enum : uint16_t {
    NAV_BORDER_EDGE = 0x8000,
    NAV_BORDER_SIDE_MASK = 0x3,
};

enum {
    NAV_CELL_EMPTY = 255,  // area grid: no surface
};

struct NavTile {
    int32_t tile_x, tile_y;
    uint8_t* areas;  // grid_width * grid_width cells, row by row
    int32_t grid_width;
    uint16_t* verts;  // x, y pairs in cells from the tile core's lower corner
    int32_t vert_count;
    NavPoly* polys;
    int32_t poly_count;
};

struct NavPoint2 {
    float x, y;
};

// A generated jump link in data space.
struct NavGeneratedLink {
    NavPoint2 takeoff_first, takeoff_last;
    NavPoint2 landing_first, landing_last;
};

struct NavMeshDataStats {
    int32_t tile_count;
    int32_t poly_count;
    int32_t vert_count;
    float bounds[4];
};

int32_t NavMeshData_Load(App* app, const char* reference);
int NavMeshData_SaveAs(App* app, int32_t id, const char* path);
const char* NavMeshData_Path(App* app, int32_t id);
int NavMeshData_Found(App* app, int32_t id);
int32_t NavMeshData_AgentType(App* app, int32_t id);
KST_NavMeshBuildSettings* NavMeshData_Settings(App* app, int32_t id);
int32_t NavMeshData_Version(App* app, int32_t id);
NavMeshDataStats NavMeshData_Stats(App* app, int32_t id);
int NavMeshData_GeneratedLinkCount(App* app, int32_t id);
int NavMeshData_GeneratedLink(App* app, int32_t id, int index, NavGeneratedLink* out);
void NavMeshData_Free(App* app, int32_t id);
void NavMesh_RefreshAssets(App* app);

// --------------------------------------------------------------- instances

// 64-bit polygon reference: instance slot, tile salt, tile index and polygon
// index, 16 bits each from the top; 0 for none.
typedef uint64_t NavPolyRef;

inline NavPolyRef NavMakeRef(uint32_t slot, uint32_t salt, uint32_t tile, uint32_t poly) {
    return (uint64_t(slot & 0xFFFF) << 48) | (uint64_t(salt & 0xFFFF) << 32) | (uint64_t(tile & 0xFFFF) << 16) |
           uint64_t(poly & 0xFFFF);
}

uint32_t NavMesh_AddNavMeshData(App* app, int32_t data_id, const float position[2], float rotation_degrees);
void NavMesh_RemoveNavMeshData(App* app, uint32_t instance);
void NavMesh_RemoveAllNavMeshData(App* app);
int NavMesh_InstanceCount(App* app);
int32_t NavMesh_Version(App* app);

// ----------------------------------------------------------- triangulation

struct NavMeshTriangulation {
    float* vertices;  // x, y pairs
    int32_t vertex_count;
    int32_t* indices;  // three per triangle
    int32_t index_count;
    uint8_t* areas;  // one per triangle
};

int NavMeshData_Triangulation(App* app, int32_t id, NavMeshTriangulation* out);
int NavMesh_CalculateTriangulation(App* app, NavMeshTriangulation* out);
void NavMesh_FreeTriangulation(NavMeshTriangulation* triangulation);
