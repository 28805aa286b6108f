// Local avoidance and separation: who gives way, what steering ignores, how
// agents on one point part, and runs that repeat exactly on any number of
// job workers.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "navagent_fixture.h"
#include "tests/common/nav_wall_file.h"
#include "tests/common/scratch_dir.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Fetches an agent's component so a test can change its settings before updates read them.
NavMeshAgent* Settings(App* app, Entity e) {
    return static_cast<NavMeshAgent*>(Component_Get(app, e, KST_TYPE_NAV_MESH_AGENT));
}

float Distance(NavPoint2 a, NavPoint2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Two agents meet head-on along y 4. One that strays more than 0.2 off that line counts as giving
// way. With equal priorities both give way; with 10 against 50, only the 50 does. In both cases
// they pass without overlapping and still reach each other's start.
TEST_F(NavAgentTest, HeadOnAgentsShareTheWayByPriority) {
    struct Case {
        int left_priority, right_priority;
        bool left_gives_way, right_gives_way;
    } cases[] = {{50, 50, true, true}, {10, 50, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left_priority << " against " << c.right_priority);
        Restart();
        Place(Hall());
        const Entity left = Agent(2, 4), right = Agent(18, 4);
        Settings(&app, left)->avoidance_priority = c.left_priority;
        Settings(&app, right)->avoidance_priority = c.right_priority;
        ASSERT_EQ(NavMeshAgent_SetDestination(&app, left, {18, 4}), 1);
        ASSERT_EQ(NavMeshAgent_SetDestination(&app, right, {2, 4}), 1);
        float left_off = 0, right_off = 0, closest = 1e9f;
        for (int frame = 0; frame < 300; frame++) {
            Update();
            const NavPoint2 a = NavMeshAgent_GetNextPosition(&app, left), b = NavMeshAgent_GetNextPosition(&app, right);
            left_off = std::fmax(left_off, std::fabs(a.y - 4));
            right_off = std::fmax(right_off, std::fabs(b.y - 4));
            closest = std::fmin(closest, Distance(a, b));
        }
        EXPECT_EQ(left_off > 0.2f, c.left_gives_way) << left_off;
        EXPECT_EQ(right_off > 0.2f, c.right_gives_way) << right_off;
        EXPECT_GT(closest, 0.9f) << "they pass without overlapping";
        EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, left).x, 18, 0.05f);
        EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, right).x, 2, 0.05f);
    }
}

// Agents 0.3 apart are parted past 0.6 in one update even though agent a has avoidance type 0.
// After that, a's steered velocity equals its desired velocity in every frame, despite agent c
// standing in its way.
TEST_F(NavAgentTest, WithoutAvoidanceTheDesiredVelocityIsFollowedButAgentsStillSeparate) {
    Place(Hall());
    const Entity a = Agent(10, 4), b = Agent(10.3f, 4);
    Settings(&app, a)->obstacle_avoidance_type = 0;
    Update();
    EXPECT_GT(Distance(NavMeshAgent_GetNextPosition(&app, a), NavMeshAgent_GetNextPosition(&app, b)), 0.6f);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, a, {18, 4}), 1);
    const Entity c = Agent(14, 4);  // in the way, standing
    for (int frame = 0; frame < 60; frame++) {
        Update();
        const NavAgent* r = Record(a);
        // memcmp demands bit-for-bit equality, not agreement within rounding.
        EXPECT_EQ(memcmp(&r->steered_velocity, &r->desired_velocity, sizeof(NavPoint2)), 0) << frame;
    }
    (void)c;
}

