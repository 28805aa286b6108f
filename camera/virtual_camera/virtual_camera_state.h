#pragma once
// The shared state of the virtual cameras (the App's virtual_cameras member),
// private to camera/.

#include <cstdint>

#include "camera/virtual_camera/camera_confiner.h"
#include "world/entity/entity.h"

struct App;

struct CameraImpulse {
    float position[3];
    float velocity[3];
    int32_t shape;
    int32_t impulse_type;  // 0 uniform, 1 dissipating, 2 propagating
    float duration;
    float dissipation_distance;
    float dissipation_rate;
    float propagation_speed;
    float start_time;
    uint32_t seed;
};

// One camera's confiner region, rebuilt when its key changes.
struct ConfinerCacheRow {
    Entity camera;
    uint64_t key;
    CameraRegion region;
    uint32_t last_used;
};

struct VirtualCameraState {
    uint32_t frame;
    uint32_t activation_serial;
    float impulse_clock;
    CameraImpulse* impulses;
    int32_t impulse_count;
    int32_t impulse_capacity;
    uint32_t impulse_serial;
    ConfinerCacheRow* confiner_rows;
    int32_t confiner_count;
    int32_t confiner_capacity;
    uint8_t confiner_out_of_memory;  // the last confined camera's shape or region ran out of memory (said once)
    Entity solo;
};

// Made on first use; null when memory runs out.
VirtualCameraState* VirtualCameras_State(App* app);
// Removes the impulses that can no longer be felt anywhere.
void CameraImpulses_Expire(VirtualCameraState* state);
// Adds noise and impulses to the camera's pose offset.
void VirtualCamera_AddNoiseAndImpulses(VirtualCameraState* state, struct VirtualCamera* camera,
                                       const float* camera_world, const float framed[3], float dt);
