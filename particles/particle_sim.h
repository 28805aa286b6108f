#pragma once
// Inside the particle subsystem: the simulation record of one ParticleSystem
// (its particles as parallel streams used as a ring buffer, with every state
// that lives between frames), the App's particle state that holds the records
// by entity slot, and the calls the subsystem's parts make of one another.

#include <cstddef>
#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "physics2d/snapshots/shape_snapshot.h"
#include "render/render_rows.h"
#include "world/entity/entity.h"

struct App;
struct ParticleSystem;

// One pending sub-emitter event: what a child system needs to emit for one
// parent particle (handed over on the main thread after the simulation).
struct SubEmitEvent {
    int32_t slot;
    int32_t count;  // -1: the child's own bursts decide
    float from_position[3];
    float to_position[3];
    float velocity[3];
    float color[4];
    float size[3];
    float rotation[3];
    float age;
    float lifetime;
    uint32_t seed;
};

// One particle collision of the last step; packed without gaps (44 bytes),
// as game code reads it.
#pragma pack(push, 4)
struct ParticleCollisionEvent {
    float position[3];  // world
    float normal[3];
    float velocity[3];  // world, before the response
    Entity collider;    // the shape's collider, or the plane's entity
};
#pragma pack(pop)

// One time-stamped point of a particle's trail.
struct TrailPoint {
    float position[3];  // world space with world-space trails, else simulation space
    double time;        // the trail clock when pushed
};

// The trail of one particle: a ring of points, fed while the particle lives
// and fading point by point once it died (orphaned).
struct TrailSlot {
    TrailPoint* points;
    int32_t capacity;
    int32_t head;  // oldest point
    int32_t count;
    float lifetime;
    float width_scale;
    float color[4];
    float last_position[3];
    uint32_t particle_seed;  // also the ribbon seed of the trail
    uint32_t step_stamp;
    uint8_t in_use;
    uint8_t orphaned;
};

// One polyline vertex of a trail or ribbon, in world space.
struct TrailVertex {
    float position[3];
    float width;
    float color[4];
    float distance;     // along the line from the first vertex
    uint32_t packed[2];  // the colour as half floats
};

struct BodyForce {
    Entity body;
    float force[2];
    float point[2];
};

// One cell of the voxel cache of static shapes: its shapes are a run of
// `voxel_shapes`.
struct VoxelEntry {
    int32_t x;
    int32_t y;
    int32_t first;
    int32_t count;
    uint8_t used;
};

struct ForceFieldCopy;
struct ParticleRecord;

