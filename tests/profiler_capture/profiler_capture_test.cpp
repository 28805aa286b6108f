// Profiler captures, built as in a development build.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/profiler/profiler.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

// Fixture giving each test a zero-initialised App and its own scratch folder. TearDown shuts the
// profiler of app down before deleting the folder with every capture written into it.
class Capture : public ::testing::Test {
protected:
    App app{};
    fs::path dir;
    void SetUp() override {
        dir = Test_ScratchDir("kst_capture_");
    }
    void TearDown() override {
        Profiler_Shutdown(&app);
        fs::remove_all(dir);
    }
    // Records n frames. Each frame has a frame sample enclosing one nested sample of extra, and
    // the nested sample lasts at least a millisecond through SDL_Delay, so durations are not zero.
    // Frame i passes i, 2*i and 3 to Profiler_EndFrame; the loader test expects triangles 4 for
    // frame 2, which is 2*2. Recording is switched off again at the end, leaving the frames in
    // place for saving.
    void RecordFrames(int n, ProfilerMarker extra) {
        Profiler_SetEnabled(&app, 1);
        for (int i = 0; i < n; ++i) {
            Profiler_BeginFrame(&app);
            Profiler_BeginSample(&app, PROFILER_MARKER_FRAME);
            Profiler_BeginSample(&app, extra);
            SDL_Delay(1);
            Profiler_EndSample(&app, extra);
            Profiler_EndSample(&app, PROFILER_MARKER_FRAME);
            Profiler_EndFrame(&app, i, 2 * i, 3);
        }
        Profiler_SetEnabled(&app, 0);
    }
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector,
    // because the stream iterator then starts at its end.
    static std::vector<char> ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
};

// Checks the fixed header of a saved capture: the 8-byte magic "KSTPROF\0", then version byte 2 at
// offset 8. The size check asks for more than the 24 header bytes before anything past them is
// read.
TEST_F(Capture, ASavedCaptureReadsBackIntoAnotherEngine) {
    RecordFrames(3, Profiler_Marker(&app, "Oyun.Tur", 1));
    const std::string path = (dir / "run.kstprof").string();
    ASSERT_EQ(Profiler_SaveCapture(&app, path.c_str()), 1);
    const std::vector<char> bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(memcmp(bytes.data(), "KSTPROF\0", 8), 0);
    EXPECT_EQ(bytes[8], 2);

    // A fresh engine adds the unknown marker and keeps built-in ids.
    App other{};
    // A marker registered beforehand makes this engine's marker table differ from app's. The
    // sample checks below still expect the loaded marker to keep its name "Oyun.Tur" and category
    // 1.
    Profiler_Marker(&other, "Something else", 2);
    ASSERT_EQ(Profiler_LoadCapture(&other, path.c_str()), 1);
    ASSERT_EQ(Profiler_FrameCount(&other), 3);
    ProfilerFrameInfo first, last;
    ASSERT_EQ(Profiler_FrameInfo(&other, 0, &first), 1);
    ASSERT_EQ(Profiler_FrameInfo(&other, 2, &last), 1);
    // Frame 0 begins at 0, so loaded timestamps start from zero. Frame 2 carries triangles 4, the
    // 2*i argument for i = 2.
    EXPECT_EQ(first.begin, 0u);
    EXPECT_EQ(last.counters.triangles, 4);
    const ProfilerSample* samples = nullptr;
    // Frame 1 holds two samples: the frame marker, and the nested marker at depth 1.
    ASSERT_EQ(Profiler_FrameSamples(&other, 1, 0, &samples), 2);
    EXPECT_EQ(samples[0].marker, PROFILER_MARKER_FRAME);
    EXPECT_STREQ(Profiler_MarkerName(&other, samples[1].marker), "Oyun.Tur");
    EXPECT_EQ(Profiler_MarkerCategory(&other, samples[1].marker), 1);
    EXPECT_EQ(samples[1].depth, 1);

    // Durations survive the rebasing.
    ProfilerFrameInfo original;
    ASSERT_EQ(Profiler_FrameInfo(&app, 1, &original), 1);
    ProfilerFrameInfo loaded;
    ASSERT_EQ(Profiler_FrameInfo(&other, 1, &loaded), 1);
    // Only the spans are compared, since begin and end are shifted by the rebasing.
    EXPECT_EQ(loaded.end - loaded.begin, original.end - original.begin);

    // Switching on discards the loaded frames.
    Profiler_SetEnabled(&other, 1);
    // Switching recording on after a load clears the loaded frames.
    EXPECT_EQ(Profiler_FrameCount(&other), 0);
    // Shut down here because TearDown only handles app.
    Profiler_Shutdown(&other);
}

// Doubles the u64 frequency stored at bytes 12 to 19 and writes the result as a second file. Every
// loaded duration should then be half the recorded one, within 2 units of rounding; for example, a
// span of 2000 should load as about 1000.
TEST_F(Capture, TwiceTheWritersFrequencyHalvesEveryDuration) {
    RecordFrames(2, PROFILER_MARKER_UPDATE);
    const std::string path = (dir / "run.kstprof").string();
    ASSERT_EQ(Profiler_SaveCapture(&app, path.c_str()), 1);
    std::vector<char> bytes = ReadAll(path);
    uint64_t frequency = 0;
    memcpy(&frequency, bytes.data() + 12, 8);
    frequency *= 2;
    memcpy(bytes.data() + 12, &frequency, 8);
    const std::string doubled = (dir / "doubled.kstprof").string();
    std::ofstream(doubled, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());

    App other{};
    ASSERT_EQ(Profiler_LoadCapture(&other, doubled.c_str()), 1);
    ProfilerFrameInfo original, loaded;
    ASSERT_EQ(Profiler_FrameInfo(&app, 1, &original), 1);
    ASSERT_EQ(Profiler_FrameInfo(&other, 1, &loaded), 1);
    const double want = (double)(original.end - original.begin) / 2.0;
    EXPECT_NEAR((double)(loaded.end - loaded.begin), want, 2.0);
    Profiler_Shutdown(&other);
}

