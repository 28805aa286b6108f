// Input actions: evaluation of the default set, edges, and the action table.

#include <cmath>

#include "tests/input/input_fixture.h"

class InputActions : public InputFixture {
protected:
    // Action handles. A value of 0 means not found, which the assert in SetUp rejects.
    InputAction move = 0, look = 0, jump = 0, fire = 0, submit = 0;
    void SetUp() override {
        InputFixture::SetUp();
        move = Input_FindAction(&app, "Move");
        look = Input_FindAction(&app, "Look");
        jump = Input_FindAction(&app, "Jump");
        fire = Input_FindAction(&app, "Fire");
        submit = Input_FindAction(&app, "Submit");
        ASSERT_TRUE(move && look && jump && fire && submit);
        // Cancel is at 6, so the first action added later gets 7, as the table test expects.
        EXPECT_EQ(Input_FindAction(&app, "Cancel"), 6);
    }
};

TEST_F(InputActions, MoveCombinesKeysAndStickIntoAUnitVector) {
    // W and D together give (1,1), normalised to about (0.7071, 0.7071) with magnitude 1.
    Frame(Key(SDL_SCANCODE_W, true), Key(SDL_SCANCODE_D, true));
    InputVec2 v = Input_ActionVector(&app, move);
    EXPECT_NEAR(v.x, 0.70710678f, 1e-5);
    EXPECT_NEAR(v.y, 0.70710678f, 1e-5);
    EXPECT_EQ(Input_ActionDown(&app, move), 1);
    EXPECT_NEAR(Input_ActionValue(&app, move), 1.0f, 1e-5);

    // W held plus the stick fully up adds to (0, 2), normalised to (0, 1).
    Frame(Key(SDL_SCANCODE_D, false), PadDevice(5, true), PadAxis(5, SDL_CONTROLLER_AXIS_LEFTY, -32768));
    v = Input_ActionVector(&app, move);
    EXPECT_NEAR(v.x, 0.0f, 1e-6);
    EXPECT_NEAR(v.y, 1.0f, 1e-6);
}

TEST_F(InputActions, LookIsUnboundedAndFireUsesTheDeadZone) {
    // A mouse delta of (10,4) comes back as (10,-4): y is negated, and the vector is neither
    // normalised nor clamped.
    Frame(MouseMotion(0, 0, 10, 4));
    InputVec2 v = Input_ActionVector(&app, look);
    EXPECT_FLOAT_EQ(v.x, 10.0f);
    EXPECT_FLOAT_EQ(v.y, -4.0f);
    EXPECT_EQ(Input_ActionDown(&app, look), 1);

    Frame(PadDevice(1, true));
    struct Case {
        int raw;
        float value;
        int down;
    } cases[] = {{13107, 0.25f, 0}, {32767, 1.0f, 1}, {4915, 0.0f, 0}};  // 0.4, 1.0, 0.15
    for (const Case& c : cases) {
        Frame(PadAxis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.raw));
        EXPECT_NEAR(Input_ActionValue(&app, fire), c.value, 1e-4) << c.raw;
        EXPECT_EQ(Input_ActionDown(&app, fire), c.down) << c.raw;
    }
}

TEST_F(InputActions, ButtonEdgesPerFrameAndPerFixedStep) {
    // A tap shorter than a frame: pressed and released together, never down.
    Frame(Key(SDL_SCANCODE_RETURN, true), Key(SDL_SCANCODE_RETURN, false));
    EXPECT_EQ(Input_ActionPressed(&app, submit), 1);
    EXPECT_EQ(Input_ActionReleased(&app, submit), 1);
    EXPECT_EQ(Input_ActionDown(&app, submit), 0);
    // The fixed step is closed here so the tap's edges are out of the way before the Space part.
    Input_EndFixed(&app, 1);

    // Holding Space: pressed in the first frame only; the fixed step that
    // runs frames later still sees the press once.
    Frame(Key(SDL_SCANCODE_SPACE, true));
    EXPECT_EQ(Input_ActionPressed(&app, jump), 1);
    Frame();
    Frame();
    EXPECT_EQ(Input_ActionPressed(&app, jump), 0);
    EXPECT_EQ(Input_ActionDown(&app, jump), 1);
    // Pressed went back to 0 at frame level, but the first fixed step afterwards still reports the
    // press. The second fixed step reports 0.
    Input_BeginFixed(&app);
    EXPECT_EQ(Input_ActionPressed(&app, jump), 1);
    Input_EndFixed(&app, 1);
    Input_BeginFixed(&app);
    EXPECT_EQ(Input_ActionPressed(&app, jump), 0);
    Input_EndFixed(&app, 1);

    // The South button is bound to Jump and Submit on any pad.
    Frame(Key(SDL_SCANCODE_SPACE, false), PadDevice(2, true));
    EXPECT_EQ(Input_ActionReleased(&app, jump), 1);
    Frame(PadButton(2, SDL_CONTROLLER_BUTTON_A, true));
    EXPECT_EQ(Input_ActionPressed(&app, submit), 1);
}

