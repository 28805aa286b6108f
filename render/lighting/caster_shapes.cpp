// Caster shapes: collider pieces in world space, the ground line of standing
// sprites, and whether a caster can throw a shadow that the view shows.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "physics2d/physics2d.h"
#include "render/lighting/light2d.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "sprites/physics_shape/physics_shape.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// OUTLINE_MAX_POINTS sizes the stack outline that RoundedOutline fills, and longer outlines are
// cut off at it; CIRCLE_POINTS evenly spaced points, 15 degrees apart, approximate a circle
// collider.
enum { OUTLINE_MAX_POINTS = 90, CIRCLE_POINTS = 24 };

// Shoelace formula: positive when the points run counter-clockwise with y up, negative when
// clockwise; e.g. (0,0),(1,0),(0,1) sums 0 + 1 + 0 and gives 0.5.
float SignedArea(const float (*p)[2], int32_t n) {
    float sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const float* a = p[i];
        const float* b = p[(i + 1) % n];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum * 0.5f;
}

// Flips the winding in place, so a clockwise polygon becomes counter-clockwise.
void Reverse(float (*p)[2], int32_t n) {
    for (int32_t i = 0, j = n - 1; i < j; i++, j--) std::swap(p[i], p[j]);
}

// The outline of a shape grown by a radius: around each vertex an arc from the
// previous edge's outward normal to the next edge's, ends included.
int32_t RoundedOutline(const float (*p)[2], int32_t n, float radius, float (*out)[2]) {
    int32_t written = 0;
    for (int32_t i = 0; i < n && written < OUTLINE_MAX_POINTS; i++) {
        const float* prev = p[(i + n - 1) % n];
        const float* at = p[i];
        const float* next = p[(i + 1) % n];
        // The angle of the vector (dy, -dx) of the edge ending here, which points outward for a
        // counter-clockwise polygon.
        float a0 = std::atan2(-(at[0] - prev[0]), at[1] - prev[1]);  // normal (dy, -dx)
        float a1 = std::atan2(-(next[0] - at[0]), next[1] - at[1]);
        // The sweep is wrapped into [0, 2π], so the arc always turns counter-clockwise from one
        // edge normal to the next.
        float sweep = a1 - a0;
        while (sweep < 0) sweep += 2 * kPi;
        while (sweep > 2 * kPi) sweep -= 2 * kPi;
        // One step per 22.5 degrees, and the 1e-4 stops an exact multiple from gaining a step: a
        // square corner sweeps 90 degrees, giving 4 steps and 5 points. A two-point capsule has
        // opposite normals at each end, so each end gets 8 steps and 9 points, 18 in all.
        int32_t steps = int32_t(std::ceil(sweep / (22.5f * kPi / 180.0f) - 1e-4f));
        if (steps < 0) steps = 0;
        for (int32_t k = 0; k <= steps && written < OUTLINE_MAX_POINTS; k++) {
            // With zero steps only the point on the first normal is written.
            float a = steps > 0 ? a0 + sweep * float(k) / float(steps) : a0;
            out[written][0] = at[0] + radius * std::cos(a);
            out[written][1] = at[1] + radius * std::sin(a);
            written++;
        }
    }
    return written;
}

// Position, rotation in degrees and scale of a world matrix, mirrored
// transforms as a negative y scale (the collider shapes' convention).
float AxisLength(const float* m, int axis) { return std::sqrt(m[axis * 4] * m[axis * 4] + m[axis * 4 + 1] * m[axis * 4 + 1]); }

// Lifts the 2D centre to 3D at height z before the view's sphere test.
int SphereInside(const ViewInfo* info, const float center[2], float z, float radius) {
    float c[3] = {center[0], center[1], z};
    return SphereVisible(info, c, radius);
}

}  // namespace

// Splits an outline into a fan of pieces that share p[0]. Each piece takes p[0] plus up to
// CONVEX_PIECE_MAX_POINTS - 1 consecutive points, and the next piece starts at the previous
// piece's last point, so neighbouring pieces share an edge and leave no gap. Returns the number of
// pieces written. Two points or fewer, or no capacity, give 0, and once capacity runs out the rest
// of the outline is dropped.
int32_t OutlinePieces(const float (*p)[2], int32_t n, ConvexPiece* out, int32_t capacity) {
    if (n <= 2 || capacity <= 0) return 0;
    if (n <= CONVEX_PIECE_MAX_POINTS) {
        // Zeroing first leaves the unused point slots of the piece at 0.
        memset(&out[0], 0, sizeof out[0]);
        out[0].count = n;
        memcpy(out[0].points, p, size_t(n) * sizeof p[0]);
        return 1;
    }
    int32_t written = 0;
    for (int32_t i = 1; i < n - 1 && written < capacity; i += CONVEX_PIECE_MAX_POINTS - 2) {
        int32_t last = std::min(i + CONVEX_PIECE_MAX_POINTS - 2, n - 1);
        ConvexPiece& piece = out[written++];
        memset(&piece, 0, sizeof piece);
        piece.points[0][0] = p[0][0];
        piece.points[0][1] = p[0][1];
        piece.count = 1;
        for (int32_t k = i; k <= last; k++) {
            piece.points[piece.count][0] = p[k][0];
            piece.points[piece.count][1] = p[k][1];
            piece.count++;
        }
    }
    return written;
}

