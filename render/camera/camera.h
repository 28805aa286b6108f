#pragma once
// Cameras: the Camera component, one view per camera and frame, the frame
// loop that draws every camera and then the frame list, and the conversions
// between screen pixels and world points that game code uses.

#include <cstdint>

#include "gpu/gpu.h"
#include "render/view/render_view.h"
#include "world/entity/entity.h"

struct App;
struct RenderStats;

// Component type 1, 80 bytes. Fields are serialized in this order; the two
// bytes after `depth` are set by the scene's camera line only.
struct Camera {
    float background[4];
    int32_t clear_flags;  // 0 colour and depth, 1 depth only, 2 no clear
    uint8_t orthographic;
    float fov;            // vertical, degrees
    float size;           // orthographic half height in world units
    float near_clip;
    float far_clip;
    float viewport[4];    // normalised x, y, width, height; y from the bottom
    float depth;          // drawing order among cameras
    uint8_t post_processing;
    uint8_t antialiasing;  // 1: fast approximate anti-aliasing in the post path
    uint32_t culling_mask;
    uint32_t volume_mask;
    Entity volume_trigger;
};
static_assert(sizeof(Camera) == 80, "Camera is a fixed 80-byte record");

// What screen-world conversions need of a camera.
struct CameraFrame {
    float rect[4];  // pixels: x, y, width, height
    float position[3];
    float right[3];
    float up[3];
    float forward[3];
    float scale;    // orthographic size, or tan(fov / 2)
    float aspect;   // width / height
    int32_t orthographic;
};

struct Float3 {
    float x, y, z;
};

void Camera_OnAdd(App* app, void* record, Entity entity);

// 1 when the view exists; 0 for a null argument or a viewport under a pixel.
int Render_CameraView(const Camera* camera, const float* world, GPURenderTarget target, RenderView* out);
void Render_DrawView(App* app, const RenderView* view, RenderStats* stats);
int CameraFrameOf(App* app, Entity camera, CameraFrame* out);
// Screen points are pixels with y downwards; z is the distance along the
// camera's forward axis.
Float3 Camera_ScreenToWorldPoint(App* app, Entity camera, Float3 screen);
Float3 Camera_WorldToScreenPoint(App* app, Entity camera, Float3 world);
// The camera tagged "MainCamera", else the one drawn last; 0 for none.
Entity Camera_Main(App* app);
