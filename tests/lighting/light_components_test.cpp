// Light2D and ShadowCaster2D records: defaults, target-layer lists, the
// render-list entries and the light render scale.
#include "tests/lighting/lighting_fixture.h"

#include <algorithm>

#include "render/graphics_settings.h"
#include "render/sprites/sprite_submit.h"
#include "physics2d/colliders/colliders.h"

namespace {

// Light2D_ClampCount bounds the count, so the hostile counts -5 and 1000 below read as 0 and 32
// and never run past the fixed array.
std::vector<uint32_t> Targets(const Light2D& l) {
    return std::vector<uint32_t>(l.target_layers, l.target_layers + Light2D_ClampCount(l.target_layer_count));
}

}  // namespace

TEST_F(LightingTest, NewLightIsAWhitePointLightTargetingEveryLayer) {
    // With the default layer 0 and "Front" both present, a new light's targets must list both, in
    // creation order.
    uint32_t extra = SortingLayer_Add(&app, "Front");
    const Light2D* l = AddLight(0, 0);
    EXPECT_EQ(l->light_type, LIGHT2D_POINT);
    for (int k = 0; k < 4; k++) EXPECT_EQ(l->color[k], 1.0f);
    EXPECT_EQ(l->intensity, 1.0f);
    EXPECT_EQ(l->falloff_intensity, 0.5f);
    EXPECT_EQ(l->outer_radius, 1.0f);
    EXPECT_EQ(l->inner_radius, 0.0f);
    EXPECT_EQ(l->inner_angle, 360.0f);
    EXPECT_EQ(l->outer_angle, 360.0f);
    EXPECT_EQ(l->point_count, 4);
    // The default shape is a square of half-size 0.5 around the origin.
    EXPECT_EQ(l->points[2][0], 0.5f);
    EXPECT_EQ(l->points[0][1], -0.5f);
    EXPECT_EQ(l->normal_map_quality, 0);
    EXPECT_EQ(l->shadows_enabled, 0);
    EXPECT_EQ(l->shadow_intensity, 0.75f);
    EXPECT_EQ(l->shadow_softness, 0.3f);
    EXPECT_EQ(l->gi_margin, 0.25f);
    EXPECT_EQ(Targets(*l), (std::vector<uint32_t>{0, extra}));
}

TEST_F(LightingTest, FortySortingLayersGiveTheFirstThirtyTwo) {
    std::vector<uint32_t> ids{0};
    for (int i = 1; i < 40; i++) {
        uint32_t id = SortingLayer_Add(&app, ("L" + std::to_string(i)).c_str());
        // Additions that return SORTING_LAYER_NONE are left out, so ids lists only layers that
        // really exist, starting with the default 0.
        if (id != SORTING_LAYER_NONE) ids.push_back(id);
    }
    ASSERT_GE(SortingLayer_Count(&app), 32);
    const Light2D* l = AddLight(0, 0);
    // The target list holds at most 32 layers. The first 32 ids are kept and the rest are dropped.
    ASSERT_EQ(l->target_layer_count, 32);
    EXPECT_EQ(Targets(*l), std::vector<uint32_t>(ids.begin(), ids.begin() + 32));
}

