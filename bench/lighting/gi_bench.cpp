// Milliseconds per frame of a 1280 x 720 camera view lit by 2D global
// illumination at its default resolution (a global light, four emitters and
// a dozen occluders over a floor of lit sprites), against the same view with
// its lights removed. Run under an X server at 1280 x 720 (e.g. xvfb-run -s
// "-screen 0 1280x720x24"); prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "bench/common/window_app.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/lighting/gi_emitter.h"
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

struct Bench : bench::WindowApp {
    bool ready = false;
    Entity light = 0;
};

Bench g;

Entity Add(float x, float y) { return bench::PlaceEntity(&g.app, x, y); }

bool SetUp() {
    if (g.ready) return true;
    if (g.device || !bench::WindowApp_Open(&g, "kst_gi_bench", kWidth, kHeight, false)) return false;
    g.ready = true;
    std::vector<uint8_t> pixels(32 * 32 * 4, 255);
    uint32_t sprite = bench::SquareSprite(&g.app, Texture_Create(&g.app, 32, 32, pixels.data(), 0), 32.0f, 32.0f);
    bench::WindowApp_AddCamera(&g, 0, 0, 5.0f);
    // A floor of lit sprites, one unit each.
    for (int y = -5; y <= 5; y++)
        for (int x = -9; x <= 9; x++)
            static_cast<SpriteRenderer*>(Component_Add(&g.app, Add(float(x), float(y)), KST_TYPE_SPRITE_RENDERER))
                ->sprite = sprite;
    g.light = Add(0, 0);
    Light2D* light = static_cast<Light2D*>(Component_Add(&g.app, g.light, KST_TYPE_LIGHT2D));
    light->light_type = LIGHT2D_GLOBAL;
    light->intensity = 0.2f;
    for (int i = 0; i < 4; i++) {
        GIEmitter2D* e = static_cast<GIEmitter2D*>(
            Component_Add(&g.app, Add(float(i * 4 - 6), float(i % 2 ? 2 : -2)), KST_TYPE_GI_EMITTER2D));
        e->intensity = 3.0f;
    }
    for (int i = 0; i < 12; i++)
        Component_Add(&g.app, Add(float(i % 6) * 2.5f - 6.0f, i < 6 ? 0.5f : -3.5f), KST_TYPE_SHADOW_CASTER2D);
    return true;
}

void Frame() { bench::WindowApp_Frame(&g); }

void Run(benchmark::State& state, int lights) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device on an X server");
        return;
    }
    Component_SetEnabled(&g.app, g.light, KST_TYPE_LIGHT2D, lights);
    for (int i = 0; i < 3; i++) Frame();  // texture sets and pipelines warm
    for (auto _ : state) Frame();
    GPU_WaitFrame(g.device);
}

void BM_ViewWithGI(benchmark::State& state) { Run(state, 1); }
void BM_ViewWithoutLights(benchmark::State& state) { Run(state, 0); }

BENCHMARK(BM_ViewWithGI)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewWithoutLights)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double gi = reporter.times["BM_ViewWithGI/iterations:20/real_time"];
    double plain = reporter.times["BM_ViewWithoutLights/iterations:20/real_time"];
    if (gi > 0 && plain > 0)
        printf("1280x720 view, GI at default resolution: %.1f ms per frame, without lights %.1f ms, ratio %.2f\n", gi,
               plain, gi / plain);
    if (g.device) GPU_WaitFrame(g.device);
    bench::WindowApp_Close(&g);
    SDL_Quit();
    return 0;
}
