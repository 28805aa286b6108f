// The NavMeshAgent component (fields, defaults), the agent records and the
// calls game code drives agents with.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/app.h"
#include "navigation/navmesh_agent/nav_agent_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Sets the defaults for a newly added component. An area_mask of 0xFFFFFFFF sets one bit for each
// of the NAV_AREA_COUNT (32) areas. The fields stopping_distance, update_rotation and
// agent_type_id are not set here.
void NavMeshAgent_OnAdd(App*, void* record, Entity) {
    NavMeshAgent* a = static_cast<NavMeshAgent*>(record);
    a->speed = 3.5f;
    a->angular_speed = 120.0f;
    a->acceleration = 8.0f;
    a->auto_braking = 1;
    a->radius = 0.5f;
    a->obstacle_avoidance_type = 4;
    a->avoidance_priority = 50;
    a->auto_traverse_off_mesh_link = 1;
    a->auto_repath = 1;
    a->area_mask = 0xFFFFFFFFu;
    a->update_position = 1;
}

namespace {

// Field table for the NavMeshAgent component. Each row pairs a name and a field kind with the byte
// offset of that member, so generic component code can read and write each setting by name.
const KST_FieldDesc agent_fields[] = {
    {"agent_type_id", FIELD_INT, offsetof(NavMeshAgent, agent_type_id)},
    {"speed", FIELD_FLOAT, offsetof(NavMeshAgent, speed)},
    {"angular_speed", FIELD_FLOAT, offsetof(NavMeshAgent, angular_speed)},
    {"acceleration", FIELD_FLOAT, offsetof(NavMeshAgent, acceleration)},
    {"stopping_distance", FIELD_FLOAT, offsetof(NavMeshAgent, stopping_distance)},
    {"auto_braking", FIELD_BOOL, offsetof(NavMeshAgent, auto_braking)},
    {"radius", FIELD_FLOAT, offsetof(NavMeshAgent, radius)},
    {"obstacle_avoidance_type", FIELD_INT, offsetof(NavMeshAgent, obstacle_avoidance_type)},
    {"avoidance_priority", FIELD_INT, offsetof(NavMeshAgent, avoidance_priority)},
    {"auto_traverse_off_mesh_link", FIELD_BOOL, offsetof(NavMeshAgent, auto_traverse_off_mesh_link)},
    {"auto_repath", FIELD_BOOL, offsetof(NavMeshAgent, auto_repath)},
    {"area_mask", FIELD_UINT, offsetof(NavMeshAgent, area_mask)},
    {"update_position", FIELD_BOOL, offsetof(NavMeshAgent, update_position)},
    {"update_rotation", FIELD_BOOL, offsetof(NavMeshAgent, update_rotation)},
};

// Equal to 180 / pi. It turns the radians from atan2 into the degrees kept in heading and in the
// transform's rotation.
const float kDegreesPerRadian = 57.29578f;

// Plain Euclidean distance, used to sum the remaining path length corner by corner.
float Distance(NavPoint2 a, NavPoint2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

}  // namespace

// Binds the component name, its size and alignment, the field table and NavMeshAgent_OnAdd. The
// field count comes from the array's size, so rows added to agent_fields are counted
// automatically.
const KST_TypeDesc navmesh_agent_desc = {
    "NavMeshAgent", sizeof(NavMeshAgent), alignof(NavMeshAgent), 0, 0, 0, 0, agent_fields,
    int32_t(sizeof agent_fields / sizeof agent_fields[0]), nullptr, nullptr, nullptr, NavMeshAgent_OnAdd,
};

// ------------------------------------------------------------------ records

NavAgentState* NavAgentStateOf(NavMeshWorld* world) {
    // A null world gives null and allocates nothing.
    if (!world) return nullptr;
    // The state is created lazily and zero-filled, so every count and pointer in it starts at 0 or
    // null. If calloc fails, world->agents stays null and the next call tries again.
    if (!world->agents) world->agents = static_cast<NavAgentState*>(calloc(1, sizeof(NavAgentState)));
    return world->agents;
}

// Tears down everything the agent state owns.
void NavAgents_Shutdown(NavMeshWorld* world) {
    NavAgentState* state = world ? world->agents : nullptr;
    if (!state) return;
    // Each record owns its own corridor array, so these are freed before the records array holding
    // their pointers.
    for (int32_t i = 0; i < state->count; i++) free(state->agents[i].corridor);
    free(state->agents);
    free(state->map);
    free(state->queue);
    free(state->obstacles);
    free(state->agent_heads);
    free(state->agent_next);
    free(state->obstacle_heads);
    free(state->cells);
    free(state->large);
    free(state);
    // Clearing the pointer lets a later NavAgentStateOf build a fresh state instead of using freed
    // memory.
    world->agents = nullptr;
}

// Replaces the whole obstacle list with a copy of rows; the caller keeps ownership of its array.
void NavAgents_Obstacles(NavMeshWorld* world, const NavObstacleInfo* rows, int32_t count) {
    NavAgentState* state = NavAgentStateOf(world);
    if (!state) return;
    // The count is reset first, so a null or empty input, or a failed growth, leaves no obstacles
    // rather than stale ones.
    state->obstacle_count = 0;
    if (count <= 0 || !rows) return;
    if (!NavGrowFrom(reinterpret_cast<void**>(&state->obstacles), &state->obstacle_capacity, count,
                     sizeof(NavObstacleInfo), 16))
        return;
    memcpy(state->obstacles, rows, size_t(count) * sizeof(NavObstacleInfo));
    state->obstacle_count = count;
}

// The record of the entity, or null.
NavAgent* NavAgentFind(NavAgentState* state, Entity entity) {
    // An entity's slot indexes the map, and the map gives the record's index in agents.
    const uint32_t slot = Entity_SlotOf(entity);
    if (!state || !entity || slot >= uint32_t(state->map_size)) return nullptr;
    const int32_t index = state->map[slot];
    // The index is checked against count, and the stored entity must equal the one asked for. A
    // slot reused by another entity, or a map entry left over, therefore yields null instead of
    // the wrong record.
    if (index < 0 || index >= state->count) return nullptr;
    NavAgent* agent = &state->agents[index];
    return agent->entity == entity ? agent : nullptr;
}

// Builds a new record from the entity's NavMeshAgent component. Without that component it returns
// null.
NavAgent* NavAgentCreate(App* app, NavMeshWorld* world, NavAgentState* state, Entity entity) {
    const NavMeshAgent* settings = static_cast<const NavMeshAgent*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_AGENT));
    if (!settings) return nullptr;
    const uint32_t slot = Entity_SlotOf(entity);
    // The slot map is grown to cover this slot and the records array to count + 1. If either
    // growth fails, no record is added.
    if (!NavGrowSlotMap(&state->map, &state->map_size, slot) ||
        !NavGrowFrom(reinterpret_cast<void**>(&state->agents), &state->capacity, state->count + 1, sizeof(NavAgent), 16))
        return nullptr;
    // The map entry is written before count is incremented, so it holds the new record's index.
    state->map[slot] = state->count;
    NavAgent* agent = &state->agents[state->count++];
    memset(agent, 0, sizeof *agent);
    agent->entity = entity;
    agent->serial = state->serial;
    // The settings are copied, so later edits to the component do not reach this record through
    // this copy.
    agent->settings = *settings;
    agent->link_index = -1;
    agent->path_status = NAV_PATH_INVALID;
    float m[16];
    Transform_WorldMatrix(m, app, entity);
    // The start position is the world matrix's translation (elements 12 and 13). The heading is
    // the angle of its first column, in degrees.
    agent->position = agent->written_position = NavPoint2{m[12], m[13]};
    agent->heading = std::atan2(m[1], m[0]) * kDegreesPerRadian;
    NavPoint2 nearest;
    agent->polygon = NavFindNearest(world, agent->position, NavSearchExtent(app, settings->agent_type_id),
                                    settings->agent_type_id, settings->area_mask, &nearest);
    // With no polygon within the search extent, polygon stays 0 and the position stays unsnapped.
    if (agent->polygon) agent->position = nearest;
    return agent;
}

