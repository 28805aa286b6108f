// Particle drawing speed. CPU: one system of 100,000 particles (sorted far to
// near, view-aligned billboards) through the view submission, serial and with
// three job workers, against a plain loop that writes the same instance rows
// from the same streams with the same sort (the physical limit); and the
// quads of 1,000,000 unsorted particles. GPU (under an X server): the 100,000
// particles drawn through a camera on the software Vulkan driver against the
// same rows drawn raw in one instanced draw. Prints the ratios; goal: the
// submission within 2x of the plain loop.
// Run e.g. xvfb-run -s "-screen 0 1280x720x24" build-rel/bench/particles/bench_particles_draw

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/raw_sprite_draw.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/render/particle_renderer.h"
#include "render/camera/camera.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/render_view.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Times particle drawing on the CPU and on a Vulkan device, then prints ratios against
// hand-written peers. Both CPU scenes build an engine without a device from the same deterministic
// particle stream. They submit one orthographic view into a render list, serially and with three
// job workers. The plain loop rebuilds the same sprite rows by hand. The GPU scene is set up once
// and shared by its two benchmarks. Its first rendered frame supplies the rows that the raw
// instanced draw replays. main reads the recorded real times and frame rates after all benchmarks
// have run.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int32_t kHundredThousand = 100000, kMillion = 1000000;

// Fills `n` particle records from a fixed-seed xorshift generator, so every call returns the same
// stream and the CPU and GPU scenes see identical particles. Each draw keeps the top 24 bits of
// the 32-bit state and divides by 2^24, giving a float in [0, 1). Positions therefore span x in
// [-8, 8), y in [-4.5, 4.5) and z in [0, 10), which fills the view Ortho builds. Sizes lie in
// [0.02, 0.07) and blue and alpha are always 1. The seed stored per particle is the generator
// state after that particle's draws.
std::vector<ParticleRecord> Stream(int32_t n) {
    std::vector<ParticleRecord> out(static_cast<size_t>(n));
    uint32_t x = 12345;
    auto next = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return float(x >> 8) / 16777216.0f;
    };
    for (ParticleRecord& r : out) {
        r.position[0] = next() * 16.0f - 8.0f;
        r.position[1] = next() * 9.0f - 4.5f;
        r.position[2] = next() * 10.0f;
        r.start_size[0] = r.start_size[1] = r.start_size[2] = 0.02f + 0.05f * next();
        r.start_color[0] = next(), r.start_color[1] = next(), r.start_color[2] = 1.0f, r.start_color[3] = 1.0f;
        r.start_lifetime = 10.0f;
        r.remaining_lifetime = 10.0f * next();
        r.random_seed = x;
    }
    return out;
}

RenderView Ortho() {
    RenderView v{};
    v.view[0] = v.view[5] = v.view[10] = v.view[15] = 1.0f;
    v.view[14] = 10.0f;
    v.projection[0] = 1.0f / 8.0f;
    v.projection[5] = 1.0f / 4.5f;
    v.projection[10] = 1.0f / 1000.0f;
    v.projection[15] = 1.0f;
    v.camera_position[2] = -10.0f;
    v.camera_forward[2] = 1.0f;
    v.orthographic = 1;
    v.world_view = 1;
    return v;
}

// An engine without a device holding one system of `n` particles.
struct CpuScene {
    App app{};
    Entity system = 0;
    RenderList* list = nullptr;
    RenderView view = Ortho();
    // -1 means no worker setting has been applied yet. The first Workers call, even with 0,
    // therefore always runs Job_Shutdown before recording its count.
    int32_t workers = -1;

