#pragma once
// Virtual cameras: components that say where a camera should be and how it
// should look, and the camera brain that drives a real Camera from the live
// one, cutting or blending when the choice changes.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

// Euler angles in degrees: yaw about Y after pitch about X after roll about Z.
struct CameraPose {
    float position[3];
    float angles[3];
    float ortho_size;
    float fov;
    float near_clip;
    float far_clip;
};

// Component type 76, on the entity of a real Camera.
struct CameraBrain {
    int32_t default_blend;  // blend curve when the live camera changes
    float default_blend_time;
    uint8_t ignore_time_scale;
    // Run-time fields.
    float aspect;  // of the view drawn last frame, written by the camera loop
    Entity live_camera;
    Entity blend_from_camera;  // 0: the blend starts from a frozen pose
    CameraPose blend_from_pose;
    CameraPose final_pose;
    CameraPose blended_pose;
    float blend_elapsed;
    float blend_duration;  // 0: not blending
    int32_t blend_curve;
    uint8_t has_pose;
    Entity override_owner;
    Entity override_brain;
    Entity override_a;
    Entity override_b;
    float override_weight;
    Entity last_override_b;
};

// Component type 77.
struct VirtualCamera {
    int32_t priority;
    Entity follow;
    float ortho_size;
    float fov;
    float near_clip;
    float far_clip;
    float dutch;
    int32_t body;  // 0 none, 1 framing follow
    float tracked_offset[3];
    float lookahead_time;
    float lookahead_smoothing;
    uint8_t lookahead_ignore_y;
    float damping[3];  // right, up, forward
    float screen_x;
    float screen_y;
    float camera_distance;
    float dead_zone_width;
    float dead_zone_height;
    float soft_zone_width;
    float soft_zone_height;
    uint8_t center_on_activate;
    float group_framing_size;
    int32_t group_framing_mode;
    float min_ortho_size;
    float max_ortho_size;
    float min_distance;
    float max_distance;
    int32_t noise_profile;
    float noise_amplitude;
    float noise_frequency;
    uint8_t impulse_listen;
    float impulse_gain;
    // Run-time fields.
    float previous_tracked[3];
    float tracked_velocity[3];
    uint8_t initialized;  // cleared: the next frame snaps without damping
    uint32_t last_update_frame;
    uint32_t activation_serial;
    float framed_ortho_size;
    float framed_distance;
    float pose_offset[4];  // position and a roll in degrees
    float confiner_correction[3];
    uint8_t confined;
    float noise_time;
};

void CameraBrain_OnAdd(App* app, void* record, Entity entity);
void VirtualCamera_OnAdd(App* app, void* record, Entity entity);

// Once a frame inside World_Update, after LateUpdate: chooses the live camera,
// frames every virtual camera and drives every brain's camera.
void VirtualCameras_Update(App* app);
void VirtualCameras_Shutdown(App* app);
void VirtualCameras_SetSolo(App* app, Entity camera);
Entity VirtualCameras_Solo(App* app);
Entity CameraBrain_LiveCamera(App* app, Entity brain);
int CameraBrain_IsBlending(App* app, Entity brain);
int CameraBrain_SetOverride(App* app, Entity brain, Entity owner, Entity camera_a, Entity camera_b, float weight_b);
void CameraBrain_ReleaseOverride(App* app, Entity brain, Entity owner);
void VirtualCamera_Reset(App* app, Entity camera);
// The camera's current pose; 0 unless it is an alive, active entity with an
// enabled VirtualCamera.
int ActivePose(App* app, Entity camera, CameraPose* out);
void VirtualCamera_Pose(CameraPose* out, const VirtualCamera* camera, const float position[3],
                        const float angles[3]);
float VirtualCamera_BlendCurve(int32_t curve, float t);
void CameraPose_Lerp(CameraPose* out, const CameraPose* from, const CameraPose* to, float t);
// Euler angles of a rotation matrix's first three columns.
void VirtualCamera_EulerOf(const float* matrix, float angles[3]);
// The framed position of a camera following a target (target_world may be
// null); also updates the camera's lookahead state and initialized flag.
void VirtualCamera_Frame(VirtualCamera* camera, const float* camera_world, const float* target_world,
                         int orthographic, float pixel_perfect_size, float aspect, float dt, float out[3]);
// Writes a world position (and world angles when given) into the entity's Transform.
void SetWorldPose(App* app, Entity entity, const float position[3], const float* angles);
