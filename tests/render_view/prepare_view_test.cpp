// View preparation: culling, render-list entries, meshes, sorting groups,
// masks and the same pair order for every worker count.
#include <algorithm>
#include <limits>
#include <map>

#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "render/sprites/sprite_submit.h"
#include "render/submit/ui_quads.h"
#include "tests/render_view/view_fixture.h"

namespace {

// Fixture on top of ViewTest with helpers that build meshes and sorting groups and read back what
// a Prepare call produced. Each test checks the result right after its own Prepare.
class PrepareViewTest : public ViewTest {
protected:
    // A pair's index is a position in the item array from Render_ViewItems, so this reads the item
    // behind a sorted pair. Every test calls it right after the Prepare that made the pair.
    const ViewItem& Item(const SortPair& p) { return Render_ViewItems(&app)[p.index]; }
    // Builds an entity with a cube mesh at (x, y, z) and the given material. The parent link is
    // made before the transform is added. The tests pass material 0 to get a mesh that sorts as
    // opaque.
    Entity AddMesh(float x, float y, float z, int32_t material, Entity parent = 0) {
        Entity e = Entity_Create(&app);
        if (parent) Transform_SetParent(&app, e, parent);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        static_cast<MeshFilter*>(Component_Add(&app, e, KST_TYPE_MESH_FILTER))->mesh = MESH_CUBE;
        static_cast<MeshRenderer*>(Component_Add(&app, e, KST_TYPE_MESH_RENDERER))->material = material;
        return e;
    }
    // Builds a transform at (x, y) with a SortingGroup at the given order. A nonzero at_root makes
    // the group sort as top-level despite its parent: the nested test reads its group row's parent
    // as 0.
    Entity AddGroup(float x, float y, int32_t order, Entity parent = 0, int at_root = 0) {
        Entity e = Entity_Create(&app);
        if (parent) Transform_SetParent(&app, e, parent);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        SortingGroup* g = static_cast<SortingGroup*>(Component_Add(&app, e, KST_TYPE_SORTING_GROUP));
        g->order_in_layer = order;
        g->sort_at_root = uint8_t(at_root);
        return e;
    }
    // Drops the keys and keeps only item indices, so a test can compare order without spelling out
    // key bits.
    std::vector<uint32_t> Indices(const std::vector<SortPair>& pairs) {
        std::vector<uint32_t> out;
        for (const SortPair& p : pairs) out.push_back(p.index);
        return out;
    }
};

// The counters start at -1 so the test proves PrepareView writes zeros, not just leaves them
// alone, when there is nothing to draw.
TEST_F(PrepareViewTest, AnEmptyViewDrawsNothing) {
    RenderView view = OrthoView();
    int32_t count = -1, culled = -1;
    EXPECT_EQ(PrepareView(&app, &view, &count, &culled), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(culled, 0);
}

// Of three sprites, one is on an excluded layer and one is outside the frustum. Only the frustum
// reject counts as culled, so culled is 1 and not 2.
TEST_F(PrepareViewTest, ExcludedLayersAreNotCountedAndTheFrustumCulls) {
    uint32_t sprite = MakeSprite(texture_a);
    Entity seen = AddSprite(sprite, 0, 0);
    Entity hidden = AddSprite(sprite, 5, 0);
    Entity_SetLayer(&app, hidden, 3);
    AddSprite(sprite, 500, 0);  // outside
    RenderView view = OrthoView();
    // Layer 3 is excluded by bit 3 of the mask, 1u << 3 = 8.
    view.excluded_layers = 1u << 3;
    int32_t culled = 0;
    std::vector<SortPair> pairs = Prepare(view, &culled);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(culled, 1);
    EXPECT_EQ(Item(pairs[0]).source, RendererOf(seen));
    EXPECT_EQ(Item(pairs[0]).instance_source, INSTANCE_SPRITE_SIMPLE);
}

// Four frame-list entries go in: a world sprite, a screen-only sprite, a quad bound to camera 7
// and a far sprite. A view of camera 3 keeps only the first; the far one is the single cull.
TEST_F(PrepareViewTest, FrameListEntriesNeedAWorldViewAndTheirCamera) {
    uint32_t sprite = MakeSprite(texture_a);
    SpriteDrawParams p{};
    p.sprite = sprite;
    Identity(p.world);
    Render_DrawSprite(&app, &p);                       // world entry
    Render_DrawSpriteScreen(&app, sprite, 10, 10, 1, 1, p.color, 0, 0);  // overlay only
    UIQuad q{};
    q.f[UIQUAD_EDGE_A] = q.f[UIQUAD_EDGE_B + 1] = 1.0f;
    UIQuadOptions bound{};
    bound.camera = Entity_Make(7, 1);
    RenderList_AddUIQuadsEx(&app, Render_FrameList(&app), 0, &q, 1, &bound);  // another camera
    // The matrix's element 12 is its x translation (the 5, 7 in the other tests' matrices sit
    // there too), so this copy lands at x 1000.
    p.world[12] = 1000.0f;
    Render_DrawSprite(&app, &p);  // outside: culled

    RenderView view = OrthoView();
    view.camera_entity = Entity_Make(3, 1);
    int32_t culled = 0;
    std::vector<SortPair> pairs = Prepare(view, &culled);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(culled, 1);
    EXPECT_EQ(Item(pairs[0]).kind, DRAW_ENTRY_SPRITES);

    // With world_view cleared the frame list is ignored entirely. Passing the same list as an
    // extra list brings its one visible entry back.
    view.world_view = 0;
    EXPECT_TRUE(Prepare(view).empty());
    // An extra list is drawn by any view.
    RenderList* extra = Render_FrameList(&app);
    view.extra_lists = &extra;
    view.extra_list_count = 1;
    EXPECT_EQ(Prepare(view).size(), 1u);
}

// Opaque meshes come first, nearest first: z 20, then z 40. The transparent band follows, ordered
// by layer, then order, then farthest first. On Default at order 0 that is low_far (z 50), glass
// (z 30), low_near. Then comes the order-5 sprite, and last the sprite on Front.
TEST_F(PrepareViewTest, OpaqueMeshesFirstThenTransparentItemsByLayerOrderAndDistance) {
    // A new layer is appended after Default, so Front sorts after every Default item.
    uint32_t front = SortingLayer_Add(&app, "Front");
    MaterialInfo info;
    Material_DefaultInfo(&info);
    info.mode = MATERIAL_TRANSPARENT;
    int32_t transparent = Material_Create(&app, &info);
    ASSERT_NE(transparent, 0);
    uint32_t sprite = MakeSprite(texture_a);
    Entity top = AddSprite(sprite, 0, 0, front, 0);
    Entity low_far = AddSprite(sprite, 1, 0, 0, 0);
    RendererOf(low_far)->sort_point = 1;
    Transform* t = static_cast<Transform*>(Component_Get(&app, low_far, KST_TYPE_TRANSFORM));
    t->position[2] = 50.0f;
    Entity low_near = AddSprite(sprite, 2, 0, 0, 0);
    Entity ordered = AddSprite(sprite, 3, 0, 0, 5);
    Entity opaque_far = AddMesh(0, 0, 40, 0);
    Entity opaque_near = AddMesh(0, 0, 20, 0);
    Entity glass = AddMesh(0, 0, 30, transparent);
    std::vector<SortPair> pairs = Prepare(OrthoView());
    ASSERT_EQ(pairs.size(), 7u);
    EXPECT_EQ(Item(pairs[0]).type, DRAW_TYPE_MESH_OPAQUE);
    EXPECT_EQ(Item(pairs[0]).world, Transform_WorldOf(&app, Entity_SlotOf(opaque_near)));
    EXPECT_EQ(Item(pairs[1]).world, Transform_WorldOf(&app, Entity_SlotOf(opaque_far)));
    // Default layer at order 0: the glass mesh (z 30) and sprites by distance, farthest first.
    EXPECT_EQ(Item(pairs[2]).source, RendererOf(low_far));
    EXPECT_EQ(Item(pairs[3]).world, Transform_WorldOf(&app, Entity_SlotOf(glass)));
    EXPECT_EQ(Item(pairs[3]).type, DRAW_TYPE_MESH_TRANSPARENT);
    EXPECT_EQ(Item(pairs[4]).source, RendererOf(low_near));
    EXPECT_EQ(Item(pairs[5]).source, RendererOf(ordered));
    EXPECT_EQ(Item(pairs[6]).source, RendererOf(top));
}

// Tree: A (order 1) holds B (order -5) and a sort_at_root group. The opaque mesh sits in B but
// still goes first. The rooted group ties outside_low at order 0 and precedes it. A then sorts as
// one block at 1: B's members by their own orders (-100, 100), then A's member at 10, all before
// outside_mid at 2.
TEST_F(PrepareViewTest, NestedGroupsStayTogetherInsideTheirParents) {
    uint32_t sprite = MakeSprite(texture_a);
    Entity a = AddGroup(0, 0, 1);
    Entity b = AddGroup(0, 0, -5, a);
    Entity root_group = AddGroup(0, 0, 0, a, 1);  // sort_at_root
    Entity a_member = AddSprite(sprite, 0, 0, 0, 10, a);
    Entity b_member1 = AddSprite(sprite, 0, 0, 0, 100, b);
    Entity b_member2 = AddSprite(sprite, 0, 0, 0, -100, b);
    Entity rooted = AddSprite(sprite, 0, 0, 0, 0, root_group);
    Entity outside_low = AddSprite(sprite, 0, 0, 0, 0);
    Entity outside_mid = AddSprite(sprite, 0, 0, 0, 2);
    Entity opaque = AddMesh(0, 0, 0, 0, b);
    std::vector<SortPair> pairs = Prepare(OrthoView());
    std::vector<const void*> order;
    // Meshes have no renderer source, so they are identified by their world matrix pointer
    // instead.
    for (const SortPair& p : pairs) order.push_back(Item(p).source ? Item(p).source : Item(p).world);
    const std::vector<const void*> expected = {
        Transform_WorldOf(&app, Entity_SlotOf(opaque)),  // opaque meshes ignore groups
        RendererOf(rooted),                              // the sort_at_root group (order 0, tie 0)
        RendererOf(outside_low),
        // group A at order 1: B (-5) first with its members, then A's own member
        RendererOf(b_member2), RendererOf(b_member1), RendererOf(a_member),
        RendererOf(outside_mid)};
    EXPECT_EQ(order, expected);
    // Group rows are read from index 1 up to the count, and a parent of 0 marks a top-level group.
    // Row 2 (B) names row 1 (A) as parent. Row 3, the sort_at_root group, names 0 even though its
    // entity is A's child.
    int32_t groups = 0;
    const SortGroup* rows = Render_ViewGroups(&app, &groups);
    ASSERT_EQ(groups, 3);
    EXPECT_EQ(rows[1].parent, 0);
    EXPECT_EQ(rows[2].parent, 1);  // B inside A
    EXPECT_EQ(rows[3].parent, 0);  // sort_at_root
}

// A mask without a custom range writes once at the very start, with key 0x4000000000000000 below
// the sprite's. A custom range whose back order is not below the front order adds nothing, so only
// 2 pairs appear.
TEST_F(PrepareViewTest, MasksWriteAtTheStartOrInTheirRange) {
    uint32_t back_layer = SortingLayer_Add(&app, "Back");
    (void)back_layer;
    uint32_t sprite = MakeSprite(texture_a);
    AddSprite(sprite, 0, 0);
    Entity plain = Entity_Create(&app);
    Component_Add(&app, plain, KST_TYPE_TRANSFORM);
    SpriteMask* everything = static_cast<SpriteMask*>(Component_Add(&app, plain, KST_TYPE_SPRITE_MASK));
    EXPECT_EQ(everything->sprite, Sprite_Square(&app));
    EXPECT_FLOAT_EQ(everything->alpha_cutoff, 0.2f);
    Entity ranged = Entity_Create(&app);
    Component_Add(&app, ranged, KST_TYPE_TRANSFORM);
    SpriteMask* range = static_cast<SpriteMask*>(Component_Add(&app, ranged, KST_TYPE_SPRITE_MASK));
    range->is_custom_range = 1;
    range->back_sorting_order = 3;
    range->front_sorting_order = 3;  // back not before front: no effect
    std::vector<SortPair> pairs = Prepare(OrthoView());
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].key, 0x4000000000000000ull);
    EXPECT_EQ(Item(pairs[0]).type, DRAW_TYPE_MASK_WRITE);
    EXPECT_EQ(Item(pairs[1]).type, DRAW_TYPE_SPRITE);

