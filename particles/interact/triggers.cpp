// Particle triggers: each particle against the shapes of up to eight trigger
// colliders, its inside, outside, enter and exit states with their kill or
// callback actions, and the four lists game code reads and rewrites; also the
// queries of the last step's collision events.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particles/interact/interact_math.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// The action values compared against trigger_inside, trigger_outside, trigger_enter and
// trigger_exit: 1 removes the particle, 2 records a callback and fires trigger sub-emitters, and 0
// does neither.
enum { TRIGGER_IGNORE = 0, TRIGGER_KILL = 1, TRIGGER_CALLBACK = 2 };
// List indices accepted by the queries (0 to 3). They line up with callback bits 1, 2, 4 and 8,
// which TriggerPass shifts left into marks 2, 4, 8 and 16.
enum { LIST_INSIDE = 0, LIST_OUTSIDE = 1, LIST_ENTER = 2, LIST_EXIT = 3 };

// Appends a live-order particle index and its collider bits to one list. A full list doubles its
// capacity, starting at 64 (so 64 becomes 128). If a grow fails or would pass INT32_MAX, the entry
// is dropped and the count stays as it was.
void ListAppend(ParticleSim* sim, int list, int32_t index, uint8_t bits) {
    const int32_t n = sim->trigger_list_count[list];
    if (n >= sim->trigger_list_capacity[list]) {
        const int64_t grown = sim->trigger_list_capacity[list] > 0 ? int64_t(sim->trigger_list_capacity[list]) * 2 : 64;
        if (grown > INT32_MAX) return;
        void* indices = realloc(sim->trigger_list[list], sizeof(int32_t) * size_t(grown));
        if (!indices) return;
        sim->trigger_list[list] = static_cast<int32_t*>(indices);
        // The capacity is raised only after both arrays have grown, so it never exceeds either
        // allocation.
        void* marks = realloc(sim->trigger_list_bits[list], size_t(grown));
        if (!marks) return;
        sim->trigger_list_bits[list] = static_cast<uint8_t*>(marks);
        sim->trigger_list_capacity[list] = int32_t(grown);
    }
    sim->trigger_list[list][n] = index;
    sim->trigger_list_bits[list][n] = bits;
    sim->trigger_list_count[list] = n + 1;
}

// Drops the particles marked 1, keeping the callback marks and exit bits of
// the others with them (slots are the live order: the ring is unrolled).
void DropRemoved(ParticleSim* sim) {
    // Marks of 1 mean removal; any other value is a callback mark (callbacks shifted left by one).
    // Kept marks are saved in a temporary buffer and zeroed in place, so only the 1s remain when
    // CompactDead runs. The saved marks are then written back to slots 0..kept-1 in survivor
    // order. If the buffer cannot be allocated, the kept marks stay zero.
    uint8_t* callbacks = static_cast<uint8_t*>(malloc(size_t(sim->count > 0 ? sim->count : 1)));
    int32_t kept = 0;
    for (int32_t i = 0; i < sim->count; i++) {
        const uint8_t mark = sim->removal_mark[i];
        if (mark == 1) continue;
        if (callbacks) callbacks[kept] = mark;
        // kept never passes i, so this forward copy reads each exit byte before it is overwritten.
        sim->trigger_exit_bits[kept] = sim->trigger_exit_bits[i];
        sim->removal_mark[i] = 0;
        kept++;
    }
    CompactDead(sim);
    if (callbacks) memcpy(sim->removal_mark, callbacks, size_t(kept));
    free(callbacks);
}

// Gives null for a null app or a dead entity; otherwise the entity's simulation from SimOf with 0.
ParticleSim* LiveSim(App* app, Entity entity) {
    if (!app || !Entity_IsAlive(app, entity)) return nullptr;
    return SimOf(app, entity, 0);
}

}  // namespace

// Runs only when bit 4 of sub_type_mask is set. Only the first eight sub-emitter slots are
// scanned, and only death-type slots that have a sub system get the event. The world position
// serves as both positions passed to SubPush.
void PushDeathEvents(const ParticleSystem* ps, ParticleSim* sim, int32_t index, const float position[3],
                     const float velocity[3]) {
    if (!(sim->sub_type_mask & 4)) return;
    const int32_t slots = ps->sub_count < 8 ? ps->sub_count : 8;
    for (int32_t s = 0; s < slots; s++)
        if (ps->subs[s].type == PARTICLE_SUB_DEATH && sim->sub_systems[s])
            SubPush(sim, s, -1, position, position, velocity, index);
}

