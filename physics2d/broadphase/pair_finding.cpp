// New shape pairs of a rigid step and their hand-over to the contact table.

#include "physics2d/broadphase/pair_finding.h"

#include <cstdlib>
#include <cstring>

#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/driver/stages.h"
#include "physics2d/mover/mover_bodies.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

namespace {

// True for a shape whose placed data has count 2 and a nonzero more. Pairs in which both shapes
// pass this test are not reported.
bool SegmentWithNeighbours(const PhysicsShape2D* s) {
    return s && s->placed && s->placed->count == 2 && s->placed->more;
}

// Joint id of a shape index: the entity slot + 1 of its body, 0 for none.
uint32_t JointIdOf(const Physics2DState* w, const RigidStepState* step, uint32_t index) {
    // Shape indices run through statics 0..S-1, then movers S..S+M-1, then rigid shapes. For
    // example, with S = 10 and M = 5, index 17 is rigid shape 2.
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index < S) {
        return step->static_shape_owner && int32_t(index) < step->static_shape_owner_capacity
                   ? uint32_t(step->static_shape_owner[index])
                   : 0u;
    }
    // Movers have no joint id, so JointFiltered never filters them.
    if (index < S + M) return 0;
    const int32_t body = w->rigid_shape_body[index - S - M];
    // The entity slot plus 1 keeps 0 free to mean "no body".
    return body >= 0 && body < step->body_count ? Entity_SlotOf(step->bodies[body].entity) + 1 : 0u;
}

}  // namespace