    // Back 3 and front 4 now form a range, adding a write and a clear after the sprite: 4 pairs.
    range->front_sorting_order = 4;
    pairs = Prepare(OrthoView());
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(Item(pairs[2]).type, DRAW_TYPE_MASK_WRITE);
    EXPECT_EQ(Item(pairs[3]).type, DRAW_TYPE_MASK_CLEAR);
    // The order field is bits 38 to 53, read the same way later on. It holds back_sorting_order
    // plus 32768: 3 + 32768 = 32771.
    EXPECT_EQ(pairs[2].key, (uint64_t(3 + 32768) << 38) | 0x4000003FFFFFFFFFull);
}

class Determinism : public PrepareViewTest {};

// Sprites accumulate across counts 2047, 2048, 8192 and 10000, since total is never reset. Each
// count is prepared with 0, 1 and 3 workers. The first run is the reference: its keys are checked
// to be nondecreasing, and later runs must match it key for key and index for index.
TEST_F(Determinism, PairsAreTheSameForEveryWorkerCount) {
    uint32_t layers[3] = {0, SortingLayer_Add(&app, "Middle"), SortingLayer_Add(&app, "Top")};
    uint32_t sprites[2] = {MakeSprite(texture_a), MakeSprite(texture_b)};
    int32_t total = 0;
    for (int32_t n : {2047, 2048, 8192, 10000}) {
        // Worked example for total 13: x = 13 - 50 = -37, y = 0 - 50 = -50, layer row 1, order (91
        // % 11) - 5 = -2. Orders stay in -5..5 and positions in -50..49.
        for (; total < n; total++)
            AddSprite(sprites[total % 2], float(total % 100) - 50.0f, float(total / 100 % 100) - 50.0f,
                      layers[total % 3], (total * 7) % 11 - 5);
        std::vector<SortPair> reference;
        for (int workers : {0, 1, 3}) {
            StartWorkers(workers);
            std::vector<SortPair> pairs = Prepare(OrthoView());
            ASSERT_EQ(int32_t(pairs.size()), n);
            // Only the first worker count of each batch, 0 workers, fills the reference.
            if (reference.empty()) {
                reference = pairs;
                for (size_t i = 1; i < pairs.size(); i++) ASSERT_LE(pairs[i - 1].key, pairs[i].key);
                // Sorting layers in table order.
                EXPECT_EQ(Item(pairs.front()).key >> 54 & 0xFF, 0u);
                EXPECT_EQ(Item(pairs.back()).key >> 54 & 0xFF, 2u);
                continue;
            }
            for (size_t i = 0; i < pairs.size(); i++) {
                ASSERT_EQ(pairs[i].key, reference[i].key) << n << " sprites, " << workers << " workers, " << i;
                ASSERT_EQ(pairs[i].index, reference[i].index) << n << " sprites, " << workers << " workers";
            }
        }
        // Workers go back to zero before the next batch of sprites is added.
        StartWorkers(0);
    }
}

