// Source textures leave the GPU once all their sprites live on atlas pages
// (unless keep-sources is set): a texture with an unbound sprite stays, a
// normal map goes only after every texture naming it went, and setting
// keep-sources brings them all back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include "assets/asset_database.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "sprites/atlas/sprite_atlas.h"
#include "tests/assets/asset_test_support.h"
#include "tests/common/vulkan_device.h"

using asset_test::SolidPng;
using asset_test::WriteFile;

TEST(AtlasSources, ReleasedWhenAllSpritesAreOnPages) {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(Test_CreateVulkanDevice("atlas", &window, &device));

    std::string root = asset_test::MakeTempDir("atlas_gpu");
    WriteFile(root + "/Assets/n.png", SolidPng(4, 4, 128, 128, 255, 255));
    WriteFile(root + "/Assets/a.png", SolidPng(4, 4, 255, 0, 0, 255));
    WriteFile(root + "/Assets/a.png.meta", "KST_META 1\nsecondary_texture \"normal\" Assets/n.png\n");
    WriteFile(root + "/Assets/b.png", SolidPng(4, 4, 0, 255, 0, 255));
    WriteFile(root + "/Assets/b.png.meta", "KST_META 1\nsecondary_texture \"normal\" Assets/n.png\n");
    WriteFile(root + "/Assets/solo.png", SolidPng(6, 6, 0, 0, 255, 255));
    WriteFile(root + "/Assets/sheet.png", SolidPng(64, 8, 255, 255, 0, 255));
    WriteFile(root + "/Assets/sheet.png.meta",
              "KST_META 1\nsprite_mode multiple\nslice \"small\" 0 0 8 8 0.5 0.5\nslice \"huge\" 0 0 64 8 0.5 0.5\n");
    WriteFile(root + "/Assets/one.spriteatlas",
              "KST_SPRITE_ATLAS 1\ninclude_in_build 0\nmax_texture_size 32\npadding 2\nobject \"Assets/a.png\"\n"
              "object \"Assets/sheet.png\"\nobject \"Assets/solo.png\"\n");
    WriteFile(root + "/Assets/two.spriteatlas", "KST_SPRITE_ATLAS 1\ninclude_in_build 0\nobject \"Assets/b.png\"\n");

    static App app;
    ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
    uint32_t a = Texture_Load(&app, "Assets/a.png"), b = Texture_Load(&app, "Assets/b.png");
    uint32_t n = Texture_Load(&app, "Assets/n.png"), solo = Texture_Load(&app, "Assets/solo.png");
    uint32_t sheet = Texture_Load(&app, "Assets/sheet.png");
    ASSERT_EQ(Texture_GetSecondary(&app, a, "normal"), n);

    SpriteAtlases_SetKeepSources(&app, 1);
    int32_t one = SpriteAtlas_Load(&app, "Assets/one.spriteatlas");
    ASSERT_EQ(SpriteAtlas_GetSprites(&app, one, nullptr, 0), 3);  // a, sheet#small, solo; sheet#huge is too large
    uint32_t page = SpriteAtlas_PageTexture(&app, one, 0);
    EXPECT_EQ(Texture_IsResident(&app, page), 1);
    EXPECT_EQ(Texture_IsResident(&app, Texture_GetSecondary(&app, page, "normal")), 1);
    for (uint32_t t : {a, b, n, solo, sheet}) EXPECT_EQ(Texture_IsResident(&app, t), 1) << t;

    SpriteAtlases_SetKeepSources(&app, 0);
    EXPECT_EQ(Texture_IsResident(&app, a), 0);
    EXPECT_EQ(Texture_IsResident(&app, solo), 0);
    EXPECT_EQ(Texture_IsResident(&app, sheet), 1);  // its huge sprite still draws from it
    EXPECT_EQ(Texture_IsResident(&app, n), 1);      // b still names it
    EXPECT_EQ(Texture_IsResident(&app, b), 1);

    // Packing b's atlas releases b, and with it the last holder of the normal map.
    int32_t two = SpriteAtlas_Load(&app, "Assets/two.spriteatlas");
    ASSERT_EQ(SpriteAtlas_GetSprites(&app, two, nullptr, 0), 1);
    EXPECT_EQ(Texture_IsResident(&app, b), 0);
    EXPECT_EQ(Texture_IsResident(&app, n), 0);
    EXPECT_EQ(Texture_IsResident(&app, page), 1);

    SpriteAtlases_SetKeepSources(&app, 1);
    for (uint32_t t : {a, b, n, solo, sheet}) EXPECT_EQ(Texture_IsResident(&app, t), 1) << t;
    // Keep-sources set: a repack releases nothing.
    SpriteAtlases_PackAll(&app);
    for (uint32_t t : {a, b, n, solo, sheet}) EXPECT_EQ(Texture_IsResident(&app, t), 1) << t;

    Asset_Shutdown(&app);
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    GPU_DestroyDevice(device);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    asset_test::RemoveTree(root);
}
