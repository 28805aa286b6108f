// Spline points in their packed form (four LinePoints rows each), whole-list
// edits, Bezier tessellation and the miter vertex normal.

#include "sprites/shape/spline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Each point takes four rows of three floats: position, left tangent, right tangent, then the mode
// code, height and sprite index.
constexpr int kRowsPerPoint = 4;
constexpr int kFloatsPerPoint = kRowsPerPoint * 3;
// Caps the point count so the row count handed to LinePoints_Set, points times 4, stays inside
// int32_t.
constexpr int32_t kMaxPoints = INT32_MAX / kRowsPerPoint - 1;

// The packed rows of a list (null when it has no point), its point count in *count.
const float* Rows(App* app, LinePoints handle, int32_t* count) {
    int32_t rows = 0;
    const float* data = LinePoints_Get(app, handle, &rows);
    *count = data ? rows / kRowsPerPoint : 0;
    return *count ? data : nullptr;
}

int Store(App* app, LinePoints handle, const float* rows, int32_t points) {
    return LinePoints_Set(app, handle, rows, points * kRowsPerPoint);
}

Vec2f Normalized(float x, float y) {
    // Summing in double keeps large components from overflowing the square; a zero or NaN length
    // gives the unit x axis instead of dividing by it.
    double length = std::sqrt(double(x) * x + double(y) * y);
    if (!(length > 1e-12)) return {1, 0};
    return {float(x / length), float(y / length)};
}

}  // namespace

SplinePoint* Spline_DefaultPoint(SplinePoint* out, float x, float y, float z) {
    memset(out, 0, sizeof *out);
    out->position[0] = x;
    out->position[1] = y;
    out->position[2] = z;
    out->height = 1;
    out->corner = 1;
    return out;
}

void Spline_PackPoint(const SplinePoint* point, float rows[12]) {
    memcpy(rows, point->position, 3 * sizeof(float));
    memcpy(rows + 3, point->left_tangent, 3 * sizeof(float));
    memcpy(rows + 6, point->right_tangent, 3 * sizeof(float));
    // Mode is clamped to 0..2 and the corner flag is added as bit 2, so mode 1 with a corner packs
    // as 5.
    int32_t mode = point->mode < 0 ? 0 : (point->mode > 2 ? 2 : point->mode);
    float height = point->height;
    // Height is clamped to 0.1..4.
    if (!(height >= 0.1f)) height = 0.1f;  // NaN too
    if (height > 4) height = 4;
    rows[9] = float(mode + (point->corner ? 4 : 0));
    rows[10] = height;
    // A negative sprite index is stored as 0.
    rows[11] = float(point->sprite_index < 0 ? 0 : point->sprite_index);
}

void Spline_UnpackPoint(const float rows[12], SplinePoint* out) {
    memcpy(out->position, rows, 3 * sizeof(float));
    memcpy(out->left_tangent, rows + 3, 3 * sizeof(float));
    memcpy(out->right_tangent, rows + 6, 3 * sizeof(float));
    // Rows come from scene text too: out-of-range floats must not overflow the casts.
    float m = rows[9], s = rows[11];
    int32_t code = (m == m && std::fabs(m) < 1e6f) ? int32_t(std::lround(m)) : 0;
    out->mode = code & 3;
    out->corner = uint8_t((code >> 2) & 1);
    // Height is taken as stored, without the clamp that Spline_PackPoint applies.
    out->height = rows[10];
    out->sprite_index = (s == s && std::fabs(s) < 1e9f) ? int32_t(std::lround(s)) : 0;
}

int32_t Spline_PointCount(App* app, LinePoints handle) {
    int32_t count = 0;
    Rows(app, handle, &count);
    return count;
}

int32_t Spline_Get(App* app, LinePoints handle, SplinePoint* out, int32_t capacity) {
    int32_t count = 0;
    const float* rows = Rows(app, handle, &count);
    // With a null out this only counts; the return is always the full count, even past capacity.
    if (out)
        for (int32_t i = 0; i < count && i < capacity; i++) Spline_UnpackPoint(rows + i * kFloatsPerPoint, &out[i]);
    return count;
}

