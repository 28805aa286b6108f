// Simulation records: finding, creating and freeing the record of an entity,
// and resizing, unrolling and compacting its ring of particle streams.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "particles/particle_sim.h"

namespace {

// The 12 streams every record has, the optional ones, and the two scratch
// streams the unroll rotates with them (the removal mark, the trigger exit bits).
enum { BASE_STREAMS = 12, OPTIONAL_STREAMS = 5, RECORD_STREAMS = BASE_STREAMS + OPTIONAL_STREAMS,
       // RECORD_STREAMS (17) sizes every StreamsOf output array; UNROLLED_STREAMS (19) leaves
       // SimUnroll room for its two extra byte streams.
       UNROLLED_STREAMS = RECORD_STREAMS + 2 };

// data holds the address of the record's own array pointer, so a loop over streams can free an
// array and store its replacement in place; element is the byte size of one particle's entry.
struct Stream {
    void** data;
    size_t element;
    uint8_t zero_fill;  // new arrays start zeroed (the birth-sub-emitter state)
};

// The 12 streams and the present optional ones; returns their number.
int StreamsOf(ParticleSim* s, Stream out[RECORD_STREAMS]) {
    // The 12 base streams are always listed, so n runs from 12 to 17. An optional stream is listed
    // only when its array is already allocated, so Reserve and SimUnroll never create one. The
    // order here is the order every stream loop uses.
    int n = 0;
    auto add = [&](void* member, size_t element, uint8_t zero) {
        out[n++] = Stream{static_cast<void**>(member), element, zero};
    };
    add(&s->position, sizeof *s->position, 0);
    add(&s->velocity, sizeof *s->velocity, 0);
    add(&s->rotation, sizeof *s->rotation, 0);
    add(&s->birth_size, sizeof *s->birth_size, 0);
    add(&s->birth_color, sizeof *s->birth_color, 0);
    add(&s->lifetime, sizeof *s->lifetime, 0);
    add(&s->age, sizeof *s->age, 0);
    add(&s->seed, sizeof *s->seed, 0);
    add(&s->total_velocity, sizeof *s->total_velocity, 0);
    add(&s->size, sizeof *s->size, 0);
    add(&s->color, sizeof *s->color, 0);
    add(&s->sheet_frame, sizeof *s->sheet_frame, 0);
    if (s->trigger_state) add(&s->trigger_state, sizeof *s->trigger_state, 0);
    if (s->trail_slot) add(&s->trail_slot, sizeof *s->trail_slot, 0);
    if (s->particle_id) add(&s->particle_id, sizeof *s->particle_id, 0);
    if (s->ribbon_group) add(&s->ribbon_group, sizeof *s->ribbon_group, 0);
    if (s->birth_sub_state) add(&s->birth_sub_state, sizeof *s->birth_sub_state, 1);
    return n;
}

// Copies the live particles of a ring of `capacity` slots, oldest first, into
// `to` from slot 0 on (at most `keep` of them).
void CopyRing(uint8_t* to, const uint8_t* from, size_t element, int32_t head, int32_t capacity, int32_t keep) {
    // Nothing is copied when keep is 0 or less. first counts the live slots from head to the end
    // of the ring, and the rest wrap around from slot 0: capacity 8, head 6 and keep 5 copy slots
    // 6 and 7, then slots 0 to 2.
    if (keep <= 0) return;
    const int32_t first = capacity - head < keep ? capacity - head : keep;
    memcpy(to, from + size_t(head) * element, size_t(first) * element);
    if (keep > first) memcpy(to + size_t(first) * element, from, size_t(keep - first) * element);
}

// Passes a table of ParticleSim pointers through GrowOwned as a void array; on failure the table
// and its capacity are left unchanged.
int GrowTable(ParticleSim*** table, int32_t* capacity, int32_t needed, int32_t first) {
    void* a = *table;
    const int ok = GrowOwned(&a, capacity, needed, sizeof(ParticleSim*), first);
    *table = static_cast<ParticleSim**>(a);
    return ok;
}

// Swap-removes sim: the last live entry moves into its place and the freed tail slot is nulled, so
// the live list does not keep its order. Nothing happens when sim is not listed.
void RemoveLive(ParticleState* ps, ParticleSim* sim) {
    for (int32_t i = 0; i < ps->live_count; i++) {
        if (ps->live[i] != sim) continue;
        ps->live[i] = ps->live[--ps->live_count];
        ps->live[ps->live_count] = nullptr;
        return;
    }
}

}  // namespace

