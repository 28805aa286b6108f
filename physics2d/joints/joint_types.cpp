// The joint component types: field tables, defaults, descriptors, the
// reaction accessors and the break payload.

#include <cfloat>
#include <cstddef>
#include <cstring>

#include "physics2d/joints/joints.h"
#include "world/types/engine_types.h"

// Registers the nine joint component types: kind-ordered tables of type numbers and record sizes,
// an add hook per type that writes defaults, field tables naming the members a scene saves, and a
// descriptor that ties name, size, alignment, fields and add hook together. Every add hook resets
// the shared Joint2D header through CommonDefaults before writing the fields of its own type. The
// break payload writer and reader share one packed byte layout. The reaction accessors read that
// header, which begins every joint record. FIELD_COUNT works only on real arrays such as the
// static field tables, not on pointers.
#define FIELD_COUNT(table) int32_t(sizeof table / sizeof table[0])

// A JointKind2D value indexes both tables, so their order must follow that enum: JOINT_SLIDER (4)
// yields KST_TYPE_SLIDER_JOINT2D and sizeof(SliderJoint2D).
const int32_t kJointTypes[JOINT_KIND_COUNT] = {
    KST_TYPE_HINGE_JOINT2D,  KST_TYPE_FIXED_JOINT2D,    KST_TYPE_DISTANCE_JOINT2D,
    KST_TYPE_SPRING_JOINT2D, KST_TYPE_SLIDER_JOINT2D,   KST_TYPE_WHEEL_JOINT2D,
    KST_TYPE_RELATIVE_JOINT2D, KST_TYPE_FRICTION_JOINT2D, KST_TYPE_TARGET_JOINT2D,
};
const uint32_t kJointSizes[JOINT_KIND_COUNT] = {
    sizeof(HingeJoint2D),  sizeof(FixedJoint2D),    sizeof(DistanceJoint2D),
    sizeof(SpringJoint2D), sizeof(SliderJoint2D),   sizeof(WheelJoint2D),
    sizeof(RelativeJoint2D), sizeof(FrictionJoint2D), sizeof(TargetJoint2D),
};

// Every joint starts tied to the world, with its connected anchor placed on
// its anchor, removed when it breaks, and with limits it never reaches.
static void CommonDefaults(void* record) {
    // The cast holds for every joint type because each record's first member is a Joint2D named
    // joint, so the record's address is also the header's address.
    Joint2D* j = static_cast<Joint2D*>(record);
    *j = Joint2D{};
    j->auto_configure_connected_anchor = 1;
    j->break_action = JOINT_BREAK_REMOVE;
    j->break_force = FLT_MAX;
    j->break_torque = FLT_MAX;
}

void HingeJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    HingeJoint2D* j = static_cast<HingeJoint2D*>(record);
    // A default upper limit of 359 degrees with a lower limit of 0 from the header reset; the
    // limits may come in either order.
    j->max_motor_torque = 10000.0f;
    j->upper_angle = 359.0f;
}

void FixedJoint2D_OnAdd(App*, void* record, Entity) { CommonDefaults(record); }

void DistanceJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    DistanceJoint2D* j = static_cast<DistanceJoint2D*>(record);
    // The distance starts at 1.0 alongside the auto flag. The auto flag is a saved field, so a
    // scene can turn it off and keep a distance it sets itself.
    j->auto_configure_distance = 1;
    j->distance = 1.0f;
}

void SpringJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    SpringJoint2D* j = static_cast<SpringJoint2D*>(record);
    j->auto_configure_distance = 1;
    j->distance = 1.0f;
    // One hertz makes the default spring soft; a frequency of 0 would make the joint a rigid rod.
    j->frequency = 1.0f;
}

void SliderJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    SliderJoint2D* j = static_cast<SliderJoint2D*>(record);
    j->auto_configure_angle = 1;
    j->max_motor_force = 10000.0f;
}

void WheelJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    WheelJoint2D* j = static_cast<WheelJoint2D*>(record);
    // The suspension starts soft (2 hertz, ratio 0.7) along an axis at 90 degrees.
    // local_suspension_angle is state and is left for configuration.
    j->damping_ratio = 0.7f;
    j->frequency = 2.0f;
    j->suspension_angle = 90.0f;
    j->max_motor_torque = 10000.0f;
}

void RelativeJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    RelativeJoint2D* j = static_cast<RelativeJoint2D*>(record);
    j->max_force = 10000.0f;
    j->max_torque = 10000.0f;
    // 0.3 lies inside the documented 0..1 range of correction_scale.
    j->correction_scale = 0.3f;
    j->auto_configure_offset = 1;
}

void FrictionJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    FrictionJoint2D* j = static_cast<FrictionJoint2D*>(record);
    // The small default limits of 1.0 give only weak damping until a scene raises them.
    j->max_force = 1.0f;
    j->max_torque = 1.0f;
}

void TargetJoint2D_OnAdd(App*, void* record, Entity) {
    CommonDefaults(record);
    TargetJoint2D* j = static_cast<TargetJoint2D*>(record);
    j->auto_configure_target = 1;
    j->max_force = 1000.0f;
    j->damping_ratio = 1.0f;
    j->frequency = 5.0f;
}

// Any of the nine records can be passed as void*, because each record starts with the header. A
// null out writes nothing.
void Joint2D_GetReactionForce(const void* joint, float out[2]) {
    if (!out) return;
    const Joint2D* j = static_cast<const Joint2D*>(joint);
    out[0] = j ? j->reaction_force[0] : 0.0f;
    out[1] = j ? j->reaction_force[1] : 0.0f;
}

float Joint2D_GetReactionTorque(const void* joint) {
    return joint ? static_cast<const Joint2D*>(joint)->reaction_torque : 0.0f;
}

// Copies field by field at fixed offsets, so any padding in the struct never reaches the payload.
// memcpy also avoids unaligned stores at 12 and 20. The last copy ends at byte 36, which fills the
// whole buffer and matches the payload size of JointBreakEntry2D.
void JointBreak2DEvent_Write(const JointBreak2DEvent* e, unsigned char out[JOINT_BREAK2D_EVENT_SIZE]) {
    memcpy(out + 0, &e->entity, 8);
    memcpy(out + 8, &e->type, 4);
    memcpy(out + 12, &e->connected_body, 8);
    memcpy(out + 20, e->reaction_force, 8);
    memcpy(out + 28, &e->reaction_torque, 4);
    memcpy(out + 32, &e->break_action, 4);
}

int JointBreak2DEvent_Read(const void* payload, int32_t size, JointBreak2DEvent* out) {
    // With a null out the function returns 0 and writes nothing; the zeroing below happens only
    // when there is a record to fill.
    if (!out) return 0;
    *out = JointBreak2DEvent{};
    // Only an exact size is accepted, so a shorter or longer payload is refused instead of read in
    // part.
    if (!payload || size != JOINT_BREAK2D_EVENT_SIZE) return 0;
    const unsigned char* in = static_cast<const unsigned char*>(payload);
    memcpy(&out->entity, in + 0, 8);
    memcpy(&out->type, in + 8, 4);
    memcpy(&out->connected_body, in + 12, 8);
    memcpy(out->reaction_force, in + 20, 8);
    memcpy(&out->reaction_torque, in + 28, 4);
    memcpy(&out->break_action, in + 32, 4);
    return 1;
}

// The common fields a scene saves; each type leaves out those it does not use.
#define JOINT_FIELD(T, name, kind) {#name, kind, offsetof(T, joint.name)}
#define CONNECTED_BODY(T) JOINT_FIELD(T, connected_body, FIELD_ENTITY)
#define ANCHOR(T) JOINT_FIELD(T, anchor, FIELD_FLOAT2)
// Expands to two entries, so the auto flag is saved together with the connected anchor.
#define CONNECTED_ANCHOR(T) \
    JOINT_FIELD(T, connected_anchor, FIELD_FLOAT2), JOINT_FIELD(T, auto_configure_connected_anchor, FIELD_BOOL)
