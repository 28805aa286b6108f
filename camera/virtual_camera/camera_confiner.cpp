// The camera confiner: the region a view's centre may occupy inside a shape,
// its per-camera cache, and the damped correction of a virtual camera.

#include "camera/virtual_camera/camera_confiner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/app.h"
#include "core/log/log.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// The damping step uses this constant so that after `damping` seconds only 1% of the gap to the
// target correction is left. For example, with dt equal to damping, k = 1 - exp(-ln 100) = 0.99.
constexpr float kLn100 = 4.6051702f;
// A cache row whose last_used is more than this many frames behind state->frame is freed by
// CameraConfiner_TrimCache.
constexpr uint32_t kUnusedFrames = 600;

const KST_FieldDesc confiner_fields[] = {
    {"bounding_shape", FIELD_ENTITY, offsetof(CameraConfiner2D, bounding_shape)},
    {"damping", FIELD_FLOAT, offsetof(CameraConfiner2D, damping)},
};

struct Point {
    double x, y;
};

// This is the shoelace sum: it is positive for counterclockwise loops and negative for clockwise
// ones. For example, the square (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 = 2, which gives an area of
// 1.
double SignedArea(const std::vector<Point>& loop) {
    double sum = 0.0;
    for (size_t i = 0, n = loop.size(); i < n; i++) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5;
}

// Points are ordered by x, then by y. EdgeSweep sorts the rectangle corners with this order for
// its monotone-chain hull.
int ComparePoint(const Point& a, const Point& b) {
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    return 0;
}

// The result is positive when o→a→b turns counterclockwise, negative when it turns clockwise, and
// zero when the three points are collinear.
double Cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether two edges cross at a point inside both.
bool EdgesCross(const Point& a, const Point& b, const Point& c, const Point& d) {
    // Every sign test is strict, so edges that only touch, or that overlap on one line, do not
    // count as crossing.
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// A path that crosses itself is no outline: the sweep that cuts the
// forbidden area needs edges that do not cross (touching is fine).
bool CrossesItself(const std::vector<Point>& path) {
    const size_t n = path.size();
    // The check is quadratic in the path length. Starting j at i+2 skips the edge that follows
    // edge i, because the two share an endpoint.
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 2; j < n; j++) {
            if (i == 0 && j == n - 1) continue;  // neighbours across the closing corner
            if (EdgesCross(path[i], path[(i + 1) % n], path[j], path[(j + 1) % n])) return true;
        }
    return false;
}

// The convex hull of the view rectangles (centre +- (hx, hy)) at both ends of
// an edge: the area the view sweeps along it. 0 when the hull is degenerate.
int EdgeSweep(const Point& a, const Point& b, double hx, double hy, ConvexPiece* out) {
    // These are the corners of the view rectangle centred on a, followed by the corners of the one
    // centred on b.
    Point corners[8] = {{a.x - hx, a.y - hy}, {a.x + hx, a.y - hy}, {a.x + hx, a.y + hy}, {a.x - hx, a.y + hy},
                        {b.x - hx, b.y - hy}, {b.x + hx, b.y - hy}, {b.x + hx, b.y + hy}, {b.x - hx, b.y + hy}};
    std::sort(corners, corners + 8, [](const Point& p, const Point& q) { return ComparePoint(p, q) < 0; });
    Point hull[16];
    int k = 0;
    // This builds the lower chain. Popping on <= 0 also drops collinear points, so the hull keeps
    // only strict corners. For example, the edge (0,0)→(2,0) with hx = hy = 1 gives the 4-corner
    // rectangle (-1,-1),(3,-1),(3,1),(-1,1).
    for (int i = 0; i < 8; i++) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], corners[i]) <= 0) k--;
        hull[k++] = corners[i];
    }
    // The upper chain starts at index 6 because corner 7 already ended the lower chain. Setting
    // `lower` to k+1 stops the pops from eating into the lower chain.
    for (int i = 6, lower = k + 1; i >= 0; i--) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], corners[i]) <= 0) k--;
        hull[k++] = corners[i];
    }
    k--;  // the closing point repeats the first
    if (k < 3 || k > 8) return 0;
    // The piece is zeroed first, so the point slots past `count` hold zeros.
    memset(out, 0, sizeof *out);
    out->count = k;
    for (int i = 0; i < k; i++) {
        out->points[i][0] = float(hull[i].x);
        out->points[i][1] = float(hull[i].y);
    }
    return 1;
}

