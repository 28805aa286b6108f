// Path fields: the cost to one destination and the next polygon towards it
// for every placed polygon, from one search outward from the destination,
// recomputed on the main thread whenever the placed navigation changed.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"

// One destination's field. Every per-polygon array is indexed by the world-wide polygon number,
// from 0 to poly_count - 1.
struct NavPathField {
    uint8_t in_use;
    NavPoint2 destination;
    int32_t agent_type_id;
    int32_t area_mask;
    // The navigation state the field was computed for; a mismatch with the world forces a
    // recompute.
    int32_t nav_version;
    int32_t topology;
    uint8_t computed;
    NavPolyRef target;
    NavPoint2 target_point;
    int32_t poly_count;
    // The cost from each polygon to the destination, or kUnreached where no route was found.
    float* costs;
    // Where the route enters each polygon on its way towards the destination.
    NavPoint2* entries;
    // The polygon one step closer to the destination, or 0 when there is none. links holds the
    // link row crossed to get there, or -1 for a shared edge.
    NavPolyRef* next;
    int32_t* links;
    int32_t* heap;
    // The position of each polygon number in heap: -2 means never queued, -1 means settled, and
    // any other value is its heap index.
    int32_t* heap_positions;
    // Maps a polygon number back to its ref, with 0 for numbers that no active tile uses.
    NavPolyRef* polys;
};

// Reads compare against 1e29 to test for this value.
static const float kUnreached = 1e30f;

// Pointers are cleared and poly_count is zeroed, so a second call is harmless and the next compute
// allocates afresh.
static void FreeArrays(NavPathField* f) {
    free(f->costs);
    free(f->entries);
    free(f->next);
    free(f->links);
    free(f->heap);
    free(f->heap_positions);
    free(f->polys);
    f->costs = nullptr;
    f->entries = nullptr;
    f->next = nullptr;
    f->links = nullptr;
    f->heap = nullptr;
    f->heap_positions = nullptr;
    f->polys = nullptr;
    f->poly_count = 0;
}

// Ids are slot indexes plus 1. An id of 0, an out-of-range id or a free slot gives nullptr.
static NavPathField* FieldAt(NavMeshWorld* world, int32_t id) {
    if (!world || id < 1 || id > world->path_field_count) return nullptr;
    NavPathField* f = &world->path_fields[id - 1];
    return f->in_use ? f : nullptr;
}

// Takes the first free slot, or grows the array by one, and returns its id. The field itself is
// computed later, on its first use on the main thread. Without a filter, agent type 0 and all area
// bits (-1) are used.
int32_t NavMesh_CreatePathField(App* app, NavPoint2 destination, const NavQueryFilter* filter) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world) return 0;
    int32_t index = 0;
    while (index < world->path_field_count && world->path_fields[index].in_use) index++;
    if (index == world->path_field_count) {
        NavPathField* grown = static_cast<NavPathField*>(
            realloc(world->path_fields, size_t(world->path_field_count + 1) * sizeof(NavPathField)));
        if (!grown) return 0;
        world->path_fields = grown;
        memset(&grown[index], 0, sizeof(NavPathField));
        world->path_field_count++;
    }
    NavPathField* f = &world->path_fields[index];
    // Arrays are released first so the memset does not lose their pointers.
    FreeArrays(f);
    memset(f, 0, sizeof *f);
    f->in_use = 1;
    f->destination = destination;
    f->agent_type_id = filter ? filter->agent_type_id : 0;
    f->area_mask = filter ? filter->area_mask : -1;
    return index + 1;
}

void NavMesh_DestroyPathField(App* app, int32_t id) {
    NavPathField* f = FieldAt(NavWorld(app, 0), id);
    if (!f) return;
    FreeArrays(f);
    // The slot stays for reuse, so a later create may hand out the same id.
    f->in_use = 0;
    f->computed = 0;
}

