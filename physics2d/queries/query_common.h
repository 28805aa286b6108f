#pragma once
// What every query shares: the preamble, the shape numbering, the two
// indexes, the world box, the filter tests and the per-thread result lists.

#include <cstdint>

#include "physics2d/queries/queries.h"
#include "physics2d/queries/query_index_types.h"

struct App;
struct Physics2DState;
struct QueryScratch2D;
struct PhysicsShape2D;
struct PlacedShape2D;

constexpr uint32_t TRIGGER_ROW_BIT = 0x80000000u;

inline uint64_t EntityKey(Entity e) { return (e << 32) | (e >> 32); }

// The world and the calling thread's scratch when a query may run now; null otherwise.
Physics2DState* QueryWorld(App* app, QueryScratch2D** scratch);

// A shape of the numbering: its row and its placed shape (the mover's shape
// before a parallel solve while one runs). Null row for an unknown index.
struct ShapeAt2D {
    const PhysicsShape2D* row;
    const PlacedShape2D* placed;
};
ShapeAt2D ShapeAt(const Physics2DState* world, uint32_t index);
// 1 when the shape can be tested: placed, not empty, its entity alive.
int ShapeUsable(App* app, const ShapeAt2D& shape);
// The body row of a rigid shape index, else -1.
int32_t RigidBodyRowOf(const Physics2DState* world, uint32_t index);
// The entity of a body row, or 0.
Entity BodyEntityOf(const Physics2DState* world, int32_t body_row);

enum { INDEX_SHAPES = 0, INDEX_TOUCHES = 1 };
void ShapeIndexBuild(Physics2DState* world);
int IndexReady(Physics2DState* world, App* app, int which);
// First entry and count of an entity's run in the entity-to-shape index.
int32_t EntityShapeRun(const Physics2DState* world, Entity entity, int32_t* first);
int32_t EntityTouchRun(const Physics2DState* world, Entity entity, int32_t* first);

// An entity's own shapes, which its collider casts and overlaps never report:
// its run in the entity-to-shape index and its body row (-1 none).
struct OwnShapes2D {
    Entity entity;
    int32_t first;
    int32_t count;
    int32_t body_row;
};
// 0 when the entity has no shapes.
int OwnShapesOf(const Physics2DState* world, Entity entity, OwnShapes2D* out);
int IsOwnShape(const Physics2DState* world, const OwnShapes2D& own, uint32_t index, Entity entity);

// The entity standing as the body of an entity's touches: a mover itself,
// else the body of its first shape that has one, else 0.
Entity ContactBodyOf(const Physics2DState* world, Entity entity);

int WorldBounds(const Physics2DState* world, float box[4]);

// The filter tests: 1 when the shape or normal passes.
int FilterTrigger(const Physics2DState* world, const ContactFilter2D* filter, int is_trigger);
int FilterLayer(const ContactFilter2D* filter, int32_t layer);
int FilterDepth(App* app, const ContactFilter2D* filter, Entity other);
int FilterNormalAngle(const ContactFilter2D* filter, const float normal[2]);

// The calling thread's result lists; 0 when the list cannot grow.
int HitListPush(QueryScratch2D* scratch, const RaycastHit2D& hit);
int EntityListPush(QueryScratch2D* scratch, Entity entity);
int32_t EntityListFinish(QueryScratch2D* scratch, Entity* out, int32_t capacity);

int CompareShapeRef(const ShapeRef2D& a, const ShapeRef2D& b);
int CompareTouchRef(const TouchRef2D& a, const TouchRef2D& b);
int CompareEntity(Entity a, Entity b);
int CompareHitDistance(const RaycastHit2D& a, const RaycastHit2D& b);
int CompareHitEntity(const RaycastHit2D& a, const RaycastHit2D& b);

// 1 when every component is finite.
inline int Finite2(const float v[2]) {
    return v[0] - v[0] == 0.0f && v[1] - v[1] == 0.0f;
}

// The mover table, seen through one seam (query_movers.cpp): a mover row's
// shape and the placed shape queries test, its recorded contacts, its
// velocity and its row by entity.
const PhysicsShape2D* QueryMoverShape(const Physics2DState* world, int32_t row);
const PlacedShape2D* QueryMoverPlaced(const Physics2DState* world, int32_t row);
int32_t QueryMoverContacts(const Physics2DState* world, int32_t row, Entity entities[4], float normals[4][2]);
int QueryMoverVelocity(const Physics2DState* world, int32_t row, float velocity[2], float* angular_velocity);
int32_t QueryMoverRowOf(const Physics2DState* world, Entity entity);
