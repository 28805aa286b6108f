// Jump links generated at the end of a build: probes outward from the outer
// edges of walkable polygons across gaps of empty cells, landing on another
// polygon within the agent's jump distance.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "navigation/navmesh/nav_world.h"

namespace {

// The row's new tiles in data space, for point location and cell reads.
struct JumpLookup {
    // Together these fields give the bounding box of the row's tile coordinates. The grid cell for
    // tile (x, y) is (x - first_x) + (y - first_y) * columns.
    float v;          // voxel size
    float span;       // tile size in data units
    int32_t t, b, w;  // tile size in cells, border, grid width
    int32_t first_x, first_y, columns, rows;
    std::vector<int32_t> grid;  // tile index per range cell, -1 none
    std::vector<std::vector<float>> verts;   // per tile: x, y per vertex
    std::vector<std::vector<float>> bounds;  // per tile: min x, min y, max x, max y per polygon
};

// Records one probe that crossed a gap: the source polygon, the edge and sample index it started
// from, the polygon it landed on, and both points in data space.
struct Candidate {
    int32_t source_tile, source_poly, edge, sample;
    int32_t landing_tile, landing_poly;
    NavPoint2 takeoff, landing;
};

// Puts the tile in the high 32 bits and the polygon in the low 32, so keys order by tile and then
// by polygon. For example, tile 2 and polygon 5 give 0x0000000200000005.
uint64_t Key(int32_t tile, int32_t poly) { return (uint64_t(uint32_t(tile)) << 32) + uint64_t(uint32_t(poly)); }

// A three-way lexicographic compare. Both the sort and the binary search below use it, so their
// orders agree.
int CmpPair(const std::pair<uint64_t, uint64_t>& a, const std::pair<uint64_t, uint64_t>& b) {
    if (a.first != b.first) return a.first < b.first ? -1 : 1;
    if (a.second != b.second) return a.second < b.second ? -1 : 1;
    return 0;
}

// Rounds toward negative infinity, where plain division truncates toward zero. For example, a = -1
// and b = 16 give q = 0 with a nonzero remainder and differing signs, so q becomes -1 and cell -1
// falls in tile -1.
int32_t FloorDiv(int64_t a, int32_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return int32_t(q);
}

// Returns -1 both outside the bounding box and for grid holes that no tile filled.
int32_t TileIndexAt(const JumpLookup& c, int64_t tile_x, int64_t tile_y) {
    const int64_t col = tile_x - c.first_x, row = tile_y - c.first_y;
    if (col < 0 || row < 0 || col >= c.columns || row >= c.rows) return -1;
    return c.grid[size_t(col + row * c.columns)];
}

// The first polygon containing the point: 1 with its tile and index.
int GenPolyAt(const JumpLookup& c, const NavMeshDataRow* row, NavPoint2 p, int32_t* out_tile, int32_t* out_poly) {
    const double tx = std::floor(double(p.x) / double(c.span)), ty = std::floor(double(p.y) / double(c.span));
    // The negated comparison also rejects NaN, and the bound keeps the integer casts in range.
    if (!(std::fabs(tx) < 2e9) || !(std::fabs(ty) < 2e9)) return 0;
    const int32_t index = TileIndexAt(c, int64_t(tx), int64_t(ty));
    if (index < 0) return 0;
    const NavTile& tile = row->tiles[index];
    const std::vector<float>& verts = c.verts[index];
    const std::vector<float>& bounds = c.bounds[index];
    for (int32_t i = 0; i < tile.poly_count; i++) {
        const float* b = &bounds[size_t(i) * 4];
        // A cheap reject against the polygon's precomputed bounding box before the edge tests.
        if (p.x < b[0] || p.y < b[1] || p.x > b[2] || p.y > b[3]) continue;
        const NavPoly& poly = tile.polys[i];
        // A polygon with no vertices never matches.
        bool inside = poly.vert_count > 0;
        for (int k = 0; k < poly.vert_count && inside; k++) {
            const float* cur = &verts[size_t(poly.verts[k]) * 2];
            const float* next = &verts[size_t(poly.verts[(k + 1) % poly.vert_count]) * 2];
            // The point stays inside only while it lies left of or on every edge, with a cross
            // product no lower than -1e-6. Points exactly on an edge therefore count as inside.
            if ((next[0] - cur[0]) * (p.y - cur[1]) - (next[1] - cur[1]) * (p.x - cur[0]) < -0.000001f) inside = false;
        }
        if (inside) {
            *out_tile = index;
            *out_poly = i;
            return 1;
        }
    }
    return 0;
}

// The area value of a data-space point's cell from the first tile around it
// whose grid holds that cell; 255 when none does.
uint8_t CellAt(const JumpLookup& c, const NavMeshDataRow* row, NavPoint2 q) {
    const double fx = std::floor(double(q.x) / double(c.v)), fy = std::floor(double(q.y) / double(c.v));
    if (!(std::fabs(fx) < 2e9) || !(std::fabs(fy) < 2e9)) return NAV_CELL_EMPTY;
    const int64_t cx = int64_t(fx), cy = int64_t(fy);
    // Finds the tile that owns the cell. Negative cells need FloorDiv to land in the right tile.
    const int32_t tx = FloorDiv(cx, c.t), ty = FloorDiv(cy, c.t);
    // Tries the owning tile first, then its eight neighbours. Each tile's grid reaches b cells
    // past its edges, so a neighbour can also hold this cell.
    static const int kOffsets[9][2] = {{0, 0},  {-1, 0}, {1, 0},  {0, -1}, {-1, -1},
                                       {1, -1}, {0, 1},  {-1, 1}, {1, 1}};
    for (const auto& o : kOffsets) {
        const int64_t x = int64_t(tx) + o[0], y = int64_t(ty) + o[1];
        const int32_t index = TileIndexAt(c, x, y);
        if (index < 0) continue;
        const NavTile& tile = row->tiles[index];
        // Gives the cell's position in tile (x, y)'s grid, which starts b cells before the tile's
        // first cell. For example, with t = 16, b = 2 and x = 1, cell 15 gives gx = 15 - 14 = 1,
        // inside that tile's border.
        const int64_t gx = cx - (x * c.t - c.b), gy = cy - (y * c.t - c.b);
        // Skips tiles without an area grid, and tiles whose grid width differs from t + 2b.
        if (gx < 0 || gy < 0 || gx >= c.w || gy >= c.w || !tile.areas || tile.grid_width != c.w) continue;
        return tile.areas[size_t(gx + gy * c.w)];
    }
    return NAV_CELL_EMPTY;
}

// Returns false, and no links are then made, when the tile bounding box exceeds 65535 cells or a
// polygon names a vertex past its tile's count.
bool BuildLookup(const NavMeshDataRow* row, JumpLookup* c) {
    c->v = row->settings.voxel_size;
    c->t = row->settings.tile_size;
    c->span = c->v * float(c->t);
    c->b = row->border;
    c->w = c->t + 2 * c->b;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t i = 0; i < row->tile_count; i++) {
        x0 = std::min(x0, row->tiles[i].tile_x);
        y0 = std::min(y0, row->tiles[i].tile_y);
        x1 = std::max(x1, row->tiles[i].tile_x);
        y1 = std::max(y1, row->tiles[i].tile_y);
    }
    const int64_t columns = int64_t(x1) - x0 + 1, rows = int64_t(y1) - y0 + 1;
    // The product is taken in int64, so a huge bounding box cannot overflow before the check.
    if (columns < 1 || rows < 1 || columns * rows > 65535) return false;
    c->first_x = x0;
    c->first_y = y0;
    c->columns = int32_t(columns);
    c->rows = int32_t(rows);
    c->grid.assign(size_t(columns * rows), -1);
    c->verts.resize(size_t(row->tile_count));
    c->bounds.resize(size_t(row->tile_count));
    for (int32_t i = 0; i < row->tile_count; i++) {
        const NavTile& tile = row->tiles[i];
        // If two tiles share coordinates, the later tile's index overwrites the earlier one.
        c->grid[size_t((tile.tile_x - x0) + int64_t(tile.tile_y - y0) * columns)] = i;
        std::vector<float>& verts = c->verts[size_t(i)];
        verts.resize(size_t(tile.vert_count) * 2);
        for (int32_t k = 0; k < tile.vert_count; k++) {
            // Tile vertices are cell offsets within the tile. For example, t = 16, v = 0.5, tile_x
            // = 2 and vertex x = 3 give (3 + 32) * 0.5 = 17.5.
            verts[size_t(k) * 2] = (float(tile.verts[k * 2]) + float(int64_t(tile.tile_x) * c->t)) * c->v;
            verts[size_t(k) * 2 + 1] = (float(tile.verts[k * 2 + 1]) + float(int64_t(tile.tile_y) * c->t)) * c->v;
        }
        std::vector<float>& bounds = c->bounds[size_t(i)];
        bounds.resize(size_t(tile.poly_count) * 4);
        for (int32_t p = 0; p < tile.poly_count; p++) {
            float* b = &bounds[size_t(p) * 4];
            // The bounds start inverted so the first vertex sets them. A polygon with no vertices
            // keeps them inverted and fails every point test.
            b[0] = b[1] = 1e30f;
            b[2] = b[3] = -1e30f;
            const NavPoly& poly = tile.polys[p];
            for (int k = 0; k < poly.vert_count; k++) {
                // Checked before indexing verts. The point tests and the edge walk below index
                // verts with these same entries.
                if (poly.verts[k] >= tile.vert_count) return false;
                const float* v = &verts[size_t(poly.verts[k]) * 2];
                b[0] = std::fmin(b[0], v[0]);
                b[1] = std::fmin(b[1], v[1]);
                b[2] = std::fmax(b[2], v[0]);
                b[3] = std::fmax(b[3], v[1]);
            }
        }
    }
    return true;
}

