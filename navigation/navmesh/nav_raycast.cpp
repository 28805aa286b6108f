// Walks along a straight line over the polygons: the raycast, and the move
// that slides along the walls it meets.
#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

// Caps on one call's work: polygons a raycast crosses, wall slides in one move, and polygons
// crossed within one slide.
static const int kRaycastPolygons = 4096;
static const int kMoveSlides = 8;
static const int kSlidePolygons = 1024;

// Returns 1 only when an edge with no passable neighbour stops the ray. hit is filled at once with
// the no-hit answer (end, full length, start polygon's area), so every return of 0, including
// unresolved polygons and an exhausted polygon cap, leaves that answer.
int NavRaycastRef(NavMeshWorld* world, NavPolyRef start_ref, NavPoint2 start, NavPoint2 end, uint32_t area_mask,
                  NavQueryHit* hit) {
    const NavPoint2 d{end.x - start.x, end.y - start.y};
    const NavPoly* start_poly = nullptr;
    NavQueryHit result{end, NavPoint2{0, 0}, std::sqrt(d.x * d.x + d.y * d.y), 1, 0};
    if (start_ref && NavRefTile(world, start_ref, &start_poly, nullptr)) result.area = start_poly->area;
    if (hit) *hit = result;

    NavPolyRef current = start_ref;
    NavPoint2 verts[NAV_MAX_POLY_VERTS];
    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    for (int step = 0; step < kRaycastPolygons; step++) {
        const int count = NavPolyVerts(world, current, verts);
        if (count == 0) return 0;
        // Each polygon clips the segment start + t*d, t in 0..1: edges the line enters through
        // raise t_enter, the nearest edge it leaves through sets t_exit.
        float t_enter = 0, t_exit = 1;
        int exit_edge = -1;
        for (int k = 0; k < count; k++) {
            // The closing edge first, then 0-1, 1-2, ...
            const NavPoint2 a = verts[(k + count - 1) % count], b = verts[k];
            const float ex = b.x - a.x, ey = b.y - a.y;
            // For counter-clockwise corners the point at t is inside edge a-b when num + t*den >=
            // 0. Example: square (0,0),(1,0),(1,1),(0,1), start (0.5,0.5), end (2,0.5): edge
            // (1,0)-(1,1) has den -1.5 and num 0.5, so the ray leaves at t = 1/3, x = (1,0.5).
            const float den = ex * d.y - ey * d.x;
            const float num = ex * (start.y - a.y) - ey * (start.x - a.x);
            if (std::fabs(den) < 1e-9f) {
                // A parallel edge with the start outside it means the line never enters the
                // polygon.
                if (num < 0) return 0;
                continue;
            }
            const float t = -num / den;
            if (den > 0) {
                t_enter = std::max(t_enter, t);
            } else if (t < t_exit) {
                t_exit = t;
                exit_edge = k;
            }
            // An empty interval means the line misses this polygon.
            if (t_enter > t_exit) return 0;
        }
        // No exit before t = 1 means end lies in this polygon: no hit.
        if (exit_edge < 0 || !(t_exit < 1)) return 0;

        const NavPoint2 x{start.x + t_exit * d.x, start.y + t_exit * d.y};
        const NavPoint2 a = verts[(exit_edge + count - 1) % count], b = verts[exit_edge];
        const float ex = b.x - a.x, ey = b.y - a.y;
        NavPolyRef next = 0;
        const int n = Neighbors(world, current, area_mask, neighbours);
        for (int i = 0; i < n && !next; i++) {
            const NavNeighbor& nb = neighbours[i];
            // Off-mesh links are never followed; only a neighbour whose portal lies on the exit
            // edge's line and spans the exit point counts.
            if (nb.link >= 0 || !nb.ref) continue;
            auto on_line = [&](NavPoint2 p) { return std::fabs((p.y - a.y) * ex - (p.x - a.x) * ey) <= 1e-4f; };
            if (!on_line(nb.left) || !on_line(nb.right)) continue;
            const float px = nb.left.x - nb.right.x, py = nb.left.y - nb.right.y;
            const float len2 = px * px + py * py;
            // A zero-length portal skips the span test.
            if (len2 > 1e-12f) {
                const float s = ((x.x - nb.right.x) * px + (x.y - nb.right.y) * py) / len2;
                if (!(s >= -1e-4f && s <= 1.0001f)) continue;
            }
            next = nb.ref;
        }
        if (next) {
            current = next;
            continue;
        }
        const NavPoly* poly = nullptr;
        NavRefTile(world, current, &poly, nullptr);
        result.hit = 1;
        result.position = x;
        result.distance = std::sqrt((x.x - start.x) * (x.x - start.x) + (x.y - start.y) * (x.y - start.y));
        const float len = std::sqrt(ex * ex + ey * ey);
        // (-ey, ex) is the left normal of a-b, the inside of a counter-clockwise polygon; for edge
        // (1,0)-(1,1) it is (-1,0).
        result.normal = len > 1e-9f ? NavPoint2{-ey / len, ex / len} : NavPoint2{0, 0};
        result.area = poly ? poly->area : 0;
        if (hit) *hit = result;
        return 1;
    }
    return 0;
}

