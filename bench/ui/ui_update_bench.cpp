// The UI's input step over 5,000 hit rectangles nested 8 deep, some of them
// under clipping or stencil masks, with the pointer moving every frame,
// against a plain loop testing the same point against every rectangle.
// Printed as ours / loop by the program's main (lower is better).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/app.h"
#include "core/input/input.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace {

// 625 chains of 8 make the 5,000 rectangles; with 25 columns the chains form a 25 by 25 grid whose
// cells of 76 by 43 fill 1,900 by 1,075 of the 1,920 by 1,080 screen.
constexpr int kChains = 625, kDepth = 8;  // 5,000 rectangles
constexpr int kColumns = 25;
constexpr float kWidth = 1920, kHeight = 1080, kCellW = 76, kCellH = 43;

// Pointer positions of successive frames: a sweep over the whole screen.
void PointerAt(int frame, float* x, float* y) {
    *x = std::fmod(frame * 7.31f, kWidth);
    *y = std::fmod(frame * 3.17f, kHeight);
}

// The config pointer is set before any Init call; the config is a member, so it lives exactly as
// long as the scene's app.
struct Scene {
    App app{};
    KST_AppConfig config{};
    Scene() {
        app.config = &config;
        World_Init(&app);
        Input_Init(&app);
        UI_Init(&app);
        Entity canvas = Entity_Create(&app);
        Canvas* c = static_cast<Canvas*>(Component_Add(&app, canvas, KST_TYPE_CANVAS));
        c->scale_mode = 0;
        for (int chain = 0; chain < kChains; chain++) {
            Entity parent = canvas;
            for (int level = 0; level < kDepth; level++) {
                Entity e = Entity_Create(&app);
                Transform_SetParent(&app, e, parent);
                RectTransform* r = static_cast<RectTransform*>(Component_Add(&app, e, KST_TYPE_RECT_TRANSFORM));
                // Anchors and pivot sit at (0, 1) on every level, so anchored_position is measured
                // from that corner of the parent, with rows going down through negative y.
                r->anchor_min[0] = r->anchor_max[0] = 0;
                r->anchor_min[1] = r->anchor_max[1] = 1;
                r->pivot[0] = 0;
                r->pivot[1] = 1;
                // For example, chain 27's root lands at x 27 % 25 * 76 = 152, y -(27 / 25) * 43 =
                // -43, sized 76 by 43; level 3 sits 2 px in from its parent at 64 by 31, and level
                // 7 ends at 48 by 15.
                float inset = level ? 2.0f : 0.0f;
                r->anchored_position[0] = level ? inset : float(chain % kColumns) * kCellW;
                r->anchored_position[1] = level ? -inset : -float(chain / kColumns) * kCellH;
                r->size_delta[0] = kCellW - 4 * level;
                r->size_delta[1] = kCellH - 4 * level;
                Component_Add(&app, e, KST_TYPE_IMAGE);
                // Every third chain clips its subtree, every fifth masks it by stencil.
                if (level == 1 && chain % 3 == 0) Component_Add(&app, e, KST_TYPE_RECT_MASK2D);
                // Chains whose number divides by 15 (0, 15, 30 ...) get both the clip at level 1
                // and the stencil mask at level 2.
                if (level == 2 && chain % 5 == 0) Component_Add(&app, e, KST_TYPE_MASK);
                parent = e;
            }
        }
        // One render pass before anything is timed; the benchmarks below read hit_rects and
        // hit_rect_count right after construction.
        UI_Render(&app, int(kWidth), int(kHeight));
    }
    ~Scene() {
        UI_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Input_Shutdown(&app);
    }
};

// Each iteration is one input frame: a new pointer position, then UI_Update, with pointer_target
// kept alive so the search is not dropped.
void BM_UIUpdate(benchmark::State& state) {
    Scene scene;
    // Fewer rectangles than the scene builds means the test would measure less work; Google
    // Benchmark then skips the timed loop.
    if (scene.app.ui->hit_rect_count < kChains * kDepth) state.SkipWithError("hit rects missing");
    int frame = 0;
    for (auto _ : state) {
        float x, y;
        PointerAt(frame++, &x, &y);
        Input_BeginFrame(&scene.app);
        // The position is set between Input_BeginFrame and Input_EndEvents, as an event of that
        // frame.
        Input_SetMousePosition(&scene.app, {x, y});
        Input_EndEvents(&scene.app);
        UI_Update(&scene.app, int(kWidth), int(kHeight));
        benchmark::DoNotOptimize(scene.app.ui->pointer_target);
    }
    state.SetItemsProcessed(state.iterations() * kChains * kDepth);
}
BENCHMARK(BM_UIUpdate)->Unit(benchmark::kMicrosecond);

// The same rectangles as plain records, every one tested each frame.
struct PlainRect {
    float origin[2], x_axis[2], y_axis[2], width, height;
};

// The scene lives only in the inner block: its hit rectangles are copied out and the whole UI is
// torn down before timing starts.
void BM_HitLoop(benchmark::State& state) {
    std::vector<PlainRect> rects;
    {
        Scene scene;
        for (int32_t i = 0; i < scene.app.ui->hit_rect_count; i++) {
            const UIHitRect& h = scene.app.ui->hit_rects[i];
            rects.push_back({{h.origin[0], h.origin[1]}, {h.x_axis[0], h.x_axis[1]}, {h.y_axis[0], h.y_axis[1]},
                             h.width, h.height});
        }
    }
    int frame = 0;
    for (auto _ : state) {
        float x, y;
        PointerAt(frame++, &x, &y);
        int top = -1;
        for (int i = 0; i < int(rects.size()); i++) {
            const PlainRect& r = rects[size_t(i)];
            // d is the determinant of the two axes; a near-zero value means a flat rectangle with
            // no inside, so it is skipped rather than divided by.
            float d = r.x_axis[0] * r.y_axis[1] - r.y_axis[0] * r.x_axis[1];
            if (std::fabs(d) < 1e-12f) continue;
            float px = x - r.origin[0], py = y - r.origin[1];
            // Cramer's rule for point = u * x_axis + v * y_axis; with axes (1, 0) and (0, -1),
            // origin (10, 100) and pointer (15, 90): d = -1, px 5, py -10, so u = 5 and v = 10.
            float u = (r.y_axis[1] * px - r.y_axis[0] * py) / d, v = (r.x_axis[0] * py - r.x_axis[1] * px) / d;
            // The last hit index wins, so later rectangles count as on top; masks and clips play
            // no part here.
            if (u >= 0 && u <= r.width && v >= 0 && v <= r.height) top = i;
        }
        benchmark::DoNotOptimize(top);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rects.size()));
}
BENCHMARK(BM_HitLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
