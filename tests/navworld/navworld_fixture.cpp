/*
 * Gives the navigation world tests their shared setup and helpers. Each test starts from an
 * initialised world whose navigation world has already been created. A test then either builds
 * navigation data from box sources with the common test settings and places it, or creates
 * entities carrying transforms, colliders, surfaces and links and lets Update pick them up. Build
 * reads the jump distance from agent type 0 at the moment it runs, so SetJump has to come before
 * Build or Place for a build to use it.
 */
#include "navworld_fixture.h"

#include "physics2d/colliders/colliders.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

std::vector<NavBuildSource> TwoRooms() { return {BoxSource(0, 0, 4, 4), BoxSource(6, 0, 10, 4)}; }

void NavWorldTest::SetUp() {
    ASSERT_EQ(World_Init(&app), 1);
    // As at start-up, where reading the settings makes the navigation world.
    ASSERT_NE(NavWorld(&app, 1), nullptr);
}

// The transform goes on first because both parenting and MoveTo act on it. A zero parent leaves
// the entity at the root.
Entity NavWorldTest::Make(float x, float y, float degrees, Entity parent) {
    const Entity e = Entity_Create(&app);
    Component_Add(&app, e, KST_TYPE_TRANSFORM);
    if (parent) Transform_SetParent(&app, e, parent);
    MoveTo(e, x, y, degrees);
    return e;
}

void* NavWorldTest::AddBox(Entity e, float w, float h) {
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = w;
    box->size[1] = h;
    return box;
}

// A voxel of 0.25 with 32-voxel tiles gives 8-unit tiles. A minimum region area of 0 keeps even
// the smallest regions in the build.
NavMeshSurface* NavWorldTest::AddSurface(Entity e) {
    NavMeshSurface* s = static_cast<NavMeshSurface*>(Component_Add(&app, e, KST_TYPE_NAV_MESH_SURFACE));
    s->use_geometry = 1;
    s->override_voxel_size = 1;
    s->voxel_size = 0.25f;
    s->override_tile_size = 1;
    s->tile_size = 32;
    s->min_region_area = 0;
    return s;
}

NavMeshLink* NavWorldTest::AddLink(Entity e, float x0, float y0, float x1, float y1) {
    NavMeshLink* l = static_cast<NavMeshLink*>(Component_Add(&app, e, KST_TYPE_NAV_MESH_LINK));
    l->start_point[0] = x0;
    l->start_point[1] = y0;
    l->end_point[0] = x1;
    l->end_point[1] = y1;
    return l;
}

void NavWorldTest::SetJump(float distance) {
    // Copies agent type 0, changes only its jump distance and writes it back. The assert fails if
    // the setter rejects the type.
    NavAgentType type = *NavMesh_GetAgentType(&app, 0);
    type.jump_distance = distance;
    ASSERT_EQ(NavMesh_SetAgentType(&app, &type), 1);
}

KST_NavMeshBuildSettings NavWorldTest::Settings(int generate_links) {
    KST_NavMeshBuildSettings s = Test_NavSettings();
    s.generate_links = uint8_t(generate_links);
    s.jump_distance = NavMesh_GetAgentType(&app, 0)->jump_distance;
    return s;
}

int32_t NavWorldTest::Build(const std::vector<NavBuildSource>& sources, int generate_links) {
    return Test_NavBuild(&app, Settings(generate_links), sources);
}

uint32_t NavWorldTest::Place(const std::vector<NavBuildSource>& sources, int generate_links) {
    return Test_NavPlace(&app, Build(sources, generate_links));
}

// The call's return value is dropped, so tests judge the result by the path's status field.
NavMeshPath NavWorldTest::Path(NavPoint2 from, NavPoint2 to) {
    NavMeshPath path{};
    NavMesh_CalculatePath(&app, from, to, nullptr, &path);
    return path;
}
