// Camera impulses and noise: generating impulses, their expiry, what a
// listening camera feels, and the noise profile table.

#include "camera/virtual_camera/camera_impulse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// This multiplier spreads small integers into seeds far apart, both for impulse serials and for
// the noise axes.
constexpr uint32_t kGolden = 0x9E3779B1u;
constexpr float kPi = 3.14159265f;

// Three rows of six (amplitude, frequency) pairs: two for x, two for y, two for roll.
const float kNoise[3][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.08f, 0.6f, 0.03f, 1.7f, 0.06f, 0.5f, 0.025f, 1.5f, 0.6f, 0.45f, 0.2f, 1.3f},
    {0.3f, 6, 0.1f, 15, 0.3f, 6.5f, 0.1f, 14, 1.5f, 4, 0.5f, 11},
};

const KST_FieldDesc impulse_source_fields[] = {
    {"shape", FIELD_INT, offsetof(CameraImpulseSource, shape)},
    {"duration", FIELD_FLOAT, offsetof(CameraImpulseSource, duration)},
    {"impulse_type", FIELD_INT, offsetof(CameraImpulseSource, impulse_type)},
    {"dissipation_distance", FIELD_FLOAT, offsetof(CameraImpulseSource, dissipation_distance)},
    {"dissipation_rate", FIELD_FLOAT, offsetof(CameraImpulseSource, dissipation_rate)},
    {"propagation_speed", FIELD_FLOAT, offsetof(CameraImpulseSource, propagation_speed)},
    {"default_velocity", FIELD_FLOAT3, offsetof(CameraImpulseSource, default_velocity)},
};

uint32_t Hash(uint32_t a) { return (a ^ (a >> 13)) * 1274126177u; }
// The low 16 bits of the mixed hash are mapped to about -1..1. For example, 0 gives -1 and 65535
// gives 1.
float Gradient(uint32_t h) { return float((h ^ (h >> 16)) & 0xFFFFu) / 32767.5f - 1.0f; }

// Delay allowance of an impulse: how long after its duration it may still arrive.
float Allowance(const CameraImpulse* i) {
    return i->impulse_type == 2 && i->propagation_speed > 0.0f ? i->dissipation_distance / i->propagation_speed
                                                               : 0.0f;
}

// What one impulse adds at a listening point.
void Feel(const CameraImpulse* i, float clock, const float p[3], float out[3]) {
    float attenuation = 1.0f, delay = 0.0f;
    // Type 0 ignores distance: every listening point feels it at full strength with no delay.
    if (i->impulse_type != 0) {
        float dx = p[0] - i->position[0], dy = p[1] - i->position[1];
        float d = std::sqrt(dx * dx + dy * dy);
        // Written this way, a NaN distance is also rejected. A point at or beyond the dissipation
        // distance feels nothing.
        if (!(d < i->dissipation_distance)) return;
        // Attenuation falls from 1 at the source to 0 at the edge. For example, half the distance
        // with rate 0.25 gives an exponent of 2, so 0.5² = 0.25.
        attenuation = std::pow(1.0f - d / i->dissipation_distance, 4.0f * i->dissipation_rate + 1.0f);
        if (i->impulse_type == 2 && i->propagation_speed > 0.0f) delay = d / i->propagation_speed;
    }
    // tau is the time since the impulse reached this point, which is its start plus the travel
    // delay.
    float tau = clock - i->start_time - delay;
    float u = 1.0f;
    // With a duration of zero, the time window is not checked and u stays at 1.
    if (i->duration > 0.0f) {
        u = tau / i->duration;
        if (u < 0.0f || u > 1.0f) return;
    }
    const float* v = i->velocity;
    float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float value[3];
    switch (i->shape) {
    case 0: {
        // This is a linear rise over the first 10% of the duration, then a quadratic fall to 0 at
        // the end. For example, u = 0.55 gives (1 - 0.5)² = 0.25.
        float k = u < 0.1f ? u / 0.1f : (1.0f - (u - 0.1f) / 0.9f) * (1.0f - (u - 0.1f) / 0.9f);
        for (int c = 0; c < 3; c++) value[c] = v[c] * k;
        break;
    }
    case 1:
        // A half sine that peaks at the midpoint of the duration.
        for (int c = 0; c < 3; c++) value[c] = v[c] * std::sin(kPi * u);
        break;
    case 2: {
        // Three cosine cycles fade out quadratically. Per-axis noise is added on top, at half the
        // velocity's length, with a seed offset per axis.
        float fall = (1.0f - u) * (1.0f - u);
        for (int c = 0; c < 3; c++)
            value[c] = v[c] * fall * std::cos(6.0f * kPi * u) +
                       speed * fall * 0.5f * GradientNoise1(25.0f * tau, i->seed + uint32_t(c));
        break;
    }
    default: {
        // Noise only, scaled by speed, with a fade in over the first 15% and a fade out over the
        // last 15%.
        float fade = u < 0.15f ? u / 0.15f : u > 0.85f ? (1.0f - u) / 0.15f : 1.0f;
        for (int c = 0; c < 3; c++) value[c] = speed * fade * GradientNoise1(15.0f * tau, i->seed + uint32_t(c));
        break;
    }
    }
    // The impulse's value is added to `out`, so contributions from several impulses sum. The
    // caller zeroes the sum first.
    for (int c = 0; c < 3; c++) out[c] += value[c] * attenuation;
}

}  // namespace

