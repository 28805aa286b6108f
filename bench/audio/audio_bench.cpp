// Voice-frames mixed per millisecond: our mixer against SDL2_mixer, 64 plain
// 2D looping voices of one stereo 48000 Hz clip into a 48000 Hz stereo float
// output in 1024-frame blocks. Neither side resamples (the clip's rate is the
// output's) and both use full gain without panning; voice v starts 750 x v
// frames into the clip on both sides, so both read the same spread of the
// clip per block. SDL2_mixer mixes on SDL's audio thread: it runs on the disk
// driver into /dev/null without delay, and its post-mix hook counts the
// blocks. The two run interleaved five times (ours, peer, ours, peer ...) and
// the medians are compared; pin the whole program to one core (taskset -c 7).
// Then the full load (half the voices streamed from Ogg, pitch 1.3, 3D,
// inside a reverb zone) per block against the block's 21.3 ms of real time.

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "audio/audio.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

static const int kVoices = 64;
static const int kBlock = 1024;
static const int kClipFrames = 48000;
static const int kRuns = 5;
// Each voice starts this many frames after the one before it.
static const int kVoiceSpread = kClipFrames / kVoices;

static std::vector<float> StereoClip() {
    std::vector<float> s(size_t(kClipFrames) * 2);
    for (int i = 0; i < kClipFrames; i++) {
        s[size_t(2 * i)] = 0.01f * float(sin(2.0 * M_PI * 440.0 * i / 48000.0));
        s[size_t(2 * i + 1)] = -s[size_t(2 * i)];
    }
    return s;
}

static void Ours(benchmark::State& state) {
    App app{};
    Audio_Init(&app, 0);
    std::vector<float> samples = StereoClip();
    AudioClip clip = AudioClip_Create(&app, samples.data(), kClipFrames, 2, 48000);
    for (int v = 0; v < kVoices; v++) Audio_VoicePlay(&app, 0, clip, float(v * kVoiceSpread) / 48000.0f, 1.0f, 1, 0);
    std::vector<float> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        Audio_Mix(&app, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    Audio_Shutdown(&app);
}

static std::atomic<uint64_t> peer_blocks{0};
static std::atomic<int64_t> peer_block_cpu_ns{0};

static int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// On the audio thread after each block: the thread's CPU time since the last
// block (its mix, plus the driver's write to /dev/null) — the machine's other
// load does not count, as it does not for our mixer's CPU time.
static void CountBlock(void*, Uint8*, int) {
    static thread_local int64_t last = 0;
    int64_t now = ThreadCpuNs();
    if (last) peer_block_cpu_ns.store(now - last, std::memory_order_relaxed);
    last = now;
    peer_blocks.fetch_add(1, std::memory_order_release);
}

// The disk driver warns on every open; the table of results stays readable.
static void QuietLog(void*, int, SDL_LogPriority, const char*) {}

static void Sdl2Mixer(benchmark::State& state) {
    SDL_LogSetOutputFunction(QuietLog, nullptr);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(48000, AUDIO_F32SYS, 2, kBlock) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Mix_AllocateChannels(kVoices);
    std::vector<float> samples = StereoClip();
    // A chunk cannot start part way, so voice v plays the clip from its start
    // frame on (and loops there): the same samples per block as ours.
    Mix_Chunk* chunks[kVoices];
    for (int v = 0; v < kVoices; v++) {
        const size_t first = size_t(v * kVoiceSpread) * 2;
        chunks[v] = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data() + first),
                                      Uint32((samples.size() - first) * 4));
    }
    Mix_SetPostMix(CountBlock, nullptr);
    for (int v = 0; v < kVoices; v++) Mix_PlayChannel(v, chunks[v], -1);
    // Each iteration waits for the next block the audio thread mixes and
    // takes the CPU time that thread spent on it. The wait sleeps, so on one
    // core it seldom interrupts the audio thread.
    uint64_t seen = peer_blocks.load(std::memory_order_acquire) + 1;
    while (peer_blocks.load(std::memory_order_acquire) <= seen) SDL_Delay(1);
    seen = peer_blocks.load(std::memory_order_acquire);
    for (auto _ : state) {
        uint64_t next;
        while ((next = peer_blocks.load(std::memory_order_acquire)) == seen) SDL_Delay(1);
        seen = next;
        state.SetIterationTime(double(peer_block_cpu_ns.load(std::memory_order_relaxed)) / 1e9);
    }
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Half the voices stream the Ogg tone, all play at pitch 1.3 in 3D around the
// listener inside a reverb zone.
static void FullLoad(benchmark::State& state) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kst_audio_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Assets");
    std::filesystem::copy_file(std::filesystem::path(KST_SOURCE_DIR) / "tests/audio/data/tone440_stereo.ogg",
                               root / "Assets/streamed.ogg", std::filesystem::copy_options::overwrite_existing);
    FILE* meta = fopen((root / "Assets/streamed.ogg.meta").c_str(), "wb");
    if (meta) {
        fputs("KST_META 1\naudio_load_type streaming\n", meta);
        fclose(meta);
    }
    App app{};
    World_Init(&app);
    Asset_Init(&app, root.c_str(), nullptr);
    Audio_Init(&app, 0);
    std::vector<float> samples = StereoClip();
    AudioClip decoded = AudioClip_Create(&app, samples.data(), kClipFrames, 2, 48000);
    AudioClip streamed = AudioClip_Load(&app, "Assets/streamed.ogg");
    Entity listener = Entity_Create(&app);
    Component_Add(&app, listener, KST_TYPE_TRANSFORM);
    Component_Add(&app, listener, KST_TYPE_AUDIO_LISTENER);
    Entity zone = Entity_Create(&app);
    Component_Add(&app, zone, KST_TYPE_TRANSFORM);
    Component_Add(&app, zone, KST_TYPE_AUDIO_REVERB_ZONE);
    for (int v = 0; v < kVoices; v++) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = float(v % 8) - 4.0f;
        t->position[1] = float(v / 8) - 4.0f;
        AudioSource* s = static_cast<AudioSource*>(Component_Add(&app, e, KST_TYPE_AUDIO_SOURCE));
        s->play_on_awake = 0;
        s->clip = v % 2 ? streamed : decoded;
        s->loop = 1;
        s->pitch = 1.3f;
        s->spatial_blend = 1.0f;
        s->priority = 0;
        Audio_Play(&app, e);
    }
    Transform_UpdateWorld(&app);
    Audio_Update(&app);
    std::vector<float> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        Audio_Mix(&app, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["playing"] = Audio_PlayingCount(&app);
    Audio_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    Asset_Shutdown(&app);
    std::filesystem::remove_all(root);
}

