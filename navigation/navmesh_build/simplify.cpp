// Simplifying the boundary chains, with repair passes that keep crossing or
// collapsing outlines at their exact cell-edge shape.
#include <algorithm>
#include <utility>

#include "navigation/navmesh_build/build_internal.h"

namespace {

// Lattice points are numbered y·stride + x; with stride 65, point 131 is (1, 2).
struct Lattice {
    int32_t stride;
    double X(int32_t point) const { return double(point % stride); }
    double Y(int32_t point) const { return double(point / stride); }
};

// Marks the points between first and last that the Douglas-Peucker rule keeps.
// An explicit stack instead of recursion: chains can be very long.
void DP(const int32_t* points, Lattice lattice, int32_t first, int32_t last, double tolerance2,
        std::vector<uint8_t>* keep, std::vector<std::pair<int32_t, int32_t>>* stack) {
    stack->clear();
    stack->push_back({first, last});
    while (!stack->empty()) {
        auto [lo, hi] = stack->back();
        stack->pop_back();
        // Each pass finds the interior point farthest from the line lo-hi, keeps it, pushes the
        // left half and continues with the right; it stops once the farthest squared distance is
        // within tolerance2.
        while (lo + 1 < hi) {
            const double ax = lattice.X(points[lo]), ay = lattice.Y(points[lo]);
            const double cx = lattice.X(points[hi]) - ax, cy = lattice.Y(points[hi]) - ay;
            const double len2 = cx * cx + cy * cy;
            int32_t best = -1;
            double best_d = -1;
            for (int32_t i = lo + 1; i < hi; i++) {
                const double px = lattice.X(points[i]) - ax, py = lattice.Y(points[i]) - ay;
                double d;
                // Coincident ends measure distance to the point itself.
                if (len2 < 1e-12) {
                    d = px * px + py * py;
                } else {
                    const double cross = px * cy - py * cx;
                    d = cross * cross / len2;
                }
                // Strict >, so ties keep the first index.
                if (d > best_d) {
                    best_d = d;
                    best = i;
                }
            }
            // A tolerance of 0 still drops points lying exactly on the line.
            if (best_d <= tolerance2) break;
            (*keep)[size_t(best)] = 1;
            stack->push_back({lo, best});
            lo = best;
        }
    }
}

// Copies each chain's kept raw points into b->simple: exact chains keep their ends and every bend,
// other chains their ends plus the Douglas-Peucker points.
void SimplifyChains(NavBoundary* b, double tolerance2) {
    const Lattice lattice{b->n + 1};
    b->simple.clear();
    std::vector<uint8_t> keep;
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (NavChain& chain : b->chains) {
        const int32_t m = chain.raw_count;
        const int32_t* p = b->raw.data() + chain.raw_start;
        keep.assign(size_t(m), 0);
        // Both ends are kept whether or not the chain is exact.
        keep[0] = keep[size_t(m - 1)] = 1;
        for (int32_t i = 1; i + 1 < m; i++) {
            // Second difference of neighbouring points, 0 only on a straight run. Example: (0,0),
            // (1,0), (1,1) gives dx −1, a bend.
            const int32_t dx = int32_t(lattice.X(p[i - 1]) + lattice.X(p[i + 1]) - 2 * lattice.X(p[i]));
            const int32_t dy = int32_t(lattice.Y(p[i - 1]) + lattice.Y(p[i + 1]) - 2 * lattice.Y(p[i]));
            if (dx || dy) keep[size_t(i)] = 2;  // a bend
        }
        if (!chain.exact) {
            std::fill(keep.begin() + 1, keep.end() - 1, 0);
            // A closed chain is split at the point farthest from p[0], so each half has distinct
            // ends for the line test.
            if (chain.closed) {
                int32_t pos = 1;
                double far = -1;
                for (int32_t i = 1; i <= m - 2; i++) {
                    const double dx = lattice.X(p[i]) - lattice.X(p[0]), dy = lattice.Y(p[i]) - lattice.Y(p[0]);
                    if (dx * dx + dy * dy > far) {
                        far = dx * dx + dy * dy;
                        pos = i;
                    }
                }
                keep[size_t(pos)] = 1;
                DP(p, lattice, 0, pos, tolerance2, &keep, &stack);
                DP(p, lattice, pos, m - 1, tolerance2, &keep, &stack);
                int32_t kept = 0;
                for (int32_t i = 0; i <= m - 2; i++) kept += keep[size_t(i)] != 0;
                if (kept <= 2) {
                    // A closed chain keeps at least a triangle.
                    const double ax = lattice.X(p[0]), ay = lattice.Y(p[0]);
                    const double cx = lattice.X(p[pos]) - ax, cy = lattice.Y(p[pos]) - ay;
                    const double len2 = cx * cx + cy * cy;
                    int32_t extra = -1;
                    double extra_d = -1;
                    for (int32_t i = 1; i <= m - 2; i++) {
                        if (keep[size_t(i)]) continue;
                        const double px = lattice.X(p[i]) - ax, py = lattice.Y(p[i]) - ay;
                        const double cross = px * cy - py * cx;
                        const double d = len2 > 0 ? cross * cross / len2 : px * px + py * py;
                        if (d > extra_d) {
                            extra_d = d;
                            extra = i;
                        }
                    }
                    if (extra >= 0) keep[size_t(extra)] = 1;
                }
            } else {
                DP(p, lattice, 0, m - 1, tolerance2, &keep, &stack);
            }
        }
        // Each chain's simplified points are the range starting at simple_start, simple_count
        // long, in raw order.
        chain.simple_start = int32_t(b->simple.size());
        for (int32_t i = 0; i < m; i++)
            if (keep[size_t(i)]) b->simple.push_back(p[i]);
        chain.simple_count = int32_t(b->simple.size()) - chain.simple_start;
    }
}

// One simplified segment in lattice coordinates, with the chain it came from.
struct Segment {
    int32_t chain;
    int64_t px, py, qx, qy;
};

int Sign(int64_t v) { return (v > 0) - (v < 0); }
// Twice the signed area of triangle a, b, c: positive when c lies left of a→b.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}
bool OnSegment(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    return Cross(ax, ay, bx, by, px, py) == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) &&
           py >= std::min(ay, by) && py <= std::max(ay, by);
}

