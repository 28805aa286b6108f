// The direct view pass on the recording back end: clears, the View constants
// with the directional light, one View per view through buffer renaming, the
// debug modes and degenerate viewports.

#include "tests/render_draw/draw_fixture.h"

#include <cmath>

namespace {

// Draws views through DrawViewDirect on the recording back end and checks what it logged: clears,
// pass begin and end, constant maps and the View constant bytes bound to uniform slot 0 of each
// draw. SetUp makes one sprite from texture_a. ConstantsOf copies one draw's uniform bytes into a
// ViewConstants. DrawOne clears the log, updates world transforms, draws a single view and returns
// the first draw's constants, so a test must add a sprite before calling it. Each case clears the
// log first, so the counts it checks belong to that draw alone.
class ViewPassTest : public DrawTest {
protected:
    uint32_t sprite = 0;
    void SetUp() override {
        DrawTest::SetUp();
        sprite = MakeSprite(texture_a);
    }

    ViewConstants ConstantsOf(const RecordedCall* draw) {
        ViewConstants c{};
        const auto& bytes = RecordingGPU_Bytes(draw->state.uniform[0]);
        EXPECT_EQ(bytes.size(), sizeof c);
        // The copy runs only on an exact size match; a mismatch is reported by the EXPECT above
        // and zeroed constants are returned instead of reading past the recorded bytes.
        if (bytes.size() == sizeof c) memcpy(&c, bytes.data(), sizeof c);
        return c;
    }

    ViewConstants DrawOne(RenderView view) {
        RecordingGPU_ClearLog();
        // World matrices are refreshed before drawing, so sprites moved or added since the last
        // draw are seen where they now are.
        Transform_UpdateWorld(&app);
        DrawViewDirect(&app, &view, nullptr);
        auto draws = RecordingGPU_Draws();
        EXPECT_FALSE(draws.empty());
        return draws.empty() ? ViewConstants{} : ConstantsOf(draws[0]);
    }
};

TEST_F(ViewPassTest, ClearModesAndAnEmptyViewIsClearedOnly) {
    struct Case {
        int32_t mode;
        int clears, has_color;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        RecordingGPU_ClearLog();
        RenderView view = TargetView(target);
        view.clear_mode = c.mode;
        view.background[0] = 1.0f;
        // The background alpha is 0.2 so the check below can tell that the clear forces alpha to
        // 1.
        view.background[3] = 0.2f;
        DrawViewDirect(&app, &view, nullptr);
        EXPECT_EQ(RecordingGPU_Count(REC_CLEAR), c.clears) << c.mode;
        EXPECT_EQ(RecordingGPU_Count(REC_BEGIN_PASS), 1);
        EXPECT_EQ(RecordingGPU_Count(REC_END_PASS), 1);
        EXPECT_EQ(RecordingGPU_Count(REC_MAP), 0) << "an empty view writes no constants";
        for (const RecordedCall& call : RecordingGPU_State().calls) {
            if (call.op != REC_CLEAR) continue;
            EXPECT_EQ(call.has_color, c.has_color);
            EXPECT_EQ(call.a, 1);
            if (c.has_color) {
                EXPECT_EQ(call.values[0], 1.0f);
                EXPECT_EQ(call.values[3], 1.0f) << "alpha is forced to 1";
            }
        }
    }
}

TEST_F(ViewPassTest, ViewConstantsAndTheDirectionalLight) {
    AddSprite(sprite, 0, 0);
    RenderView view = TargetView(target);
    view.viewport[0] = 4;
    view.viewport[1] = 8;
    view.viewport[2] = 32;
    view.viewport[3] = 16;
    ViewConstants c = DrawOne(view);
    EXPECT_FLOAT_EQ(c.viewproj[0], 0.01f);
    EXPECT_FLOAT_EQ(c.viewproj[14], 10.0f / 1000.0f);  // projection x view, column-major
    const float default_dir[4] = {0.3213363f, 0.7832572f, -0.5322133f, 0};
    const float default_color[4] = {0.8f, 0.78f, 0.74f, 1};
    // The screen vector is the viewport origin and the reciprocal of its size: (4, 8, 1/32, 1/16)
    // for a 32 x 16 viewport at (4, 8).
    const float screen[4] = {4, 8, 1.0f / 32, 1.0f / 16};
    const float wire[4] = {0, 0, 0, 0.45f};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(c.light_dir[k], default_dir[k]);
        EXPECT_FLOAT_EQ(c.light_color[k], default_color[k]);
        EXPECT_FLOAT_EQ(c.screen[k], screen[k]);
        EXPECT_FLOAT_EQ(c.wire_color[k], wire[k]);
    }

    // A render-list light, then a Light component over it.
    const float list_dir[3] = {0, 0, 2}, list_color[4] = {0.5f, 0.5f, 1, 1};
    RenderList_SetLight(r->frame_list, list_dir, list_color, 2.0f);
    c = DrawOne(view);
    // The list direction (0, 0, 2) comes out normalised and negated as -1 on z, and blue 1 times
    // intensity 2 gives 2.
    EXPECT_FLOAT_EQ(c.light_dir[2], -1.0f);
    EXPECT_FLOAT_EQ(c.light_color[2], 2.0f);
    // With extra_list_count at -1 the render-list light is ignored and the default direction
    // returns; setting it back to 0 restores the list light for the later steps.
    view.extra_list_count = -1;  // no render-list light for this view
    c = DrawOne(view);
    EXPECT_FLOAT_EQ(c.light_dir[0], default_dir[0]);
    view.extra_list_count = 0;

