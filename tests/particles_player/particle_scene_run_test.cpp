// Runs the built player for 120 frames on the particle golden scene: eight
// systems emitting and stepping in the real frame loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/spawn_process.h"

namespace fs = std::filesystem;

namespace {

// Copies the built player into a per-process temporary folder next to a data folder holding player
// settings, a build list naming one scene and the particle golden scene, then runs it and reads
// its log. SetUp lays out the folders before each test and TearDown deletes them. Write puts a
// text file under the data folder and creates its parent folders first. Run puts the copied
// executable in front of the arguments, spawns it with its own state folder and the X11 video
// driver, and returns its exit code, or -1 when spawning fails.
class ParticleScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs from sharing a folder, and remove_all first clears
        // a folder left by an earlier run that had the same id.
        dir = fs::temp_directory_path() / ("kst_particle_run_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "quendra";
        fs::copy_file(KST_PLAYER_EXE, exe);
        data = dir / "quendra_Data";
        Write("ProjectSettings/Player.txt",
              "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\ngraphics_apis vulkan\n");
        Write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Kivilcim.kstscene\"\n");
        fs::create_directories(data / "Assets/Scenes");
        fs::copy_file(Test_SourcePath("/tests/particles/data/golden.kstscene"),
                      data / "Assets/Scenes/Kivilcim.kstscene");
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((data / rel).parent_path());
        std::ofstream(data / rel, std::ios::binary) << text;
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), exe.string());
        // XDG_STATE_HOME points inside the test folder, so anything the player writes there is
        // removed by TearDown.
        pid_t pid = Spawn(args, {"XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=x11"});
        return pid > 0 ? Wait(pid) : -1;
    }
    fs::path dir, exe, data;
};

}  // namespace

TEST_F(ParticleScene, RunsTheGoldenSceneAndExitsCleanly) {
    const std::string log = (dir / "particles.log").string();
    ASSERT_EQ(Run({"-quit-after-frames", "120", "-logFile", log}), 0);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("Baslangic sahnesi: Assets/Scenes/Kivilcim.kstscene\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Cikis: 120 kare"), std::string::npos) << s;
    // Module messages (warnings and errors) carry a bracketed tag; only the GPU's report is expected.
    std::string line;
    while (std::getline(text, line)) EXPECT_TRUE(line.empty() || line[0] != '[' || line.rfind("[GPU] ", 0) == 0) << line;
}
