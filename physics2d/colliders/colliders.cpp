// The collider types: field tables, defaults and the hooks that give polygon
// and edge colliders their point lists.

#include "physics2d/colliders/colliders.h"

#include <cstddef>

#include "sprites/sprites.h"
#include "world/types/engine_types.h"

// Evaluates to the entry count of an array whose size is known at this point. A pointer would give
// a wrong count. For box_collider2d_fields it gives 8: size, offset, the five shared members and
// auto_tiling.
#define FIELD_COUNT(table) int32_t(sizeof table / sizeof table[0])

// Only size and density are set here. Offset, the flags, material and auto_tiling keep whatever
// the record held when it arrived.
void BoxCollider2D_OnAdd(App*, void* record, Entity) {
    BoxCollider2D* box = static_cast<BoxCollider2D*>(record);
    // Size holds the full width and height, so this makes a 1 by 1 box centred on the offset.
    box->size[0] = box->size[1] = 1.0f;
    box->density = 1.0f;
}

// The capsule's bounding box starts 0.5 wide and 1 tall. Direction is not set here.
void CapsuleCollider2D_OnAdd(App*, void* record, Entity) {
    CapsuleCollider2D* capsule = static_cast<CapsuleCollider2D*>(record);
    capsule->size[0] = 0.5f;
    capsule->size[1] = 1.0f;
    capsule->density = 1.0f;
}

void CircleCollider2D_OnAdd(App*, void* record, Entity) {
    CircleCollider2D* circle = static_cast<CircleCollider2D*>(record);
    // A radius of 0.5 gives a diameter of 1, the same extent as the default box.
    circle->radius = 0.5f;
    circle->density = 1.0f;
}

// The regular pentagon of radius 0.5 with a corner straight up, counter-clockwise.
static const float kPentagon[5][3] = {
    {0.0f, 0.5f, 0.0f},          {-0.4755283f, 0.1545085f, 0.0f}, {-0.2938926f, -0.4045085f, 0.0f},
    {0.2938926f, -0.4045085f, 0.0f}, {0.4755283f, 0.1545085f, 0.0f},
};

// These are two points one unit apart on the x axis, centred on the origin. Like the pentagon,
// each point takes three floats with z at 0.
static const float kUnitSegment[2][3] = {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};

// A failed list leaves `points` 0: the collider then has no outline.
void PolygonCollider2D_OnAdd(App* app, void* record, Entity) {
    PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(record);
    // The 5 by 3 table is passed flattened, so LinePoints_Create reads 5 points of three floats
    // each.
    polygon->points = LinePoints_Create(app, &kPentagon[0][0], 5);
    polygon->density = 1.0f;
    // Called for each added polygon collider, whether or not the point list was created.
    SpriteShapes_ColliderAdded(app);
}

// No density is set: EdgeCollider2D has no density member, and its field table lists none.
void EdgeCollider2D_OnAdd(App* app, void* record, Entity) {
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(record);
    edge->points = LinePoints_Create(app, &kUnitSegment[0][0], 2);
    SpriteShapes_ColliderAdded(app);
}

// Frees only a nonzero handle and then zeroes it. A second call, or a collider whose OnAdd failed
// to make a list, does nothing.
static void ReleasePoints(App* app, LinePoints* points) {
    if (!*points) return;
    LinePoints_Free(app, *points);
    *points = 0;
}

// Only the outline list is released. The pieces pointer belongs to the physics world and is not
// freed here.
void PolygonCollider2D_OnRemove(App* app, void* record, Entity) {
    ReleasePoints(app, &static_cast<PolygonCollider2D*>(record)->points);
}

void EdgeCollider2D_OnRemove(App* app, void* record, Entity) {
    ReleasePoints(app, &static_cast<EdgeCollider2D*>(record)->points);
}

// The members every collider but the edge shares, in table order.
#define SOLID_COLLIDER_FIELDS(T)                                       \
    {"is_trigger", FIELD_BOOL, offsetof(T, is_trigger)},               \
        {"used_by_effector", FIELD_BOOL, offsetof(T, used_by_effector)}, \
        {"used_by_composite", FIELD_BOOL, offsetof(T, used_by_composite)}, \
        {"density", FIELD_FLOAT, offsetof(T, density)},                \
        {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(T, material)}

// Each entry pairs a field name and kind with the member's byte offset in the record. Entries
// appear in the order listed.
static const KST_FieldDesc box_collider2d_fields[] = {
    {"size", FIELD_FLOAT2, offsetof(BoxCollider2D, size)},
    {"offset", FIELD_FLOAT2, offsetof(BoxCollider2D, offset)},
    SOLID_COLLIDER_FIELDS(BoxCollider2D),
    {"auto_tiling", FIELD_BOOL, offsetof(BoxCollider2D, auto_tiling)},
};