// The sized sprite with NaN width, the unknown sprite id and the mesh renderer without a mesh
// filter are dropped. The NaN-scaled, the out-of-range and the huge tiled sprites remain, so there
// are 3 pairs.
TEST_F(PrepareViewTest, BadSpritesAndStaleEntriesAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t sprite = MakeSprite(texture_a, 10.0f);
    Entity sized = AddSprite(sprite, 0, 0);
    RendererOf(sized)->draw_mode = 1;
    RendererOf(sized)->size[0] = nan;
    Entity missing = AddSprite(777777, 0, 0);
    (void)missing;
    // Layer 12345 is not in the table and falls back to row 0. Order 1 << 30 is far past the
    // 16-bit field.
    Entity ordered = AddSprite(sprite, 0, 0, 12345, 1 << 30);  // unknown layer, order far out of range
    Entity broken = AddSprite(sprite, 0, 0);
    static_cast<Transform*>(Component_Get(&app, broken, KST_TYPE_TRANSFORM))->scale[0] = nan;
    Entity tiled = AddSprite(sprite, 0, 0);
    RendererOf(tiled)->draw_mode = 2;
    RendererOf(tiled)->size[0] = RendererOf(tiled)->size[1] = 1e30f;
    Entity nomesh = Entity_Create(&app);
    Component_Add(&app, nomesh, KST_TYPE_TRANSFORM);
    static_cast<MeshRenderer*>(Component_Add(&app, nomesh, KST_TYPE_MESH_RENDERER))->material = 0;
    std::vector<SortPair> pairs = Prepare(OrthoView());
    // The NaN matrix passes the sphere test (no plane rejects NaN) and draws
    // nothing later; the others are skipped.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(Item(pairs.back()).source, RendererOf(ordered));
    // 2^30 + 32768 does not fit 16 bits, so the order is held at 65535. That puts this sprite
    // last.
    EXPECT_EQ(pairs.back().key >> 38 & 0xFFFF, 65535u);
    EXPECT_EQ(pairs.back().key >> 54 & 0xFF, 0u);
    int tiled_found = 0;
    for (const SortPair& p : pairs)
        if (Item(p).source == RendererOf(tiled)) {
            tiled_found = 1;
            // A tiled size of 1e30 gives a tile count held at INT32_MAX rather than wrapping.
            EXPECT_EQ(Item(p).count, INT32_MAX);
        }
    EXPECT_EQ(tiled_found, 1);
}

}  // namespace

