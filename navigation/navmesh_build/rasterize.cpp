// Rasterizing build sources into a tile's area grid.
#include <cmath>
#include <cstdlib>

#include "navigation/navmesh_build/build_internal.h"

static float Dist2(float ax, float ay, float bx, float by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

// Squared distance from P to the segment a-b.
static float SegmentDist2(NavPoint2 a, NavPoint2 b, float px, float py) {
    // Clamps the projection parameter t to [0, 1]; a segment shorter than about 1e-6 keeps t at 0
    // and measures to a. Example: a (0,0), b (2,0), P (3,1) gives t 1.5, clamped to 1, result 2.
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = 0;
    if (len2 > 1e-12f) {
        t = ((px - a.x) * dx + (py - a.y) * dy) / len2;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
    return Dist2(px, py, a.x + t * dx, a.y + t * dy);
}

// No points gives 1e30, one point measures to that point, two to their segment, and three or more
// to a polygon whose interior counts as distance 0.
float ShapeDist2(const NavBuildSource* source, float px, float py) {
    const int count = source->point_count;
    const NavPoint2* p = source->points;
    if (count < 1) return 1e30f;
    if (count == 1) return Dist2(px, py, p[0].x, p[0].y);
    if (count == 2) return SegmentDist2(p[0], p[1], px, py);
    // Twice the signed shoelace area; its sign makes the edge test below work for either winding.
    float area2 = 0;
    for (int k = 0; k < count; k++) {
        const NavPoint2 &a = p[k], &b = p[(k + 1) % count];
        area2 += a.x * b.y - b.x * a.y;
    }
    const float sigma = area2 >= 0 ? 1.0f : -1.0f;
    bool inside = true;
    float best = 1e30f;
    for (int k = 0; k < count; k++) {
        const NavPoint2 &a = p[k], &b = p[(k + 1) % count];
        // With sigma applied, the cross product is negative only when P lies outside this edge; a
        // point on an edge counts as inside.
        if (sigma * ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) < 0) inside = false;
        best = std::fmin(best, SegmentDist2(a, b, px, py));
    }
    return inside ? 0.0f : best;
}

// Clips the parameter range [t0, t1] of a + t (b - a) to lo <= coordinate <= hi.
static bool ClipSlab(float a, float b, float lo, float hi, float* t0, float* t1) {
    // A parallel segment keeps its range only if a lies in the slab. Example: a 0, b 4, lo 1, hi 2
    // narrows [0, 1] to [0.25, 0.5].
    const float d = b - a;
    if (d == 0) return a >= lo && a <= hi;
    float ta = (lo - a) / d, tb = (hi - a) / d;
    if (ta > tb) {
        float swap = ta;
        ta = tb;
        tb = swap;
    }
    if (ta > *t0) *t0 = ta;
    if (tb < *t1) *t1 = tb;
    return *t0 <= *t1;
}

static float Gap(float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); }

// Squared distance from segment a-b to the axis-aligned square of half-size h around (cx, cy); it
// is 0 when clipping against both slabs still leaves a range.
float SegSquareDist2(float ax, float ay, float bx, float by, float cx, float cy, float h) {
    const float x0 = cx - h, x1 = cx + h, y0 = cy - h, y1 = cy + h;
    float t0 = 0, t1 = 1;
    if (ClipSlab(ax, bx, x0, x1, &t0, &t1) && ClipSlab(ay, by, y0, y1, &t0, &t1)) return 0;
    float best = 1e30f;
    // The segment misses the square here, so the closest pair involves a segment endpoint or a
    // square corner.
    const float ga = Gap(ax, x0, x1), gb = Gap(ay, y0, y1);
    best = std::fmin(best, ga * ga + gb * gb);
    const float gc = Gap(bx, x0, x1), gd = Gap(by, y0, y1);
    best = std::fmin(best, gc * gc + gd * gd);
    const NavPoint2 a{ax, ay}, b{bx, by};
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    const bool segment = Dist2(ax, ay, bx, by) > 1e-12f;
    for (const auto& c : corners)
        best = std::fmin(best, segment ? SegmentDist2(a, b, c[0], c[1]) : Dist2(c[0], c[1], ax, ay));
    return best;
}

static bool Finite(const NavBuildSource& s) {
    if (!std::isfinite(s.radius)) return false;
    for (int k = 0; k < s.point_count; k++)
        if (!std::isfinite(s.points[k].x) || !std::isfinite(s.points[k].y)) return false;
    return true;
}

// Blocked sorts as 1000, above every area RasterizeOne accepts.
static int32_t SortKey(const NavBuildSource& s) { return s.area == NAV_AREA_BLOCKED ? 1000 : s.area; }

