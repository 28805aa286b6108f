// Joint rows of a step: collection and one-time configuration, the joint
// filter pairs, waking through joints and the per-step preparation.

#include "physics2d/joints/joint_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/joints/joints.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/solver/sleep.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Turns joint components into solver rows each step: JointsCollect gathers one row per live joint,
// configures it once from the current poses and sorts the rows into a fixed order.
// JointFilterPairs then builds the sorted body pairs whose contacts a joint switches off, plus an
// owner table for static shapes when some joint is tied to no body. JointsMarkWake and
// JointsPrepare read those rows, so collection must run first. The first sets wake marks for
// sleeping bodies joined to awake ones. The second fills each row's arms, effective masses, axes,
// springs and warm-start impulses for a step of length h.
void Rotate(float degrees, const float v[2], float out[2]) {
    float s, c;
    SinCosDeg(degrees, &s, &c);
    // Both results are computed before either is stored, so out may be the same array as v.
    const float x = c * v[0] - s * v[1], y = s * v[0] + c * v[1];
    out[0] = x, out[1] = y;
}

// A pose of one side: where it is, how it is turned and scaled.
struct SidePose {
    float position[2] = {0.0f, 0.0f};
    float angle = 0.0f;  // degrees
    float scale[2] = {1.0f, 1.0f};
};

// Position and angle come from the body, and only the scale comes from the entity's transform.
SidePose BodyPose(App* app, const PhysicsBody2D& body) {
    SidePose p;
    float ignored_position[2], ignored_angle;
    EntityPose(app, body.entity, ignored_position, &ignored_angle, p.scale);
    p.position[0] = body.position[0], p.position[1] = body.position[1];
    p.angle = body.angle;
    return p;
}

SidePose EntityOnlyPose(App* app, Entity entity) {
    SidePose p;
    EntityPose(app, entity, p.position, &p.angle, p.scale);
    return p;
}

// A point of a side's local space, times its scale, in the world.
void LocalToWorld(const SidePose& pose, const float local[2], float out[2]) {
    // Scale first, then rotate, then translate. Example: local (1,0), scale (2,1), angle 90 and
    // position (5,5) give scaled (2,0), rotated (0,2), world (5,7).
    const float scaled[2] = {local[0] * pose.scale[0], local[1] * pose.scale[1]};
    Rotate(pose.angle, scaled, out);
    out[0] += pose.position[0];
    out[1] += pose.position[1];
}

// The one-time configuration: the connected anchor, the kind's automatic
// values and the reference angle, from the poses of now.
void Configure(int32_t kind, Joint2D* j, const SidePose& b, const SidePose* a) {
    float wb[2], wa[2];
    // A relative joint anchors at B's origin rather than at its anchor point.
    if (kind == JOINT_RELATIVE) {
        wb[0] = b.position[0], wb[1] = b.position[1];
    } else {
        LocalToWorld(b, j->anchor, wb);
    }
    if (!j->auto_configure_connected_anchor) {
        // Without a side A, a hand-set connected anchor is already a world point.
        if (a)
            LocalToWorld(*a, j->connected_anchor, wa);
        else
            wa[0] = j->connected_anchor[0], wa[1] = j->connected_anchor[1];
    } else if (a) {
        // Inverse of LocalToWorld: subtract A's position, rotate by minus A's angle, divide by
        // scale. A zero scale axis gives 0 rather than a division by zero.
        const float d[2] = {wb[0] - a->position[0], wb[1] - a->position[1]};
        float local[2];
        Rotate(-a->angle, d, local);
        for (int k = 0; k < 2; k++) j->connected_anchor[k] = a->scale[k] != 0.0f ? local[k] / a->scale[k] : 0.0f;
        LocalToWorld(*a, j->connected_anchor, wa);
    } else {
        // With no side A, the connected anchor becomes B's world anchor point, so the joint starts
        // with no separation.
        j->connected_anchor[0] = wa[0] = wb[0];
        j->connected_anchor[1] = wa[1] = wb[1];
    }
    const float aa = a ? a->angle : 0.0f;
    // d runs from side A's world anchor to side B's world anchor, and the automatic distances and
    // angles are measured along it.
    const float d[2] = {wb[0] - wa[0], wb[1] - wa[1]};
    switch (kind) {
        case JOINT_DISTANCE: {
            DistanceJoint2D* k = reinterpret_cast<DistanceJoint2D*>(j);
            if (k->auto_configure_distance) k->distance = sqrtf(d[0] * d[0] + d[1] * d[1]);
            break;
        }
        case JOINT_SPRING: {
            SpringJoint2D* k = reinterpret_cast<SpringJoint2D*>(j);
            if (k->auto_configure_distance) k->distance = sqrtf(d[0] * d[0] + d[1] * d[1]);
            break;
        }
        case JOINT_SLIDER: {
            SliderJoint2D* k = reinterpret_cast<SliderJoint2D*>(j);
            if (k->auto_configure_angle)
                k->angle = sqrtf(d[0] * d[0] + d[1] * d[1]) > 1e-6f ? Atan2Deg(d[1], d[0]) - aa : 0.0f;
            break;
        }
        case JOINT_WHEEL: {
            WheelJoint2D* k = reinterpret_cast<WheelJoint2D*>(j);
            // Unlike the other kinds this runs whether or not any auto flag is set, storing the
            // suspension angle relative to B's angle.
            k->local_suspension_angle = k->suspension_angle - b.angle;
            break;
        }
        case JOINT_RELATIVE: {
            RelativeJoint2D* k = reinterpret_cast<RelativeJoint2D*>(j);
            if (k->auto_configure_offset) {
                // With no side A the offset is measured from the world origin with angle 0.
                const float pa[2] = {a ? a->position[0] : 0.0f, a ? a->position[1] : 0.0f};
                const float rel[2] = {b.position[0] - pa[0], b.position[1] - pa[1]};
                Rotate(-aa, rel, k->linear_offset);
                k->angular_offset = b.angle - aa;
            }
            break;
        }
        case JOINT_TARGET: {
            TargetJoint2D* k = reinterpret_cast<TargetJoint2D*>(j);
            if (k->auto_configure_target) k->target[0] = wb[0], k->target[1] = wb[1];
            break;
        }
        default: break;
    }
    // Later steps measure the angular error as the change of B's angle minus A's angle from this
    // value.
    j->reference_angle = b.angle - aa;
    j->configured = 1;
}

