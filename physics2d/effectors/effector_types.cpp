// The effector component types: field tables, defaults and descriptors.

#include <cstddef>

#include "physics2d/effectors/effectors.h"
#include "world/types/engine_types.h"

// Counts the entries of a table whose array type is visible at this point, so each descriptor's
// field count follows its table when entries are added or removed; passing a pointer instead of an
// array would give a wrong count.
#define FIELD_COUNT(table) int32_t(sizeof table / sizeof table[0])

// Sets the defaults of a newly added platform effector. Fields not assigned here keep whatever the
// record held when it was passed in.
void PlatformEffector2D_OnAdd(App*, void* record, Entity) {
    PlatformEffector2D* p = static_cast<PlatformEffector2D*>(record);
    // Setting every bit makes the mask cover all layers, but the mask is only consulted once
    // use_collider_mask is set.
    p->collider_mask = 0xFFFFFFFFu;
    p->use_one_way = 1;
    // ApplyPlatform halves this arc and takes the cosine: 180 gives cos 90° = 0, so a contact
    // passes when its normal's component along the platform's up direction is at most 0.001.
    p->surface_arc = 180.0f;
    // ApplyPlatform stores cos(side_arc / 2), so the default 1 degree becomes cos 0.5°.
    p->side_arc = 1.0f;
}

void SurfaceEffector2D_OnAdd(App*, void* record, Entity) {
    SurfaceEffector2D* s = static_cast<SurfaceEffector2D*>(record);
    s->collider_mask = 0xFFFFFFFFu;
    // ApplyPlatform clamps this to 0..1 when it copies it onto a shape, so any stored value lands
    // in that range.
    s->force_scale = 0.1f;
}

void AreaEffector2D_OnAdd(App*, void* record, Entity) {
    AreaEffector2D* a = static_cast<AreaEffector2D*>(record);
    a->collider_mask = 0xFFFFFFFFu;
    // In rigidbody mode each overlapping body receives the force once per effector, at its centre
    // of mass and without torque.
    a->force_target = EFFECTOR_TARGET_RIGIDBODY;
}

void PointEffector2D_OnAdd(App*, void* record, Entity) {
    PointEffector2D* p = static_cast<PointEffector2D*>(record);
    p->collider_mask = 0xFFFFFFFFu;
    // With a scale of 1, the distance used by the inverse force modes equals the plain world
    // distance to the source.
    p->distance_scale = 1.0f;
    p->force_target = EFFECTOR_TARGET_RIGIDBODY;
    // Source 0 uses the first effector collider's centre, and mode 0 applies a constant magnitude.
    p->force_source = 0;
    p->force_mode = 0;
}

void BuoyancyEffector2D_OnAdd(App*, void* record, Entity) {
    BuoyancyEffector2D* b = static_cast<BuoyancyEffector2D*>(record);
    b->collider_mask = 0xFFFFFFFFu;
    // Buoyant lift is density × submerged area × |gravity|, so the default 2 with area 0.5 and |g|
    // = 9.81 lifts by 9.81.
    b->density = 2.0f;
    b->linear_drag = 2.0f;
    b->angular_drag = 1.0f;
}

// Puts the same two mask entries at the head of every effector table, each with the offset taken
// in its own type.
#define MASK_FIELDS(T)                                                  \
    {"use_collider_mask", FIELD_BOOL, offsetof(T, use_collider_mask)}, \
        {"collider_mask", FIELD_UINT, offsetof(T, collider_mask)}

// Each entry gives a field's name, value kind and byte offset in the record; the offsets have to
// stay in step with the struct declaration in effectors.h.
static const KST_FieldDesc platform_effector2d_fields[] = {
    MASK_FIELDS(PlatformEffector2D),
    {"use_one_way", FIELD_BOOL, offsetof(PlatformEffector2D, use_one_way)},
    {"use_one_way_grouping", FIELD_BOOL, offsetof(PlatformEffector2D, use_one_way_grouping)},
    {"surface_arc", FIELD_FLOAT, offsetof(PlatformEffector2D, surface_arc)},
    {"rotational_offset", FIELD_FLOAT, offsetof(PlatformEffector2D, rotational_offset)},
    {"use_side_friction", FIELD_BOOL, offsetof(PlatformEffector2D, use_side_friction)},
    {"use_side_bounce", FIELD_BOOL, offsetof(PlatformEffector2D, use_side_bounce)},
    {"side_arc", FIELD_FLOAT, offsetof(PlatformEffector2D, side_arc)},
};

static const KST_FieldDesc surface_effector2d_fields[] = {
    MASK_FIELDS(SurfaceEffector2D),
    {"speed", FIELD_FLOAT, offsetof(SurfaceEffector2D, speed)},
    {"speed_variation", FIELD_FLOAT, offsetof(SurfaceEffector2D, speed_variation)},
    {"force_scale", FIELD_FLOAT, offsetof(SurfaceEffector2D, force_scale)},
    {"use_contact_force", FIELD_BOOL, offsetof(SurfaceEffector2D, use_contact_force)},
    {"use_friction", FIELD_BOOL, offsetof(SurfaceEffector2D, use_friction)},
    {"use_bounce", FIELD_BOOL, offsetof(SurfaceEffector2D, use_bounce)},
};

