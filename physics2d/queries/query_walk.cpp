// Segment walks of rays and casts, and the visiting of one box's candidates.

#include "physics2d/queries/query_walk.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// A walk never takes more segments than this, however long the travel.
constexpr float MAX_SEGMENTS = 32768.0f;

// Gathers the box's grid candidates into the scratch, and skips any that ShapeUsable rejects and
// any trigger when triggers are off. A visitor that returns 0 ends the whole call, including the
// trigger scan below.
void VisitBox(App* app, const Physics2DState* w, QueryScratch2D* sc, const float box[4], uint32_t mask, int triggers,
              ShapeVisitor visit, void* state) {
    GatherCandidates(w, sc, -1, mask, triggers, box);
    for (int32_t c = 0; c < sc->candidate_count; c++) {
        const uint32_t index = sc->candidates[c];
        const ShapeAt2D shape = ShapeAt(w, index);
        if (!ShapeUsable(app, shape) || (shape.row->is_trigger && !triggers)) continue;
        if (!visit(state, index, shape)) return;
    }
    if (!triggers) return;
    // Trigger rows are not taken from the grid gather. Each one gets its own mask, bounds and
    // liveness tests here, and its index carries TRIGGER_ROW_BIT.
    for (int32_t i = 0; i < w->trigger_count; i++) {
        const uint32_t index = TRIGGER_ROW_BIT | uint32_t(i);
        const ShapeAt2D shape = ShapeAt(w, index);
        const float* b = shape.placed->bounds;
        const int32_t layer = shape.row->layer;
        // Layers outside 0 to 31 never pass. Layer 5, for example, needs bit 1u << 5 set in mask.
        if (shape.placed->count <= 0 || layer < 0 || layer > 31 || !(mask >> layer & 1u)) continue;
        // The overlap test is strict, so a box that only touches a trigger's edge skips it.
        if (!(box[2] > b[0] && box[0] < b[2] && box[3] > b[1] && box[1] < b[3])) continue;
        if (!Entity_IsAlive(app, shape.row->entity)) continue;
        if (!visit(state, index, shape)) return;
    }
}

void WalkSegments(App* app, const Physics2DState* w, QueryScratch2D* sc, const float d[2], const float base[4],
                  float t0, float t1, uint32_t mask, int triggers, const int* have, const float* best,
                  ShapeVisitor visit, void* state) {
    // Four grid cells per segment, but never so short that the walk takes
    // unboundedly many segments or that s + step rounds back to s.
    const float step = std::max({4.0f * w->grid_cell, 0.001f, (t1 - t0) / MAX_SEGMENTS});
    // For example, with grid_cell 1, t0 0 and t1 10, step is max(4, 0.001, 10/32768) = 4, which
    // gives the segments [0,4], [4,8] and [8,10].
    for (float s = t0;;) {
        float e = std::min(s + step, t1);
        // At large s, s + step can round back to s; nextafter forces the walk to advance by at
        // least one float.
        if (e <= s && e < t1) e = std::nextafter(s, INFINITY);
        // The swept box of base between travel s and e, padded by 0.0001 on each side.
        const float box[4] = {std::min(base[0] + d[0] * s, base[0] + d[0] * e) - 0.0001f,
                              std::min(base[1] + d[1] * s, base[1] + d[1] * e) - 0.0001f,
                              std::max(base[2] + d[0] * s, base[2] + d[0] * e) + 0.0001f,
                              std::max(base[3] + d[1] * s, base[3] + d[1] * e) + 0.0001f};
        VisitBox(app, w, sc, box, mask, triggers, visit, state);
        // Once a best hit exists, the walk stops at the first segment that ends at or past it,
        // because later segments begin beyond the best distance.
        if (have && *have && e >= *best) return;
        if (e >= t1) return;
        s = e;
    }
}

// A requested distance of zero, or one at or above 3.4e38, gives fraction 0. A distance of 3
// against a requested 12 gives 0.25.
float HitFraction(float distance, float requested) {
    return requested > 0.0f && requested < 3.4e38f ? distance / requested : 0.0f;
}

int32_t FinishAllHits(QueryScratch2D* sc, RaycastHit2D* out, int32_t max_hits, float requested, int drop_negative) {
    RaycastHit2D* hits = sc->hits;
    // Sorting by entity places each entity's hits next to each other, so one pass can collapse
    // each run.
    std::sort(hits, hits + sc->hit_count,
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return CompareHitEntity(a, b) < 0; });
    int32_t kept = 0;
    for (int32_t i = 0; i < sc->hit_count;) {
        int32_t j = i + 1;
        while (j < sc->hit_count && hits[j].entity == hits[i].entity) j++;
        // Only the first hit of each run of equal entities is kept. With drop_negative set, a run
        // whose first hit has a negative distance drops the entity entirely.
        if (!(drop_negative && hits[i].distance < 0.0f)) hits[kept++] = hits[i];
        i = j;
    }
    // The scratch list is compacted in place, so its later entries are stale.
    sc->hit_count = kept;
    std::sort(hits, hits + kept,
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return CompareHitDistance(a, b) < 0; });
    // With out null or max_hits ≤ 0, nothing is copied, but the full kept count is still returned.
    if (out && max_hits > 0)
        for (int32_t i = 0; i < std::min(kept, max_hits); i++) {
            out[i] = hits[i];
            out[i].fraction = HitFraction(hits[i].distance, requested);
        }
    return kept;
}
