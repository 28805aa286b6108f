#pragma once
// The 2D physics world: every table, cache and setting of the physics of one
// engine context, held in the context's physics2d member. Made with its
// defaults by the first physics call (Phys), emptied with the world of
// entities (Physics2D_ClearWorld) and freed with the application
// (Physics2D_Shutdown). Later stages add their tables here.

#include <cstdint>

#include "physics2d/physics2d.h"

struct App;
struct PhysicsMaterial2DRow;
struct PolygonGeometry2D;

struct Physics2DState {
    float cell_size;       // "cell_size": base cell of the grids; 0 automatic
    int32_t chunk_cells;   // "chunk_cells": cells per chunk of the ordered mover solve
    float grid_cell;       // base cell in use now
    float linear_slop;     // touching tolerance of contacts and one-way platforms
    uint32_t layer_masks[32];  // bit J of entry L: layers L and J collide
    uint64_t world_version;    // the World's structure version at the last list rebuild
    int32_t lists_built;       // 0 makes the next pass rebuild the tables
    int32_t ticked;            // a tick ran since the last frame pass
    uint32_t mover_contacts;   // "mover_contacts": 1 parallel, 0 ordered
    uint32_t queries_hit_triggers;
    uint32_t queries_start_in_colliders;
    int32_t query_index_ready;
    // cached convex pieces of the polygon colliders, found by component id
    PolygonGeometry2D* polygon_geometry;
    int32_t polygon_geometry_count;
    int32_t polygon_geometry_capacity;
    int32_t* polygon_geometry_index;  // 1-based rows, 0 empty
    uint32_t polygon_geometry_index_size;  // a power of two
    int32_t shared_edges_present;          // some piece has a shared edge
    KST_Physics2DRigidSettings rigid;
    PhysicsMaterial2DRow* materials;  // row 0 exists and is never used
    int32_t material_count;
    int32_t material_capacity;
    uint8_t callbacks_on_disable;
    double rigid_ms;   // rigid step time since the last frame pass
    uint64_t tick_count;
    double tick_ms;    // tick time since the last frame pass
    int32_t movers_solved;
    int32_t movers_serial;
    int32_t frame_ticks;
    int32_t mover_peak;
    Physics2DStats stats;
    uint32_t simulation_mode;  // 0 fixed_update, 1 update, 2 script
};

// The context's physics world, made with its defaults on first use; null
// without a context or memory.
Physics2DState* Phys(App* app);