struct ParticleSim {
    Entity entity;
    int32_t capacity;
    int32_t count;
    int32_t head;
    // the streams, `capacity` elements each
    float (*position)[3];
    float (*velocity)[3];
    float (*rotation)[3];
    float (*birth_size)[3];
    float (*birth_color)[4];
    float* lifetime;
    float* age;
    uint32_t* seed;
    float (*total_velocity)[3];
    float (*size)[3];
    float (*color)[4];
    int32_t* sheet_frame;
    // optional streams (null until a module needs them)
    uint8_t* trigger_state;
    int32_t* trail_slot;
    int32_t* particle_id;
    uint32_t* ribbon_group;
    float (*birth_sub_state)[16];
    // play state
    int32_t playing;
    int32_t paused;
    int32_t emitting;
    int32_t stop_reported;
    int32_t restart;
    float time;
    float delay_left;
    float rate_accumulator;
    float distance_accumulator;
    int32_t burst_cycles_done[8];
    float burst_next_time[8];
    uint32_t random_state;
    float arc_phase;
    int32_t visible;
    float catchup_time;
    int32_t stop_pending;
    // frames
    float sim_origin[3];
    float sim_axes[3][3];
    float emitter_position[3];
    float emitter_axes[3][3];
    float emitter_scale[3];
    float last_emitter_position[3];
    int32_t has_last_position;
    float gravity[3];
    float emitter_velocity[3];
    float noise_scroll;
    const ConvexPiece* shape_points;
    int32_t shape_point_count;
    uint8_t visual_modules_active;
    uint8_t velocity_modules_active;
    App* app;
    uint8_t previous_position_valid;
    // scratch streams of collision, triggers and birth sub-emitters
    float (*previous_position)[3];
    float* speed_factor;
    uint8_t* removal_mark;
    uint8_t* trigger_exit_bits;
    int32_t scratch_capacity;
    // collision planes
    float plane_positions[8][3];
    float plane_normals[8][3];
    Entity plane_entities[8];
    int32_t plane_count;
    ParticleCollisionEvent* collision_events;
    int32_t collision_event_count;
    int32_t collision_event_capacity;
    uint8_t collision_flag;
    BodyForce* body_forces;
    int32_t body_force_count;
    int32_t body_force_capacity;
    // trigger colliders' shapes
    ShapeSnapshot2D* trigger_shapes;
    int32_t* trigger_shape_collider;
    int32_t trigger_shape_count;
    int32_t trigger_shape_capacity;
    uint8_t trigger_flag;
    // shapes gathered for the step's collision, with their grid
    ShapeSnapshot2D* collision_shapes;
    int32_t collision_shape_count;
    int32_t collision_shape_capacity;
    int32_t* shape_stamps;
    int32_t stamp_counter;
    int32_t* grid_cell_start;
    int32_t grid_cell_start_capacity;
    int32_t* grid_items;
    int32_t grid_items_capacity;
    int32_t* grid_fill;
    int32_t grid_fill_capacity;
    float grid_bounds[4];
    float grid_inv_cell[2];
    int32_t grid_cols;
    int32_t grid_rows;
    // static shapes cached by voxel
    VoxelEntry* voxel_table;
    int32_t voxel_capacity;
    int32_t voxel_count;
    ShapeSnapshot2D* voxel_shapes;
    int32_t voxel_shape_count;
    int32_t voxel_shape_capacity;
    int32_t voxel_statics_version;
    uint32_t voxel_mask;
    float voxel_size;
    // particles inside, outside, entering and leaving trigger colliders
    int32_t* trigger_list[4];
    uint8_t* trigger_list_bits[4];
    int32_t trigger_list_count[4];
    int32_t trigger_list_capacity[4];
    // scratch of the external forces
    float* attraction_blend;
    int32_t attraction_blend_capacity;
    float (*external_delta)[3];
    int32_t external_delta_capacity;
    // sub-emitters
    uint8_t driven_by_parent;
    uint8_t sub_type_mask;
    const ParticleSystem* sub_systems[8];
    SubEmitEvent* sub_queue;
    int32_t sub_queue_count;
    int32_t sub_queue_capacity;
    // external forces
    const ForceFieldCopy* force_fields;
    int32_t* force_field_list;
    int32_t force_field_count;
    int32_t force_field_capacity;
    uint64_t prepared_update;
    int32_t next_particle_id;
    // render scratch of one view, `render_capacity` elements each
    SpriteInstance* quads;
    float (*mesh_matrices)[16];
    float (*mesh_colors)[4];
    int32_t* draw_order;       // draw position -> sequence index
    float* sort_keys;          // by sequence index
    float (*world_positions)[3];  // by sequence index
    int32_t render_capacity;
    float (*sheet_uvs)[4];
    int32_t sheet_uv_capacity;
    // trails
    TrailSlot* trails;
    int32_t trail_count;
    int32_t trail_capacity;
    int32_t* free_trails;
    int32_t free_trail_count;
    int32_t free_trail_capacity;
    uint32_t trail_step;
    double trail_clock;
    TrailVertex* trail_vertices;
    int32_t trail_vertex_capacity;
    uint64_t* ribbon_order;       // ribbon-mode scratch: ribbon << 32 | newest-first position
    int32_t ribbon_order_capacity;
    SpriteInstance* trail_quads;  // corner form
    int32_t trail_quad_count;
    int32_t trail_quad_capacity;
    int32_t trail_texture;
    float trail_uv[4];
    float render_origin[3];
    float render_axes[3][3];
    float trail_bounds_center[3];
    float trail_bounds_radius;
    uint8_t trails_built;
};