TEST(LightTargets, AddAndRemoveKeepTheListValid) {
    struct Case {
        std::vector<uint32_t> start;
        uint32_t layer;
        int on;
        std::vector<uint32_t> expected;
    };
    std::vector<uint32_t> full;
    for (uint32_t i = 0; i < 32; i++) full.push_back(100 + i);
    const Case cases[] = {
        {{3, 5, 8}, 5, 0, {3, 8}},
        {{3, 5, 8}, 3, 0, {8, 5}},
        {{3, 5, 8}, 8, 0, {3, 5}},
        {{3, 5, 8}, 9, 0, {3, 5, 8}},
        {{3, 5, 8}, 5, 1, {3, 5, 8}},   // already present
        {{3, 5, 8}, 7, 1, {3, 5, 8, 7}},
        {full, 7, 1, full},             // a 33rd layer
        {{}, 4, 1, {4}},
    };
    for (const Case& c : cases) {
        Light2D light{};
        ShadowCaster2D caster{};
        light.target_layer_count = caster.target_layer_count = int32_t(c.start.size());
        for (size_t i = 0; i < c.start.size(); i++) light.target_layers[i] = caster.target_layers[i] = c.start[i];
        // Light2D_SetTargetsLayer returns the light it was given, so calls can be chained. Casters
        // are held to the same list rules.
        EXPECT_EQ(Light2D_SetTargetsLayer(&light, c.layer, c.on), &light);
        ShadowCaster2D_SetTargetsLayer(&caster, c.layer, c.on);
        EXPECT_EQ(Targets(light), c.expected) << c.layer << " on " << c.on;
        EXPECT_EQ(std::vector<uint32_t>(caster.target_layers, caster.target_layers + caster.target_layer_count),
                  c.expected);
        bool listed = std::find(c.expected.begin(), c.expected.end(), c.layer) != c.expected.end();
        // The lookup must agree with the list after every change, whether the layer was added,
        // kept or removed.
        EXPECT_EQ(Light2D_TargetsLayer(&light, c.layer), listed ? 1 : 0);
    }
    // Hostile counts read as 0..32 and never past the list.
    Light2D light{};
    light.target_layers[0] = 9;
    light.target_layer_count = -5;
    EXPECT_EQ(Light2D_TargetsLayer(&light, 9), 0);
    // The count -5 reads as 0, so the layer goes into slot 0 and the count becomes 1.
    Light2D_SetTargetsLayer(&light, 9, 1);
    EXPECT_EQ(light.target_layer_count, 1);
    light.target_layer_count = 1000;
    // The count 1000 reads as 32, and layer 9 in slot 0 is found.
    EXPECT_EQ(Light2D_TargetsLayer(&light, 9), 1);
    Light2D_SetTargetsLayer(&light, 12345, 1);
    // The clamped count is already full, so the stored count is not rewritten.
    EXPECT_EQ(light.target_layer_count, 1000);  // full: nothing added
    EXPECT_EQ(Light2D_TargetsLayer(nullptr, 0), 0);
    EXPECT_EQ(Light2D_SetTargetsLayer(nullptr, 0, 1), nullptr);
}

TEST_F(LightingTest, LightRenderScaleIsClamped) {
    const float cases[][2] = {{0.01f, 0.05f}, {2.0f, 1.0f}, {0.3f, 0.3f}, {-1.0f, 0.05f}, {NAN, 0.05f}, {INFINITY, 1.0f}};
    // The scale starts at 0.5. Stored values are clamped to [0.05, 1], with NaN and negatives
    // going to 0.05 and infinity to 1.
    EXPECT_EQ(Render_GetLightRenderScale(&app), 0.5f);
    for (const auto& c : cases) {
        Render_SetLightRenderScale(&app, c[0]);
        EXPECT_EQ(Render_GetLightRenderScale(&app), c[1]) << c[0];
    }
    // A null app reads as the default 0.5.
    EXPECT_EQ(Render_GetLightRenderScale(nullptr), 0.5f);
    Render_SetLightRenderScale(nullptr, 0.2f);  // nothing to store it in
}

