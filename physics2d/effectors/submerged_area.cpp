// The part of a shape below a fluid surface: polygons clipped to the
// half-plane, circles and capsules as clipped rectangles plus circle-polygon
// intersections, each with its area and centroid.

#include <cmath>

#include "physics2d/effectors/effectors.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/shapes/shape.h"

namespace {

const float kPi = 3.14159265f;

float Cross(const float a[2], const float b[2]) { return a[0] * b[1] - a[1] * b[0]; }

// Area and centroid of a counter-clockwise polygon; 0 for fewer than 3 points.
float PolygonArea(const float (*p)[2], int32_t n, float centroid[2]) {
    // The shoelace sum gives twice the area, and the first moments give the centroid. For the
    // square (0,0),(1,0),(1,1),(0,1) the area is 1 and the centroid (0.5,0.5). A clockwise or
    // degenerate polygon returns 0 and leaves centroid unchanged.
    if (n < 3) return 0.0f;
    float area2 = 0.0f, mx = 0.0f, my = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        const float* a = p[i];
        const float* b = p[(i + 1) % n];
        const float cross = Cross(a, b);
        area2 += cross;
        mx += (a[0] + b[0]) * cross;
        my += (a[1] + b[1]) * cross;
    }
    const float area = 0.5f * area2;
    if (!(area > 0.0f)) return 0.0f;
    centroid[0] = mx / (6.0f * area);
    centroid[1] = my / (6.0f * area);
    return area;
}

// Direction angle by the octant polynomial, in radians.
float OctantAtan2(float y, float x) {
    const float ax = fabsf(x), ay = fabsf(y);
    // t = min/max lies in 0..1; the tiny addend keeps t at 0 rather than NaN when x and y are both
    // 0.
    const float t = fminf(ax, ay) / (fmaxf(ax, ay) + 1.1754944e-38f);
    const float t2 = t * t;
    float a = t + t * t2 * (-0.33213073f + 0.18681417f * t2 - 0.09409795f * t2 * t2 + 0.024840284f * t2 * t2 * t2);
    // The polynomial covers the octant where |y| ≤ |x|; the other cases are mirrored, and the sign
    // of y decides the sign of the result.
    if (ay > ax) a = 1.5707964f - a;
    if (x < 0.0f) a = kPi - a;
    return y < 0.0f ? -a : a;
}

