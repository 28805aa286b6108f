// Bad input: widgets vanishing in the middle of a drag, stale handles, NaN
// pointers, degenerate rectangles and a flood of touches. Nothing may happen
// that frame and nothing may crash.

#include "tests/ui_input/ui_input_fixture.h"

#include <cmath>

using BadInputTest = UIInputFixture;

// Each case starts a drag, then breaks the widget while the button is held.
TEST_F(BadInputTest, WidgetsVanishingMidDragTable) {
    struct Case {
        const char* what;
        void (*breaks)(App* app, Entity widget, Entity part);
    } cases[] = {
        {"slider destroyed", [](App* app, Entity w, Entity) { Entity_Destroy(app, w); }},
        {"slider loses its component", [](App* app, Entity w, Entity) { Component_Remove(app, w, KST_TYPE_SLIDER); }},
        {"slider's handle destroyed", [](App* app, Entity, Entity p) { Entity_Destroy(app, p); }},
        {"scroll rect destroyed", [](App* app, Entity w, Entity) { Entity_Destroy(app, w); }},
        {"scroll content destroyed", [](App* app, Entity, Entity p) { Entity_Destroy(app, p); }},
        {"scroll rect disabled", [](App* app, Entity w, Entity) { Component_SetEnabled(app, w, KST_TYPE_SCROLL_RECT, 0); }},
        {"draggable destroyed", [](App* app, Entity w, Entity) { Entity_Destroy(app, w); }},
        {"draggable loses its component", [](App* app, Entity w, Entity) { Component_Remove(app, w, KST_TYPE_DRAGGABLE); }},
    };
    int i = 0;
    for (const Case& c : cases) {
        Entity widget = Rect(canvas, 100, 100, 200, 200);
        Entity part = Rect(widget, 0, 0, 50, 50);
        if (i < 3) {
            Slider* s = Add<Slider>(widget, KST_TYPE_SLIDER);
            s->handle_rect = part;
        } else if (i < 6) {
            ScrollRect* s = Add<ScrollRect>(widget, KST_TYPE_SCROLL_RECT);
            s->content = part;
            s->movement_type = 0;
        } else {
            Add<Draggable>(part, KST_TYPE_DRAGGABLE);
            std::swap(widget, part);  // the draggable is the child
        }
        Render();
        Frame(Motion(120, 120));
        Frame(Mouse(1, true));
        Frame(Motion(160, 160));
        c.breaks(&app, widget, part);
        Frame(Motion(180, 180));  // the frame after: the old hit rects still name them
        Frame(Motion(190, 190));
        Frame(Mouse(1, false));
        EXPECT_EQ(UI()->drag_widget, 0u) << c.what;
        EXPECT_EQ(UI()->scroll_dragging, 0u) << c.what;
        EXPECT_EQ(UI()->draggable_active, 0u) << c.what;
        Entity_Destroy(&app, Entity_IsAlive(&app, widget) && Transform_GetParent(&app, widget) == canvas ? widget : part);
        Render();
        i++;
    }
}

TEST_F(BadInputTest, StaleHandlesInTheStateAreForgotten) {
    Entity button = Rect(canvas, 100, 100, 100, 100);
    Add<Button>(button, KST_TYPE_BUTTON);
    Render();
    Entity dead = Rect(canvas, 300, 100, 10, 10);
    Entity_Destroy(&app, dead);
    const Entity stale[] = {dead, Entity(0xFFFFFFFF00FFFFFFull), Entity(0x00000000000000FFull)};
    for (Entity e : stale) {
        UI()->pressed = UI()->drag_widget = UI()->scroll_dragging = UI()->scroll_pending = e;
        UI()->draggable_active = UI()->draggable_pending = UI()->selected = UI()->hovered = e;
        UI()->scroll_button = 1;
        Frame(Motion(150, 150), Key(SDL_SCANCODE_RIGHT, true));
        Frame(Mouse(1, true));
        Frame(Mouse(1, false), Key(SDL_SCANCODE_RIGHT, false));
        EXPECT_EQ(UI()->pressed, 0u);
        EXPECT_EQ(UI()->drag_widget, 0u);
        EXPECT_EQ(UI()->scroll_dragging, 0u);
        EXPECT_EQ(UI()->draggable_active, 0u);
        EXPECT_EQ(UI()->selected, button);
    }
    // Clicking a stale handle does nothing.
    Click(&app, UI(), dead);
    Click(&app, UI(), 0);
}

