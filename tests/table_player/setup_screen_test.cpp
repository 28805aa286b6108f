// The setup screen of the built player, photographed from the X server once
// the capture harness says it is ready, and clicked with xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace fs = std::filesystem;

namespace {

const char kFontWarning[] = "Masa: Inter yazı tipi bulunamadı (Assets/Fonts); yazılar varsayılan yazı tipiyle";

struct Rgb {
    int r, g, b;
};

struct Shot : PlayerShot {
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    // Bright text pixels in a rectangle, and the columns they span.
    int Bright(int x0, int y0, int x1, int y1, int* span = nullptr) const {
        int n = 0, left = x1, right = x0 - 1;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                Rgb p = At(x, y);
                if (p.r > 190 && p.g > 190 && p.b > 190) {
                    n++;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        if (span) *span = right - left + 1;
        return n;
    }
};

// Colours drawn by the table at full opacity, as they reach the screen.
bool Near(Rgb p, Rgb want, int tolerance = 4) {
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}
std::string Text(Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}
const Rgb kPanel{31, 33, 41}, kPrimary{77, 107, 168}, kButton{56, 61, 74};
const Rgb kSeat[4] = {{242, 107, 92}, {92, 163, 247}, {117, 214, 117}, {247, 204, 77}};

class TablePlayer : public PlayerScreen {
protected:
    fs::path data;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_table_player_"));
        data = dir / "quendra_Data";
    }

    void RemoveFonts(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            fs::remove(data / "Assets/Fonts" / n);
            fs::remove(data / "Assets/Fonts" / (std::string(n) + ".meta"));
        }
    }

    // Starts the player and waits for the harness's ready file.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(Launch({"UX_HAZIR_KARE=30", "QND_TOHUM=1234"}, 120));
        // The pointer of the shared screen may rest on a button from an
        // earlier run: park it where nothing reacts to it.
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "4", "4"}, {})), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    Shot Capture(const std::string& name) { return Shot{Photo(name, "table")}; }

    // Photographs until the shot passes the check, at most 20 seconds.
    Shot CaptureUntil(const std::string& name, const std::function<bool(const Shot&)>& done) {
        return Shot{PhotoUntil(name, "table", 20, [&](const PlayerShot& s) { return done(Shot{s}); })};
    }

    void Click(int x, int y) {
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                              "click", "1"},
                             {})),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};

TEST_F(TablePlayer, SetupScreenShowsAndTakesClicks) {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // A slow machine may still show the pointer's old hover for a frame or two.
    Shot shot = CaptureUntil("setup", [](const Shot& s) {
        return Near(s.At(592, 208), kButton) && Near(s.At(534, 318), kButton);
    });
    ASSERT_GE(shot.width, 1280);
    ASSERT_GE(shot.height, 720);

    Rgb background = shot.At(100, 100), sheet = shot.At(360, 610);
    EXPECT_TRUE(Near(sheet, kPanel)) << Text(sheet);
    EXPECT_LT(std::max({background.r, background.g, background.b}), 100) << Text(background);
    EXPECT_FALSE(Near(background, kPanel, 6)) << Text(background);
    // "2" is the highlighted player count; seat 1 is a person, seat 2 the bot.
    EXPECT_TRUE(Near(shot.At(534, 208), kPrimary)) << Text(shot.At(534, 208));
    EXPECT_TRUE(Near(shot.At(592, 208), kButton)) << Text(shot.At(592, 208));
    EXPECT_TRUE(Near(shot.At(534, 266), kPrimary)) << Text(shot.At(534, 266));
    EXPECT_TRUE(Near(shot.At(534, 318), kButton)) << Text(shot.At(534, 318));
    int human = 0, bot = 0;
    shot.Bright(532, 264, 638, 294, &human);
    shot.Bright(532, 316, 638, 346, &bot);
    EXPECT_GT(human, 30);  // "İnsan" is wider than "Bot"
    EXPECT_LT(bot, 30);
    EXPECT_GT(bot, 15);
    EXPECT_TRUE(Near(shot.At(391, 279), kSeat[0], 6)) << Text(shot.At(391, 279));
    EXPECT_TRUE(Near(shot.At(391, 383), kPanel)) << "a third row on a two-seat screen";
    // Text in the title and on the buttons.
    EXPECT_GT(shot.Bright(560, 120, 720, 162), 300);
    EXPECT_GT(shot.Bright(480, 540, 560, 564), 40);   // "Başla"
    EXPECT_GT(shot.Bright(700, 540, 820, 564), 40);   // "Çevrimiçi"

    // Each click is seen before the next: the table takes one click a frame,
    // and a loaded machine's frame can outlast the pause between two clicks.
    Click(671, 220);  // "4"
    CaptureUntil("setup_four_seats", [](const Shot& s) { return Near(s.At(391, 435), kSeat[3], 6); });
    Click(585, 331);  // seat 2: bot -> person
    shot = CaptureUntil("setup_four", [](const Shot& s) {
        return Near(s.At(391, 435), kSeat[3], 6) && Near(s.At(534, 318), {98, 130, 196}, 30);
    });
    for (int i = 0; i < 4; i++) {
        Rgb swatch = shot.At(391, 279 + 52 * i);
        EXPECT_TRUE(Near(swatch, kSeat[i], 6)) << "seat " << i + 1 << " " << Text(swatch);
    }
    EXPECT_TRUE(Near(shot.At(650, 208), kPrimary)) << Text(shot.At(650, 208));
    EXPECT_TRUE(Near(shot.At(534, 208), kButton)) << Text(shot.At(534, 208));
    shot.Bright(532, 316, 638, 346, &human);
    EXPECT_GT(human, 30) << "seat 2 should read İnsan";

    EXPECT_EQ(Finish(), 0) << Test_ReadText(log);
    EXPECT_EQ(Test_ReadText(log).find(kFontWarning), std::string::npos);
}

