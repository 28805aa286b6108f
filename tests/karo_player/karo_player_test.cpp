// The built player starting in the hex tile world, photographed from the X
// server once the capture harness says it is ready; xdotool presses the
// camera keys 1, 2, 3 and Space.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

// What the art puts on screen, told apart by colour.
bool Su(Rgb p) { return p.b > p.r + 40 && p.b > p.g + 10 && p.b > 110 && p.b < 215 && p.r < 120; }
bool Kopuk(Rgb p) { return p.r > 215 && p.g > 225 && p.b > 235; }
bool MorLevha(Rgb p) { return std::abs(p.r - 123) < 22 && std::abs(p.g - 82) < 22 && std::abs(p.b - 199) < 22; }
bool CamYesili(Rgb p) { return std::abs(p.r - 36) < 14 && std::abs(p.g - 92) < 14 && std::abs(p.b - 50) < 14; }
// The figures' faces (the grey giant's excepted).
bool Ten(Rgb p) { return p.r >= 165 && p.b >= 95 && p.r - p.g >= 30 && p.r - p.g <= 60 && p.g - p.b >= 25 && p.g - p.b <= 50; }
// The grey giant's face: greyer than the others, and apart from sand (whose
// green-blue gap is wider) and rock (whose red-green gap is narrower).
bool DevYuzu(Rgb p) { return p.r >= 140 && p.r - p.g >= 12 && p.r - p.g <= 28 && p.g - p.b >= 18 && p.g - p.b <= 36; }
// Any figure's face: the follow view centres whichever figure has the turn.
bool Yuz(Rgb p) { return Ten(p) || DevYuzu(p); }
bool Tahta(Rgb p) { return p.r >= 36 && p.r <= 104 && p.g >= 26 && p.g <= 76 && p.b >= 16 && p.b <= 56 && p.r > p.g && p.g > p.b; }

struct Shot : PlayerShot {
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    template <class F>
    int Count(F f, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        if (x1 < 0) x1 = width;
        if (y1 < 0) y1 = height;
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += f(At(x, y));
        return n;
    }
    // The whole land fits the screen with the board around it: the board
    // fills the top and bottom rows.
    bool BoardAboveAndBelow() const {
        int band = 12 * width;
        return Count(Tahta, 0, 0, width, 12) > band * 8 / 10 && Count(Tahta, 0, height - 12, width, height) > band * 8 / 10;
    }
};

// The share of pixels of the middle that changed clearly between two shots.
double Changed(const Shot& a, const Shot& b) {
    int n = 0, all = 0;
    for (int y = 100; y < 620; y++)
        for (int x = 0; x < a.width; x++) {
            Rgb p = a.At(x, y), q = b.At(x, y);
            all++;
            n += std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40;
        }
    return all ? double(n) / all : 0.0;
}

class KaroPlayer : public PlayerScreen {
protected:
    fs::path data;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_karo_player_"));
        if (dir.empty()) return;
        data = dir / "quendra_Data";
        // The hex tile world first in the build list.
        std::ofstream(data / "build.txt") << "KST_BUILD 1\ndefine_symbols \"\"\n"
                                             "scene \"Assets/Scenes/KaroDunya.kstscene\"\n"
                                             "scene \"Assets/Scenes/Masa.kstscene\"\n";
    }
    void Start(const std::string& camera_mode) {
        ASSERT_NO_FATAL_FAILURE(Launch({"UX_HAZIR_KARE=20", "QND_KARO_KAMERA=" + camera_mode, "QND_KARO_SIRA="}, 180));
        // Keys go to the window under the pointer.
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "640", "360"}, {})), 0);
        Settle();
    }
    // Lets the camera's smoothing arrive (about a second of frames).
    void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); }

    void Key(const char* key) {
        EXPECT_EQ(Wait(::Spawn({"xdotool", "key", key}, {})), 0);
        Settle();
    }

    Shot Capture(const std::string& name) { return Shot{Photo(name, "karo")}; }
};

TEST_F(KaroPlayer, CameraKeysShowTheLandTheFollowViewAndTheSweep) {
    Start("");
    ASSERT_FALSE(HasFatalFailure());
    // Follow view at start: zoomed in on the figure whose turn it is. On a
    // busy machine the first frames may still be easing in, so look again
    // for up to a minute.
    Shot follow = Capture("takip");
    for (int i = 0; i < 200 && follow.width >= 1280 && follow.Count(Yuz, 340, 60, 940, 660) <= 200; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        follow = Capture("takip");
    }
    ASSERT_GE(follow.width, 1280);
    ASSERT_GE(follow.height, 720);
    EXPECT_FALSE(follow.BoardAboveAndBelow());
    EXPECT_GT(follow.Count(Yuz, 340, 60, 940, 660), 200) << "no figure near the middle";

    Key("1");
    Shot land = Capture("kara");
    EXPECT_TRUE(land.BoardAboveAndBelow());
    EXPECT_GT(land.Count(Su), 100000);
    EXPECT_GT(land.Count(Kopuk), 500) << "no foam along the shore";
    EXPECT_GT(land.Count(MorLevha), 500) << "no signs";
    EXPECT_GT(land.Count(CamYesili), 3000) << "no trees";
    EXPECT_GT(land.Count(Ten), 300) << "no figures";

    Key("2");
    Shot follow2 = Capture("takip2");
    EXPECT_FALSE(follow2.BoardAboveAndBelow());
    EXPECT_GT(follow2.Count(Yuz, 340, 60, 940, 660), 200) << "no figure near the middle";

    // The sweep moves the view along the path.
    Key("3");
    Shot sweep = Capture("tarama");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Shot sweep2 = Capture("tarama2");
    EXPECT_FALSE(sweep.BoardAboveAndBelow());
    EXPECT_GT(Changed(sweep, sweep2), 0.35);

    // Space leaves the sweep for the whole land.
    Key("space");
    EXPECT_TRUE(Capture("bosluk").BoardAboveAndBelow());

    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("KaroDunya: 14x24 harita, 40 yol karesi, 66 nesne"), std::string::npos) << text;
    EXPECT_EQ(text.find("motorda"), std::string::npos) << text;
}

TEST_F(KaroPlayer, CameraModeZeroStartsOnTheWholeLand) {
    Start("0");
    ASSERT_FALSE(HasFatalFailure());
    Shot land = Capture("kara0");
    EXPECT_TRUE(land.BoardAboveAndBelow());
    EXPECT_GT(land.Count(Su), 100000);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace

namespace {

// Without its map the world ends for good; the scene and the player run on.
TEST_F(KaroPlayer, AMissingMapEndsTheWorldButNotThePlayer) {
    fs::remove(data / "Assets/Data/karo_kiyi.txt");
    Start("");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("KaroDunya: harita okunamadı: Assets/Data/karo_kiyi.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find("yol karesi"), std::string::npos) << text;
}

}  // namespace
