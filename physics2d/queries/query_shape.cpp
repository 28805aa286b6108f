// Query shapes placed like colliders, and moved copies of placed shapes.

#include "physics2d/queries/query_shape.h"

#include <cmath>
#include <cstring>

// Clears the whole record first, so every field not set below (extents, horizontal and the placed
// data) starts at zero, and rejects a non-finite center or angle. shape.placed is pointed at this
// record's own placed member, so a byte copy of the record would still point at the original's
// placed data.
static int Place(QueryShape2D* q, int32_t kind, const float center[2], float angle) {
    memset(q, 0, sizeof *q);
    if (!std::isfinite(center[0]) || !std::isfinite(center[1]) || !std::isfinite(angle)) return 0;
    q->shape.kind = kind;
    q->shape.placed = &q->placed;
    q->shape.position[0] = center[0];
    q->shape.position[1] = center[1];
    q->shape.angle = angle;
    return 1;
}

// Takes the sine and cosine of the stored angle once and passes both to BuildShapeSC.
static void Build(QueryShape2D* q) {
    float sine, cosine;
    SinCosDeg(q->shape.angle, &sine, &cosine);
    BuildShapeSC(&q->shape, sine, cosine);
}

// The angle is fixed at 0, and both extents hold the absolute radius, so a radius of -2 gives
// extents {2, 2}.
int QueryCircle(QueryShape2D* q, const float center[2], float radius) {
    if (!Place(q, SHAPE_CIRCLE, center, 0.0f) || !std::isfinite(radius)) return 0;
    q->shape.extent[0] = q->shape.extent[1] = fabsf(radius);
    Build(q);
    return 1;
}

// size is the full width and height and the extents are its absolute halves; for example, size {4,
// -2} gives extents {2, 1}.
int QueryBox(QueryShape2D* q, const float center[2], const float size[2], float angle) {
    if (!Place(q, SHAPE_BOX, center, angle) || !std::isfinite(size[0]) || !std::isfinite(size[1])) return 0;
    q->shape.extent[0] = fabsf(size[0]) * 0.5f;
    q->shape.extent[1] = fabsf(size[1]) * 0.5f;
    Build(q);
    return 1;
}

int QueryCapsule(QueryShape2D* q, const float center[2], const float size[2], int32_t capsule_direction, float angle) {
    if (!Place(q, SHAPE_CAPSULE, center, angle) || !std::isfinite(size[0]) || !std::isfinite(size[1])) return 0;
    // capsule_direction 1 means horizontal; any other value is treated as vertical.
    const int horizontal = capsule_direction == 1;
    const float radius = fabsf(horizontal ? size[1] : size[0]) * 0.5f;
    const float along = fabsf(horizontal ? size[0] : size[1]) * 0.5f;
    q->shape.horizontal = horizontal;
    q->shape.extent[0] = radius;
    // extent[1] is the half length of the straight part. A vertical size {1, 3} gives radius 0.5,
    // along 1.5 and extent[1] 1.0, while a vertical size {3, 1} gives radius 1.5 and clamps
    // extent[1] to 0, which leaves a circle.
    q->shape.extent[1] = along - radius > 0.0f ? along - radius : 0.0f;
    Build(q);
    return 1;
}

// Copies `from` whole, then shifts both bounds corners, the center and the first four points by
// offset.
void MoveShape(const PlacedShape2D& from, const float offset[2], MovedShape2D* out) {
    out->placed = from;
    PlacedShape2D& p = out->placed;
    for (int k = 0; k < 2; k++) {
        p.bounds[k] += offset[k];
        p.bounds[k + 2] += offset[k];
        p.center[k] += offset[k];
    }
    for (int32_t i = 0; i < 4; i++) {
        p.points[i][0] += offset[0];
        p.points[i][1] += offset[1];
    }
    // polygons keep vertices 5 to 8 in `more`, segments their two neighbours
    const int32_t extra = from.count > 4 ? from.count - 4 : (from.count == 2 && from.more ? 2 : 0);
    // Nothing is copied into out->more here, so p.more keeps from.more for shapes of four or fewer
    // points.
    if (!from.more || extra == 0) {
        p.more = from.count > 4 ? out->more : from.more;
        return;
    }
    // Each extra vertex pair is shifted into out's own buffer, so from's buffer is never written;
    // a count of 6 copies two pairs (four floats).
    for (int32_t i = 0; i < extra; i++) {
        out->more[2 * i] = from.more[2 * i] + offset[0];
        out->more[2 * i + 1] = from.more[2 * i + 1] + offset[1];
    }
    // From here on the moved shape reads its extra vertices from `out`, so it is only usable while
    // `out` lives.
    p.more = out->more;
}
