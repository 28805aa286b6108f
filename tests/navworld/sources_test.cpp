// What a surface collects: collection modes, layers, modifiers, modifier
// volumes, the surface's frame, and the sources of single components.
#include <cmath>
#include <vector>

#include "navworld_fixture.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/tiles/tile.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Holds the sources a surface collected together with the bounds it reported.
struct Collected {
    std::vector<NavBuildSource> sources;
    NavBuildBounds bounds;
};

// Gathers into a buffer of 64 and clamps the returned count to 0..64 before trimming. A return of
// 70 keeps 64 entries, and a return of -1 keeps none.
Collected Collect(App* app, Entity surface) {
    Collected c;
    c.sources.resize(64);
    const int n = NavMeshSurface_CollectSources(app, surface, c.sources.data(), 64, &c.bounds);
    c.sources.resize(size_t(std::max(0, std::min(n, 64))));
    return c;
}

}  // namespace

// Collect mode 1 gathers by the surface's volume. Size 4 centred on the origin spans -2..2. A box
// touching the edge at x = 2 is kept, yet the bounds stay clipped to the volume.
TEST_F(NavWorldTest, VolumeModeKeepsAColliderTouchingTheEdgeAndBuildsOverTheVolume) {
    const Entity s = Make(0, 0);
    NavMeshSurface* surface = AddSurface(s);
    surface->collect_objects = 1;
    surface->size[0] = surface->size[1] = 4;  // -2..2
    AddBox(Make(3, 0), 2, 2);                 // 2..4: touches x = 2
    AddBox(Make(5, 0), 2, 2);                 // 4..6: outside
    const Collected c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 1u);
    EXPECT_FLOAT_EQ(c.sources[0].points[0].x, 2.0f);
    EXPECT_FLOAT_EQ(c.bounds.min_x, -2.0f);
    EXPECT_FLOAT_EQ(c.bounds.max_x, 2.0f);
    EXPECT_FLOAT_EQ(c.bounds.max_y, 2.0f);
}

// Collect mode 3 takes only objects chosen by a modifier, so with no modifiers it returns nothing.
TEST_F(NavWorldTest, ModifierSelectionWalksUpTheHierarchy) {
    const Entity s = Make(0, 0);
    NavMeshSurface* surface = AddSurface(s);
    surface->collect_objects = 3;
    const Entity parent = Make(0, 0);
    const Entity child = Make(2, 0, 0, parent);
    AddBox(parent, 1, 1);
    AddBox(child, 1, 1);
    EXPECT_EQ(NavMeshSurface_CollectSources(&app, s, nullptr, 0, nullptr), 0);  // nothing selected

    NavMeshModifier* mod = static_cast<NavMeshModifier*>(Component_Add(&app, parent, KST_TYPE_NAV_MESH_MODIFIER));
    mod->override_area = 1;
    mod->area = 5;
    Collected c = Collect(&app, s);
    // The parent's modifier covers its child as well, and its area of 5 lands on both boxes.
    ASSERT_EQ(c.sources.size(), 2u);  // the whole subtree
    EXPECT_EQ(c.sources[0].area, 5);
    EXPECT_EQ(c.sources[1].area, 5);

    // The child's own modifier lacks the agent bit: passed over, the parent's applies.
    NavMeshModifier* own = static_cast<NavMeshModifier*>(Component_Add(&app, child, KST_TYPE_NAV_MESH_MODIFIER));
    own->affected_agents = 0;
    own->ignore_from_build = 1;
    c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 2u);
    EXPECT_EQ(c.sources[1].area, 5);

    // Once the child's modifier has the agent bit, it applies instead of the parent's, and its
    // ignore_from_build drops the child.
    own->affected_agents = 1;
    c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 1u);  // the child is left out

    // With apply_to_children off, the parent's modifier no longer reaches the child. The child's
    // own modifier is again passed over, so only the parent's 1 x 1 box is left, starting at x
    // -0.5.
    mod->apply_to_children = 0;
    own->affected_agents = 0;
    c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 1u);  // the parent alone
    EXPECT_FLOAT_EQ(c.sources[0].points[0].x, -0.5f);
}

