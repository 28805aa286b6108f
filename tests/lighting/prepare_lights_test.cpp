// Per-view light preparation: gathering order, culling, casters for global
// illumination, light sets by sorting layer and lit sprite items.
#include "tests/lighting/lighting_fixture.h"

#include "render/graphics_settings.h"
#include "world/world_record.h"

namespace {

// The view items of the pairs, in pair order.
std::vector<ViewItem> Items(App* app, const std::vector<SortPair>& pairs) {
    // Pairs whose index carries the SORT_PAIR_GROUP bit are skipped, so only plain item indices
    // are looked up in Render_ViewItems and group entries add nothing to the returned list.
    std::vector<ViewItem> items;
    for (const SortPair& p : pairs)
        if (!(p.index & SORT_PAIR_GROUP)) items.push_back(Render_ViewItems(app)[p.index]);
    return items;
}

}  // namespace

// One global light at the origin lights a sprite on the default layer, while a second sprite on
// Front is marked unlit. The test expects gi_light to be 0, the global light's gather index. It
// expects only the caster at (5, 5) to be gathered. It also expects both layers to map to the
// single set, which is numbered 1, the same number the lit item carries as light_slot.
TEST_F(LightingTest, AGlobalLightAloneGathersCastersAndLightsItsLayers) {
    uint32_t front = SortingLayer_Add(&app, "Front");
    uint32_t sprite = MakeSprite(texture_a);
    AddSprite(sprite, 0, 0, 0);
    Entity unlit = AddSprite(sprite, 0, 0, front);
    RendererOf(unlit)->unlit = 1;
    AddLight(0, 0, LIGHT2D_GLOBAL);
    AddSquareCaster(500, 500);  // beyond the view and the global light's extra reach
    AddSquareCaster(5, 5);
    // Items are collected after Prepare returns, so their type and light_slot already reflect the
    // light preparation.
    std::vector<ViewItem> items = Items(&app, Prepare(OrthoView(100)));
    EXPECT_EQ(app.renderer->light_count, 1);
    EXPECT_EQ(app.renderer->gi_light, 0);
    EXPECT_EQ(Render_DebugViewCasters(&app), 1);
    EXPECT_EQ(Prep().reach_culling, 0);  // a global light turns per-light reach culling off
    EXPECT_EQ(Prep().set_count, 1);
    EXPECT_EQ(Prep().layer_sets[0], 1);
    EXPECT_EQ(Prep().layer_sets[1], 1);
    ASSERT_EQ(items.size(), 2u);
    int lit = 0;
    for (const ViewItem& item : items) {
        // An unlit renderer keeps the plain sprite type and slot 0, while the lit one is switched
        // to DRAW_TYPE_SPRITE_LIT.
        if (item.unlit) {
            EXPECT_EQ(item.type, DRAW_TYPE_SPRITE);
            EXPECT_EQ(item.light_slot, 0);
        } else {
            EXPECT_EQ(item.type, DRAW_TYPE_SPRITE_LIT);
            EXPECT_EQ(item.light_slot, 1);
            lit++;
        }
    }
    EXPECT_EQ(lit, 1);
}

TEST_F(LightingTest, LightsOutsideTheViewAreInvisibleButStillInTheirSets) {
    uint32_t sprite = MakeSprite(texture_a);
    AddSprite(sprite, 0, 0);
    Light2D* outside = AddLight(101.5f, 0);   // radius 1, just beyond the right edge
    Light2D* no_sprite = AddLight(0, 0, LIGHT2D_SPRITE);
    (void)outside;
    (void)no_sprite;
    // Neither light is visible, yet set 0 still holds both of them and the sprite is still turned
    // into a lit item.
    std::vector<ViewItem> items = Items(&app, Prepare(OrthoView(100)));
    ASSERT_EQ(Prep().light_count, 2);
    EXPECT_EQ(Prep().lights[0].visible, 0);
    EXPECT_EQ(Prep().lights[1].visible, 0);  // a sprite light without a sprite
    EXPECT_EQ(Prep().lights[1].radius, 0.0f);
    EXPECT_EQ(Prep().caster_count, 0);      // no light needs casters
    EXPECT_EQ(Prep().set_count, 1);
    EXPECT_EQ(Prep().sets[0].count, 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, DRAW_TYPE_SPRITE_LIT);
}

