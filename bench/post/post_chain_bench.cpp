// DrawViewPost on a 1280 x 720 view with bloom (standard and high-quality
// filtering), colour grading through the lookup table, vignette and FXAA,
// against the same view drawn directly plus one full-screen Copy pass. Each
// frame is waited for by reading one pixel back. Prints both ratios.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/bench_support.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/camera/camera.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/post/grading/color_grading.h"
#include "render/post/post.h"
#include "render/render.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// The offscreen target and the copy source use this size; the window is only 64 x 64.
constexpr int kWidth = 1280, kHeight = 720;

// One set of GPU and world objects shared by both benchmarks and main. SetUp creates it once, and
// main tears it down only if a device was made.
struct Bench {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    App app{};
    GPUTexture* target_texture = nullptr;
    GPUTexture* copy_source = nullptr;
    GPURenderTarget target{};
    RenderView view{};
    VolumeStack* stack = nullptr;
};

Bench g;

bool SetUp() {
    // A device means an earlier call already set everything up, so later benchmarks reuse it.
    if (g.device) return true;
    // The overwrite flag of 0 keeps any video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g.window = SDL_CreateWindow("bench", 0, 0, 64, 64, 0);
    int vulkan = GPU_API_VULKAN;
    // Only Vulkan is offered, which is why the benchmarks skip with a Vulkan message when no
    // device is made.
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    g.device = g.window ? GPU_CreateDevice(g.window, error, sizeof error) : nullptr;
    if (!g.device) {
        fprintf(stderr, "no device: %s\n", error);
        return false;
    }
    // Assets are given a folder under the system temp directory, created if missing.
    std::string root = (std::filesystem::temp_directory_path() / "kst_post_bench").string();
    std::filesystem::create_directories(root);
    if (!Asset_Init(&g.app, root.c_str(), g.device) || !World_Init(&g.app) || !Render_Init(&g.app, g.device))
        return false;
    g.app.gpu = g.device;
    g.target_texture = GPU_CreateRenderTextureEx(g.device, kWidth, kHeight, 0, 1);
    g.copy_source = GPU_CreateRenderTextureEx(g.device, kWidth, kHeight, 1, 0);
    if (!g.target_texture || !g.copy_source) return false;
    g.target = GPU_RenderTextureTarget(g.target_texture);
    Screen_SetSize(&g.app, kWidth, kHeight);

    // A camera over a field of coloured sprites.
    Entity camera = Entity_Create(&g.app);
    static_cast<Transform*>(Component_Add(&g.app, camera, KST_TYPE_TRANSFORM))->position[2] = -10.0f;
    Camera* c = static_cast<Camera*>(Component_Add(&g.app, camera, KST_TYPE_CAMERA));
    c->orthographic = 1;
    c->size = 5.0f;
    c->post_processing = 1;
    c->antialiasing = 1;
    // 200 sprites on a 20 x 10 grid one unit apart, x from -10 to 9 and y from -5 to 4, each
    // turned 7 more than the last. Colours cycle with periods 3, 5 and 7: sprite 8 gets 1.0, 0.75,
    // 0.857.
    for (int i = 0; i < 200; i++) {
        Entity e = Entity_Create(&g.app);
        Transform* t = static_cast<Transform*>(Component_Add(&g.app, e, KST_TYPE_TRANSFORM));
        t->position[0] = float(i % 20) - 10.0f;
        t->position[1] = float(i / 20) - 5.0f;
        t->rotation[2] = float(i * 7);
        t->scale[0] = t->scale[1] = 0.7f;
        SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(&g.app, e, KST_TYPE_SPRITE_RENDERER));
        s->sprite = Sprite_Square(&g.app);
        s->color[0] = float(i % 3) * 0.5f;
        s->color[1] = float(i % 5) * 0.25f;
        s->color[2] = 1.0f - float(i % 7) / 7.0f;
        s->color[3] = 1.0f;
    }
    Transform_UpdateWorld(&g.app);
    float world[16];
    Transform_WorldMatrix(world, &g.app, camera);
    // The view is computed once from the camera's world matrix, and both benchmarks reuse it
    // unchanged.
    if (!Render_CameraView(c, world, g.target, &g.view)) return false;
    g.view.world_view = 1;
    g.view.camera_entity = camera;

    int id = VolumeProfile_Create(&g.app);
    Volume* v = static_cast<Volume*>(Component_Add(&g.app, Entity_Create(&g.app), KST_TYPE_VOLUME));
    v->profile = id;
    VolumeStack* s = &VolumeProfile_Get(&g.app, id)->stack;
    s->bloom.header = {1, 1, (1u << 0) | (1u << 1) | (1u << 5)};
    s->bloom.threshold = 0.6f;
    s->bloom.intensity = 1.0f;
    s->color_adjustments.header = {1, 1, (1u << 0) | (1u << 4)};
    s->color_adjustments.post_exposure = 0.3f;
    s->color_adjustments.saturation = 20.0f;
    s->vignette.header = {1, 1, 1u << 2};
    s->vignette.intensity = 0.4f;
    // Kept so BM_PostChain can switch bloom's filtering without looking the profile up again.
    g.stack = s;
    // One frame first: pipelines, targets and the lookup table come to life.
    RenderStats stats{};
    DrawViewPost(&g.app, g.app.renderer, &g.view, &stats);
    Render_EndFrame(&g.app);
    return true;
}

