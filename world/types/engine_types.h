/*
 * Gives every engine component type a fixed number and declares the descriptor each one is
 * registered with. Type_Register returns the index of each type in registration order, and that
 * index is also the type's slot in world->pools. Transform code reads type 0 directly and indexes
 * pools[0], so it depends on KST_TYPE_TRANSFORM being 0 and registered first. Some descriptors are
 * defined in full, such as transform_desc, while others are placeholders with record size 0 and
 * alignment 1.
 */
#pragma once
// The engine's component type numbers, in the order World_Init registers them
// (engine/engine_types.cpp), and their descriptors. The game registers its
// own types after these (92 on).

#include "world/types/type_registry.h"

// The int32_t underlying type matches Type_Register's return type and Type_Get's parameter, so
// these values pass without conversion.
enum KST_ENGINE_TYPE : int32_t {
    // Must stay 0. Transform_LocalMatrix asks Component_Get for type 0, and Transform_UpdateWorld
    // reads pools[0] and returns early when fewer than one type is registered.
    KST_TYPE_TRANSFORM = 0,
    KST_TYPE_CAMERA = 1,
    KST_TYPE_SPRITE_RENDERER = 2,
    KST_TYPE_MESH_FILTER = 3,
    KST_TYPE_MESH_RENDERER = 4,
    KST_TYPE_LIGHT = 5,
    KST_TYPE_TEXT_RENDERER = 6,
    KST_TYPE_CANVAS = 7,
    // This is a separate number from KST_TYPE_TRANSFORM. Its placeholder descriptor has record
    // size 0, and the Transform hooks and world-matrix pass never see it.
    KST_TYPE_RECT_TRANSFORM = 8,
    KST_TYPE_IMAGE = 9,
    // UIText is numbered apart from TextRenderer (6), and each has its own descriptor.
    KST_TYPE_UI_TEXT = 10,
    KST_TYPE_BUTTON = 11,
    KST_TYPE_TOGGLE = 12,
    KST_TYPE_SLIDER = 13,
    // Mover2D has only a placeholder descriptor.
    KST_TYPE_MOVER2D = 14,
    // The collider placeholders put 1 in the seventh initializer, unlike most other placeholders.
    KST_TYPE_BOX_COLLIDER2D = 15,
    KST_TYPE_CAPSULE_COLLIDER2D = 16,
    KST_TYPE_CIRCLE_COLLIDER2D = 17,
    KST_TYPE_POLYGON_COLLIDER2D = 18,
    KST_TYPE_RECT_MASK2D = 19,
    KST_TYPE_LAYOUT_ELEMENT = 20,
    KST_TYPE_HORIZONTAL_LAYOUT_GROUP = 21,
    KST_TYPE_VERTICAL_LAYOUT_GROUP = 22,
    KST_TYPE_GRID_LAYOUT_GROUP = 23,
    KST_TYPE_CONTENT_SIZE_FITTER = 24,
    KST_TYPE_SCROLLBAR = 25,
    KST_TYPE_SCROLL_RECT = 26,
    KST_TYPE_INPUT_FIELD = 27,
    KST_TYPE_DROPDOWN = 28,
    KST_TYPE_AUDIO_SOURCE = 29,
    KST_TYPE_AUDIO_LISTENER = 30,
    KST_TYPE_MASK = 31,
    KST_TYPE_AUDIO_REVERB_ZONE = 32,
    KST_TYPE_ANIMATOR = 33,
    KST_TYPE_RIGIDBODY2D = 34,
    KST_TYPE_HINGE_JOINT2D = 35,
    KST_TYPE_FIXED_JOINT2D = 36,
    KST_TYPE_DISTANCE_JOINT2D = 37,
    KST_TYPE_SPRING_JOINT2D = 38,
    KST_TYPE_SLIDER_JOINT2D = 39,
    KST_TYPE_WHEEL_JOINT2D = 40,
    KST_TYPE_RELATIVE_JOINT2D = 41,
    KST_TYPE_FRICTION_JOINT2D = 42,
    KST_TYPE_TARGET_JOINT2D = 43,
    KST_TYPE_PLATFORM_EFFECTOR2D = 44,
    KST_TYPE_SURFACE_EFFECTOR2D = 45,
    KST_TYPE_AREA_EFFECTOR2D = 46,
    KST_TYPE_POINT_EFFECTOR2D = 47,
    KST_TYPE_BUOYANCY_EFFECTOR2D = 48,
    KST_TYPE_GRID = 49,
    KST_TYPE_TILEMAP = 50,
    KST_TYPE_TILEMAP_RENDERER = 51,
    KST_TYPE_EDGE_COLLIDER2D = 52,
    KST_TYPE_TILEMAP_COLLIDER2D = 53,
    KST_TYPE_COMPOSITE_COLLIDER2D = 54,
    KST_TYPE_LIGHT2D = 55,
    KST_TYPE_SHADOW_CASTER2D = 56,
    KST_TYPE_COMPOSITE_SHADOW_CASTER2D = 57,
    // Only the renderer, number 59, has a placeholder among the particle numbers.
    KST_TYPE_PARTICLE_SYSTEM = 58,
    KST_TYPE_PARTICLE_SYSTEM_RENDERER = 59,
    KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD = 60,
    KST_TYPE_VOLUME = 61,
    KST_TYPE_SPRITE_MASK = 62,
    KST_TYPE_SORTING_GROUP = 63,
    KST_TYPE_LINE_RENDERER = 64,
    KST_TYPE_TRAIL_RENDERER = 65,
    KST_TYPE_SPRITE_SKIN = 66,
    KST_TYPE_IK_MANAGER2D = 67,
    KST_TYPE_LIMB_SOLVER2D = 68,
    KST_TYPE_CCD_SOLVER2D = 69,
    KST_TYPE_FABRIK_SOLVER2D = 70,
    KST_TYPE_SPRITE_LIBRARY = 71,
    KST_TYPE_SPRITE_RESOLVER = 72,
    KST_TYPE_PIXEL_PERFECT_CAMERA = 73,
    KST_TYPE_SPRITE_SHAPE_CONTROLLER = 74,
    KST_TYPE_SPRITE_SHAPE_RENDERER = 75,
    KST_TYPE_CAMERA_BRAIN = 76,
    KST_TYPE_VIRTUAL_CAMERA = 77,
    KST_TYPE_CAMERA_CONFINER2D = 78,
    KST_TYPE_CAMERA_IMPULSE_SOURCE = 79,
    KST_TYPE_CAMERA_TARGET_GROUP = 80,
    KST_TYPE_PLAYABLE_DIRECTOR = 81,
    KST_TYPE_SIGNAL_RECEIVER = 82,
    KST_TYPE_NAV_MESH_SURFACE = 83,
    KST_TYPE_NAV_MESH_MODIFIER = 84,
    KST_TYPE_NAV_MESH_MODIFIER_VOLUME = 85,
    KST_TYPE_NAV_MESH_AGENT = 86,
    KST_TYPE_NAV_MESH_OBSTACLE = 87,
    KST_TYPE_NAV_MESH_LINK = 88,
    KST_TYPE_GI_EMITTER2D = 89,
    KST_TYPE_FEEDBACK_PLAYER = 90,
    // Draggable is the last engine number; its descriptor is defined with the UI placeholders.
    KST_TYPE_DRAGGABLE = 91,
    // One past the last engine number (91). Appending an engine type means raising this value,
    // which moves where game type numbers begin.
    KST_ENGINE_TYPE_COUNT = 92,
};