// Intensities tag the lights. Gathering runs over the world lights (1, 2), then the particle list
// (3), the frame list (4) and the extra list (5, 6, 7). Light 7 is dropped by the excluded layer.
// A stable sort on light_order then puts order -1 first (2, 6) and order 0 after it (1, 3, 4, 5),
// which gives {2, 6, 1, 3, 4, 5}.
TEST_F(LightingTest, LightOrderThenGatherOrder) {
    // The lambda builds a light outside the world, running Light2D_OnAdd on it before setting the
    // tag and the order.
    auto tagged = [&](float tag, int32_t order) {
        Light2D l{};
        Light2D_OnAdd(&app, &l, 0);
        l.intensity = tag;
        l.light_order = order;
        return l;
    };
    AddLight(0, 0)->intensity = 1;
    Light2D* early = AddLight(0, 0);
    early->intensity = 2;
    early->light_order = -1;
    Light2D particle = tagged(3, 0), frame = tagged(4, 0), own = tagged(5, 0), own_early = tagged(6, -1),
            hidden = tagged(7, -5);
    RenderList_AddLight2D(app.renderer->particle_list, &particle, nullptr);
    RenderList_AddLight2D(app.renderer->frame_list, &frame, nullptr);
    RenderList* list = RenderList_Create();
    RenderList_AddLight2D(list, &own, nullptr);
    RenderList_AddLight2D(list, &own_early, nullptr);
    // Only entries added after the mark are moved to layer 3 by RenderList_SetLayerSince, so just
    // the light tagged 7 lands on the excluded layer.
    RenderListMark mark = RenderList_Mark(list);
    RenderList_AddLight2D(list, &hidden, nullptr);
    RenderList_SetLayerSince(list, mark, 3);

    RenderView view = OrthoView(100);
    view.extra_lists = &list;
    view.extra_list_count = 1;
    view.excluded_layers = 1u << 3;
    PrepareLights(&view);
    std::vector<float> order;
    for (int32_t i = 0; i < Prep().light_count; i++) order.push_back(Prep().lights[i].light.intensity);
    EXPECT_EQ(order, (std::vector<float>{2, 6, 1, 3, 4, 5}));
    // Light 2 was the second world light gathered, so the first sorted row keeps gather index 1.
    EXPECT_EQ(Prep().lights[0].index, 1);  // gather positions stay with the rows
    EXPECT_EQ(app.renderer->gi_light, -1);
    // The renderer's particle and frame lists are cleared so the lights added here do not carry
    // into later tests.
    RenderList_Destroy(list);
    RenderList_Clear(app.renderer->particle_list);
    RenderList_Clear(app.renderer->frame_list);
}

// The first light (range 10, shadows on) reaches every layer. back_only has Default and Front
// removed, which leaves it on Back alone. The caster at (1, 1) lies within the first light's
// range.
TEST_F(LightingTest, LayersShareASetUnlessACasterTellsThemApart) {
    AddBackdrop();
    uint32_t front = SortingLayer_Add(&app, "Front");
    uint32_t back = SortingLayer_Add(&app, "Back");
    Light2D* light = AddLight(0, 0);
    light->outer_radius = 10;
    light->shadows_enabled = 1;
    Light2D* back_only = AddLight(0, 0);
    Light2D_SetTargetsLayer(back_only, 0, 0);
    Light2D_SetTargetsLayer(back_only, front, 0);
    ShadowCaster2D* both = AddSquareCaster(1, 1);
    Prepare(OrthoView(100));
    // Default and Front: the same lights and no caster tells them apart; Back has its own.
    EXPECT_EQ(Prep().set_count, 2);
    EXPECT_EQ(Prep().layer_sets[0], 1);
    EXPECT_EQ(Prep().layer_sets[1], 1);
    EXPECT_EQ(Prep().layer_sets[2], 2);
    // The second set records Back (layer index 2) as its layer.
    EXPECT_EQ(Prep().sets[1].layer_index, 2);

    // Once the caster stops targeting Front, Default and Front differ in what shadows them, so
    // Front moves to a set of its own.
    ShadowCaster2D_SetTargetsLayer(both, front, 0);  // now it shadows Default but not Front
    Prepare(OrthoView(100));
    EXPECT_EQ(Prep().set_count, 3);
    EXPECT_EQ(Prep().layer_sets[1], 2);
    (void)back;
}

// There is one light per sorting layer, each targeting a single id. Every layer therefore has a
// different light list, and the sets come out numbered 1 to SORTING_LAYER_MAX in layer order.
TEST_F(LightingTest, EveryLayerCanHaveItsOwnSet) {
    AddBackdrop();
    std::vector<uint32_t> ids{0};
    for (int i = 1; i < SORTING_LAYER_MAX; i++) ids.push_back(SortingLayer_Add(&app, ("L" + std::to_string(i)).c_str()));
    for (uint32_t id : ids) {
        Light2D* l = AddLight(0, 0);
        l->target_layer_count = 1;
        l->target_layers[0] = id;
    }
    Light2D* hostile = AddLight(0, 0);
    hostile->target_layer_count = 1000;  // reads the 32 ids it holds
    Prepare(OrthoView(100));
    // The light with a target count of 1000 still leaves exactly SORTING_LAYER_MAX sets.
    EXPECT_EQ(Prep().set_count, SORTING_LAYER_MAX);
    for (int i = 0; i < SORTING_LAYER_MAX; i++) EXPECT_EQ(Prep().layer_sets[i], i + 1);
}

// The lights cover a NaN range with shadows, a freeform light with 1000 points and an infinite
// falloff, a global light with a NaN GI margin, and the unknown type 77. All four are still
// gathered.
TEST_F(LightingTest, HostileLightValuesNeverBreakPreparation) {
    uint32_t sprite = MakeSprite(texture_a);
    AddSprite(sprite, 0, 0);
    Light2D* nan_radius = AddLight(0, 0);
    nan_radius->outer_radius = NAN;
    nan_radius->shadows_enabled = 1;
    Light2D* freeform = AddLight(0, 0, LIGHT2D_FREEFORM);
    freeform->point_count = 1000;
    freeform->falloff_size = INFINITY;
    Light2D* global = AddLight(0, 0, LIGHT2D_GLOBAL);
    global->gi_margin = NAN;
    Light2D* odd_type = AddLight(0, 0, 77);
    (void)odd_type;
    AddSquareCaster(0, 0);
    Prepare(OrthoView(100));
    EXPECT_EQ(Prep().light_count, 4);
    EXPECT_EQ(Prep().lights[0].visible, 0);
    // The global light's NaN gi_margin must not make extra_reach non-finite.
    EXPECT_TRUE(std::isfinite(Prep().extra_reach));
    EXPECT_EQ(app.renderer->gi_light, 2);
    EXPECT_EQ(Render_DebugViewCasters(&app), 1);
}
