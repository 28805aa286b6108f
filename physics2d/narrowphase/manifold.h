#pragma once
// Contact manifolds: the normal and up to two points of a contact, with a
// speculative margin that grows with the pair's motion, ghost contacts on
// edge chains and contacts on the shared edges of polygon pieces dropped,
// the combined materials, the platform and surface rules, impulses carried
// over by feature id and the one-way decision.

#include <cstdint>

#include "physics2d/narrowphase/shape_distance.h"

struct Physics2DState;
struct Contact2D;

// Refreshes one contact in place; dt is the full fixed step.
void NarrowOne(Physics2DState* world, Contact2D* contact, float dt);
// 1 when the manifold is a ghost contact at an end of a chain segment; the
// normal points from the segment towards the other shape.
int EdgeGhostRejectsAt(const PlacedShape2D& segment, const float normal[2], const Manifold2D& manifold,
                       float tolerance);
// The neighbour test alone (for segments with neighbour data).
int EdgeGhostRejects(const PlacedShape2D& segment, const float normal[2]);
// 1 when the contact lies on a shared edge of a polygon piece; the normal
// points out of the polygon.
int PolyInternalRejects(const PlacedShape2D& polygon, uint8_t shared_bits, const float normal[2]);
// The polygon manifold of two cores of two or more vertices; 0 for no contact.
int PolygonManifold(const PlacedShape2D& a, const PlacedShape2D& b, float margin, float linear_slop,
                    Manifold2D* out);
// Friction and bounciness of a pair of shapes from their materials.
void CombineMaterials(const Physics2DState* world, const PhysicsShape2D& a, const PhysicsShape2D& b,
                      float* friction, float* restitution);