// The record, made (with the world) when asked and missing.
NavAgent* NavAgentGet(App* app, Entity entity, int create, NavMeshWorld** out_world) {
    // With create 0 nothing is allocated: a missing world, state or record gives null. With create
    // 1 the world, the state and the record are each made if missing. out_world is filled even
    // when the result is null.
    NavMeshWorld* world = NavWorld(app, create);
    NavAgentState* state = create ? NavAgentStateOf(world) : (world ? world->agents : nullptr);
    if (out_world) *out_world = world;
    if (!state) return nullptr;
    NavAgent* agent = NavAgentFind(state, entity);
    if (!agent && create) agent = NavAgentCreate(app, world, state, entity);
    return agent;
}

// Only the first request while one is pending takes a stamp. Repeated calls keep that stamp, so
// the order of requests follows when each agent first asked.
void NavAgentRequest(NavAgentState* state, NavAgent* agent) {
    if (agent->request_pending) return;
    agent->request_stamp = ++state->stamp;
    agent->request_pending = 1;
}

// After a surface move, makes the corridor start at the polygon reached. It looks for the furthest
// visited polygon that matches one of the first 32 corridor entries. It drops the corridor entries
// before that match and puts the later visited polygons in front, newest first. Example: visited
// [A,B,C] and corridor [A,B,D]. C matches nothing; B matches entry 1, so before = 1 and count = 3,
// giving [C,B,D]. With no match, or if growth fails, the corridor is left unchanged.
void NavAgentFixupCorridor(NavAgent* agent, const NavPolyRef* visited, int32_t n) {
    if (agent->corridor_count <= 0 || n <= 0) return;
    const int32_t window = agent->corridor_count < 32 ? agent->corridor_count : 32;
    for (int32_t i = n - 1; i >= 0; i--) {
        for (int32_t j = 0; j < window; j++) {
            if (agent->corridor[j].ref != visited[i]) continue;
            // Visited n-1 .. i+1 in front of corridor entries j...
            const int32_t before = n - 1 - i;
            const int32_t count = before + agent->corridor_count - j;
            if (!NavGrowFrom(reinterpret_cast<void**>(&agent->corridor), &agent->corridor_capacity, count,
                             sizeof(NavPathPoly), 16))
                return;
            memmove(agent->corridor + before, agent->corridor + j, size_t(agent->corridor_count - j) * sizeof(NavPathPoly));
            for (int32_t k = 0; k < before; k++) agent->corridor[k] = NavPathPoly{visited[n - 1 - k], -1};
            // Prepended entries and the matched entry get link -1, so none of them marks an
            // off-mesh link.
            agent->corridor[before].link = -1;
            agent->corridor_count = count;
            return;
        }
    }
}

