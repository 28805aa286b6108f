#pragma once
// The five collider components of the physics core. Offsets, sizes and
// outline points are in the entity's local units; `material` 0 takes the
// body's material, then the world's default.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "render/lines/line_points.h"
#include "world/types/type_registry.h"

struct BoxCollider2D {
    float size[2];  // full width and height
    float offset[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint8_t used_by_composite;
    float density;
    uint32_t material;
    uint8_t auto_tiling;  // size from a sliced or tiled SpriteRenderer on the entity
};

struct CapsuleCollider2D {
    float size[2];  // bounding box of the capsule
    float offset[2];
    int32_t direction;  // 0 vertical, any other value horizontal
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint8_t used_by_composite;
    float density;
    uint32_t material;
};

struct CircleCollider2D {
    float radius;
    float offset[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint8_t used_by_composite;
    float density;
    uint32_t material;
};

struct PolygonCollider2D {
    LinePoints points;  // the outline, in order around the polygon
    float offset[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint8_t used_by_composite;
    float density;
    uint32_t material;
    // runtime, written by the polygon piece cache
    int32_t piece_count;
    int32_t piece_revision;
    ConvexPiece* pieces;  // owned by the physics world, not by the component
};

// Never has mass, never merged into a composite.
struct EdgeCollider2D {
    LinePoints points;  // the chain
    float edge_radius;
    float offset[2];
    uint8_t use_adjacent_start_point;
    uint8_t use_adjacent_end_point;
    float adjacent_start_point[2];
    float adjacent_end_point[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint32_t material;
};

void BoxCollider2D_OnAdd(App* app, void* record, Entity entity);
void CapsuleCollider2D_OnAdd(App* app, void* record, Entity entity);
void CircleCollider2D_OnAdd(App* app, void* record, Entity entity);
void PolygonCollider2D_OnAdd(App* app, void* record, Entity entity);
void PolygonCollider2D_OnRemove(App* app, void* record, Entity entity);
void EdgeCollider2D_OnAdd(App* app, void* record, Entity entity);
void EdgeCollider2D_OnRemove(App* app, void* record, Entity entity);
