// Keyboard and gamepad navigation through the game's "Move" and "Submit"
// actions: direction and dead zone, repeat timing, the first selection,
// slider steps, the directional search and activation.

#include "tests/ui_input/ui_input_fixture.h"

struct NavigationTest : UIInputFixture {
    // A row of n 60 x 40 buttons at y 100, 80 px apart from x 100.
    std::vector<Entity> Row(int n, int y = 100) {
        std::vector<Entity> row;
        for (int i = 0; i < n; i++) {
            Entity e = Rect(canvas, 100 + 80 * i, y, 60, 40);
            Bind(&Add<Button>(e, KST_TYPE_BUTTON)->on_click, "clicked");
            row.push_back(e);
        }
        return row;
    }
    void Tap(SDL_Scancode key) {
        Frame(Key(key, true));
        Frame(Key(key, false));
    }
    int IndexOf(const std::vector<Entity>& row, Entity e) {
        for (size_t i = 0; i < row.size(); i++)
            if (row[i] == e) return int(i);
        return -1;
    }
};

TEST(UINavDirection, DeadZoneAndAxisTable) {
    struct Case {
        float x, y;
        int direction;
    } cases[] = {
        {0.36f, 0.36f, NAV_UP},   {0.3f, 0.3f, NAV_NONE},   {0.5f, 0, NAV_NONE},   {0.51f, 0, NAV_RIGHT},
        {-1, 0.2f, NAV_LEFT},     {0.2f, -0.9f, NAV_DOWN},  {-0.4f, -0.4f, NAV_DOWN}, {NAN, 1, NAV_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(UI_NavDirection(c.x, c.y), c.direction) << c.x << ", " << c.y;
}

// The left stick at (0.36, 0.36) through the "Move" action moves up.
TEST_F(NavigationTest, StickDiagonalCountsAsUp) {
    std::vector<Entity> top = Row(1, 100), bottom = Row(1, 300);
    Input_ActionSlot(&app, Input_FindAction(&app, "Move") - 1)->dead_zone = 0;
    Render();
    UI()->selected = bottom[0];
    SDL_Event pad{};
    pad.type = SDL_CONTROLLERDEVICEADDED;
    pad.cdevice.which = 3;
    SDL_Event x{}, y{};
    x.type = y.type = SDL_CONTROLLERAXISMOTION;
    x.caxis.which = y.caxis.which = 3;
    x.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    x.caxis.value = 11797;
    y.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    y.caxis.value = -11797;  // the platform's stick y grows downward
    Frame(pad, x, y);
    EXPECT_EQ(UI()->selected, top[0]);
}

TEST_F(NavigationTest, HeldDirectionRepeatsAfter400ThenEvery100Ms) {
    std::vector<Entity> row = Row(8);
    std::vector<Entity> below = Row(1, 300);
    Render();
    UI()->selected = row[0];
    struct Step {
        uint64_t ms;
        int index;
    } steps[] = {{1000, 1}, {1100, 1}, {1399, 1}, {1400, 2}, {1450, 2}, {1500, 3}, {1599, 3}, {1600, 4}};
    Frame(Key(SDL_SCANCODE_RIGHT, true));
    for (const Step& s : steps) {
        UI_SetClockOverride(1, s.ms);
        Frame();
        EXPECT_EQ(IndexOf(row, UI()->selected), s.index) << s.ms;
    }
    // Changing direction acts at once.
    UI_SetClockOverride(1, 1610);
    Frame(Key(SDL_SCANCODE_RIGHT, false), Key(SDL_SCANCODE_DOWN, true));
    EXPECT_EQ(UI()->selected, below[0]);
    Frame(Key(SDL_SCANCODE_DOWN, false));
    EXPECT_EQ(UI()->nav_direction, NAV_NONE);
}

// With nothing selected, the first move selects the first_selected of the
// last-listed root with a usable one, and does not also move.
TEST_F(NavigationTest, FirstMoveSelectsFirstSelected) {
    std::vector<Entity> row = Row(3);
    Entity upper = MakeCanvas(5);  // listed after the first canvas
    Entity disabled = Rect(upper, 100, 400, 60, 40);
    Add<Button>(disabled, KST_TYPE_BUTTON)->selectable.interactable = 0;
    Get<Canvas>(upper, KST_TYPE_CANVAS)->first_selected = disabled;  // not usable: passed over
    Get<Canvas>(canvas, KST_TYPE_CANVAS)->first_selected = row[1];
    Render();
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(UI()->selected, row[1]);
    Get<Button>(disabled, KST_TYPE_BUTTON)->selectable.interactable = 1;
    UI()->selected = 0;
    Render();
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(UI()->selected, disabled);
}

// Left and right step a left-to-right slider; up and down leave it.
TEST_F(NavigationTest, HorizontalSliderTakesLeftAndRight) {
    std::vector<Entity> top = Row(1, 100);
    Entity slider = Rect(canvas, 100, 200, 200, 20);
    Slider* s = Add<Slider>(slider, KST_TYPE_SLIDER);
    s->max_value = 10;
    s->value = 5;
    Bind(&s->on_value_changed, "changed", EVENT_ARG_DYNAMIC);
    Render();
    UI()->selected = slider;
    struct Step {
        SDL_Scancode key;
        float value;
    } steps[] = {{SDL_SCANCODE_RIGHT, 6}, {SDL_SCANCODE_LEFT, 5}, {SDL_SCANCODE_LEFT, 4}};
    for (const Step& st : steps) {
        Tap(st.key);
        EXPECT_FLOAT_EQ(Get<Slider>(slider, KST_TYPE_SLIDER)->value, st.value);
        EXPECT_EQ(UI()->selected, slider);
    }
    EXPECT_EQ(CallbackLog().size(), 3u);
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(UI()->selected, top[0]);
    EXPECT_FLOAT_EQ(Get<Slider>(slider, KST_TYPE_SLIDER)->value, 4);
}

TEST(UIWidgetSteps, SliderStepsTable) {
    App app{};
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(UI_Init(&app), 1);
    struct Case {
        float min, max, from;
        uint8_t whole;
        int toward_max;
        float expected;
    } cases[] = {
        {0, 10, 5, 0, 1, 6},     {0, 10, 9.5f, 0, 1, 10}, {10, 0, 5, 0, 1, 4},  {3, 3, 3, 0, 1, 3},
        {0, 10, 2.4f, 1, 1, 3},  {0, 10, 0, 1, 0, 0},     {10, 0, 5, 1, 1, 4},
    };
    Entity e = Entity_Create(&app);
    Slider* s = static_cast<Slider*>(Component_Add(&app, e, KST_TYPE_SLIDER));
    for (const Case& c : cases) {
        s->min_value = c.min;
        s->max_value = c.max;
        s->value = c.from;
        s->whole_numbers = c.whole;
        SliderStep(&app, app.ui, e, c.toward_max);
        EXPECT_FLOAT_EQ(s->value, c.expected) << c.min << ".." << c.max << " from " << c.from;
    }
    UI_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
}

// The search skips disabled elements and prefers near, well-aligned ones.
TEST_F(NavigationTest, DirectionalSearchTable) {
    Entity from = Rect(canvas, 100, 300, 40, 40);
    Add<Button>(from, KST_TYPE_BUTTON);
    Entity ahead = Rect(canvas, 200, 300, 40, 40);  // straight right at 100
    Add<Button>(ahead, KST_TYPE_BUTTON);
    Entity diagonal = Rect(canvas, 171, 229, 40, 40);  // 45 degrees up-right at about 100
    Add<Button>(diagonal, KST_TYPE_BUTTON);
    Entity blocked = Rect(canvas, 100, 200, 40, 40);  // straight up, not interactable
    Add<Button>(blocked, KST_TYPE_BUTTON)->selectable.interactable = 0;
    Entity off = Rect(canvas, 100, 400, 40, 40);  // straight down, component disabled
    Add<Button>(off, KST_TYPE_BUTTON);
    Component_SetEnabled(&app, off, KST_TYPE_BUTTON, 0);
    Render();
    struct Case {
        SDL_Scancode key;
        Entity expected;
    } cases[] = {
        {SDL_SCANCODE_RIGHT, ahead}, {SDL_SCANCODE_UP, diagonal}, {SDL_SCANCODE_DOWN, from},
        {SDL_SCANCODE_LEFT, from},
    };
    for (const Case& c : cases) {
        UI()->selected = from;
        Tap(c.key);
        EXPECT_EQ(UI()->selected, c.expected) << c.key;
    }
}

// Return and the pad's south button activate the selection through "Submit".
TEST_F(NavigationTest, SubmitActivatesTheSelection) {
    std::vector<Entity> row = Row(1);
    Entity toggle = Rect(canvas, 100, 300, 40, 40);
    Toggle* t = Add<Toggle>(toggle, KST_TYPE_TOGGLE);
    t->is_on = 0;
    Render();
    UI()->selected = row[0];
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(CallbackLog(), std::vector<std::string>{"clicked"});
    Tap(SDL_SCANCODE_DOWN);
    SDL_Event pad{}, south{};
    pad.type = SDL_CONTROLLERDEVICEADDED;
    pad.cdevice.which = 4;
    south.type = SDL_CONTROLLERBUTTONDOWN;
    south.cbutton.which = 4;
    south.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    Frame(pad, south);
    EXPECT_EQ(Get<Toggle>(toggle, KST_TYPE_TOGGLE)->is_on, 1);
    // A selection that lost its interactable flag is not activated.
    Get<Toggle>(toggle, KST_TYPE_TOGGLE)->selectable.interactable = 0;
    Render();
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Get<Toggle>(toggle, KST_TYPE_TOGGLE)->is_on, 1);
}
