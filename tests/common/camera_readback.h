#pragma once
// An engine on a real Vulkan device (a small window on the suite's X server,
// validation per KST_GPU_DEBUG) whose frames are drawn by the camera loop into
// a render texture and read back. Data files go under a scratch folder before
// Start. KST_SHOT_DIR=folder keeps each frame as "<test>_<name>.png".

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/time/time.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "physics2d/physics2d.h"
#include "render/camera/camera.h"
#include "render/lines/line_points.h"
#include "render/render.h"
#include "sprites/library/sprite_library.h"
#include "sprites/sprites.h"
#include "tests/assets/asset_test_support.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/vulkan_window.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

struct TestRgba {
    int r, g, b, a;
};

struct TestCameraReadback {
    TestVulkanWindow gpu;
    std::filesystem::path root;
    App app{};
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};
    int width = 0, height = 0;
    bool started = false;

    // The scratch folder first, so a test writes its data before Start.
    explicit TestCameraReadback(const char* prefix) { root = Test_ScratchDir(prefix); }
    ~TestCameraReadback() {
        if (started) {
            GPU_DestroyTexture(target_texture);
            Render_Shutdown(&app);
            World_Clear(&app);
            World_Shutdown(&app);
            Physics2D_Shutdown(&app);
            EntityLists_Shutdown(&app);
            TagManager_Shutdown(&app);
            SpriteLibraries_Shutdown(&app);
            SpriteShapes_Shutdown(&app);
            Tilemap_Shutdown(&app);
            Lines_Shutdown(&app);
            Asset_Shutdown(&app);
            Time_Shutdown(&app);
            EXPECT_EQ(VKN_ValidationMessageCount(gpu.device), 0);
        }
        gpu.Close();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& path, const std::string& bytes) {
        asset_test::WriteFile((root / path).string(), bytes);
    }

    // Opens the device and the engine on the folder; 1 when all is up.
    int Start(int target_width, int target_height) {
        if (!gpu.Open("readback")) {
            ADD_FAILURE() << gpu.error;
            return 0;
        }
        if (!Asset_Init(&app, root.c_str(), gpu.device) || !World_Init(&app) || !Render_Init(&app, gpu.device))
            return 0;
        app.gpu = gpu.device;
        width = target_width;
        height = target_height;
        target_texture = GPU_CreateRenderTextureEx(gpu.device, width, height, 0, 1);
        if (!target_texture) return 0;
        target = GPU_RenderTextureTarget(target_texture);
        Screen_SetSize(&app, width, height);
        started = true;
        return 1;
    }

    // An orthographic camera at (x, y) seeing `half_height` units above and below.
    Entity AddCamera(float x, float y, float half_height) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = -10.0f;
        Camera* c = static_cast<Camera*>(Component_Add(&app, e, KST_TYPE_CAMERA));
        c->orthographic = 1;
        c->size = half_height;
        c->background[3] = 1.0f;
        return e;
    }

    // One frame as the player's loop draws it, read back whole.
    std::vector<uint8_t> Frame(const char* name, RenderStats* stats = nullptr) {
        Transform_UpdateWorld(&app);
        RenderStats own{};
        Render_Cameras(&app, target, stats ? stats : &own);
        Render_EndFrame(&app);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        EXPECT_EQ(GPU_ReadPixels(gpu.device, &target, 0, 0, width, height, pixels.data()), 1);
        if (const char* dir = getenv("KST_SHOT_DIR"))
            asset_test::WriteFile(std::string(dir) + "/" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name +
                                      ".png",
                                  asset_test::EncodePng(width, height, pixels));
        return pixels;
    }
    TestRgba At(const std::vector<uint8_t>& pixels, int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};
