// The agent step of the navigation update: records kept in step with the
// components, path requests served oldest first within the frame's search
// budget, corners, off-mesh links, steering, movement on the surface,
// separation and the write-back into the transforms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh_agent/nav_agent_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const float kDegreesPerRadian = 57.29578f;

float Distance(NavPoint2 a, NavPoint2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

float NonNegative(float value) { return value > 0 ? value : 0.0f; }

// The component's settings with values that cannot be walked with made harmless:
// a speed, acceleration, radius or distance that is negative or not a number is 0.
NavMeshAgent Settings(const NavMeshAgent& component) {
    NavMeshAgent s = component;
    s.speed = std::isfinite(s.speed) ? NonNegative(s.speed) : 0.0f;
    s.angular_speed = std::isfinite(s.angular_speed) ? NonNegative(s.angular_speed) : 0.0f;
    s.acceleration = std::isfinite(s.acceleration) ? NonNegative(s.acceleration) : 0.0f;
    s.stopping_distance = std::isfinite(s.stopping_distance) ? NonNegative(s.stopping_distance) : 0.0f;
    s.radius = std::isfinite(s.radius) ? NonNegative(s.radius) : 0.0f;
    // An infinite value also becomes 0, since isfinite rejects it. The avoidance type is held to
    // 0..4, the rows of the avoidance quality table.
    s.obstacle_avoidance_type = std::clamp(s.obstacle_avoidance_type, 0, 4);
    return s;
}

// Stamps every agent component's record with the current serial, creating a record the first time
// an entity is seen, then drops the records still holding an older serial. The caller must advance
// state->serial first, or stale records would still match.
void Sync(App* app, NavMeshWorld* world, NavAgentState* state) {
    const int32_t n = Component_ActiveCount(app, KST_TYPE_NAV_MESH_AGENT);
    const NavMeshAgent* components = static_cast<const NavMeshAgent*>(Component_Items(app, KST_TYPE_NAV_MESH_AGENT));
    const Entity* entities = Component_Entities(app, KST_TYPE_NAV_MESH_AGENT);
    for (int32_t i = 0; i < n; i++) {
        NavAgent* agent = NavAgentFind(state, entities[i]);
        if (!agent) agent = NavAgentCreate(app, world, state, entities[i]);
        // When no record can be made, the component is skipped for this update and the next Sync
        // tries again.
        if (!agent) continue;
        agent->settings = Settings(components[i]);
        agent->serial = state->serial;
    }
    // i advances only when a record is kept, because a removal moves the last record into slot i
    // and that record must be checked too.
    for (int32_t i = 0; i < state->count;) {
        NavAgent& agent = state->agents[i];
        if (agent.serial == state->serial) {
            i++;
            continue;
        }
        // The record owns its corridor buffer, so the buffer is freed before the record is
        // overwritten.
        free(agent.corridor);
        const uint32_t slot = Entity_SlotOf(agent.entity);
        // The map entry is cleared only while it still names this record.
        if (slot < uint32_t(state->map_size) && state->map[slot] == i) state->map[slot] = -1;
        const int32_t last = --state->count;
        if (i != last) {
            // Removal swaps in the last record, so order is not kept and the moved record's map
            // entry is rewritten to its new index. The queue and the neighbour lists, which hold
            // indices, are rebuilt later in each update.
            state->agents[i] = state->agents[last];
            const uint32_t moved = Entity_SlotOf(state->agents[i].entity);
            if (moved < uint32_t(state->map_size)) state->map[moved] = i;
        }
    }
}

// Every corridor entry still placed, and every link crossed still there,
// activated and joining the same polygons.
bool CorridorValid(NavMeshWorld* world, const NavAgent& agent) {
    // Entry 0 has no predecessor, so its link only has to end at its own polygon, or start there
    // when bidirectional. Example: entries A then B, with B crossing link L, are valid if L runs
    // from A to B, or from B to A with bidirectional set.
    for (int32_t j = 0; j < agent.corridor_count; j++) {
        const NavPathPoly& entry = agent.corridor[j];
        if (!NavRefValid(world, entry.ref)) return false;
        if (entry.link < 0) continue;
        if (entry.link >= world->link_count) return false;
        const NavWorldLink& row = world->links[entry.link];
        if (!row.activated) return false;
        const NavPolyRef previous = j > 0 ? agent.corridor[j - 1].ref : 0;
        const bool forward = row.end_poly == entry.ref && (j == 0 || row.start_poly == previous);
        const bool backward =
            row.bidirectional && row.start_poly == entry.ref && (j == 0 || row.end_poly == previous);
        if (!forward && !backward) return false;
    }
    return true;
}

// Runs serially before the jobs. It re-snaps agents whose polygon is not valid, follows transforms
// moved by other code, and drops corridors that a changed world broke. NavAgentRequest takes the
// shared state, so it is called here and not from the parallel loops.
void Prepare(App* app, NavMeshWorld* world, NavAgentState* state, NavAgent* agent) {
    const NavMeshAgent& s = agent->settings;
    // The snap searches within the agent type's extent. A path found from the old polygon is of no
    // use, so an agent with a destination asks for a new one.
    if (!NavRefValid(world, agent->polygon)) {
        NavPoint2 nearest;
        agent->polygon = NavFindNearest(world, agent->position, NavSearchExtent(app, s.agent_type_id), s.agent_type_id,
                                        s.area_mask, &nearest);
        if (agent->polygon) {
            agent->position = nearest;
            if (agent->has_destination) NavAgentRequest(state, agent);
        }
    }
    // m[12] and m[13] are the translation of the world matrix. A gap of more than 1e-5 from the
    // last written position means other code moved the entity, and the agent slides there along
    // the surface. This is skipped on a link, where the crossing sets the position itself.
    if (s.update_position && !agent->on_link && agent->polygon) {
        float m[16];
        Transform_WorldMatrix(m, app, agent->entity);
        const NavPoint2 moved{m[12], m[13]};
        if (Distance(moved, agent->written_position) > 1e-5f && std::isfinite(moved.x) && std::isfinite(moved.y))
            NavAgentMoveTo(world, agent, moved);
    }
    // Checked only when the world's versions changed since the corridor was last found valid. An
    // empty or still valid corridor just takes the new versions, so the walk is not repeated.
    if (agent->has_path && (agent->nav_version != world->nav_version || agent->topology != world->topology)) {
        if (agent->corridor_count == 0 || CorridorValid(world, *agent)) {
            agent->nav_version = world->nav_version;
            agent->topology = world->topology;
        } else {
            // A broken corridor is dropped together with its corners and path_stale records this.
            // A new request is made only with auto_repath set and a destination.
            agent->corridor_count = 0;
            agent->corner_count = 0;
            agent->path_stale = 1;
            agent->has_path = 0;
            if (s.auto_repath && agent->has_destination) NavAgentRequest(state, agent);
        }
    }
}

// ------------------------------------------------------------------- jobs

void RequestJob(void* user, int32_t first, int32_t end, int32_t worker) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    NavMeshWorld* world = jobs->world;
    NavAgentState* state = jobs->state;
    for (int32_t q = first; q < end; q++) {
        NavAgent* agent = &state->agents[jobs->requests[q]];
        const NavMeshAgent& s = agent->settings;
        // Pending is cleared first, so a request that fails is not retried until it is asked for
        // again. iterations starts at 1, so even a failed request counts against the frame's
        // budget.
        agent->request_pending = 0;
        agent->iterations = 1;
        // The agent type's radius as it is now: settings do not change while the jobs run.
        NavPoint2 target;
        // The destination is snapped with twice the agent's search extent.
        const NavPolyRef target_ref = NavFindNearest(world, agent->destination,
                                                     2 * NavSearchExtent(jobs->app, s.agent_type_id), s.agent_type_id,
                                                     s.area_mask, &target);
        bool ok = target_ref && agent->polygon;
        // The corridor must have room before NavFindPath fills it. A failed growth makes the
        // request fail in the same way as a missing endpoint.
        if (ok && !NavGrowFrom(reinterpret_cast<void**>(&agent->corridor), &agent->corridor_capacity, 1023,
                               sizeof(NavPathPoly), 16))
            ok = false;
        // Each worker uses its own query.
        NavQuery* query = NavQueryFor(world, worker);
        // Any failure leaves the agent with no path, no corners and NAV_PATH_INVALID as its
        // status.
        if (!ok || !query) {
            agent->path_status = NAV_PATH_INVALID;
            agent->has_path = 0;
            agent->corridor_count = 0;
            agent->corner_count = 0;
            continue;
        }
        int32_t count = 0;
        NavPoint2 reached = target;
        agent->path_status = NavFindPath(world, query, agent->polygon, agent->position, target_ref, target, s.area_mask,
                                         agent->corridor, agent->corridor_capacity, &count, &reached);
        agent->corridor_count = count;
        agent->path_end = reached;
        agent->has_path = count > 0;
        agent->path_stale = 0;
        agent->nav_version = world->nav_version;
        agent->topology = world->topology;
        // ServeRequests adds up this node count against the budget, and 0 or 1 counts as 1.
        agent->iterations = query->node_count > 1 ? query->node_count : 1;
    }
}

