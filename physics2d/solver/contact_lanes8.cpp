// The contact stages on groups of 8 lanes with 256-bit AVX2 vectors. Only
// the code below the target switch uses AVX2 (no FMA, no host tuning); the
// headers above it compile for the baseline, so no inline function shared
// with other files is emitted here with instructions older processors lack.
// The step calls in only after the processor reported AVX2.

#include <immintrin.h>

#include <cstring>

#include "physics2d/solver/contact_lanes.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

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

// Lane k's first 8 floats become element k of out[0] to out[7]: two 4 x 4
// transposes per half of the lanes.
void LoadStates(const float* const states[8], V out[8]) {
    for (int half = 0; half < 2; half++) {
        __m128 lo[4], hi[4];
        for (int k = 0; k < 4; k++) {
            lo[k] = _mm_loadu_ps(states[k] + 4 * half);
            hi[k] = _mm_loadu_ps(states[k + 4] + 4 * half);
        }
        _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
        _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
        for (int f = 0; f < 4; f++) out[4 * half + f] = {_mm256_set_m128(hi[f], lo[f])};
    }
}
void StoreStates(float* const states[8], V a, V b, V c, V d) {
    __m128 lo[4] = {_mm256_castps256_ps128(a.v), _mm256_castps256_ps128(b.v), _mm256_castps256_ps128(c.v),
                    _mm256_castps256_ps128(d.v)};
    __m128 hi[4] = {_mm256_extractf128_ps(a.v, 1), _mm256_extractf128_ps(b.v, 1), _mm256_extractf128_ps(c.v, 1),
                    _mm256_extractf128_ps(d.v, 1)};
    _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
    _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
    for (int k = 0; k < 4; k++) {
        if (states[k]) _mm_storeu_ps(states[k], lo[k]);
        if (states[k + 4]) _mm_storeu_ps(states[k + 4], hi[k]);
    }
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
