// The contact table: the hash by pair key, removal, the per-step update pass
// and the re-keying after the shape lists were rebuilt.

#include "physics2d/contacts/contact_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/pair_finding.h"
#include "physics2d/driver/stages.h"
#include "physics2d/events/collision_events.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_world.h"
#include "physics2d/narrowphase/manifold.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// Keeps the step's contacts in a dense array, with an open-addressed, linearly probed hash from
// each contact's two-part key to its index. Removal, clearing and re-keying keep the hash and the
// array in step. Global shape indices run statics, then movers, then rigid shapes. Each step,
// ContactsUpdate re-evaluates every contact and marks dropped ones in per-worker lists, and
// ContactsRemoveStale then removes them with exit events. ContactsRekey maps the shape ids in the
// keys to new indices after the shape lists are rebuilt. Capacity must be a power of two because
// the slot is masked.
uint32_t ContactSlotOf(const uint64_t key[2], uint32_t capacity) {
    const uint64_t lo = key[0], hi = key[1];
    uint64_t h = (lo * 0x9E3779B97F4A7C15ull) ^ ((lo << 6) + hi + 0x632BE59BD9B4E019ull + (lo >> 2));
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return uint32_t(h >> 32) & (capacity - 1);
}

// The hash slot of a contact index, or -1.
static int32_t SlotOfIndex(const ContactTable2D* t, int32_t index) {
    // This follows the probe chain from the contact's own key, so contacts[index] must still hold
    // that key. An empty slot ends the chain.
    if (!t->hash_capacity) return -1;
    const uint32_t mask = t->hash_capacity - 1;
    uint32_t slot = ContactSlotOf(t->contacts[index].key, t->hash_capacity);
    for (uint32_t probes = 0; probes < t->hash_capacity; probes++, slot = (slot + 1) & mask) {
        if (t->hash[slot].index == index) return int32_t(slot);
        if (t->hash[slot].index < 0) return -1;
    }
    return -1;
}

int32_t ContactFind(const ContactTable2D* t, uint64_t low, uint64_t high) {
    if (!t->hash_capacity) return -1;
    const uint64_t key[2] = {low, high};
    const uint32_t mask = t->hash_capacity - 1;
    uint32_t slot = ContactSlotOf(key, t->hash_capacity);
    for (uint32_t probes = 0; probes < t->hash_capacity; probes++, slot = (slot + 1) & mask) {
        const ContactHashSlot2D& s = t->hash[slot];
        if (s.index < 0) return -1;
        if (s.key[0] == low && s.key[1] == high) return s.index < t->count ? s.index : -1;
    }
    return -1;
}

void CHashRebuild(ContactTable2D* t) {
    uint64_t capacity = 64;
    while (capacity < 2 * uint64_t(t->count) + 2) capacity *= 2;
    if (capacity < t->hash_capacity) capacity = t->hash_capacity;
    if (capacity > t->hash_capacity || !t->hash) {
        // Sizes above 2^31 slots are refused like a failed realloc, which leaves the old block in
        // t->hash.
        void* grown = capacity <= (1ull << 31) ? realloc(t->hash, sizeof(ContactHashSlot2D) * size_t(capacity)) : nullptr;
        if (!grown) {
            t->hash_capacity = 0;  // lookups find nothing; the next append tries again
            return;
        }
        t->hash = static_cast<ContactHashSlot2D*>(grown);
    }
    t->hash_capacity = uint32_t(capacity);
    // Every slot is emptied and each contact is reinserted, so slot indices match array positions
    // after any compaction.
    for (uint32_t s = 0; s < t->hash_capacity; s++) t->hash[s].index = -1;
    const uint32_t mask = t->hash_capacity - 1;
    for (int32_t i = 0; i < t->count; i++) {
        uint32_t slot = ContactSlotOf(t->contacts[i].key, t->hash_capacity);
        while (t->hash[slot].index >= 0) slot = (slot + 1) & mask;
        t->hash[slot] = {{t->contacts[i].key[0], t->contacts[i].key[1]}, i};
    }
}

