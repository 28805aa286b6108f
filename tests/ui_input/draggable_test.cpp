// Draggables: the threshold by screen density, clamping to the parent, a
// handle dragging its panel, and the click that survives a short press.

#include "tests/ui_input/ui_input_fixture.h"

struct DraggableTest : UIInputFixture {
    Entity parent = 0, panel = 0, label = 0;
    // A 400 x 300 parent at (100, 100) holding a 100 x 80 draggable panel at
    // (50, 50) with a button label inside it.
    Draggable* MakePanel(float width = 100, float x = 50) {
        parent = Rect(canvas, 100, 100, 400, 300);
        panel = Rect(parent, x, 50, width, 80);
        Add<Draggable>(panel, KST_TYPE_DRAGGABLE);
        label = Rect(panel, 10, 10, 40, 20);
        Bind(&Add<Button>(label, KST_TYPE_BUTTON)->on_click, "clicked");
        Render();
        return Get<Draggable>(panel, KST_TYPE_DRAGGABLE);
    }
    float PanelX() { return RectOf(panel)->anchored_position[0]; }
};

// Press on the label, one move of `first` pixels, a second move 30 pixels
// further, release.
TEST_F(DraggableTest, ThresholdByDensityTable) {
    struct Case {
        float dpi;
        int first;
        bool drags;
    } cases[] = {{96, 9, false}, {96, 10, true}, {192, 19, false}, {192, 20, true}, {48, 10, true}, {48, 9, false}};
    for (const Case& c : cases) {
        UI_SetDpiOverride(c.dpi);
        MakePanel();
        CallbackLog().clear();
        Frame(Motion(170, 170));
        Frame(Mouse(1, true));
        EXPECT_EQ(UI()->draggable_pending, panel);
        Frame(Motion(170 + c.first, 170));
        EXPECT_EQ(UI()->draggable_active == panel, c.drags) << c.dpi << " " << c.first;
        if (!c.drags) {
            Frame(Mouse(1, false));
            EXPECT_EQ(PanelX(), 50) << "no move below the threshold";
            EXPECT_EQ(CallbackLog().size(), 1u) << "and the label is still clicked";
        } else {
            Frame(Motion(170 + c.first + 30, 170));
            Frame(Mouse(1, false));
            EXPECT_FLOAT_EQ(PanelX(), 80) << "follows from where the drag started";
            EXPECT_TRUE(CallbackLog().empty()) << "a drag clicks nothing";
        }
        EXPECT_EQ(UI()->draggable_active, 0u);
        Entity_Destroy(&app, parent);
        Render();
    }
}

TEST_F(DraggableTest, ClampedToTheParentTable) {
    struct Case {
        float width, x;
        uint8_t clamp;
        int to_x;
        float expected;
    } cases[] = {
        {100, 50, 1, 0, 0},        // far left: the left edge stops on the parent's
        {100, 50, 1, 790, 300},    // far right: the right edge stops on the parent's
        {500, -20, 1, 400, -50},   // wider than the parent: centred on it
        {100, 50, 0, 0, -170},     // not clamped: follows outside
    };
    for (const Case& c : cases) {
        MakePanel(c.width, c.x);
        Get<Draggable>(panel, KST_TYPE_DRAGGABLE)->clamp_to_parent = c.clamp;
        Frame(Motion(220, 200));
        Frame(Mouse(1, true));
        Frame(Motion(240, 200));
        Frame(Motion(c.to_x + 20, 200));
        Frame(Mouse(1, false));
        EXPECT_FLOAT_EQ(PanelX(), c.expected) << c.width << " " << c.to_x;
        Entity_Destroy(&app, parent);
        Render();
    }
}

// A title-bar handle drags its whole panel; the drag belongs to the handle.
TEST_F(DraggableTest, HandleDragsItsTarget) {
    MakePanel();
    Component_Remove(&app, panel, KST_TYPE_DRAGGABLE);
    Entity handle = Rect(panel, 0, 60, 100, 20);
    Add<Draggable>(handle, KST_TYPE_DRAGGABLE)->target = panel;
    Render();
    Frame(Motion(200, 220));
    Frame(Mouse(1, true));
    Frame(Motion(200, 250));
    EXPECT_EQ(UI()->draggable_active, handle);
    Frame(Motion(200, 260));
    Frame(Mouse(1, false));
    EXPECT_FLOAT_EQ(RectOf(panel)->anchored_position[1], -50 - 10) << "10 px down from where the drag started";
    EXPECT_FLOAT_EQ(RectOf(handle)->anchored_position[1], -60) << "the handle keeps its place in the panel";
}

// A handle's Draggable beneath a plain image still starts when that image
// belongs to the panel it moves; beneath an unrelated overlay it does not.
TEST_F(DraggableTest, FoundBeneathTheHit) {
    MakePanel();
    Component_Remove(&app, panel, KST_TYPE_DRAGGABLE);
    Entity handle = Rect(panel, 0, 0, 100, 80);
    Add<Draggable>(handle, KST_TYPE_DRAGGABLE)->target = panel;
    Entity picture = Rect(panel, 60, 10, 30, 30);  // drawn over the handle, not under it
    Render();
    Frame(Motion(215, 165));
    Frame(Mouse(1, true));
    EXPECT_EQ(UI()->pointer_target, picture);
    EXPECT_EQ(UI()->draggable_pending, handle);
    Frame(Mouse(1, false));
    Entity overlay = Rect(canvas, 0, 0, 800, 600);
    Render();
    Frame(Mouse(1, true));
    EXPECT_EQ(UI()->pointer_target, overlay);
    EXPECT_EQ(UI()->draggable_pending, 0u) << "the overlay is not part of the panel";
    Frame(Mouse(1, false));
    // Beneath an interactable button the search ends without a handler.
    Entity_Destroy(&app, overlay);
    Add<Button>(Rect(panel, 60, 50, 30, 20), KST_TYPE_BUTTON);
    Render();
    Frame(Motion(225, 210));
    Frame(Mouse(1, true));
    EXPECT_EQ(UI()->draggable_pending, 0u);
    Frame(Mouse(1, false));
}
