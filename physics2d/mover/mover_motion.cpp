// The motion of one mover in one step: ride, pushes by kinematic movers,
// the surface effector's carry, the turn with push-out, and the sweep that
// slides along ground, walls and ceilings.

#include <cmath>
#include <cstring>

#include "physics2d/broadphase/gather.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_internal.h"
#include "physics2d/narrowphase/manifold.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/world/physics_world.h"

namespace {

// Bits kept per candidate in candidate_bytes: PAIR_GAP makes a candidate use a stored separating
// plane and budget instead of a shape test, and START_INSIDE makes the rest of the step ignore a
// one-way platform that the mover started inside.
enum : uint8_t { PAIR_GAP = 1, START_INSIDE = 2 };

float Dot(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }
float Length(const float a[2]) { return sqrtf(a[0] * a[0] + a[1] * a[1]); }
bool Finite2(const float a[2]) { return std::isfinite(a[0]) && std::isfinite(a[1]); }

// Boxes are min x, min y, max x, max y, and boxes that only touch do not count as overlapping.
bool OverlapsStrictly(const float a[4], const float b[4]) {
    return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3];
}

// Per-candidate values of the step: normal in the 8-byte word, budget in the 4-byte word.
void SetPairGap(QueryScratch2D* sc, int32_t k, const float n[2], float budget) {
    float packed[2] = {n[0], n[1]};
    memcpy(&sc->candidate_values[k], packed, sizeof packed);
    memcpy(&sc->candidate_words[k], &budget, sizeof budget);
    // With this bit set, FirstHit and the push-out loop in StepMover read the plane and budget
    // back and never test the candidate's shape.
    sc->candidate_bytes[k] |= PAIR_GAP;
}
void PairGapOf(const QueryScratch2D* sc, int32_t k, float n[2], float* budget) {
    memcpy(n, &sc->candidate_values[k], sizeof(float) * 2);
    memcpy(budget, &sc->candidate_words[k], sizeof(float));
}

// Candidate indices list the static shapes first and then the movers. With static_count 10 and
// mover_count 3, index 12 is mover row 2, and indices 9 and 13 are not movers.
bool IsMoverIndex(const Physics2DState* w, uint32_t index, int32_t* row) {
    const uint32_t S = uint32_t(w->static_count);
    if (index < S || index >= S + uint32_t(w->mover_count)) return false;
    *row = int32_t(index - S);
    return true;
}

// The placed shape a candidate is tested with: a mover of a parallel solve
// that steps in it is seen as it was before the solve.
const PlacedShape2D* CandidatePlaced(const Physics2DState* w, uint32_t index) {
    int32_t j;
    if (IsMoverIndex(w, index, &j)) {
        const MoverWorld2D& m = w->movers;
        // Movers outside the solve, and every mover when no parallel solve runs, are tested with
        // their current placed shape.
        if (m.parallel_now && m.solve[j] && m.snapshots) return &m.snapshots[j];
        return &m.placed[j];
    }
    const PhysicsShape2D* s = ShapeOfIndex(w, index);
    // A non-mover index with no shape record gives null, and every caller skips that candidate.
    return s ? s->placed : nullptr;
}

// A kinematic mover moved in this solve (it pushes instead of blocking).
bool MovedKinematic(const Physics2DState* w, uint32_t index, int32_t* row) {
    return IsMoverIndex(w, index, row) && w->movers.kinematic[*row] && w->movers.kinematic_moved[*row];
}

// Whether a contact with this normal is one the candidate lets pass: a one-way
// platform the mover goes through, a ghost side of a chain segment, or an
// inner edge shared by two pieces of one polygon.
bool Rejected(const Physics2DState* w, uint32_t index, const PlacedShape2D& placed, const float n[2],
              int32_t layer) {
    // The edge tests get the reversed normal, which points from the obstacle back toward the
    // mover.
    const float inward[2] = {-n[0], -n[1]};
    // OneWayBlocks returns 1 for a platform whose mask leaves out this layer, so such shapes go on
    // to the other tests as solids.
    if (placed.one_way && !OneWayBlocks(w, index, placed, n, layer)) return true;
    if (placed.count == 2 && placed.more && EdgeGhostRejects(placed, inward)) return true;
    // Worlds without shared polygon edges skip the shape lookup here.
    if (w->shared_edges_present) {
        const PhysicsShape2D* s = ShapeOfIndex(w, index);
        if (s && PolyInternalRejects(placed, s->piece_flags, inward)) return true;
    }
    return false;
}

