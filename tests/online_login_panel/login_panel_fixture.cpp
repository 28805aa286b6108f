/*
 * Builds a complete engine around the login panel for each test. SetUp copies one font into a
 * scratch asset root and brings up the window, input, a Vulkan device, time, assets, world and
 * renderer, plus an offscreen texture the size of the window; open-URL requests are recorded in
 * `opened`. Frame runs one engine step in a fixed order and can draw the panel. Shot renders the
 * resulting frame list into the texture and reads it back, and MatchesReference checks it against
 * stored PNGs. The event helpers queue SDL events that the next Frame polls, and TearDown shuts
 * things down in roughly reverse order after checking that the device logged no validation
 * messages.
 */
#include "tests/online_login_panel/login_panel_fixture.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/application/application.h"
#include "core/input/input.h"
#include "core/time/time.h"
#include "core/window/window.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/render.h"
#include "render/renderer.h"
#include "sprites/library/sprite_library.h"
#include "tests/assets/asset_test_support.h"
#include "tests/common/scratch_dir.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace fs = std::filesystem;

void LoginPanelTest::SetUp() {
    OnlineTest::SetUp();
    SetTime(0);
    app.config = &config;
    // The scratch directory becomes the asset root given to Asset_Init below, so the Font_Load
    // path "Assets/Fonts/DejaVuSans.ttf" resolves against the copy made on the next lines.
    data_root = Test_ScratchDir("kst_login_panel_");
    fs::create_directories(data_root / "Assets/Fonts");
    fs::copy_file(KST_FONT_DEJAVU_SANS, data_root / "Assets/Fonts/DejaVuSans.ttf");

    // The software driver and the validation layer stay loaded, so their
    // process-lifetime allocations stay theirs at exit.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    int vulkan = GPU_API_VULKAN;
    // Only Vulkan is allowed, so the device created below is the kind that
    // VKN_ValidationMessageCount can inspect in TearDown.
    GPU_SetAPIs(&vulkan, 1);
    // An ASSERT failing here returns from SetUp with later members still null, which is why
    // TearDown checks target_texture and device before using them.
    ASSERT_EQ(Window_Create(&app, "login panel", kWidth, kHeight), 1);
    ASSERT_EQ(Input_Init(&app), 1);
    Window_InitInput(&app);
    char error[512] = {};
    // The device is made from the window's platform handle, so Window_Create must already have
    // succeeded; on failure `error` holds the reason and the assertion prints it.
    device = GPU_CreateDevice(Window_Platform(&app), error, sizeof error);
    ASSERT_NE(device, nullptr) << error;
    app.gpu = device;
    ASSERT_EQ(Time_Init(&app), 1);
    ASSERT_EQ(Asset_Init(&app, data_root.c_str(), device), 1);
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(Render_Init(&app, device), 1);
    Screen_SetSize(&app, kWidth, kHeight);
    // The texture matches the screen size set above, so Shot can read the whole frame back with
    // one GPU_ReadPixels of kWidth x kHeight.
    target_texture = GPU_CreateRenderTextureEx(device, kWidth, kHeight, 0, 1);
    ASSERT_NE(target_texture, nullptr);
    font = Font_Load(&app, "Assets/Fonts/DejaVuSans.ttf");
    ASSERT_TRUE(Font_Found(&app, font));
    // The hook stores each address in `opened` and returns 1 to report success, so tests can
    // compare `opened` with VerifyUrl() and no browser starts.
    Application_SetOpenURLHook(
        [](void* user, const char* address) {
            ((std::vector<std::string>*)user)->push_back(address);
            return 1;
        },
        &opened);
    // Drop whatever the window system queued while the window came up.
    Frame(false);
}

