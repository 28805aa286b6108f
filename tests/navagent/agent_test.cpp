// Navigation agents: walking a path, braking and stopping, the request queue
// and its budget, outside moves, lost data, off-mesh links and bad settings.
#include <algorithm>
#include <cmath>
#include <limits>

#include "navagent_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Length of a velocity, so speeds can be compared whatever their direction.
float Speed(NavPoint2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// Walks from (2, 4) to (18, 4) along one straight leg, so the remaining distance is 16 once the
// path is served. At 3.5 a second with 30 updates a second, which the braking test's one-frame
// figure of 8 / 30 implies, 16 units take about 137 frames. Running 200 frames leaves room to
// accelerate, arrive and stop. The transform is then checked to match the agent's position
// exactly.
TEST_F(NavAgentTest, AgentWalksToItsDestinationAndWritesItsTransform) {
    Place(Hall());
    const Entity e = Agent(2, 4);
    EXPECT_FLOAT_EQ(NavMeshAgent_RemainingDistance(&app, e), std::numeric_limits<float>::infinity()) << "no record yet";
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 4}), 1);
    // SetDestination only queues a request. Until an update serves it, the path stays pending and
    // the remaining distance stays infinite.
    EXPECT_EQ(NavMeshAgent_PathPending(&app, e), 1);
    EXPECT_FLOAT_EQ(NavMeshAgent_RemainingDistance(&app, e), std::numeric_limits<float>::infinity());
    // The failed call returns 0 and leaves the queued request to (18, 4) in place: the agent still
    // arrives at 18 below.
    EXPECT_EQ(NavMeshAgent_SetDestination(&app, e, {40, 4}), 0) << "no polygon near";
    Update();
    EXPECT_EQ(NavMeshAgent_PathPending(&app, e), 0);
    EXPECT_EQ(NavMeshAgent_HasPath(&app, e), 1);
    EXPECT_EQ(NavMeshAgent_PathStatus(&app, e), NAV_PATH_COMPLETE);
    EXPECT_NEAR(NavMeshAgent_RemainingDistance(&app, e), 16.0f, 0.05f);
    Run(200);
    const NavPoint2 at = NavMeshAgent_GetNextPosition(&app, e);
    EXPECT_NEAR(at.x, 18, 0.01f);
    EXPECT_NEAR(at.y, 4, 0.01f);
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    EXPECT_FLOAT_EQ(t->position[0], at.x);
    EXPECT_FLOAT_EQ(t->position[1], at.y);
    EXPECT_LT(Speed(NavMeshAgent_GetVelocity(&app, e)), 1e-3f);
    EXPECT_LT(NavMeshAgent_RemainingDistance(&app, e), 0.01f);
}

// Runs once with the speed set to 0 and once with the agent stopped. Thirty frames at an
// acceleration of 8 reach the full speed of 3.5, which takes 3.5 / 8 ≈ 0.44 s, about 13 frames.
// Each frame then takes 8 / 30 off, so 3.5 reaches zero within 14 frames and 20 is enough. Both
// modes keep the path. IsStopped reports only the stop flag, and the position stays still
// afterwards.
TEST_F(NavAgentTest, SpeedZeroOrStoppedBrakesWithTheAccelerationAndKeepsThePath) {
    for (int stop : {0, 1}) {
        SCOPED_TRACE(stop ? "stopped" : "speed 0");
        Restart();
        Place(Hall());
        const Entity e = Agent(2, 4);
        ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 4}), 1);
        Run(30);
        ASSERT_NEAR(Speed(NavMeshAgent_GetVelocity(&app, e)), 3.5f, 1e-4f);
        if (stop) {
            NavMeshAgent_SetStopped(&app, e, 1);
        } else {
            // The speed is written straight into the component; the next update reads it.
            static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT))->speed = 0;
        }
        Update();
        EXPECT_NEAR(Speed(NavMeshAgent_GetVelocity(&app, e)), 3.5f - 8.0f / 30, 1e-4f);
        Run(20);
        EXPECT_EQ(Speed(NavMeshAgent_GetVelocity(&app, e)), 0.0f);
        EXPECT_EQ(NavMeshAgent_HasPath(&app, e), 1);
        EXPECT_EQ(NavMeshAgent_IsStopped(&app, e), stop);
        const float x = NavMeshAgent_GetNextPosition(&app, e).x;
        Run(10);
        EXPECT_EQ(NavMeshAgent_GetNextPosition(&app, e).x, x);
    }
}

