// Area, point and buoyancy effectors: once per tick, before the bodies are
// refreshed, each active effector finds the rigid shapes overlapping its
// trigger colliders and adds force, torque and drag to their bodies, which
// the next integration consumes.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/driver/stages.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// The most trigger shapes taken from one effector entity and also the size of the per-kind record
// buffer; any further shapes are ignored.
enum { MAX_EFFECTOR_SHAPES = 8 };

// A temporary shape of an effector collider with its own placed shape and points.
struct EffectorShape {
    // shape.placed and shape.points are pointed at the members of this same struct, so copying an
    // EffectorShape would leave the copy pointing at the original.
    PhysicsShape2D shape;
    PlacedShape2D placed;
    ShapePoints2D points;
};

struct EffectorShapes {
    EffectorShape items[MAX_EFFECTOR_SHAPES];
    int32_t count = 0;
    // The union of the accepted shapes' bounds as min x, min y, max x, max y; it is only
    // meaningful once count is above zero.
    float box[4];
};

// Strict comparisons: boxes that only share an edge, such as [0,1] and [1,2] in x, do not overlap.
bool Overlap(const float a[4], const float b[4]) {
    return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3];
}

bool TriggerForEffector(uint32_t kind, const void* c) {
    switch (kind) {
        case COLLIDER_BOX:
            return static_cast<const BoxCollider2D*>(c)->is_trigger && static_cast<const BoxCollider2D*>(c)->used_by_effector;
        case COLLIDER_CAPSULE:
            return static_cast<const CapsuleCollider2D*>(c)->is_trigger &&
                   static_cast<const CapsuleCollider2D*>(c)->used_by_effector;
        case COLLIDER_CIRCLE:
            return static_cast<const CircleCollider2D*>(c)->is_trigger &&
                   static_cast<const CircleCollider2D*>(c)->used_by_effector;
        default:
            return static_cast<const PolygonCollider2D*>(c)->is_trigger &&
                   static_cast<const PolygonCollider2D*>(c)->used_by_effector;
    }
}

// The entity's enabled trigger colliders used by effectors (box, capsule,
// circle, polygon; a polygon by its first piece) placed at its world pose.
void BuildEffectorShapes(App* app, Entity entity, EffectorShapes* out) {
    float position[2], angle, scale[2];
    EntityPose(app, entity, position, &angle, scale);
    float sine, cosine;
    SinCosDeg(angle, &sine, &cosine);
    // Kinds are visited from box to polygon, and this order decides which shapes fill the eight
    // slots and which one becomes items[0], the point effector's default source.
    for (uint32_t kind = COLLIDER_BOX; kind <= COLLIDER_POLYGON && out->count < MAX_EFFECTOR_SHAPES; kind++) {
        void* records[MAX_EFFECTOR_SHAPES];
        const int32_t type = COLLIDER_TYPES[kind];
        const int32_t found = Component_GetAll(app, entity, type, records, MAX_EFFECTOR_SHAPES);
        // Component_GetAll may report more records than the buffer holds, so i is also capped at
        // the buffer size.
        for (int32_t i = 0; i < found && i < MAX_EFFECTOR_SHAPES && out->count < MAX_EFFECTOR_SHAPES; i++) {
            if (!Component_IsEnabledItem(app, type, records[i]) || !TriggerForEffector(kind, records[i])) continue;
            EffectorShape& e = out->items[out->count];
            // The slot is cleared before each try; a rejected shape does not advance count, so the
            // next candidate reuses the same slot.
            memset(&e, 0, sizeof e);
            e.shape.placed = &e.placed;
            e.shape.points = &e.points;
            e.shape.entity = entity;
            e.shape.component = records[i];
            e.shape.collider_kind = kind;
            e.shape.position[0] = position[0], e.shape.position[1] = position[1];
            e.shape.angle = angle;
            ReadCollider(app, &e.shape, scale);
            if (e.shape.kind == SHAPE_NONE) continue;
            BuildShapeSC(&e.shape, sine, cosine);
            if (e.placed.count == 0) continue;
            const float* b = e.placed.bounds;
            // The first accepted shape starts the union box, and later shapes widen it.
            if (out->count == 0) {
                memcpy(out->box, b, sizeof out->box);
            } else {
                out->box[0] = fminf(out->box[0], b[0]), out->box[1] = fminf(out->box[1], b[1]);
                out->box[2] = fmaxf(out->box[2], b[2]), out->box[3] = fmaxf(out->box[3], b[3]);
            }
            out->count++;
        }
    }
}

