// Ribbon geometry: prepared points, row bounds and spheres (measure pass),
// then strips, corner fans and end caps (write pass). Each line owns fixed
// vertex and row ranges, so the passes run on any number of workers unlocked.

#include "render/lines/line_geometry.h"

#include <cmath>
#include <cstring>

#include "render/sprites/sprite_geometry.h"
#include "render/view/render_view.h"

namespace {

// Minimal 3-vector used only by the geometry math below.
struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Load(const float* p) { return {p[0], p[1], p[2]}; }
V3 Lerp(V3 a, V3 b, float f) { return a + (b - a) * f; }
// A zero-length vector normalises to zero rather than dividing by zero.
V3 Normalised(V3 a) {
    float l = sqrtf(Dot(a, a));
    return l > 0.0f ? a * (1.0f / l) : V3{0, 0, 0};
}

// Where rows of one line go and how its texture maps.
struct Strip {
    // Start of this line's row range in the shared array.
    SpriteInstance* rows;
    // Rows written so far.
    int64_t count;
    int64_t capacity;  // the measure pass's bound; never exceeded
    // Sprite rectangle: u origin, v origin, u size and v size. A texture coordinate s maps to
    // uv[0] + s * uv[2].
    float uv[4];
    // Across-ribbon texture repeat; t runs from this value on the minus side to 0 on the plus
    // side.
    float scale_y;
};

// Row layout: x and y of four corners, then the four z values, then u, v, du and dv as floats,
// then two packed half colors a and b. Rows beyond capacity are dropped, so a line never writes
// outside its own range.
void PutRow(Strip* s, V3 c0, V3 c1, V3 c2, V3 c3, float u, float du, float v, float dv, const uint32_t a[2],
            const uint32_t b[2]) {
    if (s->count >= s->capacity) return;
    float* f = reinterpret_cast<float*>(&s->rows[s->count++]);
    f[0] = c0.x, f[1] = c0.y, f[2] = c1.x, f[3] = c1.y;
    f[4] = c2.x, f[5] = c2.y, f[6] = c3.x, f[7] = c3.y;
    f[8] = c0.z, f[9] = c1.z, f[10] = c2.z, f[11] = c3.z;
    f[12] = u, f[13] = v, f[14] = du, f[15] = dv;
    uint32_t* w = reinterpret_cast<uint32_t*>(f + 16);
    w[0] = a[0], w[1] = a[1], w[2] = b[0], w[3] = b[1];
}

// Corners 0 and 1 lie on the side with t = te, corners 2 and 3 on t = tf;
// the quad is cut across at every whole t so each piece maps into the
// sprite rectangle.
void StripQuadSplit(Strip* s, V3 c0, V3 c2, V3 c1, V3 c3, float s0, float s1, float te, float tf,
                    const uint32_t a[2], const uint32_t b[2]) {
    // u and du come from the along-line coordinates s0 and s1; only t is split here.
    float u = s->uv[0] + s0 * s->uv[2], du = (s1 - s0) * s->uv[2];
    float lo = fminf(te, tf), hi = fmaxf(te, tf);
    // k is the whole tile index below lo. The 1e-5 slack lets a value just under an integer count
    // as that integer.
    double k = floor(double(lo) + 1e-5);
    // When the t span fits in one tile, or is nearly empty, one row is written with v measured
    // from k. For example, te = 0.3 and tf = 0 give k = 0 and dv = 0.3 * uv[3].
    if (hi - k <= 1.00001 || hi - lo <= 1e-7) {
        PutRow(s, c0, c1, c2, c3, u, du, s->uv[1] + float(tf - k) * s->uv[3], (te - tf) * s->uv[3], a, b);
        return;
    }
    if (!(lo < hi - 1e-6f)) return;
    double at = lo;
    // Each piece writes a row, so the row bound also bounds this loop.
    while (s->count < s->capacity) {
        // Each piece ends at the next whole t or at hi. For te = 2.5 and tf = 0 the pieces are
        // [0,1], [1,2] and [2,2.5].
        double bt = fmin(k + 1.0, double(hi));
        // The end nearer te is mapped onto the c0/c1 side. For the piece [0,1] with te = 2.5 that
        // end is 1, giving fe = 0.6 and ff = 1.
        double near_e = fabs(at - te) <= fabs(bt - te) ? at : bt;
        double near_f = near_e == at ? bt : at;
        float fe = float((near_e - te) / (double(tf) - te)), ff = float((near_f - te) / (double(tf) - te));
        PutRow(s, Lerp(c0, c2, fe), Lerp(c1, c3, fe), Lerp(c0, c2, ff), Lerp(c1, c3, ff), u, du,
               s->uv[1] + float(near_f - k) * s->uv[3], float(near_e - near_f) * s->uv[3], a, b);
        // The loop stops at hi, or when the next boundary fails to move past the previous one.
        if (!(bt < double(hi) - 1e-6) || bt <= at) break;
        at = bt;
        k = floor(bt + 1e-5);
    }
}

// One quad of the ribbon, t from scale_y on the minus side to 0 on the plus.
void SegmentRow(Strip* s, V3 c0, V3 c2, V3 c1, V3 c3, float s0, float s1, const uint32_t a[2],
                const uint32_t b[2]) {
    // A repeat within [0,1] needs no split. Values above 1 or below 0 go through StripQuadSplit.
    float ty = s->scale_y;
    if (ty >= 0.0f && ty <= 1.0f)
        PutRow(s, c0, c1, c2, c3, s->uv[0] + s0 * s->uv[2], (s1 - s0) * s->uv[2], s->uv[1], ty * s->uv[3], a, b);
    else StripQuadSplit(s, c0, c2, c1, c3, s0, s1, ty, 0.0f, a, b);
}

// Emits a triangle as a quad whose first two corners both sit at the apex, with du 0, so the whole
// triangle samples the single column su.
void Triangle(Strip* s, V3 apex, V3 r1, V3 r2, float su, float t_apex, float t_rim, const uint32_t color[2]) {
    float ty = s->scale_y;
    float u = s->uv[0] + su * s->uv[2];
    if (ty >= 0.0f && ty <= 1.0f)
        PutRow(s, apex, apex, r1, r2, u, 0.0f, s->uv[1] + t_rim * s->uv[3], (t_apex - t_rim) * s->uv[3], color,
               color);
    else StripQuadSplit(s, apex, r1, apex, r2, su, su, t_apex, t_rim, color, color);
}

// A fan of steps + 1 triangles from rim direction A to B about `axis`; end
// caps pass `side` so their t follows the ribbon's across coordinate.
void StripFan(Strip* s, V3 apex, float apex_factor, V3 centre, V3 A, V3 B, V3 axis, float radius, int32_t steps,
              float su, const uint32_t color[2], float rim_factor, const V3* side) {
    // A and B are treated as unit vectors, so the dot product is their cosine, clamped into acos's
    // range.
    float d = Dot(A, B);
    float theta = d < -1.0f ? float(M_PI) : acosf(fminf(d, 1.0f));
    // The negated comparison also rejects a NaN angle, so near-zero or undefined turns add no
    // triangles.
    if (!(theta >= 1e-4f)) return;
    // Flips the axis so rotating A about it turns toward B.
    if (Dot(Cross(A, B), axis) < 0.0f) axis = -axis;
    // The angle is split into steps + 1 equal parts, e.g. 90 degrees with steps 2 gives three
    // 30-degree triangles.
    float step = theta / float(steps + 1);
    float c = cosf(step), sn = sinf(step);
    float ty = s->scale_y;
    V3 dir = A;
    for (int32_t i = 0; i <= steps; i++) {
        // Rodrigues' rotation by a fixed angle per step; the last lands on B.
        V3 next = i == steps ? B : dir * c + Cross(axis, dir) * sn + axis * (Dot(axis, dir) * (1.0f - c));
        // For caps, t follows the rim's projection on side: rim points along side get 0 and points
        // along minus side get scale_y, matching the ribbon's plus and minus edges.
        float t_rim = side ? (0.5f - 0.25f * (Dot(dir, *side) + Dot(next, *side))) * ty : rim_factor * ty;
        Triangle(s, apex, centre + dir * radius, centre + next * radius, su, apex_factor * ty, t_rim, color);
        dir = next;
    }
}

// Corner and end-cap vertex counts are clamped to 0..90.
int32_t Clamp90(int32_t v) { return v < 0 ? 0 : (v > 90 ? 90 : v); }

// Fills the item's vertex range with prepared points (position, arc length, width and color) and
// records a bounding sphere and an upper bound on the rows Write can emit. Any line that cannot be
// measured is left with row_capacity 0.
void Measure(LineItem& item, LineVertex* vertices) {
    item.prepared_count = 0;
    item.row_capacity = 0;
    item.rows_written = 0;
    memset(item.sphere, 0, sizeof item.sphere);
    // A trail's head point counts toward the two-point minimum.
    int32_t n = item.point_count + (item.has_head ? 1 : 0);
    if (n < 2 || (item.point_count > 0 && !item.points)) return;
    LineVertex* out = vertices + item.first_vertex;
    int32_t m = 0;
    auto put = [&](V3 p) {
        out[m].position[0] = p.x, out[m].position[1] = p.y, out[m].position[2] = p.z;
        m++;
    };
    // Trail points are laid out head first, then from newest to oldest, so prepared point 0 is the
    // emitter end.
    if (item.is_trail) {
        if (item.has_head) put(Load(item.head));
        for (int32_t i = item.point_count - 1; i >= 0; i--) put(Load(item.points + int64_t(i) * 3));
    } else {
        const float* M = item.matrix;
        for (int32_t i = 0; i < item.point_count; i++) {
            V3 p = Load(item.points + int64_t(i) * 3);
            // Local points are transformed by the column-major matrix, with translation in
            // elements 12 to 14.
            if (!item.world_space)
                p = {M[0] * p.x + M[4] * p.y + M[8] * p.z + M[12], M[1] * p.x + M[5] * p.y + M[9] * p.z + M[13],
                     M[2] * p.x + M[6] * p.y + M[10] * p.z + M[14]};
            put(p);
        }
        // A loop repeats its first point at the end, so the closing segment is drawn like any
        // other.
        if (item.loop) put(Load(out[0].position));
    }
    float along = 0.0f;
    for (int32_t k = 0; k < m; k++) {
        if (k > 0) along += sqrtf(Dot(Load(out[k].position) - Load(out[k - 1].position),
                                      Load(out[k].position) - Load(out[k - 1].position)));
        out[k].along = along;
    }
    float L = out[m - 1].along;
    float min[3], max[3], widest = 0.0f;
    for (int32_t k = 0; k < m; k++) {
        // Width and color are sampled by fraction of length. For a zero-length line the point
        // index is used instead, e.g. m = 3 gives 0, 0.5 and 1.
        float t = L > 0.0f ? out[k].along / L : float(k) / float(m - 1);
        out[k].width = (item.width ? MinMaxCurve_Evaluate(item.width, t, 0.0f) : 1.0f) * item.width_multiplier;
        if (item.color) MinMaxGradient_Evaluate(out[k].color, item.color, t, 0.0f);
        else out[k].color[0] = out[k].color[1] = out[k].color[2] = out[k].color[3] = 1.0f;
        PackHalfColor(out[k].color, out[k].packed);
        for (int a = 0; a < 3; a++) {
            min[a] = k == 0 ? out[k].position[a] : fminf(min[a], out[k].position[a]);
            max[a] = k == 0 ? out[k].position[a] : fmaxf(max[a], out[k].position[a]);
        }
        widest = fmaxf(widest, fabsf(out[k].width));
    }
    int32_t c = Clamp90(item.corner_vertices), e = Clamp90(item.end_cap_vertices);
    // Starts with one row per segment. Tiled mode (1) adds floor(s1) - floor(s0) + 1 rows per
    // segment, capped at 1e8; e.g. s from 0 to 2.5 adds 3.
    int64_t rows = m - 1;
    if (item.texture_mode == 1) {
        for (int32_t k = 1; k < m; k++) {
            double s0 = double(out[k - 1].along) * item.texture_scale[0], s1 = double(out[k].along) * item.texture_scale[0];
            if (!(s1 > s0)) continue;
            double pieces = floor(s1) - floor(s0) + 1.0;
            rows += pieces < 100000000.0 ? int64_t(pieces) : 100000000;
        }
    }
    // Each corner fan has c + 1 triangles: one at each interior point of an open line, or at each
    // of the m - 1 joints of a loop.
    if (item.corner_vertices > 0) rows += int64_t(item.loop ? m - 1 : m - 2) * (c + 1);
    // Each end cap is two fans with e/2 + 1 and e - e/2 triangles, so e + 1 triangles per end.
    if (item.end_cap_vertices > 0 && !item.loop) rows += 2 * e + 2;
    float ty = fabsf(item.texture_scale[1]);
    // An across repeat above 1 can cut every row into ceil(ty) + 1 pieces, e.g. 2.5 multiplies the
    // bound by 4.
    if (ty > 1.0f) rows *= ty >= 1000000.0f ? 1000001 : int64_t(ceilf(ty)) + 1;
    // A line the instance buffer could never hold is skipped on its own.
    if (rows > LINE_ROWS_MAX) rows = 0;
    item.prepared_count = m;
    item.row_capacity = rows;
    // The sphere is centred on the bounding box. Its radius is half the box diagonal plus half the
    // widest width.
    for (int a = 0; a < 3; a++) item.sphere[a] = (min[a] + max[a]) * 0.5f;
    V3 diagonal = {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
    item.sphere[3] = 0.5f * sqrtf(Dot(diagonal, diagonal)) + widest * 0.5f;
}

// A side direction, or the previous side when this one degenerates.
V3 SideOr(V3 d, V3 n, V3 previous) {
    V3 s = Cross(d, n);
    float l2 = Dot(s, s);
    // The 1e-18 squared-length threshold treats nearly parallel direction and normal as
    // degenerate.
    return l2 > 1e-18f ? s * (1.0f / sqrtf(l2)) : previous;
}

// Walks the prepared points once, emitting at each point the start cap, the segment row(s)
// arriving from the previous point, the corner fan and the end cap, in that order. Every row goes
// through the Strip, so output stops at row_capacity.
void Write(LineItem& item, const LineVertex* vertices, SpriteInstance* rows, const RenderView* view) {
    int32_t m = item.prepared_count;
    const LineVertex* P = vertices + item.first_vertex;
    Strip strip = {rows + item.first_row, 0, item.row_capacity, {item.uv[0], item.uv[1], item.uv[2], item.uv[3]},
                   item.texture_scale[1]};
    Strip* s = &strip;
    int32_t c = Clamp90(item.corner_vertices), e = Clamp90(item.end_cap_vertices);
    // Trails never close, even if their loop flag is set.
    bool loop = item.loop && !item.is_trail;
    float L = P[m - 1].along, scale = item.texture_scale[0];
    int mode = item.texture_mode;
    // Modes other than 1, 2 and 3 stretch u over the whole length by arc-length fraction.
    bool stretch = mode != 1 && mode != 2 && mode != 3;

    V3 fixed_normal = {0, 0, 1};
    bool have_fixed = false;
    // Alignment 1 uses the matrix's z column as a fixed ribbon normal. Orthographic views use the
    // camera's forward direction. Otherwise the normal at each point is the direction from the
    // camera to that point.
    if (item.alignment == 1) {
        V3 z = {item.matrix[8], item.matrix[9], item.matrix[10]};
        fixed_normal = sqrtf(Dot(z, z)) > 1e-8f ? Normalised(z) : V3{0, 0, 1};
        have_fixed = true;
    } else if (view && view->orthographic) {
        fixed_normal = Normalised(Load(view->camera_forward));
        have_fixed = true;
    }
    auto normal_at = [&](V3 p) { return have_fixed || !view ? fixed_normal : p - Load(view->camera_position); };
    auto seg_dir = [&](int32_t i) {  // segment from point i to i + 1
        V3 d = Load(P[i + 1].position) - Load(P[i].position);
        float l = sqrtf(Dot(d, d));
        // Coincident points give a zero direction, which SideOr then replaces with the previous
        // side.
        return l > 1e-8f ? d * (1.0f / l) : V3{0, 0, 0};
    };
    auto seg_len = [&](int32_t i) {
        V3 d = Load(P[i + 1].position) - Load(P[i].position);
        return sqrtf(Dot(d, d));
    };
    // For example, a point at along 5 of a line of length 10 with scale 2 gets u coordinate 1.
    auto point_s = [&](int32_t k) { return stretch && L > 0.0f ? P[k].along / L * scale : 0.0f; };

    // Seed side used only when the very first side direction degenerates.
    V3 previous_side = {0, 1, 0};
    V3 start_minus = {}, start_plus = {};  // the leaving segment's start at the previous point
    for (int32_t k = 0; k < m; k++) {
        V3 p = Load(P[k].position);
        V3 n = normal_at(p);
        V3 d_in, d_out;
        if (loop) {
            // In a loop the last point duplicates the first, so point 0's incoming segment is m -
            // 2 and the last point's outgoing segment is 0.
            d_in = k == 0 ? seg_dir(m - 2) : seg_dir(k - 1);
            d_out = k == m - 1 ? seg_dir(0) : seg_dir(k);
        } else {
            // Open ends reuse their only neighbouring segment for both directions.
            d_out = k < m - 1 ? seg_dir(k) : seg_dir(k - 1);
            d_in = k > 0 ? seg_dir(k - 1) : d_out;
        }
        V3 side_in = SideOr(d_in, n, previous_side);
        V3 side_out = SideOr(d_out, n, side_in);
        previous_side = side_out;
        float h = P[k].width * 0.5f;
        // Without corner vertices, both segments share edge points along the bisector j, so they
        // meet without a gap.
        V3 j = side_in + side_out;
        j = Dot(j, j) > 1e-18f ? Normalised(j) : side_in;
        V3 end_minus, end_plus, out_minus, out_plus;
        if (c < 1) {
            end_minus = out_minus = p - j * h;
            end_plus = out_plus = p + j * h;
        } else {
            // With corner vertices, each segment keeps its own square end, and the fan below fills
            // the wedge between them.
            end_minus = p - side_in * h, end_plus = p + side_in * h;
            out_minus = p - side_out * h, out_plus = p + side_out * h;
        }
        bool has_leaving = loop || k < m - 1;
        bool corner = c >= 1 && ((k > 0 && has_leaving) || (loop && k == 0));
        V3 apex = p, A = side_in, B = side_out;
        float apex_factor = 0.5f, rim_factor = 0.0f;
        if (corner) {
            // For a negative turn, A and B are negated so the fan always sweeps the outer side.
            bool positive = Dot(Cross(d_in, d_out), n) > 0.0f;
            if (!positive) A = -A, B = -B;
            rim_factor = positive ? 0.0f : 1.0f;
            // q is 1 + cos of the turn. o reaches where the two inner edges cross, e.g.
            // perpendicular sides give q = 1 and |o| = h times the square root of 2.
            float q = Dot(A, B) + 1.0f;
            if (q > 0.005f) {
                V3 o = (A + B) * (-h / q);
                float len_in = seg_len(k == 0 ? m - 2 : k - 1), len_out = seg_len(k == m - 1 ? 0 : k);
                // The inner ends are pulled to the apex only when that offset fits within both
                // neighbouring segments. Otherwise they stay separate.
                if (len_in >= fabsf(Dot(d_in, o)) && len_out >= fabsf(Dot(d_out, o))) {
                    apex = p + o;
                    // Inner side is minus for a positive turn.
                    if (positive) end_minus = out_minus = apex, apex_factor = 1.0f;
                    else end_plus = out_plus = apex, apex_factor = 0.0f;
                }
            }
        }
        float s_here = point_s(k);
        // The start cap is a half disc from side through -d_out to -side, split into two fans. For
        // example, e = 4 gives 3 + 2 = 5 triangles.
        if (k == 0 && e >= 1 && !loop) {
            V3 side = c < 1 ? j : side_out;
            V3 w = -d_out;
            V3 axis = Cross(side, d_out);
            axis = sqrtf(Dot(axis, axis)) >= 1e-9f ? Normalised(axis) : V3{0, 0, 1};
            StripFan(s, p, 0.5f, p, side, w, axis, h, e / 2, 0.0f, P[k].packed, 0.0f, &side);
            StripFan(s, p, 0.5f, p, w, -side, axis, h, e - e / 2 - 1, 0.0f, P[k].packed, 0.0f, &side);
        }
        if (k > 0) {
            const uint32_t* a = P[k - 1].packed;
            // Tiled mode cuts the segment at every whole s, interpolating corners and colors, so
            // each piece's u lies within one tile. For example, s from 0.5 to 2.2 gives the pieces
            // [0.5,1], [1,2] and [2,2.2].
            if (mode == 1) {
                double s0 = double(P[k - 1].along) * scale, s1 = double(P[k].along) * scale;
                // A segment with no length in s gets one row with du 0.
                if (!(s1 - s0 > 1e-7)) {
                    SegmentRow(s, start_minus, start_plus, end_minus, end_plus, 0.0f, 0.0f, a, P[k].packed);
                } else {
                    V3 from_minus = start_minus, from_plus = start_plus;
                    uint32_t from_color[2] = {a[0], a[1]};
                    double at = s0;
                    while (s->count < s->capacity) {
                        double base = floor(at + 1e-6);
                        double b = fmin(base + 1.0, s1);
                        float f = float((b - s0) / (s1 - s0));
                        V3 to_minus = Lerp(start_minus, end_minus, f), to_plus = Lerp(start_plus, end_plus, f);
                        float color[4];
                        for (int q = 0; q < 4; q++) color[q] = P[k - 1].color[q] + (P[k].color[q] - P[k - 1].color[q]) * f;
                        uint32_t to_color[2];
                        PackHalfColor(color, to_color);
                        SegmentRow(s, from_minus, from_plus, to_minus, to_plus, float(at - base), float(b - base),
                                   from_color, to_color);
                        // b not above `at` means the floats ran out of
                        // precision: stop rather than spin.
                        if (b >= s1 - 1e-7 || b <= at) break;
                        at = b, from_minus = to_minus, from_plus = to_plus;
                        from_color[0] = to_color[0], from_color[1] = to_color[1];
                    }
                }
            } else {
                float s0, s1;
                // Mode 2 spaces u by point index, and mode 3 gives each segment the whole range
                // 0..scale.
                if (mode == 2) s0 = float(k - 1) / float(m - 1) * scale, s1 = float(k) / float(m - 1) * scale;
                else if (mode == 3) s0 = 0.0f, s1 = scale;
                else s0 = point_s(k - 1), s1 = point_s(k);
                SegmentRow(s, start_minus, start_plus, end_minus, end_plus, s0, s1, a, P[k].packed);
            }
        }
        // The corner fan is written after the incoming segment, filling the wedge before the
        // outgoing segment starts.
        if (corner && k > 0) StripFan(s, apex, apex_factor, p, A, B, Normalised(n), h, c, s_here, P[k].packed, rim_factor, nullptr);
        if (k == m - 1 && e >= 1 && !loop) {
            V3 side = c < 1 ? j : side_in;
            V3 w = d_in;
            V3 axis = Cross(side, d_in);
            axis = sqrtf(Dot(axis, axis)) >= 1e-9f ? Normalised(axis) : V3{0, 0, 1};
            // The end cap of a stretched line samples u at the far end of the texture.
            float s_end = stretch ? scale : 0.0f;
            StripFan(s, p, 0.5f, p, side, w, axis, h, e / 2, s_end, P[k].packed, 0.0f, &side);
            StripFan(s, p, 0.5f, p, w, -side, axis, h, e - e / 2 - 1, s_end, P[k].packed, 0.0f, &side);
        }
        // The outgoing ends become the start of the next segment.
        start_minus = out_minus, start_plus = out_plus;
    }
    item.rows_written = int32_t(strip.count);
}

}  // namespace

// Pass 1 measures every item in the chunk. Any other pass writes only visible items that have
// rows, and sets rows_written to 0 for the rest. Each item touches only its own vertex and row
// ranges, so chunks can run on separate workers.
void LineGeometryJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    LineJob* job = static_cast<LineJob*>(user);
    for (int32_t i = first; i < end; i++) {
        LineItem& item = job->items[i];
        if (job->pass == 1) Measure(item, job->vertices);
        else if (item.row_capacity > 0 && item.visible && item.prepared_count >= 2)
            Write(item, job->vertices, job->rows, job->view);
        else item.rows_written = 0;
    }
}
