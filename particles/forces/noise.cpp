// Particle turbulence: three channels of fractal improved gradient noise at a
// particle's position, scrolled through time, turned into an extra velocity,
// rotation speeds and a size factor.

#include <cmath>

#include "core/noise/noise_permutation.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

// Indexed by the low four bits of a hashed corner; Grad dots the chosen entry of each table with
// the offset from that corner.
const float kGradX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0};
const float kGradY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1};
const float kGradZ[16] = {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1};

// One lattice coordinate: the cell (modulo 256), the fraction and its fade.
struct Axis {
    // Always 0..255 after AxisOf, so P lookups of cell and cell + 1 stay inside the permutation
    // table.
    int32_t cell;
    float f;
    float fade;
};

// Quintic easing with zero slope at both ends: Fade(0) = 0, Fade(1) = 1, and Fade(0.5) = ((3 - 15)
// * 0.5 + 10) * 0.125 = 0.5.
float Fade(float f) { return ((6.0f * f - 15.0f) * f + 10.0f) * f * f * f; }

Axis AxisOf(float v) {
    Axis a;
    // Below 2^30 the float floor converts to int32 without overflow. Example: v = -1.25 gives
    // floored -2, cell -2 & 255 = 254, f = 0.75.
    if (fabsf(v) < 1073741824.0f) {
        const float floored = floorf(v);
        a.cell = int32_t(floored) & 255;
        a.f = v - floored;
    } else {
        // beyond what the lattice can number the noise only has to stay bounded
        const double floored = floor(double(v));
        // fmod keeps the sign, so fmod(-3, 256) = -3, and the +256 with the mask on the next line
        // makes it cell 253; infinity and NaN give cell 0.
        const double wrapped = std::isfinite(floored) ? fmod(floored, 256.0) : 0.0;
        a.cell = (int32_t(wrapped) + 256) & 255;
        a.f = std::isfinite(floored) ? float(double(v) - floored) : 0.0f;
    }
    // Also catches NaN and a fraction rounded just past 1, so the fade input stays within [0, 1].
    if (!(a.f >= 0.0f && a.f <= 1.0f)) a.f = 0.0f;
    a.fade = Fade(a.f);
    return a;
}

// The mask lets callers pass sums up to 511 (a cell plus 1 plus a table value) without reading
// past the 256 entries.
int32_t P(int32_t i) { return kNoisePermutation[i & 255]; }

float Grad(int32_t h, float dx, float dy, float dz) { return kGradX[h & 15] * dx + kGradY[h & 15] * dy + kGradZ[h & 15] * dz; }

float Lerp(float t, float a, float b) { return a + t * (b - a); }

float Noise(const Axis& x, const Axis& y, const Axis& z) {
    // The eight cube corners are hashed in a chain: x cell, then y added to its permutation value,
    // then z.
    const int32_t A = P(x.cell) + y.cell, AA = P(A) + z.cell, AB = P(A + 1) + z.cell;
    const int32_t B = P(x.cell + 1) + y.cell, BA = P(B) + z.cell, BB = P(B + 1) + z.cell;
    const float fx = x.f, fy = y.f, fz = z.f;
    // near blends the four corners at z = cell and far those at z = cell + 1, fading x, then y,
    // then z, so the result is continuous across cell borders.
    const float near = Lerp(y.fade, Lerp(x.fade, Grad(P(AA), fx, fy, fz), Grad(P(BA), fx - 1, fy, fz)),
                            Lerp(x.fade, Grad(P(AB), fx, fy - 1, fz), Grad(P(BB), fx - 1, fy - 1, fz)));
    const float far = Lerp(y.fade, Lerp(x.fade, Grad(P(AA + 1), fx, fy, fz - 1), Grad(P(BA + 1), fx - 1, fy, fz - 1)),
                           Lerp(x.fade, Grad(P(AB + 1), fx, fy - 1, fz - 1), Grad(P(BB + 1), fx - 1, fy - 1, fz - 1)));
    return Lerp(z.fade, near, far);
}