// In the default mode every collider and volume is collected, whether inside the surface's subtree
// or not. That gives the inside box, the outside box and the volume, in that order.
TEST_F(NavWorldTest, SubtreeModeLayersAndVolumes) {
    const Entity s = Make(0, 0);
    NavMeshSurface* surface = AddSurface(s);
    const Entity inside = Make(1, 0, 0, s);
    const Entity outside = Make(5, 0);
    AddBox(inside, 1, 1);
    AddBox(outside, 1, 1);
    NavMeshModifierVolume* volume =
        static_cast<NavMeshModifierVolume*>(Component_Add(&app, outside, KST_TYPE_NAV_MESH_MODIFIER_VOLUME));
    volume->override_obstacles = 1;
    Collected c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 3u);
    EXPECT_EQ(c.sources[2].volume, 1);
    EXPECT_EQ(c.sources[2].override_obstacles, 1);
    EXPECT_EQ(c.sources[2].area, NAV_AREA_BLOCKED);
    EXPECT_FLOAT_EQ(c.sources[2].points[0].x, 3.0f);  // (5, 0) - (2, 2)
    // The boxes reach x = 5.5 (the outside box spans 4.5..5.5). The volume, reaching x 7, adds
    // nothing to the bounds.
    EXPECT_FLOAT_EQ(c.bounds.max_x, 5.5f);           // volumes never grow the bounds

    // Collect mode 2 keeps only the surface's children: the inside box at x 1, which is 1 wide and
    // so starts at 0.5.
    surface->collect_objects = 2;
    c = Collect(&app, s);
    ASSERT_EQ(c.sources.size(), 1u);
    EXPECT_FLOAT_EQ(c.sources[0].points[0].x, 0.5f);

    surface->collect_objects = 0;
    Entity_SetLayer(&app, outside, 3);
    // Layer 3 is masked out, which removes the outside box and the volume on the same entity,
    // leaving only the inside box.
    surface->layer_mask = ~(1u << 3);
    c = Collect(&app, s);
    EXPECT_EQ(c.sources.size(), 1u);
}

// The surface sits at (2, 1), with the box as its child at local (3, 0). Sources are expressed in
// the surface's frame.
TEST_F(NavWorldTest, TurningTheSurfaceWithItsObjectsLeavesTheSourcesAndTheScaleOut) {
    const Entity s = Make(2, 1);
    AddSurface(s);
    const Entity box = Make(0, 0, 0, s);
    AddBox(box, 2, 1);
    MoveTo(box, 3, 0);
    const Collected before = Collect(&app, s);
    // The comma operator builds first and then reads the data handle the build left on the
    // surface.
    const int32_t data_before = (NavMeshSurface_BuildNavMesh(&app, s), static_cast<NavMeshSurface*>(
        Component_Get(&app, s, KST_TYPE_NAV_MESH_SURFACE))->navmesh_data);
    const NavMeshDataStats stats_before = NavMeshData_Stats(&app, data_before);

    // Turning the surface by 37 degrees also turns its child, so the sources in the surface's
    // frame stay where they were.
    MoveTo(s, 2, 1, 37);
    Transform* t = static_cast<Transform*>(Component_Get(&app, s, KST_TYPE_TRANSFORM));
    const Collected turned = Collect(&app, s);
    ASSERT_EQ(turned.sources.size(), before.sources.size());
    for (size_t i = 0; i < before.sources.size(); i++)
        for (int k = 0; k < before.sources[i].point_count; k++) {
            EXPECT_NEAR(turned.sources[i].points[k].x, before.sources[i].points[k].x, 1e-4f);
            EXPECT_NEAR(turned.sources[i].points[k].y, before.sources[i].points[k].y, 1e-4f);
        }
    ASSERT_EQ(NavMeshSurface_BuildNavMesh(&app, s), 1);
    const int32_t data_turned =
        static_cast<NavMeshSurface*>(Component_Get(&app, s, KST_TYPE_NAV_MESH_SURFACE))->navmesh_data;
    EXPECT_NE(data_turned, data_before);
    EXPECT_EQ(NavMeshData_Settings(&app, data_before), nullptr);  // the run-time data it replaced is freed
    EXPECT_EQ(NavMeshData_Stats(&app, data_turned).poly_count, stats_before.poly_count);

    // A scale on the surface keeps the objects' world size in its frame.
    MoveTo(s, 2, 1, 0);
    t->scale[0] = t->scale[1] = 3;
    const Collected scaled = Collect(&app, s);
    ASSERT_EQ(scaled.sources.size(), 1u);
    const NavBuildSource& box_source = scaled.sources[0];
    EXPECT_NEAR(box_source.points[1].x - box_source.points[0].x, 6.0f, 1e-4f);  // 2 wide, times the parent's 3
    Update();
    ASSERT_EQ(NavMesh_InstanceCount(&app), 1);
    // Each slot in use is checked. The instance's x follows the surface's position of 2, and the
    // scale of 3 does not change it.
    for (int32_t slot = 1; slot < World()->slot_count; slot++)
        if (World()->instances[slot].in_use) {
            EXPECT_FLOAT_EQ(World()->instances[slot].position[0], 2.0f);
        }
}

