// The edge stage of the sprite shape build: a sprite per segment chosen by its
// direction, corner pieces at sharp turns, runs of segments sharing a sprite,
// and the tiling of each run with quads that follow the curve, with optional
// end caps cut from the sprite's borders.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "sprites/shape/shape_quads.h"
#include "sprites/shape/sprite_shape.h"

namespace {

// A sprite's rectangle as 0..1 texture coordinates, its size in world units (pixels divided by
// pixels per unit) and the end-cap widths taken from its borders.
struct SpriteShapeFrame {
    float u_left, u_right, v_top, v_bottom;
    float width, height;          // world units
    float left_cap, right_cap;    // world units
    float pivot_y;
};

// Grown by PathAdd (64 points first, then doubling); the three arrays share
// one capacity, so measuring the path allocates nothing.
struct SpriteShapePath {
    Vec2f* positions;
    float* heights;
    float* lengths;  // cumulative
    int32_t count;
    int32_t capacity;
    int closed;
};

// start_dir and end_dir are unit directions of the tessellated outline leaving the segment's first
// point and arriving at the next segment's first point.
struct Segment {
    int32_t range;  // -1: no edge
    int32_t sprite;
    Vec2f start_dir, end_dir;
};

// Zero, tiny and NaN lengths all fail the test and give (1, 0), so callers always get a unit
// vector.
Vec2f Unit(float x, float y) {
    double length = std::sqrt(double(x) * x + double(y) * y);
    if (!(length > 1e-12)) return {1, 0};
    return {float(x / length), float(y / length)};
}

uint32_t DrawTexture(App* app, uint32_t sprite) {
    const Sprite* draw = Sprite_GetDraw(app, sprite);
    return draw ? draw->texture : 0;
}

// Fails when the draw sprite, its texture size or its own size is unusable. A sprite at x 64, 128
// pixels wide, in a 256-pixel texture at 100 pixels per unit gets u 0.25..0.75 and width 1.28. If
// border[0] and border[2] together reach 99.9% of the width, both caps are dropped so the middle
// keeps some width.
bool FrameOf(App* app, int32_t sprite_id, bool use_borders, SpriteShapeFrame* f) {
    const Sprite* s = Sprite_GetDraw(app, uint32_t(sprite_id));
    int tw = 0, th = 0;
    if (!s || !Texture_Size(app, s->texture, &tw, &th) || tw <= 0 || th <= 0) return false;
    if (!(s->width > 0) || !(s->height > 0)) return false;
    float ppu = s->pixels_per_unit > 0 ? s->pixels_per_unit : 100.0f;
    f->u_left = s->x / float(tw);
    f->u_right = (s->x + s->width) / float(tw);
    f->v_top = s->y / float(th);
    f->v_bottom = (s->y + s->height) / float(th);
    f->width = s->width / ppu;
    f->height = s->height / ppu;
    f->left_cap = use_borders ? s->border[0] / ppu : 0;
    f->right_cap = use_borders ? s->border[2] / ppu : 0;
    if (!(f->left_cap + f->right_cap < 0.999f * f->width)) f->left_cap = f->right_cap = 0;
    f->pivot_y = s->pivot_y;
    return true;
}

// Leaves an empty path with null arrays, zero capacity and closed 0, so it can be reused or freed
// again.
void PathFree(SpriteShapePath& p) {
    free(p.positions);
    free(p.heights);
    free(p.lengths);
    p = SpriteShapePath{};
}

// Appends a point; the new count, or 0 when the arrays cannot grow (the path
// keeps what it had). A point that repeats the last one is dropped.
int32_t PathAdd(SpriteShapePath& p, Vec2f position, float height) {
    // Dropping repeats keeps zero-length steps out of the lengths and the normals.
    if (p.count > 0) {
        const Vec2f& last = p.positions[p.count - 1];
        if (std::hypot(position.x - last.x, position.y - last.y) < 1e-7f) return p.count;
    }
    if (p.count == p.capacity) {
        // Doubling past this point would overflow int32.
        if (p.capacity > INT32_MAX / 2) return 0;
        const int32_t grown = p.capacity ? p.capacity * 2 : 64;
        // Each array keeps its old items whichever realloc fails; the shared
        // capacity moves only once all three have the room.
        void* positions = realloc(p.positions, size_t(grown) * sizeof(Vec2f));
        if (positions) p.positions = static_cast<Vec2f*>(positions);
        void* heights = positions ? realloc(p.heights, size_t(grown) * sizeof(float)) : nullptr;
        if (heights) p.heights = static_cast<float*>(heights);
        void* lengths = heights ? realloc(p.lengths, size_t(grown) * sizeof(float)) : nullptr;
        if (!lengths) return 0;
        p.lengths = static_cast<float*>(lengths);
        p.capacity = grown;
    }
    p.positions[p.count] = position;
    p.heights[p.count] = height;
    return ++p.count;
}

void PathMeasure(SpriteShapePath& p) {
    // lengths[i] is the distance along the path from its first point: (0,0), (3,0), (3,4) give 0,
    // 3, 7. A closed path's closing edge is left out here and added by PathTotal.
    if (p.count > 0) p.lengths[0] = 0;
    for (int32_t i = 1; i < p.count; i++)
        p.lengths[i] = p.lengths[i - 1] + std::hypot(p.positions[i].x - p.positions[i - 1].x,
                                                     p.positions[i].y - p.positions[i - 1].y);
}

// Needs at least one point; the example path above, if closed, totals 7 + 5 = 12.
float PathTotal(const SpriteShapePath& p) {
    const int32_t last = p.count - 1;
    float total = p.lengths[last];
    if (p.closed) total += std::hypot(p.positions[0].x - p.positions[last].x, p.positions[0].y - p.positions[last].y);
    return total;
}

// Samples position, normal and height at distance x by interpolating on the segment that holds x.
// x at or below 0, or NaN, gives the first point; a closed path at or past its total wraps to the
// first point; an open path past its end gives the last.
void PathAt(const SpriteShapePath& p, const Vec2f* normals, float x, Vec2f* pos, Vec2f* normal, float* height) {
    const int32_t count = p.count;
    float total = PathTotal(p);
    if (!(x > 0) || (p.closed && x >= total)) {
        *pos = p.positions[0], *normal = normals[0], *height = p.heights[0];
        return;
    }
    if (!p.closed && x >= p.lengths[count - 1]) {
        *pos = p.positions[count - 1], *normal = normals[count - 1], *height = p.heights[count - 1];
        return;
    }
    // With lengths 0, 3, 7 and x = 5 the search gives k = 1, then t = 0.5 and the point (3, 2).
    int32_t lo = 0, hi = count - 1;  // the largest k with lengths[k] <= x
    while (lo < hi) {
        int32_t mid = (lo + hi + 1) / 2;
        if (p.lengths[mid] <= x) lo = mid;
        else hi = mid - 1;
    }
    int32_t k = lo, k1 = (k + 1) % count;
    // On a closed path the last point's segment runs back to point 0 and ends at the total length.
    float end = k + 1 < count ? p.lengths[k + 1] : total;
    float t = end <= p.lengths[k] ? 0 : (x - p.lengths[k]) / (end - p.lengths[k]);
    const Vec2f &a = p.positions[k], &b = p.positions[k1];
    *pos = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    *height = p.heights[k] + t * (p.heights[k1] - p.heights[k]);
    // At a path point the precomputed vertex normal is used, so pieces meeting there share their
    // edge; between points the segment's left perpendicular is used.
    if (t <= 1e-5f) {
        *normal = normals[k];
    } else if (t >= 0.99999f) {
        *normal = normals[k1];
    } else {
        float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        *normal = length > 1e-12f ? Vec2f{-dy / length, dx / length} : Vec2f{0, 1};
    }
}

// What a run's tiling shares: the quad list, the measured path with its vertex normals, the sprite
// frame, and the sprite, texture and order stamped on each quad.
struct Tiler {
    SpriteShapeQuadList& list;
    const SpriteShapePath& path;
    const Vec2f* normals;
    const SpriteShapeFrame& frame;
    uint32_t sprite;
    uint32_t texture;
    int32_t order;
};

// Adds quads covering distances x0..x1 with u running linearly from uA to uB, one quad per stretch
// between path points inside the range, so the strip bends with the curve; quads past the list's
// limit are dropped by ShapeQuads_Add.
void PathPiece(Tiler& t, float x0, float x1, float uA, float uB) {
    if (x1 - x0 < 1e-6f) return;
    // The strip spans the sprite's height around its pivot: pivot 0.5 and height 1 give −0.5..0.5
    // along the normal, scaled by each point's height.
    float bottom = -t.frame.pivot_y * t.frame.height, top = (1 - t.frame.pivot_y) * t.frame.height;
    float s = x0;
    const int32_t count = t.path.count;
    // The path points strictly inside the piece split it.
    int32_t i = int32_t(std::upper_bound(t.path.lengths, t.path.lengths + count, x0 + 1e-6f) - t.path.lengths);
    for (;; i++) {
        float e = x1;
        bool inner = i < count && t.path.lengths[i] < x1 - 1e-6f;
        if (inner) e = t.path.lengths[i];
        Vec2f ps, pe, ns, ne;
        float hs, he;
        PathAt(t.path, t.normals, s, &ps, &ns, &hs);
        PathAt(t.path, t.normals, e, &pe, &ne, &he);
        float uS = uA + (s - x0) / (x1 - x0) * (uB - uA), uE = uA + (e - x0) / (x1 - x0) * (uB - uA);
        SpriteShapeQuad q{};
        q.sprite = t.sprite;
        q.texture = t.texture;
        q.order = t.order;
        // Corners go start-bottom, start-top, end-top, end-bottom, the order BatchQuads' 0-1-2 and
        // 0-2-3 triangles use.
        q.v[0] = {ps.x + ns.x * bottom * hs, ps.y + ns.y * bottom * hs, uS, t.frame.v_bottom};
        q.v[1] = {ps.x + ns.x * top * hs, ps.y + ns.y * top * hs, uS, t.frame.v_top};
        q.v[2] = {pe.x + ne.x * top * he, pe.y + ne.y * top * he, uE, t.frame.v_top};
        q.v[3] = {pe.x + ne.x * bottom * he, pe.y + ne.y * bottom * he, uE, t.frame.v_bottom};
        ShapeQuads_Add(t.list, q);
        s = e;
        if (!inner) break;
    }
}

// Tiles of one run: no more than the build may still store, so outlines of
// huge coordinates cannot ask for billions of pieces.
int32_t TileLimit(const SpriteShapeQuadList& list) { return std::max(1, list.limit - list.count); }

// The caps and middle tiles of a run `total` long.
void TilePieces(Tiler& t, float total, bool adaptive) {
    const SpriteShapeFrame& f = t.frame;
    const SpriteShapeQuadList& list = t.list;
    float w = f.width, lc = f.left_cap, rc = f.right_cap;
    // The middle's u range excludes the caps: u 0.25..0.75, width 1.28 and a left cap of 0.32 give
    // uL = 0.375.
    float uL = f.u_left + lc / w * (f.u_right - f.u_left), uR = f.u_right - rc / w * (f.u_right - f.u_left);
    float m = 0, o = 0;
    // Only open paths get caps; caps longer than the run shrink in proportion, so caps 0.3 and 0.1
    // on a run of 0.2 become 0.15 and 0.05.
    if (!t.path.closed) {
        m = lc, o = rc;
        if (lc + rc > total) {
            m = lc * total / (lc + rc);
            o = rc * total / (lc + rc);
        }
        if (m > 0) PathPiece(t, 0, m, f.u_left, uL);
        if (o > 0) PathPiece(t, total - o, total, uR, f.u_right);
    }
    float L = total - m - o, T = w - lc - rc;
    // No middle when the caps use up the run or leave the tile no width.
    if (!(L > 1e-6f && T > 1e-6f)) return;
    // Adaptive tiling rounds L / T to the nearest count, at least 1, and stretches every tile to
    // fit: L 2.5 and T 1 give 3 tiles of about 0.833. Otherwise tiles keep width T and the last is
    // cut short: the same run gets tiles at 0, 1 and 2, the last 0.5 long with u ending at uL +
    // 0.5·(uR − uL).
    if (adaptive) {
        double tiles = std::floor(double(L) / T + 0.5);
        int32_t k = int32_t(std::clamp(tiles, 1.0, double(TileLimit(list))));
        float piece = L / float(k);
        for (int32_t i = 0; i < k; i++) PathPiece(t, m + i * piece, m + (i + 1) * piece, uL, uR);
    } else {
        int32_t tiles = 0;
        for (float x = m; x < m + L - 1e-6f && tiles < TileLimit(list); x += T, tiles++) {
            float end = std::min(x + T, m + L);
            PathPiece(t, x, end, uL, uL + (end - x) / T * (uR - uL));
        }
    }
}

// Tiles one run; false when its vertex normals cannot be allocated (the run
// then draws nothing).
bool TileEdge(SpriteShapeQuadList& list, SpriteShapePath& path, const SpriteShapeFrame& f, uint32_t sprite,
              int32_t order, bool adaptive) {
    // Fewer than two points, or a run shorter than 1e-5, draws nothing but still reports success.
    if (path.count < 2) return true;
    float total = PathTotal(path);
    if (!(total >= 1e-5f)) return true;
    const int32_t count = path.count;
    Vec2f* normals = static_cast<Vec2f*>(malloc(size_t(count) * sizeof(Vec2f)));
    if (!normals) return false;
    // Vertex normals are computed once per run and shared by every PathAt call of its pieces.
    for (int32_t k = 0; k < count; k++) normals[k] = PathNormal(path.positions, count, path.closed, k);
    Tiler t{list, path, normals, f, sprite, DrawTexture(list.app, sprite), order};
    TilePieces(t, total, adaptive);
    free(normals);
    return true;
}

// State of one edge build: segments and first_output are indexed by segment, corner_size and
// corner_mark by control point; first_output[i] is segment i's first tessellated point, with an
// end entry at e.
struct EdgeBuild {
    SpriteShapeQuadList& list;
    const SpriteShapeOutline& o;
    const SpriteShapeController* c;
    const SpriteShapeProfileData* profile;
    SpriteShapeGeometry* g;
    int32_t e;  // segment count
    // The per-segment and per-point tables, in one block.
    Segment* segments;
    int32_t* first_output;  // e + 1 entries
    float* corner_size;
    uint8_t* corner_mark;
};

// Picks each segment's range from its control-point direction in degrees (atan2 negated) and the
// range's sprite at the start point's sprite_index modulo the sprite count: index 5 with 3 sprites
// takes sprites[2], a negative index sprites[0]. A zero-length segment, a range without sprites or
// a zero sprite leaves range −1, which draws no edge.
void ChooseSprites(EdgeBuild& b) {
    const SplinePoint* pts = b.o.points;
    int32_t count = b.o.point_count, n = b.o.n;
    for (int32_t i = 0; i < b.e; i++) {
        Segment& s = b.segments[i];
        const SplinePoint &p0 = pts[i], &p1 = pts[(i + 1) % count];
        float dx = p1.position[0] - p0.position[0], dy = p1.position[1] - p0.position[1];
        s.range = -1;
        s.sprite = 0;
        if (std::hypot(dx, dy) > 1e-7f) {
            float angle = -std::atan2(dy, dx) * 57.29578f;
            int32_t r = SpriteShapeProfile_RangeOf(b.profile, angle);
            if (r >= 0 && b.profile->ranges[r].sprite_count >= 1) {
                const SpriteShapeAngleRange& range = b.profile->ranges[r];
                int32_t sprites = std::min(range.sprite_count, int32_t(SPRITE_SHAPE_MAX_RANGE_SPRITES));
                s.sprite = range.sprites[(p0.sprite_index < 0 ? 0 : p0.sprite_index) % sprites];
                s.range = s.sprite ? r : -1;
            }
        }
        int32_t first = b.first_output[i], next_first = b.first_output[i + 1];
        const Vec2f* q = b.o.positions;
        s.start_dir = Unit(q[(first + 1) % n].x - q[first].x, q[(first + 1) % n].y - q[first].y);
        // end_dir runs from the segment's last tessellated point into the next segment's first,
        // wrapping to point 0 at the end of a closed outline.
        int32_t last = std::max(first, next_first - 1), into = next_first % n;
        s.end_dir = Unit(q[into].x - q[last].x, q[into].y - q[last].y);
    }
}

// Places the corner piece at control point l, between segments l − 1 and l mod e. It needs both
// segments drawn, the point's corner flag and a turn of at least the threshold, 30 degrees when
// unset; a right angle turns 90. The point is marked and sized before the corner sprite's texture
// is checked, so its runs are split and trimmed even when no corner quad is added.
void PlaceCorner(EdgeBuild& b, int32_t l) {
    int32_t a = l - 1, s_out = l % b.e, p = l % b.o.point_count;
    const Segment &sa = b.segments[a], &sb = b.segments[s_out];
    const SplinePoint& point = b.o.points[p];
    if (sa.range < 0 || sb.range < 0 || !point.corner) return;
    Vec2f in = sa.end_dir, out = sb.start_dir;
    float dot = std::clamp(in.x * out.x + in.y * out.y, -1.0f, 1.0f);
    float turn = std::acos(dot) * 57.29578f;
    float threshold = b.c->corner_angle_threshold > 0 ? b.c->corner_angle_threshold : 30.0f;
    if (!(turn >= threshold)) return;
    float cross = in.x * out.y - in.y * out.x;
    // kind is 0..7: 1 when the summed directions' y is at most 0, 2 when their x is at most 0, 4
    // when cross is at least 0; it selects one of the profile's corner sprites.
    int kind = (in.y + out.y <= 0 ? 1 : 0) + (in.x + out.x <= 0 ? 2 : 0) + (cross >= 0 ? 4 : 0);
    int32_t corner_sprite = b.profile->corners[kind];
    if (!corner_sprite) return;
    bool borders = b.profile->use_sprite_borders;
    SpriteShapeFrame fa, fb;
    if (!FrameOf(b.list.app, sa.sprite, borders, &fa) || !FrameOf(b.list.app, sb.sprite, borders, &fb)) return;
    // Half the mean height of the two edge sprites times the point's height: heights 1 and 1 at
    // point height 1 give 0.5.
    float s = point.height * (fa.height + fb.height) * 0.25f;
    b.corner_mark[p] = 1;
    b.corner_size[p] = s;
    b.g->corner_count++;
    const Sprite* cs = Sprite_GetDraw(b.list.app, uint32_t(corner_sprite));
    int tw = 0, th = 0;
    if (!cs || !Texture_Size(b.list.app, cs->texture, &tw, &th) || tw <= 0 || th <= 0) return;
    Vec2f P{point.position[0], point.position[1]};
    Vec2f nIn{-in.y, in.x}, nOut{-out.y, out.x};
    Vec2f Ap{P.x + s * nIn.x, P.y + s * nIn.y}, Am{P.x - s * nIn.x, P.y - s * nIn.y};
    Vec2f Bp{P.x + s * nOut.x, P.y + s * nOut.y}, Bm{P.x - s * nOut.x, P.y - s * nOut.y};
    // Meets the line through A along `in` with the line through B along `out`, solving A + t·in =
    // B + u·out by crossing both sides with out.
    auto meet = [&](Vec2f A, Vec2f B) {
        float t = ((B.x - A.x) * out.y - (B.y - A.y) * out.x) / cross;
        return Vec2f{A.x + t * in.x, A.y + t * in.y};
    };
    // L joins the +s sides of the incoming and outgoing strips and R their −s sides; near-parallel
    // directions take midpoints instead.
    Vec2f L, R;
    if (std::fabs(cross) < 1e-6f) {
        L = {(Ap.x + Bp.x) / 2, (Ap.y + Bp.y) / 2};
        R = {(Am.x + Bm.x) / 2, (Am.y + Bm.y) / 2};
    } else {
        L = meet(Ap, Bp);
        R = meet(Am, Bm);
    }
    Vec2f K{(L.x + R.x) / 2, (L.y + R.y) / 2};
    Vec2f I, O, Q1, Q3;
    if (cross < 0) {
        I = R, O = L;
        Q1 = {Ap.x - s * in.x, Ap.y - s * in.y};
        Q3 = {Bp.x + s * out.x, Bp.y + s * out.y};
    } else {
        I = L, O = R;
        Q1 = {Am.x - s * in.x, Am.y - s * in.y};
        Q3 = {Bm.x + s * out.x, Bm.y + s * out.y};
    }
    // theta rotates offsets from the centre K toward the quadrant kind selects; offsets of −s..s
    // then map to 0..1, clamped, inside the corner sprite's rectangle with v flipped.
    float Dx = (kind & 1) ? 1.0f : -1.0f, Dy = (kind & 2) ? -1.0f : 1.0f;
    float theta = std::atan2(Dy, Dx) - std::atan2(in.x + out.x, -(in.y + out.y));
    float ct = std::cos(theta), st = std::sin(theta);
    SpriteShapeQuad q{};
    q.sprite = uint32_t(corner_sprite);
    q.texture = cs->texture;
    // The corner draws in the higher order of its two edges.
    q.order = std::max(b.profile->ranges[sa.range].order, b.profile->ranges[sb.range].order);
    const Vec2f corners[4] = {I, Q1, O, Q3};
    for (int k = 0; k < 4; k++) {
        float dx = corners[k].x - K.x, dy = corners[k].y - K.y;
        float u = std::clamp((dx * ct - dy * st) / (2 * s) + 0.5f, 0.0f, 1.0f);
        float v = std::clamp((dx * st + dy * ct) / (2 * s) + 0.5f, 0.0f, 1.0f);
        q.v[k] = {corners[k].x, corners[k].y, cs->x / float(tw) + u * cs->width / float(tw),
                  (cs->y + cs->height) / float(th) - v * cs->height / float(th)};
    }
    ShapeQuads_Add(b.list, q);
}

// Segments from and to share a run when range and sprite match and the point where `to` starts
// holds no corner.
bool SameRun(const EdgeBuild& b, int32_t from, int32_t to) {
    const Segment &x = b.segments[from], &y = b.segments[to];
    return x.range == y.range && x.sprite == y.sprite && !b.corner_mark[to % b.o.point_count];
}

// Tiles segments start..start + length − 1, wrapping mod e, as one open path of their tessellated
// points plus the first point after the run; ends at corners are pulled back by the corner size so
// the edge stops where the corner piece starts.
void DrawRun(EdgeBuild& b, int32_t start, int32_t length) {
    const Segment& s = b.segments[start];
    if (s.range < 0) return;
    SpriteShapeFrame f;
    if (!FrameOf(b.list.app, s.sprite, b.profile->use_sprite_borders, &f)) return;
    SpriteShapePath path{};
    path.closed = 0;
    int32_t n = b.o.n;
    bool stored = true;
    for (int32_t k = 0; k < length && stored; k++) {
        int32_t seg = (start + k) % b.e;
        for (int32_t out = b.first_output[seg]; out < b.first_output[seg + 1] && stored; out++)
            stored = PathAdd(path, b.o.positions[out], b.o.heights[out]) != 0;
    }
    int32_t end = start + length;  // one past the last segment
    // (end − 1) mod e + 1 is the entry after the run's last segment; for an open outline ending at
    // segment e − 1 that is the end entry, the final tessellated point.
    int32_t closing = b.first_output[(end - 1) % b.e + 1] % n;
    // A run whose path cannot be stored whole is dropped.
    if (!stored || !PathAdd(path, b.o.positions[closing], b.o.heights[closing]) || path.count < 2) {
        PathFree(path);
        return;
    }
    int32_t start_point = start % b.o.point_count, end_point = end % b.o.point_count;
    if (b.corner_mark[start_point] && b.corner_size[start_point] > 0) {
        Vec2f d = Unit(path.positions[1].x - path.positions[0].x, path.positions[1].y - path.positions[0].y);
        path.positions[0].x += d.x * b.corner_size[start_point];
        path.positions[0].y += d.y * b.corner_size[start_point];
    }
    if (b.corner_mark[end_point] && b.corner_size[end_point] > 0) {
        int32_t last = path.count - 1;
        Vec2f d = Unit(path.positions[last].x - path.positions[last - 1].x,
                       path.positions[last].y - path.positions[last - 1].y);
        path.positions[last].x -= d.x * b.corner_size[end_point];
        path.positions[last].y -= d.y * b.corner_size[end_point];
    }
    // Measured after trimming, so tiling lengths match the moved ends.
    PathMeasure(path);
    if (TileEdge(b.list, path, f, uint32_t(s.sprite), b.profile->ranges[s.range].order, b.c->adaptive_uv))
        b.g->edge_run_count++;
    PathFree(path);
}

// Used when every segment of a closed outline falls in one run with no corners: one closed path
// over all tessellated points, tiled without caps rather than as a run that starts and ends at
// point 0.
void DrawWholeOutline(EdgeBuild& b) {
    const Segment& s = b.segments[0];
    if (s.range < 0) return;
    SpriteShapeFrame f;
    if (!FrameOf(b.list.app, s.sprite, b.profile->use_sprite_borders, &f)) return;
    SpriteShapePath path{};
    path.closed = 1;
    bool stored = true;
    for (int32_t k = 0; k < b.o.n && stored; k++) stored = PathAdd(path, b.o.positions[k], b.o.heights[k]) != 0;
    if (stored && path.count >= 2) {
        PathMeasure(path);
        if (TileEdge(b.list, path, f, uint32_t(s.sprite), b.profile->ranges[s.range].order, b.c->adaptive_uv))
            b.g->edge_run_count++;
    }
    PathFree(path);
}

// Runs of the outline, from the first segment that starts one.
void DrawRuns(EdgeBuild& b) {
    int32_t start = 0;
    // A closed outline starts at the first segment whose predecessor is in another run, so a run
    // crossing point 0 stays whole: sprites A, B, B, A give runs 1–2 and 3–0. With no such segment
    // the whole outline is one run.
    if (b.o.closed) {
        start = -1;
        for (int32_t i = 0; i < b.e && start < 0; i++)
            if (!SameRun(b, (i - 1 + b.e) % b.e, i)) start = i;
        if (start < 0) return DrawWholeOutline(b);
    }
    int32_t processed = 0;
    while (processed < b.e) {
        int32_t length = 1;
        while (processed + length < b.e) {
            int32_t next = start + length;
            if (!b.o.closed && next >= b.e) break;
            if (!SameRun(b, (next - 1) % b.e, next % b.e)) break;
            length++;
        }
        DrawRun(b, start, length);
        processed += length;
        start = (start + length) % b.e;
        // An open outline stops once its runs reach the last segment.
        if (!b.o.closed && start == 0) break;
    }
}

}  // namespace

