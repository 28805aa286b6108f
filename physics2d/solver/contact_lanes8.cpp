// The contact stages on groups of 8 lanes with 256-bit AVX2 vectors. Only
// the code below the target switch uses AVX2 (no FMA, no host tuning); the
// headers above it compile for the baseline, so no inline function shared
// with other files is emitted here with instructions older processors lack.
// The step calls in only after the processor reported AVX2.

#include <immintrin.h>

#include <cstring>

#include "physics2d/solver/contact_lanes.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

constexpr int kWidth = 8;

struct V {
    __m256 v;
};
inline V Load(const float* p) { return {_mm256_load_ps(p)}; }
inline void Store(float* p, V a) { _mm256_store_ps(p, a.v); }
inline V Splat(float x) { return {_mm256_set1_ps(x)}; }
inline V Zero() { return {_mm256_setzero_ps()}; }
inline V operator+(V a, V b) { return {_mm256_add_ps(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline V Neg(V a) { return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }
inline V Min(V a, V b) { return {_mm256_min_ps(a.v, b.v)}; }
inline V Max(V a, V b) { return {_mm256_max_ps(a.v, b.v)}; }
inline V Greater(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline V Less(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline V NotEqual(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)}; }
inline V And(V a, V b) { return {_mm256_and_ps(a.v, b.v)}; }
inline V Select(V mask, V a, V b) {
    return {_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v))};
}

#include "physics2d/solver/lane_kernels.inl"

}  // namespace

void WideWarmStart8(RigidStepState* step, int32_t group) { WarmStartGroup(step, group); }
void WideSolve8(RigidStepState* step, int32_t group, float inv_h, float push_speed, int use_bias) {
    SolveGroup(step, group, inv_h, push_speed, use_bias);
}
void WideRestitution8(RigidStepState* step, int32_t group, float bounce_threshold) {
    RestituteGroup(step, group, bounce_threshold);
}

void WideStageWork8(const SolverContext2D* x, int32_t stage, int32_t colour, int32_t first, int32_t end) {
    RigidStepState* step = x->step;
    const int32_t base = stage == 6 ? 0 : step->lane_group_colour_start[colour];
    for (int32_t k = first; k < end; k++) {
        const int32_t group = base + k;
        switch (stage) {
            case 1: WarmStartGroup(step, group); break;
            case 2: SolveGroup(step, group, x->inv_h, x->push_speed, 1); break;
            case 4: SolveGroup(step, group, x->inv_h, x->push_speed, 0); break;
            case 5: RestituteGroup(step, group, x->bounce_threshold); break;
            case 6: WideStore(step, group); break;
            default: return;
        }
    }
}

#pragma GCC pop_options
