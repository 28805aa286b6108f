// The body refresh, the placing of a body's shapes, and the 2D poses of
// transforms.

#include "physics2d/bodies/body_refresh.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/mass/mass.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// Always starts from the identity pose with identity set to 1, and keeps it when use is 0 or when
// the parent's generation is 0. Otherwise it reads the parent's world matrix as column-major.
// Elements 0,1 and 4,5 are its x and y axes, and 12,13 are its translation. The angle comes from
// the x axis alone, and each scale is an axis length. Example: a parent rotated 90° with uniform
// scale 2 gives m[0]=0 and m[1]=2, so the angle is 90 and scale[0] is 2.
void ParentAffine(ParentPose2D* out, App* app, Entity entity, int use) {
    *out = {{1, 0, 0, 1}, {0, 0}, 0, {1, 1}, 1};
    if (!use) return;
    const Entity parent = Transform_GetParent(app, entity);
    if (Entity_GenerationOf(parent) == 0) return;
    float m[16];
    Transform_WorldMatrix(m, app, parent);
    *out = {{m[0], m[1], m[4], m[5]},
            {m[12], m[13]},
            Atan2Deg(m[1], m[0]),
            {sqrtf(m[0] * m[0] + m[1] * m[1]), sqrtf(m[4] * m[4] + m[5] * m[5])},
            0};
}

// Gives the entity's world 2D pose: its local position mapped through the parent affine, its z
// rotation added to the parent angle, and its scale multiplied per axis by the parent's axis
// lengths. With no Transform it yields the origin, angle 0 and scale (1,1).
void EntityPose(App* app, Entity entity, float position[2], float* angle, float scale[2]) {
    const Transform* t = static_cast<const Transform*>(Component_Get(app, entity, KST_TYPE_TRANSFORM));
    if (!t) {
        position[0] = position[1] = 0.0f;
        *angle = 0.0f;
        scale[0] = scale[1] = 1.0f;
        return;
    }
    ParentPose2D p;
    ParentAffine(&p, app, entity, 1);
    // The identity pose has a unit linear part and zero translation, so both branches give the
    // same numbers; this one only skips the arithmetic.
    if (p.identity) {
        position[0] = t->position[0], position[1] = t->position[1];
    } else {
        position[0] = p.linear[0] * t->position[0] + p.linear[2] * t->position[1] + p.translation[0];
        position[1] = p.linear[1] * t->position[0] + p.linear[3] * t->position[1] + p.translation[1];
    }
    *angle = p.angle + t->rotation[2];
    scale[0] = t->scale[0] * p.scale[0];
    scale[1] = t->scale[1] * p.scale[1];
}

// Expects step->shape_locals to hold each shape's frame relative to the body, as LocalPose fills
// it. Each offset is rotated by the body angle and then moved to the body position. Example: body
// at (2,0), angle 90 (s=1, c=0), offset (1,0) gives shape position (2,1).
void RigidPlace(Physics2DState* w, RigidStepState* step, PhysicsBody2D* body) {
    float s, c;
    SinCosDeg(body->angle, &s, &c);
    for (int32_t i = body->first_shape; i < body->first_shape + body->shape_count; i++) {
        PhysicsShape2D& shape = w->rigid_shapes[i];
        const ShapeLocalPose2D& local = step->shape_locals[i];
        shape.position[0] = c * local.offset[0] - s * local.offset[1] + body->position[0];
        shape.position[1] = s * local.offset[0] + c * local.offset[1] + body->position[1];
        shape.angle = body->angle + local.angle;
        // An exact local angle of 0 means the shape turns with the body, so the body's sine and
        // cosine serve and the second SinCosDeg call is skipped.
        if (local.angle == 0.0f) {
            BuildShapeSC(&shape, s, c);
        } else {
            float ss, cc;
            SinCosDeg(shape.angle, &ss, &cc);
            BuildShapeSC(&shape, ss, cc);
        }
        shape.posed = 1;
    }
}