    Entity e = Entity_Create(&app);
    Component_Add(&app, e, KST_TYPE_TRANSFORM);  // looks along +z
    Light* light = static_cast<Light*>(Component_Add(&app, e, KST_TYPE_LIGHT));
    ASSERT_NE(light, nullptr);
    // A new Light starts with green 244/255 and intensity 1, before the test overwrites both.
    EXPECT_FLOAT_EQ(light->color[1], 244.0f / 255.0f);
    EXPECT_FLOAT_EQ(light->intensity, 1.0f);
    const float color[4] = {1, 0.5f, 0.25f, 1};
    memcpy(light->color, color, sizeof color);
    light->intensity = 2.0f;
    view.debug_mode = 1;
    c = DrawOne(view);
    // A transform looking along +z gives light direction (0, 0, -1); colour (1, 0.5, 0.25) times
    // intensity 2 gives (2, 1, 0.5), with alpha left at 1. Debug mode 1 also switches the wire
    // colour from (0, 0, 0, 0.45) to a light grey.
    const float dir[4] = {0, 0, -1, 0}, lit[4] = {2, 1, 0.5f, 1}, wire_debug[4] = {0.82f, 0.82f, 0.82f, 0.9f};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(c.light_dir[k], dir[k]);
        EXPECT_FLOAT_EQ(c.light_color[k], lit[k]);
        EXPECT_FLOAT_EQ(c.wire_color[k], wire_debug[k]);
    }
}

TEST_F(ViewPassTest, EachViewsDrawsReadThatViewsConstants) {
    AddSprite(sprite, 0, 0);
    Transform_UpdateWorld(&app);
    RenderView a = TargetView(target, 100.0f), b = TargetView(target, 50.0f);
    RecordingGPU_ClearLog();
    DrawViewDirect(&app, &a, nullptr);
    DrawViewDirect(&app, &b, nullptr);
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 2u);
    // Both draws bind the same buffer handle, yet each still reads its own view's bytes: 1/100 for
    // the first view and 1/50 for the second.
    EXPECT_EQ(draws[0]->state.uniform[0].buffer, draws[1]->state.uniform[0].buffer);
    EXPECT_FLOAT_EQ(ConstantsOf(draws[0]).viewproj[0], 0.01f);
    EXPECT_FLOAT_EQ(ConstantsOf(draws[1]).viewproj[0], 0.02f);
}

TEST_F(ViewPassTest, DebugModesDrawWireframeAloneOrOverTheScene) {
    AddSprite(sprite, 0, 0);
    // A second sprite half a unit over, with a different colour, still draws in the same draw as
    // the first, so every draw below covers two instances.
    AddSprite(sprite, 0.5f, 0)->color[0] = 0.5f;
    Transform_UpdateWorld(&app);
    // Mode 0 uses only the sprite pipeline, mode 1 only the wire pipeline and mode 2 both, in that
    // order. The quad count stays at 2 in every mode.
    struct Case {
        int32_t mode;
        std::vector<int> slots;
        uint32_t quads;
    } cases[] = {{0, {DRAW_TYPE_SPRITE}, 2},
                 {1, {DRAW_TYPE_SPRITE_WIRE}, 2},
                 {2, {DRAW_TYPE_SPRITE, DRAW_TYPE_SPRITE_WIRE}, 2}};
    for (const Case& c : cases) {
        RecordingGPU_ClearLog();
        RenderView view = TargetView(target);
        view.debug_mode = c.mode;
        RenderStats stats{};
        DrawViewDirect(&app, &view, &stats);
        auto draws = RecordingGPU_Draws();
        ASSERT_EQ(draws.size(), c.slots.size()) << c.mode;
        for (size_t i = 0; i < draws.size(); i++) {
            EXPECT_EQ(draws[i]->state.pipeline, r->resources.table[c.slots[i]]) << c.mode;
            EXPECT_EQ(draws[i]->b, 2);
        }
        EXPECT_EQ(stats.quad_instances, c.quads) << c.mode;
        EXPECT_EQ(stats.draw_calls, uint32_t(c.slots.size()));
    }
}

TEST_F(ViewPassTest, ViewportsUnderOnePixelDrawWithoutTrouble) {
    AddSprite(sprite, 0, 0);
    Transform_UpdateWorld(&app);
    // Sizes below one pixel, exactly zero and negative.
    for (float size : {0.5f, 0.0f, -3.0f}) {
        RecordingGPU_ClearLog();
        RenderView view = TargetView(target);
        view.viewport[2] = size;
        view.viewport[3] = size;
        DrawViewDirect(&app, &view, nullptr);
        // The pass is closed again whatever the viewport size.
        EXPECT_EQ(RecordingGPU_State().in_pass, 0);
        auto draws = RecordingGPU_Draws();
        for (const RecordedCall* d : draws) {
            ViewConstants c = ConstantsOf(d);
            EXPECT_TRUE(std::isfinite(c.screen[2]) && std::isfinite(c.screen[3]));
            // For a zero or negative size the reciprocal is 0 rather than an infinity.
            if (size <= 0) {
                EXPECT_EQ(c.screen[2], 0.0f);
            }
        }
    }
}

}  // namespace