// Side A of a row tied to the world: the connected entity's anchor when it
// has no body (so the joint follows it), else the stored world point.
void SetWorldPoint(JointRow* row, const Joint2D* j, const SidePose* entity) {
    // A target joint always uses its target point, whatever its connected body is.
    if (row->kind == JOINT_TARGET) {
        const TargetJoint2D* t = reinterpret_cast<const TargetJoint2D*>(j);
        row->world_point[0] = t->target[0], row->world_point[1] = t->target[1];
        row->world_angle = 0.0f;
    } else if (entity) {
        // A body-less connected entity is re-read at every collection, so the joint follows that
        // entity as it moves.
        if (row->kind == JOINT_RELATIVE)
            row->world_point[0] = entity->position[0], row->world_point[1] = entity->position[1];
        else
            LocalToWorld(*entity, j->connected_anchor, row->world_point);
        row->world_angle = entity->angle;
    } else {
        const bool relative = row->kind == JOINT_RELATIVE;
        // The relative kind takes the world origin, and the others take the stored world point.
        row->world_point[0] = relative ? 0.0f : j->connected_anchor[0];
        row->world_point[1] = relative ? 0.0f : j->connected_anchor[1];
        row->world_angle = 0.0f;
    }
}

int32_t BodyOfEntity(const RigidStepState* step, Entity e) {
    const uint32_t slot = Entity_SlotOf(e);
    // Returns -1 when the slot lies outside the map, there is no map, or the stored index is no
    // valid body.
    if (slot >= step->slot_map_size || !step->body_of_slot) return -1;
    const int32_t body = step->body_of_slot[slot];
    return body >= 0 && body < step->body_count ? body : -1;
}