// The circle (E, r) inside the convex counter-clockwise polygon q; area and centroid.
float CircleInPolygon(const float e[2], float r, const float (*q)[2], int32_t n, float centroid[2]) {
    if (n < 3) return 0.0f;
    const float r2 = r * r;
    bool all_inside = true;
    for (int32_t i = 0; i < n && all_inside; i++) {
        const float dx = q[i][0] - e[0], dy = q[i][1] - e[1];
        all_inside = dx * dx + dy * dy <= r2;
    }
    // If every vertex is within the circle, the polygon lies inside the circle and the
    // intersection is the polygon itself.
    if (all_inside) return PolygonArea(q, n, centroid);
    // At most 24 chords are recorded; edges after that are not examined.
    float entry[24][2], exit[24][2];
    int32_t chords = 0;
    for (int32_t i = 0; i < n && chords < 24; i++) {
        // Points are taken relative to the centre E, so the moments below are offsets that are
        // added back to e at the end.
        const float p[2] = {q[i][0] - e[0], q[i][1] - e[1]};
        const float d[2] = {q[(i + 1) % n][0] - q[i][0], q[(i + 1) % n][1] - q[i][1]};
        const float a = d[0] * d[0] + d[1] * d[1];
        if (!(a > 0.0f)) continue;
        const float b = 2.0f * (p[0] * d[0] + p[1] * d[1]);
        const float c = p[0] * p[0] + p[1] * p[1] - r2;
        const float disc = b * b - 4.0f * a * c;
        if (!(disc > 0.0f)) continue;
        const float root = sqrtf(disc);
        // The roots of |p + t·d|² = r² are clamped to the edge's 0..1 range. A tangent or missing
        // edge (disc ≤ 0) or a span outside the edge adds no chord.
        const float t0 = fmaxf((-b - root) / (2.0f * a), 0.0f), t1 = fminf((-b + root) / (2.0f * a), 1.0f);
        if (!(t0 < t1)) continue;
        entry[chords][0] = p[0] + t0 * d[0], entry[chords][1] = p[1] + t0 * d[1];
        exit[chords][0] = p[0] + t1 * d[0], exit[chords][1] = p[1] + t1 * d[1];
        chords++;
    }
    if (chords == 0) {
        // The circle lies wholly inside Q or wholly outside it.
        for (int32_t i = 0; i < n; i++) {
            const float* a = q[i];
            const float* b = q[(i + 1) % n];
            const float edge[2] = {b[0] - a[0], b[1] - a[1]};
            const float to_e[2] = {e[0] - a[0], e[1] - a[1]};
            // A centre to the right of any counter-clockwise edge is outside Q, so there is no
            // overlap.
            if (Cross(edge, to_e) < 0.0f) return 0.0f;
        }
        centroid[0] = e[0], centroid[1] = e[1];
        return kPi * r2;
    }
    float area = 0.0f, mx = 0.0f, my = 0.0f;
    // Each chord adds the triangle from E to its entry and exit points, then the circular sector
    // from its exit round to the next chord's entry.
    for (int32_t k = 0; k < chords; k++) {
        const float* a = entry[k];
        const float* b = exit[k];
        const float cross = Cross(a, b);
        area += 0.5f * cross;
        mx += (a[0] + b[0]) * cross / 6.0f;
        my += (a[1] + b[1]) * cross / 6.0f;
        const float* next = entry[(k + 1) % chords];
        if (b[0] == next[0] && b[1] == next[1]) continue;
        float phi = OctantAtan2(next[1], next[0]) - OctantAtan2(b[1], b[0]);
        // Adds up to four full turns so that the sector angle becomes non-negative.
        for (int guard = 0; phi < 0.0f && guard < 4; guard++) phi += 2.0f * kPi;
        if (phi < 0.0f) phi = 0.0f;
        area += 0.5f * r2 * phi;
        mx += (r2 / 3.0f) * (next[1] - b[1]);
        my += (r2 / 3.0f) * (b[0] - next[0]);
    }
    if (!(area > 0.0f)) return 0.0f;
    centroid[0] = e[0] + mx / area;
    centroid[1] = e[1] + my / area;
    return area;
}

// The square of half-size 2r around an end point, clipped to the fluid and,
// for a capsule end, to the side beyond the end; then the circle inside it.
float EndCircle(const float e[2], float r, const float up[2], float level, const float* outward, float centroid[2]) {
    // The square of half-size 2r covers the whole circle. For a capsule end, clipping to the half
    // beyond the end keeps the rectangle between the ends from being counted twice.
    const float h = 2.0f * r;
    const float square[4][2] = {{e[0] - h, e[1] - h}, {e[0] + h, e[1] - h}, {e[0] + h, e[1] + h}, {e[0] - h, e[1] + h}};
    float wet[8][2], beyond[8][2];
    int32_t n = ClipHalfplane(square, 4, up, level, wet);
    if (outward && n >= 3) {
        const float inward[2] = {-outward[0], -outward[1]};
        // The offset is inward · e, so only points at or beyond e along `outward` are kept.
        n = ClipHalfplane(wet, n, inward, inward[0] * e[0] + inward[1] * e[1], beyond);
        if (n < 3) return 0.0f;
        return CircleInPolygon(e, r, beyond, n, centroid);
    }
    if (n < 3) return 0.0f;
    return CircleInPolygon(e, r, wet, n, centroid);
}