// The grid is (n + 2b) cells square and row-major, and its cell (0, 0) is global cell (tx·n − b,
// ty·n − b).
static void RasterizeOne(const NavBuildSource& src, float v, int32_t n, int32_t b, int32_t tx, int32_t ty,
                         uint8_t* grid) {
    if (src.point_count <= 0 || src.point_count > 8 || uint32_t(src.area) > 31) return;
    // Points, radius and growth come from colliders: non-finite values would
    // make every range below meaningless.
    if (!Finite(src)) return;
    // Blocked geometry marks every cell it touches; other sources test cell centres.
    const bool conservative = !src.volume && src.area == NAV_AREA_BLOCKED;
    const float r = src.radius > 0 ? src.radius : 0.0f;
    float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
    for (int k = 0; k < src.point_count; k++) {
        min_x = std::fmin(min_x, src.points[k].x);
        min_y = std::fmin(min_y, src.points[k].y);
        max_x = std::fmax(max_x, src.points[k].x);
        max_y = std::fmax(max_y, src.points[k].y);
    }
    // Conservative padding adds half a cell diagonal: v 0.2 and r 0.5 give about 0.641.
    const float w = conservative ? 0.70711f * v + r : r;
    const int32_t s = n + 2 * b;
    // The grid's first global cell; the ranges are clamped to one cell beyond
    // the grid on either side before any conversion to an integer.
    const int64_t gx0 = int64_t(tx) * n - b, gy0 = int64_t(ty) * n - b;
    auto grid_range = [&](float lo, float hi, int64_t first, int32_t* out_lo, int32_t* out_hi) {
        // Example: lo 25.1, w 0, v 0.2, first 125 gives floor(125.5) − 1 − 125 = −1, one spare
        // cell below, which is then clamped to 0.
        const double a = std::floor(double(lo - w) / v) - 1 - double(first);
        const double z = std::floor(double(hi + w) / v) + 1 - double(first);
        if (!(z >= 0) || !(a < s)) return false;
        *out_lo = a < 0 ? 0 : int32_t(a);
        *out_hi = z > s - 1 ? s - 1 : int32_t(z);
        return true;
    };
    int32_t c0, c1, r0, r1;
    if (!grid_range(min_x, max_x, gx0, &c0, &c1) || !grid_range(min_y, max_y, gy0, &r0, &r1)) return;

    const float r2 = r * r;
    // Slightly under half a cell, so merely touching a cell's edge does not mark it.
    const float h = 0.4995f * v;
    for (int32_t gy = r0; gy <= r1; gy++) {
        const float cy = (float(gy0 + gy) + 0.5f) * v;
        for (int32_t gx = c0; gx <= c1; gx++) {
            const float cx = (float(gx0 + gx) + 0.5f) * v;
            float d2;
            if (!conservative) {
                d2 = ShapeDist2(&src, cx, cy);
            } else if (src.point_count >= 3) {
                d2 = ShapeDist2(&src, cx, cy);
                if (d2 != 0) {
                    d2 = 1e30f;
                    for (int k = 0; k < src.point_count; k++) {
                        const NavPoint2 &a = src.points[k], &e = src.points[(k + 1) % src.point_count];
                        d2 = std::fmin(d2, SegSquareDist2(a.x, a.y, e.x, e.y, cx, cy, h));
                    }
                }
            } else {
                const NavPoint2& a = src.points[0];
                const NavPoint2& e = src.points[src.point_count == 2 ? 1 : 0];
                if (r > 0) {
                    d2 = SegSquareDist2(a.x, a.y, e.x, e.y, cx, cy, h);
                } else {
                    // This square spans −0.501v to +0.499v about the centre, so a point on a
                    // shared edge marks only the cell above or to the right of it.
                    d2 = SegSquareDist2(a.x, a.y, e.x, e.y, cx - 0.001f * v, cy - 0.001f * v, 0.5f * v);
                    if (d2 != 0) continue;
                }
            }
            // With r 0, only a d2 of exactly 0 marks a cell.
            if (!(d2 == 0 || d2 < r2)) continue;
            uint8_t& cell = grid[gx + int64_t(s) * gy];
            const uint8_t a = uint8_t(src.area);
            // Geometry: an empty cell takes the area, blocked beats all, else the higher value
            // stays. Volumes replace non-empty, non-blocked cells, or any cell when
            // override_obstacles is set.
            if (!src.volume) {
                if (cell == NAV_CELL_EMPTY) cell = a;
                else if (cell == NAV_AREA_BLOCKED || a == NAV_AREA_BLOCKED) cell = NAV_AREA_BLOCKED;
                else if (cell < a) cell = a;
            } else if (src.override_obstacles || (cell != NAV_CELL_EMPTY && cell != NAV_AREA_BLOCKED)) {
                cell = a;
            }
        }
    }
}

// Returns 0 only if the order buffer cannot be allocated; bad arguments return 1 with nothing
// drawn. Geometry goes first, so volumes act on its result, and later volumes overwrite earlier
// ones.
int NavBuild_Rasterize(const NavBuildSource* sources, int32_t count, float voxel_size, int32_t tile_size,
                       int32_t border, int32_t tx, int32_t ty, uint8_t* grid) {
    if (!sources || count <= 0 || !grid || !(voxel_size > 0) || tile_size <= 0 || border < 0) return 1;
    int32_t* order = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
    if (!order) return 0;
    int32_t geometry = 0;
    for (int32_t i = 0; i < count; i++)
        if (!sources[i].volume) order[geometry++] = i;
    int32_t total = geometry;
    for (int32_t i = 0; i < count; i++)
        if (sources[i].volume) order[total++] = i;
    // Volumes by key, stable: lower areas first, not-walkable volumes last.
    for (int32_t i = geometry + 1; i < total; i++) {
        const int32_t index = order[i];
        int32_t j = i;
        while (j > geometry && SortKey(sources[order[j - 1]]) > SortKey(sources[index])) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = index;
    }
    for (int32_t i = 0; i < total; i++)
        RasterizeOne(sources[order[i]], voxel_size, tile_size, border, tx, ty, grid);
    free(order);
    return 1;
}