// Fills one row from a component; 0 when the joint takes no part in the step.
int CollectOne(RigidStepState* step, App* app, int32_t kind, void* record, Entity entity, JointRow* row) {
    Joint2D* j = static_cast<Joint2D*>(record);
    const int32_t body_b = BodyOfEntity(step, entity);
    // Broken joints and joints whose own entity has no body in this step produce no row.
    if (body_b < 0 || j->broken) return 0;
    int32_t body_a = -1;
    bool connected_entity = false;
    const Entity c = j->connected_body;
    // Generation 0 means no connected entity. A target joint never connects to one.
    if (kind != JOINT_TARGET && Entity_GenerationOf(c) != 0 && Entity_IsAlive(app, c)) {
        body_a = BodyOfEntity(step, c);
        // The slot's body must belong to this exact entity. Otherwise the connected side is
        // treated as a body-less entity.
        if (body_a >= 0 && step->bodies[body_a].entity != c) body_a = -1;
        // A joint from a body to itself produces no row.
        if (body_a == body_b) return 0;
        connected_entity = body_a < 0;
    }
    // Cleared first so that every field not set below, such as impulses and flags, starts at zero.
    memset(static_cast<void*>(row), 0, sizeof *row);
    row->kind = kind;
    row->type = kJointTypes[kind];
    row->component = record;
    row->entity = entity;
    row->ordinal = Component_OrdinalOf(app, row->type, record);
    row->body_a = body_a;
    row->body_b = body_b;
    row->color = -1;
    SidePose a_pose;
    if (body_a >= 0)
        a_pose = BodyPose(app, step->bodies[body_a]);
    else if (connected_entity)
        a_pose = EntityOnlyPose(app, c);
    const bool has_a = body_a >= 0 || connected_entity;
    // A body-less connected entity is passed to Configure like side A, so its connected anchor is
    // stored in that entity's local space.
    if (!j->configured) Configure(kind, j, BodyPose(app, step->bodies[body_b]), has_a ? &a_pose : nullptr);
    // Only rows without a body on side A need a world point, and JointSide reads it for side A.
    if (body_a < 0) SetWorldPoint(row, j, connected_entity ? &a_pose : nullptr);
    return 1;
}

// A frequency switches a spring on only when above 0 (NaN never).
bool Positive(float v) { return v > 0.0f; }

}  // namespace

// Orders rows by entity slot, then component type, then ordinal, so the order of solving does not
// depend on where components sit in storage.
int CompareJoint(const JointRow* a, const JointRow* b) {
    const uint32_t sa = Entity_SlotOf(a->entity), sb = Entity_SlotOf(b->entity);
    if (sa != sb) return sa < sb ? -1 : 1;
    if (a->type != b->type) return a->type < b->type ? -1 : 1;
    if (a->ordinal != b->ordinal) return a->ordinal < b->ordinal ? -1 : 1;
    return 0;
}

int JointsCollect(Physics2DState* w, App* app) {
    RigidStepState* step = w->step;
    step->joint_count = 0;
    int64_t total = 0;
    // The sum of active counts is an upper bound on the rows. Rows that CollectOne skips leave
    // part of the array unused.
    for (int32_t kind = 0; kind < JOINT_KIND_COUNT; kind++) total += Component_ActiveCount(app, kJointTypes[kind]);
    if (total <= 0) return 1;
    // Returns 0 when the count does not fit in int32 or the array cannot grow. joint_count is
    // already 0 at that point.
    if (total > INT32_MAX || !GrowArray(&step->joint_rows, &step->joint_capacity, int32_t(total))) return 0;
    int32_t n = 0;
    for (int32_t kind = 0; kind < JOINT_KIND_COUNT; kind++) {
        const int32_t type = kJointTypes[kind];
        const int32_t count = Component_ActiveCount(app, type);
        unsigned char* items = static_cast<unsigned char*>(Component_Items(app, type));
        const Entity* entities = Component_Entities(app, type);
        if (count <= 0 || !items || !entities) continue;
        // n < total keeps writes inside the grown array even if a count differs between the two
        // passes.
        for (int32_t i = 0; i < count && n < total; i++)
            n += CollectOne(step, app, kind, items + size_t(i) * kJointSizes[kind], entities[i], &step->joint_rows[n]);
    }
    step->joint_count = n;
    if (n > 1)
        std::sort(step->joint_rows, step->joint_rows + n,
                  [](const JointRow& a, const JointRow& b) { return CompareJoint(&a, &b) < 0; });
    return 1;
}

