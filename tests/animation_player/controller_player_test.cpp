// The player loading a scene whose Animator names a controller: by "guid:"
// reference without a message, and a missing one reported once while the
// player runs on.

#include <gtest/gtest.h>

#include <string>

#include "tests/common/player_run.h"

namespace {

// One parameter and a base layer with one state; kMeta's guid matches kReference, so the scene can
// name the controller by reference.
const char kController[] =
    "KST_CONTROLLER 1\nparameter \"Hiz\" 0 0\nlayer \"Temel Katman\" 1 0 0 50 120 50 40 650 120 \"none\"\n"
    "  state \"Bekle\" \"\" \"none\" -1 1 \"\" 0 \"\" 1 250 60 0\nend_layer\n";
const char kReference[] = "guid:0123456789abcdef0123456789abcdef";
const char kMeta[] = "KST_META 1\nguid 0123456789abcdef0123456789abcdef\n";

// Each run writes the build list, player settings at 320 by 180, and the controller with its meta
// into a fresh run directory.
class ControllerPlayer : public ::testing::Test {
protected:
    PlayerRun run;
    void SetUp() override {
        run.Open("kst_anim_player_");
        run.WriteBuild("Assets/Scenes/Sahne.kstscene");
        run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(320, 180));
        run.Write("Assets/Anim/Kahraman.kstcontroller", kController);
        run.Write("Assets/Anim/Kahraman.kstcontroller.meta", kMeta);
    }
    // Writes a scene with one object whose Animator's controller field holds the given reference
    // or path.
    void Scene(const std::string& reference) {
        std::string scene("KST_SCENE 3\nobject 1 0\nname \"Kahraman\"\ncomponent \"Animator\" 1\n"
                          "field \"controller\" animator_controller \"");
        scene.append(reference);
        scene.append("\"\nend_component\nend\n");
        run.Write("Assets/Scenes/Sahne.kstscene", scene);
    }
    // Runs 10 frames; the exit code, with the log in `text`.
    int Run(std::string* text) {
        // Leak detection is off for the player process.
        int code = run.Run(10, {"ASAN_OPTIONS=detect_leaks=0"});
        *text = run.Log();
        return code;
    }
};

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // Searching again from at + 1 counts overlapping occurrences too.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

TEST_F(ControllerPlayer, LoadsAControllerNamedByReference) {
    // The player needs a display, so the test is skipped without one.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    Scene(kReference);
    std::string log;
    EXPECT_EQ(Run(&log), 0) << log;
    EXPECT_NE(log.find("Cikis: 10 kare"), std::string::npos) << log;
    // Loading by reference must log no animation message at all.
    EXPECT_EQ(log.find("[KST_Animation]"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sahne yuklenemedi"), std::string::npos) << log;
}

TEST_F(ControllerPlayer, AMissingControllerIsReportedOnce) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    Scene("Assets/Anim/Yok.kstcontroller");
    std::string log;
    EXPECT_EQ(Run(&log), 0) << log;
    EXPECT_NE(log.find("Cikis: 10 kare"), std::string::npos) << log;
    // The missing controller is reported exactly once over all ten frames, and the player still
    // exits with 0.
    EXPECT_EQ(Count(log, "[KST_Animation] Controller okunamadi: Assets/Anim/Yok.kstcontroller"), 1u) << log;
}

}  // namespace