TEST_F(LightingTest, CasterDefaultsFollowTheEntity) {
    // A 100 x 50 rectangle at 50 per unit is 2 x 1 units. A pivot x of 0.25 of the width 2 shifts
    // the outline left by 0.5.
    Sprite rect{texture_a, 0, 0, 100, 50, 0.25f, 0.0f, 50.0f, {0, 0, 0, 0}};
    uint32_t sprite = Sprite_Create(&app, &rect);
    Entity with_sprite = AddSprite(sprite, 0, 0);
    const ShadowCaster2D* c = AddCaster(with_sprite);
    EXPECT_EQ(c->casting_source, CASTER_SOURCE_SPRITE_SHAPE);
    EXPECT_EQ(c->casting_option, CASTER_OTHERS);
    EXPECT_EQ(c->use_renderer_silhouette, 1);
    EXPECT_EQ(c->alpha_cutoff, 0.1f);
    EXPECT_EQ(c->projection, 0);
    EXPECT_EQ(c->height, 1.0f);
    EXPECT_EQ(c->fade, 0.5f);
    // The sprite's rectangle: 2 x 1 units, pivot (0.25, 0).
    const float rect_points[4][2] = {{-0.5f, 0}, {1.5f, 0}, {1.5f, 1}, {-0.5f, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(c->points[i][0], rect_points[i][0]);
        EXPECT_FLOAT_EQ(c->points[i][1], rect_points[i][1]);
    }
    // Without a sprite, the caster falls back to its own points, the default half-unit square.
    // Only the default layer exists in this test, so it targets one layer.
    const ShadowCaster2D* plain = AddCaster(AddEntity(0, 0));
    EXPECT_EQ(plain->casting_source, CASTER_SOURCE_OWN_POINTS);
    EXPECT_EQ(plain->points[1][0], 0.5f);
    EXPECT_EQ(plain->target_layer_count, 1);
}

TEST_F(LightingTest, ListEntriesCopyTheRecordAndKeepEarlierOnes) {
    RenderList* list = RenderList_Create();
    Light2D light{};
    // Light2D_OnAdd fills in the defaults, just as adding the component does.
    Light2D_OnAdd(&app, &light, 0);
    light.intensity = 3;
    RenderList_AddLight2D(list, &light, nullptr);
    float m[16];
    Translation(m, 4, 5);
    RenderList_AddLight2D(list, &light, m);
    // A null list or a null light is ignored, so only the two earlier rows count.
    RenderList_AddLight2D(nullptr, &light, m);
    RenderList_AddLight2D(list, nullptr, m);
    ASSERT_EQ(list->arrays[RENDER_LIST_LIGHTS].count, 2);
    const Light2DEntry* rows = RenderList_Rows<Light2DEntry>(list, RENDER_LIST_LIGHTS);
    EXPECT_EQ(rows[0].light.intensity, 3.0f);
    EXPECT_EQ(rows[0].world[0], 1.0f);   // no matrix: the identity
    EXPECT_EQ(rows[0].world[12], 0.0f);
    EXPECT_EQ(rows[1].world[13], 5.0f);
    // With no layer set, the row stays on layer 0.
    EXPECT_EQ(rows[1].layer, 0);

    // A collider-source caster takes its colliders' pieces; null records are skipped.
    ShadowCaster2D caster{};
    ShadowCaster2D_OnAdd(&app, &caster, 0);
    caster.casting_source = CASTER_SOURCE_COLLIDERS;
    BoxCollider2D box{};
    box.size[0] = box.size[1] = 1;
    CircleCollider2D circle{};
    circle.radius = 1;
    const int32_t types[3] = {KST_TYPE_BOX_COLLIDER2D, KST_TYPE_CIRCLE_COLLIDER2D, KST_TYPE_BOX_COLLIDER2D};
    // The third collider record is null and is skipped, so only the box and the circle add pieces.
    const void* colliders[3] = {&box, &circle, nullptr};
    SpriteDrawParams sprite{};
    sprite.sprite = 7;
    sprite.order_in_layer = 3;
    sprite.flip_x = 1;
    // 42 is stored on the row as its composite key, and the sprite parameters are copied.
    RenderList_AddShadowCaster2D(list, &caster, m, &sprite, types, colliders, 3, 42);
    // Without a matrix no caster row is added, so the count stays at 1.
    RenderList_AddShadowCaster2D(list, &caster, nullptr, nullptr, types, colliders, 3, 0);  // no matrix
    ASSERT_EQ(list->arrays[RENDER_LIST_SHADOW_CASTERS].count, 1);
    const ShadowCasterRow& row = RenderList_Rows<ShadowCasterRow>(list, RENDER_LIST_SHADOW_CASTERS)[0];
    EXPECT_EQ(row.piece_count, 1 + 4);  // a box, and a 24-gon in 4 fan pieces
    // The pieces go into their own convex-piece array, and the row counts the 5 that belong to it.
    EXPECT_EQ(list->arrays[RENDER_LIST_CONVEX_PIECES].count, 5);
    EXPECT_EQ(row.composite_key, 42u);
    EXPECT_EQ(row.has_sprite, 1);
    EXPECT_EQ(row.sprite.sprite, 7u);
    EXPECT_EQ(row.sprite.order_in_layer, 3);
    EXPECT_EQ(row.sprite.flip_x, 1);
    EXPECT_EQ(row.sorting_group, 0);
    RenderList_Destroy(list);
}
