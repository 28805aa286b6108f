// Union of convex pieces on a tolerance grid: points are snapped to multiples
// of the tolerance, edges two pieces share in opposite directions cancel,
// crossing and touching edges are split, edge parts inside another piece are
// dropped, and what remains is chained into closed loops. Every input piece is
// counter-clockwise and edges keep their direction, so outer outlines come out
// counter-clockwise and holes clockwise. All geometry after the snap is double.

#include "physics2d/polygon_union/polygon_union.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics2d/polygon_union/union_grid.h"

namespace {

// An input piece after snapping to the grid, repeated points removed; its position in the array is
// the piece index used by edges and boxes.
struct SnappedPiece {
    int32_t count;  // 0 when the piece takes no part
    float points[8][2];
};

// A directed edge of a snapped piece, keeping the piece's counter-clockwise direction, with the
// index of its piece.
struct UnionEdge {
    double sx, sy, ex, ey;
    int32_t piece;
};

// A point at parameter t along an edge, t = 0 at its start and t = 1 at its end.
struct SplitEntry {
    double t, x, y;
};

// A part of an edge lying on the union's boundary, in the edge's direction.
struct SurvivingEdge {
    double sx, sy, ex, ey;
};

// A hash slot for one snapped start point; the edges starting there form a list through
// previous_same, newest first.
struct VertexSlot {
    int64_t kx, ky;
    int32_t newest;  // newest surviving edge starting here
    uint8_t used;
};

// tol is the grid step, half the shortest length kept, eps the distance that counts as lying on a
// line, inverse 1 / tol.
struct Tolerances {
    double tol, half, eps, inverse;
};

// Rounds v x inverse to the nearest integer; NaN and values beyond the
// 64-bit range give the smallest 64-bit integer.
int64_t SnapKey(double v, double inverse) {
    // Rounds half upwards: with tol 0.01, v = 0.126 gives floor(12.6 + 0.5) = 13, i.e. 0.13.
    const double q = floor(v * inverse + 0.5);
    // The negated range test also catches NaN, whose comparisons are all false.
    if (!(q >= -9223372036854775808.0 && q < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(q);
}

// Mixes all 64 bits into the low 32 bits that the callers mask to a table index.
uint32_t Finalise(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return uint32_t(h ^ (h >> 31));
}

// Snapped coordinates come from floats, so narrowing them back is exact and equal points hash
// alike.
uint64_t FloatBits(double v) {
    const float f = float(v);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Not symmetric in its ends: an edge hashes differently from its reverse, which is why
// CancelShared looks up the reversed key.
uint32_t EdgeHash(double sx, double sy, double ex, double ey) {
    const uint64_t h = ((FloatBits(sx) * 73856093ull) ^ FloatBits(ey)) * 0x9E3779B97F4A7C15ull ^
                       (((FloatBits(sy) * 19349663ull) ^ FloatBits(ex)) + 0x632BE59BD9B4E019ull);
    return Finalise(h);
}

uint32_t VertexHash(int64_t kx, int64_t ky) {
    return Finalise(uint64_t(kx) * 0x9E3779B97F4A7C15ull ^ (uint64_t(ky) + 0x632BE59BD9B4E019ull));
}

// Snaps one piece; false when it is dropped (fewer than 3 points left or not
// counter-clockwise).
bool SnapPiece(const ConvexPiece& in, const Tolerances& t, SnappedPiece* out) {
    out->count = 0;
    // Counts outside 0..8 are clamped.
    const int32_t n = in.count < 0 ? 0 : in.count > 8 ? 8 : in.count;
    for (int32_t i = 0; i < n; i++) {
        const float x = float(double(SnapKey(double(in.points[i][0]), t.inverse)) * t.tol);
        const float y = float(double(SnapKey(double(in.points[i][1]), t.inverse)) * t.tol);
        // A point that snaps onto the previous one is skipped; the check after the loop removes a
        // last point equal to the first.
        if (out->count > 0 && out->points[out->count - 1][0] == x && out->points[out->count - 1][1] == y) continue;
        out->points[out->count][0] = x;
        out->points[out->count][1] = y;
        out->count++;
    }
    if (out->count > 1 && out->points[out->count - 1][0] == out->points[0][0] &&
        out->points[out->count - 1][1] == out->points[0][1])
        out->count--;
    // Twice the signed area by the shoelace sum: the square (0, 0), (1, 0), (1, 1), (0, 1) gives 0
    // + 1 + 1 + 0 = 2, while clockwise, flat or NaN pieces give no positive value.
    float area = 0.0f;
    for (int32_t i = 0; i < out->count; i++) {
        const float* a = out->points[i];
        const float* b = out->points[(i + 1) % out->count];
        area += a[0] * b[1] - b[0] * a[1];
    }
    if (out->count < 3 || !(area > 0.0f)) {
        out->count = 0;
        return false;
    }
    return true;
}

template <typename T>
bool GrowTo(T** array, int32_t* capacity, int32_t needed) {
    // Doubles from 16 or the current capacity; on failure the array and capacity are unchanged,
    // since realloc keeps the old block.
    if (needed <= *capacity) return true;
    int64_t c = *capacity ? *capacity : 16;
    while (c < needed) c *= 2;
    if (c > INT32_MAX) return false;
    void* grown = realloc(*array, size_t(c) * sizeof(T));
    if (!grown) return false;
    *array = static_cast<T*>(grown);
    *capacity = int32_t(c);
    return true;
}

int CompareSplit(const void* a, const void* b) {
    const double x = static_cast<const SplitEntry*>(a)->t, y = static_cast<const SplitEntry*>(b)->t;
    return x < y ? -1 : x > y ? 1 : 0;
}

void SortSplits(SplitEntry* s, int32_t n) {
    // Short lists use insertion sort, longer ones qsort.
    if (n > 16) return qsort(s, size_t(n), sizeof *s, CompareSplit);
    for (int32_t i = 1; i < n; i++) {
        const SplitEntry key = s[i];
        int32_t j = i - 1;
        while (j >= 0 && CompareSplit(&s[j], &key) > 0) {
            s[j + 1] = s[j];
            j--;
        }
        s[j + 1] = key;
    }
}

// Where m lies against the snapped piece: 1 strictly inside, 0 outside, and
// -2 - k when it lies on edge k (the last such edge).
int32_t Classify(const SnappedPiece& k, double mx, double my, double eps) {
    int32_t on = -1;
    for (int32_t i = 0; i < k.count; i++) {
        const double ax = k.points[i][0], ay = k.points[i][1];
        const double ex = double(k.points[(i + 1) % k.count][0]) - ax;
        const double ey = double(k.points[(i + 1) % k.count][1]) - ay;
        const double len2 = ex * ex + ey * ey;
        if (len2 == 0.0) continue;
        // c is the cross product of the edge and m - a, positive on the inner side of a
        // counter-clockwise piece; |c| / length is m's distance from the edge's line.
        const double c = ex * (my - ay) - ey * (mx - ax);
        // Farther than eps on the outer side of any edge means outside.
        if (c < 0.0 && c * c > eps * eps * len2) return 0;
        if (c * c <= eps * eps * len2) {
            const double p = ((mx - ax) * ex + (my - ay) * ey) / len2;
            // Near the edge's line but past its ends, beyond a small slack, counts as outside.
            if (p < -1e-9 || p > 1.000000001) return 0;
            on = i;
        }
    }
    // Example: on edge 0 gives -2, on edge 3 gives -5; near a vertex the later of its two edges is
    // reported.
    return on >= 0 ? -2 - on : 1;
}

// Scratch for one union, released together by the destructor.
struct UnionWork {
    SnappedPiece* pieces = nullptr;
    UnionEdge* edges = nullptr;
    UnionBox* edge_boxes = nullptr;
    UnionBox* piece_boxes = nullptr;
    int32_t* table = nullptr;
    uint8_t* cancelled = nullptr;
    UnionGrid edge_grid{};
    UnionGrid piece_grid{};
    uint32_t* visit = nullptr;
    SplitEntry* splits = nullptr;
    int32_t split_capacity = 0;
    SurvivingEdge* kept = nullptr;
    int32_t kept_count = 0;
    int32_t kept_capacity = 0;
    VertexSlot* vertices = nullptr;
    int32_t* previous_same = nullptr;
    uint8_t* used = nullptr;
    // An allocation failed: the result may miss outlines or be empty.
    bool short_of_memory = false;
    ~UnionWork() {
        free(pieces);
        free(edges);
        free(edge_boxes);
        free(piece_boxes);
        free(table);
        free(cancelled);
        UnionGrid_Free(&edge_grid);
        UnionGrid_Free(&piece_grid);
        free(visit);
        free(splits);
        free(kept);
        free(vertices);
        free(previous_same);
        free(used);
    }
};

UnionBox BoxOf(double ax, double ay, double bx, double by, double grow) {
    return {fmin(ax, bx) - grow, fmin(ay, by) - grow, fmax(ax, bx) + grow, fmax(ay, by) + grow};
}

// Cancels edges two pieces share in opposite directions and drops them; the
// number of edges left.
int32_t CancelShared(UnionWork& w, int32_t edge_count) {
    // Table size is a power of two at least twice the edge count and at least 16: 5 edges give 16,
    // 100 give 256.
    uint64_t capacity = 16;
    if (edge_count > 8) {
        capacity = 1;
        while (capacity < uint64_t(edge_count)) capacity *= 2;
        capacity *= 2;
    }
    w.table = static_cast<int32_t*>(malloc(size_t(capacity) * sizeof(int32_t)));
    w.cancelled = static_cast<uint8_t*>(calloc(size_t(edge_count), 1));
    if (!w.table || !w.cancelled) return -1;
    // All bytes 0xff make every slot -1, the empty mark.
    memset(w.table, 0xff, size_t(capacity) * sizeof(int32_t));
    const uint32_t mask = uint32_t(capacity - 1);
    for (int32_t i = 0; i < edge_count; i++) {
        const UnionEdge& e = w.edges[i];
        bool found = false;
        // Looks for an earlier, uncancelled edge of another piece with exactly the reversed
        // endpoints, which was stored under the hash of its own start and end.
        for (uint32_t slot = EdgeHash(e.ex, e.ey, e.sx, e.sy) & mask; w.table[slot] >= 0; slot = (slot + 1) & mask) {
            const int32_t j = w.table[slot];
            const UnionEdge& o = w.edges[j];
            if (w.cancelled[j] || o.piece == e.piece || o.sx != e.ex || o.sy != e.ey || o.ex != e.sx || o.ey != e.sy)
                continue;
            // Both edges go and the current one is not inserted, so each edge cancels at most one
            // partner.
            w.cancelled[j] = w.cancelled[i] = 1;
            found = true;
            break;
        }
        if (found) continue;
        uint32_t slot = EdgeHash(e.sx, e.sy, e.ex, e.ey) & mask;
        while (w.table[slot] >= 0) slot = (slot + 1) & mask;
        w.table[slot] = i;
    }
    // Compacts edges and their boxes together in order; cancelled entries left in the table are
    // never read again.
    int32_t kept = 0;
    for (int32_t i = 0; i < edge_count; i++) {
        if (w.cancelled[i]) continue;
        w.edges[kept] = w.edges[i];
        w.edge_boxes[kept] = w.edge_boxes[i];
        kept++;
    }
    return kept;
}

// The point where edges a and b cross, computed from the one with the smaller
// index so that both receive the identical point.
void CrossingPoint(const UnionEdge* edges, int32_t a, int32_t b, double* x, double* y) {
    const UnionEdge& p = edges[a < b ? a : b];
    const UnionEdge& q = edges[a < b ? b : a];
    const double dx = p.ex - p.sx, dy = p.ey - p.sy, ex = q.ex - q.sx, ey = q.ey - q.sy;
    // Solves p.s + t * d = q.s + u * e for t; since p is always the lower index, both edges get
    // identical bits.
    const double t = ((q.sx - p.sx) * ey - (q.sy - p.sy) * ex) / (dx * ey - dy * ex);
    *x = p.sx + t * dx;
    *y = p.sy + t * dy;
}

// On failure the split is lost and the work is marked short of memory.
bool AddSplit(UnionWork& w, int32_t* count, double t, double x, double y) {
    if (!GrowTo(&w.splits, &w.split_capacity, *count + 1)) {
        w.short_of_memory = true;
        return false;
    }
    w.splits[(*count)++] = {t, x, y};
    return true;
}

// The split list of edge a, sorted by t; its length.
int32_t SplitEdge(UnionWork& w, int32_t a, int32_t edge_count, const Tolerances& tol, uint32_t stamp) {
    const UnionEdge& A = w.edges[a];
    const double dx = A.ex - A.sx, dy = A.ey - A.sy;
    const double L = sqrt(dx * dx + dy * dy);
    int32_t n = 0;
    // The edge's own ends are the first two splits.
    AddSplit(w, &n, 0.0, A.sx, A.sy);
    AddSplit(w, &n, 1.0, A.ex, A.ey);
    // Crossings within half the tolerance of either end are ignored, so no part shorter than that
    // is cut off at an end.
    const double lo = tol.half / L, hi = 1.0 - tol.half / L;
    UnionGrid_ForEach(&w.edge_grid, w.edge_boxes[a], [&](int32_t b) {
        // The grid can list an edge in several cells; the per-edge stamp a + 1, never the zero
        // calloc starts with, visits each neighbour once.
        if (b == a || b >= edge_count || w.visit[b] == stamp) return;
        w.visit[b] = stamp;
        const UnionEdge& B = w.edges[b];
        // Edges of one convex piece meet only at shared vertices, so they are not tested.
        if (B.piece == A.piece) return;
        const double ex = B.ex - B.sx, ey = B.ey - B.sy;
        const double M = sqrt(ex * ex + ey * ey);
        if (!(M > 0.0)) return;
        const double denominator = dx * ey - dy * ex;
        // Non-parallel when the sine of their angle exceeds 1e-12.
        if (fabs(denominator) > 1e-12 * L * M) {
            const double wx = B.sx - A.sx, wy = B.sy - A.sy;
            const double t = (wx * ey - wy * ex) / denominator;
            const double u = (wx * dy - wy * dx) / denominator;
            // t must lie strictly inside A's end margins; u may overshoot B's ends by half the
            // tolerance, so B touching A with its end still splits A.
            if (t > lo && t < hi && u >= -tol.half / M && u <= 1.0 + tol.half / M) {
                double x, y;
                CrossingPoint(w.edges, a, b, &x, &y);
                AddSplit(w, &n, t, x, y);
            }
            return;
        }
        // Parallel but off A's line by more than eps: no contact.
        if (fabs(dx * (B.sy - A.sy) - dy * (B.sx - A.sx)) / L > tol.eps) return;
        // Collinear overlap: B's ends that fall within A become splits.
        for (int end = 0; end < 2; end++) {
            const double px = end ? B.ex : B.sx, py = end ? B.ey : B.sy;
            const double t = ((px - A.sx) * dx + (py - A.sy) * dy) / (L * L);
            if (t > lo && t < hi) AddSplit(w, &n, t, px, py);
        }
    });
    SortSplits(w.splits, n);
    return n;
}

// Whether the part of edge a around midpoint (mx, my) lies inside, or on a
// boundary owned by, another piece.
bool PartDropped(const UnionWork& w, const UnionEdge& A, double mx, double my, const Tolerances& tol) {
    const double dx = A.ex - A.sx, dy = A.ey - A.sy;
    bool dropped = false;
    UnionGrid_ForPoint(&w.piece_grid, mx, my, [&](int32_t k) {
        if (dropped || k == A.piece) return;
        const UnionBox& box = w.piece_boxes[k];
        if (!(mx >= box.min_x && mx <= box.max_x && my >= box.min_y && my <= box.max_y)) return;
        const SnappedPiece& K = w.pieces[k];
        const int32_t where = Classify(K, mx, my, tol.eps);
        if (where == 0) return;
        if (where == 1) {
            dropped = true;
            return;
        }
        const int32_t e = -2 - where;
        const double ex = double(K.points[(e + 1) % K.count][0]) - K.points[e][0];
        const double ey = double(K.points[(e + 1) % K.count][1]) - K.points[e][1];
        const double dot = ex * dx + ey * dy;
        // On K's boundary, a part running against K's edge lies between the two pieces and goes;
        // one running the same way is kept only by the lowest-indexed piece, so a coincident
        // outline survives once.
        if (dot < 0.0 || k < A.piece) dropped = true;
    });
    return dropped;
}

// Splits every edge and keeps the parts on the boundary of the union.
bool ClassifyEdges(UnionWork& w, int32_t edge_count, const Tolerances& tol) {
    // One stamp per edge, zeroed so that no stamp matches before its edge runs.
    w.visit = static_cast<uint32_t*>(calloc(size_t(edge_count), sizeof(uint32_t)));
    if (!w.visit) return false;
    for (int32_t a = 0; a < edge_count; a++) {
        const UnionEdge& A = w.edges[a];
        const double dx = A.ex - A.sx, dy = A.ey - A.sy;
        const double L = sqrt(dx * dx + dy * dy);
        // Zero-length and NaN edges are skipped.
        if (!(L > 0.0)) continue;
        const int32_t n = SplitEdge(w, a, edge_count, tol, uint32_t(a) + 1);
        for (int32_t i = 0; i + 1 < n; i++) {
            const SplitEntry& p = w.splits[i];
            const SplitEntry& q = w.splits[i + 1];
            // Parts no longer than half the tolerance are dropped.
            if ((q.t - p.t) * L <= tol.half) continue;
            // The midpoint decides for the whole part between two splits.
            if (PartDropped(w, A, (p.x + q.x) * 0.5, (p.y + q.y) * 0.5, tol)) continue;
            if (!GrowTo(&w.kept, &w.kept_capacity, w.kept_count + 1)) {
                w.short_of_memory = true;
                // A failed growth stops this edge only; later edges still try.
                break;
            }
            w.kept[w.kept_count++] = {p.x, p.y, q.x, q.y};
        }
    }
    // Only the visit allocation fails this step; lost parts show up as short_of_memory.
    return true;
}

struct VertexIndex {
    VertexSlot* slots;
    uint32_t mask;
};

int32_t FindVertex(const VertexIndex& index, int64_t kx, int64_t ky) {
    // Probing stops at the first unused slot; the answer heads the list of edges with that start
    // key.
    for (uint32_t slot = VertexHash(kx, ky) & index.mask; index.slots[slot].used; slot = (slot + 1) & index.mask)
        if (index.slots[slot].kx == kx && index.slots[slot].ky == ky) return index.slots[slot].newest;
    return -1;
}

bool IndexVertices(UnionWork& w, const Tolerances& tol, VertexIndex* index) {
    const int64_t n = w.kept_count;
    uint64_t capacity = 16;
    // A power of two at least 4 * (n + 1), so the table is at most a quarter full: 10 edges need
    // 44, rounded to 64.
    if (4 * (n + 1) > 16) {
        capacity = 32;
        while (capacity < uint64_t(4 * (n + 1))) capacity *= 2;
    }
    w.vertices = static_cast<VertexSlot*>(calloc(size_t(capacity), sizeof(VertexSlot)));
    w.previous_same = static_cast<int32_t*>(malloc(size_t(n > 0 ? n : 1) * sizeof(int32_t)));
    w.used = static_cast<uint8_t*>(calloc(size_t(n > 0 ? n : 1), 1));
    if (!w.vertices || !w.previous_same || !w.used) return false;
    index->slots = w.vertices;
    index->mask = uint32_t(capacity - 1);
    for (int32_t i = 0; i < w.kept_count; i++) {
        const int64_t kx = SnapKey(w.kept[i].sx, tol.inverse), ky = SnapKey(w.kept[i].sy, tol.inverse);
        uint32_t slot = VertexHash(kx, ky) & index->mask;
        while (w.vertices[slot].used && (w.vertices[slot].kx != kx || w.vertices[slot].ky != ky))
            slot = (slot + 1) & index->mask;
        VertexSlot& v = w.vertices[slot];
        // The new edge becomes the head and links to the previous head.
        w.previous_same[i] = v.used ? v.newest : -1;
        v = {kx, ky, i, 1};
    }
    return true;
}

struct Output {
    float* points = nullptr;  // pairs
    int32_t point_count = 0;
    int32_t point_capacity = 0;  // in points
    int32_t* counts = nullptr;
    int32_t loop_count = 0;
    int32_t count_capacity = 0;
};

bool AppendPoint(Output& out, double x, double y) {
    // Capacity counts points of two floats each; growth stops above INT32_MAX / 2 so the float
    // count fits an int32.
    if (out.point_count + 1 > out.point_capacity) {
        int64_t c = out.point_capacity ? int64_t(out.point_capacity) * 2 : 16;
        while (c < out.point_count + 1) c *= 2;
        if (c > INT32_MAX / 2) return false;
        void* grown = realloc(out.points, size_t(c) * 2 * sizeof(float));
        if (!grown) return false;
        out.points = static_cast<float*>(grown);
        out.point_capacity = int32_t(c);
    }
    out.points[2 * out.point_count] = float(x);
    out.points[2 * out.point_count + 1] = float(y);
    out.point_count++;
    return true;
}

// Whether V stays between U and W: U and W apart by more than the tolerance
// and V off their line by more than half of it.
bool Keeps(const float* u, const float* v, const float* w, const Tolerances& tol) {
    const double wx = double(w[0]) - u[0], wy = double(w[1]) - u[1];
    const double length = sqrt(wx * wx + wy * wy);
    // Ends no farther apart than the tolerance cannot hold V, which also removes repeated points.
    if (!(length > tol.tol)) return false;
    // Example with tol 1: U (0, 0), W (4, 0) and V (2, 0.3) give 0.3, not above 0.5, so V goes; V
    // at (2, 1) stays.
    const double distance = fabs(wx * (double(v[1]) - u[1]) - wy * (double(v[0]) - u[0])) / length;
    return distance > tol.half;
}

// Removes collinear and repeated points of the loop that starts at point
// `first`; the number of points left.
int32_t CleanLoop(Output& out, int32_t first, const Tolerances& tol) {
    float* p = out.points + 2 * first;
    const int32_t n = out.point_count - first;
    int32_t m = 0;
    // Each point is appended, then while the last three hold a middle point that Keeps rejects,
    // that middle point is overwritten by the last.
    for (int32_t i = 0; i < n; i++) {
        p[2 * m] = p[2 * i];
        p[2 * m + 1] = p[2 * i + 1];
        m++;
        while (m >= 3 && !Keeps(&p[2 * (m - 3)], &p[2 * (m - 2)], &p[2 * (m - 1)], tol)) {
            p[2 * (m - 2)] = p[2 * (m - 1)];
            p[2 * (m - 2) + 1] = p[2 * (m - 1) + 1];
            m--;
        }
    }
    // The loop wraps: the last point is tested between its predecessor and the first, then the
    // first between the last and the second, until both hold or two points remain.
    while (m > 2) {
        if (!Keeps(&p[2 * (m - 2)], &p[2 * (m - 1)], &p[0], tol)) {
            m--;
            continue;
        }
        if (!Keeps(&p[2 * (m - 1)], &p[0], &p[2], tol)) {
            // Shifts the loop down by one point to drop the first.
            memmove(p, p + 2, sizeof(float) * 2 * size_t(m - 1));
            m--;
            continue;
        }
        break;
    }
    // Fewer than 3 means the loop collapsed; the caller discards it.
    return m;
}

// The next edge after `current`: candidates under the end point's key, else
// under the eight keys around it; the sharpest left turn wins.
int32_t NextEdge(const UnionWork& w, const VertexIndex& index, int32_t current, int32_t start, const Tolerances& tol) {
    const SurvivingEdge& c = w.kept[current];
    const int64_t kx = SnapKey(c.ex, tol.inverse), ky = SnapKey(c.ey, tol.inverse);
    int32_t candidates[16];
    int32_t found = 0;
    auto collect = [&](int64_t x, int64_t y) {
        for (int32_t e = FindVertex(index, x, y); e >= 0 && found < 16; e = w.previous_same[e]) {
            // Chained edges are skipped, except the walk's first edge, which lets the loop close.
            if (w.used[e] && e != start) continue;
            // Only starts within tol of the end point on both axes qualify.
            if (fabs(w.kept[e].sx - c.ex) > tol.tol || fabs(w.kept[e].sy - c.ey) > tol.tol) continue;
            candidates[found++] = e;
        }
    };
    collect(kx, ky);
    // Rounding can put two nearly equal points under neighbouring keys, so the eight around are
    // tried when the key itself gives nothing.
    if (!found)
        for (int64_t dy = -1; dy <= 1; dy++)
            for (int64_t dx = -1; dx <= 1; dx++)
                if (dx || dy) collect(int64_t(uint64_t(kx) + uint64_t(dx)), int64_t(uint64_t(ky) + uint64_t(dy)));
    if (found <= 1) return found ? candidates[0] : -1;
    const double ix = c.ex - c.sx, iy = c.ey - c.sy;
    double best = -1e9;
    int32_t chosen = candidates[0];
    for (int32_t i = 0; i < found; i++) {
        const SurvivingEdge& o = w.kept[candidates[i]];
        const double ox = o.ex - o.sx, oy = o.ey - o.sy;
        // Signed turn in (-pi, pi]: arriving along +x, a candidate going +y turns +pi/2 and one
        // going -y turns -pi/2, so +y wins.
        const double turn = atan2(ix * oy - iy * ox, ix * ox + iy * oy);
        if (turn > best) {
            best = turn;
            chosen = candidates[i];
        }
    }
    return chosen;
}

// Chains the surviving edges into closed loops, cleaned.
void ChainLoops(UnionWork& w, const VertexIndex& index, const Tolerances& tol, Output& out) {
    // Each unused edge starts a walk; edges marked during a failed walk stay marked and start no
    // later loop.
    for (int32_t s = 0; s < w.kept_count; s++) {
        if (w.used[s]) continue;
        const int32_t first = out.point_count;
        int32_t current = s;
        int64_t steps = 0;
        bool closed = false;
        for (;;) {
            w.used[current] = 1;
            if (!AppendPoint(out, w.kept[current].sx, w.kept[current].sy)) {
                w.short_of_memory = true;
                break;
            }
            const int32_t next = NextEdge(w, index, current, s, tol);
            if (next < 0) break;
            if (next == s) {
                closed = true;
                break;
            }
            // A used edge or more steps than edges means the walk will not close on s; the count
            // bounds the walk.
            if (w.used[next] || ++steps > w.kept_count) break;
            current = next;
        }
        // Only closed walks of at least 3 points that keep 3 or more after cleaning become loops;
        // anything else is rolled back.
        if (closed && out.point_count - first >= 3) {
            const int32_t m = CleanLoop(out, first, tol);
            out.point_count = first + m;
            if (m >= 3) {
                if (!GrowTo(&out.counts, &out.count_capacity, out.loop_count + 1)) {
                    w.short_of_memory = true;
                    out.point_count = first;
                    // On failure here the whole chaining stops and this loop is dropped.
                    return;
                }
                out.counts[out.loop_count++] = m;
                continue;
            }
        }
        out.point_count = first;
    }
}

// Marks the work as cut short for want of memory; 0 for the union.
int32_t ShortOfMemory(UnionWork& w) {
    w.short_of_memory = true;
    return 0;
}

// The union of the pieces into the outputs; the total point count.
int32_t Unite(UnionWork& w, const ConvexPiece* pieces, int32_t piece_count, const Tolerances& tol, float** out_points,
              int32_t** out_counts, int32_t* out_loop_count) {
    // Every allocation failure below marks the work short of memory and returns 0.
    w.pieces = static_cast<SnappedPiece*>(malloc(size_t(piece_count) * sizeof(SnappedPiece)));
    w.piece_boxes = static_cast<UnionBox*>(malloc(size_t(piece_count) * sizeof(UnionBox)));
    if (!w.pieces || !w.piece_boxes) return ShortOfMemory(w);
    int64_t edge_total = 0;
    for (int32_t j = 0; j < piece_count; j++) {
        // Dropped pieces keep count 0 and add no edges.
        SnapPiece(pieces[j], tol, &w.pieces[j]);
        edge_total += w.pieces[j].count;
    }
    // Keeps every count-based size well within int32.
    if (edge_total > INT32_MAX / 4) return ShortOfMemory(w);
    w.edges = static_cast<UnionEdge*>(malloc(size_t(edge_total > 0 ? edge_total : 1) * sizeof(UnionEdge)));
    w.edge_boxes = static_cast<UnionBox*>(malloc(size_t(edge_total > 0 ? edge_total : 1) * sizeof(UnionBox)));
    if (!w.edges || !w.edge_boxes) return ShortOfMemory(w);

    int32_t edge_count = 0;
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300, total_length = 0.0;
    for (int32_t j = 0; j < piece_count; j++) {
        const SnappedPiece& p = w.pieces[j];
        UnionBox box{1e300, 1e300, -1e300, -1e300};
        for (int32_t i = 0; i < p.count; i++) {
            const double sx = p.points[i][0], sy = p.points[i][1];
            const double ex = p.points[(i + 1) % p.count][0], ey = p.points[(i + 1) % p.count][1];
            w.edges[edge_count] = {sx, sy, ex, ey, j};
            // Boxes grow by half the tolerance so touching and nearly touching edges share grid
            // cells.
            w.edge_boxes[edge_count] = BoxOf(sx, sy, ex, ey, tol.half);
            edge_count++;
            box = {fmin(box.min_x, sx), fmin(box.min_y, sy), fmax(box.max_x, sx), fmax(box.max_y, sy)};
            min_x = fmin(min_x, fmin(sx, ex));
            min_y = fmin(min_y, fmin(sy, ey));
            max_x = fmax(max_x, fmax(sx, ex));
            max_y = fmax(max_y, fmax(sy, ey));
            total_length += sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy));
        }
        // A dropped piece keeps its inverted box, which holds no point, so PartDropped's box test
        // rejects it.
        if (p.count) box = {box.min_x - tol.half, box.min_y - tol.half, box.max_x + tol.half, box.max_y + tol.half};
        w.piece_boxes[j] = box;
    }
    // The cell side starts at the mean edge length, at least 16 tolerances.
    double cell = edge_count ? fmax(total_length / edge_count, 16.0 * tol.tol) : 1.0;

    edge_count = CancelShared(w, edge_count);
    if (edge_count < 0) return ShortOfMemory(w);
    // Everything cancelled or no edges at all: nothing to output.
    if (edge_count == 0) return 0;

    // Doubling stops once the cell is no longer finite (bounds beyond doubles).
    for (int i = 0; i < 2100 && std::isfinite(cell) && ((max_x - min_x) / cell) * ((max_y - min_y) / cell) > 4000000.0;
         i++)
        cell *= 2.0;
    const double origin_x = min_x - 0.618 * cell, origin_y = min_y - 0.618 * cell;
    // The grid reaches one cell past the bounds on the far side.
    const double far_x = max_x + cell, far_y = max_y + cell;
    // Both grids share origin and cell, so edges and pieces index the same cells.
    if (!GridBuild(&w.edge_grid, w.edge_boxes, edge_count, origin_x, origin_y, far_x, far_y, cell) ||
        !GridBuild(&w.piece_grid, w.piece_boxes, piece_count, origin_x, origin_y, far_x, far_y, cell))
        return ShortOfMemory(w);
    if (!ClassifyEdges(w, edge_count, tol)) return ShortOfMemory(w);

    VertexIndex index{};
    if (!IndexVertices(w, tol, &index)) return ShortOfMemory(w);
    Output out;
    ChainLoops(w, index, tol, out);
    // No loop: both buffers are freed and 0 returned, leaving the outputs null.
    if (out.loop_count == 0) {
        free(out.points);
        free(out.counts);
        return 0;
    }
    // Ownership of the allocated arrays passes to the caller, to be released with free; outputs
    // not asked for are freed here.
    if (out_points)
        *out_points = out.points;
    else
        free(out.points);
    if (out_counts)
        *out_counts = out.counts;
    else
        free(out.counts);
    if (out_loop_count) *out_loop_count = out.loop_count;
    // The total point count, the sum of counts over all loops.
    return out.point_count;
}

}  // namespace

// Returns the total point count over out_loop_count loops, outer outlines counter-clockwise and
// holes clockwise; 0 with nothing written on empty input or when nothing survives.
int32_t Polygon_Union(const ConvexPiece* pieces, int32_t piece_count, float tolerance, float** out_points,
                      int32_t** out_counts, int32_t* out_loop_count, int32_t* out_short_of_memory) {
    // Outputs are cleared first, so any failure leaves them empty.
    if (out_points) *out_points = nullptr;
    if (out_counts) *out_counts = nullptr;
    if (out_loop_count) *out_loop_count = 0;
    if (out_short_of_memory) *out_short_of_memory = 0;
    if (!pieces || piece_count < 1) return 0;
    // Used when tolerance is not positive, NaN included.
    Tolerances tol{1e-5, 5e-6, 1e-8, 99999.99999999999};
    if (tolerance > 0.0f) {
        // Example: tolerance 0.01 gives half 0.005, eps 1e-5 and inverse 100.
        tol.tol = double(tolerance);
        tol.half = 0.5 * tol.tol;
        tol.eps = 0.001 * tol.tol;
        tol.inverse = 1.0 / tol.tol;
    }
    UnionWork w;
    const int32_t total = Unite(w, pieces, piece_count, tol, out_points, out_counts, out_loop_count);
    // Can be 1 even when loops were returned; they may then be incomplete.
    if (out_short_of_memory) *out_short_of_memory = w.short_of_memory ? 1 : 0;
    return total;
}
