// The login panel driven by events pushed through the window's queue: the
// key that opened it, cancelling with Escape, focus by mouse and keys, clicks
// that change their mind, and touches older than the panel.

#include <chrono>
#include <cstring>
#include <thread>

#include "core/input/input.h"
#include "tests/online_login_panel/login_panel_fixture.h"

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST_F(LoginPanelTest, ReturnHeldAsThePanelAppearsWaitsForItsRelease) {
    LoggedOut();
    style.navigation = 1;
    platform.Always("oyun/giris/baslat", 200, "{}");
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    Frame();
    EXPECT_EQ(panel.armed, 0);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT) << "the key that opened the panel acted on it";
    Key(SDL_SCANCODE_RETURN, false);
    Frame();
    EXPECT_EQ(panel.armed, 1);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_REQUESTING) << "a fresh press chooses the focused button";

    // A gap disarms the panel again.
    Skip();
    Skip();
    Frame();
    EXPECT_EQ(panel.armed, 0);
    EXPECT_EQ(panel.shown_time, 0.0f);
}

TEST_F(LoginPanelTest, EscapeCancelsAShownCodeOnlyWithNavigation) {
    CodeShown();
    for (int navigation : {0, 1}) {
        SCOPED_TRACE(navigation);
        style.navigation = navigation;
        Frame();
        Key(SDL_SCANCODE_ESCAPE, true);
        Frame();
        Key(SDL_SCANCODE_ESCAPE, false);
        Frame();
        EXPECT_EQ(Online_LoginState(&app), navigation ? ONLINE_LOGIN_LOGGED_OUT : ONLINE_LOGIN_WAITING);
    }
}

// The login states offer at most two buttons (the close button is left out
// while a code is requested or shown), so Tab from the second wraps to the first.
TEST_F(LoginPanelTest, TheMouseMovesTheFocusAndTabMovesItOn) {
    LoggedOut();
    style.navigation = 1;
    style.close_button = 1;
    style.font = font;
    MouseTo(2, 2);
    Frame();
    ASSERT_EQ(panel.button_count, 2);
    EXPECT_EQ(panel.focus, 0);
    MouseTo(ButtonX(1), ButtonY(1));
    Frame();
    EXPECT_EQ(panel.focus, 1);
    Key(SDL_SCANCODE_TAB, true);
    Frame();
    EXPECT_EQ(panel.focus, 0) << "Tab from the last button goes round to the first";
    Key(SDL_SCANCODE_TAB, false);
    Key(SDL_SCANCODE_LEFT, true);
    Frame();
    EXPECT_EQ(panel.focus, 1) << "Left from the first goes round to the last";
    Key(SDL_SCANCODE_LEFT, false);
    // Both at once: next wins.
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_DOWN, true);
    Frame();
    EXPECT_EQ(panel.focus, 0);
    Key(SDL_SCANCODE_UP, false);
    Key(SDL_SCANCODE_DOWN, false);
    Frame();
    // A mouse that stays put leaves the keys' focus alone; Space confirms it.
    Key(SDL_SCANCODE_RIGHT, true);
    Frame();
    EXPECT_EQ(panel.focus, 1);
    Key(SDL_SCANCODE_RIGHT, false);
    Key(SDL_SCANCODE_SPACE, true);
    EXPECT_EQ(Frame(), 1) << "the focused close button";
    Key(SDL_SCANCODE_SPACE, false);

    // Without navigation the keys do nothing.
    style.navigation = 0;
    Frame();
    Key(SDL_SCANCODE_TAB, true);
    Frame();
    EXPECT_EQ(panel.focus, 1);
}

TEST_F(LoginPanelTest, APressOnOneButtonAndAReleaseOnAnotherChooseNothing) {
    LoggedOut();
    style.close_button = 1;
    Frame();
    MouseTo(ButtonX(0), ButtonY(0));
    MouseButton(true);
    Frame();
    EXPECT_EQ(panel.pressed, 1);
    MouseTo(ButtonX(1), ButtonY(1));
    MouseButton(false);
    EXPECT_EQ(Frame(), 0) << "the release chose the close button";
    EXPECT_EQ(panel.pressed, 0);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT) << "the press chose the login button";
    // Pressed outside, released on a button: nothing either.
    MouseTo(2, 2);
    MouseButton(true);
    Frame();
    MouseTo(ButtonX(1), ButtonY(1));
    MouseButton(false);
    EXPECT_EQ(Frame(), 0);
    // A click the panel's first frame sees belongs to what was there before.
    Skip();
    EXPECT_EQ(Click(1), 0);
    EXPECT_EQ(Click(1), 1);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT) << "closing changed the login";
}

TEST_F(LoginPanelTest, ATouchBegunBeforeThePanelReappearedChoosesNothing) {
    LoggedOut();
    style.close_button = 1;
    Input_SetSimulateMouseWithTouches(&app, 0);
    Frame();
    const float x = ButtonX(1), y = ButtonY(1);
    // Begun while the panel was away, ended on the close button once it is back.
    Skip();
    Finger(SDL_FINGERDOWN, 1, x, y);
    Skip();
    Sleep(60);
    EXPECT_EQ(Frame(), 0);
    Finger(SDL_FINGERUP, 1, x, y);
    EXPECT_EQ(Frame(), 0) << "a touch older than the panel chose a button";

    // A tap begun and ended while the panel is shown chooses.
    for (int i = 0; i < 4; i++) {
        Sleep(20);
        Frame();
    }
    Finger(SDL_FINGERDOWN, 2, x, y);
    Frame();
    Finger(SDL_FINGERUP, 2, x, y);
    EXPECT_EQ(Frame(), 1);
    // One that slides off its button does not.
    Finger(SDL_FINGERDOWN, 3, x, y);
    Frame();
    Finger(SDL_FINGERMOTION, 3, ButtonX(0), ButtonY(0));
    Finger(SDL_FINGERUP, 3, ButtonX(0), ButtonY(0));
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);
}

// A virtual gamepad attached to the platform: its button changes arrive as
// the window system's own controller events.
TEST_F(LoginPanelTest, AGamepadMovesTheFocusAndConfirmsOnlyAfterItsButtonWasReleased) {
    SDL_VirtualJoystickDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.name = "login panel pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    for (int i = 0; i < 10 && Input_GamepadCount(&app) == 0; i++) Skip();
    ASSERT_EQ(Input_GamepadCount(&app), 1) << "the virtual pad did not connect";
    auto button = [&](int which, bool down) {
        SDL_JoystickSetVirtualButton(stick, which, down ? 1 : 0);
        return Frame();
    };

    LoggedOut();
    style.navigation = 1;
    style.close_button = 1;
    EXPECT_EQ(button(INPUT_PAD_SOUTH, true), 0);
    EXPECT_EQ(button(INPUT_PAD_DPAD_RIGHT, true), 0);
    EXPECT_EQ(panel.focus, 1) << "the d-pad moves the focus while unarmed";
    EXPECT_EQ(panel.armed, 0) << "south is still held";
    button(INPUT_PAD_DPAD_RIGHT, false);
    button(INPUT_PAD_SOUTH, false);
    EXPECT_EQ(panel.armed, 1);
    EXPECT_EQ(button(INPUT_PAD_SOUTH, true), 1) << "south chooses the focused close button";
    button(INPUT_PAD_SOUTH, false);
    EXPECT_EQ(Online_LoginState(&app), ONLINE_LOGIN_LOGGED_OUT);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}