#define ENABLE_COLLISION(T) JOINT_FIELD(T, enable_collision, FIELD_BOOL)
#define BREAK_LIMITS(T)                                                                            \
    JOINT_FIELD(T, break_action, FIELD_INT), JOINT_FIELD(T, break_force, FIELD_FLOAT), \
        JOINT_FIELD(T, break_torque, FIELD_FLOAT)
// Eight entries in all. None of the header members after break_torque (reaction, impulses,
// reference_angle, configured, broken) ever appears in a table.
#define ALL_COMMON(T) CONNECTED_BODY(T), ANCHOR(T), CONNECTED_ANCHOR(T), ENABLE_COLLISION(T), BREAK_LIMITS(T)
// For members outside the header. Output values such as joint_angle and state such as
// local_suspension_angle are left out of every table, so scenes do not save them.
#define FIELD(T, name, kind) {#name, kind, offsetof(T, name)}

static const KST_FieldDesc hinge_joint2d_fields[] = {
    ALL_COMMON(HingeJoint2D),
    FIELD(HingeJoint2D, use_motor, FIELD_BOOL),
    FIELD(HingeJoint2D, motor_speed, FIELD_FLOAT),
    FIELD(HingeJoint2D, max_motor_torque, FIELD_FLOAT),
    FIELD(HingeJoint2D, use_limits, FIELD_BOOL),
    FIELD(HingeJoint2D, lower_angle, FIELD_FLOAT),
    FIELD(HingeJoint2D, upper_angle, FIELD_FLOAT),
};

static const KST_FieldDesc fixed_joint2d_fields[] = {
    ALL_COMMON(FixedJoint2D),
    FIELD(FixedJoint2D, damping_ratio, FIELD_FLOAT),
    FIELD(FixedJoint2D, frequency, FIELD_FLOAT),
};

static const KST_FieldDesc distance_joint2d_fields[] = {
    ALL_COMMON(DistanceJoint2D),
    FIELD(DistanceJoint2D, auto_configure_distance, FIELD_BOOL),
    FIELD(DistanceJoint2D, distance, FIELD_FLOAT),
    FIELD(DistanceJoint2D, max_distance_only, FIELD_BOOL),
};

static const KST_FieldDesc spring_joint2d_fields[] = {
    ALL_COMMON(SpringJoint2D),
    FIELD(SpringJoint2D, auto_configure_distance, FIELD_BOOL),
    FIELD(SpringJoint2D, distance, FIELD_FLOAT),
    FIELD(SpringJoint2D, damping_ratio, FIELD_FLOAT),
    FIELD(SpringJoint2D, frequency, FIELD_FLOAT),
};

static const KST_FieldDesc slider_joint2d_fields[] = {
    ALL_COMMON(SliderJoint2D),
    FIELD(SliderJoint2D, auto_configure_angle, FIELD_BOOL),
    FIELD(SliderJoint2D, angle, FIELD_FLOAT),
    FIELD(SliderJoint2D, use_motor, FIELD_BOOL),
    FIELD(SliderJoint2D, motor_speed, FIELD_FLOAT),
    FIELD(SliderJoint2D, max_motor_force, FIELD_FLOAT),
    FIELD(SliderJoint2D, use_limits, FIELD_BOOL),
    FIELD(SliderJoint2D, lower_translation, FIELD_FLOAT),
    FIELD(SliderJoint2D, upper_translation, FIELD_FLOAT),
};

static const KST_FieldDesc wheel_joint2d_fields[] = {
    ALL_COMMON(WheelJoint2D),
    FIELD(WheelJoint2D, damping_ratio, FIELD_FLOAT),
    FIELD(WheelJoint2D, frequency, FIELD_FLOAT),
    FIELD(WheelJoint2D, suspension_angle, FIELD_FLOAT),
    FIELD(WheelJoint2D, use_motor, FIELD_BOOL),
    FIELD(WheelJoint2D, motor_speed, FIELD_FLOAT),
    FIELD(WheelJoint2D, max_motor_torque, FIELD_FLOAT),
};

