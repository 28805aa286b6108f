#pragma once
// What the navigation update keeps between frames: which instance each
// surface placed, where each link component was last placed, and what each
// obstacle looked like when it was last cut into the tiles.
#include <cstdint>

#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_build/navmesh_build.h"
#include "navigation/navmesh_world/navmesh_world.h"

struct NavSurfaceEntry {
    Entity entity;
    int32_t data_id;
    int32_t instance;  // handle of the placed instance; 0 = not placed
};

struct NavLinkCacheEntry {
    Entity entity;
    float matrix[16];  // the entity's world matrix when last placed
    NavMeshLink link;  // the component as last placed
};

// One obstacle entity as the obstacle step tracks it.
struct NavObstacleRecord {
    Entity entity;
    int32_t serial;  // obstacle update serial when last seen
    NavPoint2 anchor;  // position at the last movement
    float anchor_angle;
    NavPoint2 position;
    NavPoint2 velocity;
    float stationary_time;
    uint8_t moving;
    uint8_t carved;
    // The tiles may no longer hold the cut (instances were placed, replaced
    // or removed): cut again even when nothing moved.
    uint8_t recarve;
    NavBuildSource carved_shape;  // as last cut, world space
    NavPoint2 carved_centre;
    float carved_angle;
    NavPoint2 carved_extents;
    uint8_t carved_circle;
    NavBuildSource shape;  // current, world space
    uint8_t circle;
    NavPoint2 extents;  // scaled half sizes, or radius and radius
    float angle;        // degrees, 0 for a circle
    float bounding_radius;
};

struct NavUpdateState {
    NavSurfaceEntry* surfaces;
    int32_t surface_count;
    uint64_t surface_structure;  // the world's change counter at the last rebuild
    uint8_t surfaces_valid;

    NavLinkCacheEntry* links;
    int32_t link_count, link_capacity;
    int32_t link_instance_structure;  // instance structure at the last generated-link pass
    uint8_t links_valid;

    NavObstacleRecord* obstacles;
    int32_t obstacle_count, obstacle_capacity;
    int32_t* obstacle_map;  // entity slot index -> record, -1 none
    int32_t obstacle_map_size;
    NavObstacleInfo* snapshot;  // rows handed to the agents
    int32_t snapshot_capacity;
    int32_t obstacle_serial;
    // The navigation version after the last obstacle step: tiles replaced
    // since (by game code between frames too) lost their cuts.
    int32_t carved_version;
    uint8_t carve_retry;  // some tile waits to be rebuilt again (carve_retry of the tile)
};

struct NavigationState;
// The update record of the world, made on first use; null when out of memory.
NavUpdateState* NavUpdateStateOf(NavigationState* world);
void NavUpdateStateFree(NavigationState* world);
// The obstacle step of the navigation update: records, carving of the tiles
// the carving obstacles touch, and the snapshot handed to the agents.
void UpdateObstacles(App* app, NavigationState* world, NavUpdateState* state, float dt);
// Every obstacle that cut the tiles cuts them again at the next obstacle
// step, which also rebuilds what it cut before: tiles that were replaced
// get the cut back, and the cut of an obstacle that is gone by then is
// taken out of the tiles that kept it.
void NavObstaclesRecarve(NavUpdateState* state);
void NavObstaclesFree(NavUpdateState* state);
