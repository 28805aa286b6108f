// Skin items, bone matrices and deformation of 500 skinned sprites of 200
// vertices and 8 bones each per frame, on the main thread and through the job
// workers, against a plain loop doing the same weighted transforms and
// writing the same triangle rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/components/render_components.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/skins/skin_deform.h"
#include "render/skins/skin_math.h"
#include "render/skins/sprite_skin.h"
#include "render/view/render_view.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// 500 sprites, each with 200 vertices on 8 bones.
constexpr int kSprites = 500, kVertices = 200, kBones = 8;

// A 10 x 20 grid of vertices over a 100 x 200-pixel sprite, each on two of
// eight bones stacked up its height.
struct SkinData {
    // Two floats, x and y, per vertex.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<SkinBone> bones;
    std::vector<SkinWeight> weights;
    SkinData() {
        for (int v = 0; v < kVertices; v++) {
            // Column v % 10 runs x from 0 to 100 in steps of 100/9. Row v / 10 runs y from 0 to
            // 200 in steps of 200/19.
            vertices.push_back(float(v % 10) * 100.0f / 9.0f);
            vertices.push_back(float(v / 10) * 200.0f / 19.0f);
            // The bone is row * 8 / 20. Rows 0 to 2 map to bone 0, and row 19 maps to 152 / 20 =
            // 7. The second bone is capped at 7, so the top row puts both weights on bone 7.
            int bone = (v / 10) * kBones / 20;
            weights.push_back({{uint16_t(bone), uint16_t(bone + 1 < kBones ? bone + 1 : bone), 0, 0}, {0.7f, 0.3f, 0, 0}});
        }
        // The grid has 19 by 9 cells of two triangles each: 342 triangles and 1,026 indices.
        for (int r = 0; r + 1 < 20; r++)
            for (int c = 0; c + 1 < 10; c++) {
                // a is a cell's corner, b the next column, d the next row and e the diagonal. The
                // cell is split along b to d.
                uint32_t a = uint32_t(r * 10 + c), b = a + 1, d = a + 10, e = d + 1;
                indices.insert(indices.end(), {a, b, d, b, e, d});
            }
        // The bones form a chain: each one's parent is the previous bone, and the root has -1.
        for (int b = 0; b < kBones; b++) {
            SkinBone bone{};
            snprintf(bone.name, sizeof bone.name, "b%d", b);
            bone.parent = b - 1;
            // The root sits at x 50, the middle of the 100-pixel width. Each later bone is 25
            // pixels above its parent, so bone 7 ends at 175.
            bone.x = b == 0 ? 50.0f : 0.0f;
            bone.y = b == 0 ? 0.0f : 25.0f;
            bones.push_back(bone);
        }
    }
};

// Builds the skinned world the benchmarks time, and keeps the bone entities for the plain loop.
struct SkinWorld {
    App app{};
    uint32_t sprite = 0;
    std::vector<Entity> bone_entities;
    SkinWorld(int with_workers, const SkinData& data) {
        std::string root = (std::filesystem::temp_directory_path() / "kst_skins_bench").string();
        std::filesystem::create_directories(root);
        Asset_Init(&app, root.c_str(), nullptr);
        World_Init(&app);
        Render_Init(&app, nullptr);
        if (with_workers) Job_Init(&app, nullptr);
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        Sprite s{};
        s.texture = Texture_Create(&app, 64, 64, pixels.data(), 0);
        // The size matches the 100 x 200 grid of SkinData. At 100 pixels per unit, the sprite is 1
        // x 2 units.
        s.width = 100, s.height = 200;
        s.pivot_x = 0.5f;
        s.pixels_per_unit = 100;
        sprite = Sprite_Create(&app, &s);
        // Every sprite entity shares this one skin source through one sprite id.
        SpriteSkinSource source = {data.vertices.data(), kVertices, data.indices.data(), int32_t(data.indices.size()),
                                   data.bones.data(), kBones, data.weights.data()};
        Sprite_SetSkin(&app, sprite, &source);
        for (int i = 0; i < kSprites; i++) {
            Entity e = Entity_Create(&app);
            Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
            // 25 sprites per row: sprite 26 sits at (1, 1), and 500 sprites fill 20 rows.
            t->position[0] = float(i % 25);
            t->position[1] = float(i / 25);
            static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
            Component_Add(&app, e, KST_TYPE_SPRITE_SKIN);
            Entity bones[kBones];
            Entity parent = e;
            // Each bone entity is parented to the one before it, the first to the sprite entity,
            // mirroring the parent indices in SkinData.
            for (int b = 0; b < kBones; b++) {
                bones[b] = Entity_Create(&app);
                Transform_SetParent(&app, bones[b], parent);
                Transform* bt = static_cast<Transform*>(Component_Add(&app, bones[b], KST_TYPE_TRANSFORM));
                // 0.25 units is 25 pixels at 100 pixels per unit, the same spacing as bone.y in
                // SkinData.
                bt->position[1] = b == 0 ? 0.0f : 0.25f;
                // (i + b) % 7 * 3 ranges from 0 to 18, so neighbouring sprites get different
                // poses.
                bt->rotation[2] = float((i + b) % 7) * 3.0f;
                parent = bones[b];
                // Stored sprite by sprite, so sprite i's bone b sits at index i * kBones + b, as
                // BM_PlainLoop expects.
                bone_entities.push_back(bones[b]);
            }
            SpriteSkin_SetBones(&app, e, bones, kBones);
        }
        // World transforms are computed once, and no timed code changes them, so every frame
        // deforms the same poses.
        Transform_UpdateWorld(&app);
    }
    ~SkinWorld() {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        EntityLists_Shutdown(&app);
        Asset_Shutdown(&app);
    }
    // One skin frame: PrepareSkins with an empty ViewInfo and a count of 1, then Render_EndFrame
    // so the next call starts a new frame.
    void Frame() {
        ViewInfo info{};
        PrepareSkins(&app, app.renderer, &info, 1);
        Render_EndFrame(&app);
    }
};

