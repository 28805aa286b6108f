// The polygon nearest to a point, search extents and sampling positions.
#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

// Squared distance from (x, y) to the box {min x, min y, max x, max y}, and zero inside it. For
// box {0, 0, 2, 2} and point (3, 1), dx is 1 and dy is 0, which gives 1.
static float BoxDistance2(const float box[4], float x, float y) {
    const float dx = x < box[0] ? box[0] - x : (x > box[2] ? x - box[2] : 0.0f);
    const float dy = y < box[1] ? box[1] - y : (y > box[3] ? y - box[3] : 0.0f);
    return dx * dx + dy * dy;
}

// A grid column or row kept within the int range before the conversion.
static int32_t CellIndex(float value) {
    const float cell = std::floor(value);
    // The negated test also catches NaN, which comes out as the lowest index and is then clamped
    // by the caller. Values beyond ±1e9 are pinned so the int32_t conversion stays defined.
    if (!(cell > -1e9f)) return -1000000000;
    if (cell > 1e9f) return 1000000000;
    return int32_t(cell);
}

// Scans every in-use instance of the agent type except slot 0, then each active tile and its grid
// cells within the current best radius, and keeps the polygon whose closest point is nearest. best
// only shrinks, so later instances, tiles and cells are pruned harder. Returns 0, with out_point
// set to position, when nothing lies within max_distance.
NavPolyRef NavFindNearest(NavMeshWorld* world, NavPoint2 position, float max_distance, int32_t agent_type_id,
                          uint32_t area_mask, NavPoint2* out_point) {
    if (max_distance < 0) return 0;
    float best = max_distance * max_distance;
    NavPolyRef result = 0;
    NavPoint2 found = position;
    for (int32_t slot = 1; world && slot < world->slot_count; slot++) {
        const NavInstance* instance = &world->instances[slot];
        if (!instance->in_use || instance->agent_type_id != agent_type_id) continue;
        if (BoxDistance2(instance->bounds, position.x, position.y) > best || instance->tile_count <= 0) continue;
        const NavPoint2 local = NavToLocal(instance, position);
        for (int32_t t = 0; t < instance->tile_count; t++) {
            const NavInstanceTile* tile = &instance->tiles[t];
            if (!tile->active || BoxDistance2(tile->bounds, local.x, local.y) > best) continue;
            // The radius is taken again for each tile from the shrunken best, so a tile searched
            // later covers fewer cells.
            const float r = std::sqrt(best), cell = tile->grid_cell_size;
            const int32_t n = tile->grid_size;
            if (!(cell > 0) || n <= 0 || !tile->grid_starts) continue;
            // Cell range around the point, clamped to the grid. With local.x 5, r 2, bounds[0] 0
            // and cell 1, the columns run from 3 to 7, cut to n - 1 when the grid is smaller.
            const int32_t x0 = std::max(CellIndex((local.x - r - tile->bounds[0]) / cell), 0);
            const int32_t x1 = std::min(CellIndex((local.x + r - tile->bounds[0]) / cell), n - 1);
            const int32_t y0 = std::max(CellIndex((local.y - r - tile->bounds[1]) / cell), 0);
            const int32_t y1 = std::min(CellIndex((local.y + r - tile->bounds[1]) / cell), n - 1);
            if (y0 > y1) continue;
            const NavTile* data = tile->current;
            for (int32_t y = y0; y <= y1; y++) {
                for (int32_t x = x0; x <= x1; x++) {
                    // Cell c lists its polygons in grid_polys from grid_starts[c] up to
                    // grid_starts[c + 1]. A polygon listed in several cells is measured again but
                    // cannot replace itself, because d < best fails for the same d.
                    const int32_t c = x + y * n;
                    for (int32_t k = tile->grid_starts[c]; k < tile->grid_starts[c + 1]; k++) {
                        const int32_t p = tile->grid_polys[k];
                        if (p < 0 || p >= data->poly_count) continue;
                        const NavPoly& poly = data->polys[p];
                        if (!NavAreaPassable(area_mask, poly.area)) continue;
                        if (BoxDistance2(&tile->poly_bounds[p * 4], local.x, local.y) > best) continue;
                        NavPoint2 verts[NAV_MAX_POLY_VERTS];
                        int count = 0;
                        for (; count < poly.vert_count && count < NAV_MAX_POLY_VERTS; count++) {
                            // A vertex index beyond the tile stops the copy, so the polygon is
                            // measured with only the vertices before it.
                            if (poly.verts[count] >= data->vert_count) break;
                            const float* v = &tile->vert_pos[poly.verts[count] * 2];
                            verts[count] = NavPoint2{v[0], v[1]};
                        }
                        if (count == 0) continue;
                        const NavPoint2 near = ClosestOnConvex(verts, count, local);
                        const float d = (near.x - local.x) * (near.x - local.x) + (near.y - local.y) * (near.y - local.y);
                        // d <= best admits a polygon at exactly max_distance only while nothing
                        // has been found. After that, an equal distance keeps the earlier polygon.
                        if (d < best || (!result && d <= best)) {
                            best = d;
                            result = NavMakeRef(uint32_t(slot), tile->salt, uint32_t(t), uint32_t(p));
                            found = NavToWorld(instance, near);
                        }
                    }
                }
            }
        }
    }
    if (out_point) *out_point = found;
    return result;
}

float NavSearchExtent(App* app, int32_t agent_type_id) {
    if (!app) return 1.0f;
    NavWorld(app, 1);
    const NavAgentType* type = NavMesh_GetAgentType(app, agent_type_id);
    if (!type) return 1.0f;
    // Twice the agent radius, with a floor of 0.5: radius 0.2 gives 0.5 and radius 0.6 gives 1.2.
    // The result is 1.0 when there is no app or no agent type.
    return std::max(2.0f * type->radius, 0.5f);
}

NavPoint2 NavClosestPointOnPoly(NavMeshWorld* world, NavPolyRef ref, NavPoint2 position, int* inside) {
    // inside stays 0 when the ref yields no vertices, and position then comes back unchanged.
    if (inside) *inside = 0;
    NavPoint2 verts[NAV_MAX_POLY_VERTS];
    const int count = NavPolyVerts(world, ref, verts);
    if (count == 0) return position;
    if (NavInsideConvex(verts, count, position)) {
        if (inside) *inside = 1;
        return position;
    }
    return ClosestOnConvex(verts, count, position);
}

int NavMesh_SamplePosition(App* app, NavPoint2 position, NavQueryHit* hit, float max_distance,
                           const NavQueryFilter* filter) {
    NavQueryHit result{position, NavPoint2{0, 0}, 1e30f, 0, 0};
    NavMeshWorld* world = NavWorld(app, 0);
    const int32_t type = filter ? filter->agent_type_id : 0;
    // Without a filter, agent type 0 and every area bit are used.
    const uint32_t mask = filter ? uint32_t(filter->area_mask) : 0xFFFFFFFFu;
    NavPoint2 point;
    const NavPolyRef ref = world ? NavFindNearest(world, position, max_distance, type, mask, &point) : 0;
    const NavPoly* poly = nullptr;
    if (ref && NavRefTile(world, ref, &poly, nullptr)) {
        result.position = point;
        result.distance = std::hypot(point.x - position.x, point.y - position.y);
        result.area = poly->area;
        result.hit = 1;
    }
    if (hit) *hit = result;
    return result.hit;
}
