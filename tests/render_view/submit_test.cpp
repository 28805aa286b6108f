// Sprite, UI-quad and mesh adders of render lists.
#include <cmath>
#include <cstring>

#include "render/sprites/sprite_submit.h"
#include "render/submit/mesh_submit.h"
#include "render/submit/ui_quads.h"
#include "tests/render_view/view_fixture.h"

namespace {

// Each test gets a fresh render list, which TearDown destroys before the base fixture.
class Submit : public ViewTest {
protected:
    RenderList* list = nullptr;
    void SetUp() override {
        ViewTest::SetUp();
        list = RenderList_Create();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        RenderList_Destroy(list);
        ViewTest::TearDown();
    }
    const DrawEntry& Entry(int i) { return RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES)[i]; }
    int32_t Count(int array) { return list->arrays[array].count; }
};

// Sprites a, a, b form two runs. Both entries share the mean sort point ((0+3+6)/3, (0+0+3)/3) =
// (3, 1) and take orders 0 and 1 within the batch.
TEST_F(Submit, BatchRunsShareEntriesAndTheMeanSortPoint) {
    uint32_t a = MakeSprite(texture_a), b = MakeSprite(texture_b);
    float matrices[3][16];
    Translation(matrices[0], 0, 0);
    Translation(matrices[1], 3, 0);
    Translation(matrices[2], 6, 3);
    const uint32_t sprites[3] = {a, a, b};
    SpriteBatchParams batch{};
    batch.base.sprite = a;
    batch.base.color[3] = 1.0f;
    batch.base.sort_point = 1;
    batch.matrices = &matrices[0][0];
    batch.sprites = sprites;
    batch.count = 3;
    RenderList_AddSpriteBatch(&app, list, &batch);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 2);
    EXPECT_EQ(Count(RENDER_LIST_SPRITE_INSTANCES), 3);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Entry(i).order, i);
        EXPECT_EQ(Entry(i).has_order, 1);
        EXPECT_EQ(Entry(i).has_sort_point, 1);
        EXPECT_FLOAT_EQ(Entry(i).sort_point[0], 3.0f);
        EXPECT_FLOAT_EQ(Entry(i).sort_point[1], 1.0f);
    }
    EXPECT_EQ(Entry(0).count, 2);
    EXPECT_EQ(Entry(0).texture, int32_t(texture_a));
    EXPECT_EQ(Entry(1).texture, int32_t(texture_b));
    // The run's sphere holds both of its sprites.
    EXPECT_FLOAT_EQ(Entry(0).sphere_center[0], 1.5f);
    // The run's sprites sit at x = 0 and x = 3, so the centre is 1.5. The radius must reach past
    // either centre by a unit quad's half diagonal, sqrt(0.5).
    EXPECT_GE(Entry(0).sphere_radius, 1.5f + std::sqrt(0.5f) - 1e-5f);

    RenderList_Clear(list);
    // Without a sort point, three sprites of one sprite id make a single unordered entry of 3.
    RenderList_AddSprites(&app, list, a, &matrices[0][0], nullptr, 3, 0, 0);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 1);
    EXPECT_EQ(Entry(0).has_order, 0);
    EXPECT_EQ(Entry(0).count, 3);

    RenderList_Clear(list);
    // With separate entries each sprite gets its own entry, and the third keeps its own x of 6
    // instead of the mean.
    batch.separate_entries = 1;
    RenderList_AddSpriteBatch(&app, list, &batch);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 3);
    EXPECT_FLOAT_EQ(Entry(2).sort_point[0], 6.0f);
}

TEST_F(Submit, SilhouetteRowsOnlyWhenTheyDifferFromTheDefault) {
    uint32_t sprite = MakeSprite(texture_a);
    struct Case {
        float color[4];
        int32_t material;
        int rows;
    };
    // Clear black and white at half alpha, with material 0, add no silhouette row. Red, or
    // material 7, add one, and the entry's flag matches the row count.
    const Case cases[] = {{{0, 0, 0, 0}, 0, 0}, {{1, 1, 1, 0.5f}, 0, 0}, {{1, 0, 0, 1}, 0, 1}, {{0, 0, 0, 0}, 7, 1}};
    for (const Case& c : cases) {
        RenderList_Clear(list);
        SpriteDrawParams p{};
        p.sprite = sprite;
        Identity(p.world);
        memcpy(p.silhouette_color, c.color, sizeof c.color);
        p.silhouette_material = c.material;
        RenderList_AddSprite(&app, list, &p);
        ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 1);
        EXPECT_EQ(Count(RENDER_LIST_SILHOUETTES), c.rows);
        EXPECT_EQ(Entry(0).silhouette, c.rows);
    }
}

