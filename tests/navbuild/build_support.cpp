/*
 * Structural checks and a source helper for the tile builder tests. TileProblems walks a built
 * tile and appends a short message for each broken rule, so an empty result means every rule held.
 * PolyArea2 sums shoelace terms over the polygons, and Circle fills a one-point source. Vertices
 * are read as interleaved pairs, x at verts[v * 2] and y at verts[v * 2 + 1]. A neighbour entry is
 * 0 for none, a 1-based polygon number, or NAV_BORDER_EDGE with the tile side in its low two bits.
 */
#include "build_support.h"

#include <sstream>

std::string TileProblems(const NavTile& tile, int32_t n) {
    std::ostringstream out;
    // Coordinates are unsigned, so only the upper bound is checked; n itself is allowed, being the
    // tile's far edge.
    for (int32_t v = 0; v < tile.vert_count; v++)
        if (tile.verts[v * 2] > n || tile.verts[v * 2 + 1] > n) out << "vertex " << v << " outside; ";
    for (int32_t p = 0; p < tile.poly_count; p++) {
        const NavPoly& poly = tile.polys[p];
        if (poly.vert_count < 3 || poly.vert_count > 8) {
            out << "polygon " << p << " has " << int(poly.vert_count) << " vertices; ";
            continue;
        }
        for (int k = 0; k < poly.vert_count; k++) {
            // A bad index returns at once, since every check below reads verts through these
            // indices.
            if (poly.verts[k] >= tile.vert_count) {
                out << "polygon " << p << " vertex index out of range; ";
                return out.str();
            }
        }
        for (int k = 0; k < poly.vert_count; k++) {
            const uint16_t* a = &tile.verts[poly.verts[k] * 2];
            const uint16_t* b = &tile.verts[poly.verts[(k + 1) % poly.vert_count] * 2];
            const uint16_t* c = &tile.verts[poly.verts[(k + 2) % poly.vert_count] * 2];
            // Cross product of b - a and c - a; positive means a left turn. Example: a (0, 0), b
            // (4, 0), c (4, 4) gives 4 * 4 - 0 * 4 = 16. Zero, from three collinear vertices,
            // fails too.
            const int64_t cross = (int64_t(b[0]) - a[0]) * (int64_t(c[1]) - a[1]) - (int64_t(b[1]) - a[1]) * (int64_t(c[0]) - a[0]);
            if (cross <= 0) out << "polygon " << p << " not strictly convex and counter-clockwise at " << k << "; ";
            const uint16_t entry = poly.neighbours[k];
            if (entry & NAV_BORDER_EDGE) {
                // Side 0 is x = 0, 1 is x = n, 2 is y = 0 and 3 is y = n; both ends of the edge
                // must lie on that side.
                const int side = entry & 3;
                const bool on = (side == 0 && a[0] == 0 && b[0] == 0) || (side == 1 && a[0] == n && b[0] == n) ||
                                (side == 2 && a[1] == 0 && b[1] == 0) || (side == 3 && a[1] == n && b[1] == n);
                if (entry > (NAV_BORDER_EDGE | 3) || !on) out << "polygon " << p << " bad border entry; ";
            } else if (entry) {
                if (entry > tile.poly_count) {
                    out << "polygon " << p << " neighbour out of range; ";
                    continue;
                }
                const NavPoly& other = tile.polys[entry - 1];
                bool mutual = false;
                // The link counts only if the other polygon names p + 1 on an edge running the
                // opposite way, from this edge's end vertex back to its start.
                for (int j = 0; j < other.vert_count; j++)
                    if (other.neighbours[j] == p + 1 && other.verts[j] == poly.verts[(k + 1) % poly.vert_count] &&
                        other.verts[(j + 1) % other.vert_count] == poly.verts[k])
                        mutual = true;
                if (!mutual) out << "polygon " << p << " edge " << k << " link not mutual; ";
            }
        }
    }
    return out.str();
}

// Sums x_a * y_b - x_b * y_a over each edge. The square (0,0), (32,0), (32,32), (0,32) gives 0 +
// 1024 + 1024 + 0 = 2048, twice its area, and counter-clockwise polygons add positively.
int64_t PolyArea2(const NavTile& tile, int area) {
    int64_t total = 0;
    for (int32_t p = 0; p < tile.poly_count; p++) {
        const NavPoly& poly = tile.polys[p];
        if (area >= 0 && poly.area != area) continue;
        for (int k = 0; k < poly.vert_count; k++) {
            const uint16_t* a = &tile.verts[poly.verts[k] * 2];
            const uint16_t* b = &tile.verts[poly.verts[(k + 1) % poly.vert_count] * 2];
            total += int64_t(a[0]) * b[1] - int64_t(b[0]) * a[1];
        }
    }
    return total;
}

NavBuildSource Circle(float x, float y, float radius, int area) {
    NavBuildSource s{};
    s.points[0] = {x, y};
    s.point_count = 1;
    s.radius = radius;
    s.area = area;
    return s;
}
