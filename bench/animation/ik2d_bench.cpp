// 1,000 CCD chains and 1,000 FABRIK chains of 8 bones solved once per frame
// through IK2D_Update, against the bare solver functions on the same point
// arrays (the cost of matrices, caching and write-back over the math); and
// 1,000 poses blending 4 clips each per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "animation/ik/ik2d.h"
#include "animation/pose/anim_pose.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// CHAINS is per solver kind, so 2,000 chains are solved in all. Each pose blends CLIPS clips.
enum { CHAINS = 1000, BONES = 8, POSES = 1000, CLIPS = 4 };

// points holds 2 * CHAINS * BONES * 2 = 32,000 floats, with CCD chains first and then FABRIK, the
// same order as the solver list.
struct Scene {
    App app{};
    std::vector<float> points;    // per chain BONES (x, y) pairs, as the pass starts them
    std::vector<float> targets;   // per chain (x, y)
    std::vector<AnimPose*> poses;
    int32_t clips[CLIPS] = {};
};

// Builds CHAINS parented chains per call. Each root sits at (c * 0.01, y0), and each later bone
// gets the offset (1, 0) that matches the x + b recorded in points. Start points and target are
// recorded for the bare-solver benchmark.
void AddChains(Scene& s, int32_t type, std::vector<Entity>& solvers, float y0) {
    for (int c = 0; c < CHAINS; c++) {
        Entity parent = 0, bone = 0;
        float x = float(c) * 0.01f, y = y0;
        for (int b = 0; b < BONES; b++) {
            bone = Entity_Create(&s.app);
            Transform* t = static_cast<Transform*>(Component_Add(&s.app, bone, KST_TYPE_TRANSFORM));
            t->position[0] = b ? 1.0f : x;
            t->position[1] = b ? 0.0f : y;
            if (parent) Transform_SetParent(&s.app, bone, parent);
            s.points.insert(s.points.end(), {x + float(b), y});
            parent = bone;
        }
        Entity target = Entity_Create(&s.app);
        Transform* t = static_cast<Transform*>(Component_Add(&s.app, target, KST_TYPE_TRANSFORM));
        // The target is 5 units from the root, within the 7 units spanned by 8 points at unit
        // spacing.
        t->position[0] = x + 3, t->position[1] = y + 4;
        s.targets.insert(s.targets.end(), {x + 3, y + 4});
        Entity solver = Entity_Create(&s.app);
        if (type == KST_TYPE_CCD_SOLVER2D) {
            CCDSolver2D* ccd = static_cast<CCDSolver2D*>(Component_Add(&s.app, solver, type));
            // The effector is the chain's last bone, and chain_length covers all BONES.
            ccd->effector = bone, ccd->target = target, ccd->chain_length = BONES;
        } else {
            FabrikSolver2D* f = static_cast<FabrikSolver2D*>(Component_Add(&s.app, solver, type));
            f->effector = bone, f->target = target, f->chain_length = BONES;
        }
        solvers.push_back(solver);
    }
}

