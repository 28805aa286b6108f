// A region's triangles become convex polygons of at most 8 vertices in the
// tile; then every polygon edge gets its neighbour entry.
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "navigation/navmesh_build/build_internal.h"

namespace {

// MERGE_PASSES caps the merge rounds; the other two values bound a tile's polygons and vertices in
// NavBuild_AppendRegion.
enum { MAX_TILE_POLYS = 32767, MAX_TILE_VERTS = 65535, MERGE_PASSES = 16 };

// Vertices are lattice numbers in counterclockwise order with y up; alive is 0 once the polygon
// has been merged into another.
struct BuildPoly {
    int32_t verts[8];
    int32_t count;
    int32_t alive;
};

// One record per undirected edge, taken from the polygon that runs it from the lower to the higher
// number; twin is the polygon that runs it back, or -1.
struct MergeEdge {
    int32_t first, second;  // first < second
    int32_t poly, twin;
    int64_t length2;
};

struct Lattice {
    int32_t stride;
    int64_t X(int32_t p) const { return p % stride; }
    int64_t Y(int32_t p) const { return p / stride; }
    // Positive for a left turn with y up: with stride 5, points 0, 1, 6 are (0,0), (1,0), (1,1)
    // and give 1.
    int64_t Cross(int32_t a, int32_t b, int32_t c) const {
        return (X(b) - X(a)) * (Y(c) - Y(a)) - (Y(b) - Y(a)) * (X(c) - X(a));
    }
};

int32_t Gcd(int32_t a, int32_t b) {
    while (b) {
        int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Splits triangles whose edges pass through outline points, so no vertex
// lies inside another polygon's edge.
void SplitTJunctions(std::vector<BuildPoly>* polys, const std::vector<uint8_t>& marks, Lattice lattice) {
    for (size_t i = 0; i < polys->size(); i++) {
        for (int k = 0; k < 3;) {
            BuildPoly& poly = (*polys)[i];
            const int32_t a = poly.verts[k], c = poly.verts[(k + 1) % 3], e = poly.verts[(k + 2) % 3];
            const int32_t dx = int32_t(lattice.X(c) - lattice.X(a)), dy = int32_t(lattice.Y(c) - lattice.Y(a));
            const int32_t g = Gcd(std::abs(dx), std::abs(dy));
            int32_t split = -1;
            for (int32_t j = 1; j < g && split < 0; j++) {
                const int32_t p = int32_t((lattice.X(a) + j * (dx / g)) + (lattice.Y(a) + j * (dy / g)) * lattice.stride);
                if (marks[size_t(p)]) split = p;
            }
            if (split < 0) {
                k++;
                continue;
            }
            polys->push_back(BuildPoly{{split, c, e}, 3, 1});
            // The reference is taken again because push_back may reallocate the vector.
            BuildPoly& current = (*polys)[i];
            current.verts[0] = a;
            current.verts[1] = split;
            current.verts[2] = e;
            // The shrunken triangle is checked again from its first edge.
            k = 0;
        }
    }
}

// Union-find root with path halving; a merged polygon's index points to the polygon that absorbed
// it.
int32_t Root(std::vector<int32_t>& parent, int32_t x) {
    while (parent[size_t(x)] != x) {
        parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        x = parent[size_t(x)];
    }
    return x;
}

// Each round lists every shared edge and joins pairs across the longest edges first, as long as
// the result stays convex and has at most 8 vertices. Rounds repeat until one joins nothing or
// MERGE_PASSES rounds have run.
void MergeConvex(std::vector<BuildPoly>* polys, Lattice lattice) {
    std::vector<int32_t> parent(polys->size());
    std::vector<MergeEdge> edges;
    for (int pass = 0; pass < MERGE_PASSES; pass++) {
        std::iota(parent.begin(), parent.end(), 0);
        edges.clear();
        for (int32_t i = 0; i < int32_t(polys->size()); i++) {
            const BuildPoly& p = (*polys)[size_t(i)];
            if (!p.alive) continue;
            for (int k = 0; k < p.count; k++) {
                const int32_t u = p.verts[k], w = p.verts[(k + 1) % p.count];
                if (u < w) {
                    const int64_t dx = lattice.X(w) - lattice.X(u), dy = lattice.Y(w) - lattice.Y(u);
                    edges.push_back(MergeEdge{u, w, i, -1, dx * dx + dy * dy});
                }
            }
        }
        for (int32_t i = 0; i < int32_t(polys->size()); i++) {
            const BuildPoly& p = (*polys)[size_t(i)];
            if (!p.alive) continue;
            for (int k = 0; k < p.count; k++) {
                const int32_t u = p.verts[k], w = p.verts[(k + 1) % p.count];
                if (w >= u) continue;
                // Pairs each reversed edge with its record; this costs time quadratic in the
                // number of edges.
                for (MergeEdge& e : edges)
                    if (e.first == w && e.second == u && e.twin == -1) {
                        e.twin = i;
                        break;
                    }
            }
        }
        // Longest shared edges first; equal lengths keep their listed order,
        // so the result does not depend on the sort routine.
        std::stable_sort(edges.begin(), edges.end(),
                         [](const MergeEdge& a, const MergeEdge& b) { return a.length2 > b.length2; });
        bool merged = false;
        for (const MergeEdge& e : edges) {
            if (e.twin < 0) continue;
            const int32_t ia = Root(parent, e.poly), ib = Root(parent, e.twin);
            BuildPoly& A = (*polys)[size_t(ia)];
            BuildPoly& B = (*polys)[size_t(ib)];
            if (ia == ib || !A.alive || !B.alive) continue;
            const int na = A.count, nb = B.count;
            int i = -1, j = -1;
            for (int k = 0; k < na && i < 0; k++)
                if (A.verts[k] == e.first && A.verts[(k + 1) % na] == e.second) i = k;
            for (int k = 0; k < nb && j < 0; k++)
                if (B.verts[k] == e.second && B.verts[(k + 1) % nb] == e.first) j = k;
            // The joined polygon has na + nb - 2 vertices, so 10 is the most allowed; an edge no
            // longer found on both polygons is skipped.
            if (i < 0 || j < 0 || na + nb > 10) continue;
            const int32_t P = A.verts[(i + na - 1) % na], v = A.verts[i], N = B.verts[(j + 2) % nb];
            const int32_t P2 = B.verts[(j + nb - 1) % nb], v2 = B.verts[j], N2 = A.verts[(i + 2) % na];
            // The joined corners sit at the shared edge's two ends: P, first, N and P2, second,
            // N2. Each must turn strictly left, so collinear joins are refused too.
            if (lattice.Cross(P, v, N) <= 0 || lattice.Cross(P2, v2, N2) <= 0) continue;
            int32_t joined[8];
            int count = 0;
            for (int k = 1; k < na; k++) joined[count++] = A.verts[(i + k) % na];
            for (int k = 1; k < nb; k++) joined[count++] = B.verts[(j + k) % nb];
            std::copy(joined, joined + count, A.verts);
            A.count = count;
            B.alive = 0;
            // Later edges that name B's index now resolve to A.
            parent[size_t(ib)] = ia;
            merged = true;
        }
        if (!merged) break;
    }
}

}  // namespace

// Degenerate triangles are dropped and the rest turned counterclockwise; outline marks are set
// only for the T-junction split and cleared afterwards. Returns 0 at a tile limit, leaving the
// polygons appended so far in out.
int NavBuild_AppendRegion(NavTileOutput* out, const NavLoops* loops, const std::vector<int32_t>& triangles,
                          uint8_t area) {
    const Lattice lattice{out->n + 1};
    std::vector<BuildPoly> polys;
    polys.reserve(triangles.size() / 3);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const int64_t cross = lattice.Cross(a, b, c);
        if (cross == 0) continue;
        polys.push_back(cross > 0 ? BuildPoly{{a, b, c}, 3, 1} : BuildPoly{{a, c, b}, 3, 1});
    }
    for (int32_t point : loops->points) out->marks[size_t(point)] = 1;
    SplitTJunctions(&polys, out->marks, lattice);
    for (int32_t point : loops->points) out->marks[size_t(point)] = 0;
    MergeConvex(&polys, lattice);

    for (const BuildPoly& p : polys) {
        if (!p.alive) continue;
        if (out->polys.size() >= MAX_TILE_POLYS) return 0;
        NavPoly poly{};
        poly.vert_count = uint8_t(p.count);
        poly.area = area;
        for (int k = 0; k < p.count; k++) {
            // vertex_of is shared by every region, so each lattice point becomes a single tile
            // vertex.
            int32_t& vertex = out->vertex_of[size_t(p.verts[k])];
            if (vertex < 0) {
                if (out->verts.size() / 2 >= MAX_TILE_VERTS) return 0;
                vertex = int32_t(out->verts.size() / 2);
                out->verts.push_back(uint16_t(lattice.X(p.verts[k])));
                out->verts.push_back(uint16_t(lattice.Y(p.verts[k])));
            }
            poly.verts[k] = uint16_t(vertex);
        }
        out->polys.push_back(poly);
    }
    return 1;
}

void NavBuild_LinkNeighbours(NavTileOutput* out) {
    const int32_t n = out->n;
    size_t corners = 0;
    for (const NavPoly& p : out->polys) corners += p.vert_count;
    size_t size = 1;
    while (size < 2 * corners) size *= 2;
    std::vector<int64_t> keys(size, -1);
    std::vector<int32_t> values(size, 0);
    for (int32_t p = 0; p < int32_t(out->polys.size()); p++) {
        NavPoly& poly = out->polys[size_t(p)];
        for (int k = 0; k < poly.vert_count; k++) {
            const uint16_t u = poly.verts[k], w = poly.verts[(k + 1) % poly.vert_count];
            const int32_t xu = out->verts[size_t(u) * 2], yu = out->verts[size_t(u) * 2 + 1];
            const int32_t xw = out->verts[size_t(w) * 2], yw = out->verts[size_t(w) * 2 + 1];
            // Edges on the tile's sides get NAV_BORDER_EDGE with side 0 for x = 0, 1 for x = n, 2
            // for y = 0 and 3 for y = n.
            if (xu == xw && (xu == 0 || xu == n)) {
                poly.neighbours[k] = uint16_t(NAV_BORDER_EDGE | (xu == 0 ? 0 : 1));
                continue;
            }
            if (yu == yw && (yu == 0 || yu == n)) {
                poly.neighbours[k] = uint16_t(NAV_BORDER_EDGE | (yu == 0 ? 2 : 3));
                continue;
            }
            poly.neighbours[k] = 0;
            // Both directions of an edge give the same key.
            const int64_t key = (int64_t(std::min(u, w)) << 16) | std::max(u, w);
            for (size_t h = size_t(uint32_t(uint64_t(key) * 2654435761u)) & (size - 1);; h = (h + 1) & (size - 1)) {
                if (keys[h] == -1) {
                    keys[h] = key;
                    // Stores the polygon index shifted left by 4, with the edge number in the low
                    // 4 bits.
                    values[h] = (p << 4) | k;
                    break;
                }
                if (keys[h] == key) {
                    const int32_t q = values[h] >> 4, kq = values[h] & 15;
                    // The second polygon with this edge links both ways as index + 1, and 0 means
                    // no neighbour; the slot becomes -2, which probing passes over but never
                    // matches.
                    poly.neighbours[k] = uint16_t(q + 1);
                    out->polys[size_t(q)].neighbours[kq] = uint16_t(p + 1);
                    keys[h] = -2;
                    break;
                }
            }
        }
    }
}
