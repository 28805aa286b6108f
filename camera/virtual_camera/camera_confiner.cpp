// The camera confiner: the region a view's centre may occupy inside a shape,
// its per-camera cache, and the damped correction of a virtual camera.

#include "camera/virtual_camera/camera_confiner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/app.h"
#include "physics2d/colliders/colliders.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

constexpr float kLn100 = 4.6051702f;
constexpr uint32_t kUnusedFrames = 600;

const KST_FieldDesc confiner_fields[] = {
    {"bounding_shape", FIELD_ENTITY, offsetof(CameraConfiner2D, bounding_shape)},
    {"damping", FIELD_FLOAT, offsetof(CameraConfiner2D, damping)},
};

struct Point {
    double x, y;
};

double SignedArea(const std::vector<Point>& loop) {
    double sum = 0.0;
    for (size_t i = 0, n = loop.size(); i < n; i++) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5;
}

// 1 when every turn of the loop goes the same way (straight runs allowed).
int IsConvex(const std::vector<Point>& loop) {
    int sign = 0;
    for (size_t i = 0, n = loop.size(); i < n; i++) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % n];
        const Point& c = loop[(i + 2) % n];
        double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (std::fabs(turn) < 1e-12) continue;
        int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return 0;
        sign = s;
    }
    return sign != 0;
}

// Keeps the part of a convex polygon where n.p <= limit.
std::vector<Point> ClipHalfPlane(const std::vector<Point>& in, double nx, double ny, double limit) {
    std::vector<Point> out;
    for (size_t i = 0, n = in.size(); i < n; i++) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % n];
        double da = nx * a.x + ny * a.y - limit, db = nx * b.x + ny * b.y - limit;
        if (da <= 0) out.push_back(a);
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
            double t = da / (da - db);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// The convex loop's centres where a rectangle of half size (hx, hy) fits:
// every edge's half-plane moved inwards by the rectangle's reach along its normal.
std::vector<Point> ShrinkConvex(std::vector<Point> loop, double hx, double hy) {
    if (SignedArea(loop) < 0) std::reverse(loop.begin(), loop.end());
    std::vector<Point> region = loop;
    for (size_t i = 0, n = loop.size(); i < n && region.size() >= 3; i++) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % n];
        double ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
        if (!(length > 1e-12)) continue;
        double nx = ey / length, ny = -ex / length;  // outward for a counter-clockwise loop
        region = ClipHalfPlane(region, nx, ny, nx * a.x + ny * a.y - (hx * std::fabs(nx) + hy * std::fabs(ny)));
    }
    return region;
}

