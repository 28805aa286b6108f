// A form scene loaded by the application from a scratch data folder and run
// through the frame loop, driven by window events pushed into the window
// system's queue as a person would make them: typing a name, a double click
// on a word, copy and paste into a second field, then a dropdown opened with
// the mouse and chosen with the keys. KST_SHOT_DIR=folder keeps a picture of
// the three moments (caret, selection, open list) side by side.

#include <algorithm>
#include <string>

#include "tests/common/player_scene_loop.h"
#include "ui/ui.h"
#include "ui/ui_state.h"

namespace {

// One UI object: a rectangle placed from its parent's top-left corner
// (anchors "0 1 0 1"), or stretched over it with an inset (anchors "0 0 1 1").
std::string Object(int id, int parent, const char* name, float x, float y, float w, float h, const std::string& extra,
                   bool stretch = false) {
    char text[1024];
    if (stretch)
        snprintf(text, sizeof text,
                 "object %d %d\nname \"%s\"\ncomponent \"RectTransform\" 1\n"
                 "field \"anchor_min\" float2 0 0\nfield \"anchor_max\" float2 1 1\nfield \"pivot\" float2 0.5 0.5\n"
                 "field \"anchored_position\" float2 %g 0\nfield \"size_delta\" float2 %g 0\nend_component\n",
                 id, parent, name, x, -2 * x);
    else
        snprintf(text, sizeof text,
                 "object %d %d\nname \"%s\"\ncomponent \"RectTransform\" 1\n"
                 "field \"anchor_min\" float2 0 1\nfield \"anchor_max\" float2 0 1\nfield \"pivot\" float2 0 1\n"
                 "field \"anchored_position\" float2 %g %g\nfield \"size_delta\" float2 %g %g\nend_component\n",
                 id, parent, name, x, -y, w, h);
    return text + extra + "end\n";
}

std::string Image(const char* color) { return std::string("component \"Image\" 1\nfield \"color\" color ") + color + "\nend_component\n"; }

std::string Text(const char* s, float size = 22) {
    return std::string("component \"UIText\" 1\nfield \"text\" text \"") + s +
           "\"\nfield \"font\" font \"Assets/Fonts/DejaVuSans.ttf\"\nfield \"font_size\" float " +
           std::to_string(size) + "\nfield \"color\" color 0.1 0.1 0.15 1\nfield \"alignment\" int 3\nend_component\n";
}

std::string Field(int id, int text_id, int content_type) {
    return "component \"InputField\" 1\nfield \"interactable\" bool 1\nfield \"text_component\" entity ref " +
           std::to_string(text_id) + "\nfield \"content_type\" int " + std::to_string(content_type) +
           "\nfield \"caret_blink_rate\" float 0\nfield \"caret_width\" float 2\n"
           "field \"caret_color\" color 0.9 0.1 0.1 1\nfield \"selection_color\" color 0.55 0.75 1 1\nend_component\n";
}

std::string SceneText() {
    std::string s =
        "KST_SCENE 3\n"
        "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
        "camera 1 0 0.16 0.18 0.24 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
        "object 2 0\nname \"Canvas\"\n"
        "component \"Canvas\" 1\nfield \"render_mode\" int 0\nfield \"scale_mode\" int 0\nend_component\nend\n";
    s += Object(3, 2, "Name", 40, 40, 320, 40, Image("1 1 1 1") + Field(3, 4, 4));
    s += Object(4, 3, "Name Text", 8, 0, 0, 0, Text(""), true);
    s += Object(5, 2, "Copy", 40, 100, 320, 40, Image("1 1 1 1") + Field(5, 6, 0));
    s += Object(6, 5, "Copy Text", 8, 0, 0, 0, Text(""), true);
    s += Object(7, 2, "City", 40, 160, 320, 36,
                Image("0.85 0.88 0.95 1") +
                    "component \"Dropdown\" 1\nfield \"interactable\" bool 1\nfield \"template_rect\" entity ref 9\n"
                    "field \"caption_text\" entity ref 8\nfield \"item_text\" entity ref 13\n"
                    "field \"options\" text \"Ankara\\nİzmir\\nBursa\"\nfield \"value\" int 0\nend_component\n");
    s += Object(8, 7, "Caption", 8, 0, 0, 0, Text(""), true);
    // The list template: rows 30 high at the top of a content 40 high.
    s += Object(9, 7, "Template", 0, 38, 320, 150, Image("0.97 0.97 0.97 1"));
    s.insert(s.rfind("end\n"), "active 0\n");
    s += Object(10, 9, "Content", 0, 0, 320, 40, "");
    s += Object(11, 10, "Item", 0, 0, 320, 30,
                Image("0.97 0.97 0.97 1") +
                    "component \"Toggle\" 1\nfield \"interactable\" bool 1\nfield \"graphic\" entity ref 12\n"
                    "field \"selected_color\" color 0.6 0.8 1 1\nend_component\n");
    s += Object(12, 11, "Check", 8, 9, 12, 12, Image("0.2 0.6 0.2 1"));
    s += Object(13, 11, "Item Label", 28, 0, 0, 0, Text("", 20), true);
    return s;
}

struct FormScene : PlayerSceneLoop {
    void SetUp() override { Start("kst_ui_form_x11_", SceneText(), 400, 360); }
    const char* TextOf(const char* field) { return UI_InputFieldText(app, Named(field)); }
    void Chord(SDL_Scancode code) {  // Ctrl held with a key
        Key(SDL_SCANCODE_LCTRL, true);
        Run();
        Tap(code);
        Key(SDL_SCANCODE_LCTRL, false);
        Run();
    }
    // One character per frame, as the window system reports typing.
    void Type(const char* text) {
        for (const char* p = text; *p; p++) {
            const char one[2] = {*p, 0};
            Text(one);
            Run();
        }
    }
    void Click(bool down, int clicks) {
        Button(down, clicks);
        Run();
    }
};

TEST_F(FormScene, TypeSelectCopyPasteAndChooseFromTheList) {
    Run(3);
    ASSERT_NE(Named("Name"), 0u) << "the scene loaded";
    ASSERT_GT(app->ui->hit_rect_count, 0);

    // Typing into the name field: the first letter of a name is a capital.
    ClickAt(200, 60);
    ASSERT_EQ(UI_InputFieldIsFocused(app, Named("Name")), 1);
    Type("istanbul");
    EXPECT_STREQ(TextOf("Name"), "İstanbul");
    EXPECT_EQ(app->ui->caret, int32_t(std::strlen("İstanbul")));
    Run(2);
    std::string caret_shot = Shot("form_caret");

    // A double click on the word selects it; Ctrl+C copies it.
    Move(80, 60);
    Run();
    Click(true, 1);
    Click(false, 1);
    Click(true, 2);
    Click(false, 2);
    int32_t low = std::min(app->ui->caret, app->ui->anchor), high = std::max(app->ui->caret, app->ui->anchor);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, int32_t(std::strlen("İstanbul")));
    Run(2);
    std::string selection_shot = Shot("form_selection");
    Chord(SDL_SCANCODE_C);

