// The colour, size and texture-sheet modules: a particle's current size,
// colour and sheet frame from its birth values, its normalised age and its
// speed. Curves choosing between two constants or curves draw their fraction
// from the particle's seed, so a particle keeps its choice for its life.

#include <cmath>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

// Per-particle random fraction numbers of the modules.
enum : uint32_t {
    kSaltSizeX = 21, kSaltSizeY = 22, kSaltSizeZ = 23,
    kSaltSpeedSizeX = 24, kSaltSpeedSizeY = 25, kSaltSpeedSizeZ = 26,
    kSaltColor = 31, kSaltColorBySpeed = 32,
    kSaltStartFrame = 41, kSaltFrameOverTime = 42, kSaltRow = 43,
};

inline float Value(const MinMaxCurve* c, float t, uint32_t seed, uint32_t salt) {
    return c->mode == MINMAX_CURVE_CONSTANT ? c->max : MM(c, t, seed, salt);
}

void Tint(float color[4], const MinMaxGradient* g, float t, uint32_t seed, uint32_t salt) {
    float factor[4];
    if (g->mode == MINMAX_GRADIENT_COLOR)
        memcpy(factor, g->max_color, sizeof factor);
    else
        MinMaxGradient_Evaluate(factor, g, t, MinMax_RandomFraction(seed, salt));
    for (int c = 0; c < 4; c++) color[c] *= factor[c];
}

// Where the speed lies in [lo, hi], clamped; 0 for an empty range.
float RangeFraction(float speed, const float range[2]) {
    const float lo = range[0], hi = range[1];
    if (hi == lo) return 0.0f;
    const float u = (speed - lo) / (hi - lo);
    return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
}

// Three factors of a size module at u: one curve for all axes or one per axis.
void SizeFactors(float out[3], const MinMaxCurve* x, const MinMaxCurve* y, const MinMaxCurve* z, int separate,
                 float u, uint32_t seed, uint32_t salt_x) {
    out[0] = Value(x, u, seed, salt_x);
    out[1] = separate ? Value(y, u, seed, salt_x + 1) : out[0];
    out[2] = separate ? Value(z, u, seed, salt_x + 2) : out[0];
}

int32_t SheetFrame(const ParticleSystem* ps, const ParticleSim* sim, int32_t i, float t, float speed) {
    const uint32_t s = sim->seed[i];
    const int64_t tx = ps->sheet_tiles_x > 1 ? ps->sheet_tiles_x : 1;
    const int64_t ty = ps->sheet_tiles_y > 1 ? ps->sheet_tiles_y : 1;
    int64_t n;
    if (ps->sheet_mode == 1)
        n = ps->sheet_sprite_count > 0 ? ps->sheet_sprite_count : 1;
    else
        n = ps->sheet_animation == 1 ? tx : tx * ty;
    float p;
    if (ps->sheet_time_mode == 1) {
        p = float(n) * RangeFraction(speed, ps->sheet_speed_range);
    } else if (ps->sheet_time_mode == 2) {
        p = sim->age[i] * ps->sheet_fps;
    } else {
        p = float(n) * Value(&ps->sheet_frame_over_time, t, s, kSaltFrameOverTime);
        if (ps->sheet_cycles > 0) p *= float(ps->sheet_cycles);
    }
    const float a = Value(&ps->sheet_start_frame, t, s, kSaltStartFrame) + p;
    // Far outside any table: such a frame draws the main rectangle anyway.
    const double floor_a = std::isfinite(a) ? floor(double(a)) : 0.0;
    int64_t frame = floor_a > 4e18 ? int64_t(4e18) : (floor_a < -4e18 ? int64_t(-4e18) : int64_t(floor_a));
    const int64_t cycles = ps->sheet_cycles > 1 ? ps->sheet_cycles : 1;
    if (ps->sheet_time_mode != 1 && ps->sheet_time_mode != 2 && frame >= n * cycles) {
        frame = n - 1;  // the last frame holds at the end of life
    } else if (frame < 0 || frame >= n) {
        frame %= n;
        if (frame < 0) frame += n;
    }
    if (ps->sheet_mode != 1 && ps->sheet_animation == 1) {
        const double row = ps->sheet_row_mode == 1
                               ? floor(double(MinMax_RandomFraction(s, kSaltRow)) * double(ty))
                               : double(ps->sheet_row_index);
        if (row >= 0.0) frame += tx * (row < double(ty - 1) ? int64_t(row) : ty - 1);
    }
    return frame > INT32_MAX ? INT32_MAX : int32_t(frame);
}

}  // namespace

int32_t Visuals(const ParticleSystem* ps, ParticleSim* sim, int32_t i, float t, float speed, float size_factor) {
    const uint32_t s = sim->seed[i];
    float size[3];
    memcpy(size, sim->birth_size[i], sizeof size);
    if (ps->size_enabled) {
        float f[3];
        SizeFactors(f, &ps->size_x, &ps->size_y, &ps->size_z, ps->size_separate_axes, t, s, kSaltSizeX);
        for (int c = 0; c < 3; c++) size[c] *= f[c];
    }
    if (ps->size_by_speed_enabled) {
        const float u = RangeFraction(speed, ps->size_by_speed_range);
        float g[3];
        SizeFactors(g, &ps->size_by_speed_x, &ps->size_by_speed_y, &ps->size_by_speed_z,
                    ps->size_by_speed_separate_axes, u, s, kSaltSpeedSizeX);
        for (int c = 0; c < 3; c++) size[c] *= g[c];
    }
    if (size_factor != 1.0f)
        for (int c = 0; c < 3; c++) size[c] *= size_factor;
    memcpy(sim->size[i], size, sizeof size);

    float color[4];
    memcpy(color, sim->birth_color[i], sizeof color);
    if (ps->color_enabled) Tint(color, &ps->color_over_lifetime, t, s, kSaltColor);
    if (ps->color_by_speed_enabled)
        Tint(color, &ps->color_by_speed, RangeFraction(speed, ps->color_by_speed_range), s, kSaltColorBySpeed);
    memcpy(sim->color[i], color, sizeof color);

    const int32_t frame = ps->sheet_enabled ? SheetFrame(ps, sim, i, t, speed) : 0;
    sim->sheet_frame[i] = frame;
    return frame;
}