// Built on first use and shared by every world, so both benchmarks skin the same mesh.
const SkinData& Data() {
    static SkinData data;
    return data;
}

void BM_SkinFrame(benchmark::State& state) {
    // range(0) selects workers.
    SkinWorld world(int(state.range(0)), Data());
    world.Frame();  // bakes the skin and grows the working set
    for (auto _ : state) {
        world.Frame();
        benchmark::DoNotOptimize(world.app.renderer->skins.triangles);
    }
    int32_t deformed = 0;
    // The number of deformed skins is read back after the loop and reported as a counter.
    Render_DebugSkins(&world.app, &deformed);
    state.counters["skins"] = double(deformed);
}
BENCHMARK(BM_SkinFrame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same work as a plain loop over ready arrays: one matrix product per
// bone, the weighted sum per vertex and one triangle row per triangle.
void BM_PlainLoop(benchmark::State& state) {
    // An inline world is built only to get the bake and the bone world matrices. The loop below
    // never calls the skin code.
    SkinWorld world(0, Data());
    world.Frame();  // bakes the skin
    // Read after the first Frame, which bakes the skin.
    const SpriteSkinBake* bake = Sprite_SkinBake(&world.app, world.sprite);
    std::vector<const float*> bone_worlds;
    // The world-matrix pointers are taken once and read each iteration. No entity is created or
    // moved afterwards.
    for (Entity bone : world.bone_entities) bone_worlds.push_back(Transform_WorldOf(&world.app, Entity_SlotOf(bone)));
    // Three indices per triangle in the bake.
    int32_t triangles = bake->index_count / 3;
    std::vector<float> matrices(size_t(kSprites) * kBones * 16), vertices(size_t(kSprites) * kVertices * 3);
    std::vector<SpriteInstance> rows(size_t(kSprites) * size_t(triangles));
    uint32_t color[2] = {0x3C003C00u, 0x3C003C00u};
    for (auto _ : state) {
        for (int i = 0; i < kSprites; i++) {
            float* m = &matrices[size_t(i) * kBones * 16];
            for (int b = 0; b < kBones; b++)
                SkinMat_Multiply(bone_worlds[size_t(i) * kBones + size_t(b)], bake->inverse_bind_poses + b * 16, m + b * 16);
            float* out = &vertices[size_t(i) * kVertices * 3];
            for (int v = 0; v < kVertices; v++) {
                const SkinWeight& w = bake->weights[v];
                float p[3] = {0, 0, 0};
                for (int k = 0; k < 4; k++) {
                    // Weights that are zero, negative or NaN are skipped, which is why the test is
                    // written as !(w > 0).
                    if (!(w.weights[k] > 0)) continue;
                    float q[3];
                    // Bake positions hold three floats per vertex.
                    SkinMat_Point(m + w.bones[k] * 16, bake->positions + v * 3, q);
                    for (int c = 0; c < 3; c++) p[c] += w.weights[k] * q[c];
                }
                memcpy(out + v * 3, p, sizeof p);
            }
            SpriteInstance* r = &rows[size_t(i) * size_t(triangles)];
            for (int t = 0; t < triangles; t++) {
                // The 20-float row holds three positions in floats 0 to 8, three uv pairs in 9 to
                // 14, a zero in 15 and the color bits in 16 to 19.
                float row[20] = {};
                for (int k = 0; k < 3; k++) {
                    uint32_t index = bake->indices[t * 3 + k];
                    memcpy(row + k * 3, out + index * 3, 3 * sizeof(float));
                    memcpy(row + 9 + k * 2, bake->uvs + index * 2, 2 * sizeof(float));
                }
                memcpy(row + 16, color, sizeof color);
                memcpy(&r[t], row, sizeof row);
            }
        }
        // These keep the row writes from being discarded as unused.
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The key carries "/real_time". A missing key gives 0, and the plain > 0 check then skips
    // every ratio.
    double plain = reporter.times["BM_PlainLoop/real_time"];
    printf("\n%d skinned sprites of %d vertices and %d bones per frame, time ratio ours / plain loop:\n", kSprites,
           kVertices, kBones);
    for (const char* workers : {"0", "1"}) {
        double ours = reporter.times["BM_SkinFrame/" + std::string(workers) + "/real_time"];
        if (ours > 0 && plain > 0)
            printf("  %s: %.1f us vs %.1f us (ratio %.2f)\n", workers[0] == '0' ? "inline " : "in jobs", ours, plain,
                   ours / plain);
    }
    return 0;
}
