// The frame's navigation step: placed instances kept in step with the
// surfaces, the link table with the link components and with the links
// generated in placed data, then link resolution and islands.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_world/nav_update_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// Treats `m` as a column-major 4x4 matrix and keeps only x and y, with m[12] and m[13] as the
// translation; z is dropped. With identity rotation and m[12] = 5, the point (1, 2) maps to (6,
// 2).
NavPoint2 Apply(const float m[16], float x, float y) {
    return NavPoint2{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
}

// Builds the link's world row from its local points. edge[0..1] straddle the start and edge[2..3]
// straddle the end, each offset by half the width along the start-to-end normal (-dy, dx)/length.
// Example: start (0,0), end (2,0), width 1 gives normal (0,1) and local edges (0,0.5), (0,-0.5),
// (2,0.5), (2,-0.5) before `m` is applied.
void PlaceLink(const NavMeshLink& link, const float m[16], NavWorldLink* row) {
    const float* s = link.start_point;
    const float* e = link.end_point;
    row->start = Apply(m, s[0], s[1]);
    row->end = Apply(m, e[0], e[1]);
    row->width = link.width;
    const float dx = e[0] - s[0], dy = e[1] - s[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // A link shorter than 1e-6 has no direction, so the normal falls back to (0, 1).
    const float nx = length > 1e-6f ? -dy / length : 0.0f, ny = length > 1e-6f ? dx / length : 1.0f;
    // A width of zero or less collapses both edges onto their end points.
    if (link.width > 0) {
        const float hx = nx * link.width / 2, hy = ny * link.width / 2;
        row->edge[0] = Apply(m, s[0] + hx, s[1] + hy);
        row->edge[1] = Apply(m, s[0] - hx, s[1] - hy);
        row->edge[2] = Apply(m, e[0] + hx, e[1] + hy);
        row->edge[3] = Apply(m, e[0] - hx, e[1] - hy);
    } else {
        row->edge[0] = row->edge[1] = row->start;
        row->edge[2] = row->edge[3] = row->end;
    }
    // The polygons are cleared, so every placement leaves the ends for link resolution to find
    // again.
    row->start_poly = row->end_poly = 0;
}

// Copies only the non-positional fields; the points, edges and polygons of the row are left to
// PlaceLink.
void WriteLinkFields(const NavMeshLink& link, Entity entity, NavWorldLink* row) {
    row->entity = entity;
    row->agent_type_id = link.agent_type_id;
    row->cost_modifier = link.cost_modifier;
    row->area = link.area;
    row->bidirectional = link.bidirectional;
    row->activated = link.activated;
}

// Compares bytes, not values: 0.0 and -0.0 differ here, while two identical NaN patterns compare
// equal.
template <typename T>
bool SameBits(const T& a, const T& b) { return memcmp(&a, &b, sizeof(T)) == 0; }

// Field by field, so that padding never counts.
bool SameLinkRecord(const NavMeshLink& a, const NavMeshLink& b) {
    return SameBits(a.agent_type_id, b.agent_type_id) && SameBits(a.start_point, b.start_point) &&
           SameBits(a.end_point, b.end_point) && SameBits(a.width, b.width) &&
           SameBits(a.cost_modifier, b.cost_modifier) && a.bidirectional == b.bidirectional &&
           SameBits(a.area, b.area) && a.auto_update_position == b.auto_update_position &&
           a.activated == b.activated;
}

// The agent type sits with the geometry because a change to it must go through PlaceLink. That
// clears the polygons, so the ends are resolved again for the new agent type.
bool SameLinkGeometry(const NavMeshLink& a, const NavMeshLink& b) {
    return SameBits(a.start_point, b.start_point) && SameBits(a.end_point, b.end_point) &&
           SameBits(a.width, b.width) && SameBits(a.agent_type_id, b.agent_type_id);
}

// The dirty flag and the topology counter move together on each table change;
// NavMeshLink_UpdateLink sets only the flag.
void LinkChanged(NavMeshWorld* world) {
    world->links_dirty = 1;
    world->topology++;
}

// ---------------------------------------------------------------- surfaces

int DataLoaded(NavMeshWorld* world, int32_t id) {
    // A row with an empty path counts as loaded whether or not `found` is set; a row with a path
    // needs `found`.
    const NavMeshDataRow* row = NavDataAt(world, id);
    return row && (row->found || !row->path[0]);
}

void SurfaceAdd(App* app, NavMeshWorld* world, NavSurfaceEntry* entry) {
    // Cleared first, so any early return leaves the entry marked as not placed.
    entry->instance = 0;
    if (!DataLoaded(world, entry->data_id)) return;
    float m[16];
    Transform_WorldMatrix(m, app, entry->entity);
    const float position[2] = {m[12], m[13]};
    // The turn about z in degrees. A 90° rotation has m[0] = 0 and m[1] = 1, so atan2(1, 0) = π/2,
    // which gives 90.
    const float rotation = std::atan2(m[1], m[0]) * 57.29578f;
    const uint32_t handle = NavMesh_AddNavMeshData(app, entry->data_id, position, rotation);
    entry->instance = int32_t(handle);
    // The owner is set only when the handle resolves to an instance.
    if (NavInstance* instance = NavInstanceOf(world, handle)) instance->owner = entry->entity;
}

// Keeps one entry per active surface component and its placed instance. When nothing structural
// changed, only unplaced entries are retried. Otherwise the list is rebuilt: old instances are
// reused by matching entity and data id, new ones are added, and unmatched ones are removed.
void UpdateSurfaces(App* app, NavMeshWorld* world, NavUpdateState* state) {
    const int32_t n = Component_ActiveCount(app, KST_TYPE_NAV_MESH_SURFACE);
    const NavMeshSurface* surfaces = static_cast<const NavMeshSurface*>(Component_Items(app, KST_TYPE_NAV_MESH_SURFACE));
    const Entity* entities = Component_Entities(app, KST_TYPE_NAV_MESH_SURFACE);
    const uint64_t structure = app->world->structure_version;

    // The cheap test comes first: same world structure version, same count and valid state. The
    // per-entry loop then confirms order, entities and data ids.
    bool same = state->surfaces_valid && state->surface_structure == structure && state->surface_count == n;
    for (int32_t i = 0; same && i < n; i++)
        same = state->surfaces[i].entity == entities[i] && state->surfaces[i].data_id == surfaces[i].navmesh_data;
    if (same) {
        // Data that was not loaded yet is tried again every frame.
        for (int32_t i = 0; i < n; i++)
            if (state->surfaces[i].instance == 0 && state->surfaces[i].data_id != 0)
                SurfaceAdd(app, world, &state->surfaces[i]);
        return;
    }

    // At least one element is requested, so an empty surface list is not taken for a failed
    // allocation.
    NavSurfaceEntry* fresh = static_cast<NavSurfaceEntry*>(calloc(size_t(n > 0 ? n : 1), sizeof(NavSurfaceEntry)));
    const int32_t old_count = state->surface_count;
    uint32_t slots = 0;
    // The bucket table covers slot indices 0 up to the highest slot among the old entries.
    for (int32_t i = 0; i < old_count; i++) slots = std::max(slots, Entity_SlotOf(state->surfaces[i].entity) + 1);
    int32_t* head = static_cast<int32_t*>(malloc(size_t(slots > 0 ? slots : 1) * sizeof(int32_t)));
    int32_t* next = static_cast<int32_t*>(malloc(size_t(old_count > 0 ? old_count : 1) * sizeof(int32_t)));
    uint8_t* taken = static_cast<uint8_t*>(calloc(size_t(old_count > 0 ? old_count : 1), 1));
    // On any allocation failure the old list and its instances stay untouched. The next frame
    // fails the same comparison and tries again.
    if (!fresh || !head || !next || !taken) {
        free(fresh);
        free(head);
        free(next);
        free(taken);
        return;
    }
    for (uint32_t s = 0; s < slots; s++) head[s] = -1;
    // Built from the last entry back, so each chain runs in array order.
    for (int32_t i = old_count - 1; i >= 0; i--) {
        const uint32_t slot = Entity_SlotOf(state->surfaces[i].entity);
        next[i] = head[slot];
        head[slot] = i;
    }
    for (int32_t i = 0; i < n; i++) {
        NavSurfaceEntry* entry = &fresh[i];
        entry->entity = entities[i];
        entry->data_id = surfaces[i].navmesh_data;
        const uint32_t slot = Entity_SlotOf(entities[i]);
        int32_t found = -1;
        // A slot at or past `slots` had no old entries, so the search starts empty.
        for (int32_t k = slot < slots ? head[slot] : -1; k >= 0; k = next[k]) {
            const NavSurfaceEntry& old = state->surfaces[k];
            // `taken` stops two new entries from claiming one old entry. If an entity has two
            // surfaces with the same data id, the first takes the first old match and the second
            // takes the next one in the chain.
            if (!taken[k] && old.entity == entry->entity && old.data_id == entry->data_id) {
                found = k;
                break;
            }
        }
        if (found >= 0) {
            taken[found] = 1;
            // An instance of 0 is carried over as is; it is retried by the fast path on a later
            // frame.
            entry->instance = state->surfaces[found].instance;
        } else {
            SurfaceAdd(app, world, entry);
        }
    }
    // Old instances are removed only after all new entries are placed; an instance of 0 needs no
    // removal.
    for (int32_t i = 0; i < old_count; i++)
        if (!taken[i] && state->surfaces[i].instance) NavMesh_RemoveNavMeshData(app, uint32_t(state->surfaces[i].instance));
    free(head);
    free(next);
    free(taken);
    free(state->surfaces);
    state->surfaces = fresh;
    state->surface_count = n;
    state->surface_structure = structure;
    state->surfaces_valid = 1;
}

// ------------------------------------------------------------------- links

void AppendGeneratedLinks(NavMeshWorld* world, NavUpdateState* state, int32_t component_links) {
    world->link_count = component_links;
    // Summed in 64 bits so the overflow check at the next step cannot itself wrap.
    int64_t sum = 0;
    for (int32_t slot = 1; slot < world->slot_count; slot++) {
        const NavInstance* instance = &world->instances[slot];
        const NavMeshDataRow* row = instance->in_use ? NavDataAt(world, instance->data_id) : nullptr;
        if (row) sum += row->link_count;
    }
    if (sum > 0 && component_links + sum < INT32_MAX &&
        NavGrow(reinterpret_cast<void**>(&world->links), &world->link_capacity, int32_t(component_links + sum),
                sizeof(NavWorldLink))) {
        for (int32_t slot = 1; slot < world->slot_count; slot++) {
            const NavInstance* instance = &world->instances[slot];
            const NavMeshDataRow* row = instance->in_use ? NavDataAt(world, instance->data_id) : nullptr;
            for (int32_t i = 0; row && i < row->link_count; i++) {
                const NavGeneratedLink& g = row->links[i];
                NavWorldLink& out = world->links[world->link_count++];
                memset(&out, 0, sizeof out);
                out.agent_type_id = row->settings.agent_type_id;
                out.edge[0] = NavToWorld(instance, g.takeoff_first);
                out.edge[1] = NavToWorld(instance, g.takeoff_last);
                out.edge[2] = NavToWorld(instance, g.landing_first);
                out.edge[3] = NavToWorld(instance, g.landing_last);
                // Start and end are the midpoints of the takeoff and landing edges, and the width
                // is the takeoff edge's length. A takeoff from (0,0) to (2,0) gives start (1,0)
                // and width 2.
                out.start = NavPoint2{(out.edge[0].x + out.edge[1].x) / 2, (out.edge[0].y + out.edge[1].y) / 2};
                out.end = NavPoint2{(out.edge[2].x + out.edge[3].x) / 2, (out.edge[2].y + out.edge[3].y) / 2};
                out.width = std::hypot(out.edge[1].x - out.edge[0].x, out.edge[1].y - out.edge[0].y);
                // A negative modifier means the cost of the jump area is used.
                out.cost_modifier = -1;
                out.area = NAV_AREA_JUMP;
                out.bidirectional = 1;
                out.activated = 1;
            }
        }
    }
    // Recording the instance structure lets UpdateLinks skip this pass until instances are placed
    // or removed.
    state->link_instance_structure = world->instance_structure;
    state->links_valid = 1;
    LinkChanged(world);
}

// Syncs the first `n` rows of the world table with the link components, then lets
// AppendGeneratedLinks rebuild the rows after them when needed.
void UpdateLinks(App* app, NavMeshWorld* world, NavUpdateState* state) {
    const int32_t n = Component_ActiveCount(app, KST_TYPE_NAV_MESH_LINK);
    const NavMeshLink* links = static_cast<const NavMeshLink*>(Component_Items(app, KST_TYPE_NAV_MESH_LINK));
    const Entity* entities = Component_Entities(app, KST_TYPE_NAV_MESH_LINK);

    // This in-place path applies only while the component count matches both the cache and the
    // world table.
    if (n == state->link_count && n == world->component_link_count) {
        for (int32_t i = 0; i < n; i++) {
            NavLinkCacheEntry& cached = state->links[i];
            NavWorldLink* row = &world->links[i];
            const NavMeshLink& link = links[i];
            const bool new_entity = cached.entity != entities[i];
            float m[16];
            bool moved = new_entity;
            // The transform is read only for a new entity or an auto-updating link. Otherwise `m`
            // stays unread, because `moved` is false.
            if (new_entity || link.auto_update_position) {
                Transform_WorldMatrix(m, app, entities[i]);
                moved = moved || memcmp(m, cached.matrix, sizeof m) != 0;
            }
            if (moved) {
                memcpy(cached.matrix, m, sizeof m);
                cached.entity = entities[i];
                cached.link = link;
                WriteLinkFields(link, entities[i], row);
                PlaceLink(link, m, row);
                LinkChanged(world);
            } else if (!SameLinkRecord(link, cached.link)) {
                cached.entity = entities[i];
                // Computed before `cached.link` is overwritten, since it compares against the old
                // record.
                const bool geometry = !SameLinkGeometry(link, cached.link);
                cached.link = link;
                WriteLinkFields(link, entities[i], row);
                // A geometry change with no movement is placed with the cached matrix, so no
                // transform is read.
                if (geometry) PlaceLink(link, cached.matrix, row);
                // Flags alone keep the row's polygons; the counter still moves
                // so that the lookup table, which holds only activated rows and
                // only usable directions, is rebuilt before the next search.
                LinkChanged(world);
            }
        }
        state->link_count = n;
        world->component_link_count = n;
        // The generated rows after `n` are kept unless the instance structure moved since they
        // were made.
        if (state->links_valid && state->link_instance_structure == world->instance_structure) return;
    } else {
        // A count change grows both arrays and rewrites every component row from zero. If growth
        // fails, the function returns with the state unchanged.
        if (!NavGrow(reinterpret_cast<void**>(&state->links), &state->link_capacity, n, sizeof(NavLinkCacheEntry)) ||
            !NavGrow(reinterpret_cast<void**>(&world->links), &world->link_capacity, n, sizeof(NavWorldLink)))
            return;
        for (int32_t i = 0; i < n; i++) {
            NavLinkCacheEntry& cached = state->links[i];
            Transform_WorldMatrix(cached.matrix, app, entities[i]);
            cached.entity = entities[i];
            cached.link = links[i];
            NavWorldLink* row = &world->links[i];
            memset(row, 0, sizeof *row);
            WriteLinkFields(links[i], entities[i], row);
            PlaceLink(links[i], cached.matrix, row);
        }
        state->link_count = n;
        world->component_link_count = n;
        LinkChanged(world);
    }
    AppendGeneratedLinks(world, state, n);
}

}  // namespace

// --------------------------------------------------------------- public

NavUpdateState* NavUpdateStateOf(NavMeshWorld* world) {
    if (!world) return nullptr;
    // Made lazily with zeroed fields. If the allocation fails, null is returned and the next call
    // tries again.
    if (!world->update) world->update = static_cast<NavUpdateState*>(calloc(1, sizeof(NavUpdateState)));
    return world->update;
}

void NavUpdateStateFree(NavMeshWorld* world) {
    if (!world || !world->update) return;
    free(world->update->surfaces);
    free(world->update->links);
    NavObstaclesFree(world->update);
    free(world->update);
    // Nulled so that a later NavUpdateStateOf starts from an empty state.
    world->update = nullptr;
}

void NavMesh_Update(App* app, float dt) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world || !app->world) return;
    NavUpdateState* state = NavUpdateStateOf(world);
    if (!state) return;
    // Tiles placed or replaced since the last obstacle step (by game code
    // between frames too) lack the cuts: the obstacles cut again, and each
    // rebuilds the tiles of its old cut, so that the cut of an obstacle gone
    // in the same frame does not stay behind in tiles that kept it.
    NavRefreshInstances(world);
    UpdateSurfaces(app, world, state);
    // A navigation version that moved since the last obstacle step means tiles were replaced, so
    // every carved obstacle is marked to cut again.
    if (world->nav_version != state->carved_version) NavObstaclesRecarve(state);
    UpdateLinks(app, world, state);
    // Obstacles are carved before the links are resolved on the carved tiles.
    UpdateObstacles(app, world, state, dt);
    NavResolveLinks(app, world);
    NavIslandsUpdate(world);
    // Agents move last, on the resolved links and current islands.
    NavAgents_Update(app, world, dt);
}

