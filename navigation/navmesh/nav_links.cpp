// Off-mesh link rows attached to polygons, the lookup table of the links
// leaving each polygon, and islands of connected polygons.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"

// The bumped topology makes the link table and the islands stale. The flag has NavResolveLinks
// re-anchor the links and rebuild the table.
void NavInvalidateLinks(NavMeshWorld* world) {
    if (!world) return;
    world->topology++;
    world->links_dirty = 1;
}

// Orders by polygon only. std::sort is not stable, so entries for one polygon come out in no fixed
// order.
int CmpLinkFrom(const NavLinkFrom* a, const NavLinkFrom* b) {
    return a->poly < b->poly ? -1 : (a->poly > b->poly ? 1 : 0);
}

static float LinkSearchDistance(App* app, int32_t agent_type_id) {
    const NavAgentType* type = app ? NavMesh_GetAgentType(app, agent_type_id) : nullptr;
    // The search reach is the agent radius plus 0.25, or 0.75 when no app or agent type is found.
    return type ? type->radius + 0.25f : 0.75f;
}

// Re-anchors both ends of every link to the nearest polygon, then rebuilds a sorted table of
// (polygon, value) entries. The value is i * 2 for link i's start and i * 2 + 1 for its end, so
// link 3 gives 6 and 7.
void NavResolveLinks(App* app, NavMeshWorld* world) {
    if (!world || !world->links_dirty) return;
    // Cleared up front, so a failed grow below leaves the links resolved while the table stays
    // stale.
    world->links_dirty = 0;
    for (int32_t i = 0; i < world->link_count; i++) {
        NavWorldLink& link = world->links[i];
        const float reach = LinkSearchDistance(app, link.agent_type_id);
        link.start_poly = NavFindNearest(world, link.start, reach, link.agent_type_id, 0xFFFFFFFFu, nullptr);
        link.end_poly = NavFindNearest(world, link.end, reach, link.agent_type_id, 0xFFFFFFFFu, nullptr);
    }
    world->topology++;
    world->link_table_count = 0;
    for (int32_t i = 0; i < world->link_count; i++) {
        const NavWorldLink& link = world->links[i];
        if (!link.activated) continue;
        const NavLinkFrom entries[2] = {{link.start_poly, i * 2}, {link.end_poly, i * 2 + 1}};
        // A polygon ref of 0 means no polygon was found. The end gets an entry only for
        // bidirectional links.
        const bool wanted[2] = {link.start_poly != 0, link.end_poly != 0 && link.bidirectional};
        for (int k = 0; k < 2; k++) {
            if (!wanted[k]) continue;
            // Without room the table stays behind the topology: queries then ignore links.
            if (!NavGrow(reinterpret_cast<void**>(&world->link_table), &world->link_table_capacity,
                         world->link_table_count + 1, sizeof(NavLinkFrom)))
                return;
            world->link_table[world->link_table_count++] = entries[k];
        }
    }
    // Sorted by polygon so NavLinksFrom can binary-search it.
    std::sort(world->link_table, world->link_table + world->link_table_count,
              [](const NavLinkFrom& a, const NavLinkFrom& b) { return CmpLinkFrom(&a, &b) < 0; });
    // This stamp is what NavLinksFrom checks before it trusts the table.
    world->link_table_topology = world->topology;
}

// Returns how many values were found, capped at capacity. A null out only counts them. A stale
// table yields 0.
int32_t NavLinksFrom(NavMeshWorld* world, NavPolyRef ref, int32_t* out, int32_t capacity) {
    if (!world || world->link_count <= 0 || world->link_table_topology != world->topology) return 0;
    const NavLinkFrom key{ref, 0};
    const NavLinkFrom* first = std::lower_bound(
        world->link_table, world->link_table + world->link_table_count, key,
        [](const NavLinkFrom& a, const NavLinkFrom& b) { return CmpLinkFrom(&a, &b) < 0; });
    int32_t n = 0;
    for (const NavLinkFrom* e = first; e < world->link_table + world->link_table_count && e->poly == ref; e++) {
        if (n >= capacity) break;
        if (out) out[n] = e->value;
        n++;
    }
    return n;
}

// ------------------------------------------------------------------ islands

int NavIslandsCurrent(const NavMeshWorld* world) {
    return world && world->islands_valid && world->islands_nav_version == world->nav_version &&
           world->islands_topology == world->topology;
}

