#include "navworld_fixture.h"

#include <cmath>

#include "assets/asset_database.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

NavBuildSource BoxSource(float x0, float y0, float x1, float y1, int area) {
    NavBuildSource s{};
    s.points[0] = {x0, y0};
    s.points[1] = {x1, y0};
    s.points[2] = {x1, y1};
    s.points[3] = {x0, y1};
    s.point_count = 4;
    s.area = area;
    return s;
}

std::vector<NavBuildSource> TwoRooms() { return {BoxSource(0, 0, 4, 4), BoxSource(6, 0, 10, 4)}; }

void NavWorldTest::SetUp() {
    ASSERT_EQ(World_Init(&app), 1);
    // As at start-up, where reading the settings makes the navigation world.
    ASSERT_NE(NavWorld(&app, 1), nullptr);
}

void NavWorldTest::TearDown() {
    NavMesh_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    Physics2D_Shutdown(&app);
    Tilemap_Shutdown(&app);
    Asset_Shutdown(&app);
    Lines_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
}

Entity NavWorldTest::Make(float x, float y, float degrees, Entity parent) {
    const Entity e = Entity_Create(&app);
    Component_Add(&app, e, KST_TYPE_TRANSFORM);
    if (parent) Transform_SetParent(&app, e, parent);
    MoveTo(e, x, y, degrees);
    return e;
}

void NavWorldTest::MoveTo(Entity e, float x, float y, float degrees) {
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    ASSERT_NE(t, nullptr);
    t->position[0] = x;
    t->position[1] = y;
    t->rotation[2] = degrees;
}

void* NavWorldTest::AddBox(Entity e, float w, float h) {
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = w;
    box->size[1] = h;
    return box;
}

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
    NavAgentType type = *NavMesh_GetAgentType(&app, 0);
    type.jump_distance = distance;
    ASSERT_EQ(NavMesh_SetAgentType(&app, &type), 1);
}

KST_NavMeshBuildSettings NavWorldTest::Settings(int generate_links) {
    KST_NavMeshBuildSettings s;
    KST_NavMeshBuildSettings_Default(&s);
    s.voxel_size = 0.25f;
    s.tile_size = 32;
    s.min_region_area = 0;
    s.generate_links = uint8_t(generate_links);
    s.jump_distance = NavMesh_GetAgentType(&app, 0)->jump_distance;
    return s;
}

int32_t NavWorldTest::Build(const std::vector<NavBuildSource>& sources, int generate_links) {
    float bounds[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const NavBuildSource& s : sources)
        for (int i = 0; i < s.point_count; i++) {
            bounds[0] = std::fmin(bounds[0], s.points[i].x);
            bounds[1] = std::fmin(bounds[1], s.points[i].y);
            bounds[2] = std::fmax(bounds[2], s.points[i].x);
            bounds[3] = std::fmax(bounds[3], s.points[i].y);
        }
    const KST_NavMeshBuildSettings settings = Settings(generate_links);
    return NavMeshData_Build(&app, &settings, sources.data(), int32_t(sources.size()), bounds);
}

uint32_t NavWorldTest::Place(const std::vector<NavBuildSource>& sources, int generate_links) {
    const int32_t id = Build(sources, generate_links);
    EXPECT_NE(id, 0);
    const float origin[2] = {0, 0};
    return NavMesh_AddNavMeshData(&app, id, origin, 0);
}

NavMeshPath NavWorldTest::Path(NavPoint2 from, NavPoint2 to) {
    NavMeshPath path{};
    NavMesh_CalculatePath(&app, from, to, nullptr, &path);
    return path;
}
