// The trigger pass: the trigger sources as items, their overlaps found on
// the job workers, sorted, built into the newer of two overlap sets and
// merged against the older one into enter and exit events.

#include "physics2d/broadphase/mover_grid.h"
#include "physics2d/mover/mover_ancestor.h"
#include "physics2d/triggers/triggers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/driver/driver.h"
#include "physics2d/driver/stages.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"

// Emit copies each Entity's bytes as the machine stores them, so the payload is little-endian only
// on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the payload layout is little-endian");
// Emit writes the trigger at byte 0 and the other at byte 8 of a 16-byte buffer.
static_assert(sizeof(TriggerEvent2D) == 16 && offsetof(TriggerEvent2D, trigger) == 0 &&
                  offsetof(TriggerEvent2D, other) == 8,
              "trigger payloads are two entities");
// Two 32-bit halves keep a hit at 12 bytes, since a 64-bit field after the int32 would pad it to
// 16.
static_assert(sizeof(TriggerHit2D) == 12, "trigger hits are 12 bytes");

namespace {

const char kTriggerEnter[] = "TriggerEnter2D";
const char kTriggerExit[] = "TriggerExit2D";

// Items by entity; an entity with several trigger sources keeps them in the
// same order at every update (mover, collider, body shape; then by row), so
// that pairing its runs one for one never swaps them.
bool CompareTriggerItem(const TriggerItem2D& a, const TriggerItem2D& b) {
    const uint64_t ka = TriggerKey(a.entity), kb = TriggerKey(b.entity);
    if (ka != kb) return ka < kb;
    // Source rank: mover 0, collider row 1, body shape 2. An entity with a trigger mover and a
    // trigger body shape lists the mover first.
    const int32_t sa = a.mover >= 0 ? 0 : a.trigger_row >= 0 ? 1 : 2;
    const int32_t sb = b.mover >= 0 ? 0 : b.trigger_row >= 0 ? 1 : 2;
    if (sa != sb) return sa < sb;
    // std::sort is not stable, so the row index is the tie-break that makes the order repeat.
    const int32_t ra = sa == 0 ? a.mover : sa == 1 ? a.trigger_row : a.rigid_shape;
    const int32_t rb = sb == 0 ? b.mover : sb == 1 ? b.trigger_row : b.rigid_shape;
    return ra < rb;
}

Entity HitOther(const TriggerHit2D& h) { return (uint64_t(h.other_high) << 32) | h.other_low; }

// Hits by item, then by the other collider's key (its slot, then its generation).
inline bool CompareHit(const TriggerHit2D& a, const TriggerHit2D& b) {
    // Grouping by item lets BuildSet take each item's run in one forward walk. Low half then high
    // half is TriggerKey order, which MergeSets expects in every run.
    if (a.item != b.item) return a.item < b.item;
    if (a.other_low != b.other_low) return a.other_low < b.other_low;
    return a.other_high < b.other_high;
}

template <typename T>
bool GrowTo(T** array, int32_t* capacity, int32_t needed) {
    return GrowArray(array, capacity, needed) != 0;
}

// Whether a collider of no body still reads as the trigger the tables hold.
bool StillTrigger(App* app, const PhysicsShape2D& s) {
    // source_count is the piece count recorded when the tables were built, so a changed count or a
    // lost trigger flag makes the row stale.
    const int32_t kind = int32_t(s.collider_kind);
    return ColliderIsTrigger(kind, s.component) && ColliderPieceCount(app, kind, s.component) == s.source_count;
}

// Reads a trigger collider of no body afresh at its entity's world pose into
// its own placed row; the placed shape is empty when it no longer reads as a trigger.
const PlacedShape2D* PlaceTriggerShape(Physics2DState* w, App* app, int32_t row, Entity* mover_ancestor) {
    // A copy of the row is posed and read, so the table row stays as built and only its placed
    // shape is rewritten.
    PhysicsShape2D shape = w->trigger_shapes[row];
    PlacedShape2D* placed = shape.placed;
    if (!placed) return nullptr;
    float scale[2];
    *mover_ancestor = PoseThroughMovers(app, shape.entity, shape.position, &shape.angle, scale);
    ReadCollider(app, &shape, scale);
    if (!shape.is_trigger || shape.kind == SHAPE_NONE) {
        placed->count = 0;
        return nullptr;
    }
    float sine, cosine;
    SinCosDeg(shape.angle, &sine, &cosine);
    BuildShapeSC(&shape, sine, cosine);
    return placed;
}

const PlacedShape2D* CandidateShape(const Physics2DState* w, uint32_t index, Entity* entity, int32_t* body) {
    *body = -1;
    const PhysicsShape2D* s = ShapeOfIndex(w, index);
    if (!s || !s->placed) return nullptr;
    // Candidate indices run statics, then movers, then body shapes, and only body shapes report a
    // body. With 10 statics and 4 movers, index 17 reads rigid_shape_body[3].
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    if (index >= S + M) *body = w->rigid_shape_body[index - S - M];
    *entity = s->entity;
    return s->placed;
}

void AddHit(QueryScratch2D* scratch, int32_t item, Entity other) {
    // When the list can't grow, the hit is dropped and this update's set lacks the overlap.
    if (!GrowTo(&scratch->trigger_hits, &scratch->trigger_hit_capacity, scratch->trigger_hit_count + 1)) return;
    scratch->trigger_hits[scratch->trigger_hit_count++] = {item, uint32_t(other), uint32_t(other >> 32)};
}

// Fills one overlap set from the items and the sorted hits; false without memory.
bool BuildSet(Physics2DState* w, TriggerOverlapSet2D* set, int32_t n, int32_t hit_count) {
    // The three per-trigger arrays share one capacity field, so each grows from a copy and the
    // smallest result is kept.
    int32_t a = set->trigger_capacity, b = set->trigger_capacity, c = set->trigger_capacity;
    if (!GrowTo(&set->triggers, &a, n) || !GrowTo(&set->first, &b, n) || !GrowTo(&set->count, &c, n)) return false;
    set->trigger_capacity = std::min(a, std::min(b, c));
    if (!GrowTo(&set->others, &set->other_capacity, hit_count)) return false;
    set->trigger_count = n;
    set->other_count = 0;
    int32_t h = 0;
    // Hits are sorted by item, so h walks them once. Hits of items 0,0,2 with n 3 give first 0,2,2
    // and count 2,0,1, and a trigger without hits keeps an empty run.
    for (int32_t j = 0; j < n; j++) {
        set->triggers[j] = w->trigger_items[j].entity;
        set->first[j] = set->other_count;
        for (; h < hit_count && w->trigger_hits[h].item == j; h++) set->others[set->other_count++] = HitOther(w->trigger_hits[h]);
        set->count[j] = set->other_count - set->first[j];
    }
    return true;
}

int32_t Emit(App* app, const char* name, Entity trigger, Entity other) {
    const TriggerEvent2D payload = {trigger, other};
    unsigned char bytes[16];
    memcpy(bytes, &payload.trigger, 8);
    memcpy(bytes + 8, &payload.other, 8);
    Event_Emit(app, name, bytes, int32_t(sizeof bytes));
    return 1;
}

// The events between the older and the newer set; both are in trigger key order.
int32_t MergeSets(App* app, const TriggerOverlapSet2D& old_set, const TriggerOverlapSet2D& new_set) {
    int32_t events = 0, i = 0, j = 0;
    while (i < old_set.trigger_count || j < new_set.trigger_count) {
        const bool old_left = i < old_set.trigger_count, new_left = j < new_set.trigger_count;
        const uint64_t ko = old_left ? TriggerKey(old_set.triggers[i]) : 0, kn = new_left ? TriggerKey(new_set.triggers[j]) : 0;
        // A trigger in only one set: each of its overlaps enters, or exits when only the older set
        // has it.
        if (new_left && (!old_left || kn < ko)) {
            for (int32_t k = 0; k < new_set.count[j]; k++)
                events += Emit(app, kTriggerEnter, new_set.triggers[j], new_set.others[new_set.first[j] + k]);
            j++;
        } else if (!new_left || ko < kn) {
            for (int32_t k = 0; k < old_set.count[i]; k++)
                events += Emit(app, kTriggerExit, old_set.triggers[i], old_set.others[old_set.first[i] + k]);
            i++;
        } else {
            // The same trigger: walk both sorted runs; entries pair one for one.
            const Entity* po = old_set.others + old_set.first[i];
            const Entity* pn = new_set.others + new_set.first[j];
            const int32_t no = old_set.count[i], nn = new_set.count[j];
            int32_t a = 0, b = 0;
            while (a < no || b < nn) {
                // With an old run keyed 3,5 and a new run keyed 5,7, 3 exits, 5 continues with no
                // event, and 7 enters.
                if (b < nn && (a >= no || TriggerKey(pn[b]) < TriggerKey(po[a]))) {
                    events += Emit(app, kTriggerEnter, new_set.triggers[j], pn[b++]);
                } else if (a < no && (b >= nn || TriggerKey(po[a]) < TriggerKey(pn[b]))) {
                    events += Emit(app, kTriggerExit, old_set.triggers[i], po[a++]);
                } else {
                    a++, b++;
                }
            }
            // An entity with several sources has consecutive equal entries in both sets, kept in
            // the same order, so advancing both pairs them.
            i++, j++;
        }
    }
    return events;
}

}  // namespace

void TriggerJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const TriggerJob* job = static_cast<const TriggerJob*>(user);
    Physics2DState* w = job->world;
    // Each worker writes only its own scratch, so no locking is needed, and the lists are merged
    // afterwards.
    QueryScratch2D* scratch = &w->worker_scratch[worker];
    // The search box and the overlap test share this margin. With linear_slop 0.005, shapes closer
    // than 0.01 overlap.
    const float grow = 2.0f * w->linear_slop;
    for (int32_t i = first; i < end; i++) {
        const TriggerItem2D& item = w->trigger_items[i];
        const PlacedShape2D* placed = nullptr;
        int32_t own_body = -1, layer = 0;
        Entity mover_ancestor = 0;
        if (item.mover >= 0) {
            const PhysicsShape2D& s = w->movers.shapes[item.mover];
            if (s.kind != SHAPE_NONE) placed = s.placed;
            layer = s.layer;
        } else if (item.trigger_row >= 0) {
            // A collider row of no body is placed afresh, while movers and body shapes use the
            // placed shape they already hold.
            placed = PlaceTriggerShape(w, job->app, item.trigger_row, &mover_ancestor);
            if (placed) layer = w->trigger_shapes[item.trigger_row].layer;
        } else if (item.rigid_shape >= 0) {
            const PhysicsShape2D& s = w->rigid_shapes[item.rigid_shape];
            if (s.kind != SHAPE_NONE) placed = s.placed;
            own_body = w->rigid_shape_body[item.rigid_shape];
            layer = s.layer;
        }
        if (!placed || placed->count == 0) continue;
        const float box[4] = {placed->bounds[0] - grow, placed->bounds[1] - grow, placed->bounds[2] + grow,
                              placed->bounds[3] + grow};
        GatherCandidates(w, scratch, item.mover, w->layer_masks[layer & 31], 0, box);
        for (int32_t k = 0; k < scratch->candidate_count; k++) {
            Entity other = 0;
            int32_t body = -1;
            const PlacedShape2D* candidate = CandidateShape(w, scratch->candidates[k], &other, &body);
            if (!candidate || candidate->count == 0) continue;
            if (mover_ancestor != 0 && other == mover_ancestor) continue;
            if (own_body >= 0 && body == own_body) continue;
            float normal[2];
            // Any separation below the margin, negative included, is an overlap, and the normal is
            // not used.
            if (Separation(*placed, *candidate, normal) < grow) AddHit(scratch, i, other);
        }
    }
}

