// The caster phase of a view: the same records with any worker count, skinned
// casters, composite ID slots, sorting groups and the radix sort.
#include "tests/lighting/lighting_fixture.h"

#include <thread>

#include "physics2d/colliders/colliders.h"
#include "render/components/render_components.h"
#include "render/graphics_settings.h"
#include "render/sprites/sprite_submit.h"
#include "tests/common/allocation_failures.h"
#include "tests/render_skins/skin_fixture.h"
#include "tests/tilemap_render/tilemap_fixture.h"

namespace {

// Every record and piece of the last prepared view, as bytes.
std::string Snapshot(App* app) {
    // Byte comparison catches any change in record order, piece order or float bits between runs,
    // so worker counts must also produce the same ordering, not just the same set of casters.
    const LightPrepState& s = app->renderer->lighting.prep;
    std::string bytes(reinterpret_cast<const char*>(s.casters), size_t(s.caster_count) * sizeof(ViewCaster));
    bytes.append(reinterpret_cast<const char*>(s.pieces), size_t(s.piece_count) * sizeof(ConvexPiece));
    return bytes;
}

// Uses one thread fewer than the hardware reports, but never fewer than 2, so the parallel path
// always runs. For example, 8 hardware threads give 7 workers; if hardware_concurrency reports 0,
// the result is 2.
int AllWorkers() { return std::max(2, int(std::thread::hardware_concurrency()) - 1); }

}  // namespace

// Casters of every component kind, spread over and beyond the view: own
// shapes, sprite shapes, box and circle colliders, some projected, composites
// and a sorting group.
class ManyCasters : public LightingTest {
protected:
    // The world is deterministic: the generator starts from the same seed on each call, so two
    // calls with the same count build identical scenes.
    void Populate(int count) {
        SortingLayer_Add(&app, "Front");
        AddBackdrop();
        uint32_t sprite = MakeSprite(texture_a);
        Light2D* light = AddLight(0, 0);
        light->outer_radius = 60;
        light->shadows_enabled = 1;
        Entity composite = AddEntity(0, 0);
        Component_Add(&app, composite, KST_TYPE_COMPOSITE_SHADOW_CASTER2D);
        Entity grouped = AddEntity(0, 0);
        Component_Add(&app, grouped, KST_TYPE_SORTING_GROUP);
        uint32_t state = 12345;
        // A 32-bit linear congruential step that wraps modulo 2^32. The shift by 8 drops the low
        // bits, whose periods are short.
        auto next = [&]() { return (state = state * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < count; i++) {
            // Positions are whole numbers from -120 to 119 on each axis, so part of the scene
            // falls outside the view.
            float x = float(int(next() % 240) - 120), y = float(int(next() % 240) - 120);
            Entity e = AddEntity(x, y);
            // Every 7th caster is placed under the composite and every 11th under the sorting
            // group. For multiples of 77, both calls run, in that order.
            if (i % 7 == 0) Transform_SetParent(&app, e, composite);
            if (i % 11 == 0) Transform_SetParent(&app, e, grouped);
            ShadowCaster2D* c;
            // i % 4 cycles through own points, sprite shape, box collider and circle collider.
            switch (i % 4) {
            case 0:
                c = AddCaster(e);
                // Only i % 8 == 0 reaches here among case-0 casters, so every other own-shape
                // caster is trimmed.
                c->trim_edge = i % 8 == 0 ? 0.05f : 0.0f;
                break;
            case 1: {
                SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
                r->sprite = sprite;
                r->order_in_layer = int32_t(next() % 5);
                r->flip_x = i % 3 == 0;
                c = AddCaster(e);
                // Sprite casters have i % 8 equal to 1 or 5, so half of them are projected.
                c->projection = i % 8 == 1;
                break;
            }
            case 2: {
                BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
                box->size[0] = 1;
                box->size[1] = 2;
                c = AddCaster(e);
                c->casting_source = CASTER_SOURCE_COLLIDERS;
                break;
            }
            default: {
                CircleCollider2D* circle =
                    static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D));
                circle->radius = 0.5f;
                c = AddCaster(e);
                c->casting_source = CASTER_SOURCE_COLLIDERS;
                // Circle casters have i % 12 in {3, 7, 11}, so one third of them are ignored.
                c->casting_option = i % 12 == 3 ? CASTER_IGNORED : CASTER_EVERYTHING;
                break;
            }
            }
        }
    }
    // Workers must be started before Prepare so the caster phase runs with that count. The
    // snapshot then holds exactly that view's records.
    std::string RunWith(int workers) {
        StartWorkers(workers);
        Prepare(OrthoView(100));
        return Snapshot(&app);
    }
};