void NavPathFieldsFree(NavMeshWorld* world) {
    if (!world) return;
    for (int32_t i = 0; i < world->path_field_count; i++) FreeArrays(&world->path_fields[i]);
    free(world->path_fields);
    world->path_fields = nullptr;
    world->path_field_count = 0;
}

// ------------------------------------------------------------------ search

// The world-wide number of a polygon, or -1.
static int32_t NumberOf(NavMeshWorld* world, NavPolyRef ref, int32_t count) {
    // The tile's first number plus the polygon index: 120 + 3 gives 123. Any number at or past
    // count gives -1.
    const NavInstanceTile* tile = ref ? NavRefTile(world, ref, nullptr, nullptr) : nullptr;
    if (!tile || tile->first_poly_number < 0) return -1;
    const int64_t number = int64_t(tile->first_poly_number) + int64_t(ref & 0xFFFF);
    return number < count ? int32_t(number) : -1;
}

// heap and heap_positions are kept in step on every move.
static void HeapPlace(NavPathField* f, int32_t at, int32_t poly) {
    f->heap[at] = poly;
    f->heap_positions[poly] = at;
}

// Moves the entry up while it is cheaper than its parent, shifting each parent down into the hole.
static void SiftUp(NavPathField* f, int32_t at) {
    const int32_t poly = f->heap[at];
    while (at > 0) {
        const int32_t parent = (at - 1) / 2;
        if (!(f->costs[poly] < f->costs[f->heap[parent]])) break;
        HeapPlace(f, at, f->heap[parent]);
        at = parent;
    }
    HeapPlace(f, at, poly);
}

// Removes the cheapest polygon and marks it settled with -1. The last entry sinks from the root,
// trading places with its cheaper child while that child is cheaper than it.
static int32_t Pop(NavPathField* f, int32_t* size) {
    const int32_t root = f->heap[0];
    const int32_t last = f->heap[--*size];
    if (*size > 0) {
        const float key = f->costs[last];
        int32_t at = 0;
        for (;;) {
            const int32_t left = at * 2 + 1, right = left + 1;
            int32_t child = -1;
            if (left < *size) {
                const float lk = f->costs[f->heap[left]];
                if (lk < key) {
                    child = left;
                    // When both children are cheaper, the cheaper of the two moves up.
                    if (right < *size && lk > f->costs[f->heap[right]]) child = right;
                } else if (right < *size && key > f->costs[f->heap[right]]) {
                    child = right;
                }
            }
            if (child < 0) break;
            HeapPlace(f, at, f->heap[child]);
            at = child;
        }
        HeapPlace(f, at, last);
    }
    f->heap_positions[root] = -1;
    return root;
}

