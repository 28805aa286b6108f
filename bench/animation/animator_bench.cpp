// 10,000 Animators (and 100, whose data stays in the core's caches), each with two layers (an 8-child 1D blend tree driving a
// position and a colour, and a half-weight colour layer), stepped once per
// frame through the world's animation pass, against a plain loop that
// evaluates the same curves with the same weights into the same fields (the
// physical limit). The pass runs on the main thread, serially.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animator.h"
#include "animation/clips/animation_clip.h"
#include "animation/controllers/animator_controller.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// CHILDREN is both the number of blend tree children and the number of integer thresholds. KEYS is
// the key count of every curve.
enum { CHILDREN = 8, KEYS = 8 };
// One frame at 60 Hz. It is passed as both delta times to Animation_Update and is the plain loop's
// time increment.
const float kStep = 1.0f / 60.0f;

// A component type registered at runtime, so that curves can name "Tint" and "color" as their
// target.
struct Tint {
    float color[4];
};
// The field name must match the "color" that MakeClip's curves use. Its offset is 0 because color
// is the struct's only member.
const KST_FieldDesc tint_fields[] = {{"color", FIELD_COLOR, 0}};
const KST_TypeDesc tint_desc = {"Tint", sizeof(Tint), alignof(Tint), 0, 0, 0, 0, tint_fields, 1};

// One world per animator count, holding both the engine-side animators and the plain loop's
// parallel arrays. Index i of x, time, transforms and tints belongs to entities[i].
struct Scene {
    App app{};
    int32_t tint_type = -1;
    int32_t children[CHILDREN] = {};   // clips: position x, y and colour r, g, b, a
    int32_t tint_clip = 0;             // colour r, g, b, a
    std::vector<Entity> entities;
    // The plain loop's own copies: parameter, time and record pointers per animator.
    std::vector<float> x, time;
    std::vector<Transform*> transforms;
    std::vector<Tint*> tints;
};

// Builds a one-second clip with KEYS keys at k / 7 seconds (0 to 1) and random values in -1..1.
// Position clips get six curves: position x, position y, then colour r, g, b, a. Colour clips get
// only the four colour curves. PlainFrame reads curves by this order.
int32_t MakeClip(App* app, std::mt19937& random, bool position) {
    std::uniform_real_distribution<float> value(-1, 1);
    int32_t clip = AnimationClip_Create(app);
    auto curve = [&](const char* type, const char* field, int32_t channel) {
        int32_t c = AnimationClip_AddCurve(app, clip, "", type, field, channel, ANIM_CURVE_FLOAT);
        for (int k = 0; k < KEYS; k++) AnimationClip_SetKey(app, clip, c, float(k) / (KEYS - 1), value(random));
    };
    if (position) {
        curve("Transform", "position", 0);
        curve("Transform", "position", 1);
    }
    for (int32_t channel = 0; channel < 4; channel++) curve("Tint", "color", channel);
    return clip;
}

// The scene is built in this order: world and animation systems, the Tint type, the clips, then
// the controller (parameter, 1D tree, children, states, layer), and finally the animated entities.
Scene* MakeScene(int animators) {
    Scene* made = new Scene;
    {
        Scene& s = *made;
        World_Init(&s.app);
        Animation_Init(&s.app);
        s.tint_type = Type_Register(&s.app, &tint_desc);
        std::mt19937 random(11);
        // The children are drawn before the tint clip, so one seed fixes every value.
        for (int32_t& clip : s.children) clip = MakeClip(&s.app, random, true);
        s.tint_clip = MakeClip(&s.app, random, false);

        int32_t c = AnimatorController_Create(&s.app);
        AnimatorController_AddParameter(&s.app, c, "x", PARAM_FLOAT);
        int32_t tree = AnimatorController_AddBlendTree(&s.app, c, "Move", BLEND_1D);
        for (int32_t clip : s.children) AnimatorController_AddBlendChild(&s.app, c, tree, clip, -1);
        AnimatorController* record = AnimatorController_Get(&s.app, c);
        // The tree's x parameter name is written straight into the record.
        snprintf(record->blend_trees[tree].parameter_x, ANIM_TEXT_BYTES, "x");
        // Thresholds 0..7 equal the child index. So x = 2.3 falls between children 2 and 3, the
        // same pair PlainFrame blends.
        for (int i = 0; i < CHILDREN; i++) record->blend_trees[tree].children[i].threshold = float(i);
        int32_t move = AnimatorController_AddState(&s.app, c, 0, "Move", 0);
        int32_t layer = AnimatorController_AddLayer(&s.app, c, "Tint");
        int32_t tint = AnimatorController_AddState(&s.app, c, layer, "Tint", s.tint_clip);
        // Fetched again because AddState and AddLayer ran after the previous pointer was taken.
        record = AnimatorController_Get(&s.app, c);
        record->layers[0].states[move].blend_tree = tree;
        record->layers[0].states[move].write_defaults = 0;
        record->layers[layer].states[tint].write_defaults = 0;
        // Half weight on the colour layer. PlainFrame mirrors this by mixing 0.5 of each layer's
        // colour.
        record->layers[layer].weight = 0.5f;
        // Reports the direct record edits above before any animator uses the controller.
        AnimatorController_Changed(&s.app, c);

        // x lies in 0..7, the full threshold range.
        std::uniform_real_distribution<float> x(0, CHILDREN - 1);
        for (int i = 0; i < animators; i++) {
            Entity e = Entity_Create(&s.app);
            Component_Add(&s.app, e, KST_TYPE_TRANSFORM);
            Component_Add(&s.app, e, s.tint_type);
            static_cast<Animator*>(Component_Add(&s.app, e, KST_TYPE_ANIMATOR))->controller = c;
            s.entities.push_back(e);
            s.x.push_back(x(random));
            s.time.push_back(0);
            // The animator parameter and s.x hold the same value, so both paths blend the same
            // children.
            Animator_SetFloat(&s.app, e, "x", s.x.back());
        }
        // Pointers are taken only after every entity has all its components, so none is taken
        // before a later Component_Add.
        for (Entity e : s.entities) {
            s.transforms.push_back(static_cast<Transform*>(Component_Get(&s.app, e, KST_TYPE_TRANSFORM)));
            s.tints.push_back(static_cast<Tint*>(Component_Get(&s.app, e, s.tint_type)));
        }
        Animation_Update(&s.app, 0, kStep, kStep);   // enters every layer
    }
    return made;
}