// World_Clear resets the world between sizes, so the 5000 run does not inherit the 600 casters.
TEST_F(ManyCasters, SameCastersWithAnyWorkerCount) {
    for (int count : {600, 5000}) {
        SCOPED_TRACE(count);
        World_Clear(&app);
        Populate(count);
        std::string serial = RunWith(0);
        // Some casters must pass, but the bounds also require that culling or ignoring removes at
        // least one.
        EXPECT_GT(Render_DebugViewCasters(&app), count / 10);
        EXPECT_LT(Render_DebugViewCasters(&app), count);
        // The zero-worker run is the reference that each threaded run must match byte for byte.
        EXPECT_EQ(RunWith(1), serial);
        EXPECT_EQ(RunWith(AllWorkers()), serial);
        // A second frame with the cache in place gives the same again.
        EXPECT_EQ(RunWith(AllWorkers()), serial);
    }
}

// The same determinism check, but for 600 casters submitted through a render list rather than as
// components.
TEST_F(ManyCasters, SameListCastersWithAnyWorkerCount) {
    AddBackdrop();
    AddLight(0, 0, LIGHT2D_GLOBAL);
    uint32_t sprite = MakeSprite(texture_a);
    RenderList* list = RenderList_Create();
    ShadowCaster2D caster{};
    ShadowCaster2D_OnAdd(&app, &caster, 0);
    BoxCollider2D box{};
    box.size[0] = box.size[1] = 1;
    const int32_t types[1] = {KST_TYPE_BOX_COLLIDER2D};
    const void* colliders[1] = {&box};
    SortingGroup group{0, 0, 0};
    RenderList_AddSortingGroup(list, &group, nullptr, -1);
    for (int i = 0; i < 600; i++) {
        float m[16];
        // The grid has 40 columns 5 units apart and rows 10 units apart. For example, i = 0 lands
        // at (-100, -80) and i = 599 at (95, 60).
        Translation(m, float(i % 40) * 5 - 100, float(i / 40) * 10 - 80);
        // The casting source cycles through the values 0, 1 and 2.
        caster.casting_source = i % 3;
        SpriteDrawParams params{};
        params.sprite = sprite;
        params.order_in_layer = i % 4;
        RenderListMark mark = RenderList_Mark(list);
        // Every third caster gets no sprite parameters. The last argument is 9 for every fifth
        // caster and 0 otherwise.
        RenderList_AddShadowCaster2D(list, &caster, m, i % 3 == 0 ? nullptr : &params, types, colliders, 1,
                                     uint32_t(i % 5 == 0 ? 9 : 0));
        // The mark is taken before the add, so every sixth caster alone is moved into sorting
        // group 0.
        if (i % 6 == 0) RenderList_SetSortingGroupSince(list, mark, 0);
    }
    RenderView view = OrthoView(100);
    view.extra_lists = &list;
    view.extra_list_count = 1;
    auto run = [&](int workers) {
        StartWorkers(workers);
        Prepare(view);
        return Snapshot(&app);
    };
    std::string serial = run(0);
    // Under the global light, all 600 list casters produce records.
    EXPECT_EQ(Render_DebugViewCasters(&app), 600);
    EXPECT_EQ(run(1), serial);
    EXPECT_EQ(run(AllWorkers()), serial);
    RenderList_Destroy(list);
}

