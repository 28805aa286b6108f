// Threads in the 2D light path: caster jobs with every worker, and light and
// caster entries added to one list from several threads.
#include "tests/lighting/lighting_fixture.h"

#include <thread>

#include "physics2d/colliders/colliders.h"

TEST_F(LightingTest, CasterJobsAndConcurrentEntries) {
    AddBackdrop();
    uint32_t sprite = MakeSprite(texture_a);
    AddLight(0, 0, LIGHT2D_GLOBAL);
    Entity composite = AddEntity(0, 0);
    Component_Add(&app, composite, KST_TYPE_COMPOSITE_SHADOW_CASTER2D);
    // Above 2,047 casters: parallel cache, cull and sorted copies as well as builds.
    for (int i = 0; i < 2100; i++) {
        Entity e = AddEntity(float(i % 60) * 3 - 90, float(i / 60) * 5 - 90);
        if (i % 9 == 0) Transform_SetParent(&app, e, composite);
        if (i % 3 == 1) static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
        if (i % 3 == 2) static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D))->size[0] = 1;
        AddCaster(e)->casting_source = i % 3;
    }
    RenderList* list = RenderList_Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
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
                Translation(m, float(t * 40 - 80), float(i) - 75);
                RenderList_AddLight2D(list, &light, m);
                RenderList_AddShadowCaster2D(list, &caster, m, nullptr, types, colliders, 1, uint32_t(t + 1));
            }
        });
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(list->arrays[RENDER_LIST_SHADOW_CASTERS].count, 600);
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
        std::string bytes(reinterpret_cast<const char*>(s.casters), size_t(s.caster_count) * sizeof(ViewCaster));
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << workers;
        EXPECT_EQ(s.caster_count, 2700);
    }
    RenderList_Destroy(list);
}