// Each byte is XORed in and then multiplied. Because the hash of one buffer seeds the next,
// several buffers fold into one key.
uint64_t Fnv(uint64_t hash, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// A region build or shape gather that ran out of memory; nothing it made is kept.
constexpr int kNoMemory = -1;

// The shape of the bounding entity in world space: paths of 2D points.
int GatherPaths(App* app, Entity shape, std::vector<float>* points, std::vector<int32_t>* counts) {
    // The outputs are cleared first, so a return of 0 always leaves both vectors empty.
    points->clear();
    counts->clear();
    if (Entity_GenerationOf(shape) == 0 || !Entity_IsAlive(app, shape)) return 0;
    float m[16];
    // The matrix is read as column-major: x' = m0·x + m4·y + m12 and y' = m1·x + m5·y + m13. Z is
    // ignored.
    Transform_WorldMatrix(m, app, shape);
    auto add = [&](float x, float y) {
        points->push_back(m[0] * x + m[4] * y + m[12]);
        points->push_back(m[1] * x + m[5] * y + m[13]);
    };
    // The sources are tried in order: composite collider, then polygon collider, then box
    // collider. The first one that yields points wins.
    if (Component_IsEnabled(app, shape, KST_TYPE_COMPOSITE_COLLIDER2D)) {
        const int32_t paths = CompositeCollider2D_PathCount(app, shape);
        std::vector<float> path;
        for (int32_t k = 0; k < paths; k++) {
            // The first call, with no buffer, only returns the point count. The second call fills
            // the buffer that was sized from that count.
            const int32_t count = CompositeCollider2D_GetPath(app, shape, k, nullptr, 0);
            path.resize(size_t(count) * 2);
            CompositeCollider2D_GetPath(app, shape, k, path.data(), count);
            for (int32_t i = 0; i < count; i++) add(path[size_t(i) * 2], path[size_t(i) * 2 + 1]);
            counts->push_back(count);
        }
        // A composite collider with no paths falls through to the polygon and box checks.
        if (paths > 0) return 1;
    }
    const PolygonCollider2D* polygon =
        static_cast<const PolygonCollider2D*>(Component_Get(app, shape, KST_TYPE_POLYGON_COLLIDER2D));
    if (polygon && Component_IsEnabled(app, shape, KST_TYPE_POLYGON_COLLIDER2D)) {
        int32_t count = 0;
        const float* p = LinePoints_Get(app, polygon->points, &count);
        if (p && count > 0) {
            // Line points are stored as x, y, z triples. Z is dropped, and the collider offset is
            // added before the world transform.
            for (int32_t i = 0; i < count; i++) add(p[i * 3] + polygon->offset[0], p[i * 3 + 1] + polygon->offset[1]);
            counts->push_back(count);
            return 1;
        }
    }
    const BoxCollider2D* box = static_cast<const BoxCollider2D*>(Component_Get(app, shape, KST_TYPE_BOX_COLLIDER2D));
    if (box && Component_IsEnabled(app, shape, KST_TYPE_BOX_COLLIDER2D)) {
        // The four corners go counterclockwise around the box offset. Box rotation comes only from
        // the entity's world matrix.
        float hx = box->size[0] * 0.5f, hy = box->size[1] * 0.5f, ox = box->offset[0], oy = box->offset[1];
        add(ox - hx, oy - hy);
        add(ox + hx, oy - hy);
        add(ox + hx, oy + hy);
        add(ox - hx, oy + hy);
        counts->push_back(4);
        return 1;
    }
    return 0;
}

// GatherPaths, or kNoMemory when the paths cannot be held.
int GatherShape(App* app, Entity shape, std::vector<float>* points, std::vector<int32_t>* counts) {
    // Only allocation failures from the vectors are turned into kNoMemory. Any points already
    // pushed stay in the outputs.
    try {
        return GatherPaths(app, shape, points, counts);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

// This looks up the camera's row by linear search. If none exists, it appends one, doubling the
// capacity from 4. On realloc failure it returns null and the existing rows are kept.
ConfinerCacheRow* CacheRow(VirtualCameraState* state, Entity camera) {
    for (int32_t i = 0; i < state->confiner_count; i++)
        if (state->confiner_rows[i].camera == camera) return &state->confiner_rows[i];
    if (state->confiner_count == state->confiner_capacity) {
        int32_t capacity = state->confiner_capacity ? state->confiner_capacity * 2 : 4;
        void* grown = realloc(state->confiner_rows, size_t(capacity) * sizeof(ConfinerCacheRow));
        if (!grown) return nullptr;
        state->confiner_rows = static_cast<ConfinerCacheRow*>(grown);
        state->confiner_capacity = capacity;
    }
    ConfinerCacheRow* row = &state->confiner_rows[state->confiner_count++];
    // Zeroing leaves the new row's region empty, so a later CameraRegion_Free on it frees nothing.
    memset(row, 0, sizeof *row);
    row->camera = camera;
    row->key = 0;  // the hash never starts from 0 on real data, so the first look-up rebuilds
    return row;
}

}  // namespace

const KST_TypeDesc camera_confiner2d_desc = {
    "CameraConfiner2D", sizeof(CameraConfiner2D), alignof(CameraConfiner2D), 0, 0, 0, 0,
    confiner_fields, int32_t(sizeof confiner_fields / sizeof confiner_fields[0]),
};

// Both arrays are freed and the struct is zeroed, so calling this again on the same region frees
// nothing.
void CameraRegion_Free(CameraRegion* region) {
    free(region->points);
    free(region->counts);
    memset(region, 0, sizeof *region);
}

namespace {

// BuildRegion's work: 1 with a region, 0 when there is none, kNoMemory when
// memory ran out before the region was made.
int RegionBuild(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                CameraRegion* out) {
    // The output is zeroed before any early return, so callers can always pass it to
    // CameraRegion_Free.
    memset(out, 0, sizeof *out);
    // The `!(h > 0)` form also rejects NaN half sizes.
    if (!points || !counts || path_count <= 0 || !(hx > 0.0f) || !(hy > 0.0f)) return 0;
    int64_t total = 0;
    // Negative counts are treated as 0, here and when walking the point array below.
    for (int32_t k = 0; k < path_count; k++) total += std::max(counts[k], 0);
    if (total < 3) return 0;
    // The paths, without points that are not finite.
    std::vector<std::vector<Point>> paths;
    Point low{1e300, 1e300}, high{-1e300, -1e300};
    const float* p = points;
    for (int32_t k = 0; k < path_count; k++) {
        const int32_t n = std::max(counts[k], 0);
        std::vector<Point> path;
        for (int32_t i = 0; i < n; i++) {
            if (!std::isfinite(p[i * 2]) || !std::isfinite(p[i * 2 + 1])) continue;
            path.push_back({p[i * 2], p[i * 2 + 1]});
        }
        // The pointer advances by the full count, including skipped non-finite points, so the next
        // path starts at the right offset.
        p += size_t(n) * 2;
        // A path with fewer than three finite points is dropped quietly, but one self-crossing
        // path fails the whole build.
        if (path.size() < 3) continue;
        if (CrossesItself(path)) return 0;
        for (const Point& q : path) {
            low = {std::min(low.x, q.x), std::min(low.y, q.y)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y)};
        }
        paths.push_back(std::move(path));
    }
    if (paths.empty()) return 0;

    // The forbidden area: a rectangle well around the shape with the shape's
    // paths as clockwise holes, cut into convex pieces...
    const double wx = 2.0 * hx + 1.0, wy = 2.0 * hy + 1.0;
    std::vector<float> loops = {float(low.x - wx),  float(low.y - wy), float(high.x + wx), float(low.y - wy),
                                float(high.x + wx), float(high.y + wy), float(low.x - wx), float(high.y + wy)};
    std::vector<int32_t> loop_counts = {4};
    int64_t shape_points = 0;
    for (std::vector<Point>& path : paths) {
        // Counterclockwise paths are reversed, so every hole goes in clockwise whatever winding
        // the collider used.
        if (SignedArea(path) > 0) std::reverse(path.begin(), path.end());
        for (const Point& q : path) loops.insert(loops.end(), {float(q.x), float(q.y)});
        loop_counts.push_back(int32_t(path.size()));
        shape_points += int64_t(path.size());
    }
    // This sets a fixed buffer for the convex pieces. A result longer than `room` is cut to
    // `room`, and room values that would not fit in int32 give no region.
    const int64_t room = 4 * shape_points + 64;
    if (room > INT32_MAX / 2) return 0;
    std::vector<ConvexPiece> pieces(static_cast<size_t>(room));
    const int32_t cut = Polygon_DecomposeWithHoles(loops.data(), loop_counts.data(), int32_t(loop_counts.size()),
                                                   pieces.data(), int32_t(room));
    pieces.resize(size_t(std::min<int64_t>(cut, room)));
    // ... grown by the area the view sweeps along every edge of the shape.
    for (const std::vector<Point>& path : paths)
        for (size_t i = 0, n = path.size(); i < n; i++) {
            // The view's centre is forbidden wherever the rectangle would overlap an edge. Each
            // edge's swept hull is therefore added as one more convex piece.
            ConvexPiece sweep;
            if (EdgeSweep(path[i], path[(i + 1) % n], hx, hy, &sweep)) pieces.push_back(sweep);
        }

    // The holes of the grown forbidden area (its clockwise loops) are the region.
    float* united = nullptr;
    int32_t* united_counts = nullptr;
    int32_t united_loops = 0;
    // The union of all pieces is returned as malloc'd loops, using 1e-5 as the merge tolerance.
    Polygon_Union(pieces.data(), int32_t(pieces.size()), 1e-5f, &united, &united_counts, &united_loops);
    // Freed also when memory runs out below.
    const std::unique_ptr<float, void (*)(void*)> united_owner(united, free);
    const std::unique_ptr<int32_t, void (*)(void*)> counts_owner(united_counts, free);
    std::vector<float> region_points;
    std::vector<int32_t> region_counts;
    const float* loop = united;
    for (int32_t k = 0; k < united_loops; k++) {
        const int32_t n = united_counts[k];
        std::vector<Point> ring;
        for (int32_t i = 0; i < n; i++) ring.push_back({loop[i * 2], loop[i * 2 + 1]});
        // A clockwise (negative-area) loop is a hole in the forbidden union, meaning a place the
        // whole view fits. Counterclockwise loops, such as the outer boundary, are discarded.
        if (SignedArea(ring) < 0) {
            region_points.insert(region_points.end(), loop, loop + size_t(n) * 2);
            region_counts.push_back(n);
        }
        loop += size_t(n) * 2;
    }
    if (region_counts.empty()) return 0;
    // The result is copied into malloc'd arrays so the owner can release it with
    // CameraRegion_Free.
    out->points = static_cast<float*>(malloc(region_points.size() * sizeof(float)));
    out->counts = static_cast<int32_t*>(malloc(region_counts.size() * sizeof(int32_t)));
    // If only one allocation succeeded, it is freed and out is zeroed again.
    if (!out->points || !out->counts) {
        CameraRegion_Free(out);
        return kNoMemory;
    }
    memcpy(out->points, region_points.data(), region_points.size() * sizeof(float));
    memcpy(out->counts, region_counts.data(), region_counts.size() * sizeof(int32_t));
    out->loop_count = int32_t(region_counts.size());
    return 1;
}

// RegionBuild, memory running out told apart from a view that does not fit.
int RegionTry(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
              CameraRegion* out) {
    try {
        return RegionBuild(points, counts, path_count, hx, hy, out);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

// BuildRegionFitting's work: 1, 0 or kNoMemory as RegionBuild; a search cut
// short by memory keeps no region.
int RegionFit(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
              CameraRegion* out) {
    // The full-size attempt is tried first. Success, or running out of memory, is returned as is;
    // only 0 starts the shrink search.
    const int first = RegionTry(points, counts, path_count, hx, hy, out);
    if (first != 0) return first;
    CameraRegion probe;
    bool no_memory = false;
    // Any out-of-memory result is remembered, and both searches stop at the next step once it is
    // set.
    auto fits = [&](float x, float y, CameraRegion* region) {
        const int built = RegionTry(points, counts, path_count, x, y, region);
        no_memory = no_memory || built == kNoMemory;
        return built == 1;
    };
    // The largest factor in 0..1 for which the half sizes it scales still fit.
    auto search = [&](float sx, float sy, int keep) {
        float low = 0.0f, high = 1.0f;
        for (int step = 0; step < 16 && !no_memory; step++) {
            float mid = (low + high) * 0.5f;
            // The scaled sizes are floored at 1e-4 because RegionBuild rejects half sizes that are
            // not positive.
            if (fits(std::max(sx * mid, 1e-4f), std::max(sy * mid, 1e-4f), &probe)) {
                low = mid;
                if (keep) {
                    CameraRegion_Free(out);
                    *out = probe;
                } else {
                    CameraRegion_Free(&probe);
                }
            } else {
                high = mid;
            }
        }
        return low;
    };
    // Each axis is first capped on its own, with the other half size near zero. For example, a
    // shape 10 wide with hx = 8 fails, and the search settles just under a factor of 0.625, so hx
    // ends up just under 5.
    if (!fits(hx, 1e-4f, &probe))
        hx *= search(hx, 0.0f, 0);
    else
        CameraRegion_Free(&probe);
    if (!no_memory && !fits(1e-4f, hy, &probe))
        hy *= search(0.0f, hy, 0);
    else
        CameraRegion_Free(&probe);
    // If both capped sizes fit together, that region is the result.
    if (!no_memory && fits(std::max(hx, 1e-4f), std::max(hy, 1e-4f), out)) return 1;
    // Otherwise both half sizes are scaled down together, and the largest fitting region is kept
    // in out.
    if (!no_memory) search(hx, hy, 1);
    if (no_memory) {
        CameraRegion_Free(out);
        return kNoMemory;
    }
    // The result is 1 only if the search stored a region with loops.
    return out->loop_count > 0;
}

}  // namespace

int BuildRegion(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                CameraRegion* out) {
    // Running out of memory is folded into 0 here.
    return RegionTry(points, counts, path_count, hx, hy, out) == 1;
}

int BuildRegionFitting(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                       CameraRegion* out) {
    return RegionFit(points, counts, path_count, hx, hy, out) == 1;
}

// Each loop gets an even-odd ray test. If p is inside any loop, it is returned as is. Otherwise p
// snaps to the nearest point on any loop edge, including edges of loops it is outside.
void RegionNearest(const CameraRegion* region, const float p[2], float out[2]) {
    out[0] = p[0];
    out[1] = p[1];
    if (!region || region->loop_count <= 0) return;
    const float* loop = region->points;
    for (int32_t k = 0; k < region->loop_count; k++) {
        int32_t n = region->counts[k];
        bool inside = false;
        for (int32_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = loop[i * 2], yi = loop[i * 2 + 1], xj = loop[j * 2], yj = loop[j * 2 + 1];
            // The edge must straddle the horizontal line at p.y, so yi and yj differ and the
            // division is never by zero.
            if ((yi > p[1]) != (yj > p[1]) && p[0] < (xj - xi) * (p[1] - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) return;
        loop += size_t(n) * 2;
    }
    double best = -1.0;
    loop = region->points;
    for (int32_t k = 0; k < region->loop_count; k++) {
        int32_t n = region->counts[k];
        for (int32_t i = 0; i < n; i++) {
            double ax = loop[i * 2], ay = loop[i * 2 + 1];
            double bx = loop[((i + 1) % n) * 2], by = loop[((i + 1) % n) * 2 + 1];
            double ex = bx - ax, ey = by - ay, length2 = ex * ex + ey * ey;
            // p is projected onto the segment and t is clamped to 0..1. A zero-length edge uses
            // its start point.
            double t = length2 > 0 ? std::clamp(((p[0] - ax) * ex + (p[1] - ay) * ey) / length2, 0.0, 1.0) : 0.0;
            double qx = ax + ex * t, qy = ay + ey * t;
            double d = (qx - p[0]) * (qx - p[0]) + (qy - p[1]) * (qy - p[1]);
            if (best < 0 || d < best) {
                best = d;
                out[0] = float(qx);
                out[1] = float(qy);
            }
        }
        loop += size_t(n) * 2;
    }
}

void CameraConfiner_Confine(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                            const float p[2], float out[2]) {
    out[0] = p[0];
    out[1] = p[1];
    CameraRegion region;
    // This builds the region fresh on every call and caches nothing. Half sizes are floored at
    // 1e-4, as RegionFit needs positive values.
    if (!BuildRegionFitting(points, counts, path_count, std::max(hx, 1e-4f), std::max(hy, 1e-4f), &region)) {
        CameraRegion_Free(&region);
        return;
    }
    RegionNearest(&region, p, out);
    CameraRegion_Free(&region);
}

// A frame whose shape or region cannot be had for want of memory leaves the
// camera's correction, and the region it had, as they were; the region is
// built again next frame. Said once until a frame succeeds again.
static void ConfinerOutOfMemory(VirtualCameraState* state) {
    if (!state->confiner_out_of_memory) KST_Log(KST_LOG_WARNING, "CameraConfiner2D: bolge kurulamadi: bellek yetersiz.");
    state->confiner_out_of_memory = 1;
}

void VirtualCamera_Confine(App* app, VirtualCameraState* state, Entity entity, VirtualCamera* c,
                           const float framed[3], int orthographic, float pixel_perfect_size, float aspect,
                           float dt) {
    const CameraConfiner2D* confiner =
        Component_IsEnabled(app, entity, KST_TYPE_CAMERA_CONFINER2D)
            ? static_cast<const CameraConfiner2D*>(Component_Get(app, entity, KST_TYPE_CAMERA_CONFINER2D))
            : nullptr;
    std::vector<float> points;
    std::vector<int32_t> counts;
    ConfinerCacheRow* row = nullptr;
    float h = 0.0f;
    // A missing or disabled confiner yields shape 0, which clears the correction below.
    const int shape = confiner ? GatherShape(app, confiner->bounding_shape, &points, &counts) : 0;
    if (shape == kNoMemory) {
        ConfinerOutOfMemory(state);
        return;
    }
    if (shape) {
        if (orthographic) {
            // The orthographic half height is pixel_perfect_size if positive, else
            // framed_ortho_size if positive, else ortho_size.
            h = pixel_perfect_size > 0.0f ? pixel_perfect_size
                : c->framed_ortho_size > 0.0f ? c->framed_ortho_size
                                              : c->ortho_size;
        } else {
            float shape_world[16];
            Transform_WorldMatrix(shape_world, app, confiner->bounding_shape);
            // For a perspective camera, the half height is measured at the shape's depth: the z
            // distance between the shape's origin and the framed position, times tan of half the
            // fov.
            h = std::fabs(shape_world[14] - framed[2]) * std::tan(c->fov * 0.5f * 0.017453292f);
        }
        // If h or aspect is not finite, no row is made, so the correction is cleared instead of
        // hashed.
        if (std::isfinite(h) && std::isfinite(aspect)) {
            row = CacheRow(state, entity);
            if (!row) {
                ConfinerOutOfMemory(state);
                return;
            }
        }
    }
    if (!row) {
        // Clearing `confined` makes the next confined frame snap to its target instead of damping
        // from a stale value.
        memset(c->confiner_correction, 0, sizeof c->confiner_correction);
        c->confined = 0;
        return;
    }
    // The half width is aspect·h. Both sizes are rounded to units of 1e-4 so tiny jitter does not
    // change the key. For example, h = 5 and aspect = 1.7778 give rounded_w = 88890 and rounded_h
    // = 50000.
    int32_t rounded_w = int32_t(std::lround(double(aspect) * h * 10000.0));
    int32_t rounded_h = int32_t(std::lround(double(h) * 10000.0));
    uint64_t key = 0x14650fb0739d0383ull;
    key = Fnv(key, points.data(), points.size() * sizeof(float));
    key = Fnv(key, counts.data(), counts.size() * sizeof(int32_t));
    uint8_t bytes[8];
    // The sizes are hashed least significant byte first, so the key does not depend on host byte
    // order.
    for (int i = 0; i < 4; i++) {
        bytes[i] = uint8_t(uint32_t(rounded_w) >> (8 * i));
        bytes[4 + i] = uint8_t(uint32_t(rounded_h) >> (8 * i));
    }
    key = Fnv(key, bytes, sizeof bytes);
    // The row is marked used even when the rebuild below fails, so TrimCache keeps it.
    row->last_used = state->frame;
    // A rebuild happens only when the shape points, the path counts or the rounded sizes change.
    if (row->key != key) {
        CameraRegion region;
        // The region is built from the rounded sizes, so it matches the key. A result of 0 is
        // cached as an empty region, so a shape too small for the view is not rebuilt every frame.
        if (RegionFit(points.data(), counts.data(), int32_t(counts.size()), float(rounded_w) / 10000.0f,
                      float(rounded_h) / 10000.0f, &region) == kNoMemory) {
            ConfinerOutOfMemory(state);
            return;
        }
        // The old region is freed only after the new one is built. When memory runs out, the old
        // region and key stay, and the next frame retries.
        CameraRegion_Free(&row->region);
        row->region = region;
        row->key = key;
    }
    state->confiner_out_of_memory = 0;
    float confined[2] = {framed[0], framed[1]};
    // An empty region leaves `confined` equal to `framed`, so the target correction is zero.
    if (row->region.loop_count > 0) RegionNearest(&row->region, framed, confined);
    float target[3] = {confined[0] - framed[0], confined[1] - framed[1], 0.0f};
    // Damping applies only after a confined, initialized frame with positive damping; otherwise
    // the correction jumps to the target. A row exists only when a confiner was found, so
    // `confiner` is not null here.
    if (c->confined && c->initialized && confiner->damping > 0.0f) {
        // This is frame-rate independent exponential smoothing. For example, dt = 0.016 with
        // damping = 0.5 gives k ≈ 1 - exp(-0.147) ≈ 0.137. A dt of zero or less snaps to the
        // target.
        float k = dt > 0.0f ? 1.0f - std::exp(-kLn100 * dt / confiner->damping) : 1.0f;
        for (int i = 0; i < 3; i++) c->confiner_correction[i] += (target[i] - c->confiner_correction[i]) * k;
    } else {
        memcpy(c->confiner_correction, target, sizeof target);
    }
    c->confined = 1;
}

void CameraConfiner_TrimCache(VirtualCameraState* state, int all) {
    for (int32_t i = 0; i < state->confiner_count;) {
        ConfinerCacheRow* row = &state->confiner_rows[i];
        // A removed row is replaced by the last row and i stays put, so the moved row is checked
        // too.
        if (all || state->frame - row->last_used > kUnusedFrames) {
            CameraRegion_Free(&row->region);
            *row = state->confiner_rows[--state->confiner_count];
        } else {
            i++;
        }
    }
}
