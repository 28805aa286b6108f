// Walls: the wall parts of polygon edges, the walls near a point, the
// nearest wall, and separation vectors between positions.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

// kMaxCovered caps the links gathered per edge. kMaxWallParts caps the wall parts returned,
// matching the 8-entry starts and ends arrays. kWallQueue caps the polygons NavLocalWalls visits.
enum { kMaxCovered = 16, kMaxWallParts = 8, kWallQueue = 64 };

// Finds the parts of a tile-border edge that no link to a passable polygon of an active neighbour
// tile covers. Links are sorted by tmin, then swept while c holds the furthest covered fraction.
// Each gap wider than 1e-5 becomes a wall part, and so does any uncovered tail after c. For
// example, links [0.2,0.5] and [0.4,0.7] give walls [0,0.2] and [0.7,1]. Parts beyond eight are
// dropped.
int WallIntervals(const NavTileLink* links, const int32_t* link_starts, const NavInstance* instance, int32_t poly,
                  int32_t edge, uint32_t area_mask, float starts[8], float ends[8]) {
    float lo[kMaxCovered], hi[kMaxCovered];
    int covered = 0;
    // Without link_starts, no links are scanned and the whole edge is a wall.
    const int32_t first = link_starts ? link_starts[poly] : 0, end = link_starts ? link_starts[poly + 1] : 0;
    for (int32_t i = first; i < end && covered < kMaxCovered; i++) {
        const NavTileLink& link = links[i];
        // Only links of this edge, to a neighbour tile index within range, are counted.
        if (link.edge != edge || link.neighbour_tile >= instance->tile_count) continue;
        const NavInstanceTile* other = &instance->tiles[link.neighbour_tile];
        if (!other->active || link.neighbour_poly >= other->current->poly_count) continue;
        if (!NavAreaPassable(area_mask, other->current->polys[link.neighbour_poly].area)) continue;
        // Insertion keeps equal starts in link order.
        int at = covered++;
        while (at > 0 && lo[at - 1] > link.tmin) {
            lo[at] = lo[at - 1];
            hi[at] = hi[at - 1];
            at--;
        }
        lo[at] = link.tmin;
        hi[at] = link.tmax;
    }
    // No covering link means the whole edge is a wall.
    if (covered == 0) {
        starts[0] = 0;
        ends[0] = 1;
        return 1;
    }
    int count = 0;
    float c = 0;
    for (int i = 0; i < covered && count < kMaxWallParts; i++) {
        if (lo[i] > c + 1e-5f) {
            starts[count] = c;
            ends[count] = lo[i];
            count++;
        }
        c = std::max(c, hi[i]);
    }
    // Coverage ending within 0.00001 of 1 counts as reaching the edge's end.
    if (count < kMaxWallParts && c < 0.99999f) {
        starts[count] = c;
        ends[count] = 1;
        count++;
    }
    return count;
}

// The wall parts of edge e of a polygon, as fractions of the edge.
static int EdgeWalls(NavMeshWorld* world, NavPolyRef ref, int e, uint32_t area_mask, float starts[8], float ends[8]) {
    // Border edges are resolved through the tile's links, with the low 16 bits of ref as the
    // polygon index. On an inner edge, entry is the neighbour index + 1 (0 for none). A passable
    // neighbour means no wall. Otherwise the whole edge is a wall, including when the mask
    // excludes the neighbour.
    const NavPoly* poly = nullptr;
    NavInstance* instance = nullptr;
    NavInstanceTile* tile = NavRefTile(world, ref, &poly, &instance);
    if (!tile) return 0;
    const uint16_t entry = poly->neighbours[e];
    if (entry & NAV_BORDER_EDGE)
        return WallIntervals(tile->links, tile->link_starts, instance, int32_t(ref & 0xFFFF), e, area_mask, starts,
                             ends);
    if (entry != 0 && entry - 1 < tile->current->poly_count &&
        NavAreaPassable(area_mask, tile->current->polys[entry - 1].area))
        return 0;
    starts[0] = 0;
    ends[0] = 1;
    return 1;
}

