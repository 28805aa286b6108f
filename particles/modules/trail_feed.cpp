// The end of every particle step: the identifier streams that lights and
// ribbons read, and the feed of particle-mode trails.

#include <cstdlib>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"

void FeedTrails(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    if (sim->capacity <= 0) return;
    const int ribbons = ps->trails_enabled && ps->trails_mode == 1;
    if (!sim->particle_id && ((ps->lights_enabled && !ps->lights_random_distribution) ||
                              (ribbons && ps->trails_ribbon_count > 1))) {
        sim->particle_id = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(sim->capacity)));
        if (!sim->particle_id) return;
        for (int32_t j = 0; j < sim->count; j++) sim->particle_id[RingSlot(sim, j)] = sim->next_particle_id + j;
        sim->next_particle_id += sim->count;
    }
    if (ribbons && ps->trails_split_sub_emitter_ribbons && !sim->ribbon_group) {
        sim->ribbon_group = static_cast<uint32_t*>(calloc(size_t(sim->capacity), sizeof(uint32_t)));
        if (!sim->ribbon_group) return;
    }
    StepTrailSlots(ps, sim, dt);
}