uint64_t Fnv(uint64_t hash, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The shape of the bounding entity in world space: paths of 2D points.
int GatherShape(App* app, Entity shape, std::vector<float>* points, std::vector<int32_t>* counts) {
    points->clear();
    counts->clear();
    if (Entity_GenerationOf(shape) == 0 || !Entity_IsAlive(app, shape)) return 0;
    float m[16];
    Transform_WorldMatrix(m, app, shape);
    auto add = [&](float x, float y) {
        points->push_back(m[0] * x + m[4] * y + m[12]);
        points->push_back(m[1] * x + m[5] * y + m[13]);
    };
    const PolygonCollider2D* polygon =
        static_cast<const PolygonCollider2D*>(Component_Get(app, shape, KST_TYPE_POLYGON_COLLIDER2D));
    if (polygon && Component_IsEnabled(app, shape, KST_TYPE_POLYGON_COLLIDER2D)) {
        int32_t count = 0;
        const float* p = LinePoints_Get(app, polygon->points, &count);
        if (p && count > 0) {
            for (int32_t i = 0; i < count; i++) add(p[i * 3] + polygon->offset[0], p[i * 3 + 1] + polygon->offset[1]);
            counts->push_back(count);
            return 1;
        }
    }
    const BoxCollider2D* box = static_cast<const BoxCollider2D*>(Component_Get(app, shape, KST_TYPE_BOX_COLLIDER2D));
    if (box && Component_IsEnabled(app, shape, KST_TYPE_BOX_COLLIDER2D)) {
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

void CameraRegion_Free(CameraRegion* region) {
    free(region->points);
    free(region->counts);
    memset(region, 0, sizeof *region);
}

int BuildRegion(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                CameraRegion* out) {
    memset(out, 0, sizeof *out);
    if (!points || !counts || path_count <= 0 || !(hx > 0.0f) || !(hy > 0.0f)) return 0;
    int64_t total = 0;
    for (int32_t k = 0; k < path_count; k++) total += std::max(counts[k], 0);
    if (total < 3) return 0;
    std::vector<float> region_points;
    std::vector<int32_t> region_counts;
    const float* p = points;
    for (int32_t k = 0; k < path_count; k++) {
        int32_t n = std::max(counts[k], 0);
        std::vector<Point> loop;
        for (int32_t i = 0; i < n; i++)
            if (std::isfinite(p[i * 2]) && std::isfinite(p[i * 2 + 1])) loop.push_back({p[i * 2], p[i * 2 + 1]});
        p += size_t(n) * 2;
        if (loop.size() < 3 || std::fabs(SignedArea(loop)) < 1e-12) continue;
        // Concave outlines need the polygon union to shrink correctly.
        if (!IsConvex(loop)) continue;
        std::vector<Point> region = ShrinkConvex(loop, hx, hy);
        if (region.size() < 3 || !(SignedArea(region) > 1e-12)) continue;
        for (const Point& q : region) {
            region_points.push_back(float(q.x));
            region_points.push_back(float(q.y));
        }
        region_counts.push_back(int32_t(region.size()));
    }
    if (region_counts.empty()) return 0;
    out->points = static_cast<float*>(malloc(region_points.size() * sizeof(float)));
    out->counts = static_cast<int32_t*>(malloc(region_counts.size() * sizeof(int32_t)));
    if (!out->points || !out->counts) {
        CameraRegion_Free(out);
        return 0;
    }
    memcpy(out->points, region_points.data(), region_points.size() * sizeof(float));
    memcpy(out->counts, region_counts.data(), region_counts.size() * sizeof(int32_t));
    out->loop_count = int32_t(region_counts.size());
    return 1;
}

int BuildRegionFitting(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                       CameraRegion* out) {
    if (BuildRegion(points, counts, path_count, hx, hy, out)) return 1;
    CameraRegion probe;
    // The largest factor in 0..1 for which the half sizes it scales still fit.
    auto search = [&](float sx, float sy, int keep) {
        float low = 0.0f, high = 1.0f;
        for (int step = 0; step < 16; step++) {
            float mid = (low + high) * 0.5f;
            if (BuildRegion(points, counts, path_count, std::max(sx * mid, 1e-4f), std::max(sy * mid, 1e-4f),
                            &probe)) {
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
    if (!BuildRegion(points, counts, path_count, hx, 1e-4f, &probe))
        hx *= search(hx, 0.0f, 0);
    else
        CameraRegion_Free(&probe);
    if (!BuildRegion(points, counts, path_count, 1e-4f, hy, &probe))
        hy *= search(0.0f, hy, 0);
    else
        CameraRegion_Free(&probe);
    if (BuildRegion(points, counts, path_count, std::max(hx, 1e-4f), std::max(hy, 1e-4f), out)) return 1;
    search(hx, hy, 1);
    return out->loop_count > 0;
}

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
    if (!BuildRegionFitting(points, counts, path_count, std::max(hx, 1e-4f), std::max(hy, 1e-4f), &region)) {
        CameraRegion_Free(&region);
        return;
    }
    RegionNearest(&region, p, out);
    CameraRegion_Free(&region);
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
    if (confiner && GatherShape(app, confiner->bounding_shape, &points, &counts)) {
        if (orthographic) {
            h = pixel_perfect_size > 0.0f ? pixel_perfect_size
                : c->framed_ortho_size > 0.0f ? c->framed_ortho_size
                                              : c->ortho_size;
        } else {
            float shape_world[16];
            Transform_WorldMatrix(shape_world, app, confiner->bounding_shape);
            h = std::fabs(shape_world[14] - framed[2]) * std::tan(c->fov * 0.5f * 0.017453292f);
        }
        if (std::isfinite(h) && std::isfinite(aspect)) row = CacheRow(state, entity);
    }
    if (!row) {
        memset(c->confiner_correction, 0, sizeof c->confiner_correction);
        c->confined = 0;
        return;
    }
    int32_t rounded_w = int32_t(std::lround(double(aspect) * h * 10000.0));
    int32_t rounded_h = int32_t(std::lround(double(h) * 10000.0));
    uint64_t key = 0x14650fb0739d0383ull;
    key = Fnv(key, points.data(), points.size() * sizeof(float));
    key = Fnv(key, counts.data(), counts.size() * sizeof(int32_t));
    uint8_t bytes[8];
    for (int i = 0; i < 4; i++) {
        bytes[i] = uint8_t(uint32_t(rounded_w) >> (8 * i));
        bytes[4 + i] = uint8_t(uint32_t(rounded_h) >> (8 * i));
    }
    key = Fnv(key, bytes, sizeof bytes);
    if (row->key != key) {
        CameraRegion_Free(&row->region);
        BuildRegionFitting(points.data(), counts.data(), int32_t(counts.size()), float(rounded_w) / 10000.0f,
                           float(rounded_h) / 10000.0f, &row->region);
        row->key = key;
    }
    row->last_used = state->frame;
    float confined[2] = {framed[0], framed[1]};
    if (row->region.loop_count > 0) RegionNearest(&row->region, framed, confined);
    float target[3] = {confined[0] - framed[0], confined[1] - framed[1], 0.0f};
    if (c->confined && c->initialized && confiner->damping > 0.0f) {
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
        if (all || state->frame - row->last_used > kUnusedFrames) {
            CameraRegion_Free(&row->region);
            *row = state->confiner_rows[--state->confiner_count];
        } else {
            i++;
        }
    }
}