// NaN never reaches the pointer from the input layer (it keeps the last
// finite position), so NaN comes from geometry: a rect at a NaN place is
// never hit, and a slider with NaN bounds keeps its value.
TEST_F(BadInputTest, NaNGeometryHitsNothing) {
    Entity button = Rect(canvas, 0, 0, 400, 600);
    Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
    RectOf(button)->anchored_position[0] = NAN;
    Entity slider = Rect(canvas, 400, 0, 400, 600);
    Slider* s = Add<Slider>(slider, KST_TYPE_SLIDER);
    s->value = 0.5f;
    s->min_value = NAN;
    Render();
    ClickAt(200, 300);
    EXPECT_EQ(UI()->hovered, 0u);
    EXPECT_TRUE(CallbackLog().empty());
    DragFromTo(500, 300, 700, 300);
    EXPECT_EQ(Get<Slider>(slider, KST_TYPE_SLIDER)->value, 0.5f);
}

// Zero-size and degenerate rectangles are never hit, and a slider or
// draggable over one neither moves nor produces NaN values.
TEST_F(BadInputTest, DegenerateRectangles) {
    Entity flat = Rect(canvas, 100, 100, 0, 0);
    Add<Button>(flat, KST_TYPE_BUTTON);
    Entity squashed = Rect(canvas, 100, 100, 100, 100);
    Add<Button>(squashed, KST_TYPE_BUTTON);
    Transform* squash = Get<Transform>(squashed, KST_TYPE_TRANSFORM);
    if (!squash) squash = Add<Transform>(squashed, KST_TYPE_TRANSFORM);
    squash->scale[0] = 0;
    squash->scale[1] = squash->scale[2] = 1;
    Entity slider = Rect(canvas, 300, 100, 0, 20);
    Entity area = Rect(slider, 0, 0, 0, 0);
    Entity handle = Rect(area, 0, 0, 10, 10);
    Slider* s = Add<Slider>(slider, KST_TYPE_SLIDER);
    s->handle_rect = handle;
    s->direction = 1;
    Entity zero_parent = Rect(canvas, 500, 100, 0, 0, false);
    Entity dragged = Rect(zero_parent, 0, 0, 50, 50);
    Add<Draggable>(dragged, KST_TYPE_DRAGGABLE);
    Render();
    Frame(Motion(101, 101));
    EXPECT_EQ(UI()->hovered, 0u);
    Frame(Motion(150, 150));
    EXPECT_EQ(UI()->hovered, 0u);
    DragFromTo(300, 105, 340, 105);
    EXPECT_EQ(Get<Slider>(slider, KST_TYPE_SLIDER)->value, 1) << "zero length reads as the far end of a reversed slider";
    DragFromTo(510, 110, 600, 200);
    EXPECT_TRUE(std::isfinite(RectOf(dragged)->anchored_position[0]));
    EXPECT_TRUE(std::isfinite(RectOf(dragged)->anchored_position[1]));
}

TEST_F(BadInputTest, SixtyFourTouchesAtOnce) {
    Entity button = Rect(canvas, 0, 0, 800, 600);
    Bind(&Add<Button>(button, KST_TYPE_BUTTON)->on_click, "clicked");
    Render();
    Input_BeginFrame(&app);
    for (int i = 0; i < 64; i++) {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = i;
        e.tfinger.x = float(i) / 64;
        e.tfinger.y = 0.5f;
        Input_ProcessEventAged(&app, &e, 0);
    }
    Input_EndEvents(&app);
    UI_Update(&app, kWidth, kHeight);
    Render();
    Input_BeginFrame(&app);
    for (int i = 0; i < 64; i++) {
        SDL_Event e{};
        e.type = SDL_FINGERUP;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = i;
        Input_ProcessEventAged(&app, &e, 0);
    }
    Input_EndEvents(&app);
    UI_Update(&app, kWidth, kHeight);
    Render();
    EXPECT_LE(CallbackLog().size(), 1u);
}