    // Builds the device-less engine, one system holding exactly `n` particles, and the render list
    // Submit reuses. Particles are placed directly rather than emitted, and play on awake is off.
    // Transforms are updated once so submission sees the system's world placement.
    CpuScene(int32_t n, int32_t sort_mode) {
        const std::string root = (std::filesystem::temp_directory_path() / "kst_particle_draw_bench").string();
        std::filesystem::create_directories(root);
        Asset_Init(&app, root.c_str(), nullptr);
        World_Init(&app);
        Render_Init(&app, nullptr);
        system = Entity_Create(&app);
        Component_Add(&app, system, KST_TYPE_TRANSFORM);
        ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, system, KST_TYPE_PARTICLE_SYSTEM));
        ps->play_on_awake = 0;
        ps->max_particles = n;
        ParticleSystemRenderer* r =
            static_cast<ParticleSystemRenderer*>(Component_Add(&app, system, KST_TYPE_PARTICLE_SYSTEM_RENDERER));
        r->sort_mode = sort_mode;
        r->max_particle_size = 0.0f;
        const std::vector<ParticleRecord> particles = Stream(n);
        ParticleSystem_SetParticles(&app, system, particles.data(), n);
        Transform_UpdateWorld(&app);
        list = RenderList_Create();
    }
    // Restarts the job system only when the count changes, so the Arg(0) and Arg(3) runs of one
    // benchmark switch workers once each. A count of 0 or less leaves the job system shut down.
    void Workers(int32_t count) {
        if (count == workers) return;
        Job_Shutdown(&app);
        if (count > 0) {
            KST_JobSettings settings{};
            settings.worker_count = count;
            Job_Init(&app, &settings);
        }
        workers = count;
    }
    // Clears the list before each submission so the entry count reflects one view, not an
    // accumulation across iterations.
    void Submit() {
        RenderList_Clear(list);
        Particles_SubmitView(&app, &view, list);
    }
};

// Created on first use and kept alive across benchmark runs, so the Arg(0) and Arg(3) runs share
// one scene.
CpuScene* g_hundred = nullptr;
CpuScene* g_million = nullptr;

