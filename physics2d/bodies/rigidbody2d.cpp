// The Rigidbody2D type: field table, defaults and its one hook.

#include "physics2d/bodies/rigidbody2d.h"

#include <cstddef>

#include "world/types/engine_types.h"

// Defaults for a newly added record: dynamic, simulated, unit mass, light angular damping, full
// gravity, sleep mode 1 (start awake) and discrete collision. Fields not assigned here keep
// whatever the record already holds, including interpolation.
void Rigidbody2D_OnAdd(App*, void* record, Entity) {
    Rigidbody2D* body = static_cast<Rigidbody2D*>(record);
    body->body_type = RIGIDBODY2D_DYNAMIC;
    body->simulated = 1;
    body->mass = 1.0f;
    body->angular_damping = 0.05f;
    body->gravity_scale = 1.0f;
    body->sleep_mode = 1;
    body->collision_detection = 0;
}

// Serialized fields, each given by name, kind and byte offset. The runtime block after
// angular_velocity has no entry, which keeps it out of scene text. Every entry carries its own
// offset, so the table's order need not follow the struct; the freeze flags, for example, come
// after material. The uint8_t flags are described as FIELD_BOOL.
static const KST_FieldDesc rigidbody2d_fields[] = {
    {"body_type", FIELD_INT, offsetof(Rigidbody2D, body_type)},
    {"simulated", FIELD_BOOL, offsetof(Rigidbody2D, simulated)},
    {"use_auto_mass", FIELD_BOOL, offsetof(Rigidbody2D, use_auto_mass)},
    {"mass", FIELD_FLOAT, offsetof(Rigidbody2D, mass)},
    {"linear_damping", FIELD_FLOAT, offsetof(Rigidbody2D, linear_damping)},
    {"angular_damping", FIELD_FLOAT, offsetof(Rigidbody2D, angular_damping)},
    {"gravity_scale", FIELD_FLOAT, offsetof(Rigidbody2D, gravity_scale)},
    {"interpolation", FIELD_INT, offsetof(Rigidbody2D, interpolation)},
    {"sleep_mode", FIELD_INT, offsetof(Rigidbody2D, sleep_mode)},
    {"collision_detection", FIELD_INT, offsetof(Rigidbody2D, collision_detection)},
    {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(Rigidbody2D, material)},
    {"freeze_position_x", FIELD_BOOL, offsetof(Rigidbody2D, freeze_position_x)},
    {"freeze_position_y", FIELD_BOOL, offsetof(Rigidbody2D, freeze_position_y)},
    {"freeze_rotation", FIELD_BOOL, offsetof(Rigidbody2D, freeze_rotation)},
    {"custom_center_of_mass", FIELD_BOOL, offsetof(Rigidbody2D, custom_center_of_mass)},
    {"center_of_mass", FIELD_FLOAT2, offsetof(Rigidbody2D, center_of_mass)},
    {"custom_inertia", FIELD_BOOL, offsetof(Rigidbody2D, custom_inertia)},
    {"inertia", FIELD_FLOAT, offsetof(Rigidbody2D, inertia)},
    {"velocity", FIELD_FLOAT2, offsetof(Rigidbody2D, velocity)},
    {"angular_velocity", FIELD_FLOAT, offsetof(Rigidbody2D, angular_velocity)},
};

// Name, size, alignment, the field table and its count, and Rigidbody2D_OnAdd as the add hook. The
// count is computed from the array, so adding an entry needs no other change. The remaining slots
// are left zero or null.
const KST_TypeDesc rigidbody2d_desc = {
    "Rigidbody2D", sizeof(Rigidbody2D), alignof(Rigidbody2D), 0, 0, 0, 0, rigidbody2d_fields,
    int32_t(sizeof rigidbody2d_fields / sizeof rigidbody2d_fields[0]), nullptr, nullptr, nullptr, Rigidbody2D_OnAdd,
};
