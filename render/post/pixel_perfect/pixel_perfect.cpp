// The pixel-perfect camera: its component, the frame it computes for a view,
// eye snapping, the rounding and rectangle calls, and drawing its view.

#include "render/post/pixel_perfect/pixel_perfect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/app.h"
#include "render/camera/camera.h"
#include "render/draw/draw.h"
#include "render/pipelines/pipeline_set.h"
#include "render/post/chain/post_chain.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Zeroes the whole record before setting defaults: 100 art pixels per unit, a 320 x 180 reference
// and zoom 1. Crop, snapping, filter mode and editor preview therefore start at 0.
void PixelPerfectCamera_OnAdd(App*, void* record, Entity) {
    PixelPerfectCamera* c = static_cast<PixelPerfectCamera*>(record);
    memset(c, 0, sizeof *c);
    c->assets_ppu = 100;
    c->ref_resolution_x = 320;
    c->ref_resolution_y = 180;
    c->current_zoom = 1;
}

namespace {

// Gives each serialized field a name, a kind and a byte offset. current_zoom has no entry, so this
// table never reads or writes it.
const KST_FieldDesc pixel_perfect_fields[] = {
    {"assets_ppu", FIELD_INT, offsetof(PixelPerfectCamera, assets_ppu)},
    {"ref_resolution_x", FIELD_INT, offsetof(PixelPerfectCamera, ref_resolution_x)},
    {"ref_resolution_y", FIELD_INT, offsetof(PixelPerfectCamera, ref_resolution_y)},
    {"crop_frame", FIELD_INT, offsetof(PixelPerfectCamera, crop_frame)},
    {"grid_snapping", FIELD_INT, offsetof(PixelPerfectCamera, grid_snapping)},
    {"filter_mode", FIELD_INT, offsetof(PixelPerfectCamera, filter_mode)},
    {"editor_preview", FIELD_BOOL, offsetof(PixelPerfectCamera, editor_preview)},
};

// An even number of whole pixels not above n / zoom.
int32_t EvenShare(int32_t n, int32_t zoom) { return 2 * ((n / zoom) / 2); }

}  // namespace

// Describes the component type by its size, its alignment and the field table with its entry
// count, and passes PixelPerfectCamera_OnAdd among its callbacks so new records get the defaults.
const KST_TypeDesc pixel_perfect_camera_desc = {
    "PixelPerfectCamera", sizeof(PixelPerfectCamera), alignof(PixelPerfectCamera), 0, 0, 0, 0,
    pixel_perfect_fields, int32_t(sizeof pixel_perfect_fields / sizeof pixel_perfect_fields[0]), nullptr, nullptr,
    nullptr, PixelPerfectCamera_OnAdd, nullptr, nullptr, nullptr,
};