void RemoveOne(ContactTable2D* t, int32_t index) {
    if (index < 0 || index >= t->count) return;
    // The hash entry is removed before the swap below because SlotOfIndex reads
    // contacts[index].key, which the swap overwrites.
    const int32_t hole_slot = SlotOfIndex(t, index);
    if (hole_slot >= 0) {
        // Back-shift deletion: later entries of the probe chain move up so that no chain breaks.
        const uint32_t mask = t->hash_capacity - 1;
        uint32_t hole = uint32_t(hole_slot);
        // An entry stays when its home lies cyclically in (hole, j], since it is still reached
        // from there. Otherwise it fills the hole and its old slot becomes the new hole. Example
        // with 8 slots and a hole at 3: an entry at 5 with home 3 moves to 3.
        for (uint32_t j = (hole + 1) & mask; t->hash[j].index >= 0; j = (j + 1) & mask) {
            const uint32_t home = ContactSlotOf(t->hash[j].key, t->hash_capacity);
            const uint32_t from_hole = (home - hole) & mask;
            const bool home_in_range = from_hole != 0 && from_hole <= ((j - hole) & mask);
            if (!home_in_range) {
                t->hash[hole] = t->hash[j];
                hole = j;
            }
        }
        t->hash[hole].index = -1;
    }
    // Swap-remove: the last contact fills the gap and its hash entry is pointed at the new index,
    // so every index stays below count.
    const int32_t last = t->count - 1;
    if (index != last) {
        const int32_t last_slot = SlotOfIndex(t, last);
        t->contacts[index] = t->contacts[last];
        if (last_slot >= 0) t->hash[last_slot].index = index;
    }
    t->count--;
}

void ContactsClear(ContactTable2D* t) {
    if (t->count == 0 && t->hash_capacity) return;  // the hash holds one slot per contact: none
    t->count = 0;
    CHashRebuild(t);
}

void ContactTable_Free(ContactTable2D* t) {
    free(t->contacts);
    free(t->hash);
    for (IndexList2D& list : t->removed_lists) free(list.items);
    memset(t, 0, sizeof *t);
}

PhysicsShape2D* ShapeOfIndex(const Physics2DState* w, uint32_t index) {
    // Indices below S are statics, the next M are movers, and the rest are rigid shapes. Unsigned
    // arithmetic makes any index past the total, such as UINT32_MAX, give null.
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index < S) return &w->static_shapes[index];
    if (index < S + M) return &w->movers.shapes[index - S];
    if (index - S - M < uint32_t(w->rigid_shape_count)) return &w->rigid_shapes[index - S - M];
    return nullptr;
}

namespace {

// The body slot of a shape index: its body row, -(k + 2) for mover k when it
// can push bodies (kinematic or a positive push strength), else -1: a plain
// mover meets bodies as a static shape does.
int32_t BodySlotOf(const Physics2DState* w, uint32_t index) {
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index < S) return -1;
    if (index < S + M) {
        const int32_t k = int32_t(index - S);
        return w->movers.kinematic[k] || w->movers.push[k] > 0.0f ? -2 - k : -1;
    }
    const uint32_t j = index - S - M;
    return j < uint32_t(w->rigid_shape_count) ? w->rigid_shape_body[j] : -1;
}

const float* FatBoundsOf(const Physics2DState* w, uint32_t index) {
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index < S) return w->static_bounds ? w->static_bounds[index] : nullptr;
    if (index < S + M) return w->movers.fat_boxes ? w->movers.fat_boxes[index - S] : nullptr;
    const uint32_t j = index - S - M;
    return j < uint32_t(w->rigid_shape_count) ? w->step->rigid_fat_boxes[j] : nullptr;
}

uint32_t FilterOf(const Physics2DState* w, uint32_t index, const PhysicsShape2D* s) {
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index >= S + M) return w->rigid_shape_flags[index - S - M];
    if (index >= S) return w->movers.flags[index - S];
    // Statics keep their layer in the low 5 bits of the filter; movers and rigid shapes carry a
    // whole filter word.
    return s ? uint32_t(s->layer) & 31u : 0u;
}

bool Overlaps(const float a[4], const float b[4]) {
    // Boxes are compared as (min x, min y, max x, max y) with strict tests, so boxes that only
    // touch do not overlap.
    return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3];
}

void MarkStale(ContactTable2D* t, int32_t index, int32_t worker) {
    // Worker numbers outside 0..63 are clamped to the nearest list.
    const int32_t slot = worker < 0 ? 0 : worker > 63 ? 63 : worker;
    t->contacts[index].stale = 1;
    t->removed_counts[slot]++;
    IndexList2D& list = t->removed_lists[slot];
    if (list.count >= list.capacity) {
        const int32_t capacity = list.capacity ? list.capacity * 2 : 256;
        void* grown = realloc(list.items, sizeof(int32_t) * size_t(capacity));
        if (!grown) return;  // still counted: the removal then scans the whole table
        list.items = static_cast<int32_t*>(grown);
        list.capacity = capacity;
    }
    list.items[list.count++] = index;
}

}  // namespace

void UpdateJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const ContactUpdateJob* job = static_cast<const ContactUpdateJob*>(user);
    Physics2DState* w = job->world;
    RigidStepState* step = w->step;
    ContactTable2D* t = &step->contact_table;
    const uint32_t S = uint32_t(w->static_count);
    for (int32_t i = first; i < end; i++) {
        Contact2D& c = t->contacts[i];
        // Body slots are recomputed from the current shape indices on every pass.
        c.stale = 0;
        c.body_a = BodySlotOf(w, c.shape_a);
        c.body_b = BodySlotOf(w, c.shape_b);
        if (!ShapeOfIndex(w, c.shape_a) || !ShapeOfIndex(w, c.shape_b)) {  // left unmatched by a failed re-key
            MarkStale(t, i, worker);
            continue;
        }
        // Two static shapes never need the narrow phase, so the contact is kept as resting.
        if (c.shape_a < S && c.shape_b < S) {
            c.resting = 1;
            continue;
        }
        // A side counts as still when it is an asleep body row, a static or plain mover (-1), or a
        // pushing mover with zero linear and angular velocity. A row past body_count is not still.
        auto still = [&](int32_t slot) {
            if (slot >= 0) return slot < step->body_count && step->bodies[slot].asleep;
            if (slot == -1) return true;
            const Mover2D* m = MoverRecord(w->movers, -2 - slot);
            return m->velocity[0] == 0.0f && m->velocity[1] == 0.0f && m->angular_velocity == 0.0f;
        };
        // Resting contacts skip the filters and the narrow phase, so they stay until one side
        // moves.
        if (still(c.body_a) && still(c.body_b)) {
            c.resting = 1;
            continue;
        }
        c.resting = 0;
        const PhysicsShape2D* sa = ShapeOfIndex(w, c.shape_a);
        const PhysicsShape2D* sb = ShapeOfIndex(w, c.shape_b);
        const uint32_t fa = FilterOf(w, c.shape_a, sa), fb = FilterOf(w, c.shape_b, sb);
        const uint32_t la = fa & 31u, lb = fb & 31u;
        // Both layers' rows must allow the pair (the same for every symmetric matrix).
        bool keep = ((w->layer_masks[la] >> lb) & 1u) && ((w->layer_masks[lb] >> la) & 1u);
        keep = keep && !(fa & 256u) && !(fb & 256u);
        const float* ba = FatBoundsOf(w, c.shape_a);
        const float* bb = FatBoundsOf(w, c.shape_b);
        keep = keep && ba && bb && Overlaps(ba, bb);
        // The contact is kept only if the layers, bit 256, the fat boxes and the joint filter all
        // allow it. Otherwise it is marked for removal after the pass.
        keep = keep && !(step->joint_filter_count > 0 && JointFiltered(w, c.shape_a, c.shape_b));
        if (keep)
            NarrowOne(w, &c, job->dt);
        else
            MarkStale(t, i, worker);
    }
}

void ContactsUpdate(Physics2DState* w, App* app, float dt) {
    ContactTable2D* t = &w->step->contact_table;
    memset(t->removed_counts, 0, sizeof t->removed_counts);
    for (IndexList2D& list : t->removed_lists) list.count = 0;
    ContactUpdateJob job{w, dt, 0};
    // Contacts are processed in parallel, in batches of 64, from 256 contacts when a worker
    // exists; otherwise serially as worker 0. The lists are reset first because MarkStale appends
    // to them.
    if (t->count >= 256 && Job_WorkerCount(app) >= 1)
        Job_Complete(app, Job_ParallelFor(app, UpdateJob_Run, &job, t->count, 64, 0));
    else if (t->count > 0)
        UpdateJob_Run(&job, 0, t->count, 0);
}

// A touching contact that goes sends its exit events first.
static void RemoveWithExit(Physics2DState* w, int32_t index) {
    ContactTable2D* t = &w->step->contact_table;
    // Events go out before RemoveOne, which overwrites this slot with the last contact.
    if (t->contacts[index].touching && w->step->event_wanted[COLLISION_EXIT])
        CevPair(w, &t->contacts[index], COLLISION_EXIT, 1);
    RemoveOne(t, index);
}