static const KST_FieldDesc area_effector2d_fields[] = {
    MASK_FIELDS(AreaEffector2D),
    {"use_global_angle", FIELD_BOOL, offsetof(AreaEffector2D, use_global_angle)},
    {"force_angle", FIELD_FLOAT, offsetof(AreaEffector2D, force_angle)},
    {"force_magnitude", FIELD_FLOAT, offsetof(AreaEffector2D, force_magnitude)},
    {"force_variation", FIELD_FLOAT, offsetof(AreaEffector2D, force_variation)},
    {"drag", FIELD_FLOAT, offsetof(AreaEffector2D, drag)},
    {"angular_drag", FIELD_FLOAT, offsetof(AreaEffector2D, angular_drag)},
    {"force_target", FIELD_INT, offsetof(AreaEffector2D, force_target)},
};

static const KST_FieldDesc point_effector2d_fields[] = {
    MASK_FIELDS(PointEffector2D),
    {"force_magnitude", FIELD_FLOAT, offsetof(PointEffector2D, force_magnitude)},
    {"force_variation", FIELD_FLOAT, offsetof(PointEffector2D, force_variation)},
    {"distance_scale", FIELD_FLOAT, offsetof(PointEffector2D, distance_scale)},
    {"drag", FIELD_FLOAT, offsetof(PointEffector2D, drag)},
    {"angular_drag", FIELD_FLOAT, offsetof(PointEffector2D, angular_drag)},
    {"force_source", FIELD_INT, offsetof(PointEffector2D, force_source)},
    {"force_target", FIELD_INT, offsetof(PointEffector2D, force_target)},
    {"force_mode", FIELD_INT, offsetof(PointEffector2D, force_mode)},
};

static const KST_FieldDesc buoyancy_effector2d_fields[] = {
    MASK_FIELDS(BuoyancyEffector2D),
    {"surface_level", FIELD_FLOAT, offsetof(BuoyancyEffector2D, surface_level)},
    {"density", FIELD_FLOAT, offsetof(BuoyancyEffector2D, density)},
    {"linear_drag", FIELD_FLOAT, offsetof(BuoyancyEffector2D, linear_drag)},
    {"angular_drag", FIELD_FLOAT, offsetof(BuoyancyEffector2D, angular_drag)},
    {"flow_angle", FIELD_FLOAT, offsetof(BuoyancyEffector2D, flow_angle)},
    {"flow_magnitude", FIELD_FLOAT, offsetof(BuoyancyEffector2D, flow_magnitude)},
    {"flow_variation", FIELD_FLOAT, offsetof(BuoyancyEffector2D, flow_variation)},
};

// One effector of each kind per entity.
const KST_TypeDesc platform_effector2d_desc = {
    "PlatformEffector2D", sizeof(PlatformEffector2D), alignof(PlatformEffector2D), 0, 0, 0, 0,
    platform_effector2d_fields, FIELD_COUNT(platform_effector2d_fields), nullptr, nullptr, nullptr,
    PlatformEffector2D_OnAdd,
};

// Built positionally like the platform descriptor: name, size and alignment first, then this
// type's table and its FIELD_COUNT, with the defaults function in the last slot.
const KST_TypeDesc surface_effector2d_desc = {
    "SurfaceEffector2D", sizeof(SurfaceEffector2D), alignof(SurfaceEffector2D), 0, 0, 0, 0,
    surface_effector2d_fields, FIELD_COUNT(surface_effector2d_fields), nullptr, nullptr, nullptr,
    SurfaceEffector2D_OnAdd,
};

const KST_TypeDesc area_effector2d_desc = {
    "AreaEffector2D", sizeof(AreaEffector2D), alignof(AreaEffector2D), 0, 0, 0, 0, area_effector2d_fields,
    FIELD_COUNT(area_effector2d_fields), nullptr, nullptr, nullptr, AreaEffector2D_OnAdd,
};

const KST_TypeDesc point_effector2d_desc = {
    "PointEffector2D", sizeof(PointEffector2D), alignof(PointEffector2D), 0, 0, 0, 0, point_effector2d_fields,
    FIELD_COUNT(point_effector2d_fields), nullptr, nullptr, nullptr, PointEffector2D_OnAdd,
};

const KST_TypeDesc buoyancy_effector2d_desc = {
    "BuoyancyEffector2D", sizeof(BuoyancyEffector2D), alignof(BuoyancyEffector2D), 0, 0, 0, 0,
    buoyancy_effector2d_fields, FIELD_COUNT(buoyancy_effector2d_fields), nullptr, nullptr, nullptr,
    BuoyancyEffector2D_OnAdd,
};
