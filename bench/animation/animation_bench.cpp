// AnimCurve_Evaluate on 8-key curves at a million random times against the
// same Hermite segments over a flat array (the physical limit), and reading
// and writing a clip of 200 curves of 500 keys.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <unistd.h>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "bench/common/bench_support.h"
#include "core/app.h"

namespace {

// Sizes shared by both evaluation loops. The flat copy holds CURVES * KEY_COUNT * 4 = 64 * 8 * 4 =
// 2048 floats, laid out by curve, then key, then field.
enum { KEY_COUNT = 8, SAMPLES = 1000000, CURVES = 64 };

// State shared by both evaluation benchmarks and by main. One App owns the clip, and the sample
// times and curve picks are drawn once, so both loops read the same inputs in the same order.
struct Curves {
    App app{};
    int32_t clip = 0;
    std::vector<float> times;       // random sample times
    std::vector<int32_t> which;     // curve of each sample
    // Flat copy: per curve, KEY_COUNT times, values, in and out tangents.
    std::vector<float> flat;
};

// Builds the data on the first call only, through a function-local static, and returns that same
// object afterwards. Main later reuses its App for the clip text timings, so nothing may shut that
// App down before then.
Curves& Shared() {
    static Curves c = [] {
        Curves s;
        Animation_Init(&s.app);
        s.clip = AnimationClip_Create(&s.app);
        // The fixed seed gives the same key values and sample sequence on every run, so timings
        // from separate runs compare.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-10, 10);
        for (int i = 0; i < CURVES; i++) {
            char name[16];
            snprintf(name, sizeof name, "c%d", i);
            int32_t curve = AnimationClip_AddCurve(&s.app, s.clip, name, "Transform", "position", 0, 0);
            // Keys sit at k * 0.25 for k = 0..7, that is 0, 0.25, ..., 1.75, so each curve spans
            // 1.75 seconds.
            for (int k = 0; k < KEY_COUNT; k++) AnimationClip_SetKey(&s.app, s.clip, curve, float(k) * 0.25f, value(random));
        }
        // Read back after every key is set, so the flat copy holds whatever time, value and
        // tangents AnimationClip_SetKey left on each key.
        const AnimationClip* clip = AnimationClip_Get(&s.app, s.clip);
        for (int i = 0; i < CURVES; i++)
            for (int k = 0; k < KEY_COUNT; k++) {
                const AnimKey& key = clip->curves[i].keys[k];
                // Four floats per key in the order time, value, in tangent, out tangent.
                // EvaluateFlat's offsets 0..3 depend on this order.
                s.flat.insert(s.flat.end(), {key.time, key.value, key.in_tangent, key.out_tangent});
            }
        // Times run from -0.1 to 1.85, a little past both ends of the 0..1.75 key range, so some
        // samples take the clamp branches before the first key and after the last.
        std::uniform_real_distribution<float> time(-0.1f, 1.85f);
        std::uniform_int_distribution<int> pick(0, CURVES - 1);
        for (int i = 0; i < SAMPLES; i++) {
            s.times.push_back(time(random));
            s.which.push_back(pick(random));
        }
        return s;
    }();
    return c;
}

// Sums every sample so the result depends on each evaluation. AnimationClip_Get takes a non-const
// App, hence the const_cast; the clip is only read here.
float EvaluateOurs(const Curves& c) {
    const AnimationClip* clip = AnimationClip_Get(const_cast<App*>(&c.app), c.clip);
    float sum = 0;
    for (int i = 0; i < SAMPLES; i++) sum += AnimCurve_Evaluate(&clip->curves[c.which[i]], c.times[i]);
    return sum;
}

// The same segments with nothing but the arithmetic: a linear scan of 8
// keys and the Hermite basis.
float EvaluateFlat(const Curves& c) {
    float sum = 0;
    for (int i = 0; i < SAMPLES; i++) {
        // Each curve occupies KEY_COUNT * 4 = 32 floats, so curve 3 starts at index 96.
        const float* k = &c.flat[size_t(c.which[i]) * KEY_COUNT * 4];
        float t = c.times[i];
        float v;
        // Before the first key the result holds at key 0's value. After the last key it holds at
        // key 7's value: offset 28 is that key's time and 29 its value.
        if (t <= k[0]) {
            v = k[1];
        } else if (t >= k[(KEY_COUNT - 1) * 4]) {
            v = k[(KEY_COUNT - 1) * 4 + 1];
        } else {
            // The scan stops at the segment whose end time is above t. It cannot pass key 7,
            // because this branch only runs when t is below key 7's time.
            int s = 0;
            while (t >= k[(s + 1) * 4]) s++;
            const float* a = k + s * 4;
            const float* b = a + 4;
            // The tangents are per unit time, so they are scaled by the segment length d. Example:
            // a at 0.25, b at 0.5 and t = 0.3 give d = 0.25 and u = 0.2.
            float d = b[0] - a[0];
            float u = (t - a[0]) / d, u2 = u * u, u3 = u2 * u;
            // Cubic Hermite basis h00, h10, h01, h11, applied in turn to a's value, a's out
            // tangent, b's value and b's in tangent.
            v = (2 * u3 - 3 * u2 + 1) * a[1] + (u3 - 2 * u2 + u) * d * a[3] + (-2 * u3 + 3 * u2) * b[1] +
                (u3 - u2) * d * b[2];
        }
        sum += v;
    }
    return sum;
}

// Each iteration is a full pass of a million samples, which is why the unit is milliseconds.
void BM_Evaluate(benchmark::State& state) {
    Curves& c = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateOurs(c));
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);