// Returns 0 without touching out for a missing record, a perspective camera, a non-positive
// setting or a bad view size; callers then keep their ordinary rectangle.
int PixelPerfect_Compute(const void* pixel_perfect, int orthographic, float x, float y, float width, float height,
                         PixelPerfectFrame* out) {
    if (!pixel_perfect || !out || !orthographic) return 0;
    const PixelPerfectCamera* c = static_cast<const PixelPerfectCamera*>(pixel_perfect);
    const int32_t P = c->assets_ppu, RX = c->ref_resolution_x, RY = c->ref_resolution_y;
    if (P <= 0 || RX <= 0 || RY <= 0) return 0;
    // Also refuses NaN and sizes beyond what whole pixels can count.
    if (!(width >= 1.0f && height >= 1.0f && width < 1e9f && height < 1e9f)) return 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    const int32_t W = int32_t(width), H = int32_t(height);
    // The largest whole multiple of the reference that fits both axes, but never under 1. For
    // example, 1920 x 1080 against 320 x 180 gives min(6, 6) = 6, and 1366 x 768 gives min(4, 4) =
    // 4.
    const int32_t Z = std::max(1, std::min(W / RX, H / RY));
    const int crop = c->crop_frame;
    // The stretch mode crops both axes, like mode 3, and additionally scales the result to fill
    // the view.
    const bool crop_x = crop == PIXEL_PERFECT_CROP_WIDTH || crop == PIXEL_PERFECT_CROP_BOTH ||
                        crop == PIXEL_PERFECT_CROP_STRETCH;
    const bool crop_y = crop == PIXEL_PERFECT_CROP_HEIGHT || crop == PIXEL_PERFECT_CROP_BOTH ||
                        crop == PIXEL_PERFECT_CROP_STRETCH;
    const bool stretch = crop == PIXEL_PERFECT_CROP_STRETCH;
    const bool upscale = c->grid_snapping == 2;

    int32_t rw, rh, offscreen;
    float size;
    // With no crop and no upscale at zoom above 1, the camera draws over the full view. Its size
    // makes one art pixel cover Z screen pixels, for example 1080 * 0.5 / (6 * 100) = 0.9.
    if (!crop_x && !crop_y && !(upscale && Z > 1)) {
        rw = W;
        rh = H;
        size = float(H) * 0.5f / float(Z * P);
        offscreen = 0;
    } else if (!crop_x && !crop_y) {
        rw = EvenShare(W, Z);
        rh = EvenShare(H, Z);
        size = float(rh) * 0.5f / float(P);
        offscreen = 1;
    } else if (upscale) {
        rw = crop_x ? RX : EvenShare(W, Z);
        rh = crop_y ? RY : EvenShare(H, Z);
        // The width-only crop takes the same size as the others: rounding the
        // height down to whole reference widths would empty the view whenever
        // the render height is under the reference width.
        size = float(rh) * 0.5f / float(P);
        offscreen = 1;
    } else if (!crop_y) {
        rw = Z * RX;
        rh = H;
        size = float(H) * 0.5f / float(Z * P);
        offscreen = W < rw;
    } else {
        rw = crop_x ? Z * RX : W;
        rh = Z * RY;
        size = float(RY) * 0.5f / float(P);
        offscreen = W < rw || H < rh || stretch;
    }
    // EvenShare yields 0 when n / zoom is 1, which would leave nothing to draw.
    if (rw <= 0 || rh <= 0) return 0;

    // Stretch fits the reference aspect inside the view, using 64-bit products so they cannot
    // overflow. For example, 1366 x 768 against 320 x 180: 1366 * 180 = 245880 exceeds 768 * 320 =
    // 245760, so dh = 768 and dw = 768 * 320 / 180 = 1365. Upscale shows the image Z times larger,
    // for example 340 * 4 = 1360.
    int32_t dw = rw, dh = rh;
    if (stretch && offscreen) {
        if (int64_t(W) * RY > int64_t(H) * RX) {
            dh = H;
            dw = int32_t(int64_t(H) * RX / RY);
        } else {
            dw = W;
            dh = int32_t(int64_t(W) * RY / RX);
        }
    } else if (upscale) {
        dw = rw * Z;
        dh = rh * Z;
    }

    memset(out, 0, sizeof *out);
    out->zoom = Z;
    out->orthographic_size = size;
    // Snapping modes step by one art pixel (1 / P), while the plain mode steps by one screen pixel
    // (1 / (Z * P)). Only mode 1 asks the drawing to snap to P pixels per unit.
    out->units_per_pixel = c->grid_snapping == 1 || c->grid_snapping == 2 ? 1.0f / float(P) : 1.0f / float(Z * P);
    out->snap_pixels_per_unit = c->grid_snapping == 1 ? float(P) : 0.0f;
    out->point_filter = c->filter_mode == 1;
    // Centres the displayed rectangle in the view on whole pixels, for example (1366 - 1360) / 2 =
    // 3.
    out->camera_rect[0] = x + float((W - dw) / 2);
    out->camera_rect[1] = y + float((H - dh) / 2);
    out->camera_rect[2] = float(dw);
    out->camera_rect[3] = float(dh);
    out->offscreen = offscreen;
    // letterbox_rect is set only here, so on-screen frames keep the zeros left by the memset.
    if (offscreen) {
        out->offscreen_width = rw;
        out->offscreen_height = rh;
        memcpy(out->letterbox_rect, out->camera_rect, sizeof out->letterbox_rect);
    }
    return 1;
}

