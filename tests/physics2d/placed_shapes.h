/*
 * Builds PlacedShape2D records by hand for the geometry tests. Every maker goes through Polygon,
 * which stores the first four points inline in placed.points and any further ones in this object's
 * own more array. Finish then derives the bounds and centre. Because placed.more may point into
 * the same object's array, copies go through the custom assignment, which aims the pointer at the
 * copy's array and not the source's. A circle is one point with a radius, a segment two points,
 * and a box four counter-clockwise corners marked axis-aligned.
 */
#pragma once
// Placed shapes made by hand for the geometry tests: circles, segments,
// axis-aligned boxes and convex polygons, with their own storage for the
// vertices beyond the fourth and for a segment's neighbours.

#include <cmath>
#include <initializer_list>

#include "physics2d/shapes/shape.h"

struct TestShape {
    PlacedShape2D placed{};
    // Eight floats: room for points five to eight of a polygon, or for a chain segment's previous
    // and next points.
    float more[8] = {};

    TestShape() = default;
    // Copying is routed through the assignment so the more pointer is fixed up in both cases.
    TestShape(const TestShape& other) { *this = other; }
    TestShape& operator=(const TestShape& other) {
        placed = other.placed;
        for (int k = 0; k < 8; k++) more[k] = other.more[k];
        // The pointer is only redirected when the source used its array; otherwise it keeps the
        // source's value.
        if (other.placed.more) placed.more = more;
        return *this;
    }

    void Finish() {
        float* b = placed.bounds;
        // Bounds start at the float limits so the first point sets them. With no points they stay
        // inverted and the centre is left as it was.
        b[0] = b[1] = 3.4e38f;
        b[2] = b[3] = -3.4e38f;
        float cx = 0.0f, cy = 0.0f;
        for (int k = 0; k < placed.count; k++) {
            // Point k from the fifth on is read from more at offset 2 * (k - 4): k = 5 reads
            // more[2] and more[3].
            const float* p = k < 4 ? placed.points[k] : more + 2 * (k - 4);
            // The radius widens the box on every side: a circle at (1, 2) with radius 0.5 gets
            // bounds (0.5, 1.5) to (1.5, 2.5).
            b[0] = fminf(b[0], p[0] - placed.radius), b[1] = fminf(b[1], p[1] - placed.radius);
            b[2] = fmaxf(b[2], p[0] + placed.radius), b[3] = fmaxf(b[3], p[1] + placed.radius);
            cx += p[0], cy += p[1];
        }
        // The centre is the plain average of the vertices, not the area centroid.
        if (placed.count > 0) placed.center[0] = cx / float(placed.count), placed.center[1] = cy / float(placed.count);
    }

    static TestShape Polygon(std::initializer_list<std::initializer_list<float>> points, float radius = 0.0f) {
        TestShape s;
        int k = 0;
        for (const auto& p : points) {
            float* out = k < 4 ? s.placed.points[k] : s.more + 2 * (k - 4);
            // Only the first two numbers of each point are read, so every inner list must hold at
            // least two.
            out[0] = *p.begin(), out[1] = *(p.begin() + 1);
            k++;
        }
        s.placed.count = k;
        s.placed.radius = radius;
        // Left null up to four points, so Finish and the copy leave more unused.
        if (k > 4) s.placed.more = s.more;
        s.placed.material = 0;
        s.Finish();
        return s;
    }
    static TestShape Box(float cx, float cy, float hx, float hy) {
        TestShape s = Polygon({{cx - hx, cy - hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}, {cx - hx, cy + hy}});
        // Set after Finish, so the bounds are those of the four corners.
        s.placed.axis_aligned = 1;
        return s;
    }
    static TestShape Circle(float x, float y, float r) {
        // One point with a radius: the bounds are (x - r, y - r) to (x + r, y + r), and the centre
        // is (x, y).
        TestShape s = Polygon({{x, y}}, r);
        return s;
    }
    static TestShape Segment(float ax, float ay, float bx, float by, float r = 0.0f) {
        return Polygon({{ax, ay}, {bx, by}}, r);
    }
    // A chain segment with its two neighbour points.
    static TestShape ChainSegment(float px, float py, float ax, float ay, float bx, float by, float nx, float ny) {
        // The neighbours are written after Finish, and the count stays 2, so they affect neither
        // the bounds nor the centre.
        TestShape s = Segment(ax, ay, bx, by);
        // more[0..1] holds the point before a, and more[2..3] the point after b.
        s.more[0] = px, s.more[1] = py, s.more[2] = nx, s.more[3] = ny;
        // Set although the count is only 2, since here more carries the neighbours and not extra
        // vertices.
        s.placed.more = s.more;
        return s;
    }
};
