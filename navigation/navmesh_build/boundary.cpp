// Corner vertices, boundary chains and region outlines.
#include <algorithm>

#include "navigation/navmesh_build/build_internal.h"

// Cells are stored row by row, x + n*y; coordinates off the n-by-n tile read as LABEL_OUTSIDE, so
// edge cells need no separate bounds checks.
static int32_t LabelAt(int32_t n, const int32_t* labels, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= n || y >= n) return LABEL_OUTSIDE;
    return labels[x + n * y];
}

// A segment between two negative labels is never a boundary, even when the labels differ.
static int Separates(int32_t a, int32_t b) { return a != b && (a >= 0 || b >= 0); }

// Tests the segment from vertex (x, y) to (x+1, y), which lies between cell (x, y-1) and cell (x,
// y); y may equal n, so the tile's top edge is included.
int HBoundary(int32_t n, const int32_t* labels, int32_t x, int32_t y) {
    if (x < 0 || x >= n || y < 0 || y > n) return 0;
    return Separates(LabelAt(n, labels, x, y - 1), LabelAt(n, labels, x, y));
}

// Tests the segment from vertex (x, y) to (x, y+1), which lies between cell (x-1, y) and cell (x,
// y); x may equal n for the tile's right edge.
int VBoundary(int32_t n, const int32_t* labels, int32_t x, int32_t y) {
    if (x < 0 || x > n || y < 0 || y >= n) return 0;
    return Separates(LabelAt(n, labels, x - 1, y), LabelAt(n, labels, x, y));
}

// Directions are 0 +x, 1 +y, 2 -x, 3 -y, the order DirectionOf returns; directions 2 and 3 look up
// the segment ending at (x, y), so a vertex sees all four segments touching it.
int SegAt(const NavBoundary* b, int32_t x, int32_t y, int d) {
    switch (d) {
        case 0: return x < b->n && HBoundary(b->n, b->labels, x, y);
        case 1: return y < b->n && VBoundary(b->n, b->labels, x, y);
        case 2: return x > 0 && HBoundary(b->n, b->labels, x - 1, y);
        default: return y > 0 && VBoundary(b->n, b->labels, x, y - 1);
    }
}

// The owner slot of the segment leaving (x, y) in direction d.
static int32_t& Owner(NavBoundary* b, int32_t x, int32_t y, int d) {
    const int32_t n = b->n;
    switch (d) {
        case 0: return b->h_owner[size_t(x + n * y)];
        // Vertical owners are stored column by column, so both arrays hold n*(n+1) slots, and a
        // segment reached from either end maps to the same slot.
        case 1: return b->v_owner[size_t(y + n * x)];
        case 2: return b->h_owner[size_t(x - 1 + n * y)];
        default: return b->v_owner[size_t(y - 1 + n * x)];
    }
}

// The (smaller, larger) labels on the two sides of the segment leaving (x, y) in direction d.
static int64_t LabelPair(const NavBoundary* b, int32_t x, int32_t y, int d) {
    const int32_t n = b->n;
    int32_t p, q;
    switch (d) {
        case 0: p = LabelAt(n, b->labels, x, y - 1), q = LabelAt(n, b->labels, x, y); break;
        case 1: p = LabelAt(n, b->labels, x - 1, y), q = LabelAt(n, b->labels, x, y); break;
        case 2: p = LabelAt(n, b->labels, x - 1, y - 1), q = LabelAt(n, b->labels, x - 1, y); break;
        default: p = LabelAt(n, b->labels, x - 1, y - 1), q = LabelAt(n, b->labels, x, y - 1); break;
    }
    // Putting the smaller label high and the larger, as unsigned, low makes the key independent of
    // side, so segments separating the same two labels compare equal; labels 5 and 3 give (3 <<
    // 32) | 5.
    return (int64_t(std::min(p, q)) << 32) | uint32_t(std::max(p, q));
}