// Reading one pixel back makes the CPU wait for the frame, so the measured real time includes the
// GPU work.
void Sync() {
    uint8_t pixel[4];
    GPU_ReadPixels(g.device, &g.target, 0, 0, 1, 1, pixel);
}

void BM_PostChain(benchmark::State& state) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device under an X server");
        return;
    }
    // Argument 0 or 1 picks standard or high-quality filtering.
    g.stack->bloom.high_quality_filtering = uint8_t(state.range(0));
    RenderStats stats{};
    DrawViewPost(&g.app, g.app.renderer, &g.view, &stats);  // settles the filter's change
    for (auto _ : state) {
        DrawViewPost(&g.app, g.app.renderer, &g.view, &stats);
        Render_EndFrame(&g.app);
        Sync();
    }
}
// Real time rather than CPU time, since most of the frame's cost is spent waiting in Sync.
BENCHMARK(BM_PostChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_DirectWithCopy(benchmark::State& state) {
    if (!SetUp()) {
        state.SkipWithError("no Vulkan device under an X server");
        return;
    }
    RenderStats stats{};
    PostConstants constants{};
    for (auto _ : state) {
        DrawViewDirect(&g.app, &g.view, &stats);
        // Adds one full-screen copy from copy_source into the target, with zeroed constants, as
        // the baseline's single post pass.
        PostPass(g.app.renderer, POST_COPY, g.copy_source, g.target_texture, &constants);
        Render_EndFrame(&g.app);
        Sync();
    }
}
BENCHMARK(BM_DirectWithCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names carry the run's settings after the argument ("/min_time:...").
    auto time_of = [&](const std::string& prefix) {
        // The first recorded name with the prefix wins. A missing name gives 0, which suppresses
        // its ratio below.
        for (const auto& [name, time] : reporter.times)
            if (name.rfind(prefix, 0) == 0) return time;
        return 0.0;
    };
    double direct = time_of("BM_DirectWithCopy/");
    for (const char* name : {"BM_PostChain/0/", "BM_PostChain/1/"}) {
        double post = time_of(name);
        // A skipped benchmark has no time, so no ratio is printed. Index 13 is the argument digit,
        // right after the 13 characters of "BM_PostChain/".
        if (direct > 0 && post > 0)
            printf("1280x720, bloom%s, LUT, vignette, FXAA: post chain / (direct + one Copy pass) %.2f\n",
                   name[13] == '1' ? " (high quality)" : "", post / direct);
    }
    // Teardown runs only when a device was made, destroying what SetUp created in roughly the
    // reverse order.
    if (g.device) {
        GPU_DestroyTexture(g.target_texture);
        GPU_DestroyTexture(g.copy_source);
        VolumeProfiles_Shutdown(&g.app);
        Render_Shutdown(&g.app);
        World_Clear(&g.app);
        World_Shutdown(&g.app);
        Asset_Shutdown(&g.app);
        GPU_DestroyDevice(g.device);
        SDL_DestroyWindow(g.window);
    }
    benchmark::Shutdown();
    return 0;
}
