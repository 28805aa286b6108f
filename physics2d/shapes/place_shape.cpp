// Placing a shape record in the world with the sine and cosine of its angle.

#include <cmath>

#include "physics2d/shapes/shape.h"

namespace {

// Rotates v by the stored sine and cosine, then adds origin. For example, s=1, c=0 (a quarter
// turn) maps v=(1,0) to origin+(0,1).
struct Rotation {
    float s, c;
    void Apply(const float v[2], const float origin[2], float out[2]) const {
        out[0] = c * v[0] - s * v[1] + origin[0];
        out[1] = s * v[0] + c * v[1] + origin[1];
    }
};

// Bounds are ordered min x, min y, max x, max y. Starting at ±3.4e38 makes the first GrowBounds
// set all four.
void StartBounds(float bounds[4]) {
    bounds[0] = bounds[1] = 3.4e38f;
    bounds[2] = bounds[3] = -3.4e38f;
}

void GrowBounds(float bounds[4], const float p[2]) {
    bounds[0] = fminf(bounds[0], p[0]);
    bounds[1] = fminf(bounds[1], p[1]);
    bounds[2] = fmaxf(bounds[2], p[0]);
    bounds[3] = fmaxf(bounds[3], p[1]);
}

// The box of a capsule's two ends grown by its radius.
void SegmentBounds(PlacedShape2D* placed) {
    const float* a = placed->points[0];
    const float* b = placed->points[1];
    const float r = placed->radius;
    placed->bounds[0] = fminf(a[0], b[0]) - r;
    placed->bounds[1] = fminf(a[1], b[1]) - r;
    placed->bounds[2] = fmaxf(a[0], b[0]) + r;
    placed->bounds[3] = fmaxf(a[1], b[1]) + r;
}

}  // namespace

// Returns null when the shape has no placed record. Otherwise the local center offset is rotated
// about the shape's position to give the world center, and each kind's points are built about that
// center.
PlacedShape2D* BuildShapeSC(PhysicsShape2D* shape, float sine, float cosine) {
    PlacedShape2D* placed = shape->placed;
    if (!placed) return nullptr;
    const Rotation rot = {sine, cosine};
    // The placed record keeps 16 bits, so for example material 70000 is stored as 65535.
    placed->material = shape->material > 65535u ? uint16_t(65535) : uint16_t(shape->material);
    float world_center[2];
    rot.Apply(shape->center, shape->position, world_center);
    placed->center[0] = world_center[0];
    placed->center[1] = world_center[1];
    placed->one_way = shape->one_way;
    // The platform's rotational offset is added to the shape's angle to give surface_angle.
    placed->surface_angle = shape->angle + shape->platform_rotational_offset;
    placed->axis_aligned = 0;
    const float* w = world_center;
    switch (shape->kind) {
        case SHAPE_BOX: {
            placed->count = 4;
            placed->radius = 0.0f;
            const float hx = shape->extent[0], hy = shape->extent[1];
            const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            StartBounds(placed->bounds);
            for (int k = 0; k < 4; k++) {
                rot.Apply(corners[k], w, placed->points[k]);
                GrowBounds(placed->bounds, placed->points[k]);
            }
            // A box is marked axis-aligned only when the sine or cosine is exactly zero.
            placed->axis_aligned = sine == 0.0f || cosine == 0.0f;
            break;
        }
        case SHAPE_CAPSULE: {
            placed->count = 2;
            placed->radius = shape->extent[0];
            // Edge segments use their stored local ends and neighbours. A missing neighbour
            // defaults to the segment's own start or end point.
            if (EdgeSegment2D* e = shape->edge) {
                rot.Apply(e->a, w, placed->points[0]);
                rot.Apply(e->b, w, placed->points[1]);
                for (int k = 0; k < 2; k++) {
                    e->world_previous[k] = placed->points[0][k];
                    e->world_next[k] = placed->points[1][k];
                }
                if (e->has_previous) rot.Apply(e->previous, w, e->world_previous);
                if (e->has_next) rot.Apply(e->next, w, e->world_next);
                placed->more = e->world_previous;  // followed by world_next
            } else {
                const float half = shape->extent[1];
                // The axis is local x rotated, (cos, sin), for horizontal capsules, or local y
                // rotated, (-sin, cos), otherwise. The ends are center ± half·u. For example, a
                // vertical capsule at angle 0 with half 1 and center (0,0) spans (0,-1) to (0,1).
                const float u[2] = {shape->horizontal ? cosine : -sine, shape->horizontal ? sine : cosine};
                for (int k = 0; k < 2; k++) {
                    placed->points[0][k] = w[k] - half * u[k];
                    placed->points[1][k] = w[k] + half * u[k];
                }
                placed->more = nullptr;
            }
            SegmentBounds(placed);
            break;
        }
        case SHAPE_CIRCLE: {
            placed->count = 1;
            const float r = placed->radius = shape->extent[0];
            placed->points[0][0] = w[0];
            placed->points[0][1] = w[1];
            placed->bounds[0] = w[0] - r;
            placed->bounds[1] = w[1] - r;
            placed->bounds[2] = w[0] + r;
            placed->bounds[3] = w[1] + r;
            break;
        }
        case SHAPE_POLYGON: {
            ShapePoints2D* p = shape->points;
            placed->count = p ? p->count : 0;
            placed->radius = 0.0f;
            // The first four world vertices go into placed->points and the rest into p->points
            // from index 8 on. For example, vertex 4 lands at index 8 and vertex 7 at index 11.
            // The local vertices at 0..7 stay intact.
            placed->more = p ? &p->points[8][0] : nullptr;
            StartBounds(placed->bounds);
            for (int32_t k = 0; k < placed->count; k++) {
                float* out = k < 4 ? placed->points[k] : p->points[8 + k - 4];
                rot.Apply(p->points[k], w, out);
                GrowBounds(placed->bounds, out);
            }
            break;
        }
        // An unknown kind has no points, and its bounds collapse to the shape's position.
        default:
            placed->count = 0;
            placed->radius = 0.0f;
            placed->bounds[0] = placed->bounds[2] = shape->position[0];
            placed->bounds[1] = placed->bounds[3] = shape->position[1];
            break;
    }
    return placed;
}
