// Field tables, defaults and hooks of the navigation component types.
#include <cstddef>

#include "navigation/navmesh/navmesh.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "world/types/engine_types.h"

// Sets the defaults of a new surface: a 10-by-10 size, every layer bit, tile size 256 and minimum
// region area 2; the voxel size comes from NavMesh_AgentVoxelSize for id 0 at add time. Fields not
// written here keep whatever the record held.
void NavMeshSurface_OnAdd(App* app, void* record, Entity) {
    NavMeshSurface* s = static_cast<NavMeshSurface*>(record);
    s->size[0] = s->size[1] = 10.0f;
    s->layer_mask = 0xFFFFFFFFu;
    s->voxel_size = NavMesh_AgentVoxelSize(app, 0);
    s->tile_size = 256;
    s->min_region_area = 2.0f;
}

// New modifiers apply to children and to every agent bit.
void NavMeshModifier_OnAdd(App*, void* record, Entity) {
    NavMeshModifier* m = static_cast<NavMeshModifier*>(record);
    m->apply_to_children = 1;
    m->affected_agents = 0xFFFFFFFFu;
}

// A new volume is 4-by-4 and blocked, for every agent bit.
void NavMeshModifierVolume_OnAdd(App*, void* record, Entity) {
    NavMeshModifierVolume* v = static_cast<NavMeshModifierVolume*>(record);
    v->size[0] = v->size[1] = 4.0f;
    v->area = NAV_AREA_BLOCKED;
    v->affected_agents = 0xFFFFFFFFu;
}

// Start and end sit at x −1 and x 1; the link starts bidirectional and activated.
void NavMeshLink_OnAdd(App*, void* record, Entity) {
    NavMeshLink* l = static_cast<NavMeshLink*>(record);
    l->start_point[0] = -1.0f;
    l->end_point[0] = 1.0f;
    l->cost_modifier = -1.0f;
    l->bidirectional = 1;
    l->activated = 1;
}

// New obstacles have a 1-by-1 size and radius 0.5, and carve only when stationary.
void NavMeshObstacle_OnAdd(App*, void* record, Entity) {
    NavMeshObstacle* o = static_cast<NavMeshObstacle*>(record);
    o->size[0] = o->size[1] = 1.0f;
    o->radius = 0.5f;
    o->move_threshold = 0.1f;
    o->time_to_stationary = 0.5f;
    o->carve_only_stationary = 1;
}