void JointFilterPairs(Physics2DState* w, App* app) {
    RigidStepState* step = w->step;
    step->joint_filter_count = 0;
    bool tied_without_body = false;
    int32_t n = 0;
    for (int32_t i = 0; i < step->joint_count; i++) {
        const JointRow& row = step->joint_rows[i];
        const Joint2D* j = static_cast<const Joint2D*>(row.component);
        // Only joints that turn collision off and have a connected entity add a pair. Target
        // joints never do.
        if (j->enable_collision || row.kind == JOINT_TARGET || Entity_GenerationOf(j->connected_body) == 0) continue;
        // On growth failure the function returns with joint_filter_count still 0, so no pair is
        // filtered.
        if (!GrowArray(&step->joint_filter_pairs, &step->joint_filter_capacity, n + 1)) return;
        // Slots are shifted by 1 so 0 never names an entity. The smaller value goes in the high
        // half, so each pair has one key in either order. Example: slots 7 and 3 give 8 and 4,
        // which packs to 4<<32 | 8.
        const uint64_t sa = uint64_t(Entity_SlotOf(row.entity)) + 1, sb = uint64_t(Entity_SlotOf(j->connected_body)) + 1;
        step->joint_filter_pairs[n++] = (sa < sb ? sa : sb) << 32 | (sa < sb ? sb : sa);
        tied_without_body = tied_without_body || row.body_a < 0;
    }
    if (n > 1) std::sort(step->joint_filter_pairs, step->joint_filter_pairs + n);
    // When every filtered joint joins two bodies, the owner table is cleared and not filled.
    if (!tied_without_body) {
        if (step->static_shape_owner)
            memset(step->static_shape_owner, 0, sizeof(int32_t) * size_t(step->static_shape_owner_capacity));
        step->joint_filter_count = n;
        return;
    }
    // A capacity of at least 1 is requested even when there are no static shapes.
    if (!GrowArray(&step->static_shape_owner, &step->static_shape_owner_capacity, w->static_count > 0 ? w->static_count : 1))
        return;
    // The nearest body owner up the hierarchy; a mover on the way owns the shape instead.
    for (int32_t i = 0; i < w->static_count; i++) {
        int32_t owner = 0;
        for (Entity e = w->static_shapes[i].entity; Entity_GenerationOf(e) != 0; e = Transform_GetParent(app, e)) {
            // Owner 0 means the shape belongs to no body.
            if (Component_IsEnabled(app, e, KST_TYPE_MOVER2D)) break;
            if (Component_Get(app, e, KST_TYPE_RIGIDBODY2D)) {
                // Stored as slot + 1, the same encoding as the filter pair keys.
                owner = int32_t(Entity_SlotOf(e)) + 1;
                break;
            }
        }
        step->static_shape_owner[i] = owner;
    }
    step->joint_filter_count = n;
}

int JointsMarkWake(Physics2DState* w, RigidStepState* step) {
    int marked = 0;
    auto mark = [&](int32_t body) {
        const int32_t group = step->bodies[body].sleep_group;
        // The unsigned cast makes a negative group fail the range test as well.
        if (uint32_t(group) < step->slot_map_size) step->wake_marks[group] = 1, marked = 1;
    };
    for (int32_t i = 0; i < step->joint_count; i++) {
        const JointRow& row = step->joint_rows[i];
        // Only rows joining two bodies can pass wakefulness between them.
        if (row.body_a < 0) continue;
        const PhysicsBody2D& a = step->bodies[row.body_a];
        const PhysicsBody2D& b = step->bodies[row.body_b];
        // A sleeping side wakes when the other side is awake and is either dynamic or a kinematic
        // body whose owner is moving. An awake kinematic body that is standing still does not wake
        // it.
        if (a.asleep && !b.asleep && (!b.kinematic || OwnerMoving(w, row.body_b))) mark(row.body_a);
        if (b.asleep && !a.asleep && (!a.kinematic || OwnerMoving(w, row.body_a))) mark(row.body_b);
    }
    return marked;
}

void JointSide(const RigidStepState* step, App* app, const JointRow* row, int side, float centre[2], float* angle,
               float arm[2]) {
    const int32_t body = side ? row->body_b : row->body_a;
    // A side without a body is pinned at the stored world point and has a zero arm.
    if (body < 0) {
        centre[0] = row->world_point[0], centre[1] = row->world_point[1];
        *angle = row->world_angle;
        arm[0] = arm[1] = 0.0f;
        return;
    }
    const PhysicsBody2D& b = step->bodies[body];
    centre[0] = b.start_center[0], centre[1] = b.start_center[1];
    *angle = b.start_angle;
    const Joint2D* j = static_cast<const Joint2D*>(row->component);
    float p[2] = {0.0f, 0.0f};
    // The relative kind works from body origins, so its anchor is (0,0).
    if (row->kind != JOINT_RELATIVE) {
        // Side 1 (B) uses the anchor and side 0 (A) the connected anchor.
        const float* anchor = side ? j->anchor : j->connected_anchor;
        p[0] = anchor[0], p[1] = anchor[1];
    }
    float position[2], ignored, scale[2];
    EntityPose(app, b.entity, position, &ignored, scale);
    // The scaled anchor is measured from the body's centre of mass and turned by the body's start
    // angle to give the world arm.
    const float local[2] = {p[0] * scale[0] - b.local_center[0], p[1] * scale[1] - b.local_center[1]};
    Rotate(b.start_angle, local, arm);
}