// The obstacle is carved at y 1.5 and then moved to y 4.6. The move of 3.1 is under its move
// threshold of 10, so no new cut is made. A carving obstacle is left out of steering, and the
// steered velocity stays within 1e-3 of the desired. A non-carving one is steered around by more
// than 0.3. In both runs separation pushes an agent out of it.
TEST_F(NavAgentTest, SteeringIgnoresCarvingObstaclesWhichStillPushAgentsOut) {
    for (int carving : {1, 0}) {
        SCOPED_TRACE(carving ? "carving" : "not carving");
        Restart();
        Place(Hall());
        // Cut at y 1.5, then moved across the agent's line without a new cut.
        const Entity o = Make(10, 1.5f);
        NavMeshObstacle* obstacle = AddObstacle(o, 1, 1, 1, carving);
        obstacle->carve_only_stationary = 0;
        obstacle->move_threshold = 10;
        Update();
        MoveTo(o, 10, 4.6f);
        const Entity e = Agent(2, 4);
        ASSERT_EQ(NavMeshAgent_SetDestination(&app, e, {18, 4}), 1);
        // Walls near the cut make the agent sample, so the desired velocity
        // comes back within rounding when nothing else is in the way.
        float steered_off = 0;
        float closest = 1e9f;
        for (int frame = 0; frame < 200; frame++) {
            Update();
            const NavAgent* r = Record(e);
            // Frames count only while an obstacle is listed and the agent is more than 2 from its
            // goal, so braking on arrival adds nothing.
            if (r->obstacle_count > 0 && Distance(r->position, {18, 4}) > 2)
                steered_off = std::fmax(steered_off, Distance(r->steered_velocity, r->desired_velocity));
            closest = std::fmin(closest, Distance(r->position, {10, 4.6f}));
        }
        EXPECT_EQ(NavMeshObstacle_IsCarving(&app, o), carving);
        EXPECT_EQ(steered_off > 0.3f, !carving) << steered_off;
        if (carving) {
            EXPECT_LT(steered_off, 1e-3f);
        } else {
            EXPECT_GT(closest, 0.95f) << "steered around";
        }
        EXPECT_NEAR(NavMeshAgent_GetNextPosition(&app, e).x, 18, 0.05f);

        // Placed inside the obstacle, separation pushes it out either way.
        NavMeshAgent_Warp(&app, e, {10.6f, 4.6f});
        NavMeshAgent_ResetPath(&app, e);
        Update();
        EXPECT_GE(Distance(NavMeshAgent_GetNextPosition(&app, e), {10, 4.6f}), 0.99f);
    }
}

// A box turned 30 degrees at (10, 4), with half sizes 0.75 and 0.5. The start (10.2, 4.1) lies in
// box space at about (0.22, −0.01), inside the box, so one update must move the agent out.
TEST_F(NavAgentTest, NonCarvingBoxIsPushedOutOfAndSteeredAround) {
    Place(Hall());
    const Entity o = Make(10, 4, 30);
    AddObstacle(o, 0, 1.5f, 1, 0);
    const Entity inside = Agent(10.2f, 4.1f);
    Update();
    const NavPoint2 p = NavMeshAgent_GetNextPosition(&app, inside);
    // Out of the turned box by its radius.
    const float c = std::cos(30 / 57.29578f), s = std::sin(30 / 57.29578f);
    // Turns the offset by −30 degrees into the box's frame; 57.29578 converts degrees to radians.
    const float bx = (p.x - 10) * c + (p.y - 4) * s, by = -(p.x - 10) * s + (p.y - 4) * c;
    // gx and gy are how far the point lies outside each half size, so their hypot is the distance
    // to the box.
    const float gx = std::fmax(std::fabs(bx) - 0.75f, 0.0f), gy = std::fmax(std::fabs(by) - 0.5f, 0.0f);
    EXPECT_GE(std::hypot(gx, gy), 0.49f);
}

// Two agents on one point part in one update. Two fresh runs must give bit-identical positions, so
// the parting direction depends only on record order.
TEST_F(NavAgentTest, AgentsOnOnePointPartInDirectionsFixedByTheirIndices) {
    NavPoint2 first[2];
    for (int run = 0; run < 2; run++) {
        Restart();
        Place(Hall());
        const Entity a = Agent(10, 4), b = Agent(10, 4);
        Update();
        const NavPoint2 pa = NavMeshAgent_GetNextPosition(&app, a), pb = NavMeshAgent_GetNextPosition(&app, b);
        EXPECT_GT(Distance(pa, pb), 0.5f);
        // The pair parts along record 0's direction: 0 towards (-6, -5), 1 away from it.
        EXPECT_LT(pa.x, 10);
        EXPECT_LT(pa.y, 4);
        EXPECT_GT(pb.y, pa.y);
        if (run == 0) {
            first[0] = pa;
            first[1] = pb;
        } else {
            EXPECT_EQ(memcmp(&first[0], &pa, sizeof pa), 0);
            EXPECT_EQ(memcmp(&first[1], &pb, sizeof pb), 0);
        }
    }
}