// The cell on the left of the segment leaving (x, y) in direction d.
static int32_t LeftLabel(const NavBoundary* b, int32_t x, int32_t y, int d) {
    // With y growing upward, the left of a step is its counterclockwise side: moving +x from (x,
    // y) it is cell (x, y), and moving -x it is cell (x-1, y-1).
    static const int kLeftX[4] = {0, -1, -1, 0}, kLeftY[4] = {0, 0, -1, -1};
    return LabelAt(b->n, b->labels, x + kLeftX[d], y + kLeftY[d]);
}

static int DirectionOf(int32_t dx, int32_t dy) { return dx > 0 ? 0 : dy > 0 ? 1 : dx < 0 ? 2 : 3; }

static void FindCorners(NavBoundary* b) {
    const int32_t n = b->n, side = n + 1;
    b->corner.assign(size_t(side) * side, 0);
    for (int32_t y = 0; y <= n; y++)
        for (int32_t x = 0; x <= n; x++) {
            int k = 0;
            int64_t pairs[4];
            for (int d = 0; d < 4; d++)
                if (SegAt(b, x, y, d)) pairs[k++] = LabelPair(b, x, y, d);
            const bool tile_corner = (x == 0 || x == n) && (y == 0 || y == n);
            // A vertex is a corner at a tile corner, where one, three or four segments meet, or
            // where two meet but separate different label pairs; two segments with the same pair,
            // straight or bent, are the middle of one chain.
            const bool corner = k > 0 && (tile_corner || k != 2 || pairs[0] != pairs[1]);
            b->corner[size_t(x + side * y)] = corner;
        }
}

// At a non-corner vertex exactly two segments touch and the incoming one is already owned, so the
// walk has a single way on.
static void WalkChain(NavBoundary* b, int32_t x, int32_t y, int d, int32_t id) {
    const int32_t side = b->n + 1;
    NavChain& chain = b->chains[size_t(id)];
    chain.raw_start = int32_t(b->raw.size());
    const int32_t first = x + side * y;
    b->raw.push_back(first);
    const int64_t limit = 4 * int64_t(side) * side;
    for (int64_t step = 0; step < limit; step++) {
        Owner(b, x, y, d) = id;
        x += kDX[d];
        y += kDY[d];
        const int32_t point = x + side * y;
        b->raw.push_back(point);
        // The vertex is pushed before the check, so a chain's raw list holds both end vertices and
        // a closed chain repeats its first vertex.
        if (b->corner[size_t(point)] || point == first) break;
        int next = -1;
        for (int c = 0; c < 4 && next < 0; c++)
            if (SegAt(b, x, y, c) && Owner(b, x, y, c) < 0) next = c;
        if (next < 0) break;
        d = next;
    }
    chain.raw_count = int32_t(b->raw.size()) - chain.raw_start;
    // Only chains started at a non-corner vertex can be closed; a chain whose two corners coincide
    // stays open.
    chain.closed = !b->corner[size_t(first)] && chain.raw_count > 1 && b->raw.back() == first;
}

static int32_t AddChain(NavBoundary* b) {
    b->chains.push_back(NavChain{0, 0, 0, 0, 0, 0});
    return int32_t(b->chains.size()) - 1;
}

// Counting sort: afterwards region r's cells are region_cells[region_first[r] ..
// region_first[r+1]). Labels {0, 1, 0, -1} with two regions give counts {0, 2, 1}, prefix sums {0,
// 2, 3} and cells {0, 2, 1}. Negative labels are skipped; every other label must be below
// region_count.
static void ListRegionCells(NavBoundary* b, int32_t region_count) {
    const int32_t n = b->n;
    b->region_first.assign(size_t(region_count) + 1, 0);
    for (int32_t i = 0; i < n * n; i++)
        if (b->labels[i] >= 0) b->region_first[size_t(b->labels[i]) + 1]++;
    for (int32_t r = 0; r < region_count; r++) b->region_first[size_t(r) + 1] += b->region_first[size_t(r)];
    b->region_cells.resize(size_t(b->region_first[size_t(region_count)]));
    std::vector<int32_t> fill(b->region_first.begin(), b->region_first.end() - 1);
    for (int32_t i = 0; i < n * n; i++)
        if (b->labels[i] >= 0) b->region_cells[size_t(fill[size_t(b->labels[i])]++)] = i;
}

