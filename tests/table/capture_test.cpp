// The capture harness's steps.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/table/capture/cekim_adim.h"
#include "table_fixture.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

TEST(CaptureHarness, ReadyFileAtTheDefaultFrameThenQuitOnceFinished) {
    fs::path dir = Test_ScratchDir("kst_capture_");
    std::string ready = (dir / "hazir").string();
    CekimGirdisi g{ready.c_str(), nullptr, nullptr};
    int32_t step = 0;
    for (int i = 1; i < 260; i++) ASSERT_EQ(Cekim_Adim(&step, 0, &g), 0);
    EXPECT_FALSE(fs::exists(ready));
    EXPECT_EQ(Cekim_Adim(&step, 0, &g), 0);
    EXPECT_EQ(step, 260);
    EXPECT_EQ(ReadAll(ready), "hazir");
    EXPECT_FALSE(fs::exists(ready + ".tmp"));
    EXPECT_EQ(Cekim_Adim(&step, 0, &g), 0);  // not finished yet
    std::ofstream(ready + ".bitti") << "";
    EXPECT_EQ(Cekim_Adim(&step, 0, &g), 1);
    fs::remove_all(dir);
}

TEST(CaptureHarness, FrameSwitchesAndDefaults) {
    fs::path dir = Test_ScratchDir("kst_capture_");
    std::string ready = (dir / "hazir").string();

    // A quit frame alone: the first step quits.
    int32_t step = 0;
    CekimGirdisi quit{nullptr, nullptr, "1"};
    EXPECT_EQ(Cekim_Adim(&step, 0, &quit), 1);

    // Ready frame 0: never written, the finish file is watched from the first step.
    step = 0;
    CekimGirdisi zero{ready.c_str(), "0", nullptr};
    std::ofstream(ready + ".bitti") << "";
    EXPECT_EQ(Cekim_Adim(&step, 0, &zero), 1);
    EXPECT_FALSE(fs::exists(ready));
    fs::remove(ready + ".bitti");

    // The scene's default applies unless UX_HAZIR_KARE overrides it.
    for (auto [frame_switch, scene_default, ready_at] :
         {std::tuple{(const char*)nullptr, 3, 3}, std::tuple{"5", 3, 5}, std::tuple{(const char*)nullptr, -2, 260}}) {
        step = 0;
        fs::remove(ready);
        CekimGirdisi g{ready.c_str(), frame_switch, nullptr};
        while (step < ready_at - 1) Cekim_Adim(&step, scene_default, &g);
        EXPECT_FALSE(fs::exists(ready));
        Cekim_Adim(&step, scene_default, &g);
        EXPECT_TRUE(fs::exists(ready)) << ready_at;
    }

    // Nothing set: the counter stands still.
    step = 0;
    CekimGirdisi none{nullptr, nullptr, nullptr};
    EXPECT_EQ(Cekim_Adim(&step, 0, &none), 0);
    EXPECT_EQ(step, 0);

    // An unwritable ready path is ignored; the steps go on.
    step = 0;
    std::string nowhere = (dir / "yok" / "hazir").string();
    CekimGirdisi bad{nowhere.c_str(), "1", "3"};
    EXPECT_EQ(Cekim_Adim(&step, 0, &bad), 0);
    EXPECT_EQ(Cekim_Adim(&step, 0, &bad), 0);
    EXPECT_EQ(Cekim_Adim(&step, 0, &bad), 1);
    fs::remove_all(dir);
}
