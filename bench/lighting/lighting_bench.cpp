// The caster phase of one view (component and render-list casters), light
// preparation, shadow building on all workers against none, and the casters'
// radix sort against a comparison sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/colliders/colliders.h"
#include "render/components/render_components.h"
#include "render/lighting/light2d.h"
#include "render/lighting/shadow_volumes.h"
#include "render/post/post.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"
#include "world/world_record.h"

namespace {

// Both matrices start as identity because `i * 5` walks the diagonal of a 16-element 4 x 4 array
// (indices 0, 5, 10, 15); the lines after it then overwrite single entries.
RenderView OrthoView(float half) {
    RenderView v{};
    for (int i = 0; i < 4; i++) v.view[i * 5] = v.projection[i * 5] = 1.0f;
    // Index 14 is the z entry of the translation column in column-major order, so the view moves
    // points 10 units along +z.
    v.view[14] = 10.0f;
    // X and y are scaled by 1/half: with the half of 100 used by LitWorld, a point at x = 50 lands
    // at 0.5 and the view spans -100 to 100 on both axes.
    v.projection[0] = v.projection[5] = 1.0f / half;
    v.projection[10] = 1.0f / 1000.0f;
    // The camera sits at z = -10 looking along +z, the inverse of the +10 translation in view[14].
    v.camera_position[2] = -10.0f;
    v.camera_forward[2] = 1.0f;
    v.orthographic = 1;
    v.world_view = 1;
    return v;
}

// A world of `casters` component casters (own shapes, sprite shapes, box
// colliders) and as many render-list casters, lit by `lights` lights of which
// the first `shadow_lights` cast shadows.
struct LitWorld {
    App app{};
    // The render list is created in the constructor and destroyed in the destructor. The view
    // reaches it through a pointer to this member, so it lives as long as the world.
    RenderList* list = nullptr;
    // It spans plus or minus 100 units, which covers the caster positions drawn from -100 to 99
    // below.
    RenderView view = OrthoView(100);
    ViewInfo info{};
    // Initialisation runs assets, then world, then renderer, then jobs, before any component is
    // added. Jobs start only when `workers` is nonzero, so 0 gives the serial path. The view is
    // prepared last, after all entities and list casters exist.
    LitWorld(int casters, int lights, int workers, int shadow_lights = 1) {
        std::string root = (std::filesystem::temp_directory_path() / "kst_lighting_bench").string();
        std::filesystem::create_directories(root);
        Asset_Init(&app, root.c_str(), nullptr);
        World_Init(&app);
        Render_Init(&app, nullptr);
        if (workers) Job_Init(&app, nullptr);
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        // The texture is 64 x 64 with every byte 255, so it is opaque white. Its square sprite is
        // shared by the backdrop and by every sprite caster.
        uint32_t sprite = bench::SquareSprite(&app, Texture_Create(&app, 64, 64, pixels.data(), 0), 64, 64);
        Entity backdrop = Add(0, 0);
        static_cast<SpriteRenderer*>(Component_Add(&app, backdrop, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
        for (int i = 0; i < lights; i++) {
            // The lights sit on a grid eight to a row, 20 units apart, starting at -80. For
            // example, light 9 sits at (1 * 20 - 80, 1 * 20 - 80) = (-60, -60).
            Light2D* l = static_cast<Light2D*>(Component_Add(&app, Add(float(i % 8) * 20 - 80, float(i / 8) * 20 - 80),
                                                             KST_TYPE_LIGHT2D));
            l->outer_radius = 40;
            l->shadows_enabled = i < shadow_lights;
        }
        list = RenderList_Create();
        // A single record is given its defaults through ShadowCaster2D_OnAdd and reused for every
        // list caster; only its casting_source changes per caster.
        ShadowCaster2D record{};
        ShadowCaster2D_OnAdd(&app, &record, 0);
        BoxCollider2D box{};
        box.size[0] = box.size[1] = 1;
        const int32_t types[1] = {KST_TYPE_BOX_COLLIDER2D};
        const void* colliders[1] = {&box};
        // A linear congruential generator with the fixed seed 7 gives the same positions on every
        // run. The shift drops the weak low bits, and `% 200 - 100` yields -100 to 99.
        uint32_t state = 7;
        auto next = [&]() { return (state = state * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < casters; i++) {
            float x = float(int(next() % 200) - 100), y = float(int(next() % 200) - 100);
            Entity e = Add(x, y);
            // `i % 3` picks the kind: entities 1, 4, 7, and so on get a sprite, entities 2, 5, 8,
            // and so on get a box collider, and casting_source takes the same value 0, 1 or 2.
            if (i % 3 == 1)
                static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
            if (i % 3 == 2) static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D))->size[0] = 1;
            ShadowCaster2D* c = static_cast<ShadowCaster2D*>(Component_Add(&app, e, KST_TYPE_SHADOW_CASTER2D));
            c->casting_source = i % 3;
            // This is a column-major transform with the translation (x, -y) in its last column, so
            // each list caster mirrors its component twin across the x axis.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, -y, 0, 1};
            // List casters alternate between collider and own-point sources by parity,
            // independently of the `i % 3` cycle used for components.
            record.casting_source = i % 2 ? CASTER_SOURCE_COLLIDERS : CASTER_SOURCE_OWN_POINTS;
            RenderList_AddShadowCaster2D(list, &record, m, nullptr, types, colliders, 1, 0);
        }
        view.extra_lists = &list;
        view.extra_list_count = 1;
        // World transforms are brought up to date before PrepareView, so the view sees the placed
        // positions.
        Transform_UpdateWorld(&app);
        int32_t count = 0;
        PrepareView(&app, &view, &count, nullptr);  // builds caches, shapes and the view's groups
        PrepareViewInfo(app.renderer, &view, &info);
        info.entity_layers = app.world->layers;
    }
    ~LitWorld() {
        RenderList_Destroy(list);
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
    }
    Entity Add(float x, float y) { return bench::PlaceEntity(&app, x, y); }
};

// range(0) is the caster count and range(1) is 0 for no workers or 1 for all workers. Each pass
// repeats only the caster gathering over the world that was prepared once.
void BM_CasterPhase(benchmark::State& state) {
    LitWorld world(int(state.range(0)), 1, int(state.range(1)));
    for (auto _ : state) {
        GatherViewCasters(&world.app, world.app.renderer, &world.view, &world.info);
        benchmark::DoNotOptimize(world.app.renderer->lighting.prep.caster_count);
    }
}
// This yields six runs named BM_CasterPhase/<count>/<0 or 1>/real_time, the names that main looks
// up.
BENCHMARK(BM_CasterPhase)
    ->ArgsProduct({{100, 600, 5000}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PrepareLights(benchmark::State& state) {
    // The world has no casters and a single serial setup, so only the light count varies.
    LitWorld world(0, int(state.range(0)), 0);
    for (auto _ : state) {
        PrepareLights2D(&world.app, world.app.renderer, &world.view, &world.info, nullptr, 0);
        benchmark::DoNotOptimize(world.app.renderer->light_count);
    }
}
BENCHMARK(BM_PrepareLights)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Shadow volumes of 16 shadow lights over the view's casters, one light per
// job on all workers against the serial path.
void BM_ShadowBuild(benchmark::State& state) {
    // 600 casters under 16 lights, all of which cast shadows; range(0) chooses no workers (0) or
    // all workers (1).
    LitWorld world(600, 16, int(state.range(0)), 16);
    Renderer* r = world.app.renderer;
    // Lights are prepared once before timing, so the loop measures shadow building alone.
    PrepareLights2D(&world.app, r, &world.view, &world.info, nullptr, 0);
    const LightPrepState& s = r->lighting.prep;
    ShadowState shadows{};
    std::vector<LightDraw> draws(size_t(s.light_count));
    // One job slot is reserved per prepared light. On failure the benchmark is skipped before any
    // job is touched.
    if (!ShadowState_Reserve(&shadows, s.light_count)) {
        state.SkipWithError("out of memory");
        return;
    }
    for (int32_t i = 0; i < s.light_count; i++) {
        shadows.jobs[i].light = i;
        // Every light's job uses the first set's layer, or layer 0 when no set exists.
        shadows.jobs[i].layer = s.set_count > 0 ? s.sets[0].layer_index : 0;
    }
    int64_t instances = 0;
    for (auto _ : state) {
        BuildViewShadows(&world.app, r, draws.data(), shadows.jobs, s.light_count);
        // The count is reset on every pass, so the instances counter reports the last pass only.
        instances = 0;
        for (int32_t i = 0; i < s.light_count; i++) instances += shadows.jobs[i].instance_count;
        benchmark::DoNotOptimize(instances);
    }
    state.counters["instances"] = double(instances);
    state.counters["casters"] = s.caster_count;
    ShadowState_Free(&shadows);
}
BENCHMARK(BM_ShadowBuild)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 5,000 casters with small keys, half of them in sorting groups.
std::vector<ViewCaster> SortInput() {
    std::vector<ViewCaster> casters(5000);
    uint32_t state = 99;
    auto next = [&]() { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 5000; i++) {
        ViewCaster& c = casters[size_t(i)];
        // Zeroing the whole struct, padding included, leaves every field not set below at 0, so
        // both sorts receive identical bytes.
        memset(&c, 0, sizeof c);
        c.order_index = i;
        // The high 32 bits hold 0 to 3 and the low bits hold 0 to 8. For example, the draws 2 and
        // 5 give 2 * 2^32 + 5.
        c.layer_order_key = int64_t(next() % 4) * (int64_t(1) << 32) + int64_t(next() % 9);
        c.bottom_y = float(int(next() % 400) - 200) * 0.1f;
        // Odd indices get a sorting group from 1 to 16; even indices get group 0.
        c.sorting_group = i % 2 ? int32_t(next() % 16) + 1 : 0;
        // Grouped casters key on group % 3 in the high half, so groups 3, 6, 9, 12 and 15 all
        // share the key 0.
        c.group_key = c.sorting_group ? int64_t(c.sorting_group % 3) << 32 : c.layer_order_key;
        c.depth = c.sorting_group ? float(c.sorting_group) : c.bottom_y;
    }
    return casters;
}

void BM_SortRadix(benchmark::State& state) {
    std::vector<ViewCaster> input = SortInput();
    LightPrepState s;
    memset(&s, 0, sizeof s);
    // The state is built by hand around a malloc'd caster array of exactly 5,000 entries, which is
    // released through LightPrepState_Free after the loop.
    s.casters = static_cast<ViewCaster*>(malloc(input.size() * sizeof(ViewCaster)));
    s.caster_capacity = int32_t(input.size());
    for (auto _ : state) {
        // The unsorted input is copied back on every pass, so every sort starts from the same
        // order.
        memcpy(s.casters, input.data(), input.size() * sizeof(ViewCaster));
        s.caster_count = int32_t(input.size());
        benchmark::DoNotOptimize(SortViewCastersRadix(nullptr, &s));
    }
    LightPrepState_Free(&s);
}
BENCHMARK(BM_SortRadix)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SortCompare(benchmark::State& state) {
    std::vector<ViewCaster> input = SortInput();
    std::vector<ViewCaster> work(input.size());
    for (auto _ : state) {
        memcpy(work.data(), input.data(), input.size() * sizeof(ViewCaster));
        // The comparison baseline orders by CasterCompare, treating a negative result as "less
        // than".
        std::sort(work.begin(), work.end(), [](const ViewCaster& a, const ViewCaster& b) { return CasterCompare(a, b) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortCompare)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printf("\nCaster phase per view (component and list casters), time ratio all workers / no workers:\n");
    for (const char* n : {"100", "600", "5000"}) {
        // Keys follow the ArgsProduct naming plus the /real_time suffix that UseRealTime adds. A
        // run that is absent or skipped reads as 0, and its line is not printed.
        double serial = reporter.times["BM_CasterPhase/" + std::string(n) + "/0/real_time"];
        double parallel = reporter.times["BM_CasterPhase/" + std::string(n) + "/1/real_time"];
        if (serial > 0 && parallel > 0)
            printf("  %5s casters: %.1f us vs %.1f us (ratio %.2f)\n", n, parallel, serial, parallel / serial);
    }
    // Argument 0 is the serial build and argument 1 is the build on all workers.
    double serial = reporter.times["BM_ShadowBuild/0/real_time"], parallel = reporter.times["BM_ShadowBuild/1/real_time"];
    if (serial > 0 && parallel > 0)
        printf("Shadow volumes of 16 lights over the view's casters, time ratio all workers / no workers: %.1f us vs %.1f us "
               "(ratio %.2f)\n",
               parallel, serial, parallel / serial);
    double radix = reporter.times["BM_SortRadix/real_time"], compare = reporter.times["BM_SortCompare/real_time"];
    if (radix > 0 && compare > 0)
        printf("5000 casters sorted, time ratio radix / comparison sort: %.1f us vs %.1f us (ratio %.2f)\n", radix,
               compare, radix / compare);
    return 0;
}
