// Device state: edges per frame and per fixed step, mouse, text, focus,
// gamepads, touches, press accounting and names.

#include <string>
#include <utility>
#include <vector>

#include "tests/input/input_fixture.h"

using InputState_ = InputFixture;

TEST_F(InputState_, KeyEdgesPerFrameAndPerFixedStep) {
    const int w = SDL_SCANCODE_W;
    Frame(Key(SDL_SCANCODE_W, true));
    EXPECT_EQ(Input_KeyDown(&app, w), 1);
    EXPECT_EQ(Input_KeyPressed(&app, w), 1);
    EXPECT_EQ(Input_KeyReleased(&app, w), 0);

    // A repeat changes nothing; the next frame only holds.
    Frame(Key(SDL_SCANCODE_W, true, true));
    EXPECT_EQ(Input_KeyDown(&app, w), 1);
    EXPECT_EQ(Input_KeyPressed(&app, w), 0);

    // The press happened two frames ago without a fixed step: the first
    // fixed step still sees it, an unconsuming pass keeps it, a second
    // consuming step in the same frame does not see it again.
    Input_BeginFixed(&app);
    EXPECT_EQ(Input_KeyPressed(&app, w), 1);
    Input_EndFixed(&app, 0);
    Input_BeginFixed(&app);
    EXPECT_EQ(Input_KeyPressed(&app, w), 1);
    Input_EndFixed(&app, 1);
    Input_BeginFixed(&app);
    EXPECT_EQ(Input_KeyPressed(&app, w), 0);
    EXPECT_EQ(Input_KeyDown(&app, w), 1);
    Input_EndFixed(&app, 1);

    Frame(Key(SDL_SCANCODE_W, false));
    EXPECT_EQ(Input_KeyDown(&app, w), 0);
    EXPECT_EQ(Input_KeyReleased(&app, w), 1);

    // A tap inside one frame gives both edges and no hold.
    Frame(Key(SDL_SCANCODE_A, true), Key(SDL_SCANCODE_A, false));
    EXPECT_EQ(Input_KeyPressed(&app, SDL_SCANCODE_A), 1);
    EXPECT_EQ(Input_KeyReleased(&app, SDL_SCANCODE_A), 1);
    EXPECT_EQ(Input_KeyDown(&app, SDL_SCANCODE_A), 0);

    // Out-of-range keys answer 0.
    EXPECT_EQ(Input_KeyDown(&app, 0), 0);
    EXPECT_EQ(Input_KeyDown(&app, 512), 0);
    EXPECT_EQ(Input_KeyDown(&app, -3), 0);
}

// A shortcut counts the modifiers held when its key went down, whichever
// frame they went down or come up in.
TEST_F(InputState_, ShortcutsTakeTheModifiersHeldAtTheKeysPress) {
    using Press = std::pair<SDL_Scancode, bool>;
    const SDL_Scancode a = SDL_SCANCODE_A, ctrl = SDL_SCANCODE_LCTRL, shift = SDL_SCANCODE_RSHIFT;
    struct Case {
        const char* what;
        std::vector<std::vector<Press>> frames;
        int modifiers;
        int expected;
    } cases[] = {
        {"ctrl held before, up in A's frame", {{{ctrl, true}}, {{a, true}, {a, false}, {ctrl, false}}}, INPUT_MOD_CTRL, 1},
        {"the whole chord in one frame", {{{ctrl, true}, {a, true}, {a, false}, {ctrl, false}}}, INPUT_MOD_CTRL, 1},
        {"right ctrl", {{{SDL_SCANCODE_RCTRL, true}}, {{a, true}}}, INPUT_MOD_CTRL, 1},
        {"ctrl let go before A", {{{ctrl, true}}, {{ctrl, false}, {a, true}}}, INPUT_MOD_CTRL, 0},
        {"ctrl pressed after A", {{{a, true}, {ctrl, true}}}, INPUT_MOD_CTRL, 0},
        {"A alone", {{{a, true}}}, INPUT_MOD_CTRL, 0},
        {"A went down a frame earlier", {{{ctrl, true}, {a, true}}, {}}, INPUT_MOD_CTRL, 0},
        {"ctrl+shift asked, ctrl held", {{{ctrl, true}, {a, true}}}, INPUT_MOD_CTRL | INPUT_MOD_SHIFT, 0},
        {"ctrl+shift asked, both held", {{{shift, true}, {ctrl, true}, {a, true}}}, INPUT_MOD_CTRL | INPUT_MOD_SHIFT, 1},
        {"no modifier asked", {{{shift, true}, {a, true}}}, 0, 1},
    };
    for (const Case& c : cases) {
        Input_ReleaseAll(&app);
        Frame();
        for (const std::vector<Press>& frame : c.frames) {
            Input_BeginFrame(&app);
            for (const Press& p : frame) Send(Key(p.first, p.second));
            Input_EndEvents(&app);
        }
        EXPECT_EQ(Input_KeyPressedWith(&app, a, c.modifiers), c.expected) << c.what;
    }
}