// Five agents on one point beside a wall, on a hand-written data file that a
// surface places: separation parts them along the surface, and none leaves
// it, passes through the wall or runs off. The wall's sides are polygon
// sides that go on past its top as openings.
TEST_F(NavAgentTest, AgentsOnOnePointBesideAWallPartAlongTheSurface) {
    // The data file is written into a scratch folder and loaded through the asset system, then
    // placed by a surface that refers to it.
    const std::filesystem::path dir = Test_ScratchDir("kst_nav_wall_");
    std::filesystem::create_directories(dir / "Assets/Nav");
    std::ofstream(dir / "Assets/Nav/Duvar.kstnav", std::ios::binary) << Test_NavWallFile();
    // The two starts lie on either side of the wall at x 4.
    for (const NavPoint2 start : {NavPoint2{3, 2}, NavPoint2{5, 2}}) {
        SCOPED_TRACE(testing::Message() << "from " << start.x << ", " << start.y);
        Restart();
        ASSERT_EQ(Asset_Init(&app, dir.c_str(), nullptr), 1);
        const int32_t id = NavMeshData_Load(&app, "Assets/Nav/Duvar.kstnav");
        ASSERT_EQ(NavMeshData_Found(&app, id), 1);
        const Entity surface = Make(0, 0);
        static_cast<NavMeshSurface*>(Component_Add(&app, surface, KST_TYPE_NAV_MESH_SURFACE))->navmesh_data = id;
        std::vector<Entity> agents;
        for (int i = 0; i < 5; i++) agents.push_back(Agent(start.x, start.y));
        std::vector<NavPoint2> last(agents.size(), start);
        for (int frame = 0; frame < 180; frame++) {
            Update(1.0f / 60);
            for (size_t i = 0; i < agents.size(); i++) {
                SCOPED_TRACE(testing::Message() << "agent " << i << ", frame " << frame);
                const NavPoint2 p = NavMeshAgent_GetNextPosition(&app, agents[i]);
                ASSERT_EQ(NavMeshAgent_IsOnNavMesh(&app, agents[i]), 1);
                ASSERT_TRUE(OnMesh(p.x, p.y)) << p.x << ", " << p.y;
                // From one side of the wall to the other only over its top.
                if ((last[i].x < 4) != (p.x < 4)) {
                    ASSERT_GE(std::fmax(last[i].y, p.y), 5.0f) << p.x << ", " << p.y;
                }
                last[i] = p;
            }
        }
        // After 180 frames at 1/60, or 3 s, each agent stays within 2.5 of its start and every
        // pair is more than 0.9 apart.
        for (size_t i = 0; i < agents.size(); i++) {
            EXPECT_LT(Distance(last[i], start), 2.5f) << "agent " << i;
            for (size_t k = 0; k < i; k++) EXPECT_GT(Distance(last[i], last[k]), 0.9f) << i << " and " << k;
        }
    }
    // Removes the scratch folder after both runs.
    std::filesystem::remove_all(dir);
}

// An agent with speed 0 steers to exactly zero even while another walks at it. A walker alone
// along the wall at y 0.6 keeps its desired velocity bit for bit, though walls are listed for it.
TEST_F(NavAgentTest, SpeedZeroSteersToRestAndWallsAloneNeverSteer) {
    Place(Hall());
    const Entity still = Agent(10, 4), other = Agent(11, 4);
    Settings(&app, still)->speed = 0;
    NavMeshAgent_SetDestination(&app, still, {18, 4});
    NavMeshAgent_SetDestination(&app, other, {2, 4});
    for (int frame = 0; frame < 20; frame++) {
        Update();
        EXPECT_EQ(Record(still)->steered_velocity.x, 0.0f);
        EXPECT_EQ(Record(still)->steered_velocity.y, 0.0f);
    }
    // Along a wall, nobody near: the desired velocity unchanged, every frame.
    const Entity walker = Agent(2, 0.6f);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, walker, {18, 0.6f}), 1);
    // Both of the first agents are destroyed, so nobody is near the walker.
    Entity_Destroy(&app, still);
    Entity_Destroy(&app, other);
    for (int frame = 0; frame < 150; frame++) {
        Update();
        const NavAgent* r = Record(walker);
        // Adding 1 for frame 0 lets the very first frame pass before any walls are listed.
        ASSERT_GT(r->wall_count + (frame == 0), 0);
        EXPECT_EQ(memcmp(&r->steered_velocity, &r->desired_velocity, sizeof(NavPoint2)), 0) << frame;
    }
}