// The cheap box test runs first; only a negative separation (real penetration) counts, so shapes
// that merely touch are not affected.
bool OverlapsEffector(const EffectorShapes& shapes, const PlacedShape2D& s) {
    for (int32_t k = 0; k < shapes.count; k++) {
        if (!Overlap(shapes.items[k].placed.bounds, s.bounds)) continue;
        float normal[2];
        if (Separation(shapes.items[k].placed, s, normal) < 0.0f) return true;
    }
    return false;
}

// The 2D cross product r × f, the torque of force f applied at arm r.
float CrossOf(const float r[2], const float f[2]) { return r[0] * f[1] - r[1] * f[0]; }

void AddForce(Rigidbody2D* r, const float f[2]) {
    r->force[0] += f[0];
    r->force[1] += f[1];
}

// Negative drags count as zero. The totals add up across all effectors in one tick and are zeroed
// again at the start of the next EffectorsApply.
void AddDrag(Rigidbody2D* r, float drag, float angular_drag) {
    r->effector_linear_drag += fmaxf(drag, 0.0f);
    r->effector_angular_drag += fmaxf(angular_drag, 0.0f);
}

struct Target {
    const PhysicsBody2D* body;
    Rigidbody2D* rigidbody;
    const PlacedShape2D* shape;
    // True for the first overlapping shape of this body met by the current effector; later shapes
    // of the same body see false.
    bool first;
    float u;  // the variation of this body, effector and tick
};

// `direction` is the force's world direction (sine, cosine).
void ApplyArea(const AreaEffector2D& e, const float direction[2], const Target& t) {
    // In collider mode every overlapping shape of the body is pushed at its own centre, which adds
    // torque; in rigidbody mode only the body's first shape applies, at the centre of mass.
    const bool per_collider = e.force_target == EFFECTOR_TARGET_COLLIDER;
    if (!per_collider && !t.first) return;
    const float sine = direction[0], cosine = direction[1];
    // Example: u = 0.5, variation 2 and magnitude 10 give 11.
    const float magnitude = t.u * e.force_variation + e.force_magnitude;
    // direction holds (sine, cosine), so x takes the cosine: an angle of 90° with magnitude 11
    // yields (0, 11).
    const float f[2] = {magnitude * cosine, magnitude * sine};
    Rigidbody2D* r = t.rigidbody;
    AddForce(r, f);
    if (per_collider) {
        const float arm[2] = {t.shape->center[0] - r->world_center_of_mass[0],
                              t.shape->center[1] - r->world_center_of_mass[1]};
        r->torque += CrossOf(arm, f);
    }
    // Drag is added once per body per effector in either mode.
    if (!per_collider || t.first) AddDrag(r, e.drag, e.angular_drag);
}

void PointSource(App* app, const PointEffector2D& e, Entity entity, const EffectorShapes& shapes,
                 float out[2]) {
    // Source 1 uses the entity's own rigidbody's centre of mass when it is in the world, and
    // otherwise the entity's position from EntityPose.
    if (e.force_source == 1) {
        const Rigidbody2D* own = static_cast<const Rigidbody2D*>(Component_Get(app, entity, KST_TYPE_RIGIDBODY2D));
        if (own && own->in_world) {
            out[0] = own->world_center_of_mass[0], out[1] = own->world_center_of_mass[1];
            return;
        }
        float angle, scale[2];
        EntityPose(app, entity, out, &angle, scale);
        return;
    }
    // The caller returns before this point when there are no shapes, so items[0] always holds a
    // placed shape.
    out[0] = shapes.items[0].placed.center[0];
    out[1] = shapes.items[0].placed.center[1];
}

void ApplyPoint(const PointEffector2D& e, const float source[2], const Target& t) {
    const bool per_collider = e.force_target == EFFECTOR_TARGET_COLLIDER;
    if (!per_collider && !t.first) return;
    Rigidbody2D* r = t.rigidbody;
    const float* c = r->world_center_of_mass;
    const float* target = per_collider ? t.shape->center : c;
    const float d[2] = {target[0] - source[0], target[1] - source[1]};
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
    // The negated test also rejects a NaN length.
    if (!(length >= 1e-6f)) return;  // at the source: no direction
    float m = t.u * e.force_variation + e.force_magnitude;
    // A negative distance_scale counts as 0, and the distance is floored at 1e-6 so the divisions
    // below stay finite. Example: mode 2, magnitude 8, scale 1, length 2 gives 8 / 4 = 2.
    const float distance = fmaxf(fmaxf(e.distance_scale, 0.0f) * length, 1e-6f);
    if (e.force_mode == 1) m /= distance;
    if (e.force_mode == 2) m /= distance * distance;
    // The unit direction d / length is scaled by m, so a positive magnitude pushes the target away
    // from the source.
    const float f[2] = {d[0] * (m / length), d[1] * (m / length)};
    AddForce(r, f);
    if (per_collider) {
        const float arm[2] = {t.shape->center[0] - c[0], t.shape->center[1] - c[1]};
        r->torque += CrossOf(arm, f);
    }
    if (!per_collider || t.first) AddDrag(r, e.drag, e.angular_drag);
}

