#pragma once
// A copy of the built player in a scratch folder for screen tests: started
// with the capture harness's ready file, photographed through the X server,
// read through its log and ended through the harness's ".bitti" file.
// Tests define KST_PLAYER_EXE and include tests/common/stb_image_static.h
// before this header.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/atomic_save.h"
#include "tests/common/player_run.h"
#include "tests/common/private_display.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/spawn_process.h"

// Each test file (or batch of files) has its own copy of stb_image.
namespace {

struct PlayerPixel {
    int r, g, b;
};

// One photograph of the player's window, as 8-bit RGB rows.
struct PlayerShot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Whole() const { return width >= 1280 && height >= 720; }
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    PlayerPixel Pixel(int x, int y) const {
        const uint8_t* p = At(x, y);
        return {p[0], p[1], p[2]};
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that pass the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(PlayerPixel)>& test) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += test(Pixel(x, y));
        return n;
    }
};

// A busy machine (CI on two loaded cores) takes tens of seconds for a few
// frames or one photograph: every limit below is at least this long. A limit
// only ends a wait that is failing, so a passing test is no slower.
inline constexpr int kPlayerScreenLeastSeconds = 60;

class PlayerScreen : public ::testing::Test {
protected:
    std::filesystem::path dir, log, ready;
    pid_t player = -1;
    std::string window;
    PrivateDisplay screen;

    // Copies the player and its data folder, on an X screen of the test's
    // own where Xvfb is at hand (`geometry` as Xvfb takes it); skips the test
    // without any X server.
    void OpenScratch(const char* prefix, const char* geometry = "1280x720x24") {
        if (!screen.Open(geometry) && !getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        dir = Test_ScratchDir(prefix);
        log = dir / "player.log";
        ready = dir / "hazir";
        PlayerRun_CopyPlayer(dir);
        std::filesystem::copy(std::string(KST_PLAYER_EXE) + "_Data", dir / "quendra_Data",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        KillChild(player);
        player = -1;
        screen.Close();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Copies a source-tree Assets folder (relative to the source root) into
    // the scratch data folder and makes `scene` the build list's only scene.
    void UseAssets(const std::string& source_assets, const std::string& scene) {
        std::filesystem::path data = dir / "quendra_Data";
        std::filesystem::copy(std::filesystem::path(KST_TEST_SOURCE_DIR) / source_assets, data / "Assets",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        std::ofstream(data / "build.txt") << "KST_BUILD 1\nscene \"" << scene << "\"\n";
    }

    // A window of this size in place of the game's own settings: a run that
    // only counts frames and reads the log renders far fewer pixels on the
    // software GPU.
    void UseWindow(int width, int height) {
        std::ofstream(dir / "quendra_Data/ProjectSettings/Player.txt") << PlayerRun_Settings(width, height);
    }

    // Runs the player outside the harness for `frames` frames with its own
    // state folder (the extra variables come last); its exit code.
    int RunFrames(int frames, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), extra.begin(), extra.end());
        pid_t run = PlayerRun_StartFrames(dir, log, frames, env);
        return run > 0 ? Wait(run) : -1;
    }

    // Starts the player on X with the harness's ready file and its own state
    // folder; the extra variables come last and win.
    void Spawn(const std::vector<std::string>& extra) {
        std::vector<std::string> env{"SDL_VIDEODRIVER=x11", "UX_HAZIR_KARE=2",
                                     "XDG_STATE_HOME=" + (dir / "state").string(), "UX_HAZIR=" + ready.string()};
        env.insert(env.end(), extra.begin(), extra.end());
        player = ::Spawn({(dir / "quendra").string(), "-logFile", log.string()}, env);
        ASSERT_GT(player, 0);
    }
    // Spawn, then wait up to `seconds` for the first frames and find the window.
    void Launch(const std::vector<std::string>& extra, int seconds = 180) {
        ASSERT_NO_FATAL_FAILURE(Spawn(extra));
        for (int i = 0; i < seconds * 10 && Test_ReadText(ready) != "hazir"; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_EQ(waitpid(player, nullptr, WNOHANG), 0) << "the player ended early:\n" << Test_ReadText(log);
        }
        ASSERT_EQ(Test_ReadText(ready), "hazir") << "no frame drawn within " << seconds << " s\n" << Test_ReadText(log);
        window = WindowOfProcess(player);
        ASSERT_FALSE(window.empty());
    }

    // Photographs the window; KST_SHOT_DIR keeps a copy as "<keep>_<name>.png".
    // import can wait forever on a window that vanished, hence the time limit
    // (a busy machine takes seconds for one photograph).
    PlayerShot Photo(const std::string& name, const char* keep) {
        if (window.empty()) window = WindowOfProcess(player);
        if (window.empty()) return PlayerShot();
        return PhotoWindow(window, name, keep);
    }
    // Photographs an X window by id; "root" is the whole screen.
    PlayerShot PhotoWindow(const std::string& target, const std::string& name, const char* keep) {
        PlayerShot shot;
        std::filesystem::path png = dir / (name + ".png");
        if (WaitAtMost(::Spawn({"import", "-window", target, png.string()}, {}), 60) != 0) return shot;
        int channels = 0;
        uint8_t* p = stbi_load(png.c_str(), &shot.width, &shot.height, &channels, 3);
        if (!p) return shot;
        shot.rgb.assign(p, p + size_t(shot.width) * size_t(shot.height) * 3);
        stbi_image_free(p);
        if (const char* kept = getenv("KST_SHOT_DIR"))
            std::filesystem::copy_file(png, std::filesystem::path(kept) / (std::string(keep) + "_" + name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        return shot;
    }

    // Photographs until a whole window passes `done`, at most `seconds` (and
    // at least the least limit); the last photograph either way.
    PlayerShot PhotoUntil(const std::string& name, const char* keep, int seconds,
                          const std::function<bool(const PlayerShot&)>& done) {
        PlayerShot shot;
        if (seconds < kPlayerScreenLeastSeconds) seconds = kPlayerScreenLeastSeconds;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        do {
            shot = Photo(name, keep);
            if (shot.Whole() && done(shot)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        } while (std::chrono::steady_clock::now() < end);
        return shot;
    }

    // Polls the log until it holds the text, at most `seconds` (and at least
    // the least limit); false at once when the player has ended.
    bool WaitForLog(const std::string& text, int seconds) {
        if (seconds < kPlayerScreenLeastSeconds) seconds = kPlayerScreenLeastSeconds;
        for (int i = 0; i < seconds * 10; i++) {
            if (Test_ReadText(log).find(text) != std::string::npos) return true;
            if (waitpid(player, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Ends the player through the harness; its exit code, or -1 when it
    // does not end within three minutes.
    int Finish() {
        std::ofstream(ready.string() + ".bitti") << "";
        for (int i = 0; i < 1800; i++) {
            int status = 0;
            if (waitpid(player, &status, WNOHANG) == player) {
                player = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
};

}  // namespace