namespace {

// Builds shader text for a Mesh shader with the given Blend line and a fragment that returns the
// vertex colour.
std::string MeshShader(const char* blend) {
    return std::string("Shader \"M\"\nType Mesh\nBlend ") + blend +
           "\nHLSL\nfloat4 Fragment(FragmentInput i) { return i.color; }\nHLSL_END\n";
}

// Without a custom shader the material mode decides opaque or transparent. A mesh shader's Blend
// line overrides the mode both ways: Alpha makes an opaque material transparent, and Opaque does
// the reverse.
TEST_F(PrepareViewTest, MeshShadersDecideOpacityBeforeTheMaterialMode) {
    struct Case {
        const char* blend;  // null: no custom shader
        int32_t mode;
        uint8_t type;
    };
    const Case cases[] = {{nullptr, MATERIAL_TRANSPARENT, DRAW_TYPE_MESH_TRANSPARENT},
                          {nullptr, MATERIAL_OPAQUE, DRAW_TYPE_MESH_OPAQUE},
                          {"Alpha", MATERIAL_OPAQUE, DRAW_TYPE_MESH_TRANSPARENT},
                          {"Opaque", MATERIAL_TRANSPARENT, DRAW_TYPE_MESH_OPAQUE}};
    // One mesh is reused, and each case swaps in a fresh material, so every Prepare yields exactly
    // one pair.
    Entity mesh = AddMesh(0, 0, 0, 0);
    for (const Case& c : cases) {
        MaterialInfo info;
        Material_DefaultInfo(&info);
        info.mode = c.mode;
        int32_t material = Material_Create(&app, &info);
        if (c.blend) {
            int32_t shader = Shader_CreateFromText(&app, MeshShader(c.blend).c_str());
            // A parse failure prints the shader's error text with the assertion.
            ASSERT_TRUE(Shader_IsValid(&app, shader)) << Shader_Error(&app, shader);
            Material_SetShader(&app, material, shader);
        }
        static_cast<MeshRenderer*>(Component_Get(&app, mesh, KST_TYPE_MESH_RENDERER))->material = material;
        std::vector<SortPair> pairs = Prepare(OrthoView());
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(Item(pairs[0]).type, c.type) << (c.blend ? c.blend : "no shader") << " mode " << c.mode;
    }
}

}  // namespace

