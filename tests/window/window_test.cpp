// The window on a real X server: size, modes, closing, the cursor, and
// events pushed through the platform's queue reaching input.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/app.h"
#include "core/input/input.h"
#include "core/prefs/prefs.h"
#include "core/window/window.h"

namespace fs = std::filesystem;

// Each test drives a bare App with its own config and no project: Create opens the window and
// input, Frame runs one input frame, and TearDown shuts down input, then the window, then closes
// the preferences.
class WindowX11 : public ::testing::Test {
protected:
    App app{};
    KST_AppConfig config{};
    void SetUp() override { app.config = &config; }
    void TearDown() override {
        Input_Shutdown(&app);
        Window_Destroy(&app);
        PlayerPrefs_Close(&app);
    }
    // Input_Init needs the window to exist, and Window_InitInput runs last, once both the window
    // and input are up.
    void Create(int width, int height) {
        ASSERT_EQ(Window_Create(&app, "test", width, height), 1);
        ASSERT_EQ(Input_Init(&app), 1);
        Window_InitInput(&app);
    }
    // The order matters: Input_BeginFrame clears the previous frame's edges, polling feeds the
    // queued events in, and Input_EndEvents finishes the frame, so a key pressed in one Frame
    // reads as pressed only in that Frame.
    void Frame() {
        Input_BeginFrame(&app);
        Window_PollEvents(&app);
        Input_EndEvents(&app);
    }
    // memset zeroes every field not set below, so only type, window id, state and scancode carry
    // values; SDL_PushEvent returns 1 when the event was queued.
    void PushKey(SDL_Scancode code, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(Window_Platform(&app));
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(WindowX11, OpensAtTheGivenSizeAndEndsWhenClosed) {
    Create(800, 600);
    int w = 0, h = 0;
    Window_GetPixelSize(&app, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(Screen_FullScreenMode(&app), 0);
    // While the window is open, polling returns 1.
    EXPECT_EQ(Window_PollEvents(&app), 1);

    SDL_Event close;
    memset(&close, 0, sizeof close);
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(Window_Platform(&app));
    SDL_PushEvent(&close);
    // The pushed close is consumed here and polling reports 0; the second call shows the closed
    // state persists with an empty queue.
    EXPECT_EQ(Window_PollEvents(&app), 0);
    EXPECT_EQ(Window_PollEvents(&app), 0);  // stays closed
}

TEST_F(WindowX11, ZeroSizeFallsBackToTheDefault) {
    // Both the zero width and the negative height are replaced, giving the 1280 x 720 default.
    Create(0, -5);
    int w = 0, h = 0;
    Window_GetPixelSize(&app, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

TEST_F(WindowX11, SwitchesBetweenWindowedAndBorderlessFullscreen) {
    Create(640, 480);
    Resolution desktop;
    // The desktop size is read first, because the borderless window's size is checked against it
    // below.
    ASSERT_EQ(Window_DesktopResolution(&app, &desktop), 1);

    ASSERT_EQ(Window_SetMode(&app, SCREEN_FULLSCREEN_WINDOW, 0, 0), 1);
    EXPECT_EQ(Screen_FullScreenMode(&app), 1);
    // One Frame lets the platform's resize events be handled before the size is read.
    Frame();
    int w = 0, h = 0;
    Window_GetPixelSize(&app, &w, &h);
    EXPECT_EQ(w, desktop.width);
    EXPECT_EQ(h, desktop.height);

    ASSERT_EQ(Window_SetMode(&app, SCREEN_WINDOWED, 800, 500), 1);
    EXPECT_EQ(Screen_FullScreenMode(&app), 0);
    Frame();
    Window_GetPixelSize(&app, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 500);

    // An exclusive mode the display cannot show becomes borderless fullscreen.
    Window_SetMode(&app, SCREEN_EXCLUSIVE_FULLSCREEN, 99999, 99999);
    // 99999 x 99999 is no display mode, so the request falls back to borderless, mode 1.
    EXPECT_EQ(Screen_FullScreenMode(&app), 1);
    Window_SetMode(&app, SCREEN_WINDOWED, 640, 480);

    // Modes outside 0-2 are windowed; the choice is remembered.
    const std::string prefs = (fs::temp_directory_path() / ("kst_window_prefs_" + std::to_string(getpid()))).string();
    // With preferences open, the Screen setters also write what they set.
    ASSERT_EQ(PlayerPrefs_OpenFile(&app, prefs.c_str()), 1);
    // 7 lies outside 0-2, so it is both applied and stored as 0.
    Screen_SetFullScreenMode(&app, 7);
    EXPECT_EQ(Screen_FullScreenMode(&app), 0);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "Ekran Modu", -1), 0);
    Screen_SetResolution(&app, 700, 400, 0);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "Ekran Genislik", 0), 700);
    EXPECT_EQ(PlayerPrefs_GetInt(&app, "Ekran Yukseklik", 0), 400);
    // The inputs start at values unlike the saved ones, so the overwrite can be seen.
    int width = 1, height = 1, mode = 2;
    Screen_ApplySavedSettings(&app, &width, &height, &mode);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 400);
    EXPECT_EQ(mode, 0);
    // A 7 written straight into the preferences is also read back as windowed.
    PlayerPrefs_SetInt(&app, "Ekran Modu", 7);
    Screen_ApplySavedSettings(&app, &width, &height, &mode);
    EXPECT_EQ(mode, 0);
    PlayerPrefs_Close(&app);
    fs::remove(prefs);

