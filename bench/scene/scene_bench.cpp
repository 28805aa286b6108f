// Scene loading benchmarks: a scene of 10,000 entities with three components
// each, loaded at once and through the asynchronous path (reader thread and
// 4 ms build slices), and a 50-entity prefab instantiated 1,000 times. After
// the benchmarks the program prints the asynchronous load's cost against the
// synchronous one.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_manager.h"
#include "world/tags/tag_manager.h"
#include "world/types/type_registry.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Body and Link are plain layouts whose field tables, built with offsetof, tie each serialized
// field name to its place in memory.
struct Body {
    float velocity[3];
    int32_t team;
};

struct Link {
    float tint[4];
    Entity target;
};

const KST_FieldDesc body_fields[] = {
    {"velocity", FIELD_FLOAT3, offsetof(Body, velocity)},
    {"team", FIELD_INT, offsetof(Body, team)},
};
const KST_FieldDesc link_fields[] = {
    {"tint", FIELD_COLOR, offsetof(Link, tint)},
    {"target", FIELD_ENTITY, offsetof(Link, target)},
};
// The last value, 2, is the length of the field table and must change with it.
const KST_TypeDesc body_desc = {"Body", sizeof(Body), alignof(Body), 0, 0, 0, 0, body_fields, 2};
const KST_TypeDesc link_desc = {"Link", sizeof(Link), alignof(Link), 0, 0, 0, 0, link_fields, 2};

// Objects of a scene or prefab: Transform, Body and Link; every tenth object
// hangs under the one before it and each links to its predecessor.
std::string Objects(int count) {
    std::string text;
    char line[512];
    for (int i = 1; i <= count; i++) {
        // For i = 10 this writes object 10 with parent 9, name "o10", position 10.5 -10 0, team 2
        // and a link to 9; for i = 7 the parent is 0. Object 1 links to itself.
        snprintf(line, sizeof line,
                 "object %d %d\nname \"o%d\"\nposition %d.5 %d 0\n"
                 "component Body 1\nfield velocity float3 1 0.5 0\nfield team int %d\nend_component\n"
                 "component Link 1\nfield tint color 1 0.5 0.25 1\nfield target entity ref %d\nend_component\n"
                 "end\n",
                 i, i % 10 == 0 ? i - 1 : 0, i, i, -i, i % 4, i > 1 ? i - 1 : 1);
        text += line;
    }
    return text;
}

struct Engine {
    App app{};
    std::string folder;

    Engine() {
        // The process id in the folder name keeps parallel runs from writing over each other's
        // files.
        folder = (fs::temp_directory_path() / ("kst_scene_bench_" + std::to_string(getpid()))).string();
        fs::create_directories(folder + "/Assets/Scenes");
        fs::create_directories(folder + "/Assets/Prefabs");
        // The scene header version is 3 and the prefab header version is 1, each followed by the
        // same object text: 10,000 objects and 50 objects.
        std::ofstream(folder + "/Assets/Scenes/Big.kstscene") << "KST_SCENE 3\n" << Objects(10000);
        std::ofstream(folder + "/Assets/Prefabs/Fifty.prefab") << "KST_PREFAB 1\n" << Objects(50);
        World_Init(&app);
        // The types are registered after World_Init and before Asset_Init, so Body and Link are
        // known before any scene or prefab text is read.
        Type_Register(&app, &body_desc);
        Type_Register(&app, &link_desc);
        Asset_Init(&app, folder.c_str(), nullptr);
        const char* scenes[1] = {"Assets/Scenes/Big.kstscene"};
        // The only build scene; LoadAsync asks for it by the name "Big".
        SceneManager_SetBuildScenes(&app, scenes, 1);
    }
    ~Engine() {
        Prefab_FreeAll(app.assets);
        World_Clear(&app);
        World_Shutdown(&app);
        Asset_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        // The temporary folder and every file in it go with the engine.
        fs::remove_all(folder);
    }
};

// One engine, built on first use, serves every benchmark and main's comparison, so the files are
// written and the types registered only once.
Engine& Shared() {
    static Engine engine;
    return engine;
}

void LoadSync(Engine& engine) {
    char error[256];
    // Any result other than 10,000 aborts, so a failed load cannot pass as a fast one.
    if (SceneManager_LoadStart(&engine.app, "Assets/Scenes/Big.kstscene", error, sizeof error) != 10000) abort();
}

void LoadAsync(Engine& engine) {
    AsyncOperation op = SceneManager_LoadSceneAsync(&engine.app, "Big", LOAD_SCENE_Single);
    while (!AsyncOperation_IsDone(&engine.app, op)) SceneManager_Update(&engine.app);
    // At least 10,000 entities must exist afterwards.
    if (Entity_Count(&engine.app) < 10000) abort();
}

void BM_LoadScene10kSync(benchmark::State& state) {
    Engine& engine = Shared();
    // Loads repeat on the same engine with no explicit clear in between.
    for (auto _ : state) LoadSync(engine);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LoadScene10kSync)->Unit(benchmark::kMillisecond);

void BM_LoadScene10kAsync(benchmark::State& state) {
    Engine& engine = Shared();
    for (auto _ : state) LoadAsync(engine);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LoadScene10kAsync)->Unit(benchmark::kMillisecond);

void BM_InstantiatePrefab50x1000(benchmark::State& state) {
    Engine& engine = Shared();
    // Loaded once before timing, so only instantiation is measured.
    Prefab prefab = Prefab_Load(&engine.app, "Assets/Prefabs/Fifty.prefab");
    if (!Prefab_Found(&engine.app, prefab)) abort();
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) Prefab_Instantiate(&engine.app, prefab, 0);
        // Timing is paused while the world is cleared, so the time covers only the 1,000 copies:
        // 1,000 × 50 = 50,000 items.
        state.PauseTiming();
        World_Clear(&engine.app);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_InstantiatePrefab50x1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Engine& engine = Shared();
    // The best of five runs of each, in seconds, printed in milliseconds below.
    double sync = bench::BestOf(5, [&] { LoadSync(engine); });
    double async = bench::BestOf(5, [&] { LoadAsync(engine); });
    printf("10,000-entity scene: sync %.1f ms, async %.1f ms, async/sync %.2fx\n", sync * 1e3, async * 1e3,
           async / sync);
    benchmark::Shutdown();
    return 0;
}