void BM_SubmitView100k(benchmark::State& state) {
    if (!g_hundred) g_hundred = new CpuScene(kHundredThousand, 1);
    g_hundred->Workers(int32_t(state.range(0)));
    for (auto _ : state) g_hundred->Submit();
    // Reports the render list size after the last submission, as a check that all particles were
    // submitted.
    state.counters["entries"] = double(RenderList_EntryCount(g_hundred->list));
}
BENCHMARK(BM_SubmitView100k)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows from the same streams: world positions, depth keys, the
// sort, then a view-aligned quad with its uv rectangle and colour per particle.
void BM_PlainLoop100k(benchmark::State& state) {
    const std::vector<ParticleRecord> particles = Stream(kHundredThousand);
    const size_t n = particles.size();
    // The records are split into separate streams first, outside the timed loop, to match the
    // streamed layout the submission reads from.
    std::vector<float> px(n), py(n), pz(n), size(n), color(n * 4);
    for (size_t i = 0; i < n; i++) {
        px[i] = particles[i].position[0], py[i] = particles[i].position[1], pz[i] = particles[i].position[2];
        size[i] = particles[i].start_size[0];
        memcpy(&color[i * 4], particles[i].start_color, 16);
    }
    std::vector<float> keys(n);
    std::vector<int32_t> order(n);
    std::vector<SpriteInstance> rows(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            // Adding the camera's 10 units gives view depth. Sorting keys in descending order
            // draws far particles first, and equal keys keep index order so the result is
            // deterministic.
            keys[i] = pz[i] + 10.0f;
            order[i] = int32_t(i);
        }
        std::sort(order.begin(), order.end(),
                  [&keys](int32_t a, int32_t b) { return keys[a] > keys[b] || (keys[a] == keys[b] && a < b); });
        for (size_t d = 0; d < n; d++) {
            const int32_t i = order[d];
            const float s = size[i];
            SpriteInstance& q = rows[d];
            // Each row scales a unit quad by the particle size and offsets it by half a size, so
            // the quad is centred on the particle. With s = 0.04 and px = 1, x runs from 0.98 to
            // 1.02. The uv rectangle covers the whole texture, and the 16-byte copy moves the four
            // colour floats.
            q.c0[0] = s, q.c0[1] = 0.0f, q.c0[2] = 0.0f, q.c0[3] = px[i] - 0.5f * s;
            q.c1[0] = 0.0f, q.c1[1] = s, q.c1[2] = 0.0f, q.c1[3] = py[i] - 0.5f * s;
            q.c2[0] = 0.0f, q.c2[1] = 0.0f, q.c2[2] = 1.0f, q.c2[3] = pz[i];
            q.uv[0] = q.uv[1] = 0.0f, q.uv[2] = q.uv[3] = 1.0f;
            memcpy(q.color, &color[size_t(i) * 4], 16);
        }
        // Keeps the compiler from discarding the row writes, since nothing else reads them.
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PlainLoop100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MillionQuads(benchmark::State& state) {
    // Passes sort mode 0, the unsorted case from the header, with the same lazy shared scene as
    // the 100k benchmark.
    if (!g_million) g_million = new CpuScene(kMillion, 0);
    g_million->Workers(int32_t(state.range(0)));
    for (auto _ : state) g_million->Submit();
}
BENCHMARK(BM_MillionQuads)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- drawing on the device

struct GpuScene {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    App app{};
    GPUBuffer* raw_rows = nullptr;
    int32_t texture = 0;
    int32_t count = 0;
};
GpuScene* g_gpu = nullptr;

// Sets the device scene up once. Later calls report only whether a device was created. Without
// DISPLAY, video init or a Vulkan device, it returns false and both GPU benchmarks skip.
bool GpuSetUp() {
    if (g_gpu) return g_gpu->device != nullptr;
    g_gpu = new GpuScene;
    if (!getenv("DISPLAY")) return false;
    // The final 0 keeps any SDL_VIDEODRIVER already set in the environment.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_gpu->window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, 0);
    int vulkan = GPU_API_VULKAN;
    // Limits device creation to Vulkan only.
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    g_gpu->device = g_gpu->window ? GPU_CreateDevice(g_gpu->window, error, sizeof error) : nullptr;
    if (!g_gpu->device) return false;
    App* app = &g_gpu->app;
    const std::string root = (std::filesystem::temp_directory_path() / "kst_particle_draw_bench_gpu").string();
    std::filesystem::create_directories(root);
    if (!Asset_Init(app, root.c_str(), g_gpu->device) || !World_Init(app) || !Render_Init(app, g_gpu->device))
        return false;
    app->gpu = g_gpu->device;
    Screen_SetSize(app, kWidth, kHeight);
    const Entity camera = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, camera, KST_TYPE_TRANSFORM));
    t->position[2] = -10.0f;
    Camera* c = static_cast<Camera*>(Component_Add(app, camera, KST_TYPE_CAMERA));
    c->orthographic = 1;
    // An orthographic size of 4.5 with the camera at z = -10 matches the view that RawFrame's
    // hand-built matrix reproduces.
    c->size = 4.5f;
    const Entity e = Entity_Create(app);
    Component_Add(app, e, KST_TYPE_TRANSFORM);
    ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(app, e, KST_TYPE_PARTICLE_SYSTEM));
    ps->play_on_awake = 0;
    ps->max_particles = kHundredThousand;
    ParticleSystemRenderer* r =
        static_cast<ParticleSystemRenderer*>(Component_Add(app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER));
    r->sort_mode = 1;
    const std::vector<ParticleRecord> particles = Stream(kHundredThousand);
    ParticleSystem_SetParticles(app, e, particles.data(), kHundredThousand);
    Transform_UpdateWorld(app);
    // the raw peer draws the rows a first frame built
    RenderStats stats{};
    // One full frame through the camera fills the simulation's quads with the submitted, sorted
    // rows. That is why the raw buffer can be filled from sim->quads straight after it.
    Render_Cameras(app, GPU_BackBuffer(g_gpu->device), &stats);
    GPU_Present(g_gpu->device, 0);
    Render_EndFrame(app);
    const ParticleSim* sim = SimOf(app, e, 0);
    g_gpu->count = sim->count;
    // A vertex buffer sized to exactly count rows, created without initial data, then filled by
    // mapping and copying.
    g_gpu->raw_rows = GPU_CreateBuffer(g_gpu->device, GPU_BUFFER_VERTEX,
                                       int64_t(sim->count) * int64_t(sizeof(SpriteInstance)), nullptr, 1);
    memcpy(GPU_MapBuffer(g_gpu->device, g_gpu->raw_rows), sim->quads, size_t(sim->count) * sizeof(SpriteInstance));
    GPU_UnmapBuffer(g_gpu->device, g_gpu->raw_rows);
    // Looks up the texture used by the renderer's sprite, so the raw draw samples the same image.
    Render_SpriteQuadInfo(app, r->sprite, &g_gpu->texture, nullptr, nullptr);
    return true;
}