// The fluid of a buoyancy effector: its up direction and surface level along it.
struct Fluid {
    float up[2];
    float level;
    float gravity;  // |g|
};

// The fluid's up direction is opposite to gravity, and level is the surface point projected onto
// it. Example: g = (0,-9.81), pose (3,4), angle 0, scale 1, surface_level 2 give up (0,1), surface
// (3,6) and level 6.
bool FluidOf(Physics2DState* w, App* app, const BuoyancyEffector2D& e, Entity entity, Fluid* fluid) {
    const float* g = w->rigid.gravity;
    const float length = sqrtf(g[0] * g[0] + g[1] * g[1]);
    if (!(length > 0.0f)) return false;
    fluid->gravity = length;
    fluid->up[0] = -g[0] / length, fluid->up[1] = -g[1] / length;
    float position[2], angle, scale[2];
    EntityPose(app, entity, position, &angle, scale);
    float sine, cosine;
    SinCosDeg(angle, &sine, &cosine);
    // The surface sits surface_level × scale y along the entity's rotated local up direction
    // (-sine, cosine).
    const float height = e.surface_level * scale[1];
    const float surface[2] = {position[0] - sine * height, position[1] + cosine * height};
    fluid->level = surface[0] * fluid->up[0] + surface[1] * fluid->up[1];
    return true;
}

void ApplyBuoyancy(const BuoyancyEffector2D& e, const Fluid& fluid, const Target& t) {
    float z[2];
    const float area = SubmergedArea(*t.shape, fluid.up, fluid.level, z);
    if (!(area > 0.0f)) return;
    Rigidbody2D* r = t.rigidbody;
    const float arm[2] = {z[0] - r->world_center_of_mass[0], z[1] - r->world_center_of_mass[1]};
    // The angular velocity divided by 57.29578, so that omega × arm is used as a linear velocity
    // below.
    const float omega = r->angular_velocity / 57.29578f;
    const float* v = r->velocity;
    const float drag = -fmaxf(e.linear_drag, 0.0f) * area;
    const float lift = fmaxf(e.density, 0.0f) * area * fluid.gravity;
    float fs, fc;
    SinCosDeg(e.flow_angle, &fs, &fc);
    const float flow = (t.u * e.flow_variation + e.flow_magnitude) * area;
    // The velocity at the submerged centroid is v plus omega × arm. Linear drag opposes it in
    // proportion to the area, lift points up and the flow follows flow_angle, all scaled by the
    // area.
    const float f[2] = {drag * (v[0] - omega * arm[1]) + lift * fluid.up[0] + flow * fc,
                        drag * (v[1] + omega * arm[0]) + lift * fluid.up[1] + flow * fs};
    AddForce(r, f);
    // The whole force acts at the submerged centroid, so its arm adds torque.
    r->torque += CrossOf(arm, f);
    const PhysicsBody2D& b = *t.body;
    // Angular drag is scaled by inertia / mass and skipped when the body has no mass.
    if (b.mass > 0.0f) r->torque += -fmaxf(e.angular_drag, 0.0f) * area * omega * (b.inertia / b.mass);
}

}  // namespace

