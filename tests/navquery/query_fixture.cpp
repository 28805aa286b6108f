/*
 * Builds small navigation surfaces by hand for the query tests. QueryTile turns lists of corner
 * cells into one tile, merging equal corners into one vertex and linking each edge that another
 * polygon walks in reverse. Data stores such tiles in a new data row with its bounds, and Place
 * adds that row to the world through the public call. Ref builds polygon references from the
 * instance slot and the tile's salt, and PathPolys reduces a path search to polygon indices.
 */
#include "query_fixture.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "navigation/navigation.h"

NavTile QueryTile(int tile_x, int tile_y, int tile_size, const std::vector<QPoly>& polys, bool borders) {
    NavTile tile;
    memset(&tile, 0, sizeof tile);
    tile.tile_x = tile_x;
    tile.tile_y = tile_y;
    tile.grid_width = tile_size;
    tile.areas = static_cast<uint8_t*>(calloc(size_t(tile_size * tile_size), 1));
    // Maps each corner cell to its vertex index, so polygons that share a corner share the vertex;
    // the neighbour search below compares vertex indices, not coordinates.
    std::map<std::array<int, 2>, int> index;
    std::vector<uint16_t> xy;
    std::vector<std::vector<int>> ids(polys.size());
    for (size_t p = 0; p < polys.size(); p++) {
        for (const auto& pt : polys[p].pts) {
            auto found = index.find(pt);
            if (found == index.end()) {
                found = index.emplace(pt, int(xy.size() / 2)).first;
                xy.push_back(uint16_t(pt[0]));
                xy.push_back(uint16_t(pt[1]));
            }
            ids[p].push_back(found->second);
        }
    }
    tile.vert_count = int32_t(xy.size() / 2);
    // The extra byte, and the extra polygon below, keep the allocation size above zero for an
    // empty list.
    tile.verts = static_cast<uint16_t*>(malloc(xy.size() * sizeof(uint16_t) + 1));
    memcpy(tile.verts, xy.data(), xy.size() * sizeof(uint16_t));
    tile.poly_count = int32_t(polys.size());
    tile.polys = static_cast<NavPoly*>(calloc(polys.size() + 1, sizeof(NavPoly)));
    for (size_t p = 0; p < polys.size(); p++) {
        NavPoly& poly = tile.polys[p];
        const int n = int(ids[p].size());
        poly.vert_count = uint8_t(n);
        poly.area = polys[p].area;
        for (int k = 0; k < n; k++) poly.verts[k] = uint16_t(ids[p][k]);
        // Edge k runs from vertex a to vertex b, and another polygon holding the edge from b to a
        // is its neighbour. The neighbour is stored as index + 1, so 0 means none, and the outer
        // loop stops at the first match.
        for (int k = 0; k < n; k++) {
            const int a = ids[p][k], b = ids[p][(k + 1) % n];
            for (size_t q = 0; q < polys.size() && !poly.neighbours[k]; q++) {
                if (q == p) continue;
                const int m = int(ids[q].size());
                for (int j = 0; j < m; j++)
                    if (ids[q][j] == b && ids[q][(j + 1) % m] == a) poly.neighbours[k] = uint16_t(q + 1);
            }
            if (poly.neighbours[k] || !borders) continue;
            const auto& pa = polys[p].pts[k];
            const auto& pb = polys[p].pts[(k + 1) % n];
            // Sides are 0 for x 0, 1 for x tile_size, 2 for y 0 and 3 for y tile_size, in tile
            // cells: with size 8, the edge (8, 0)-(8, 4) gets border side 1.
            int side = -1;
            if (pa[0] == 0 && pb[0] == 0) side = 0;
            if (pa[0] == tile_size && pb[0] == tile_size) side = 1;
            if (pa[1] == 0 && pb[1] == 0) side = 2;
            if (pa[1] == tile_size && pb[1] == tile_size) side = 3;
            if (side >= 0) poly.neighbours[k] = uint16_t(NAV_BORDER_EDGE + side);
        }
    }
    return tile;
}

