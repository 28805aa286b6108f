// Threads in the 2D light path: caster jobs with every worker, light and
// caster entries added to one list from several threads, and shadow building
// one light per job.
#include "tests/lighting/lighting_fixture.h"

#include <thread>

#include "physics2d/colliders/colliders.h"
#include "render/lighting/shadow_volumes.h"

// Adds 2100 entity casters and 600 list casters from four threads, then prepares the view with 4,
// 0 and 4 workers; the caster arrays must match byte for byte.
TEST_F(LightingTest, CasterJobsAndConcurrentEntries) {
    AddBackdrop();
    uint32_t sprite = MakeSprite(texture_a);
    AddLight(0, 0, LIGHT2D_GLOBAL);
    Entity composite = AddEntity(0, 0);
    Component_Add(&app, composite, KST_TYPE_COMPOSITE_SHADOW_CASTER2D);
    // Above 2,047 casters: parallel cache, cull and sorted copies as well as builds.
    for (int i = 0; i < 2100; i++) {
        // A 60-column grid with spacing 3 in x and 5 in y; i = 2099 lands at (87, 80).
        Entity e = AddEntity(float(i % 60) * 3 - 90, float(i / 60) * 5 - 90);
        // Every ninth entity becomes part of the composite.
        if (i % 9 == 0) Transform_SetParent(&app, e, composite);
        // i % 3 chooses the casting source and the component that feeds it: i = 4 gets a sprite
        // and source 1, i = 5 a box and source 2.
        if (i % 3 == 1) static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
        if (i % 3 == 2) static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D))->size[0] = 1;
        AddCaster(e)->casting_source = i % 3;
    }
    // Four threads fill this list at once, each adding 150 lights and 150 casters.
    RenderList* list = RenderList_Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Each thread keeps its own light, caster and collider, so only the list is shared.
            Light2D light{};
            ShadowCaster2D caster{};
            ShadowCaster2D_OnAdd(nullptr, &caster, 0);
            caster.casting_source = CASTER_SOURCE_COLLIDERS;
            CircleCollider2D circle{};
            circle.radius = 0.5f;
            const int32_t types[1] = {KST_TYPE_CIRCLE_COLLIDER2D};
            const void* colliders[1] = {&circle};
            for (int i = 0; i < 150; i++) {
                float m[16];
                // Thread t uses its own column at x = t * 40 - 80, with y running from -75 to 74.
                Translation(m, float(t * 40 - 80), float(i) - 75);
                RenderList_AddLight2D(list, &light, m);
                RenderList_AddShadowCaster2D(list, &caster, m, nullptr, types, colliders, 1, uint32_t(t + 1));
            }
        });
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(list->arrays[RENDER_LIST_SHADOW_CASTERS].count, 600);
    // Each circle caster adds four convex pieces.
    ASSERT_EQ(list->arrays[RENDER_LIST_CONVEX_PIECES].count, 600 * 4);
    RenderView view = OrthoView(100);
    view.extra_lists = &list;
    view.extra_list_count = 1;
    std::string first;
    // Workers first: the sprite shapes are not built yet, so jobs hand them to the serial redo.
    for (int workers : {4, 0, 4}) {
        StartWorkers(workers);
        Prepare(view);
        const LightPrepState& s = Prep();
        // The raw bytes catch any difference in order or content between worker counts.
        std::string bytes(reinterpret_cast<const char*>(s.casters), size_t(s.caster_count) * sizeof(ViewCaster));
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << workers;
        // 2100 entity casters plus 600 list casters.
        EXPECT_EQ(s.caster_count, 2700);
    }
    RenderList_Destroy(list);
}

// Shadow building with one light per job gives the same instances as the
// serial path.
TEST_F(LightingTest, ShadowJobsMatchSerialShadows) {
    AddBackdrop();
    uint32_t sprite = MakeSprite(texture_a);
    // Twelve lights on a 4 x 3 grid; softness cycles 0, 0.5, 1, and every odd light has height 3.
    for (int i = 0; i < 12; i++) {
        Light2D* l = AddLight(float(i % 4) * 20 - 30, float(i / 4) * 20 - 20);
        l->outer_radius = 25.0f;
        l->shadows_enabled = 1;
        l->shadow_softness = float(i % 3) * 0.5f;
        l->shadow_height = i % 2 ? 3.0f : 0.0f;
    }
    // Every fourth caster is a projected sprite shape; the rest are squares with heights cycling
    // 0, 1, 2.
    for (int i = 0; i < 600; i++) {
        float x = float(i % 30) * 3 - 45, y = float(i / 30) * 3 - 30;
        if (i % 4 == 0) {
            Entity e = AddSprite(sprite, x, y);
            ShadowCaster2D* c = AddCaster(e);
            c->casting_source = CASTER_SOURCE_SPRITE_SHAPE;
            c->projection = 1;
        } else {
            AddSquareCaster(x, y, 0.4f)->height = float(i % 3);
        }
    }
    Prepare(OrthoView(50));
    LightPrepState& s = app.renderer->lighting.prep;
    ASSERT_EQ(s.light_count, 12);
    ASSERT_GT(s.caster_count, 500);
    std::string first;
    for (int workers : {0, 4}) {
        StartWorkers(workers);
        ShadowState state{};
        // Reserve returns 1 once there is one job per light.
        ASSERT_EQ(ShadowState_Reserve(&state, s.light_count), 1);
        std::vector<LightDraw> draws(size_t(s.light_count), LightDraw{});
        for (int32_t i = 0; i < s.light_count; i++) {
            state.jobs[i].light = i;
            state.jobs[i].layer = s.sets[0].layer_index;
        }
        // Fills each job's instances and each light's draw record.
        BuildViewShadows(&app, app.renderer, draws.data(), state.jobs, s.light_count);
        std::string bytes;
        int sprite_shadows = 0;
        for (int32_t i = 0; i < s.light_count; i++) {
            const LightShadowJob& job = state.jobs[i];
            // Instances and draw records are chained per light, so the serial and threaded passes
            // are compared byte for byte.
            bytes.append(reinterpret_cast<const char*>(job.instances), size_t(job.instance_count) * sizeof(SpriteInstance));
            bytes.append(reinterpret_cast<const char*>(&draws[size_t(i)]), sizeof(LightDraw));
            sprite_shadows += draws[size_t(i)].sprite_shadow_count;
        }
        // Makes sure the projected sprite casters really produced shadows.
        EXPECT_GT(sprite_shadows, 0);
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << workers;
        ShadowState_Free(&state);
    }
}
