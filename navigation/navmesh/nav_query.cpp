// Query objects (node pool, stamped lookup table, open heap), polygon
// geometry in world space and polygon neighbour lists.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_world.h"

// ------------------------------------------------------------ query objects

NavQuery* NavQueryFor(NavMeshWorld* world, int32_t worker) {
    // A negative worker index shares slot 0. Growing zeroes the new slots, so QueryReset finds
    // their buffers null and allocates them on first use; a failed realloc leaves the old array
    // and count as they were and returns null.
    if (!world) return nullptr;
    const int32_t index = worker > 0 ? worker : 0;
    if (index >= world->query_count) {
        // realloc may move the array, so a NavQuery pointer returned before a call that grows it
        // must not be used after that call.
        NavQuery* grown = static_cast<NavQuery*>(realloc(world->queries, size_t(index + 1) * sizeof(NavQuery)));
        if (!grown) return nullptr;
        memset(grown + world->query_count, 0, size_t(index + 1 - world->query_count) * sizeof(NavQuery));
        world->queries = grown;
        world->query_count = index + 1;
    }
    return &world->queries[index];
}

NavQuery* NavQueryOfThread(App* app, NavMeshWorld* world) {
    const int32_t worker = Job_CurrentWorker();
    // On worker 0 the array is first sized to one slot per thread (a thread count of 4 gives slots
    // 0 to 3), so workers numbered below the thread count find their slot already there; if that
    // sizing fails the call returns null.
    if (worker == 0 && !NavQueryFor(world, Job_ThreadCount(app) - 1)) return nullptr;
    return NavQueryFor(world, worker);
}

static void FreeQuery(NavQuery* query) {
    free(query->nodes);
    free(query->bucket_nodes);
    free(query->bucket_stamps);
    free(query->heap);
    free(query->path);
    // Zeroing leaves null buffers and zero counts, which QueryReset reads as a query still to be
    // allocated.
    memset(query, 0, sizeof *query);
}

void NavQueriesFree(NavMeshWorld* world) {
    for (int32_t i = 0; i < world->query_count; i++) FreeQuery(&world->queries[i]);
    free(world->queries);
    world->queries = nullptr;
    world->query_count = 0;
}

int QueryReset(NavQuery* query) {
    if (!query) return 0;
    // Buffers are allocated on the first reset and kept across searches; capacities are set only
    // once all four allocations succeed.
    if (!query->nodes) {
        query->nodes = static_cast<NavNode*>(malloc(NAV_QUERY_NODES * sizeof(NavNode)));
        query->bucket_nodes = static_cast<int32_t*>(malloc(NAV_QUERY_BUCKETS * sizeof(int32_t)));
        query->heap = static_cast<int32_t*>(malloc(NAV_QUERY_NODES * sizeof(int32_t)));
        // Stamps start at zero and the stamp is at least 1 after any reset, so a freshly allocated
        // table has no bucket marked in use.
        query->bucket_stamps = static_cast<int32_t*>(calloc(NAV_QUERY_BUCKETS, sizeof(int32_t)));
        if (!query->nodes || !query->bucket_nodes || !query->heap || !query->bucket_stamps) {
            // The path buffer is not one of the four: it survives.
            NavPathPoly* path = query->path;
            const int32_t path_capacity = query->path_capacity;
            // FreeQuery frees and zeroes the path as well, so it is detached before the call and
            // put back after; after returning 0 the query is unallocated again and a later reset
            // tries again.
            query->path = nullptr;
            FreeQuery(query);
            query->path = path;
            query->path_capacity = path_capacity;
            return 0;
        }
        query->node_capacity = NAV_QUERY_NODES;
        query->bucket_count = NAV_QUERY_BUCKETS;
    }
    // Bumping the stamp empties the lookup table in one step: every bucket written in an earlier
    // search now carries an older stamp and counts as free.
    query->stamp++;
    // When the counter wraps to 0 the stamps are cleared for real and counting restarts at 1, so
    // an old bucket can never match a reused stamp value.
    if (query->stamp == 0) {
        memset(query->bucket_stamps, 0, size_t(query->bucket_count) * sizeof(int32_t));
        query->stamp = 1;
    }
    query->node_count = 0;
    query->heap_size = 0;
    return 1;
}