TEST_F(NavAgentTest, StoppingDistanceWithoutBrakingRunsAtFullSpeedThenDecelerates) {
    Place(Hall());
    const Entity e = Agent(2, 4);
    NavMeshAgent* a = static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT));
    a->stopping_distance = 1;
    a->auto_braking = 0;
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 4}), 1);
    Run(20);
    bool braked = false;
    for (int frame = 0; frame < 200; frame++) {
        const float remaining = NavMeshAgent_RemainingDistance(&app, e);
        Update();
        const float desired = Speed(NavMeshAgent_GetDesiredVelocity(&app, e));
        // The margin of one frame's travel at 3.5 keeps this check away from the frame in which
        // the stopping distance is crossed.
        if (remaining > 1.001f + 3.5f / 30) {
            ASSERT_NEAR(desired, 3.5f, 1e-4f) << "remaining " << remaining;
            ASSERT_NEAR(Speed(NavMeshAgent_GetVelocity(&app, e)), 3.5f, 1e-4f);
        }
        // The desired velocity comes from the distance before the move.
        if (remaining <= 1.0f) {
            EXPECT_EQ(desired, 0.0f);
            braked = true;
        }
    }
    // Shows that the loop really reached the stopping distance within its 200 frames.
    EXPECT_TRUE(braked);
    EXPECT_EQ(Speed(NavMeshAgent_GetVelocity(&app, e)), 0.0f);
    // The agent brakes from 1 unit out and slides about 0.77 units, so the rest should be near
    // 0.23, inside the bounds below.
    const float rest = NavMeshAgent_RemainingDistance(&app, e);
    // 3.5^2 / (2 * 8) = 0.77 units of braking past the point.
    EXPECT_GT(rest, 0.1f);
    EXPECT_LT(rest, 1.001f);
}

TEST_F(NavAgentTest, RequestsAreServedOldestFirstInBatchesUpToTheBudget) {
    Place(Hall());
    std::vector<Entity> agents;
    // Eighteen agents per row at x 1 to 18, with rows 0.35 apart from y 1. Agent 299 is in row 16,
    // at y 1 + 16 × 0.35 = 6.6.
    for (int i = 0; i < 300; i++) agents.push_back(Agent(1 + (i % 18), 1 + float(i / 18) * 0.35f));
    Update();
    // Destinations given from the last agent to the first: the oldest request
    // belongs to the last record.
    for (int i = 299; i >= 0; i--) ASSERT_EQ(NavMeshAgent_SetDestination(&app, agents[i], {19, 7}), 1);
    NavMesh_SetPathfindingIterationsPerFrame(&app, 1);
    Update();
    // No job system: batches of two requests; a budget of 1 allows one batch.
    for (int i = 0; i < 300; i++) EXPECT_EQ(NavMeshAgent_PathPending(&app, agents[i]), i < 298 ? 1 : 0) << i;
    Update();
    // The second update serves 296 and 297.
    for (int i = 0; i < 300; i++) EXPECT_EQ(NavMeshAgent_PathPending(&app, agents[i]), i < 296 ? 1 : 0) << i;

    // With a budget of some hundred nodes a frame serves whole batches until it is used.
    NavMesh_SetPathfindingIterationsPerFrame(&app, 200);
    Update();
    int served = 0;
    for (int i = 0; i < 300; i++) served += !NavMeshAgent_PathPending(&app, agents[i]);
    EXPECT_GT(served, 8);
    EXPECT_LT(served, 300);
    // Requests are served in whole batches of two, so the served count is even.
    EXPECT_EQ(served % 2, 0);
    // The served agents are exactly the last ones, showing that service runs from the oldest
    // request forward.
    for (int i = 0; i < 300; i++) EXPECT_EQ(NavMeshAgent_PathPending(&app, agents[i]), i < 300 - served ? 1 : 0) << i;
    NavMesh_SetPathfindingIterationsPerFrame(&app, 32768);
    // A budget of 32768 serves every request still queued.
    Update();
    for (Entity e : agents) EXPECT_EQ(NavMeshAgent_PathPending(&app, e), 0);
}