static const KST_FieldDesc capsule_collider2d_fields[] = {
    {"size", FIELD_FLOAT2, offsetof(CapsuleCollider2D, size)},
    {"offset", FIELD_FLOAT2, offsetof(CapsuleCollider2D, offset)},
    {"direction", FIELD_INT, offsetof(CapsuleCollider2D, direction)},
    SOLID_COLLIDER_FIELDS(CapsuleCollider2D),
};

static const KST_FieldDesc circle_collider2d_fields[] = {
    {"radius", FIELD_FLOAT, offsetof(CircleCollider2D, radius)},
    {"offset", FIELD_FLOAT2, offsetof(CircleCollider2D, offset)},
    SOLID_COLLIDER_FIELDS(CircleCollider2D),
};

static const KST_FieldDesc polygon_collider2d_fields[] = {
    {"points", FIELD_LINE_POINTS, offsetof(PolygonCollider2D, points)},
    {"offset", FIELD_FLOAT2, offsetof(PolygonCollider2D, offset)},
    SOLID_COLLIDER_FIELDS(PolygonCollider2D),
};

// The edge table lists trigger, effector and material by hand. The shared macro also names
// used_by_composite and density, which EdgeCollider2D lacks.
static const KST_FieldDesc edge_collider2d_fields[] = {
    {"points", FIELD_LINE_POINTS, offsetof(EdgeCollider2D, points)},
    {"edge_radius", FIELD_FLOAT, offsetof(EdgeCollider2D, edge_radius)},
    {"offset", FIELD_FLOAT2, offsetof(EdgeCollider2D, offset)},
    {"use_adjacent_start_point", FIELD_BOOL, offsetof(EdgeCollider2D, use_adjacent_start_point)},
    {"use_adjacent_end_point", FIELD_BOOL, offsetof(EdgeCollider2D, use_adjacent_end_point)},
    {"adjacent_start_point", FIELD_FLOAT2, offsetof(EdgeCollider2D, adjacent_start_point)},
    {"adjacent_end_point", FIELD_FLOAT2, offsetof(EdgeCollider2D, adjacent_end_point)},
    {"is_trigger", FIELD_BOOL, offsetof(EdgeCollider2D, is_trigger)},
    {"used_by_effector", FIELD_BOOL, offsetof(EdgeCollider2D, used_by_effector)},
    {"material", FIELD_PHYSICS_MATERIAL2D, offsetof(EdgeCollider2D, material)},
};

// Several colliders of one kind may share an entity.
const KST_TypeDesc box_collider2d_desc = {
    "BoxCollider2D", sizeof(BoxCollider2D), alignof(BoxCollider2D), 0, 0, 0, 1, box_collider2d_fields,
    FIELD_COUNT(box_collider2d_fields), nullptr, nullptr, nullptr, BoxCollider2D_OnAdd,
};

// The box, capsule and circle descriptors end with their add hook and set no remove hook.
const KST_TypeDesc capsule_collider2d_desc = {
    "CapsuleCollider2D", sizeof(CapsuleCollider2D), alignof(CapsuleCollider2D), 0, 0, 0, 1,
    capsule_collider2d_fields, FIELD_COUNT(capsule_collider2d_fields), nullptr, nullptr, nullptr,
    CapsuleCollider2D_OnAdd,
};

const KST_TypeDesc circle_collider2d_desc = {
    "CircleCollider2D", sizeof(CircleCollider2D), alignof(CircleCollider2D), 0, 0, 0, 1, circle_collider2d_fields,
    FIELD_COUNT(circle_collider2d_fields), nullptr, nullptr, nullptr, CircleCollider2D_OnAdd,
};

// Polygon and edge are the only collider descriptors given a remove hook. They are also the only
// ones whose add hook creates a point list.
const KST_TypeDesc polygon_collider2d_desc = {
    "PolygonCollider2D", sizeof(PolygonCollider2D), alignof(PolygonCollider2D), 0, 0, 0, 1,
    polygon_collider2d_fields, FIELD_COUNT(polygon_collider2d_fields), nullptr, nullptr, nullptr,
    PolygonCollider2D_OnAdd, PolygonCollider2D_OnRemove,
};

const KST_TypeDesc edge_collider2d_desc = {
    "EdgeCollider2D", sizeof(EdgeCollider2D), alignof(EdgeCollider2D), 0, 0, 0, 1, edge_collider2d_fields,
    FIELD_COUNT(edge_collider2d_fields), nullptr, nullptr, nullptr, EdgeCollider2D_OnAdd, EdgeCollider2D_OnRemove,
};