Scene& Shared() {
    static Scene s = [] {
        Scene s;
        World_Init(&s.app);
        Animation_Init(&s.app);
        std::vector<Entity> solvers;
        AddChains(s, KST_TYPE_CCD_SOLVER2D, solvers, 0);
        // FABRIK chains start at y 100, apart from the CCD chains at y 0. Adding CCD first is what
        // lets BM_BareSolvers split on c < CHAINS.
        AddChains(s, KST_TYPE_FABRIK_SOLVER2D, solvers, 100);
        Entity manager = Entity_Create(&s.app);
        IKManager2D* m = static_cast<IKManager2D*>(Component_Add(&s.app, manager, KST_TYPE_IK_MANAGER2D));
        // One manager lists all 2,000 solvers, and IK2D_Update works through it.
        m->solvers = EntityList_Create(&s.app, solvers.data(), int32_t(solvers.size()));
        for (int k = 0; k < CLIPS; k++) {
            s.clips[k] = AnimationClip_Create(&s.app);
            for (int channel = 0; channel < 3; channel++) {
                // Three position curves per clip, each with keys at 0, 0.5, 1.0 and 1.5 and value
                // k + key + channel. For example, clip 1, channel 2, key 3 has value 6.
                int32_t curve = AnimationClip_AddCurve(&s.app, s.clips[k], "", "Transform", "position", channel, 0);
                for (int key = 0; key < 4; key++)
                    AnimationClip_SetKey(&s.app, s.clips[k], curve, float(key) * 0.5f, float(k + key + channel));
            }
        }
        for (int p = 0; p < POSES; p++) {
            Entity e = Entity_Create(&s.app);
            Component_Add(&s.app, e, KST_TYPE_TRANSFORM);
            AnimPose* pose = AnimPose_Create(&s.app, e);
            // Every pose is bound to all four clips before any blend.
            for (int k = 0; k < CLIPS; k++) AnimPose_Bind(&s.app, pose, s.clips[k]);
            s.poses.push_back(pose);
        }
        return s;
    }();
    return s;
}

void BM_IK2DUpdate(benchmark::State& state) {
    Scene& s = Shared();
    for (auto _ : state) IK2D_Update(&s.app);
}
BENCHMARK(BM_IK2DUpdate)->Unit(benchmark::kMillisecond);

void BM_BareSolvers(benchmark::State& state) {
    Scene& s = Shared();
    // A scratch copy, refilled from the recorded start points before each solve, because the
    // solvers change the array in place.
    float points[BONES * 2];
    for (auto _ : state) {
        for (int c = 0; c < 2 * CHAINS; c++) {
            const float* start = &s.points[size_t(c) * BONES * 2];
            for (int i = 0; i < BONES * 2; i++) points[i] = start[i];
            const float* t = &s.targets[size_t(c) * 2];
            if (c < CHAINS) {
                // The two solvers receive the same three trailing arguments, apart from CCD's
                // extra 0.5f.
                IK2D_SolveCCD(points, BONES, t, 10, 0.01f, 0.5f);
            } else {
                IK2D_SolveFabrik(points, BONES, t, 10, 0.01f);
            }
            // Keeps each chain's solved points alive so the solve cannot be dropped.
            benchmark::DoNotOptimize(points);
        }
    }
}
BENCHMARK(BM_BareSolvers)->Unit(benchmark::kMillisecond);

void BM_Poses(benchmark::State& state) {
    Scene& s = Shared();
    float time = 0;
    for (auto _ : state) {
        // Time advances one 60 Hz frame per iteration and is shared by every pose.
        time += 1.0f / 60;
        for (AnimPose* pose : s.poses) {
            AnimPose_Begin(&s.app, pose);
            // The 0.25 equals 1 / CLIPS for the four clips added to each pose between Begin and
            // Apply.
            for (int k = 0; k < CLIPS; k++) AnimPose_AddClip(&s.app, pose, s.clips[k], time, 1, 0.25f);
            AnimPose_Apply(&s.app, pose, nullptr, nullptr);
        }
    }
}
BENCHMARK(BM_Poses)->Unit(benchmark::kMillisecond);

}  // namespace

// The IK ratio is printed only when both IK benchmarks ran. The pose time is printed on its own.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.cpu_times["BM_IK2DUpdate"];
    double bare = reporter.cpu_times["BM_BareSolvers"];
    double poses = reporter.cpu_times["BM_Poses"];
    if (ours > 0 && bare > 0)
        printf("1,000 CCD + 1,000 FABRIK chains of 8 bones: IK2D_Update %.2f ms per frame, bare solvers %.2f ms; "
               "ours/bare %.2fx (goal: within 2x)\n",
               ours, bare, ours / bare);
    if (poses > 0) printf("1,000 poses of 4 clips: %.2f ms per frame\n", poses);
    return 0;
}
