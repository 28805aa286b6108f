#pragma once
// Continuous collision: bodies that moved too far in one step for their size
// are moved back to their first time of impact against other shapes.

#include <cstdint>

struct Physics2DState;
struct PhysicsBody2D;
struct PhysicsShape2D;
struct PlacedShape2D;
struct ShapeLocalPose2D;
struct ShapePoints2D;
struct EdgeSegment2D;

struct CcdJob {
    Physics2DState* world;
    const int32_t* bodies;  // the fast body rows
    float margin;           // the largest motion of the step's other bodies
};
void CcdJob_Run(void* job, int32_t first, int32_t end, int32_t worker);

// Buffers of one shape placed away from its body's pose.
struct ProxyShape2D {
    PhysicsShape2D* shape;
    PlacedShape2D* placed;
    ShapePoints2D* points;
    EdgeSegment2D* edge;
};
// Builds a copy of a body's shape at fraction t of the body's motion in this step.
void ProxyAt(const ShapeLocalPose2D* local, const PhysicsBody2D& body, const PhysicsShape2D& source, float t,
             const float end_center[2], float end_angle, ProxyShape2D* out);
