#pragma once
// Small helpers shared by the particle passes that work in world space:
// moving points and vectors between the simulation frame and the world, and
// a particle's radius for collision and triggers.

#include <cmath>

#include "particles/particle_sim.h"

struct SimFrame {
    const float* origin;
    const float (*axes)[3];
    explicit SimFrame(const ParticleSim* sim) : origin(sim->sim_origin), axes(sim->sim_axes) {}
    void VectorToWorld(const float v[3], float out[3]) const {
        for (int c = 0; c < 3; c++) out[c] = v[0] * axes[0][c] + v[1] * axes[1][c] + v[2] * axes[2][c];
    }
    void PointToWorld(const float p[3], float out[3]) const {
        VectorToWorld(p, out);
        for (int c = 0; c < 3; c++) out[c] += origin[c];
    }
    void VectorToSim(const float w[3], float out[3]) const {
        for (int k = 0; k < 3; k++) out[k] = axes[k][0] * w[0] + axes[k][1] * w[1] + axes[k][2] * w[2];
    }
    void PointToSim(const float w[3], float out[3]) const {
        const float d[3] = {w[0] - origin[0], w[1] - origin[1], w[2] - origin[2]};
        VectorToSim(d, out);
    }
};

// max(scale, 0) x half the larger of the particle's x and y size.
inline float ParticleRadius(const ParticleSim* sim, int32_t i, float scale) {
    const float* size = sim->visual_modules_active ? sim->size[i] : sim->birth_size[i];
    return fmaxf(scale, 0.0f) * 0.5f * fmaxf(fabsf(size[0]), fabsf(size[1]));
}

// Queues the death sub-emitter events of a particle removed at a world
// position with a world velocity.
void PushDeathEvents(const ParticleSystem* ps, ParticleSim* sim, int32_t index, const float position[3],
                     const float velocity[3]);