// Probes across the gap from sample points on outer polygon edges and keeps the first walkable
// landing within the jump distance. Runs of adjacent samples that land on one polygon then become
// a single link.
void GenerateLinks(NavMeshDataRow* row) {
    JumpLookup c;
    if (!BuildLookup(row, &c)) return;
    const float r = row->settings.agent_radius, j = row->settings.jump_distance, v = c.v;
    // For example, r = 0.5, j = 2 and v = 0.25 give spacing 0.5, steps of 0.125 and a probe of at
    // most 4.0, which is 32 steps.
    const float spacing = std::fmax(r, 2 * v), h = v / 2, longest = 2 * r + j + 4 * v;

    std::vector<Candidate> candidates;
    for (int32_t ti = 0; ti < row->tile_count; ti++) {
        const NavTile& tile = row->tiles[ti];
        const std::vector<float>& verts = c.verts[size_t(ti)];
        for (int32_t pi = 0; pi < tile.poly_count; pi++) {
            const NavPoly& poly = tile.polys[pi];
            for (int e = 0; e < poly.vert_count; e++) {
                // Only neighbour values of 1 or more, read as int16, mark an edge shared inside
                // the tile. Zero and negative values are treated as outer.
                if (int16_t(poly.neighbours[e]) >= 1) continue;  // shared with a polygon of this tile
                const float* a = &verts[size_t(poly.verts[e]) * 2];
                const float* b = &verts[size_t(poly.verts[(e + 1) % poly.vert_count]) * 2];
                const NavPoint2 ed{b[0] - a[0], b[1] - a[1]};
                const float length = std::hypot(ed.x, ed.y);
                if (length < 0.0001f) continue;
                // Turns the edge direction a quarter turn clockwise, (ey, -ex), which is the side
                // the probe walks into.
                const NavPoint2 n{ed.y / length, -ed.x / length};
                // For example, a length of 1.2 with spacing 0.5 gives 3 samples, at f = 1/6, 1/2
                // and 5/6.
                const int32_t count = std::max(1, int32_t(std::ceil(length / spacing)));
                for (int32_t k = 0; k < count; k++) {
                    const float f = (float(k) + 0.5f) / float(count);
                    const NavPoint2 p{a[0] + ed.x * f, a[1] + ed.y * f};
                    int32_t hit_tile, hit_poly;
                    // Walkable right outside: not an outer edge here.
                    if (GenPolyAt(c, row, NavPoint2{p.x + n.x * h, p.y + n.y * h}, &hit_tile, &hit_poly)) continue;
                    // Holds the empty distance crossed so far. A landing counts only once it is
                    // above zero.
                    float gap = 0;
                    for (int32_t step = 1; float(step) * h <= longest; step++) {
                        const float d = float(step) * h;
                        const NavPoint2 q{p.x + n.x * d, p.y + n.y * d};
                        const uint8_t cell = CellAt(c, row, q);
                        if (cell == NAV_CELL_EMPTY) {
                            gap += h;
                            // A gap wider than the jump distance ends this probe with no link.
                            if (gap > j) break;
                            continue;
                        }
                        // A blocked cell also ends the probe with no link.
                        if (cell == NAV_AREA_BLOCKED) break;
                        // Filled cells before any gap are the ledge itself, so they are passed. So
                        // are filled cells that no polygon covers.
                        if (gap == 0 || !GenPolyAt(c, row, q, &hit_tile, &hit_poly)) continue;
                        // Landing back on the source polygon yields no candidate, but the probe
                        // still stops.
                        if (hit_tile != ti || hit_poly != pi)
                            candidates.push_back(Candidate{ti, pi, e, k, hit_tile, hit_poly, p, q});
                        break;
                    }
                }
            }
        }
    }

    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (const Candidate& cand : candidates) {
        const uint64_t from = Key(cand.source_tile, cand.source_poly), to = Key(cand.landing_tile, cand.landing_poly);
        if (from < to) found.emplace_back(from, to);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return CmpPair(a, b) < 0; });

    // Candidates arrive in tile, polygon, edge and sample order. So a run of consecutive samples
    // from one edge that land on one polygon is adjacent and becomes one link from its first
    // sample to its last.
    for (size_t i = 0; i < candidates.size();) {
        const Candidate& first = candidates[i];
        size_t last = i;
        while (last + 1 < candidates.size()) {
            const Candidate& next = candidates[last + 1];
            // A skipped sample, a different edge or a different landing polygon starts a new run.
            if (next.source_tile != first.source_tile || next.source_poly != first.source_poly ||
                next.edge != first.edge || next.landing_tile != first.landing_tile ||
                next.landing_poly != first.landing_poly || next.sample != candidates[last].sample + 1)
                break;
            last++;
        }
        const uint64_t from = Key(first.source_tile, first.source_poly);
        const uint64_t to = Key(first.landing_tile, first.landing_poly);
        // Of two polygons that reach each other, only the lower one's links stay.
        const bool mirrored = from >= to && std::binary_search(found.begin(), found.end(), std::make_pair(to, from),
                                                                [](const auto& a, const auto& b) { return CmpPair(a, b) < 0; });
        // If the link array cannot grow, this run is dropped and the loop goes on with the next.
        if (!mirrored &&
            NavGrow(reinterpret_cast<void**>(&row->links), &row->link_capacity, row->link_count + 1,
                    sizeof(NavGeneratedLink))) {
            // Stores the two takeoff ends and the two landing ends of the run.
            row->links[row->link_count++] =
                NavGeneratedLink{first.takeoff, candidates[last].takeoff, first.landing, candidates[last].landing};
        }
        i = last + 1;
    }
}

}  // namespace

void NavGenerateJumpLinks(NavMeshDataRow* row) {
    // Does nothing for an empty row or a jump distance that is zero, negative or NaN.
    if (!row || row->tile_count <= 0 || !(row->settings.jump_distance > 0)) return;
    // The lookup and the candidates grow standard containers; when one cannot
    // grow the build goes on without generated links.
    try {
        GenerateLinks(row);
    } catch (const std::bad_alloc&) {
        // Resetting the count drops links appended earlier in this pass, and any the row already
        // held.
        row->link_count = 0;
    }
}
