/*
 * Declares a particle system's settings, together with the fixed array limits, the mode numbers
 * and the nested records (bursts, sub-emitter links, custom data) they use, and the type's field
 * table and hooks. Each step the simulation code branches on these integers and flags. For
 * example, trails_mode and trails_ratio decide which particles get trail slots, and the sheet_*
 * fields decide how a frame is counted. Each fixed array member sits beside an int32_t count
 * field.
 */
#pragma once
// The ParticleSystem component (type 58): only the serialized settings of a
// particle system, grouped by module. The simulation reads it and never writes
// it; what lives between frames is in the system's ParticleSim.

#include <cstdint>

#include "world/curves/curves.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

// Sizes of the fixed arrays below. ParticleSim's burst_cycles_done, burst_next_time, sub_systems
// and plane arrays also hold eight entries, so a change here must be matched there.
enum { PARTICLE_BURSTS = 8, PARTICLE_SUB_EMITTERS = 8, PARTICLE_PLANES = 8, PARTICLE_TRIGGER_COLLIDERS = 8,
       PARTICLE_EXTERNAL_LIST = 8, PARTICLE_SHEET_SPRITES = 16 };

// Stop actions, culling modes and ring-buffer modes as the simulation reads them.
enum { PARTICLE_STOP_NONE = 0, PARTICLE_STOP_DISABLE = 1, PARTICLE_STOP_DESTROY = 2, PARTICLE_STOP_CALLBACK = 3 };
// Values of culling_mode.
enum { PARTICLE_CULL_AUTOMATIC = 0, PARTICLE_CULL_CATCH_UP = 1, PARTICLE_CULL_PAUSE = 2, PARTICLE_CULL_ALWAYS = 3 };
// Values of shape_type.
enum { PARTICLE_SHAPE_SPHERE = 0, PARTICLE_SHAPE_HEMISPHERE = 1, PARTICLE_SHAPE_CONE = 2, PARTICLE_SHAPE_DONUT = 3,
       PARTICLE_SHAPE_BOX = 4, PARTICLE_SHAPE_CIRCLE = 5, PARTICLE_SHAPE_EDGE = 6, PARTICLE_SHAPE_RECTANGLE = 7,
       PARTICLE_SHAPE_SPRITE = 8, PARTICLE_SHAPE_SPRITE_RENDERER = 9 };
// Values of ParticleSubEmitter::type.
enum { PARTICLE_SUB_BIRTH = 0, PARTICLE_SUB_COLLISION = 1, PARTICLE_SUB_DEATH = 2, PARTICLE_SUB_TRIGGER = 3,
       PARTICLE_SUB_MANUAL = 4 };

// One emission burst; a system holds up to PARTICLE_BURSTS of them in bursts, with burst_count
// giving how many.
struct ParticleBurst {
    float time;
    MinMaxCurve count;
    int32_t cycles;     // 0 or less: no limit within a cycle
    float interval;
    float probability;
};

// Links a child system's entity to one trigger type of this system.
struct ParticleSubEmitter {
    Entity system;
    int32_t type;         // PARTICLE_SUB_*
    uint32_t properties;  // inheritance bits
    float probability;
};

// Settings of one custom data stream: a vector of 1-4 curves or a colour gradient, chosen by mode.
struct ParticleCustomData {
    int32_t mode;        // 0 off, 1 vector, 2 colour
    int32_t components;  // 1-4
    MinMaxCurve x, y, z, w;
    MinMaxGradient color;
};

