// How many moving 32 x 32 sprites (one texture) stay at 30 frames per second
// in a 1280 x 720 window with vsync off: SpriteRenderers drawn by
// Render_Cameras and presented, against the same quads written by hand into
// one instance buffer and drawn with the renderer's sprite pipeline in one
// instanced draw (same texture, size and blend: the limit of the device).
// Prints both counts and their ratio.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "../common/raw_sprite_draw.h"
#include "../common/window_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Window size in pixels; Place keeps the sprites inside it and RawFrame's projection maps it to
// clip space, so both paths see the same screen.
constexpr int kWidth = 1280, kHeight = 720;
// KST_BENCH_TARGET_FPS lowers the target on a machine that cannot present
// an empty 1280 x 720 frame 30 times a second.
double TargetFps() {
    const char* text = getenv("KST_BENCH_TARGET_FPS");
    // An unset, non-numeric, zero or negative value all end at the 30 FPS default, since atof
    // gives 0 for text it cannot read.
    double fps = text ? atof(text) : 0.0;
    return fps > 0.0 ? fps : 30.0;
}

// State both measured paths share: one window, device and engine context, the sprite asset, the
// live sprite entities and the hand-written instance buffer. frame counts frames across both
// paths, so Place keeps moving the sprites.
struct Bench : bench::WindowApp {
    uint32_t texture = 0, sprite = 0;
    std::vector<Entity> sprites;
    // Grown, never shrunk: raw_capacity holds its size in bytes and RawFrame replaces it only when
    // a count needs more.
    GPUBuffer* raw_rows = nullptr;
    int64_t raw_capacity = 0;
    int frame = 0;
};

Bench g;

bool SetUp() {
    // Both benchmarks call SetUp, so the second one reuses the window, device and camera the first
    // opened.
    if (g.device) return true;
    if (!bench::WindowApp_Open(&g, "kst_cameras_bench", kWidth, kHeight, true)) return false;
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (int i = 0; i < 32 * 32; i++) {
        uint8_t* p = &pixels[size_t(i) * 4];
        // i % 32 is the column, so columns 0 and 1 are transparent (i = 33 is column 1, alpha 0)
        // and the rest opaque.
        p[0] = uint8_t(i * 7), p[1] = uint8_t(i / 4), p[2] = 200, p[3] = (i % 32 < 2) ? 0 : 255;
    }
    // Point filter and no mipmaps, as the godot3 peer's texture (flags 0):
    // both sides then ask the rasteriser for the same samples.
    g.texture = Texture_CreateEx(&g.app, 32, 32, pixels.data(), 1, 0);
    // 32 pixels per unit makes the 32-pixel sprite one world unit wide.
    g.sprite = bench::SquareSprite(&g.app, g.texture, 32.0f, 32.0f);
    // One world unit is 32 pixels.
    bench::WindowApp_AddCamera(&g, 0, 0, kHeight / 2.0f / 32.0f);
    return true;
}

// Where sprite i stands in frame f, in pixels from the middle of the screen.
void Place(int i, int f, float* x, float* y) {
    // Each sprite gets a fixed spot from i (for x, i = 40 gives 1480 mod 1248 = 232, minus 624 =
    // -392) and circles it with an 8-pixel radius as f grows.
    float phase = float(i) * 0.618f + float(f) * 0.05f;
    *x = std::fmod(float(i) * 37.0f, float(kWidth - 32)) - (kWidth - 32) / 2.0f + 8.0f * std::sin(phase);
    *y = std::fmod(float(i) * 23.0f, float(kHeight - 32)) - (kHeight - 32) / 2.0f + 8.0f * std::cos(phase);
}

// Only the difference is created or destroyed, so each search step keeps the entities it already
// has, dropping from the back.
void SetSpriteCount(int n) {
    while (int(g.sprites.size()) > n) {
        Entity_Destroy(&g.app, g.sprites.back());
        g.sprites.pop_back();
    }
    while (int(g.sprites.size()) < n) {
        Entity e = Entity_Create(&g.app);
        Component_Add(&g.app, e, KST_TYPE_TRANSFORM);
        static_cast<SpriteRenderer*>(Component_Add(&g.app, e, KST_TYPE_SPRITE_RENDERER))->sprite = g.sprite;
        g.sprites.push_back(e);
    }
}

// Counts from the latest OurFrame, read for the counters after the search.
RenderStats g_last_stats;

void OurFrame() {
    int f = ++g.frame;
    for (size_t i = 0; i < g.sprites.size(); i++) {
        Transform* t = static_cast<Transform*>(Component_Get(&g.app, g.sprites[i], KST_TYPE_TRANSFORM));
        // Same index and frame as RawFrame, so both paths place sprite i alike; then pixels become
        // world units.
        Place(int(i), f, &t->position[0], &t->position[1]);
        t->position[0] /= 32.0f;
        t->position[1] /= 32.0f;
    }
    RenderStats stats{};
    bench::WindowApp_Frame(&g, &stats);
    g_last_stats = stats;
}

// Set by BM_RawInstancedQuads' count setter and read by RawFrame.
int g_raw_count = 0;

