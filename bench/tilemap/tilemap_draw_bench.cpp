// A 256 x 256 tilemap drawn every frame through a camera (culling on, nothing
// dirty) in a 1280 x 720 window on the software Vulkan driver, against the
// same 65,536 quads written once into an instance buffer and drawn with the
// renderer's sprite pipeline in one instanced draw (the limit of the device).
// Prints frames per second of both and ours/raw frame time; and the CPU time
// of submitting the map's chunks with every chunk clean and with one edited.
// Run under an X server, e.g. xvfb-run -s "-screen 0 1280x720x24".

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "../common/bench_support.h"
#include "../common/raw_sprite_draw.h"
#include "../common/window_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiles/tile.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// kSide is both the map side in cells and the world height in units that the camera and the raw
// projection show.
constexpr int kWidth = 1280, kHeight = 720, kSide = 256;

// Adds to the window app the resources shared by all three benchmarks. raw_rows stays null until
// the first RawFrame.
struct Bench : bench::WindowApp {
    uint32_t texture = 0;
    Entity layer = 0;
    GPUBuffer* raw_rows = nullptr;
    RenderList* list = nullptr;
    int32_t tiles[2] = {0, 0};
};

Bench g;

// Runs once, and the benchmarks may call it in any order. The device check makes later calls
// return at once.
bool SetUp() {
    if (g.device) return true;
    if (!bench::WindowApp_Open(&g, "kst_tilemap_draw_bench", kWidth, kHeight, false)) return false;
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; i++) {
        uint8_t* p = &pixels[size_t(i) * 4];
        // A 16 × 16 pattern, with red and green bytes that wrap every 256 values, filling the one
        // texture used by the tiles and by the raw quads.
        p[0] = uint8_t(i * 7), p[1] = uint8_t(i), p[2] = 120, p[3] = 255;
    }
    g.texture = Texture_Create(&g.app, 16, 16, pixels.data(), 0);
    for (int t = 0; t < 2; t++) {
        // Two plain tiles sharing one 16 × 16 square sprite. Tile_Changed is called after the
        // sprite is set.
        g.tiles[t] = Tile_Create(&g.app);
        Tile_Get(&g.app, g.tiles[t])->sprite = int32_t(bench::SquareSprite(&g.app, g.texture, 16.0f, 16.0f));
        Tile_Changed(&g.app, g.tiles[t]);
    }
    // The camera sees the whole map: 256 units tall.
    bench::WindowApp_AddCamera(&g, kSide / 2.0f, kSide / 2.0f, kSide / 2.0f);
    g.layer = Entity_Create(&g.app);
    Component_Add(&g.app, g.layer, KST_TYPE_TILEMAP);
    Component_Add(&g.app, g.layer, KST_TYPE_TILEMAP_RENDERER);
    std::vector<int32_t> block(size_t(kSide) * kSide);
    // The boolean i % 3 == 0 picks tiles[1] for every third cell and tiles[0] for the rest,
    // filling all 65,536 cells.
    for (size_t i = 0; i < block.size(); i++) block[i] = g.tiles[i % 3 == 0];
    const int32_t origin[3] = {0, 0, 0}, size[3] = {kSide, kSide, 1};
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Get(&g.app, g.layer, KST_TYPE_TILEMAP));
    Tilemap_SetTilesBlock(&g.app, tilemap, origin, size, block.data());
    // World transforms are computed before the first frame, after the layer entity and its
    // components exist.
    Transform_UpdateWorld(&g.app);
    g.list = RenderList_Create();
    return true;
}

// One full engine frame: wait for a free frame, render every camera into the back buffer, present,
// and end the frame.
void OurFrame() {
    GPU_WaitFrame(g.device);
    RenderStats stats{};
    Render_Cameras(&g.app, GPU_BackBuffer(g.device), &stats);
    GPU_Present(g.device, 0);
    Render_EndFrame(&g.app);
}

