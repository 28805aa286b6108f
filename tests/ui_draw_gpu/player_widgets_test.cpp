// The built player on a scratch data folder whose start scene holds a canvas
// with every widget (images, texts, masks, layout groups, a scroll view with
// a bar that appears, button, toggle, slider, scrollbar, input field,
// dropdown, draggable): 120 frames, a clean exit and a clean log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/assets/asset_test_support.h"
#include "tests/common/player_run.h"

namespace fs = std::filesystem;

namespace {

// Scene text of UI objects: each a rectangle under its parent, with components.
struct SceneWriter {
    // The scene text starts with its format header. Each object is then appended by Begin, its
    // components and End.
    std::string text = "KST_SCENE 3\n";
    void Begin(int id, int parent, const char* name) {
        // Parent 0 marks a root object, such as the canvas. Every Begin needs a matching End.
        text += "object " + std::to_string(id) + " " + std::to_string(parent) + "\nname \"" + name + "\"\n";
    }
    // The anchors string holds min x, min y, max x, max y. x and y become anchored_position, and w
    // and h become size_delta, printed by std::to_string with six decimals.
    void Rect(float x, float y, float w, float h, const char* anchors = "0.5 0.5 0.5 0.5") {
        std::istringstream a(anchors);
        float x0, y0, x1, y1;
        a >> x0 >> y0 >> x1 >> y1;
        text += "component \"RectTransform\" 1\n";
        text += "field \"anchor_min\" float2 " + std::to_string(x0) + " " + std::to_string(y0) + "\n";
        text += "field \"anchor_max\" float2 " + std::to_string(x1) + " " + std::to_string(y1) + "\n";
        text += "field \"anchored_position\" float2 " + std::to_string(x) + " " + std::to_string(y) + "\n";
        text += "field \"size_delta\" float2 " + std::to_string(w) + " " + std::to_string(h) + "\nend_component\n";
    }
    // Each field string is written verbatim after "field". The caller supplies the quoted name,
    // the type and the value.
    void Component(const char* type, std::initializer_list<std::string> fields) {
        text += std::string("component \"") + type + "\" 1\n";
        for (const std::string& f : fields) text += "field " + f + "\n";
        text += "end_component\n";
    }
    void Image(const char* color = "1 1 1 1", bool sliced = false) {
        // A sliced image uses frame.png with type 1; the test writes that png and its meta before
        // running.
        if (sliced)
            Component("Image", {"\"sprite\" sprite \"Assets/Art/frame.png\"", "\"type\" int 1",
                                std::string("\"color\" color ") + color});
        else
            Component("Image", {std::string("\"color\" color ") + color});
    }
    // The font path points at the copy the test makes under Assets/Fonts. The text goes between
    // quotes unescaped.
    void Text(const char* s, float size = 20) {
        Component("UIText", {std::string("\"text\" text \"") + s + "\"", "\"font\" font \"Assets/Fonts/DejaVuSans.ttf\"",
                             "\"font_size\" float " + std::to_string(size), "\"color\" color 0 0 0 1",
                             "\"alignment\" int 4", "\"outline_width\" float 0.05"});
    }
    void End() { text += "end\n"; }
};

std::string WidgetScene() {
    SceneWriter s;
    s.text += "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
              "camera 1 0 0.1 0.15 0.3 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n";
    s.Begin(2, 0, "Canvas");
    s.Component("Canvas", {"\"render_mode\" int 0"});
    s.End();
    // The panel sits 300 units left of centre at 500 x 600. Its vertical layout spaces the widget
    // children by 8 and leaves their heights as they are.
    s.Begin(3, 2, "Panel");  // a sliced panel that masks the widget column
    s.Rect(-300, 0, 500, 600);
    s.Image("1 1 1 1", true);
    s.Component("Mask", {"\"show_mask_graphic\" bool 1"});
    s.Component("VerticalLayoutGroup", {"\"padding\" float4 20 20 20 20", "\"spacing\" float 8",
                                        "\"control_child_height\" bool 0", "\"child_force_expand_height\" bool 0"});
    s.End();
    s.Begin(4, 3, "Button");
    s.Rect(0, 0, 200, 40);
    s.Image("0.9 0.9 0.9 1");
    s.Component("Button", {"\"interactable\" bool 1", "\"fade_duration\" float 0.1"});
    s.End();
    s.Begin(5, 4, "Label");
    // Zero size with 0 0 1 1 anchors makes the label fill the button.
    s.Rect(0, 0, 0, 0, "0 0 1 1");
    s.Text("Giriş");
    s.End();
    s.Begin(6, 3, "Toggle");
    s.Rect(0, 0, 200, 30);
    s.Image("0.8 0.8 1 1");
    // The graphic reference names object 7, the check mark created next.
    s.Component("Toggle", {"\"interactable\" bool 1", "\"is_on\" bool 1", "\"graphic\" entity ref 7"});
    s.End();
    s.Begin(7, 6, "Check");
    s.Rect(-80, 0, 20, 20);
    s.Image("0 0.6 0 1");
    s.End();
    s.Begin(8, 3, "Slider");
    s.Rect(0, 0, 300, 20);
    s.Image("0.5 0.5 0.5 1");
    s.Component("Slider", {"\"interactable\" bool 1", "\"fill_rect\" entity ref 9", "\"handle_rect\" entity ref 10",
                           "\"value\" float 0.4"});
    s.End();
    s.Begin(9, 8, "Fill");
    s.Rect(0, 0, 0, 0);
    s.Image("0.2 0.6 1 1");
    s.End();
    s.Begin(10, 8, "Handle");
    // The handle is 16 wide with zero height; its anchors are left for the slider to write.
    s.Rect(0, 0, 16, 0);
    s.Image("1 1 1 1");
    s.End();
    s.Begin(11, 3, "Field");
    s.Rect(0, 0, 300, 36);
    s.Image("1 1 1 1");
    s.Component("InputField", {"\"interactable\" bool 1", "\"text_component\" entity ref 12",
                               "\"placeholder\" entity ref 13", "\"text\" text \"şifre\"", "\"content_type\" int 6"});
    s.End();
    s.Begin(12, 11, "FieldText");
    s.Rect(0, 0, -10, 0, "0 0 1 1");
    s.Text("");
    s.End();
    s.Begin(13, 11, "Placeholder");
    s.Rect(0, 0, -10, 0, "0 0 1 1");
    s.Text("Parola");
    s.End();
    s.Begin(14, 3, "Dropdown");
    s.Rect(0, 0, 300, 36);
    s.Image("0.95 0.95 0.95 1");
    s.Component("Dropdown", {"\"interactable\" bool 1", "\"caption_text\" entity ref 15",
                             "\"options\" text \"Bir\\nİki\\nÜç\"", "\"value\" int 7"});
    s.End();
    s.Begin(15, 14, "Caption");
    s.Rect(0, 0, 0, 0, "0 0 1 1");
    s.Text("");
    s.End();
    s.Begin(16, 3, "Scroll");  // a scroll view whose vertical bar shows once the content outgrows it
    s.Rect(0, 0, 300, 160);
    s.Image("0.3 0.3 0.3 1");
    // The references name the viewport 17, the content 18 and the bar 21. Vertical visibility 2
    // shows the bar only when it is needed.
    s.Component("ScrollRect", {"\"content\" entity ref 18", "\"viewport\" entity ref 17",
                               "\"vertical_scrollbar\" entity ref 21", "\"vertical_visibility\" int 2",
                               "\"vertical_spacing\" float 2", "\"horizontal\" bool 0", "\"movement_type\" int 1"});
    s.End();
    s.Begin(17, 16, "Viewport");
    s.Rect(0, 0, 0, 0, "0 0 1 1");
    s.Component("RectMask2D", {"\"softness\" float2 4 4"});
    s.End();
    s.Begin(18, 17, "Content");
    // The content is pinned to the viewport's top edge across its full width. Its height comes
    // from the size fitter.
    s.Rect(0, 0, 0, 0, "0 1 1 1");
    s.Component("GridLayoutGroup", {"\"cell_size\" float2 60 30", "\"spacing\" float2 4 4"});
    s.Component("ContentSizeFitter", {"\"vertical_fit\" int 2"});
    s.End();
    // Four 60-unit columns with 4 spacing need 252 units, and five need 316, which is more than
    // 300. So the 24 cells stack at least 6 rows deep: 6 * 30 + 5 * 4 = 200 units, above the
    // 160-unit view.
    for (int i = 0; i < 24; i++) {
        s.Begin(100 + i, 18, "Cell");
        s.Rect(0, 0, 60, 30);
        s.Image(i % 2 ? "1 0.8 0.2 1" : "0.2 0.8 1 1");
        s.End();
    }
    s.Begin(21, 16, "Bar");
    // The bar is anchored to the right edge over the full height, 20 wide and shifted 10 units
    // left.
    s.Rect(-10, 0, 20, 0, "1 0 1 1");
    s.Image("0.6 0.6 0.6 1");
    s.Component("Scrollbar", {"\"interactable\" bool 1", "\"handle_rect\" entity ref 23", "\"direction\" int 2"});
    s.End();
    // The track is referenced by no component. It only parents the handle, as the unit tests'
    // MakeBar does.
    s.Begin(22, 21, "Track");
    s.Rect(0, 0, 0, 0, "0 0 1 1");
    s.End();
    s.Begin(23, 22, "BarHandle");
    s.Rect(0, 0, 0, 0);
    s.Image("0.9 0.9 0.9 1");
    s.End();
    s.Begin(24, 2, "Radial");  // outside the panel: a radial fill and a draggable
    s.Rect(300, 100, 120, 120);
    s.Component("Image", {"\"type\" int 2", "\"fill_method\" int 2", "\"fill_amount\" float 0.6",
                          "\"fill_origin\" int 2", "\"color\" color 1 0.5 0 1"});
    // The draggable targets its own object, 24.
    s.Component("Draggable", {"\"target\" entity ref 24"});
    s.End();
    s.Begin(25, 2, "Row");
    s.Rect(300, -150, 400, 60);
    s.Component("HorizontalLayoutGroup", {"\"spacing\" float 10"});
    s.End();
    for (int i = 0; i < 3; i++) {
        s.Begin(30 + i, 25, "Chip");
        s.Rect(0, 0, 100, 40);
        s.Image("0.7 0.3 0.9 1");
        // Each chip has a minimum width of 60 and flexible width 1, so the row's layout can share
        // space among the three.
        s.Component("LayoutElement", {"\"min_width\" float 60", "\"flexible_width\" float 1"});
        s.End();
    }
    return s.text;
}

TEST(PlayerWidgets, CanvasWithEveryWidgetRuns120FramesAndExitsCleanly) {
    // The player opens a window, so the test skips when no DISPLAY is set.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    PlayerRun run;
    run.Open("kst_player_widgets_");
    run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(1280, 720));
    run.WriteBuild("Assets/Scenes/Start.kstscene");
    run.Write("Assets/Scenes/Start.kstscene", WidgetScene());
    fs::create_directories(run.data / "Assets/Fonts");
    fs::copy_file(KST_FONT_DEJAVU_SANS, run.data / "Assets/Fonts/DejaVuSans.ttf");
    // The 32 x 32 frame texture has an 8-pixel darker edge around a light middle, which matches
    // the meta's 8-pixel border on every side.
    std::vector<uint8_t> frame(32 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool edge = x < 8 || y < 8 || x >= 24 || y >= 24;
            uint8_t* p = &frame[size_t(y * 32 + x) * 4];
            p[0] = edge ? 90 : 240, p[1] = edge ? 90 : 240, p[2] = edge ? 110 : 240, p[3] = 255;
        }
    run.Write("Assets/Art/frame.png", asset_test::EncodePng(32, 32, frame));
    run.Write("Assets/Art/frame.png.meta", "KST_META 1\npixels_per_unit 100\nfilter point\nmipmaps 0\nsprite_mode single\n"
                                           "pivot 0.5 0.5\nborder 8 8 8 8\n");
    // The run lasts 120 frames with KST_GPU_DEBUG set to 0, and returns the player's exit code.
    int code = run.Run(120, {"KST_GPU_DEBUG=0"});
    std::string text = run.Log();
    // Every check prints the whole log when it fails.
    EXPECT_EQ(code, 0) << text;
    // The log must contain the line that reports 120 frames. The two strings checked next must not
    // appear.
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("HATA"), std::string::npos) << text;
    EXPECT_EQ(text.find("bozuk"), std::string::npos) << text;
}

}  // namespace