// Two children of one composite must share an ID slot. A standalone caster must get a different
// one.
TEST_F(LightingTest, CompositeMembersShareAnIdSlot) {
    AddBackdrop();
    AddLight(0, 0, LIGHT2D_GLOBAL);
    Entity composite = AddEntity(0, 0);
    Component_Add(&app, composite, KST_TYPE_COMPOSITE_SHADOW_CASTER2D);
    for (float x : {-3.0f, 3.0f}) {
        Entity child = AddEntity(x, 0);
        Transform_SetParent(&app, child, composite);
        const float square[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        memcpy(AddCaster(child)->points, square, sizeof square);
    }
    AddSquareCaster(0, 5);
    Prepare(OrthoView(100));
    std::vector<ViewCaster> casters = Casters();
    ASSERT_EQ(casters.size(), 3u);
    std::vector<float> member_slots, other_slots;
    // A nonzero composite_key marks a record as a composite member.
    for (const ViewCaster& c : casters) (c.composite_key ? member_slots : other_slots).push_back(c.id_slot);
    ASSERT_EQ(member_slots.size(), 2u);
    EXPECT_EQ(member_slots[0], member_slots[1]);
    ASSERT_EQ(other_slots.size(), 1u);
    EXPECT_NE(other_slots[0], member_slots[0]);

    // A disabled composite groups nothing.
    Component_SetEnabled(&app, composite, KST_TYPE_COMPOSITE_SHADOW_CASTER2D, 0);
    // Once the composite is disabled, no record carries a composite key.
    Prepare(OrthoView(100));
    for (const ViewCaster& c : Casters()) EXPECT_EQ(c.composite_key, 0u);
}

// Members of a sorting group take the group's layer and order for sorting. Their own Default layer
// and order 9 do not decide their place.
TEST_F(LightingTest, GroupedCastersSortByTheirGroup) {
    uint32_t front = SortingLayer_Add(&app, "Front");
    uint32_t sprite = MakeSprite(texture_a);
    AddLight(0, 0, LIGHT2D_GLOBAL);
    Entity group = AddEntity(0, 10);
    SortingGroup* g = static_cast<SortingGroup*>(Component_Add(&app, group, KST_TYPE_SORTING_GROUP));
    g->sorting_layer = front;
    g->order_in_layer = 0;
    auto sprite_caster = [&](float x, float y, uint32_t layer, int32_t order, Entity parent) {
        Entity e = AddSprite(sprite, x, y, layer, order, parent);
        AddCaster(e)->casting_source = CASTER_SOURCE_OWN_POINTS;
        return e;
    };
    // Members draw on Default but sort with the group on Front, inner order by height.
    sprite_caster(0, 0, 0, 9, group);
    // The group sits at y = 10, so these children land at world y 10 and 13.
    sprite_caster(0, 3, 0, 9, group);
    // This caster is on Front with order 1, after the group's order 0, so it sorts last despite
    // its low y.
    sprite_caster(0, -40, front, 1, 0);  // after the group: Front, order 1
    // This caster is on the Default layer, which sorts before Front, so it comes first.
    sprite_caster(0, 50, 0, 0, 0);       // before: Default
    Prepare(OrthoView(100));
    std::vector<ViewCaster> casters = Casters();
    ASSERT_EQ(casters.size(), 4u);
    std::vector<float> ys;
    for (const ViewCaster& c : casters) ys.push_back(c.center[1]);
    // Inside the group, the higher member (13) comes before the lower one (10).
    EXPECT_EQ(ys, (std::vector<float>{50, 13, 10, -40}));
    // The key holds 1 in the upper 32 bits and the group's order 0 in the lower bits, the same
    // layout as layer_order_key in the tilemap test.
    EXPECT_EQ(casters[1].group_key, int64_t(1) << 32);
    // A member's depth is the group entity's y, 10, not the member's own y.
    EXPECT_EQ(casters[1].depth, 10.0f);
    EXPECT_EQ(casters[1].sorting_group, casters[2].sorting_group);
    // ID slots are handed out in sorted order: 0 through 3.
    for (size_t i = 0; i < casters.size(); i++) EXPECT_EQ(casters[i].id_slot, float(i));
}

// Counts of 2047 and 2048 sit on either side of a size boundary in the check. Each count runs with
// and without groups.
TEST(CasterSort, RadixMatchesTheComparisonSort) {
    for (int32_t count : {0, 1, 2, 2047, 2048, 5000})
        for (uint32_t seed : {1u, 7u, 123456789u})
            for (int groups : {0, 1}) EXPECT_EQ(Render_DebugCasterSortCheck(nullptr, seed, count, groups), 1)
                    << count << " " << seed << " " << groups;
    // A negative count makes the check return 0.
    EXPECT_EQ(Render_DebugCasterSortCheck(nullptr, 1, -3, 0), 0);
}

// Without memory the check cannot be made: it gives 0, never a throw, and
// keeps nothing.
TEST(CasterSort, CheckWithoutMemoryGivesZero) {
    // For each allocation kind, the n-th allocation is made to fail, with n growing until the
    // check needs no more than n allocations.
    for (const AllocationFailure& kind : kAllocationFailures)
        for (int64_t n = 0;; n++) {
            // The kind name and n go into the trace, so a failure shows which allocation broke the
            // check.
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
            const int64_t before = kind.count();
            kind.fail(n);
            const int ok = Render_DebugCasterSortCheck(nullptr, 7, 300, 1);
            // Failing is switched off before the count is read, so allocations made by the test
            // framework are never failed.
            kind.fail(-1);
            // If the call made no more than n allocations, the failure never fired: the check must
            // succeed, and the loop for this kind ends.
            if (kind.count() - before <= n) {
                EXPECT_EQ(ok, 1);
                break;
            }
            EXPECT_EQ(ok, 0);
        }
}

// With workers running, the sort check over 5000 grouped records must still match the comparison
// sort.
TEST_F(LightingTest, RadixSortWithWorkersCopiesInParallel) {
    StartWorkers(AllWorkers());
    EXPECT_EQ(Render_DebugCasterSortCheck(&app, 99, 5000, 1), 1);
    // Passing a null app yields a count of 0.
    EXPECT_EQ(Render_DebugViewCasters(nullptr), 0);
}

class SkinnedCaster : public SkinTest {};

// The caster's pieces must come from the skinned mesh after deformation, not from the sprite's
// rest pose.
TEST_F(SkinnedCaster, FollowsTheDeformedMesh) {
    SkinSpec spec = QuadSkin(1);
    uint32_t sprite = SkinnedSprite(spec);
    Entity bone = Child(0, "bone", 0, 0);
    Entity e = Skinned(sprite, 0, 0, {bone});
    ShadowCaster2D* caster = static_cast<ShadowCaster2D*>(Component_Add(&app, e, KST_TYPE_SHADOW_CASTER2D));
    // A caster added to a skinned sprite starts with the sprite shape as its source.
    EXPECT_EQ(caster->casting_source, CASTER_SOURCE_SPRITE_SHAPE);
    Entity light = Child(0, "light");
    static_cast<Light2D*>(Component_Add(&app, light, KST_TYPE_LIGHT2D))->light_type = LIGHT2D_GLOBAL;
    // The bone moves 3 units right: the mesh, and its shadow caster, follow it.
    static_cast<Transform*>(Component_Get(&app, bone, KST_TYPE_TRANSFORM))->position[0] = 3;
    // The bone is moved before Prepare, so this frame's deformation already includes the move.
    Prepare(OrthoView(100));
    const LightPrepState& s = app.renderer->lighting.prep;
    ASSERT_EQ(s.caster_count, 1);
    ASSERT_EQ(s.casters[0].piece_count, 2);  // the skin's two triangles
    EXPECT_NEAR(s.casters[0].center[0], 3.0f, 1e-4f);
    for (int32_t k = 0; k < 2; k++) {
        const ConvexPiece& p = s.pieces[s.casters[0].first_piece + k];
        EXPECT_EQ(p.count, 3);
        EXPECT_GT(PieceArea(p), 0);
        // Every corner sits at x = 2.5 or beyond, which shows the pieces were read from the moved
        // mesh rather than the rest pose near 0.
        for (int i = 0; i < 3; i++) EXPECT_GE(p.points[i][0], 2.5f - 1e-4f);
    }
    // The frame is ended after the checks, once Prepare has run.
    EndFrame();
}

class TileCasters : public TilemapDrawTest {};

// Each visible tile becomes its own projected caster. The tile at column 300 lies outside the
// view, so two of the three remain.
TEST_F(TileCasters, EveryTileOfAProjectedTilemapIsACaster) {
    uint32_t front = SortingLayer_Add(&app, "Front");
    Entity layer = NewLayer();
    Component_Add(&app, layer, KST_TYPE_TRANSFORM);
    RendererOf(layer)->sorting_layer = front;
    RendererOf(layer)->order_in_layer = 4;
    Put(layer, 0, 0, tile_a);
    Put(layer, 1, 0, tile_b);
    Put(layer, 300, 0, tile_a);  // far outside the view
    ShadowCaster2D* caster = static_cast<ShadowCaster2D*>(Component_Add(&app, layer, KST_TYPE_SHADOW_CASTER2D));
    // Projection is already on when a caster is added to a tilemap layer.
    EXPECT_EQ(caster->projection, 1);
    Entity light = Entity_Create(&app);
    Component_Add(&app, light, KST_TYPE_TRANSFORM);
    static_cast<Light2D*>(Component_Add(&app, light, KST_TYPE_LIGHT2D))->light_type = LIGHT2D_GLOBAL;
    Prepare(OrthoView(100));
    const LightPrepState& s = app.renderer->lighting.prep;
    // Only two records are expected, because the tile at column 300 is culled.
    ASSERT_EQ(s.caster_count, 2);
    for (int32_t i = 0; i < s.caster_count; i++) {
        const ViewCaster& c = s.casters[i];
        EXPECT_EQ(c.piece_count, 0);
        EXPECT_EQ(c.projection, 1);
        EXPECT_EQ(c.has_ground, 1);
        EXPECT_EQ(c.has_silhouette, 1);
        // The Front layer value 1 is in the upper 32 bits and order_in_layer 4 in the lower bits.
        EXPECT_EQ(c.layer_order_key, (int64_t(1) << 32) + 4);
        EXPECT_EQ(c.ground.color[2], 0.1f);  // the alpha cutoff
        EXPECT_EQ(c.silhouette.color[0], float(i));  // the ID slot
    }
    // Option 3 takes the tilemap out.
    caster->casting_option = CASTER_IGNORED;
    // With the ignored casting option, no tile of the layer produces a record.
    Prepare(OrthoView(100));
    EXPECT_EQ(Render_DebugViewCasters(&app), 0);
}