// Union-find root lookup with path halving: each visited node is pointed at its grandparent.
static int32_t FindRoot(int32_t* parent, int32_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

static bool Numbered(const NavInstanceTile* tile) { return tile->active && tile->current->poly_count > 0; }

void NavIslandsUpdate(NavMeshWorld* world) {
    // Links are resolved first, since resolving them bumps the topology again.
    if (!world || world->links_dirty) return;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        const NavInstance* instance = &world->instances[slot];
        if (!instance->in_use) continue;
        const NavMeshDataRow* row = NavDataAt(world, instance->data_id);
        // Data being read or rebuilt: its instances are set up again first.
        if (!row || (row->path[0] && !row->found) || row->version != instance->data_version_seen) {
            world->islands_valid = 0;
            return;
        }
    }
    if (NavIslandsCurrent(world)) return;

    // Gives each numbered tile a contiguous range of global polygon numbers, and -1 to the others.
    // For example, tiles with 4 and 3 polygons start at 0 and 4, for a total of 7.
    int64_t total = 0;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (!instance->in_use) continue;
        for (int32_t t = 0; t < instance->tile_count; t++) {
            NavInstanceTile* tile = &instance->tiles[t];
            tile->first_poly_number = -1;
            if (!Numbered(tile)) continue;
            tile->first_poly_number = int32_t(total);
            total += tile->current->poly_count;
        }
    }
    // Requires the total to fit in int32, and allocates at least one element even when it is zero.
    int32_t* parent = total < INT32_MAX ? static_cast<int32_t*>(malloc(size_t(total > 0 ? total : 1) * sizeof(int32_t)))
                                        : nullptr;
    if (!parent) {
        world->islands_valid = 0;
        return;
    }
    for (int32_t i = 0; i < int32_t(total); i++) parent[i] = i;

    NavNeighbor neighbours[NAV_MAX_NEIGHBOURS];
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (!instance->in_use) continue;
        for (int32_t t = 0; t < instance->tile_count; t++) {
            NavInstanceTile* tile = &instance->tiles[t];
            if (!Numbered(tile)) continue;
            for (int32_t p = 0; p < tile->current->poly_count; p++) {
                const NavPolyRef ref = NavMakeRef(uint32_t(slot), tile->salt, uint32_t(t), uint32_t(p));
                // r is found once and only other roots are hung under it, so r remains a root
                // through the loop.
                const int32_t r = FindRoot(parent, tile->first_poly_number + p);
                const int n = Neighbors(world, ref, 0xFFFFFFFFu, neighbours);
                for (int k = 0; k < n; k++) {
                    const NavInstanceTile* other = NavRefTile(world, neighbours[k].ref, nullptr, nullptr);
                    if (!other || other->first_poly_number < 0) continue;
                    // The low 16 bits of a ref serve here as the polygon index within its tile.
                    const int64_t number = int64_t(other->first_poly_number) + int64_t(neighbours[k].ref & 0xFFFF);
                    if (number < 0 || number >= total) continue;
                    const int32_t s = FindRoot(parent, int32_t(number));
                    if (s != r) parent[s] = r;
                }
            }
        }
    }

    bool ok = true;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        NavInstance* instance = &world->instances[slot];
        if (!instance->in_use) continue;
        for (int32_t t = 0; t < instance->tile_count; t++) {
            NavInstanceTile* tile = &instance->tiles[t];
            // Old ids are freed for every in-use tile, numbered or not, so no stale ids remain.
            free(tile->island_ids);
            tile->island_ids = nullptr;
            if (!Numbered(tile)) continue;
            const int32_t count = tile->current->poly_count;
            tile->island_ids = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
            if (!tile->island_ids) {
                ok = false;
                continue;
            }
            // Ids are the root plus one, so 0 never names an island and can stand for none.
            for (int32_t p = 0; p < count; p++) tile->island_ids[p] = FindRoot(parent, tile->first_poly_number + p) + 1;
        }
    }
    free(parent);
    // On a failed allocation the versions are still stamped, but islands_valid stays 0, so
    // NavIslandsCurrent reports false.
    world->islands_valid = ok ? 1 : 0;
    world->islands_poly_count = int32_t(total);
    world->islands_nav_version = world->nav_version;
    world->islands_topology = world->topology;
}

int32_t NavMesh_IslandAt(App* app, NavPoint2 position, float max_distance, const NavQueryFilter* filter) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return 0;
    // Only worker 0, or the thread outside the job system, rebuilds the islands. Other threads
    // just read what is current.
    if (Job_CurrentWorker() == 0) NavIslandsUpdate(world);
    if (!NavIslandsCurrent(world)) return 0;
    const int32_t type = filter ? filter->agent_type_id : 0;
    const uint32_t mask = filter ? uint32_t(filter->area_mask) : 0xFFFFFFFFu;
    const NavPolyRef ref = NavFindNearest(world, position, max_distance, type, mask, nullptr);
    const NavInstanceTile* tile = ref ? NavRefTile(world, ref, nullptr, nullptr) : nullptr;
    // Returns 0 when no polygon lies within max_distance or the tile has no ids.
    return tile && tile->island_ids ? tile->island_ids[ref & 0xFFFF] : 0;
}