// Interpolates along a-b: f 0 gives a and f 1 gives b.
static NavPoint2 Along(NavPoint2 a, NavPoint2 b, float f) { return NavPoint2{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; }

// Breadth-first walk from start_ref over polygons whose shared edge lies within radius of
// position. Each wall part within radius is written as two points, a then b. Returns the number of
// segments, that is points written / 2. Off-mesh links are not followed. capacity counts points,
// not segments.
int32_t NavLocalWalls(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 position, float radius,
                      uint32_t area_mask, NavPoint2* points, int32_t capacity) {
    if (!NavRefValid(world, start_ref) || !points || !QueryReset(query)) return 0;
    NavPolyRef queue[kWallQueue];
    int queued = 0;
    const int32_t first = NodeFind(query, start_ref);
    if (first < 0) return 0;
    // Node states record visits, so no polygon is queued twice.
    query->nodes[first].state = NAV_NODE_OPEN;
    queue[queued++] = start_ref;
    int32_t written = 0;
    NavPoint2 verts[NAV_MAX_POLY_VERTS];
    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    float starts[8], ends[8];
    // The queue grows while it is read, so q runs until every queued polygon is handled.
    for (int q = 0; q < queued; q++) {
        const NavPolyRef ref = queue[q];
        const int count = NavPolyVerts(world, ref, verts);
        for (int e = 0; e < count; e++) {
            const int parts = EdgeWalls(world, ref, e, area_mask, starts, ends);
            for (int w = 0; w < parts; w++) {
                // A segment needs two free point slots.
                if (capacity - written <= 1) break;
                const NavPoint2 a = Along(verts[e], verts[(e + 1) % count], starts[w]);
                const NavPoint2 b = Along(verts[e], verts[(e + 1) % count], ends[w]);
                // The negated test also skips NaN distances.
                if (!(NavSegmentDistance(position, a, b, nullptr) <= radius)) continue;
                points[written++] = a;
                points[written++] = b;
            }
        }
        const int n = Neighbors(world, ref, area_mask, neighbours);
        for (int i = 0; i < n; i++) {
            if (neighbours[i].link >= 0) continue;
            if (!(NavSegmentDistance(position, neighbours[i].left, neighbours[i].right, nullptr) <= radius)) continue;
            const int32_t node = NodeFind(query, neighbours[i].ref);
            // Only polygons not yet seen are queued. Once 64 are queued, further polygons are
            // dropped.
            if (node < 0 || query->nodes[node].state != NAV_NODE_NEW || queued > kWallQueue - 1) continue;
            query->nodes[node].state = NAV_NODE_OPEN;
            queue[queued++] = neighbours[i].ref;
        }
    }
    return written / 2;
}

// Best-first search over polygons, where a node's total is the distance from position to the edge
// it was entered through. It returns the wall part nearest position. The hit normal is the edge
// direction turned left and normalised, so an edge along +x gives (0,1). A degenerate edge gives a
// zero normal.
int NavClosestEdge(NavMeshWorld* world, NavQuery* query, NavPolyRef start_ref, NavPoint2 position,
                   uint32_t area_mask, NavQueryHit* hit) {
    if (hit) hit->hit = 0;
    if (!world || !QueryReset(query)) return 0;
    const int32_t first = NodeFind(query, start_ref);
    if (first < 0) return 0;
    // The start polygon is entered at distance 0.
    query->nodes[first].total = 0;
    query->nodes[first].state = NAV_NODE_OPEN;
    HeapPush(query, first);
    float best = 1e30f;
    int found = 0;
    NavQueryHit result{};
    NavPoint2 verts[NAV_MAX_POLY_VERTS];
    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    float starts[8], ends[8];
    while (query->heap_size > 0) {
        const int32_t current = HeapPop(query);
        NavNode* nodes = query->nodes;
        nodes[current].state = NAV_NODE_CLOSED;
        // Ends the search once the popped node's entry distance is not below the best wall
        // distance found.
        if (!(best > nodes[current].total)) break;
        const NavPolyRef ref = nodes[current].ref;
        const NavPoly* poly = nullptr;
        // Stale references are skipped.
        if (!NavRefTile(world, ref, &poly, nullptr)) continue;
        const int count = NavPolyVerts(world, ref, verts);
        for (int e = 0; e < count; e++) {
            const NavPoint2 a = verts[e], b = verts[(e + 1) % count];
            const int parts = EdgeWalls(world, ref, e, area_mask, starts, ends);
            for (int w = 0; w < parts; w++) {
                NavPoint2 point;
                const float d = NavSegmentDistance(position, Along(a, b, starts[w]), Along(a, b, ends[w]), &point);
                if (!(d < best)) continue;
                const float ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
                result.position = point;
                result.distance = d;
                result.normal = len > 1e-9f ? NavPoint2{-ey / len, ex / len} : NavPoint2{0, 0};
                result.area = poly->area;
                result.hit = 1;
                found = 1;
                best = d;
            }
        }
        const int n = Neighbors(world, ref, area_mask, neighbours);
        for (int i = 0; i < n; i++) {
            if (neighbours[i].link >= 0) continue;
            const float o = NavSegmentDistance(position, neighbours[i].left, neighbours[i].right, nullptr);
            // Neighbours whose shared edge is no closer than the best wall are not explored.
            if (!(o < best)) continue;
            const int32_t node = NodeFind(query, neighbours[i].ref);
            if (node < 0) continue;
            NavNode& next = query->nodes[node];
            // A node already reached is taken again only for a shorter entry distance. It is then
            // sifted up in place if still in the heap, or pushed again.
            if (next.state != NAV_NODE_NEW && !(o < next.total)) continue;
            next.total = o;
            if (next.state == NAV_NODE_OPEN && next.heap_index >= 0) {
                HeapSiftUp(query, node);
            } else {
                next.state = NAV_NODE_OPEN;
                HeapPush(query, node);
            }
        }
    }
    // hit is written only when found. Otherwise it keeps the hit = 0 set at the start.
    if (hit && found) *hit = result;
    return found;
}

// Snaps position to the nearest polygon within the agent type's search extent, then searches from
// the snapped point rather than the original. With no filter, agent type 0 and every area bit are
// used. On failure, hit is zeroed.
int NavMesh_FindClosestEdge(App* app, NavPoint2 position, NavQueryHit* hit, const NavQueryFilter* filter) {
    NavQueryHit result{};
    int found = 0;
    if (NavMeshWorld* world = NavWorld(app, 0)) {
        const int32_t type = filter ? filter->agent_type_id : 0;
        const uint32_t mask = filter ? uint32_t(filter->area_mask) : 0xFFFFFFFFu;
        NavPoint2 from;
        const NavPolyRef ref = NavFindNearest(world, position, NavSearchExtent(app, type), type, mask, &from);
        NavQuery* query = ref ? NavQueryOfThread(app, world) : nullptr;
        if (query) found = NavClosestEdge(world, query, ref, from, mask, &result);
        if (!found) result = NavQueryHit{};
    }
    if (hit) *hit = result;
    return found;
}

// ------------------------------------------------------------- separation

static int32_t CellOf(float value) {
    // Floors to a cell index, clamped to ±2147483520. NaN goes to INT32_MIN, so the int32_t cast
    // never gets a value out of range.
    const float cell = std::floor(value);
    if (!(cell > -2147483520.0f)) return INT32_MIN;
    if (cell > 2147483520.0f) return INT32_MAX;
    return int32_t(cell);
}

static uint32_t SeparationBucket(int32_t cx, int32_t cy, uint32_t mask) {
    // Folds a cell into one of mask + 1 buckets, with mask a power of two minus one. Different
    // cells can share a bucket, so callers still test distance.
    return ((uint32_t(cx) * 73856093u) ^ (uint32_t(cy) * 19349663u)) & mask;
}

// For each active entry, sums pushes away from every other position within radius, then caps the
// sum at length 1. Cells are radius wide, so every neighbour within radius lies in the 3x3 cells
// around. Inactive entries get zero output but still push others. If any allocation fails, every
// output stays zero.
void NavMesh_Separation(const NavPoint2* positions, const uint8_t* active, const uint32_t* ids, int32_t count,
                        float radius, NavPoint2* out) {
    if (!positions || !out || count < 1) return;
    for (int32_t i = 0; i < count; i++) out[i] = NavPoint2{0, 0};
    // A single position, or a radius not above 0 (NaN included), leaves every output zero.
    if (count == 1 || !(radius > 0)) return;

    // The bucket count is the smallest power of two from 64 that is at least 2 * count, capped at
    // 1048576. For example, count 100 gives 256.
    uint32_t buckets = 64;
    while (buckets < 1048576u && buckets < 2u * uint32_t(count)) buckets *= 2;
    const uint32_t mask = buckets - 1;
    int32_t* bucket_count = static_cast<int32_t*>(calloc(buckets, sizeof(int32_t)));
    int32_t* bucket_start = static_cast<int32_t*>(malloc((buckets + 1) * sizeof(int32_t)));
    int32_t* sorted = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
    int32_t* cells = static_cast<int32_t*>(malloc(size_t(count) * 2 * sizeof(int32_t)));
    if (bucket_count && bucket_start && sorted && cells) {
        const float w = 1.0f / radius;
        for (int32_t i = 0; i < count; i++) {
            cells[i * 2] = CellOf(positions[i].x * w);
            cells[i * 2 + 1] = CellOf(positions[i].y * w);
            bucket_count[SeparationBucket(cells[i * 2], cells[i * 2 + 1], mask)]++;
        }
        // bucket_start is the running sum of the counts. bucket_count is then reused as each
        // bucket's write cursor, so sorted lists the entries bucket by bucket.
        bucket_start[0] = 0;
        for (uint32_t b = 0; b < buckets; b++) bucket_start[b + 1] = bucket_start[b] + bucket_count[b];
        for (uint32_t b = 0; b < buckets; b++) bucket_count[b] = bucket_start[b];
        for (int32_t i = 0; i < count; i++)
            sorted[bucket_count[SeparationBucket(cells[i * 2], cells[i * 2 + 1], mask)]++] = i;

        for (int32_t i = 0; i < count; i++) {
            if (active && !active[i]) continue;
            // Neighbouring cells can fold into the same bucket. seen makes each bucket scanned
            // once, so no neighbour is counted twice.
            uint32_t seen[9];
            int seen_count = 0;
            float sx = 0, sy = 0;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    // Unsigned addition wraps rather than overflowing signed ints at the int32
                    // extremes.
                    const int32_t cx = int32_t(uint32_t(cells[i * 2]) + uint32_t(dx));
                    const int32_t cy = int32_t(uint32_t(cells[i * 2 + 1]) + uint32_t(dy));
                    const uint32_t b = SeparationBucket(cx, cy, mask);
                    if (std::find(seen, seen + seen_count, b) != seen + seen_count) continue;
                    seen[seen_count++] = b;
                    for (int32_t k = bucket_start[b]; k < bucket_start[b + 1]; k++) {
                        const int32_t j = sorted[k];
                        if (j == i) continue;
                        const float ddx = positions[i].x - positions[j].x, ddy = positions[i].y - positions[j].y;
                        const float len = std::sqrt(ddx * ddx + ddy * ddy);
                        if (!(len < radius)) continue;
                        // Coincident points get a direction from the pair's ids. mixed is the same
                        // for both entries of a pair and picks one of 1024 angles, while sign is
                        // opposite, so the two are pushed apart with unit weight. With equal ids,
                        // the index order decides the sign.
                        if (len < 1e-4f) {
                            const uint32_t a = ids ? ids[i] : uint32_t(i), c = ids ? ids[j] : uint32_t(j);
                            const uint32_t mixed =
                                ((std::min(a, c) * 0x9E3779B1u) ^ (std::max(a, c) * 0x9E37u)) & 1023u;
                            const float angle = float(mixed) * 0.0061359233f;
                            const float sign = (a < c || (a == c && i < j)) ? 1.0f : -1.0f;
                            sx += sign * std::cos(angle);
                            sy += sign * std::sin(angle);
                        } else {
                            // Gives the push a length of 1 - len / radius, directed away from j.
                            // For example, radius 2 and len 0.5 give length 0.75.
                            const float scale = (1.0f - len / radius) / len;
                            sx += ddx * scale;
                            sy += ddy * scale;
                        }
                    }
                }
            }
            const float len = std::sqrt(sx * sx + sy * sy);
            // Sums longer than 1 are scaled to unit length. Shorter sums keep their length.
            if (len > 1.0f) {
                sx /= len;
                sy /= len;
            }
            out[i] = NavPoint2{sx, sy};
        }
    }
    free(bucket_count);
    free(bucket_start);
    free(sorted);
    free(cells);
}