std::vector<QPoly> Squares(int x, int y, int columns, int rows) {
    std::vector<QPoly> polys;
    // Row by row, so square (c, r) is polygon r * columns + c.
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            polys.push_back({{{x + c, y + r}, {x + c + 1, y + r}, {x + c + 1, y + r + 1}, {x + c, y + r + 1}}});
    return polys;
}

int32_t NavQueryTest::Data(int tile_size, std::vector<NavTile> tiles, int agent_type) {
    NavMeshWorld* world = World();
    const int32_t id = NewData(world);
    NavMeshDataRow* row = NavDataAt(world, id);
    row->settings.tile_size = tile_size;
    row->settings.voxel_size = 1.0f;
    row->settings.agent_type_id = agent_type;
    row->found = 1;
    row->tiles = static_cast<NavTile*>(calloc(tiles.size() + 1, sizeof(NavTile)));
    row->tile_capacity = int32_t(tiles.size() + 1);
    row->tile_count = int32_t(tiles.size());
    // Bounds start inverted so the first tile sets them; tiles at x 0 and 1 of size 8 give x
    // bounds 0 to 16.
    row->bounds[0] = row->bounds[1] = 1e30f;
    row->bounds[2] = row->bounds[3] = -1e30f;
    for (size_t i = 0; i < tiles.size(); i++) {
        // The NavTile struct is copied, so the row holds the arrays QueryTile allocated.
        row->tiles[i] = tiles[i];
        row->bounds[0] = std::min(row->bounds[0], float(tiles[i].tile_x * tile_size));
        row->bounds[1] = std::min(row->bounds[1], float(tiles[i].tile_y * tile_size));
        row->bounds[2] = std::max(row->bounds[2], float((tiles[i].tile_x + 1) * tile_size));
        row->bounds[3] = std::max(row->bounds[3], float((tiles[i].tile_y + 1) * tile_size));
    }
    return id;
}

uint32_t NavQueryTest::Place(int32_t data, float x, float y, float degrees) {
    const float at[2] = {x, y};
    const uint32_t handle = NavMesh_AddNavMeshData(&app, data, at, degrees);
    EXPECT_NE(handle, 0u);
    return handle;
}

uint32_t NavQueryTest::Surface(const std::vector<QPoly>& polys, int tile_size, int agent_type) {
    return Place(Data(tile_size, {QueryTile(0, 0, tile_size, polys)}, agent_type));
}

NavPolyRef NavQueryTest::Ref(uint32_t instance, int tile, int poly) {
    const uint32_t slot = instance & 0xFFFF;
    // The low 16 bits of the instance handle pick the slot, and the salt is read from the placed
    // tile.
    return NavMakeRef(slot, World()->instances[slot].tiles[tile].salt, uint32_t(tile), uint32_t(poly));
}

std::vector<int> NavQueryTest::PathPolys(NavPolyRef start, NavPoint2 from, NavPolyRef end, NavPoint2 to,
                                         int32_t* status, int32_t capacity, NavPoint2* reached) {
    // At least one element so data() is usable, while capacity itself goes to NavFindPath
    // unchanged.
    std::vector<NavPathPoly> path(size_t(capacity > 0 ? capacity : 1));
    // -1 leaves the result empty if the search never writes count.
    int32_t count = -1;
    *status = NavFindPath(World(), Query(), start, from, end, to, 0xFFFFFFFFu, path.data(), capacity, &count, reached);
    std::vector<int> polys;
    for (int32_t i = 0; i < count; i++) {
        polys.push_back(int(path[i].ref & 0xFFFF));
        // Every step of these paths must cross an ordinary edge, never an off-mesh link.
        EXPECT_EQ(path[i].link, -1);
    }
    return polys;
}