int JointFiltered(const Physics2DState* w, uint32_t a, uint32_t b) {
    const RigidStepState* step = w->step;
    if (!step || step->joint_filter_count <= 0) return 0;
    const uint32_t ia = JointIdOf(w, step, a), ib = JointIdOf(w, step, b);
    if (ia == 0 || ib == 0) return 0;
    // Putting the smaller id in the high 32 bits makes the key independent of argument order. For
    // example, ids 7 and 3 give (3 << 32) | 7 either way.
    const uint64_t key = uint64_t(ia < ib ? ia : ib) << 32 | uint64_t(ia < ib ? ib : ia);
    // Binary search, which requires joint_filter_pairs to be sorted ascending.
    int32_t low = 0, high = step->joint_filter_count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint64_t v = step->joint_filter_pairs[middle];
        if (v == key) return 1;
        if (v < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

NewPair2D* PairAdd(PairList2D* list, const Physics2DState* w, uint32_t a, uint32_t b, int32_t order) {
    if (list->count >= list->capacity) {
        // The list grows by doubling, starting at 256. If the doubled value is not larger, or
        // realloc fails, the pair is dropped and the list keeps its old entries.
        const int32_t capacity = list->capacity ? list->capacity * 2 : 256;
        void* grown = capacity > list->capacity ? realloc(list->entries, sizeof(NewPair2D) * size_t(capacity)) : nullptr;
        if (!grown) return nullptr;
        list->entries = static_cast<NewPair2D*>(grown);
        list->capacity = capacity;
    }
    const uint64_t ida = w->step->shape_ids[a], idb = w->step->shape_ids[b];
    NewPair2D* p = &list->entries[list->count++];
    *p = ida >= idb ? NewPair2D{idb, ida, b, a, order} : NewPair2D{ida, idb, a, b, order};
    return p;
}

void QueryJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    Physics2DState* w = static_cast<PairQueryJob*>(user)->world;
    RigidStepState* step = w->step;
    // Each worker writes only its own scratch record and its own pair list, and a worker without
    // both does no queries.
    if (worker < 0 || worker >= w->worker_scratch_count || worker >= step->pair_list_count) return;
    QueryScratch2D* sc = &w->worker_scratch[worker];
    PairList2D* list = &step->pair_lists[worker];
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    const ContactTable2D* table = &step->contact_table;
    for (int32_t i = first; i < end; i++) {
        // Only shapes whose fat box was remade this step query. Shapes with flag 256 are skipped.
        if (!step->rigid_moved[i] || (w->rigid_shape_flags[i] & 256u)) continue;
        const uint32_t a = S + M + uint32_t(i);
        const int32_t body = w->rigid_shape_body[i];
        const bool kinematic = step->body_kinematic[body] != 0;
        const uint32_t layer = w->rigid_shape_flags[i] & 31u;
        const uint32_t mask = w->layer_masks[layer];
        const bool segment = SegmentWithNeighbours(&w->rigid_shapes[i]);
        GatherCandidates(w, sc, -1, mask, 0, step->rigid_fat_boxes[i]);
        for (int32_t k = 0; k < sc->candidate_count; k++) {
            const uint32_t c = sc->candidates[k];
            uint32_t other_layer;
            const PhysicsShape2D* other = nullptr;
            if (c < S + M) {
                // Kinematic rigid shapes are not paired with statics or movers.
                if (kinematic) continue;
                other = c < S ? &w->static_shapes[c] : &w->movers.shapes[c - S];
                other_layer = c < S ? uint32_t(other->layer) & 31u : w->movers.flags[c - S] & 31u;
            } else {
                const int32_t j = int32_t(c - S - M);
                const int32_t other_body = w->rigid_shape_body[j];
                // Shapes on the same body are skipped, and so are pairs of two kinematic bodies.
                if (other_body == body || (kinematic && step->body_kinematic[other_body])) continue;
                if (step->rigid_moved[j] && j < i) continue;  // that shape's own query reports the pair
                other = &w->rigid_shapes[j];
                other_layer = w->rigid_shape_flags[j] & 31u;
            }
            // Both layers' rows must allow the pair, so that a mask stored asymmetric
            // does not find a pair that the contact update then drops every step.
            if (!((mask >> other_layer) & 1u) || !((w->layer_masks[other_layer] >> layer) & 1u)) continue;
            if (segment && SegmentWithNeighbours(other)) continue;
            if (step->joint_filter_count > 0 && JointFiltered(w, a, c)) continue;
            const uint64_t ida = step->shape_ids[a], idc = step->shape_ids[c];
            // A pair already present in the contact table is not new.
            if (ContactFind(table, ida < idc ? ida : idc, ida < idc ? idc : ida) >= 0) continue;
            // The order is the rigid shape index, which fixes where the pair lands in AppendPairs.
            // The return value is ignored, so a pair that fails to allocate is lost.
            PairAdd(list, w, a, c, i);
        }
    }
}

int PairLists_Prepare(RigidStepState* step, int32_t count) {
    // Only new lists are zeroed, so PairAdd grows them from a null buffer. Existing lists keep
    // their buffers, and the array never shrinks.
    if (step->pair_list_count < count) {
        void* grown = realloc(step->pair_lists, sizeof(PairList2D) * size_t(count));
        if (!grown) return 0;
        step->pair_lists = static_cast<PairList2D*>(grown);
        memset(&step->pair_lists[step->pair_list_count], 0, sizeof(PairList2D) * size_t(count - step->pair_list_count));
        step->pair_list_count = count;
    }
    for (int32_t k = 0; k < step->pair_list_count; k++) step->pair_lists[k].count = 0;
    return 1;
}

void PairLists_Free(RigidStepState* step) {
    for (int32_t k = 0; k < step->pair_list_count; k++) free(step->pair_lists[k].entries);
    free(step->pair_lists);
    step->pair_lists = nullptr;
    step->pair_list_count = 0;
}

int AppendPairs(Physics2DState* w, RigidStepState* step, int32_t n) {
    int64_t total = 0;
    for (int32_t k = 0; k < step->pair_list_count; k++) total += step->pair_lists[k].count;
    if (total == 0) return 1;
    ContactTable2D* table = &step->contact_table;
    // Keeps the contact count plus one within int32.
    if (total + table->count + 1 > INT32_MAX) return 0;
    if (!GrowArray(&step->pair_order_counts, &step->pair_order_capacity, n + 1) ||
        !GrowArray(&table->contacts, &table->capacity, table->count + int32_t(total) + 1))
        return 0;
    int32_t* start = step->pair_order_counts;
    // Counting sort: first count the pairs per order value, then turn the counts into start
    // positions after the current contacts. Example: 40 contacts and counts 2, 0, 1 for orders
    // 0..2 give starts 40, 42, 42 and an end of 43.
    memset(start, 0, sizeof(int32_t) * size_t(n + 1));
    for (int32_t k = 0; k < step->pair_list_count; k++) {
        const PairList2D& list = step->pair_lists[k];
        for (int32_t e = 0; e < list.count; e++)
            if (list.entries[e].order >= 0 && list.entries[e].order <= n) start[list.entries[e].order]++;
    }
    int32_t position = table->count;
    for (int32_t v = 0; v <= n; v++) {
        const int32_t c = start[v];
        start[v] = position;
        position += c;
    }
    const int32_t first_new = table->count;
    for (int32_t k = 0; k < step->pair_list_count; k++) {
        PairList2D& list = step->pair_lists[k];
        for (int32_t e = 0; e < list.count; e++) {
            const NewPair2D& p = list.entries[e];
            // Pairs whose order lies outside 0..n were not counted, so they are skipped here as
            // well.
            if (p.order < 0 || p.order > n) continue;
            Contact2D& c = table->contacts[start[p.order]++];
            memset(&c, 0, sizeof c);
            c.key[0] = p.key_low;
            c.key[1] = p.key_high;
            c.shape_a = p.shape_low;
            c.shape_b = p.shape_high;
            const PhysicsShape2D* sa = ShapeOfIndex(w, p.shape_low);
            const PhysicsShape2D* sb = ShapeOfIndex(w, p.shape_high);
            c.entity_a = sa ? sa->entity : 0;
            c.entity_b = sb ? sb->entity : 0;
            c.fresh = 1;
        }
        // Each list is emptied once its pairs are moved.
        list.count = 0;
    }
    table->count = position;
    for (int32_t i = first_new; i < table->count; i++) {
        // Inserting one by one needs the hash capacity to be at least 2*count+2, which keeps empty
        // slots for the linear probe. Otherwise the whole table goes to CHashRebuild and the loop
        // stops.
        if (table->hash_capacity < 2u * uint32_t(table->count) + 2u) {
            CHashRebuild(table);
            break;
        }
        // The mask assumes the hash capacity is a power of two.
        const uint32_t mask = table->hash_capacity - 1;
        uint32_t slot = ContactSlotOf(table->contacts[i].key, table->hash_capacity);
        while (table->hash[slot].index >= 0) slot = (slot + 1) & mask;
        table->hash[slot] = {{table->contacts[i].key[0], table->contacts[i].key[1]}, i};
    }
    return 1;
}

int FindNewPairs(Physics2DState* w, App* app) {
    RigidStepState* step = w->step;
    // One pair list is used per worker scratch record, matching the worker index QueryJob_Run
    // uses.
    if (!PairLists_Prepare(step, w->worker_scratch_count)) return 0;
    PairQueryJob job{w};
    const int32_t R = w->rigid_shape_count;
    StepRowsRun(app, QueryJob_Run, &job, R, 512);
    // The order range covers movers plus rigid shapes, while rigid queries use orders below R.
    if (!AppendPairs(w, step, w->mover_count + R)) return 0;
    const int32_t M = w->mover_count;
    if (M <= 0) return 1;
    // movers pair with rigid shapes from their side too; the table drops repeats
    if (M > 255 && Job_WorkerCount(app) >= 1)
        Job_Complete(app, Job_ParallelFor(app, MoverQueryJob_Run, &job, M, 256, 0));
    else
        MoverQueryJob_Run(&job, 0, M, 0);
    return AppendPairs(w, step, M + R);
}
