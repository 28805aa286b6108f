#pragma once
// The scene's navigation components (surfaces, modifiers, modifier volumes,
// links and obstacles), the frame's navigation update and the run-time build
// of a surface's data from the scene.
#include <cstdint>

#include "navigation/navmesh_build/navmesh_build.h"
#include "world/entity/entity.h"

struct App;
struct Tilemap;
struct Grid;
struct EdgeCollider2D;

// Places one piece of navigation data and is the unit of run-time building.
struct NavMeshSurface {
    int32_t agent_type_id;
    int32_t collect_objects;  // 0 all, 1 inside the volume, 2 this entity's subtree, 3 modifier-selected
    float size[2];
    float center[2];
    uint32_t layer_mask;
    int32_t use_geometry;  // 0 renderers, 1 physics colliders
    int32_t default_area;
    uint8_t override_voxel_size;
    float voxel_size;
    uint8_t override_tile_size;
    int32_t tile_size;
    float min_region_area;
    uint8_t generate_links;
    int32_t navmesh_data;
};

struct NavMeshModifier {
    uint8_t override_area;
    int32_t area;
    uint8_t ignore_from_build;
    uint8_t apply_to_children;
    uint32_t affected_agents;  // bit n: the agent type at position n of the list
};

struct NavMeshModifierVolume {
    float size[2];
    float center[2];
    int32_t area;
    uint32_t affected_agents;
    uint8_t override_obstacles;
};

struct NavMeshLink {
    int32_t agent_type_id;
    float start_point[2];
    float end_point[2];
    float width;
    float cost_modifier;  // below 0: the cost of `area`
    uint8_t bidirectional;
    int32_t area;
    uint8_t auto_update_position;
    uint8_t activated;
};

struct NavMeshObstacle {
    int32_t shape;  // 1 circle, else box
    float center[2];
    float size[2];
    float radius;
    uint8_t carving;
    float move_threshold;
    float time_to_stationary;
    uint8_t carve_only_stationary;
};

void NavMeshSurface_OnAdd(App* app, void* record, Entity entity);
void NavMeshModifier_OnAdd(App* app, void* record, Entity entity);
void NavMeshModifierVolume_OnAdd(App* app, void* record, Entity entity);
void NavMeshLink_OnAdd(App* app, void* record, Entity entity);
void NavMeshObstacle_OnAdd(App* app, void* record, Entity entity);

// The obstacle's velocity at the last update; (0, 0) when it has no record.
NavPoint2 NavMeshObstacle_GetVelocity(App* app, Entity entity);
// 1 while the obstacle is cut out of the navigation tiles.
int NavMeshObstacle_IsCarving(App* app, Entity entity);

// ------------------------------------------------------------------ update

// Forgets everything the scene placed (instances, run-time data, link rows,
// the update state); settings, loaded data files, queries and path fields stay.
void NavMesh_ResetWorld(App* app);
// Removes the instances the entity's surfaces placed and clears its `navmesh_data`.
void NavMeshSurface_RemoveData(App* app, Entity entity);
// Places the entity's links again at its present transform; the link-cache count.
int NavMeshLink_UpdateLink(App* app, Entity entity);
// 1 when the entity's first link row has both ends on polygons.
int NavMeshLink_IsConnected(App* app, Entity entity);

// ----------------------------------------------------------- build sources

// Min x, min y, max x, max y in the surface's frame; min > max is empty.
struct NavBuildBounds {
    float min_x, min_y, max_x, max_y;
};

// Builds the surface's data from the scene; 1 with the new id in `navmesh_data`.
int NavMeshSurface_BuildNavMesh(App* app, Entity entity);
// Rebuilds what changed: the number of tiles that changed, 1 after a first
// build, -1 on failure or without a surface.
int NavMeshSurface_UpdateNavMesh(App* app, Entity entity);
// The full source count; min(count, capacity) sources are copied to `out`.
int NavMeshSurface_CollectSources(App* app, Entity entity, NavBuildSource* out, int capacity,
                                  NavBuildBounds* out_bounds);
NavBuildBounds* NavMeshSurface_BuildBounds(NavBuildBounds* out, const NavMeshSurface* surface,
                                           const NavBuildBounds* collected);
KST_NavMeshBuildSettings* NavMeshSurface_BuildSettings(KST_NavMeshBuildSettings* out, App* app,
                                                       const NavMeshSurface* surface);
int NavMeshSurface_AcceptSource(const NavMeshSurface* surface, const NavBuildSource* source,
                                NavBuildBounds* accumulated);
// A world matrix's translation and turn about z, without its scale.
float* NavMesh_SurfaceFrame(float out[16], const float world[16]);
int NavMesh_AgentTypeIndex(App* app, int agent_type_id);
// The sources of one component in the frame `m`; the full count (which may
// exceed the capacity), 0 for a type that gives none.
int NavMesh_ComponentSources(App* app, int type, const void* component, const Tilemap* tilemap, const Grid* grid,
                             const float m[16], int area, NavBuildSource* out, int capacity);
int NavMesh_EdgeSources(const EdgeCollider2D* collider, const float* points, int count, const float m[16], int area,
                        NavBuildSource* out, int capacity);
int NavMesh_VolumeSource(const NavMeshModifierVolume* volume, const float m[16], NavBuildSource* out);
