// Cutting outline loops with holes into convex pieces: a sweep from the
// lowest to the highest vertex height cuts the region (even-odd rule) into
// horizontal slabs, each slab into trapezoids between pairs of crossing
// edges, and each trapezoid grows into the one above it while the piece stays
// convex and within 8 vertices. Edges between two pieces are flagged.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics2d/polygon_union/polygon_union.h"

namespace {

// A non-horizontal input edge with its lower end first, so ly < uy always holds; the sweep
// activates it at ly and retires it at uy.
struct SlopedEdge {
    double lx, ly, ux, uy;  // lower end first
};

// A horizontal input edge at height y; these never bound a slab but tell which top and bottom
// edges of a piece lie on the outline.
struct HorizEdge {
    double y, x0, x1;  // x0 < x1
};

// A sloped edge's x at the middle of the current slab, paired with its index in the sorted sloped
// array.
struct ActiveEntry {
    double x;
    int32_t edge;
};

// ChainPush refuses a new point once a chain holds more than 8, so a chain keeps at most 9 points.
enum { kChainMax = 9 };

// A convex piece still growing upwards: both chains run bottom to top, element 0 on the piece's
// bottom and the last element on the current slab's top; the two ends coincide where the piece
// narrows to a point.
struct OpenPiece {
    int32_t left_count, right_count;
    double lx[kChainMax], ly[kChainMax];
    double rx[kChainMax], ry[kChainMax];
};

// A total order in which NaN sorts after every number.
int CompareNumbers(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    // Reached only when one of the two is NaN; two NaNs compare equal, so qsort gets a consistent
    // order and the height dedupe collapses NaNs into one.
    const bool na = std::isnan(a), nb = std::isnan(b);
    return na == nb ? 0 : na ? 1 : -1;
}

int CompareEdgeY(const void* a, const void* b) {
    return CompareNumbers(static_cast<const SlopedEdge*>(a)->ly, static_cast<const SlopedEdge*>(b)->ly);
}

// Height first, then left end, the order FirstHoriz's binary search relies on.
int CompareHoriz(const void* a, const void* b) {
    const HorizEdge* p = static_cast<const HorizEdge*>(a);
    const HorizEdge* q = static_cast<const HorizEdge*>(b);
    const int c = CompareNumbers(p->y, q->y);
    return c ? c : CompareNumbers(p->x0, q->x0);
}

int CompareDouble(const void* a, const void* b) {
    return CompareNumbers(*static_cast<const double*>(a), *static_cast<const double*>(b));
}

int CompareActive(const void* a, const void* b) {
    const ActiveEntry* p = static_cast<const ActiveEntry*>(a);
    const ActiveEntry* q = static_cast<const ActiveEntry*>(b);
    const int c = CompareNumbers(p->x, q->x);
    // Equal x at mid-slab falls back to the edge index so the pairing does not depend on how qsort
    // handles ties.
    return c ? c : (p->edge < q->edge ? -1 : p->edge > q->edge ? 1 : 0);
}

double XAt(const SlopedEdge& e, double y) {
    if (y <= e.ly) return e.lx;
    if (y >= e.uy) return e.ux;
    return e.lx + (e.ux - e.lx) * (y - e.ly) / (e.uy - e.ly);
}

// Appends (x, y) to a chain running upwards while keeping it convex: the right
// chain (sign +1) may only turn left, the left chain (sign -1) only right. A
// collinear point replaces the last one. 1 on success.
int ChainPush(double* xs, double* ys, int32_t* count, double x, double y, int sign) {
    if (*count >= 2) {
        const double ux = xs[*count - 2], uy = ys[*count - 2];
        const double vx = xs[*count - 1], vy = ys[*count - 1];
        // k is the cross product of (v - u) and (new - u), positive for a left turn at v; for a
        // right chain (1, 0), (2, 1), the point (2, 2) gives k = 1 * 2 - 1 * 1 = 1 and is
        // accepted, while (4, 2) gives -1 and is refused.
        const double k = (vx - ux) * (y - uy) - (vy - uy) * (x - ux);
        const double wu2 = (x - ux) * (x - ux) + (y - uy) * (y - uy);
        const double vu2 = (vx - ux) * (vx - ux) + (vy - uy) * (vy - uy);
        // Collinear when the sine of the angle is at most 1e-12: (3, 2) after (1, 0), (2, 1) gives
        // k = 0 and replaces (2, 1), even on a full chain.
        if (sqrt(wu2 * vu2) * 1e-12 >= fabs(k)) {
            xs[*count - 1] = x;
            ys[*count - 1] = y;
            return 1;
        }
        if (sign * k < 0.0) return 0;
    }
    // Both refusals leave the chain unchanged.
    if (*count > 8) return 0;
    xs[*count] = x;
    ys[*count] = y;
    (*count)++;
    return 1;
}

// The first horizontal edge above y, or at y ending right of x0.
int32_t FirstHoriz(const HorizEdge* h, int32_t count, double y, double x0) {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Lower bound in CompareHoriz order: skips rows below y and rows at y that end at or left
        // of x0.
        if (h[mid].y < y || (h[mid].y == y && !(h[mid].x1 > x0)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The x values strictly between x0 and x1 where a horizontal input edge at
// height y begins or ends, increasing; at most 8.
int32_t HorizSplits(const HorizEdge* h, int32_t count, double y, double x0, double x1, double out[8]) {
    int32_t n = 0;
    for (int32_t i = FirstHoriz(h, count, y, x0); i < count && h[i].y == y; i++) {
        // Each row can add two values, so stopping at 7 caps the list at 8; values not beyond the
        // previous one are skipped, keeping it strictly increasing.
        if (h[i].x0 >= x1 || n >= 7) break;
        if (h[i].x0 > x0 && (n == 0 || h[i].x0 > out[n - 1])) out[n++] = h[i].x0;
        if (h[i].x1 < x1 && (n == 0 || h[i].x1 > out[n - 1])) out[n++] = h[i].x1;
    }
    return n;
}

// Whether a horizontal input edge at height y overlaps the segment (a, b).
bool OnInputEdge(const HorizEdge* h, int32_t count, double y, double a, double b) {
    // The interval is open: an input edge that only touches a or b does not count.
    for (int32_t i = FirstHoriz(h, count, y, a); i < count && h[i].y == y && h[i].x0 < b; i++)
        if (h[i].x1 > a) return true;
    return false;
}

// Writes the open piece as output piece `index`, counter-clockwise, with its
// inner horizontal edges flagged; returns index + 1.
int32_t PieceEmit(const OpenPiece& p, const HorizEdge* h, int32_t hcount, ConvexPiece* pieces, int32_t index) {
    const int32_t l = p.left_count, r = p.right_count;
    // Vertices go counter-clockwise: bottom-left corner, bottom splits, right chain upwards, top
    // splits leftwards, left chain downwards; L[0] is written only when the bottom has width and
    // L[l-1] only when the top has, since otherwise they coincide with R[0] and R[r-1].
    const double yb = p.ly[0], yt = p.ly[l - 1];
    const bool bottom_width = p.lx[0] != p.rx[0];
    const bool top_width = p.lx[l - 1] != p.rx[r - 1];
    double bottom[8], top[8];
    int32_t nb = bottom_width ? HorizSplits(h, hcount, yb, p.lx[0], p.rx[0], bottom) : 0;
    int32_t nt = top_width ? HorizSplits(h, hcount, yt, p.lx[l - 1], p.rx[r - 1], top) : 0;
    // Vertex count before splits: a trapezoid with width at both ends gives 1 + 2 + 1 = 4, a
    // triangle with a pointed bottom 0 + 2 + 1 = 3.
    const int32_t base = (bottom_width ? 1 : 0) + r + (top_width ? l - 1 : l - 2);
    // Splits that would push the piece past 8 vertices are dropped, the bottom ones first, then
    // the top ones.
    if (base + nb > 8) {
        nb = 0;
        if (base + nt > 8) nt = 0;
    } else if (base + nb + nt > 8) {
        nt = 0;
    }
    double vx[40], vy[40];
    int32_t n = 0;
    uint32_t flags = 0;
    if (bottom_width) {
        vx[n] = p.lx[0], vy[n] = yb, n++;
        for (int32_t i = 0; i < nb; i++) vx[n] = bottom[i], vy[n] = yb, n++;
        for (int32_t i = 0; i < n; i++) {
            const double next = i + 1 < n ? vx[i + 1] : p.rx[0];
            // Bit i stands for the edge from vertex i to i + 1; it is set when no horizontal input
            // edge lies under that part of the bottom, so the edge runs inside the region, between
            // two pieces.
            if (i < 8 && !OnInputEdge(h, hcount, yb, vx[i], next)) flags |= 1u << i;
        }
    }
    const int32_t top_start = n + r - 1;  // the vertex R[r-1]
    for (int32_t i = 0; i < r; i++) vx[n] = p.rx[i], vy[n] = p.ry[i], n++;
    for (int32_t i = nt - 1; i >= 0; i--) vx[n] = top[i], vy[n] = yt, n++;
    if (top_width) {
        // Edges from R[r-1] through the top splits to the top-left corner.
        for (int32_t i = top_start; i < n; i++) {
            const double next = i + 1 < n ? vx[i + 1] : p.lx[l - 1];
            // The top runs right to left, so the interval passed is (next, vx[i]).
            if (i < 8 && !OnInputEdge(h, hcount, yt, next, vx[i])) flags |= 1u << i;
        }
    }
    for (int32_t i = top_width ? l - 1 : l - 2; i >= 1; i--) vx[n] = p.lx[i], vy[n] = p.ly[i], n++;
    if (pieces) {
        ConvexPiece& out = pieces[index];
        memset(&out, 0, sizeof out);
        // Clamped to the 8 points a ConvexPiece holds; flag bits past 7 are cut the same way.
        out.count = n < 8 ? n : 8;
        for (int32_t i = 0; i < out.count; i++) {
            out.points[i][0] = float(vx[i]);
            out.points[i][1] = float(vy[i]);
        }
        out.edge_flags = uint8_t(flags & 0xffu);
    }
    return index + 1;
}

// Counts every piece, including those past capacity or with no output array, so the total returned
// tells how many slots a full answer needs.
struct Emitter {
    const HorizEdge* horiz;
    int32_t horiz_count;
    ConvexPiece* pieces;
    int32_t capacity;
    int32_t count;
    void Emit(const OpenPiece& p) {
        if (pieces && count < capacity)
            PieceEmit(p, horiz, horiz_count, pieces, count);
        count++;
    }
};

// Owns the scratch arrays so every return path frees them.
struct DecomposeWork {
    SlopedEdge* sloped = nullptr;
    HorizEdge* horiz = nullptr;
    double* heights = nullptr;
    ActiveEntry* active = nullptr;
    int32_t* active_edges = nullptr;
    OpenPiece* previous = nullptr;
    OpenPiece* current = nullptr;
    ~DecomposeWork() {
        free(sloped);
        free(horiz);
        free(heights);
        free(active);
        free(active_edges);
        free(previous);
        free(current);
    }
};

}  // namespace

// points holds the loops back to back as (x, y) pairs, counts[k] giving loop k's length (negative
// counts read as 0); returns the number of pieces, which may exceed capacity.
int32_t Polygon_DecomposeWithHoles(const float* points, const int32_t* counts, int32_t loop_count,
                                   ConvexPiece* pieces, int32_t capacity, int32_t* out_short_of_memory) {
    if (out_short_of_memory) *out_short_of_memory = 0;
    if (!points || !counts || loop_count <= 0) return 0;
    int64_t n = 0;
    for (int32_t k = 0; k < loop_count; k++) n += counts[k] > 0 ? counts[k] : 0;
    // Fewer than three vertices enclose nothing.
    if (n <= 2 || n > INT32_MAX / 2) return 0;
    DecomposeWork w;
    // Each vertex gives at most one edge and one height, and a slab holds at most n active edges
    // and fewer pieces, so n bounds every array.
    w.sloped = static_cast<SlopedEdge*>(malloc(size_t(n) * sizeof(SlopedEdge)));
    w.horiz = static_cast<HorizEdge*>(malloc(size_t(n) * sizeof(HorizEdge)));
    w.heights = static_cast<double*>(malloc(size_t(n) * sizeof(double)));
    w.active = static_cast<ActiveEntry*>(malloc(size_t(n) * sizeof(ActiveEntry)));
    w.active_edges = static_cast<int32_t*>(malloc(size_t(n) * sizeof(int32_t)));
    w.previous = static_cast<OpenPiece*>(malloc(size_t(n) * sizeof(OpenPiece)));
    w.current = static_cast<OpenPiece*>(malloc(size_t(n) * sizeof(OpenPiece)));
    if (!w.sloped || !w.horiz || !w.heights || !w.active || !w.active_edges || !w.previous || !w.current) {
        if (out_short_of_memory) *out_short_of_memory = 1;
        return 0;
    }

    int32_t sloped = 0, horiz = 0, heights = 0;
    const float* loop = points;
    for (int32_t k = 0; k < loop_count; k++) {
        const int32_t m = counts[k] > 0 ? counts[k] : 0;
        for (int32_t i = 0; i < m; i++) {
            const double px = loop[2 * i], py = loop[2 * i + 1];
            const double qx = loop[2 * ((i + 1) % m)], qy = loop[2 * ((i + 1) % m) + 1];
            w.heights[heights++] = py;
            // Zero-length edges are dropped; every vertex height is still recorded, so horizontal
            // edges also make slab boundaries.
            if (py != qy) {
                w.sloped[sloped++] = py < qy ? SlopedEdge{px, py, qx, qy} : SlopedEdge{qx, qy, px, py};
            } else if (px != qx) {
                w.horiz[horiz++] = {py, fmin(px, qx), fmax(px, qx)};
            }
        }
        loop += 2 * size_t(m);
    }
    qsort(w.horiz, size_t(horiz), sizeof(HorizEdge), CompareHoriz);
    qsort(w.sloped, size_t(sloped), sizeof(SlopedEdge), CompareEdgeY);
    qsort(w.heights, size_t(heights), sizeof(double), CompareDouble);
    // Removes repeated heights from the sorted list; each neighbouring pair then bounds one slab.
    int32_t distinct = 0;
    for (int32_t i = 0; i < heights; i++)
        if (distinct == 0 || CompareNumbers(w.heights[i], w.heights[distinct - 1]) != 0)
            w.heights[distinct++] = w.heights[i];
    // All vertices at one height: no slab, no piece.
    if (distinct < 2) return 0;

    // A capacity of 0 or less turns emission into counting only.
    Emitter emit{w.horiz, horiz, capacity > 0 ? pieces : nullptr, capacity, 0};
    int32_t active_count = 0, next_sloped = 0, previous_count = 0;
    for (int32_t s = 0; s + 1 < distinct; s++) {
        const double y0 = w.heights[s], y1 = w.heights[s + 1], ym = (y0 + y1) * 0.5;
        int32_t kept = 0;
        // Drops edges whose top is at or below the slab bottom.
        for (int32_t i = 0; i < active_count; i++)
            if (w.sloped[w.active_edges[i]].uy > y0) w.active_edges[kept++] = w.active_edges[i];
        active_count = kept;
        // The sorted sloped list is walked once across all slabs; an edge joins at the first slab
        // whose bottom is at or above its lower end.
        for (; next_sloped < sloped && w.sloped[next_sloped].ly <= y0; next_sloped++)
            if (w.sloped[next_sloped].uy > y0 && active_count < n) w.active_edges[active_count++] = next_sloped;
        // Ordering uses x at mid-slab, where edges sharing an end at y0 or y1 are already apart.
        for (int32_t i = 0; i < active_count; i++)
            w.active[i] = {XAt(w.sloped[w.active_edges[i]], ym), w.active_edges[i]};
        qsort(w.active, size_t(active_count), sizeof(ActiveEntry), CompareActive);
        for (int32_t i = 0; i < active_count; i++) w.active_edges[i] = w.active[i].edge;

        int32_t current_count = 0, consumed = 0;
        // Even-odd rule: the sorted edges pair up (0, 1), (2, 3) and so on, each pair bounding one
        // trapezoid inside the region.
        for (int32_t pair = 0; pair + 1 < active_count; pair += 2) {
            const SlopedEdge& left = w.sloped[w.active[pair].edge];
            const SlopedEdge& right = w.sloped[w.active[pair + 1].edge];
            const double E = XAt(left, y0), G = XAt(right, y0), H = XAt(left, y1), I = XAt(right, y1);
            // A trapezoid with no width at either height is skipped.
            if (G <= E && I <= H) continue;
            OpenPiece* next = &w.current[current_count];
            bool extended = false;
            // Previous pieces are in left-to-right order like the trapezoids, so one forward pass
            // matches them: pieces whose top-left lies left of E end here, and the first one not
            // left of E is taken only if its top is exactly E..G.
            while (consumed < previous_count) {
                const OpenPiece& old = w.previous[consumed];
                if (old.lx[old.left_count - 1] < E) {
                    emit.Emit(old);
                    consumed++;
                    continue;
                }
                if (old.lx[old.left_count - 1] == E && old.rx[old.right_count - 1] == G && E < G) {
                    *next = old;
                    const bool pushed = ChainPush(next->rx, next->ry, &next->right_count, I, y1, +1) &&
                                        ChainPush(next->lx, next->ly, &next->left_count, H, y1, -1);
                    // Where the left and right chains meet at one point, that corner is counted
                    // once.
                    const int32_t vertices = next->left_count + next->right_count - (next->lx[0] == next->rx[0]) -
                                             (next->lx[next->left_count - 1] == next->rx[next->right_count - 1]);
                    if (pushed && vertices <= 8) {
                        extended = true;
                    } else {
                        // The old piece is closed off and the trapezoid starts a new piece from
                        // scratch.
                        emit.Emit(old);
                    }
                    consumed++;
                }
                // A piece that did not match is not consumed and waits for a later trapezoid of
                // this slab.
                break;
            }
            if (!extended) {
                next->left_count = next->right_count = 2;
                next->lx[0] = E, next->ly[0] = y0, next->lx[1] = H, next->ly[1] = y1;
                next->rx[0] = G, next->ry[0] = y0, next->rx[1] = I, next->ry[1] = y1;
            }
            current_count++;
        }
        // Previous pieces that no trapezoid continued are finished.
        for (; consumed < previous_count; consumed++) emit.Emit(w.previous[consumed]);
        // Swapping the buffers makes this slab's pieces the previous ones without copying.
        OpenPiece* swap = w.previous;
        w.previous = w.current;
        w.current = swap;
        previous_count = current_count;
    }
    // Pieces still open after the top slab are finished.
    for (int32_t i = 0; i < previous_count; i++) emit.Emit(w.previous[i]);
    return emit.count;
}
