// The tilemap collider: pieces per cell, chunk-wise rebuilds, shared edges
// across chunk borders and the slots the static refresh takes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../physics2d/physics_events.h"
#include "geometry_fixture.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/tilemap/tilemap_geometry.h"
#include "physics2d/world/physics_world.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

using TilemapColliderTest = GeometryTest;

// The slot whose piece has its lowest-leftmost corner at (x, y).
int32_t SlotAt(const TilemapGeometry2D* g, float x, float y) {
    // Empty slots have a count of 0 and are skipped, along with any piece under 3 points.
    for (int32_t s = 0; s < g->slot_count; s++) {
        const ConvexPiece& p = g->slots[s];
        if (p.count < 3) continue;
        // The minimum x and the minimum y are taken separately, so the match is the bounding box's
        // lower-left corner. For a square at cell (15, 0) that corner is (15, 0).
        float min_x = 1e30f, min_y = 1e30f;
        for (int32_t k = 0; k < p.count; k++) {
            min_x = std::fmin(min_x, p.points[k][0]);
            min_y = std::fmin(min_y, p.points[k][1]);
        }
        // The first slot within 1e-3 on both axes wins; -1 means none matched.
        if (std::fabs(min_x - x) < 1e-3f && std::fabs(min_y - y) < 1e-3f) return s;
    }
    return -1;
}

// The edge bit of the piece's edge whose midpoint is nearest (x, y).
bool EdgeShared(const ConvexPiece& p, float x, float y) {
    int32_t best = 0;
    float distance = 1e30f;
    // Edge k runs from point k to point k+1, wrapping to point 0. For a unit square at x 16, the
    // left edge's midpoint is (16, 0.5).
    for (int32_t k = 0; k < p.count; k++) {
        const float mx = (p.points[k][0] + p.points[(k + 1) % p.count][0]) / 2;
        const float my = (p.points[k][1] + p.points[(k + 1) % p.count][1]) / 2;
        const float d = std::hypot(mx - x, my - y);
        if (d < distance) distance = d, best = k;
    }
    // Bit k of edge_flags belongs to edge k.
    return (p.edge_flags >> best) & 1;
}

int32_t UsedSlots(const TilemapGeometry2D* g) {
    int32_t used = 0;
    // A slot is in use when its piece has any points.
    for (int32_t s = 0; s < g->slot_count; s++) used += g->slots[s].count > 0;
    return used;
}

TEST_F(TilemapColliderTest, AnAddedTileRebuildsItsChunkAndTouchesOnlyChangedSlots) {
    const Entity e = MakeTilemap();
    const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
    // 48 cells in one row; with 3 chunks that is 16 columns each, so a chunk border falls between
    // x 15 and 16.
    for (int32_t x = 0; x < 48; x++) SetTile(e, x, 0, tile);
    Sync();
    TilemapGeometry2D* g = GeometryOf(e);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->chunk_count, 3);
    EXPECT_EQ(UsedSlots(g), 48);
    const TilemapCollider2D* collider =
        static_cast<const TilemapCollider2D*>(Component_Get(&app, e, KST_TYPE_TILEMAP_COLLIDER2D));
    // The collider exposes the geometry's slot array itself, not a copy: the pointers are equal.
    EXPECT_EQ(collider->slot_count, g->slot_count);
    EXPECT_EQ(collider->slots, g->slots);
    const int32_t revision = collider->geometry_revision;

    // Squares on both sides of a chunk border share the edge between them.
    const int32_t left = SlotAt(g, 15, 0), right = SlotAt(g, 16, 0);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // The edge at x 16 is shared even though its two squares lie in different chunks.
    EXPECT_TRUE(EdgeShared(g->slots[left], 16, 0.5f));
    EXPECT_TRUE(EdgeShared(g->slots[right], 16, 0.5f));
    // A top edge with no tile above and the row's outer left edge stay unshared.
    EXPECT_FALSE(EdgeShared(g->slots[left], 15.5f, 1));
    EXPECT_FALSE(EdgeShared(g->slots[SlotAt(g, 0, 0)], 0, 0.5f));

    // A refresh with 1 takes the dirty list and empties it. A sync with no edits then dirties
    // nothing and leaves the revision alone.
    TilemapStaticsRefresh(Phys(&app), &app, 1);  // takes the dirty slots
    ASSERT_EQ(g->dirty_count, 0);
    Sync();
    EXPECT_EQ(g->dirty_count, 0);
    EXPECT_EQ(collider->geometry_revision, revision);

    // One tile on top of (20, 0): its own slot and the slot whose top edge is
    // now shared change; every other slot, in this chunk and its neighbours, stays clean.
    SetTile(e, 20, 1, tile);
    Sync();
    // The record is looked up again after the sync instead of reusing the earlier pointer.
    g = GeometryOf(e);
    const int32_t added = SlotAt(g, 20, 1), below = SlotAt(g, 20, 0);
    ASSERT_GE(added, 0);
    ASSERT_GE(below, 0);
    EXPECT_TRUE(EdgeShared(g->slots[below], 20.5f, 1));
    EXPECT_TRUE(EdgeShared(g->slots[added], 20.5f, 1));
    // Exactly the two slots changed, in either order.
    ASSERT_EQ(g->dirty_count, 2);
    EXPECT_TRUE((g->dirty_slots[0] == added && g->dirty_slots[1] == below) ||
                (g->dirty_slots[0] == below && g->dirty_slots[1] == added));
    // The revision rises by one for the sync that changed geometry.
    EXPECT_EQ(collider->geometry_revision, revision + 1);

    // A new cell size changes every piece.
    TilemapStaticsRefresh(Phys(&app), &app, 1);
    // Component_Items gives the start of the grid storage, and this test has a single grid.
    Grid* grid = static_cast<Grid*>(Component_Items(&app, KST_TYPE_GRID));
    grid->cell_size[0] = 2.0f;
    Sync();
    // A new cell width reshapes all 49 pieces: the row of 48 and the tile at (20, 1).
    EXPECT_EQ(g->dirty_count, 49);
    // With cells 2 wide, cell 47 starts at x 94.
    EXPECT_GE(SlotAt(g, 94, 0), 0);
}

