// The particle-mode trails of a step: the trail clock, one trail slot per
// particle fed with its position while it lives, points expiring after the
// trail's lifetime, and slots left to fade (or released) once their particle
// is gone. The slots' records and their point rings belong to the particle
// drawing (TrailSlot, TrailPush, TrailReset); until that code is part of the
// build, a step feeds no trail points.

#include <cmath>
#include <cstdlib>

#include "particles/interact/interact_math.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

// Marks slot s unused and empty and pushes it onto the free list. Its points array and capacity
// are left alone, so a reused slot keeps its ring.
void ReleaseSlot(ParticleSim* sim, int32_t s) {
    TrailSlot* slot = &sim->trails[s];
    slot->in_use = 0;
    slot->orphaned = 0;
    slot->count = 0;
    void* list = sim->free_trails;
    if (!GrowOwned(&list, &sim->free_trail_capacity, sim->free_trail_count + 1, sizeof(int32_t), 64)) return;
    sim->free_trails = static_cast<int32_t*>(list);
    sim->free_trails[sim->free_trail_count++] = s;
}

// Drops points from the oldest end, wrapping head. Points are pushed in clock order, so it stops
// at the first young one. With clock 5.0 and lifetime 1.5, points at 3.2 and 3.4 go and 3.6 stays.
void Expire(TrailSlot* slot, double clock, float lifetime) {
    while (slot->count > 0 && clock - slot->points[slot->head].time > double(lifetime)) {
        slot->head = slot->head + 1 >= slot->capacity ? 0 : slot->head + 1;
        slot->count--;
    }
}

// Requires count > 0. With capacity 16, head 14 and count 4 this gives index 1; the 64-bit sum
// keeps head + count from overflowing.
const TrailPoint* Newest(const TrailSlot* slot) {
    return &slot->points[(int64_t(slot->head) + slot->count - 1) % slot->capacity];
}

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The particle's own slot, or a free or new one; -1 when none can be had.
int32_t SlotFor(ParticleSim* sim, int32_t i) {
    // An orphaned slot still fades for a dead particle, so a new occupant of ring slot i starts a
    // fresh slot rather than extending it.
    const int32_t own = sim->trail_slot[i];
    if (own >= 0 && own < sim->trail_count && sim->trails[own].in_use && !sim->trails[own].orphaned) return own;
    int32_t s;
    // Released slots are reused last-in first-out before the array grows (doubling from 64).
    if (sim->free_trail_count > 0) {
        s = sim->free_trails[--sim->free_trail_count];
    } else {
        void* rows = sim->trails;
        if (!GrowOwned(&rows, &sim->trail_capacity, sim->trail_count + 1, sizeof(TrailSlot), 64)) return -1;
        sim->trails = static_cast<TrailSlot*>(rows);
        s = sim->trail_count++;
    }
    TrailSlot* slot = &sim->trails[s];
    // Only position and count reset; the old ring is reused.
    slot->head = slot->count = 0;
    slot->in_use = 1;
    slot->orphaned = 0;
    sim->trail_slot[i] = s;
    return s;
}

