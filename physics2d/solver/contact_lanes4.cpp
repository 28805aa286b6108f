// The contact stages on groups of 4 lanes with 128-bit SSE2 vectors, the
// baseline of every x86-64 processor.

#include <xmmintrin.h>
#include <emmintrin.h>

#include <cstring>

#include "physics2d/solver/contact_lanes.h"

namespace {

constexpr int kWidth = 4;

// This file and the 8-lane file define V and the same helpers under one set of names, so the
// kernel file included below builds for either width.
struct V {
    __m128 v;
};
// Aligned access needs 16 bytes, which the 32-byte block and the 688-byte groups give every row.
inline V Load(const float* p) { return {_mm_load_ps(p)}; }
inline void Store(float* p, V a) { _mm_store_ps(p, a.v); }
inline V Splat(float x) { return {_mm_set1_ps(x)}; }
inline V Zero() { return {_mm_setzero_ps()}; }
inline V operator+(V a, V b) { return {_mm_add_ps(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm_sub_ps(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm_mul_ps(a.v, b.v)}; }
// Flips only the sign bit, so zero and NaN are negated too.
inline V Neg(V a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
// With a NaN operand these give the second one, in both widths alike.
inline V Min(V a, V b) { return {_mm_min_ps(a.v, b.v)}; }
inline V Max(V a, V b) { return {_mm_max_ps(a.v, b.v)}; }
// Comparisons give all-ones or all-zero lanes for And and Select; Greater and Less are false on
// NaN and NotEqual is true, as in the 8-lane file.
inline V Greater(V a, V b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline V Less(V a, V b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline V NotEqual(V a, V b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
inline V And(V a, V b) { return {_mm_and_ps(a.v, b.v)}; }
inline V Select(V mask, V a, V b) { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }

// Lane k's first 8 floats become element k of out[0] to out[7].
void LoadStates(const float* const states[4], V out[8]) {
    // Unaligned loads, as body states need not be aligned; each transpose turns four lanes' fields
    // into four field vectors, half 0 giving fields 0 to 3 and half 1 fields 4 to 7.
    for (int half = 0; half < 2; half++) {
        __m128 r0 = _mm_loadu_ps(states[0] + 4 * half), r1 = _mm_loadu_ps(states[1] + 4 * half);
        __m128 r2 = _mm_loadu_ps(states[2] + 4 * half), r3 = _mm_loadu_ps(states[3] + 4 * half);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[4 * half] = {r0}, out[4 * half + 1] = {r1}, out[4 * half + 2] = {r2}, out[4 * half + 3] = {r3};
    }
}
// Only the first four fields go back, one 16-byte store per lane; null entries are skipped.
void StoreStates(float* const states[4], V a, V b, V c, V d) {
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
    if (states[0]) _mm_storeu_ps(states[0], a.v);
    if (states[1]) _mm_storeu_ps(states[1], b.v);
    if (states[2]) _mm_storeu_ps(states[2], c.v);
    if (states[3]) _mm_storeu_ps(states[3], d.v);
}

#include "physics2d/solver/lane_kernels.inl"

}  // namespace

// The exported 4-lane entries; each runs the kernel compiled into this file.
void WideWarmStart4(RigidStepState* step, int32_t group) { WarmStartGroup(step, group); }
void WideSolve4(RigidStepState* step, int32_t group, float inv_h, float push_speed, int use_bias) {
    SolveGroup(step, group, inv_h, push_speed, use_bias);
}
void WideRestitution4(RigidStepState* step, int32_t group, float bounce_threshold) {
    RestituteGroup(step, group, bounce_threshold);
}
