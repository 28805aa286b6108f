#pragma once
// A world with navigation data built from boxes (voxel 0.25, tiles of 8
// units), agents and obstacles, stepped by the navigation update alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_agent/nav_agent_state.h"
#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_world/nav_update_state.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "tests/common/nav_test_world.h"
#include "world/entity/entity.h"

class NavAgentTest : public ::testing::Test {
protected:
    App app{};
    // Job workers of the context; -1 means none (no job system at all).
    int32_t workers = -1;
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
    void Start();
    void Stop() { Test_NavClose(&app); }
    // A fresh context, for cases run in turn in one test.
    void Restart() {
        Stop();
        app = App{};
        Start();
    }

    NavMeshWorld* World() { return NavWorld(&app, 1); }
    Entity Make(float x, float y, float degrees = 0);
    void MoveTo(Entity e, float x, float y, float degrees = 0) { Test_NavMoveTo(&app, e, x, y, degrees); }
    NavMeshAgent* AddAgent(Entity e);
    Entity Agent(float x, float y);
    NavMeshObstacle* AddObstacle(Entity e, int circle, float w, float h, int carving);
    // Builds and places the boxes as one piece of data at the origin; the instance handle.
    uint32_t Place(const std::vector<NavBuildSource>& sources);
    int32_t data_id = 0;
    void Update(float dt = 1.0f / 30) { NavMesh_Update(&app, dt); }
    void Run(int frames, float dt = 1.0f / 30) {
        for (int i = 0; i < frames; i++) Update(dt);
    }
    NavAgent* Record(Entity e);
    NavObstacleRecord* Obstacle(Entity e);
    // 1 when a polygon lies within 0.01 of the point.
    int OnMesh(float x, float y);
};

// The open hall most agent tests walk in: 20 x 8 from the origin.
inline std::vector<NavBuildSource> Hall() { return {BoxSource(0, 0, 20, 8)}; }
