// A scene of widgets loaded by the application from a scratch data folder
// and run through the frame loop, driven by window events pushed into the
// window system's queue: a button with a named callback, a toggle, a slider
// and a scroll view with its scrollbar, then the arrow keys and Return.

#include <cstdlib>
#include <string>

#include "core/events/events.h"
#include "tests/common/player_scene_loop.h"
#include "ui/ui_state.h"
#include "world/transform/transform.h"

namespace {

int g_clicks = 0;

// One UI object: a rect at window pixels (x, y) from its parent's top-left
// corner, w x h, with an image of that colour, and extra component text.
std::string Object(int id, int parent, const char* name, float x, float y, float w, float h, const char* color,
                   const std::string& extra = "") {
    char text[1024];
    snprintf(text, sizeof text,
             "object %d %d\nname \"%s\"\n"
             "component \"RectTransform\" 1\n"
             "field \"anchor_min\" float2 0 1\nfield \"anchor_max\" float2 0 1\nfield \"pivot\" float2 0 1\n"
             "field \"anchored_position\" float2 %g %g\nfield \"size_delta\" float2 %g %g\nend_component\n"
             "component \"Image\" 1\nfield \"color\" color %s\nend_component\n",
             id, parent, name, x, -y, w, h, color);
    return text + extra + "end\n";
}

const char* kScene =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.12 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Canvas\"\n"
    "component \"Canvas\" 1\nfield \"render_mode\" int 0\nfield \"scale_mode\" int 0\n"
    "field \"first_selected\" entity ref 3\nend_component\nend\n";

std::string SceneText() {
    std::string s = kScene;
    s += Object(3, 2, "Button", 40, 40, 160, 40, "0.3 0.5 0.9 1",
                "component \"Button\" 1\nfield \"interactable\" bool 1\n"
                "field \"on_click\" event 1 none e2e_clicked none\nend_component\n");
    s += Object(4, 2, "Toggle", 40, 100, 40, 40, "0.9 0.9 0.9 1",
                "component \"Toggle\" 1\nfield \"interactable\" bool 1\nfield \"is_on\" bool 0\n"
                "field \"graphic\" entity ref 5\nend_component\n");
    s += Object(5, 4, "Check", 8, 8, 24, 24, "0.1 0.7 0.2 1");
    s += Object(6, 2, "Slider", 40, 170, 200, 20, "0.4 0.4 0.4 1",
                "component \"Slider\" 1\nfield \"interactable\" bool 1\nfield \"handle_rect\" entity ref 7\n"
                "field \"min_value\" float 0\nfield \"max_value\" float 100\nfield \"value\" float 0\nend_component\n");
    s += Object(7, 6, "Handle", 0, 0, 16, 0, "1 0.8 0.2 1");
    s += Object(8, 2, "Scroll View", 300, 40, 200, 200, "0.2 0.2 0.25 1",
                "component \"RectMask2D\" 1\nend_component\n"
                "component \"ScrollRect\" 1\nfield \"content\" entity ref 9\nfield \"horizontal\" bool 0\n"
                "field \"vertical\" bool 1\nfield \"movement_type\" int 2\nfield \"inertia\" bool 0\n"
                "field \"scroll_sensitivity\" float 40\nfield \"vertical_scrollbar\" entity ref 20\n"
                "end_component\n");
    s += Object(9, 8, "Content", 0, 0, 200, 600, "0.25 0.25 0.3 1");
    const char* rows[] = {"0.8 0.3 0.3 1", "0.3 0.8 0.3 1", "0.3 0.3 0.8 1", "0.8 0.8 0.3 1", "0.8 0.3 0.8 1"};
    for (int i = 0; i < 5; i++) s += Object(10 + i, 9, "Row", 10, 10 + 120.0f * i, 180, 100, rows[i]);
    s += Object(20, 2, "Scrollbar", 510, 40, 20, 200, "0.15 0.15 0.15 1",
                "component \"Scrollbar\" 1\nfield \"interactable\" bool 1\nfield \"handle_rect\" entity ref 21\n"
                "field \"direction\" int 2\nfield \"value\" float 1\nfield \"size\" float 0.3\nend_component\n");
    s += Object(21, 20, "Bar Handle", 0, 0, 0, 0, "0.9 0.9 0.9 1");
    return s;
}

}  // namespace

struct WidgetScene : PlayerSceneLoop {
    void SetUp() override {
        Start("kst_ui_input_x11_", SceneText(), 640, 480);
        g_clicks = 0;
        Callback_Register(app, "e2e_clicked", [](App*, uint64_t, const NamedCallback*) { g_clicks++; });
    }
};

TEST_F(WidgetScene, PointerWheelAndKeysDriveTheWidgets) {
    Run(3);
    ASSERT_NE(Named("Button"), 0u) << "the scene loaded";
    ASSERT_GT(app->ui->hit_rect_count, 0);

    ClickAt(120, 60);
    EXPECT_EQ(g_clicks, 1) << "the button's callback runs once";
    Run(2);
    EXPECT_EQ(g_clicks, 1);

    ClickAt(60, 120);
    EXPECT_EQ(Get<Toggle>("Toggle", KST_TYPE_TOGGLE)->is_on, 1);

    // Press at the slider's start and drag to three quarters.
    Move(40, 180);
    Run();
    Button(true);
    Run();
    for (int x = 60; x <= 190; x += 26) {
        Move(x, 180);
        Run();
    }
    Button(false);
    Run();
    EXPECT_NEAR(Get<Slider>("Slider", KST_TYPE_SLIDER)->value, 75, 0.5f);

    // Two wheel notches down the list: the content rises and the bar follows.
    Move(400, 140);
    Run();
    float top = Get<RectTransform>("Content", KST_TYPE_RECT_TRANSFORM)->anchored_position[1];
    EXPECT_FLOAT_EQ(Get<Scrollbar>("Scrollbar", KST_TYPE_SCROLLBAR)->value, 1);
    Wheel(-1);
    Run();
    Wheel(-1);
    Run(2);
    EXPECT_FLOAT_EQ(Get<RectTransform>("Content", KST_TYPE_RECT_TRANSFORM)->anchored_position[1], top + 80);
    EXPECT_NEAR(Get<Scrollbar>("Scrollbar", KST_TYPE_SCROLLBAR)->value, 1 - 80 / 400.0f, 1e-4);

    // Keys: the selection starts on the button (first_selected) and moves down
    // to the toggle; Return flips it back.
    app->ui->selected = 0;
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(app->ui->selected, Named("Button"));
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(app->ui->selected, Named("Toggle"));
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Get<Toggle>("Toggle", KST_TYPE_TOGGLE)->is_on, 0);
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(app->ui->selected, Named("Button"));
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(g_clicks, 2);

    if (const char* keep = getenv("KST_SHOT_DIR")) {
        (void)keep;
        Run(2);
        std::string command = std::string("import -window root ") + keep + "/ui_input_widgets.png";
        EXPECT_EQ(system(command.c_str()), 0);
    }
}