// Every boundary segment ends up owned by one chain. Owners, chains and corners are reset first,
// so the function can run again on new labels; it returns 1 in all cases.
int NavBuild_Chains(NavBoundary* b, int32_t region_count) {
    const int32_t n = b->n;
    ListRegionCells(b, region_count);
    b->h_owner.assign(size_t(n) * (n + 1), -1);
    b->v_owner.assign(size_t(n + 1) * n, -1);
    b->raw.clear();
    b->simple.clear();
    b->chains.clear();
    // Corners must be known before walking, because WalkChain stops at them.
    FindCorners(b);
    const int32_t side = n + 1;
    for (int32_t y = 0; y <= n; y++)
        for (int32_t x = 0; x <= n; x++) {
            if (!b->corner[size_t(x + side * y)]) continue;
            for (int d = 0; d < 4; d++)
                if (SegAt(b, x, y, d) && Owner(b, x, y, d) < 0) WalkChain(b, x, y, d, AddChain(b));
        }
    // Closed boundaries that meet no corner.
    for (int32_t y = 0; y <= n; y++)
        for (int32_t x = 0; x <= n; x++) {
            // Segments still unowned form closed loops with no corner, such as the outline of a
            // region lying wholly inside one other region.
            if (x < n && HBoundary(n, b->labels, x, y) && Owner(b, x, y, 0) < 0) WalkChain(b, x, y, 0, AddChain(b));
            if (y < n && VBoundary(n, b->labels, x, y) && Owner(b, x, y, 1) < 0) WalkChain(b, x, y, 1, AddChain(b));
        }
    return 1;
}

// Appends one chain to the region's current loop in the given direction; the
// end point and the direction of the last raw step come back through the last three.
static void AppendChain(NavBoundary* b, NavLoops* loops, std::vector<uint8_t>* visited, int32_t id, bool forward,
                        int32_t* end_x, int32_t* end_y, int* last_direction) {
    const int32_t side = b->n + 1;
    const NavChain& chain = b->chains[size_t(id)];
    loops->chain_ids.push_back(id);
    // The last simple point in walking order is not appended, and chains with fewer than two
    // simple points add none.
    if (chain.simple_count >= 2)
        for (int32_t i = 0; i + 1 < chain.simple_count; i++)
            loops->points.push_back(
                b->simple[size_t(chain.simple_start + (forward ? i : chain.simple_count - 1 - i))]);
    auto raw = [&](int32_t i) { return b->raw[size_t(chain.raw_start + (forward ? i : chain.raw_count - 1 - i))]; };
    if (chain.raw_count < 2) {
        *end_x = raw(0) % side;
        *end_y = raw(0) / side;
        *last_direction = 0;
        return;
    }
    // TraceRegion must already have pushed this loop's raw_area entry.
    int64_t& area = loops->raw_area.back();
    int d = 0;
    for (int32_t i = 0; i + 1 < chain.raw_count; i++) {
        const int32_t a = raw(i), c = raw(i + 1);
        const int32_t xa = a % side, ya = a / side, xc = c % side, yc = c / side;
        d = DirectionOf(xc - xa, yc - ya);
        (*visited)[size_t(a) * 4 + size_t(d)] = 1;
        // Shoelace term: over a closed loop the sum is twice the signed area. The unit square
        // (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, so an outer outline with the region
        // on its left sums positive and a hole outline negative.
        area += int64_t(xa) * yc - int64_t(ya) * xc;
    }
    const int32_t last = raw(chain.raw_count - 1);
    *end_x = last % side;
    *end_y = last / side;
    *last_direction = d;
}