// Rebuilds each agent's corners from its corridor on every update and drops the first
// straight-path point, which is the agent's own position.
void CornerJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &jobs->state->agents[i];
        agent->corner_count = 0;
        if (!agent->has_path || agent->corridor_count <= 0) continue;
        // One point more than the corners, as the start is dropped.
        NavPoint2 points[NAV_AGENT_CORNERS + 1];
        uint8_t flags[NAV_AGENT_CORNERS + 1];
        int32_t links[NAV_AGENT_CORNERS + 1];
        const int32_t n = NavStraightPath(jobs->world, agent->position, agent->path_end, agent->corridor,
                                          agent->corridor_count, points, flags, links, NAV_AGENT_CORNERS + 1);
        for (int32_t k = 1; k < n; k++) {
            // A plain point within 0.01 of the agent is dropped as already reached, unless it is
            // the last one, and flagged points are always kept. Example: with the agent at (0, 0),
            // the points start, (0.005, 0), (3, 0) leave one corner, (3, 0).
            if (!flags[k] && Distance(points[k], agent->position) < 0.01f && k != n - 1) continue;
            agent->corners[agent->corner_count] = points[k];
            agent->corner_flags[agent->corner_count] = flags[k];
            agent->corner_links[agent->corner_count] = links[k];
            agent->corner_count++;
        }
    }
}