void MoveShape(PhysicsShape2D* shape, float dx, float dy) {
    // A zero displacement returns before BuildShape, so the placed shape is not rebuilt for
    // nothing.
    if (dx == 0.0f && dy == 0.0f) return;
    shape->position[0] += dx;
    shape->position[1] += dy;
    BuildShape(shape);
}

// t is the fraction of d travelled before contact, and 1 means d can be travelled in full.
struct Hit {
    float t;
    int32_t candidate;  // position in the candidate list, -1 none
    float normal[2];
};

// The first hit of the shape moving by d, as MoveSwept finds it.
Hit FirstHit(const Physics2DState* w, const QueryScratch2D* sc, const PhysicsShape2D* shape, const float start[2],
             const float d[2], int64_t ignored) {
    // Because it starts at t = 1, only a contact before the end of the move becomes the hit.
    Hit hit{1.0f, -1, {0.0f, 0.0f}};
    const float s = w->linear_slop;
    const float length = Length(d);
    const PlacedShape2D& me = *shape->placed;
    // The box covers the shape at the start and at the end of d, padded by the slop. With x bounds
    // 0..1, d = (2, 0) and slop 0.01, the box runs from -0.01 to 3.01.
    float swept[4] = {fminf(me.bounds[0], me.bounds[0] + d[0]) - s, fminf(me.bounds[1], me.bounds[1] + d[1]) - s,
                      fmaxf(me.bounds[2], me.bounds[2] + d[0]) + s, fmaxf(me.bounds[3], me.bounds[3] + d[1]) + s};
    for (int32_t k = 0; k < sc->candidate_count; k++) {
        const uint8_t bits = sc->candidate_bytes[k];
        const uint32_t index = sc->candidates[k];
        // A gap pair allows movement along n only up to the budget, less what the shape has
        // already moved along n since start. With budget 0.2, 0.05 already moved and v = 0.3, t =
        // 0.15 / 0.3 = 0.5.
        if (bits & PAIR_GAP) {
            float n[2], budget;
            PairGapOf(sc, k, n, &budget);
            const float v = Dot(d, n);
            // Only motion toward the other mover counts. The threshold relative to the length
            // drops moves that are nearly parallel to the plane, and the negated compare also
            // drops NaN.
            if (!(v > length * 0.0001f)) continue;
            const float moved[2] = {shape->position[0] - start[0], shape->position[1] - start[1]};
            const float r = budget - Dot(moved, n);
            // When the budget is already used up, t is 0 and the mover does not advance at all.
            const float t = r > 0.0f ? r / v : 0.0f;
            if (t < hit.t) hit = {t, k, {n[0], n[1]}};
            continue;
        }
        if (bits & START_INSIDE) continue;
        // ignored is compared as int64, so -1 matches no candidate.
        if (int64_t(index) == ignored) continue;
        const PlacedShape2D* other = CandidatePlaced(w, index);
        // The cheap box test runs before the narrow-phase sweep, and empty shapes are skipped.
        if (!other || other->count == 0 || !OverlapsStrictly(swept, other->bounds)) continue;
        float t, n[2];
        // A sweep that is no earlier than the current best is dropped before the more costly
        // rejection test.
        if (!Sweep(me, d, *other, s, &t, n) || !(t < hit.t)) continue;
        // A rejected contact is passed through: it does not become the hit, and the scan goes on
        // to later candidates.
        if (Rejected(w, index, *other, n, shape->layer)) continue;
        hit = {t, k, {n[0], n[1]}};
    }
    return hit;
}