static float Distance(NavPoint2 a, NavPoint2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Twice the agent radius, with a floor of 0.5, or 1.0 for an unknown agent type.
static float SearchDistance(App* app, int32_t agent_type_id) {
    const NavAgentType* type = NavMesh_GetAgentType(app, agent_type_id);
    if (!type) return 1.0f;
    return std::fmax(2.0f * type->radius, 0.5f);
}

// Dijkstra search outward from the destination's polygon over every placed polygon, filling costs,
// entries, next and links. Returns 1 when the field is current, at once if it already was. Returns
// 0 when islands are not current or allocation fails, and callers then fall back to an ordinary
// path query.
static int FieldCompute(App* app, NavMeshWorld* world, NavPathField* f) {
    NavIslandsUpdate(world);
    if (!NavIslandsCurrent(world)) return 0;
    if (f->computed && f->nav_version == world->nav_version && f->topology == world->topology) return 1;
    f->computed = 0;
    const int32_t count = world->islands_poly_count;
    // Arrays are reallocated only when the polygon count has changed, and each keeps at least one
    // element.
    if (count != f->poly_count || !f->costs) {
        FreeArrays(f);
        const size_t n = size_t(count > 0 ? count : 1);
        f->costs = static_cast<float*>(malloc(n * sizeof(float)));
        f->entries = static_cast<NavPoint2*>(malloc(n * sizeof(NavPoint2)));
        f->next = static_cast<NavPolyRef*>(malloc(n * sizeof(NavPolyRef)));
        f->links = static_cast<int32_t*>(malloc(n * sizeof(int32_t)));
        f->heap = static_cast<int32_t*>(malloc(n * sizeof(int32_t)));
        f->heap_positions = static_cast<int32_t*>(malloc(n * sizeof(int32_t)));
        f->polys = static_cast<NavPolyRef*>(malloc(n * sizeof(NavPolyRef)));
        if (!f->costs || !f->entries || !f->next || !f->links || !f->heap || !f->heap_positions || !f->polys) {
            FreeArrays(f);
            return 0;
        }
        f->poly_count = count;
    }
    for (int32_t i = 0; i < count; i++) {
        f->costs[i] = kUnreached;
        f->next[i] = 0;
        f->links[i] = -1;
        f->heap_positions[i] = -2;
        f->polys[i] = 0;
    }
    // Fills the number-to-ref table; numbers at or past count are dropped.
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        const NavInstance* instance = &world->instances[slot];
        if (!instance->in_use) continue;
        for (int32_t t = 0; t < instance->tile_count; t++) {
            const NavInstanceTile* tile = &instance->tiles[t];
            if (!tile->active || tile->current->poly_count <= 0 || tile->first_poly_number < 0) continue;
            for (int32_t p = 0; p < tile->current->poly_count; p++) {
                const int64_t number = int64_t(tile->first_poly_number) + p;
                if (number < count) f->polys[number] = NavMakeRef(uint32_t(slot), tile->salt, uint32_t(t), uint32_t(p));
            }
        }
    }
    f->nav_version = world->nav_version;
    f->topology = world->topology;

    const uint32_t mask = uint32_t(f->area_mask);
    f->target = NavFindNearest(world, f->destination, SearchDistance(app, f->agent_type_id), f->agent_type_id, mask,
                               &f->target_point);
    const int32_t target = NumberOf(world, f->target, count);
    // A destination with no polygon in reach leaves every cost unreached, so each path request
    // falls back.
    if (target < 0) {
        f->computed = 1;
        return 1;
    }
    f->costs[target] = 0;
    f->entries[target] = f->target_point;
    int32_t size = 0;
    HeapPlace(f, size++, target);

    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    while (size > 0) {
        const int32_t m = Pop(f, &size);
        const NavPolyRef ref = f->polys[m];
        // A number with no ref was never placed, so it has nothing to expand.
        if (!ref) continue;
        const NavPoly* poly = nullptr;
        NavRefTile(world, ref, &poly, nullptr);
        const float k = NavAreaCost(world, poly ? poly->area : 0);
        const NavPoint2 p = f->entries[m];
        const int n = Neighbors(world, ref, mask, neighbours);
        for (int i = 0; i < n; i++) {
            const NavNeighbor& nb = neighbours[i];
            const int32_t number = NumberOf(world, nb.ref, count);
            // Settled polygons already hold their final cost.
            if (number < 0 || f->heap_positions[number] == -1) continue;
            NavPoint2 x;
            float c;
            if (nb.link < 0) {
                // The neighbour is entered at the point of the shared edge nearest to p. The leg
                // from there to p lies in polygon m and is priced at m's area cost k.
                NavSegmentDistance(p, nb.right, nb.left, &x);
                c = f->costs[m] + Distance(x, p) * k;
            } else {
                // The field runs backwards: a link is followed against its
                // direction, so only links usable both ways serve.
                const NavWorldLink& link = world->links[nb.link];
                if (!link.bidirectional) continue;
                // a is the link end in polygon m and x is the end in the neighbour. The leg from p
                // to a is priced at k, and the link is priced by its length at per_unit.
                const NavPoint2 a = nb.direction == 0 ? link.start : link.end;
                x = nb.direction == 0 ? link.end : link.start;
                const int area = link.area >= 0 && link.area < NAV_AREA_COUNT ? link.area : 0;
                const float per_unit = link.cost_modifier >= 0 ? link.cost_modifier : NavAreaCost(world, area);
                c = f->costs[m] + Distance(a, p) * k + Distance(link.start, link.end) * per_unit;
            }
            // Only a strictly cheaper cost replaces the current one.
            if (!(c < f->costs[number])) continue;
            f->costs[number] = c;
            f->entries[number] = x;
            f->next[number] = ref;
            f->links[number] = nb.link;
            // -2 means not yet queued. Any other value here is a heap index, because settled
            // polygons were skipped above.
            if (f->heap_positions[number] == -2) {
                HeapPlace(f, size++, number);
                SiftUp(f, size - 1);
            } else {
                SiftUp(f, f->heap_positions[number]);
            }
        }
    }
    f->computed = 1;
    return 1;
}

