// The geometry build of one sprite shape: tessellation, the ear-clipped fill
// with its texture coordinates, the edge stage's quads sorted into batches,
// and the bounds.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "sprites/shape/shape_arrays.h"
#include "sprites/shape/shape_quads.h"
#include "sprites/shape/sprite_shape.h"

namespace {

// Splines up to this many tessellated points build without allocating.
constexpr int32_t kStackOutline = 1024;

// Forwards to ShapeArray_Reserve with 64 as its last argument; each Add helper below writes only
// when this returns true, so a failed reservation leaves the array and its count as they were.
template <typename T>
bool Reserve(T*& items, int32_t& capacity, int64_t needed) {
    return ShapeArray_Reserve(items, capacity, needed, 64);
}

// The count is widened to 64 bits before adding, so the request cannot wrap around int32 before
// the reservation sees it.
bool AddVertex(SpriteShapeGeometry* g, float x, float y, float u, float v) {
    if (!Reserve(g->vertices, g->vertex_capacity, int64_t(g->vertex_count) + 1)) return false;
    g->vertices[g->vertex_count++] = {x, y, u, v};
    return true;
}

// Appends `count` indices in one copy; on failure nothing is written and index_count is unchanged,
// which BuildFill and BatchQuads rely on when they stop or roll back.
bool AddIndices(SpriteShapeGeometry* g, const uint32_t* indices, int32_t count) {
    if (!Reserve(g->indices, g->index_capacity, int64_t(g->index_count) + count)) return false;
    memcpy(g->indices + g->index_count, indices, size_t(count) * sizeof(uint32_t));
    g->index_count += count;
    return true;
}

bool AddBatch(SpriteShapeGeometry* g, const SpriteShapeBatch& batch) {
    if (!Reserve(g->batches, g->batch_capacity, int64_t(g->batch_count) + 1)) return false;
    g->batches[g->batch_count++] = batch;
    return true;
}

// Z component of (cur − prev) × (next − cur), positive for a counter-clockwise turn: prev (0,0),
// cur (1,0), next (1,1) gives 1·1 − 0·0 = 1, so cur is convex in a counter-clockwise outline.
double Cross(const Vec2f& prev, const Vec2f& cur, const Vec2f& next) {
    return (double(cur.x) - prev.x) * (double(next.y) - cur.y) - (double(cur.y) - prev.y) * (double(next.x) - cur.x);
}

// Each e is the cross product of a triangle edge with the vector to p, positive when p lies left
// of that edge; all three at least −1e-9 means p is inside or on a counter-clockwise triangle, so
// a repeated or collinear outline point also blocks an ear.
bool InsideOrOn(const Vec2f& p, const Vec2f& a, const Vec2f& b, const Vec2f& c) {
    double e0 = (double(p.y) - a.y) * (double(b.x) - a.x) - (double(p.x) - a.x) * (double(b.y) - a.y);
    double e1 = (double(p.y) - b.y) * (double(c.x) - b.x) - (double(p.x) - b.x) * (double(c.y) - b.y);
    double e2 = (double(p.y) - c.y) * (double(a.x) - c.x) - (double(p.x) - c.x) * (double(a.y) - c.y);
    return e0 >= -1e-9 && e1 >= -1e-9 && e2 >= -1e-9;
}

// Ear clipping into n - 2 triangles of outline indices; `list` is n scratch ints.
void EarClip(const Vec2f* pts, int32_t n, int32_t* list, uint32_t* out) {
    // `list` holds the outline indices not yet clipped; m is how many remain, and i walks around
    // them modulo m.
    for (int32_t i = 0; i < n; i++) list[i] = i;
    int32_t m = n, i = 0, attempts = 0, emitted = 0;
    while (m > 3) {
        int32_t prev = list[((i - 1) % m + m) % m], cur = list[i % m], next = list[(i + 1) % m];
        // An ear needs a strictly positive turn, so the outline must be counter-clockwise, and no
        // other remaining point inside or on its triangle.
        bool ear = Cross(pts[prev], pts[cur], pts[next]) > 1e-12;
        for (int32_t k = 0; ear && k < m; k++) {
            int32_t p = list[k];
            if (p != prev && p != cur && p != next && InsideOrOn(pts[p], pts[prev], pts[cur], pts[next])) ear = false;
        }
        // After m failed candidates in a row the current vertex is clipped anyway, so the loop
        // always ends and always emits exactly n − 2 triangles, even when no valid ear exists.
        if (!ear && ++attempts < m) {
            i++;
            continue;
        }
        out[emitted++] = uint32_t(prev);
        out[emitted++] = uint32_t(cur);
        out[emitted++] = uint32_t(next);
        int32_t at = i % m;
        // Removing list[at] shifts later entries down, so keeping i = at makes the old `next` the
        // next candidate; for a counter-clockwise unit square the first pass clips 3, 0, 1 and
        // leaves 1, 2, 3 for the final triangle.
        memmove(list + at, list + at + 1, size_t(m - at - 1) * sizeof(int32_t));
        m--;
        i = at;
        attempts = 0;
    }
    // The three survivors form the last triangle; `out` must hold 3·(n − 2) entries and n must be
    // at least 3.
    out[emitted++] = uint32_t(list[0]);
    out[emitted++] = uint32_t(list[1]);
    out[emitted++] = uint32_t(list[2]);
}

// Builds the fill as one batch: outline points moved by fill_offset along PathNormal, ear-clipped,
// with UVs either stretched over the bounds or tiled by pixels per unit. Draws nothing when the
// fill sprite or its texture size is unavailable or a scratch allocation fails.
void BuildFill(App* app, const Vec2f* positions, int32_t n, const SpriteShapeController* c,
               const SpriteShapeProfileData* profile, const float* world, SpriteShapeGeometry* g) {
    const Sprite* sprite = Sprite_Get(app, uint32_t(profile->fill_sprite));
    int tw = 0, th = 0;
    if (!sprite || !Texture_Size(app, sprite->texture, &tw, &th) || tw <= 0 || th <= 0) return;
    Vec2f* outline = static_cast<Vec2f*>(malloc(size_t(n) * sizeof(Vec2f)));
    int32_t* list = static_cast<int32_t*>(malloc(size_t(n) * sizeof(int32_t)));
    uint32_t* triangles = static_cast<uint32_t*>(malloc(size_t(n - 2) * 3 * sizeof(uint32_t)));
    if (outline && list && triangles) {
        double area = 0;
        for (int32_t k = 0; k < n; k++) {
            Vec2f normal = PathNormal(positions, n, 1, k);
            outline[k] = {positions[k].x + profile->fill_offset * normal.x,
                          positions[k].y + profile->fill_offset * normal.y};
        }
        for (int32_t k = 0; k < n; k++) {
            const Vec2f &a = outline[k], &b = outline[(k + 1) % n];
            area += double(a.x) * b.y - double(a.y) * b.x;
        }
        // The shoelace sum is twice the signed area and is negative for a clockwise outline;
        // reversing that makes it counter-clockwise, as EarClip's convexity test requires.
        if (0.5 * area < 0) std::reverse(outline, outline + n);
        float min_x = outline[0].x, max_x = min_x, min_y = outline[0].y, max_y = min_y;
        for (int32_t k = 1; k < n; k++) {
            min_x = std::min(min_x, outline[k].x), max_x = std::max(max_x, outline[k].x);
            min_y = std::min(min_y, outline[k].y), max_y = std::max(max_y, outline[k].y);
        }
        // Pixels per unit falls back to 100 when near zero or negative; a zero width or height
        // becomes 1 so the stretched UVs never divide by zero.
        float ppu = c->fill_pixels_per_unit > 0.0001f ? c->fill_pixels_per_unit : 100.0f;
        float w = max_x - min_x, h = max_y - min_y;
        if (w <= 1e-6f) w = 1;
        if (h <= 1e-6f) h = 1;
        int32_t base = g->vertex_count;
        bool complete = true;
        for (int32_t k = 0; k < n && complete; k++) {
            float x = outline[k].x, y = outline[k].y, u, v;
            // Stretched UVs map the bounds onto 0..1 with v flipped: (min_x, max_y) gets u 0, v 0
            // and (max_x, min_y) gets u 1, v 1.
            if (c->stretch_uv) {
                u = (x - min_x) / w;
                v = 1 - (y - min_y) / h;
            } else {
                float X = x, Y = y;
                // world is read as a column-major 4×4 matrix; entries 0, 4, 12 and 1, 5, 13 give
                // the 2D transform of x and y.
                if (c->world_space_uv && world) {
                    X = world[0] * x + world[4] * y + world[12];
                    Y = world[1] * x + world[5] * y + world[13];
                }
                // Tiled UVs repeat every tw / ppu units: with ppu 100 and a 256-pixel texture, X =
                // 2.56 gives u = 1; v is negated so it runs opposite to y.
                u = X * ppu / float(tw);
                v = -Y * ppu / float(th);
            }
            // The loop stops at the first failed append, and the else branch below drops every
            // vertex this fill already added.
            complete = AddVertex(g, x, y, u, v);
        }
        if (complete) {
            EarClip(outline, n, list, triangles);
            // EarClip emits outline-local indices; adding base points them at this fill's
            // vertices, which follow any earlier ones.
            for (int32_t k = 0; k < 3 * (n - 2); k++) triangles[k] += uint32_t(base);
            SpriteShapeBatch batch{uint32_t(profile->fill_sprite), g->index_count, 3 * (n - 2), 1,
                                   SPRITE_SHAPE_FILL_ORDER};
            // If the indices fit but the batch does not, the indices are taken back so no index
            // lies outside a batch.
            if (AddIndices(g, triangles, 3 * (n - 2)) && !AddBatch(g, batch)) g->index_count -= 3 * (n - 2);
        } else {
            g->vertex_count = base;
        }
    }
    free(outline);
    free(list);
    free(triangles);
}

// Order first, then insertion sequence: std::sort is not stable, and the unique sequence numbers
// keep quads of one order in the order they were added.
bool QuadBefore(const SpriteShapeQuad& a, const SpriteShapeQuad& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
}

// Quads adjacent after sorting that share texture and order go into one batch, four vertices and
// six indices each; the batch keeps the sprite of its first quad.
void BatchQuads(SpriteShapeQuadList& list, SpriteShapeGeometry* g) {
    std::sort(list.quads, list.quads + list.count, QuadBefore);
    // The open batch is held by index because AddBatch may reallocate g->batches.
    int32_t open = -1;
    uint32_t open_texture = 0;
    for (int32_t q = 0; q < list.count; q++) {
        const SpriteShapeQuad& quad = list.quads[q];
        if (open < 0 || quad.texture != open_texture || quad.order != g->batches[open].order) {
            // A failed batch stops every remaining quad, while a failed vertex reservation below
            // skips only that quad.
            if (!AddBatch(g, {quad.sprite, g->index_count, 0, 0, quad.order})) return;
            open = g->batch_count - 1;
            open_texture = quad.texture;
        }
        if (!Reserve(g->vertices, g->vertex_capacity, int64_t(g->vertex_count) + 4)) continue;
        uint32_t b = uint32_t(g->vertex_count);
        // Two triangles, 0-1-2 and 0-2-3, over the quad's corners in v order.
        uint32_t indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        if (!AddIndices(g, indices, 6)) return;
        for (const SpriteShapeVertex& v : quad.v) g->vertices[g->vertex_count++] = v;
        g->batches[open].index_count += 6;
    }
}

}  // namespace

