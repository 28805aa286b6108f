#pragma once
// A world with entities, colliders and navigation components, and helpers
// that build navigation data from boxes (voxel 0.25, tiles of 8 units).
#include <gtest/gtest.h>

#include <vector>

#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "tests/common/nav_test_world.h"
#include "world/entity/entity.h"

class NavWorldTest : public ::testing::Test {
protected:
    App app{};
    void SetUp() override;
    void TearDown() override { Test_NavClose(&app); }

    NavMeshWorld* World() { return NavWorld(&app, 1); }
    Entity Make(float x, float y, float degrees = 0, Entity parent = 0);
    void MoveTo(Entity e, float x, float y, float degrees = 0) { Test_NavMoveTo(&app, e, x, y, degrees); }
    // A box collider of that size centred on the entity.
    void* AddBox(Entity e, float w, float h);
    // A collider-based surface with the test voxel and tile sizes.
    NavMeshSurface* AddSurface(Entity e);
    NavMeshLink* AddLink(Entity e, float x0, float y0, float x1, float y1);
    void SetJump(float distance);
    KST_NavMeshBuildSettings Settings(int generate_links = 0);
    int32_t Build(const std::vector<NavBuildSource>& sources, int generate_links = 0);
    // Builds and places at the origin; the instance handle.
    uint32_t Place(const std::vector<NavBuildSource>& sources, int generate_links = 0);
    void Update() { NavMesh_Update(&app, 1.0f / 60); }
    NavMeshPath Path(NavPoint2 from, NavPoint2 to);
};

// Two 4 x 4 rooms, (0..4, 0..4) and (6..10, 0..4), apart.
std::vector<NavBuildSource> TwoRooms();