// Turns a collider into world-space convex pieces. It reads the pose from the matrix, asks physics
// for the collider's shapes at that pose, turns each shape into an outline and splits that outline
// with OutlinePieces.
int32_t ColliderWorldPieces(int32_t type, const void* collider, const float* world, ConvexPiece* out,
                            int32_t capacity) {
    if (!collider || !world || !out || capacity <= 0) return 0;
    float position[2], rotation, scale[2];
    Physics2D_MatrixPose(world, position, &rotation, scale);
    ColliderShape2D shapes[CASTER_PIECES_MAX];
    int found = Physics2D_ColliderShapes(type, collider, position, rotation, scale, shapes, CASTER_PIECES_MAX);
    // The count is clamped to the buffer, in case physics reports more shapes than it wrote.
    found = std::min(found, int(CASTER_PIECES_MAX));
    int32_t written = 0;
    for (int s = 0; s < found && written < capacity; s++) {
        const ColliderShape2D& shape = shapes[s];
        float outline[OUTLINE_MAX_POINTS][2];
        int32_t n = 0;
        // One point with a radius is a circle.
        if (shape.count == 1) {
            for (int k = 0; k < CIRCLE_POINTS; k++) {
                float a = 2 * kPi * float(k) / float(CIRCLE_POINTS);
                outline[k][0] = shape.points[0][0] + shape.radius * std::cos(a);
                outline[k][1] = shape.points[0][1] + shape.radius * std::sin(a);
            }
            n = CIRCLE_POINTS;
        } else if (shape.count >= 2 && shape.count <= 8) {
            float p[8][2];
            memcpy(p, shape.points, sizeof p);
            // Counter-clockwise winding is needed for RoundedOutline's normals to face outward.
            if (shape.count >= 3 && SignedArea(p, shape.count) < 0) Reverse(p, shape.count);
            // Segments are always rounded, since two points enclose no area. Polygons are rounded
            // only when their radius is above a tiny threshold.
            if (shape.count == 2 || shape.radius > 0.000001f) {
                n = RoundedOutline(p, shape.count, shape.radius, outline);
            } else {
                n = shape.count;
                memcpy(outline, p, size_t(n) * sizeof p[0]);
            }
        }
        written += OutlinePieces(outline, n, out + written, capacity - written);
    }
    return written;
}

// Writes the ground line as a fraction of the sprite height, e.g. pivot_y 0.5, height 4 units and
// lowest -1.5 give 0.5 - 0.375 = 0.125, clamped to [0, 0.95]. It writes 0 whenever anything is
// missing. It returns -1 only inside a job when a peek reports a negative result, and 0 otherwise.
int SpriteGroundBottom(App* app, const ShadowCaster2D* caster, uint32_t sprite_id, int in_job, float* out) {
    *out = 0;
    const Sprite* sprite = Sprite_GetDraw(app, sprite_id);
    // The `!(x > 0)` form also rejects NaN.
    if (!sprite || !(sprite->height > 0) || !(sprite->pixels_per_unit > 0)) return 0;
    float radius;
    // Outside a job, a sprite whose physics shape radius query is not positive has no ground line.
    if (!in_job && Sprite_GetPhysicsShapeRadius(app, sprite_id, &radius) <= 0) return 0;
    float lowest = 0;
    int32_t got = SpriteShape_PeekBottom(app, sprite_id, &lowest);
    if (got < 0) return in_job ? -1 : 0;
    if (got == 0) return 0;
    float height = sprite->height / sprite->pixels_per_unit;
    // A lowest point that is not below the pivot, or is NaN, means no ground line.
    if (!(lowest < 0)) return 0;
    float fraction = sprite->pivot_y + lowest / height;
    // With ground_base 1, the silhouette base of the chosen region is added to the fraction.
    if (caster && caster->ground_base == 1) {
        float base = 0;
        int32_t has = SpriteShape_PeekSilhouetteBase(app, sprite_id, caster->ground_base_region, &base);
        if (has < 0 && in_job) return -1;
        if (has > 0) fraction += base;
    }
    *out = fraction >= 0 ? (fraction <= 0.95f ? fraction : 0.95f) : 0.0f;
    return 0;
}

