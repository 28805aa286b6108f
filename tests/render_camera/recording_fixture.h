#pragma once
// The view fixture with a renderer on the recording GPU back end: every pass,
// clear and draw is logged, nothing is drawn.

#include "tests/common/recording_gpu.h"
#include "tests/render_view/view_fixture.h"
#include "world/tags/tag_manager.h"

class RecordingViewTest : public ViewTest {
protected:
    GPUDevice* device = nullptr;

    void SetUp() override {
        RecordingGPU_Install();
        device = RecordingGPU_CreateDevice();
        ASSERT_NE(device, nullptr);
        ViewTest::SetUp();
        Render_Shutdown(&app);
        ASSERT_EQ(Render_Init(&app, device), 1);
        app.gpu = device;
    }
    void TearDown() override {
        TagManager_Shutdown(&app);
        ViewTest::TearDown();
        GPU_DestroyDevice(device);
        RecordingGPU_Remove();
    }
};

// A colour target of the given size (its handle is only compared, never used).
inline GPURenderTarget RecordedTarget(int width, int height) {
    static int color;
    GPURenderTarget t{};
    t.color = &color;
    t.width = width;
    t.height = height;
    return t;
}
