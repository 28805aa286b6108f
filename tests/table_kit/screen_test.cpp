// The overlay layer in window pixels: bars, and the menu input helpers fed
// with hand-made keyboard, mouse and gamepad events.

#include <cmath>

#include "tests/table_kit/kit_fixture.h"

// axes is the caller-owned state that Ekran_Yatay, Ekran_Dikey and Ekran_Secim keep between
// frames, so a stick held past its threshold steps only once; each test starts it at zero.
class Screen : public KitTest {
protected:
    float axes[EKRAN_EKSEN_DURUMU] = {};

    // A press of mouse button 1 with its position filled in, which the selection test reads for
    // hit testing.
    static SDL_Event Click(int x, int y) {
        SDL_Event e = MouseButton(1, true);
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // Maps -1..1 onto SDL's uneven axis range: negative values scale by 32768 and positive ones by
    // 32767, so -0.9 becomes -29491 and 0.8 becomes 26214.
    static SDL_Event Stick(int axis, float value) {
        return PadAxis(7, axis, (int)std::lround(value * (value < 0 ? 32768.0f : 32767.0f)));
    }
    static SDL_Event Pad(int button) { return PadButton(7, button, true); }
    // Sends a device-added event for pad 7, the id every pad event here uses, and checks that the
    // input layer now counts it.
    void ConnectPad() {
        Frame(PadDevice(7, true));
        ASSERT_EQ(Input_GamepadCount(&app), 1);
    }
};

TEST_F(Screen, BarFillsItsClampedFractionOverTheBackground) {
    const float zemin[4] = {0.1f, 0.1f, 0.1f, 1}, dolgu[4] = {0.9f, 0.2f, 0.2f, 1};
    struct Case {
        float fraction;
        float fill_width;  // 0: no fill drawn
    };
    // The fraction is clamped to 0..1 and NaN counts as 0; the fill is fraction times the
    // 200-pixel width, so 0.25 gives 50, and nothing at or below zero is drawn.
    const Case cases[] = {{1.7f, 200}, {1.0f, 200}, {0.25f, 50}, {0.0f, 0}, {-0.2f, 0}, {NAN, 0}};
    for (const Case& k : cases) {
        ClearList();
        Ekran_Cubuk(&app, 10, 20, 200, 8, k.fraction, zemin, dolgu, 30);
        // The background is always entry 0; a fill, when present, comes after it one order higher.
        ASSERT_EQ(EntryCount(), k.fill_width > 0 ? 2 : 1) << k.fraction;
        float box[4];
        Box(Row(0), box);
        EXPECT_FLOAT_EQ(box[2] - box[0], 200.0f);
        EXPECT_EQ(Entry(0).order_in_layer, 30);
        EXPECT_FLOAT_EQ(Row(0).color[0], 0.1f);
        if (k.fill_width <= 0) continue;
        Box(Row(1), box);
        EXPECT_FLOAT_EQ(box[0], 10.0f);
        EXPECT_FLOAT_EQ(box[1], 20.0f);
        EXPECT_FLOAT_EQ(box[2] - box[0], k.fill_width) << k.fraction;
        EXPECT_FLOAT_EQ(box[3], 28.0f);
        EXPECT_EQ(Entry(1).order_in_layer, 31);
        EXPECT_FLOAT_EQ(Row(1).color[0], 0.9f);
    }
}

TEST_F(Screen, ConfirmAndBackTakeKeysAndPadButtonsOnTheirFirstFrame) {
    ConnectPad();
    struct Case {
        SDL_Event event;
        int confirm, back;
    };
    // Return, keypad Enter, Space and pad A confirm; Escape and pad B go back; E and pad X do
    // neither.
    const Case cases[] = {
        {Key(SDL_SCANCODE_RETURN, true), 1, 0},   {Key(SDL_SCANCODE_KP_ENTER, true), 1, 0},
        {Key(SDL_SCANCODE_SPACE, true), 1, 0},    {Key(SDL_SCANCODE_ESCAPE, true), 0, 1},
        {Pad(SDL_CONTROLLER_BUTTON_A), 1, 0},     {Pad(SDL_CONTROLLER_BUTTON_B), 0, 1},
        {Key(SDL_SCANCODE_E, true), 0, 0},        {Pad(SDL_CONTROLLER_BUTTON_X), 0, 0},
    };
    for (const Case& k : cases) {
        Frame(k.event);
        EXPECT_EQ(Ekran_Onay(&app), k.confirm);
        EXPECT_EQ(Ekran_Geri(&app), k.back);
        Frame();  // still held: no longer a press
        EXPECT_EQ(Ekran_Onay(&app), 0);
        EXPECT_EQ(Ekran_Geri(&app), 0);
        // Build the matching release, key or pad button, so the next case begins with nothing
        // held.
        SDL_Event up = k.event;
        if (up.type == SDL_KEYDOWN) up = Key(up.key.keysym.scancode, false);
        else up = PadButton(7, up.cbutton.button, false);
        Frame(up);
    }
}

TEST_F(Screen, AxisStepsFromKeysAndPadsWithPadsDecidingLast) {
    ConnectPad();
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        int horizontal;
    };
    const Case cases[] = {
        {"Left", {Key(SDL_SCANCODE_LEFT, true)}, -1},
        {"A", {Key(SDL_SCANCODE_A, true)}, -1},
        {"Right", {Key(SDL_SCANCODE_RIGHT, true)}, 1},
        {"D", {Key(SDL_SCANCODE_D, true)}, 1},
        {"Left and D: positive keys win", {Key(SDL_SCANCODE_LEFT, true), Key(SDL_SCANCODE_D, true)}, 1},
        {"pad's left button beats the Right key", {Key(SDL_SCANCODE_RIGHT, true), Pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, -1},
        {"pad's right button", {Pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, 1},
        {"right button while the stick is held left", {Stick(0, -0.9f), Pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, 1},
        {"nothing", {}, 0},
    };
    for (const Case& k : cases) {
        // Cleared per case so a stick value from the last case cannot suppress or cause a step.
        for (float& a : axes) a = 0;
        // A frame opened by hand because the case's events sit in a vector, which the variadic
        // Frame helper cannot take.
        Input_BeginFrame(&app);
        for (const SDL_Event& e : k.events) Send(e);
        Input_EndEvents(&app);
        EXPECT_EQ(Ekran_Yatay(&app, axes), k.horizontal) << k.what;
        // Release every key, button and the stick together so later cases start from rest.
        Frame(Key(SDL_SCANCODE_LEFT, false), Key(SDL_SCANCODE_RIGHT, false), Key(SDL_SCANCODE_A, false),
              Key(SDL_SCANCODE_D, false), PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
              PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), Stick(0, 0));
    }
    // Vertical: Up and W up, Down and S down.
    const SDL_Scancode vertical[4] = {SDL_SCANCODE_UP, SDL_SCANCODE_W, SDL_SCANCODE_DOWN, SDL_SCANCODE_S};
    for (int i = 0; i < 4; i++) {
        Frame(Key(vertical[i], true));
        EXPECT_EQ(Ekran_Dikey(&app, axes), i < 2 ? -1 : 1) << i;
        EXPECT_EQ(Ekran_Yatay(&app, axes), 0);
        Frame(Key(vertical[i], false));
    }
}

TEST_F(Screen, HeldStickStepsOnceUntilItComesBack) {
    ConnectPad();
    const int axis = SDL_CONTROLLER_AXIS_LEFTY;
    struct Step {
        float value;
        int want;
    };
    // A step fires when the value crosses beyond 0.5 in either direction; after that, only a
    // return to 0.5 or less re-arms it, which is why 0.8, 1.0 and 0.6 after the first 0.8 all give
    // 0.
    const Step steps[] = {
        {0.8f, 1},  {0.8f, 0},  {1.0f, 0},  {0.6f, 0},   // pushed down and held: one step down the list
        {0.4f, 0},  {0.7f, 1},                           // back to 0.5 or less, then across again
        {-0.7f, -1}, {-0.9f, 0}, {-0.3f, 0}, {-0.6f, -1},  // and the same upwards
    };
    for (const Step& s : steps) {
        Frame(Stick(axis, s.value));
        EXPECT_EQ(Ekran_Dikey(&app, axes), s.want) << s.value;
        EXPECT_NEAR(axes[4], s.value, 1e-4f);  // vertical values live in entries 4-7
        EXPECT_EQ(axes[0], 0.0f);
    }
}

TEST_F(Screen, SelectionStepsWrapsAndConfirms) {
    int32_t index = 7;
    Frame(Key(SDL_SCANCODE_RETURN, true));
    // With Return pressed, an index of 7 in a list of 3 is reset to 0 and that item is chosen, so
    // the return value is the chosen index.
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 3, &index, 0, 0), 0);  // out of range starts from 0
    EXPECT_EQ(index, 0);
    Frame(Key(SDL_SCANCODE_RETURN, false), Key(SDL_SCANCODE_UP, true));
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 3, &index, 0, 0), -1);  // a step alone chooses nothing
    EXPECT_EQ(index, 2);                                                 // wrapped backwards
    Frame(Key(SDL_SCANCODE_UP, false), Key(SDL_SCANCODE_DOWN, true));
    Ekran_Secim(&app, axes, nullptr, 3, &index, 0, 0);
    EXPECT_EQ(index, 0);  // wrapped forwards
    // Horizontal lists ignore the vertical keys.
    Frame(Key(SDL_SCANCODE_DOWN, false), Key(SDL_SCANCODE_DOWN, true));
    Frame(Key(SDL_SCANCODE_RIGHT, true));
    Ekran_Secim(&app, axes, nullptr, 3, &index, EKRAN_SECIM_YATAY, 0);
    EXPECT_EQ(index, 1);
    Frame(Key(SDL_SCANCODE_RIGHT, false));

    // Digits pick directly, only items that exist.
    Frame(Key(SDL_SCANCODE_3, true));
    // Digits count from 1: key 3 chooses index 2, while 9 is past the five items and leaves the
    // index where it was.
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 5, &index, EKRAN_SECIM_RAKAMLAR, 0), 2);
    Frame(Key(SDL_SCANCODE_3, false), Key(SDL_SCANCODE_9, true));
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 5, &index, EKRAN_SECIM_RAKAMLAR, 0), -1);
    EXPECT_EQ(index, 2);
    Frame(Key(SDL_SCANCODE_9, false), Key(SDL_SCANCODE_1, true));
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 5, &index, 0, 0), -1);  // without the flag digits do nothing
    Frame(Key(SDL_SCANCODE_1, false));

    // Nothing to choose from, or nowhere to keep the state.
    Frame(Key(SDL_SCANCODE_RETURN, true));
    // An empty list, no axis state, no index or the blocked flag all return -1 even with confirm
    // pressed.
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 0, &index, 0, 0), -1);
    EXPECT_EQ(Ekran_Secim(&app, nullptr, nullptr, 3, &index, 0, 0), -1);
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 3, nullptr, 0, 0), -1);
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 3, &index, 0, 1), -1);  // blocked
}