// Requires trigger_state, which PrepareScratch allocates. The four lists are emptied every pass
// before anything else can fail, so stale indices never outlive a step. SimUnroll puts the ring in
// live order, so slot i is also the live index stored in the lists.
void TriggerPass(const ParticleSystem* ps, ParticleSim* sim) {
    if (!ps->trigger_enabled || sim->count <= 0 || !sim->trigger_state) return;
    for (int k = 0; k < 4; k++) sim->trigger_list_count[k] = 0;
    if (!SimUnroll(sim)) return;
    const SimFrame frame(sim);
    int any_removed = 0;
    for (int32_t i = 0; i < sim->count; i++) {
        float p[3], v[3];
        // Particle position and velocity are taken to world space. The velocity is total_velocity
        // when velocity modules ran, because velocity then lacks the additive terms.
        frame.PointToWorld(sim->position[i], p);
        frame.VectorToWorld(sim->velocity_modules_active ? sim->total_velocity[i] : sim->velocity[i], v);
        const float r = ParticleRadius(sim, i, ps->trigger_radius_scale);
        // The particle's bounding box in x and y as min x, min y, max x, max y. For example,
        // p=(3,1) and r=0.5 give (2.5, 0.5, 3.5, 1.5).
        const float circle[4] = {p[0] - r, p[1] - r, p[0] + r, p[1] + r};
        uint8_t bits = 0;
        for (int32_t k = 0; k < sim->trigger_shape_count; k++) {
            const ShapeSnapshot2D* s = &sim->trigger_shapes[k];
            // A cheap box-overlap rejection before the distance test against the shape.
            if (!(s->bounds[0] <= circle[2] && s->bounds[2] >= circle[0] && s->bounds[1] <= circle[3] &&
                  s->bounds[3] >= circle[1]))
                continue;
            float n[2];
            const int32_t collider = sim->trigger_shape_collider[k];
            // A hit needs the core distance to be below the shape radius plus the particle radius.
            // Every shape of one collider sets the same bit, and collider slots outside 0..7 are
            // ignored.
            if (collider >= 0 && collider < 8 && CoreDistance(s, p, n) < s->radius + r) bits |= uint8_t(1u << collider);
        }
        const uint8_t old = sim->trigger_state[i];
        sim->trigger_state[i] = bits;
        // For example, old=0b011 and bits=0b110 give entered=0b100 and exited=0b001.
        const uint8_t entered = uint8_t(bits & ~old), exited = uint8_t(old & ~bits);
        // Any one kill condition removes the particle. A removed particle keeps no callback mark,
        // yet its trigger sub-emitter events below are still pushed.
        const int remove = (bits && ps->trigger_inside == TRIGGER_KILL) || (entered && ps->trigger_enter == TRIGGER_KILL) ||
                           (!bits && ps->trigger_outside == TRIGGER_KILL) || (exited && ps->trigger_exit == TRIGGER_KILL);
        uint8_t callbacks = 0;
        if (bits && ps->trigger_inside == TRIGGER_CALLBACK) callbacks |= 1;
        if (!bits && ps->trigger_outside == TRIGGER_CALLBACK) callbacks |= 2;
        if (entered && ps->trigger_enter == TRIGGER_CALLBACK) callbacks |= 4;
        if (exited && ps->trigger_exit == TRIGGER_CALLBACK) callbacks |= 8;
        if (remove) {
            sim->removal_mark[i] = 1;
            any_removed = 1;
            PushDeathEvents(ps, sim, i, p, v);
        } else {
            // The shift keeps mark 1 reserved for removal: inside becomes 2, outside 4, enter 8
            // and exit 16.
            sim->removal_mark[i] = uint8_t(callbacks << 1);
        }
        // Trigger sub-emitters fire only when bit 8 of sub_type_mask is set, and only for slots of
        // trigger type that have a sub system.
        if (callbacks && (sim->sub_type_mask & 8)) {
            const int32_t slots = ps->sub_count < 8 ? ps->sub_count : 8;
            for (int32_t s = 0; s < slots; s++)
                if (ps->subs[s].type == PARTICLE_SUB_TRIGGER && sim->sub_systems[s]) SubPush(sim, s, -1, p, p, v, i);
        }
        // The exited colliders are no longer in trigger_state, so they are kept here for the exit
        // list.
        sim->trigger_exit_bits[i] = exited;
    }
    // Compaction runs before the lists are filled, so the stored indices refer to the order after
    // removal.
    if (any_removed) DropRemoved(sim);
    // Each mark is cleared as it is read, leaving removal_mark all zero for later users.
    for (int32_t i = 0; i < sim->count; i++) {
        const uint8_t mark = sim->removal_mark[i];
        sim->removal_mark[i] = 0;
        // The inside, outside and enter lists carry the current collider bits; the exit list
        // carries the colliders just left.
        if (mark & 2) ListAppend(sim, LIST_INSIDE, i, sim->trigger_state[i]);
        if (mark & 4) ListAppend(sim, LIST_OUTSIDE, i, sim->trigger_state[i]);
        if (mark & 8) ListAppend(sim, LIST_ENTER, i, sim->trigger_state[i]);
        if (mark & 16) ListAppend(sim, LIST_EXIT, i, sim->trigger_exit_bits[i]);
    }
    for (int k = 0; k < 4; k++)
        if (sim->trigger_list_count[k] > 0) sim->trigger_flag = 1;
}