namespace {

// Groups, entity bindings and loose entries share one order. The outer group lands at 5, between
// the loose entries at 3 and 6. Inside it, the inner group at -1 and its member come first, then
// the outer member at 0, then the bound frame entry at 1.
TEST_F(PrepareViewTest, ListGroupsAndEntityBindingsSortLikeWorldGroups) {
    RenderList* extra = RenderList_Create();
    ASSERT_NE(extra, nullptr);
    SortingGroup outer{0, 5, 0}, inner{0, -1, 0};
    // The last argument is the parent group: -1 for none, 0 nests the inner group in the outer
    // one. The returned values are the new groups' indices.
    ASSERT_EQ(RenderList_AddSortingGroup(extra, &outer, nullptr, -1), 0);
    ASSERT_EQ(RenderList_AddSortingGroup(extra, &inner, nullptr, 0), 1);
    SpriteInstance rows[1] = {};
    const float center[3] = {0, 0, 0};
    // Marks the list, adds one sprite entry, then tags every entry since the mark with the group
    // and/or owner. It returns the new entry's index.
    auto add = [&](RenderList* list, int32_t order, int32_t group, Entity owner) {
        RenderListMark mark = RenderList_Mark(list);
        RenderList_AddSpriteQuadsRef(list, 1, rows, 1, center, 1.0f, 0, order, nullptr, -1);
        if (group >= 0) RenderList_SetSortingGroupSince(list, mark, group);
        if (owner) RenderList_SetOwnerSince(list, mark, owner);
        return RenderList_EntryCount(list) - 1;
    };
    int32_t in_inner = add(extra, 100, 1, 0);
    int32_t in_outer = add(extra, 0, 0, 0);
    int32_t low = add(extra, 3, -1, 0);
    int32_t high = add(extra, 6, -1, 0);
    // A frame-list entry whose owner is bound to the outer group.
    Entity owner = Entity_Create(&app);
    // Binding the entity to group 0 pulls a frame-list entry it owns into the extra list's outer
    // group.
    RenderList_SetEntityGroup(extra, owner, 0);
    add(Render_FrameList(&app), 1, -1, owner);

    RenderView view = OrthoView();
    view.extra_lists = &extra;
    view.extra_list_count = 1;
    std::vector<SortPair> pairs = Prepare(view);
    ASSERT_EQ(pairs.size(), 5u);
    // Items: tilemap and particle lists are empty, then the frame list's one
    // entry (item 0), then the extra list's entries (items 1-4).
    std::vector<uint32_t> expected = {uint32_t(1 + low), uint32_t(1 + in_inner), uint32_t(1 + in_outer), 0u,
                                      uint32_t(1 + high)};
    EXPECT_EQ(Indices(pairs), expected);
    RenderList_Destroy(extra);
}

}  // namespace

