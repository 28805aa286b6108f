// Runs the built player for 60 frames on a start scene with point, freeform
// and global lights, and sprite, own-shape, collider and composite casters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/common/player_run.h"

namespace {

// Scene text in the player's format: a camera, a global light at intensity 0.3, a shadowed point
// light of radius 6, a freeform light asked for 1000 points with shadow height 2, a box whose
// sprite casts with projection 1, a circle collider caster trimmed by 0.05, and objects 8 and 9
// listed under object 7, which carries the composite caster.
const char* kLitScene =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Kamera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.19 0.3 0.47 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Genel\"\n"
    "component Light2D 1\nfield light_type int 4\nfield intensity float 0.3\nend_component\nend\n"
    "object 3 0\nname \"Fener\"\nposition -1 1 0\n"
    "component Light2D 1\nfield outer_radius float 6\nfield shadows_enabled bool 1\nfield color color 1 0.8 0.5 1\n"
    "end_component\nend\n"
    "object 4 0\nname \"Serbest\"\nposition 2 -1 0\n"
    "component Light2D 1\nfield light_type int 0\nfield point_count int 1000\nfield shadows_enabled bool 1\n"
    "field shadow_height float 2\nend_component\nend\n"
    "object 5 0\nname \"Kutu\"\nposition 1 0 0\n"
    "sprite_renderer 1 square 1 1 1 1 0 0\n"
    "component ShadowCaster2D 1\nfield casting_source int 1\nfield projection int 1\nend_component\nend\n"
    "object 6 0\nname \"Tas\"\nposition -2 -1 0\n"
    "component CircleCollider2D 1\nfield radius float 0.5\nend_component\n"
    "component ShadowCaster2D 1\nfield casting_source int 2\nfield trim_edge float 0.05\nend_component\nend\n"
    "object 7 0\nname \"Grup\"\n"
    "component CompositeShadowCaster2D 1\nend_component\nend\n"
    "object 8 7\nname \"Duvar\"\nposition 0 2 0\n"
    "component ShadowCaster2D 1\nfield point_count int 6\nfield p0 float2 0 0\nfield p1 float2 2 0\n"
    "field p2 float2 2 1\nfield p3 float2 1 1\nfield p4 float2 1 2\nfield p5 float2 0 2\n"
    "field target_layer_count int -5\nend_component\nend\n"
    "object 9 7\nname \"Sutun\"\nposition -3 2 0\n"
    "sprite_renderer 1 square 1 1 1 1 0 0 0 0 1\n"
    "component ShadowCaster2D 1\nfield casting_source int 0\nend_component\nend\n";

// Each test gets a fresh scratch project from SetUp, so runs share no files.
class LitScene : public ::testing::Test {
protected:
    // The settings file, the build list naming the start scene, and the scene itself are written
    // before any run; the build entry and the scene path must match, since the test looks for that
    // path in the log.
    void SetUp() override {
        run.Open("kst_lit_run_");
        run.Write("ProjectSettings/Player.txt",
                  "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\nwindow 640 360\ngraphics_apis vulkan\n");
        run.WriteBuild("Assets/Scenes/Isik.kstscene");
        run.Write("Assets/Scenes/Isik.kstscene", kLitScene);
    }
    // Owns the scratch folder, the player process and its log.
    PlayerRun run;
};

}  // namespace

// A zero exit code, the start-scene line and the 60-frame exit line must all appear; any other
// bracketed line fails the test.
TEST_F(LitScene, RunsSixtyFramesWithoutErrors) {
    ASSERT_EQ(run.Run(60), 0);
    // The same log text is searched whole and then read line by line.
    std::stringstream text(run.Log());
    const std::string s = text.str();
    EXPECT_NE(s.find("Baslangic sahnesi: Assets/Scenes/Isik.kstscene\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Cikis: 60 kare"), std::string::npos) << s;
    // Module messages (warnings and errors) carry a bracketed tag; only the GPU's report is expected.
    std::string line;
    while (std::getline(text, line)) EXPECT_TRUE(line.empty() || line[0] != '[' || line.rfind("[GPU] ", 0) == 0) << line;
}
