#pragma once
// The rigid step record: everything the physics keeps about simulated bodies
// between steps. It hangs off the physics world from the first Rigidbody2D on.
// The contact, solver and event members arrive with their stages.

#include <atomic>
#include <cstdint>

#include "physics2d/bodies/body_row.h"
#include "physics2d/contacts/contact_table.h"

struct ColliderCopy2D;
struct BodyCache2D;
struct ShapePoints2D;
struct EdgeSegment2D;
struct PairList2D;
struct SolverBody2D;
struct ContactRef2D;
struct ContactConstraint2D;
struct ContactInfo2D;
struct OneWayEntry2D;
struct JointRow;
struct JointBreakEntry2D;

// A body's motion for this step: what the contacts and the fat boxes read.
// All zero for a sleeping body.
struct BodyMotion2D {
    float linear_velocity[2];
    float angular_velocity;  // radians per second
    float max_extent;
};

// One Rigidbody2D as the last rebuild saw it (a changed type or simulated
// flag makes the tables be rebuilt).
struct RigidComponentEntry2D {
    Rigidbody2D* rigidbody;
    int32_t body_type;
    uint8_t simulated;
    uint8_t enabled;
    Entity entity;
};

struct RigidStepState {
    PhysicsBody2D* bodies;
    int32_t body_count;
    int32_t body_capacity;
    PhysicsBody2D* previous_bodies;
    int32_t previous_count;
    int32_t previous_capacity;
    RigidComponentEntry2D* components;
    int32_t component_count;
    int32_t component_capacity;
    int32_t* body_of_slot;  // entity slot -> body row, -1 none
    uint8_t* wake_marks;    // one per entity slot
    uint32_t slot_map_size;
    int32_t parented_count;
    int32_t dynamic_count;
    Entity mover_conflict;  // the entity of the last Rigidbody2D left out beside a Mover2D
    ShapeLocalPose2D* shape_locals;
    ColliderCopy2D* collider_copies;
    int32_t shape_capacity;
    BodyCache2D* body_caches;
    int32_t body_cache_capacity;
    ShapePoints2D* shape_points;  // pieces of the rigid polygon shapes
    int32_t shape_points_capacity;
    EdgeSegment2D* shape_edges;  // segments of the rigid edge shapes
    int32_t shape_edges_capacity;
    uint64_t* shape_ids;  // per index of the shape index space
    int32_t shape_id_capacity;
    uint8_t* body_kinematic;
    int32_t body_kinematic_capacity;
    std::atomic<int32_t> rebuild_requested;  // a body's collider changed its number of pieces
    int32_t seen_statics_version;
    uint8_t bounds_refresh;
    int32_t seen_mover_count;
    uint8_t body_grid_built;
    int32_t rigid_trigger_count;
    int32_t bodies_refreshed;  // slow-path bodies of the last refresh
    int32_t sleeping_count;
    uint8_t quiet;      // nobody woke or was sent to sleep in the last refresh
    uint8_t any_awake;
    // bodies already warned about a bad pose: keys are the entity with its halves swapped, plus 1
    uint64_t* warned;
    uint32_t warned_size;
    uint32_t warned_count;
    // collision event kinds someone listens to: 0 exit, 1 enter, 2 stay
    uint8_t event_wanted[3];
    uint8_t any_event_wanted;
    // the collision events of this tick by kind, handed to the event queue at its end
    unsigned char* event_batches[3];  // payloads of 92 bytes
    int32_t event_counts[3];
    int32_t event_capacities[3];
    // effectors: which effector met each body row last, and the one-way grouping entries
    int32_t* effector_marks;
    int32_t effector_mark_capacity;
    OneWayEntry2D* one_way_entries;
    int32_t one_way_entry_capacity;
    // the contact table
    ContactTable2D contact_table;
    // the broad phase: fat boxes of the rigid shapes and their place in the body grid
    float (*rigid_fat_boxes)[4];
    uint8_t* rigid_moved;  // 1 when the fat box was remade this step, 2 while merging
    uint64_t* rigid_grid_keys;
    uint32_t* rigid_grid_slots;
    uint64_t* rigid_new_keys;
    float* rigid_half_extents;
    int32_t rigid_broad_capacity;
    float seen_grid_cell;
    PairList2D* pair_lists;  // one per worker scratch record
    int32_t pair_list_count;
    int32_t* pair_order_counts;
    int32_t pair_order_capacity;
    BodyMotion2D* body_motion;
    int32_t body_motion_capacity;
    // entity pairs whose colliders must not collide (joints), sorted
    uint64_t* joint_filter_pairs;
    int32_t joint_filter_count;
    int32_t joint_filter_capacity;
    int32_t* static_shape_owner;  // slot + 1 of a static shape's nearest Rigidbody2D owner, 0 none
    int32_t static_shape_owner_capacity;
    // the solver: per-step rows, rebuilt every step
    float linear_slop;
    float sub_step;
    uint8_t* body_writable;  // awake and not kinematic: the solver writes its velocities
    int32_t body_writable_capacity;
    float (*body_start_center)[2];
    int32_t body_start_center_capacity;
    SolverBody2D* solver_bodies;
    int32_t solver_body_count;
    int32_t solver_body_capacity;
    ContactInfo2D* contact_infos;  // one per contact
    int32_t contact_info_capacity;
    ContactRef2D* contact_refs;
    int32_t contact_ref_capacity;
    ContactConstraint2D* overflow_constraints;
    int32_t overflow_capacity;
    int32_t bad_poses;  // bodies whose pose became non-finite in the last step
    int32_t* sleep_parents;  // the sleep pass's union-find over body rows
    int32_t sleep_parent_capacity;
    // filled by the solver stages
    int32_t constraint_count;
    int32_t constraint_count_copy;
    int32_t colour_count;
    // the colouring: colour c (0-23) of the contacts occupies positions
    // contact_colour_start[c] up to the next start; [24] starts the overflow set
    int32_t contact_colour_start[25];
    int32_t contact_ref_total;
    int32_t* contact_order;  // reference index per position
    int32_t contact_order_capacity;
    uint32_t* body_colours;  // bit c: a constraint of colour c writes the body
    int32_t body_colour_capacity;
    // joint rows, coloured like the contacts
    JointRow* joint_rows;
    int32_t joint_count;
    int32_t joint_capacity;
    int32_t* joint_order;
    int32_t joint_order_capacity;
    int32_t joint_colour_start[25];
    int32_t joint_total;
    // joints that broke in this step, acted on once every row is written back
    JointBreakEntry2D* joint_breaks;
    int32_t joint_break_count;
    int32_t joint_break_capacity;
    // the lane groups of the coloured contacts, 32-byte aligned inside one raw
    // block, with their side array of impulse totals
    float* lane_groups;
    float* lane_totals;  // null while no collision event has subscribers
    void* lane_groups_raw;
    uint64_t lane_groups_bytes;
    int32_t lane_group_count;
    int32_t lane_width;
    int32_t lane_group_colour_start[25];
    int32_t solver_threads;  // threads that took part in the last solve
};

void RigidStep_Free(RigidStepState* step);