// Produces the velocity the agent would take with no one around: an override as given, or else its
// speed towards the first corner, braking near the end of the path.
void DesiredJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &jobs->state->agents[i];
        const NavMeshAgent& s = agent->settings;
        agent->desired_velocity = NavPoint2{0, 0};
        if (agent->has_velocity_override) {
            agent->desired_velocity = agent->velocity_override;
            continue;
        }
        // An agent that is off the mesh, on a link, stopped, or without a path or corners keeps a
        // desired velocity of zero.
        if (!agent->polygon || agent->on_link || agent->stopped || !agent->has_path || agent->corner_count <= 0)
            continue;
        float speed = s.speed;
        float remaining = Distance(agent->position, agent->corners[0]);
        // remaining is the length of the polyline from the agent through every corner.
        for (int32_t k = 1; k < agent->corner_count; k++) remaining += Distance(agent->corners[k - 1], agent->corners[k]);
        const bool link_last = (agent->corner_flags[agent->corner_count - 1] & 3) != 0;
        // Braking applies only when the last corner ends the path. It does not apply when that
        // corner's flags carry either low bit, nor when the corner list is full, since a full list
        // may end before the path does.
        if (!link_last && agent->corner_count < NAV_AGENT_CORNERS) {
            if (remaining - s.stopping_distance <= 0.001f) {
                speed = 0;
            } else if (s.auto_braking && s.acceleration > 0) {
                // From v^2 = 2 a d: acceleration 8 with 1 left past the stopping distance gives
                // sqrt(16) = 4, so speed 6 becomes 4 and speed 3 stays 3.
                speed = std::min(speed, std::sqrt(2 * s.acceleration * (remaining - s.stopping_distance)));
            }
        }
        const float d = Distance(agent->corners[0], agent->position);
        if (d > 1e-5f) {
            // Points towards the first corner at the chosen speed. An agent already on that corner
            // gets zero.
            agent->desired_velocity = NavPoint2{(agent->corners[0].x - agent->position.x) * speed / d,
                                                (agent->corners[0].y - agent->position.y) * speed / d};
        }
    }
}

// Slides each agent by velocity * dt along the surface.
void MoveJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    const float dt = jobs->dt;
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &jobs->state->agents[i];
        if (!agent->polygon || agent->on_link) continue;
        const NavPoint2 target{agent->position.x + agent->velocity.x * dt, agent->position.y + agent->velocity.y * dt};
        const float wanted = Distance(target, agent->position);
        // Written as !(>=) so that a NaN length is also skipped.
        if (!(wanted >= 1e-6f)) continue;
        const NavPoint2 before = agent->position;
        NavAgentMoveTo(jobs->world, agent, target);
        // When the surface stopped the move short, velocity becomes the distance actually covered
        // over dt, so the next update steers from the real speed.
        if (dt > 0 && Distance(agent->position, before) < wanted - 1e-4f)
            agent->velocity = NavPoint2{(agent->position.x - before.x) / dt, (agent->position.y - before.y) / dt};
    }
}