// Slots fed here get this step's stamp, which the second loop uses to find slots nobody fed.
void Feed(const ParticleSystem* ps, ParticleSim* sim) {
    sim->trail_step++;
    const SimFrame frame(sim);
    const float min_distance = fmaxf(ps->trails_min_vertex_distance, 0.0f);
    for (int32_t j = 0; j < sim->count; j++) {
        const int32_t i = RingSlot(sim, j);
        const uint32_t seed = sim->seed[i];
        // The fraction comes from the seed alone, so with ratio 0.3 a particle drawing 0.25 is
        // trailed every step and one drawing 0.7 never is.
        if (ps->trails_ratio < 1.0f && ps->trails_ratio <= MinMax_RandomFraction(seed, 221)) continue;
        const int32_t s = SlotFor(sim, i);
        if (s < 0) continue;
        TrailSlot* slot = &sim->trails[s];
        // The current values if the visual modules ran, else the birth values.
        const float* size = sim->visual_modules_active ? sim->size[i] : sim->birth_size[i];
        const float* color = sim->visual_modules_active ? sim->color[i] : sim->birth_color[i];
        const float extent = fmaxf(fabsf(size[0]), fabsf(size[1]));
        const float t = fminf(sim->age[i] / sim->lifetime[i], 1.0f);
        // E.g. lifetime 2 s and curve 0.5 give 1 s, and size-affects-lifetime with extent 3 makes
        // 3 s.
        slot->lifetime = sim->lifetime[i] * MM(&ps->trails_lifetime, t, seed, 222);
        if (ps->trails_size_affects_lifetime) slot->lifetime *= extent;
        slot->width_scale = ps->trails_size_affects_width ? extent : 1.0f;
        const MinMaxGradient* g = &ps->trails_color_over_lifetime;
        float tint[4];
        // Mode 1 evaluates the gradient with fraction 0; the other modes use a per-particle
        // fraction.
        if (g->mode == 0) {
            for (int c = 0; c < 4; c++) tint[c] = g->max_color[c];
        } else {
            MinMaxGradient_Evaluate(tint, g, t, g->mode == 1 ? 0.0f : MinMax_RandomFraction(seed, 223));
        }
        for (int c = 0; c < 4; c++) slot->color[c] = (ps->trails_inherit_particle_color ? color[c] : 1.0f) * tint[c];
        slot->particle_seed = seed;
        slot->step_stamp = sim->trail_step;
        float point[3];
        if (ps->trails_world_space)
            frame.PointToWorld(sim->position[i], point);
        else
            for (int c = 0; c < 3; c++) point[c] = sim->position[i][c];
        // Kept so a final point can be placed when the particle stops feeding.
        for (int c = 0; c < 3; c++) slot->last_position[c] = point[c];
        // With min distance 0.1, a move of 0.05 from the newest point adds nothing.
        if (slot->count == 0 || Distance(Newest(slot)->position, point) >= min_distance)
            TrailPush(slot, point, sim->trail_clock);
        Expire(slot, sim->trail_clock, slot->lifetime);
    }
    for (int32_t s = 0; s < sim->trail_count; s++) {
        TrailSlot* slot = &sim->trails[s];
        if (!slot->in_use) continue;
        // Orphaned slots only age out and are released once empty.
        if (slot->orphaned) {
            Expire(slot, sim->trail_clock, slot->lifetime);
            if (slot->count == 0) ReleaseSlot(sim, s);
        } else if (slot->step_stamp != sim->trail_step) {
            // its particle is gone or no longer feeds it
            if (ps->trails_die_with_particles) {
                ReleaseSlot(sim, s);
            } else {
                // Adds the last position unless it is already the newest point, then lets the
                // trail fade by its lifetime.
                if (slot->count == 0 || Distance(Newest(slot)->position, slot->last_position) > 1e-6f)
                    TrailPush(slot, slot->last_position, sim->trail_clock);
                slot->orphaned = 1;
            }
        }
    }
}

}  // namespace

// Lights read the clock too. With both off, remaining slots are cleared once.
void StepTrailSlots(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    if (ps->trails_enabled || ps->lights_enabled) {
        sim->trail_clock += dt;
    } else if (sim->trail_count > 0) {
        sim->trail_clock += dt;
        TrailReset(sim);
    }
    // Slots exist only for particle-mode trails.
    if (!ps->trails_enabled || ps->trails_mode == 1) {
        if (sim->trail_count > 0) TrailReset(sim);
        return;
    }
    // Made at the current capacity, all -1 meaning no slot.
    if (!sim->trail_slot) {
        sim->trail_slot = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(sim->capacity)));
        if (!sim->trail_slot) return;
        for (int32_t i = 0; i < sim->capacity; i++) sim->trail_slot[i] = -1;
    }
    Feed(ps, sim);
}