// The frame's key presses and typed text keep their order and the modifiers
// held at each; text after text joins it; a new frame starts empty.
TEST_F(InputState_, FrameEventsKeepTheOrderAndTheModifiersOfTheMoment) {
    const SDL_Scancode ctrl = SDL_SCANCODE_LCTRL, shift = SDL_SCANCODE_RSHIFT, a = SDL_SCANCODE_A;
    Frame(Key(ctrl, true));  // held from an earlier frame
    Frame(Key(a, true), Key(a, false), Key(ctrl, false), Typed("s"), Typed("\xc3\xa7"), Key(shift, true),
          Typed("T"), Key(a, true), Key(a, true, true), Key(a, true), Key(a, false), Key(a, true));
    struct Expected {
        int key, modifiers;
        const char* text;
    } expected[] = {
        {a, INPUT_MOD_CTRL, ""},                  // the chord split over two frames
        {0, 0, "s\xc3\xa7"},                      // two pieces under the same modifiers: one
        {shift, 0, ""},
        {0, INPUT_MOD_SHIFT, "T"},
        {a, INPUT_MOD_SHIFT, ""},                 // neither the repeat nor the held key's second down
        {a, INPUT_MOD_SHIFT, ""},                 // pressed again after its release
    };
    const InputFrameEvent* events = nullptr;
    ASSERT_EQ(Input_FrameEvents(&app, &events), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].key, expected[i].key);
        EXPECT_EQ(events[i].modifiers, expected[i].modifiers);
        EXPECT_EQ(std::string(Input_Text(&app) + events[i].text_offset, events[i].text_length), expected[i].text);
    }
    Frame();
    EXPECT_EQ(Input_FrameEvents(&app, &events), 0);
    EXPECT_EQ(Input_FrameEvents(nullptr, &events), 0);
    EXPECT_EQ(events, nullptr);
}

// A flood of events in one stalled frame: the record keeps its first events
// in order and stops at the first that finds no room, or at text the text
// buffer dropped, though the pressed and text state still see what came after.
TEST_F(InputState_, FrameEventsStopAtTheFirstEventWithoutRoom) {
    const SDL_Scancode a = SDL_SCANCODE_A, b = SDL_SCANCODE_B;
    SDL_Event text = Typed("x");
    const InputFrameEvent* events = nullptr;

    Input_BeginFrame(&app);
    for (int i = 0; i < INPUT_FRAME_EVENT_CAPACITY - 1; i++) {
        Send(Key(a, true));
        Send(Key(a, false));
    }
    Send(text);
    Send(text);         // joins the last record, full or not
    Send(Key(b, true)); // no room: the record stops here
    Send(Key(b, false));
    Send(text);         // would join, but comes after what was left out
    Input_EndEvents(&app);
    ASSERT_EQ(Input_FrameEvents(&app, &events), INPUT_FRAME_EVENT_CAPACITY);
    EXPECT_EQ(events[INPUT_FRAME_EVENT_CAPACITY - 1].key, 0);
    EXPECT_EQ(events[INPUT_FRAME_EVENT_CAPACITY - 1].text_length, 2);
    EXPECT_EQ(Input_KeyPressed(&app, b), 1);
    EXPECT_STREQ(Input_Text(&app), "xxx");

    // Text that did not fit the text buffer ends the record as well.
    memset(text.text.text, 'y', 31);
    Input_BeginFrame(&app);
    for (int i = 0; i < 9; ++i) Send(text);  // the ninth would make 279 bytes
    Send(Key(b, true));
    Input_EndEvents(&app);
    ASSERT_EQ(Input_FrameEvents(&app, &events), 1);
    EXPECT_EQ(events[0].text_length, 248);
    EXPECT_EQ(Input_KeyPressed(&app, b), 1);
}

