#pragma once
// The pixel-perfect camera: whole-number pixel scaling of art drawn at a fixed
// number of pixels per unit, with optional cropping to the reference
// resolution, snapping to the art's pixel grid and an upscaled off-screen path.

#include <cstdint>

#include "render/post/post.h"
#include "world/entity/entity.h"

struct App;

// Component type 73. Fields are serialized in this order.
struct PixelPerfectCamera {
    int32_t assets_ppu;  // pixels per world unit of the art
    int32_t ref_resolution_x;
    int32_t ref_resolution_y;
    int32_t crop_frame;     // 0 none, 1 width, 2 height, 3 both, 4 both and stretch
    int32_t grid_snapping;  // 0 none, 1 snap to the art's pixels, 2 upscaled off-screen target
    int32_t filter_mode;    // 1 point filtering when scaling up
    uint8_t editor_preview;  // not read by the player
    int32_t current_zoom;    // written by the camera loop
};
static_assert(sizeof(PixelPerfectCamera) <= 64, "UI canvases copy at most 64 bytes of the record");

enum PixelPerfectCrop : int32_t {
    PIXEL_PERFECT_CROP_NONE = 0,
    PIXEL_PERFECT_CROP_WIDTH = 1,
    PIXEL_PERFECT_CROP_HEIGHT = 2,
    PIXEL_PERFECT_CROP_BOTH = 3,
    PIXEL_PERFECT_CROP_STRETCH = 4,
};

void PixelPerfectCamera_OnAdd(App* app, void* record, Entity entity);
// The current zoom, 1 without a component or for a zoom under 1.
int32_t PixelPerfectCamera_PixelRatio(App* app, Entity entity);
// x and y rounded to the camera's pixel step; z kept; unchanged without a
// usable component.
void PixelPerfectCamera_RoundToPixel(float out[3], App* app, Entity entity, const float point[3]);
// The camera's pixel rectangle (x, y, width, height, origin top left) on a
// screen of that size; (0, 0, width, height) without a Camera.
void PixelPerfectCamera_PixelRect(float out[4], App* app, Entity camera_entity, float screen_width,
                                  float screen_height);
