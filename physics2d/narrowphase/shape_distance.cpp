// Distances, overlaps, separations and sweeps of placed shapes.

#include "physics2d/narrowphase/shape_distance.h"

#include <cmath>
#include <cstring>

namespace {

// Larger than any real distance; the start for minimum searches and the empty result of Project.
const float kHuge = 3.4e38f;

float Dot(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// Vertices of a core: a polygon's corners, a segment's two ends, a point.
int32_t VertexCount(const PlacedShape2D& s) { return s.count < 0 ? 0 : s.count > 8 ? 8 : s.count; }

// The edges of the distance tests: a point is its own zero-length edge and a
// segment has the single edge from its first end to its second.
int32_t DistanceEdgeCount(const PlacedShape2D& s) {
    const int32_t n = VertexCount(s);
    // Zero vertices give no edge, one or two give a single edge, and more give one edge per side.
    return n <= 2 ? (n > 0 ? 1 : 0) : n;
}

void EdgeEnds(const PlacedShape2D& s, int32_t i, const float** e0, const float** e1) {
    // For a point both ends are vertex 0; for a segment they are vertices 0 and 1 whatever i is.
    const int32_t n = VertexCount(s);
    *e0 = ShapeVertex(s, i);
    *e1 = ShapeVertex(s, n <= 2 ? (n - 1) : (i + 1) % n);
}

// Closest point of the edge e0-e1 to v.
void ClosestOnEdge(const float v[2], const float e0[2], const float e1[2], float out[2]) {
    const float e[2] = {e1[0] - e0[0], e1[1] - e0[1]};
    const float ee = Dot(e, e);
    float t = 0.0f;
    if (ee > 0.0f) {
        const float d[2] = {v[0] - e0[0], v[1] - e0[1]};
        // t is the projection parameter clamped to 0..1; a zero-length edge keeps t at 0 and
        // returns e0.
        t = Dot(d, e) / ee;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    }
    out[0] = e0[0] + t * e[0];
    out[1] = e0[1] + t * e[1];
}

// Writes the unit vector (dy, -dx), which points outward when vertices run counter-clockwise; a
// zero or NaN length gives the zero vector and false.
bool EdgeNormal(const float e0[2], const float e1[2], float out[2]) {
    const float dx = e1[0] - e0[0], dy = e1[1] - e0[1];
    const float length = sqrtf(dx * dx + dy * dy);
    if (!(length > 0.0f)) {
        out[0] = out[1] = 0.0f;
        return false;
    }
    out[0] = dy / length;
    out[1] = -dx / length;
    return true;
}

// Projects every vertex on the axis; a shape without vertices leaves low at kHuge and high at
// -kHuge.
void Project(const PlacedShape2D& s, const float axis[2], float* low, float* high) {
    *low = kHuge;
    *high = -kHuge;
    for (int32_t k = 0; k < VertexCount(s); k++) {
        const float p = Dot(ShapeVertex(s, k), axis);
        *low = fminf(*low, p);
        *high = fmaxf(*high, p);
    }
}

void Direction(const float from[2], const float to[2], float threshold, float out[2]) {
    const float d[2] = {to[0] - from[0], to[1] - from[1]};
    const float length = sqrtf(Dot(d, d));
    // Shorter than the threshold falls back to straight up.
    if (length > threshold) {
        out[0] = d[0] / length;
        out[1] = d[1] / length;
    } else {
        out[0] = 0.0f;
        out[1] = 1.0f;
    }
}

}  // namespace

// A segment yields two opposite normals, one for each direction of its single edge; fewer than two
// vertices yield none.
int32_t EdgeNormals(const PlacedShape2D& s, float normals[8][2]) {
    const int32_t n = VertexCount(s);
    if (n < 2) return 0;
    for (int32_t i = 0; i < n; i++) EdgeNormal(ShapeVertex(s, i), ShapeVertex(s, (i + 1) % n), normals[i]);
    return n;
}

// The core distance is the smallest vertex-to-edge distance. When neither pass finds a pair it
// returns 1.8439089e19 and leaves on_a and on_b as the caller set them.
float CoreDistance(const PlacedShape2D& a, const PlacedShape2D& b, float on_a[2], float on_b[2]) {
    float best = kHuge;
    bool found = false;
    float best_a[2] = {0, 0}, best_b[2] = {0, 0};
    // Every vertex of one core against every edge of the other, both ways.
    for (int pass = 0; pass < 2; pass++) {
        const PlacedShape2D& vs = pass == 0 ? a : b;
        const PlacedShape2D& es = pass == 0 ? b : a;
        for (int32_t v = 0; v < VertexCount(vs); v++) {
            const float* p = ShapeVertex(vs, v);
            for (int32_t e = 0; e < DistanceEdgeCount(es); e++) {
                const float *e0, *e1;
                EdgeEnds(es, e, &e0, &e1);
                float q[2];
                ClosestOnEdge(p, e0, e1, q);
                const float d[2] = {q[0] - p[0], q[1] - p[1]};
                const float dd = Dot(d, d);
                // Equal distances keep the pair found first.
                if (!found || dd < best) {
                    found = true;
                    best = dd;
                    // The vertex belongs to a on pass 0 and to b on pass 1, so swapping the
                    // targets keeps best_a on a.
                    float* pa = pass == 0 ? best_a : best_b;
                    float* pb = pass == 0 ? best_b : best_a;
                    pa[0] = p[0], pa[1] = p[1];
                    pb[0] = q[0], pb[1] = q[1];
                }
            }
        }
    }
    if (!found) return 1.8439089e19f;
    on_a[0] = best_a[0], on_a[1] = best_a[1];
    on_b[0] = best_b[0], on_b[1] = best_b[1];
    return sqrtf(best);
}

int CoreOverlap(const PlacedShape2D& a, const PlacedShape2D& b, float* depth, float normal[2]) {
    // Two points have no edge axis, so they never report an overlap.
    if (VertexCount(a) <= 1 && VertexCount(b) <= 1) return 0;
    float best = kHuge;
    float n[2] = {0.0f, 1.0f};
    const float towards[2] = {b.center[0] - a.center[0], b.center[1] - a.center[1]};
    for (int side = 0; side < 2; side++) {
        const PlacedShape2D& s = side == 0 ? a : b;
        const int32_t vertices = VertexCount(s);
        const int32_t edges = vertices < 2 ? 0 : vertices == 2 ? 1 : vertices;
        for (int32_t i = 0; i < edges; i++) {
            float axis[2];
            if (!EdgeNormal(ShapeVertex(s, i), ShapeVertex(s, (i + 1) % vertices), axis)) continue;
            float a_low, a_high, b_low, b_high;
            Project(a, axis, &a_low, &a_high);
            Project(b, axis, &b_low, &b_high);
            // o1 is the overlap if b lies on the positive side of a along the axis and o2 if it
            // lies on the negative side; the smaller one is the real overlap.
            const float o1 = a_high - b_low, o2 = b_high - a_low;
            const float o = fminf(o1, o2);
            // Touching or separated on any axis means no overlap.
            if (!(o > 0.0f)) return 0;
            if (o < best) {
                best = o;
                // n points from a to b: the axis is flipped when b lies on the negative side, and
                // a tie is settled by the centre offset. For axis (1,0), a over 0..2 and b over
                // 1.5..4, o1 = 0.5 and o2 = 4, so n = (1,0).
                const bool flip = o1 >= o2 && (o1 > o2 || Dot(axis, towards) < 0.0f);
                n[0] = flip ? -axis[0] : axis[0];
                n[1] = flip ? -axis[1] : axis[1];
            }
        }
    }
    *depth = best;
    normal[0] = n[0];
    normal[1] = n[1];
    return 1;
}

float ShapeGap(const PlacedShape2D& a, const PlacedShape2D& b, float on_a[2], float on_b[2], float normal[2]) {
    float depth, n[2];
    if (CoreOverlap(a, b, &depth, n)) {
        // When overlapping, the witness points start at a's vertex farthest along n.
        int32_t support = 0;
        float most = -kHuge;
        for (int32_t k = 0; k < VertexCount(a); k++) {
            const float p = Dot(ShapeVertex(a, k), n);
            if (p > most) most = p, support = k;
        }
        const float* v = ShapeVertex(a, support);
        const float total = a.radius + depth + b.radius;
        on_a[0] = v[0] + a.radius * n[0];
        on_a[1] = v[1] + a.radius * n[1];
        // on_b lies total behind on_a, so the returned -total is the penetration of the rounded
        // shapes.
        on_b[0] = on_a[0] - total * n[0];
        on_b[1] = on_a[1] - total * n[1];
        normal[0] = n[0], normal[1] = n[1];
        return -total;
    }
    // The centres are preset so cores without vertices still give witness points.
    float pa[2] = {a.center[0], a.center[1]}, pb[2] = {b.center[0], b.center[1]};
    const float c = CoreDistance(a, b, pa, pb);
    if (c > 1e-6f) {
        n[0] = (pb[0] - pa[0]) / c;
        n[1] = (pb[1] - pa[1]) / c;
    } else {
        // Touching cores give no direction of their own, so the centre-to-centre direction is
        // used.
        Direction(a.center, b.center, 1e-6f, n);
    }
    on_a[0] = pa[0] + a.radius * n[0];
    on_a[1] = pa[1] + a.radius * n[1];
    on_b[0] = pb[0] - b.radius * n[0];
    on_b[1] = pb[1] - b.radius * n[1];
    normal[0] = n[0], normal[1] = n[1];
    // The signed gap between the rounded surfaces.
    return c - a.radius - b.radius;
}

float Separation(const PlacedShape2D& a, const PlacedShape2D& b, float normal[2]) {
    // Two axis-aligned boxes are measured from their bounds alone, with the radii not added.
    if (a.axis_aligned && b.axis_aligned) {
        const float* A = a.bounds;
        const float* B = b.bounds;
        const float gxp = B[0] - A[2], gxm = A[0] - B[2];
        const float gyp = B[1] - A[3], gym = A[1] - B[3];
        // gxp is the gap when b lies to the right and gxm when it lies to the left; the larger is
        // the real signed gap on x and sx its side. y works the same way.
        const float gx = fmaxf(gxp, gxm), gy = fmaxf(gyp, gym);
        const float sx = gxp >= gxm ? 1.0f : -1.0f, sy = gyp >= gym ? 1.0f : -1.0f;
        if (gx < 0.0f) {
            // Overlapping on both axes reports the shallower penetration, the larger negative gap:
            // gx = -0.2 and gy = -0.5 give x and return -0.2.
            if (gy < 0.0f && gy < gx) {
                normal[0] = sx, normal[1] = 0.0f;
                return gx;
            }
            // Overlapping on x only means the boxes are apart along y.
            normal[0] = 0.0f, normal[1] = sy;
            return gy;
        }
        if (gy < 0.0f) {
            normal[0] = sx, normal[1] = 0.0f;
            return gx;
        }
        // Apart on both axes gives the corner distance: gaps 3 and 4 give 5 and normal (0.6 sx,
        // 0.8 sy).
        const float length = sqrtf(gx * gx + gy * gy);
        if (length > 0.0f) {
            normal[0] = sx * gx / length;
            normal[1] = sy * gy / length;
        } else {
            normal[0] = 0.0f, normal[1] = sy;
        }
        return length;
    }
    if (a.count == 1 && b.count == 1) {
        const float d[2] = {b.points[0][0] - a.points[0][0], b.points[0][1] - a.points[0][1]};
        const float length = sqrtf(Dot(d, d));
        // Two points that coincide get the upward normal.
        Direction(a.points[0], b.points[0], 1e-9f, normal);
        return length - a.radius - b.radius;
    }
    float depth;
    // The overlap depth is extended by both radii.
    if (CoreOverlap(a, b, &depth, normal)) return -depth - a.radius - b.radius;
    float pa[2] = {a.center[0], a.center[1]}, pb[2] = {b.center[0], b.center[1]};
    const float c = CoreDistance(a, b, pa, pb);
    if (c > 1e-9f) {
        normal[0] = (pb[0] - pa[0]) / c;
        normal[1] = (pb[1] - pa[1]) / c;
    } else {
        // A threshold of 0 accepts any nonzero centre offset.
        Direction(a.center, b.center, 0.0f, normal);
    }
    return c - a.radius - b.radius;
}

// For each edge j, takes the smallest signed distance of b's vertices along normal j from a's
// vertex j, and keeps the largest over the edges; a positive result is a separating axis. If every
// normal is zero it returns -kHuge with edge 0.
float MaxSeparationN(const PlacedShape2D& a, const float (*normals)[2], int32_t count, const PlacedShape2D& b,
                     int32_t* edge) {
    float best = -kHuge;
    *edge = 0;
    for (int32_t j = 0; j < count; j++) {
        const float* n = normals[j];
        if (n[0] == 0.0f && n[1] == 0.0f) continue;
        const float* v = ShapeVertex(a, j);
        float s = kHuge;
        for (int32_t k = 0; k < VertexCount(b); k++) {
            const float* p = ShapeVertex(b, k);
            const float d[2] = {p[0] - v[0], p[1] - v[1]};
            s = fminf(s, Dot(d, n));
        }
        if (s > best) best = s, *edge = j;
    }
    return best;
}

static void PointResult(Manifold2D* out, const float p[2], float r, const float q[2], float rs, const float n[2],
                        float separation, uint32_t id) {
    out->normal[0] = n[0], out->normal[1] = n[1];
    ManifoldPoint2D& m = out->points[0];
    // n points from the shape towards p; the point lies midway between p's surface and the shape's
    // surface.
    m.position[0] = ((p[0] - r * n[0]) + (q[0] + rs * n[0])) * 0.5f;
    m.position[1] = ((p[1] - r * n[1]) + (q[1] + rs * n[1])) * 0.5f;
    m.separation = separation;
    m.id = id;
    out->point_count = 1;
}

int CollidePoint(const PlacedShape2D& s, const float p[2], float r, float margin, Manifold2D* out) {
    const float R = s.radius + r;
    float n[2];
    // A point or segment core is handled through the closest point on the core.
    if (s.count == 1 || s.count == 2) {
        float q[2] = {s.points[0][0], s.points[0][1]};
        float e[2] = {0.0f, 0.0f};
        if (s.count == 2) {
            e[0] = s.points[1][0] - s.points[0][0];
            e[1] = s.points[1][1] - s.points[0][1];
            ClosestOnEdge(p, s.points[0], s.points[1], q);
        }
        const float d[2] = {p[0] - q[0], p[1] - q[1]};
        const float length = sqrtf(Dot(d, d));
        // Beyond both radii plus the margin there is no contact.
        if (!(length - R <= margin)) return 0;
        const float el = sqrtf(Dot(e, e));
        // When p sits on the core, the segment's right-hand perpendicular is used, or straight up
        // for a point.
        if (length > 1e-9f) {
            n[0] = d[0] / length, n[1] = d[1] / length;
        } else if (el > 0.0f) {
            n[0] = e[1] / el, n[1] = -e[0] / el;
        } else {
            n[0] = 0.0f, n[1] = 1.0f;
        }
        // Point and segment contacts always get id 0.
        PointResult(out, p, r, q, s.radius, n, length - R, 0);
        return 1;
    }
    // Shapes with a count of 0 or below give no contact.
    if (s.count < 3) return 0;
    float normals[8][2];
    const int32_t edges = EdgeNormals(s, normals);
    float best = -kHuge;
    int32_t chosen = 0;
    for (int32_t i = 0; i < edges; i++) {
        if (normals[i][0] == 0.0f && normals[i][1] == 0.0f) continue;
        const float* v = ShapeVertex(s, i);
        const float d[2] = {p[0] - v[0], p[1] - v[1]};
        const float si = Dot(normals[i], d);
        // best is p's largest signed distance beyond any edge line; a positive value means p lies
        // outside.
        if (si > best) best = si, chosen = i;
    }
    if (!(best - R <= margin)) return 0;
    // Outside, the nearest point over all edges covers corner regions where no face normal fits.
    // For the square (0,0)-(1,1) and p at (2,2), the face separation is 1 but the nearest point is
    // the corner (1,1), about 1.414 away.
    if (best > 0.0f) {
        float q[2] = {0.0f, 0.0f}, nearest = kHuge;
        bool found = false;
        for (int32_t i = 0; i < edges; i++) {
            float c[2];
            ClosestOnEdge(p, ShapeVertex(s, i), ShapeVertex(s, (i + 1) % edges), c);
            const float d[2] = {p[0] - c[0], p[1] - c[1]};
            const float dd = Dot(d, d);
            if (!found || dd < nearest) found = true, nearest = dd, q[0] = c[0], q[1] = c[1], chosen = i;
        }
        const float d[2] = {p[0] - q[0], p[1] - q[1]};
        const float h = sqrtf(Dot(d, d));
        if (!(h - R <= margin)) return 0;
        if (h > 1e-9f) {
            n[0] = d[0] / h, n[1] = d[1] / h;
        } else {
            n[0] = 0.0f, n[1] = 1.0f;
        }
        PointResult(out, p, r, q, s.radius, n, h - R, uint32_t(chosen));
        return 1;
    }
    // Inside or on the core, p is projected onto the chosen face, and best - R gives the
    // (negative) separation.
    n[0] = normals[chosen][0], n[1] = normals[chosen][1];
    const float on_surface[2] = {p[0] - best * n[0], p[1] - best * n[1]};
    PointResult(out, p, r, on_surface, s.radius, n, best - R, uint32_t(chosen));
    return 1;
}

namespace {

// A copy of a placed shape moved by an offset, its extra vertices included.
struct MovedShape {
    PlacedShape2D shape;
    float more[8];
    void Take(const PlacedShape2D& s) {
        shape = s;
        // Polygons keep two floats per vertex beyond the fourth (count 6 gives 4 floats), and
        // segments with neighbours keep four. Copying them into the struct's own buffer lets
        // MoveFrom shift the copy without touching the original.
        const int32_t extra = s.count > 4 ? 2 * (VertexCount(s) - 4) : s.count == 2 && s.more ? 4 : 0;
        if (extra > 0) memcpy(more, s.more, sizeof(float) * size_t(extra));
        shape.more = extra > 0 ? more : nullptr;
    }
    void MoveFrom(const PlacedShape2D& s, float dx, float dy) {
        Take(s);
        shape.bounds[0] += dx, shape.bounds[2] += dx;
        shape.bounds[1] += dy, shape.bounds[3] += dy;
        shape.center[0] += dx, shape.center[1] += dy;
        for (int32_t k = 0; k < VertexCount(s); k++) {
            // Vertices are reached through ShapeVertex on the copy, so any extra ones moved are
            // those in the copied buffer.
            float* v = const_cast<float*>(ShapeVertex(shape, k));
            v[0] += dx, v[1] += dy;
        }
        // The segment's neighbour points move with it.
        if (s.count == 2 && shape.more)
            for (int k = 0; k < 4; k += 2) more[k] += dx, more[k + 1] += dy;
    }
};

// The slab test of two boxes; 1 on a hit, 0 when the general method decides.
int SlabSweep(const PlacedShape2D& a, const float d[2], const PlacedShape2D& b, float x, float eps, float* fraction,
              float normal[2]) {
    float l[2], hsum[2];
    bool apart = false;
    for (int k = 0; k < 2; k++) {
        // l is b's centre minus a's centre; hsum is the sum of the two half extents on that axis.
        l[k] = (b.bounds[k] + b.bounds[k + 2]) * 0.5f - (a.bounds[k] + a.bounds[k + 2]) * 0.5f;
        hsum[k] = (a.bounds[k + 2] - a.bounds[k]) * 0.5f + (b.bounds[k + 2] - b.bounds[k]) * 0.5f;
        // The boxes count as apart when the gap on any axis is at least x.
        if (fabsf(l[k]) - hsum[k] >= x) apart = true;
    }
    // Boxes already within x are left to the general method.
    if (!apart) return 0;
    float enter[2], leave[2];
    for (int k = 0; k < 2; k++) {
        const float H = hsum[k] + x;
        if (d[k] != 0.0f) {
            // Entry and exit times of the slab widened by x. Centres 0 and 5, half extents 1 each,
            // x = 0 and d = (10, 0) give entry 0.3 and exit 0.7.
            const float t0 = (l[k] - H) / d[k], t1 = (l[k] + H) / d[k];
            enter[k] = fminf(t0, t1);
            leave[k] = fmaxf(t0, t1);
        } else {
            // An axis with no motion must already overlap, or the slab test yields to the general
            // method.
            if (fabsf(l[k]) >= H) return 0;
            enter[k] = -kHuge;
            leave[k] = kHuge;
        }
    }
    const int axis = enter[1] > enter[0] ? 1 : 0;
    const float t = enter[axis];
    // A hit needs the latest entry to come before every exit and before the end of the motion.
    if (!(t < fminf(leave[0], leave[1])) || !(t < 1.0f)) return 0;
    // A hit at t = 0, or with motion on the hit axis too small for eps, is left to the general
    // method.
    if (!(t > 0.0f) || eps >= fabsf(d[axis])) return 0;
    const int other = 1 - axis;
    // The other axis is checked at t without x.
    if (!(fabsf(l[other] - d[other] * t) <= hsum[other])) return 0;
    *fraction = t;
    // The normal points towards b along the hit axis.
    normal[axis] = l[axis] > 0.0f ? 1.0f : -1.0f;
    normal[other] = 0.0f;
    return 1;
}

}  // namespace

int Sweep(const PlacedShape2D& a, const float motion[2], const PlacedShape2D& b, float target, float* fraction,
          float normal[2]) {
    // eps is a small fraction of the motion length, the smallest closing speed treated as moving.
    const float eps = sqrtf(Dot(motion, motion)) * 1e-4f;
    // Every miss of the slab test is left to the general method, which decides.
    if (a.axis_aligned && b.axis_aligned && SlabSweep(a, motion, b, target, eps, fraction, normal)) return 1;
    float n[2];
    float s = Separation(a, b, n);
    // Already within target, it reports a hit at 0 only when moving towards b along n; moving away
    // is no hit.
    if (s < target) {
        if (!(Dot(n, motion) > eps)) return 0;
        *fraction = 0.0f;
        normal[0] = n[0], normal[1] = n[1];
        return 1;
    }
    float t = 0.0f;
    MovedShape moved;
    // Each pass advances a copy of a by the remaining gap over the closing speed along the current
    // normal, then measures again.
    for (int iteration = 0; iteration < 32; iteration++) {
        const float v = Dot(n, motion);
        if (!(v > eps)) return 0;
        // With s = 1, target 0.1, motion (3,0) and n = (1,0), next = 0.9 / 3 = 0.3.
        const float next = t + (s - target) / v;
        // Reaching the end of the motion means a miss.
        if (!(next < 1.0f)) return 0;
        // A step that makes no progress stops the search with the current t.
        if (next <= t) break;
        moved.MoveFrom(a, next * motion[0], next * motion[1]);
        s = Separation(moved.shape, b, n);
        t = next;
        // Within 1e-5 of target the search stops; after 32 passes the last t is returned as a hit.
        if (s - target <= 1e-5f) break;
    }
    *fraction = t;
    normal[0] = n[0], normal[1] = n[1];
    return 1;
}