// Snaps start to the nearest polygon within the agent type's search extent and casts from that
// point; with no world or no polygon near start it reports a hit at start and returns 1.
int NavMesh_Raycast(App* app, NavPoint2 start, NavPoint2 end, NavQueryHit* hit, const NavQueryFilter* filter) {
    NavQueryHit result{start, NavPoint2{0, 0}, 0, 0, 1};
    int found = 1;
    NavMeshWorld* world = NavWorld(app, 0);
    if (world) {
        const int32_t type = filter ? filter->agent_type_id : 0;
        const uint32_t mask = filter ? uint32_t(filter->area_mask) : 0xFFFFFFFFu;
        NavPoint2 from;
        const NavPolyRef ref = NavFindNearest(world, start, NavSearchExtent(app, type), type, mask, &from);
        if (ref) found = NavRaycastRef(world, ref, from, end, mask, &result);
    }
    if (hit) *hit = result;
    return found;
}

// Records a polygon entered by the move: back to an earlier entry, or
// appended (dropping the oldest when full).
static void Visit(NavPolyRef ref, NavPolyRef* visited, int32_t capacity, int32_t* count) {
    // Example: visited A,B,C and ref B cuts the list back to A,B, so a move that doubles back
    // drops its loop. When full, the oldest entry shifts out and ref goes last.
    for (int32_t p = 0; p < *count; p++) {
        if (visited[p] == ref) {
            *count = p + 1;
            return;
        }
    }
    if (*count >= capacity) {
        for (int32_t p = 1; p < *count; p++) visited[p - 1] = visited[p];
        visited[*count - 1] = ref;
        return;
    }
    visited[(*count)++] = ref;
}

// The polygon across edge `e` of the current polygon at the point x, or 0 for a wall.
static NavPolyRef AcrossEdge(NavMeshWorld* world, NavPolyRef current, int e, NavPoint2 x, NavPoint2 a, NavPoint2 b,
                             uint32_t area_mask) {
    const NavPoly* poly = nullptr;
    NavInstance* instance = nullptr;
    NavInstanceTile* tile = NavRefTile(world, current, &poly, &instance);
    if (!tile) return 0;
    // A zero entry is a wall; an entry with the border flag is resolved through this tile's links,
    // otherwise it is a 1-based polygon index in the same tile.
    const uint16_t entry = poly->neighbours[e];
    if (entry == 0) return 0;
    if (entry & NAV_BORDER_EDGE) {
        if (!tile->link_starts) return 0;
        const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        // s places x along a-b (0 at a, 1 at b); the first link on edge e whose tmin..tmax range,
        // widened by a small margin, contains s wins.
        const float s = len2 <= 1e-12f ? 0.0f : ((x.x - a.x) * ex + (x.y - a.y) * ey) / len2;
        const int32_t p = int32_t(current & 0xFFFF);
        for (int32_t i = tile->link_starts[p]; i < tile->link_starts[p + 1]; i++) {
            const NavTileLink& link = tile->links[i];
            if (link.edge != e || link.neighbour_tile >= instance->tile_count) continue;
            const NavInstanceTile* other = &instance->tiles[link.neighbour_tile];
            if (!other->active || link.neighbour_poly >= other->current->poly_count) continue;
            if (!NavAreaPassable(area_mask, other->current->polys[link.neighbour_poly].area)) continue;
            const float lo = std::min(link.tmin, link.tmax) - 1e-4f, hi = std::max(link.tmin, link.tmax) + 1e-4f;
            if (!(s >= lo && s <= hi)) continue;
            return NavMakeRef(uint32_t(current >> 48), other->salt, link.neighbour_tile, link.neighbour_poly);
        }
        return 0;
    }
    if (entry - 1 >= tile->current->poly_count) return 0;
    if (!NavAreaPassable(area_mask, tile->current->polys[entry - 1].area)) return 0;
    return (current & ~NavPolyRef(0xFFFF)) | NavPolyRef(entry - 1);
}

// Whether x projects onto the segment a-b (within a small margin at its ends).
static bool EdgeHolds(NavPoint2 a, NavPoint2 b, NavPoint2 x) {
    const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    // A zero-length edge always holds.
    if (len2 <= 1e-12f) return true;
    const float s = ((x.x - a.x) * ex + (x.y - a.y) * ey) / len2;
    return s >= -1e-4f && s <= 1.0001f;
}

