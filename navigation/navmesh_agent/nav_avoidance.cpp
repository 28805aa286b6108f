// Local avoidance and separation of agents: a spatial hash of agents and
// obstacles, short sorted neighbour lists and cached walls per agent, a
// sampled search for the velocity that best follows the desired one without
// collisions, and separation passes that push overlapping agents apart and
// out of obstacles while keeping them on the surface.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "navigation/navmesh_agent/nav_agent_state.h"

namespace {

// Each ring holds divisions samples, there are rings rings, and depth is the number of refinement
// rounds, each round halving the spread around the previous best.
struct AvoidQuality {
    int32_t divisions, rings, depth;
};

// Indexed by the agent's avoidance type clamped to 0..4.
const AvoidQuality kAvoid[5] = {{0, 0, 0}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};

// MAX_CIRCLES is the 6 neighbours plus the 16 obstacles. MAX_PATTERN is the centre plus 7
// divisions on 3 rings, the largest quality. Obstacles covering more than LARGE_CELLS cells go to
// a list that every agent checks.
enum { MAX_CIRCLES = 22, MAX_SEGMENTS = 96, MAX_PATTERN = 1 + 7 * 3, LARGE_CELLS = 16 };

// The time horizon of the penalty: a hit no sooner than this counts as no hit.
const float kHorizon = 2.5f;
const float kTouchFraction = 0.1f;
const float kPi = 3.14159265f;

NavPoint2 Sub(NavPoint2 a, NavPoint2 b) { return NavPoint2{a.x - b.x, a.y - b.y}; }
float Dot(NavPoint2 a, NavPoint2 b) { return a.x * b.x + a.y * b.y; }
float Cross(NavPoint2 a, NavPoint2 b) { return a.x * b.y - a.y * b.x; }
float Length(NavPoint2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The hash cell of a coordinate, kept in the 32-bit range (0 for a value
// that is not a number).
int32_t CellOf(float value, float cell_size) {
    // Divides in double so that large coordinates keep their cell before the clamp, and c != c is
    // true only for NaN. Example: 2.5 with cell size 2 is cell 1, and -0.5 is cell -1.
    const double c = std::floor(double(value) / double(cell_size));
    if (c != c) return 0;
    if (c < -2147483647.0) return -2147483647;
    if (c > 2147483647.0) return 2147483647;
    return int32_t(c);
}

uint32_t Bucket(int32_t x, int32_t y, int32_t size) {
    // size is a power of two, so the mask acts as a modulo. Negative cells wrap through the
    // unsigned cast.
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & uint32_t(size - 1);
}

// The neighbour search radius: radius 0.5 and speed 3.5 give 7.5. The hash cell is at least as
// large as every agent's range, so a search spans at most 3 cells per axis.
float AgentRange(const NavAgent& agent) { return agent.settings.radius * 8 + agent.settings.speed; }

// Inserts into a list sorted by ascending distance (equal distances behind).
void InsertSorted(int32_t* items, float* distances, int32_t* count, int32_t capacity, int32_t item, float distance) {
    // A full list takes the item only if it is nearer than the list's last entry, which then falls
    // off. A NaN distance is never taken. Example: capacity 3 holding 1, 2, 4 with a new 3 gives
    // 1, 2, 3.
    if (*count >= capacity && !(distance < distances[capacity - 1])) return;
    int32_t at = *count < capacity ? *count : capacity - 1;
    while (at > 0 && distances[at - 1] > distance) {
        items[at] = items[at - 1];
        distances[at] = distances[at - 1];
        at--;
    }
    items[at] = item;
    distances[at] = distance;
    if (*count < capacity) (*count)++;
}

void AddObstacle(NavAgent* agent, int32_t obstacle, float distance) {
    // An obstacle that covers several visited cells is met once per cell, so repeats are dropped.
    for (int32_t k = 0; k < agent->obstacle_count; k++)
        if (agent->obstacle_neighbours[k] == obstacle) return;
    InsertSorted(agent->obstacle_neighbours, agent->obstacle_distances, &agent->obstacle_count, NAV_AGENT_OBSTACLES,
                 obstacle, distance);
}

int GrowInts(int32_t** items, int32_t* capacity, int32_t needed) {
    return NavGrowFrom(reinterpret_cast<void**>(items), capacity, needed, sizeof(int32_t), 16);
}

// The four corners of a box obstacle, counter-clockwise.
void BoxCorners(const NavObstacleInfo& o, NavPoint2 out[4]) {
    // The angle is in degrees.
    const float radians = o.angle / 57.29578f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float local[4][2] = {{-o.extents.x, -o.extents.y}, {o.extents.x, -o.extents.y},
                               {o.extents.x, o.extents.y}, {-o.extents.x, o.extents.y}};
    for (int k = 0; k < 4; k++)
        out[k] = NavPoint2{o.centre.x + local[k][0] * c - local[k][1] * s, o.centre.y + local[k][0] * s + local[k][1] * c};
}

// A moving disc to avoid. weight 1 means the agent avoids it alone, and a weight below 1 means the
// other shares the work. dp is the unit direction to the disc and np the side normal, both chosen
// in NavSteerJob.
struct Circle {
    NavPoint2 position, velocity, desired;
    float radius;
    float weight;
    NavPoint2 dp, np;
};

enum { TOUCH_NONE = 0, TOUCH_SIDE = 1, TOUCH_START = 2, TOUCH_END = 3 };

struct Segment {
    NavPoint2 p, q;
    uint8_t touch;  // where the agent touches it, if it does
};

struct Sampling {
    const NavAgent* agent;
    const Circle* circles;
    int32_t circle_count;
    const Segment* segments;
    int32_t segment_count;
    // Holds 1/speed, so the velocity terms are measured in fractions of the agent's speed.
    float inv_speed;
};

// The penalty of a candidate velocity, or a negative value when it cannot
// beat the best penalty so far.
float Penalty(const Sampling& s, NavPoint2 v, float best) {
    // Penalty = 2 * |v - desired| + 0.75 * |v - velocity|, both over speed, plus a side term plus
    // kHorizon / (0.1 + 0.4 * tmin), where tmin is the earliest hit.
    const NavAgent& a = *s.agent;
    const float desired_term = 2 * Length(Sub(v, a.desired_velocity)) * s.inv_speed;
    const float current_term = 0.75f * Length(Sub(v, a.velocity)) * s.inv_speed;
    // m is what the time term may still cost for v to win. With kHorizon at 2.5, kHorizon / (0.1 +
    // 0.4 t) < m solves to t > (kHorizon / m - 0.1) * kHorizon, which is the threshold, so any
    // sooner hit ends the candidate early.
    const float m = best - desired_term - current_term;
    if (m <= 1e-6f) return -1;
    const float threshold = (kHorizon / m - 0.1f) * kHorizon;
    // Once the threshold reaches the horizon, even a move with no hit cannot win. Example: m = 5
    // gives a threshold of (0.5 - 0.1) * 2.5 = 1, while m = 1 gives 6, so v is rejected.
    if (threshold - kHorizon > -1e-4f) return -1;
    float tmin = kHorizon;
    float side = 0;
    for (int32_t i = 0; i < s.circle_count; i++) {
        const Circle& c = s.circles[i];
        // Against a sharing neighbour the relative velocity is 2v minus the agent's own velocity
        // minus the other's, as if each side takes half the turn.
        const NavPoint2 w = c.weight >= 1 ? Sub(v, c.velocity)
                                          : NavPoint2{2 * v.x - a.velocity.x - c.velocity.x,
                                                      2 * v.y - a.velocity.y - c.velocity.y};
        // The side term grows as the relative velocity heads towards the other (dp) and along np.
        // It is held to 0..1 per circle and averaged at the end.
        side += std::clamp(std::min(Dot(c.dp, w) * 0.5f + 0.5f, 2 * Dot(c.np, w)), 0.0f, 1.0f);
        const float aa = Dot(w, w);
        if (aa < 1e-6f) continue;
        const NavPoint2 sv = Sub(c.position, a.position);
        const float reach = a.settings.radius + c.radius;
        // Solves |sv - w t| = reach for t: aa t^2 - 2 b t + cc = 0, with roots (b ± root) / aa.
        const float cc = Dot(sv, sv) - reach * reach;
        const float b = Dot(w, sv);
        const float disc = b * b - aa * cc;
        if (disc < 0) continue;
        const float root = std::sqrt(disc);
        float t0 = (b - root) / aa;
        const float t1 = (b + root) / aa;
        // A negative first root with a positive second means the two overlap now, and the hit time
        // is taken as half of -t0.
        if (t0 < 0) {
            if (!(t1 > 0)) continue;
            t0 = -t0 / 2;  // already overlapping
        }
        if (t0 < tmin) {
            if (t0 < threshold) return -1;
            tmin = t0;
        }
    }
    for (int32_t i = 0; i < s.segment_count; i++) {
        const Segment& g = s.segments[i];
        const NavPoint2 e = Sub(g.q, g.p);
        float time;
        // A touched segment blocks, at time 0, any move with Cross(e, v) < 0.
        if (g.touch) {
            if (Cross(e, v) >= 0) continue;
            // Touching only an end, a move that leaves past that end does
            // not enter the wall: rounding a corner of the surface stays possible.
            if (g.touch == TOUCH_START && Dot(v, e) <= 0) continue;
            if (g.touch == TOUCH_END && Dot(v, e) >= 0) continue;
            time = 0;
        } else {
            // Otherwise the ray position + v t meets the segment at parameter u, and a meeting
            // with t and u both in 0..1 counts at time 2t.
            const float den = Cross(v, e);
            if (std::fabs(den) < 1e-6f) continue;
            const NavPoint2 w = Sub(g.p, a.position);
            const float t = Cross(w, e) / den;
            const float u = Cross(w, v) / den;
            if (t < 0 || t > 1 || u < 0 || u > 1) continue;
            time = 2 * t;
        }
        if (time < tmin) {
            if (time < threshold) return -1;
            tmin = time;
        }
    }
    const float side_term = s.circle_count > 0 ? 0.75f * side / float(s.circle_count) : 0.0f;
    // With no hit the time term is 2.5 / 1.1, about 2.27, and a hit at 0 makes it 25.
    return desired_term + current_term + side_term + kHorizon / (0.1f + 0.4f * tmin);
}

// Picks the velocity with the least penalty from a pattern. The pattern is the centre and then
// rings at scales (rings - j) / rings, starting along the desired direction, with odd rings turned
// half a step. Quality {5, 2, 1} gives 11 points, with the inner ring at half scale turned 36
// degrees.
NavPoint2 Sample(const Sampling& s, const AvoidQuality& q) {
    const NavAgent& a = *s.agent;
    NavPoint2 pattern[MAX_PATTERN];
    int32_t n = 0;
    pattern[n++] = NavPoint2{0, 0};
    const float da = 2 * kPi / float(q.divisions);
    const float desired_length = Length(a.desired_velocity);
    const NavPoint2 dir = desired_length > 1e-5f ? NavPoint2{a.desired_velocity.x / desired_length,
                                                             a.desired_velocity.y / desired_length}
                                                 : NavPoint2{1, 0};
    const float cd = std::cos(da), sd = std::sin(da);
    for (int32_t j = 0; j < q.rings; j++) {
        NavPoint2 p = dir;
        if (j % 2) {
            const float ch = std::cos(da / 2), sh = std::sin(da / 2);
            p = NavPoint2{dir.x * ch - dir.y * sh, dir.x * sh + dir.y * ch};
        }
        const float scale = float(q.rings - j) / float(q.rings);
        for (int32_t k = 0; k < q.divisions && n < MAX_PATTERN; k++) {
            pattern[n++] = NavPoint2{p.x * scale, p.y * scale};
            p = NavPoint2{p.x * cd - p.y * sd, p.x * sd + p.y * cd};
        }
    }
    const float speed = a.settings.speed;
    // The first round centres on 0.4 of the desired velocity with a spread of 0.6 * speed. Each
    // later round centres on the previous best with half the spread.
    NavPoint2 centre{0.4f * a.desired_velocity.x, 0.4f * a.desired_velocity.y};
    float spread = 0.6f * speed;
    NavPoint2 best{0, 0};
    for (int32_t level = 0; level < q.depth; level++) {
        best = NavPoint2{0, 0};
        float best_penalty = 1e30f;
        for (int32_t k = 0; k < n; k++) {
            const NavPoint2 v{centre.x + spread * pattern[k].x, centre.y + spread * pattern[k].y};
            // Candidates faster than the agent's speed are skipped.
            if (Dot(v, v) > (speed + 0.001f) * (speed + 0.001f)) continue;
            const float penalty = Penalty(s, v, best_penalty);
            if (penalty >= 0 && penalty < best_penalty) {
                best_penalty = penalty;
                best = v;
            }
        }
        // When no candidate in a round wins, best stays zero and the next round centres there.
        centre = best;
        spread *= 0.5f;
    }
    return best;
}

// 1 when the agent can move by `push` along the surface.
bool Reachable(NavMeshWorld* world, const NavAgent& agent, NavPoint2 push) {
    // True when the surface move ends within 5% of the push plus 0.01 of the target: a push of 1
    // allows 0.06.
    const float length = Length(push);
    const NavPoint2 target{agent.position.x + push.x, agent.position.y + push.y};
    NavPolyRef visited[NAV_AGENT_VISITED];
    int32_t n = 0;
    const NavPoint2 reached =
        NavMoveAlongSurface(world, agent.polygon, agent.position, target, agent.settings.area_mask, visited,
                            NAV_AGENT_VISITED, &n);
    return Length(Sub(reached, target)) <= 0.05f * length + 0.01f;
}

// The push out of a box obstacle, in the box's frame; false when none.
bool BoxPush(NavMeshWorld* world, const NavAgent& agent, const NavObstacleInfo& o, NavPoint2* out) {
    // Works in the box's frame by rotating the offset by -angle, and turns the result back with
    // to_world.
    const float radians = o.angle / 57.29578f;
    const float c = std::cos(radians), s = std::sin(radians);
    const NavPoint2 d = Sub(agent.position, o.centre);
    const float bx = d.x * c + d.y * s, by = -d.x * s + d.y * c;
    const float ex = std::fabs(o.extents.x), ey = std::fabs(o.extents.y);
    const float radius = agent.settings.radius;
    auto to_world = [c, s](NavPoint2 p) { return NavPoint2{p.x * c - p.y * s, p.x * s + p.y * c}; };
    NavPoint2 push;
    // Outside the box, an agent whose centre lies nearer than its radius to the closest box point
    // is pushed out by the shortfall: radius 0.5 at distance 0.2 moves it 0.3 away. Inside, the
    // agent leaves through the nearer face by the depth plus its radius.
    if (std::fabs(bx) > ex || std::fabs(by) > ey) {
        const NavPoint2 v{bx - std::clamp(bx, -ex, ex), by - std::clamp(by, -ey, ey)};
        const float e = Length(v);
        if (radius - e <= 0 || e < 1e-6f) return false;
        push = NavPoint2{v.x * (radius - e) / e, v.y * (radius - e) / e};
    } else if (ex - std::fabs(bx) < ey - std::fabs(by)) {
        push = NavPoint2{(radius - (std::fabs(bx) - ex)) * (bx < 0 ? -1.0f : 1.0f), 0};
    } else {
        push = NavPoint2{0, (radius - (std::fabs(by) - ey)) * (by < 0 ? -1.0f : 1.0f)};
    }
    float best = Length(push);
    // The first push counts only if the surface lets the agent make it. Each of the four full
    // exits through a face then replaces it when shorter and reachable. When none is reachable,
    // the first push is returned anyway.
    if (best < 1e-6f || !Reachable(world, agent, to_world(push))) best = 1e30f;
    const NavPoint2 exits[4] = {{ex - bx + radius, 0}, {-(bx + ex + radius), 0}, {0, ey - by + radius},
                                {0, -(by + ey + radius)}};
    for (const NavPoint2& exit : exits) {
        const float length = Length(exit);
        if (!(length < best) || length < 1e-6f || !Reachable(world, agent, to_world(exit))) continue;
        best = length;
        push = exit;
    }
    *out = to_world(push);
    return true;
}

}  // namespace

// Cells are at least 1 and at least as large as every agent's range. The table starts at 64
// buckets and doubles until it holds at least twice the agents plus obstacles: 100 agents and 20
// obstacles give 256.
void NavAgentsBuildHash(NavAgentState* state) {
    float cell = 1;
    for (int32_t i = 0; i < state->count; i++) cell = std::max(cell, AgentRange(state->agents[i]));
    state->cell_size = std::isfinite(cell) ? cell : 1.0f;
    int64_t size = 64;
    while (size < 2 * (int64_t(state->count) + state->obstacle_count)) size *= 2;
    // The bucket arrays are reallocated only when the size changes.
    if (size != state->table_size || !state->agent_heads || !state->obstacle_heads) {
        free(state->agent_heads);
        free(state->obstacle_heads);
        state->agent_heads = static_cast<int32_t*>(malloc(size_t(size) * sizeof(int32_t)));
        state->obstacle_heads = static_cast<int32_t*>(malloc(size_t(size) * sizeof(int32_t)));
        state->table_size = int32_t(size);
    }
    state->cell_count = 0;
    state->large_count = 0;
    if (!state->agent_heads || !state->obstacle_heads ||
        !GrowInts(&state->agent_next, &state->agent_next_capacity, state->count)) {
        // A table_size of 0 tells NavNeighborJob to skip the hash, though walls are still
        // gathered.
        state->table_size = 0;
        return;
    }
    for (int64_t b = 0; b < size; b++) state->agent_heads[b] = state->obstacle_heads[b] = -1;
    const float cs = state->cell_size;
    // Agents are chained per bucket through agent_next, newest first.
    for (int32_t i = 0; i < state->count; i++) {
        const NavAgent& a = state->agents[i];
        const uint32_t b = Bucket(CellOf(a.position.x, cs), CellOf(a.position.y, cs), state->table_size);
        state->agent_next[i] = state->agent_heads[b];
        state->agent_heads[b] = i;
    }
    for (int32_t o = 0; o < state->obstacle_count; o++) {
        const NavObstacleInfo& info = state->obstacles[o];
        const float r = info.bounding_radius;
        const int32_t x0 = CellOf(info.centre.x - r, cs), x1 = CellOf(info.centre.x + r, cs);
        const int32_t y0 = CellOf(info.centre.y - r, cs), y1 = CellOf(info.centre.y + r, cs);
        const int64_t cells = (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
        const bool finite = std::isfinite(info.centre.x) && std::isfinite(info.centre.y) && std::isfinite(r);
        // Obstacles covering more than 16 cells, no cells, or non-finite bounds go to the large
        // list, which every agent checks. Example: cell size 4, centre (5, 5) and radius 2 cover
        // cells 0..1 on both axes, which makes 4 entries.
        if (cells > LARGE_CELLS || cells <= 0 || !finite) {
            if (GrowInts(&state->large, &state->large_capacity, state->large_count + 1))
                state->large[state->large_count++] = o;
            continue;
        }
        // 64-bit steps: a cell at the end of the 32-bit range must not wrap.
        for (int64_t y = y0; y <= y1; y++)
            for (int64_t x = x0; x <= x1; x++) {
                // A failed growth leaves that cell out.
                if (!NavGrowFrom(reinterpret_cast<void**>(&state->cells), &state->cell_capacity,
                                 state->cell_count + 1, sizeof(NavObstacleCell), 16))
                    continue;
                const uint32_t b = Bucket(int32_t(x), int32_t(y), state->table_size);
                state->cells[state->cell_count] = NavObstacleCell{state->obstacle_heads[b], o};
                state->obstacle_heads[b] = state->cell_count++;
            }
    }
}

// Gathers each agent's separation and avoidance neighbours, nearby obstacles and local walls, and
// clears its displacement before the separation passes.
void NavNeighborJob(void* user, int32_t first, int32_t end, int32_t worker) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    NavAgentState* state = jobs->state;
    NavMeshWorld* world = jobs->world;
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &state->agents[i];
        agent->avoid_count = agent->separation_count = agent->obstacle_count = 0;
        agent->displacement = NavPoint2{0, 0};
        // An agent off the mesh has no neighbours or walls, and its wall cache is dropped.
        if (!agent->polygon) {
            agent->wall_cache_valid = 0;
            agent->wall_count = 0;
            continue;
        }
        const float r = AgentRange(*agent);
        if (state->table_size > 0 && std::isfinite(r)) {
            const float cs = state->cell_size;
            const int32_t x0 = CellOf(agent->position.x - r, cs), x1 = CellOf(agent->position.x + r, cs);
            const int32_t y0 = CellOf(agent->position.y - r, cs), y1 = CellOf(agent->position.y + r, cs);
            for (int64_t y = y0; y <= y1; y++)
                for (int64_t x = x0; x <= x1; x++) {
                    const uint32_t b = Bucket(int32_t(x), int32_t(y), state->table_size);
                    for (int32_t k = state->agent_heads[b]; k >= 0; k = state->agent_next[k]) {
                        const NavAgent& other = state->agents[k];
                        // Different cells can share a bucket, so an agent counts only from the
                        // cell its position is in; without this check it could be met twice.
                        if (k == i || !other.polygon || CellOf(other.position.x, cs) != x ||
                            CellOf(other.position.y, cs) != y)
                            continue;
                        const float d = Length(Sub(other.position, agent->position));
                        if (!(d <= r)) continue;
                        InsertSorted(agent->separation_neighbours, agent->separation_distances,
                                     &agent->separation_count, NAV_AGENT_NEIGHBOURS, k, d);
                        // Separation takes every nearby agent, while avoidance takes only those
                        // whose priority value is not above this agent's.
                        if (other.settings.avoidance_priority <= agent->settings.avoidance_priority)
                            InsertSorted(agent->avoid_neighbours, agent->avoid_distances, &agent->avoid_count,
                                         NAV_AGENT_NEIGHBOURS, k, d);
                    }
                    for (int32_t c = state->obstacle_heads[b]; c >= 0; c = state->cells[c].next) {
                        const NavObstacleInfo& o = state->obstacles[state->cells[c].obstacle];
                        // The distance to the obstacle's bounding circle, negative inside it.
                        const float d = Length(Sub(o.centre, agent->position)) - o.bounding_radius;
                        if (d <= r) AddObstacle(agent, state->cells[c].obstacle, d);
                    }
                }
            for (int32_t k = 0; k < state->large_count; k++) {
                const NavObstacleInfo& o = state->obstacles[state->large[k]];
                const float d = Length(Sub(o.centre, agent->position)) - o.bounding_radius;
                if (d <= r) AddObstacle(agent, state->large[k], d);
            }
        }
        // Walls are reused while the world version, area mask and range are unchanged and the
        // agent stays within a quarter of the range of where they were taken: a range of 7.5
        // allows 1.875.
        const bool cached = agent->wall_cache_valid && agent->wall_cache_version == world->nav_version &&
                            agent->wall_cache_mask == agent->settings.area_mask && agent->wall_cache_range == r &&
                            Length(Sub(agent->position, agent->wall_cache_position)) <= 0.25f * r;
        if (!cached) {
            agent->wall_count = NavLocalWalls(world, NavQueryFor(world, worker), agent->polygon, agent->position, r,
                                              agent->settings.area_mask, agent->walls, NAV_AGENT_WALLS * 2);
            agent->wall_cache_valid = 1;
            agent->wall_cache_version = world->nav_version;
            agent->wall_cache_mask = agent->settings.area_mask;
            agent->wall_cache_range = r;
            agent->wall_cache_position = agent->position;
        }
    }
}

// Sets steered_velocity to the override as given, to the desired velocity when avoidance is off or
// there is nothing to avoid, and otherwise to the best sampled velocity.
void NavSteerJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    NavAgentState* state = jobs->state;
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &state->agents[i];
        agent->steered_velocity = NavPoint2{0, 0};
        if (agent->has_velocity_override) {
            agent->steered_velocity = agent->velocity_override;
            continue;
        }
        if (!agent->polygon || agent->on_link) continue;
        const AvoidQuality& quality = kAvoid[std::clamp(agent->settings.obstacle_avoidance_type, 0, 4)];
        if (quality.depth == 0 || (agent->avoid_count == 0 && agent->obstacle_count == 0)) {
            agent->steered_velocity = agent->desired_velocity;
            continue;
        }
        Circle circles[MAX_CIRCLES];
        int32_t circle_count = 0;
        for (int32_t k = 0; k < agent->avoid_count; k++) {
            const NavAgent& other = state->agents[agent->avoid_neighbours[k]];
            Circle& c = circles[circle_count++];
            c.position = other.position;
            c.velocity = other.velocity;
            c.desired = other.desired_velocity;
            c.radius = other.settings.radius;
            // The avoid list holds only neighbours whose priority values are not above this
            // agent's. So weight 0.5 goes only to neighbours of equal priority that also avoid,
            // and the rest are avoided alone.
            c.weight = other.settings.avoidance_priority >= agent->settings.avoidance_priority &&
                               other.settings.obstacle_avoidance_type != 0
                           ? 0.5f
                           : 1.0f;
        }
        Segment segments[MAX_SEGMENTS];
        int32_t segment_count = 0;
        for (int32_t k = 0; k < agent->wall_count && segment_count < MAX_SEGMENTS; k++)
            segments[segment_count++] = Segment{agent->walls[2 * k], agent->walls[2 * k + 1], 0};
        for (int32_t k = 0; k < agent->obstacle_count; k++) {
            const NavObstacleInfo& o = state->obstacles[agent->obstacle_neighbours[k]];
            // Carving obstacles are skipped here, but separation still pushes agents out of them.
            if (o.carving) continue;
            if (o.circle) {
                if (circle_count >= MAX_CIRCLES) continue;
                // A circle obstacle's own velocity stands in as its desired velocity.
                circles[circle_count++] = Circle{o.centre, o.velocity, o.velocity, o.bounding_radius, 1.0f, {}, {}};
            } else {
                NavPoint2 corners[4];
                BoxCorners(o, corners);
                for (int e = 0; e < 4 && segment_count < MAX_SEGMENTS; e++)
                    segments[segment_count++] = Segment{corners[e], corners[(e + 1) % 4], 0};
            }
        }
        if (circle_count == 0 && segment_count == 0) {
            agent->steered_velocity = agent->desired_velocity;
            continue;
        }
        // The surface is already shrunk by the agent's radius, so its walls
        // are where the agent's centre stops: it touches a wall on reaching
        // it, not a radius before (which would forbid every approach to the
        // corners that paths turn at).
        const float touch = kTouchFraction * agent->settings.radius;
        const float r2 = touch * touch;
        // Each segment within the touch distance is marked by the part nearest the agent: radius
        // 0.5 gives a touch distance of 0.05.
        for (int32_t k = 0; k < segment_count; k++) {
            Segment& g = segments[k];
            const NavPoint2 e = Sub(g.q, g.p);
            const float len2 = Dot(e, e);
            NavPoint2 closest = g.p;
            float t = 0;
            if (len2 > 1e-12f) {
                t = std::clamp(Dot(Sub(agent->position, g.p), e) / len2, 0.0f, 1.0f);
                closest = NavPoint2{g.p.x + e.x * t, g.p.y + e.y * t};
            }
            const NavPoint2 d = Sub(agent->position, closest);
            g.touch = !(Dot(d, d) < r2) ? TOUCH_NONE : (t <= 0 ? TOUCH_START : (t >= 1 ? TOUCH_END : TOUCH_SIDE));
        }
        for (int32_t k = 0; k < circle_count; k++) {
            Circle& c = circles[k];
            const NavPoint2 d = Sub(c.position, agent->position);
            const float length = Length(d);
            // An agent on the centre takes +x as its direction.
            c.dp = length > 1e-6f ? NavPoint2{d.x / length, d.y / length} : NavPoint2{1, 0};
            const NavPoint2 dv = Sub(c.desired, agent->desired_velocity);
            // np is the normal on one side of dp or the other, chosen by the sign of the cross
            // product of the relative desired velocity with dp.
            c.np = dv.x * c.dp.y - dv.y * c.dp.x < 0.01f ? NavPoint2{-c.dp.y, c.dp.x} : NavPoint2{c.dp.y, -c.dp.x};
        }
        const float speed = agent->settings.speed;
        // A speed of 0 gives 1e9, so any candidate other than zero costs far more, and candidates
        // are also held to that speed.
        const Sampling sampling{agent, circles, circle_count, segments, segment_count, speed > 0 ? 1 / speed : 1e9f};
        agent->steered_velocity = Sample(sampling, quality);
    }
}