// Requires NavBuild_Chains to have run. visited is shared with the caller and is only written
// here, and the function returns 1 in all cases.
int TraceRegion(NavBoundary* b, int32_t region, NavLoops* loops, std::vector<uint8_t>* visited) {
    const int32_t n = b->n, side = n + 1;
    loops->points.clear();
    loops->first.clear();
    loops->raw_area.clear();
    loops->chain_ids.clear();
    // Loop i's chain ids are chain_ids[chain_end[i] .. chain_end[i+1]).
    loops->chain_end.assign(1, 0);
    loops->count = 0;
    const int64_t limit = 4 * int64_t(side) * side;
    for (int32_t c = b->region_first[size_t(region)]; c < b->region_first[size_t(region) + 1]; c++) {
        const int32_t cx = b->region_cells[size_t(c)] % n, cy = b->region_cells[size_t(c)] / n;
        // Each side is a start vertex and direction running counterclockwise round the cell, which
        // puts the cell on the left of the step.
        const int32_t sides[4][3] = {{cx, cy, 0}, {cx + 1, cy, 1}, {cx + 1, cy + 1, 2}, {cx, cy + 1, 3}};
        for (const auto& s : sides) {
            const int32_t sx = s[0], sy = s[1];
            const int sd = s[2];
            if (!SegAt(b, sx, sy, sd) || (*visited)[size_t(sx + side * sy) * 4 + size_t(sd)]) continue;
            loops->first.push_back(int32_t(loops->points.size()));
            loops->raw_area.push_back(0);
            const int32_t id = Owner(b, sx, sy, sd);
            const NavChain& chain = b->chains[size_t(id)];
            // WalkChain always takes at least one step, so p1 exists.
            const int32_t p0 = b->raw[size_t(chain.raw_start)], p1 = b->raw[size_t(chain.raw_start + 1)];
            const int first_step = DirectionOf(p1 % side - p0 % side, p1 / side - p0 / side);
            // The whole chain is appended even when the side found lies mid-chain; the chain is
            // reversed when the region is not on the left of its first step.
            const bool forward = LeftLabel(b, p0 % side, p0 / side, first_step) == region;
            int32_t px, py;
            int d;
            AppendChain(b, loops, visited, id, forward, &px, &py, &d);
            if (!chain.closed) {
                // Where the loop started, and its first direction, as appended.
                const int32_t start = forward ? p0 : b->raw[size_t(chain.raw_start + chain.raw_count - 1)];
                const int32_t second = forward ? p1 : b->raw[size_t(chain.raw_start + chain.raw_count - 2)];
                const int first_direction =
                    DirectionOf(second % side - start % side, second / side - start / side);
                for (int64_t appended = 1; appended < limit;) {
                    // Candidates are the left turn, straight on and the right turn relative to the
                    // last step, tried in that order; reversing is never tried.
                    const int candidates[3] = {(d + 1) & 3, d, (d + 3) & 3};
                    int take = -1;
                    bool closed = false;
                    for (int c : candidates) {
                        if (!SegAt(b, px, py, c) || LeftLabel(b, px, py, c) != region) continue;
                        // This is tested before visited, because the first step is already marked;
                        // passing the start in another direction does not close the loop.
                        if (px + side * py == start && c == first_direction) {
                            closed = true;
                            break;
                        }
                        if (!(*visited)[size_t(px + side * py) * 4 + size_t(c)]) {
                            take = c;
                            break;
                        }
                    }
                    if (closed || take < 0) break;
                    const int32_t next_id = Owner(b, px, py, take);
                    const NavChain& next = b->chains[size_t(next_id)];
                    const int32_t q0 = b->raw[size_t(next.raw_start)], q1 = b->raw[size_t(next.raw_start + 1)];
                    // The chain is walked backward unless it starts at this vertex with the chosen
                    // step.
                    const bool next_forward = q0 == px + side * py &&
                                              DirectionOf(q1 % side - q0 % side, q1 / side - q0 / side) == take;
                    AppendChain(b, loops, visited, next_id, next_forward, &px, &py, &d);
                    appended++;
                }
            }
            loops->chain_end.push_back(int32_t(loops->chain_ids.size()));
            loops->count++;
        }
    }
    return 1;
}
