#pragma once
// Navigation queries that game code calls: paths, nearest points, raycasts,
// the closest wall and separation. Positions are points on the XY plane.
//
// The queries that search (paths, the closest wall) use a query object per
// thread: call them from the main thread or from a job worker, never from a
// thread of your own.
#include <cstdint>

#include "navigation/navmesh/navmesh.h"

// Path status: complete, partial (cut, or ending as near the end as the
// surface allows) or invalid (no path at all).
enum { NAV_PATH_COMPLETE = 0, NAV_PATH_PARTIAL = 1, NAV_PATH_INVALID = 2 };

// One polygon of a polygon path and the off-mesh link row it is entered
// through (-1 across a shared edge and for the first polygon).
struct NavPathPoly {
    NavPolyRef ref;
    int32_t link;
};

enum { NAV_PATH_MAX_CORNERS = 256 };

struct NavMeshPath {
    int32_t status;
    int32_t corner_count;
    NavPoint2 corners[NAV_PATH_MAX_CORNERS];
};

// A missing filter means agent type 0 and every walkable area.
struct NavQueryFilter {
    int32_t agent_type_id;
    int32_t area_mask;
};

struct NavQueryHit {
    NavPoint2 position;
    NavPoint2 normal;  // into the walkable side; (0, 0) where no wall is involved
    float distance;
    int32_t area;
    uint8_t hit;
};

void NavMesh_SetPathfindingIterationsPerFrame(App* app, int32_t iterations);
int32_t NavMesh_GetPathfindingIterationsPerFrame(App* app);

// 1 when the path holds at least one corner.
int NavMesh_CalculatePath(App* app, NavPoint2 start, NavPoint2 end, const NavQueryFilter* filter, NavMeshPath* path);
float NavMeshPath_Length(const NavMeshPath* path);

// 1 when a polygon lies within `max_distance` of the position.
int NavMesh_SamplePosition(App* app, NavPoint2 position, NavQueryHit* hit, float max_distance,
                           const NavQueryFilter* filter);
// 1 when a wall stops the straight walk from start to end.
int NavMesh_Raycast(App* app, NavPoint2 start, NavPoint2 end, NavQueryHit* hit, const NavQueryFilter* filter);
// 1 when a wall was found near the position.
int NavMesh_FindClosestEdge(App* app, NavPoint2 position, NavQueryHit* hit, const NavQueryFilter* filter);
// Separation vectors (length at most 1) pushing positions closer than
// `radius` apart; touches no navigation data and may run on any thread.
void NavMesh_Separation(const NavPoint2* positions, const uint8_t* active, const uint32_t* ids, int32_t count,
                        float radius, NavPoint2* out);

// The island (set of connected polygons) of the polygon nearest to the
// position within `max_distance`; equal ids are connected, 0 for none.
int32_t NavMesh_IslandAt(App* app, NavPoint2 position, float max_distance, const NavQueryFilter* filter);

// Path fields: one search from a destination outward serves the paths of
// many walkers heading there. Ids are 1-based, 0 for none.
int32_t NavMesh_CreatePathField(App* app, NavPoint2 destination, const NavQueryFilter* filter);
void NavMesh_DestroyPathField(App* app, int32_t id);
// 1 when the path from the start to the field's destination has a corner.
int NavMesh_PathFieldPath(App* app, int32_t id, NavPoint2 start, NavMeshPath* path);
