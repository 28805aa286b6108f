// The built player on the lighting fixture (tests/data/lighting): a floor of
// normal-mapped lit sprites, a cone light pointing right past a square caster
// at a wall, a low light with height behind a standing sprite, and a global
// light with one GI emitter. KST_SHOT_DIR=folder keeps the photographs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

int Brightness(PlayerPixel p) { return p.r + p.g + p.b; }

// The window pixel of world (x, y): an orthographic camera of size 5 at the
// origin fills 720 rows with 10 units.
PlayerPixel AtWorld(const PlayerShot& s, float x, float y) {
    float unit = float(s.height) / 10.0f;
    int px = int(float(s.width) / 2 + x * unit), py = int(float(s.height) / 2 - y * unit);
    return s.Pixel(px < 0 ? 0 : (px >= s.width ? s.width - 1 : px), py < 0 ? 0 : (py >= s.height ? s.height - 1 : py));
}

class LitFixture : public PlayerScreen {
protected:
    void UseLightingFixture() { UseAssets("tests/data/lighting/Assets", "Assets/Scenes/Aydinlik.kstscene"); }
    PlayerShot Photograph(const std::string& name, const std::function<bool(const PlayerShot&)>& done) {
        UseLightingFixture();
        // The capture harness belongs to the table game: this scene is
        // photographed until the picture shows.
        Spawn({});
        return PhotoUntil(name, "lighting_player", 240, done);
    }
};

TEST_F(LitFixture, RunsOneHundredTwentyFramesWithoutErrors) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_lit_fixture_"));
    if (dir.empty()) return;
    UseLightingFixture();
    UseWindow(640, 360);
    int code = RunFrames(120, {"KST_GPU_DEBUG=1"});
    std::string text = Test_ReadText(log);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Module messages carry a bracketed tag; only the GPU's report is expected.
        EXPECT_TRUE(line.empty() || line[0] != '[' || line.rfind("[GPU] ", 0) == 0) << line;
        EXPECT_EQ(line.find("HATA"), std::string::npos) << line;
        EXPECT_EQ(line.find("alidation"), std::string::npos) << line;
    }
}

TEST_F(LitFixture, ShowsTheLitWedgeAndTheShadowBehindTheCaster) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_lit_fixture_shot_"));
    if (dir.empty()) return;
    // The cone light at (-6, 0) points along +x with a 90-degree wedge.
    auto wedge = [](const PlayerShot& s) { return Brightness(AtWorld(s, -3.0f, 1.0f)); };
    PlayerShot shot = Photograph("wedge", [&](const PlayerShot& s) { return wedge(s) > 150; });
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    EXPECT_GT(wedge(shot), 150) << "the floor inside the wedge";
    // Outside it only the dim global light and the emitter's glow reach the floor.
    EXPECT_LT(Brightness(AtWorld(shot, -4.0f, 4.2f)), 90) << "the floor outside the wedge";
    EXPECT_LT(Brightness(AtWorld(shot, -8.0f, 0.0f)), 90) << "the floor behind the light";
    // The square at (-1, 0) shadows the floor and the wall behind it.
    int floor_shadow = Brightness(AtWorld(shot, 2.0f, 0.0f)), floor_lit = Brightness(AtWorld(shot, 2.0f, 1.6f));
    EXPECT_LT(floor_shadow * 3, floor_lit) << floor_shadow << " vs " << floor_lit;
    int wall_shadow = Brightness(AtWorld(shot, 5.0f, 0.0f)), wall_lit = Brightness(AtWorld(shot, 5.0f, 2.6f));
    EXPECT_LT(wall_shadow * 3, wall_lit) << wall_shadow << " vs " << wall_lit;
    EXPECT_GT(Brightness(AtWorld(shot, -1.0f, 0.0f)), 100) << "the square itself stays lit";
}

TEST_F(LitFixture, TheGIEmitterGlows) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_lit_fixture_gi_"));
    if (dir.empty()) return;
    // The emitter at (-6, -3.5) lies outside every direct light; global
    // illumination lights the floor round it, not the far corner.
    auto glow = [](const PlayerShot& s) { return Brightness(AtWorld(s, -6.0f, -2.4f)); };
    PlayerShot shot = Photograph("gi", [&](const PlayerShot& s) { return glow(s) > 60; });
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    EXPECT_GT(glow(shot), Brightness(AtWorld(shot, -8.0f, 4.2f)) + 40);
}

}  // namespace