void RawFrame() {
    int f = ++g.frame;
    int64_t bytes = int64_t(g_raw_count) * int64_t(sizeof(SpriteInstance));
    if (bytes > g.raw_capacity) {
        if (g.raw_rows) GPU_DestroyBuffer(g.raw_rows);
        g.raw_capacity = bytes;
        g.raw_rows = GPU_CreateBuffer(g.device, GPU_BUFFER_VERTEX, bytes, nullptr, 1);
    }
    // Waits for the frame as WindowApp_Frame does before rendering, so both paths pay the same
    // wait.
    GPU_WaitFrame(g.device);
    SpriteInstance* rows = static_cast<SpriteInstance*>(GPU_MapBuffer(g.device, g.raw_rows));
    for (int i = 0; i < g_raw_count; i++) {
        float x, y;
        Place(i, f, &x, &y);
        SpriteInstance& s = rows[i];
        memset(&s, 0, sizeof s);
        // A 32-pixel scale with the translation in the fourth entries, shifted half a sprite; uv
        // covers the whole texture and the colour is opaque white.
        s.c0[0] = 32.0f, s.c0[3] = x - 16.0f;
        s.c1[1] = 32.0f, s.c1[3] = y - 16.0f;
        s.c2[2] = 1.0f, s.c2[3] = 0.0f;
        s.uv[2] = s.uv[3] = 1.0f;
        s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
    }
    GPU_UnmapBuffer(g.device, g.raw_rows);
    float viewproj[16] = {};
    // Pixels from the middle to clip space: x = 640 gives 2 / 1280 × 640 = 1, the right edge.
    viewproj[0] = 2.0f / kWidth;
    viewproj[5] = 2.0f / kHeight;
    viewproj[10] = 1.0f / 1000.0f;
    viewproj[14] = 0.5f;
    viewproj[15] = 1.0f;
    bench::DrawRawSprites(&g.app, g.device, g.raw_rows, uint32_t(g_raw_count), g.texture, viewproj);
}

double FramesPerSecond(const std::function<void()>& frame) {
    // Five untimed frames first, then the rate over 20 timed ones.
    for (int i = 0; i < 5; i++) frame();
    auto start = std::chrono::steady_clock::now();
    const int frames = 20;
    for (int i = 0; i < frames; i++) frame();
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The largest count whose frame rate stays at the target: doubling, then
// halving the gap down to 2 %.
int Search(const std::function<void(int)>& set_count, const std::function<void()>& frame) {
    int good = 0, bad = 0;
    // Counts 250, 500, … up to 4096000, the last not above 4 << 20; the first count under the
    // target ends the doubling.
    for (int n = 250; n <= 4 << 20; n *= 2) {
        set_count(n);
        double fps = FramesPerSecond(frame);
        fprintf(stderr, "%d sprites: %.1f FPS\n", n, fps);
        if (fps >= TargetFps()) good = n;
        else {
            bad = n;
            break;
        }
    }
    // Every count held the target, so the largest tried is the answer.
    if (bad == 0) return good;
    // Stops once the gap is at most 2 % of good plus one: good 8000 stops at a gap of 161 or less.
    // If 250 already fails, good starts at 0 and the halving works down from 250.
    while (bad - good > good / 50 + 1) {
        int mid = good + (bad - good) / 2;
        set_count(mid);
        double fps = FramesPerSecond(frame);
        fprintf(stderr, "%d sprites: %.1f FPS\n", mid, fps);
        if (fps >= TargetFps()) good = mid;
        else bad = mid;
    }
    return good;
}

// Results main prints; 0 means no count was found.
int g_ours = 0, g_raw = 0, g_godot = 0;

// The godot3 peer's count, 0 when godot3 is missing or printed nothing.
int GodotCount() {
    FILE* out = popen("godot3 --path '" KST_GODOT_PROJECT "' -s sprites.gd 2>/dev/null", "r");
    if (!out) return 0;
    char line[256];
    int count = 0;
    while (fgets(line, sizeof line, out)) sscanf(line, "GODOT_SPRITES %d", &count);
    pclose(out);
    return count;
}

void BM_Godot3Sprites(benchmark::State& state) {
    for (auto _ : state) g_godot = GodotCount();
    if (g_godot <= 0) state.SkipWithError("godot3 is not installed or printed no count");
    state.counters["sprites"] = g_godot;
}

void BM_CameraLoopSprites(benchmark::State& state) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    for (auto _ : state) g_ours = Search(SetSpriteCount, OurFrame);
    // One more frame at the found count, so g_last_stats holds its draw calls and quads.
    SetSpriteCount(g_ours);
    OurFrame();
    state.counters["sprites"] = g_ours;
    state.counters["draw_calls"] = g_last_stats.draw_calls;
    state.counters["quads"] = g_last_stats.quad_instances;
    // Removes the entities so the raw path runs without them.
    SetSpriteCount(0);
}

void BM_RawInstancedQuads(benchmark::State& state) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    for (auto _ : state) g_raw = Search([](int n) { g_raw_count = n; }, RawFrame);
    state.counters["sprites"] = g_raw;
}

// One search per run, timed in real seconds; the three run in this order.
BENCHMARK(BM_CameraLoopSprites)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawInstancedQuads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Godot3Sprites)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours > 0 && g_raw > 0)
        printf("Moving 32x32 sprites at %.0f FPS, 1280x720, vsync off: camera loop %d, raw instanced quads %d, "
               "ours/raw %.2f\n",
               TargetFps(), g_ours, g_raw, double(g_ours) / double(g_raw));
    if (g_ours > 0 && g_godot > 0)
        printf("godot3 %d, ours/godot3 %.2f\n", g_godot, double(g_ours) / double(g_godot));
    if (g_ours <= 0 || g_raw <= 0)
        printf("No count reached %.0f FPS (ours %d, raw %d): the device cannot present an empty frame that often\n",
               TargetFps(), g_ours, g_raw);
    // Only if SetUp opened a device and RawFrame made a buffer; it must go before the device
    // closes.
    if (g.device && g.raw_rows) GPU_DestroyBuffer(g.raw_rows);
    bench::WindowApp_Close(&g);
    benchmark::Shutdown();
    return 0;
}
