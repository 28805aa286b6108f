#pragma once
// Shapes: what a collider component becomes in the physics. A shape record
// (PhysicsShape2D) holds the collider read into the shape's own frame; its
// placed twin (PlacedShape2D) holds it in world space for the broad phase,
// the contacts, the queries and the events.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct BoxCollider2D;

enum ShapeKind2D : int32_t {
    SHAPE_NONE = -1,
    SHAPE_BOX = 0,
    SHAPE_CAPSULE = 1,  // also every edge and composite outline segment
    SHAPE_CIRCLE = 2,
    SHAPE_POLYGON = 3,
};

enum ColliderKind2D : int32_t {
    COLLIDER_BOX = 0,
    COLLIDER_CAPSULE = 1,
    COLLIDER_CIRCLE = 2,
    COLLIDER_POLYGON = 3,
    COLLIDER_EDGE = 4,
    COLLIDER_TILEMAP = 5,
    COLLIDER_COMPOSITE = 6,
    COLLIDER_KIND_COUNT = 7,
};

// Component type number of each collider kind.
extern const int32_t COLLIDER_TYPES[COLLIDER_KIND_COUNT];
// The collider kind of a component type number, or -1.
int32_t ColliderKindOf(int32_t type);

// Local vertices of a polygon shape about its centre (slots 0..7); slots 8..11
// receive the world vertices 5 to 8 when the shape is placed.
struct ShapePoints2D {
    int32_t count;  // at most 8
    float points[12][2];
};

// One segment of an edge chain or composite outline, relative to the shape's centre.
struct EdgeSegment2D {
    float a[2], b[2];
    float previous[2], next[2];
    uint8_t has_previous, has_next;
    float world_previous[2], world_next[2];  // written when placed
};

struct PlacedShape2D {
    float bounds[4];  // min x, min y, max x, max y
    float center[2];
    int32_t count;    // 0 none, 1 circle, 2 capsule or segment, 3..8 polygon (4 a box)
    float radius;
    uint8_t axis_aligned;
    uint8_t one_way;
    uint16_t material;  // 65535 for larger ids
    float points[4][2];
    float surface_angle;  // degrees
    float* more;          // polygon: world vertices 5..8; segment: its two world neighbours
};

struct PhysicsShape2D {
    PlacedShape2D* placed;
    void* mover;  // the Mover2D component when the shape is a mover's
    Entity entity;
    int32_t kind;  // ShapeKind2D
    uint8_t is_trigger;
    uint8_t has_parent;
    uint8_t posed;
    uint8_t one_way;
    uint8_t used_by_effector;
    // platform and surface effector settings
    uint8_t has_platform;
    uint8_t platform_grouping;
    uint8_t platform_side_friction;
    uint8_t platform_side_bounce;
    float platform_arc_cos;
    float platform_rotational_offset;  // degrees
    float platform_side_arc_cos;
    int32_t platform_mask;  // -1 all
    uint8_t has_surface;
    uint8_t surface_use_friction;
    uint8_t surface_use_bounce;
    uint8_t surface_use_contact_force;
    float surface_effector_speed;
    float surface_speed_variation;
    float surface_effector_force_scale;
    int32_t surface_mask;
    int32_t layer;
    float position[2];  // world position of the shape's frame
    float angle;        // world angle of the shape's frame, degrees
    float extent[2];
    float center[2];    // in the shape's frame
    float bound_radius;
    int32_t horizontal;  // capsule segment along the frame's x axis
    void* transform;
    const void* component;
    uint32_t collider_kind;  // ColliderKind2D
    ShapePoints2D* points;
    uint32_t material;
    uint8_t ordinal;
    int32_t source_id;
    int32_t piece;
    int32_t source_count;
    EdgeSegment2D* edge;
    uint8_t piece_flags;  // shared-edge bits of the piece read
};

// Reads the record's component into the shape's frame under the given scale.
// A null context reads layer 0 and ignores a box's automatic tiling.
void ReadCollider(App* app, PhysicsShape2D* shape, const float scale[2]);
// Places the shape at its position and angle (given as sine and cosine).
PlacedShape2D* BuildShapeSC(PhysicsShape2D* shape, float sine, float cosine);
// The size a box collider uses, its own or its sliced or tiled sprite's.
void BoxSize(App* app, Entity entity, const BoxCollider2D* box, float out[2]);
// 1 with the owner when a simulated dynamic or kinematic body owns the
// collider, 0 when none does, 2 when the owning body is disabled or not simulated.
int RigidOwnerOf(App* app, Entity entity, Entity* owner);
// 1 when the collider is merged into a composite collider of its body.
int UsedByComposite(App* app, Entity entity, int32_t type, const void* component);

// Every sine, cosine and direction angle of the physics goes through these two.
void SinCosDeg(float degrees, float* sine, float* cosine);
float Atan2Deg(float y, float x);
// The same arc in radians, without the conversion.
float Atan2Rad(float y, float x);

// Resets a shape's one-way, platform and surface members and copies the
// settings of the entity's platform and surface effectors onto them.
void ApplyPlatform(App* app, PhysicsShape2D* shape);