// Moving the transform moves the agent over the mesh to the new point. A move through the wall
// stops at the mesh's eroded edge, and the transform is then written back to that clamped spot.
TEST_F(NavAgentTest, MovingTheTransformMovesTheAgentAlongTheMeshClampedAtWalls) {
    Place(Hall());
    const Entity e = Agent(4, 4);
    Update();
    MoveTo(e, 6, 5);
    Update();
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 6, 1e-4f);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).y, 5, 1e-4f);
    MoveTo(e, 6, 30);  // through the wall
    Update();
    const NavPoint2 p = NavMeshAgent_GetNextPosition(&app, e);
    // The mesh's eroded surface ends near y 7.5 here, so a move to y 30 stops there.
    EXPECT_NEAR(p.y, 7.5f, 0.01f) << "stopped at the eroded edge";
    EXPECT_TRUE(OnMesh(p.x, p.y));
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    EXPECT_FLOAT_EQ(t->position[1], p.y) << "the transform follows the agent back";

    // NavMeshAgent_Move and SetNextPosition take the same road.
    NavMeshAgent_Move(&app, e, {0, -20});
    // Moving 20 down from the top edge stops at the lower eroded edge, y 0.5.
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).y, 0.5f, 0.01f);
    NavMeshAgent_SetNextPosition(&app, e, {3, 3});
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 3, 1e-4f);
    EXPECT_FLOAT_EQ(t->position[0], 3);
    // Warp fails with 0 when no polygon is near (50, 50). Warping to (10, 2) succeeds and writes
    // the transform at once.
    EXPECT_EQ(NavMeshAgent_Warp(&app, e, {50, 50}), 0);
    EXPECT_EQ(NavMeshAgent_Warp(&app, e, {10, 2}), 1);
    EXPECT_FLOAT_EQ(t->position[0], 10);
}

// Runs once with auto_repath and once without. Removing the placed data empties the corridor and
// takes the agent off the mesh. With auto_repath a new request is made, and serving it with no
// mesh gives an invalid path. Without it, the old request and its complete status stay, marked
// stale.
TEST_F(NavAgentTest, LosingThePlacedDataEmptiesTheCorridorAndRepathsOnlyWhenAsked) {
    for (int repath : {1, 0}) {
        SCOPED_TRACE(repath ? "auto repath" : "no auto repath");
        Restart();
        const uint32_t placed = Place(Hall());
        const Entity e = Agent(2, 4);
        static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT))->auto_repath = uint8_t(repath);
        ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 4}), 1);
        Run(10);
        ASSERT_EQ(NavMeshAgent_HasPath(&app, e), 1);
        // The stamp is kept so the branches below can tell whether a new request was made after
        // the data went.
        const uint64_t stamp = Record(e)->request_stamp;
        NavMesh_RemoveNavMeshData(&app, placed);
        Update();
        EXPECT_EQ(NavMeshAgent_HasPath(&app, e), 0);
        EXPECT_EQ(Record(e)->corridor_count, 0);
        EXPECT_EQ(NavMeshAgent_IsOnNavMesh(&app, e), 0);
        if (repath) {
            EXPECT_GT(Record(e)->request_stamp, stamp) << "a new request";
            EXPECT_EQ(NavMeshAgent_PathStatus(&app, e), NAV_PATH_INVALID) << "served with no mesh";
        } else {
            EXPECT_EQ(Record(e)->request_stamp, stamp);
            EXPECT_EQ(NavMeshAgent_IsPathStale(&app, e), 1);
            EXPECT_EQ(NavMeshAgent_PathStatus(&app, e), NAV_PATH_COMPLETE);
        }
        const NavPoint2 p = NavMeshAgent_GetNextPosition(&app, e);
        Run(5);
        // Off the mesh the agent does not move, whatever its path says.
        EXPECT_EQ(NavMeshAgent_GetNextPosition(&app, e).x, p.x) << "off the mesh it stays";
        // Placed again, it snaps back and walks on.
        Place(Hall());
        // Only the auto_repath run is checked to reach 18 once the data is back.
        Run(200);
        if (repath) {
            EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 18, 0.01f);
        }
    }
}

