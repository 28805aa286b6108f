// Collider geometry for other subsystems (navigation, 2D lights, the camera
// confiner, the scene loader, sprite shapes): shapes built exactly as the
// simulation builds them, and the outline lists of polygon and edge colliders.
// None of this needs or makes the physics world.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/scratch_shape.h"
#include "world/types/engine_types.h"

// Builds world-space collider geometry for callers outside the simulation, and reads and writes
// the stored outlines of polygon and edge colliders. Physics2D_ColliderShape runs a ScratchShape
// build for the kinds from box through circle, and CopyOut flattens the placed result, taking the
// first four corners from points and up to four more from the more array. Physics2D_ColliderShapes
// does the same for each polygon piece. Edge points are transformed directly, and
// Physics2D_MatrixPose turns a 4x4 matrix into the position, rotation and scale these functions
// take. Outlines are stored as x, y, z triples, so the getters drop z and the setter adds z = 0.
static void CopyOut(const PlacedShape2D& placed, ColliderShape2D* out) {
    memset(out, 0, sizeof *out);
    out->count = placed.count;
    for (int32_t k = 0; k < placed.count && k < 8; k++) {
        const float* p = k < 4 ? placed.points[k] : placed.more + 2 * (k - 4);
        out->points[k][0] = p[0];
        out->points[k][1] = p[1];
    }
    out->radius = placed.radius;
    out->center[0] = placed.center[0];
    out->center[1] = placed.center[1];
}

int Physics2D_ColliderShape(int32_t type, const void* component, const float position[2], float rotation,
                            const float scale[2], ColliderShape2D* out) {
    if (!out) return 0;
    // out is zeroed before validation, so any rejected input returns 0 with an empty shape.
    memset(out, 0, sizeof *out);
    const int32_t kind = ColliderKindOf(type);
    // Only kinds from COLLIDER_BOX to COLLIDER_CIRCLE are built here, always as piece 0.
    if (!component || kind < COLLIDER_BOX || kind > COLLIDER_CIRCLE || !position || !scale) return 0;
    ScratchShape scratch(uint32_t(kind), component, 0, position, rotation);
    if (!scratch.Build(scale)) return 0;
    CopyOut(scratch.placed, out);
    // Succeeds only when the build placed at least one point.
    return out->count > 0;
}

// Reads m as column-major: m[12] and m[13] are the translation, and the columns (m[0], m[1]) and
// (m[4], m[5]) are the scaled axes. A mirror goes to the y scale: m[0] = -1 and m[5] = 1 give
// rotation 180 and scale (1, -1).
void Physics2D_MatrixPose(const float m[16], float position[2], float* rotation, float scale[2]) {
    position[0] = m[12];
    position[1] = m[13];
    *rotation = std::atan2(m[1], m[0]) * (180.0f / 3.14159265358979f);
    scale[0] = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    scale[1] = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    if (m[0] * m[5] - m[1] * m[4] < 0) scale[1] = -scale[1];
}

int Physics2D_ColliderShapes(int32_t type, const void* component, const float position[2], float rotation,
                             const float scale[2], ColliderShape2D* out, int capacity) {
    // Every other type goes through the single-shape path and writes at most out[0], returning 0
    // or 1.
    if (type != KST_TYPE_POLYGON_COLLIDER2D) {
        ColliderShape2D one;
        const int found = Physics2D_ColliderShape(type, component, position, rotation, scale, &one);
        if (found && out && capacity > 0) out[0] = one;
        return found;
    }
    const PolygonCollider2D* polygon = static_cast<const PolygonCollider2D*>(component);
    if (!polygon || !polygon->pieces || !position || !scale) return 0;
    int written = 0, found = 0;
    // Pieces that fail to build are skipped. found counts every built piece even past capacity, so
    // with 5 pieces and capacity 3, three shapes are written and 5 is returned.
    for (int32_t i = 0; i < polygon->piece_count; i++) {
        ScratchShape scratch(COLLIDER_POLYGON, component, i, position, rotation);
        if (!scratch.Build(scale)) continue;
        if (out && written < capacity) CopyOut(scratch.placed, &out[written++]);
        found++;
    }
    return found;
}