// Held by offsets, not anchors.
static const KST_FieldDesc relative_joint2d_fields[] = {
    CONNECTED_BODY(RelativeJoint2D),
    ENABLE_COLLISION(RelativeJoint2D),
    BREAK_LIMITS(RelativeJoint2D),
    FIELD(RelativeJoint2D, max_force, FIELD_FLOAT),
    FIELD(RelativeJoint2D, max_torque, FIELD_FLOAT),
    FIELD(RelativeJoint2D, correction_scale, FIELD_FLOAT),
    FIELD(RelativeJoint2D, auto_configure_offset, FIELD_BOOL),
    FIELD(RelativeJoint2D, linear_offset, FIELD_FLOAT2),
    FIELD(RelativeJoint2D, angular_offset, FIELD_FLOAT),
};

static const KST_FieldDesc friction_joint2d_fields[] = {
    ALL_COMMON(FrictionJoint2D),
    FIELD(FrictionJoint2D, max_force, FIELD_FLOAT),
    FIELD(FrictionJoint2D, max_torque, FIELD_FLOAT),
};

// Tied to the world only: no connected side.
static const KST_FieldDesc target_joint2d_fields[] = {
    ANCHOR(TargetJoint2D),
    BREAK_LIMITS(TargetJoint2D),
    FIELD(TargetJoint2D, auto_configure_target, FIELD_BOOL),
    FIELD(TargetJoint2D, target, FIELD_FLOAT2),
    FIELD(TargetJoint2D, max_force, FIELD_FLOAT),
    FIELD(TargetJoint2D, damping_ratio, FIELD_FLOAT),
    FIELD(TargetJoint2D, frequency, FIELD_FLOAT),
};

// Several joints of each type per entity.
#define JOINT_DESC(var, Name, T, fields, on_add) \
    const KST_TypeDesc var = {Name, sizeof(T), alignof(T), 0, 0, 0, 1, fields, FIELD_COUNT(fields), \
                              nullptr, nullptr, nullptr, on_add}

// Each field count is taken from sizeof of its static table, so adding an entry to a table needs
// no other change.
JOINT_DESC(hinge_joint2d_desc, "HingeJoint2D", HingeJoint2D, hinge_joint2d_fields, HingeJoint2D_OnAdd);
JOINT_DESC(fixed_joint2d_desc, "FixedJoint2D", FixedJoint2D, fixed_joint2d_fields, FixedJoint2D_OnAdd);
JOINT_DESC(distance_joint2d_desc, "DistanceJoint2D", DistanceJoint2D, distance_joint2d_fields,
           DistanceJoint2D_OnAdd);
JOINT_DESC(spring_joint2d_desc, "SpringJoint2D", SpringJoint2D, spring_joint2d_fields, SpringJoint2D_OnAdd);
JOINT_DESC(slider_joint2d_desc, "SliderJoint2D", SliderJoint2D, slider_joint2d_fields, SliderJoint2D_OnAdd);
JOINT_DESC(wheel_joint2d_desc, "WheelJoint2D", WheelJoint2D, wheel_joint2d_fields, WheelJoint2D_OnAdd);
JOINT_DESC(relative_joint2d_desc, "RelativeJoint2D", RelativeJoint2D, relative_joint2d_fields,
           RelativeJoint2D_OnAdd);
JOINT_DESC(friction_joint2d_desc, "FrictionJoint2D", FrictionJoint2D, friction_joint2d_fields,
           FrictionJoint2D_OnAdd);
JOINT_DESC(target_joint2d_desc, "TargetJoint2D", TargetJoint2D, target_joint2d_fields, TargetJoint2D_OnAdd);
