// The source colliders of a composite as convex pieces in the composite's
// frame, and the outward growth of a convex piece shared with the tilemap
// collider.

#include "physics2d/composite/composite_sources.h"

#include <cmath>
#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Turns each source collider of a composite into convex pieces of at most 8 points in the
// composite's frame, and grows a convex piece outward. SourceMatrix composes the Transforms from a
// source up to the composite. Physics2D_CompositeSourceShapes then either builds boxes, capsules
// and circles from their sizes or maps the cached pieces of polygon and tilemap colliders. Every
// piece goes through SourceEmit, which can count without writing. Round shapes take their vertex
// count from RoundSteps and are cut into fans by FanSplit. FanSplit passes kIdentity because its
// points are already in the composite's frame.
static const SourceMatrix2D kIdentity = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
static const double kPi = 3.14159265358979323846;

void SourceMatrix(App* app, Entity source, Entity composite, SourceMatrix2D* out) {
    if (!out) return;
    *out = kIdentity;
    // A source with generation 0 gets the identity. The walk stops at the first such entity or at
    // the composite, so a composite that is not an ancestor leaves the product of every Transform
    // up the chain.
    if (!app || Entity_GenerationOf(source) == 0) return;
    bool first = true;
    // Bounded so that a broken parent chain cannot loop for ever.
    Entity e = source;
    for (int depth = 0; depth < 4096 && Entity_GenerationOf(e) != 0 && e != composite; depth++) {
        const Transform* t = static_cast<const Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM));
        if (t) {
            float s, c;
            SinCosDeg(t->rotation[2], &s, &c);
            // Scale first, then the z rotation in degrees, then the position: column_x is scale x
            // times (cos, sin) and column_y is scale y times (-sin, cos).
            const SourceMatrix2D L = {{t->scale[0] * c, t->scale[0] * s},
                                      {-t->scale[1] * s, t->scale[1] * c},
                                      {t->position[0], t->position[1]}};
            if (first) {
                *out = L;
            } else {
                // The parent's map goes on the outside (out = L * out). The copy r is needed
                // because apply writes into out while the old columns are still being read.
                // Example: a child at (1, 0) under a parent rotated 90 degrees at (5, 5) gets (0,
                // 1) + (5, 5) = (5, 6).
                const SourceMatrix2D r = *out;
                auto apply = [&](const float v[2], float o[2]) {
                    o[0] = L.column_x[0] * v[0] + L.column_y[0] * v[1];
                    o[1] = L.column_x[1] * v[0] + L.column_y[1] * v[1];
                };
                apply(r.column_x, out->column_x);
                apply(r.column_y, out->column_y);
                apply(r.translation, out->translation);
                out->translation[0] += L.translation[0];
                out->translation[1] += L.translation[1];
            }
            first = false;
        }
        e = Transform_GetParent(app, e);
    }
}

static double Determinant(const SourceMatrix2D& m) {
    return double(m.column_x[0]) * double(m.column_y[1]) - double(m.column_x[1]) * double(m.column_y[0]);
}

static void Apply(const SourceMatrix2D& m, double x, double y, float out[2]) {
    out[0] = float(x * m.column_x[0] + y * m.column_y[0] + m.translation[0]);
    out[1] = float(x * m.column_x[1] + y * m.column_y[1] + m.translation[1]);
}

// Writes piece `index` (when it fits) from n points (3 to 8) mapped by the
// matrix, reversed under a mirroring matrix so that it stays counter-clockwise.
// index + 1, or index when the matrix has no area.
static int32_t SourceEmit(ConvexPiece* out, int32_t capacity, int32_t index, const double (*q)[2], int32_t n,
                          const SourceMatrix2D& m) {
    // The negated test also drops a NaN determinant. Past capacity, or with a null out, the piece
    // is counted but not written, so callers can size a buffer first.
    const double det = Determinant(m);
    if (!(fabs(det) > 1e-12)) return index;
    if (out && index < capacity) {
        ConvexPiece& p = out[index];
        memset(&p, 0, sizeof p);
        p.count = n;
        for (int32_t i = 0; i < n; i++) {
            // Example: a box under scale (-1, 1) has determinant -1, so its corners are written in
            // reverse order and the piece stays counter-clockwise.
            const int32_t from = det > 0.0 ? i : n - 1 - i;
            Apply(m, q[from][0], q[from][1], p.points[i]);
        }
    }
    return index + 1;
}

// Cuts a convex counter-clockwise outline into fans of at most 8 vertices
// around its first point.
static int32_t FanSplit(ConvexPiece* out, int32_t capacity, int32_t index, const double (*p)[2], int32_t j) {
    // Each fan is p[0] plus up to seven consecutive points, and the next fan starts at the last
    // point of the one before. Example: 12 points give p0, p1..p7 and p0, p7..p11; in general, j
    // points give ceil((j - 2) / 6) pieces.
    for (int32_t b = 1; b < j; b += 6) {
        double q[8][2];
        q[0][0] = p[0][0], q[0][1] = p[0][1];
        int32_t n = 1;
        const int32_t last = b + 6 < j - 1 ? b + 6 : j - 1;
        for (int32_t k = b; k <= last; k++) q[n][0] = p[k][0], q[n][1] = p[k][1], n++;
        if (n >= 3) index = SourceEmit(out, capacity, index, q, n, kIdentity);
        if (last == j - 1) break;
    }
    return index;
}

