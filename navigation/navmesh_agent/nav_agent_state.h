#pragma once
// The agent records of a navigation world and what the agent update shares
// with the avoidance and separation jobs.
#include <cstdint>

#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_agent/navmesh_agent.h"

enum {
    NAV_AGENT_CORNERS = 16,
    NAV_AGENT_NEIGHBOURS = 6,
    NAV_AGENT_OBSTACLES = 16,
    NAV_AGENT_WALLS = 32,
    NAV_AGENT_VISITED = 16,
};

struct NavAgent {
    Entity entity;
    int32_t serial;  // agent update serial when last seen active
    NavMeshAgent settings;
    NavPolyRef polygon;  // 0 = off the mesh
    NavPoint2 position;
    NavPoint2 written_position;
    NavPoint2 velocity;
    NavPoint2 desired_velocity;
    NavPoint2 steered_velocity;
    float heading;  // degrees
    NavPoint2 destination;
    uint8_t has_destination, request_pending, stopped, path_stale, has_path;
    int32_t path_status;
    NavPathPoly* corridor;
    int32_t corridor_count, corridor_capacity;
    NavPoint2 path_end;
    NavPoint2 corners[NAV_AGENT_CORNERS];
    uint8_t corner_flags[NAV_AGENT_CORNERS];
    int32_t corner_links[NAV_AGENT_CORNERS];
    int32_t corner_count;
    uint8_t on_link;
    int32_t link_index;
    Entity link_entity;
    NavPoint2 link_start, link_end;
    float link_progress;
    uint8_t has_velocity_override;
    NavPoint2 velocity_override;
    int32_t avoid_neighbours[NAV_AGENT_NEIGHBOURS];
    float avoid_distances[NAV_AGENT_NEIGHBOURS];
    int32_t avoid_count;
    int32_t separation_neighbours[NAV_AGENT_NEIGHBOURS];
    float separation_distances[NAV_AGENT_NEIGHBOURS];
    int32_t separation_count;
    int32_t obstacle_neighbours[NAV_AGENT_OBSTACLES];
    float obstacle_distances[NAV_AGENT_OBSTACLES];
    int32_t obstacle_count;
    NavPoint2 walls[NAV_AGENT_WALLS * 2];
    int32_t wall_count;
    NavPoint2 displacement;
    uint64_t request_stamp;
    int32_t nav_version, topology;  // the world's values when the corridor was last found valid
    NavPoint2 wall_cache_position;
    int32_t wall_cache_version;
    float wall_cache_range;
    uint32_t wall_cache_mask;
    uint8_t wall_cache_valid;
    int32_t iterations;  // search nodes the last request used
};

struct NavObstacleCell {
    int32_t next;
    int32_t obstacle;
};

struct NavAgentState {
    NavAgent* agents;
    int32_t count, capacity;
    int32_t* map;  // entity slot index -> agent, -1 none
    int32_t map_size;
    int32_t serial;
    uint64_t stamp;
    int32_t* queue;
    int32_t queue_capacity;

    NavObstacleInfo* obstacles;
    int32_t obstacle_count, obstacle_capacity;

    // Spatial hash of agents and obstacles, rebuilt every update.
    int32_t table_size;  // power of two, 0 when the tables are missing
    int32_t* agent_heads;
    int32_t* agent_next;
    int32_t agent_next_capacity;
    float cell_size;
    int32_t* obstacle_heads;
    NavObstacleCell* cells;
    int32_t cell_count, cell_capacity;
    int32_t* large;
    int32_t large_count, large_capacity;
};

// What the parallel loops of one update share.
struct NavAgentJobs {
    App* app;
    NavMeshWorld* world;
    NavAgentState* state;
    float dt;
    const int32_t* requests;  // the agents of the request batch being served
};

NavAgentState* NavAgentStateOf(NavMeshWorld* world);
NavAgent* NavAgentFind(NavAgentState* state, Entity entity);
// A record for an entity with a NavMeshAgent (null without one or out of memory).
NavAgent* NavAgentCreate(App* app, NavMeshWorld* world, NavAgentState* state, Entity entity);
// Makes a request pending, with a new stamp unless one is pending already.
void NavAgentRequest(NavAgentState* state, NavAgent* agent);
void NavAgentWriteTransform(App* app, Entity entity, NavPoint2 position, int write_position, float heading,
                            int write_rotation);
// Moves along the surface towards the target (16 polygons at most) and keeps the corridor.
void NavAgentMoveTo(NavMeshWorld* world, NavAgent* agent, NavPoint2 target);
void NavAgentCompleteLink(App* app, NavMeshWorld* world, NavAgent* agent);
// After a move: the corridor starts at the last visited polygon found in it.
void NavAgentFixupCorridor(NavAgent* agent, const NavPolyRef* visited, int32_t count);

// Avoidance and separation (parallel-loop bodies over agent ranges).
void NavAgentsBuildHash(NavAgentState* state);
void NavNeighborJob(void* user, int32_t first, int32_t end, int32_t worker);
void NavSteerJob(void* user, int32_t first, int32_t end, int32_t worker);
void NavSeparateJob(void* user, int32_t first, int32_t end, int32_t worker);
void NavDisplaceJob(void* user, int32_t first, int32_t end, int32_t worker);
