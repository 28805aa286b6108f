// The built player loading physics settings, a physics material and a scene
// of bodies with box, polygon and edge colliders; and a tile level with
// bodies on it and a composite collider without a body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/scratch_dir.h"
#include "../common/spawn_process.h"

namespace {

namespace fs = std::filesystem;

// Kutu is an auto-mass body with a 1 by 2 box, and Ucgen is a body with a three-point triangle.
// Zemin is a bodiless three-point edge that dips to -1 at x 0. All three colliders name the Kaygan
// material.
const char kScene[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Kutu\"\nposition 0 3 0\n"
    "component Rigidbody2D 1\nfield use_auto_mass bool 1\nend_component\n"
    "component BoxCollider2D 1\nfield size float2 1 2\nfield material physics_material2d "
    "Assets/Physics/Kaygan.kstphysmat\nend_component\nend\n"
    "object 3 0\nname \"Ucgen\"\nposition 2 3 0\n"
    "component Rigidbody2D 1\nend_component\n"
    "component PolygonCollider2D 1\nfield point_count int 3\nfield p0 float2 0 0\nfield p1 float2 1 0\n"
    "field p2 float2 0 1\nfield material physics_material2d Assets/Physics/Kaygan.kstphysmat\nend_component\nend\n"
    "object 4 0\nname \"Zemin\"\n"
    "component EdgeCollider2D 1\nfield point_count int 3\nfield p0 float2 -5 0\nfield p1 float2 0 -1\n"
    "field p2 float2 5 0\nfield material physics_material2d Assets/Physics/Kaygan.kstphysmat\nend_component\nend\n";

// A Grid with a floor and two walls of grid tiles, ten boxes and circles
// above them, and a composite collider whose entity has no Rigidbody2D.
std::string TileLevelScene() {
    // Each cell adds its x and y, a 0 and a fixed run of fields. count becomes the number written
    // after "cells".
    std::string cells;
    int count = 0;
    auto cell = [&](int x, int y) {
        cells += " " + std::to_string(x) + " " + std::to_string(y) + " 0 1 1 1 1 1 0 0";
        count++;
    };
    // The floor is 40 cells from x -20 to 19 at y -3.
    for (int x = -20; x < 20; x++) cell(x, -3);
    // The comma operator adds both wall cells, at x -20 and x 19, for each y from -2 to 5: 16
    // cells, 56 in total.
    for (int y = -2; y < 6; y++) cell(-20, y), cell(19, y);
    std::string scene =
        "KST_SCENE 3\n"
        "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
        "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
        "object 2 0\nname \"Izgara\"\ncomponent Grid 1\nfield cell_size float3 1 1 0\nend_component\nend\n"
        "object 3 2\nname \"Zemin\"\ncomponent Tilemap 1\nfield cells tilemap_cells 1 -20 -3 0 40 9 1 tiles 1 "
        "\"Assets/Tiles/Kare.tile\" matrices 0 cells " +
        std::to_string(count) + cells +
        "\nend_component\ncomponent TilemapCollider2D 1\nend_component\nend\n";
    // Ten bodies at x -15, -12, … 12, with y cycling through 2, 3 and 4. Odd i gets a circle of
    // radius 0.4, even i a 0.8 box.
    for (int i = 0; i < 10; i++) {
        scene += "object " + std::to_string(10 + i) + " 0\nname \"Govde" + std::to_string(i) + "\"\nposition " +
                 std::to_string(-15 + 3 * i) + " " + std::to_string(2 + i % 3) + " 0\n" +
                 "component Rigidbody2D 1\nend_component\n" +
                 (i % 2 ? "component CircleCollider2D 1\nfield radius float 0.4\n"
                        : "component BoxCollider2D 1\nfield size float2 0.8 0.8\n") +
                 "end_component\nend\n";
    }
    // Birlesik has a CompositeCollider2D and no Rigidbody2D. Its child Parca (parent 30) adds a
    // box used by the composite; the last test expects exactly one warning about it.
    return scene +
           "object 30 0\nname \"Birlesik\"\nposition 0 8 0\n"
           "component CompositeCollider2D 1\nfield geometry_type int 1\nend_component\nend\n"
           "object 31 30\nname \"Parca\"\n"
           "component BoxCollider2D 1\nfield used_by_composite bool 1\nend_component\nend\n";
}

class PhysicsPlayer : public ::testing::Test {
protected:
    // dir is the scratch root holding the player copy; data is the quendra_Data folder the player
    // reads its files from.
    fs::path dir, data;

    // Writes the player settings, a build list with the one scene, the physics settings, the
    // material and the scene, then copies the player. Tests overwrite or remove files before
    // calling Run.
    void SetUp() override {
        dir = Test_ScratchDir("kst_physics2d_player_");
        data = dir / "quendra_Data";
        Write("ProjectSettings/Player.txt",
              "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\nversion \"9.9\"\n"
              "graphics_apis vulkan\n");
        Write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Fizik.kstscene\"\n");
        Write("ProjectSettings/Physics2D.txt",
              "KST_PHYSICS2D 1\ngravity 0 -20\nsub_steps 8\ndefault_material \"Assets/Physics/Kaygan.kstphysmat\"\n"
              "layer 8 \"Zemin\" 000000ff\n");
        Write("Assets/Physics/Kaygan.kstphysmat",
              "KST_PHYSICS_MATERIAL2D 1\nfriction 0.05\nbounciness 0.2\nfriction_combine minimum\n");
        Write("Assets/Scenes/Fizik.kstscene", kScene);
        fs::copy_file(KST_PLAYER_EXE, dir / "quendra");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Creates parent folders as needed and writes the text under data in binary.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((data / rel).parent_path());
        std::ofstream(data / rel, std::ios::binary) << text;
    }
    // Runs the player for a few frames; its exit code and its log.
    int Run(std::string* log, const char* frames = "30") {
        const fs::path log_path = dir / "Player.log";
        // The environment sets SDL's video driver to x11 and points XDG_STATE_HOME inside dir.
        const pid_t pid = Spawn({(dir / "quendra").string(), "-quit-after-frames", frames, "-logFile", log_path.string()},
                                {"SDL_VIDEODRIVER=x11", "XDG_STATE_HOME=" + (dir / "state").string()});
        // -1 stands for a spawn that failed. The log is read after the exit, and it is empty if
        // the player never wrote it.
        const int code = pid > 0 ? Wait(pid) : -1;
        std::ifstream in(log_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        *log = text.str();
        return code;
    }
};

// Counts overlapping matches, since each search restarts one past the last hit: "aaa" holds "aa"
// twice.
int Count(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count++;
    return count;
}

TEST_F(PhysicsPlayer, SceneOfBodiesRunsWithoutPhysicsWarnings) {
    std::string log;
    ASSERT_EQ(Run(&log), 0) << log;
    EXPECT_EQ(Count(log, "[KST_Physics2D]"), 0) << log;
    EXPECT_EQ(Count(log, "Sahne yuklenemedi"), 0) << log;
    EXPECT_NE(log.find("Cikis: 30 kare"), std::string::npos) << log;
}

TEST_F(PhysicsPlayer, MissingMaterialIsReportedOnce) {
    // The settings' default and all three colliders name this material, yet the failure must be
    // reported exactly once, with its path.
    fs::remove(data / "Assets/Physics/Kaygan.kstphysmat");
    std::string log;
    ASSERT_EQ(Run(&log), 0) << log;
    EXPECT_EQ(Count(log, "Fizik malzemesi okunamadi"), 1) << log;
    EXPECT_EQ(Count(log, "Fizik malzemesi okunamadi: Assets/Physics/Kaygan.kstphysmat"), 1) << log;
}

TEST_F(PhysicsPlayer, AStackOfTwentyBoxesRunsThreeHundredFrames) {
    // Replaces the scene with the stack scene from the source tree.
    fs::copy_file(Test_SourcePath("/tests/data/physics2d/Assets/Scenes/Yigin.kstscene"),
                  data / "Assets/Scenes/Fizik.kstscene", fs::copy_options::overwrite_existing);
    std::string log;
    ASSERT_EQ(Run(&log, "300"), 0) << log;
    EXPECT_EQ(Count(log, "Sahne yuklenemedi"), 0) << log;
    EXPECT_NE(log.find("Cikis: 300 kare"), std::string::npos) << log;
}

TEST_F(PhysicsPlayer, ATileLevelWithBodiesAndABodilessCompositeRuns) {
    Write("Assets/Scenes/Fizik.kstscene", TileLevelScene());
    fs::create_directories(data / "Assets/Tiles");
    fs::copy_file(Test_SourcePath("/tests/data/physics2d/Assets/Tiles/Kare.tile"), data / "Assets/Tiles/Kare.tile");
    std::string log;
    ASSERT_EQ(Run(&log, "300"), 0) << log;
    EXPECT_EQ(Count(log, "Sahne yuklenemedi"), 0) << log;
    EXPECT_NE(log.find("Cikis: 300 kare"), std::string::npos) << log;
    // Exactly one warning names Birlesik.
    EXPECT_EQ(Count(log, "CompositeCollider2D: objede Rigidbody2D yok, birlesik sekil bos (Birlesik, entity "), 1) << log;
    // No other line of the physics.
    EXPECT_EQ(Count(log, "CompositeCollider2D"), 1) << log;
    EXPECT_EQ(Count(log, "Rigidbody2D"), 1) << log;
    EXPECT_EQ(Count(log, "[KST_Physics2D]"), 0) << log;
    EXPECT_EQ(Count(log, "[KST_Tilemap]"), 0) << log;
}

}  // namespace
