// The renderer record: start-up, the end of frame and the shader clock.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/time/time.h"
#include "render/render.h"
#include "render/renderer.h"

namespace {

TEST(Renderer, InitBuildsTheRecordAndItsLists) {
    App app{};
    // A null app fails with 0 and creates nothing.
    EXPECT_EQ(Render_Init(nullptr, nullptr), 0);
    ASSERT_EQ(Render_Init(&app, nullptr), 1);  // no device: a renderer without GPU resources
    Renderer* first = app.renderer;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->frame_list, nullptr);
    EXPECT_NE(first->particle_list, nullptr);
    EXPECT_NE(first->tilemap_list, nullptr);
    // Only the frame list points at the renderer's binding table; the particle and tilemap lists
    // have none.
    EXPECT_EQ(first->frame_list->bindings, &first->bindings);
    EXPECT_EQ(first->particle_list->bindings, nullptr);
    EXPECT_EQ(first->tilemap_list->bindings, nullptr);
    EXPECT_EQ(Render_FrameList(&app), first->frame_list);
    EXPECT_FLOAT_EQ(first->light_render_scale, 0.5f);
    EXPECT_EQ(first->post_processing, 1);
    EXPECT_EQ(first->settings.hdr, 1);
    EXPECT_EQ(first->settings.silhouette_none, 1);
    EXPECT_EQ(first->settings.sort_axis[2], 1.0f);

    SortingLayer_Add(&app, "Changed");
    // A second init on the same app succeeds and replaces the renderer; the layer count reads 1
    // afterwards.
    ASSERT_EQ(Render_Init(&app, nullptr), 1);  // the first one is shut down first
    EXPECT_EQ(SortingLayer_Count(&app), 1);
    // Shutdown nulls app.renderer, and a second Shutdown, the queries and EndFrame on a
    // renderer-less app return 0 or null or do nothing.
    Render_Shutdown(&app);
    EXPECT_EQ(app.renderer, nullptr);
    Render_Shutdown(&app);
    EXPECT_EQ(Render_ShaderTime(&app), 0.0);
    EXPECT_EQ(Render_DebugCopyBuffers(&app), 0);
    EXPECT_EQ(Render_FrameList(&app), nullptr);
    Render_EndFrame(&app);
}

TEST(Renderer, EveryThreeHundredthFrameReleases) {
    App app{};
    ASSERT_EQ(Render_Init(&app, nullptr), 1);
    Renderer* r = app.renderer;
    r->skins_prepared = r->shapes_prepared = 1;
    // Frames 1..299 each raise release_counter by one; peak keeps the largest copy_buffers_in_use
    // seen, 6 from frame 10 against 2 elsewhere.
    for (int frame = 1; frame < 300; frame++) {
        r->copy_buffers_in_use = frame == 10 ? 6 : 2;
        Render_EndFrame(&app);
        ASSERT_EQ(r->release_counter, frame);
    }
    EXPECT_EQ(r->copy_buffers_peak, 6);  // the busiest frame of the window
    EXPECT_EQ(Render_DebugCopyBuffers(&app), 0);
    // The prepared flags set once before the loop are 0 after the end-of-frame calls.
    EXPECT_EQ(r->skins_prepared + r->shapes_prepared, 0);
    // On frame 300 the counter and the peak both go back to 0, and the next frame counts from 1
    // again.
    Render_EndFrame(&app);  // the 300th
    EXPECT_EQ(r->release_counter, 0);
    EXPECT_EQ(r->copy_buffers_peak, 0);
    Render_EndFrame(&app);
    EXPECT_EQ(r->release_counter, 1);
    Render_Shutdown(&app);
}

TEST(Renderer, ShaderClockOverrideHoldsForOneFrame) {
    App app{};
    Time time{};
    time.delta = 0.25f;
    app.time = &time;
    ASSERT_EQ(Render_Init(&app, nullptr), 1);
    // Each EndFrame advances the shader time by time.delta: 0 + 0.25 = 0.25.
    Render_EndFrame(&app);
    EXPECT_DOUBLE_EQ(Render_ShaderTime(&app), 0.25);
    // The override sets time 10 and delta 0.5 for the next frame only; the frame after adds the
    // app's 0.25 again, giving 10.25.
    Render_SetShaderTime(&app, 10.0, 0.5f);
    Render_EndFrame(&app);
    EXPECT_DOUBLE_EQ(Render_ShaderTime(&app), 10.0);
    EXPECT_FLOAT_EQ(app.renderer->shader_delta, 0.5f);
    Render_EndFrame(&app);
    EXPECT_DOUBLE_EQ(Render_ShaderTime(&app), 10.25);
    EXPECT_FLOAT_EQ(app.renderer->shader_delta, 0.25f);
    app.time = nullptr;  // no clock: the time stands
    Render_EndFrame(&app);
    EXPECT_DOUBLE_EQ(Render_ShaderTime(&app), 10.25);
    Render_Shutdown(&app);
}

}  // namespace