// A collider of 0 matches every event. All matches are counted even past max or with a null out,
// so the return can size a buffer. For example, with 5 matches and max 3, three events are copied
// and 5 is returned.
int32_t ParticleSystem_GetCollisionEvents(App* app, Entity entity, Entity collider, ParticleCollisionEvent* out,
                                          int32_t max) {
    const ParticleSim* sim = LiveSim(app, entity);
    if (!sim) return 0;
    int32_t found = 0;
    for (int32_t k = 0; k < sim->collision_event_count; k++) {
        const ParticleCollisionEvent& e = sim->collision_events[k];
        if (collider != 0 && e.collider != collider) continue;
        if (out && found < max) out[found] = e;
        found++;
    }
    return found;
}

// The return is the full list length whatever max is. Stored live-order indices are turned into
// ring slots with RingSlot. An entry whose index is out of range leaves its out[k] untouched.
int32_t ParticleSystem_GetTriggerParticles(App* app, Entity entity, int32_t list, ParticleRecord* out, int32_t max) {
    const ParticleSim* sim = LiveSim(app, entity);
    if (!sim || list < 0 || list > 3) return 0;
    const int32_t length = sim->trigger_list_count[list];
    if (out)
        for (int32_t k = 0; k < length && k < max; k++) {
            const int32_t index = sim->trigger_list[list][k];
            if (index >= 0 && index < sim->count) ReadParticle(sim, RingSlot(sim, index), &out[k]);
        }
    return length;
}

void ParticleSystem_SetTriggerParticles(App* app, Entity entity, int32_t list, const ParticleRecord* records,
                                        int32_t n) {
    ParticleSim* sim = LiveSim(app, entity);
    // removal_mark is used for deletion, so the scratch streams must be sized for the current
    // capacity.
    if (!sim || list < 0 || list > 3 || !records || !sim->removal_mark || sim->scratch_capacity != sim->capacity)
        return;
    for (int32_t j = 0; j < sim->count; j++) sim->removal_mark[RingSlot(sim, j)] = 0;
    const int32_t length = sim->trigger_list_count[list];
    int marked = 0;
    // Records pair with list entries by position k; surplus records or entries are ignored.
    for (int32_t k = 0; k < n && k < length; k++) {
        const int32_t index = sim->trigger_list[list][k];
        if (index < 0 || index >= sim->count) continue;
        const int32_t i = RingSlot(sim, index);
        const ParticleRecord* r = &records[k];
        WriteParticle(sim, i, r);
        // With visual modules off, Visuals does not run in Advance, so the record's start size and
        // color are copied into the drawn streams too.
        if (!sim->visual_modules_active) {
            memcpy(sim->size[i], r->start_size, sizeof r->start_size);
            memcpy(sim->color[i], r->start_color, sizeof r->start_color);
        }
        // Written this way so that a NaN remaining lifetime also counts as not positive and marks
        // the particle for removal.
        if (!(r->remaining_lifetime > 0.0f)) {
            sim->removal_mark[i] = 1;
            marked = 1;
        }
    }
    if (!marked) return;
    // Removal shifts survivors, which invalidates every stored index, so all four lists are
    // emptied. When nothing is removed, the lists stay usable.
    CompactDead(sim);
    for (int k = 0; k < 4; k++) sim->trigger_list_count[k] = 0;
}

// index is a position in the list, not a particle index. Mode 1 returns the lowest-bit collider,
// mode 2 returns all of them, and any other mode returns 0. For example, bits 0b1010 give
// colliders[1] in mode 1, and colliders[1] and colliders[3] with a return of 2 in mode 2.
int32_t ParticleSystem_GetTriggerColliders(App* app, Entity entity, int32_t list, int32_t index, Entity* out,
                                           int32_t max) {
    const ParticleSim* sim = LiveSim(app, entity);
    if (!sim) return 0;
    const ParticleSystem* ps = static_cast<const ParticleSystem*>(Component_Get(app, entity, KST_TYPE_PARTICLE_SYSTEM));
    if (!ps || list < 0 || list > 3 || index < 0 || index >= sim->trigger_list_count[list]) return 0;
    const uint8_t bits = sim->trigger_list_bits[list][index];
    if (ps->trigger_collider_query == 1) {
        for (int c = 0; c < 8; c++) {
            if (!(bits & (1u << c))) continue;
            // The hit still counts as 1 when out is null or max is 0.
            if (max > 0 && out) out[0] = ps->trigger_colliders[c];
            return 1;
        }
        return 0;
    }
    if (ps->trigger_collider_query != 2) return 0;
    int32_t found = 0;
    for (int c = 0; c < 8; c++) {
        if (!(bits & (1u << c))) continue;
        if (out && found < max) out[found] = ps->trigger_colliders[c];
        found++;
    }
    return found;
}