TEST_F(Screen, BlockedSelectionStillWatchesTheStick) {
    ConnectPad();
    int32_t index = 0;
    Frame(Stick(SDL_CONTROLLER_AXIS_LEFTY, 0.9f));
    // While blocked, the stick's crossing is still recorded in axes, so no step is queued for when
    // the block lifts.
    EXPECT_EQ(Ekran_Secim(&app, axes, nullptr, 4, &index, 0, 1), -1);
    EXPECT_EQ(index, 0);
    // Unblocked while the stick is still held: the crossing was already seen.
    Frame(Stick(SDL_CONTROLLER_AXIS_LEFTY, 0.9f));
    Ekran_Secim(&app, axes, nullptr, 4, &index, 0, 0);
    EXPECT_EQ(index, 0);
}

TEST_F(Screen, MouseHighlightsOnMoveAndChoosesOnPress) {
    // Each item is x, y, width, height in a flat array; the pointer at (150, 170) lies in the
    // second.
    const float rects[3][4] = {{100, 100, 200, 40}, {100, 150, 200, 40}, {100, 200, 200, 40}};
    int32_t index = 0;
    Frame(MouseMotion(150, 170, 3, 0));
    EXPECT_EQ(Ekran_Secim(&app, axes, &rects[0][0], 3, &index, 0, 0), -1);
    EXPECT_EQ(index, 1);
    // The pointer resting over another item does not move the highlight.
    Frame(MouseMotion(150, 220, 0, 0));
    Frame();
    EXPECT_EQ(Ekran_Secim(&app, axes, &rects[0][0], 3, &index, 0, 0), -1);
    EXPECT_EQ(index, 1);
    // A press chooses at once; edges count as inside.
    Frame(Click(300, 240));
    EXPECT_EQ(Ekran_Secim(&app, axes, &rects[0][0], 3, &index, 0, 0), 2);
    EXPECT_EQ(Ekran_FareIcinde(&app, 100, 200, 200, 40), 1);
    EXPECT_EQ(Ekran_FareIcinde(&app, 100, 200, 199.5f, 40), 0);
    // A press without motion does not count as moving the mouse, so it does not change the
    // highlight on its own.
    EXPECT_EQ(Ekran_FareKipirdadi(&app), 0);
    // Over no item: the confirm key chooses the current one.
    Frame(MouseButton(1, false), MouseMotion(10, 10, 1, 1), Key(SDL_SCANCODE_SPACE, true));
    EXPECT_EQ(Ekran_FareKipirdadi(&app), 1);
    EXPECT_EQ(Ekran_Secim(&app, axes, &rects[0][0], 3, &index, 0, 0), 2);
}

TEST_F(Screen, ScaleFollowsTheWindowHeight) {
    struct Case {
        int height;
        float design, want;
    };
    // Scale is window height over design height, with 720 used when the design height is zero or
    // negative and 1.0 when the height is zero: 1080 / 720 and 900 / 600 both give 1.5.
    const Case cases[] = {{1080, 720, 1.5f}, {720, 0, 1.0f}, {360, -5, 0.5f}, {0, 720, 1.0f}, {900, 600, 1.5f}};
    for (const Case& k : cases) {
        app.screen_height = k.height;
        EXPECT_FLOAT_EQ(Ekran_Olcek(&app, k.design), k.want) << k.height << " / " << k.design;
    }
}
