// Path searches over polygons, string pulling of polygon paths into corners
// and the public path query.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_world.h"

static float Distance(NavPoint2 a, NavPoint2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

static float Cross(NavPoint2 a, NavPoint2 b) { return a.x * b.y - a.y * b.x; }

static NavPoint2 Sub(NavPoint2 a, NavPoint2 b) { return NavPoint2{a.x - b.x, a.y - b.y}; }

static int Same(NavPoint2 a, NavPoint2 b) { return std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f; }

// ------------------------------------------------------------------ search

// Where the straight line from c to the end crosses the portal, or else the
// portal end of the shorter detour (the first one on a tie).
static NavPoint2 PortalEntry(NavPoint2 c, NavPoint2 end, NavPoint2 p0, NavPoint2 p1) {
    // Solves c + t * d = p0 + u * s. With c (0, 0), end (4, 0), p0 (2, -1) and p1 (2, 1), den is 8
    // and t and u are both 0.5, which gives (2, 0). Parallel lines, or a crossing outside either
    // segment, fall through to the detour comparison.
    const NavPoint2 d = Sub(end, c), s = Sub(p1, p0);
    const float den = d.x * s.y - d.y * s.x;
    if (std::fabs(den) > 1e-9f) {
        const float t = ((p0.x - c.x) * s.y - (p0.y - c.y) * s.x) / den;
        const float u = (d.y * (p0.x - c.x) - d.x * (p0.y - c.y)) / den;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return NavPoint2{p0.x + u * s.x, p0.y + u * s.y};
    }
    const float via0 = Distance(c, p0) + Distance(p0, end), via1 = Distance(c, p1) + Distance(p1, end);
    return via1 < via0 ? p1 : p0;
}

// A* over polygons where each node stands at the point where its polygon was entered, so the cost
// g is the length of the walk through those entry points, scaled by each polygon's area cost.
// Returns NAV_PATH_COMPLETE when end_ref is reached and its whole chain fits in path. Otherwise it
// returns NAV_PATH_PARTIAL, ending at the node that got closest to end, or NAV_PATH_INVALID on bad
// input or a failed query reset.
int32_t NavFindPathSearch(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 start,
                          NavPolyRef end_ref, NavPoint2 end, uint32_t area_mask, NavPathPoly* path,
                          int32_t capacity, int32_t* out_count, NavPoint2* out_end) {
    if (out_count) *out_count = 0;
    if (out_end) *out_end = end;
    if (!world || !path || capacity < 1 || !NavRefValid(world, start_ref) || !QueryReset(query)) return NAV_PATH_INVALID;

    const int32_t first = NodeFind(query, start_ref);
    // A negative node index means the start cannot enter the search.
    if (first < 0) return NAV_PATH_INVALID;
    NavNode* nodes = query->nodes;
    nodes[first].position = start;
    nodes[first].cost = 0;
    nodes[first].total = Distance(start, end);
    nodes[first].state = NAV_NODE_OPEN;
    HeapPush(query, first);
    int32_t best = first;
    float best_left = nodes[first].total;
    int32_t goal = -1;

    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    while (query->heap_size > 0) {
        const int32_t current = HeapPop(query);
        nodes[current].state = NAV_NODE_CLOSED;
        // The goal test runs when the node is popped, not when it is first reached, so a cheaper
        // route found in the meantime can still replace it.
        if (nodes[current].ref == end_ref) {
            goal = current;
            break;
        }
        const NavPoly* poly = nullptr;
        // A ref that no longer resolves to a polygon is closed without being expanded.
        if (!NavRefTile(world, nodes[current].ref, &poly, nullptr)) continue;
        // k prices the leg from c to the exit, which lies inside the current polygon.
        const float k = NavAreaCost(world, poly->area);
        const NavPoint2 c = nodes[current].position;
        const NavPolyRef parent_ref = nodes[current].parent >= 0 ? nodes[nodes[current].parent].ref : 0;
        const int count = Neighbors(world, nodes[current].ref, area_mask, neighbours);
        for (int i = 0; i < count; i++) {
            const NavNeighbor& nb = neighbours[i];
            if (nodes[current].parent >= 0 && nb.ref == parent_ref) continue;
            NavPoint2 x;
            float g, left;
            // A negative link is a shared edge, entered where the straight line to end crosses it.
            // Otherwise the walk goes inside this polygon to the link's near end a and then along
            // the link. Direction 0 means from link.start to link.end, and x is the far end.
            if (nb.link < 0) {
                x = PortalEntry(c, end, nb.left, nb.right);
                g = nodes[current].cost + Distance(c, x) * k;
                left = Distance(x, end);
            } else {
                const NavWorldLink& link = world->links[nb.link];
                const NavPoint2 a = nb.direction == 0 ? link.start : link.end;
                x = nb.direction == 0 ? link.end : link.start;
                // A negative cost_modifier falls back to the area cost, with an out-of-range area
                // read as area 0.
                const float m = link.cost_modifier >= 0 ? link.cost_modifier
                                                        : NavAreaCost(world, link.area < NAV_AREA_COUNT ? link.area : 0);
                g = nodes[current].cost + Distance(c, a) * k + Distance(link.start, link.end) * m;
                left = Distance(x, end);
            }
            // On the end polygon, the remaining leg to end is added at that polygon's area cost
            // and left is set to 0, so total is the exact cost rather than an estimate.
            if (nb.ref == end_ref) {
                const NavPoly* end_poly = nullptr;
                NavRefTile(world, end_ref, &end_poly, nullptr);
                g += left * NavAreaCost(world, end_poly ? end_poly->area : 0);
                left = 0;
            }
            const int32_t n = NodeFind(query, nb.ref);
            if (n < 0) continue;
            // nodes is read again after NodeFind so that node refers to the pool as it stands
            // after the lookup.
            nodes = query->nodes;
            NavNode& node = nodes[n];
            // A node already seen is updated only when the new cost is strictly cheaper. A closed
            // node that gets cheaper is reopened and pushed again through the else branch.
            if (node.state != NAV_NODE_NEW && g >= node.cost) continue;
            node.parent = current;
            node.link = nb.link;
            node.position = x;
            node.cost = g;
            node.total = g + left;
            // The node is still in the heap and its total only dropped, so sifting up restores the
            // order.
            if (node.state == NAV_NODE_OPEN && node.heap_index >= 0) {
                HeapSiftUp(query, n);
            } else {
                node.state = NAV_NODE_OPEN;
                HeapPush(query, n);
            }
            // best tracks the node nearest to end by remaining distance, which becomes the tail of
            // a partial path.
            if (left < best_left) {
                best_left = left;
                best = n;
            }
        }
    }

    const int32_t last = goal >= 0 ? goal : best;
    int32_t steps = 0;
    // Chain length from the last node back to the start. The node_capacity bound stops the count
    // if the parent links ever loop.
    for (int32_t n = last; n >= 0 && steps < query->node_capacity; n = nodes[n].parent) steps++;
    const int32_t written = std::min(steps, capacity);
    // Walk back from the last node, skipping those past the capacity.
    int32_t n = last;
    // Fills path from the back, so when steps exceeds capacity the polygons nearest the start are
    // kept. With 5 steps and capacity 3, j 4 and j 3 are skipped and path holds the first three
    // polygons.
    for (int32_t j = steps - 1; j >= 0 && n >= 0; j--, n = nodes[n].parent) {
        if (j < written) path[j] = NavPathPoly{nodes[n].ref, nodes[n].link};
    }
    // The start polygon is entered by no link, whatever its node recorded.
    path[0].link = -1;
    if (out_count) *out_count = written;
    // A goal whose chain was cut by capacity counts as partial.
    if (goal >= 0 && steps <= capacity) return NAV_PATH_COMPLETE;
    if (out_end) {
        NavPoint2 verts[NAV_MAX_POLY_VERTS];
        // written is at least 1 here, because last is a valid node and capacity is at least 1.
        // out_end moves to the point of the last kept polygon nearest to end.
        const int count = NavPolyVerts(world, path[written - 1].ref, verts);
        *out_end = count ? ClosestOnConvex(verts, count, end) : end;
    }
    return NAV_PATH_PARTIAL;
}

// The island of a polygon, looked up by its index in the low 16 bits. Returns 0 when the tile or
// its island table is missing, and 0 is treated as unknown by the caller.
static int32_t IslandOf(NavMeshWorld* world, NavPolyRef ref) {
    NavInstanceTile* tile = NavRefTile(world, ref, nullptr, nullptr);
    return tile && tile->island_ids ? tile->island_ids[ref & 0xFFFF] : 0;
}

static float BoxDistance2(const float box[4], NavPoint2 p) {
    const float dx = p.x < box[0] ? box[0] - p.x : (p.x > box[2] ? p.x - box[2] : 0.0f);
    const float dy = p.y < box[1] ? box[1] - p.y : (p.y > box[3] ? p.y - box[3] : 0.0f);
    return dx * dx + dy * dy;
}

// When islands are current and the two ends lie on different known islands, the search aims
// instead at the polygon of the start's island nearest to end, and a complete result is reported
// as partial. Otherwise the ordinary search runs.
int32_t NavFindPath(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 start, NavPolyRef end_ref,
                    NavPoint2 end, uint32_t area_mask, NavPathPoly* path, int32_t capacity, int32_t* out_count,
                    NavPoint2* out_end) {
    if (world && NavIslandsCurrent(world)) {
        const int32_t from = IslandOf(world, start_ref), to = IslandOf(world, end_ref);
        if (from && to && from != to) {
            // The end lies on another island: aim at the point of the start's
            // island nearest to it instead.
            float best = 1e30f;
            NavPolyRef substitute = 0;
            NavPoint2 point = end;
            // Every in-use instance is scanned for passable polygons on the start's island.
            for (int32_t slot = 1; slot < world->slot_count; slot++) {
                const NavInstance* instance = &world->instances[slot];
                if (!instance->in_use) continue;
                const NavPoint2 local = NavToLocal(instance, end);
                for (int32_t t = 0; t < instance->tile_count; t++) {
                    const NavInstanceTile* tile = &instance->tiles[t];
                    if (!tile->active || !tile->island_ids || tile->current->poly_count <= 0) continue;
                    for (int32_t p = 0; p < tile->current->poly_count; p++) {
                        if (tile->island_ids[p] != from || !NavAreaPassable(area_mask, tile->current->polys[p].area))
                            continue;
                        // best * best starts at infinity in float, because 1e30 squared overflows,
                        // so every box passes until a first polygon is measured. The negated test
                        // also rejects NaN.
                        if (!(BoxDistance2(&tile->poly_bounds[p * 4], local) < best * best)) continue;
                        const NavPolyRef ref = NavMakeRef(uint32_t(slot), tile->salt, uint32_t(t), uint32_t(p));
                        NavPoint2 verts[NAV_MAX_POLY_VERTS];
                        const int count = NavPolyVerts(world, ref, verts);
                        const NavPoint2 near = count ? ClosestOnConvex(verts, count, end) : end;
                        const float d = Distance(near, end);
                        if (d < best) {
                            best = d;
                            substitute = ref;
                            point = near;
                        }
                    }
                }
            }
            if (substitute) {
                const int32_t status = NavFindPathSearch(world, query, start_ref, start, substitute, point, area_mask,
                                                         path, capacity, out_count, out_end);
                // Reaching the substitute is not reaching end, so COMPLETE becomes PARTIAL.
                return status == NAV_PATH_COMPLETE ? NAV_PATH_PARTIAL : status;
            }
        }
    }
    return NavFindPathSearch(world, query, start_ref, start, end_ref, end, area_mask, path, capacity, out_count,
                             out_end);
}

// ------------------------------------------------------------ string pulling

int NavPortalPoints(NavMeshWorld* world, NavPolyRef from, NavPolyRef to, NavPoint2* left, NavPoint2* right) {
    // Finds the shared edge from polygon from into polygon to as left and right world points and
    // returns 1. Returns 0 when from does not resolve, when the two refs differ in the bits from
    // 48 up, or when no edge joins them. Inside one tile the whole edge is the portal; across
    // tiles only the linked part of the edge is.
    const NavPoly* poly = nullptr;
    NavInstance* instance = nullptr;
    NavInstanceTile* tile = from ? NavRefTile(world, from, &poly, &instance) : nullptr;
    if (!tile || (from >> 48) != (to >> 48)) return 0;
    const NavTile* data = tile->current;
    const int count = std::min<int>(poly->vert_count, NAV_MAX_POLY_VERTS);
    // Vertex k of from, wrapping modulo count so that k + 1 on the last edge gives vertex 0. An
    // index past the tile's vertices maps local (0, 0) to world.
    auto vertex = [&](int k) {
        const uint16_t index = poly->verts[k % count];
        const float* v = index < data->vert_count ? &tile->vert_pos[index * 2] : nullptr;
        return NavToWorld(instance, v ? NavPoint2{v[0], v[1]} : NavPoint2{0, 0});
    };
    const uint32_t from_tile = uint32_t(from >> 16) & 0xFFFF, to_tile = uint32_t(to >> 16) & 0xFFFF;
    const uint32_t to_poly = uint32_t(to) & 0xFFFF;
    if (from_tile == to_tile) {
        for (int g = 0; g < count; g++) {
            // Within a tile, a positive neighbours entry holds the neighbouring polygon's index
            // plus 1, so entry 6 on edge g means polygon 5. Edge g runs from vertex g to vertex g
            // + 1, and left is its far end.
            const int16_t entry = int16_t(poly->neighbours[g]);
            if (entry > 0 && uint32_t(entry) == to_poly + 1) {
                *left = vertex(g + 1);
                *right = vertex(g);
                return 1;
            }
        }
        return 0;
    }
    if (!tile->link_starts) return 0;
    const int32_t p = int32_t(from & 0xFFFF);
    // The cross-tile links of polygon p lie from link_starts[p] to link_starts[p + 1]. Each link
    // names the edge it sits on and the neighbour it reaches.
    for (int32_t i = tile->link_starts[p]; i < tile->link_starts[p + 1]; i++) {
        const NavTileLink& link = tile->links[i];
        if (link.neighbour_tile != to_tile || link.neighbour_poly != to_poly || link.edge >= count) continue;
        if (link.neighbour_tile >= instance->tile_count || !instance->tiles[link.neighbour_tile].active) continue;
        // The portal is the part of the edge from tmin to tmax. With a (0, 0), b (4, 0), tmin 0.25
        // and tmax 0.75, right is (1, 0) and left is (3, 0).
        const NavPoint2 a = vertex(link.edge), b = vertex(link.edge + 1);
        *left = NavPoint2{a.x + link.tmax * (b.x - a.x), a.y + link.tmax * (b.y - a.y)};
        *right = NavPoint2{a.x + link.tmin * (b.x - a.x), a.y + link.tmin * (b.y - a.y)};
        return 1;
    }
    return 0;
}

namespace {
// Appends corners to the caller's arrays, never past max. Flags and links are written only when
// those arrays are given.
struct CornerWriter {
    NavPoint2* corners;
    uint8_t* flags;
    int32_t* links;
    int32_t max, count;

    // 0 when there is no room left.
    int Append(NavPoint2 p, uint8_t flag, int32_t link) {
        if (count >= max) return 0;
        corners[count] = p;
        if (flags) flags[count] = flag;
        if (links) links[count] = link;
        count++;
        return 1;
    }
    // The last corner written, or fallback when none has been written.
    NavPoint2 Last(NavPoint2 fallback) const { return count > 0 ? corners[count - 1] : fallback; }
};
}  // namespace

// Pulls the polygons first..last tight from the apex towards the target.
// 0 when the corners ran out of room. The target itself is left to the
// caller, which writes it with its own flag: a link's entry point would
// otherwise come out twice, once as a plain turn.
static int Funnel(NavMeshWorld* world, const NavPathPoly* path, int32_t first, int32_t last, NavPoint2 target,
                  NavPoint2 apex, CornerWriter* out) {
    // A funnel of left and right edges from the apex, where each portal may narrow one side. When
    // a side would swing past the other, the other side's point becomes a corner and the new apex,
    // and the scan restarts after the portal that set it. The last step uses the target as a
    // zero-width portal.
    NavPoint2 right = apex, left = apex;
    int32_t right_index = first, left_index = first;
    int32_t t = first;
    while (t <= last) {
        NavPoint2 pl = target, pr = target;
        if (t < last) {
            // A pair with no portal is treated as the target, which narrows both sides to it.
            if (!NavPortalPoints(world, path[t].ref, path[t + 1].ref, &pl, &pr)) pl = pr = target;
            // A portal touching the apex cannot narrow the funnel and is passed over.
            if (NavSegmentDistance(apex, pl, pr, nullptr) < 1e-4f) {
                t++;
                continue;
            }
        }
        if (Cross(Sub(right, apex), Sub(pr, apex)) >= 0) {
            if (Same(apex, right) || Cross(Sub(pr, apex), Sub(left, apex)) > 0) {
                right = pr;
                right_index = t;
            } else {
                // The corner is written unless it repeats the last corner or is the target, which
                // the caller writes.
                if (!Same(out->Last(apex), left) && !Same(left, target) && !out->Append(left, 0, -1)) return 0;
                apex = left;
                right = left;
                right_index = left_index;
                // Restarts just after the portal where left was last set.
                t = left_index + 1;
                continue;
            }
        }
        if (!(Cross(Sub(left, apex), Sub(pl, apex)) > 0)) {
            if (Same(apex, left) || Cross(Sub(right, apex), Sub(pl, apex)) > 0) {
                left = pl;
                left_index = t;
            } else {
                if (!Same(out->Last(apex), right) && !Same(right, target) && !out->Append(right, 0, -1)) return 0;
                apex = right;
                left = right;
                left_index = right_index;
                t = right_index + 1;
                continue;
            }
        }
        t++;
    }
    return 1;
}

int32_t NavStraightPath(NavMeshWorld* world, NavPoint2 start, NavPoint2 end, const NavPathPoly* path,
                        int32_t path_count, NavPoint2* corners, uint8_t* flags, int32_t* link_indices,
                        int32_t max_corners) {
    if (path_count < 1 || !path || !corners) return 0;
    // A negative max_corners counts as 0, so nothing is written and 0 is returned.
    CornerWriter out{corners, flags, link_indices, std::max(max_corners, 0), 0};
    out.Append(start, 0, -1);
    NavPoint2 apex = start;
    int32_t segment = 0;
    // Splits the path at polygons entered over an off-mesh link. Each run is funnelled to the
    // link's entry point, which is written with flag 1, and its exit is written with flag 2 and
    // the link row. k == path_count closes the last run at end with flag 0.
    for (int32_t k = 1; k <= path_count; k++) {
        if (k < path_count && path[k].link < 0) continue;
        const int32_t i = k - 1;
        const bool is_link = k < path_count && world && path[k].link < world->link_count;
        if (k < path_count && !is_link) continue;  // a link row that no longer exists: treat as a shared edge
        NavPoint2 target = end, exit = end;
        int32_t row = -1;
        if (is_link) {
            row = path[k].link;
            const NavWorldLink& link = world->links[row];
            // forward is true when the link's start polygon is the one being left, so the link is
            // crossed from start to end.
            const bool forward = link.start_poly == path[i].ref;
            if (link.width <= 0) {
                target = forward ? link.start : link.end;
                exit = forward ? link.end : link.start;
            } else {
                // A wide link: edge[0..1] is one side and edge[2..3] the other. The last corner is
                // projected onto the entry side and the exit is taken at the same fraction. With
                // w0 (0, 0), w1 (2, 0) and q (0.5, 3), len2 is 4 and f is 0.25, which gives target
                // (0.5, 0).
                const NavPoint2 w0 = forward ? link.edge[0] : link.edge[2], w1 = forward ? link.edge[1] : link.edge[3];
                const NavPoint2 w2 = forward ? link.edge[2] : link.edge[0], w3 = forward ? link.edge[3] : link.edge[1];
                const NavPoint2 q = out.Last(start), s = Sub(w1, w0);
                const float len2 = s.x * s.x + s.y * s.y;
                // A zero-length side takes its first point.
                float f = len2 <= 1e-12f ? 0.0f : ((q.x - w0.x) * s.x + (q.y - w0.y) * s.y) / len2;
                f = std::clamp(f, 0.0f, 1.0f);
                target = NavPoint2{w0.x + f * s.x, w0.y + f * s.y};
                exit = NavPoint2{w2.x + f * (w3.x - w2.x), w2.y + f * (w3.y - w2.y)};
            }
        }
        // When the corner buffer is full, the corners written so far are returned.
        if (!Funnel(world, path, segment, i, target, out.Last(apex), &out)) return out.count;
        if (is_link) {
            if (!out.Append(target, 1, row) || !out.Append(exit, 2, row)) return out.count;
            segment = k;
            // The next run starts at the polygon the link lands in, with the exit as apex.
            apex = exit;
        } else if (!(out.count > 0 && Same(out.Last(start), end))) {
            out.Append(end, 0, -1);
        }
    }
    return out.count;
}

// ------------------------------------------------------------ public query

int NavMesh_CalculatePath(App* app, NavPoint2 start, NavPoint2 end, const NavQueryFilter* filter, NavMeshPath* path) {
    // Snaps both ends to the nearest polygon within the agent's search extent, finds a polygon
    // path with this thread's query and string-pulls it into path->corners. Returns 1 only when
    // corners were written. On early failure, path is left INVALID with no corners.
    if (!path) return 0;
    path->status = NAV_PATH_INVALID;
    path->corner_count = 0;
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return 0;
    const int32_t type = filter ? filter->agent_type_id : 0;
    const uint32_t mask = filter ? uint32_t(filter->area_mask) : 0xFFFFFFFFu;
    const float extent = NavSearchExtent(app, type);
    NavPoint2 start_point, end_point;
    const NavPolyRef start_ref = NavFindNearest(world, start, extent, type, mask, &start_point);
    const NavPolyRef end_ref = NavFindNearest(world, end, extent, type, mask, &end_point);
    if (!start_ref || !end_ref) return 0;
    // Islands are recomputed only on the main thread; workers read them as they are.
    if (Job_CurrentWorker() == 0) NavIslandsUpdate(world);
    NavQuery* query = NavQueryOfThread(app, world);
    if (!query) return 0;
    if (!query->path) {
        // The polygon buffer is made once per query and kept on it for later calls.
        query->path = static_cast<NavPathPoly*>(malloc(NAV_QUERY_PATH * sizeof(NavPathPoly)));
        if (!query->path) return 0;
        query->path_capacity = NAV_QUERY_PATH;
    }
    int32_t count = 0;
    // reached starts as the snapped end and is moved by a partial search to where the path stops.
    NavPoint2 reached = end_point;
    const int32_t status = NavFindPath(world, query, start_ref, start_point, end_ref, end_point, mask, query->path,
                                       query->path_capacity, &count, &reached);
    // A count of 0 comes only from an invalid search.
    if (count == 0) return 0;
    path->corner_count =
        NavStraightPath(world, start_point, reached, query->path, count, path->corners, nullptr, nullptr,
                        NAV_PATH_MAX_CORNERS);
    path->status = status;
    return path->corner_count > 0;
}

float NavMeshPath_Length(const NavMeshPath* path) {
    if (!path || path->corner_count < 2) return 0;
    float length = 0;
    // corner_count is clamped to the array size. Fewer than two corners give a length of 0.
    const int32_t count = std::min<int32_t>(path->corner_count, NAV_PATH_MAX_CORNERS);
    for (int32_t i = 1; i < count; i++) length += Distance(path->corners[i - 1], path->corners[i]);
    return length;
}
