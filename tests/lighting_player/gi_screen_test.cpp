// The built player on a dark scene lit by global illumination alone: an
// orange emitter glows onto a floor of lit sprites, and a box occluder
// leaves the floor behind it in shadow. The window is photographed on an X
// screen of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace fs = std::filesystem;

namespace {

// Camera: orthographic, size 5, so 72 pixels per unit on a 1280 x 720 window.
const char* kGiScene =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Kamera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0 0 0 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Zemin\"\nscale 20 20 1\nsprite_renderer 1 square 1 1 1 1 0 0\nend\n"
    "object 3 0\nname \"Genel\"\n"
    "component Light2D 1\nfield light_type int 4\nfield intensity float 0.15\nend_component\nend\n"
    "object 4 0\nname \"Ates\"\nposition -2 0 0\n"
    "component GIEmitter2D 1\nfield shape int 1\nfield color color 1 0.5 0.1 1\nfield intensity float 4\n"
    "field size float2 1.5 1.5\nend_component\nend\n"
    "object 5 0\nname \"Kutu\"\nposition 1 0 0\n"
    "component ShadowCaster2D 1\nfield casting_source int 0\nfield p0 float2 -0.25 -1.5\n"
    "field p1 float2 0.25 -1.5\nfield p2 float2 0.25 1.5\nfield p3 float2 -0.25 1.5\nend_component\nend\n";

class GIScreen : public PlayerScreen {
protected:
    void WriteScene() {
        fs::path data = dir / "quendra_Data";
        fs::create_directories(data / "Assets/Scenes");
        std::ofstream(data / "Assets/Scenes/Gi.kstscene") << kGiScene;
        std::ofstream(data / "build.txt") << "KST_BUILD 1\nscene \"Assets/Scenes/Gi.kstscene\"\n";
    }
    // The window pixel of world (x, y).
    static PlayerPixel At(const PlayerShot& s, float x, float y) {
        return s.Pixel(int(s.width / 2 + x * 72.0f), int(s.height / 2 - y * 72.0f));
    }
    static int Brightness(PlayerPixel p) { return p.r + p.g + p.b; }
};

TEST_F(GIScreen, EmitterGlowsOntoTheFloorAndTheBoxShadowsIt) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_gi_screen_"));
    if (dir.empty()) return;
    WriteScene();
    ASSERT_NO_FATAL_FAILURE(Spawn({}));
    auto glowing = [](const PlayerShot& s) {
        PlayerPixel p = At(s, -2.0f, 1.2f);
        return p.r > p.b + 40;
    };
    PlayerShot shot = PhotoUntil("gi", "lighting_player", 240, glowing);
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    PlayerPixel glow = At(shot, -2.0f, 1.2f);
    EXPECT_GT(glow.r, glow.g) << "orange glow beside the emitter";
    EXPECT_GT(glow.g, glow.b);
    EXPECT_GT(glow.r, 120);
    // Two floor points 4 units from the emitter: behind the box, and in the open.
    PlayerPixel behind = At(shot, 2.0f, 0.0f), open = At(shot, -6.0f, 0.0f);
    EXPECT_GT(Brightness(open), Brightness(behind) + 30) << open.r << " vs " << behind.r;
    // The capture harness belongs to the table game: the player is ended by
    // the fixture; its log so far must hold no error.
    std::string text = Test_ReadText(log);
    for (const char* bad : {"[KST_Render]", "Shader:", "Validation"})
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
}

}  // namespace