// Requests are served in batches of twice the worker count.
int32_t ThreadBatch(App* app) { return 2 * Job_ThreadCount(app); }

// Serves pending requests oldest stamp first, batch by batch, until the summed search nodes reach
// the frame's budget. The rest keep request_pending and wait for a later update, and agents on a
// link stay pending until they leave it. A whole batch always runs, so the budget can be passed by
// up to one batch, and at least one batch runs even with a budget of zero.
void ServeRequests(App* app, NavAgentState* state, NavAgentJobs* jobs) {
    int32_t pending = 0;
    for (int32_t i = 0; i < state->count; i++)
        pending += state->agents[i].request_pending && !state->agents[i].on_link;
    if (pending == 0) return;
    if (!NavGrowFrom(reinterpret_cast<void**>(&state->queue), &state->queue_capacity, pending, sizeof(int32_t), 16))
        return;
    int32_t n = 0;
    for (int32_t i = 0; i < state->count; i++)
        if (state->agents[i].request_pending && !state->agents[i].on_link) state->queue[n++] = i;
    const NavAgent* agents = state->agents;
    // std::sort is not stable, so requests with equal stamps run in any order.
    std::sort(state->queue, state->queue + n,
              [agents](int32_t a, int32_t b) { return agents[a].request_stamp < agents[b].request_stamp; });

    const int64_t budget = NavMesh_GetPathfindingIterationsPerFrame(app);
    const int32_t batch = ThreadBatch(app);
    int64_t used = 0;
    for (int32_t first = 0; first < n;) {
        const int32_t count = std::min(batch, n - first);
        jobs->requests = state->queue + first;
        // Each batch completes before its node counts are read.
        Job_Complete(app, Job_ParallelFor(app, RequestJob, jobs, count, 1, 0));
        for (int32_t q = first; q < first + count; q++) used += agents[state->queue[q]].iterations;
        first += count;
        if (used >= budget) break;
    }
}

// An agent enters an off-mesh link when its first corner is flagged as a link start (bit 1) and it
// is within half its radius plus 0.05 of that corner: radius 0.5 gives 0.3. The link runs from
// that corner to the next one, or to itself when it is the only corner.
void EnterLinks(NavMeshWorld* world, NavAgentState* state) {
    for (int32_t i = 0; i < state->count; i++) {
        NavAgent* agent = &state->agents[i];
        if (agent->on_link || agent->corner_count <= 0 || !(agent->corner_flags[0] & 1)) continue;
        if (Distance(agent->position, agent->corners[0]) > 0.5f * agent->settings.radius + 0.05f) continue;
        agent->on_link = 1;
        agent->link_index = agent->corner_links[0];
        // A link index out of range gives entity 0.
        agent->link_entity = agent->link_index >= 0 && agent->link_index < world->link_count
                                 ? world->links[agent->link_index].entity
                                 : 0;
        agent->link_start = agent->corners[0];
        agent->link_end = agent->corner_count > 1 ? agent->corners[1] : agent->corners[0];
        agent->link_progress = 0;
        // Velocity is zeroed because CrossLinks moves the agent from here on.
        agent->velocity = NavPoint2{0, 0};
    }
}

// Turns steered_velocity into velocity, changing it by at most acceleration * dt: acceleration 8
// at dt 0.02 allows 0.16 per update. With acceleration 0 the velocity stays as it is unless it
// already matches.
void ApplySteering(NavAgentState* state, float dt) {
    for (int32_t i = 0; i < state->count; i++) {
        NavAgent* agent = &state->agents[i];
        if (agent->on_link) continue;
        if (agent->has_velocity_override) {
            // An override applies in full and only once: the flag is cleared here, after the jobs
            // have read it.
            agent->has_velocity_override = 0;
            agent->velocity = agent->steered_velocity;
            continue;
        }
        const NavPoint2 d{agent->steered_velocity.x - agent->velocity.x, agent->steered_velocity.y - agent->velocity.y};
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        const float step = agent->settings.acceleration * dt;
        if (length <= 1e-6f || length <= step) {
            agent->velocity = agent->steered_velocity;
        } else {
            agent->velocity.x += d.x * step / length;
            agent->velocity.y += d.y * step / length;
        }
    }
}

