// Two hundred agents cross a room through the real frame loop: the room of
// agent_room.kstscene (a floor, a side platform joined by a link, carving
// and non-carving boxes and circles), its surface built at run time, agents
// spawned in a block on the left and sent to targets over the far side, one
// of them over the link onto the platform. The circle that is not carved
// stands between two lanes: an agent pressed against a circle straight ahead
// stands still, as steering finds every other move colliding at once.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/player_scene_loop.h"
#include "core/time/time.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"

namespace {

const int kColumns = 10, kRows = 20;

NavPoint2 Start(int column, int row) { return NavPoint2{1.5f + float(column) * 1.2f, 1.5f + float(row) * 2.5f}; }

// Each row walks its own lane; the front of the block takes the farthest
// targets, so nobody has to pass through those already standing. The crowd
// jostles the order within a lane, though, and steering stops an agent
// rather than brush past one standing straight ahead: targets stand 2.2
// apart, wide enough to walk round one on the way further on. Only the front
// agent of row 9 goes over the link: two walking to the one link start at
// the same moment hold each other there.
NavPoint2 Target(int column, int row) {
    if (column == kColumns - 1 && row == 9) return NavPoint2{63, 25};
    return NavPoint2{34 + float(column) * 2.2f, 1.5f + float(row) * 2.5f};
}

std::string SceneWithAgents() {
    std::ifstream file(Test_SourcePath("/tests/navagent/agent_room.kstscene"));
    std::stringstream text;
    text << file.rdbuf();
    for (int row = 0; row < kRows; row++)
        for (int column = 0; column < kColumns; column++) {
            const NavPoint2 p = Start(column, row);
            text << "object " << 100 + row * kColumns + column << " 0\nname \"Ajan" << row * kColumns + column
                 << "\"\nposition " << p.x << " " << p.y << " 0\ncomponent NavMeshAgent 1\nend_component\nend\n";
        }
    return text.str();
}

struct CrowdLoop : PlayerSceneLoop {
    // One frame of the loop with 1/60 s of game time, whatever the machine:
    // the clock is set back so the frame starts 1/60 s after the last one.
    // The agents' braking and steering act once per frame, so long frames
    // (a loaded machine) make them overshoot their targets and circle
    // around them instead of settling.
    void SteadyFrame() {
        app->time->last_counter = Time_Counter() - Time_CounterFrequency() / 60;
        Run();
    }
};

}  // namespace

TEST_F(CrowdLoop, TwoHundredAgentsCrossTheRoomAroundObstaclesToTheirTargets) {
    Start("kst_navagent_crowd_", SceneWithAgents(), 320, 240);
    ASSERT_NE(app, nullptr);
    Run(2);
    ASSERT_EQ(NavMeshSurface_BuildNavMesh(app, Find("Yuzey")), 1);
    Run(2);
    ASSERT_EQ(NavMeshLink_IsConnected(app, Find("Gecit")), 1);
    EXPECT_EQ(NavMeshObstacle_IsCarving(app, Find("OyulanKutu")), 1);
    EXPECT_EQ(NavMeshObstacle_IsCarving(app, Find("Kutu")), 0);

    std::vector<Entity> agents;
    std::vector<NavPoint2> targets;
    for (int row = 0; row < kRows; row++)
        for (int column = 0; column < kColumns; column++) {
            const Entity e = Find(("Ajan" + std::to_string(row * kColumns + column)).c_str());
            ASSERT_NE(e, 0u);
            ASSERT_EQ(NavMeshAgent_IsOnNavMesh(app, e), 1);
            targets.push_back(Target(column, row));
            ASSERT_EQ(NavMeshAgent_SetDestination(app, e, targets.back()), 1);
            agents.push_back(e);
        }

    const int kMaxFrames = 3000;
    int frame = 0, arrived = 0, linked = 0;
    float worst_off_mesh = 0;
    for (; frame < kMaxFrames && arrived < int(agents.size()); frame++) {
        SteadyFrame();
        arrived = 0;
        for (size_t i = 0; i < agents.size(); i++) {
            const NavPoint2 p = NavMeshAgent_GetNextPosition(app, agents[i]);
            if (NavMeshAgent_IsOnOffMeshLink(app, agents[i])) {
                linked++;
                continue;
            }
            NavQueryHit hit;
            if (!NavMesh_SamplePosition(app, p, &hit, 0.01f, nullptr)) {
                worst_off_mesh = 1e9f;
            } else {
                worst_off_mesh = std::fmax(worst_off_mesh, hit.distance);
            }
            arrived += std::hypot(p.x - targets[i].x, p.y - targets[i].y) < 0.05f;
        }
    }
    EXPECT_EQ(arrived, int(agents.size())) << "after " << frame << " frames";
    EXPECT_LE(worst_off_mesh, 1e-4f) << "every agent off a link stands on the mesh";
    EXPECT_GT(linked, 0) << "some crossed the link";
    float closest = 1e9f;
    for (size_t i = 0; i < agents.size(); i++)
        for (size_t j = i + 1; j < agents.size(); j++) {
            const NavPoint2 a = NavMeshAgent_GetNextPosition(app, agents[i]), b = NavMeshAgent_GetNextPosition(app, agents[j]);
            closest = std::fmin(closest, std::hypot(a.x - b.x, a.y - b.y));
        }
    EXPECT_GE(closest, 0.9f) << "no two overlap by more than a tenth of their radii";
    printf("crowd arrived after %d frames\n", frame);
}