void OurFrame() {
    // Waits for the device before recording, so neither frame function piles up frames in flight.
    GPU_WaitFrame(g_gpu->device);
    RenderStats stats{};
    Render_Cameras(&g_gpu->app, GPU_BackBuffer(g_gpu->device), &stats);
    GPU_Present(g_gpu->device, 0);
    Render_EndFrame(&g_gpu->app);
}

void RawFrame() {
    GPU_WaitFrame(g_gpu->device);
    // Equals the Ortho projection times its view. x/8, y/4.5, and z/1000 plus 10/1000 for the
    // camera offset, so a particle at z = 5 lands at 0.015.
    float viewproj[16] = {};
    viewproj[0] = 1.0f / 8.0f;
    viewproj[5] = 1.0f / 4.5f;
    viewproj[10] = 1.0f / 1000.0f;
    viewproj[14] = 10.0f / 1000.0f;
    viewproj[15] = 1.0f;
    bench::DrawRawSprites(&g_gpu->app, g_gpu->device, g_gpu->raw_rows, uint32_t(g_gpu->count), uint32_t(g_gpu->texture),
                          viewproj);
}

// Runs three untimed warm-up frames, then times 15. The result is 15 divided by elapsed seconds,
// so 15 frames in 0.5 s gives 30 fps.
double FramesPerSecond(const std::function<void()>& frame) {
    for (int i = 0; i < 3; i++) frame();
    const auto start = std::chrono::steady_clock::now();
    const int frames = 15;
    for (int i = 0; i < frames; i++) frame();
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double g_ours_fps = 0, g_raw_fps = 0;

void BM_DrawParticles100k(benchmark::State& state) {
    // Each benchmark runs one iteration and stores its fps in a global, because main prints the
    // GPU comparison from those values.
    if (!GpuSetUp()) return state.SkipWithError("no Vulkan device or X server");
    for (auto _ : state) g_ours_fps = FramesPerSecond(OurFrame);
    state.counters["fps"] = g_ours_fps;
}
BENCHMARK(BM_DrawParticles100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RawInstancedQuads100k(benchmark::State& state) {
    if (!GpuSetUp()) return state.SkipWithError("no Vulkan device or X server");
    for (auto _ : state) g_raw_fps = FramesPerSecond(RawFrame);
    state.counters["fps"] = g_raw_fps;
}
BENCHMARK(BM_RawInstancedQuads100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // RatioReporter keys times by run name. UseRealTime appends "/real_time", and Arg runs insert
    // their argument.
    const double plain = reporter.times["BM_PlainLoop100k/real_time"];
    const double serial = reporter.times["BM_SubmitView100k/0/real_time"];
    const double parallel = reporter.times["BM_SubmitView100k/3/real_time"];
    if (plain > 0 && serial > 0)
        printf("\n100,000 particles, sorted far to near: submission/plain loop %.2f serial, %.2f with 3 workers "
               "(goal: within 2)\n",
               serial / plain, parallel > 0 ? parallel / plain : 0.0);
    const double million = reporter.times["BM_MillionQuads/0/real_time"];
    const double million_workers = reporter.times["BM_MillionQuads/3/real_time"];
    if (million > 0)
        printf("1,000,000 particles' quads: %.1f ms serial, %.1f ms with 3 workers\n", million, million_workers);
    if (g_ours_fps > 0 && g_raw_fps > 0)
        printf("100,000 particles through a camera: %.1f fps, raw instanced quads: %.1f fps, "
               "ours/raw frame time %.2f\n",
               g_ours_fps, g_raw_fps, g_raw_fps / g_ours_fps);
    return 0;
}