int Spline_GetPoint(App* app, LinePoints handle, int32_t index, SplinePoint* out) {
    int32_t count = 0;
    const float* rows = Rows(app, handle, &count);
    if (!out || index < 0 || index >= count) return 0;
    Spline_UnpackPoint(rows + index * kFloatsPerPoint, out);
    return 1;
}

int Spline_Set(App* app, LinePoints handle, const SplinePoint* points, int32_t count) {
    // count is checked against kMaxPoints before count times 12 floats is sized.
    if (count < 0 || (count > 0 && !points) || count > kMaxPoints) return 0;
    if (count == 0) return LinePoints_Set(app, handle, nullptr, 0);
    float* rows = static_cast<float*>(malloc(size_t(count) * kFloatsPerPoint * sizeof(float)));
    if (!rows) return 0;
    for (int32_t i = 0; i < count; i++) Spline_PackPoint(&points[i], rows + i * kFloatsPerPoint);
    int ok = Store(app, handle, rows, count);
    free(rows);
    return ok;
}

// Copies the stored rows around one edit: `insert` packs `point` before
// `index`, `replace` packs it over point `index`, neither removes it.
static int Edit(App* app, LinePoints handle, int32_t index, const SplinePoint* point, int insert, int replace) {
    int32_t count = 0;
    const float* rows = Rows(app, handle, &count);
    if (!rows) return 0;
    // Insert may use index == count to append, while replace and remove need an existing point. An
    // empty list has no rows, so every edit returns 0; the first point goes in through Spline_Set.
    int32_t limit = insert ? count : count - 1;
    if (index < 0 || index > limit || ((insert || replace) && !point)) return 0;
    if (insert && count >= kMaxPoints) return 0;
    // With 5 points stored: insert gives 6, replace 5, remove 4.
    int32_t result = count + (insert ? 1 : 0) - (!insert && !replace ? 1 : 0);
    // Removing the only point leaves 0 points; one point's room is allocated anyway so malloc gets
    // a nonzero size, and Store writes 0 rows.
    float* out = static_cast<float*>(malloc(size_t(result > 0 ? result : 1) * kFloatsPerPoint * sizeof(float)));
    if (!out) return 0;
    size_t before = size_t(index) * kFloatsPerPoint;
    memcpy(out, rows, before * sizeof(float));
    float* at = out + before;
    if (insert || replace) {
        Spline_PackPoint(point, at);
        at += kFloatsPerPoint;
    }
    // Insert keeps the old point at index in the tail, while replace and remove skip it. Removing
    // index 2 of 5 copies points 0 and 1, then 3 and 4.
    int32_t tail_start = insert ? index : index + 1;
    memcpy(at, rows + size_t(tail_start) * kFloatsPerPoint, size_t(count - tail_start) * kFloatsPerPoint * sizeof(float));
    int ok = Store(app, handle, out, result);
    free(out);
    return ok;
}

int Spline_SetPoint(App* app, LinePoints handle, int32_t index, const SplinePoint* point) {
    return Edit(app, handle, index, point, 0, 1);
}

int Spline_InsertPoint(App* app, LinePoints handle, int32_t index, const SplinePoint* point) {
    return Edit(app, handle, index, point, 1, 0);
}

int Spline_RemovePoint(App* app, LinePoints handle, int32_t index) { return Edit(app, handle, index, nullptr, 0, 0); }

void Spline_SegmentControls(const SplinePoint* points, int32_t count, int32_t segment, Vec2f out[4]) {
    const SplinePoint& a = points[segment];
    // The modulo makes the last segment of a closed spline run back to point 0.
    const SplinePoint& b = points[(segment + 1) % count];
    out[0] = {a.position[0], a.position[1]};
    out[3] = {b.position[0], b.position[1]};
    // Mode 0 puts the control point on the endpoint, so that tangent has no effect.
    out[1] = a.mode ? Vec2f{out[0].x + a.right_tangent[0], out[0].y + a.right_tangent[1]} : out[0];
    out[2] = b.mode ? Vec2f{out[3].x + b.left_tangent[0], out[3].y + b.left_tangent[1]} : out[3];
}

