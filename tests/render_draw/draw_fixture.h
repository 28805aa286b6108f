#pragma once
// An engine context whose GPU device is the recording back end, with assets,
// a world and a renderer, and helpers to draw hand-made view items.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "tests/common/recording_gpu.h"
#include "tests/common/scratch_dir.h"
#include "tests/render_view/view_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// The orthographic test view drawing into `target` over its whole size.
inline RenderView TargetView(GPURenderTarget target, float half = 100.0f) {
    RenderView v = OrthoView(half);
    v.target = target;
    v.viewport[2] = float(target.width);
    v.viewport[3] = float(target.height);
    return v;
}

// A sprite item of prepared affine rows (rows live in the test).
inline ViewItem QuadItem(const SpriteInstance* rows, int32_t count, int32_t texture) {
    ViewItem item{};
    item.source = rows;
    item.count = count;
    item.texture = texture;
    item.kind = DRAW_ENTRY_SPRITES;
    item.type = DRAW_TYPE_SPRITE;
    return item;
}

// Places the items as the renderer's current view items, sorted in the given
// order, with their silhouette slots; `pairs` gets the sorted pairs.
inline int Test_PlaceItems(Renderer* r, const std::vector<ViewItem>& items, const std::vector<SilhouetteSlot>& slots,
                           std::vector<SortPair>* pairs) {
    ViewState& v = r->view;
    int32_t n = int32_t(items.size());
    int32_t silhouettes = v.item_capacity, offsets = v.pair_capacity;
    if (!View_GrowArray(&v.items, &v.item_capacity, n) ||
        !View_GrowArray(&v.silhouettes, &silhouettes, v.item_capacity) ||
        !View_GrowArray(&v.instance_offsets, &offsets, n) || !View_GrowArray(&v.packed, &v.pair_capacity, offsets))
        return 0;
    pairs->clear();
    for (int32_t i = 0; i < n; i++) {
        v.items[i] = items[size_t(i)];
        v.silhouettes[i] = size_t(i) < slots.size() ? slots[size_t(i)] : SilhouetteSlot{};
        pairs->push_back({uint64_t(i), uint32_t(i)});
    }
    return 1;
}

class DrawTest : public ::testing::Test {
protected:
    App app{};
    GPUDevice* device = nullptr;
    Renderer* r = nullptr;
    uint32_t texture_a = 0, texture_b = 0;
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};

    void SetUp() override {
        RecordingGPU_Install();
        device = RecordingGPU_CreateDevice();
        ASSERT_NE(device, nullptr);
        std::string root = Test_ScratchDir("kst_draw_").string();
        ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, device), 1);
        r = app.renderer;
        std::vector<uint8_t> pixels(100 * 100 * 4, 255);
        texture_a = Texture_Create(&app, 100, 100, pixels.data(), 0);
        texture_b = Texture_Create(&app, 100, 100, pixels.data(), 0);
        target_texture = GPU_CreateRenderTextureEx(device, 64, 64, 0, 1);
        target = GPU_RenderTextureTarget(target_texture);
        RecordingGPU_ClearLog();
    }

    void TearDown() override {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
        RecordingGPU_Remove();
    }

    void StartWorkers(int workers) { ASSERT_TRUE(Test_StartWorkers(&app, workers)); }
    uint32_t MakeSprite(uint32_t texture, float border = 0.0f) { return Test_MakeSprite(&app, texture, border); }

    SpriteRenderer* AddSprite(uint32_t sprite, float x, float y, float z = 0.0f) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
        s->sprite = sprite;
        return s;
    }

    // Places the items as the current view's sorted items (in the given
    // order), writes their instances and draws them into a pass on the target.
    void DrawItems(const std::vector<ViewItem>& items, int wireframe = 0, RenderStats* stats = nullptr,
                   const std::vector<SilhouetteSlot>& slots = {}) {
        Place(items, slots);
        ASSERT_EQ(WriteInstances(&app, r, pairs.data(), int32_t(pairs.size())), 1);
        GPU_BeginPass(device, &target);
        DrawBatches(&app, r, pairs.data(), int32_t(pairs.size()), wireframe, stats);
        GPU_EndPass(device);
    }

    void Place(const std::vector<ViewItem>& items, const std::vector<SilhouetteSlot>& slots = {}) {
        ASSERT_TRUE(Test_PlaceItems(r, items, slots, &pairs));
    }

    std::vector<SortPair> pairs;
};