void LoginPanelTest::TearDown() {
    // The render texture is released while the device still exists; the device itself is destroyed
    // only near the end.
    if (target_texture) GPU_DestroyTexture(target_texture);
    Render_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    SpriteLibraries_Shutdown(&app);
    Asset_Shutdown(&app);
    Time_Shutdown(&app);
    Input_Shutdown(&app);
    OnlineTest::TearDown();
    if (device) {
        // EXPECT rather than ASSERT, so GPU_DestroyDevice and Window_Destroy still run when
        // validation messages were counted.
        EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
        GPU_DestroyDevice(device);
        app.gpu = nullptr;
    }
    // The window is destroyed after the device made from its platform handle.
    Window_Destroy(&app);
    fs::remove_all(data_root);
}

void LoginPanelTest::LoggedOut() {
    ASSERT_EQ(Init(platform.Base()), 1);
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
}

void LoginPanelTest::LoggedIn() {
    // The reply and the token file are in place before Init, and Settle runs before the check, so
    // LOGGED_IN is read only after the scripted exchange has had time to finish.
    platform.Always("oyun/ben", 200, R"({"user":{"id":7,"name":"Ayşe Yılmaz"}})");
    WriteTokenFile(platform.Base(), TestToken(30, 'p'));
    ASSERT_EQ(Init(platform.Base()), 1);
    Settle();
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_IN);
}

void LoginPanelTest::CodeShown() {
    LoggedOut();
    // The reply is built by concatenation so its verify address is exactly VerifyUrl(), which
    // tests compare with `opened` and with the shortened address the panel shows.
    std::string reply = R"({"deviceCode":"dev-1","userCode":"ABCD-1234","verifyUrl":")";
    reply += VerifyUrl();
    reply += "\"}";
    platform.Once("oyun/giris/baslat", 200, reply);
    Online_StartLogin(&app);
    Settle();
    ASSERT_EQ(Online_LoginState(&app), ONLINE_LOGIN_WAITING) << Online_LoginError(&app);
}

int LoginPanelTest::Frame(bool draw, const KST_OnlineLoginStyle* with, bool null_style) {
    // Ending the previous frame comes first, so after this call the frame list holds only this
    // frame's draws, which Entries and Shot then read.
    Render_EndFrame(&app);
    Input_BeginFrame(&app);
    // Events queued by Push are picked up here, between Input_BeginFrame and Input_EndEvents, so
    // the panel sees them in this same frame.
    Window_PollEvents(&app);
    Input_EndEvents(&app);
    Time_Update(&app);
    OnlineTest::Frame();
    if (!draw) return 0;
    // Style choice: null_style forces nullptr, otherwise `with` if given, otherwise the fixture's
    // `style`; with draw false the panel is skipped and 0 is returned.
    return OnlineLogin_Draw(&app, &panel, null_style ? nullptr : with ? with : &style, nullptr);
}

std::vector<uint8_t> LoginPanelTest::Shot(const char* name) {
    Transform_UpdateWorld(&app);
    GPURenderTarget target = GPU_RenderTextureTarget(target_texture);
    RenderStats stats{};
    Render_Cameras(&app, target, &stats);
    // 480 * 320 * 4 = 614400 bytes, one RGBA byte quadruple per pixel in rows.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(GPU_ReadPixels(device, &target, 0, 0, kWidth, kHeight, pixels.data()), 1);
    if (const char* dir = getenv("KST_SHOT_DIR"))
        asset_test::WriteFile(std::string(dir) + "/login_panel_" + name + ".png",
                              asset_test::EncodePng(kWidth, kHeight, pixels));
    return pixels;
}

