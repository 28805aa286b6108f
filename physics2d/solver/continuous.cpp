// Time of impact of fast bodies by conservative advancement over their sweep.

#include "physics2d/solver/continuous.h"

#include <cmath>

#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// Turns v by an angle in degrees with the usual rotation matrix; for example, 90 degrees turns (1,
// 0) into (0, 1).
static void RotateDeg(float degrees, const float v[2], float out[2]) {
    float s, c;
    SinCosDeg(degrees, &s, &c);
    out[0] = c * v[0] - s * v[1];
    out[1] = s * v[0] + c * v[1];
}

// Interpolates the body's centre of mass and angle linearly between the step's start and its end
// values, then places the copied shape there by its local offset and angle.
void ProxyAt(const ShapeLocalPose2D* local, const PhysicsBody2D& body, const PhysicsShape2D& source, float t,
             const float end_center[2], float end_angle, ProxyShape2D* out) {
    const float a = body.start_angle + (end_angle - body.start_angle) * t;
    const float centre[2] = {body.start_center[0] + (end_center[0] - body.start_center[0]) * t,
                             body.start_center[1] + (end_center[1] - body.start_center[1]) * t};
    float offset[2];
    RotateDeg(a, body.local_center, offset);
    // The body's position is its origin, not its centre of mass, so the turned local centre is
    // taken back off the interpolated centre.
    const float origin[2] = {centre[0] - offset[0], centre[1] - offset[1]};
    PhysicsShape2D& shape = *out->shape;
    // The plain copy still points at the source's placement, points and edge; these are moved to
    // the out buffers so that BuildShapeSC writes into the proxy and the source shape stays
    // unchanged.
    shape = source;
    shape.placed = out->placed;
    if (source.points) *out->points = *source.points, shape.points = out->points;
    if (source.edge) *out->edge = *source.edge, shape.edge = out->edge;
    float moved[2];
    RotateDeg(a, local->offset, moved);
    shape.position[0] = origin[0] + moved[0];
    shape.position[1] = origin[1] + moved[1];
    shape.angle = a + local->angle;
    float s, c;
    SinCosDeg(shape.angle, &s, &c);
    BuildShapeSC(&shape, s, c);
}

namespace {

// Bounds are min x, min y, max x, max y, and the tests are strict, so boxes that only touch do not
// overlap.
bool Overlaps(const float a[4], const float b[4]) { return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3]; }

// Buffers returns pointers into this Proxy itself, so the Proxy must outlive every ProxyShape2D
// taken from it.
struct Proxy {
    PhysicsShape2D shape;
    PlacedShape2D placed;
    ShapePoints2D points;
    EdgeSegment2D edge;
    ProxyShape2D Buffers() { return {&shape, &placed, &points, &edge}; }
};

}  // namespace

void CcdJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const CcdJob* job = static_cast<const CcdJob*>(user);
    Physics2DState* w = job->world;
    RigidStepState* step = w->step;
    // A worker index with no scratch slot makes this share do nothing, so its bodies are left
    // unplaced.
    if (worker < 0 || worker >= w->worker_scratch_count) return;
    QueryScratch2D* scratch = &w->worker_scratch[worker];
    const float slop = w->linear_slop;
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    for (int32_t k = first; k < end; k++) {
        PhysicsBody2D& b = step->bodies[job->bodies[k]];
        const float end_angle = b.angle;
        float offset[2];
        RotateDeg(end_angle, b.local_center, offset);
        const float end_center[2] = {b.position[0] + offset[0], b.position[1] + offset[1]};
        const float d[2] = {end_center[0] - b.start_center[0], end_center[1] - b.start_center[1]};
        // No point of the body moves faster over t in 0..1 than this: the turn in radians (degrees
        // / 57.29578) times max_extent plus the centre's travel. For example, 90 degrees with
        // extent 2 and a travel of 4 give about 3.14 + 4 = 7.14.
        const float bound = fabsf(end_angle - b.start_angle) / 57.29578f * b.max_extent + sqrtf(d[0] * d[0] + d[1] * d[1]);
        float t_min = 1.0f;
        for (int32_t i = b.first_shape; i < b.first_shape + b.shape_count; i++) {
            // The low five flag bits give the layer used for the mask below.
            if (w->rigid_shape_flags[i] & 256u) continue;
            Proxy proxy;
            ProxyShape2D buffers = proxy.Buffers();
            ProxyAt(&step->shape_locals[i], b, w->rigid_shapes[i], 1.0f, end_center, end_angle, &buffers);
            const float* start = w->rigid_placed[i].bounds;
            // The margin widens the box so that shapes of other bodies that moved by up to that
            // much this step are still gathered.
            const float grow = slop + job->margin;
            const float swept[4] = {fminf(start[0], proxy.placed.bounds[0]) - grow,
                                    fminf(start[1], proxy.placed.bounds[1]) - grow,
                                    fmaxf(start[2], proxy.placed.bounds[2]) + grow,
                                    fmaxf(start[3], proxy.placed.bounds[3]) + grow};
            const uint32_t layer = w->rigid_shape_flags[i] & 31u;
            GatherCandidates(w, scratch, -1, w->layer_masks[layer], 0, swept);
            for (int32_t n = 0; n < scratch->candidate_count; n++) {
                const uint32_t c = scratch->candidates[n];
                const PhysicsShape2D* other = nullptr;
                // Candidate numbers run statics in 0..S-1, then movers in S..S+M-1, then rigid
                // shapes.
                if (c < S) {
                    other = &w->static_shapes[c];
                } else if (c < S + M) {
                    if (w->movers.flags[c - S] & MOVER_NOT_SOLID) continue;
                    other = &w->movers.shapes[c - S];
                } else {
                    const int32_t j = int32_t(c - S - M), owner = w->rigid_shape_body[j];
                    // Other fast bodies are skipped because their own sweeps are still being
                    // clamped.
                    if (owner == job->bodies[k] || step->bodies[owner].fast) continue;
                    other = &w->rigid_shapes[j];
                }
                if (!other || !other->placed || !Overlaps(other->placed->bounds, swept)) continue;
                // For a one-way platform whose mask holds this layer, d·(-sin, cos) is the motion
                // along the platform's up direction.
                if (other->placed->one_way && ((uint32_t(other->platform_mask) >> layer) & 1u)) {
                    float s, cs;
                    SinCosDeg(other->placed->surface_angle, &s, &cs);
                    if (d[1] * cs - d[0] * s >= 0.0f) continue;  // moving along or out of the platform's up direction
                }
                float t = 1.0f;
                if (bound > 1e-9f) {
                    t = 0.0f;
                    // The gap can close by at most bound per unit of t, so stepping t by (x -
                    // slop) / bound never passes through the other shape. For example, x = 0.5,
                    // slop = 0.01 and bound = 7 advance t by 0.07. The loop stops within a quarter
                    // slop of contact, at t = 1, or after 40 tries.
                    for (int iteration = 0; iteration < 40; iteration++) {
                        ProxyAt(&step->shape_locals[i], b, w->rigid_shapes[i], t, end_center, end_angle, &buffers);
                        float normal[2];
                        const float x = Separation(proxy.placed, *other->placed, normal);
                        // A pair already within slop at t = 0 would pin the body at its start, so
                        // that pair does not limit t.
                        if (iteration == 0 && x < slop) {
                            t = 1.0f;  // touching at the start: no clamp for this pair
                            break;
                        }
                        if (x - slop < 0.25f * slop) break;
                        t += (x - slop) / bound;
                        if (t >= 1.0f) {
                            t = 1.0f;
                            break;
                        }
                    }
                }
                t_min = fminf(t_min, t);
            }
        }
        // The angle and centre are rebuilt at t_min, and the position is rebuilt from the centre.
        // The attached Rigidbody2D, if there is one, is given the same pose.
        if (t_min < 1.0f) {
            b.angle = b.start_angle + (end_angle - b.start_angle) * t_min;
            const float centre[2] = {b.start_center[0] + d[0] * t_min, b.start_center[1] + d[1] * t_min};
            RotateDeg(b.angle, b.local_center, offset);
            b.position[0] = centre[0] - offset[0];
            b.position[1] = centre[1] - offset[1];
            if (Rigidbody2D* r = b.rigidbody) {
                r->rotation = b.angle;
                r->position[0] = b.position[0];
                r->position[1] = b.position[1];
                r->world_center_of_mass[0] = centre[0];
                r->world_center_of_mass[1] = centre[1];
            }
        }
        // The body is placed again whether or not it was moved back.
        RigidPlace(w, step, &b);
    }
}
