#pragma once
// The ParticleSystemForceField component (type 60): a sphere, hemisphere,
// cylinder or box around its entity that pushes, pulls, swirls and slows the
// particles of every system whose external-forces module is on.

#include <cstdint>

#include "world/curves/curves.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

enum { FORCE_FIELD_SPHERE = 0, FORCE_FIELD_HEMISPHERE = 1, FORCE_FIELD_CYLINDER = 2, FORCE_FIELD_BOX = 3 };

struct ParticleSystemForceField {
    int32_t shape;
    float start_range;
    float end_range;
    float length;  // cylinder, along local y
    MinMaxCurve direction_x, direction_y, direction_z;
    MinMaxCurve gravity;
    float gravity_focus;  // 0 the centre (or axis), 1 the outer surface
    MinMaxCurve rotation_speed;
    MinMaxCurve rotation_attraction;
    float rotation_randomness[2];
    MinMaxCurve drag;
    uint8_t multiply_drag_by_size;
    uint8_t multiply_drag_by_velocity;
};

// One active field as the simulation reads it for an update: its frame and
// ranges precomputed, and a copy of the record.
struct ForceFieldCopy {
    Entity entity;
    float position[3];
    float axes[3][3];
    float scale[3];      // at least 1e-6 in magnitude
    float inv_scale[3];
    float end_range;
    float start_range;
    float half_length;
    float bound_radius_squared;
    ParticleSystemForceField field;
};

extern const KST_FieldDesc particle_force_field_fields[];
extern const int32_t particle_force_field_field_count;
void ParticleSystemForceField_OnAdd(App* app, void* record, Entity entity);