// Drops the quad once the list holds `limit` quads or cannot grow; the quad's sequence is
// overwritten from the list's running counter, which QuadBefore uses as its tie-break.
bool ShapeQuads_Add(SpriteShapeQuadList& list, const SpriteShapeQuad& quad) {
    if (list.count >= list.limit) return false;
    if (!Reserve(list.quads, list.capacity, int64_t(list.count) + 1)) return false;
    list.quads[list.count] = quad;
    list.quads[list.count].sequence = list.sequence++;
    list.count++;
    return true;
}

// Rebuilds g from scratch and reuses its arrays. Returns 0 only for a null g or when the large
// tessellation buffers cannot be allocated; missing or too-short input gives empty geometry and 1,
// and failures inside the fill or edge stages still return 1 with those parts left out.
int SpriteShape_Build(App* app, const SplinePoint* points, int32_t count, const SpriteShapeController* c,
                      const SpriteShapeProfileData* profile, const float* world, SpriteShapeGeometry* g) {
    if (!g) return 0;
    g->vertex_count = g->index_count = g->batch_count = 0;
    g->min_x = g->min_y = g->max_x = g->max_y = 0;
    g->edge_run_count = g->corner_count = 0;
    if (!c || !points || count < 2) return 1;
    // Two points never enclose an area, so they are always tessellated open.
    int closed = !c->open_ended && count != 2;
    int32_t steps = std::clamp(c->spline_detail, 1, 64);
    // The first call, with no buffers, only counts the points; the second fills them.
    int32_t n = SpriteShape_Tessellate(points, count, closed, steps, nullptr, nullptr, nullptr, 0);
    Vec2f stack_positions[kStackOutline];
    int32_t stack_segments[kStackOutline];
    float stack_heights[kStackOutline];
    Vec2f* positions = stack_positions;
    int32_t* segments = stack_segments;
    float* heights = stack_heights;
    // Up to kStackOutline points use the stack arrays; beyond that all three are allocated, and
    // the cleanup frees them whenever positions is not the stack array.
    if (n > kStackOutline) {
        positions = static_cast<Vec2f*>(malloc(size_t(n) * sizeof(Vec2f)));
        segments = static_cast<int32_t*>(malloc(size_t(n) * sizeof(int32_t)));
        heights = static_cast<float*>(malloc(size_t(n) * sizeof(float)));
    }
    int result = 0;
    if (positions && segments && heights) {
        SpriteShape_Tessellate(points, count, closed, steps, positions, segments, heights, n);
        if (closed && profile && profile->fill_sprite && n >= 3) BuildFill(app, positions, n, c, profile, world, g);
        // The last value caps the quads the edge stage may add: 16384 plus 16 per tessellated
        // point, at most 1 << 24, so n = 1000 gives 32384.
        SpriteShapeQuadList quads{app, nullptr, 0, 0, 0, int32_t(std::min<int64_t>(16384 + 16 * int64_t(n), 1 << 24))};
        if (profile && profile->range_count >= 1) {
            SpriteShapeOutline outline{points, count, positions, segments, heights, n, closed};
            SpriteShape_BuildEdges(quads, outline, c, profile, g);
        }
        BatchQuads(quads, g);
        free(quads.quads);
        // The bounds cover fill and edge vertices together and stay 0 when there are none.
        if (g->vertex_count > 0) {
            g->min_x = g->max_x = g->vertices[0].x;
            g->min_y = g->max_y = g->vertices[0].y;
            for (int32_t i = 1; i < g->vertex_count; i++) {
                g->min_x = std::min(g->min_x, g->vertices[i].x), g->max_x = std::max(g->max_x, g->vertices[i].x);
                g->min_y = std::min(g->min_y, g->vertices[i].y), g->max_y = std::max(g->max_y, g->vertices[i].y);
            }
        }
        result = 1;
    }
    if (positions != stack_positions) {
        free(positions);
        free(segments);
        free(heights);
    }
    return result;
}

// Zeroing after the frees leaves null arrays and zero capacities, so g can be built into again or
// freed again.
void SpriteShape_FreeGeometry(SpriteShapeGeometry* g) {
    if (!g) return;
    free(g->vertices);
    free(g->indices);
    free(g->batches);
    memset(g, 0, sizeof *g);
}