namespace {

// Each entry pairs a name and a value kind with the member's byte offset from offsetof, so the
// offset follows the struct's layout; the kind has to match the member's type.
const KST_FieldDesc surface_fields[] = {
    {"agent_type_id", FIELD_INT, offsetof(NavMeshSurface, agent_type_id)},
    {"collect_objects", FIELD_INT, offsetof(NavMeshSurface, collect_objects)},
    {"size", FIELD_FLOAT2, offsetof(NavMeshSurface, size)},
    {"center", FIELD_FLOAT2, offsetof(NavMeshSurface, center)},
    {"layer_mask", FIELD_UINT, offsetof(NavMeshSurface, layer_mask)},
    {"use_geometry", FIELD_INT, offsetof(NavMeshSurface, use_geometry)},
    {"default_area", FIELD_INT, offsetof(NavMeshSurface, default_area)},
    {"override_voxel_size", FIELD_BOOL, offsetof(NavMeshSurface, override_voxel_size)},
    {"voxel_size", FIELD_FLOAT, offsetof(NavMeshSurface, voxel_size)},
    {"override_tile_size", FIELD_BOOL, offsetof(NavMeshSurface, override_tile_size)},
    {"tile_size", FIELD_INT, offsetof(NavMeshSurface, tile_size)},
    {"min_region_area", FIELD_FLOAT, offsetof(NavMeshSurface, min_region_area)},
    {"generate_links", FIELD_BOOL, offsetof(NavMeshSurface, generate_links)},
    {"navmesh_data", FIELD_NAVMESH_DATA, offsetof(NavMeshSurface, navmesh_data)},
};

const KST_FieldDesc modifier_fields[] = {
    {"override_area", FIELD_BOOL, offsetof(NavMeshModifier, override_area)},
    {"area", FIELD_INT, offsetof(NavMeshModifier, area)},
    {"ignore_from_build", FIELD_BOOL, offsetof(NavMeshModifier, ignore_from_build)},
    {"apply_to_children", FIELD_BOOL, offsetof(NavMeshModifier, apply_to_children)},
    {"affected_agents", FIELD_UINT, offsetof(NavMeshModifier, affected_agents)},
};

const KST_FieldDesc modifier_volume_fields[] = {
    {"size", FIELD_FLOAT2, offsetof(NavMeshModifierVolume, size)},
    {"center", FIELD_FLOAT2, offsetof(NavMeshModifierVolume, center)},
    {"area", FIELD_INT, offsetof(NavMeshModifierVolume, area)},
    {"affected_agents", FIELD_UINT, offsetof(NavMeshModifierVolume, affected_agents)},
    {"override_obstacles", FIELD_BOOL, offsetof(NavMeshModifierVolume, override_obstacles)},
};

const KST_FieldDesc link_fields[] = {
    {"agent_type_id", FIELD_INT, offsetof(NavMeshLink, agent_type_id)},
    {"start_point", FIELD_FLOAT2, offsetof(NavMeshLink, start_point)},
    {"end_point", FIELD_FLOAT2, offsetof(NavMeshLink, end_point)},
    {"width", FIELD_FLOAT, offsetof(NavMeshLink, width)},
    {"cost_modifier", FIELD_FLOAT, offsetof(NavMeshLink, cost_modifier)},
    {"bidirectional", FIELD_BOOL, offsetof(NavMeshLink, bidirectional)},
    {"area", FIELD_INT, offsetof(NavMeshLink, area)},
    {"auto_update_position", FIELD_BOOL, offsetof(NavMeshLink, auto_update_position)},
    {"activated", FIELD_BOOL, offsetof(NavMeshLink, activated)},
};

const KST_FieldDesc obstacle_fields[] = {
    {"shape", FIELD_INT, offsetof(NavMeshObstacle, shape)},
    {"center", FIELD_FLOAT2, offsetof(NavMeshObstacle, center)},
    {"size", FIELD_FLOAT2, offsetof(NavMeshObstacle, size)},
    {"radius", FIELD_FLOAT, offsetof(NavMeshObstacle, radius)},
    {"carving", FIELD_BOOL, offsetof(NavMeshObstacle, carving)},
    {"move_threshold", FIELD_FLOAT, offsetof(NavMeshObstacle, move_threshold)},
    {"time_to_stationary", FIELD_FLOAT, offsetof(NavMeshObstacle, time_to_stationary)},
    {"carve_only_stationary", FIELD_BOOL, offsetof(NavMeshObstacle, carve_only_stationary)},
};

// Length of a field table taken from its array type at compile time, so adding an entry updates
// the count passed below.
template <typename T, int N>
constexpr int32_t Count(const T (&)[N]) { return N; }

}  // namespace

// Each descriptor gives the type name, its size and alignment, four integers, the field table with
// its Count, three empty hook slots and the OnAdd hook last.
const KST_TypeDesc navmesh_surface_desc = {
    "NavMeshSurface", sizeof(NavMeshSurface), alignof(NavMeshSurface), 0, 0, 0, 1, surface_fields,
    Count(surface_fields), nullptr, nullptr, nullptr, NavMeshSurface_OnAdd,
};
// Unlike the surface, this descriptor has 0 as its fourth integer, as the obstacle's does.
const KST_TypeDesc navmesh_modifier_desc = {
    "NavMeshModifier", sizeof(NavMeshModifier), alignof(NavMeshModifier), 0, 0, 0, 0, modifier_fields,
    Count(modifier_fields), nullptr, nullptr, nullptr, NavMeshModifier_OnAdd,
};
const KST_TypeDesc navmesh_modifier_volume_desc = {
    "NavMeshModifierVolume", sizeof(NavMeshModifierVolume), alignof(NavMeshModifierVolume), 0, 0, 0, 1,
    modifier_volume_fields, Count(modifier_volume_fields), nullptr, nullptr, nullptr, NavMeshModifierVolume_OnAdd,
};
const KST_TypeDesc navmesh_link_desc = {
    "NavMeshLink", sizeof(NavMeshLink), alignof(NavMeshLink), 0, 0, 0, 1, link_fields, Count(link_fields),
    nullptr, nullptr, nullptr, NavMeshLink_OnAdd,
};
const KST_TypeDesc navmesh_obstacle_desc = {
    "NavMeshObstacle", sizeof(NavMeshObstacle), alignof(NavMeshObstacle), 0, 0, 0, 0, obstacle_fields,
    Count(obstacle_fields), nullptr, nullptr, nullptr, NavMeshObstacle_OnAdd,
};
