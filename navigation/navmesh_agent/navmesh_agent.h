#pragma once
// Navigation agents: entities that walk the navigation mesh to a destination,
// following budgeted path requests, steering around each other and around
// obstacles, crossing off-mesh links, and writing their transform.
#include <cstdint>

#include "navigation/navmesh/nav_query.h"
#include "world/entity/entity.h"

struct App;
struct NavigationState;

struct NavMeshAgent {
    int32_t agent_type_id;
    float speed;          // units per second
    float angular_speed;  // degrees per second
    float acceleration;
    float stopping_distance;
    uint8_t auto_braking;
    float radius;
    int32_t obstacle_avoidance_type;  // 0 none .. 4 best
    int32_t avoidance_priority;       // lower is more important
    uint8_t auto_traverse_off_mesh_link;
    uint8_t auto_repath;
    uint32_t area_mask;
    uint8_t update_position;
    uint8_t update_rotation;
};

void NavMeshAgent_OnAdd(App* app, void* record, Entity entity);

// One obstacle as the agents see it.
struct NavObstacleInfo {
    NavPoint2 centre;
    NavPoint2 extents;  // box half sizes, or radius and radius
    NavPoint2 velocity;
    float angle;            // degrees; 0 for a circle
    float bounding_radius;  // circle radius or half diagonal
    uint8_t circle;
    uint8_t carving;  // cut out of the mesh at present
};

// ---- calls that make the agent's record when it has none
int NavMeshAgent_SetDestination(App* app, Entity entity, NavPoint2 point);
// Walks to the path's last corner (the path itself is searched again).
int NavMeshAgent_SetPath(App* app, Entity entity, const NavMeshPath* path);
void NavMeshAgent_SetStopped(App* app, Entity entity, int stopped);
// Desired and steered velocity of the next update, taken at once.
void NavMeshAgent_SetVelocity(App* app, Entity entity, NavPoint2 velocity);
int NavMeshAgent_IsOnNavMesh(App* app, Entity entity);
NavPoint2 NavMeshAgent_GetNextPosition(App* app, Entity entity);
int NavMeshAgent_Warp(App* app, Entity entity, NavPoint2 point);
void NavMeshAgent_Move(App* app, Entity entity, NavPoint2 offset);
void NavMeshAgent_SetNextPosition(App* app, Entity entity, NavPoint2 point);

// ---- calls that only look up
void NavMeshAgent_ResetPath(App* app, Entity entity);
NavPoint2 NavMeshAgent_GetDestination(App* app, Entity entity);
int NavMeshAgent_HasPath(App* app, Entity entity);
int NavMeshAgent_PathPending(App* app, Entity entity);
int NavMeshAgent_IsPathStale(App* app, Entity entity);
int NavMeshAgent_IsStopped(App* app, Entity entity);
int NavMeshAgent_IsOnOffMeshLink(App* app, Entity entity);
int NavMeshAgent_PathStatus(App* app, Entity entity);
int NavMeshAgent_GetPath(App* app, Entity entity, NavMeshPath* out);
float NavMeshAgent_RemainingDistance(App* app, Entity entity);
NavPoint2 NavMeshAgent_GetSteeringTarget(App* app, Entity entity);
NavPoint2 NavMeshAgent_GetVelocity(App* app, Entity entity);
NavPoint2 NavMeshAgent_GetDesiredVelocity(App* app, Entity entity);
void NavMeshAgent_CompleteOffMeshLink(App* app, Entity entity);
// The link being crossed (next 0) or the next one ahead (next 1); outputs may be null.
int NavMeshAgent_GetOffMeshLink(App* app, Entity entity, int next, NavPoint2* start, NavPoint2* end, Entity* link);

// ---- the navigation update's agent step
void NavAgents_Obstacles(NavigationState* world, const NavObstacleInfo* rows, int32_t count);
void NavAgents_Update(App* app, NavigationState* world, float dt);
void NavAgents_Shutdown(NavigationState* world);