// Returns 1 without change when the capacity already covers needed. Otherwise it doubles from the
// current capacity, or from first when empty, capping at INT32_MAX: capacity 0, first 32 and
// needed 40 give 64.
int GrowOwned(void** array, int32_t* capacity, int32_t needed, size_t element_size, int32_t first) {
    if (needed <= *capacity) return 1;
    int64_t grown = *capacity > 0 ? *capacity : first;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX) grown = INT32_MAX;
    if (grown < needed) return 0;
    // realloc keeps the old array when it fails, so a 0 result leaves *array and *capacity
    // untouched. The new slots past the old capacity are zeroed, which is why fresh table entries
    // read as null.
    void* a = realloc(*array, size_t(grown) * element_size);
    if (!a) return 0;
    memset(static_cast<uint8_t*>(a) + size_t(*capacity) * element_size, 0,
           size_t(grown - *capacity) * element_size);
    *array = a;
    *capacity = int32_t(grown);
    return 1;
}

// Frees the present ring streams found by StreamsOf, then the scratch, event, force, trigger,
// sub-emitter and render buffers, the interaction scratch and the trails, and last the record
// itself. A null record does nothing.
void FreeSim(ParticleSim* sim) {
    if (!sim) return;
    Stream streams[RECORD_STREAMS];
    const int n = StreamsOf(sim, streams);
    for (int i = 0; i < n; i++) free(*streams[i].data);
    free(sim->previous_position);
    free(sim->speed_factor);
    free(sim->removal_mark);
    free(sim->trigger_exit_bits);
    FreeInteractScratch(sim);
    free(sim->collision_events);
    free(sim->body_forces);
    free(sim->trigger_shapes);
    free(sim->trigger_shape_collider);
    free(sim->sub_queue);
    free(sim->force_field_list);
    free(sim->quads);
    free(sim->mesh_matrices);
    free(sim->mesh_colors);
    free(sim->draw_order);
    free(sim->sort_keys);
    free(sim->world_positions);
    free(sim->sheet_uvs);
    FreeTrails(sim);
    free(sim);
}

// Values below 2^32 are rejected as entities. Slots above INT32_MAX - 1 are refused so that slot +
// 1 still fits the int32 table capacity.
ParticleSim* SimOf(App* app, Entity entity, int create) {
    if (!app || entity < (1ull << 32)) return nullptr;
    const uint32_t slot = Entity_SlotOf(entity);
    if (slot > uint32_t(INT32_MAX) - 1) return nullptr;
    ParticleState* ps = app->particles;
    if (ps && int64_t(slot) < ps->sim_capacity && ps->sims[slot]) {
        ParticleSim* sim = ps->sims[slot];
        // A record whose entity differs belongs to an earlier entity in the same slot. It is
        // unlisted and freed even when create is 0, so later lookups see an empty slot.
        if (sim->entity == entity) return sim;
        // the slot was reused: the old entity's record is stale
        RemoveLive(ps, sim);
        ps->sims[slot] = nullptr;
        FreeSim(sim);
    }
    if (!create) return nullptr;
    // The particle state is made on the first creation; calloc leaves its tables null and its
    // counts zero.
    if (!ps) {
        ps = static_cast<ParticleState*>(calloc(1, sizeof(ParticleState)));
        if (!ps) return nullptr;
        app->particles = ps;
    }
    // The table starts at 64 entries, or at 128 when the slot is already 64 or more, and then
    // doubles until slot + 1 fits: slot 200 grows 128 to 256.
    const int32_t first = slot >= 64 ? 128 : 64;
    if (!GrowTable(&ps->sims, &ps->sim_capacity, int32_t(slot) + 1, first)) return nullptr;
    // Both tables grow before the record is allocated. A failure therefore leaves at most larger
    // tables, never a record that is only half registered.
    if (!GrowTable(&ps->live, &ps->live_capacity, ps->live_count + 1, 32)) return nullptr;
    ParticleSim* sim = static_cast<ParticleSim*>(calloc(1, sizeof(ParticleSim)));
    if (!sim) return nullptr;
    sim->entity = entity;
    sim->visible = 1;
    // Multiplying by an odd constant and then xoring are both one-to-one on 32-bit values, so each
    // slot starts from a different random state.
    sim->random_state = (slot * 0x9E3779B9u) ^ 0x12345678u;
    ps->sims[slot] = sim;
    ps->live[ps->live_count++] = sim;
    return sim;
}

// Resizes every present stream to capacity slots and unrolls them so the oldest particle sits at
// slot 0. All new arrays are allocated first; if any allocation fails, those arrays are freed and
// the record is left as it was (0).
int Reserve(ParticleSim* sim, int32_t capacity) {
    if (!sim || capacity < 1) return 0;
    // An unchanged capacity returns at once, without unrolling the ring.
    if (capacity == sim->capacity) return 1;
    Stream streams[RECORD_STREAMS];
    const int n = StreamsOf(sim, streams);
    void* made[RECORD_STREAMS] = {};
    for (int i = 0; i < n; i++) {
        const size_t bytes = size_t(capacity) * streams[i].element;
        // Zero-fill streams are calloc'd so that slots past the kept particles read as zero; the
        // others start uninitialised.
        made[i] = streams[i].zero_fill ? calloc(size_t(capacity), streams[i].element) : malloc(bytes);
        if (!made[i]) {
            for (int k = 0; k < i; k++) free(made[k]);
            return 0;
        }
    }
    const int32_t keep = sim->count < capacity ? sim->count : capacity;
    for (int i = 0; i < n; i++) {
        // A stream that has no array yet, as on the first Reserve, has nothing to copy; free of
        // its null pointer does nothing.
        if (*streams[i].data)
            CopyRing(static_cast<uint8_t*>(made[i]), static_cast<const uint8_t*>(*streams[i].data),
                     streams[i].element, sim->head, sim->capacity, keep);
        free(*streams[i].data);
        *streams[i].data = made[i];
    }
    sim->capacity = capacity;
    // Particles past the new capacity are the youngest and are dropped: count 10 with capacity 6
    // keeps the 6 oldest.
    sim->count = keep;
    sim->head = 0;
    return 1;
}