// Whether two segments cross or overlap. Two shared endpoints, as with a repeated or reversed
// segment, always conflict.
bool Conflict(const Segment& s, const Segment& t) {
    const bool ps = s.px == t.px && s.py == t.py, pt = s.px == t.qx && s.py == t.qy;
    const bool qs = s.qx == t.px && s.qy == t.py, qt = s.qx == t.qx && s.qy == t.qy;
    const int equal = ps + pt + qs + qt;
    if (equal >= 2) return true;
    // Sharing one endpoint is normal for consecutive segments; it conflicts only when both are
    // collinear and head the same way from it. Example: s (0,0)-(2,0), t (0,0)-(1,0) gives dot
    // product 2, a conflict; t (0,0)-(−1,0) gives −2, none.
    if (equal == 1) {
        if (Cross(s.px, s.py, s.qx, s.qy, t.px, t.py) != 0 || Cross(s.px, s.py, s.qx, s.qy, t.qx, t.qy) != 0)
            return false;
        const int64_t ox = (ps || pt) ? s.px : s.qx, oy = (ps || pt) ? s.py : s.qy;
        const int64_t ux = (ps || pt) ? s.qx : s.px, uy = (ps || pt) ? s.qy : s.py;
        const int64_t wx = (ps || qs) ? t.qx : t.px, wy = (ps || qs) ? t.qy : t.py;
        return (ux - ox) * (wx - ox) + (uy - oy) * (wy - oy) >= 1;
    }
    const int d1 = Sign(Cross(s.px, s.py, s.qx, s.qy, t.px, t.py));
    const int d2 = Sign(Cross(s.px, s.py, s.qx, s.qy, t.qx, t.qy));
    const int d3 = Sign(Cross(t.px, t.py, t.qx, t.qy, s.px, s.py));
    const int d4 = Sign(Cross(t.px, t.py, t.qx, t.qy, s.qx, s.qy));
    // A proper crossing puts each segment's ends strictly on opposite sides of the other; touching
    // and collinear overlap are caught by OnSegment.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return OnSegment(s.px, s.py, s.qx, s.qy, t.px, t.py) || OnSegment(s.px, s.py, s.qx, s.qy, t.qx, t.qy) ||
           OnSegment(t.px, t.py, t.qx, t.qy, s.px, s.py) || OnSegment(t.px, t.py, t.qx, t.qy, s.qx, s.qy);
}

