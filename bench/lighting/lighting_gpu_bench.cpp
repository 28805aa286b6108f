// Milliseconds per frame of a 1280 x 720 window of lit sprites drawn by the
// camera loop and presented with vsync off: with 1, 16 and 64 point lights,
// with 100 and 600 shadow casters under four shadow lights, and with a global
// light driving global illumination at its default resolution, each against
// the same view with its lights switched off. Prints the ratios. Run under an
// X server (xvfb-run -s "-screen 0 1280x720x24").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/window_app.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/lighting/light_components.h"
#include "render/render.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kUnit = 32.0f;  // pixels per world unit

struct Bench : bench::WindowApp {
    bool ready = false;
    uint32_t sprite = 0;
    std::vector<Entity> scene;  // lights and casters of the running case
};

Bench g;

Entity AddEntity(float x, float y) { return bench::PlaceEntity(&g.app, x, y); }

bool SetUp() {
    if (g.ready) return true;
    if (g.device || !bench::WindowApp_Open(&g, "kst_lighting_gpu_bench", kWidth, kHeight, true)) return false;
    g.ready = true;
    std::vector<uint8_t> pixels(32 * 32 * 4, 255);
    for (int i = 0; i < 32 * 32; i++) pixels[size_t(i) * 4 + 2] = uint8_t(128 + (i % 32) * 4);
    g.sprite = bench::SquareSprite(&g.app, Texture_Create(&g.app, 32, 32, pixels.data(), 1), 32.0f, kUnit);
    bench::WindowApp_AddCamera(&g, 0, 0, kHeight / 2.0f / kUnit);
    // A floor of lit sprites covering the window.
    for (int y = 0; y < kHeight / 32 + 1; y++)
        for (int x = 0; x < kWidth / 32; x++) {
            Entity e = AddEntity(float(x) - kWidth / 64.0f + 0.5f, float(y) - kHeight / 64.0f + 0.5f);
            static_cast<SpriteRenderer*>(Component_Add(&g.app, e, KST_TYPE_SPRITE_RENDERER))->sprite = g.sprite;
        }
    return true;
}

void ClearScene() {
    for (Entity e : g.scene) Entity_Destroy(&g.app, e);
    g.scene.clear();
}

Light2D* AddLight(float x, float y, int32_t type) {
    Entity e = AddEntity(x, y);
    g.scene.push_back(e);
    Light2D* l = static_cast<Light2D*>(Component_Add(&g.app, e, KST_TYPE_LIGHT2D));
    l->light_type = type;
    return l;
}

// `count` point lights spread over the window, shadowed when asked.
void AddPointLights(int count, bool shadows) {
    for (int i = 0; i < count; i++) {
        float x = float((i * 37) % 36) - 18.0f, y = float((i * 23) % 20) - 10.0f;
        Light2D* l = AddLight(x, y, LIGHT2D_POINT);
        l->outer_radius = 8.0f;
        l->shadows_enabled = shadows;
    }
}

void AddCasters(int count) {
    uint32_t state = 11;
    auto next = [&]() { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < count; i++) {
        Entity e = AddEntity(float(int(next() % 380)) * 0.1f - 19.0f, float(int(next() % 220)) * 0.1f - 11.0f);
        g.scene.push_back(e);
        ShadowCaster2D* c = static_cast<ShadowCaster2D*>(Component_Add(&g.app, e, KST_TYPE_SHADOW_CASTER2D));
        c->casting_source = CASTER_SOURCE_OWN_POINTS;
        const float square[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}, {-0.25f, 0.25f}};
        memcpy(c->points, square, sizeof square);
    }
}

// Lights on or off: the light entities' active state.
void SetLightsActive(bool active) {
    for (Entity e : g.scene)
        if (Component_Get(&g.app, e, KST_TYPE_LIGHT2D)) Entity_SetActive(&g.app, e, active);
}

void Frame() { bench::WindowApp_Frame(&g); }

double MillisecondsPerFrame() {
    for (int i = 0; i < 5; i++) Frame();
    const int frames = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) Frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

struct Result {
    std::string name;
    double lit = 0, unlit = 0;
};
std::vector<Result> g_results;

// One case: its scene built by `build`, timed with the lights on and off.
void RunCase(benchmark::State& state, const std::string& name, void (*build)(int), int arg) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Result r{name};
    for (auto _ : state) {
        ClearScene();
        build(arg);
        SetLightsActive(true);
        r.lit = MillisecondsPerFrame();
        SetLightsActive(false);
        r.unlit = MillisecondsPerFrame();
    }
    ClearScene();
    state.counters["lit_ms"] = r.lit;
    state.counters["unlit_ms"] = r.unlit;
    g_results.push_back(r);
}

void BuildPointLights(int count) { AddPointLights(count, false); }
void BuildCasters(int count) {
    AddCasters(count);
    AddPointLights(4, true);
}
void BuildGlobalIllumination(int) {
    AddCasters(100);
    AddLight(0, 0, LIGHT2D_GLOBAL)->intensity = 0.5f;
}

void BM_PointLights(benchmark::State& state) {
    int n = int(state.range(0));
    RunCase(state, std::to_string(n) + " point lights", BuildPointLights, n);
}
void BM_ShadowCasters(benchmark::State& state) {
    int n = int(state.range(0));
    RunCase(state, std::to_string(n) + " casters, 4 shadow lights", BuildCasters, n);
}
void BM_GlobalIllumination(benchmark::State& state) {
    RunCase(state, "GI at the default resolution, 100 occluders", BuildGlobalIllumination, 0);
}

BENCHMARK(BM_PointLights)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowCasters)->Arg(100)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlobalIllumination)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printf("\n1280x720 lit sprites, vsync off: ms per frame with lights against the same view without them\n");
    for (const Result& r : g_results)
        if (r.lit > 0 && r.unlit > 0)
            printf("  %-46s %7.2f ms vs %7.2f ms (ratio %.2f)\n", r.name.c_str(), r.lit, r.unlit, r.lit / r.unlit);
    bench::WindowApp_Close(&g);
    benchmark::Shutdown();
    return 0;
}