Entity CandidateEntity(const Physics2DState* w, const QueryScratch2D* sc, int32_t k) {
    const PhysicsShape2D* s = ShapeOfIndex(w, sc->candidates[k]);
    // When the candidate has no shape record, the contact is recorded with entity 0.
    return s ? s->entity : 0;
}

// This is a deterministic mix of state. Equal inputs always give an equal 64-bit result, and the
// surface speed variation in StepMover relies on that.
uint64_t SplitMix64(uint64_t state) {
    uint64_t z = state + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The turn of one step, with a non-finite one taken as none.
float StepTurn(const Mover2D* mover, float dt) {
    const float a = mover->angular_velocity * dt;
    // An infinite angular velocity or dt, or a NaN, gives no turn instead of a non-finite angle.
    return std::isfinite(a) ? a : 0.0f;
}

}  // namespace

// A shape with no record, or one whose platform_mask leaves out the layer, blocks like a solid.
// Otherwise up is the surface's up rotated by surface_angle, which is (0, 1) at angle 0. A mover
// landing on a flat platform has n = (0, -1), so -up·n = 1, and it is blocked whenever
// platform_arc_cos + 0.001 is below 1.
int OneWayBlocks(const Physics2DState* w, uint32_t index, const PlacedShape2D& placed, const float n[2],
                 int32_t layer) {
    const PhysicsShape2D* s = ShapeOfIndex(w, index);
    if (!s || !((uint32_t(s->platform_mask) >> (layer & 31)) & 1u)) return 1;
    float sine, cosine;
    SinCosDeg(placed.surface_angle, &sine, &cosine);
    const float up[2] = {-sine, cosine};
    return -Dot(up, n) > s->platform_arc_cos + 0.001f;
}

void MoverStepReset(const Physics2DState* w, Mover2D* mover, const PhysicsShape2D& shape) {
    mover->on_wall = mover->grounded = mover->on_ceiling = 0;
    mover->ground_normal[0] = mover->ground_normal[1] = 0.0f;
    mover->ground_entity = 0;
    mover->contact_count = 0;
    // The previous pose is the pose at the start of the step, so position minus previous_position
    // is the step's displacement. The kinematic pushes and the one-way rewind in StepMover read
    // that displacement.
    mover->previous_position[0] = shape.position[0], mover->previous_position[1] = shape.position[1];
    mover->previous_angle = shape.angle;
    mover->step_tick = w->tick_count;
}

// m is the normal from the obstacle into the mover, and g is its cosine against up. With max_slope
// 45, c ≈ 0.707, so a normal tilted 30° from up (g ≈ 0.866) is ground and one tilted 150° is
// ceiling. A zero up vector makes every contact a side contact.
int AddContact(Mover2D* mover, Entity entity, const float n[2]) {
    const float m[2] = {-n[0], -n[1]};
    const float u = Length(mover->up);
    int kind = 0;
    if (u > 0.0f) {
        float sine, c;
        SinCosDeg(mover->max_slope, &sine, &c);
        const float g = Dot(m, mover->up) / u;
        if (g >= c) {
            mover->grounded = 1;
            mover->ground_entity = entity;
            mover->ground_normal[0] = m[0], mover->ground_normal[1] = m[1];
            kind = 1;
        } else if (g <= -c) {
            mover->on_ceiling = 1;
            kind = 2;
        }
    }
    if (kind == 0) mover->on_wall = 1;
    // A count outside 0..4 is reset to 0, so the loops below stay inside the four slots.
    if (mover->contact_count < 0 || mover->contact_count > 4) mover->contact_count = 0;
    for (int32_t k = 0; k < mover->contact_count; k++)
        if (mover->contact_entities[k] == entity) return kind;
    // Past four contacts the flags are still set, but no entity or normal is stored.
    if (mover->contact_count < 4) {
        mover->contact_entities[mover->contact_count] = entity;
        mover->contact_normals[mover->contact_count][0] = m[0];
        mover->contact_normals[mover->contact_count][1] = m[1];
        mover->contact_count++;
    }
    return kind;
}