void BM_EvaluateFlat(benchmark::State& state) {
    Curves& c = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateFlat(c));
}
BENCHMARK(BM_EvaluateFlat)->Unit(benchmark::kMillisecond);

// A clip of 200 curves of 500 keys as text.
char* LargeClipText(App* app) {
    int32_t clip = AnimationClip_Create(app);
    AnimationClip* c = AnimationClip_Get(app, clip);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int i = 0; i < 200; i++) {
        char name[16];
        snprintf(name, sizeof name, "Kemik%d", i);
        // The curve is added empty. Its keys are filled in directly below rather than through
        // AnimationClip_SetKey.
        int32_t curve = AnimationClip_AddCurve(app, clip, name, "Transform", "rotation", 2, 0);
        // The record is fetched again after each AddCurve, so the curve pointer is never taken
        // from a record fetched before that curve existed.
        c = AnimationClip_Get(app, clip);
        AnimCurve* cur = &c->curves[curve];
        // calloc zeroes every key field, so the tangents start at 0 and only time and value are
        // written. The array is handed to the curve, with count and capacity both set to 500.
        cur->keys = static_cast<AnimKey*>(calloc(500, sizeof(AnimKey)));
        cur->key_count = cur->key_capacity = 500;
        for (int k = 0; k < 500; k++) {
            // Keys are 1/60 s apart, so 500 keys span 499/60 ≈ 8.32 s.
            cur->keys[k].time = float(k) / 60;
            cur->keys[k].value = value(random);
        }
    }
    // Reports the direct edits above to the clip before it is serialised.
    AnimationClip_Changed(app, clip);
    // The caller owns the returned text and frees it with free, as main does.
    return AnimationClip_ToText(app, clip);
}

}  // namespace

// RatioReporter records each benchmark's CPU time by name, so the ratio is printed after the run.
// The > 0 checks skip that line when a filter left either time unset.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.cpu_times["BM_Evaluate"];
    double flat = reporter.cpu_times["BM_EvaluateFlat"];
    if (ours > 0 && flat > 0)
        printf("AnimCurve_Evaluate, 8-key curves, 1,000,000 random times: ours/flat Hermite %.2fx (goal: within 1.5x)\n",
               ours / flat);

    // The clip round trip reuses the shared App, so Shared() builds it here even if no benchmark
    // ran.
    Curves& c = Shared();
    int32_t target = AnimationClip_Create(&c.app);
    char* text = LargeClipText(&c.app);
    // FromText loads into target, and the write and save timings serialise target as the reads
    // left it. BestOf returns seconds, which the * 1e3 below turns into milliseconds.
    double read = bench::BestOf(5, [&] { AnimationClip_FromText(&c.app, target, text); });
    // Each written text is freed at once, so five repetitions do not accumulate memory.
    double write = bench::BestOf(5, [&] { free(AnimationClip_ToText(&c.app, target)); });
    char path[64];
    // The process id in the name keeps concurrent runs from writing the same file. The file is
    // removed after timing.
    snprintf(path, sizeof path, "/tmp/kst_bench_clip_%d.kstanim", int(getpid()));
    double save = bench::BestOf(5, [&] { AnimationClip_SaveAs(&c.app, target, path); });
    remove(path);
    printf("clip of 200 curves x 500 keys (%zu bytes): read %.2f ms, write %.2f ms, save to a file %.2f ms\n",
           strlen(text), read * 1e3, write * 1e3, save * 1e3);
    free(text);
    // Shuts down the shared App last, after every use of c.app.
    Animation_Shutdown(&c.app);
    return 0;
}