NavPoint2 NavMoveAlongSurface(NavMeshWorld* world, NavPolyRef start_ref, NavPoint2 start, NavPoint2 target,
                              uint32_t area_mask, NavPolyRef* visited, int32_t capacity, int32_t* visited_count) {
    // visited gets the polygons passed through, starting with start_ref; on an invalid start_ref,
    // capacity below 1 or null visited, the count stays 0 and start is returned.
    if (visited_count) *visited_count = 0;
    if (!NavRefValid(world, start_ref) || capacity < 1 || !visited) return start;
    int32_t count = 1;
    visited[0] = start_ref;
    NavPoint2 c = start, d{target.x - start.x, target.y - start.y};
    NavPolyRef current = start_ref;
    NavPoint2 result = c;
    NavPoint2 verts[NAV_MAX_POLY_VERTS];
    int slide = 0;
    for (; slide < kMoveSlides; slide++) {
        // Nothing left to move: the current point is the result.
        if (!(d.x * d.x + d.y * d.y > 1e-12f)) {
            result = c;
            break;
        }
        const NavPoint2 end{c.x + d.x, c.y + d.y};
        float t = 0;
        int crossed = 0;
        int stop = 0, wall = 0;
        NavPoint2 wall_a{0, 0}, wall_b{0, 0};
        // Walks polygons along c + t*d; t only grows from one polygon to the next and is capped at
        // 1.
        for (;;) {
            const int n = NavPolyVerts(world, current, verts);
            if (n < 3) {
                result = c;
                stop = 1;
                break;
            }
            if (NavInsideConvex(verts, n, end)) {
                result = end;
                stop = 1;
                break;
            }
            int exit_edge = -1;
            float best_t = 1e30f;
            float times[NAV_MAX_POLY_VERTS];
            for (int i = 0; i < n; i++) {
                const NavPoint2 a = verts[i], b = verts[(i + 1) % n];
                const float ex = b.x - a.x, ey = b.y - a.y;
                const float den = d.y * ex - d.x * ey;
                times[i] = 1e30f;
                // Only edges the motion heads out through (den < 0 for counter-clockwise corners)
                // count; the nearest such crossing is the exit.
                if (!(den < -1e-12f)) continue;
                const float ti = -((c.y - a.y) * ex - (c.x - a.x) * ey) / den;
                times[i] = ti;
                if (ti < best_t) {
                    best_t = ti;
                    exit_edge = i;
                }
            }
            // Edges on one line (a polygon may have a vertex in the middle of
            // a side, where a wall meets an opening) tie: the one whose own
            // stretch holds the exit point is the one crossed.
            if (exit_edge >= 0) {
                const float tx = std::min(1.0f, std::max(t, best_t));
                const NavPoint2 x{c.x + tx * d.x, c.y + tx * d.y};
                for (int i = 0; i < n && !EdgeHolds(verts[exit_edge], verts[(exit_edge + 1) % n], x); i++) {
                    if (i == exit_edge || !(std::fabs(times[i] - best_t) <= 1e-5f * (1.0f + std::fabs(best_t))))
                        continue;
                    if (EdgeHolds(verts[i], verts[(i + 1) % n], x)) exit_edge = i;
                }
            }
            if (exit_edge < 0) {
                result = end;
                stop = 1;
                break;
            }
            t = std::min(1.0f, std::max(t, best_t));
            const NavPoint2 x{c.x + t * d.x, c.y + t * d.y};
            const NavPoint2 a = verts[exit_edge], b = verts[(exit_edge + 1) % n];
            // A zero ref means a wall or an impassable area behind the edge; this slide ends
            // there.
            const NavPolyRef next = AcrossEdge(world, current, exit_edge, x, a, b, area_mask);
            if (!next) {
                wall = 1;
                wall_a = a;
                wall_b = b;
                break;
            }
            Visit(next, visited, capacity, &count);
            current = next;
            // Crossing kSlidePolygons polygons in one slide ends the move at the current crossing
            // point.
            if (++crossed >= kSlidePolygons) {
                result = x;
                stop = 1;
                break;
            }
        }
        if (stop) break;
        if (wall) {
            // Restart just inside the wall, 1e-4 along its left normal, keeping only the remaining
            // motion along the wall. Example: c (0.5,0.5), target (1.5,1) in the unit square hits
            // edge (1,0)-(1,1) at t 0.5, h (1,0.75); u (0,1), along 0.25, so the next slide moves
            // (0,0.25) from (0.9999,0.75).
            const NavPoint2 h{c.x + t * d.x, c.y + t * d.y};
            const float ex = wall_b.x - wall_a.x, ey = wall_b.y - wall_a.y;
            const float len = std::sqrt(ex * ex + ey * ey);
            NavPoint2 u{1, 0};
            if (len > 1e-9f) u = NavPoint2{ex / len, ey / len};
            c = NavPoint2{h.x - 1e-4f * u.y, h.y + 1e-4f * u.x};
            const float along = (end.x - h.x) * u.x + (end.y - h.y) * u.y;
            d = NavPoint2{along * u.x, along * u.y};
            // If the slide limit runs out, the last restart point is the result.
            result = c;
        }
    }
    if (visited_count) *visited_count = count;
    return result;
}