// Segments per full circle of radius r for a vertex distance d: 12 when the
// circle is no larger than d, else enough that the chord error stays within d.
static int32_t RoundSteps(double r, double d) {
    if (r <= d) return 12;
    // This follows from keeping the sagitta r(1 - cos(pi / n)) at or below d. Example: r = 1 and d
    // = 0.01 give acos(0.99) = 0.1415, and pi / 0.1415 = 22.2, so 23 segments.
    const double n = ceil(kPi / acos(1.0 - d / r));
    // The result is clamped to 12..64. With the 0.005 r floor that both callers apply, d / r is at
    // most 0.005 and the result is at most 32.
    return n >= 12.0 ? (n <= 64.0 ? int32_t(n) : 64) : 12;
}

static double Length(const float v[2]) { return sqrt(double(v[0]) * v[0] + double(v[1]) * v[1]); }

static int32_t CapsulePieces(const CapsuleCollider2D* capsule, const SourceMatrix2D& m, double d, ConvexPiece* out,
                             int32_t capacity) {
    const double lx = Length(m.column_x), ly = Length(m.column_y);
    const double width = fabs(double(capsule->size[0])) * lx, height = fabs(double(capsule->size[1])) * ly;
    // Direction 0 lays the capsule along the source's y axis with radius half the width. Any other
    // value lays it along x with radius half the height.
    const bool vertical = capsule->direction == 0;
    const double w = vertical ? width / 2.0 : height / 2.0;
    const double length = vertical ? height : width;
    if (!(w > 0.0)) return 0;
    double u[2] = {1.0, 0.0};
    // u is the source's x axis in the composite's frame and v is its left perpendicular. (e, f) is
    // (u, v) when vertical and (-v, u) otherwise. Both frames turn the same way, so the outline
    // stays counter-clockwise even under a mirroring matrix, and FanSplit can use the identity.
    if (lx != 0.0) u[0] = m.column_x[0] / lx, u[1] = m.column_x[1] / lx;
    const double v[2] = {-u[1], u[0]};
    const double e[2] = {vertical ? u[0] : u[1], vertical ? u[1] : -u[0]};
    const double f[2] = {vertical ? v[0] : u[0], vertical ? v[1] : u[1]};
    // h is half the straight part, and it is 0 when the length is no more than the diameter.
    d = fmax(d, 0.005 * w);
    const double h = fmax(length / 2.0 - w, 0.0);
    float c[2];
    Apply(m, capsule->offset[0], capsule->offset[1], c);
    const int32_t steps = w <= d ? 6 : RoundSteps(w, d) / 2;
    double p[66][2];
    int32_t j = 0;
    auto put = [&](double angle, double along) {
        const double a = w * cos(angle), b = w * sin(angle) + along;
        p[j][0] = c[0] + e[0] * a + f[0] * b;
        p[j][1] = c[1] + e[1] * a + f[1] * b;
        j++;
    };
    // With a straight part, the cap at +h runs from +e over +f to -e, and the cap at -h runs from
    // -e over -f back to +e. That gives 2(steps + 1) points, and the joins between the caps form
    // the sides.
    if (h > 0.0) {
        for (int32_t k = 0; k <= steps; k++) put(kPi * k / steps, h);
        for (int32_t k = 0; k <= steps; k++) put(kPi + kPi * k / steps, -h);
    } else {
        // Without a straight part, the second half skips its two ends because the first half
        // already holds them. Example: steps = 6 gives 7 + 5 = 12 points.
        for (int32_t k = 0; k <= steps; k++) put(kPi * k / steps, 0.0);
        for (int32_t k = 1; k < steps; k++) put(kPi + kPi * k / steps, 0.0);
    }
    return FanSplit(out, capacity, 0, p, j);
}

static int32_t CirclePieces(const CircleCollider2D* circle, const SourceMatrix2D& m, double d, ConvexPiece* out,
                            int32_t capacity) {
    // The larger column length scales the radius, so a circle under unequal scale stays round and
    // spans the wider axis.
    const double r = fmax(Length(m.column_x), Length(m.column_y)) * fabs(double(circle->radius));
    if (!(r > 0.0)) return 0;
    d = fmax(d, 0.005 * r);
    float c[2];
    Apply(m, circle->offset[0], circle->offset[1], c);
    const int32_t n = RoundSteps(r, d);
    double p[64][2];
    for (int32_t i = 0; i < n; i++) {
        p[i][0] = c[0] + r * cos(2.0 * kPi * i / n);
        p[i][1] = c[1] + r * sin(2.0 * kPi * i / n);
    }
    return FanSplit(out, capacity, 0, p, n);
}