namespace {

enum SideState { SIDE_WORLD, SIDE_ASLEEP, SIDE_KINEMATIC, SIDE_DYNAMIC };

SideState StateOf(const RigidStepState* step, int32_t body) {
    // A sleeping body is never moved by the solver, just like the world.
    if (body < 0) return SIDE_WORLD;
    const PhysicsBody2D& b = step->bodies[body];
    return b.asleep ? SIDE_ASLEEP : b.kinematic ? SIDE_KINEMATIC : SIDE_DYNAMIC;
}

// Spring terms of a joint's own frequency and damping ratio.
ContactSoftness SpringOf(float frequency, float damping, float h) {
    // A negative damping ratio is treated as 0.
    return SoftnessOf(frequency, damping > 0.0f ? damping : 0.0f, h);
}

void EffectiveMassOfAngle(JointRow* row, float ia, float ib) {
    const float sum = ia + ib;
    // For example ia 0.5 and ib 0 give 2. When neither side can rotate the mass is 0 rather than
    // infinite.
    row->axial_mass = sum > 0.0f ? 1.0f / sum : 0.0f;
}

}  // namespace

void JointsPrepare(Physics2DState* w, App* app, float h) {
    RigidStepState* step = w->step;
    // Example: at h = 1/60 the cap is 15, so the joint spring uses 15 Hz. At h = 1/480 the cap is
    // 120, so it uses 60 Hz.
    const float cap = 0.25f / h;
    const ContactSoftness joint_soft = SoftnessOf(60.0f < cap ? 60.0f : cap, 2.0f, h);
    for (int32_t i = 0; i < step->joint_count; i++) {
        JointRow& row = step->joint_rows[i];
        const SideState sa = StateOf(step, row.body_a), sb = StateOf(step, row.body_b);
        // Kinematic bodies join the solver so their velocities are read, but only dynamic bodies
        // get their results written back.
        row.solver_a = sa == SIDE_KINEMATIC || sa == SIDE_DYNAMIC ? row.body_a : -1;
        row.solver_b = sb == SIDE_KINEMATIC || sb == SIDE_DYNAMIC ? row.body_b : -1;
        row.write_a = sa == SIDE_DYNAMIC;
        row.write_b = sb == SIDE_DYNAMIC;
        row.active = row.write_a || row.write_b;
        row.joint_soft = joint_soft;
        // A row with no dynamic side is skipped, so its remaining fields keep their previous
        // contents.
        if (!row.active) continue;

        float ca[2], cb[2], aa, ab;
        JointSide(step, app, &row, 0, ca, &aa, row.r_a);
        JointSide(step, app, &row, 1, cb, &ab, row.r_b);
        Joint2D* j = static_cast<Joint2D*>(row.component);
        row.delta_center[0] = cb[0] - ca[0];
        row.delta_center[1] = cb[1] - ca[1];
        // The angular error in radians, with 57.29578 degrees per radian.
        row.angle_offset = (ab - aa - j->reference_angle) / 57.29578f;
        // A missing or inactive side is replaced by kStill.
        const SolverBody2D& A = row.solver_a >= 0 ? step->solver_bodies[row.solver_a] : kStill;
        const SolverBody2D& B = row.solver_b >= 0 ? step->solver_bodies[row.solver_b] : kStill;
        const float ia = A.inv_inertia, ib = B.inv_inertia;
        // The impulses from the last step warm-start the solver.
        row.linear_impulse[0] = j->linear_impulse[0];
        row.linear_impulse[1] = j->linear_impulse[1];
        row.angular_impulse = j->angular_impulse;
        row.motor_impulse = j->motor_impulse;
        row.lower_impulse = j->lower_impulse;
        row.upper_impulse = j->upper_impulse;
        row.axial_impulse = j->axial_impulse;

        switch (row.kind) {
            case JOINT_HINGE: {
                const HingeJoint2D* k = static_cast<const HingeJoint2D*>(row.component);
                EffectiveMassOfAngle(&row, ia, ib);
                // Stored impulses of a disabled motor or disabled limits are dropped, so they
                // cannot push the body.
                if (!k->use_motor) row.motor_impulse = 0.0f;
                if (!k->use_limits) row.lower_impulse = row.upper_impulse = 0.0f;
                break;
            }
            case JOINT_FIXED: {
                const FixedJoint2D* k = static_cast<const FixedJoint2D*>(row.component);
                EffectiveMassOfAngle(&row, ia, ib);
                row.spring_on = Positive(k->frequency);
                if (row.spring_on) row.spring_soft = SpringOf(k->frequency, k->damping_ratio, h);
                break;
            }
            case JOINT_DISTANCE:
            case JOINT_SPRING: {
                // The vector from anchor A to anchor B at the start of the step.
                const float u[2] = {row.r_b[0] - row.r_a[0] + row.delta_center[0],
                                    row.r_b[1] - row.r_a[1] + row.delta_center[1]};
                const float length = sqrtf(u[0] * u[0] + u[1] * u[1]);
                float n[2] = {1.0f, 0.0f};
                // When the anchors coincide the direction falls back to the x axis.
                if (length > 1e-9f) n[0] = u[0] / length, n[1] = u[1] / length;
                const float ran = row.r_a[0] * n[1] - row.r_a[1] * n[0];
                const float rbn = row.r_b[0] * n[1] - row.r_b[1] * n[0];
                // Inverse mass along n, with separate x and y inverse masses per body plus the
                // rotational terms of each arm.
                const float k = (A.inv_mass_x + B.inv_mass_x) * n[0] * n[0] + (A.inv_mass_y + B.inv_mass_y) * n[1] * n[1] +
                                ia * ran * ran + ib * rbn * rbn;
                row.axial_mass = k > 0.0f ? 1.0f / k : 0.0f;
                if (row.kind == JOINT_DISTANCE) {
                    const DistanceJoint2D* d = static_cast<const DistanceJoint2D*>(row.component);
                    row.length = d->distance > 0.0f ? d->distance : 0.0f;
                    row.spring_on = 0;
                    // A max-distance-only joint keeps only its upper impulse, and the other
                    // distance joints only their axial impulse.
                    if (d->max_distance_only)
                        row.axial_impulse = 0.0f;
                    else
                        row.upper_impulse = 0.0f;
                } else {
                    const SpringJoint2D* s = static_cast<const SpringJoint2D*>(row.component);
                    row.length = s->distance > 0.0f ? s->distance : 0.0f;
                    row.spring_on = Positive(s->frequency);
                    if (row.spring_on) row.spring_soft = SpringOf(s->frequency, s->damping_ratio, h);
                    row.upper_impulse = 0.0f;
                }
                break;
            }
            case JOINT_SLIDER: {
                const SliderJoint2D* k = static_cast<const SliderJoint2D*>(row.component);
                // SinCosDeg writes the sine to axis[1] and the cosine to axis[0], so the axis
                // points at A's angle plus the slider angle.
                SinCosDeg(aa + k->angle, &row.axis[1], &row.axis[0]);
                if (!k->use_motor) row.motor_impulse = 0.0f;
                if (!k->use_limits) row.lower_impulse = row.upper_impulse = 0.0f;
                break;
            }
            case JOINT_WHEEL: {
                const WheelJoint2D* k = static_cast<const WheelJoint2D*>(row.component);
                // Unlike the slider, the wheel's axis turns with side B.
                SinCosDeg(ab + k->local_suspension_angle, &row.axis[1], &row.axis[0]);
                row.spring_on = Positive(k->frequency);
                if (row.spring_on) row.spring_soft = SpringOf(k->frequency, k->damping_ratio, h);
                if (!k->use_motor) row.motor_impulse = 0.0f;
                break;
            }
            case JOINT_RELATIVE: {
                const RelativeJoint2D* k = static_cast<const RelativeJoint2D*>(row.component);
                EffectiveMassOfAngle(&row, ia, ib);
                Rotate(aa, k->linear_offset, row.offset);
                // Replaces the reference-angle error computed above with the error against the
                // configured angular offset.
                row.angle_offset = (ab - aa - k->angular_offset) / 57.29578f;
                break;
            }
            case JOINT_FRICTION: EffectiveMassOfAngle(&row, ia, ib); break;
            case JOINT_TARGET: {
                const TargetJoint2D* k = static_cast<const TargetJoint2D*>(row.component);
                // The spring is on whatever the frequency is, with no Positive check.
                row.spring_on = 1;
                row.spring_soft = SpringOf(k->frequency, k->damping_ratio, h);
                break;
            }
            default: break;
        }
    }
}