// Returns 1 when a caster bounded by circle (c, r) may throw a shadow the view shows. For
// projected sprites, a and b are the scaled sprite height and width. With culling off every caster
// is needed.
int CasterNeeded(const Renderer* renderer, const ViewInfo* info, const float c[2], float r,
                 const ShadowCaster2D* caster, float a, float b) {
    const LightPrepState& s = renderer->lighting.prep;
    if (!s.caster_culling) return 1;
    const float z = 0;
    // Projection counts only when there is a positive sprite height.
    const int projected = caster && caster->projection == 1 && a > 0;
    const float h = caster && caster->height > 0 ? caster->height : 0;
    const int32_t spheres = std::min(s.sphere_count, int32_t(SHADOW_LIGHT_SPHERE_MAX));
    // Each light whose range circle touches the caster's circle grows the caster's sphere by that
    // light's shadow reach. Lights without height are accepted at once, or are skipped when
    // heights_only is set.
    auto by_light = [&](int heights_only) {
        for (int32_t i = 0; i < spheres; i++) {
            const ShadowLightSphere& light = s.spheres[i];
            float dx = c[0] - light.x, dy = c[1] - light.y;
            if (!(std::sqrt(dx * dx + dy * dy) <= light.range + r)) continue;
            const float H = light.height;
            if (H <= 0) {
                if (heights_only) continue;
                return 1;
            }
            float reach;
            if (projected) {
                // Projected reach is a times the ratio (range + r) / (H - a), capped at 8, plus
                // 1.5 b. E.g. range 10, r 1, H 5, a 2 give 11/3 ≈ 3.67, so the reach is 7.33 + 1.5
                // b.
                reach = 1.5f * b + a * (a >= H ? 8.0f : std::min((light.range + r) / (H - a), 8.0f));
            } else {
                // A caster as tall as the light or taller is always kept. Otherwise similar
                // triangles apply: h 1, H 3 and range + r 11 reach 5.5.
                if (h >= H) return 1;
                reach = (light.range + r) * h / (H - h);
            }
            if (SphereInside(info, c, z, r + reach)) return 1;
        }
        return 0;
    };
    if (s.reach_culling) {
        // When every light has height, a projected caster whose largest possible reach (factor 8)
        // is out of view is dropped before looping over the lights.
        if (s.all_height && projected && !SphereInside(info, c, z, r + 8 * a + 1.5f * b)) return 0;
        return by_light(0);
    }
    // Without reach culling, visibility grown by extra_reach keeps the caster, and only lights
    // with height are checked after that.
    if (SphereInside(info, c, z, r + s.extra_reach)) return 1;
    return by_light(1);
}

// Bounds a shape caster by its farthest local point times its larger axis scale, then asks
// CasterNeeded.
int ShapeCasterNeeded(App* app, const Renderer* renderer, const ViewInfo* info, const ShadowCaster2D* caster,
                      const float* world, const CasterSpriteInfo* sprite) {
    float lx = AxisLength(world, 0), ly = AxisLength(world, 1);
    float largest = 0;
    for (int32_t i = 0; i < Light2D_ClampCount(caster->point_count); i++) {
        const float* p = caster->points[i];
        largest = std::max(largest, p[0] * p[0] + p[1] * p[1]);
    }
    // Equals max(lx, ly) times the largest point distance: point (3,4) at scale 2 gives 10.
    float radius = std::sqrt(std::max(lx * lx, ly * ly) * largest);
    float a = 0, b = 0;
    if (caster->projection == 1 && sprite) {
        SpriteSize size = Sprite_Size(app, sprite->sprite);
        a = ly * size.height;
        b = lx * size.width;
    }
    // Elements 12 and 13 hold the matrix translation.
    const float center[2] = {world[12], world[13]};
    return CasterNeeded(renderer, info, center, radius, caster, a, b);
}

// Tile-chunk filter callback: the chunk's sphere is tested as a projected caster with height and
// width both equal to its diameter.
int TileChunkNear(void* data, const float center[3], float radius) {
    const TileChunkFilterData* d = static_cast<const TileChunkFilterData*>(data);
    return CasterNeeded(d->renderer, d->info, center, radius, d->caster, 2 * radius, 2 * radius);
}