const KST_TypeDesc camera_impulse_source_desc = {
    "CameraImpulseSource", sizeof(CameraImpulseSource), alignof(CameraImpulseSource), 0, 0, 0, 0,
    impulse_source_fields, int32_t(sizeof impulse_source_fields / sizeof impulse_source_fields[0]), nullptr,
    nullptr, nullptr, CameraImpulseSource_OnAdd, nullptr, nullptr, nullptr,
};

// Newly added sources get these defaults: shape 1, impulse type 1, and a downward default
// velocity.
void CameraImpulseSource_OnAdd(App*, void* record, Entity) {
    CameraImpulseSource* s = static_cast<CameraImpulseSource*>(record);
    memset(s, 0, sizeof *s);
    s->shape = 1;
    s->duration = 0.2f;
    s->impulse_type = 1;
    s->dissipation_distance = 100.0f;
    s->dissipation_rate = 0.25f;
    s->propagation_speed = 343.0f;
    s->default_velocity[1] = -1.0f;
}

// This is one-dimensional gradient noise. Two hashed gradients at the lattice points around x are
// blended, so the result is 0 at every integer x. Non-finite input gives 0.
float GradientNoise1(float x, uint32_t seed) {
    if (!std::isfinite(x)) return 0.0f;
    // At a magnitude of 2^23 or more, a float has no fraction, so x is used as is and f becomes 0.
    float fi = std::fabs(x) >= 8388608.0f ? x : std::floor(x);
    float f = x - fi;
    // The lattice index is wrapped into 32 bits, so negative and huge inputs still hash.
    uint32_t i = uint32_t(int64_t(std::fmod(double(fi), 4294967296.0)));
    uint32_t a = seed * 668265263u + i * 374761393u;
    float g0 = Gradient(Hash(a)), g1 = Gradient(Hash(a + 374761393u));
    // The fade is 6f⁵ - 15f⁴ + 10f³, which has zero first and second derivatives at f = 0 and f =
    // 1.
    float s = f * f * f * (f * (6.0f * f - 15.0f) + 10.0f);
    return 2.0f * (g0 * f * (1.0f - s) + g1 * (f - 1.0f) * s);
}

void VirtualCamera_NoiseAt(int32_t profile, float time, float xy[2], float* roll) {
    xy[0] = xy[1] = 0.0f;
    if (roll) *roll = 0.0f;
    // Only profiles 1 and 2 give noise. Any other value leaves zeros.
    if (profile != 1 && profile != 2) return;
    const float* r = kNoise[profile];
    float sum[3];
    for (int axis = 0; axis < 3; axis++) {
        // Each axis reads four floats: two (amplitude, frequency) pairs. Each pair samples the
        // noise with its own seed, offset by 0.37 so time 0 does not land on a lattice zero.
        const float* pair = r + axis * 4;
        uint32_t seed = uint32_t(axis * 2 + 1) * kGolden;
        sum[axis] = pair[0] * GradientNoise1(time * pair[1] + 0.37f, seed) +
                    pair[2] * GradientNoise1(time * pair[3] + 0.37f, seed + kGolden);
    }
    xy[0] = sum[0];
    xy[1] = sum[1];
    if (roll) *roll = sum[2];
}