// Moves agents that have auto_traverse_off_mesh_link along the straight line from link_start to
// link_end at their speed. A link shorter than 1e-5 completes in one update, and once progress
// reaches 1 NavAgentCompleteLink takes over. Velocity is taken from the step, so WriteBack turns
// the heading along the link.
void CrossLinks(App* app, NavMeshWorld* world, NavAgentState* state, float dt) {
    for (int32_t i = 0; i < state->count; i++) {
        NavAgent* agent = &state->agents[i];
        if (!agent->on_link || !agent->settings.auto_traverse_off_mesh_link) continue;
        const float length = Distance(agent->link_start, agent->link_end);
        agent->link_progress += length <= 1e-5f ? 1.0f : agent->settings.speed * dt / length;
        if (agent->link_progress >= 1) {
            NavAgentCompleteLink(app, world, agent);
            continue;
        }
        const NavPoint2 old = agent->position;
        const float t = agent->link_progress;
        agent->position = NavPoint2{agent->link_start.x + (agent->link_end.x - agent->link_start.x) * t,
                                    agent->link_start.y + (agent->link_end.y - agent->link_start.y) * t};
        agent->velocity = dt > 0 ? NavPoint2{(agent->position.x - old.x) / dt, (agent->position.y - old.y) / dt}
                                 : NavPoint2{0, 0};
    }
}

// Turns the heading towards the velocity's direction by at most angular_speed * dt degrees, then
// writes position and rotation as the settings ask. std::remainder takes the short way round:
// heading 170 and target -170 differ by -340, which becomes 20, so the agent turns through 180.
// Below speed 0.01 the heading is kept.
void WriteBack(App* app, NavAgentState* state, float dt) {
    for (int32_t i = 0; i < state->count; i++) {
        NavAgent* agent = &state->agents[i];
        const NavMeshAgent& s = agent->settings;
        const float speed = std::sqrt(agent->velocity.x * agent->velocity.x + agent->velocity.y * agent->velocity.y);
        if (s.update_rotation && speed > 0.01f) {
            const float target = std::atan2(agent->velocity.y, agent->velocity.x) * kDegreesPerRadian;
            float d = std::remainder(target - agent->heading, 360.0f);
            const float step = s.angular_speed * dt;
            d = std::clamp(d, -step, step);
            agent->heading += d;
        }
        if (s.update_position || s.update_rotation)
            NavAgentWriteTransform(app, agent->entity, agent->position, s.update_position, agent->heading,
                                   s.update_rotation);
        // Prepare compares the transform against this value to tell moves made by other code
        // apart.
        if (s.update_position) agent->written_position = agent->position;
    }
}

}  // namespace

// The order matters. Sync needs the new serial. Prepare and the requests change corridors, which
// CornerJob reads, and link entry uses the new corners. The neighbour, desired and steer jobs are
// chained because steering reads other agents' desired velocities. Moves come before eight
// separation passes, each of which computes every push before any is applied. Link crossing and
// write-back come last.
void NavAgents_Update(App* app, NavMeshWorld* world, float dt) {
    NavAgentState* state = NavAgentStateOf(world);
    if (!state) return;
    state->serial = NavNextVersion(state->serial);
    Sync(app, world, state);
    if (state->count == 0) return;
    // A query must exist for the highest worker index the jobs can run on; without one, the agent
    // step stops here.
    if (!NavQueryFor(world, Job_ThreadCount(app) - 1)) return;
    for (int32_t i = 0; i < state->count; i++) Prepare(app, world, state, &state->agents[i]);

    NavAgentJobs jobs{app, world, state, dt, nullptr};
    ServeRequests(app, state, &jobs);
    Job_Complete(app, Job_ParallelFor(app, CornerJob, &jobs, state->count, 16, 0));
    EnterLinks(world, state);

    NavAgentsBuildHash(state);
    JobHandle chain = Job_ParallelFor(app, NavNeighborJob, &jobs, state->count, 16, 0);
    chain = Job_ParallelFor(app, DesiredJob, &jobs, state->count, 16, chain);
    chain = Job_ParallelFor(app, NavSteerJob, &jobs, state->count, 16, chain);
    Job_Complete(app, chain);
    ApplySteering(state, dt);

    chain = Job_ParallelFor(app, MoveJob, &jobs, state->count, 16, 0);
    for (int pass = 0; pass < 8; pass++) {
        chain = Job_ParallelFor(app, NavSeparateJob, &jobs, state->count, 16, chain);
        chain = Job_ParallelFor(app, NavDisplaceJob, &jobs, state->count, 16, chain);
    }
    Job_Complete(app, chain);

    CrossLinks(app, world, state, dt);
    WriteBack(app, state, dt);
}