int32_t NodeFind(NavQuery* query, NavPolyRef ref) {
    // Finds the node for ref in this search or creates it, so every call with the same ref between
    // resets yields the same node. Linear probing with a mask needs a power-of-two bucket count;
    // with 8 buckets the mask is 7.
    const uint32_t mask = uint32_t(query->bucket_count - 1);
    // The ref is mixed by a multiply, and bits from 40 upward are kept and cut to the table size
    // by the mask.
    uint32_t bucket = uint32_t((ref * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    for (int32_t probe = 0; probe < query->bucket_count; probe++) {
        const int32_t index = query->bucket_nodes[bucket];
        // A bucket stamped by an earlier search, or holding a negative index, ends the probe: ref
        // is not in this search yet, so a fresh node takes that bucket.
        if (query->bucket_stamps[bucket] != query->stamp || index < 0) {
            // Creation fails with -1 when the node pool is full, even though a bucket was free.
            if (query->node_count >= query->node_capacity) return -1;
            const int32_t created = query->node_count++;
            NavNode& node = query->nodes[created];
            node.ref = ref;
            node.parent = -1;
            node.position = NavPoint2{0, 0};
            node.cost = 0;
            node.total = 0;
            node.link = -1;
            node.state = NAV_NODE_NEW;
            node.heap_index = -1;
            query->bucket_nodes[bucket] = created;
            query->bucket_stamps[bucket] = query->stamp;
            return created;
        }
        if (query->nodes[index].ref == ref) return index;
        // Another ref sits here: try the next bucket, wrapping at the end (with 8 buckets, 7 goes
        // on to 0).
        bucket = (bucket + 1) & mask;
    }
    return -1;
}

// Writes the heap slot and the node's back-index together; HeapSiftUp uses heap_index to find
// where a node sits.
static void HeapPlace(NavQuery* query, int32_t position, int32_t node) {
    query->heap[position] = node;
    query->nodes[node].heap_index = position;
}

// Min-heap on total. The node must already be in the heap; parents with a larger total move down
// one level each and the node is written once at its final slot, so calling this after lowering a
// total restores order. Parent of p is (p-1)/2: 5 and 6 both have parent 2.
void HeapSiftUp(NavQuery* query, int32_t node) {
    int32_t position = query->nodes[node].heap_index;
    const float key = query->nodes[node].total;
    while (position > 0) {
        const int32_t parent = (position - 1) / 2;
        // An equal total stops the climb, and the negated test also stops when a total is NaN.
        if (!(key < query->nodes[query->heap[parent]].total)) break;
        HeapPlace(query, position, query->heap[parent]);
        position = parent;
    }
    HeapPlace(query, position, node);
}

void HeapPush(NavQuery* query, int32_t node) {
    if (query->heap_size >= query->node_capacity) return;  // never: one entry per node at most
    HeapPlace(query, query->heap_size++, node);
    HeapSiftUp(query, node);
}

// Removes and returns the node with the smallest total, -1 when empty; the root's heap_index of -1
// marks it as off the heap, and the last entry sinks from the root to fill the hole.
int32_t HeapPop(NavQuery* query) {
    if (query->heap_size <= 0) return -1;
    const int32_t root = query->heap[0];
    query->nodes[root].heap_index = -1;
    const int32_t last = query->heap[--query->heap_size];
    // The heap held only the root, so nothing is left to move.
    if (query->heap_size == 0) return root;
    const float key = query->nodes[last].total;
    int32_t position = 0;
    for (;;) {
        const int32_t left = position * 2 + 1, right = left + 1;
        int32_t child = -1;
        // The child taken is the smaller of those below the sinking key: for key 5 with children 3
        // and 4 it moves to the 3; with children 6 and 4 it moves to the 4; if neither is smaller
        // the key stays.
        if (left < query->heap_size) {
            const float lk = query->nodes[query->heap[left]].total;
            if (lk < key) {
                child = left;
                if (right < query->heap_size && lk > query->nodes[query->heap[right]].total) child = right;
            } else if (right < query->heap_size && key > query->nodes[query->heap[right]].total) {
                child = right;
            }
        }
        if (child < 0) break;
        HeapPlace(query, position, query->heap[child]);
        position = child;
    }
    HeapPlace(query, position, last);
    return root;
}

// --------------------------------------------------------------- geometry

int NavPolyVerts(NavMeshWorld* world, NavPolyRef ref, NavPoint2 out[NAV_MAX_POLY_VERTS]) {
    const NavPoly* poly = nullptr;
    NavInstance* instance = nullptr;
    // Returns the number of corners written in world space, 0 when ref is zero or does not
    // resolve.
    NavInstanceTile* tile = ref ? NavRefTile(world, ref, &poly, &instance) : nullptr;
    if (!tile) return 0;
    const int count = std::min<int>(poly->vert_count, NAV_MAX_POLY_VERTS);
    const int32_t vert_count = tile->current->vert_count;
    for (int k = 0; k < count; k++) {
        // A vertex index past the tile's vertices ends the polygon there.
        if (poly->verts[k] >= vert_count) return k;
        // Positions are stored as x,y pairs, hence index * 2.
        const float* v = &tile->vert_pos[poly->verts[k] * 2];
        out[k] = NavToWorld(instance, NavPoint2{v[0], v[1]});
    }
    return count;
}

int NavInsideConvex(const NavPoint2* points, int count, NavPoint2 p) {
    if (count <= 0) return 0;
    // Only the first NAV_MAX_POLY_VERTS edges are tested.
    for (int i = 0; i < count && i < NAV_MAX_POLY_VERTS; i++) {
        const NavPoint2 a = points[i], b = points[(i + 1) % count];
        // The point must lie left of each edge, so corners must run counter-clockwise; points on
        // an edge or within the tolerance outside count as inside. Example: square
        // (0,0),(1,0),(1,1),(0,1) and p=(0.5,-0.1): the first edge gives 1*(-0.1) - 0*0.5 = -0.1,
        // so p is outside.
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < -1e-6f) return 0;
    }
    return 1;
}

NavPoint2 ClosestOnConvex(const NavPoint2* points, int count, NavPoint2 p) {
    // A point inside is its own answer; otherwise each edge yields its nearest point by clamped
    // projection and the smallest squared distance wins.
    if (count <= 0 || NavInsideConvex(points, count, p)) return p;
    NavPoint2 best = p;
    float best_d = 1e30f;
    for (int i = 0; i < count; i++) {
        const NavPoint2 a = points[i], b = points[(i + 1) % count];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len2 = ex * ex + ey * ey;
        // A zero-length edge projects to its first end.
        float t = len2 <= 1e-12f ? 0.0f : ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
        t = std::clamp(t, 0.0f, 1.0f);
        const NavPoint2 c{a.x + t * ex, a.y + t * ey};
        const float d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

float NavSegmentDistance(NavPoint2 p, NavPoint2 a, NavPoint2 b, NavPoint2* closest) {
    // Example: p=(1,1), a=(0,0), b=(2,0): t = 2/4 = 0.5, c = (1,0), distance 1.
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    float t = len2 <= 1e-12f ? 0.0f : ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
    t = std::clamp(t, 0.0f, 1.0f);
    const NavPoint2 c{a.x + t * ex, a.y + t * ey};
    if (closest) *closest = c;
    return std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y));
}

float NavAreaCost(const NavMeshWorld* world, int area) {
    // Areas outside 0..NAV_AREA_COUNT-1 cost 0.
    return area >= 0 && area < NAV_AREA_COUNT ? world->area_costs[area] : 0.0f;
}

// ------------------------------------------------------------- neighbours

static int PolyPasses(NavMeshWorld* world, NavPolyRef ref, uint32_t area_mask) {
    const NavPoly* poly = nullptr;
    // True only for a nonzero ref that resolves to a polygon whose area the mask lets through.
    return ref && NavRefTile(world, ref, &poly, nullptr) && NavAreaPassable(area_mask, poly->area);
}

// The first entry of the link lookup table for a polygon; the table's count when none.
static int32_t FirstLinkFrom(const NavMeshWorld* world, NavPolyRef ref) {
    // Lower-bound binary search, so link_table must be sorted by poly. Example: polys 3,5,5,8 give
    // 1 for ref 5, 3 for ref 6 and 4 for ref 9.
    int32_t lo = 0, hi = world->link_table_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (world->link_table[mid].poly < ref) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Gathers up to NAV_MAX_NEIGHBOURS polygons reachable from ref, in order: same-tile neighbours,
// tile links into other tiles of the instance, then off-mesh world links. Each carries a portal
// (left, right) and a link row that is -1 except for off-mesh links.
int Neighbors(NavMeshWorld* world, NavPolyRef ref, uint32_t area_mask, NavNeighbor out[NAV_MAX_NEIGHBOURS]) {
    const NavPoly* poly = nullptr;
    NavInstance* instance = nullptr;
    NavInstanceTile* tile = ref ? NavRefTile(world, ref, &poly, &instance) : nullptr;
    if (!tile) return 0;
    const NavTile* data = tile->current;
    const int count = std::min<int>(poly->vert_count, NAV_MAX_POLY_VERTS);
    auto vertex = [&](int k) {
        const uint16_t index = poly->verts[k % count];
        // A vertex index past the tile's data falls back to the instance's local origin instead of
        // reading out of range.
        if (index >= data->vert_count) return NavToWorld(instance, NavPoint2{0, 0});
        const float* v = &tile->vert_pos[index * 2];
        return NavToWorld(instance, NavPoint2{v[0], v[1]});
    };
    int n = 0;
    // Refs keep the polygon index in their low 16 bits, so clearing them and adding an index names
    // another polygon of the same tile.
    const NavPolyRef tile_part = ref & ~NavPolyRef(0xFFFF);
    for (int e = 0; e < count && n < NAV_MAX_NEIGHBOURS; e++) {
        // Entries are 1-based polygon indices; 0 and any value whose top bit makes it negative as
        // int16 are skipped here.
        const int16_t entry = int16_t(poly->neighbours[e]);
        if (entry <= 0 || entry - 1 >= data->poly_count) continue;
        if (!NavAreaPassable(area_mask, data->polys[entry - 1].area)) continue;
        // The shared edge runs from vertex e to e+1, so its far end is the portal's left side.
        out[n++] = NavNeighbor{tile_part | NavPolyRef(entry - 1), vertex(e + 1), vertex(e), -1, 0};
    }

    // Polygon p's tile links are the range link_starts[p] up to link_starts[p+1]; the slot in bits
    // 48 and up carries over into the neighbour's ref.
    const int32_t poly_index = int32_t(ref & 0xFFFF);
    if (tile->link_starts) {
        const uint32_t slot = uint32_t(ref >> 48);
        for (int32_t i = tile->link_starts[poly_index]; i < tile->link_starts[poly_index + 1] && n < NAV_MAX_NEIGHBOURS;
             i++) {
            const NavTileLink& link = tile->links[i];
            if (link.neighbour_tile >= instance->tile_count || link.edge >= count) continue;
            const NavInstanceTile* other = &instance->tiles[link.neighbour_tile];
            if (!other->active || link.neighbour_poly >= other->current->poly_count) continue;
            if (!NavAreaPassable(area_mask, other->current->polys[link.neighbour_poly].area)) continue;
            const NavPoint2 a = vertex(link.edge), b = vertex(link.edge + 1);
            // The portal is only the stretch tmin..tmax of edge a-b. Example: edge (0,0) to (4,0)
            // with tmin 0.25 and tmax 0.75 gives right (1,0) and left (3,0).
            const NavPoint2 left{a.x + link.tmax * (b.x - a.x), a.y + link.tmax * (b.y - a.y)};
            const NavPoint2 right{a.x + link.tmin * (b.x - a.x), a.y + link.tmin * (b.y - a.y)};
            out[n++] = NavNeighbor{NavMakeRef(slot, other->salt, link.neighbour_tile, link.neighbour_poly), left, right,
                                   -1, 0};
        }
    }

    // Off-mesh links are read only when the lookup table was built for the current topology, and
    // at most 32 are taken per polygon.
    if (world->link_count > 0 && world->link_table_topology == world->topology) {
        int32_t i = FirstLinkFrom(world, ref);
        for (int taken = 0; i < world->link_table_count && world->link_table[i].poly == ref && taken < 32 &&
                            n < NAV_MAX_NEIGHBOURS;
             i++, taken++) {
            // A table value is the row shifted left once with the direction in bit 0 (value 7: row
            // 3, direction 1); direction 0 crosses from the link's start to its end.
            const int32_t row = world->link_table[i].value >> 1, direction = world->link_table[i].value & 1;
            if (row < 0 || row >= world->link_count) continue;
            const NavWorldLink& link = world->links[row];
            if (!NavAreaPassable(area_mask, link.area)) continue;
            const NavPolyRef far = direction == 0 ? link.end_poly : link.start_poly;
            if (!PolyPasses(world, far, area_mask)) continue;
            const NavPoint2 at = direction == 0 ? link.start : link.end;
            // The portal collapses to the link's near endpoint, and the row and direction go with
            // it so callers can tell an off-mesh step from an edge crossing.
            out[n++] = NavNeighbor{far, at, at, row, direction};
        }
    }
    return n;
}

// ---------------------------------------------------------------- setting

void NavMesh_SetPathfindingIterationsPerFrame(App* app, int32_t iterations) {
    // Values below 1 are stored as 1.
    if (NavMeshWorld* world = NavWorld(app, 1)) world->pathfinding_iterations = iterations > 0 ? iterations : 1;
}

int32_t NavMesh_GetPathfindingIterationsPerFrame(App* app) {
    NavMeshWorld* world = NavWorld(app, 1);
    // Without a world the getter reports 32768.
    return world ? world->pathfinding_iterations : 32768;
}
