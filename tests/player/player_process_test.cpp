// Runs the built player as a child process on scratch data folders.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/stb_image_static.h"

#include "tests/animator_gpu/animated_scene.h"
#include "tests/common/nav_wall_file.h"
#include "tests/common/player_run.h"
#include "tests/common/player_screen.h"

namespace fs = std::filesystem;
class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        player.Open("kst_player_run_");
        dir = player.dir;
        exe = player.exe;
        data = player.data;
        // The graphics API list puts both Direct3D entries before Vulkan, which
        // RunsCountedFramesAndLogs relies on to see the chain fall through.
        Write("ProjectSettings/Player.txt",
              "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\nversion \"9.9\"\n"
              "process_priority normal\ngraphics_apis d3d11 d3d12 vulkan\n");
        player.WriteBuild("Assets/Scenes/None.kstscene");
    }

    void Write(const std::string& rel, const std::string& text) { player.Write(rel, text); }
    // Prepends the executable, points XDG_STATE_HOME at dir/state unless a test set state_home,
    // and returns what Wait gives, which the tests compare with exit codes 0 and 1.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), exe.string());
        return Wait(::Spawn(args, {"XDG_STATE_HOME=" + (state_home.empty() ? (dir / "state").string() : state_home),
                                   "SDL_VIDEODRIVER=" + video_driver}));
    }
    PlayerRun player;
    fs::path dir, exe, data;
    std::string state_home;
    // A running player needs a real window for its GPU device; start-up
    // failures use the dummy driver, where no error dialog can wait for a click.
    std::string video_driver = "x11";
};