// Three passes in a required order: ChooseSprites fills ranges and directions, PlaceCorner needs
// them to mark corner points, and DrawRuns needs those marks to split and trim runs. A closed
// outline has one segment per control point, an open one one fewer.
void SpriteShape_BuildEdges(SpriteShapeQuadList& list, const SpriteShapeOutline& o,
                            const SpriteShapeController* c, const SpriteShapeProfileData* profile,
                            SpriteShapeGeometry* g) {
    if (o.n < 2 || o.point_count < 2) return;
    EdgeBuild b{list, o, c, profile, g, o.closed ? o.point_count : o.point_count - 1,
                nullptr, nullptr, nullptr, nullptr};
    // Without room for the tables there are no edges and no corners.
    const size_t e = size_t(b.e), points = size_t(o.point_count);
    // One zeroed block holds segments, first_output (e + 1 entries), corner_size and corner_mark
    // (one per control point), so corner marks start clear.
    void* block = calloc(1, e * sizeof(Segment) + (e + 1) * sizeof(int32_t) + points * (sizeof(float) + 1));
    if (!block) return;
    b.segments = static_cast<Segment*>(block);
    b.first_output = reinterpret_cast<int32_t*>(b.segments + e);
    b.corner_size = reinterpret_cast<float*>(b.first_output + e + 1);
    b.corner_mark = reinterpret_cast<uint8_t*>(b.corner_size + points);
    // Each segment's outputs are consecutive and start with its own point.
    for (int32_t k = o.n - 1; k >= 0; k--)
        if (o.segments[k] < b.e) b.first_output[o.segments[k]] = k;
    // The backward scan above leaves each segment its lowest tessellated index; the end entry is n
    // when closed and n − 1 when open, whose last tessellated point closes the final run.
    b.first_output[b.e] = o.closed ? o.n : o.n - 1;
    ChooseSprites(b);
    // An open outline visits interior points 1..e − 1; a closed one also visits l = e, point 0
    // between the last and first segments.
    for (int32_t l = 1; l <= (o.closed ? b.e : b.e - 1); l++) PlaceCorner(b, l);
    DrawRuns(b);
    free(block);
}