// Two boxes, x 0 to 6 and x 10 to 16, are joined only by a link from (5, 2) to (11, 2). With
// automatic traversal off, the agent walks to the link's start and waits there until
// CompleteOffMeshLink puts it at the far end.
TEST_F(NavAgentTest, WithoutAutomaticTraversalTheAgentWaitsAtTheLinkUntilCompleted) {
    Place({BoxSource(0, 0, 6, 4), BoxSource(10, 0, 16, 4)});
    const Entity link = Make(0, 0);
    NavMeshLink* l = static_cast<NavMeshLink*>(Component_Add(&app, link, KST_TYPE_NAV_MESH_LINK));
    l->start_point[0] = 5;
    l->start_point[1] = 2;
    l->end_point[0] = 11;
    l->end_point[1] = 2;
    const Entity e = Agent(1, 2);
    static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT))->auto_traverse_off_mesh_link = 0;
    Update();
    ASSERT_EQ(NavMeshLink_IsConnected(&app, link), 1);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {15, 2}), 1);
    Update();
    NavPoint2 s, t;
    Entity which = 0;
    // Called with the flag 1 before the agent has reached the link, it already reports the link on
    // the path: its two ends and its entity.
    ASSERT_EQ(NavMeshAgent_GetOffMeshLink(&app, e, 1, &s, &t, &which), 1);
    EXPECT_NEAR(s.x, 5, 1e-3f);
    EXPECT_NEAR(t.x, 11, 1e-3f);
    EXPECT_EQ(which, link);
    // From x 1 to 5 is 4 units, about 35 frames at 3.5; 90 frames leaves it waiting at the link.
    Run(90);
    ASSERT_EQ(NavMeshAgent_IsOnOffMeshLink(&app, e), 1);
    const NavPoint2 waiting = NavMeshAgent_GetNextPosition(&app, e);
    EXPECT_NEAR(waiting.x, 5, 0.3f);
    Run(30);
    EXPECT_EQ(NavMeshAgent_GetNextPosition(&app, e).x, waiting.x) << "it waits";
    ASSERT_EQ(NavMeshAgent_GetOffMeshLink(&app, e, 0, &s, &t, &which), 1);
    EXPECT_EQ(which, link);
    // Completing the link puts both the agent and its transform at the end point, x 11, at once.
    NavMeshAgent_CompleteOffMeshLink(&app, e);
    EXPECT_EQ(NavMeshAgent_IsOnOffMeshLink(&app, e), 0);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 11, 1e-3f);
    EXPECT_NEAR(static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->position[0], 11, 1e-3f);
    Run(90);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 15, 0.01f);

    // With automatic traversal it crosses by itself.
    static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT))->auto_traverse_off_mesh_link = 1;
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {1, 2}), 1);
    Run(150);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 1, 0.01f);
}

