// The ParticleSystem component type: its serialized field table, the defaults
// its OnAdd hook fills and the hooks that make, reset and free the system's
// simulation record.

#include <cstddef>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "world/types/engine_types.h"

// Describes the ParticleSystem component to the component system. A table maps each serialized
// field name to a kind and a byte offset in ParticleSystem. The OnAdd hook fills a new record with
// defaults, and the enable, disable and remove hooks pass the entity on to the particle
// simulation. The type descriptor ties the table and hooks together under the name ParticleSystem.
// Repeated slots (bursts, sub-emitters, custom data, collision planes, trigger colliders, the
// external list and sheet sprites) are listed by macros. These build numbered names such as
// burst0_time or collision_plane3.
#define PS_FIELD(name, kind) {#name, kind, offsetof(ParticleSystem, name)}
// Like PS_FIELD, but the serialized name is given as text and the member can be any expression
// offsetof accepts, such as an array element's member.
#define PS_AT(text, kind, member) {text, kind, offsetof(ParticleSystem, member)}

// Five entries for burst slot i, named burst<i>_time through burst<i>_probability. i must be a
// literal so that #i turns into the digit, as in "burst" "2" "_time".
#define PS_BURST(i)                                                                   \
    PS_AT("burst" #i "_time", FIELD_FLOAT, bursts[i].time),                           \
    PS_AT("burst" #i "_count", FIELD_MINMAX_CURVE, bursts[i].count),                  \
    PS_AT("burst" #i "_cycles", FIELD_INT, bursts[i].cycles),                         \
    PS_AT("burst" #i "_interval", FIELD_FLOAT, bursts[i].interval),                   \
    PS_AT("burst" #i "_probability", FIELD_FLOAT, bursts[i].probability)
// Four entries per sub-emitter slot: the system entity, type, property bits and probability.
#define PS_SUB(i)                                                                     \
    PS_AT("sub" #i "_system", FIELD_ENTITY, subs[i].system),                          \
    PS_AT("sub" #i "_type", FIELD_INT, subs[i].type),                                 \
    PS_AT("sub" #i "_properties", FIELD_UINT, subs[i].properties),                    \
    PS_AT("sub" #i "_probability", FIELD_FLOAT, subs[i].probability)
// Seven entries per custom-data slot: mode, component count, four curves and a colour gradient.
#define PS_CUSTOM(i)                                                                  \
    PS_AT("custom" #i "_mode", FIELD_INT, custom[i].mode),                            \
    PS_AT("custom" #i "_components", FIELD_INT, custom[i].components),                \
    PS_AT("custom" #i "_x", FIELD_MINMAX_CURVE, custom[i].x),                         \
    PS_AT("custom" #i "_y", FIELD_MINMAX_CURVE, custom[i].y),                         \
    PS_AT("custom" #i "_z", FIELD_MINMAX_CURVE, custom[i].z),                         \
    PS_AT("custom" #i "_w", FIELD_MINMAX_CURVE, custom[i].w),                         \
    PS_AT("custom" #i "_color", FIELD_MINMAX_GRADIENT, custom[i].color)
// Expands a slot macro for indices 0 to 7, so each array listed this way needs at least eight
// elements. Example: PS_EIGHT(PS_BURST) adds 40 entries and PS_EIGHT(PS_SUB) 32.
#define PS_EIGHT(macro) macro(0), macro(1), macro(2), macro(3), macro(4), macro(5), macro(6), macro(7)
#define PS_PLANE(i) PS_AT("collision_plane" #i, FIELD_ENTITY, collision_planes[i])
#define PS_TRIGGER(i) PS_AT("trigger_collider" #i, FIELD_ENTITY, trigger_colliders[i])
#define PS_EXTERNAL(i) PS_AT("external_list" #i, FIELD_ENTITY, external_list[i])
// Sheet sprites have sixteen slots, so they are listed 0 to 15 by hand in the table rather than
// through PS_EIGHT.
#define PS_SHEET_SPRITE(i) PS_AT("sheet_sprite" #i, FIELD_SPRITE, sheet_sprites[i])

// Each entry pairs a serialized name with a kind and the member's offset, and the kind must agree
// with the member's type. Names are the keys values are stored under, so renaming an entry changes
// the stored layout. The slot counts (burst_count, collision_plane_count and the others) are
// ordinary fields listed before their slots.
const KST_FieldDesc particle_system_fields[] = {
    // main
    PS_FIELD(duration, FIELD_FLOAT),
    PS_FIELD(looping, FIELD_BOOL),
    PS_FIELD(prewarm, FIELD_BOOL),
    PS_FIELD(play_on_awake, FIELD_BOOL),
    PS_FIELD(auto_random_seed, FIELD_BOOL),
    PS_FIELD(random_seed, FIELD_UINT),
    PS_FIELD(start_delay, FIELD_MINMAX_CURVE),
    PS_FIELD(start_lifetime, FIELD_MINMAX_CURVE),
    PS_FIELD(start_speed, FIELD_MINMAX_CURVE),
    PS_FIELD(start_size_3d, FIELD_BOOL),
    PS_FIELD(start_size, FIELD_MINMAX_CURVE),
    PS_FIELD(start_size_y, FIELD_MINMAX_CURVE),
    PS_FIELD(start_size_z, FIELD_MINMAX_CURVE),
    PS_FIELD(start_rotation_3d, FIELD_BOOL),
    PS_FIELD(start_rotation, FIELD_MINMAX_CURVE),
    PS_FIELD(start_rotation_x, FIELD_MINMAX_CURVE),
    PS_FIELD(start_rotation_y, FIELD_MINMAX_CURVE),
    PS_FIELD(flip_rotation, FIELD_FLOAT),
    PS_FIELD(start_color, FIELD_MINMAX_GRADIENT),
    PS_FIELD(gravity_modifier, FIELD_MINMAX_CURVE),
    PS_FIELD(simulation_space, FIELD_INT),
    PS_FIELD(custom_simulation_space, FIELD_ENTITY),
    PS_FIELD(simulation_speed, FIELD_FLOAT),
    PS_FIELD(delta_time, FIELD_INT),
    PS_FIELD(scaling_mode, FIELD_INT),
    PS_FIELD(max_particles, FIELD_INT),
    PS_FIELD(emitter_velocity_mode, FIELD_INT),
    PS_FIELD(stop_action, FIELD_INT),
    PS_FIELD(culling_mode, FIELD_INT),
    PS_FIELD(ring_buffer_mode, FIELD_INT),
    PS_FIELD(ring_buffer_loop_range, FIELD_FLOAT2),
    // emission
    PS_FIELD(emission_enabled, FIELD_BOOL),
    PS_FIELD(rate_over_time, FIELD_MINMAX_CURVE),
    PS_FIELD(rate_over_distance, FIELD_MINMAX_CURVE),
    PS_FIELD(burst_count, FIELD_INT),
    PS_EIGHT(PS_BURST),
    // shape
    PS_FIELD(shape_enabled, FIELD_BOOL),
    PS_FIELD(shape_type, FIELD_INT),
    PS_FIELD(radius, FIELD_FLOAT),
    PS_FIELD(radius_thickness, FIELD_FLOAT),
    PS_FIELD(angle, FIELD_FLOAT),
    PS_FIELD(arc, FIELD_FLOAT),
    PS_FIELD(arc_mode, FIELD_INT),
    PS_FIELD(arc_spread, FIELD_FLOAT),
    PS_FIELD(arc_speed, FIELD_MINMAX_CURVE),
    PS_FIELD(length, FIELD_FLOAT),
    PS_FIELD(cone_emit_from, FIELD_INT),
    PS_FIELD(box_emit_from, FIELD_INT),
    PS_FIELD(mesh_emit_from, FIELD_INT),
    PS_FIELD(box_thickness, FIELD_FLOAT3),
    PS_FIELD(donut_radius, FIELD_FLOAT),
    PS_FIELD(shape_sprite, FIELD_SPRITE),
    PS_FIELD(shape_position, FIELD_FLOAT3),
    PS_FIELD(shape_rotation, FIELD_FLOAT3),
    PS_FIELD(shape_scale, FIELD_FLOAT3),
    PS_FIELD(align_to_direction, FIELD_BOOL),
    PS_FIELD(randomize_direction, FIELD_FLOAT),
    PS_FIELD(spherize_direction, FIELD_FLOAT),
    PS_FIELD(randomize_position, FIELD_FLOAT),
    // velocity over lifetime
    PS_FIELD(velocity_enabled, FIELD_BOOL),
    PS_FIELD(velocity_x, FIELD_MINMAX_CURVE),
    PS_FIELD(velocity_y, FIELD_MINMAX_CURVE),
    PS_FIELD(velocity_z, FIELD_MINMAX_CURVE),
    PS_FIELD(velocity_space, FIELD_INT),
    PS_FIELD(orbital_x, FIELD_MINMAX_CURVE),
    PS_FIELD(orbital_y, FIELD_MINMAX_CURVE),
    PS_FIELD(orbital_z, FIELD_MINMAX_CURVE),
    PS_FIELD(offset_x, FIELD_MINMAX_CURVE),
    PS_FIELD(offset_y, FIELD_MINMAX_CURVE),
    PS_FIELD(offset_z, FIELD_MINMAX_CURVE),
    PS_FIELD(radial, FIELD_MINMAX_CURVE),
    PS_FIELD(speed_modifier, FIELD_MINMAX_CURVE),
    // limit velocity
    PS_FIELD(limit_enabled, FIELD_BOOL),
    PS_FIELD(limit_separate_axes, FIELD_BOOL),
    PS_FIELD(limit_speed, FIELD_MINMAX_CURVE),
    PS_FIELD(limit_x, FIELD_MINMAX_CURVE),
    PS_FIELD(limit_y, FIELD_MINMAX_CURVE),
    PS_FIELD(limit_z, FIELD_MINMAX_CURVE),
    PS_FIELD(limit_space, FIELD_INT),
    PS_FIELD(dampen, FIELD_FLOAT),
    PS_FIELD(drag, FIELD_MINMAX_CURVE),
    PS_FIELD(drag_multiply_by_size, FIELD_BOOL),
    PS_FIELD(drag_multiply_by_velocity, FIELD_BOOL),
    // inherit velocity
    PS_FIELD(inherit_enabled, FIELD_BOOL),
    PS_FIELD(inherit_mode, FIELD_INT),
    PS_FIELD(inherit_multiplier, FIELD_MINMAX_CURVE),
    // lifetime by emitter speed
    PS_FIELD(lifetime_by_speed_enabled, FIELD_BOOL),
    PS_FIELD(lifetime_by_speed, FIELD_MINMAX_CURVE),
    PS_FIELD(lifetime_by_speed_range, FIELD_FLOAT2),
    // force over lifetime
    PS_FIELD(force_enabled, FIELD_BOOL),
    PS_FIELD(force_x, FIELD_MINMAX_CURVE),
    PS_FIELD(force_y, FIELD_MINMAX_CURVE),
    PS_FIELD(force_z, FIELD_MINMAX_CURVE),
    PS_FIELD(force_space, FIELD_INT),
    PS_FIELD(force_randomized, FIELD_BOOL),
    // colour
    PS_FIELD(color_enabled, FIELD_BOOL),
    PS_FIELD(color_over_lifetime, FIELD_MINMAX_GRADIENT),
    PS_FIELD(color_by_speed_enabled, FIELD_BOOL),
    PS_FIELD(color_by_speed, FIELD_MINMAX_GRADIENT),
    PS_FIELD(color_by_speed_range, FIELD_FLOAT2),
    // size
    PS_FIELD(size_enabled, FIELD_BOOL),
    PS_FIELD(size_separate_axes, FIELD_BOOL),
    PS_FIELD(size_x, FIELD_MINMAX_CURVE),
    PS_FIELD(size_y, FIELD_MINMAX_CURVE),
    PS_FIELD(size_z, FIELD_MINMAX_CURVE),
    PS_FIELD(size_by_speed_enabled, FIELD_BOOL),
    PS_FIELD(size_by_speed_separate_axes, FIELD_BOOL),
    PS_FIELD(size_by_speed_x, FIELD_MINMAX_CURVE),
    PS_FIELD(size_by_speed_y, FIELD_MINMAX_CURVE),
    PS_FIELD(size_by_speed_z, FIELD_MINMAX_CURVE),
    PS_FIELD(size_by_speed_range, FIELD_FLOAT2),
    // rotation
    PS_FIELD(rotation_enabled, FIELD_BOOL),
    PS_FIELD(rotation_separate_axes, FIELD_BOOL),
    PS_FIELD(rotation_x, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_y, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_z, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_by_speed_enabled, FIELD_BOOL),
    PS_FIELD(rotation_by_speed_separate_axes, FIELD_BOOL),
    PS_FIELD(rotation_by_speed_x, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_by_speed_y, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_by_speed_z, FIELD_MINMAX_CURVE),
    PS_FIELD(rotation_by_speed_range, FIELD_FLOAT2),
    // noise
    PS_FIELD(noise_enabled, FIELD_BOOL),
    PS_FIELD(noise_separate_axes, FIELD_BOOL),
    PS_FIELD(noise_strength_x, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_strength_y, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_strength_z, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_frequency, FIELD_FLOAT),
    PS_FIELD(noise_scroll_speed, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_damping, FIELD_BOOL),
    PS_FIELD(noise_octaves, FIELD_INT),
    PS_FIELD(noise_octave_multiplier, FIELD_FLOAT),
    PS_FIELD(noise_octave_scale, FIELD_FLOAT),
    PS_FIELD(noise_quality, FIELD_INT),
    PS_FIELD(noise_remap_enabled, FIELD_BOOL),
    PS_FIELD(noise_remap_x, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_remap_y, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_remap_z, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_position_amount, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_rotation_amount, FIELD_MINMAX_CURVE),
    PS_FIELD(noise_size_amount, FIELD_MINMAX_CURVE),
    // texture sheet
    PS_FIELD(sheet_enabled, FIELD_BOOL),
    PS_FIELD(sheet_mode, FIELD_INT),
    PS_FIELD(sheet_animation, FIELD_INT),
    PS_FIELD(sheet_row_mode, FIELD_INT),
    PS_FIELD(sheet_row_index, FIELD_INT),
    PS_FIELD(sheet_time_mode, FIELD_INT),
    PS_FIELD(sheet_tiles_x, FIELD_INT),
    PS_FIELD(sheet_tiles_y, FIELD_INT),
    PS_FIELD(sheet_frame_over_time, FIELD_MINMAX_CURVE),
    PS_FIELD(sheet_start_frame, FIELD_MINMAX_CURVE),
    PS_FIELD(sheet_cycles, FIELD_INT),
    PS_FIELD(sheet_fps, FIELD_FLOAT),
    PS_FIELD(sheet_speed_range, FIELD_FLOAT2),
    PS_FIELD(sheet_sprite_count, FIELD_INT),
    PS_SHEET_SPRITE(0), PS_SHEET_SPRITE(1), PS_SHEET_SPRITE(2), PS_SHEET_SPRITE(3),
    PS_SHEET_SPRITE(4), PS_SHEET_SPRITE(5), PS_SHEET_SPRITE(6), PS_SHEET_SPRITE(7),
    PS_SHEET_SPRITE(8), PS_SHEET_SPRITE(9), PS_SHEET_SPRITE(10), PS_SHEET_SPRITE(11),
    PS_SHEET_SPRITE(12), PS_SHEET_SPRITE(13), PS_SHEET_SPRITE(14), PS_SHEET_SPRITE(15),
    // custom data
    PS_CUSTOM(0),
    PS_CUSTOM(1),
    // collision
    PS_FIELD(collision_enabled, FIELD_BOOL),
    PS_FIELD(collision_type, FIELD_INT),
    PS_FIELD(collision_plane_count, FIELD_INT),
    PS_EIGHT(PS_PLANE),
    PS_FIELD(collision_dampen, FIELD_MINMAX_CURVE),
    PS_FIELD(collision_lifetime_loss, FIELD_MINMAX_CURVE),
    PS_FIELD(collision_bounce, FIELD_MINMAX_CURVE),
    PS_FIELD(collision_min_kill_speed, FIELD_FLOAT),
    PS_FIELD(collision_max_kill_speed, FIELD_FLOAT),
    PS_FIELD(collision_radius_scale, FIELD_FLOAT),
    PS_FIELD(collision_quality, FIELD_INT),
    PS_FIELD(collision_voxel_size, FIELD_FLOAT),
    PS_FIELD(collision_collides_with, FIELD_UINT),
    PS_FIELD(collision_max_shapes, FIELD_INT),
    PS_FIELD(collision_enable_dynamic, FIELD_BOOL),
    PS_FIELD(collision_collider_force, FIELD_FLOAT),
    PS_FIELD(collision_force_by_angle, FIELD_BOOL),
    PS_FIELD(collision_force_by_speed, FIELD_BOOL),
    PS_FIELD(collision_force_by_size, FIELD_BOOL),
    PS_FIELD(collision_send_messages, FIELD_BOOL),
    // triggers
    PS_FIELD(trigger_enabled, FIELD_BOOL),
    PS_FIELD(trigger_collider_count, FIELD_INT),
    PS_EIGHT(PS_TRIGGER),
    PS_FIELD(trigger_inside, FIELD_INT),
    PS_FIELD(trigger_outside, FIELD_INT),
    PS_FIELD(trigger_enter, FIELD_INT),
    PS_FIELD(trigger_exit, FIELD_INT),
    PS_FIELD(trigger_collider_query, FIELD_INT),
    PS_FIELD(trigger_radius_scale, FIELD_FLOAT),
    // sub-emitters
    PS_FIELD(sub_enabled, FIELD_BOOL),
    PS_FIELD(sub_count, FIELD_INT),
    PS_EIGHT(PS_SUB),
    // external forces
    PS_FIELD(external_enabled, FIELD_BOOL),
    PS_FIELD(external_multiplier, FIELD_MINMAX_CURVE),
    PS_FIELD(external_filter, FIELD_INT),
    PS_FIELD(external_count, FIELD_INT),
    PS_EIGHT(PS_EXTERNAL),
    // lights
    PS_FIELD(lights_enabled, FIELD_BOOL),
    PS_FIELD(lights_light, FIELD_ENTITY),
    PS_FIELD(lights_ratio, FIELD_FLOAT),
    PS_FIELD(lights_random_distribution, FIELD_BOOL),
    PS_FIELD(lights_use_particle_color, FIELD_BOOL),
    PS_FIELD(lights_size_affects_range, FIELD_BOOL),
    PS_FIELD(lights_alpha_affects_intensity, FIELD_BOOL),
    PS_FIELD(lights_range_multiplier, FIELD_MINMAX_CURVE),
    PS_FIELD(lights_intensity_multiplier, FIELD_MINMAX_CURVE),
    PS_FIELD(lights_max, FIELD_INT),
    // trails
    PS_FIELD(trails_enabled, FIELD_BOOL),
    PS_FIELD(trails_mode, FIELD_INT),
    PS_FIELD(trails_ratio, FIELD_FLOAT),
    PS_FIELD(trails_lifetime, FIELD_MINMAX_CURVE),
    PS_FIELD(trails_min_vertex_distance, FIELD_FLOAT),
    PS_FIELD(trails_world_space, FIELD_BOOL),
    PS_FIELD(trails_die_with_particles, FIELD_BOOL),
    PS_FIELD(trails_texture_mode, FIELD_INT),
    PS_FIELD(trails_size_affects_width, FIELD_BOOL),
    PS_FIELD(trails_size_affects_lifetime, FIELD_BOOL),
    PS_FIELD(trails_inherit_particle_color, FIELD_BOOL),
    PS_FIELD(trails_color_over_lifetime, FIELD_MINMAX_GRADIENT),
    PS_FIELD(trails_color_over_trail, FIELD_MINMAX_GRADIENT),
    PS_FIELD(trails_width_over_trail, FIELD_MINMAX_CURVE),
    PS_FIELD(trails_ribbon_count, FIELD_INT),
    PS_FIELD(trails_split_sub_emitter_ribbons, FIELD_BOOL),
    PS_FIELD(trails_attach_ribbons_to_transform, FIELD_BOOL),
};

// Derived from the array size, so adding or removing entries needs no separate count. The burst
// slots alone contribute 40 entries and the two custom slots 14.
const int32_t particle_system_field_count = int32_t(sizeof particle_system_fields / sizeof particle_system_fields[0]);

static void SetFloat3(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Sets a two-value range to 0 and 1, the default for the ring buffer loop range and every by-speed
// range below.
static void SetRange(float out[2]) {
    out[0] = 0.0f;
    out[1] = 1.0f;
}

// Fills defaults into a newly added record; the app and entity are unused. Only fields given a
// nonzero or non-constant default are assigned, so every other field keeps what the record already
// held.
void ParticleSystem_OnAdd(App*, void* record, Entity) {
    ParticleSystem* ps = static_cast<ParticleSystem*>(record);
    // zero and one are constant curves. ramp0 comes from ParticleCurve_Default(0) and drives the
    // size curves and sheet frame over time. white is a constant colour, and white_gradient is the
    // same colour switched to gradient mode for the colour-over-lifetime and by-speed gradients.
    const MinMaxCurve zero = MinMaxCurve_Constant(0.0f);
    const MinMaxCurve one = MinMaxCurve_Constant(1.0f);
    const MinMaxCurve ramp0 = ParticleCurve_Default(0.0f);
    const MinMaxGradient white = MinMaxGradient_Color(1.0f, 1.0f, 1.0f, 1.0f);
    MinMaxGradient white_gradient = white;
    white_gradient.mode = MINMAX_GRADIENT_GRADIENT;

    // Main defaults: a 5 s looping system that plays on awake with an automatic random seed,
    // lifetime and speed 5, size 1 on every axis and no start rotation.
    ps->duration = 5.0f;
    ps->looping = 1;
    ps->play_on_awake = 1;
    ps->auto_random_seed = 1;
    ps->start_delay = zero;
    ps->start_lifetime = MinMaxCurve_Constant(5.0f);
    ps->start_speed = MinMaxCurve_Constant(5.0f);
    ps->start_size = ps->start_size_y = ps->start_size_z = one;
    ps->start_rotation = ps->start_rotation_x = ps->start_rotation_y = zero;
    ps->start_color = white;
    ps->gravity_modifier = zero;
    ps->simulation_speed = 1.0f;
    ps->scaling_mode = 1;
    // At most 1000 live particles by default.
    ps->max_particles = 1000;
    ps->emitter_velocity_mode = 1;
    SetRange(ps->ring_buffer_loop_range);

    ps->emission_enabled = 1;
    // Emits 10 particles per second and none per distance travelled.
    ps->rate_over_time = MinMaxCurve_Constant(10.0f);
    ps->rate_over_distance = zero;
    // Every burst slot gets 30 particles, one cycle, a 0.01 s interval and probability 1, whether
    // or not burst_count reaches it.
    for (ParticleBurst& burst : ps->bursts) {
        burst.count = MinMaxCurve_Constant(30.0f);
        burst.cycles = 1;
        burst.interval = 0.01f;
        burst.probability = 1.0f;
    }

    ps->shape_enabled = 1;
    // Emits from a cone of radius 1, opening 25, over a 360 arc.
    ps->shape_type = PARTICLE_SHAPE_CONE;
    ps->radius = 1.0f;
    ps->radius_thickness = 1.0f;
    ps->angle = 25.0f;
    ps->arc = 360.0f;
    ps->arc_speed = one;
    ps->length = 5.0f;
    ps->donut_radius = 0.2f;
    // Only the scale gets a default; shape position and rotation are not assigned.
    SetFloat3(ps->shape_scale, 1.0f, 1.0f, 1.0f);

    ps->velocity_x = ps->velocity_y = ps->velocity_z = zero;
    ps->orbital_x = ps->orbital_y = ps->orbital_z = zero;
    ps->offset_x = ps->offset_y = ps->offset_z = zero;
    ps->radial = zero;
    ps->speed_modifier = one;
    // Limit curves start at 1, and drag, left at zero, would be scaled by both size and velocity.
    ps->limit_speed = ps->limit_x = ps->limit_y = ps->limit_z = one;
    ps->drag = zero;
    ps->drag_multiply_by_size = 1;
    ps->drag_multiply_by_velocity = 1;
    ps->inherit_multiplier = zero;
    ps->lifetime_by_speed = one;
    SetRange(ps->lifetime_by_speed_range);
    ps->force_x = ps->force_y = ps->force_z = zero;
    ps->color_over_lifetime = white_gradient;
    ps->color_by_speed = white_gradient;
    SetRange(ps->color_by_speed_range);
    // Size over lifetime and size by speed use the ramp0 curve on all three axes.
    ps->size_x = ps->size_y = ps->size_z = ramp0;
    ps->size_by_speed_x = ps->size_by_speed_y = ps->size_by_speed_z = ramp0;
    SetRange(ps->size_by_speed_range);
    ps->rotation_x = ps->rotation_y = zero;
    // Rotation over lifetime and by speed default to 45 about z and 0 about x and y.
    ps->rotation_z = MinMaxCurve_Constant(45.0f);
    ps->rotation_by_speed_x = ps->rotation_by_speed_y = zero;
    ps->rotation_by_speed_z = MinMaxCurve_Constant(45.0f);
    SetRange(ps->rotation_by_speed_range);

    // Noise defaults: strength 1 per axis, frequency 0.5, one octave with multiplier 0.5 and scale
    // 2, and damping on.
    ps->noise_strength_x = ps->noise_strength_y = ps->noise_strength_z = one;
    ps->noise_frequency = 0.5f;
    ps->noise_scroll_speed = zero;
    ps->noise_damping = 1;
    ps->noise_octaves = 1;
    ps->noise_octave_multiplier = 0.5f;
    ps->noise_octave_scale = 2.0f;
    ps->noise_quality = 2;
    // Remap curves come from ParticleCurve_Default(-1).
    ps->noise_remap_x = ps->noise_remap_y = ps->noise_remap_z = ParticleCurve_Default(-1.0f);
    ps->noise_position_amount = one;
    ps->noise_rotation_amount = ps->noise_size_amount = zero;

    // A single 1x1 tile played over one cycle at 30 fps.
    ps->sheet_tiles_x = ps->sheet_tiles_y = 1;
    ps->sheet_frame_over_time = ramp0;
    ps->sheet_start_frame = zero;
    ps->sheet_cycles = 1;
    ps->sheet_fps = 30.0f;
    SetRange(ps->sheet_speed_range);

    // Each custom-data slot gets one component, zero curves and a white colour; its mode is not
    // assigned.
    for (ParticleCustomData& custom : ps->custom) {
        custom.components = 1;
        custom.x = custom.y = custom.z = custom.w = zero;
        custom.color = white;
    }

    ps->collision_dampen = zero;
    ps->collision_lifetime_loss = zero;
    ps->collision_bounce = one;
    // Particles slower than 10000 are subject to the minimum kill speed, which is left as it is.
    ps->collision_max_kill_speed = 10000.0f;
    ps->collision_radius_scale = 1.0f;
    ps->collision_voxel_size = 0.5f;
    // All 32 bits are set, so the mask matches every layer bit.
    ps->collision_collides_with = 0xFFFFFFFFu;
    ps->collision_max_shapes = 256;
    ps->collision_enable_dynamic = 1;
    ps->collision_force_by_angle = ps->collision_force_by_speed = ps->collision_force_by_size = 1;
    ps->trigger_enter = 2;
    ps->trigger_radius_scale = 1.0f;

    // Each sub-emitter slot fires with probability 1; its system, type and properties are not
    // assigned.
    for (ParticleSubEmitter& sub : ps->subs) sub.probability = 1.0f;
    ps->external_multiplier = one;

    // Lights are spread randomly, take the particle colour, and scale range and intensity by size
    // and alpha, up to 20 lights.
    ps->lights_random_distribution = ps->lights_use_particle_color = 1;
    ps->lights_size_affects_range = ps->lights_alpha_affects_intensity = 1;
    ps->lights_range_multiplier = ps->lights_intensity_multiplier = one;
    ps->lights_max = 20;

    // Trails cover every particle, last 1, add a vertex every 0.2, end with their particle, follow
    // size for width, and take the particle colour.
    ps->trails_ratio = 1.0f;
    ps->trails_lifetime = one;
    ps->trails_min_vertex_distance = 0.2f;
    ps->trails_die_with_particles = 1;
    ps->trails_size_affects_width = 1;
    ps->trails_inherit_particle_color = 1;
    ps->trails_color_over_lifetime = ps->trails_color_over_trail = white;
    ps->trails_width_over_trail = one;
    ps->trails_ribbon_count = 1;
}

// Enable and disable forward the entity with flag 1 or 0; the record pointer is unused.
void ParticleSystem_OnEnable(App* app, void*, Entity entity) { Particles_ComponentEnabled(app, entity, 1); }
void ParticleSystem_OnDisable(App* app, void*, Entity entity) { Particles_ComponentEnabled(app, entity, 0); }
// Removal hands only the entity to the simulation, which frees what it holds for it.
void ParticleSystem_OnRemove(App* app, void*, Entity entity) { Particles_ComponentRemoved(app, entity); }

// Registers the component under the name ParticleSystem with its size, alignment, field table and
// count. The hooks are listed in the order add, remove, enable, disable, which must match the
// order of those slots in KST_TypeDesc.
const KST_TypeDesc particle_system_desc = {
    "ParticleSystem", sizeof(ParticleSystem), alignof(ParticleSystem), 0, 0, 0, 0, particle_system_fields,
    particle_system_field_count, nullptr, nullptr, nullptr,
    ParticleSystem_OnAdd, ParticleSystem_OnRemove, ParticleSystem_OnEnable, ParticleSystem_OnDisable,
};
