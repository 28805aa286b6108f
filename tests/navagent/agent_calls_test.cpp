// The agent calls' failure values without a record, velocity overrides,
// turning with the angular speed and write-back under a parent.
#include <cmath>
#include <limits>

#include "navagent_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Agent(5, 5) has had no update, so it has no record yet. Each lookup here must give its failure
// value without making one. The creating call further down is what finally makes the record.
TEST_F(NavAgentTest, LookupsWithoutARecordGiveTheirFailureValues) {
    Place({BoxSource(0, 0, 10, 10)});
    const Entity e = Agent(5, 5);  // no update yet, so no record
    EXPECT_EQ(NavMeshAgent_HasPath(&app, e), 0);
    EXPECT_EQ(NavMeshAgent_PathPending(&app, e), 0);
    EXPECT_EQ(NavMeshAgent_IsOnOffMeshLink(&app, e), 0);
    EXPECT_EQ(NavMeshAgent_PathStatus(&app, e), NAV_PATH_INVALID);
    EXPECT_EQ(NavMeshAgent_RemainingDistance(&app, e), std::numeric_limits<float>::infinity());
    NavMeshPath path;
    // Preset to 7 so the check below shows that GetPath writes a zero count, rather than leaving
    // the caller's field alone, when there is no record.
    path.corner_count = 7;
    EXPECT_EQ(NavMeshAgent_GetPath(&app, e, &path), 0);
    EXPECT_EQ(path.status, NAV_PATH_INVALID);
    EXPECT_EQ(path.corner_count, 0);
    EXPECT_EQ(NavMeshAgent_GetDestination(&app, e).x, 0.0f);
    EXPECT_EQ(NavMeshAgent_GetSteeringTarget(&app, e).x, 0.0f);
    // With the flag 0 and every out pointer null, the call must return 0 and write nothing.
    EXPECT_EQ(NavMeshAgent_GetOffMeshLink(&app, e, 0, nullptr, nullptr, nullptr), 0);
    // CompleteOffMeshLink and ResetPath are also called with no record. The check that follows
    // shows that neither of them makes one.
    NavMeshAgent_CompleteOffMeshLink(&app, e);
    NavMeshAgent_ResetPath(&app, e);
    EXPECT_EQ(Record(e), nullptr) << "lookups make no record";

    // A creating call makes it, snapped onto the mesh.
    EXPECT_EQ(NavMeshAgent_IsOnNavMesh(&app, e), 1);
    ASSERT_NE(Record(e), nullptr);
    // With no destination, GetDestination falls back to the snapped position, so x is 5. Before
    // the record existed it gave 0.
    EXPECT_EQ(NavMeshAgent_GetDestination(&app, e).x, 5.0f) << "its position without a destination";
    EXPECT_EQ(NavMeshAgent_RemainingDistance(&app, e), 0.0f);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {8, 8}), 1);
    Update();
    // On an open 10 by 10 box the path from (5, 5) to (8, 8) is one straight leg: two corners, the
    // start and the destination.
    ASSERT_EQ(NavMeshAgent_GetPath(&app, e, &path), 2);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    EXPECT_NEAR(path.corners[1].x, 8, 1e-4f);
    // ResetPath keeps the record. That is why the remaining distance becomes 0 here rather than
    // the infinity seen before any record existed.
    NavMeshAgent_ResetPath(&app, e);
    EXPECT_EQ(NavMeshAgent_HasPath(&app, e), 0);
    EXPECT_EQ(NavMeshAgent_PathStatus(&app, e), NAV_PATH_INVALID);
    EXPECT_EQ(NavMeshAgent_RemainingDistance(&app, e), 0.0f);
}

// SetVelocity bypasses acceleration and drives exactly one update. In that update x moves by 3 ×
// 0.1 = 0.3, from 5 to 5.3. In the next update there is no override and no path, so the agent
// brakes: 3 − 0.8 means 0.8 was lost over 0.1 s, a deceleration of 8 a second squared.
TEST_F(NavAgentTest, VelocityOverrideIsTakenAtOnceForOneUpdate) {
    Place({BoxSource(0, 0, 10, 10)});
    const Entity e = Agent(5, 5);
    Update();
    NavMeshAgent_SetVelocity(&app, e, {3, 0});
    // GetVelocity already reports the override before any update has run.
    EXPECT_EQ(NavMeshAgent_GetVelocity(&app, e).x, 3.0f) << "no acceleration limit";
    Update(0.1f);
    EXPECT_FLOAT_EQ(NavMeshAgent_GetDesiredVelocity(&app, e).x, 3.0f);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 5.3f, 1e-4f);
    Update(0.1f);  // the override is gone: no path, so it brakes
    EXPECT_EQ(NavMeshAgent_GetDesiredVelocity(&app, e).x, 0.0f);
    EXPECT_NEAR(NavMeshAgent_GetVelocity(&app, e).x, 3.0f - 0.8f, 1e-4f);
}

// The parent stands at (2, 1) turned 90 degrees. The child's local (1, 0) turns into (0, 1),
// giving world (2, 2), and its world heading starts at 90. A velocity of (0, −2) points at −90. At
// 90 degrees a second, 0.5 s turns it 45 degrees, to 45. It moves 2 × 0.5 = 1 down, to (2, 1),
// which is the parent's origin, so the local position becomes (0, 0).
TEST_F(NavAgentTest, HeadingTurnsAtTheAngularSpeedAndWritesUnderAParent) {
    Place({BoxSource(0, 0, 10, 10)});
    const Entity parent = Make(2, 1, 90);
    const Entity e = Make(0, 0);
    Transform_SetParent(&app, e, parent);
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    t->position[0] = 1;  // world (2, 2)
    NavMeshAgent* a = AddAgent(e);
    // update_rotation must be set for the heading to be written back to the transform;
    // angular_speed caps the turn at 90 degrees a second.
    a->update_rotation = 1;
    a->angular_speed = 90;
    Update();
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 2, 1e-4f);
    EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).y, 2, 1e-4f);
    EXPECT_NEAR(Record(e)->heading, 90, 1e-3f);
    NavMeshAgent_SetVelocity(&app, e, {0, -2});  // towards -90 degrees
    Update(0.5f);
    EXPECT_NEAR(Record(e)->heading, 45, 1e-3f) << "45 degrees in half a second";
    EXPECT_NEAR(t->rotation[2], 45 - 90, 1e-3f) << "relative to the parent";
    // The new world position (2, 1) is written in the parent's frame.
    EXPECT_NEAR(t->position[0], 0, 1e-4f);
    EXPECT_NEAR(t->position[1], 0, 1e-4f);
}