// A camera's last eye position and velocity, for stretched particles.
struct ViewVelocitySlot {
    Entity camera;
    float last_eye[3];
    float velocity[3];
    uint64_t stamp;  // update counter of the last refresh
    int32_t in_use;
};

struct ParticleSystemRenderer;

// One system a view draws.
struct ViewSystem {
    ParticleSim* sim;
    const ParticleSystem* system;
    const ParticleSystemRenderer* renderer;
    uint8_t renderer_enabled;
};

// The App's particle state: every simulation record, found by entity slot.
struct ParticleState {
    ParticleSim** sims;
    int32_t sim_capacity;
    ParticleSim** live;
    int32_t live_count;
    int32_t live_capacity;
    uint64_t update_counter;
    // the active force fields, copied once per update
    ForceFieldCopy* field_copies;
    int32_t field_copy_count;
    int32_t field_copy_capacity;
    // per-frame scratch of the driver, kept between frames
    ParticleSim** prepared;
    const ParticleSystem** prepared_components;
    float* prepared_dt;
    float* prepared_distance;
    float (*prepared_velocity)[3];
    int32_t prepared_capacity;
    // colliders already reported for one system in this update
    Entity* reported_colliders;
    int32_t reported_capacity;
    // the renderer's state between views
    ViewVelocitySlot view_velocities[8];
    ViewSystem* view_list;
    int32_t view_list_capacity;
};

// ---- records (particle_records.cpp) ----
// The entity's record, or null; with `create` the state and record are made
// as needed. A record of an older generation is freed on the way.
ParticleSim* SimOf(App* app, Entity entity, int create);
void FreeSim(ParticleSim* sim);
// Gives every stream `capacity` elements, keeping the oldest particles in
// ring order at slots 0 onward. 0 when memory runs out (nothing changed).
int Reserve(ParticleSim* sim, int32_t capacity);
// Reorders the streams so that live particle i sits in slot i; 0 when a
// temporary buffer cannot be had (nothing changed).
int SimUnroll(ParticleSim* sim);
// Drops every particle whose removal mark is set, keeping the order.
void CompactDead(ParticleSim* sim);
// Splits a column-major world matrix into translation, unit axes and (when
// asked) per-axis scale.
void Decompose(const float matrix[16], float position[3], float axes[3][3], float scale[3]);
// Grows an owned array to hold `needed` elements (doubling from `first`); 0
// when memory runs out, the array kept.
int GrowOwned(void** array, int32_t* capacity, int32_t needed, size_t element_size, int32_t first);
// The ring slot of live particle j.
inline int32_t RingSlot(const ParticleSim* sim, int32_t j) {
    int64_t slot = int64_t(sim->head) + j;
    return int32_t(slot >= sim->capacity ? slot - sim->capacity : slot);
}

// ---- random numbers ----
// Advances the system's xorshift32 state and returns the fraction in [0, 1).
inline float Rand01(uint32_t* state) {
    uint32_t x = *state ? *state : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return float(x >> 8) * (1.0f / 16777216.0f);
}

// ---- component hooks' side (driver) ----
void Particles_ComponentEnabled(App* app, Entity entity, int enabled);
void Particles_ComponentRemoved(App* app, Entity entity);
// Refreshes the record's frames, gravity, links and shapes for a step.
void PrepareSim(App* app, ParticleSim* sim, const ParticleSystem* ps, const float gravity[2]);
// The 2D physics gravity (x, y).
void Particles_Gravity(App* app, float out[2]);

// ---- time stepping and emission (emission.cpp) ----
void StartSystem(const ParticleSystem* ps, ParticleSim* sim);
void Simulate(const ParticleSystem* ps, ParticleSim* sim, float dt, float distance, const float velocity[3]);
void SimulateStill(const ParticleSystem* ps, ParticleSim* sim, float dt);
void PlayOne(App* app, Entity entity, const ParticleSystem* ps, ParticleSim* sim);
void SimulateOne(App* app, Entity entity, const ParticleSystem* ps, ParticleSim* sim, float time, int restart);
// The first spawn of a batch of n worth making: a ring-buffer mode replaces
// the oldest particle, so of a batch larger than the ring only the last
// `capacity` particles can survive it.
int32_t FirstKeptSpawn(const ParticleSystem* ps, const ParticleSim* sim, int32_t n);
// The emission cycle's length: the duration, at least 0.05 s.
float CycleLength(const ParticleSystem* ps);