// Takes sources straight from single components through a 4 x 4 matrix. An edge of three points
// gives two segments, each carrying the edge radius, while a single point gives none.
TEST_F(NavWorldTest, ComponentSourcesOfEdgesMirrorsAndTriggers) {
    const Entity e = Make(0, 0);
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(&app, e, KST_TYPE_EDGE_COLLIDER2D));
    const float three[6] = {0, 0, 1, 0, 1, 1};
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, three, 3), 1);
    edge->edge_radius = 0.2f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    NavBuildSource out[4];
    ASSERT_EQ(NavMesh_ComponentSources(&app, KST_TYPE_EDGE_COLLIDER2D, edge, nullptr, nullptr, identity, 0, out, 4), 2);
    EXPECT_EQ(out[0].point_count, 2);
    EXPECT_FLOAT_EQ(out[0].radius, 0.2f);
    // The second segment runs from (1, 0) to (1, 1).
    EXPECT_FLOAT_EQ(out[1].points[1].y, 1.0f);
    const float one[2] = {0, 0};
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, one, 1), 1);
    EXPECT_EQ(NavMesh_ComponentSources(&app, KST_TYPE_EDGE_COLLIDER2D, edge, nullptr, nullptr, identity, 0, out, 4), 0);

    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddBox(e, 2, 1));
    box->offset[0] = 1;
    // A box 2 wide with offset 1 spans x 0..2, and mirroring x carries it to -2..0.
    const float mirrored[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(NavMesh_ComponentSources(&app, KST_TYPE_BOX_COLLIDER2D, box, nullptr, nullptr, mirrored, 0, out, 4), 1);
    float min_x = 1e9f, max_x = -1e9f;
    for (int k = 0; k < out[0].point_count; k++) {
        min_x = std::fmin(min_x, out[0].points[k].x);
        max_x = std::fmax(max_x, out[0].points[k].x);
    }
    EXPECT_NEAR(min_x, -2.0f, 1e-5f);
    EXPECT_NEAR(max_x, 0.0f, 1e-5f);
    // A trigger collider gives no source. Neither does a type that is not a collider, even when
    // handed a collider's pointer.
    box->is_trigger = 1;
    EXPECT_EQ(NavMesh_ComponentSources(&app, KST_TYPE_BOX_COLLIDER2D, box, nullptr, nullptr, identity, 0, out, 4), 0);
    EXPECT_EQ(NavMesh_ComponentSources(&app, KST_TYPE_TRANSFORM, box, nullptr, nullptr, identity, 0, out, 4), 0);
}