// Failing calls return 0, and agents with out-of-range settings still move and stay finite and on
// the mesh. Each case is speed, radius, acceleration and avoidance type. The cases cover a NaN or
// negative speed, a zero, negative or NaN radius, a NaN acceleration and a speed of 1e30. The
// avoidance types 9 and −3 lie outside 0 to 4, and the record must keep them inside that range.
TEST_F(NavAgentTest, BadSettingsAndDestinationsFailCleanly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Place(Hall());
    const Entity none = Make(3, 3);
    EXPECT_EQ(NavMeshAgent_SetDestination(&app, none, {5, 5}), 0) << "no NavMeshAgent";
    EXPECT_EQ(NavMeshAgent_PathStatus(&app, none), NAV_PATH_INVALID);
    EXPECT_EQ(NavMeshAgent_SetDestination(&app, 0, {5, 5}), 0);
    std::vector<Entity> agents;
    struct Case {
        float speed, radius, acceleration;
        int avoidance;
    } cases[] = {{nan, 0.5f, 8, 4},  {-3, 0.5f, 8, 4}, {3.5f, 0, 8, 4},   {3.5f, -1, 8, 9},
                 {3.5f, nan, 8, -3}, {3.5f, 0.5f, nan, 2}, {1e30f, 0.5f, 8, 4}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        // The agents stand 2 apart along y 4, from x 2 to x 14.
        const Entity e = Agent(2 + float(i) * 2, 4);
        NavMeshAgent* a = static_cast<NavMeshAgent*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_AGENT));
        a->speed = cases[i].speed;
        a->radius = cases[i].radius;
        a->acceleration = cases[i].acceleration;
        a->obstacle_avoidance_type = cases[i].avoidance;
        agents.push_back(e);
    }
    for (Entity e : agents) {
        // A NaN destination is refused, and the agent still accepts a valid one afterwards.
        EXPECT_EQ(NavMeshAgent_SetDestination(&app, e, {nan, 4}), 0);
        EXPECT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 6}), 1);
    }
    // Agent 0 already has a NaN speed; a NaN velocity override and a NaN warp are added on top of
    // it.
    NavMeshAgent_SetVelocity(&app, agents[0], {nan, 0});
    EXPECT_EQ(NavMeshAgent_Warp(&app, agents[0], {nan, nan}), 0);
    Run(120);
    for (Entity e : agents) {
        const NavPoint2 p = NavMeshAgent_GetNextPosition(&app, e);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_TRUE(OnMesh(p.x, p.y));
        EXPECT_GE(Record(e)->settings.obstacle_avoidance_type, 0);
        EXPECT_LE(Record(e)->settings.obstacle_avoidance_type, 4);
    }
    // A NaN transform under an agent is not followed.
    MoveTo(agents[2], nan, nan);
    Run(3);
    EXPECT_TRUE(std::isfinite(NavMeshAgent_GetNextPosition(&app, agents[2]).x));
    // Agents whose entity goes away lose their records.
    Entity_Destroy(&app, agents[1]);
    Update();
    EXPECT_EQ(Record(agents[1]), nullptr);
    EXPECT_NE(Record(agents[2]), nullptr);
}

// The search distance is twice the agent type's radius (at least 0.5), read
// when the agent looks for the mesh and when its request runs: growing the
// radius later reaches points that were too far before.
TEST_F(NavAgentTest, AGrownAgentTypeRadiusWidensTheSearchAtOnce) {
    Place(Hall());  // for agent type 0; the surface ends near y 7.5
    // Copies agent type 0, changes only its radius and sets it back. The ASSERT inside the lambda
    // returns only from the lambda.
    auto radius = [&](float value) {
        NavAgentType t = *NavMesh_GetAgentType(&app, 0);
        t.radius = value;
        ASSERT_EQ(NavMesh_SetAgentType(&app, &t), 1);
    };
    // Radius 0.25 gives the smallest search of 0.5. The agent at y 9 is 1.5 above the edge, out of
    // reach for both searches.
    radius(0.25f);
    const Entity off = Agent(4, 9);  // 1.5 above the surface
    const Entity on = Agent(2, 4);
    Update();
    EXPECT_EQ(NavMeshAgent_IsOnNavMesh(&app, off), 0) << "searched within 0.5";
    EXPECT_EQ(NavMeshAgent_SetDestination(&app, on, {10, 9}), 0) << "searched within 1";

    // At radius 1 both reach (10, 9) and the agent 1.5 above the edge, with no new agents made.
    radius(1.0f);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, on, {10, 9}), 1) << "searched within 4";
    Update();
    EXPECT_EQ(NavMeshAgent_IsOnNavMesh(&app, off), 1) << "re-snapped within 2";
    EXPECT_TRUE(OnMesh(NavMeshAgent_GetNextPosition(&app, off).x, NavMeshAgent_GetNextPosition(&app, off).y));
    EXPECT_EQ(NavMeshAgent_PathStatus(&app, on), NAV_PATH_COMPLETE) << "the request searched within 4 too";
    EXPECT_EQ(NavMeshAgent_HasPath(&app, on), 1);
}