TEST_F(InputState_, MouseWheelAndTypedText) {
    Input_SetPixelScale(&app, 2.0f);
    SDL_Event wheel;
    memset(&wheel, 0, sizeof wheel);
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.5f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    // A button event also moves the pointer, so it comes first here.
    Frame(MouseButton(SDL_BUTTON_RIGHT, true), MouseMotion(10, 20, 3, -1), MouseMotion(12, 21, 2, 1), wheel);
    EXPECT_FLOAT_EQ(Input_MousePosition(&app).x, 24.0f);
    EXPECT_FLOAT_EQ(Input_MousePosition(&app).y, 42.0f);
    EXPECT_FLOAT_EQ(Input_MouseDelta(&app).x, 10.0f);
    EXPECT_FLOAT_EQ(Input_MouseDelta(&app).y, 0.0f);
    EXPECT_FLOAT_EQ(Input_MouseWheel(&app), -1.5f);
    EXPECT_EQ(Input_MouseButtonPressed(&app, SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(Input_MouseButtonDown(&app, 8), 0);

    Input_SetMousePosition(&app, InputVec2{NAN, 1.0f});
    EXPECT_FLOAT_EQ(Input_MousePosition(&app).x, 24.0f);

    // The platform cuts text into events of at most 31 bytes; the frame keeps
    // 255 bytes and drops a piece that would not fit whole.
    SDL_Event text;
    memset(&text, 0, sizeof text);
    text.type = SDL_TEXTINPUT;
    memset(text.text.text, 'x', 31);
    Input_BeginFrame(&app);
    for (int i = 0; i < 8; ++i) Send(text);  // 248 bytes
    Send(text);                              // would be 279: dropped
    SDL_Event small = text;
    memset(small.text.text, 0, sizeof small.text.text);
    memcpy(small.text.text, "\xc3\xa7" "ab", 4);  // 4 bytes fit (252)
    Send(small);
    Input_EndEvents(&app);
    EXPECT_EQ(strlen(Input_Text(&app)), 252u);
    Frame();
    EXPECT_STREQ(Input_Text(&app), "");
}

TEST_F(InputState_, FocusLossReleasesEverythingHeld) {
    Frame(PadDevice(3, true), Key(SDL_SCANCODE_SPACE, true), MouseButton(1, true), PadButton(3, 0, true),
          PadAxis(3, 0, 20000));
    Frame(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(Input_KeyReleased(&app, SDL_SCANCODE_SPACE), 1);
    EXPECT_EQ(Input_KeyDown(&app, SDL_SCANCODE_SPACE), 0);
    EXPECT_EQ(Input_MouseButtonReleased(&app, 1), 1);
    EXPECT_EQ(Input_GamepadButtonReleased(&app, 0, 0), 1);
    EXPECT_FLOAT_EQ(Input_GamepadAxis(&app, 0, 0), 0.0f);
    EXPECT_EQ(Input_GamepadCount(&app), 1);  // pads stay connected
    EXPECT_EQ(Application_IsFocused(&app), 0);
    Frame(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(Application_IsFocused(&app), 1);
    app.paused = 1;
    EXPECT_EQ(Application_IsFocused(&app), 0);
}

TEST_F(InputState_, GamepadSlotsAxesAndRemoval) {
    Frame(PadDevice(10, true), PadDevice(11, true), PadDevice(10, true));
    EXPECT_EQ(Input_GamepadCount(&app), 2);

    // Full left reads -1 after clamping; full down reads -1 (up is positive).
    Frame(PadAxis(11, SDL_CONTROLLER_AXIS_LEFTX, -32768), PadAxis(11, SDL_CONTROLLER_AXIS_LEFTY, 32767),
          PadButton(11, SDL_CONTROLLER_BUTTON_B, true));
    EXPECT_FLOAT_EQ(Input_GamepadAxis(&app, 1, 0), -1.0f);
    EXPECT_FLOAT_EQ(Input_GamepadAxis(&app, 1, 1), -1.0f);
    EXPECT_EQ(Input_GamepadButtonPressed(&app, 1, SDL_CONTROLLER_BUTTON_B), 1);

    // Removing pad 0 makes the other pad index 0; a re-added pad takes the
    // first free slot and so index 0 again.
    Frame(PadDevice(10, false));
    EXPECT_EQ(Input_GamepadCount(&app), 1);
    EXPECT_EQ(Input_GamepadButtonDown(&app, 0, SDL_CONTROLLER_BUTTON_B), 1);
    Frame(PadDevice(12, true));
    EXPECT_EQ(Input_GamepadButtonDown(&app, 0, SDL_CONTROLLER_BUTTON_B), 0);
    EXPECT_EQ(Input_GamepadButtonDown(&app, 1, SDL_CONTROLLER_BUTTON_B), 1);

    Frame(PadDevice(11, false));
    EXPECT_EQ(Input_GamepadCount(&app), 1);

    // Events for pads without a slot and a ninth pad are ignored.
    Frame(PadAxis(99, 0, 1000));
    for (int id = 20; id < 30; ++id) Frame(PadDevice(id, true));
    EXPECT_EQ(Input_GamepadCount(&app), 8);
    EXPECT_FLOAT_EQ(Input_GamepadAxis(&app, 9, 0), 0.0f);
}

TEST_F(InputState_, RumbleGoesToTheCallbackWithThePadsId) {
    struct Seen {
        uint32_t id = 0;
        float low = 0, high = 0;
        int ms = 0;
    } seen;
    Input_SetRumbleCallback(
        &app,
        [](void* user, uint32_t id, float low, float high, int ms) {
            auto* s = static_cast<Seen*>(user);
            s->id = id;
            s->low = low;
            s->high = high;
            s->ms = ms;
            return 1;
        },
        &seen);
    EXPECT_EQ(Input_GamepadRumble(&app, 0, 0.5f, 1.5f, 100), 0);  // no pad
    Frame(PadDevice(42, true));
    EXPECT_EQ(Input_GamepadRumble(&app, 0, 0.5f, 1.5f, 100), 1);
    EXPECT_EQ(seen.id, 42u);
    EXPECT_FLOAT_EQ(seen.high, 1.5f);  // passed on unchanged
    EXPECT_EQ(seen.ms, 100);
}

TEST_F(InputState_, FramePressesCountPressesNotRepeats) {
    uint64_t earliest = 0;
    Frame(PadDevice(1, true));
    Input_BeginFrame(&app);
    const uint64_t before = SDL_GetPerformanceCounter();
    SDL_Event key = Key(SDL_SCANCODE_Q, true);
    Input_ProcessEventAged(&app, &key, 0);
    SDL_Event pad = PadButton(1, 0, true);
    Input_ProcessEventAged(&app, &pad, 50000000);  // 50 ms old: the earlier one
    SDL_Event repeat = Key(SDL_SCANCODE_Q, true, true);
    Input_ProcessEventAged(&app, &repeat, 0);
    EXPECT_EQ(Input_FramePresses(&app, &earliest), 2);
    EXPECT_LT(earliest, before);
    Frame();
    EXPECT_EQ(Input_FramePresses(&app, nullptr), 0);
}

TEST_F(InputState_, TouchPhasesAndIds) {
    Frame(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), Finger(SDL_FINGERUP, 1, 0.1f, 0.1f));
    ASSERT_EQ(Input_TouchCount(&app), 1);
    EXPECT_EQ(Input_GetTouch(&app, 0).phase, INPUT_TOUCH_BEGAN);
    Frame();
    EXPECT_EQ(Input_GetTouch(&app, 0).phase, INPUT_TOUCH_ENDED);
    Frame();
    EXPECT_EQ(Input_TouchCount(&app), 0);
    EXPECT_EQ(Input_GetTouch(&app, 0).touch_id, -1);
    EXPECT_EQ(Input_TouchSupported(&app), 1);

    // Ids 0, 1, 2; a finger landing while id 0 ends gets 3, later ones 0.
    Frame(Finger(SDL_FINGERDOWN, 10, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 11, 0.2f, 0.2f),
          Finger(SDL_FINGERDOWN, 12, 0.3f, 0.3f));
    EXPECT_EQ(Input_GetTouch(&app, 2).touch_id, 2);
    Frame(Finger(SDL_FINGERUP, 10, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 13, 0.4f, 0.4f));
    EXPECT_EQ(Input_GetTouch(&app, 3).touch_id, 3);
    EXPECT_EQ(Input_GetTouch(&app, 0).phase, INPUT_TOUCH_ENDED);
    Frame(Finger(SDL_FINGERDOWN, 14, 0.5f, 0.5f));
    EXPECT_EQ(Input_GetTouch(&app, 3).touch_id, 0);

    // Motion after the first frame: moved, with the delta in pixels.
    app.screen_width = 100;
    app.screen_height = 50;
    Frame(Finger(SDL_FINGERMOTION, 11, 0.5f, 0.5f));
    InputTouch t = Input_GetTouch(&app, 0);
    EXPECT_EQ(t.phase, INPUT_TOUCH_MOVED);
    EXPECT_FLOAT_EQ(t.position.x, 50.0f);
    EXPECT_FLOAT_EQ(t.position.y, 25.0f);
}

TEST(InputNames, KeyNamesRoundTripAndRejectOtherSpellings) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"Space", SDL_SCANCODE_SPACE}, {"space", 0},        {"Keypad Enter", 88}, {"Key 50", 50},
        {"Key 600", 0},                {"Right Gui", 231}, {"0", 39},            {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Input_KeyFromName(c.name), c.code) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(Input_KeyName(50), "Key 50");
    EXPECT_STREQ(Input_KeyName(512), "");
    for (int code = 1; code < 512; ++code) EXPECT_EQ(Input_KeyFromName(Input_KeyName(code)), code);
    EXPECT_STREQ(Input_PadButtonName(14), "DPad Right");
    EXPECT_STREQ(Input_PadAxisName(6), "");
    EXPECT_STREQ(Input_MouseButtonName(4), "X1");
}

TEST(InputNull, EveryCallIsSafeWithoutState) {
    App app{};
    Input_BeginFrame(&app);
    Input_EndEvents(&app);
    Input_ProcessEvent(&app, nullptr);
    EXPECT_EQ(Input_KeyDown(&app, 4), 0);
    EXPECT_EQ(Input_ActionDown(&app, 1), 0);
    EXPECT_STREQ(Input_Text(nullptr), "");
    EXPECT_EQ(Input_GetTouch(nullptr, 0).phase, INPUT_TOUCH_CANCELED);
    EXPECT_EQ(Application_IsFocused(&app), 1);
    EXPECT_EQ(Application_IsFocused(nullptr), 0);
}
