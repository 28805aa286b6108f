// A button whose feedback player plays on a click, in a scene loaded by the
// application and driven by pushed window events: the button punches its
// scale, a score text counts up and a popup rises beside the button and goes.

#include <SDL2/SDL.h>
#include <unistd.h>

#include <string>

#include "tests/common/player_scene_loop.h"
#include "timeline/feedback/feedback.h"
#include "ui/components/ui_components.h"
#include "world/transform/transform.h"

namespace {

// One UI object at window pixels (x, y) from its parent's top-left corner, w x h.
std::string Object(int id, int parent, const char* name, float x, float y, float w, float h,
                   const std::string& extra) {
    char text[512];
    snprintf(text, sizeof text,
             "object %d %d\nname \"%s\"\n"
             "component \"RectTransform\" 1\n"
             "field \"anchor_min\" float2 0 1\nfield \"anchor_max\" float2 0 1\nfield \"pivot\" float2 0 1\n"
             "field \"anchored_position\" float2 %g %g\nfield \"size_delta\" float2 %g %g\nend_component\n",
             id, parent, name, x, -y, w, h);
    return text + extra + "end\n";
}

std::string Image(const char* color) {
    return std::string("component \"Image\" 1\nfield \"color\" color ") + color + "\nend_component\n";
}

std::string Text(const char* s) {
    return std::string("component \"UIText\" 1\nfield \"text\" text \"") + s +
           "\"\nfield \"font\" font \"Assets/Fonts/DejaVuSans.ttf\"\nfield \"font_size\" float 28\n"
           "field \"color\" color 0.95 0.95 0.95 1\nend_component\n";
}

// A scale punch on the button, a count to 100 on the score (targets entry 0)
// and a popup beside the button that rises 30 pixels over 0.8 s.
const char kFeedbacks[] =
    "feedbacks 1 3"
    " ScalePunch 1 0 0 -1 0 0.3 1 OutQuad 0 0.3 0.3 0 1 1 1 1 10 1 0 1 1 1 1 \"none\" \"none\" \"\" \"\""
    " TextCount 1 0 0 0 0 0.6 1 Linear 0 100 0 0 1 1 1 1 10 1 0 1 1 1 1 \"none\" \"none\" \"\" \"Skor {0}\""
    " SpawnPrefab 1 0 0 -1 0 0.8 1 OutQuad 7 200 -10 0 1 1 1 1 10 1 0 30 0 1 1 \"none\""
    " \"Assets/Prefabs/Popup.prefab\" \"sayi\" \"+{0}\"";

std::string SceneText() {
    std::string s =
        "KST_SCENE 3\n"
        "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
        "camera 1 0 0.1 0.1 0.12 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
        "object 2 0\nname \"Canvas\"\n"
        "component \"Canvas\" 1\nfield \"render_mode\" int 0\nfield \"scale_mode\" int 0\nend_component\nend\n";
    s += Object(3, 2, "Button", 40, 40, 160, 60,
                Image("0.3 0.5 0.9 1") + "component \"Button\" 1\nfield \"interactable\" bool 1\nend_component\n" +
                    "component \"FeedbackPlayer\" 1\nfield \"feedbacks\" " + kFeedbacks +
                    "\nfield \"targets\" entity_list 1 ref 5\nfield \"play_on\" int 7\nend_component\n");
    s += Object(4, 3, "Icon", 20, 10, 40, 40, Image("0.9 0.8 0.2 1"));
    s += Object(5, 2, "Score", 40, 200, 300, 40, Text("Skor"));
    return s;
}

}  // namespace

struct ClickScene : PlayerSceneLoop {
    void SetUp() override {
        // The popup prefab lies in the data folder before the scene loads.
        const std::filesystem::path data =
            std::filesystem::temp_directory_path() / ("kst_feedback_loop_" + std::to_string(getpid())) / "data";
        std::filesystem::create_directories(data / "Assets/Prefabs");
        std::filesystem::copy_file(Test_SourcePath("/tests/data/feedback/Assets/Prefabs/Popup.prefab"),
                                   data / "Assets/Prefabs/Popup.prefab",
                                   std::filesystem::copy_options::overwrite_existing);
        Start("kst_feedback_loop_", SceneText(), 480, 320);
    }
    // Runs frames of about 20 ms until the condition holds; false after two seconds.
    template <class F>
    bool RunUntil(F&& done) {
        for (int i = 0; i < 100; i++) {
            if (done()) return true;
            SDL_Delay(20);
            Run();
        }
        return done();
    }
    Entity Popup() { return Named("Popup"); }
};

TEST_F(ClickScene, AClickPunchesCountsAndSpawnsAPopupThatGoes) {
    ASSERT_NE(app, nullptr);
    Run(2);
    const Entity button = Named("Button");
    ASSERT_NE(button, 0u);
    auto* player = static_cast<FeedbackPlayer*>(Component_Get(app, button, KST_TYPE_FEEDBACK_PLAYER));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(FeedbackList_Count(app, uint32_t(player->feedbacks)), 3) << "the scene's list";
    auto scale = [&] { return static_cast<Transform*>(Component_Get(app, button, KST_TYPE_TRANSFORM))->scale[0]; };
    auto score = [&] { return std::string(Get<UIText>("Score", KST_TYPE_UI_TEXT)->text); };

    // Pressed on the icon inside the button and released outside: no click, nothing plays.
    Move(80, 70);
    Run();
    Button(true);
    Run();
    Move(400, 280);
    Run();
    Button(false);
    Run(3);
    EXPECT_FALSE(FeedbackPlayer_IsPlaying(app, button));
    EXPECT_EQ(score(), "Skor");
    EXPECT_EQ(Popup(), 0u);

    // Released over it: one play.
    ClickAt(80, 70);
    EXPECT_TRUE(FeedbackPlayer_IsPlaying(app, button));
    float widest = 1;
    EXPECT_TRUE(RunUntil([&] {
        const float s = scale();
        if (std::fabs(s - 1) > std::fabs(widest - 1)) widest = s;
        return score() == "Skor 100";
    })) << score();
    EXPECT_GT(std::fabs(widest - 1), 0.01f) << "the button's scale was punched";
    EXPECT_FLOAT_EQ(scale(), 1) << "and came back";
    const Entity popup = Popup();
    ASSERT_NE(popup, 0u);
    EXPECT_EQ(Transform_GetParent(app, popup), Transform_GetParent(app, button)) << "beside the button";
    EXPECT_STREQ(Get<UIText>("Popup", KST_TYPE_UI_TEXT)->text, "+7");
    // Placed 10 pixels below the button's top (y -40 - 10) and risen since, by up to 30.
    const float y = Get<RectTransform>("Popup", KST_TYPE_RECT_TRANSFORM)->anchored_position[1];
    EXPECT_GT(y, -45) << "risen";
    EXPECT_LE(y, -20);
    EXPECT_FLOAT_EQ(Get<RectTransform>("Popup", KST_TYPE_RECT_TRANSFORM)->anchored_position[0], 240);
    Shot("feedback_click");
    EXPECT_TRUE(RunUntil([&] { return Popup() == 0; })) << "the popup goes when its lifetime ends";
    // The popup's lifetime and the player's last item end together; which one
    // a frame of wall-clock length reaches first depends on the machine.
    EXPECT_TRUE(RunUntil([&] { return !FeedbackPlayer_IsPlaying(app, button); }));
    EXPECT_EQ(score(), "Skor 100");
}