    // Into the second field, Ctrl+V pastes it.
    ClickAt(200, 120);
    EXPECT_EQ(UI_InputFieldIsFocused(app, Named("Copy")), 1);
    EXPECT_EQ(UI_InputFieldEndEdit(app, Named("Name")), 0);  // that flag held one frame only
    Chord(SDL_SCANCODE_V);
    EXPECT_STREQ(TextOf("Copy"), "İstanbul");
    EXPECT_STREQ(TextOf("Name"), "İstanbul");

    // The dropdown: a click opens its list (and ends the editing); Down moves
    // to the second row, Return chooses it.
    ClickAt(200, 178);
    Entity city = Named("City");
    ASSERT_EQ(UI_DropdownIsOpen(app, city), 1);
    EXPECT_EQ(UI_InputFieldIsFocused(app, Named("Copy")), 0);
    ASSERT_EQ(app->ui->dropdown_row_count, 3);
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(app->ui->selected, app->ui->dropdown_rows[1]);
    Run(2);
    std::string list_shot = Shot("form_list");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(UI_DropdownIsOpen(app, city), 0);
    EXPECT_EQ(UI_DropdownValue(app, city), 1);
    Run();
    EXPECT_STREQ(static_cast<UIText*>(Component_Get(app, Named("Caption"), KST_TYPE_UI_TEXT))->text, "İzmir");

    if (!list_shot.empty()) {
        std::string all = list_shot.substr(0, list_shot.rfind('/')) + "/ui_text_entry_form.png";
        EXPECT_EQ(system(("convert " + caret_shot + " " + selection_shot + " " + list_shot + " +append " + all).c_str()), 0);
    }
}

}  // namespace
