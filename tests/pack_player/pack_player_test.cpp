// The built player started from a sealed pack of the game's data folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pack/pack_format.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/spawn_process.h"

namespace fs = std::filesystem;
namespace {

// The built data folder lies beside the built player.
std::string BuiltData() { return std::string(KST_PLAYER_EXE) + "_Data"; }

class PackPlayer : public ::testing::Test {
protected:
    fs::path dir, exe, data, pack;

    void SetUp() override {
        dir = Test_ScratchDir("kst_pack_player_");
        data = dir / "quendra_Data";
        fs::create_directories(data);
        exe = dir / "quendra";
        fs::copy_file(KST_PLAYER_EXE, exe);
        pack = data / "data.kstpak";
        // Only the pack lies in the data folder: no loose files to fall back to.
        ASSERT_EQ(Spawn({KST_KSTPAK_EXE, BuiltData(), pack.string()}), 0);
        ASSERT_TRUE(fs::exists(pack));
        ASSERT_EQ(std::vector<fs::path>(fs::directory_iterator(data), fs::directory_iterator()),
                  std::vector<fs::path>{pack});
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    int Spawn(const std::vector<std::string>& args, const char* video = "dummy") {
        return Wait(::Spawn(args, {"XDG_STATE_HOME=" + (dir / "state").string(),
                                   "XDG_DATA_HOME=" + (dir / "share").string(), "APPDATA",
                                   std::string("SDL_VIDEODRIVER=") + video}));
    }

    static bool HaveDisplay() {
        const char* display = getenv("DISPLAY");
        return display && display[0];
    }

    // A running player needs a real window for its GPU device ("x11"); runs
    // that stop at start-up use the dummy driver, where no error dialog can
    // wait for a click.
    int RunPlayer(const fs::path& log, const char* video = "dummy") {
        return Spawn({exe.string(), "-quit-after-frames", "5", "-logFile", log.string()}, video);
    }
};

}  // namespace

// Log lines with the run's own folder and timings taken out. Priority lines
// follow the window's focus, which other windows on the shared display take
// and give back at any moment, so they are left out too.
std::string Normalized(std::string text, const std::string& run_dir) {
    for (size_t at; (at = text.find(run_dir)) != std::string::npos;) text.replace(at, run_dir.size(), "<dir>");
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("Islem onceligi:", 0) == 0) continue;
        if (line.rfind("Cikis:", 0) == 0) line = line.substr(0, line.find(" kare") + 5);
        out += line + "\n";
    }
    return out;
}

// The player on the suite's X display with the real GPU device reaches the
// start scene and runs its frames from the pack alone, exactly as it does from
// loose files.
TEST_F(PackPlayer, RunsFromThePackAloneAsFromLooseFiles) {
    ASSERT_TRUE(HaveDisplay()) << "needs the suite's X display";
    fs::path log = dir / "run.log";
    int packed = RunPlayer(log, "x11");
    std::string text = Read(log);
    ASSERT_EQ(packed, 0) << text;
    // Player.txt and build.txt came out of the pack, the device is the real
    // one, and the start scene was found in the pack and loaded.
    EXPECT_NE(text.find("KST Player: Quendra "), std::string::npos) << text;
    EXPECT_NE(text.find("Veri: " + data.string() + " (paket)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Grafik API'si: Vulkan\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Baslangic sahnesi: Assets/Scenes/Masa.kstscene\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sahne yuklenemedi"), std::string::npos) << text;
    EXPECT_EQ(text.find("Veri paketindeki dosya"), std::string::npos) << text;
    EXPECT_NE(text.find("Cikis: 5 kare"), std::string::npos) << text;

    // The same player on a loose copy of the folder behaves the same way.
    fs::path loose = dir / "loose";
    fs::create_directories(loose);
    fs::copy_file(exe, loose / "quendra");
    fs::copy(BuiltData(), loose / "quendra_Data", fs::copy_options::recursive);
    fs::path loose_log = loose / "run.log";
    int unpacked = Spawn({(loose / "quendra").string(), "-quit-after-frames", "5", "-logFile", loose_log.string()},
                         "x11");
    EXPECT_EQ(unpacked, 0);
    std::string expected = Normalized(Read(loose_log), loose.string());
    std::string actual = Normalized(text, dir.string());  // both logs are "<dir>/run.log"
    size_t mark = actual.find(" (paket)");
    ASSERT_NE(mark, std::string::npos);
    actual.erase(mark, 8);
    EXPECT_EQ(actual, expected);
}

// The check above can fail: a pack without the start scene says so.
TEST_F(PackPlayer, APackWithoutTheStartSceneSaysSo) {
    ASSERT_TRUE(HaveDisplay()) << "needs the suite's X display";
    fs::path source = dir / "source";
    fs::copy(BuiltData(), source, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(source / "Assets/Scenes/Masa.kstscene"));
    ASSERT_EQ(Spawn({KST_KSTPAK_EXE, source.string(), pack.string()}), 0);
    fs::path log = dir / "noscene.log";
    EXPECT_EQ(RunPlayer(log, "x11"), 0);
    std::string text = Read(log);
    EXPECT_NE(text.find("[KST_App] Sahne yuklenemedi (" + data.string() + "/Assets/Scenes/Masa.kstscene)"),
              std::string::npos)
        << text;
}

TEST_F(PackPlayer, ADamagedIndexOrSealStopsThePlayer) {
    std::string good = Read(pack);
    const uint64_t index_offset = Pack_ReadU64(reinterpret_cast<const uint8_t*>(good.data()) + 24);
    ASSERT_LT(index_offset + 8, good.size());
    // The index's first byte, one in its middle, and the last byte of the seal.
    for (uint64_t at : {index_offset, index_offset + (good.size() - index_offset) / 2, (uint64_t)good.size() - 1}) {
        std::string bad = good;
        bad[at] = (char)(bad[at] ^ 0x5A);
        std::ofstream(pack, std::ios::binary | std::ios::trunc) << bad;
        fs::path log = dir / "bad.log";
        EXPECT_EQ(RunPlayer(log), 1) << at;
        std::string text = Read(log);
        EXPECT_NE(text.find("Oyunun veri paketi dizinin muhru tutmuyor: " + pack.string()), std::string::npos)
            << at << "\n" << text;
        EXPECT_EQ(text.find("Cikis:"), std::string::npos) << text;
    }
}