// Writes the position and heading into the entity's transform.
void NavAgentWriteTransform(App* app, Entity entity, NavPoint2 position, int write_position, float heading,
                            int write_rotation) {
    // Without a transform, nothing is written.
    Transform* t = static_cast<Transform*>(Component_Get(app, entity, KST_TYPE_TRANSFORM));
    if (!t) return;
    const Entity parent = Transform_GetParent(app, entity);
    // With no parent, or a parent lacking a transform, the world values go straight into the local
    // position and the z rotation.
    if (!parent || !Component_Get(app, parent, KST_TYPE_TRANSFORM)) {
        if (write_position) {
            t->position[0] = position.x;
            t->position[1] = position.y;
        }
        if (write_rotation) t->rotation[2] = heading;
        return;
    }
    float m[16];
    Transform_WorldMatrix(m, app, parent);
    if (write_position) {
        // Into the parent's plane by the inverse of its 2D part.
        const float det = m[0] * m[5] - m[4] * m[1];
        const float x = position.x - m[12], y = position.y - m[13];
        // A near-zero determinant cannot be inverted, so the local position is set to the origin.
        if (std::fabs(det) <= 1e-20f) {
            t->position[0] = t->position[1] = 0;
        } else {
            t->position[0] = (m[5] * x - m[4] * y) / det;
            t->position[1] = (-m[1] * x + m[0] * y) / det;
        }
    }
    // The local rotation is the heading minus the parent's own heading, both in degrees.
    if (write_rotation) t->rotation[2] = heading - std::atan2(m[1], m[0]) * kDegreesPerRadian;
}

// A move along the surface from the agent's position towards the target.
void NavAgentMoveTo(NavMeshWorld* world, NavAgent* agent, NavPoint2 target) {
    // NavMoveAlongSurface clips the move to the surface and records up to NAV_AGENT_VISITED
    // polygons it passed through.
    NavPolyRef visited[NAV_AGENT_VISITED];
    int32_t n = 0;
    const NavPoint2 reached = NavMoveAlongSurface(world, agent->polygon, agent->position, target,
                                                  agent->settings.area_mask, visited, NAV_AGENT_VISITED, &n);
    // n = 0 means no move was made, and the agent is left untouched.
    if (n <= 0) return;
    agent->position = reached;
    agent->polygon = visited[n - 1];
    NavAgentFixupCorridor(agent, visited, n);
}