extern const KST_TypeDesc transform_desc;
extern const KST_TypeDesc camera_desc;
extern const KST_TypeDesc sprite_renderer_desc;
extern const KST_TypeDesc mesh_filter_desc;
extern const KST_TypeDesc mesh_renderer_desc;
extern const KST_TypeDesc light_desc;
extern const KST_TypeDesc text_renderer_desc;
// Canvas through Dropdown, Mask and Draggable are defined as UI placeholders with size 0 and
// alignment 1.
extern const KST_TypeDesc canvas_desc;
extern const KST_TypeDesc rect_transform_desc;
extern const KST_TypeDesc image_desc;
extern const KST_TypeDesc ui_text_desc;
extern const KST_TypeDesc button_desc;
extern const KST_TypeDesc toggle_desc;
extern const KST_TypeDesc slider_desc;
extern const KST_TypeDesc mover2d_desc;
extern const KST_TypeDesc box_collider2d_desc;
extern const KST_TypeDesc capsule_collider2d_desc;
extern const KST_TypeDesc circle_collider2d_desc;
extern const KST_TypeDesc polygon_collider2d_desc;
extern const KST_TypeDesc rect_mask2d_desc;
extern const KST_TypeDesc layout_element_desc;
// Descriptor names do not always mirror the enum names: horizontal_layout_desc serves
// HORIZONTAL_LAYOUT_GROUP, particle_renderer_desc serves PARTICLE_SYSTEM_RENDERER, and navmesh_*
// serve NAV_MESH_*.
extern const KST_TypeDesc horizontal_layout_desc;
extern const KST_TypeDesc vertical_layout_desc;
extern const KST_TypeDesc grid_layout_desc;
extern const KST_TypeDesc content_size_fitter_desc;
extern const KST_TypeDesc scrollbar_desc;
extern const KST_TypeDesc scroll_rect_desc;
extern const KST_TypeDesc input_field_desc;
extern const KST_TypeDesc dropdown_desc;
// AudioSource has a placeholder with 1 in the seventh initializer; AudioListener and
// AudioReverbZone have 0 there.
extern const KST_TypeDesc audio_source_desc;
extern const KST_TypeDesc audio_listener_desc;
extern const KST_TypeDesc mask_desc;
extern const KST_TypeDesc audio_reverb_zone_desc;
extern const KST_TypeDesc animator_desc;
extern const KST_TypeDesc rigidbody2d_desc;
extern const KST_TypeDesc hinge_joint2d_desc;
extern const KST_TypeDesc fixed_joint2d_desc;
extern const KST_TypeDesc distance_joint2d_desc;
extern const KST_TypeDesc spring_joint2d_desc;
extern const KST_TypeDesc slider_joint2d_desc;
extern const KST_TypeDesc wheel_joint2d_desc;
extern const KST_TypeDesc relative_joint2d_desc;
extern const KST_TypeDesc friction_joint2d_desc;
extern const KST_TypeDesc target_joint2d_desc;
extern const KST_TypeDesc platform_effector2d_desc;
extern const KST_TypeDesc surface_effector2d_desc;
extern const KST_TypeDesc area_effector2d_desc;
extern const KST_TypeDesc point_effector2d_desc;
extern const KST_TypeDesc buoyancy_effector2d_desc;
// Grid, Tilemap and TilemapRenderer are placeholders of size 0.
extern const KST_TypeDesc grid_desc;
extern const KST_TypeDesc tilemap_desc;
extern const KST_TypeDesc tilemap_renderer_desc;
extern const KST_TypeDesc edge_collider2d_desc;
extern const KST_TypeDesc tilemap_collider2d_desc;
extern const KST_TypeDesc composite_collider2d_desc;
extern const KST_TypeDesc light2d_desc;
extern const KST_TypeDesc shadow_caster2d_desc;
extern const KST_TypeDesc composite_shadow_caster2d_desc;
extern const KST_TypeDesc particle_system_desc;
extern const KST_TypeDesc particle_renderer_desc;
extern const KST_TypeDesc particle_force_field_desc;
extern const KST_TypeDesc volume_desc;
extern const KST_TypeDesc sprite_mask_desc;
extern const KST_TypeDesc sorting_group_desc;
extern const KST_TypeDesc line_renderer_desc;
extern const KST_TypeDesc trail_renderer_desc;
extern const KST_TypeDesc sprite_skin_desc;
// The four IK descriptors are placeholders of size 0.
extern const KST_TypeDesc ik_manager2d_desc;
extern const KST_TypeDesc limb_solver2d_desc;
extern const KST_TypeDesc ccd_solver2d_desc;
extern const KST_TypeDesc fabrik_solver2d_desc;
extern const KST_TypeDesc sprite_library_desc;
extern const KST_TypeDesc sprite_resolver_desc;
extern const KST_TypeDesc pixel_perfect_camera_desc;
extern const KST_TypeDesc sprite_shape_controller_desc;
extern const KST_TypeDesc sprite_shape_renderer_desc;
extern const KST_TypeDesc camera_brain_desc;
extern const KST_TypeDesc virtual_camera_desc;
extern const KST_TypeDesc camera_confiner2d_desc;
extern const KST_TypeDesc camera_impulse_source_desc;
extern const KST_TypeDesc camera_target_group_desc;
extern const KST_TypeDesc playable_director_desc;
// SignalReceiver's placeholder puts 1 in the seventh initializer, and PlayableDirector's puts 0.
extern const KST_TypeDesc signal_receiver_desc;
extern const KST_TypeDesc navmesh_surface_desc;
extern const KST_TypeDesc navmesh_modifier_desc;
extern const KST_TypeDesc navmesh_modifier_volume_desc;
// Only the agent among the navigation numbers has a placeholder here.
extern const KST_TypeDesc navmesh_agent_desc;
extern const KST_TypeDesc navmesh_obstacle_desc;
extern const KST_TypeDesc navmesh_link_desc;
extern const KST_TypeDesc gi_emitter2d_desc;
extern const KST_TypeDesc feedback_player_desc;
extern const KST_TypeDesc draggable_desc;
