#pragma once
// The nine joint components. Each ties the body of the entity that carries it
// (side B, its own body) to a second body (side A, the connected body) or to
// the world. The rigid step collects the enabled joints into rows every
// step, configures a joint the first time it sees it, solves the rows in
// every sub-step and afterwards writes the reaction, the output values and
// the stored impulses back here; a joint loaded beyond its break limits sends
// "JointBreak2D" and, by its break action, is disabled or removed.

#include <cstdint>

#include "world/types/type_registry.h"

struct App;

// What every joint record begins with. Members below `break_torque` are
// written by the physics and are not saved in scenes.
struct Joint2D {
    Entity connected_body;      // none ties the joint to the world
    float anchor[2];            // in the own entity's local space, times its world scale
    float connected_anchor[2];  // in the connected entity's local space; world coordinates without one
    uint8_t auto_configure_connected_anchor;
    uint8_t enable_collision;  // 0: the colliders of the two bodies do not collide
    int32_t break_action;      // JointBreakAction
    float break_force;
    float break_torque;
    float reaction_force[2];  // of the last step
    float reaction_torque;
    float linear_impulse[2];  // stored impulses, carried from step to step
    float angular_impulse;
    float motor_impulse;
    float lower_impulse;
    float upper_impulse;
    float axial_impulse;
    float reference_angle;  // degrees: angle of B minus angle of A at configuration
    uint8_t configured;
    uint8_t broken;  // broke with action 2 or 3: never collected again
};

enum JointBreakAction : int32_t {
    JOINT_BREAK_NEVER = 0,
    JOINT_BREAK_EVENT = 1,
    JOINT_BREAK_DISABLE = 2,
    JOINT_BREAK_REMOVE = 3,
};

// The anchors together; optional motor and angle limits.
struct HingeJoint2D {
    Joint2D joint;
    uint8_t use_motor;
    float motor_speed;  // degrees per second
    float max_motor_torque;
    uint8_t use_limits;
    float lower_angle;  // degrees; the two limits may come in either order
    float upper_angle;
    float joint_angle;  // output, degrees
    float joint_speed;  // output, degrees per second
};

// The anchors together and the relative angle fixed; springy with a frequency.
struct FixedJoint2D {
    Joint2D joint;
    float damping_ratio;
    float frequency;  // hertz; 0 rigid
};

// The anchors at a fixed distance, or at most that distance.
struct DistanceJoint2D {
    Joint2D joint;
    uint8_t auto_configure_distance;
    float distance;
    uint8_t max_distance_only;
};

// The anchors at a distance through a spring.
struct SpringJoint2D {
    Joint2D joint;
    uint8_t auto_configure_distance;
    float distance;
    float damping_ratio;
    float frequency;  // hertz; 0 a rigid rod
};

// B moves along an axis fixed in A without turning; optional motor and limits.
struct SliderJoint2D {
    Joint2D joint;
    uint8_t auto_configure_angle;
    float angle;  // degrees, the axis relative to A
    uint8_t use_motor;
    float motor_speed;  // units per second
    float max_motor_force;
    uint8_t use_limits;
    float lower_translation;
    float upper_translation;
    float joint_translation;  // output
    float joint_speed;        // output
};

// A (the wheel) moves along an axis fixed in B through a suspension spring
// and turns freely; optional motor.
struct WheelJoint2D {
    Joint2D joint;
    float damping_ratio;
    float frequency;         // hertz; 0 holds the wheel rigidly on the axis
    float suspension_angle;  // degrees
    uint8_t use_motor;
    float motor_speed;  // degrees per second
    float max_motor_torque;
    float local_suspension_angle;  // state: suspension angle minus B's angle at configuration
    float joint_translation;       // output
    float joint_speed;             // output
    float joint_angle;             // output, degrees
    float joint_angular_speed;     // output, degrees per second
};

// B held at an offset and angle relative to A with limited force and torque.
struct RelativeJoint2D {
    Joint2D joint;
    float max_force;
    float max_torque;
    float correction_scale;  // 0..1
    uint8_t auto_configure_offset;
    float linear_offset[2];  // in A's frame
    float angular_offset;    // degrees
};

// Relative linear and angular motion damped with limited force and torque.
struct FrictionJoint2D {
    Joint2D joint;
    float max_force;
    float max_torque;
};

// The anchor pulled towards a world target through a spring.
struct TargetJoint2D {
    Joint2D joint;
    uint8_t auto_configure_target;
    float target[2];  // world coordinates
    float max_force;
    float damping_ratio;
    float frequency;  // hertz
};

enum { JOINT_KIND_COUNT = 9 };
enum JointKind2D : int32_t {
    JOINT_HINGE = 0,
    JOINT_FIXED = 1,
    JOINT_DISTANCE = 2,
    JOINT_SPRING = 3,
    JOINT_SLIDER = 4,
    JOINT_WHEEL = 5,
    JOINT_RELATIVE = 6,
    JOINT_FRICTION = 7,
    JOINT_TARGET = 8,
};
// Type number and record size of each kind, in kind order.
extern const int32_t kJointTypes[JOINT_KIND_COUNT];
extern const uint32_t kJointSizes[JOINT_KIND_COUNT];

// The payload of "JointBreak2D": JOINT_BREAK2D_EVENT_SIZE packed bytes, the
// joint's entity at 0, its type number at 8, the connected body at 12, the
// reaction force at 20, the torque at 28 and the break action at 32. Read it
// with JointBreak2DEvent_Read.
struct JointBreak2DEvent {
    Entity entity;
    int32_t type;
    Entity connected_body;
    float reaction_force[2];
    float reaction_torque;
    int32_t break_action;
};
enum { JOINT_BREAK2D_EVENT_SIZE = 36 };
void JointBreak2DEvent_Write(const JointBreak2DEvent* event, unsigned char out[JOINT_BREAK2D_EVENT_SIZE]);
// 1 and the fields when the size is the payload's; else 0 and a zeroed record.
int JointBreak2DEvent_Read(const void* payload, int32_t size, JointBreak2DEvent* out);

// The last step's reaction of any joint record; zeros for null.
void Joint2D_GetReactionForce(const void* joint, float out[2]);
float Joint2D_GetReactionTorque(const void* joint);

void HingeJoint2D_OnAdd(App* app, void* record, Entity entity);
void FixedJoint2D_OnAdd(App* app, void* record, Entity entity);
void DistanceJoint2D_OnAdd(App* app, void* record, Entity entity);
void SpringJoint2D_OnAdd(App* app, void* record, Entity entity);
void SliderJoint2D_OnAdd(App* app, void* record, Entity entity);
void WheelJoint2D_OnAdd(App* app, void* record, Entity entity);
void RelativeJoint2D_OnAdd(App* app, void* record, Entity entity);
void FrictionJoint2D_OnAdd(App* app, void* record, Entity entity);
void TargetJoint2D_OnAdd(App* app, void* record, Entity entity);