// ------------------------------------------------------------------- calls

int NavMeshAgent_SetDestination(App* app, Entity entity, NavPoint2 point) {
    // Only the nearest-point check is done here; the path is built later from the queued request.
    // The destination must lie within twice the agent type's search extent of a passable polygon.
    // The raw point, not the snapped one, is stored.
    NavMeshWorld* world = nullptr;
    NavAgent* agent = NavAgentGet(app, entity, 1, &world);
    if (!agent || !std::isfinite(point.x) || !std::isfinite(point.y)) return 0;
    NavPoint2 nearest;
    const float extent = NavSearchExtent(app, agent->settings.agent_type_id);
    if (!NavFindNearest(world, point, 2 * extent, agent->settings.agent_type_id, agent->settings.area_mask, &nearest))
        return 0;
    agent->has_destination = 1;
    agent->destination = point;
    NavAgentRequest(world->agents, agent);
    return 1;
}

// Only the path's last corner is used, clamped to the array's last slot, and it goes through
// SetDestination. The given corners are not kept: a fresh path is requested.
int NavMeshAgent_SetPath(App* app, Entity entity, const NavMeshPath* path) {
    if (!path || path->corner_count <= 0) return 0;
    const int32_t last = path->corner_count < NAV_PATH_MAX_CORNERS ? path->corner_count - 1 : NAV_PATH_MAX_CORNERS - 1;
    return NavMeshAgent_SetDestination(app, entity, path->corners[last]);
}

// Does not create a record. Clearing request_pending drops any queued request as well as the
// current path.
void NavMeshAgent_ResetPath(App* app, Entity entity) {
    NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    if (!agent) return;
    agent->has_path = agent->has_destination = agent->request_pending = 0;
    agent->corner_count = 0;
    agent->corridor_count = 0;
    agent->path_status = NAV_PATH_INVALID;
}

// Returns, in order of precedence: the current path's end, the stored destination, or the agent's
// own position. Without a record it returns (0,0).
NavPoint2 NavMeshAgent_GetDestination(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    if (!agent) return NavPoint2{0, 0};
    if (agent->has_path) return agent->path_end;
    return agent->has_destination ? agent->destination : agent->position;
}

namespace {

// One flag of the agent's record; 0 without a record.
int Flag(App* app, Entity entity, uint8_t NavAgent::*flag) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    return agent ? agent->*flag : 0;
}

}  // namespace

int NavMeshAgent_HasPath(App* app, Entity entity) { return Flag(app, entity, &NavAgent::has_path); }
int NavMeshAgent_PathPending(App* app, Entity entity) { return Flag(app, entity, &NavAgent::request_pending); }
int NavMeshAgent_IsPathStale(App* app, Entity entity) { return Flag(app, entity, &NavAgent::path_stale); }
int NavMeshAgent_IsStopped(App* app, Entity entity) { return Flag(app, entity, &NavAgent::stopped); }
int NavMeshAgent_IsOnOffMeshLink(App* app, Entity entity) { return Flag(app, entity, &NavAgent::on_link); }

int NavMeshAgent_PathStatus(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    return agent ? agent->path_status : NAV_PATH_INVALID;
}

// Rebuilds the corner list from the corridor on every call, up to NAV_PATH_MAX_CORNERS, instead of
// copying the cached corners. status is set even when there is no path.
int NavMeshAgent_GetPath(App* app, Entity entity, NavMeshPath* out) {
    if (!out) return 0;
    NavMeshWorld* world = nullptr;
    const NavAgent* agent = NavAgentGet(app, entity, 0, &world);
    out->status = agent ? agent->path_status : NAV_PATH_INVALID;
    out->corner_count = 0;
    if (!agent || !agent->has_path) return 0;
    out->corner_count = NavStraightPath(world, agent->position, agent->path_end, agent->corridor, agent->corridor_count,
                                        out->corners, nullptr, nullptr, NAV_PATH_MAX_CORNERS);
    return out->corner_count;
}