float EffectorVariation(Entity first, Entity second, uint64_t tick) {
    // Mixes the low 32 bits of both entities with the tick, so a body and effector pair gets a new
    // value each tick and the same value on a replay.
    uint64_t h = ((uint64_t(uint32_t(first)) << 32) + uint64_t(uint32_t(second))) + tick * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    // The top 24 bits, 0..16777215, are scaled by 1/8388608 and shifted by -1. For example 8388608
    // maps to 0, and the maximum maps to just under 1.
    return float(h >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

void EffectorApplyOne(Physics2DState* w, App* app, int32_t kind, const void* component, Entity entity,
                      int32_t* marks, int32_t sequence) {
    RigidStepState* step = w->step;
    if (!step || !component) return;
    EffectorShapes shapes;
    BuildEffectorShapes(app, entity, &shapes);
    // An effector entity with no usable trigger shapes does nothing.
    if (shapes.count == 0) return;
    uint32_t mask = 0xFFFFFFFFu;
    float source[2] = {0.0f, 0.0f}, direction[2] = {0.0f, 1.0f};
    Fluid fluid{};
    switch (kind) {
        case EFFECTOR_AREA: {
            const AreaEffector2D* e = static_cast<const AreaEffector2D*>(component);
            if (e->use_collider_mask) mask = e->collider_mask;
            float angle = e->force_angle;
            // A local angle is turned by the entity's own rotation.
            if (!e->use_global_angle) {
                float position[2], own, scale[2];
                EntityPose(app, entity, position, &own, scale);
                angle += own;
            }
            SinCosDeg(angle, &direction[0], &direction[1]);
            break;
        }
        case EFFECTOR_POINT: {
            const PointEffector2D* e = static_cast<const PointEffector2D*>(component);
            if (e->use_collider_mask) mask = e->collider_mask;
            PointSource(app, *e, entity, shapes, source);
            break;
        }
        default: {
            const BuoyancyEffector2D* e = static_cast<const BuoyancyEffector2D*>(component);
            if (e->use_collider_mask) mask = e->collider_mask;
            if (!FluidOf(w, app, *e, entity, &fluid)) return;  // no gravity: no fluid
            break;
        }
    }
    for (int32_t j = 0; j < w->rigid_shape_count; j++) {
        const PhysicsShape2D& s = w->rigid_shapes[j];
        const PlacedShape2D* placed = s.placed;
        // Skips triggers, empty shapes and shapes outside the union box before any exact test.
        if (!placed || placed->count == 0 || s.is_trigger || !Overlap(placed->bounds, shapes.box)) continue;
        // Only the low five bits of the layer choose a mask bit, so layer 33 tests bit 1.
        if (!((mask >> (uint32_t(s.layer) & 31u)) & 1u)) continue;
        const int32_t row = w->rigid_shape_body[j];
        if (row < 0 || row >= step->body_count) continue;
        const PhysicsBody2D& b = step->bodies[row];
        // Kinematic bodies, the effector's own body and bodies without a Rigidbody2D are left
        // untouched.
        if (b.kinematic || b.entity == entity || !b.rigidbody) continue;
        if (!OverlapsEffector(shapes, *placed)) continue;
        // first is read before the mark is set, so only the body's first overlapping shape under
        // this effector sees true.
        Target t{&b, b.rigidbody, placed, marks[row] != sequence, EffectorVariation(b.entity, entity, w->tick_count)};
        marks[row] = sequence;
        switch (kind) {
            case EFFECTOR_AREA: ApplyArea(*static_cast<const AreaEffector2D*>(component), direction, t); break;
            case EFFECTOR_POINT: ApplyPoint(*static_cast<const PointEffector2D*>(component), source, t); break;
            default: ApplyBuoyancy(*static_cast<const BuoyancyEffector2D*>(component), fluid, t); break;
        }
    }
}

// Returns 1 once the effectors have run this tick, and 0 when there was nothing to apply or the
// marks array could not grow.
int EffectorsApply(Physics2DState* w, App* app) {
    RigidStepState* step = w->step;
    if (!step) return 0;
    static const int32_t kTypes[3] = {KST_TYPE_AREA_EFFECTOR2D, KST_TYPE_POINT_EFFECTOR2D,
                                      KST_TYPE_BUOYANCY_EFFECTOR2D};
    int32_t active = 0;
    for (int32_t type : kTypes) active += Component_ActiveCount(app, type);
    // Drags from the previous applied tick are cleared before the early return, so they do not
    // linger after the effectors are removed.
    if (w->effectors_applied) {
        for (int32_t i = 0; i < step->body_count; i++) {
            if (Rigidbody2D* r = step->bodies[i].rigidbody) r->effector_linear_drag = r->effector_angular_drag = 0.0f;
        }
        w->effectors_applied = 0;
    }
    if (active == 0 || step->body_count == 0 || w->rigid_shape_count == 0) return 0;
    if (!GrowArray(&step->effector_marks, &step->effector_mark_capacity, step->body_count)) return 0;
    // Marks start at zero and sequence at 1, and each effector gets a new number, so every body
    // counts as unmet by each effector.
    memset(step->effector_marks, 0, sizeof(int32_t) * size_t(step->body_count));
    int32_t sequence = 1;
    // kind indexes kTypes in the same order as the EffectorKind2D values: area, point, buoyancy.
    for (int32_t kind = 0; kind < 3; kind++) {
        const int32_t type = kTypes[kind];
        const KST_TypeDesc* desc = Type_Get(app, type);
        const int32_t count = Component_ActiveCount(app, type);
        const uint8_t* items = static_cast<const uint8_t*>(Component_Items(app, type));
        const Entity* entities = Component_Entities(app, type);
        if (!desc || !items || !entities) continue;
        for (int32_t i = 0; i < count; i++)
            EffectorApplyOne(w, app, kind, items + size_t(i) * desc->size, entities[i], step->effector_marks, sequence++);
    }
    w->effectors_applied = 1;
    return 1;
}