// Rotates every present stream in place so that the oldest particle moves to slot 0; a head of 0
// already meets this. With capacity 8 and head 3, slots 3 to 7 become 0 to 4 and slots 0 to 2
// become 5 to 7.
int SimUnroll(ParticleSim* sim) {
    if (!sim || sim->head == 0) return 1;
    Stream streams[UNROLLED_STREAMS];
    int n = StreamsOf(sim, streams);
    // The removal marks and trigger exit bits turn with the ring only when their scratch arrays
    // match its capacity; otherwise they stay as they are.
    if (sim->removal_mark && sim->scratch_capacity == sim->capacity)
        streams[n++] = Stream{reinterpret_cast<void**>(&sim->removal_mark), 1, 0};
    if (sim->trigger_exit_bits && sim->scratch_capacity == sim->capacity)
        streams[n++] = Stream{reinterpret_cast<void**>(&sim->trigger_exit_bits), 1, 0};
    // one temporary per stream, all had before anything moves
    void* temp[UNROLLED_STREAMS] = {};
    // If any allocation fails, the temporaries made so far are freed and 0 is returned before any
    // stream has moved.
    for (int i = 0; i < n; i++) {
        temp[i] = malloc(size_t(sim->capacity) * streams[i].element);
        if (!temp[i]) {
            for (int k = 0; k < i; k++) free(temp[k]);
            return 0;
        }
    }
    for (int i = 0; i < n; i++) {
        uint8_t* data = static_cast<uint8_t*>(*streams[i].data);
        const size_t element = streams[i].element;
        // the whole ring rotated, so slots beyond the live range stay defined
        CopyRing(static_cast<uint8_t*>(temp[i]), data, element, sim->head, sim->capacity, sim->capacity);
        memcpy(data, temp[i], size_t(sim->capacity) * element);
        free(temp[i]);
    }
    sim->head = 0;
    return 1;
}

// Drops each particle whose removal_mark byte is set and keeps the others in order. It unrolls
// first so that mark i is particle i, and does nothing without marks sized to the ring or when the
// unroll fails. Marks 0,1,0 keep particles 0 and 2 and leave count 2.
void CompactDead(ParticleSim* sim) {
    if (!sim || !sim->removal_mark || sim->scratch_capacity != sim->capacity) return;
    if (!SimUnroll(sim)) return;
    Stream streams[RECORD_STREAMS];
    const int n = StreamsOf(sim, streams);
    int32_t kept = 0;
    for (int32_t i = 0; i < sim->count; i++) {
        if (sim->removal_mark[i]) continue;
        if (kept != i) {
            for (int k = 0; k < n; k++) {
                uint8_t* data = static_cast<uint8_t*>(*streams[k].data);
                memcpy(data + size_t(kept) * streams[k].element, data + size_t(i) * streams[k].element,
                       streams[k].element);
            }
        }
        // Kept particles clear their mark as it moves down, and the loop below clears the tail, so
        // no mark is left set afterwards.
        sim->removal_mark[kept] = 0;
        kept++;
    }
    for (int32_t i = kept; i < sim->count; i++) sim->removal_mark[i] = 0;
    sim->count = kept;
}

// Reads a column-major 4x4 matrix: elements 12 to 14 give the translation, and column c normalised
// gives axis c, with its length as the optional scale. A column of length 1e-8 or less becomes
// unit axis c, so a zero-scaled transform still gives a usable basis.
void Decompose(const float m[16], float position[3], float axes[3][3], float scale[3]) {
    for (int k = 0; k < 3; k++) position[k] = m[12 + k];
    for (int c = 0; c < 3; c++) {
        const float x = m[4 * c], y = m[4 * c + 1], z = m[4 * c + 2];
        const float length = sqrtf(x * x + y * y + z * z);
        if (scale) scale[c] = length;
        if (length <= 1e-8f) {
            axes[c][0] = axes[c][1] = axes[c][2] = 0.0f;
            axes[c][c] = 1.0f;
        } else {
            axes[c][0] = x / length;
            axes[c][1] = y / length;
            axes[c][2] = z / length;
        }
    }
}