// Gives infinity while a goal exists but its path is unknown, and 0 when there is nothing to
// reach. Otherwise it sums the straight-line corner legs from the agent's position. Example:
// position (0,0) with corners (3,4) and (10,4) gives 5 + 7 = 12.
float NavMeshAgent_RemainingDistance(App* app, Entity entity) {
    const float infinity = std::numeric_limits<float>::infinity();
    NavMeshWorld* world = nullptr;
    const NavAgent* agent = NavAgentGet(app, entity, 0, &world);
    if (!agent) return infinity;
    if (agent->request_pending) return agent->has_destination || agent->has_path ? infinity : 0.0f;
    if (!agent->has_path) return agent->has_destination ? infinity : 0.0f;
    if (agent->corner_count <= 0) return 0;
    // A full cache of NAV_AGENT_CORNERS corners may hide later ones, so the whole straight path is
    // rebuilt into a heap buffer and measured. A failed allocation reports infinity.
    if (agent->corner_count >= NAV_AGENT_CORNERS) {
        // The corner list may be cut short: measure the whole path.
        NavMeshPath* path = static_cast<NavMeshPath*>(malloc(sizeof(NavMeshPath)));
        if (!path) return infinity;
        path->corner_count = NavStraightPath(world, agent->position, agent->path_end, agent->corridor,
                                             agent->corridor_count, path->corners, nullptr, nullptr,
                                             NAV_PATH_MAX_CORNERS);
        const float length = NavMeshPath_Length(path);
        free(path);
        return length;
    }
    float length = Distance(agent->position, agent->corners[0]);
    for (int32_t i = 1; i < agent->corner_count; i++) length += Distance(agent->corners[i - 1], agent->corners[i]);
    return length;
}

// The first cached corner, or the agent's own position when no corners are cached.
NavPoint2 NavMeshAgent_GetSteeringTarget(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    if (!agent) return NavPoint2{0, 0};
    return agent->corner_count > 0 ? agent->corners[0] : agent->position;
}

// Creates the record if needed. Any nonzero value is stored as 1.
void NavMeshAgent_SetStopped(App* app, Entity entity, int stopped) {
    if (NavAgent* agent = NavAgentGet(app, entity, 1, nullptr)) agent->stopped = stopped != 0;
}

NavPoint2 NavMeshAgent_GetVelocity(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    return agent ? agent->velocity : NavPoint2{0, 0};
}

NavPoint2 NavMeshAgent_GetDesiredVelocity(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 0, nullptr);
    return agent ? agent->desired_velocity : NavPoint2{0, 0};
}

// Non-finite values are ignored. velocity is set at once too, so GetVelocity reports the override
// before the next update.
void NavMeshAgent_SetVelocity(App* app, Entity entity, NavPoint2 velocity) {
    NavAgent* agent = NavAgentGet(app, entity, 1, nullptr);
    if (!agent || !std::isfinite(velocity.x) || !std::isfinite(velocity.y)) return;
    agent->has_velocity_override = 1;
    agent->velocity_override = velocity;
    agent->velocity = velocity;
}

// create is 1 here, so asking this makes the world and the record if they are missing. The answer
// is whether the record's polygon reference is still valid.
int NavMeshAgent_IsOnNavMesh(App* app, Entity entity) {
    NavMeshWorld* world = nullptr;
    const NavAgent* agent = NavAgentGet(app, entity, 1, &world);
    return agent ? NavRefValid(world, agent->polygon) : 0;
}

NavPoint2 NavMeshAgent_GetNextPosition(App* app, Entity entity) {
    const NavAgent* agent = NavAgentGet(app, entity, 1, nullptr);
    return agent ? agent->position : NavPoint2{0, 0};
}

// Fails, changing nothing, when no polygon is within the search extent. On success it clears
// motion, link and path state, and requests a new path if a destination is still set. Only the
// position is written to the transform; rotation is not written.
int NavMeshAgent_Warp(App* app, Entity entity, NavPoint2 point) {
    NavMeshWorld* world = nullptr;
    NavAgent* agent = NavAgentGet(app, entity, 1, &world);
    if (!agent || !std::isfinite(point.x) || !std::isfinite(point.y)) return 0;
    NavPoint2 nearest;
    const NavPolyRef polygon =
        NavFindNearest(world, point, NavSearchExtent(app, agent->settings.agent_type_id), agent->settings.agent_type_id,
                       agent->settings.area_mask, &nearest);
    if (!polygon) return 0;
    agent->polygon = polygon;
    agent->position = nearest;
    agent->velocity = NavPoint2{0, 0};
    agent->on_link = 0;
    agent->link_index = -1;
    agent->corner_count = 0;
    agent->corridor_count = 0;
    agent->has_path = 0;
    if (agent->has_destination) NavAgentRequest(world->agents, agent);
    if (agent->settings.update_position) {
        NavAgentWriteTransform(app, entity, agent->position, 1, agent->heading, 0);
        // written_position records the position last written to the transform.
        agent->written_position = agent->position;
    }
    return 1;
}