void ContactsRemoveStale(Physics2DState* w) {
    ContactTable2D* t = &w->step->contact_table;
    int64_t counted = 0, listed = 0;
    for (int k = 0; k < 64; k++) counted += t->removed_counts[k], listed += t->removed_lists[k].count;
    if (counted == 0) return;
    // Removing from a hash without slots would leave it unable to find the moved contact.
    if (!t->hash_capacity) CHashRebuild(t);
    // The lists are used only when they hold every marked index. A shortfall, or a failed malloc,
    // falls back to scanning the stale flags from the end.
    int32_t* merged = counted == listed ? static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(listed))) : nullptr;
    if (merged) {
        int32_t n = 0;
        for (IndexList2D& list : t->removed_lists) {
            if (list.count > 0) memcpy(merged + n, list.items, sizeof(int32_t) * size_t(list.count));
            n += list.count;
        }
        // Descending order keeps pending indices valid: removing i moves in the last contact,
        // which is above every index still to go and is not itself marked.
        std::sort(merged, merged + n, std::greater<int32_t>());
        for (int32_t k = 0; k < n; k++) RemoveWithExit(w, merged[k]);
        free(merged);
    } else {
        for (int32_t i = t->count - 1; i >= 0; i--)
            if (t->contacts[i].stale) RemoveWithExit(w, i);
    }
    for (IndexList2D& list : t->removed_lists) list.count = 0;
}

static int32_t g_fail_allocation = -1;

// Test hook: RekeyAlloc fails its nth call from now, counting from 0, and then succeeds again; a
// negative value never fails. Example: 1 lets one allocation through and fails the next.
void ContactTable_FailAllocation(int32_t nth) { g_fail_allocation = nth; }

static void* RekeyAlloc(size_t bytes) {
    if (g_fail_allocation == 0) {
        g_fail_allocation = -1;
        return nullptr;
    }
    if (g_fail_allocation > 0) g_fail_allocation--;
    return malloc(bytes);
}

// Home slot of a shape id in the re-key index.
static uint32_t ShapeIdSlot(uint64_t id, uint64_t size) {
    uint64_t h = (id * 0x9E3779B97F4A7C15ull) ^ (id * 64 + id / 4 + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return uint32_t((h >> 32) & (size - 1));
}

struct ShapeIdEntry {
    uint64_t id;
    int64_t index;  // -1: empty
};

static int64_t FindShapeId(const ShapeIdEntry* index, uint64_t size, uint64_t id) {
    // The probe has no bound. It ends because the index is at most half full, so it always meets
    // an empty slot.
    for (uint64_t slot = ShapeIdSlot(id, size);; slot = (slot + 1) & (size - 1)) {
        if (index[slot].index < 0) return -1;
        if (index[slot].id == id) return index[slot].index;
    }
}

int ContactsRekey(Physics2DState* w, RigidStepState* step) {
    ContactTable2D* t = &step->contact_table;
    if (t->count == 0) return 1;
    const int64_t total = int64_t(w->static_count) + w->mover_count + w->rigid_shape_count;
    // The size is the smallest power of two from 64 that is at least twice the shape count, and
    // the byte size must stay below 2^40.
    uint64_t size = 64;
    while (size < 2 * uint64_t(total)) size *= 2;
    ShapeIdEntry* index =
        size <= (1ull << 40) / sizeof(ShapeIdEntry) ? static_cast<ShapeIdEntry*>(RekeyAlloc(sizeof(ShapeIdEntry) * size))
                                                    : nullptr;
    if (!index) {
        // Without the index no contact can be matched: each is dropped by the
        // next update pass, which finds no shape under index -1.
        for (int32_t i = 0; i < t->count; i++) t->contacts[i].shape_a = UINT32_MAX;
        return 0;
    }
    for (uint64_t slot = 0; slot < size; slot++) index[slot].index = -1;
    for (int64_t i = 0; i < total; i++) {
        const uint64_t id = step->shape_ids[i];
        uint64_t slot = ShapeIdSlot(id, size);
        while (index[slot].index >= 0 && index[slot].id != id) slot = (slot + 1) & (size - 1);
        if (index[slot].index < 0) index[slot] = {id, i};  // the first shape of an id keeps it
    }
    int32_t kept = 0;
    // Surviving contacts are compacted in their old order with their shape indices replaced, so
    // the hash must be rebuilt afterwards.
    for (int32_t i = 0; i < t->count; i++) {
        Contact2D c = t->contacts[i];
        const int64_t a = FindShapeId(index, size, c.key[0]);
        const int64_t b = FindShapeId(index, size, c.key[1]);
        if (a < 0 || b < 0) {  // a shape is gone
            // A contact with a vanished shape sends its exit event from the local copy. This
            // happens only when callbacks on disable are set, and with a last argument of 0,
            // unlike RemoveWithExit.
            if (c.touching && step->event_wanted[COLLISION_EXIT] && w->callbacks_on_disable)
                CevPair(w, &c, COLLISION_EXIT, 0);
            continue;
        }
        c.shape_a = uint32_t(a);
        c.shape_b = uint32_t(b);
        t->contacts[kept++] = c;
    }
    free(index);
    t->count = kept;
    CHashRebuild(t);
    return 1;
}