// Cached convex pieces plus the collider's offset, each through the matrix.
static int32_t CachedPieces(const ConvexPiece* pieces, int32_t count, const float offset[2], const SourceMatrix2D& m,
                            ConvexPiece* out, int32_t capacity) {
    int32_t index = 0;
    for (int32_t i = 0; pieces && i < count; i++) {
        // Pieces are clamped to 8 points and those under 3 are skipped. The offset is added in the
        // source's frame, before the matrix is applied.
        const int32_t n = pieces[i].count > 8 ? 8 : pieces[i].count;
        if (n < 3) continue;
        double q[8][2];
        for (int32_t k = 0; k < n; k++) {
            q[k][0] = double(pieces[i].points[k][0]) + offset[0];
            q[k][1] = double(pieces[i].points[k][1]) + offset[1];
        }
        index = SourceEmit(out, capacity, index, q, n, m);
    }
    return index;
}

int32_t Physics2D_CompositeSourceShapes(int32_t type, const void* record, const SourceMatrix2D* matrix,
                                        float vertex_distance, ConvexPiece* out, int32_t capacity) {
    if (!record || !matrix) return 0;
    const SourceMatrix2D& m = *matrix;
    // The floor keeps the tolerance positive for RoundSteps, which divides by acos(1 - d / r).
    const double d = fmax(double(vertex_distance), 0.0001);
    switch (type) {
        case KST_TYPE_BOX_COLLIDER2D: {
            const BoxCollider2D* box = static_cast<const BoxCollider2D*>(record);
            const double hx = fabs(double(box->size[0])) / 2.0, hy = fabs(double(box->size[1])) / 2.0;
            if (!(hx > 0.0) || !(hy > 0.0)) return 0;
            const double ox = box->offset[0], oy = box->offset[1];
            const double q[4][2] = {{ox - hx, oy - hy}, {ox + hx, oy - hy}, {ox + hx, oy + hy}, {ox - hx, oy + hy}};
            return SourceEmit(out, capacity, 0, q, 4, m);
        }
        case KST_TYPE_CAPSULE_COLLIDER2D:
            return CapsulePieces(static_cast<const CapsuleCollider2D*>(record), m, d, out, capacity);
        case KST_TYPE_CIRCLE_COLLIDER2D:
            return CirclePieces(static_cast<const CircleCollider2D*>(record), m, d, out, capacity);
        case KST_TYPE_POLYGON_COLLIDER2D: {
            const PolygonCollider2D* polygon = static_cast<const PolygonCollider2D*>(record);
            return CachedPieces(polygon->pieces, polygon->piece_count, polygon->offset, m, out, capacity);
        }
        case KST_TYPE_TILEMAP_COLLIDER2D: {
            const TilemapCollider2D* tilemap = static_cast<const TilemapCollider2D*>(record);
            return CachedPieces(tilemap->slots, tilemap->slot_count, tilemap->offset, m, out, capacity);
        }
        default: return 0;
    }
}

void ExtrudePolygon(ConvexPiece* piece, float distance) {
    if (!piece || !(distance > 0.0f) || piece->count < 3) return;
    const int32_t n = piece->count > 8 ? 8 : piece->count;
    float normal[8][2];
    for (int32_t i = 0; i < n; i++) {
        const float dx = piece->points[(i + 1) % n][0] - piece->points[i][0];
        const float dy = piece->points[(i + 1) % n][1] - piece->points[i][1];
        // For a counter-clockwise piece, (dy, -dx) / length is the outward normal of edge i. A
        // zero-length edge gets a zero normal.
        const float length = sqrtf(dx * dx + dy * dy);
        normal[i][0] = length > 0.0f ? dy / length : 0.0f;
        normal[i][1] = length > 0.0f ? -dx / length : 0.0f;
    }
    float grown[8][2];
    for (int32_t i = 0; i < n; i++) {
        const float* a = normal[(i + n - 1) % n];
        const float* b = normal[i];
        // Moving the vertex by (a + b) * d / (1 + a . b) puts it at distance d from both
        // neighbouring edge lines. Example: a square corner with a = (0, -1) and b = (1, 0) has a
        // . b = 0, so it moves by (d, -d).
        const float k = a[0] * b[0] + a[1] * b[1] + 1.0f;
        if (k > 0.000001f) {
            grown[i][0] = piece->points[i][0] + (a[0] + b[0]) * distance / k;
            grown[i][1] = piece->points[i][1] + (a[1] + b[1]) * distance / k;
        } else {
            // Edges that nearly reverse would make the miter huge, so the vertex moves along the
            // following edge's normal alone.
            grown[i][0] = piece->points[i][0] + b[0] * distance;
            grown[i][1] = piece->points[i][1] + b[1] * distance;
        }
    }
    memcpy(piece->points, grown, sizeof(float) * 2 * size_t(n));
}