TEST_F(InputActions, TableLimitsAndBindingRules) {
    // A duplicate, an empty or a null name each return 0.
    EXPECT_EQ(Input_AddAction(&app, "Move", INPUT_ACTION_BUTTON), 0);  // duplicate
    EXPECT_EQ(Input_AddAction(&app, "", INPUT_ACTION_BUTTON), 0);
    EXPECT_EQ(Input_AddAction(&app, nullptr, INPUT_ACTION_BUTTON), 0);

    InputAction a = Input_AddAction(&app, "Zoom", INPUT_ACTION_AXIS);
    ASSERT_EQ(a, 7);
    // Slot index is the action id minus one, and a new axis action starts with a dead zone of 0.2.
    EXPECT_FLOAT_EQ(Input_ActionSlot(&app, a - 1)->dead_zone, 0.2f);
    // The binding is passed with scale 0.0. The stored binding reads 1.0, so a zero scale is
    // replaced by 1.
    InputBinding b{INPUT_SOURCE_KEY, INPUT_PART_POSITIVE, SDL_SCANCODE_E, 0.0f};
    // Each action takes 16 bindings; the 17th returns 0.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Input_AddBinding(&app, a, b), 1);
    EXPECT_EQ(Input_AddBinding(&app, a, b), 0);  // a 17th
    EXPECT_FLOAT_EQ(Input_ActionSlot(&app, a - 1)->bindings[0].scale, 1.0f);

    // Axis: positive minus negative, clamped.
    InputBinding neg{INPUT_SOURCE_KEY, INPUT_PART_NEGATIVE, SDL_SCANCODE_Q, 1.0f};
    InputAction axis = Input_AddAction(&app, "Turn", INPUT_ACTION_AXIS);
    Input_AddBinding(&app, axis, neg);
    Frame(Key(SDL_SCANCODE_Q, true), Key(SDL_SCANCODE_E, true));
    // With Q and E both held, Turn has only its negative Q binding and reads -1. Zoom sums 16
    // positive E bindings and is clamped to 1.
    EXPECT_FLOAT_EQ(Input_ActionValue(&app, axis), -1.0f);
    EXPECT_FLOAT_EQ(Input_ActionValue(&app, a), 1.0f);

    // Removing frees the slot for the next add; queries on it answer 0.
    EXPECT_EQ(Input_RemoveAction(&app, a), 1);
    EXPECT_EQ(Input_RemoveAction(&app, a), 0);
    EXPECT_EQ(Input_ActionValue(&app, a), 0.0f);
    EXPECT_EQ(Input_AddBinding(&app, a, b), 0);
    EXPECT_EQ(Input_AddAction(&app, "Again", INPUT_ACTION_BUTTON), a);
    EXPECT_EQ(Input_ActionValue(&app, a), 0.0f);

    // Adds more actions than the table has room for; adds that do not fit are ignored here.
    for (int i = 0; i < 64; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Extra %d", i);
        Input_AddAction(&app, name, INPUT_ACTION_BUTTON);
    }
    EXPECT_EQ(Input_AddAction(&app, "One too many", INPUT_ACTION_BUTTON), 0);
    // Slot index 64 answers nullptr.
    EXPECT_EQ(Input_ActionSlot(&app, 64), nullptr);
}

TEST(InputLabels, EachSourceHasItsLabel) {
    struct Case {
        InputBinding binding;
        const char* label;
    } cases[] = {
        {{INPUT_SOURCE_KEY, 0, SDL_SCANCODE_SPACE, 1}, "Space"},
        {{INPUT_SOURCE_MOUSE, 0, 3, 1}, "Mouse Right"},
        {{INPUT_SOURCE_MOUSE, 0, 9, 1}, "Mouse "},
        {{INPUT_SOURCE_MOUSE_DELTA, 0, 0, 1}, "Mouse Delta"},
        {{INPUT_SOURCE_PAD_BUTTON, 0, 1, 1}, "Gamepad East"},
        {{INPUT_SOURCE_PAD_AXIS, 0, 5, 1}, "Gamepad Right Trigger"},
        {{INPUT_SOURCE_PAD_STICK, 0, 1, 1}, "Gamepad Right Stick"},
        {{9, 0, 0, 1}, "(none)"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        Input_BindingLabel(&c.binding, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.label);
    }
    char small[4];
    // A 4-byte buffer holds 3 characters plus the terminator, so the label is cut to "Mou".
    Input_BindingLabel(&cases[1].binding, small, sizeof small);
    EXPECT_STREQ(small, "Mou");
}