// Each case damages a copy of the saved capture. keep truncates the copy to that many bytes, and
// patch_at overwrites one byte with value; 0 means no change for both fields. The cases are: byte
// 1 of the magic, the version byte at offset 8 set to 3, a cut at 40 bytes (the marker records
// start at 24), and a cut 10 bytes before the end.
TEST_F(Capture, DamagedFilesAreRefusedAndKeepTheRecording) {
    RecordFrames(2, PROFILER_MARKER_UPDATE);
    const std::string path = (dir / "run.kstprof").string();
    ASSERT_EQ(Profiler_SaveCapture(&app, path.c_str()), 1);
    const std::vector<char> bytes = ReadAll(path);

    struct Case {
        const char* what;
        size_t keep;       // bytes kept (0 = all)
        size_t patch_at;   // byte to change (0 = none)
        char value;
    } cases[] = {
        {"bad magic", 0, 1, 'X'},
        {"version 3", 0, 8, 3},
        {"cut in the markers", 40, 0, 0},
        {"cut in the frames", bytes.size() - 10, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> damaged = bytes;
        if (c.keep) damaged.resize(c.keep);
        if (c.patch_at) damaged[c.patch_at] = c.value;
        const std::string bad = (dir / "bad.kstprof").string();
        std::ofstream(bad, std::ios::binary).write(damaged.data(), (std::streamsize)damaged.size());
        App other{};
        // A refused load returns 0 and leaves the fresh engine with no frames.
        EXPECT_EQ(Profiler_LoadCapture(&other, bad.c_str()), 0) << c.what;
        EXPECT_EQ(Profiler_FrameCount(&other), 0) << c.what;
        Profiler_Shutdown(&other);
    }
    // A missing path is refused, and app keeps the two frames it recorded.
    EXPECT_EQ(Profiler_LoadCapture(&app, (dir / "missing").string().c_str()), 0);
    EXPECT_EQ(Profiler_FrameCount(&app), 2);
}

// A capture damaged after its markers (or claiming more frames than it
// holds) is checked whole before anything changes: the live profiler keeps
// its frames, its markers and its recording switch.
TEST_F(Capture, ARefusedCaptureLeavesTheLiveProfilerAsItWas) {
    // Builds a one-frame capture holding a marker that app lacks. A successful load then raises
    // app's marker count by exactly one.
    App source{};
    Profiler_Marker(&source, "Yabanci.Isaret", 1);
    Profiler_SetEnabled(&source, 1);
    Profiler_BeginFrame(&source);
    Profiler_EndFrame(&source, 0, 0, 0);
    Profiler_SetEnabled(&source, 0);
    const std::string path = (dir / "other.kstprof").string();
    ASSERT_EQ(Profiler_SaveCapture(&source, path.c_str()), 1);
    Profiler_Shutdown(&source);
    std::vector<char> bytes = ReadAll(path);

    RecordFrames(2, PROFILER_MARKER_UPDATE);
    // Recording is switched on so that the refused loads can be seen to leave the switch as it
    // was.
    Profiler_SetEnabled(&app, 1);
    const int markers = Profiler_MarkerCount(&app);
    // The frame count follows the markers (u8 category, u16 length, name).
    uint32_t marker_total;
    // Walks the marker records from offset 24. Each record is 3 header bytes plus a name whose
    // length is the little-endian u16 at record offsets 1 and 2. For example, length bytes 14 and
    // 0 give a record of 3 + 14 + 0*256 = 17 bytes.
    memcpy(&marker_total, bytes.data() + 20, 4);
    size_t frame_count_at = 24;
    for (uint32_t i = 0; i < marker_total; i++)
        frame_count_at += 3 + (uint8_t)bytes[frame_count_at + 1] + 256 * (uint8_t)bytes[frame_count_at + 2];
    std::vector<char> many_frames = bytes;
    const uint32_t claimed = 999999;
    // Claims 999999 frames, far more than the file holds. The loader must refuse the file even
    // though every marker record parses.
    memcpy(many_frames.data() + frame_count_at, &claimed, 4);
    // Three damaged copies: one cut 10 bytes short, one cut 1 byte short, and one with the
    // inflated frame count.
    const std::vector<std::vector<char>> damaged = {
        std::vector<char>(bytes.begin(), bytes.end() - 10),  // cut in the frames
        std::vector<char>(bytes.begin(), bytes.end() - 1),
        many_frames,
    };
    for (const std::vector<char>& bad : damaged) {
        const std::string bad_path = (dir / "bad.kstprof").string();
        std::ofstream(bad_path, std::ios::binary | std::ios::trunc).write(bad.data(), (std::streamsize)bad.size());
        // Each refused load must leave app's frame count, marker count and recording switch
        // untouched.
        EXPECT_EQ(Profiler_LoadCapture(&app, bad_path.c_str()), 0);
        EXPECT_EQ(Profiler_FrameCount(&app), 2);
        EXPECT_EQ(Profiler_MarkerCount(&app), markers);
        EXPECT_EQ(Profiler_Enabled(&app), 1);
    }
    // The whole file loads, and only then brings its marker in.
    EXPECT_EQ(Profiler_LoadCapture(&app, path.c_str()), 1);
    // The loaded file replaces the two recorded frames with its single frame and adds its one
    // foreign marker.
    EXPECT_EQ(Profiler_MarkerCount(&app), markers + 1);
    EXPECT_EQ(Profiler_FrameCount(&app), 1);
}