// The sliced sprite needs 9 quads once both sizes are nonzero. Layer 40 and mask interaction 5 are
// stored as 0, while occlusion 2 is kept.
TEST_F(Submit, SpritesRecordTheirSettingsAndSkipWhatDrawsNothing) {
    SpriteDrawParams p{};
    p.sprite = MakeSprite(texture_a, 10.0f);
    Identity(p.world);
    p.layer = 40;
    p.mask_interaction = 5;
    p.occlusion = 2;
    p.draw_mode = 1;
    p.size[0] = 2.0f;  // one component 0: an empty sprite
    RenderList_AddSprite(&app, list, &p);
    EXPECT_EQ(Count(RENDER_LIST_ENTRIES), 0);
    p.size[1] = 1.0f;
    RenderList_AddSprite(&app, list, &p);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 1);
    EXPECT_EQ(Entry(0).count, 9);
    EXPECT_EQ(Entry(0).layer, 0);
    EXPECT_EQ(Entry(0).mask_interaction, 0);
    EXPECT_EQ(Entry(0).occlusion, 2);
    p.sprite = 12345;  // no draw record
    RenderList_AddSprite(&app, list, &p);
    EXPECT_EQ(Count(RENDER_LIST_ENTRIES), 1);
}

// At a scale of 1 the quad spans the pixel size: 64 wide and -32 high, since y points down. The
// pivot at the centre puts the corner at (100 - 32, 50 + 16) = (68, 66).
TEST_F(Submit, ScreenSpritesCoverTheirPixelSize) {
    Sprite s{};
    s.texture = texture_a;
    s.width = 64.0f;
    s.height = 32.0f;
    s.pivot_x = s.pivot_y = 0.5f;
    s.pixels_per_unit = 16.0f;
    uint32_t sprite = Sprite_Create(&app, &s);
    const float position[2] = {100, 50}, scale[2] = {1, 1}, white[4] = {1, 1, 1, 1};
    RenderList_AddSpriteScreen(&app, list, sprite, position, scale, white, 0, 3);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 1);
    EXPECT_EQ(Entry(0).screen, 1);
    const SpriteInstance& q = RenderList_Rows<SpriteInstance>(list, RENDER_LIST_SPRITE_INSTANCES)[0];
    EXPECT_FLOAT_EQ(q.c0[0], 64.0f);
    EXPECT_FLOAT_EQ(q.c1[1], -32.0f);  // y down
    EXPECT_FLOAT_EQ(q.c0[3], 68.0f);
    EXPECT_FLOAT_EQ(q.c1[3], 66.0f);
}

// Order -1 means no order, and 20000 clamps to 16383. Flags 3 set both unlit and the corners form.
// Null rows or a zero count add nothing. The entries point at the caller's rows, and nothing goes
// into the list's instance array.
TEST_F(Submit, ByReferenceEntriesClampTheirOrder) {
    SpriteInstance rows[2] = {};
    const float center[3] = {1, 2, 3};
    RenderList_AddSpriteQuadsRef(list, 5, rows, 2, center, 4.0f, 0, 0, nullptr, -1);
    RenderList_AddSpriteQuadsRef(list, 5, rows, 2, center, 4.0f, 0, 0, center, 20000);
    RenderList_AddSpriteQuadsRefFlags(list, 5, rows, 2, center, 4.0f, 0, 0, nullptr, 3, 3u);
    RenderList_AddSpriteQuadsRef(list, 5, nullptr, 2, center, 4.0f, 0, 0, nullptr, 0);
    RenderList_AddSpriteQuadsRef(list, 5, rows, 0, center, 4.0f, 0, 0, nullptr, 0);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 3);
    EXPECT_EQ(Entry(0).has_order, 0);
    EXPECT_EQ(Entry(0).order, 0);
    EXPECT_EQ(Entry(1).has_order, 1);
    EXPECT_EQ(Entry(1).order, 16383);
    EXPECT_EQ(Entry(1).has_sort_point, 1);
    EXPECT_EQ(Entry(2).unlit, 1);
    EXPECT_EQ(Entry(2).corners_form, 1);
    EXPECT_EQ(Entry(0).instances, rows);
    EXPECT_EQ(Count(RENDER_LIST_SPRITE_INSTANCES), 0);

    // An empty set gives a zero sphere, and a single sphere comes back unchanged.
    float c[3] = {9, 9, 9}, r = 9;
    Render_SphereOf(nullptr, nullptr, 0, c, &r);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(r, 0.0f);
    const float one[3] = {1, 2, 3}, radius = 4;
    Render_SphereOf(one, &radius, 1, c, &r);
    EXPECT_EQ(c[2], 3.0f);
    EXPECT_EQ(r, 4.0f);
}