// One scene per animator count, made on first use and kept for the run.
Scene& Shared(int animators) {
    // Both statics initialise on the first call whatever the argument, the 10,000-animator scene
    // first. Any count above 100 gets the large scene.
    static Scene* large = MakeScene(10000);
    static Scene* small = MakeScene(100);
    return animators <= 100 ? *small : *large;
}

// Clip time of a looping clip one second long.
float Wrap(float t) { return t - std::floor(t); }

// For each animator: advance its own time by one step and wrap it into the clip. Pick the two
// children around x and blend their six values. Write the position, then mix the colour 50/50 with
// the tint clip.
void PlainFrame(Scene& s) {
    App* app = &s.app;
    const AnimationClip* tint = AnimationClip_Get(app, s.tint_clip);
    for (size_t i = 0; i < s.entities.size(); i++) {
        float t = s.time[i] += kStep;
        float clip_time = Wrap(t);
        float x = s.x[i];
        // hi clamps to lo at the top: x = 7 gives lo = hi = 7 with weight 1. x = 2.3 gives lo 2
        // and hi 3 with weights 0.7 and 0.3.
        int lo = int(std::floor(x)), hi = lo + 1 < CHILDREN ? lo + 1 : lo;
        float f = x - float(lo);
        float weights[2] = {hi == lo ? 1.0f : 1 - f, hi == lo ? 0.0f : f};
        int children[2] = {lo, hi};
        float values[6] = {};
        for (int k = 0; k < 2; k++) {
            // Near-zero weights skip evaluation. For example, x exactly 2.0 evaluates child 2
            // alone.
            if (weights[k] <= 1e-6f) continue;
            const AnimationClip* clip = AnimationClip_Get(app, s.children[children[k]]);
            for (int j = 0; j < 6; j++) values[j] += weights[k] * AnimCurve_Evaluate(&clip->curves[j], clip_time);
        }
        Transform* transform = s.transforms[i];
        transform->position[0] = values[0];
        transform->position[1] = values[1];
        Tint* color = s.tints[i];
        for (int j = 0; j < 4; j++)
            color->color[j] = 0.5f * values[2 + j] + 0.5f * AnimCurve_Evaluate(&tint->curves[j], clip_time);
    }
}

void BM_AnimatorPass(benchmark::State& state) {
    // state.range(0) selects the scene. Each iteration is one frame for every animator in it.
    Scene& s = Shared(int(state.range(0)));
    for (auto _ : state) Animation_Update(&s.app, 0, kStep, kStep);
}
BENCHMARK(BM_AnimatorPass)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
    Scene& s = Shared(int(state.range(0)));
    for (auto _ : state) PlainFrame(s);
}
BENCHMARK(BM_PlainLoop)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

// Benchmarks with an argument are reported as name/arg, and the lookups rebuild those names. A
// pair is printed only when both of its timings exist.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* count : {"10000", "100"}) {
        double ours = reporter.cpu_times[std::string("BM_AnimatorPass/") + count];
        double plain = reporter.cpu_times[std::string("BM_PlainLoop/") + count];
        if (ours > 0 && plain > 0)
            printf("%s Animators (two layers, 8-child 1D tree on a colour and a position): %.1f us per frame, "
                   "plain loop %.1f us; ours/plain %.2fx (goal: within 2x)\n",
                   count, ours, plain, ours / plain);
    }
    return 0;
}