void NavMesh_ResetWorld(App* app) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return;
    // Only rows with an empty path are freed here; loaded data files stay. Ids start at 1.
    NavMesh_RemoveAllNavMeshData(app);
    for (int32_t id = 1; id < world->row_count; id++)
        if (world->rows[id].in_use && !world->rows[id].path[0]) NavMeshData_Free(app, id);
    // Both counts go to zero before invalidation, so no link rows survive the reset.
    world->component_link_count = 0;
    world->link_count = 0;
    NavInvalidateLinks(world);
    NavUpdateStateFree(world);
    NavAgents_Shutdown(world);
}

// Removes every instance the entity placed, since it may own several entries, and zeroes them so
// UpdateSurfaces will not remove them again. The zero `navmesh_data` makes the next UpdateSurfaces
// rebuild, and an entry with data id 0 is never retried.
void NavMeshSurface_RemoveData(App* app, Entity entity) {
    NavMeshWorld* world = NavWorld(app, 0);
    NavMeshSurface* surface = static_cast<NavMeshSurface*>(Component_Get(app, entity, KST_TYPE_NAV_MESH_SURFACE));
    if (!surface) return;
    if (world && world->update) {
        NavUpdateState* state = world->update;
        for (int32_t i = 0; i < state->surface_count; i++) {
            NavSurfaceEntry& entry = state->surfaces[i];
            if (entry.entity != entity || !entry.instance) continue;
            NavMesh_RemoveNavMeshData(app, uint32_t(entry.instance));
            entry.instance = 0;
        }
    }
    surface->navmesh_data = 0;
}

// Reads the present transform even without auto_update_position. Storing it in the cache keeps the
// next UpdateLinks from treating this as a move. Only the dirty flag is set, not the topology
// counter. The return value is the cache count, not the number of rows updated.
int NavMeshLink_UpdateLink(App* app, Entity entity) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world || !world->update) return 0;
    NavUpdateState* state = world->update;
    for (int32_t i = 0; i < state->link_count && i < world->link_count; i++) {
        NavLinkCacheEntry& cached = state->links[i];
        if (cached.entity != entity) continue;
        Transform_WorldMatrix(cached.matrix, app, entity);
        PlaceLink(cached.link, cached.matrix, &world->links[i]);
        world->links_dirty = 1;
    }
    return state->link_count;
}

int NavMeshLink_IsConnected(App* app, Entity entity) {
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world || !entity) return 0;
    // Stops at the entity's first row, so any later rows of the same entity are not checked.
    for (int32_t i = 0; i < world->link_count; i++)
        if (world->links[i].entity == entity)
            return NavRefValid(world, world->links[i].start_poly) && NavRefValid(world, world->links[i].end_poly);
    return 0;
}
