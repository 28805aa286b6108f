#pragma once
// What the navigation update keeps between frames: which instance each
// surface placed and where each link component was last placed. Obstacle
// records join it with obstacle carving.
#include <cstdint>

#include "navigation/navmesh_world/navmesh_world.h"

struct NavSurfaceEntry {
    Entity entity;
    int32_t data_id;
    int32_t instance;  // handle of the placed instance; 0 = not placed
};

struct NavLinkCacheEntry {
    Entity entity;
    float matrix[16];  // the entity's world matrix when last placed
    NavMeshLink link;  // the component as last placed
};

struct NavUpdateState {
    NavSurfaceEntry* surfaces;
    int32_t surface_count;
    uint64_t surface_structure;  // the world's change counter at the last rebuild
    uint8_t surfaces_valid;

    NavLinkCacheEntry* links;
    int32_t link_count, link_capacity;
    int32_t link_instance_structure;  // instance structure at the last generated-link pass
    uint8_t links_valid;
};

struct NavigationState;
// The update record of the world, made on first use; null when out of memory.
NavUpdateState* NavUpdateStateOf(NavigationState* world);
void NavUpdateStateFree(NavigationState* world);