// Crossing or overlapping simplified segments make both their chains exact.
bool SegmentCheck(NavBoundary* b) {
    const int32_t stride = b->n + 1;
    std::vector<Segment> segments;
    for (int32_t c = 0; c < int32_t(b->chains.size()); c++) {
        const NavChain& chain = b->chains[size_t(c)];
        for (int32_t i = 0; i + 1 < chain.simple_count; i++) {
            const int32_t a = b->simple[size_t(chain.simple_start + i)], e = b->simple[size_t(chain.simple_start + i + 1)];
            segments.push_back(Segment{c, a % stride, a / stride, e % stride, e / stride});
        }
    }
    if (segments.size() < 2) return false;
    // Segments are binned into 8-by-8 lattice buckets, one entry per bucket their bounding box
    // covers, and only pairs within a bucket are tested. Example: n 64 gives 10 buckets per side
    // for coordinates 0 to 64.
    const int32_t buckets = (b->n + 8) / 8 + 1;
    std::vector<int32_t> head(size_t(buckets) * buckets, -1), next, entry;
    for (int32_t i = 0; i < int32_t(segments.size()); i++) {
        const Segment& s = segments[size_t(i)];
        for (int64_t by = std::min(s.py, s.qy) / 8; by <= std::max(s.py, s.qy) / 8; by++)
            for (int64_t bx = std::min(s.px, s.qx) / 8; bx <= std::max(s.px, s.qx) / 8; bx++) {
                // Each bucket is a linked list: head holds its newest entry, next the one before.
                int32_t& h = head[size_t(bx + buckets * by)];
                entry.push_back(i);
                next.push_back(h);
                h = int32_t(entry.size()) - 1;
            }
    }
    bool changed = false;
    // Pairs sharing several buckets are tested again; setting exact twice changes nothing, and
    // changed records only chains newly made exact.
    for (int32_t h : head)
        for (int32_t e1 = h; e1 >= 0; e1 = next[size_t(e1)])
            for (int32_t e2 = next[size_t(e1)]; e2 >= 0; e2 = next[size_t(e2)]) {
                const Segment &s = segments[size_t(entry[size_t(e1)])], &t = segments[size_t(entry[size_t(e2)])];
                if (!Conflict(s, t)) continue;
                for (int32_t c : {s.chain, t.chain}) {
                    if (!b->chains[size_t(c)].exact) changed = true;
                    b->chains[size_t(c)].exact = 1;
                }
            }
    return changed;
}

// Loops whose simplified outline collapsed or turned inside out make their chains exact.
bool LoopCheck(NavBoundary* b, int32_t region_count) {
    const int32_t stride = b->n + 1;
    std::vector<uint8_t> visited(size_t(stride) * stride * 4, 0);
    NavLoops loops;
    bool changed = false;
    for (int32_t r = 0; r < region_count; r++) {
        TraceRegion(b, r, &loops, &visited);
        for (int32_t k = 0; k < loops.count; k++) {
            const int32_t first = loops.first[size_t(k)], end = loops.PointEnd(k);
            int64_t area = 0;
            for (int32_t i = first; i < end; i++) {
                const int32_t prev = loops.points[size_t(i == first ? end - 1 : i - 1)], cur = loops.points[size_t(i)];
                area += int64_t(prev % stride) * (cur / stride) - int64_t(prev / stride) * (cur % stride);
            }
            const bool bad = end - first <= 2 || area == 0 || Sign(area) != Sign(loops.raw_area[size_t(k)]);
            if (!bad) continue;
            // The loop's chains are chain_ids from chain_end[k] up to, not including, chain_end[k
            // + 1].
            for (int32_t c = loops.chain_end[size_t(k)]; c < loops.chain_end[size_t(k + 1)]; c++) {
                NavChain& chain = b->chains[size_t(loops.chain_ids[size_t(c)])];
                if (!chain.exact) changed = true;
                chain.exact = 1;
            }
        }
    }
    return changed;
}

}  // namespace

// Each pass resimplifies with the current exact flags; a segment conflict forces another pass
// before the loop check, and the loop ends when neither check makes a new chain exact, or after 32
// passes. Exact flags are only ever set, so each further pass has more exact chains.
int NavBuild_Simplify(NavBoundary* b, int32_t region_count, float tolerance) {
    // A tolerance of 0 or less, or NaN, becomes 0.
    const double tau = tolerance > 0 ? double(tolerance) : 0.0;
    for (int pass = 0; pass < 32; pass++) {
        SimplifyChains(b, tau * tau);
        if (SegmentCheck(b)) continue;
        if (!LoopCheck(b, region_count)) break;
    }
    return 1;
}