TEST_F(TilemapColliderTest, EdgesThatOnlyPartlyOverlapAreNotShared) {
    const Entity e = MakeTilemap();
    const int32_t block = LoadTile("Assets/Tiles/Blok.tile");
    // Cells 0 and 1 touch, while 3 and 4 are separated from them by the empty cell 2.
    SetTile(e, 0, 0, block);
    SetTile(e, 1, 0, block);
    SetTile(e, 3, 0, block);
    SetTile(e, 4, 0, block);
    // The cell at (4, 0) is lifted by half a cell.
    float lifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1};
    const int32_t cell[3] = {4, 0, 0};
    Tilemap_SetTransformMatrix(&app, TilemapOf(e), cell, lifted);
    Sync();
    const TilemapGeometry2D* g = GeometryOf(e);
    ASSERT_EQ(UsedSlots(g), 4);
    // The lifted cell's piece is found by its raised corner at y 0.5.
    const int32_t a = SlotAt(g, 0, 0), b = SlotAt(g, 1, 0), c = SlotAt(g, 3, 0), d = SlotAt(g, 4, 0.5f);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0 && d >= 0);
    EXPECT_EQ(g->slots[a].count, 4);
    EXPECT_TRUE(EdgeShared(g->slots[a], 1, 0.5f));
    EXPECT_TRUE(EdgeShared(g->slots[b], 1, 0.5f));
    // Cell 3's right edge spans y 0..1 and the lifted cell's left edge spans y 0.5..1.5. They
    // overlap by only half, so neither is marked.
    EXPECT_FALSE(EdgeShared(g->slots[c], 4, 0.5f));
    EXPECT_FALSE(EdgeShared(g->slots[d], 4, 1.0f));
}

TEST_F(TilemapColliderTest, RemovingTheTilemapEmptiesTheSlotsAndKeepsTheirCount) {
    const Entity e = MakeTilemap();
    const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
    for (int32_t x = 0; x < 5; x++) SetTile(e, x, 0, tile);
    Physics2D_Tick(&app);
    Physics2DState* w = Phys(&app);
    // One static shape per slot once a tick has run.
    const int32_t slots = GeometryOf(e)->slot_count;
    EXPECT_EQ(w->static_count, slots);
    EXPECT_EQ(w->lists_built, 1);
    // Only the Tilemap goes; the collider and its geometry record remain.
    Component_Remove(&app, e, KST_TYPE_TILEMAP);
    Sync();
    const TilemapGeometry2D* g = GeometryOf(e);
    EXPECT_EQ(g->slot_count, slots);
    EXPECT_EQ(UsedSlots(g), 0);
    // All 5 previously used slots become dirty as they empty.
    EXPECT_EQ(g->dirty_count, 5);
    // The static list is rebuilt only when the slot count changes.
    EXPECT_EQ(w->lists_built, 1);  // same number of slots: no list rebuild
    Physics2D_Tick(&app);
    EXPECT_EQ(w->static_count, slots);
    // Empty slots stay in the static list as shapes of kind -1.
    for (int32_t i = 0; i < w->static_count; i++) EXPECT_EQ(w->static_shapes[i].kind, -1);
    // The collider itself removed: its record goes at the next sync.
    Component_Remove(&app, e, KST_TYPE_TILEMAP_COLLIDER2D);
    Sync();
    // No geometry record remains once the collider itself is removed.
    EXPECT_EQ(w->tilemap_geometry_count, 0);
}