struct Sum {
    float area = 0.0f, mx = 0.0f, my = 0.0f;
    // Collects area-weighted centroids; parts that are not positive, NaN included, are ignored.
    void Add(float a, const float c[2]) {
        if (!(a > 0.0f)) return;
        area += a;
        mx += a * c[0];
        my += a * c[1];
    }
};

}  // namespace

// Clips one edge at a time: points with p · normal - offset ≤ 0 are kept, and an edge that
// strictly crosses the line adds its crossing point. Example: the unit square with normal (0,1)
// and offset 0.5 keeps (0,0),(1,0),(1,0.5),(0,0.5).
int32_t ClipHalfplane(const float (*p)[2], int32_t count, const float normal[2], float offset, float (*out)[2]) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const float* a = p[i];
        const float* b = p[(i + 1) % count];
        const float sa = a[0] * normal[0] + a[1] * normal[1] - offset;
        const float sb = b[0] * normal[0] + b[1] * normal[1] - offset;
        if (sa <= 0.0f) out[n][0] = a[0], out[n][1] = a[1], n++;
        if ((sa < 0.0f && sb > 0.0f) || (sa > 0.0f && sb < 0.0f)) {
            const float f = sa / (sa - sb);
            out[n][0] = a[0] + f * (b[0] - a[0]);
            out[n][1] = a[1] + f * (b[1] - a[1]);
            n++;
        }
    }
    return n;
}

float SubmergedArea(const PlacedShape2D& s, const float up[2], float level, float centroid[2]) {
    // Polygons use at most their first eight vertices; clipping them fits the 16-point buffer.
    if (s.count >= 3) {
        float vertices[8][2], wet[16][2];
        const int32_t n = s.count > 8 ? 8 : s.count;
        for (int32_t k = 0; k < n; k++) vertices[k][0] = ShapeVertex(s, k)[0], vertices[k][1] = ShapeVertex(s, k)[1];
        return PolygonArea(wet, ClipHalfplane(vertices, n, up, level, wet), centroid);
    }
    const float r = s.radius;
    // Only a one-point circle or a two-point capsule with a positive radius is handled; anything
    // else has no submerged area.
    if ((s.count != 1 && s.count != 2) || !(r > 0.0f)) return 0.0f;
    Sum sum;
    float part[2];
    const float* p0 = s.points[0];
    float d[2] = {0.0f, 0.0f}, length = 0.0f;
    if (s.count == 2) {
        d[0] = s.points[1][0] - p0[0], d[1] = s.points[1][1] - p0[1];
        length = sqrtf(d[0] * d[0] + d[1] * d[1]);
    }
    // A capsule whose points nearly coincide is handled as a single circle at p0.
    if (length > 1e-9f) {
        const float* p1 = s.points[1];
        const float u[2] = {d[0] / length, d[1] / length};
        // The rectangle between the end centres spans r on each side of the segment.
        const float nr[2] = {u[1] * r, -u[0] * r};  // right of the segment
        const float body[4][2] = {{p0[0] + nr[0], p0[1] + nr[1]}, {p1[0] + nr[0], p1[1] + nr[1]},
                                  {p1[0] - nr[0], p1[1] - nr[1]}, {p0[0] - nr[0], p0[1] - nr[1]}};
        float wet[8][2];
        const int32_t n = ClipHalfplane(body, 4, up, level, wet);
        if (n >= 3) sum.Add(PolygonArea(wet, n, part), part);
        const float back[2] = {-u[0], -u[1]};
        // The start cap is clipped beyond p0 along -u, and the end cap beyond p1 along u.
        sum.Add(EndCircle(p0, r, up, level, back, part), part);
        sum.Add(EndCircle(p1, r, up, level, u, part), part);
    } else {
        sum.Add(EndCircle(p0, r, up, level, nullptr, part), part);
    }
    if (!(sum.area > 0.0f)) return 0.0f;
    centroid[0] = sum.mx / sum.area;
    centroid[1] = sum.my / sum.area;
    return sum.area;
}