void RawFrame() {
    const int count = kSide * kSide;
    // The instance rows are written only on the first call, so the timed frames measure drawing
    // alone.
    if (!g.raw_rows) {
        g.raw_rows = GPU_CreateBuffer(g.device, GPU_BUFFER_VERTEX, int64_t(count) * int64_t(sizeof(SpriteInstance)),
                                      nullptr, 1);
        SpriteInstance* rows = static_cast<SpriteInstance*>(GPU_MapBuffer(g.device, g.raw_rows));
        for (int i = 0; i < count; i++) {
            SpriteInstance& s = rows[i];
            memset(&s, 0, sizeof s);
            float x = float(i % kSide), y = float(i / kSide);
            // Each row is an identity transform translated to (x, y) with full UVs and white
            // colour. Cell i lies at column i % 256 and row i / 256.
            s.c0[0] = 1.0f, s.c0[3] = x;
            s.c1[1] = 1.0f, s.c1[3] = y;
            s.c2[2] = 1.0f;
            s.uv[2] = s.uv[3] = 1.0f;
            s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
        }
        GPU_UnmapBuffer(g.device, g.raw_rows);
    }
    GPU_WaitFrame(g.device);
    float viewproj[16] = {};
    // Orthographic projection with translation in elements 12 to 14. y: 0 maps to -1 and 256 to 1.
    // x is scaled by 720/1280, so x = 128 maps to 128 × 2/256 × 0.5625 - 0.5625 = 0, the same view
    // as the camera centred at (128, 128).
    viewproj[0] = 2.0f / kSide * kHeight / kWidth;
    viewproj[5] = 2.0f / kSide;
    viewproj[10] = 1.0f / 1000.0f;
    viewproj[12] = -1.0f * kHeight / kWidth;
    viewproj[13] = -1.0f;
    // z = 0 lands at depth 0.5.
    viewproj[14] = 0.5f;
    viewproj[15] = 1.0f;
    bench::DrawRawSprites(&g.app, g.device, g.raw_rows, uint32_t(count), g.texture, viewproj);
}

// Five untimed frames, then 30 timed frames. Example: 30 frames in 0.5 s gives 60 fps.
double FramesPerSecond(const std::function<void()>& frame) {
    for (int i = 0; i < 5; i++) frame();
    auto start = std::chrono::steady_clock::now();
    const int frames = 30;
    for (int i = 0; i < frames; i++) frame();
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Written by the two frame benchmarks and read by main once all benchmarks are done.
double g_ours_fps = 0, g_raw_fps = 0;

void BM_TilemapFrames(benchmark::State& state) {
    if (!SetUp()) return state.SkipWithError("no Vulkan device or X server");
    for (auto _ : state) g_ours_fps = FramesPerSecond(OurFrame);
    state.counters["fps"] = g_ours_fps;
}
// A single iteration, because FramesPerSecond does its own timing. Real time is used because most
// of a frame is spent waiting on the device, not on the CPU.
BENCHMARK(BM_TilemapFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RawInstancedQuads(benchmark::State& state) {
    if (!SetUp()) return state.SkipWithError("no Vulkan device or X server");
    for (auto _ : state) g_raw_fps = FramesPerSecond(RawFrame);
    state.counters["fps"] = g_raw_fps;
}
BENCHMARK(BM_RawInstancedQuads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Arg 0: every chunk clean; 1: one cell changes before each submission.
void BM_SubmitView(benchmark::State& state) {
    // Runs SetUp like the others, so this benchmark also works when run alone.
    if (!SetUp()) return state.SkipWithError("no Vulkan device or X server");
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Get(&g.app, g.layer, KST_TYPE_TILEMAP));
    const int32_t cell[3] = {100, 100, 0};
    int flip = 0;
    for (auto _ : state) {
        // flip goes 1, 0, 1, …, so cell (100, 100) gets a different tile on every iteration and
        // the chunk holding it is edited before each submission.
        if (state.range(0)) Tilemap_SetTile(&g.app, tilemap, cell, g.tiles[flip ^= 1]);
        RenderList_Clear(g.list);
        // The list is cleared first, so every submission starts empty and the entry count reflects
        // one submission.
        Tilemap_SubmitView(&g.app, g.list, nullptr, nullptr, 0);
    }
    // Entries from the last iteration's submission.
    state.counters["entries"] = double(RenderList_EntryCount(g.list));
}
BENCHMARK(BM_SubmitView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fps ratio raw/ours equals the frame-time ratio ours/raw. Example: 90 fps raw and 60 fps
    // ours print 1.50.
    if (g_ours_fps > 0 && g_raw_fps > 0)
        printf("\n256 x 256 tilemap through a camera: %.1f fps, raw instanced quads: %.1f fps, "
               "ours/raw frame time %.2f (goal: within 1.5)\n",
               g_ours_fps, g_raw_fps, g_raw_fps / g_ours_fps);
    // Keys are the benchmark names with their argument. operator[] yields 0 when they did not run,
    // and the clean > 0 check then skips the line.
    double clean = reporter.cpu_times["BM_SubmitView/0"], edited = reporter.cpu_times["BM_SubmitView/1"];
    if (clean > 0) printf("Tilemap_SubmitView CPU time: all clean %.1f us, one chunk edited %.1f us\n", clean, edited);
    // Both were created only if SetUp and RawFrame ran, so each is checked before release.
    if (g.list) RenderList_Destroy(g.list);
    if (g.raw_rows) GPU_DestroyBuffer(g.raw_rows);
    benchmark::Shutdown();
    return 0;
}