TEST_F(TilemapColliderTest, CellShapesOfEachLayout) {
    struct Case {
        const char* name;
        int32_t layout;
        const char* tile;
        int32_t vertices;
    } cases[] = {
        {"rectangle", GRID_RECTANGLE, "Assets/Tiles/Kare.tile", 4},
        {"isometric", GRID_ISOMETRIC, "Assets/Tiles/Kare.tile", 4},
        {"hexagon", GRID_HEXAGON, "Assets/Tiles/Kare.tile", 6},
        {"sprite triangle", GRID_RECTANGLE, "Assets/Tiles/Rampa.tile", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity e = MakeTilemap(c.layout);
        const int32_t tile = LoadTile(c.tile);
        SetTile(e, 0, 0, tile);
        // The second tile at (2, 3) lies apart from (0, 0), so the two pieces do not touch.
        SetTile(e, 2, 3, tile);
        Sync();
        const TilemapGeometry2D* g = GeometryOf(e);
        ASSERT_EQ(UsedSlots(g), 2);
        for (int32_t s = 0; s < g->slot_count; s++) {
            if (!g->slots[s].count) continue;
            EXPECT_EQ(g->slots[s].count, c.vertices);
            EXPECT_GT(SignedArea(g->slots[s]), 0.0);
        }
        // The same pieces for navigation, counted first.
        const int32_t n = Physics2D_TilemapShapes(&app, TilemapOf(e), Tilemap_LayoutGrid(&app, e), 0.0f, nullptr, 0);
        EXPECT_EQ(n, 2);
        ConvexPiece pieces[2];
        // Capacity 1 fills one piece yet still returns the full count of 2.
        EXPECT_EQ(Physics2D_TilemapShapes(&app, TilemapOf(e), Tilemap_LayoutGrid(&app, e), 0.0f, pieces, 1), 2);
        EXPECT_EQ(pieces[0].count, c.vertices);
        Entity_Destroy(&app, e);
    }
}

TEST_F(TilemapColliderTest, AMirroredCellStaysCounterClockwise) {
    const Entity e = MakeTilemap();
    SetTile(e, 0, 0, LoadTile("Assets/Tiles/Rampa.tile"));
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t cell[3] = {0, 0, 0};
    Tilemap_SetTransformMatrix(&app, TilemapOf(e), cell, mirror);
    Sync();
    const TilemapGeometry2D* g = GeometryOf(e);
    ASSERT_EQ(UsedSlots(g), 1);
    const ConvexPiece& p = g->slots[0];
    EXPECT_EQ(p.count, 3);
    // The mirror matrix negates x, which would reverse the winding; the stored piece must still
    // have a positive area.
    EXPECT_GT(SignedArea(p), 0.0);
    // The right angle of the mirrored ramp sits at the cell's lower right corner.
    bool corner = false;
    for (int32_t k = 0; k < p.count; k++) corner |= std::fabs(p.points[k][0] - 1) < 1e-3f && std::fabs(p.points[k][1]) < 1e-3f;
    EXPECT_TRUE(corner);
}

TEST_F(TilemapColliderTest, NavigationShapesMarkSharedEdgesAndGrow) {
    const Entity e = MakeTilemap();
    const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
    SetTile(e, 0, 0, tile);
    SetTile(e, 1, 0, tile);
    ConvexPiece pieces[4];
    // Growing each side by 0.25 turns a unit square into 1.5 x 1.5 = 2.25. The two squares share
    // an edge, so both have flags set.
    ASSERT_EQ(Physics2D_TilemapShapes(&app, TilemapOf(e), Tilemap_LayoutGrid(&app, e), 0.25f, pieces, 4), 2);
    EXPECT_NE(pieces[0].edge_flags, 0);
    EXPECT_NE(pieces[1].edge_flags, 0);
    EXPECT_NEAR(SignedArea(pieces[0]), 1.5 * 1.5, 1e-4);
    // A null tilemap with a null grid, or a null app, yields 0.
    EXPECT_EQ(Physics2D_TilemapShapes(&app, nullptr, nullptr, 0.0f, pieces, 4), 0);
    EXPECT_EQ(Physics2D_TilemapShapes(nullptr, TilemapOf(e), nullptr, 0.0f, pieces, 4), 0);
    // A NaN growth leaves the pieces at their unit size.
    ASSERT_EQ(Physics2D_TilemapShapes(&app, TilemapOf(e), Tilemap_LayoutGrid(&app, e), NAN, pieces, 4), 2);
    EXPECT_NEAR(SignedArea(pieces[0]), 1.0, 1e-6);
}

// A tilemap switched between trigger and solid while a box falls onto it:
// made solid it holds the box; made a trigger it lets the box through with
// one enter and one exit.
TEST_F(TilemapColliderTest, SwitchingTheTriggerSettingAtRunTimeTakesEffect) {
    const struct {
        uint8_t trigger_before, trigger_after;
        bool holds;
    } cases[] = {{1, 0, true}, {0, 1, false}};
    const int32_t tile = LoadTile("Assets/Tiles/Kare.tile");
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.trigger_before));
        PhysicsEventLog log;
        log.Listen(&app, {"TriggerEnter2D", "TriggerExit2D"});
        const Entity map = MakeTilemap();
        // Six cells, x -3..2, whose top edge is at y 1.
        for (int32_t x = -3; x < 3; x++) SetTile(map, x, 0, tile);  // cells span y 0..1
        TilemapCollider2D* collider =
            static_cast<TilemapCollider2D*>(Component_Get(&app, map, KST_TYPE_TILEMAP_COLLIDER2D));
        collider->is_trigger = c.trigger_before;
        // The box's half height is 0.25, so resting on the tops at y 1 puts its centre at 1.25.
        const Entity box = MakeEntity(0.5f, 4.0f);  // over one cell's middle: one piece at a time
        AddBody(box, RIGIDBODY2D_DYNAMIC);
        BoxCollider2D* shape = static_cast<BoxCollider2D*>(Component_Add(&app, box, KST_TYPE_BOX_COLLIDER2D));
        shape->size[0] = shape->size[1] = 0.5f;
        // Five ticks under the first setting; falling from y 4, the box is still above the cells
        // when the setting flips.
        for (int tick = 0; tick < 5; tick++) Physics2D_Tick(&app);
        // Fetched again after the ticks before changing the setting.
        collider = static_cast<TilemapCollider2D*>(Component_Get(&app, map, KST_TYPE_TILEMAP_COLLIDER2D));
        collider->is_trigger = c.trigger_after;
        for (int tick = 0; tick < 150; tick++) Physics2D_Tick(&app);
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(&app, box, KST_TYPE_RIGIDBODY2D));
        if (c.holds) {
            EXPECT_NEAR(r->position[1], 1.25f, 0.02f) << "rests on the cells' top";
            // No trigger events in the holding case: the box meets the cells only once they are
            // solid.
            EXPECT_TRUE(log.order.empty());
        } else {
            // Below -2 means it passed the cells' bottom at y 0 well before the end.
            EXPECT_LT(r->position[1], -2.0f) << "falls through";
            ASSERT_EQ(log.enters.size(), 1u);
            ASSERT_EQ(log.exits.size(), 1u);
            EXPECT_EQ(log.enters[0].trigger, map);
            EXPECT_EQ(log.enters[0].other, box);
            EXPECT_EQ(log.exits[0].other, box);
        }
        log.Stop();
        Entity_Destroy(&app, Transform_GetParent(&app, map));
        Entity_Destroy(&app, map);
        Entity_Destroy(&app, box);
    }
}

TEST(TilemapEdgeKeyTest, RoundsHalfAwayFromZeroAndMapsTheUnrepresentable) {
    struct Case {
        float value;
        int64_t key;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 10000},
        {-1.0f, -10000},
        {0.00005f, 1},
        {-0.00005f, -1},
        {0.00004f, 0},
        {NAN, INT64_MIN},
        {INFINITY, INT64_MIN},
        {-INFINITY, INT64_MIN},
        {1e30f, INT64_MIN},
        {-1e30f, INT64_MIN},
    };
    // The keys quantise to 1e-4: 1.0 gives 10000. 0.00005 scales to 0.5 and rounds away from zero
    // to 1 (or -1 for the negative). 0.00004 scales to 0.4 and gives 0. NaN, both infinities and
    // ±1e30, whose scaled value cannot fit in int64, all map to INT64_MIN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TGEdgeCoordinate(c.value), c.key);
    }
    const int64_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    // Two edges whose keys differ only in the last coordinate must hash differently.
    EXPECT_NE(TGEdgeHash(a), TGEdgeHash(b));
}

}  // namespace