// Each case builds a 4 x 4 box under one bad setting. Volume mode with a NaN or huge size builds
// nothing, while bad voxel, tile and agent values are clamped and the build goes ahead.
TEST_F(NavWorldTest, BadSurfaceSettingsAreClampedOrSkipped) {
    struct Case {
        const char* name;
        float size, voxel;
        int tile, agent, mode;
        bool builds;
    };
    const Case cases[] = {
        {"nan volume", NAN, 0.25f, 32, 0, 1, false},
        {"huge volume", 1e30f, 0.25f, 32, 0, 1, false},
        {"zero voxel", 4, 0, 32, 0, 0, true},
        {"negative voxel and tile", 4, -1, -5, 0, 0, true},
        {"unknown agent", 4, 0.25f, 32, 77, 0, true},
    };
    for (const Case& k : cases) {
        const Entity s = Make(0, 0);
        AddBox(s, 4, 4);
        NavMeshSurface* surface = AddSurface(s);
        surface->size[0] = surface->size[1] = k.size;
        surface->voxel_size = k.voxel;
        surface->tile_size = k.tile;
        surface->agent_type_id = k.agent;
        surface->collect_objects = k.mode;
        EXPECT_EQ(NavMeshSurface_BuildNavMesh(&app, s), k.builds ? 1 : 0) << k.name;
        KST_NavMeshBuildSettings settings;
        NavMeshSurface_BuildSettings(&settings, &app, surface);
        if (k.agent == 77) {
            // An agent id with no matching type falls back to a radius of 0.5.
            EXPECT_FLOAT_EQ(settings.agent_radius, 0.5f);
        }
        if (k.tile < 0) {
            // A negative tile size becomes 256.
            EXPECT_EQ(settings.tile_size, 256);
        }
        // The frames around Entity_Destroy clear each case's surface and data before the next case
        // makes its own.
        Update();
        Entity_Destroy(&app, s);
        Update();
    }
    // An entity without a surface fails both calls: Build returns 0 and Update returns -1.
    EXPECT_EQ(NavMeshSurface_BuildNavMesh(&app, Make(0, 0)), 0);
    EXPECT_EQ(NavMeshSurface_UpdateNavMesh(&app, Make(0, 0)), -1);
}

TEST_F(NavWorldTest, TilemapCellsBecomeCellOutlinesAndNeedALayoutGrid) {
    const Entity s = Make(0, 0);
    // With use_geometry off, the tilemap, which has a renderer and no collider, is still
    // collected.
    AddSurface(s)->use_geometry = 0;
    const Entity grid_entity = Make(0, 0);
    Component_Add(&app, grid_entity, KST_TYPE_GRID);
    const Entity layer = Make(0, 0, 0, grid_entity);
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Add(&app, layer, KST_TYPE_TILEMAP));
    Component_Add(&app, layer, KST_TYPE_TILEMAP_RENDERER);
    const int32_t tile = Tile_Create(&app);
    ASSERT_NE(tile, 0);
    const int32_t at[3] = {0, 0, 0};
    Tilemap_BoxFill(&app, tilemap, at, tile, 0, 0, 2, 1);  // 3 x 2 cells
    const Collected c = Collect(&app, s);
    // Each of the six filled cells becomes a four-point outline. The unit cells put the bounds'
    // corner at (3, 2).
    ASSERT_EQ(c.sources.size(), 6u);
    EXPECT_EQ(c.sources[0].point_count, 4);
    EXPECT_FLOAT_EQ(c.bounds.max_x, 3.0f);
    EXPECT_FLOAT_EQ(c.bounds.max_y, 2.0f);

    // Without a grid on the layer or above it, the tilemap gives nothing.
    Transform_SetParent(&app, layer, 0);
    EXPECT_EQ(NavMeshSurface_CollectSources(&app, s, nullptr, 0, nullptr), 0);
}