TEST_F(TablePlayer, WithoutInterTheFallbackFaceDrawsTheTexts) {
    RemoveFonts({"Inter-Regular.ttf", "Inter-SemiBold.ttf"});
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Shot shot = Capture("no_inter");
    ASSERT_GE(shot.width, 1280);
    EXPECT_GT(shot.Bright(560, 120, 720, 162), 300);
    EXPECT_GT(shot.Bright(480, 540, 560, 564), 40);
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    size_t first = text.find(kFontWarning);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(kFontWarning, first + 1), std::string::npos) << "warned more than once";
}

// A damaged Inter face is a missing one: the fallback face draws the texts
// after the one warning. Regular's CFF name index runs past its table;
// SemiBold's glyph structure is DejaVu's with a glyph located 1 GB away.
TEST_F(TablePlayer, DamagedInterFacesFallBackAsMissingOnes) {
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto table = [](const std::string& font, const char* tag) -> size_t {
        const unsigned tables = unsigned(uint8_t(font[4])) << 8 | uint8_t(font[5]);
        for (unsigned t = 0; t < tables; t++)
            if (!font.compare(12 + 16 * t, 4, tag))
                return size_t(uint8_t(font[12 + 16 * t + 8])) << 24 | size_t(uint8_t(font[12 + 16 * t + 9])) << 16 |
                       size_t(uint8_t(font[12 + 16 * t + 10])) << 8 | uint8_t(font[12 + 16 * t + 11]);
        ADD_FAILURE() << "no table " << tag;
        return 0;
    };
    std::string regular = read(data / "Assets/Fonts/Inter-Regular.ttf");
    const size_t cff = table(regular, "CFF ");
    regular[cff + 4] = regular[cff + 5] = char(0xFF);  // 65535 names
    regular[cff + 6] = 4;                              // with 4-byte offsets
    std::string dejavu = read(data / "Assets/Fonts/DejaVuSans.ttf");
    const size_t loca = table(dejavu, "loca");  // long offsets: glyph 36 ('A') starts 1 GB in
    dejavu[loca + 4 * 37] = 0x40;
    std::ofstream(data / "Assets/Fonts/Inter-Regular.ttf", std::ios::binary | std::ios::trunc) << regular;
    std::ofstream(data / "Assets/Fonts/Inter-SemiBold.ttf", std::ios::binary | std::ios::trunc) << dejavu;
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Shot shot = Capture("damaged_inter");
    ASSERT_GE(shot.width, 1280);
    EXPECT_GT(shot.Bright(560, 120, 720, 162), 300);
    EXPECT_GT(shot.Bright(480, 540, 560, 564), 40);
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    size_t first = text.find(kFontWarning);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(kFontWarning, first + 1), std::string::npos) << "warned more than once";
}

TEST_F(TablePlayer, WithoutAnyFontTheScreenDrawsShapesAndRunsOn) {
    RemoveFonts({"Inter-Regular.ttf", "Inter-SemiBold.ttf", "DejaVuSans.ttf"});
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Shot shot = Capture("no_fonts");
    ASSERT_GE(shot.width, 1280);
    EXPECT_TRUE(Near(shot.At(360, 610), kPanel)) << Text(shot.At(360, 610));
    EXPECT_TRUE(Near(shot.At(534, 208), kPrimary)) << Text(shot.At(534, 208));
    EXPECT_TRUE(Near(shot.At(534, 266), kPrimary)) << Text(shot.At(534, 266));
    EXPECT_EQ(shot.Bright(340, 96, 940, 624), 0);
    // Still answering: a click on "3" adds the third row.
    Click(613, 220);
    shot = CaptureUntil("no_fonts_three", [](const Shot& s) { return Near(s.At(391, 383), kSeat[2], 6); });
    EXPECT_TRUE(Near(shot.At(391, 383), kSeat[2], 6)) << Text(shot.At(391, 383));
    EXPECT_EQ(Finish(), 0);
    EXPECT_NE(Test_ReadText(log).find(kFontWarning), std::string::npos);
}

}  // namespace
