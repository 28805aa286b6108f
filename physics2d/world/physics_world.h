#pragma once
// The 2D physics world: every table, cache and setting of the physics of one
// engine context, held in the context's physics2d member. Made with its
// defaults by the first physics call (Phys), emptied with the world of
// entities (Physics2D_ClearWorld) and freed with the application
// (Physics2D_Shutdown). Later stages add their tables here.

#include <cstddef>
#include <cstdint>

#include "physics2d/broadphase/shape_grid.h"
#include "physics2d/mover/mover_world.h"
#include "physics2d/physics2d.h"
#include "physics2d/queries/query_index_types.h"
#include "physics2d/solver/solve_backoff.h"
#include "world/entity/entity.h"

struct App;
struct PhysicsMaterial2DRow;
struct PolygonGeometry2D;
struct TilemapGeometry2D;
struct CompositeCache2D;
struct CompositeSource2D;
struct ConvexPiece;
struct PhysicsShape2D;
struct PlacedShape2D;
struct ShapePoints2D;
struct EdgeSegment2D;
struct RigidStepState;
struct StaticCheck2D;
struct StaticSource2D;
struct StaticCell2D;
struct QueryScratch2D;
struct TriggerItem2D;
struct TriggerHit2D;

// The overlaps of every trigger at one update: per trigger (in key order)
// the run of overlapping colliders in `others`, sorted by their key.
struct TriggerOverlapSet2D {
    Entity* triggers;
    int32_t* first;
    int32_t* count;
    int32_t trigger_count;
    int32_t trigger_capacity;
    Entity* others;
    int32_t other_count;
    int32_t other_capacity;
};

struct Physics2DState {
    float cell_size;       // "cell_size": base cell of the grids; 0 automatic
    int32_t chunk_cells;   // "chunk_cells": cells per chunk of the ordered mover solve
    float grid_cell;       // base cell in use now
    float linear_slop;     // touching tolerance of contacts and one-way platforms
    uint32_t layer_masks[32];  // bit J of entry L: layers L and J collide
    uint64_t world_version;    // the World's structure version at the last list rebuild
    int32_t lists_built;       // 0 makes the next pass rebuild the tables
    // static shapes: colliders of no body and no mover
    PhysicsShape2D* static_shapes;
    StaticCheck2D* static_checks;
    StaticSource2D* static_sources;
    int32_t static_count;
    int32_t static_capacity;
    int32_t ticked;            // a tick ran since the last frame pass
    // the static shape index
    float (*static_bounds)[4];
    uint32_t* static_levels;
    int32_t static_bounds_rows;  // rows that both of the two arrays above hold
    StaticCell2D* static_cells;
    uint32_t static_cell_capacity;
    uint32_t static_cell_used;
    int32_t static_stamp;
    int32_t* static_items;
    uint32_t static_item_capacity;
    uint32_t static_level_mask;
    float static_level_size[6];
    int32_t* static_pending;
    int32_t static_pending_count;
    int32_t static_pending_capacity;
    int32_t static_index_dirty;
    float statics_bounds[4];
    int32_t* static_oversized;  // statics too large for cells, tested by every gathering
    int32_t static_oversized_count;
    int32_t static_oversized_capacity;
    int32_t mover_count;  // rows of the mover table (movers.shapes)
    // trigger shapes of no body and no mover
    PhysicsShape2D* trigger_shapes;
    int32_t trigger_count;
    int32_t trigger_capacity;
    ShapePoints2D* polygon_points;
    int32_t polygon_points_capacity;
    EdgeSegment2D* edge_segments;
    int32_t edge_segments_capacity;
    PlacedShape2D* static_placed;
    PlacedShape2D* trigger_placed;
    int32_t static_placed_capacity;
    int32_t trigger_placed_capacity;
    // shapes of colliders owned by a simulated body, grouped by body
    PhysicsShape2D* rigid_shapes;
    PlacedShape2D* rigid_placed;
    int32_t* rigid_shape_body;
    uint32_t* rigid_shape_flags;  // filter code: layer, no-contact (bit 8), trigger (9), one-way (10)
    int32_t rigid_shape_count;
    int32_t rigid_shape_capacity;
    int32_t rigid_placed_capacity;
    int32_t rigid_trigger_count;
    RigidStepState* step;  // from the first Rigidbody2D on
    int32_t one_way_static_count;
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
    // tilemap collider geometry, one record per TilemapCollider2D
    TilemapGeometry2D* tilemap_geometry;
    int32_t tilemap_geometry_count;
    int32_t tilemap_geometry_capacity;
    // composite colliders: a cache per component, the sources of the last
    // sync and the source pieces of one rebuild
    CompositeCache2D* composite_caches;
    int32_t composite_cache_count;
    int32_t composite_cache_capacity;
    CompositeSource2D* composite_sources;
    int32_t composite_source_count;
    int32_t composite_source_capacity;
    ConvexPiece* composite_pieces;
    int32_t composite_piece_capacity;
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
    int32_t statics_version;  // raised whenever the static shapes change
    uint64_t statics_hash;
    uint8_t statics_changed;
    uint64_t query_index_version;
    uint32_t simulation_mode;  // 0 fixed_update, 1 update, 2 script
    // the grids of moving shapes and the per-thread gathering scratch
    ShapeGrid2D body_grid;
    ShapeGrid2D mover_grid;
    float mover_margin;  // the mover solve's largest motion, widening mover-grid searches
    QueryScratch2D* worker_scratch;  // one per job worker plus one for the calling thread
    int32_t worker_scratch_count;
    // set once some shape uses such an effector; they switch on the contact rules
    uint8_t has_platforms;
    uint8_t has_platform_grouping;
    uint8_t has_surface_effectors;
    uint8_t effectors_applied;  // some effector added drag in the last tick
    // the trigger pass: items, merged hits, and two overlap sets used by turns
    TriggerItem2D* trigger_items;
    int32_t trigger_item_capacity;
    TriggerHit2D* trigger_hits;
    int32_t trigger_hit_capacity;
    TriggerOverlapSet2D trigger_sets[2];
    int32_t trigger_set_current;
    MoverWorld2D movers;  // the mover table, its per-mover arrays and the solve's buffers
    QueryIndexes2D query_indexes;  // entity to shapes and to touches, built by the first query after a pass
    SolveBackoff2D solve_backoff;  // whether the rigid solve leaves the job workers out on a busy machine
};

// The context's physics world, made with its defaults on first use; null
// without a context or memory.
Physics2DState* Phys(App* app);

// Table growth: nothing when `capacity` holds `needed`; else doubles from 64
// (128 when more than 64 are needed at once) until it does. 0 when the
// reallocation fails, the old array and capacity kept.
int Grow(void** array, int32_t* capacity, int32_t needed, size_t element_size);
template <typename T>
int GrowArray(T** array, int32_t* capacity, int32_t needed) {
    void* a = *array;
    const int ok = Grow(&a, capacity, needed, sizeof(T));
    *array = static_cast<T*>(a);
    return ok;
}