void MoveSwept(Physics2DState* w, QueryScratch2D* sc, PhysicsShape2D* shape, const float start[2], const float d[2],
               int64_t ignored) {
    // A zero or non-finite move does nothing and records no contact.
    if ((d[0] == 0.0f && d[1] == 0.0f) || !Finite2(d)) return;
    const Hit hit = FirstHit(w, sc, shape, start, d, ignored);
    // With no hit, t is 1 and the shape moves the whole of d.
    MoveShape(shape, hit.t * d[0], hit.t * d[1]);
    if (hit.candidate >= 0)
        AddContact(static_cast<Mover2D*>(shape->mover), CandidateEntity(w, sc, hit.candidate), hit.normal);
}

void StepMover(Physics2DState* w, QueryScratch2D* sc, int32_t i) {
    MoverWorld2D& m = w->movers;
    PhysicsShape2D& shape = m.shapes[i];
    Mover2D* mover = MoverRecord(m, i);
    // For a tick pass this is the profile's divider times dt, as set in RefreshJob_Run, and for a
    // frame pass it is the frame dt.
    const float dt = m.step_time[i];
    const float s = w->linear_slop;
    const float p[2] = {shape.position[0], shape.position[1]};
    const uint32_t S = uint32_t(w->static_count);
    // 1. reset
    const Entity stood_on = mover->ground_entity;
    MoverStepReset(w, mover, shape);
    float velocity[2] = {mover->velocity[0], mover->velocity[1]};
    // Only the local copy is zeroed here. The stored velocity is cleaned later, and only when the
    // sweep hits something.
    if (!Finite2(velocity)) velocity[0] = velocity[1] = 0.0f;
    const float turn = StepTurn(mover, dt);
    // 2. no solid shape: free motion
    if (shape.kind == SHAPE_NONE || shape.is_trigger) {
        shape.position[0] += velocity[0] * dt;
        shape.position[1] += velocity[1] * dt;
        shape.angle += turn;
        BuildShape(&shape);
        mover->riding = 0;
        mover->position[0] = shape.position[0], mover->position[1] = shape.position[1];
        mover->angle = shape.angle;
        return;
    }
    // 3. candidates
    GatherCandidates(w, sc, i, w->layer_masks[shape.layer & 31], 0, m.bounds[i]);
    // 4. pairs of a parallel solve share the gap
    if (m.parallel_now && !m.rotating[i] && m.snapshots) {
        for (int32_t k = 0; k < sc->candidate_count; k++) {
            int32_t j;
            if (!IsMoverIndex(w, sc->candidates[k], &j) || !m.solve[j] || m.rotating[j]) continue;
            if (m.snapshots[i].one_way || m.snapshots[j].one_way) continue;
            float n[2];
            const float e = Separation(m.snapshots[i], m.snapshots[j], n);
            // Each mover of the pair gets half of the gap less the slop. With a separation of 1.0
            // and slop 0.01, each may close 0.495. A negative separation gives a negative budget,
            // so FirstHit stops the mover at once and the push-out moves the two apart.
            SetPairGap(sc, k, n, (e - s) * 0.5f);
        }
    }
    // 5. one-way platforms the mover starts inside are ignored for the step
    if (w->one_way_static_count > 0 || m.one_way_count > 0) {
        for (int32_t k = 0; k < sc->candidate_count; k++) {
            const uint32_t index = sc->candidates[k];
            const PlacedShape2D* other = CandidatePlaced(w, index);
            const PhysicsShape2D* rec = ShapeOfIndex(w, index);
            // Only platforms that are one-way for this mover's layer are checked. All other shapes
            // act as solids.
            if (!other || !rec || !other->one_way || !((uint32_t(rec->platform_mask) >> (shape.layer & 31)) & 1u))
                continue;
            PlacedShape2D before = *other;
            float more[4][2];
            int32_t j;
            // A kinematic platform that moved in this solve is tested at its pose from before the
            // move, shifted back by its step displacement. Its rotation is not undone.
            if (MovedKinematic(w, index, &j)) {
                const Mover2D* k_mover = MoverRecord(m, j);
                const float dx = k_mover->previous_position[0] - k_mover->position[0];
                const float dy = k_mover->previous_position[1] - k_mover->position[1];
                for (int32_t v = 0; v < 4; v++) before.points[v][0] += dx, before.points[v][1] += dy;
                // Points beyond the first four live in more and are copied, shifted, into the
                // local array. This leaves the platform's own placed shape unchanged, with room
                // for four extra points.
                if (other->more && other->count > 4) {
                    for (int32_t v = 0; v < other->count - 4; v++)
                        more[v][0] = other->more[2 * v] + dx, more[v][1] = other->more[2 * v + 1] + dy;
                    before.more = &more[0][0];
                }
                before.bounds[0] += dx, before.bounds[2] += dx, before.bounds[1] += dy, before.bounds[3] += dy;
                before.center[0] += dx, before.center[1] += dy;
            }
            float n[2];
            // A mover overlapping the platform by more than the slop at the start is let through
            // it: sweeps, pushes and push-out all skip it for this step.
            if (OverlapsStrictly(shape.placed->bounds, before.bounds) && Separation(*shape.placed, before, n) < -s)
                sc->candidate_bytes[k] |= START_INSIDE;
        }
    }
    // 6. budget of depenetration
    float budget = fmaxf(shape.extent[0], shape.extent[1]) * 0.25f + s;
    // 7. ride and pushes of kinematic movers
    if (m.kinematic_count > 0) {
        // The ride delta is swept from p. The mover's last ground is ignored, so the platform
        // carrying it cannot block its own carry. m.index maps an entity slot to a mover row, and
        // it is read only for a live generation inside index_size.
        const float* ride = m.ride_delta[i];
        if ((ride[0] != 0.0f || ride[1] != 0.0f) && Finite2(ride)) {
            int64_t ignored = -1;
            const uint32_t slot = Entity_SlotOf(stood_on);
            if (Entity_GenerationOf(stood_on) != 0 && slot < m.index_size && m.index[slot] >= 0)
                ignored = int64_t(S) + m.index[slot];
            MoveSwept(w, sc, &shape, p, ride, ignored);
        }
        // push_reach caps the total distance that kinematic pushes may move the mover in this
        // step, and the loop ends once it is spent.
        float reach = m.push_reach[i];
        for (int32_t k = 0; k < sc->candidate_count && reach > 0.0f; k++) {
            int32_t j;
            const uint32_t index = sc->candidates[k];
            // Only kinematic movers that moved in this solve and overlap the mover now can push
            // it.
            if ((sc->candidate_bytes[k] & START_INSIDE) || !MovedKinematic(w, index, &j)) continue;
            const PlacedShape2D& kp = m.placed[j];
            float n[2];
            if (!OverlapsStrictly(shape.placed->bounds, kp.bounds) || !(Separation(*shape.placed, kp, n) < 0.0f))
                continue;
            const Mover2D* km = MoverRecord(m, j);
            // D is how far the kinematic body carried the point where the mover stands: its
            // translation, plus the rotation by alpha of that point about its previous position.
            // With alpha 90 and r = (1, 0), D gains (-1, 1).
            float D[2] = {km->position[0] - km->previous_position[0], km->position[1] - km->previous_position[1]};
            const float alpha = km->angle - km->previous_angle;
            if (alpha != 0.0f) {
                float sine, cosine;
                SinCosDeg(alpha, &sine, &cosine);
                const float r[2] = {shape.position[0] - km->previous_position[0],
                                    shape.position[1] - km->previous_position[1]};
                D[0] += cosine * r[0] - sine * r[1] - r[0];
                D[1] += sine * r[0] + cosine * r[1] - r[1];
            }
            const float dl = Length(D);
            // The negated compare skips pushes that are too small and also NaN values.
            if (!(dl >= 1e-7f)) continue;
            const float e[2] = {D[0] / dl, D[1] / dl};
            const float* mb = shape.placed->bounds;
            // L is longer than both boxes plus the move, so a probe placed L along e starts clear
            // of kp. Swept back along -e, it touches kp after a fraction t, so q = L(1 - t) is how
            // far the mover must go along e to just touch kp.
            const float L = (mb[2] - mb[0]) + (mb[3] - mb[1]) + (kp.bounds[2] - kp.bounds[0]) +
                            (kp.bounds[3] - kp.bounds[1]) + dl + 4.0f * s;
            // The probe gets its own placed shape and points, so building it leaves the mover's
            // shape untouched.
            PhysicsShape2D probe = shape;
            PlacedShape2D probe_placed;
            ShapePoints2D probe_points;
            probe.placed = &probe_placed;
            if (shape.points) {
                probe_points = *shape.points;
                probe.points = &probe_points;
            }
            probe.position[0] += e[0] * L, probe.position[1] += e[1] * L;
            BuildShape(&probe);
            const float back[2] = {-e[0] * L, -e[1] * L};
            float t, hn[2];
            if (!Sweep(probe_placed, back, kp, 0.0f, &t, hn)) continue;
            float q = L * (1.0f - t);
            // A one-way kinematic platform pushes only from its blocking side, and only when the
            // needed push is within its own move plus two slops. A deeper overlap means the mover
            // was already inside and is let through.
            if (kp.one_way && (!OneWayBlocks(w, index, kp, hn, shape.layer) || q > 2.0f * s + dl)) continue;
            if (q > reach) q = reach;
            reach -= q;
            const float push[2] = {e[0] * q, e[1] * q};
            // The push is swept from p, ignoring the pusher but stopping at any other shape. The
            // contact with the pusher is recorded even when something else stops the push.
            MoveSwept(w, sc, &shape, p, push, int64_t(index));
            AddContact(mover, m.shapes[j].entity, hn);
        }
    }
    // 8. the surface effector's carry from the last step
    if (mover->surface_velocity[0] != 0.0f || mover->surface_velocity[1] != 0.0f) {
        const float carry[2] = {mover->surface_velocity[0] * dt, mover->surface_velocity[1] * dt};
        // The carry is used once and cleared. The ground branch of step 10 may set it again for
        // the next step.
        mover->surface_velocity[0] = mover->surface_velocity[1] = 0.0f;
        MoveSwept(w, sc, &shape, p, carry, -1);
    }
    // 9. turn in pieces of at most 20 degrees, pushing out after each
    const float start_angle = shape.angle;
    const float abs_turn = fabsf(turn);
    // A turn of 50 gives int(2.5) + 1 = 3 pieces of about 16.7 degrees. Any turn of 360 or more is
    // split into exactly 18 pieces. No turn still gives one piece, so push-out runs once.
    const int32_t pieces = abs_turn >= 360.0f ? 18 : int32_t(abs_turn / 20.0f) + 1;
    for (int32_t piece = 1; piece <= pieces; piece++) {
        if (turn != 0.0f) {
            shape.angle = start_angle + float(piece) * turn / float(pieces);
            BuildShape(&shape);
        }
        // Each piece gets up to four passes over the candidates, ending early when a pass moves
        // nothing or the budget is spent.
        for (int32_t pass = 0; pass < 4 && budget > 0.0f; pass++) {
            bool moved = false;
            for (int32_t k = 0; k < sc->candidate_count && budget > 0.0f; k++) {
                const uint8_t bits = sc->candidate_bytes[k];
                const uint32_t index = sc->candidates[k];
                float depth = 0.0f, n[2] = {0.0f, 0.0f};
                if (bits & PAIR_GAP) {
                    float gap;
                    PairGapOf(sc, k, n, &gap);
                    const float moved_by[2] = {shape.position[0] - p[0], shape.position[1] - p[1]};
                    // depth is how far the mover has gone along n past its share of the gap.
                    depth = Dot(moved_by, n) - gap;
                    if (!(depth > 1e-6f)) continue;
                } else if (bits & START_INSIDE) {
                    continue;
                } else {
                    const PlacedShape2D* other = CandidatePlaced(w, index);
                    int32_t j;
                    if (!other || other->count == 0 || !OverlapsStrictly(shape.placed->bounds, other->bounds)) continue;
                    // Moved kinematic movers were handled by the pushes of step 7, and push-out
                    // leaves them alone.
                    if (MovedKinematic(w, index, &j)) continue;
                    const float e = Separation(*shape.placed, *other, n);
                    if (!(e < -1e-6f) || Rejected(w, index, *other, n, shape.layer)) continue;
                    // The mover is pushed to half a slop of clearance. A separation of -0.1 with
                    // slop 0.01 gives a depth of 0.105.
                    depth = 0.5f * s - e;
                }
                if (depth > budget) depth = budget;
                if (!(depth > 0.0f)) continue;
                MoveShape(&shape, -depth * n[0], -depth * n[1]);
                budget -= depth;
                moved = true;
                AddContact(mover, CandidateEntity(w, sc, k), n);
            }
            if (!moved) break;
        }
    }
    // 10. sweep and slide
    float d[2] = {velocity[0] * dt, velocity[1] * dt};
    if (!Finite2(d)) d[0] = d[1] = 0.0f;
    const float up_length = Length(mover->up);
    const bool has_up = up_length > 0.0f && std::isfinite(up_length);
    // u is the unit up vector. When up is zero or non-finite, u is zero, and the projections on u
    // below have no effect.
    const float u[2] = {has_up ? mover->up[0] / up_length : 0.0f, has_up ? mover->up[1] / up_length : 0.0f};
    float normals[3][2];
    for (int32_t hits = 0; hits < 4 && (d[0] != 0.0f || d[1] != 0.0f); hits++) {
        const Hit hit = FirstHit(w, sc, &shape, p, d, -1);
        MoveShape(&shape, hit.t * d[0], hit.t * d[1]);
        if (hit.candidate < 0) break;
        const float* n = hit.normal;
        const int kind = AddContact(mover, CandidateEntity(w, sc, hit.candidate), n);
        float r[2] = {(1.0f - hit.t) * d[0], (1.0f - hit.t) * d[1]};
        float* v = mover->velocity;
        // The stored velocity is clipped in place against each surface hit, after non-finite
        // values are zeroed.
        if (!Finite2(v)) v[0] = v[1] = 0.0f;
        if (kind == 1) {
            const PhysicsShape2D* ground = ShapeOfIndex(w, sc->candidates[hit.candidate]);
            // Ground with a surface effector that includes this layer gives a velocity along its
            // tangent (-n[1], n[0]). Step 8 of the next step applies it as a carry.
            if (ground && ground->has_surface && ((uint32_t(ground->surface_mask) >> (shape.layer & 31)) & 1u)) {
                // The key joins the two entity slots, and the tick is mixed in, so the variation
                // changes from tick to tick but is equal for the same mover, ground and tick.
                const uint64_t key = uint64_t(Entity_SlotOf(shape.entity)) << 32 | Entity_SlotOf(ground->entity);
                const uint64_t z = SplitMix64(key + w->tick_count * 0x9E3779B97F4A7C15ull);
                // z >> 40 keeps 24 bits, 0 to 16777215. Scaled by 1.1920929e-07, that spans 0 to
                // just under 2, so rho lies in [-1, 1).
                const float rho = float(z >> 40) * 1.1920929e-07f - 1.0f;
                const float speed = rho * ground->surface_speed_variation + ground->surface_effector_speed;
                mover->surface_velocity[0] = speed * -n[1];
                mover->surface_velocity[1] = speed * n[0];
            }
            // On ground, the horizontal part h of the remainder is sent along the ground tangent
            // g, stretched so its horizontal travel stays hl. For a unit n on a 30° slope, h = (1,
            // 0) and g = (0.866, 0.5) give sigma 0.866 and r = (1, 0.577).
            const float ru = Dot(r, u);
            const float h[2] = {r[0] - ru * u[0], r[1] - ru * u[1]};
            const float hl = Length(h);
            if (hl == 0.0f) {
                r[0] = r[1] = 0.0f;
            } else {
                float g[2] = {-n[1], n[0]};
                if (Dot(h, g) < 0.0f) g[0] = -g[0], g[1] = -g[1];
                const float sigma = Dot(h, g) / hl;
                // When the tangent is almost perpendicular to h, as on near-vertical ground, the
                // rest of the move is dropped.
                if (sigma <= 0.0001f) {
                    r[0] = r[1] = 0.0f;
                } else {
                    r[0] = g[0] * hl / sigma;
                    r[1] = g[1] * hl / sigma;
                }
            }
            const float vu = Dot(v, u);
            // On ground, velocity along -up is removed and upward velocity is kept.
            if (vu < 0.0f) v[0] -= vu * u[0], v[1] -= vu * u[1];
        } else {
            const float r_before = Dot(r, u), v_before = Dot(v, u);
            const float rn = Dot(r, n);
            // On a wall or ceiling, only the part of the remainder and velocity that goes into the
            // surface is removed.
            if (rn > 0.0f) r[0] -= rn * n[0], r[1] -= rn * n[1];
            const float vn = Dot(v, n);
            if (vn > 0.0f) v[0] -= vn * n[0], v[1] -= vn * n[1];
            // Sliding along a side surface may not raise the upward part of the remainder or
            // velocity above what it was before, or above 0 if it was heading down.
            if (kind == 0 && has_up) {
                const float a = fmaxf(r_before, 0.0f);
                const float ru = Dot(r, u);
                if (ru > a) r[0] -= (ru - a) * u[0], r[1] -= (ru - a) * u[1];
                const float av = fmaxf(v_before, 0.0f);
                const float vu = Dot(v, u);
                if (vu > av) v[0] -= (vu - av) * u[0], v[1] -= (vu - av) * u[1];
            }
        }
        if (hits < 3) normals[hits][0] = n[0], normals[hits][1] = n[1];
        // The sweep stops when the new remainder heads into an earlier surface, so the mover does
        // not bounce between two faces of a corner.
        if (hits >= 1 && Dot(normals[0], r) > 1e-7f) break;
        if (hits >= 2 && Dot(normals[1], r) > 1e-7f) break;
        d[0] = r[0], d[1] = r[1];
    }
    // 11. the pose, and the ride on a kinematic mover
    mover->position[0] = shape.position[0], mover->position[1] = shape.position[1];
    mover->angle = shape.angle;
    mover->riding = 0;
    if (m.kinematic_count > 0 && mover->grounded) {
        const Entity g = mover->ground_entity;
        const uint32_t slot = Entity_SlotOf(g);
        // The ground entity is mapped back to a mover row. The kinematic check and the entity
        // match keep a stale slot from starting a ride.
        const int32_t k = Entity_GenerationOf(g) != 0 && slot < m.index_size ? m.index[slot] : -1;
        if (k >= 0 && k < w->mover_count && m.kinematic[k] && m.shapes[k].entity == g) {
            const Mover2D* km = MoverRecord(m, k);
            float sine, cosine;
            SinCosDeg(-km->angle, &sine, &cosine);
            const float rel[2] = {mover->position[0] - km->position[0], mover->position[1] - km->position[1]};
            // This stores the mover's offset in the kinematic mover's rotated frame, indexed by
            // the mover's own entity slot.
            m.ride_offset[Entity_SlotOf(shape.entity)][0] = cosine * rel[0] - sine * rel[1];
            m.ride_offset[Entity_SlotOf(shape.entity)][1] = sine * rel[0] + cosine * rel[1];
            mover->riding = 1;
        }
    }
}