float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void NoiseSample(float out[3], const ParticleSystem* ps, const float p[3], float scroll) {
    const int32_t octaves = ps->noise_octaves < 1 ? 1 : (ps->noise_octaves > 4 ? 4 : ps->noise_octaves);
    // Fixed offsets place the three channels at separate spots in the lattice so they do not
    // mirror each other.
    static const float kShiftX[3] = {0.0f, 31.7f, 67.3f};
    static const float kShiftY[3] = {0.0f, 53.89f, 114.41f};
    float f = ps->noise_frequency, a = 1.0f, sum = 0.0f;
    float channel[3] = {0.0f, 0.0f, 0.0f};
    const Axis scroll_axis = AxisOf(scroll);
    // Quality 0 never varies y, so its y axes are built once here rather than on every octave.
    const Axis constant_y[3] = {AxisOf(kShiftY[0]), AxisOf(kShiftY[1]), AxisOf(kShiftY[2])};
    for (int32_t o = 0; o < octaves; o++) {
        for (int c = 0; c < 3; c++) {
            const Axis x = AxisOf(p[0] * f + kShiftX[c]);
            // Quality 2 and above sample full 3D with z scrolled; quality 1 uses z = scroll alone;
            // quality 0 also fixes y, leaving x and time.
            if (ps->noise_quality >= 2) {
                channel[c] += a * Noise(x, AxisOf(p[1] * f + kShiftY[c]), AxisOf(p[2] * f + scroll));
            } else if (ps->noise_quality == 1) {
                channel[c] += a * Noise(x, AxisOf(p[1] * f + kShiftY[c]), scroll_axis);
            } else {
                channel[c] += a * Noise(x, constant_y[c], scroll_axis);
            }
        }
        sum += a;
        a *= ps->noise_octave_multiplier;
        f *= ps->noise_octave_scale;
    }
    // Dividing by the amplitude total keeps several octaves near one octave's range (2 octaves at
    // multiplier 0.5 divide by 1.5); a total of zero or less yields 0.
    for (int c = 0; c < 3; c++) out[c] = sum > 0.0f ? Clamp1(channel[c] / sum) : 0.0f;
}

void NoiseEffect(const ParticleSystem* ps, const ParticleSim* sim, int32_t i, float t, float velocity[3],
                 float rates[3], float* size_factor) {
    const uint32_t seed = sim->seed[i];
    float n[3];
    NoiseSample(n, ps, sim->position[i], sim->noise_scroll);
    // The curves read the noise moved from [-1, 1] to [0, 1]; without separate axes, y and z reuse
    // the x curve and the x strength.
    if (ps->noise_remap_enabled) {
        const MinMaxCurve* ry = ps->noise_separate_axes ? &ps->noise_remap_y : &ps->noise_remap_x;
        const MinMaxCurve* rz = ps->noise_separate_axes ? &ps->noise_remap_z : &ps->noise_remap_x;
        n[0] = MM(&ps->noise_remap_x, (n[0] + 1.0f) * 0.5f, seed, 71);
        n[1] = MM(ry, (n[1] + 1.0f) * 0.5f, seed, 72);
        n[2] = MM(rz, (n[2] + 1.0f) * 0.5f, seed, 73);
    }
    const float sx = MM(&ps->noise_strength_x, t, seed, 74);
    const float sy = ps->noise_separate_axes ? MM(&ps->noise_strength_y, t, seed, 75) : sx;
    const float sz = ps->noise_separate_axes ? MM(&ps->noise_strength_z, t, seed, 76) : sx;
    // With damping the strength is scaled by the noise frequency.
    const float k = ps->noise_damping ? ps->noise_frequency : 1.0f;
    const float X = sx * n[0] * k, Y = sy * n[1] * k, Z = sz * n[2] * k;
    const float q = MM(&ps->noise_position_amount, t, seed, 77);
    velocity[0] += X * q;
    velocity[1] += Y * q;
    velocity[2] += Z * q;
    const float r = MM(&ps->noise_rotation_amount, t, seed, 78) * 57.2957763671875f;
    // Rate index 2 is always written; indices 0 and 1 follow the noise only for systems with 3D
    // start rotation and are zeroed otherwise.
    rates[2] = Z * r;
    rates[0] = ps->start_rotation_3d ? X * r : 0.0f;
    rates[1] = ps->start_rotation_3d ? Y * r : 0.0f;
    const float m = MM(&ps->noise_size_amount, t, seed, 79);
    // Floored at 0: X = 0.5 with an amount of -4 gives 1 - 2 = -1, stored as 0.
    const float factor = X * m + 1.0f;
    *size_factor = factor < 0.0f ? 0.0f : factor;
}
