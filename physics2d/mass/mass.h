#pragma once
// Mass properties: of one placed shape, and of a body from its shapes and
// its Rigidbody2D settings.

struct PhysicsShape2D;
struct PlacedShape2D;
struct PhysicsBody2D;
struct ShapeLocalPose2D;

// Mass, centre (in the placed shape's frame) and inertia about that centre;
// an empty shape has mass 0 at its centre.
void ShapeMass(const PlacedShape2D* placed, float density, float* mass, float center[2], float* inertia);
// The density a shape's collider gives it (0 for edges and outlines).
float ShapeDensity(const PhysicsShape2D* shape);
// Recomputes the body's mass, centre of mass, inertia, their inverses and its
// extents from `body->shape_count` shape rows and their local poses, and
// writes them into the body row and its Rigidbody2D.
void RigidMass(const PhysicsShape2D* shapes, const ShapeLocalPose2D* locals, PhysicsBody2D* body);