// The source's settings are copied into a new impulse stamped with the current impulse clock.
// Storage doubles from 16. A missing source, missing state or failed realloc returns 0 and adds
// nothing.
int CameraImpulse_GenerateAt(App* app, Entity source, const float position[3], const float velocity[3]) {
    if (!app || !app->world || !position || !velocity) return 0;
    const CameraImpulseSource* s =
        static_cast<const CameraImpulseSource*>(Component_Get(app, source, KST_TYPE_CAMERA_IMPULSE_SOURCE));
    VirtualCameraState* state = s ? VirtualCameras_State(app) : nullptr;
    if (!state) return 0;
    if (state->impulse_count == state->impulse_capacity) {
        int32_t capacity = state->impulse_capacity ? state->impulse_capacity * 2 : 16;
        void* grown = realloc(state->impulses, size_t(capacity) * sizeof(CameraImpulse));
        if (!grown) return 0;
        state->impulses = static_cast<CameraImpulse*>(grown);
        state->impulse_capacity = capacity;
    }
    CameraImpulse* i = &state->impulses[state->impulse_count++];
    memcpy(i->position, position, sizeof i->position);
    memcpy(i->velocity, velocity, sizeof i->velocity);
    i->shape = s->shape;
    i->impulse_type = s->impulse_type;
    i->duration = std::max(s->duration, 0.0f);
    // A distance that is not positive becomes 0.001, because Feel divides by it.
    i->dissipation_distance = s->dissipation_distance > 0.0f ? s->dissipation_distance : 0.001f;
    i->dissipation_rate = std::clamp(s->dissipation_rate, 0.0f, 1.0f);
    i->propagation_speed = s->propagation_speed;
    i->start_time = state->impulse_clock;
    // The serial is bumped first, so each impulse gets its own seed.
    i->seed = ++state->impulse_serial * kGolden;
    return 1;
}

int CameraImpulse_GenerateWithForce(App* app, Entity source, float force) {
    if (!app || !app->world) return 0;
    const CameraImpulseSource* s =
        static_cast<const CameraImpulseSource*>(Component_Get(app, source, KST_TYPE_CAMERA_IMPULSE_SOURCE));
    if (!s) return 0;
    float world[16];
    Transform_WorldMatrix(world, app, source);
    float velocity[3];
    for (int c = 0; c < 3; c++) velocity[c] = s->default_velocity[c] * force;
    // world + 12 is the translation column of the source's world matrix, used as the impulse's
    // position.
    return CameraImpulse_GenerateAt(app, source, world + 12, velocity);
}

int CameraImpulse_Generate(App* app, Entity source) { return CameraImpulse_GenerateWithForce(app, source, 1.0f); }

void CameraImpulses_Expire(VirtualCameraState* state) {
    for (int32_t k = 0; k < state->impulse_count;) {
        const CameraImpulse* i = &state->impulses[k];
        // An impulse is removed once the clock passes its duration plus its delay allowance. The
        // last impulse takes its slot and k stays put, so the moved impulse is checked as well.
        if (state->impulse_clock - i->start_time > i->duration + Allowance(i))
            state->impulses[k] = state->impulses[--state->impulse_count];
        else
            k++;
    }
}

void VirtualCamera_AddNoiseAndImpulses(VirtualCameraState* state, VirtualCamera* c, const float* camera_world,
                                       const float framed[3], float dt) {
    float* offset = c->pose_offset;
    // Roll is reset on every call. The x, y and z offsets are added to the values already in
    // pose_offset.
    offset[3] = 0.0f;
    if (c->noise_profile != 0 && c->noise_amplitude != 0.0f) {
        c->noise_time += dt * c->noise_frequency;
        float xy[2], roll;
        VirtualCamera_NoiseAt(c->noise_profile, c->noise_time, xy, &roll);
        // The noise moves the camera along its own right and up axes, taken from the world matrix
        // columns and normalized.
        float right[3] = {camera_world[0], camera_world[1], camera_world[2]};
        float up[3] = {camera_world[4], camera_world[5], camera_world[6]};
        float rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
        float ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
        for (int k = 0; k < 3; k++) {
            // If an axis has near-zero length, world x or world y is used instead.
            right[k] = rl > 1e-12f ? right[k] / rl : float(k == 0);
            up[k] = ul > 1e-12f ? up[k] / ul : float(k == 1);
            offset[k] += c->noise_amplitude * (xy[0] * right[k] + xy[1] * up[k]);
        }
        offset[3] = c->noise_amplitude * roll;
    }
    if (!c->impulse_listen || state->impulse_count == 0) return;
    // Impulses are felt at the framed position after the noise shift in x and y.
    const float p[3] = {framed[0] + offset[0], framed[1] + offset[1], framed[2]};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t k = 0; k < state->impulse_count; k++) Feel(&state->impulses[k], state->impulse_clock, p, sum);
    for (int k = 0; k < 3; k++)
        if (std::isfinite(sum[k])) offset[k] += sum[k] * c->impulse_gain;
}