// Starts from the translation in elements 12 to 14 of the world matrix and expresses it along the
// normalized right (0 to 2) and up (4 to 6) axes. Each coordinate is rounded to a multiple of
// units_per_pixel, and the eye moves only along those two axes. On any bad input out keeps the
// unsnapped position.
void PixelPerfect_SnapEye(float out[3], const PixelPerfectFrame* frame, const float* world, float width,
                          float height) {
    for (int i = 0; i < 3; i++) out[i] = world[12 + i];
    const float u = frame ? frame->units_per_pixel : 0.0f;
    if (!(u > 0.0f) || !(height >= 1.0f) || !(width >= 1.0f)) return;
    float right[3], up[3];
    float rl = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
    float ul = std::sqrt(world[4] * world[4] + world[5] * world[5] + world[6] * world[6]);
    if (!(rl > 1e-8f) || !(ul > 1e-8f)) return;
    for (int i = 0; i < 3; i++) {
        right[i] = world[i] / rl;
        up[i] = world[4 + i] / ul;
    }
    float a = right[0] * out[0] + right[1] * out[1] + right[2] * out[2];
    float b = up[0] * out[0] + up[1] * out[1] + up[2] * out[2];
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    // orthographic_size is half the view height in world units, so size / height is half of one
    // drawn pixel.
    float half_pixel = frame->orthographic_size / height;
    float ra = std::round(a / u) * u;
    float rb = std::round(b / u) * u;
    // An odd pixel count along an axis shifts that coordinate by half a pixel after rounding.
    if (int64_t(width) % 2 == 1) ra += half_pixel;
    if (int64_t(height) % 2 == 1) rb += half_pixel;
    for (int i = 0; i < 3; i++) out[i] += (ra - a) * right[i] + (rb - b) * up[i];
}

// Reads the zoom the camera loop stored; the value is not recomputed here.
int32_t PixelPerfectCamera_PixelRatio(App* app, Entity entity) {
    if (!app) return 1;
    const PixelPerfectCamera* c =
        static_cast<const PixelPerfectCamera*>(Component_Get(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA));
    if (!c || c->current_zoom < 1) return 1;
    return c->current_zoom;
}

// The step is one art pixel when snapping is on, and one screen pixel (P times the zoom) when it
// is off. For example, with P = 100, zoom 3 and no snapping, x = 1.234 becomes round(370.2) / 300
// = 1.2333. A non-finite result keeps the input coordinate.
void PixelPerfectCamera_RoundToPixel(float out[3], App* app, Entity entity, const float point[3]) {
    for (int i = 0; i < 3; i++) out[i] = point[i];
    if (!app) return;
    const PixelPerfectCamera* c =
        static_cast<const PixelPerfectCamera*>(Component_Get(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA));
    if (!c || c->assets_ppu <= 0) return;
    float pixels = c->grid_snapping != 0 ? float(c->assets_ppu)
                                         : float(c->assets_ppu) * float(PixelPerfectCamera_PixelRatio(app, entity));
    for (int i = 0; i < 2; i++) {
        float r = std::round(point[i] * pixels) / pixels;
        if (std::isfinite(r)) out[i] = r;
    }
}

// Converts the normalized viewport into top-down pixels. y = (1 - vy - vh) * H, so viewport (0, 0,
// 1, 0.5) on a 1080-tall screen gives y = 540 and height 540. The result is clamped to the screen.
// An enabled pixel-perfect component whose frame computes then replaces it with its camera
// rectangle.
void PixelPerfectCamera_PixelRect(float out[4], App* app, Entity camera_entity, float screen_width,
                                  float screen_height) {
    const float W = screen_width, H = screen_height;
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = W;
    out[3] = H;
    if (!app) return;
    const Camera* camera = static_cast<const Camera*>(Component_Get(app, camera_entity, KST_TYPE_CAMERA));
    if (!camera) return;
    const float* v = camera->viewport;
    out[0] = std::max(v[0] * W, 0.0f);
    out[1] = std::max((1.0f - v[1] - v[3]) * H, 0.0f);
    out[2] = std::min(W - out[0], v[2] * W);
    out[3] = std::min(H - out[1], v[3] * H);
    const void* pixel_perfect = Component_Get(app, camera_entity, KST_TYPE_PIXEL_PERFECT_CAMERA);
    PixelPerfectFrame frame;
    if (pixel_perfect && Component_IsEnabled(app, camera_entity, KST_TYPE_PIXEL_PERFECT_CAMERA) &&
        PixelPerfect_Compute(pixel_perfect, camera->orthographic, out[0], out[1], out[2], out[3], &frame))
        memcpy(out, frame.camera_rect, sizeof frame.camera_rect);
}