int32_t SpriteShape_Tessellate(const SplinePoint* points, int32_t count, int closed, int32_t steps,
                               Vec2f* positions, int32_t* segments, float* heights, int32_t capacity) {
    if (!points || count < 2) return 0;
    if (steps < 1) steps = 1;
    int32_t segment_count = closed ? count : count - 1;
    int64_t n = 0;
    for (int32_t i = 0; i < segment_count; i++) {
        Vec2f c[4];
        Spline_SegmentControls(points, count, i, c);
        // A segment whose inner controls sit on its endpoints is a straight line and gets one
        // step, whatever steps says.
        bool straight = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) < 1e-6f &&
                        std::hypot(c[2].x - c[3].x, c[2].y - c[3].y) < 1e-6f;
        int32_t segment_steps = straight ? 1 : steps;
        float h0 = points[i].height, h1 = points[(i + 1) % count].height;
        // n keeps counting past capacity, so the return is the size a caller needs for a second,
        // filling call.
        for (int32_t j = 0; j < segment_steps; j++, n++) {
            if (n >= capacity) continue;
            // t runs over [0, 1): the segment's end point is written as the start of the next
            // segment, or by the open-spline step below.
            float t = float(j) / float(segment_steps), s = 1 - t;
            float w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
            if (positions)
                positions[n] = {w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x,
                                w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y};
            if (segments) segments[n] = i;
            if (heights) heights[n] = h0 + t * (h1 - h0);
        }
    }
    // An open spline ends with its last point: 3 points, all segments curved, steps 4 give 2 times
    // 4 plus 1 = 9 polyline points.
    if (!closed) {
        if (n < capacity) {
            const SplinePoint& last = points[count - 1];
            if (positions) positions[n] = {last.position[0], last.position[1]};
            if (segments) segments[n] = count - 1;
            if (heights) heights[n] = last.height;
        }
        n++;
    }
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

Vec2f PathNormal(const Vec2f* q, int32_t count, int closed, int32_t k) {
    if (!closed && count < 2) return {0, 0};
    if (count < 1) return {0, 0};
    // A closed polyline wraps its neighbours; an open one gets -1 or count at its ends, replaced
    // by the unit x axis below.
    int32_t prev = closed ? (k - 1 + count) % count : k - 1;
    int32_t next = closed ? (k + 1) % count : k + 1;
    Vec2f in = prev >= 0 ? Normalized(q[k].x - q[prev].x, q[k].y - q[prev].y) : Vec2f{1, 0};
    Vec2f out = next < count ? Normalized(q[next].x - q[k].x, q[next].y - q[k].y) : Vec2f{1, 0};
    // Each normal is its direction turned a quarter turn counterclockwise: direction (1, 0) gives
    // (0, 1).
    Vec2f n_in{-in.y, in.x}, n_out{-out.y, out.x};
    // Open ends have one adjacent edge, so its normal is used without a miter.
    if (!closed && k == 0) return n_out;
    if (!closed && k == count - 1) return n_in;
    float sx = n_in.x + n_out.x, sy = n_in.y + n_out.y;
    float length = std::sqrt(sx * sx + sy * sy);
    // A full reversal makes the two normals cancel, and the incoming normal is used then.
    if (!(length >= 1e-4f)) return n_in;
    Vec2f b{sx / length, sy / length};
    float d = n_in.x * b.x + n_in.y * b.y;
    // Dividing by d, the cosine of half the turn, keeps offsets parallel to both edges: a
    // 90-degree turn gives d about 0.707 and a length about 1.414. When d is 0.25 or less the
    // length is held at 4.
    return d > 0.25f ? Vec2f{b.x / d, b.y / d} : Vec2f{4 * b.x, 4 * b.y};
}