namespace {

// Gives the entity slot's layer masked to 0..31. It returns 0 when there is no world, the
// generation is 0 or the slot is past capacity, so those cases look the same as layer 0.
int32_t LayerOf(App* app, Entity e) {
    if (!app->world || Entity_GenerationOf(e) == 0 || Entity_SlotOf(e) >= app->world->slot_capacity) return 0;
    return app->world->layers[Entity_SlotOf(e)] & 31;
}

// A length of 0 marks a kind whose record TakeCache cannot copy, which makes the body's cache
// invalid.
size_t RecordLength(uint32_t kind) {
    switch (kind) {
        case COLLIDER_BOX: return sizeof(BoxCollider2D);
        case COLLIDER_CAPSULE: return sizeof(CapsuleCollider2D);
        case COLLIDER_CIRCLE: return sizeof(CircleCollider2D);
        case COLLIDER_POLYGON: return sizeof(PolygonCollider2D);
        case COLLIDER_EDGE: return sizeof(EdgeCollider2D);
        default: return 0;
    }
}

// Only polygon and edge colliders carry a point list whose revision is tracked; other kinds give
// 0.
LinePoints OutlineOf(const PhysicsShape2D& s) {
    if (s.collider_kind == COLLIDER_POLYGON) return static_cast<const PolygonCollider2D*>(s.component)->points;
    if (s.collider_kind == COLLIDER_EDGE) return static_cast<const EdgeCollider2D*>(s.component)->points;
    return 0;
}

// Copies exactly the Rigidbody2D settings that SameSettings compares; a setting left out here
// would never be noticed as changed on the fast path.
void CacheSettings(BodyCache2D* k, const Rigidbody2D* r) {
    k->mass = r->mass;
    k->inertia = r->inertia;
    k->center_of_mass[0] = r->center_of_mass[0];
    k->center_of_mass[1] = r->center_of_mass[1];
    k->material = r->material;
    k->use_auto_mass = r->use_auto_mass;
    k->custom_center_of_mass = r->custom_center_of_mass;
    k->custom_inertia = r->custom_inertia;
    k->freeze_position_x = r->freeze_position_x;
    k->freeze_position_y = r->freeze_position_y;
    k->freeze_rotation = r->freeze_rotation;
}

// The copy keeps k's scale, layer and flags, and only the settings are overwritten from r. Any
// difference found by memcmp therefore lies in a setting. The compare is bytewise, so 0.0 against
// -0.0 counts as a change.
bool SameSettings(const BodyCache2D* k, const Rigidbody2D* r) {
    BodyCache2D now = *k;
    CacheSettings(&now, r);
    return memcmp(&now, k, sizeof now) == 0;
}

// Nothing about the body's components changed since its cache was taken.
bool Unchanged(App* app, Physics2DState* w, RigidStepState* step, const PhysicsBody2D& b, const BodyCache2D& k,
               const Transform* t) {
    // Each check falls back to the slow path: a body never placed, an invalid cache, a changed
    // Transform scale, a new layer, or a changed Rigidbody2D setting.
    if (!b.placed || !k.valid || t->scale[0] != k.scale[0] || t->scale[1] != k.scale[1] ||
        LayerOf(app, b.entity) != k.layer || !SameSettings(&k, b.rigidbody))
        return false;
    for (int32_t i = b.first_shape; i < b.first_shape + b.shape_count; i++) {
        const ColliderCopy2D& copy = step->collider_copies[i];
        // The record pointer must match as well as the bytes, so a collider whose record now sits
        // elsewhere is re-read even if its contents are equal.
        if (copy.record != w->rigid_shapes[i].component || memcmp(&copy.bytes, copy.record, copy.length) != 0) return false;
        if (copy.outline && LinePoints_Revision(app, OutlineOf(w->rigid_shapes[i])) != copy.revision) return false;
    }
    return true;
}

// True when the body has any velocity, force, torque, move flag or pending impulse. On a sleeping
// body any of these triggers a wake.
bool HasMotionOrRequests(const Rigidbody2D* r) {
    return r->velocity[0] != 0.0f || r->velocity[1] != 0.0f || r->angular_velocity != 0.0f || r->force[0] != 0.0f ||
           r->force[1] != 0.0f || r->torque != 0.0f || r->move_flags != 0 || r->pending_impulse[0] != 0.0f ||
           r->pending_impulse[1] != 0.0f || r->pending_angular_impulse != 0.0f;
}

// Publishes the pose to the Rigidbody2D. The world centre of mass is the local centre rotated by
// the angle and added to the position. Example: local centre (1,0), angle 90, position (0,0) gives
// (0,1).
void WriteBack(PhysicsBody2D& b) {
    Rigidbody2D* r = b.rigidbody;
    float s, c;
    SinCosDeg(b.angle, &s, &c);
    r->position[0] = b.position[0];
    r->position[1] = b.position[1];
    r->rotation = b.angle;
    r->world_center_of_mass[0] = c * b.local_center[0] - s * b.local_center[1] + b.position[0];
    r->world_center_of_mass[1] = s * b.local_center[0] + c * b.local_center[1] + b.position[1];
}

// Sleep and wake requests and the impulses given before the body existed.
void TakeRequests(PhysicsBody2D& b, bool teleported, bool was_in_world, bool mass_changed, bool touch_refreshed) {
    // A mass change wakes the body only once refreshed is set. refreshed is set after this test,
    // so the first slow-path refresh never wakes a body for its mass. sleep_request 1 forces a
    // wake, while 2 asks for sleep on non-kinematic bodies only. Either way the request is cleared
    // each step.
    Rigidbody2D* r = b.rigidbody;
    if (b.asleep && (HasMotionOrRequests(r) || r->sleep_request == 1 || (teleported && was_in_world) ||
                     (mass_changed && b.refreshed)))
        b.must_wake = 1;
    b.sleep_requested = r->sleep_request == 2 && !b.kinematic;
    r->sleep_request = 0;
    if (touch_refreshed) b.refreshed = 1;
    if (r->pending_impulse[0] != 0.0f || r->pending_impulse[1] != 0.0f || r->pending_angular_impulse != 0.0f) {
        r->velocity[0] += r->pending_impulse[0] * b.inv_mass[0];
        r->velocity[1] += r->pending_impulse[1] * b.inv_mass[1];
        // Impulses are scaled by the inverse mass per world axis. The angular one is multiplied by
        // 180/π so the added angular velocity is in degrees, like the angles.
        r->angular_velocity += r->pending_angular_impulse * b.inv_inertia * 57.29578f;
        r->pending_impulse[0] = r->pending_impulse[1] = 0.0f;
        r->pending_angular_impulse = 0.0f;
    }
}

// The shape's frame relative to its body's, through the Transforms between them.
void LocalPose(App* app, const PhysicsShape2D& shape, Entity body, float e, float f, ShapeLocalPose2D* out) {
    *out = {{0, 0}, 0, {e, f}};
    // Defaults to a zero offset and angle with the body's scale (e,f). This default holds for a
    // shape on the body's own entity or on a dead entity.
    if (shape.entity == body || !Entity_IsAlive(app, shape.entity)) return;
    float m[4] = {1, 0, 0, 1}, tx = 0, ty = 0;
    bool found = false;
    // Walks up from the shape's entity toward the body, skipping entities with no Transform. The
    // walk stops at the body or at an entity that is not alive, so the composed frame covers only
    // the entities walked.
    for (Entity x = shape.entity; Entity_IsAlive(app, x) && x != body; x = Transform_GetParent(app, x)) {
        const Transform* t = static_cast<const Transform*>(Component_Get(app, x, KST_TYPE_TRANSFORM));
        if (!t) continue;
        float s, c;
        SinCosDeg(t->rotation[2], &s, &c);
        const float l[4] = {t->scale[0] * c, t->scale[0] * s, -t->scale[1] * s, t->scale[1] * c};  // columns
        if (!found) {
            memcpy(m, l, sizeof m);
            tx = t->position[0], ty = t->position[1];
            found = true;
        } else {
            // Each ancestor's affine is applied on the left: m becomes l·m and the translation
            // becomes l·t plus the ancestor's position. The result maps the shape's frame into the
            // body's frame.
            const float n[4] = {l[0] * m[0] + l[2] * m[1], l[1] * m[0] + l[3] * m[1], l[0] * m[2] + l[2] * m[3],
                                l[1] * m[2] + l[3] * m[3]};
            const float nx = l[0] * tx + l[2] * ty + t->position[0], ny = l[1] * tx + l[3] * ty + t->position[1];
            memcpy(m, n, sizeof m);
            tx = nx, ty = ny;
        }
    }
    if (!found) return;
    // The body's world scale multiplies each column per axis. Example: a child at (1,0) with no
    // rotation under a body scaled (2,3) gives offset (2,0), angle 0 and scale (2,3).
    const float u[2] = {m[0] * e, m[1] * f}, v[2] = {m[2] * e, m[3] * f};
    out->offset[0] = tx * e;
    out->offset[1] = ty * f;
    out->angle = Atan2Deg(u[1], u[0]);
    out->scale[0] = sqrtf(u[0] * u[0] + u[1] * u[1]);
    out->scale[1] = sqrtf(v[0] * v[0] + v[1] * v[1]);
}

// Uses the FNV-1a offset basis and prime. Mix also folds in the high bits through h>>15. Floats
// are hashed by their bit patterns, so 0.0 and -0.0 differ.
struct Hash {
    uint32_t h = 2166136261u;
    static uint32_t Bits(float v) {
        uint32_t b;
        memcpy(&b, &v, sizeof b);
        return b;
    }
    void Start(uint32_t v) { h = (h ^ v) * 16777619u; }
    void Mix(uint32_t v) { h = (h ^ v ^ (h >> 15)) * 16777619u; }
    void Fold() { h ^= h >> 15; }
};

// Hashes every shape and body input that feeds RigidMass, including each shape's local pose and
// outline points. A change in any of them, local offsets included, marks the mass as changed.
uint32_t MassHash(Physics2DState* w, RigidStepState* step, const PhysicsBody2D& b) {
    Hash x;
    for (int32_t i = b.first_shape; i < b.first_shape + b.shape_count; i++) {
        const PhysicsShape2D& s = w->rigid_shapes[i];
        const ShapeLocalPose2D& l = step->shape_locals[i];
        x.Start(uint32_t(s.kind));
        for (float v : {s.extent[0], s.extent[1], s.center[0], s.center[1]}) x.Mix(Hash::Bits(v));
        x.Mix(uint32_t(s.layer));
        x.Mix(s.is_trigger);
        x.Mix(s.one_way);
        x.Mix(uint32_t(s.horizontal));
        for (float v : {ShapeDensity(&s), l.offset[0], l.offset[1], l.angle, l.scale[0], l.scale[1]}) x.Mix(Hash::Bits(v));
        x.Fold();
        for (int32_t k = 0; s.points && k < s.points->count; k++) {
            x.Start(Hash::Bits(s.points->points[k][0]));
            x.Mix(Hash::Bits(s.points->points[k][1]));
            x.Fold();
        }
    }
    const Rigidbody2D* r = b.rigidbody;
    x.Start(r->use_auto_mass);
    x.Mix(Hash::Bits(r->mass));
    for (uint8_t flag : {r->custom_center_of_mass, r->custom_inertia, r->freeze_position_x, r->freeze_position_y,
                         r->freeze_rotation})
        x.Mix(flag);
    x.Fold();
    // The custom centre and inertia values are hashed only while their flags are set, so editing
    // them with the flag off never forces a recompute.
    if (r->custom_center_of_mass) {
        x.Start(Hash::Bits(r->center_of_mass[0]));
        x.Mix(Hash::Bits(r->center_of_mass[1]));
        x.Fold();
    }
    if (r->custom_inertia) {
        x.Start(Hash::Bits(r->inertia));
        x.Fold();
    }
    // Setting the low bit keeps the hash nonzero, so a row whose mass_hash is 0 always counts as
    // changed.
    return x.h | 1u;
}

// The low 5 bits hold the layer, and bit 8 marks a trigger or a shape of kind SHAPE_NONE. Bit 9
// marks a trigger with a real shape, and bit 10 a solid one-way shape. Example: a trigger box on
// layer 3 gives 3|256|512 = 771.
uint32_t FilterCode(const PhysicsShape2D& s) {
    uint32_t code = uint32_t(s.layer) & 31u;
    if (s.kind == SHAPE_NONE || s.is_trigger) code |= 1u << 8;
    if (s.is_trigger && s.kind != SHAPE_NONE) code |= 1u << 9;
    if (s.one_way && !s.is_trigger && s.kind != SHAPE_NONE) code |= 1u << 10;
    return code;
}

// A body whose every shape lies on its own entity and comes from a plain
// collider may take the unchanged shortcut next time.
void TakeCache(App* app, Physics2DState* w, RigidStepState* step, const PhysicsBody2D& b, BodyCache2D* k,
               const Transform* t) {
    // A parented body is never cached. Nor is a body with a shape on another entity, of an
    // uncopyable kind, used by an effector, or a box with auto_tiling.
    k->valid = !b.has_parent;
    for (int32_t i = b.first_shape; k->valid && i < b.first_shape + b.shape_count; i++) {
        const PhysicsShape2D& s = w->rigid_shapes[i];
        const size_t length = RecordLength(s.collider_kind);
        if (s.entity != b.entity || !length || s.used_by_effector ||
            (s.collider_kind == COLLIDER_BOX && static_cast<const BoxCollider2D*>(s.component)->auto_tiling))
            k->valid = 0;
    }
    // An invalid cache keeps its old snapshot; Unchanged rejects it through valid alone.
    if (!k->valid) return;
    k->scale[0] = t->scale[0];
    k->scale[1] = t->scale[1];
    k->layer = LayerOf(app, b.entity);
    CacheSettings(k, b.rigidbody);
    for (int32_t i = b.first_shape; i < b.first_shape + b.shape_count; i++) {
        const PhysicsShape2D& s = w->rigid_shapes[i];
        ColliderCopy2D& copy = step->collider_copies[i];
        copy.length = uint8_t(RecordLength(s.collider_kind));
        memcpy(&copy.bytes, s.component, copy.length);
        copy.outline = s.collider_kind == COLLIDER_POLYGON || s.collider_kind == COLLIDER_EDGE;
        copy.revision = copy.outline ? LinePoints_Revision(app, OutlineOf(s)) : 0;
        copy.record = s.component;
    }
}

// counts holds, in order: slow-path bodies, bodies to wake, sleep requests, awake bodies and bad
// poses. RigidRefreshJob_Run sums them in the same order.
void RefreshBody(RigidRefreshJob* job, PhysicsBody2D& b, BodyCache2D& k, int32_t counts[5]) {
    Physics2DState* w = job->world;
    App* app = job->app;
    RigidStepState* step = w->step;
    Rigidbody2D* r = b.rigidbody;
    const Transform* t = static_cast<const Transform*>(b.transform);
    b.moved = 0;
    const bool was_in_world = r->in_world;
    // Compares the Transform's local position and z rotation exactly with the values shown at the
    // last refresh.
    const bool unmoved = r->in_world && b.pose_valid && t->position[0] == b.shown_position[0] &&
                         t->position[1] == b.shown_position[1] && t->rotation[2] == b.shown_angle;
    if (unmoved && Unchanged(app, w, step, b, k, t)) {
        k.changed = 0;
        b.must_wake = 0;
        // A sleeping body keeps its pose untouched and is only checked for reasons to wake.
        if (!b.asleep) WriteBack(b);
        else if (HasMotionOrRequests(r) || r->sleep_request == 1) b.must_wake = 1;
        TakeRequests(b, false, was_in_world, false, false);
    } else {
        k.changed = 1;
        ParentPose2D p;
        ParentAffine(&p, app, b.entity, b.has_parent);
        bool teleported = false;
        // Only a Transform edit rebuilds the world pose. Setting previous equal to current leaves
        // the step with no displacement from the jump.
        if (!unmoved) {
            float x = t->position[0], y = t->position[1];
            if (!p.identity) {
                const float px = p.linear[0] * x + p.linear[2] * y + p.translation[0];
                const float py = p.linear[1] * x + p.linear[3] * y + p.translation[1];
                x = px, y = py;
            }
            const float a = p.angle + t->rotation[2];
            b.pose_valid = 1;
            b.position[0] = b.previous_position[0] = x;
            b.position[1] = b.previous_position[1] = y;
            b.angle = b.previous_angle = a;
            b.shown_position[0] = t->position[0];
            b.shown_position[1] = t->position[1];
            b.shown_angle = t->rotation[2];
            // Non-finite values are flagged rather than rejected; the row still takes the pose.
            b.bad_pose = !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(a);
            counts[4] += b.bad_pose;
            teleported = true;
        }
        const float e = t->scale[0] * p.scale[0], f = t->scale[1] * p.scale[1];
        for (int32_t i = b.first_shape; i < b.first_shape + b.shape_count; i++) {
            PhysicsShape2D& s = w->rigid_shapes[i];
            ShapeLocalPose2D& local = step->shape_locals[i];
            LocalPose(app, s, b.entity, e, f, &local);
            if (s.collider_kind != COLLIDER_BOX && s.collider_kind != COLLIDER_CAPSULE &&
                s.collider_kind != COLLIDER_CIRCLE) {
                // Shape rows are laid out from the collider's piece count, so a changed count asks
                // for the tables to be rebuilt. The store is atomic because many workers may set
                // it.
                if (ColliderPieceCount(app, int32_t(s.collider_kind), s.component) != s.source_count)
                    step->rebuild_requested.store(1);
            }
            ReadCollider(app, &s, local.scale);
            ApplyPlatform(app, &s);
            if (s.material == 0) s.material = r->material;
            // Clamped to the 16-bit field: 70000 is stored as 65535.
            s.placed->material = s.material > 65535u ? uint16_t(65535) : uint16_t(s.material);
            w->rigid_shape_flags[i] = FilterCode(s);
        }
        const uint32_t hash = MassHash(w, step, b);
        const bool mass_changed = hash != b.mass_hash;
        if (mass_changed) {
            RigidMass(&w->rigid_shapes[b.first_shape], &step->shape_locals[b.first_shape], &b);
            b.mass_hash = hash;
        }
        // Shapes are re-placed only after a mass change, a teleport, or on the first refresh.
        // Since MassHash covers local poses and geometry, any shape edit falls under a mass
        // change.
        if (mass_changed || teleported || !b.placed) {
            RigidPlace(w, step, &b);
            b.placed = 1;
        }
        WriteBack(b);
        b.must_wake = 0;
        TakeRequests(b, teleported, was_in_world, mass_changed, true);
        if (teleported || mass_changed) b.moved = 1;
        r->in_world = 1;
        TakeCache(app, w, step, b, &k, t);
    }
    counts[0] += k.changed;
    if (b.asleep) {
        // A sleeping body counts as waking under wake_all or its own must_wake. An awake body adds
        // its sleep request and counts as awake.
        counts[1] += job->wake_all || b.must_wake;
    } else {
        counts[2] += b.sleep_requested;
        counts[3] += 1;
    }
}

}  // namespace

// Refreshes the bodies in [first, end) with local counters, then adds each total to the job's
// atomics once per range.
void RigidRefreshJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    RigidRefreshJob* job = static_cast<RigidRefreshJob*>(user);
    RigidStepState* step = job->world->step;
    int32_t counts[5] = {0, 0, 0, 0, 0};
    for (int32_t i = first; i < end; i++) RefreshBody(job, step->bodies[i], step->body_caches[i], counts);
    job->slow_path.fetch_add(counts[0]);
    job->to_wake.fetch_add(counts[1]);
    job->to_sleep.fetch_add(counts[2]);
    job->awake.fetch_add(counts[3]);
    job->bad_pose.fetch_add(counts[4]);
}