// Draws one view through a computed frame. On-screen frames draw straight into the camera
// rectangle. Off-screen frames draw into the pixel-perfect target and are then upscaled onto the
// part of the viewport the letterbox covers.
void Render_PixelPerfectView(App* app, const RenderView* view, Camera* camera, const float* world,
                             const PixelPerfectFrame* frame, RenderStats* stats) {
    if (!app || !view || !camera || !world || !frame) return;
    Renderer* renderer = app->renderer;
    const float* rect = frame->camera_rect;
    const float* vp = view->viewport;
    // Uncovered parts of the view show opaque black.
    if (renderer && renderer->device &&
        (vp[0] < rect[0] || vp[1] < rect[1] || vp[0] + vp[2] > rect[0] + rect[2] || vp[1] + vp[3] > rect[1] + rect[3])) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GPU_BeginPass(renderer->device, &view->target);
        GPU_SetViewport(renderer->device, vp[0], vp[1], vp[2], vp[3]);
        GPU_Clear(renderer->device, black, 1);
        GPU_EndPass(renderer->device);
    }
    RenderView v = *view;
    // Snapping and the projection aspect use the size of the image actually rendered, not the
    // display size.
    float w = frame->offscreen ? float(frame->offscreen_width) : rect[2];
    float h = frame->offscreen ? float(frame->offscreen_height) : rect[3];
    if (!(w >= 1.0f && h >= 1.0f)) return;

    float eye[3];
    PixelPerfect_SnapEye(eye, frame, world, w, h);
    // The view keeps its axes; only the translation follows the snapped eye.
    const float* m = v.view;
    // Each translation entry becomes minus the dot product of the eye with one row of the rotation
    // part.
    for (int row = 0; row < 3; row++)
        v.view[12 + row] = -(m[row] * eye[0] + m[4 + row] * eye[1] + m[8 + row] * eye[2]);
    memcpy(v.camera_position, eye, sizeof v.camera_position);
    // near_plane is at least 1e-4 and far_plane at least 0.001 beyond it, so depth can never be
    // zero or negative.
    float near_plane = std::max(1e-4f, camera->near_clip);
    float far_plane = std::max(camera->far_clip, near_plane + 0.001f);
    float depth = far_plane - near_plane;
    float s = std::max(1e-6f, frame->orthographic_size);
    // Builds an orthographic projection with half-height s and half-width s * w / h, mapping
    // near..far to depth 0..1. For example, s = 0.9 on 1920 x 1080 gives a half-width of 1.6.
    memset(v.projection, 0, sizeof v.projection);
    v.projection[0] = 1.0f / (s * w / h);
    v.projection[5] = 1.0f / s;
    v.projection[10] = 1.0f / depth;
    v.projection[14] = -near_plane / depth;
    v.projection[15] = 1.0f;
    v.pixel_snap_scale = frame->snap_pixels_per_unit;

    if (!frame->offscreen) {
        memcpy(v.viewport, rect, sizeof v.viewport);
        Render_DrawView(app, &v, stats);
        return;
    }
    const int32_t rw = frame->offscreen_width, rh = frame->offscreen_height;
    GPUTexture* image = PostChain_PixelPerfectTarget(renderer, rw, rh);
    // Returning here still leaves the black clear above in place.
    if (!image || !renderer->resources.post[POST_UPSCALE]) return;
    v.target = GPU_RenderTextureTarget(image);
    v.viewport[0] = v.viewport[1] = 0.0f;
    v.viewport[2] = float(rw);
    v.viewport[3] = float(rh);
    // The off-screen draw covers the whole target with clear_mode and antialiasing set to 0; FXAA
    // is instead decided at the upscale below.
    v.clear_mode = 0;
    v.antialiasing = 0;
    Render_DrawView(app, &v, stats);

    const float* box = frame->letterbox_rect;
    // Upscales only onto the overlap of the viewport and the letterbox, and skips the upscale when
    // that overlap is under one pixel on either axis.
    float x0 = std::max(vp[0], box[0]), y0 = std::max(vp[1], box[1]);
    float x1 = std::min(vp[0] + vp[2], box[0] + box[2]), y1 = std::min(vp[1] + vp[3], box[1] + box[3]);
    if (!(x1 - x0 >= 1.0f && y1 - y0 >= 1.0f)) return;
    const float visible[4] = {x0, y0, x1 - x0, y1 - y0};
    // FXAA runs only for antialiasing mode 1 with post-processing enabled on both the view and the
    // renderer and debug mode 0.
    int fxaa = view->antialiasing == 1 && view->post_processing && renderer->post_processing && view->debug_mode == 0;
    PostChain_Upscale(renderer, view->target, image, rw, rh, box, visible, frame->point_filter, fxaa);
}