// ---- spawning (spawn.cpp) ----
void Spawn(const ParticleSystem* ps, ParticleSim* sim, int32_t index, int32_t count, const float offset[3],
           float pre_age, float birth_fraction);
void RandUnit(uint32_t* state, float out[3]);
float ArcAngle(const ParticleSystem* ps, ParticleSim* sim, int32_t index, int32_t count);

// ---- control (control.cpp) ----
// The caller's view of the particle in ring slot i.
void ReadParticle(const ParticleSim* sim, int32_t i, ParticleRecord* out);
// Writes a record's position, velocity, rotation, start size and colour,
// lifetime and age (from the remaining lifetime, at least 0) into slot i.
void WriteParticle(ParticleSim* sim, int32_t i, const ParticleRecord* r);

// ---- collision and triggers (interact/) ----
// Signed distance from a point to the shape's core (its points without the
// radius) and the outward unit normal there.
float CoreDistance(const ShapeSnapshot2D* shape, const float point[2], float normal[2]);
void CollisionPass(const ParticleSystem* ps, ParticleSim* sim, float dt);
void TriggerPass(const ParticleSystem* ps, ParticleSim* sim);
void FreeInteractScratch(ParticleSim* sim);

// ---- sub-emitters (subemitters/) ----
// Queues one event of the parent particle at `index` for slot `slot`.
void SubPush(ParticleSim* sim, int32_t slot, int32_t count, const float from[3], const float to[3],
             const float velocity[3], int32_t index);
void SubBirthPass(const ParticleSystem* ps, ParticleSim* sim, float dt);
void SubProcess(App* app, ParticleState* state, const ParticleSystem* ps, ParticleSim* sim, const float gravity[2],
                float dt);

// ---- noise and external forces (forces/) ----
void NoiseSample(float out[3], const ParticleSystem* ps, const float position[3], float scroll);
// The noise of particle i at normalised age t: adds its velocity, sets the
// rotation rates (degrees per second) and the size factor.
void NoiseEffect(const ParticleSystem* ps, const ParticleSim* sim, int32_t i, float t, float velocity[3],
                 float rates[3], float* size_factor);
int ExternalPass(const ParticleSystem* ps, ParticleSim* sim, float dt);
// Copies every active force field for this update (frame, ranges, record).
void CopyForceFields(App* app, ParticleState* state);

// ---- the end of a step: identifier streams and trails (trail_feed.cpp) ----
void FeedTrails(const ParticleSystem* ps, ParticleSim* sim, float dt);
// Advances the trail clock and feeds, expires and releases the particle-mode
// trail slots.
void StepTrailSlots(const ParticleSystem* ps, ParticleSim* sim, float dt);

// ---- the step and the modules (advance.cpp) ----
void StepParticles(const ParticleSystem* ps, ParticleSim* sim, float dt, float cycle_fraction);
void Advance(const ParticleSystem* ps, ParticleSim* sim, float dt, float system_t);
void SubDeath(const ParticleSystem* ps, ParticleSim* sim, int32_t index);
// Writes the current size, colour and sheet frame of ring slot `index` and
// returns the frame (0 without a texture sheet).
int32_t Visuals(const ParticleSystem* ps, ParticleSim* sim, int32_t index, float t, float speed, float size_factor);

// ---- trails (render/trails.cpp) ----
// Appends a point after the newest, doubling the ring when full (16 points
// first); on allocation failure the point is dropped.
void TrailPush(TrailSlot* slot, const float position[3], double time);
// Frees every slot in use and sets every trail_slot element to -1.
void TrailReset(ParticleSim* sim);
// Frees the trail memory of a record (its slots' rings and the scratch).
void FreeTrails(ParticleSim* sim);