namespace {

TEST_F(PrepareViewTest, ViewInfoKeepsDegeneratePlanesAndAxes) {
    uint32_t back = SortingLayer_Add(&app, "Back");
    // Moving Back to row 0 pushes Default to row 1. Layer id 0 and any unknown id both map to
    // Default's row.
    ASSERT_EQ(SortingLayer_Move(&app, back, 0), 1);  // "Default" is now row 1
    RenderView view = OrthoView();
    ViewInfo info;
    PrepareViewInfo(app.renderer, &view, &info);
    EXPECT_EQ(info.sort_kind, VIEW_SORT_DEPTH);
    EXPECT_EQ(LayerIndex(&info, 0), 1);
    EXPECT_EQ(LayerIndex(&info, 0xABCDEFu), 1);  // unknown ids sort as "Default"
    EXPECT_EQ(LayerIndex(&info, back), 0);
    // In this ortho view x 50 is inside and x 150 is not; a radius of 60 reaches back in. A null
    // app reports not visible.
    const float inside[3] = {50, 0, 0}, outside[3] = {150, 0, 0};
    EXPECT_EQ(Render_ViewSphereVisible(&app, &view, inside, 1.0f), 1);
    EXPECT_EQ(Render_ViewSphereVisible(&app, &view, outside, 1.0f), 0);
    EXPECT_EQ(Render_ViewSphereVisible(&app, &view, outside, 60.0f), 1);
    EXPECT_EQ(Render_ViewSphereVisible(nullptr, &view, inside, 1.0f), 0);

    // A zero projection leaves every plane unnormalised at zero (all visible)
    // and a zero forward gives zero depths.
    memset(view.projection, 0, sizeof view.projection);
    memset(view.camera_forward, 0, sizeof view.camera_forward);
    PrepareViewInfo(app.renderer, &view, &info);
    EXPECT_EQ(SphereVisible(&info, outside, 0.0f), 1);
    EXPECT_EQ(info.planes[0][0], 0.0f);
    EXPECT_EQ(Distance(&info, outside), 0.0f);
    // Mode 3 with axis (1, 0, 0) switches to axis sorting, so the point at x 150 sorts at distance
    // 150.
    Render_SetSortMode(&app, 3, 1.0f, 0.0f, 0.0f);
    PrepareViewInfo(app.renderer, &view, &info);
    EXPECT_EQ(info.sort_kind, VIEW_SORT_AXIS);
    EXPECT_EQ(Distance(&info, outside), 150.0f);
}

}  // namespace