static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

static void PrintLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) printf("Load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

int main(int argc, char** argv) {
    // Interleaved, so a change in the machine's load falls on both sides.
    for (int r = 0; r < kRuns; r++) {
        const std::string run = "/run" + std::to_string(r + 1);
        benchmark::RegisterBenchmark(("ours/64_voices" + run).c_str(), Ours)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("sdl2_mixer/64_voices" + run).c_str(), Sdl2Mixer)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("ours/full_load", FullLoad)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    PrintLoad("before");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintLoad("after");
    // Ours by its CPU time, the peer by its audio thread's CPU time; times
    // are per 1024-frame block of 64 voices.
    std::vector<double> ours_rates, peer_rates;
    for (int r = 0; r < kRuns; r++) {
        const std::string run = "/run" + std::to_string(r + 1);
        auto ours = reporter.cpu_times.find("ours/64_voices" + run);
        auto peer = reporter.times.find("sdl2_mixer/64_voices" + run + "/manual_time");
        if (ours != reporter.cpu_times.end()) ours_rates.push_back(kVoices * kBlock / (ours->second / 1000.0));
        if (peer != reporter.times.end()) peer_rates.push_back(kVoices * kBlock / (peer->second / 1000.0));
    }
    if (!ours_rates.empty() && !peer_rates.empty()) {
        printf("\nVoice-frames per ms (64 plain 2D voices, 1024-frame blocks), %zu interleaved runs:\n",
               ours_rates.size());
        printf("  ours      ");
        for (double rate : ours_rates) printf(" %8.0f", rate);
        printf("\n  SDL2_mixer");
        for (double rate : peer_rates) printf(" %8.0f", rate);
        const double ours_median = Median(ours_rates), peer_median = Median(peer_rates);
        printf("\n  median: ours %.0f, SDL2_mixer %.0f, ratio ours / SDL2_mixer %.2f (higher is better; goal: at "
               "least 1)\n",
               ours_median, peer_median, ours_median / peer_median);
    }
    auto full = reporter.times.find("ours/full_load");
    if (full != reporter.times.end())
        printf("Full load per 1024-frame block: %.3f ms of its %.1f ms (%.1f%%)\n", full->second / 1000.0,
               1024.0 / 48.0, 100.0 * (full->second / 1000.0) / (1024.0 / 48.0));
    benchmark::Shutdown();
    return 0;
}