// Needs a current polygon. The offset moves the agent along the surface, so walls cut it short.
void NavMeshAgent_Move(App* app, Entity entity, NavPoint2 offset) {
    NavMeshWorld* world = nullptr;
    NavAgent* agent = NavAgentGet(app, entity, 1, &world);
    if (!agent || !agent->polygon || !std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    NavAgentMoveTo(world, agent, NavPoint2{agent->position.x + offset.x, agent->position.y + offset.y});
    if (agent->settings.update_position) {
        NavAgentWriteTransform(app, entity, agent->position, 1, agent->heading, 0);
        agent->written_position = agent->position;
    }
}

// Turns the absolute point into an offset from the current position and moves along the surface
// like NavMeshAgent_Move, so the point may not be reached.
void NavMeshAgent_SetNextPosition(App* app, Entity entity, NavPoint2 point) {
    const NavAgent* agent = NavAgentGet(app, entity, 1, nullptr);
    if (!agent) return;
    NavMeshAgent_Move(app, entity, NavPoint2{point.x - agent->position.x, point.y - agent->position.y});
}

// Does nothing unless the agent is on a link. The agent is placed at the link's end point.
void NavAgentCompleteLink(App* app, NavMeshWorld* world, NavAgent* agent) {
    if (!agent->on_link) return;
    agent->on_link = 0;
    agent->position = agent->link_end;
    // The first corridor entry with a link index becomes the corridor's head. Entries before it
    // are dropped, its link is cleared and it becomes the current polygon. With no such entry, the
    // corridor and the polygon stay as they were.
    for (int32_t j = 0; j < agent->corridor_count; j++) {
        if (agent->corridor[j].link < 0) continue;
        memmove(agent->corridor, agent->corridor + j, size_t(agent->corridor_count - j) * sizeof(NavPathPoly));
        agent->corridor_count -= j;
        agent->corridor[0].link = -1;
        agent->polygon = agent->corridor[0].ref;
        break;
    }
    agent->link_index = -1;
    // A polygon whose reference no longer checks out is dropped to 0.
    if (!NavRefValid(world, agent->polygon)) agent->polygon = 0;
    if (agent->settings.update_position) {
        NavAgentWriteTransform(app, agent->entity, agent->position, 1, agent->heading, 0);
        agent->written_position = agent->position;
    }
}

// Does not create a record.
void NavMeshAgent_CompleteOffMeshLink(App* app, Entity entity) {
    NavMeshWorld* world = nullptr;
    NavAgent* agent = NavAgentGet(app, entity, 0, &world);
    if (agent) NavAgentCompleteLink(app, world, agent);
}

// With next = 0 it reports the link being crossed now. Otherwise it reports the first cached
// corner pair whose start has flag bit 0 set and a link row. If no pair qualifies, the last pair
// is tried. Its row must be a valid index into world->links; otherwise the call returns 0.
int NavMeshAgent_GetOffMeshLink(App* app, Entity entity, int next, NavPoint2* start, NavPoint2* end, Entity* link) {
    NavMeshWorld* world = nullptr;
    const NavAgent* agent = NavAgentGet(app, entity, 0, &world);
    if (!agent) return 0;
    if (!next) {
        if (!agent->on_link || agent->link_index < 0) return 0;
        if (start) *start = agent->link_start;
        if (end) *end = agent->link_end;
        if (link) *link = agent->link_entity;
        return 1;
    }
    if (agent->corner_count < 2) return 0;
    for (int32_t i = 0; i <= agent->corner_count - 2; i++) {
        const bool link_start = (agent->corner_flags[i] & 1) && agent->corner_links[i] >= 0;
        if (!link_start && i != agent->corner_count - 2) continue;
        const int32_t row = agent->corner_links[i];
        if (row < 0 || row >= world->link_count) return 0;
        if (start) *start = agent->corners[i];
        if (end) *end = agent->corners[i + 1];
        if (link) *link = world->links[row].entity;
        return 1;
    }
    return 0;
}
