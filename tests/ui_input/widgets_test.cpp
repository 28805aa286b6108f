// Value widgets in use: sliders following the pointer, scrollbars grabbed
// and stepped, scroll rects dragged and wheel-scrolled.

#include "tests/ui_input/ui_input_fixture.h"

#include <cmath>

#include "ui/scroll/ui_scroll.h"

struct WidgetsTest : UIInputFixture {
    Entity scroll = 0, content = 0, bar = 0, handle = 0;

    // A 200 x 200 vertical scroll view at (100, 100) over 600 units of
    // content, with a bottom-to-top scrollbar at its right.
    ScrollRect* MakeScrollView(int32_t movement_type, int32_t drag_button = 0) {
        scroll = Rect(canvas, 100, 100, 200, 200);
        Add<RectMask2D>(scroll, KST_TYPE_RECT_MASK2D);
        content = Rect(scroll, 0, 0, 200, 600);
        bar = Rect(canvas, 310, 100, 20, 200);
        handle = Rect(bar, 0, 0, 0, 0);
        RectOf(handle)->anchored_position[1] = 0;
        Scrollbar* b = Add<Scrollbar>(bar, KST_TYPE_SCROLLBAR);
        b->handle_rect = handle;
        b->direction = 2;
        ScrollRect* s = Add<ScrollRect>(scroll, KST_TYPE_SCROLL_RECT);
        s = Get<ScrollRect>(scroll, KST_TYPE_SCROLL_RECT);
        s->content = content;
        s->horizontal = 0;
        s->vertical = 1;
        s->movement_type = movement_type;
        s->elasticity = 0.1f;
        s->inertia = 0;
        s->scroll_sensitivity = 20;
        s->vertical_scrollbar = bar;
        s->drag_button = drag_button;
        Render();
        Render();
        return s;
    }
    float ContentY() { return RectOf(content)->anchored_position[1]; }
    float BarValue() { return Get<Scrollbar>(bar, KST_TYPE_SCROLLBAR)->value; }
};

// The pointer a quarter of the way along a 200 x 200 slider, from the
// start of each direction.
TEST_F(WidgetsTest, SliderFollowsThePointerTable) {
    struct Case {
        int32_t direction;
        float min, max;
        uint8_t whole;
        float expected;
    } cases[] = {
        {0, 10, 0, 0, 7.5f},  {1, 0, 1, 0, 0.75f},  {2, 0, 100, 0, 25},
        {3, 0, 100, 0, 75},   {0, 0, 10, 1, 3},     {0, -10, 0, 1, -8},
    };
    for (const Case& c : cases) {
        Entity e = Rect(canvas, 100, 100, 200, 200);
        Entity h = Rect(e, 0, 0, 10, 10);
        Slider* s = Add<Slider>(e, KST_TYPE_SLIDER);
        s->handle_rect = h;
        s->direction = c.direction;
        s->min_value = c.min;
        s->max_value = c.max;
        s->value = c.min;
        s->whole_numbers = c.whole;
        Bind(&s->on_value_changed, "changed", EVENT_ARG_DYNAMIC);
        Render();
        CallbackLog().clear();
        Frame(Motion(150, 250));
        Frame(Mouse(1, true));
        EXPECT_FLOAT_EQ(Get<Slider>(e, KST_TYPE_SLIDER)->value, c.expected) << c.direction << " " << c.min;
        EXPECT_EQ(UI()->drag_widget, e);
        // Held past the far end: clamped to the end of that direction.
        Frame(Motion(700, 250));
        Frame(Mouse(1, false));
        float far = c.direction == 1 ? c.min : c.direction == 0 ? c.max : Get<Slider>(e, KST_TYPE_SLIDER)->value;
        EXPECT_FLOAT_EQ(Get<Slider>(e, KST_TYPE_SLIDER)->value, far);
        EXPECT_EQ(UI()->drag_widget, 0u);
        EXPECT_EQ(CallbackLog().front(), "changed=" + std::to_string(c.expected));
        Entity_Destroy(&app, e);
        Render();
    }
}