    Resolution list[8];
    // Screen_Resolutions returns how many resolutions it found, writing at most 8 here.
    const int n = Screen_Resolutions(&app, list, 8);
    EXPECT_GE(n, 1);
    EXPECT_GT(list[0].width, 0);
    EXPECT_GE(Screen_Dpi(&app), 1.0f);
}

TEST_F(WindowX11, PushedKeysGiveTheirEdgesThroughThePlatformQueue) {
    Create(320, 200);
    // Return is bound to the Submit action, as the action edges below show.
    const InputAction submit = Input_FindAction(&app, "Submit");
    PushKey(SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_EQ(Input_KeyPressed(&app, SDL_SCANCODE_RETURN), 1);
    EXPECT_EQ(Input_ActionPressed(&app, submit), 1);
    Frame();
    // On the next Frame the key is held: down, but no longer pressed.
    EXPECT_EQ(Input_KeyDown(&app, SDL_SCANCODE_RETURN), 1);
    EXPECT_EQ(Input_KeyPressed(&app, SDL_SCANCODE_RETURN), 0);
    PushKey(SDL_SCANCODE_RETURN, false);
    Frame();
    EXPECT_EQ(Input_KeyReleased(&app, SDL_SCANCODE_RETURN), 1);
    EXPECT_EQ(Input_ActionReleased(&app, submit), 1);
}

TEST_F(WindowX11, CursorRequestsAndCustomImage) {
    Create(320, 200);
    // Null pixels select the default cursor.
    EXPECT_EQ(Cursor_SetCursor(&app, nullptr, 0, 0, 0, 0), 1);  // default cursor
    const uint32_t serial = app.cursor_serial;
    uint8_t pixels[4 * 4 * 4];
    memset(pixels, 0xff, sizeof pixels);
    // 64 bytes hold a 4 x 4 image at 4 bytes per pixel; the hotspot (10, -3) lies outside that
    // image and the call still succeeds.
    EXPECT_EQ(Cursor_SetCursor(&app, pixels, 4, 4, 10, -3), 1);  // hotspot clamped
    EXPECT_NE(app.custom_cursor, nullptr);
    // Setting a custom image moves cursor_serial on by exactly one.
    EXPECT_EQ(app.cursor_serial, serial + 1);
    Frame();

    Cursor_SetLockState(&app, CURSOR_LOCK_CONFINED);
    EXPECT_EQ(Cursor_LockState(&app), CURSOR_LOCK_CONFINED);
    Cursor_SetVisible(&app, 0);
    Frame();
    EXPECT_EQ(Cursor_IsVisible(&app), 0);
    Cursor_SetLockState(&app, CURSOR_LOCK_NONE);
    Cursor_SetVisible(&app, 1);
    Frame();
    EXPECT_EQ(Cursor_LockState(&app), CURSOR_LOCK_NONE);
    // SDL's own query confirms the platform cursor is shown again, not only the engine's flag.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(Cursor_SetCursor(&app, nullptr, 0, 0, 0, 0), 1);
    // Asking for the default cursor again releases the custom image.
    EXPECT_EQ(app.custom_cursor, nullptr);
}

TEST_F(WindowX11, AVirtualGamepadsStickDrivesMove) {
    // Other suites' windows on the shared display may hold the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    Create(320, 200);
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Axis and button counts equal SDL's game controller maxima, matching the gamepad type set
    // above.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "KST test pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    // A negative index means the attach failed, and SDL_GetError then explains why.
    ASSERT_GE(device, 0) << SDL_GetError();
    // This Frame handles the device-added event, after which one gamepad is counted.
    Frame();
    ASSERT_EQ(Input_GamepadCount(&app), 1);

    // The device index is turned into an instance id to reach the joystick that is already open.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joystick, nullptr);
    // On the raw axes full right is 32767 and full up is -32768.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    // SDL_JoystickUpdate turns the virtual values into events before the Frame reads them.
    SDL_JoystickUpdate();
    Frame();
    const InputVec2 move = Input_ActionVector(&app, Input_FindAction(&app, "Move"));
    // Raw (1, -1) becomes (1, 1) with up positive, and normalising gives 1 / sqrt(2), about
    // 0.7071, on each axis.
    EXPECT_NEAR(move.x, 0.70710678f, 1e-4);  // right and up, normalised
    EXPECT_NEAR(move.y, 0.70710678f, 1e-4);
    // Button A drives the Jump action.
    EXPECT_EQ(Input_ActionPressed(&app, Input_FindAction(&app, "Jump")), 1);

    SDL_JoystickDetachVirtual(device);
    // The Frame after detaching handles the removal, and the count drops to 0.
    Frame();
    EXPECT_EQ(Input_GamepadCount(&app), 0);
}

TEST(WindowResolutions, RepeatedSizesKeepTheirFirstRefreshRate) {
    const Resolution modes[] = {{1920, 1080, 144.0f}, {1920, 1080, 60.0f}, {1280, 720, 60.0f}};
    Resolution out[2];
    // Repeats of a width and height are dropped keeping the first, so 1920x1080 keeps 144 Hz and
    // 1280x720 follows it: 2 results.
    ASSERT_EQ(Window_UniqueResolutions(modes, 3, out, 2), 2);
    EXPECT_EQ(out[0].width, 1920);
    EXPECT_FLOAT_EQ(out[0].refresh_rate, 144.0f);
    EXPECT_EQ(out[1].height, 720);
    Resolution one[1];
    EXPECT_EQ(Window_UniqueResolutions(modes, 3, one, 1), 2);  // still counts both
    // With no output buffer, the call only counts.
    EXPECT_EQ(Window_UniqueResolutions(modes, 3, nullptr, 0), 2);
}

TEST(ScreenWithoutWindow, OnlyTheModeIsStored) {
    App app{};
    // Without a window, the mode is only stored.
    Screen_SetFullScreenMode(&app, 2);
    EXPECT_EQ(Screen_FullScreenMode(&app), 2);
    // Width 0 makes the call do nothing, so the mode stays 2 instead of taking the 1.
    Screen_SetResolution(&app, 0, 600, 1);  // no size: nothing
    EXPECT_EQ(Screen_FullScreenMode(&app), 2);
    app.screen_width = 300;
    app.screen_height = 200;
    Resolution r[1];
    // Without a window, the only resolution listed is the App's own screen size.
    EXPECT_EQ(Screen_Resolutions(&app, r, 1), 1);
    EXPECT_EQ(r[0].width, 300);
    // With no window, the DPI is 96.
    EXPECT_FLOAT_EQ(Screen_Dpi(&app), 96.0f);
    EXPECT_EQ(Window_PollEvents(&app), 0);
    // A null App still reports a visible cursor.
    EXPECT_EQ(Cursor_IsVisible(nullptr), 1);
}

TEST(WindowFitSize, ShrinksToTheAreaKeepingTheAspect) {
    // fitted is the expected return, 1 when the size was shrunk and 0 when left alone; 1280x720 in
    // 1366x700 scales by 700 / 720 to 1244.4, giving 1244; 720x1280 in 960x540 scales by 540 /
    // 1280 = 0.421875 to 303.75, giving 303; 100000x2 scales by 0.0096 and its height of 0.0192 is
    // raised to 1.
    struct Case {
        int w, h, area_w, area_h;
        int fitted, want_w, want_h;
    } cases[] = {
        {1280, 720, 960, 540, 1, 960, 540},     // a small screen
        {1280, 720, 1366, 700, 1, 1244, 700},  // a wide screen less its task bar
        {1280, 720, 1920, 1040, 0, 1280, 720},  // fits already
        {1280, 720, 1280, 720, 0, 1280, 720},   // exactly
        {720, 1280, 960, 540, 1, 303, 540},    // tall: the height bounds it
        {100000, 2, 960, 540, 1, 960, 1},      // never below one pixel
        {0, 720, 960, 540, 0, 0, 720},          // no size: left alone
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        // The size printed with each failure tells which row of the table broke.
        EXPECT_EQ(Window_FitSize(&w, &h, c.area_w, c.area_h), c.fitted) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h;
    }
}