// Sums the push out of every overlapping neighbour and obstacle into displacement, reading
// positions only. NavDisplaceJob, chained after it, applies the pushes.
void NavSeparateJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    NavAgentState* state = jobs->state;
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &state->agents[i];
        if (!agent->polygon || agent->on_link) continue;
        NavPoint2 push{0, 0};
        for (int32_t k = 0; k < agent->separation_count; k++) {
            const NavAgent& other = state->agents[agent->separation_neighbours[k]];
            if (!other.polygon || other.on_link) continue;
            NavPoint2 d = Sub(agent->position, other.position);
            const float dist = Length(d);
            const float reach = agent->settings.radius + other.settings.radius;
            if (!(dist < reach)) continue;
            const int32_t mine = agent->settings.avoidance_priority, theirs = other.settings.avoidance_priority;
            // The weights of a pair add up to 1: the agent with the lower priority value moves
            // 0.25 and the other 0.75, and equal values move 0.5 each. Each pass closes 70% of the
            // overlap, so reach 1 at distance 0.6 pushes each of two equal agents 0.14.
            const float weight = theirs < mine ? 0.75f : (theirs > mine ? 0.25f : 0.5f);
            float length = dist;
            if (dist < 1e-5f) {
                // On one point: the pair parts along the direction of the
                // lower index, that agent forwards and the other backwards.
                // A direction of each agent's own would send two agents
                // whose directions are parallel off together, never apart.
                const int32_t j = agent->separation_neighbours[k];
                const uint32_t lower = uint32_t(std::min(i, j));
                d = NavPoint2{float(int32_t(lower * 7919u) % 13 - 6), float(int32_t(lower * 104729u) % 11 - 5)};
                length = Length(d);
                // Both derived components can come out zero, and +x is then used.
                if (length < 1e-5f) {
                    d = NavPoint2{1, 0};
                    length = 1;
                }
                if (i > j) d = NavPoint2{-d.x, -d.y};
            }
            const float scale = weight * (reach - dist) * 0.7f / length;
            push.x += d.x * scale;
            push.y += d.y * scale;
        }
        for (int32_t k = 0; k < agent->obstacle_count; k++) {
            const NavObstacleInfo& o = state->obstacles[agent->obstacle_neighbours[k]];
            // A circle obstacle pushes out the whole overlap, along +x when the centres coincide.
            if (o.circle) {
                const NavPoint2 d = Sub(agent->position, o.centre);
                const float dist = Length(d);
                const float pen = agent->settings.radius + o.bounding_radius - dist;
                if (!(pen > 0)) continue;
                if (dist <= 1e-5f) {
                    push.x += pen;
                } else {
                    push.x += d.x * pen / dist;
                    push.y += d.y * pen / dist;
                }
            } else {
                NavPoint2 out;
                if (BoxPush(jobs->world, *agent, o, &out)) {
                    push.x += out.x;
                    push.y += out.y;
                }
            }
        }
        agent->displacement = push;
    }
}

void NavDisplaceJob(void* user, int32_t first, int32_t end, int32_t) {
    NavAgentJobs* jobs = static_cast<NavAgentJobs*>(user);
    for (int32_t i = first; i < end; i++) {
        NavAgent* agent = &jobs->state->agents[i];
        // Moves the agent by the push along the surface and clears it, so a pass with no new push
        // moves nothing.
        if (!agent->polygon || agent->on_link) continue;
        if (!(Length(agent->displacement) >= 1e-6f)) continue;
        NavAgentMoveTo(jobs->world, agent,
                       NavPoint2{agent->position.x + agent->displacement.x, agent->position.y + agent->displacement.y});
        agent->displacement = NavPoint2{0, 0};
    }
}
