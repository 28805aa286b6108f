#pragma once
// The movers' part of the physics world: the mover table (one shape per
// Mover2D, numbered after the static shapes in the shape index), the
// per-mover arrays of the refresh, the grid sync and the solve, the pose rows
// of the write-back and the scheduling buffers of a solve.

#include <cstdint>

#include "physics2d/shapes/shape.h"

struct App;
struct Physics2DState;
struct QueryScratch2D;
struct Mover2D;

// A mover's interpolation pose: carried over rebuilds by entity.
struct MoverPose2D {
    void* transform;
    uint32_t slot;
    uint32_t generation;
    float previous_position[2];
    float position[2];
    float previous_angle;
    float angle;
    float shown_position[2];  // the local pose last written to the Transform
    float shown_angle;
    uint32_t tick_stamp;
    uint16_t tick_interval;  // ticks over which the pose interpolates; 0 none
    uint8_t interpolate;
    uint8_t has_parent;
    uint8_t shown_valid;  // 0 makes the refresh place the mover from its Transform
};

// Bits of `flags`: the layer, then these.
enum : uint32_t { MOVER_NOT_SOLID = 256u, MOVER_TRIGGER = 512u, MOVER_ONE_WAY = 1024u };

struct MoverWorld2D {
    PhysicsShape2D* shapes;
    PlacedShape2D* placed;
    ShapePoints2D* points;
    int32_t capacity;  // of the table and every per-mover array
    // per mover
    float (*bounds)[4];  // placed bounds after a refresh, fat bounds during a solve
    uint64_t* keys;      // key held by the mover grid
    uint32_t* slots;     // position in the mover grid
    uint8_t* dirty;
    uint32_t* flags;
    uint8_t* solve;
    uint8_t* frame;
    uint8_t* rotating;
    uint64_t* chunk_key;
    uint8_t* trigger;
    uint8_t* kinematic;
    float* push;
    float (*ride_delta)[2];
    uint8_t* kinematic_moved;
    float* push_reach;
    uint8_t* key_changed;
    uint32_t* changed;
    float* step_time;
    // the rigid step: fat boxes for the pair finding, solver body rows and pushing contacts
    float (*fat_boxes)[4];
    uint8_t* fat_moved;
    int32_t* solver_body;
    int32_t* contact_counts;
    int32_t* solve_list;
    int32_t* frame_list;
    PlacedShape2D* snapshots;
    float (*snapshot_points)[4][2];
    int32_t snapshot_capacity;
    int32_t solve_count;
    int32_t frame_count;
    // pose rows of this list and the previous one
    MoverPose2D* poses;
    MoverPose2D* poses_prev;
    int32_t poses_capacity;
    int32_t poses_prev_capacity;
    int32_t previous_count;
    // per entity slot
    int32_t* prev_index;
    int32_t* index;
    float (*ride_offset)[2];
    uint32_t index_size;
    int32_t* parented;
    int32_t parented_count;
    int32_t parented_capacity;
    // counts of the gather
    int32_t trigger_count;
    int32_t kinematic_count;
    int32_t pushing_count;
    int32_t one_way_count;
    int32_t grid_built;
    int32_t moved;  // poses changed since the last grid sync
    uint32_t parallel_now;
    // kinematic movers of the current solve
    float (*kinematic_sweeps)[4];
    int32_t sweep_count;
    int32_t sweep_capacity;
    float kinematic_max_step;
    float kinematic_max_turn;
    float kinematic_max_radius;
    // scheduling of a solve
    uint64_t* chunk_keys;
    uint32_t* chunk_movers;
    uint64_t* chunk_sort_keys;
    uint32_t* chunk_sort_movers;
    int32_t chunk_capacity;
    uint32_t (*chunks[4])[2];  // per class: first position in the sorted arrays, count
    int32_t chunk_count[4];
    int32_t chunk_list_capacity[4];
    int32_t* serial;
    int32_t serial_count;
    float chunk_size;
    float worker_growth[64];  // largest fat-box growth each worker's prepare jobs saw
};

// Rebuilds the mover table from the active Mover2D components, carrying the
// pose rows over by entity; 0 when memory runs out.
int MoverTable_Build(Physics2DState* world, App* app);
// Forgets the content and keeps the allocations.
void MoverWorld_Clear(MoverWorld2D* movers);
void MoverWorld_Free(MoverWorld2D* movers);
// Room in the scheduling buffers for every mover; 0 when memory runs out.
int MoverWorld_Reserve(MoverWorld2D* movers, int32_t mover_count);

// The Mover2D record of mover row i.
inline Mover2D* MoverRecord(const MoverWorld2D& m, int32_t i) { return static_cast<Mover2D*>(m.shapes[i].mover); }