int Physics2D_EdgeColliderPoints(const EdgeCollider2D* edge, const float* points, int count, const float position[2],
                                 float rotation, const float scale[2], float* out, int capacity, float* radius) {
    if (!edge || (count > 0 && !points) || !position || !scale) return 0;
    // A capacity below count truncates the output; a negative count or capacity returns 0.
    int n = count > 0 ? count : 0;
    if (capacity < n) n = capacity;
    float s, c;
    SinCosDeg(rotation, &s, &c);
    for (int i = 0; i < n; i++) {
        // Each point is offset, then scaled, then rotated, then translated.
        const float x = (points[2 * i] + edge->offset[0]) * scale[0];
        const float y = (points[2 * i + 1] + edge->offset[1]) * scale[1];
        out[2 * i] = c * x - s * y + position[0];
        out[2 * i + 1] = s * x + c * y + position[1];
    }
    // The radius grows with the larger absolute scale: edge_radius 0.5 at scale (2, -3) gives 1.5.
    if (radius) *radius = fabsf(edge->edge_radius) * fmaxf(fabsf(scale[0]), fabsf(scale[1]));
    return n > 0 ? n : 0;
}

static int GetOutline(App* app, LinePoints list, float* out, int capacity) {
    int32_t total = 0;
    const float* points = LinePoints_Get(app, list, &total);
    // Returns the stored point count even when fewer fit in out; a null out or a zero capacity
    // only reports the count.
    if (!points || total <= 0) return 0;
    if (out && capacity > 0) {
        const int n = total < capacity ? total : capacity;
        for (int i = 0; i < n; i++) {
            out[2 * i] = points[3 * i];
            out[2 * i + 1] = points[3 * i + 1];
        }
    }
    return total;
}

// Replaces (or first creates) the outline list; the new revision tells the
// piece cache and the body refresh that the outline changed.
static int SetOutline(App* app, LinePoints* list, const float* points, int count) {
    if (count < 0 || (count > 0 && !points)) return 0;
    // Allocates at least one triple, so an empty outline never asks for zero bytes.
    float* widened = static_cast<float*>(malloc(sizeof(float) * 3 * size_t(count > 0 ? count : 1)));
    if (!widened) return 0;
    for (int i = 0; i < count; i++) {
        widened[3 * i] = points[2 * i];
        widened[3 * i + 1] = points[2 * i + 1];
        widened[3 * i + 2] = 0.0f;
    }
    int ok = 1;
    // A list handle of 0 means none exists yet; a new list is created from the same points, and
    // Set is still applied to it afterwards.
    if (*list == 0) {
        const LinePoints created = LinePoints_Create(app, widened, count);
        if (created)
            *list = created;
        else
            ok = 0;
    }
    if (ok) ok = LinePoints_Set(app, *list, widened, count);
    // The widened copy is freed on every path after allocation, including a failed create or set.
    free(widened);
    return ok;
}

int PolygonCollider2D_GetPoints(App* app, const PolygonCollider2D* polygon, float* out, int capacity) {
    return polygon ? GetOutline(app, polygon->points, out, capacity) : 0;
}

int EdgeCollider2D_GetPoints(App* app, const EdgeCollider2D* edge, float* out, int capacity) {
    return edge ? GetOutline(app, edge->points, out, capacity) : 0;
}

int PolygonCollider2D_SetPoints(App* app, PolygonCollider2D* polygon, const float* points, int count) {
    return polygon ? SetOutline(app, &polygon->points, points, count) : 0;
}

int EdgeCollider2D_SetPoints(App* app, EdgeCollider2D* edge, const float* points, int count) {
    return edge ? SetOutline(app, &edge->points, points, count) : 0;
}
