#pragma once
// A copy of the built player ("quendra") in a scratch folder beside a data
// folder ("quendra_Data") that the test writes file by file, run for a counted
// number of frames on X with a state folder of its own; its log read back.
// Tests define KST_PLAYER_EXE.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/spawn_process.h"

// KST_PLAYER_EXE is the suite's own: each test file has its own copy.
namespace {

// Player settings for a Vulkan window of that size without the splash screen.
inline std::string PlayerRun_Settings(int width, int height) {
    return "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\nwindow " + std::to_string(width) + " " +
           std::to_string(height) + "\nprocess_priority normal\ngraphics_apis vulkan\nsplash_show 0\n";
}

// Copies the built player into `dir` as "quendra".
inline void PlayerRun_CopyPlayer(const std::filesystem::path& dir) {
    std::filesystem::copy_file(KST_PLAYER_EXE, dir / "quendra");
}

// Starts the copy in `dir` for `frames` frames, logging to `log`, on X with
// the state folder "<dir>/state"; the extra variables come last and win.
// The process, or -1 when it could not start.
inline pid_t PlayerRun_StartFrames(const std::filesystem::path& dir, const std::filesystem::path& log, int frames,
                                   const std::vector<std::string>& extra) {
    std::vector<std::string> env{"XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=x11"};
    env.insert(env.end(), extra.begin(), extra.end());
    return Spawn({(dir / "quendra").string(), "-quit-after-frames", std::to_string(frames), "-logFile", log.string()},
                 env);
}

// A log of a run of `frames` frames that ended normally, where module
// messages (lines with a bracketed tag) come only from the GPU's report.
inline void PlayerRun_ExpectCleanLog(const std::string& text, int frames) {
    EXPECT_NE(text.find("Cikis: " + std::to_string(frames) + " kare"), std::string::npos) << text;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.empty() || line[0] != '[' || line.rfind("[GPU] ", 0) == 0) << line;
        start = end + 1;
    }
}

struct PlayerRun {
    std::filesystem::path dir, exe, data, log;

    PlayerRun() = default;
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;
    ~PlayerRun() { Close(); }

    // A fresh scratch folder "<prefix><pid>_<test name>" with the player in
    // it and an empty data folder.
    void Open(const std::string& prefix) {
        dir = Test_ScratchDir(prefix);
        exe = dir / "quendra";
        data = dir / "quendra_Data";
        log = dir / "player.log";
        PlayerRun_CopyPlayer(dir);
        std::filesystem::create_directories(data);
    }
    void Close() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
        dir.clear();
    }

    // Writes a file of the data folder, making the folders it is in.
    void Write(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories((data / relative).parent_path());
        std::ofstream(data / relative, std::ios::binary) << bytes;
    }
    // The build list with `scene` as its only scene.
    void WriteBuild(const std::string& scene) { Write("build.txt", "KST_BUILD 1\nscene \"" + scene + "\"\n"); }

    // Starts the player for `frames` frames (see PlayerRun_StartFrames).
    pid_t Start(int frames, const std::vector<std::string>& extra = {}) {
        return PlayerRun_StartFrames(dir, log, frames, extra);
    }
    // Runs the player for `frames` frames; its exit code, -1 when it could
    // not start.
    int Run(int frames, const std::vector<std::string>& extra = {}) {
        pid_t player = Start(frames, extra);
        return player > 0 ? Wait(player) : -1;
    }
    std::string Log() const { return Test_ReadText(log); }
};

}  // namespace