// A quad with its origin at (x, y), edge A along x with length ax, edge B along y with length by,
// and opaque colour.
UIQuad Quad(float x, float y, float ax, float by) {
    UIQuad q{};
    q.f[UIQUAD_ORIGIN] = x;
    q.f[UIQUAD_ORIGIN + 1] = y;
    q.f[UIQUAD_EDGE_A] = ax;
    q.f[UIQUAD_EDGE_B + 1] = by;
    q.f[UIQUAD_COLOR + 3] = 1.0f;
    q.f[UIQUAD_PARAMS + 3] = 1.0f;  // clockwise fill flag, passed through
    return q;
}

// A count of 0 adds no entry. The quad's box runs 10..40 by 20..60, giving centre (25, 40) and
// radius sqrt(15² + 20²) = 25.
TEST_F(Submit, UIQuadsMakeOneEntryWithTheirBoxSphere) {
    UIQuad q = Quad(10, 20, 30, 40);
    Render_DrawUIQuads(&app, 7, &q, 0, 2);
    RenderList* frame = Render_FrameList(&app);
    EXPECT_EQ(RenderList_EntryCount(frame), 0);
    Render_DrawUIQuads(&app, 7, &q, 1, 2);
    ASSERT_EQ(RenderList_EntryCount(frame), 1);
    const DrawEntry& e = RenderList_Rows<DrawEntry>(frame, RENDER_LIST_ENTRIES)[0];
    EXPECT_EQ(e.kind, DRAW_ENTRY_UI_QUADS);
    EXPECT_EQ(e.screen, 1);
    EXPECT_EQ(e.order_in_layer, 2);
    EXPECT_FLOAT_EQ(e.sphere_center[0], 25.0f);
    EXPECT_FLOAT_EQ(e.sphere_center[1], 40.0f);
    EXPECT_FLOAT_EQ(e.sphere_center[2], 0.0f);
    EXPECT_FLOAT_EQ(e.sphere_radius, 25.0f);
    const UIInstance& row = RenderList_Rows<UIInstance>(frame, RENDER_LIST_UI_INSTANCES)[0];
    EXPECT_EQ(row.params[3], 1.0f);
    EXPECT_EQ(row.c0[3], 10.0f);
    EXPECT_EQ(row.c1[1], 40.0f);
}

// Several quads in one call: each row's corner rows hold one axis (edge A,
// edge B, 0, origin), z included; the entry's sphere bounds every corner of
// every quad on all three axes, edges pointing backwards too, and a quad
// whose x is NaN leaves the x bounds to the others.
TEST_F(Submit, UIQuadRowsAndBoundsTakeEveryAxisAndSkipNaN) {
    UIQuad q[3] = {Quad(1, 2, 4, 5), Quad(-2, 8, -1, -1), Quad(NAN, 0, 1, 1)};
    q[0].f[UIQUAD_Z] = 3;      // origin z
    q[0].f[UIQUAD_Z + 1] = 1;  // edge A's z
    q[0].f[UIQUAD_EDGE_A + 1] = 0.5f;
    q[0].f[UIQUAD_EDGE_B] = -0.25f;
    UIQuadOptions o{};
    RenderList_AddUIQuadsEx(&app, list, 1, q, 3, &o);
    ASSERT_EQ(Count(RENDER_LIST_UI_INSTANCES), 3);
    const UIInstance& row = RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES)[0];
    // The rows read edge A's x, edge B's x, 0 and the origin's x, giving (4, -0.25, 0, 1), and
    // likewise for y and z.
    const float c0[4] = {4, -0.25f, 0, 1}, c1[4] = {0.5f, 5, 0, 2}, c2[4] = {1, 0, 0, 3};
    EXPECT_EQ(memcmp(row.c0, c0, sizeof c0), 0);
    EXPECT_EQ(memcmp(row.c1, c1, sizeof c1), 0);
    EXPECT_EQ(memcmp(row.c2, c2, sizeof c2), 0);
    // x from -3 to 5, y from 0 to 8, z from 0 to 4.
    EXPECT_EQ(Entry(0).sphere_center[0], 1.0f);
    EXPECT_EQ(Entry(0).sphere_center[1], 4.0f);
    EXPECT_EQ(Entry(0).sphere_center[2], 2.0f);
    // Half-extents (4, 4, 2) give a radius of sqrt(16 + 16 + 4) = 6.
    EXPECT_FLOAT_EQ(Entry(0).sphere_radius, 6.0f);
}