// An ordinary path query to the destination, using the field's agent type and area mask.
static int Fallback(App* app, const NavPathField* f, NavPoint2 start, NavMeshPath* path) {
    const NavQueryFilter filter{f->agent_type_id, f->area_mask};
    return NavMesh_CalculatePath(app, start, f->destination, &filter, path);
}

// Follows next from the start's polygon to the target, collecting polygons and the links crossed,
// then string-pulls them from the snapped start to the target point. It falls back to an ordinary
// query on a worker thread, or when the field cannot be computed, the start is unreached, the
// chain is broken or the chain is longer than NAV_QUERY_PATH.
int NavMesh_PathFieldPath(App* app, int32_t id, NavPoint2 start, NavMeshPath* path) {
    if (!path) return 0;
    path->status = NAV_PATH_INVALID;
    path->corner_count = 0;
    NavMeshWorld* world = NavWorld(app, 0);
    NavPathField* f = FieldAt(world, id);
    if (!f) return 0;
    // A worker never touches the field's arrays: they change only on the main thread.
    if (Job_CurrentWorker() != 0 || !FieldCompute(app, world, f)) return Fallback(app, f, start, path);

    NavPoint2 point;
    const NavPolyRef start_ref =
        NavFindNearest(world, start, SearchDistance(app, f->agent_type_id), f->agent_type_id, uint32_t(f->area_mask),
                       &point);
    const int32_t number = NumberOf(world, start_ref, f->poly_count);
    if (number < 0 || f->costs[number] >= 1e29f) return Fallback(app, f, start, path);

    // Query 0 serves here, since only the main thread gets this far.
    NavQuery* query = NavQueryFor(world, 0);
    if (!query) return 0;
    if (!query->path) {
        query->path = static_cast<NavPathPoly*>(malloc(NAV_QUERY_PATH * sizeof(NavPathPoly)));
        if (!query->path) return 0;
        query->path_capacity = NAV_QUERY_PATH;
    }
    NavPathPoly* polys = query->path;
    int32_t count = 0;
    polys[count++] = NavPathPoly{start_ref, -1};
    int32_t current = number;
    NavPolyRef current_ref = start_ref;
    while (current_ref != f->target) {
        const NavPolyRef h = f->next[current];
        if (!h || count >= NAV_QUERY_PATH) return Fallback(app, f, start, path);
        // links[current] is the link crossed into h, which matches the per-entry link that
        // NavStraightPath reads.
        polys[count++] = NavPathPoly{h, f->links[current]};
        current = NumberOf(world, h, f->poly_count);
        current_ref = h;
        if (current < 0) return Fallback(app, f, start, path);
    }
    path->corner_count = NavStraightPath(world, point, f->target_point, polys, count, path->corners, nullptr, nullptr,
                                         NAV_PATH_MAX_CORNERS);
    // The loop exits only on reaching the target, so the path is complete.
    path->status = NAV_PATH_COMPLETE;
    return path->corner_count > 0;
}