int TriggerUpdate(Physics2DState* w, App* app) {
    const int32_t rigid_triggers = w->rigid_shape_count > 0 ? w->rigid_trigger_count : 0;
    const int32_t n = w->movers.trigger_count + w->trigger_count + rigid_triggers;
    TriggerOverlapSet2D& old_set = w->trigger_sets[w->trigger_set_current];
    // Nothing now and nothing before means no events. With triggers in the older set, the pass
    // runs even at n 0 so their overlaps exit.
    if (n == 0 && old_set.trigger_count == 0) return 0;
    // A failed growth ends the pass with no events, leaving the older set current.
    if (!GrowTo(&w->trigger_items, &w->trigger_item_capacity, std::max(n, 1))) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < w->mover_count && count < n; i++)
        if (w->movers.trigger[i]) w->trigger_items[count++] = {w->movers.shapes[i].entity, i, -1, -1};
    for (int32_t r = 0; r < w->trigger_count; r++) {
        w->trigger_items[count++] = {w->trigger_shapes[r].entity, -1, r, -1};
        // The stale row still gets an item this update, and clearing lists_built makes the next
        // pass rebuild the tables.
        if (!StillTrigger(app, w->trigger_shapes[r])) w->lists_built = 0;
    }
    for (int32_t s = 0; s < w->rigid_shape_count && rigid_triggers > 0 && count < n; s++)
        if ((w->rigid_shape_flags[s] >> 9) & 1u) w->trigger_items[count++] = {w->rigid_shapes[s].entity, -1, -1, s};
    // BuildSet, MergeSets and the binary search of Physics2D_TriggerOverlaps all rely on this key
    // order.
    std::sort(w->trigger_items, w->trigger_items + count,
              [](const TriggerItem2D& a, const TriggerItem2D& b) { return CompareTriggerItem(a, b); });

    for (int32_t k = 0; k < w->worker_scratch_count; k++) w->worker_scratch[k].trigger_hit_count = 0;
    // Without prepared buffers no hits are found, and the merge reports every earlier overlap as
    // exited.
    if (count >= 1 && PrepareBuffers(w, app)) {
        if (w->mover_count > 0) GridSync(w, app);
        TriggerJob job{w, app};
        // Only 64 or more items go to the job workers, in batches of 16; otherwise the calling
        // thread runs them all as worker 0.
        if (count >= 64 && Job_WorkerCount(app) > 0)
            Job_Complete(app, Job_ParallelFor(app, TriggerJob_Run, &job, count, 16, 0));
        else
            TriggerJob_Run(&job, 0, count, 0);
    }
    int32_t hits = 0;
    for (int32_t k = 0; k < w->worker_scratch_count; k++) hits += w->worker_scratch[k].trigger_hit_count;
    if (!GrowTo(&w->trigger_hits, &w->trigger_hit_capacity, std::max(hits, 1))) return 0;
    hits = 0;
    for (int32_t k = 0; k < w->worker_scratch_count; k++) {
        const QueryScratch2D& sc = w->worker_scratch[k];
        if (sc.trigger_hit_count > 0)
            memcpy(w->trigger_hits + hits, sc.trigger_hits, sizeof(TriggerHit2D) * size_t(sc.trigger_hit_count));
        hits += sc.trigger_hit_count;
    }
    // Workers finish batches in any order, so this sort restores item order and, within each item,
    // the other key order.
    std::sort(w->trigger_hits, w->trigger_hits + hits,
              [](const TriggerHit2D& a, const TriggerHit2D& b) { return CompareHit(a, b); });

    // The newer set is built in the slot that is not current, leaving the older one intact for the
    // merge.
    TriggerOverlapSet2D& new_set = w->trigger_sets[1 - w->trigger_set_current];
    if (!BuildSet(w, &new_set, count, hits)) return 0;
    const int32_t events = MergeSets(app, old_set, new_set);
    // The turn switches only after the merge, so the set just built is what
    // Physics2D_TriggerOverlaps reads until the next pass.
    w->trigger_set_current = 1 - w->trigger_set_current;
    return events;
}

int32_t Physics2D_TriggerOverlaps(App* app, uint64_t trigger, uint64_t* out, int32_t capacity) {
    const Physics2DState* w = Phys(app);
    if (!w) return 0;
    const TriggerOverlapSet2D& set = w->trigger_sets[w->trigger_set_current];
    const uint64_t key = TriggerKey(trigger);
    int32_t low = 0, high = set.trigger_count;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (TriggerKey(set.triggers[mid]) < key) low = mid + 1;
        else high = mid;
    }
    // The key search lands on the first entry not below the key, so the entity itself must still
    // match.
    if (low >= set.trigger_count || set.triggers[low] != trigger) return 0;
    const int32_t found = set.count[low];
    // The full count is returned even when fewer fit: found 5 with capacity 3 copies 3 and returns
    // 5.
    if (out && capacity > 0 && found > 0)
        memcpy(out, set.others + set.first[low], sizeof(Entity) * size_t(std::min(found, capacity)));
    return found;
}