void LoginPanelTest::MatchesReference(const std::vector<uint8_t>& pixels, const char* name) {
    std::string path = KST_TEST_SOURCE_DIR;
    path += "/tests/online_login_panel/reference/";
    path += name;
    path += ".png";
    // With KST_UPDATE_REFERENCES set, the shot becomes the new reference and no comparison is
    // made.
    if (getenv("KST_UPDATE_REFERENCES")) {
        asset_test::WriteFile(path, asset_test::EncodePng(kWidth, kHeight, pixels));
        return;
    }
    int w = 0, h = 0;
    uint8_t* reference = Image_LoadFile(path.c_str(), &w, &h);
    // ASSERT returns from this helper when the file is missing, before Image_Free would be reached
    // with a null pointer.
    ASSERT_NE(reference, nullptr) << "no reference " << path << " (KST_UPDATE_REFERENCES=1 writes it)";
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    if (w == kWidth && h == kHeight) {
        // Glyph edges may shift by a shade between drivers; shapes and
        // colours may not.
        double total = 0;
        size_t off = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            int worst = 0;
            // Only R, G and B are compared (c < 3); alpha is ignored. A pixel off by 60 in green
            // alone adds 60 to total and counts as off.
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(pixels[i + c]) - int(reference[i + c])));
            total += worst;
            off += worst > 48;
        }
        // 480 * 320 = 153600 pixels, so the summed worst-channel differences must stay below
        // 76800.
        EXPECT_LT(total / double(kWidth * kHeight), 0.5) << name;
        // 153600 / 500 = 307, so at most 306 pixels may differ by more than 48 in any channel.
        EXPECT_LT(off, size_t(kWidth * kHeight / 500)) << name << ": pixels far from the reference";
    }
    Image_Free(reference);
}

void LoginPanelTest::Push(SDL_Event& event) {
    // A fatal assertion here ends only this helper, not the calling test body.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void LoginPanelTest::Key(SDL_Scancode code, bool down) {
    SDL_Event e;
    // Zeroing leaves every unset field (timestamp, modifiers, keysym.sym, repeat) at 0, so only
    // the scancode tells keys apart.
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(Window_Platform(&app));
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    Push(e);
}

void LoginPanelTest::MouseTo(float x, float y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(Window_Platform(&app));
    // SDL motion coordinates are integers; lround rounds halves away from zero (239.5 gives 240).
    // The result is kept for MouseButton.
    e.motion.x = mouse_x = int(std::lround(x));
    e.motion.y = mouse_y = int(std::lround(y));
    Push(e);
}

void LoginPanelTest::MouseButton(bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(Window_Platform(&app));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A button event carries the last MouseTo position, or 0,0 if MouseTo has not been called yet.
    e.button.x = mouse_x;
    e.button.y = mouse_y;
    Push(e);
}

void LoginPanelTest::Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    // Touch id 7 is fixed; fingers differ only by fingerId.
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = finger;
    // SDL touch coordinates are normalised to 0..1, so a pixel x of 240 becomes 240 / 480 = 0.5.
    e.tfinger.x = x / kWidth;
    e.tfinger.y = y / kHeight;
    e.tfinger.windowID = SDL_GetWindowID(Window_Platform(&app));
    Push(e);
}

int LoginPanelTest::Click(int i) {
    // Move, press and release are all queued before a single Frame, so the panel sees the whole
    // click in one frame.
    MouseTo(ButtonX(i), ButtonY(i));
    MouseButton(true);
    MouseButton(false);
    return Frame();
}

std::vector<const DrawEntry*> LoginPanelTest::Entries(int kind) {
    RenderList* list = Render_FrameList(&app);
    const RenderArray& entries = list->arrays[RENDER_LIST_ENTRIES];
    std::vector<const DrawEntry*> out;
    for (int32_t i = 0; i < entries.count; i++) {
        // The pointers point into the frame list's own rows; nothing is copied.
        const DrawEntry* e = static_cast<const DrawEntry*>(entries.rows) + i;
        if (e->kind == kind) out.push_back(e);
    }
    return out;
}

const UIInstance* LoginPanelTest::Rows(const DrawEntry* entry) {
    // An entry's `first` indexes the UI instance array, so Rows(e)[0] up to Rows(e)[e->count - 1]
    // are that entry's instances.
    return RenderList_Rows<UIInstance>(Render_FrameList(&app), RENDER_LIST_UI_INSTANCES) + entry->first;
}