// Mask modes 1 to 3 map to stencil modes 2 to 4. Otherwise a nonzero reference gives 1, so mode 9
// with reference 5 acts like mode 0, and mode 0 with reference 0 gives 0.
TEST_F(Submit, UIOptionsGiveStencilModesAndAnchors) {
    struct Case {
        uint8_t mask_mode, ref, stencil_mode;
    };
    const Case cases[] = {{1, 0, 2}, {2, 1, 3}, {3, 0, 4}, {0, 5, 1}, {0, 0, 0}, {9, 5, 1}};
    UIQuad q = Quad(0, 0, 10, 10);
    for (const Case& c : cases) {
        UIQuadOptions o{};
        o.mask_mode = c.mask_mode;
        o.stencil_ref = c.ref;
        RenderList_AddUIQuadsEx(&app, list, 1, &q, 1, &o);
        EXPECT_EQ(Entry(Count(RENDER_LIST_ENTRIES) - 1).stencil_mode, c.stencil_mode) << int(c.mask_mode);
    }
    RenderList_Clear(list);
    for (int32_t order : {20000, -1, 12}) {
        UIQuadOptions o{};
        o.has_anchor = 1;
        o.anchor[0] = 5;
        o.anchor[1] = 15;
        o.anchor_order = order;
        RenderList_AddUIQuadsEx(&app, list, 1, &q, 1, &o);
    }
    // Both 20000 and -1 end up as 16383.
    EXPECT_EQ(Entry(0).order, 16383);
    EXPECT_EQ(Entry(1).order, 16383);
    EXPECT_EQ(Entry(2).order, 12);
    EXPECT_EQ(Entry(2).has_order, 1);
    EXPECT_FLOAT_EQ(Entry(2).sphere_center[1], 15.0f);
    // The sphere is centred on the anchor (5, 15). Its radius adds the distance of 10 to the box
    // centre (5, 5) to the box's own radius sqrt(50).
    EXPECT_NEAR(Entry(2).sphere_radius, std::sqrt(50.0f) + 10.0f, 1e-4f);
    UIQuadOptions screen{};
    screen.screen = 1;
    screen.has_anchor = 1;
    screen.anchor[0] = 99;
    RenderList_AddUIQuadsEx(&app, list, 1, &q, 1, &screen);
    EXPECT_EQ(Entry(3).has_order, 0);
    // On screen the anchor gives no order, and the sphere stays on the box centre.
    EXPECT_FLOAT_EQ(Entry(3).sphere_center[0], 5.0f);
}

// The second matrix has its x axis flipped. The two plain meshes share the first entry and the
// mirrored one starts at row 2.
TEST_F(Submit, MirroredAndPlainMeshesGoInTwoEntries) {
    float matrices[3][16];
    Translation(matrices[0], 0, 0);
    Translation(matrices[1], 1, 0);
    matrices[1][0] = -1.0f;  // mirrored
    Translation(matrices[2], 2, 0);
    RenderList_AddMeshes(&app, list, MESH_QUAD, 0, &matrices[0][0], nullptr, 3, 0, 0);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 2);
    EXPECT_EQ(Entry(0).mirrored, 0);
    EXPECT_EQ(Entry(0).count, 2);
    EXPECT_EQ(Entry(1).mirrored, 1);
    EXPECT_EQ(Entry(1).first, 2);
    const MeshInstance& third = RenderList_Rows<MeshInstance>(list, RENDER_LIST_MESH_INSTANCES)[1];
    // Row 1 holds the third matrix, translated by 2, because plain rows come before mirrored ones.
    // With no colours given, the colour is white.
    EXPECT_EQ(third.c0[3], 2.0f);
    EXPECT_EQ(third.color[0], 1.0f);
    RenderList_AddMeshes(&app, list, 9999, 0, &matrices[0][0], nullptr, 3, 0, 0);
    EXPECT_EQ(Count(RENDER_LIST_ENTRIES), 2);

    MeshDrawParams p{};
    p.mesh = MESH_CUBE;
    Translation(p.world, 4, 5, 6);
    p.layer = 33;
    RenderList_AddMesh(&app, list, &p);
    ASSERT_EQ(Count(RENDER_LIST_ENTRIES), 3);
    EXPECT_EQ(Entry(2).layer, 0);
    EXPECT_FLOAT_EQ(Entry(2).sphere_center[2], 6.0f);
    // Layer 33 is stored as 0. The sphere sits on the translation, with a radius of sqrt(0.75),
    // half a unit cube's diagonal.
    EXPECT_NEAR(Entry(2).sphere_radius, std::sqrt(0.75f), 1e-5f);
}

}  // namespace