namespace {

// Two groups of twelve cross a 30 x 24 hall in opposite directions, from
// a block of starts to a column of targets on the far side, past carving and
// non-carving obstacles. The start and target of agent i:
NavPoint2 CrowdStart(int i) {
    // Agents pair up by i / 2. Even i starts at (x, y), odd i at the mirror point (30 − x, 24 −
    // y). For i = 5, j = 2 gives x 1.5 and y 2.5, so it starts at (28.5, 21.5).
    const int j = i / 2;
    const float x = 1.5f + float(j % 2) * 1.5f, y = 1 + float(j / 2) * 1.5f;
    return i % 2 == 0 ? NavPoint2{x, y} : NavPoint2{30 - x, 24 - y};
}
NavPoint2 CrowdTarget(int i) {
    // Targets step 1.8 up the far side. For i = 5, y = 1 + 2 × 1.8 = 4.6, so the odd agent heads
    // for (1.5, 19.4).
    const float y = 1 + float(i / 2) * 1.8f;
    return i % 2 == 0 ? NavPoint2{28.5f, y} : NavPoint2{1.5f, 24 - y};
}
const int kCrowd = 24;

// Positions every 50 frames.
std::vector<NavPoint2> Crowd(App* app, int frames) {
    std::vector<Entity> agents;
    for (int i = 0; i < kCrowd; i++) {
        const Entity e = Entity_Create(app);
        Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
        t->position[0] = CrowdStart(i).x;
        t->position[1] = CrowdStart(i).y;
        Component_Add(app, e, KST_TYPE_NAV_MESH_AGENT);
        agents.push_back(e);
    }
    // x, y, circle, carving
    const float obstacles[4][4] = {{15, 12, 1, 1}, {12, 8, 0, 0}, {18, 16, 1, 0}, {15, 5, 0, 1}};
    for (const auto& o : obstacles) {
        const Entity e = Entity_Create(app);
        Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
        t->position[0] = o[0];
        t->position[1] = o[1];
        NavMeshObstacle* ob = static_cast<NavMeshObstacle*>(Component_Add(app, e, KST_TYPE_NAV_MESH_OBSTACLE));
        ob->shape = int(o[2]);
        ob->radius = 1;
        ob->size[0] = ob->size[1] = 2;
        ob->carving = uint8_t(o[3]);
    }
    // Every run takes the same first update before destinations are set, so all runs start from
    // the same state.
    NavMesh_Update(app, 1.0f / 30);
    for (int i = 0; i < kCrowd; i++) NavMeshAgent_SetDestination(app, agents[i], CrowdTarget(i));
    std::vector<NavPoint2> positions;
    for (int f = 0; f < frames; f++) {
        NavMesh_Update(app, 1.0f / 30);
        // Positions are sampled after frames 49, 99, … 599: 12 samples of 24 agents.
        if (f % 50 == 49)
            for (Entity e : agents) positions.push_back(NavMeshAgent_GetNextPosition(app, e));
    }
    return positions;
}

}  // namespace

TEST_F(NavAgentTest, CrowdRunsRepeatExactlyOnNoneOneAndAllWorkers) {
    std::vector<std::vector<NavPoint2>> runs;
    // The worker count 3 is run twice, so a threaded run must also repeat itself.
    for (int32_t w : {-1, 0, 1, 3, 3}) {
        SCOPED_TRACE(w);
        Stop();
        // A fresh App for each run, so nothing carries over from the run before.
        app = App{};
        workers = w;
        Start();
        Place({BoxSource(0, 0, 30, 24)});
        runs.push_back(Crowd(&app, 600));
    }
    for (size_t r = 1; r < runs.size(); r++) {
        ASSERT_EQ(runs[r].size(), runs[0].size());
        // memcmp checks that every sampled position is bit-identical to run 0's.
        EXPECT_EQ(memcmp(runs[r].data(), runs[0].data(), runs[0].size() * sizeof(NavPoint2)), 0) << "run " << r;
    }
    // And the crowd got across.
    const NavPoint2* last = runs[0].data() + runs[0].size() - kCrowd;
    for (int i = 0; i < kCrowd; i++) {
        EXPECT_NEAR(last[i].x, CrowdTarget(i).x, 0.2f) << i;
        EXPECT_NEAR(last[i].y, CrowdTarget(i).y, 0.2f) << i;
    }
}

