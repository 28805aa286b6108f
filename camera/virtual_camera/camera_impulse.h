#pragma once
// Camera impulses (short shakes emitted at a point and felt by listening
// virtual cameras) and the continuous noise profiles.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

// Component type 79.
struct CameraImpulseSource {
    int32_t shape;
    float duration;
    int32_t impulse_type;  // 0 uniform, 1 dissipating, 2 propagating
    float dissipation_distance;
    float dissipation_rate;
    float propagation_speed;
    float default_velocity[3];
};

void CameraImpulseSource_OnAdd(App* app, void* record, Entity entity);
int CameraImpulse_GenerateAt(App* app, Entity source, const float position[3], const float velocity[3]);
int CameraImpulse_Generate(App* app, Entity source);
int CameraImpulse_GenerateWithForce(App* app, Entity source, float force);
// Noise sample of profile row 1 or 2 at a time; zeros for any other row.
void VirtualCamera_NoiseAt(int32_t profile, float time, float xy[2], float* roll);
// One-dimensional gradient noise in about -1..1, 0 at every integer.
float GradientNoise1(float x, uint32_t seed);
