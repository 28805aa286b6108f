// One camera's view for a target: viewport, view matrix and projection; the
// camera frame built from the same rules, and the screen-world conversions.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "render/camera/camera.h"
#include "render/post/post.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Each component is computed into a local before any write, so out may be the same array as a or
// b.
void Cross(const float a[3], const float b[3], float out[3]) {
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Unit copy of v, zero when it is too short to have a direction; 0 then.
int Normalised(const float v[3], float out[3]) {
    float length = std::sqrt(Dot(v, v));
    // The negated test also sends a NaN length down the zero path.
    if (!(length >= 1e-8f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return 0;
    }
    for (int i = 0; i < 3; i++) out[i] = v[i] / length;
    return 1;
}

// Forward, right and true up of a camera matrix. A degenerate matrix gives
// zero axes instead of a failure; an up parallel to forward is replaced so
// that cameras looking straight up or down still have a roll.
void CameraAxes(const float* m, float forward[3], float right[3], float up[3]) {
    // Forward is read from elements 8–10 of the matrix and up from elements 4–6. A zero forward
    // makes right and up come out zero too, because every cross product below involves it.
    Normalised(m + 8, forward);
    float u[3];
    if (!Normalised(m + 4, u)) {
        right[0] = right[1] = right[2] = 0.0f;
        up[0] = up[1] = up[2] = 0.0f;
        return;
    }
    // Up within about 2.6 degrees of forward is swapped for the ±z axis. Example: forward (0,1,0)
    // gets u (0,0,-1), which gives right (1,0,0) and up (0,0,-1).
    if (std::fabs(Dot(u, forward)) > 0.999f) {
        u[0] = u[1] = 0.0f;
        u[2] = forward[1] > 0.0f ? -1.0f : 1.0f;
    }
    float r[3];
    // Right is perpendicular to forward by construction. Up = forward × right is then already unit
    // length and needs no normalising.
    Cross(u, forward, r);
    Normalised(r, right);
    Cross(forward, right, up);
}

}  // namespace

// Returns 0 for a null argument, leaving out untouched. It also returns 0 when the clipped
// viewport is under one pixel wide or high, with out already zeroed.
int Render_CameraView(const Camera* k, const float* m, GPURenderTarget target, RenderView* out) {
    if (!k || !m || !out) return 0;
    memset(out, 0, sizeof *out);
    const float W = float(target.width), H = float(target.height);
    // The viewport holds fractions (x, y, w, h) of the target with y measured from the bottom, and
    // it is flipped here to a top-left pixel origin. Example: on 1920×1080, (0, 0, 0.5, 0.5) gives
    // x 0, y 540 and a 960×540 rect.
    float x = std::max(0.0f, k->viewport[0] * W);
    float width = std::min(W - x, k->viewport[2] * W);
    if (!(width >= 1.0f)) return 0;
    float y = std::max(0.0f, (1.0f - k->viewport[1] - k->viewport[3]) * H);
    float height = std::min(H - y, k->viewport[3] * H);
    if (!(height >= 1.0f)) return 0;
    out->target = target;
    out->viewport[0] = x;
    out->viewport[1] = y;
    out->viewport[2] = width;
    out->viewport[3] = height;

    float f[3], r[3], u[3];
    CameraAxes(m, f, r, u);
    const float* p = m + 12;
    float* v = out->view;
    // The view matrix has r, u and f as its axes and -dot(axis, position) as its translation, so
    // the camera sits at the origin with view-space z increasing along forward.
    for (int c = 0; c < 3; c++) {
        v[c * 4 + 0] = r[c];
        v[c * 4 + 1] = u[c];
        v[c * 4 + 2] = f[c];
    }
    v[12] = -Dot(r, p);
    v[13] = -Dot(u, p);
    v[14] = -Dot(f, p);
    v[15] = 1.0f;

    // Near is kept at least 1e-4 and far at least 0.001 beyond it, so depth is never zero or
    // negative.
    float near_plane = std::max(1e-4f, k->near_clip);
    float far_plane = std::max(k->far_clip, near_plane + 0.001f);
    float aspect = width / height;
    float depth = far_plane - near_plane;
    float* proj = out->projection;
    // Orthographic: z = near maps to 0 and z = far maps to 1. s is the half-height and aspect
    // widens the x extent.
    if (k->orthographic) {
        float s = std::max(1e-4f, k->size);
        proj[0] = 1.0f / (aspect * s);
        proj[5] = 1.0f / s;
        proj[10] = 1.0f / depth;
        proj[14] = -near_plane / depth;
        proj[15] = 1.0f;
    } else {
        // A fov under 1 degree uses 114.588646, which is cot(0.5°), so it behaves as 1 degree. The
        // fov is also capped at 179.
        float c = k->fov < 1.0f ? 114.588646f : 1.0f / std::tan(std::min(k->fov, 179.0f) * 0.017453292f * 0.5f);
        proj[0] = c / aspect;
        proj[5] = c;
        proj[10] = far_plane / depth;
        // With w = z, depth (far·z − near·far)/(depth·z) runs from 0 at near to 1 at far.
        proj[11] = 1.0f;
        proj[14] = -near_plane * far_plane / depth;
    }

    memcpy(out->camera_position, p, sizeof out->camera_position);
    memcpy(out->camera_forward, f, sizeof out->camera_forward);
    out->orthographic = k->orthographic;
    out->clear_mode = k->clear_flags;
    memcpy(out->background, k->background, sizeof out->background);
    out->post_processing = k->post_processing;
    out->antialiasing = k->antialiasing;
    // Layers and volumes outside the camera's masks become the excluded sets.
    out->excluded_layers = ~k->culling_mask;
    out->excluded_volumes = ~k->volume_mask;
    return 1;
}

// Sends the camera through Render_CameraView at screen size so the frame matches what is rendered.
// Returns 0 without a camera component, with a zero screen size, or when the viewport is rejected.
int CameraFrameOf(App* app, Entity entity, CameraFrame* out) {
    if (!app || !out) return 0;
    const Camera* camera = static_cast<const Camera*>(Component_Get(app, entity, KST_TYPE_CAMERA));
    if (!camera || app->screen_width <= 0 || app->screen_height <= 0) return 0;
    float world[16];
    Transform_WorldMatrix(world, app, entity);
    GPURenderTarget target{};
    target.width = app->screen_width;
    target.height = app->screen_height;
    RenderView view;
    if (!Render_CameraView(camera, world, target, &view)) return 0;

    memset(out, 0, sizeof *out);
    memcpy(out->rect, view.viewport, sizeof out->rect);
    memcpy(out->position, view.camera_position, sizeof out->position);
    float forward[3];
    // Right and up are rebuilt because RenderView keeps only position and forward.
    CameraAxes(world, forward, out->right, out->up);
    memcpy(out->forward, view.camera_forward, sizeof out->forward);
    out->aspect = view.viewport[2] / view.viewport[3];
    out->orthographic = camera->orthographic;
    // Scale is the orthographic half-height or tan(fov/2), with fov clamped to 1–179 degrees like
    // the projection.
    out->scale = camera->orthographic ? std::max(1e-4f, camera->size)
                                      : std::tan(std::clamp(camera->fov, 1.0f, 179.0f) * 3.14159265f / 360.0f);

    const void* pixel_perfect = Component_Get(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA);
    PixelPerfectFrame frame;
    // The pixel-perfect result replaces rect, eye, scale and aspect only if all of its sizes are
    // positive. The offscreen size, when used, sets the aspect.
    if (pixel_perfect && Component_IsEnabled(app, entity, KST_TYPE_PIXEL_PERFECT_CAMERA) &&
        PixelPerfect_Compute(pixel_perfect, camera->orthographic, view.viewport[0], view.viewport[1],
                             view.viewport[2], view.viewport[3], &frame)) {
        float w = frame.offscreen ? float(frame.offscreen_width) : frame.camera_rect[2];
        float h = frame.offscreen ? float(frame.offscreen_height) : frame.camera_rect[3];
        if (frame.camera_rect[2] > 0.0f && frame.camera_rect[3] > 0.0f && w > 0.0f && h > 0.0f) {
            memcpy(out->rect, frame.camera_rect, sizeof out->rect);
            PixelPerfect_SnapEye(out->position, &frame, world, w, h);
            out->scale = frame.orthographic_size;
            out->aspect = w / h;
        }
    }
    return 1;
}

// s.x and s.y are pixels from the top-left, and s.z is the distance along forward. Without a
// usable frame it returns the entity's position, or zero if the entity has no transform.
Float3 Camera_ScreenToWorldPoint(App* app, Entity entity, Float3 s) {
    Float3 r = {0.0f, 0.0f, 0.0f};
    if (!app) return r;
    CameraFrame f;
    if (!CameraFrameOf(app, entity, &f)) {
        if (Component_Has(app, entity, KST_TYPE_TRANSFORM)) {
            float world[16];
            Transform_WorldMatrix(world, app, entity);
            r = {world[12], world[13], world[14]};
        }
        return r;
    }
    // Perspective half-height grows with distance. Example: rect 800×600 and s = (400, 300, 10)
    // give a = b = 0, so the result is position + forward·10.
    float m = f.orthographic ? f.scale : f.scale * s.z;
    float a = ((s.x - f.rect[0]) / f.rect[2] * 2.0f - 1.0f) * m * f.aspect;
    float b = (1.0f - (s.y - f.rect[1]) / f.rect[3] * 2.0f) * m;
    r.x = f.position[0] + f.forward[0] * s.z + f.right[0] * a + f.up[0] * b;
    r.y = f.position[1] + f.forward[1] * s.z + f.right[1] * a + f.up[1] * b;
    r.z = f.position[2] + f.forward[2] * s.z + f.right[2] * a + f.up[2] * b;
    return r;
}

// The inverse of Camera_ScreenToWorldPoint. r.z is the signed distance along forward and is
// negative behind the camera.
Float3 Camera_WorldToScreenPoint(App* app, Entity entity, Float3 w) {
    Float3 r = {0.0f, 0.0f, 0.0f};
    CameraFrame f;
    if (!app || !CameraFrameOf(app, entity, &f)) return r;
    const float d[3] = {w.x - f.position[0], w.y - f.position[1], w.z - f.position[2]};
    float z = Dot(f.forward, d);
    float h = f.scale;
    // A point in the camera's own plane would divide by zero.
    if (!f.orthographic) h *= std::fabs(z) <= 1e-6f ? 1e-6f : z;
    // A point at right·d = aspect·h lands on the rect's right edge.
    r.x = (Dot(f.right, d) / (f.aspect * h) + 1.0f) * 0.5f * f.rect[2] + f.rect[0];
    r.y = (1.0f - Dot(f.up, d) / h) * 0.5f * f.rect[3] + f.rect[1];
    r.z = z;
    return r;
}
