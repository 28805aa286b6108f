#pragma once
// An engine context with assets, a world and a renderer but no GPU device,
// and helpers to place sprites and build views by hand.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/components/render_components.h"
#include "render/lines/line_points.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "sprites/sprites.h"
#include "tests/common/scratch_dir.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

inline void Identity(float m[16]) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

inline void Translation(float m[16], float x, float y, float z = 0.0f) {
    Identity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// An orthographic camera at z = -10 looking along +z, seeing x and y in
// [-half, half]; depth 0..1 over z from -10 to 990.
inline RenderView OrthoView(float half = 100.0f) {
    RenderView v{};
    Identity(v.view);
    v.view[14] = 10.0f;  // world z -10 is camera z 0
    Identity(v.projection);
    v.projection[0] = 1.0f / half;
    v.projection[5] = 1.0f / half;
    v.projection[10] = 1.0f / 1000.0f;
    v.camera_position[2] = -10.0f;
    v.camera_forward[2] = 1.0f;
    v.orthographic = 1;
    v.world_view = 1;
    v.extra_list_count = 0;
    return v;
}

// Restarts the job system with `workers` workers (none for 0); 1 on success.
inline int Test_StartWorkers(App* app, int workers) {
    Job_Shutdown(app);
    if (workers <= 0) return 1;
    KST_JobSettings settings{};
    settings.worker_count = workers;
    return Job_Init(app, &settings);
}

// A 100 x 100-pixel sprite at `ppu` pixels per unit, centred pivot.
inline uint32_t Test_MakeSprite(App* app, uint32_t texture, float border = 0.0f, float ppu = 100.0f) {
    Sprite s{};
    s.texture = texture;
    s.width = s.height = 100.0f;
    s.pivot_x = s.pivot_y = 0.5f;
    s.pixels_per_unit = ppu;
    s.border[0] = s.border[1] = s.border[2] = s.border[3] = border;
    return Sprite_Create(app, &s);
}

class ViewTest : public ::testing::Test {
protected:
    App app{};
    uint32_t texture_a = 0, texture_b = 0;

    void SetUp() override {
        std::string root = Test_ScratchDir("kst_view_").string();
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        std::vector<uint8_t> pixels(100 * 100 * 4, 255);
        texture_a = Texture_Create(&app, 100, 100, pixels.data(), 0);
        texture_b = Texture_Create(&app, 100, 100, pixels.data(), 0);
    }

    void TearDown() override {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Lines_Shutdown(&app);
        SpriteShapes_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
    }

    void StartWorkers(int workers) { ASSERT_TRUE(Test_StartWorkers(&app, workers)); }

    uint32_t MakeSprite(uint32_t texture, float border = 0.0f, float ppu = 100.0f) {
        return Test_MakeSprite(&app, texture, border, ppu);
    }

    Entity AddSprite(uint32_t sprite, float x, float y, uint32_t sorting_layer = 0, int32_t order = 0,
                     Entity parent = 0) {
        Entity e = Entity_Create(&app);
        if (parent) Transform_SetParent(&app, e, parent);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
        r->sprite = sprite;
        r->sorting_layer = sorting_layer;
        r->order_in_layer = order;
        return e;
    }

    SpriteRenderer* RendererOf(Entity e) {
        return static_cast<SpriteRenderer*>(Component_Get(&app, e, KST_TYPE_SPRITE_RENDERER));
    }

    // The sorted pairs of a view as a vector (empty when it draws nothing).
    std::vector<SortPair> Prepare(const RenderView& view, int32_t* culled = nullptr) {
        Transform_UpdateWorld(&app);
        int32_t count = -1, c = -1;
        SortPair* pairs = PrepareView(&app, &view, &count, &c);
        if (culled) *culled = c;
        if (!pairs) {
            EXPECT_EQ(count, 0);
            return {};
        }
        return std::vector<SortPair>(pairs, pairs + count);
    }
};
