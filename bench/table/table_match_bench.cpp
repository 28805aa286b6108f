// One four-seat all-bot match on the table, frame by frame through
// Masa_Update at a fixed 1/60 s, with the fonts and table art of the game
// and a renderer without GPU device (the frame list is filled, not drawn);
// beside it the same match replayed on the rules core alone. Prints table
// frames per second, quads and texts per frame and the table frame's share
// of a 16.7 ms frame (goal: 1,000 frames per second or more).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "game/table/game_types.h"
#include "game/table/masa.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/render_rows.h"
#include "render/renderer.h"
#include "tests/common/table_replay.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

const uint32_t kSeed = 9;
const float kFrame = 1.0f / 60.0f;

struct MatchRun {
    long frames = 0;
    long quads = 0;
    long texts = 0;
};

fs::path g_root;

void PrepareAssets() {
    g_root = fs::temp_directory_path() / ("kst_table_bench_" + std::to_string(getpid()));
    fs::create_directories(g_root / "Assets/Fonts");
    fs::copy_file(KST_FONT_INTER_REGULAR, g_root / "Assets/Fonts/Inter-Regular.ttf",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(KST_FONT_INTER_SEMIBOLD, g_root / "Assets/Fonts/Inter-SemiBold.ttf",
                  fs::copy_options::overwrite_existing);
    fs::copy(KST_TABLE_ART, g_root / "Assets/Art",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Plays one match to its end on a fresh engine context; the context's
// set-up and tear-down (fonts, art) are left out of the timing.
MatchRun PlayMatch(benchmark::State& st) {
    st.PauseTiming();
    MatchRun r;
    App app{};
    KST_AppConfig config{};
    app.config = &config;
    World_Init(&app);
    Game_RegisterTypes(&app);
    Asset_Init(&app, g_root.c_str(), nullptr);
    Render_Init(&app, nullptr);
    app.screen_width = 1280;
    app.screen_height = 720;
    Entity table = Entity_Create(&app);
    Component_Add(&app, table, MASA_TIPI);
    RenderList* list = Render_FrameList(&app);
    st.ResumeTiming();
    for (long frame = 0; frame < 2000000; frame++) {
        RenderList_Clear(list);
        PhaseBatch batch{Component_Items(&app, MASA_TIPI), Component_Entities(&app, MASA_TIPI), 0,
                         Component_ActiveCount(&app, MASA_TIPI), kFrame, 0};
        Masa_Update(&app, &batch);
        r.frames++;
        const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
        for (int32_t i = 0; i < RenderList_EntryCount(list); i++) {
            if (e[i].kind == DRAW_ENTRY_UI_QUADS) r.quads += e[i].count;
            if (e[i].kind == DRAW_ENTRY_TEXT) r.texts++;
        }
        const Masa* m = static_cast<const Masa*>(Component_Get(&app, table, MASA_TIPI));
        if (m->masa.kip == MASA_KIP_BITTI) break;
    }
    st.PauseTiming();
    World_Clear(&app);
    World_Shutdown(&app);
    Render_Shutdown(&app);
    Asset_Shutdown(&app);
    st.ResumeTiming();
    return r;
}

MatchRun g_last;

void BM_TableMatch(benchmark::State& st) {
    long frames = 0;
    for (auto _ : st) {
        g_last = PlayMatch(st);
        frames += g_last.frames;
    }
    st.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    st.counters["frames/match"] = double(g_last.frames);
}
BENCHMARK(BM_TableMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RulesReplay(benchmark::State& st) {
    for (auto _ : st) {
        TableReplay r = TableReplay_Oyna(kSeed, 4, nullptr, 1, 100000);
        benchmark::DoNotOptimize(r.siralar);
    }
}
BENCHMARK(BM_RulesReplay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QND_OTOPILOT", "1", 1);
    setenv("QND_OYUNCU", "4", 1);
    setenv("QND_TOHUM", std::to_string(kSeed).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    PrepareAssets();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double match = reporter.cpu_times["BM_TableMatch/iterations:3"];  // ms
    double rules = reporter.cpu_times["BM_RulesReplay"];
    if (match > 0 && g_last.frames > 0) {
        double frame_ms = match / double(g_last.frames);
        printf("\nFour-seat bot match (seed %u) through the table, %ld frames at 1/60 s:\n", kSeed, g_last.frames);
        printf("  table frames per second      %.0f (goal 1,000 or more)\n", 1000.0 / frame_ms);
        printf("  share of a 16.7 ms frame     %.1f %%\n", 100.0 * frame_ms / 16.7);
        printf("  quads per frame              %.1f\n", double(g_last.quads) / double(g_last.frames));
        printf("  texts per frame              %.1f\n", double(g_last.texts) / double(g_last.frames));
        if (rules > 0) printf("  whole match, table / rules core alone   %.0f\n", match / rules);
    }
    benchmark::Shutdown();
    fs::remove_all(g_root);
    return 0;
}