TEST_F(PlayerProcess, RunsCountedFramesAndLogs) {
    std::string log = (dir / "q.log").string();
    // Sixty counted frames then a normal quit with 0; the log must name the product and version,
    // the data folder and the frame count.
    ASSERT_EQ(Run({"-quit-after-frames", "60", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("KST Player: Quendra 9.9 (motor 0.7.0)"), std::string::npos) << text;
    EXPECT_NE(text.find("Veri: " + data.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Cikis: 60 kare"), std::string::npos) << text;
    // The Direct3D entries fail on this platform and the chain lands on Vulkan.
    EXPECT_NE(text.find("[GPU] Vulkan kullaniliyor\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Grafik API'si: Vulkan\n"), std::string::npos) << text;
    // The start scene is missing here: reported, and the engine runs on.
    EXPECT_NE(text.find("[KST_App] Sahne yuklenemedi ("), std::string::npos) << text;
}

TEST_F(PlayerProcess, OneFrameHasNoIntervals) {
    std::string log = (dir / "one.log").string();
    ASSERT_EQ(Run({"-quit-after-frames", "1", "-logFile", log}), 0);
    EXPECT_NE(Test_ReadText(log).find("Cikis: 1 kare, "), std::string::npos);
    // With one frame there is no interval between frames, so the average and worst times print as
    // zero.
    EXPECT_NE(Test_ReadText(log).find("ortalama kare 0.000 ms (0 FPS), en kotu 0.00 ms"), std::string::npos);
}

TEST_F(PlayerProcess, DefaultLogMovesThePreviousOne) {
    // Without -logFile the log goes under the state home, in folders named after the company and
    // product from Player.txt; the second run must move the first log to Player-prev.log unchanged
    // before writing its own.
    fs::path folder = dir / "state" / "Test Co" / "Quendra";
    ASSERT_EQ(Run({"-quit-after-frames", "2"}), 0);
    ASSERT_TRUE(fs::exists(folder / "Player.log"));
    std::string first = Test_ReadText(folder / "Player.log");
    EXPECT_NE(first.find("Cikis: 2 kare"), std::string::npos);
    ASSERT_EQ(Run({"-quit-after-frames", "3"}), 0);
    EXPECT_EQ(Test_ReadText(folder / "Player-prev.log"), first);
    EXPECT_NE(Test_ReadText(folder / "Player.log").find("Cikis: 3 kare"), std::string::npos);
}

TEST_F(PlayerProcess, StartupFailuresExitWithOne) {
    // The dummy driver keeps start-up error dialogs from waiting for a click; each case is a build
    // list that yields no scene: no file, a header one character short, and a valid header with
    // only define_symbols.
    video_driver = "dummy";
    struct Case {
        const char* build;  // null: no build.txt
        const char* message;
    } cases[] = {
        {nullptr, "build.txt'de sahne yok (build.txt'ye scene satiri ekleyin)."},
        {"KST_BUIL\nscene \"a\"\n", "build.txt'de sahne yok"},
        {"KST_BUILD 1\ndefine_symbols \"X\"\n", "build.txt'de sahne yok"},
    };
    for (const Case& c : cases) {
        // Removing build.txt first keeps the previous case's file from leaking into the no-file
        // case.
        fs::remove(data / "build.txt");
        if (c.build) Write("build.txt", c.build);
        std::string log = (dir / "fail.log").string();
        EXPECT_EQ(Run({"-logFile", log}), 1);
        EXPECT_NE(Test_ReadText(log).find(std::string("Quendra: ") + c.message), std::string::npos) << Test_ReadText(log);
    }
}

TEST_F(PlayerProcess, MissingDataFolder) {
    video_driver = "dummy";
    // Removing the data folder also removes Player.txt, so the log shows the default name and
    // version.
    fs::remove_all(data);
    std::string log = (dir / "nodata.log").string();
    EXPECT_EQ(Run({"-logFile", log}), 1);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("Oyunun veri klasoru bulunamadi:\n" + data.string()), std::string::npos) << text;
    EXPECT_NE(text.find("KST Player: Game 1.0.0"), std::string::npos) << text;  // defaults without Player.txt
}

TEST_F(PlayerProcess, UnwritableLogFolderStillRuns) {
    std::ofstream(dir / "not_a_folder") << "x";
    // XDG_STATE_HOME names a regular file, so no log folder can be made under it; the run must
    // still reach its frame count and exit with 0.
    state_home = (dir / "not_a_folder").string();
    EXPECT_EQ(Run({"-quit-after-frames", "2"}), 0);
}

TEST_F(PlayerProcess, PreviousCrashIsReportedAtTheNextStart) {
    std::string log = (dir / "run.log").string();
    // A crash report beside the log, named by replacing the log's extension with -crash.txt, is
    // summarised in one log line at the next start and moved to run-crash-prev.txt.
    std::ofstream(dir / "run-crash.txt") << "Quendra 9.9 (motor 0.7.0)\nZaman: 2026-12-14 10:00:00\n"
                                            "Istisna: erisim ihlali\nYer: Masa_Update\n";
    ASSERT_EQ(Run({"-quit-after-frames", "2", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    std::string expected = "Onceki calistirma coktu: 2026-12-14 10:00:00, erisim ihlali, Masa_Update (rapor: " +
                           (dir / "run-crash-prev.txt").string() + ")\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(dir / "run-crash-prev.txt"));
    EXPECT_FALSE(fs::exists(dir / "run-crash.txt"));
}

TEST_F(PlayerProcess, ReadsTheGamesGraphicsSettings) {
    // Uses the game's own graphics settings from the source tree; 120 frames must pass with no
    // read error logged.
    fs::copy_file(fs::path(KST_TEST_SOURCE_DIR) / "game/data/ProjectSettings/Graphics.txt",
                  data / "ProjectSettings/Graphics.txt");
    std::string log = (dir / "graphics.log").string();
    ASSERT_EQ(Run({"-quit-after-frames", "120", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("Okunamadi"), std::string::npos) << text;
    // A broken file is reported and the player runs on with the defaults.
    Write("ProjectSettings/Graphics.txt", "KST_GRAPHICS 1\ntransparency_sort_mode 9\n");
    ASSERT_EQ(Run({"-quit-after-frames", "2", "-logFile", log}), 0);
    EXPECT_NE(Test_ReadText(log).find("[KST_App] Okunamadi: " + data.string() + "/ProjectSettings/Graphics.txt"),
              std::string::npos)
        << Test_ReadText(log);
}

// The navigation settings are read at start: the agent type's radius they
// give sets how far an agent looks for the surface. An agent 1.5 units above
// a hand-written surface reaches it only with the radius of 1 the file sets
// (it would look within 1 with the default 0.5), and its red square is
// photographed on the surface's top edge.
class PlayerNavigation : public PlayerScreen {};

TEST_F(PlayerNavigation, TheSettingsAgentRadiusBringsAnAgentOntoTheSurface) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_player_navigation_"));
    if (dir.empty()) return;
    const fs::path data = dir / "quendra_Data";
    // Writes bytes under the data folder, creating the parent folders first.
    auto write = [&](const std::string& rel, const std::string& bytes) {
        fs::create_directories((data / rel).parent_path());
        std::ofstream(data / rel, std::ios::binary) << bytes;
    };
    write("ProjectSettings/Player.txt", PlayerRun_Settings(1280, 720));
    write("ProjectSettings/Navigation.txt", "KST_NAVIGATION 1\nagent 0 1 0 \"Standard\"\n");
    write("Assets/Nav/Duvar.kstnav", Test_NavWallFile());
    // Camera size 5 at (4, 6): 72 pixels per unit, y from 1 to 11.
    write("Assets/Scenes/Gezinti.kstscene",
          "KST_SCENE 3\n"
          "object 1 0\nname \"Kamera\"\ntag \"MainCamera\"\nposition 4 6 -10\n"
          "camera 1 0 0 0 0 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
          "object 2 0\nname \"Yuzey\"\ncomponent NavMeshSurface 1\n"
          "field navmesh_data navmesh_data Assets/Nav/Duvar.kstnav\nend_component\nend\n"
          "object 3 0\nname \"Ajan\"\nposition 2 9.5 0\nscale 0.5 0.5 1\n"
          "sprite_renderer 1 square 1 0 0 1 0 0\ncomponent NavMeshAgent 1\nend_component\nend\n");
    write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Gezinti.kstscene\"\n");
    ASSERT_NO_FATAL_FAILURE(Spawn({}));
    // Maps world to screen pixels: offsets from the camera at (4, 6) are scaled and added to the
    // image centre, y subtracted because pixel rows count downwards.
    auto at = [](const PlayerShot& s, float x, float y) {
        return s.Pixel(int(s.width / 2 + (x - 4) * 72.0f), int(s.height / 2 - (y - 6) * 72.0f));
    };
    auto red = [](PlayerPixel p) { return p.r > 150 && p.g < 80 && p.b < 80; };
    // A sanitizer build on a busy machine can take a minute or more to draw.
    PlayerShot shot = PhotoUntil("navigation", "player", 150, [&](const PlayerShot& s) { return red(at(s, 2, 8)); });
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    EXPECT_TRUE(red(at(shot, 2, 8))) << "on the surface's top edge\n" << Test_ReadText(log);
    EXPECT_FALSE(red(at(shot, 2, 9.5f))) << "not where it was placed";
}

// A scene with a listener and a looping source of a 440 Hz WAV, run on SDL's
// disk audio driver: the file it writes holds the tone at the clip's level.
class PlayerAudio : public PlayerProcess {
protected:
    // Writes a one-second 440 Hz sine at amplitude 0.5 as a 48000-frame float WAV, then a scene
    // that loops it.
    void SetUp() override {
        PlayerProcess::SetUp();
        std::string wav;
        auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t frames = 48000;
        wav += "RIFF";
        // The RIFF size counts everything after this field: 4 bytes of WAVE, 8 of fmt header, 16
        // of fmt body and 8 of data header make 36, plus 4 bytes per mono float frame.
        u32(36 + frames * 4);
        wav += "WAVEfmt ";
        u32(16);
        u16(3);  // 32-bit float, mono, 48000 Hz
        u16(1);
        u32(48000);
        // The byte rate and, next, the block align follow from one 4-byte sample per frame.
        u32(48000 * 4);
        u16(4);
        u16(32);
        wav += "data";
        u32(frames * 4);
        for (uint32_t i = 0; i < frames; i++) {
            float s = 0.5f * float(sin(2.0 * M_PI * 440.0 * i / 48000.0));
            wav.append(reinterpret_cast<const char*>(&s), 4);
        }
        Write("Assets/tone.wav", wav);
        WriteScene(true);
    }
    // Replaces the scene and build list; loop false makes the source play the clip once.
    void WriteScene(bool loop) {
        Write("Assets/Scenes/Tone.kstscene",
              std::string("KST_SCENE 3\nobject 1 0\nname \"Listener\"\ncomponent AudioListener 1\nend_component\nend\n"
                          "object 2 0\nname \"Source\"\ncomponent AudioSource 1\nfield clip audio Assets/tone.wav\n"
                          "field loop bool ") +
                  (loop ? "1" : "0") + "\nend_component\nend\n");
        Write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Tone.kstscene\"\n");
    }
    // The interleaved stereo floats the disk driver wrote.
    std::vector<float> Recorded(const std::string& raw) {
        std::string bytes = Test_ReadText(raw);
        // A trailing partial float in the file is dropped by the integer division.
        std::vector<float> out(bytes.size() / sizeof(float));
        memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
    // Restores the audio variables the disk tests set, so later tests in this process do not
    // record to a file.
    void TearDown() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        PlayerProcess::TearDown();
    }
};

TEST_F(PlayerAudio, DiskDriverRecordsTheScenesTone) {
    std::string raw = (dir / "out.raw").string(), log = (dir / "audio.log").string();
    // SDL's disk driver writes the mixed output to the file named by SDL_DISKAUDIOFILE instead of
    // a device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(Run({"-quit-after-frames", "90", "-logFile", log}), 0) << Test_ReadText(log);
    std::string bytes = Test_ReadText(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    size_t start = 0;
    while (start < out.size() && out[start] == 0.0f) start++;
    start -= start % 2;
    // 9600 frames are 0.2 s at 48000 Hz, two floats each.
    ASSERT_GT(out.size(), start + 2 * 9600) << Test_ReadText(log);
    // Level: the peaks of both channels; pitch: rising zero crossings over 0.2 s.
    float peak = 0;
    int rising = 0;
    for (size_t i = 0; i < 9600; i++) {
        float l = out[start + 2 * i], r = out[start + 2 * i + 1];
        // The mono clip must reach both channels equally.
        EXPECT_EQ(l, r);
        peak = std::max(peak, fabsf(l));
        if (i > 0 && out[start + 2 * (i - 1)] < 0 && l >= 0) rising++;
    }
    EXPECT_NEAR(peak, 0.5f, 0.001f);
    // 440 Hz over 0.2 s gives 440 * 0.2 = 88 upward crossings.
    EXPECT_NEAR(rising, 88, 1);
}

TEST_F(PlayerAudio, DiskDriverRecordsAOneShotClipWhole) {
    // Played once on awake: all 48000 frames reach the device, from the first.
    WriteScene(false);
    std::string raw = (dir / "once.raw").string(), log = (dir / "once.log").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(Run({"-quit-after-frames", "240", "-logFile", log}), 0) << Test_ReadText(log);
    std::vector<float> out = Recorded(raw);
    size_t start = 0;
    while (start < out.size() && out[start] == 0.0f) start++;
    ASSERT_LT(start, out.size()) << Test_ReadText(log);
    // The clip's first sample is sin(0) = 0, so the first nonzero float is frame 1's left sample;
    // if the clip starts at frame 10, that float is index 22 and 22 / 2 - 1 = 10.
    start = start / 2 - 1;  // the tone's first frame is 0
    ASSERT_GE(out.size(), 2 * (start + 48000)) << "the player quit before the clip ended: " << Test_ReadText(log);
    for (size_t i = 0; i < 48000; i++) {
        const float tone = 0.5f * float(sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
        // Exact equality: the one-shot clip must reach the file sample for sample, with no gain or
        // resampling.
        ASSERT_EQ(out[2 * (start + i)], tone) << i;
        ASSERT_EQ(out[2 * (start + i) + 1], tone) << i;
    }
    // After the clip ends, only zeros may follow.
    for (size_t i = 2 * (start + 48000); i < out.size(); i++) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(PlayerAudio, UnknownDriverIsLoggedAndThePlayerRunsOn) {
    std::string log = (dir / "audio.log").string();
    // An unknown driver name makes opening audio fail; the player logs it, says no sound will
    // play, and still runs its five frames.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    ASSERT_EQ(Run({"-quit-after-frames", "5", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("[KST_Audio] Ses sistemi acilamadi: "), std::string::npos) << text;
    EXPECT_NE(text.find("(ses calmaz)"), std::string::npos) << text;
    EXPECT_NE(text.find("Cikis: 5 kare"), std::string::npos) << text;
}

TEST_F(PlayerProcess, PlaysAnAnimatedScene) {
    // WriteFiles routes each file of the shared animated scene through Write into the data folder.
    animated_scene::WriteFiles([&](const std::string& path, const std::string& bytes) { Write(path, bytes); },
                               "Assets/Scenes/Sahne.kstscene");
    Write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Sahne.kstscene\"\n");
    std::string log = (dir / "anim.log").string();
    ASSERT_EQ(Run({"-quit-after-frames", "150", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("Baslangic sahnesi: Assets/Scenes/Sahne.kstscene"), std::string::npos) << text;
    EXPECT_NE(text.find("Cikis: 150 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sahne yuklenemedi"), std::string::npos) << text;
    EXPECT_EQ(text.find("[KST_Animation]"), std::string::npos) << text;   // every clip and the controller read
}

TEST_F(PlayerProcess, WarnsOnceAboutARigidbodyBesideAMover) {
    // Oyuncu carries Rigidbody2D beside Mover2D; Kutu has a Rigidbody2D without one, and Zemin
    // only a collider.
    Write("Assets/Scenes/Hareket.kstscene",
          "KST_SCENE 3\n"
          "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
          "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
          "object 2 0\nname \"Oyuncu\"\nposition 0 2 0\n"
          "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nend_component\n"
          "component Mover2D 1\nfield profile int 2\nfield velocity float2 1 -3\nend_component\nend\n"
          "object 3 0\nname \"Zemin\"\ncomponent BoxCollider2D 1\nfield size float2 20 1\nend_component\nend\n"
          "object 4 0\nname \"Kutu\"\nposition 4 3 0\n"
          "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nend_component\nend\n");
    Write("build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/Hareket.kstscene\"\n");
    std::string log = (dir / "mover.log").string();
    ASSERT_EQ(Run({"-quit-after-frames", "120", "-logFile", log}), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sahne yuklenemedi"), std::string::npos) << text;
    const std::string warning = "Rigidbody2D: ayni objede Mover2D var, Rigidbody2D yok sayildi (Oyuncu, entity ";
    // A second search from just past the first hit must find nothing, so the warning is not
    // repeated frame after frame.
    const size_t first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << "only once: " << text;
}