TEST_F(WidgetsTest, ScrollbarHandleExtentTable) {
    struct Case {
        int32_t direction;
        float value, size;
        float start, end;
    } cases[] = {
        {0, 1, 0.25f, 0.75f, 1}, {1, 1, 0.25f, 0, 0.25f}, {2, 0, 0.5f, 0, 0.5f}, {0, 0.5f, -1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Entity e = Rect(canvas, 100, 100, 200, 200);
        Entity h = Rect(e, 0, 0, 0, 0);
        Scrollbar* b = Add<Scrollbar>(e, KST_TYPE_SCROLLBAR);
        b->handle_rect = h;
        b->direction = c.direction;
        b->value = c.value;
        b->size = c.size;
        Render();
        int vertical = c.direction >= 2;
        const RectTransform* r = RectOf(h);
        EXPECT_FLOAT_EQ(r->anchor_min[vertical], c.start) << c.direction;
        EXPECT_FLOAT_EQ(r->anchor_max[vertical], c.end) << c.direction;
        Entity_Destroy(&app, e);
        Render();
    }
}

// A press on the track outside the handle pages by the handle's size and
// records the grab as -1; a press on the handle keeps the grab offset.
TEST_F(WidgetsTest, ScrollbarPressOnTrackAndHandle) {
    Entity e = Rect(canvas, 100, 100, 200, 20);
    Entity h = Rect(e, 0, 0, 0, 0);
    Scrollbar* b = Add<Scrollbar>(e, KST_TYPE_SCROLLBAR);
    b->handle_rect = h;
    b->size = 0.25f;
    Render();
    Frame(Motion(250, 110));
    Frame(Mouse(1, true));
    EXPECT_EQ(UI()->scrollbar_grab, -1.0f);
    EXPECT_FLOAT_EQ(Get<Scrollbar>(e, KST_TYPE_SCROLLBAR)->value, 0.25f);
    Frame(Mouse(1, false));
    // The handle now spans 0.1875..0.4375: grab it at its middle, drag right by 30 px.
    Frame(Motion(100 + int(200 * 0.3125f), 110));
    Frame(Mouse(1, true));
    EXPECT_NEAR(UI()->scrollbar_grab, 0.5f, 0.02);
    Frame(Motion(100 + int(200 * 0.3125f) + 30, 110));
    EXPECT_NEAR(Get<Scrollbar>(e, KST_TYPE_SCROLLBAR)->value, 0.25f + 30 / 150.0f, 0.01);
    Frame(Mouse(1, false));
}

TEST(UIWidgetSteps, ScrollbarStepsTable) {
    App app{};
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(UI_Init(&app), 1);
    struct Case {
        int32_t steps;
        float from;
        int toward_max;
        float expected;
    } cases[] = {{5, 0, 1, 0.25f}, {5, 0.5f, 0, 0.25f}, {1, 0.5f, 1, 0.6f}, {0, 0.95f, 1, 1}, {11, 0, 1, 0.1f}};
    Entity e = Entity_Create(&app);
    Scrollbar* b = static_cast<Scrollbar*>(Component_Add(&app, e, KST_TYPE_SCROLLBAR));
    for (const Case& c : cases) {
        b->number_of_steps = c.steps;
        b->value = c.from;
        ScrollbarStep(&app, app.ui, e, c.toward_max);
        EXPECT_NEAR(b->value, c.expected, 1e-6) << c.steps << " " << c.from;
    }
    UI_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
}

TEST_F(WidgetsTest, WheelNeverPassesAClampedScrollRect) {
    MakeScrollView(2);
    float top = ContentY();
    Frame(Motion(200, 200));
    Frame(Wheel(1));  // up: already at the top
    EXPECT_FLOAT_EQ(ContentY(), top);
    EXPECT_FLOAT_EQ(BarValue(), 1);
    Frame(Wheel(-1));
    EXPECT_FLOAT_EQ(ContentY(), top + 20);
    EXPECT_NEAR(BarValue(), 0.95f, 1e-5) << "the scrollbar follows";
    for (int i = 0; i < 30; i++) Frame(Wheel(-1));
    EXPECT_FLOAT_EQ(ContentY(), top + 400) << "stops at the bottom";
    EXPECT_NEAR(BarValue(), 0, 1e-5);
}

// An elastic scroll rect lets the wheel pull past its edge and draws it back
// over the next frames; those frame-pass moves fire no on_value_changed.
TEST_F(WidgetsTest, ElasticWheelPullsBackAtDrawTimeWithoutEvents) {
    ScrollRect* s = MakeScrollView(1);
    Bind(&s->on_value_changed, "clicked");
    float top = ContentY();
    Frame(Motion(200, 200));
    Input_BeginFrame(&app);
    SDL_Event w = Wheel(1);
    Input_ProcessEventAged(&app, &w, 0);
    Input_EndEvents(&app);
    UI_Update(&app, kWidth, kHeight);
    EXPECT_FLOAT_EQ(ContentY(), top - 20) << "past the top before drawing";
    EXPECT_EQ(Record(scroll)->wheel_scrolled, 1);
    EXPECT_EQ(CallbackLog().size(), 1u);
    Render();
    EXPECT_GT(ContentY(), top - 20);
    for (int i = 0; i < 120; i++) Frame();
    EXPECT_NEAR(ContentY(), top, 1e-3);
    EXPECT_EQ(CallbackLog().size(), 1u);
}

// Which mouse buttons may drag a scroll rect, by drag_button.
TEST_F(WidgetsTest, DragButtonTable) {
    struct Case {
        int32_t drag_button;
        int button;
        bool drags;
    } cases[] = {{0, 1, true}, {0, 3, false}, {0, 2, false}, {1, 1, false},
                 {1, 3, true}, {1, 2, true},  {2, 1, true},  {2, 3, true}};
    for (const Case& c : cases) {
        MakeScrollView(0, c.drag_button);
        float top = ContentY();
        DragFromTo(200, 250, 200, 150, 4, c.button);
        EXPECT_EQ(ContentY() != top, c.drags) << c.drag_button << " button " << c.button;
        // The drag starts at the first frame past the threshold (25 px in),
        // and follows the pointer from there.
        if (c.drags) { EXPECT_NEAR(ContentY(), top + 75, 1e-3); }
        for (Entity e : {scroll, bar}) Entity_Destroy(&app, e);
        Render();
    }
}

// A press on a button inside the content becomes a scroll drag past the
// threshold: the button is not clicked.
TEST_F(WidgetsTest, ScrollDragPastTheThresholdClicksNothing) {
    MakeScrollView(2);
    Entity button = Rect(content, 20, 20, 160, 40);
    Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
    Render();
    float top = ContentY();
    DragFromTo(200, 140, 200, 100, 4);
    EXPECT_NEAR(ContentY(), top + 30, 1e-3) << "follows from the first frame past 10 px";
    EXPECT_TRUE(CallbackLog().empty());
    DragFromTo(200, 110, 200, 102, 2);  // 8 px: below the threshold
    EXPECT_EQ(CallbackLog().size(), 1u);
}