// Every module's settings in one flat record. Module flags such as size_enabled and color_enabled
// gate whether the step applies that module at all.
struct ParticleSystem {
    // main
    float duration;
    uint8_t looping;
    uint8_t prewarm;
    uint8_t play_on_awake;
    uint8_t auto_random_seed;
    uint32_t random_seed;
    MinMaxCurve start_delay;
    MinMaxCurve start_lifetime;
    MinMaxCurve start_speed;
    uint8_t start_size_3d;
    MinMaxCurve start_size, start_size_y, start_size_z;
    uint8_t start_rotation_3d;
    MinMaxCurve start_rotation, start_rotation_x, start_rotation_y;
    float flip_rotation;
    MinMaxGradient start_color;
    MinMaxCurve gravity_modifier;
    int32_t simulation_space;  // 0 local, 1 world, 2 custom
    Entity custom_simulation_space;
    float simulation_speed;
    int32_t delta_time;        // 1 unscaled
    int32_t scaling_mode;      // 0 hierarchy, 1 local, 2 shape
    int32_t max_particles;
    int32_t emitter_velocity_mode;
    int32_t stop_action;
    int32_t culling_mode;
    // FirstKeptSpawn treats a ring-buffer mode as replacing the oldest particle, so a batch bigger
    // than the ring only keeps its last capacity spawns.
    int32_t ring_buffer_mode;
    float ring_buffer_loop_range[2];
    // emission
    uint8_t emission_enabled;
    MinMaxCurve rate_over_time;
    MinMaxCurve rate_over_distance;
    int32_t burst_count;
    ParticleBurst bursts[PARTICLE_BURSTS];
    // shape
    uint8_t shape_enabled;
    int32_t shape_type;
    float radius;
    float radius_thickness;
    float angle;
    float arc;
    int32_t arc_mode;
    float arc_spread;
    MinMaxCurve arc_speed;
    float length;
    int32_t cone_emit_from, box_emit_from, mesh_emit_from;
    float box_thickness[3];
    float donut_radius;
    uint32_t shape_sprite;
    float shape_position[3], shape_rotation[3], shape_scale[3];
    uint8_t align_to_direction;
    float randomize_direction, spherize_direction, randomize_position;
    // velocity over lifetime
    uint8_t velocity_enabled;
    MinMaxCurve velocity_x, velocity_y, velocity_z;
    int32_t velocity_space;
    MinMaxCurve orbital_x, orbital_y, orbital_z, offset_x, offset_y, offset_z, radial;
    MinMaxCurve speed_modifier;
    // limit velocity
    uint8_t limit_enabled, limit_separate_axes;
    MinMaxCurve limit_speed, limit_x, limit_y, limit_z;
    int32_t limit_space;
    float dampen;
    MinMaxCurve drag;
    uint8_t drag_multiply_by_size, drag_multiply_by_velocity;
    // inherit velocity
    uint8_t inherit_enabled;
    int32_t inherit_mode;
    MinMaxCurve inherit_multiplier;
    // lifetime by emitter speed
    uint8_t lifetime_by_speed_enabled;
    MinMaxCurve lifetime_by_speed;
    float lifetime_by_speed_range[2];
    // force over lifetime
    uint8_t force_enabled;
    MinMaxCurve force_x, force_y, force_z;
    int32_t force_space;
    uint8_t force_randomized;
    // colour
    uint8_t color_enabled;
    MinMaxGradient color_over_lifetime;
    uint8_t color_by_speed_enabled;
    MinMaxGradient color_by_speed;
    // Speed range mapped to 0-1 for color_by_speed, clamped at both ends. Equal ends always give
    // 0, e.g. range {2, 2} never moves off the gradient's start.
    float color_by_speed_range[2];
    // size
    uint8_t size_enabled, size_separate_axes;
    MinMaxCurve size_x, size_y, size_z;
    uint8_t size_by_speed_enabled, size_by_speed_separate_axes;
    MinMaxCurve size_by_speed_x, size_by_speed_y, size_by_speed_z;
    // Like color_by_speed_range: speed 5 in {0, 10} evaluates the size curves at 0.5.
    float size_by_speed_range[2];
    // rotation
    uint8_t rotation_enabled, rotation_separate_axes;
    MinMaxCurve rotation_x, rotation_y, rotation_z;
    uint8_t rotation_by_speed_enabled, rotation_by_speed_separate_axes;
    MinMaxCurve rotation_by_speed_x, rotation_by_speed_y, rotation_by_speed_z;
    float rotation_by_speed_range[2];
    // noise
    uint8_t noise_enabled, noise_separate_axes;
    MinMaxCurve noise_strength_x, noise_strength_y, noise_strength_z;
    float noise_frequency;
    MinMaxCurve noise_scroll_speed;
    uint8_t noise_damping;
    int32_t noise_octaves;
    float noise_octave_multiplier;
    float noise_octave_scale;
    int32_t noise_quality;
    uint8_t noise_remap_enabled;
    MinMaxCurve noise_remap_x, noise_remap_y, noise_remap_z;
    MinMaxCurve noise_position_amount, noise_rotation_amount, noise_size_amount;
    // texture sheet
    uint8_t sheet_enabled;
    // sheet_mode 1 counts frames from the sprite list (at least 1), otherwise from the grid.
    // sheet_animation 1 animates a single row of tiles_x frames, picked at random when
    // sheet_row_mode is 1, else by sheet_row_index, clamped to the last row. sheet_time_mode 1
    // runs by speed, 2 by age times sheet_fps, and otherwise by curve.
    int32_t sheet_mode, sheet_animation, sheet_row_mode, sheet_row_index, sheet_time_mode;
    // Values below 1 count as 1. A 4x2 grid gives 8 frames, or 4 per row with row animation.
    int32_t sheet_tiles_x, sheet_tiles_y;
    MinMaxCurve sheet_frame_over_time;
    MinMaxCurve sheet_start_frame;
    // Repeats the over-time curve. In over-time mode a frame past n times cycles holds at the last
    // frame, while other out-of-range frames wrap modulo n.
    int32_t sheet_cycles;
    float sheet_fps;
    // Speed range for sheet_time_mode 1: halfway through it shows frame n/2.
    float sheet_speed_range[2];
    int32_t sheet_sprite_count;
    uint32_t sheet_sprites[PARTICLE_SHEET_SPRITES];
    // custom data streams
    ParticleCustomData custom[2];
    // collision
    uint8_t collision_enabled;
    int32_t collision_type;
    int32_t collision_plane_count;
    Entity collision_planes[PARTICLE_PLANES];
    MinMaxCurve collision_dampen, collision_lifetime_loss, collision_bounce;
    float collision_min_kill_speed, collision_max_kill_speed;
    float collision_radius_scale;
    int32_t collision_quality;
    float collision_voxel_size;
    uint32_t collision_collides_with;
    int32_t collision_max_shapes;
    uint8_t collision_enable_dynamic;
    float collision_collider_force;
    uint8_t collision_force_by_angle, collision_force_by_speed, collision_force_by_size;
    uint8_t collision_send_messages;
    // triggers
    uint8_t trigger_enabled;
    int32_t trigger_collider_count;
    Entity trigger_colliders[PARTICLE_TRIGGER_COLLIDERS];
    int32_t trigger_inside, trigger_outside, trigger_enter, trigger_exit, trigger_collider_query;
    float trigger_radius_scale;
    // sub-emitters
    uint8_t sub_enabled;
    int32_t sub_count;
    ParticleSubEmitter subs[PARTICLE_SUB_EMITTERS];
    // external forces
    uint8_t external_enabled;
    MinMaxCurve external_multiplier;
    int32_t external_filter;
    int32_t external_count;
    Entity external_list[PARTICLE_EXTERNAL_LIST];
    // lights
    uint8_t lights_enabled;
    Entity lights_light;
    float lights_ratio;
    // With lights on and lights_random_distribution at 0, FeedTrails gives the particles a
    // particle_id stream.
    uint8_t lights_random_distribution, lights_use_particle_color, lights_size_affects_range,
        lights_alpha_affects_intensity;
    MinMaxCurve lights_range_multiplier, lights_intensity_multiplier;
    int32_t lights_max;
    // trails
    uint8_t trails_enabled;
    // Ribbon mode gets no per-particle trail slots; switching to it resets any that exist.
    int32_t trails_mode;  // 1 ribbon
    // Below 1, a particle is trailed only when the ratio exceeds its seed fraction. Values of 1 or
    // more trail every particle.
    float trails_ratio;
    // Multiplies the particle lifetime at its current normalised age; the result is recomputed
    // every step.
    MinMaxCurve trails_lifetime;
    // Negative values act as 0, so a point is pushed each step.
    float trails_min_vertex_distance;
    // World-space trails store points through the simulation frame. Die-with-particles releases a
    // slot at once instead of letting it fade.
    uint8_t trails_world_space, trails_die_with_particles;
    int32_t trails_texture_mode;
    // Size effects use the larger of the size's first two components as a factor.
    uint8_t trails_size_affects_width, trails_size_affects_lifetime, trails_inherit_particle_color;
    // Over lifetime, mode 0 is the constant max_color, mode 1 is evaluated at the particle's age,
    // and other modes use a seed-drawn fraction.
    MinMaxGradient trails_color_over_lifetime, trails_color_over_trail;
    MinMaxCurve trails_width_over_trail;
    // More than one ribbon in ribbon mode needs the particle_id stream.
    int32_t trails_ribbon_count;
    // In ribbon mode this allocates the zeroed ribbon_group stream.
    uint8_t trails_split_sub_emitter_ribbons, trails_attach_ribbons_to_transform;
};

// The serialized field table of the type and its count.
extern const KST_FieldDesc particle_system_fields[];
extern const int32_t particle_system_field_count;
extern const KST_TypeDesc particle_system_desc;

// Hooks of the type: the defaults, and the simulation record made, reset and
// freed with the component.
void ParticleSystem_OnAdd(App* app, void* record, Entity entity);
// Enable and disable hooks of the type; OnRemove frees the record made with the component.
void ParticleSystem_OnEnable(App* app, void* record, Entity entity);
void ParticleSystem_OnDisable(App* app, void* record, Entity entity);
void ParticleSystem_OnRemove(App* app, void* record, Entity entity);
