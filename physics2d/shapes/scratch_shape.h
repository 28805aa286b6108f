#pragma once
// A throw-away shape record with its own placed shape and point buffer, for
// the operations that answer from a component and a pose the caller gives
// (collider geometry and collider mass) through the simulation's own reading
// and placing.

#include <cstring>

#include "physics2d/shapes/shape.h"

struct ScratchShape {
    PhysicsShape2D shape;
    PlacedShape2D placed;
    ShapePoints2D points;

    ScratchShape(uint32_t kind, const void* component, int32_t piece, const float position[2], float rotation) {
        memset(&shape, 0, sizeof shape);
        memset(&placed, 0, sizeof placed);
        memset(&points, 0, sizeof points);
        shape.placed = &placed;
        shape.points = &points;
        shape.collider_kind = kind;
        shape.component = component;
        shape.piece = piece;
        shape.position[0] = position[0];
        shape.position[1] = position[1];
        shape.angle = rotation;
    }
    ScratchShape(const ScratchShape&) = delete;
    ScratchShape& operator=(const ScratchShape&) = delete;

    // Reads the collider without an engine context (layer 0, no automatic
    // tiling) and places it; false when it makes no shape.
    bool Build(const float scale[2]) {
        ReadCollider(nullptr, &shape, scale);
        if (shape.kind == SHAPE_NONE) return false;
        float s, c;
        SinCosDeg(shape.angle, &s, &c);
        BuildShapeSC(&shape, s, c);
        return true;
    }
};
