// Virtual cameras and the camera brain: choosing the live camera, cuts and
// blends, framing a follow target, and writing poses back to transforms.

#include "camera/virtual_camera/virtual_camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "camera/virtual_camera/camera_target_group.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/app.h"
#include "core/time/time.h"
#include "render/camera/camera.h"
#include "render/post/post.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Used as exp(-kLn100 * dt / damping), so that 1% of a gap remains after `damping` seconds.
constexpr float kLn100 = 4.6051702f;
// Used when no brain supplies a positive aspect, or when a caller passes a non-positive one.
constexpr float kDefaultAspect = 16.0f / 9.0f;
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.29577951f;

const KST_FieldDesc camera_brain_fields[] = {
    {"default_blend", FIELD_INT, offsetof(CameraBrain, default_blend)},
    {"default_blend_time", FIELD_FLOAT, offsetof(CameraBrain, default_blend_time)},
    {"ignore_time_scale", FIELD_BOOL, offsetof(CameraBrain, ignore_time_scale)},
};

// Stringizing the member name keeps each entry's name equal to its member; the macro is undefined
// right after the table.
#define VC_FIELD(name, kind) {#name, kind, offsetof(VirtualCamera, name)}
const KST_FieldDesc virtual_camera_fields[] = {
    VC_FIELD(priority, FIELD_INT),
    VC_FIELD(follow, FIELD_ENTITY),
    VC_FIELD(ortho_size, FIELD_FLOAT),
    VC_FIELD(fov, FIELD_FLOAT),
    VC_FIELD(near_clip, FIELD_FLOAT),
    VC_FIELD(far_clip, FIELD_FLOAT),
    VC_FIELD(dutch, FIELD_FLOAT),
    VC_FIELD(body, FIELD_INT),
    VC_FIELD(tracked_offset, FIELD_FLOAT3),
    VC_FIELD(lookahead_time, FIELD_FLOAT),
    VC_FIELD(lookahead_smoothing, FIELD_FLOAT),
    VC_FIELD(lookahead_ignore_y, FIELD_BOOL),
    VC_FIELD(damping, FIELD_FLOAT3),
    VC_FIELD(screen_x, FIELD_FLOAT),
    VC_FIELD(screen_y, FIELD_FLOAT),
    VC_FIELD(camera_distance, FIELD_FLOAT),
    VC_FIELD(dead_zone_width, FIELD_FLOAT),
    VC_FIELD(dead_zone_height, FIELD_FLOAT),
    VC_FIELD(soft_zone_width, FIELD_FLOAT),
    VC_FIELD(soft_zone_height, FIELD_FLOAT),
    VC_FIELD(center_on_activate, FIELD_BOOL),
    VC_FIELD(group_framing_size, FIELD_FLOAT),
    VC_FIELD(group_framing_mode, FIELD_INT),
    VC_FIELD(min_ortho_size, FIELD_FLOAT),
    VC_FIELD(max_ortho_size, FIELD_FLOAT),
    VC_FIELD(min_distance, FIELD_FLOAT),
    VC_FIELD(max_distance, FIELD_FLOAT),
    VC_FIELD(noise_profile, FIELD_INT),
    VC_FIELD(noise_amplitude, FIELD_FLOAT),
    VC_FIELD(noise_frequency, FIELD_FLOAT),
    VC_FIELD(impulse_listen, FIELD_BOOL),
    VC_FIELD(impulse_gain, FIELD_FLOAT),
};
#undef VC_FIELD

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalized column c of a matrix, the matching unit axis when degenerate.
void AxisOf(const float* m, int c, float out[3]) {
    // Matrices are column-major 4x4, so column c starts at m + 4c and the translation sits at
    // 12..14.
    const float* v = m + 4 * c;
    double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // The negated test also sends a NaN length to the unit-axis fallback.
    if (!(length > 1e-12)) {
        out[0] = out[1] = out[2] = 0.0f;
        out[c] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; i++) out[i] = float(v[i] / length);
}

// Rotation columns right, up, forward of Euler angles (Y after X after Z).
void RotationOf(const float angles[3], float m[9]) {
    // Angles are in degrees. The output holds right in r[0..2], up in r[3..5] and forward in
    // r[6..8], the layout SetWorldPose reads as world_rot + col * 3. Zero angles give the
    // identity.
    float ax = angles[0] * kToRadians, ay = angles[1] * kToRadians, az = angles[2] * kToRadians;
    float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
          sz = std::sin(az);
    const float r[9] = {cy * cz + sy * sx * sz, cx * sz, cy * sx * sz - sy * cz,
                        sy * sx * cz - cy * sz, cx * cz, sy * sz + cy * sx * cz,
                        sy * cx,                -sx,     cy * cx};
    memcpy(m, r, sizeof r);
}

// Returns the fraction of the remaining gap to close this frame. For example, dt 0.1 with damping
// 0.5 gives about 0.60. A non-positive damping or dt gives 1, a full snap.
float Damped(float dt, float damping) {
    if (damping > 0.0f && dt > 0.0f) return 1.0f - std::exp(-kLn100 * dt / damping);
    return 1.0f;
}

// Null for a generation-0 handle, a dead or inactive entity, or a disabled camera component.
VirtualCamera* EnabledCamera(App* app, Entity camera) {
    if (Entity_GenerationOf(camera) == 0 || !Entity_IsAlive(app, camera) || !Entity_IsActive(app, camera)) return nullptr;
    if (!Component_IsEnabled(app, camera, KST_TYPE_VIRTUAL_CAMERA)) return nullptr;
    return static_cast<VirtualCamera*>(Component_Get(app, camera, KST_TYPE_VIRTUAL_CAMERA));
}

CameraBrain* BrainOf(App* app, Entity brain) {
    if (!app || Entity_GenerationOf(brain) == 0 || !Entity_IsAlive(app, brain)) return nullptr;
    return static_cast<CameraBrain*>(Component_Get(app, brain, KST_TYPE_CAMERA_BRAIN));
}

// A generation-0 owner marks "no override", and every reader tests it first.
void ClearOverride(CameraBrain* b) {
    b->override_owner = b->override_brain = b->override_a = b->override_b = 0;
    b->override_weight = 0.0f;
}

}  // namespace

// Both descriptors fill the add slot, so new records start from the defaults set in the OnAdd
// functions below.
const KST_TypeDesc camera_brain_desc = {
    "CameraBrain", sizeof(CameraBrain), alignof(CameraBrain), 0, 0, 0, 0,
    camera_brain_fields, int32_t(sizeof camera_brain_fields / sizeof camera_brain_fields[0]), nullptr, nullptr,
    nullptr, CameraBrain_OnAdd, nullptr, nullptr, nullptr,
};
const KST_TypeDesc virtual_camera_desc = {
    "VirtualCamera", sizeof(VirtualCamera), alignof(VirtualCamera), 0, 0, 0, 0,
    virtual_camera_fields, int32_t(sizeof virtual_camera_fields / sizeof virtual_camera_fields[0]), nullptr,
    nullptr, nullptr, VirtualCamera_OnAdd, nullptr, nullptr, nullptr,
};

// The memset leaves no live camera, blend or override. Curve 1 is the smoothstep case in
// VirtualCamera_BlendCurve.
void CameraBrain_OnAdd(App*, void* record, Entity) {
    CameraBrain* b = static_cast<CameraBrain*>(record);
    memset(b, 0, sizeof *b);
    b->default_blend = 1;
    b->default_blend_time = 2.0f;
}

// Body 1 is the only body that VirtualCamera_Frame moves, and framing mode 2 takes the larger of
// the width and height needs.
void VirtualCamera_OnAdd(App*, void* record, Entity) {
    VirtualCamera* c = static_cast<VirtualCamera*>(record);
    memset(c, 0, sizeof *c);
    c->priority = 10;
    c->ortho_size = 5.0f;
    c->fov = 60.0f;
    c->near_clip = 0.3f;
    c->far_clip = 1000.0f;
    c->body = 1;
    c->lookahead_smoothing = 0.3f;
    c->damping[0] = c->damping[1] = c->damping[2] = 1.0f;
    c->screen_x = c->screen_y = 0.5f;
    c->camera_distance = 10.0f;
    c->soft_zone_width = c->soft_zone_height = 0.8f;
    c->center_on_activate = 1;
    c->group_framing_size = 0.8f;
    c->group_framing_mode = 2;
    c->min_ortho_size = 1.0f;
    c->max_ortho_size = 5000.0f;
    c->min_distance = 1.0f;
    c->max_distance = 5000.0f;
    c->noise_amplitude = c->noise_frequency = 1.0f;
    c->impulse_gain = 1.0f;
}

// This may allocate the shared state; if that allocation fails, the call does nothing. Update
// honours the solo camera only when it is an active camera in this frame's loop.
void VirtualCameras_SetSolo(App* app, Entity camera) {
    if (!app) return;
    if (VirtualCameraState* s = VirtualCameras_State(app)) s->solo = camera;
}

// Unlike SetSolo, this never allocates. A dead or null solo reads as 0.
Entity VirtualCameras_Solo(App* app) {
    if (!app || !app->virtual_cameras) return 0;
    Entity solo = app->virtual_cameras->solo;
    return Entity_GenerationOf(solo) != 0 && Entity_IsAlive(app, solo) ? solo : 0;
}

// Zero-filled on first use. It needs a non-null app, and it returns null if calloc fails.
VirtualCameraState* VirtualCameras_State(App* app) {
    if (!app->virtual_cameras)
        app->virtual_cameras = static_cast<VirtualCameraState*>(calloc(1, sizeof(VirtualCameraState)));
    return app->virtual_cameras;
}

// Resetting the pointer lets a later State call build a fresh zeroed state.
void VirtualCameras_Shutdown(App* app) {
    if (!app || !app->virtual_cameras) return;
    CameraConfiner_TrimCache(app->virtual_cameras, 1);
    free(app->virtual_cameras->confiner_rows);
    free(app->virtual_cameras->impulses);
    free(app->virtual_cameras);
    app->virtual_cameras = nullptr;
}

// While an override is set, camera b wins if its weight is above 0 and it is enabled, then camera
// a if enabled. Otherwise the brain's live camera is returned when alive.
Entity CameraBrain_LiveCamera(App* app, Entity brain) {
    const CameraBrain* b = BrainOf(app, brain);
    if (!b) return 0;
    if (Entity_GenerationOf(b->override_owner) != 0) {
        if (b->override_weight > 0.0f && EnabledCamera(app, b->override_b)) return b->override_b;
        if (EnabledCamera(app, b->override_a)) return b->override_a;
    }
    return Entity_GenerationOf(b->live_camera) != 0 && Entity_IsAlive(app, b->live_camera) ? b->live_camera : 0;
}

// Override weights strictly between 0 and 1 count as blending. Otherwise a blend runs while
// elapsed is below duration.
int CameraBrain_IsBlending(App* app, Entity brain) {
    const CameraBrain* b = BrainOf(app, brain);
    if (!b) return 0;
    if (Entity_GenerationOf(b->override_owner) != 0 && b->override_weight > 0.0f && b->override_weight < 1.0f)
        return 1;
    return b->blend_duration > 0.0f && b->blend_duration > b->blend_elapsed;
}

// This replaces any override held by another owner, and the weight is not clamped here. Update
// drops the override once the owner dies, or when the record sits under an entity other than
// `brain`.
int CameraBrain_SetOverride(App* app, Entity brain, Entity owner, Entity camera_a, Entity camera_b, float weight_b) {
    CameraBrain* b = BrainOf(app, brain);
    if (!b || Entity_GenerationOf(owner) == 0) return 0;
    b->override_owner = owner;
    b->override_brain = brain;
    b->override_a = camera_a;
    b->override_b = camera_b;
    b->override_weight = weight_b;
    return 1;
}

// Only the owner that set the override can release it.
void CameraBrain_ReleaseOverride(App* app, Entity brain, Entity owner) {
    CameraBrain* b = BrainOf(app, brain);
    if (b && b->override_owner == owner) ClearOverride(b);
}

// Clearing `initialized` makes the next Frame snap, and stops GroupFraming from smoothing.
void VirtualCamera_Reset(App* app, Entity camera) {
    if (!app) return;
    if (VirtualCamera* c = static_cast<VirtualCamera*>(Component_Get(app, camera, KST_TYPE_VIRTUAL_CAMERA)))
        c->initialized = 0;
}

void VirtualCamera_Pose(CameraPose* out, const VirtualCamera* camera, const float position[3],
                        const float angles[3]) {
    // pose_offset[0..2] shifts the position, and pose_offset[3] adds to roll along with dutch.
    for (int i = 0; i < 3; i++) {
        out->position[i] = position[i] + camera->pose_offset[i];
        out->angles[i] = angles[i];
    }
    out->angles[2] += camera->dutch + camera->pose_offset[3];
    out->ortho_size = camera->framed_ortho_size > 0.0f ? camera->framed_ortho_size : camera->ortho_size;
    out->fov = camera->fov;
    out->near_clip = camera->near_clip;
    out->far_clip = camera->far_clip;
}

int ActivePose(App* app, Entity camera, CameraPose* out) {
    if (!app || !out) return 0;
    const VirtualCamera* c = EnabledCamera(app, camera);
    if (!c) return 0;
    float world[16];
    Transform_WorldMatrix(world, app, camera);
    float angles[3];
    const Transform* t = static_cast<const Transform*>(Component_Get(app, camera, KST_TYPE_TRANSFORM));
    // Unparented cameras keep their stored angles, which avoids the gimbal handling of
    // VirtualCamera_EulerOf. Parented ones are read back from the world matrix.
    if (t && Entity_GenerationOf(Transform_GetParent(app, camera)) == 0)
        memcpy(angles, t->rotation, sizeof angles);
    else
        VirtualCamera_EulerOf(world, angles);
    VirtualCamera_Pose(out, c, world + 12, angles);
    return 1;
}

float VirtualCamera_BlendCurve(int32_t curve, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // std::clamp passes NaN through unchanged, so NaN is caught after it. For example, at t = 0.5
    // curves 1 to 5 give 0.5, 0.625, 0.375, 0.25 and 0.75; curve 0 is an instant cut.
    if (!(t == t)) t = 0.0f;
    switch (curve) {
    case 0: return 1.0f;
    case 1: return t * t * (3.0f - 2.0f * t);
    case 2: return t + t * t - t * t * t;
    case 3: return 2.0f * t * t - t * t * t;
    case 4: return t * t;
    case 5: return 2.0f * t - t * t;
    default: return t;
    }
}

// The result is built in a temporary, so `out` may alias `from` or `to`, as Update does.
void CameraPose_Lerp(CameraPose* out, const CameraPose* from, const CameraPose* to, float t) {
    CameraPose r;
    for (int i = 0; i < 3; i++) {
        r.position[i] = from->position[i] + (to->position[i] - from->position[i]) * t;
        // Takes the short way round. For example, going from 350 to 10 gives remainder(-340, 360)
        // = 20, so the angle moves +20 rather than -340.
        float d = std::remainder(to->angles[i] - from->angles[i], 360.0f);
        r.angles[i] = from->angles[i] + d * t;
    }
    r.ortho_size = from->ortho_size + (to->ortho_size - from->ortho_size) * t;
    r.fov = from->fov + (to->fov - from->fov) * t;
    r.near_clip = from->near_clip + (to->near_clip - from->near_clip) * t;
    r.far_clip = from->far_clip + (to->far_clip - from->far_clip) * t;
    *out = r;
}

void VirtualCamera_EulerOf(const float* m, float angles[3]) {
    float right[3], up[3], forward[3];
    AxisOf(m, 0, right);
    AxisOf(m, 1, up);
    AxisOf(m, 2, forward);
    float fy = forward[1];
    // Out-of-range values are caught explicitly, because asin outside [-1, 1] is NaN.
    angles[0] = fy >= 1.0f ? -90.0f : fy <= -1.0f ? 90.0f : std::asin(-fy) * kToDegrees;
    // Near straight up or down, yaw and roll cannot be told apart, so yaw is fixed at 0 and all
    // the turn goes into roll.
    if (std::fabs(fy) < 0.9999f) {
        angles[1] = std::atan2(forward[0], forward[2]) * kToDegrees;
        angles[2] = std::atan2(right[1], up[1]) * kToDegrees;
    } else {
        angles[1] = 0.0f;
        angles[2] = std::atan2(-up[0], right[0]) * kToDegrees;
    }
}

void VirtualCamera_Frame(VirtualCamera* c, const float* camera_world, const float* target_world, int orthographic,
                         float pixel_perfect_size, float aspect, float dt, float out[3]) {
    memcpy(out, camera_world + 12, 3 * sizeof(float));
    // Bodies other than 1, or having no target, leave the position unchanged but still mark the
    // camera initialised.
    if (c->body != 1 || !target_world) {
        c->initialized = 1;
        return;
    }
    float right[3], up[3], forward[3], t_right[3], t_up[3], t_forward[3];
    AxisOf(camera_world, 0, right);
    AxisOf(camera_world, 1, up);
    AxisOf(camera_world, 2, forward);
    AxisOf(target_world, 0, t_right);
    AxisOf(target_world, 1, t_up);
    AxisOf(target_world, 2, t_forward);
    // A snap frame skips the dead zone, soft zone and damping, and moves the full error.
    const bool snap = !c->initialized || dt < 0.0f;

    float tracked[3];
    for (int i = 0; i < 3; i++)
        tracked[i] = target_world[12 + i] + c->tracked_offset[0] * t_right[i] + c->tracked_offset[1] * t_up[i] +
                     c->tracked_offset[2] * t_forward[i];
    // A non-finite target this frame leaves the camera where it is and keeps
    // the stored track, so the next good frame carries on from the last good one.
    if (!std::isfinite(tracked[0]) || !std::isfinite(tracked[1]) || !std::isfinite(tracked[2])) return;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    if (!snap && dt > 0.0f) {
        // The lookahead velocity is smoothed with the same 99%-per-time-constant rule as Damped.
        float k = c->lookahead_smoothing > 0.0f ? 1.0f - std::exp(-kLn100 * dt / c->lookahead_smoothing) : 1.0f;
        for (int i = 0; i < 3; i++) {
            float raw = (tracked[i] - c->previous_tracked[i]) / dt;
            velocity[i] = c->tracked_velocity[i] + (raw - c->tracked_velocity[i]) * k;
        }
        // A step too small for the distance overflows; such a velocity leads nowhere.
        for (int i = 0; i < 3; i++)
            if (!std::isfinite(velocity[i])) velocity[0] = velocity[1] = velocity[2] = 0.0f;
    }
    // The track is stored on snap frames too, so the next frame's velocity is measured from here.
    memcpy(c->previous_tracked, tracked, sizeof tracked);
    memcpy(c->tracked_velocity, velocity, sizeof velocity);
    float lead[3];
    for (int i = 0; i < 3; i++) lead[i] = velocity[i] * c->lookahead_time;
    if (c->lookahead_ignore_y) {
        // Removes the part of the lead that runs along the camera's up axis.
        float along = Dot3(lead, up);
        for (int i = 0; i < 3; i++) lead[i] -= along * up[i];
    }

    float distance = c->framed_distance > 0.0f ? c->framed_distance : c->camera_distance;
    float h;
    // h is the half-height of the view: the pixel-perfect size first, then the framed size, then
    // ortho_size. In perspective it is tan(fov/2) times the distance.
    if (orthographic)
        h = pixel_perfect_size > 0.0f ? pixel_perfect_size
            : c->framed_ortho_size > 0.0f ? c->framed_ortho_size
                                         : c->ortho_size;
    else
        h = std::tan(c->fov * 0.5f * kToRadians) * (distance > 0.0f ? distance : 1.0f);
    float w = h * (aspect > 0.0f ? aspect : kDefaultAspect);

    float delta[3];
    for (int i = 0; i < 3; i++) delta[i] = tracked[i] + lead[i] - camera_world[12 + i];
    // A screen_x of 0.5 centres the target. For example, w = 5 and screen_x = 0.6 shift the aim by
    // 1.0 along right.
    float ex = Dot3(delta, right) - (c->screen_x - 0.5f) * 2.0f * w;
    // The sign is flipped relative to x, so a larger screen_y moves the camera up and places the
    // target lower on screen.
    float ey = Dot3(delta, up) + (c->screen_y - 0.5f) * 2.0f * h;
    float ez = Dot3(delta, forward) - distance;

    float move[3] = {ex, ey, ez};
    if (!snap) {
        float dx = std::max(c->dead_zone_width, 0.0f) * w, dy = std::max(c->dead_zone_height, 0.0f) * h;
        float sx = std::max(c->soft_zone_width, c->dead_zone_width) * w;
        float sy = std::max(c->soft_zone_height, c->dead_zone_height) * h;
        // Inside the dead zone the move is 0; outside it, only the excess is moved.
        move[0] = ex > dx ? ex - dx : ex < -dx ? ex + dx : 0.0f;
        move[1] = ey > dy ? ey - dy : ey < -dy ? ey + dy : 0.0f;
        for (int a = 0; a < 3; a++)
            if (c->damping[a] > 0.0f && dt > 0.0f) move[a] *= Damped(dt, c->damping[a]);
        // After damping, the error left over may not exceed the soft zone. For example, ex = 3, sx
        // = 2 and a damped move of 0.5 leave 2.5, so the move becomes 1.
        if (ex - move[0] > sx) move[0] = ex - sx;
        if (ex - move[0] < -sx) move[0] = ex + sx;
        if (ey - move[1] > sy) move[1] = ey - sy;
        if (ey - move[1] < -sy) move[1] = ey + sy;
    }
    for (int i = 0; i < 3; i++) {
        float moved = out[i] + move[0] * right[i] + move[1] * up[i] + move[2] * forward[i];
        // Each coordinate updates only when finite, so one bad axis cannot poison the others.
        if (std::isfinite(moved)) out[i] = moved;
    }
    c->initialized = 1;
}

void SetWorldPose(App* app, Entity entity, const float position[3], const float* angles) {
    if (!app) return;
    Transform* t = static_cast<Transform*>(Component_Get(app, entity, KST_TYPE_TRANSFORM));
    if (!t) return;
    // A non-finite position leaves the transform untouched. Without a live parent, the world
    // values are written as local ones.
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(position[i])) return;
    Entity parent = Transform_GetParent(app, entity);
    if (Entity_GenerationOf(parent) == 0 || !Entity_IsAlive(app, parent)) {
        memcpy(t->position, position, sizeof t->position);
        if (angles) memcpy(t->rotation, angles, sizeof t->rotation);
        return;
    }
    float p[16];
    Transform_WorldMatrix(p, app, parent);
    // Inverse of the parent's linear part by cofactors, then the translation.
    const float a = p[0], b = p[4], c = p[8], d = p[1], e = p[5], f = p[9], g = p[2], h = p[6], k = p[10];
    float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    // A singular parent, such as one with zero scale, leaves the transform unchanged, since no
    // local position maps to the requested world position.
    if (!(std::fabs(det) > 1e-12f)) return;
    const float inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                          (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    float rel[3] = {position[0] - p[12], position[1] - p[13], position[2] - p[14]};
    // inv is row-major, so row r gives local coordinate r.
    for (int r = 0; r < 3; r++) t->position[r] = inv[r * 3] * rel[0] + inv[r * 3 + 1] * rel[1] + inv[r * 3 + 2] * rel[2];
    if (!angles) return;
    // Local rotation = parent rotation transposed times the world rotation.
    float parent_axes[3][3], world_rot[9], local[16] = {};
    for (int col = 0; col < 3; col++) AxisOf(p, col, parent_axes[col]);
    RotationOf(angles, world_rot);
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) local[col * 4 + row] = Dot3(parent_axes[row], world_rot + col * 3);
    VirtualCamera_EulerOf(local, t->rotation);
}

void VirtualCameras_Update(App* app) {
    if (!app || !app->world) return;
    int32_t camera_count = std::max(0, Component_ActiveCount(app, KST_TYPE_VIRTUAL_CAMERA));
    int32_t brain_count = std::max(0, Component_ActiveCount(app, KST_TYPE_CAMERA_BRAIN));
    if (camera_count == 0 && brain_count == 0) return;
    VirtualCameraState* state = VirtualCameras_State(app);
    if (!state) return;
    VirtualCamera* cameras = static_cast<VirtualCamera*>(Component_Items(app, KST_TYPE_VIRTUAL_CAMERA));
    const Entity* camera_entities = Component_Entities(app, KST_TYPE_VIRTUAL_CAMERA);
    CameraBrain* brains = static_cast<CameraBrain*>(Component_Items(app, KST_TYPE_CAMERA_BRAIN));
    const Entity* brain_entities = Component_Entities(app, KST_TYPE_CAMERA_BRAIN);
    if (!cameras || !camera_entities) camera_count = 0;
    if (!brains || !brain_entities) brain_count = 0;

    // 1. Activation serials, then 2. the live camera.
    state->frame++;
    Entity chosen = 0;
    const VirtualCamera* best = nullptr;
    bool solo_active = false;
    for (int32_t i = 0; i < camera_count; i++) {
        VirtualCamera* c = &cameras[i];
        if (!Entity_IsActive(app, camera_entities[i])) continue;
        // A camera skipped last frame counts as newly activated: it gets a higher serial and
        // snaps. For example, between two priority-10 cameras, the one enabled later wins.
        if (c->last_update_frame != state->frame - 1) {
            c->activation_serial = ++state->activation_serial;
            c->initialized = 0;
        }
        c->last_update_frame = state->frame;
        if (camera_entities[i] == state->solo) solo_active = true;
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->activation_serial > best->activation_serial)) {
            best = c;
            chosen = camera_entities[i];
        }
    }
    // Solo overrides priority only when the solo entity was an active camera in the loop above.
    if (solo_active) chosen = state->solo;

    // 3. Time step and what the first brain supplies.
    float dt = 1.0f / 60.0f;
    // The first brain alone decides whether to use unscaled time. Without a time source, 1/60 s is
    // used.
    if (app->time) dt = brain_count > 0 && brains[0].ignore_time_scale ? app->time->unscaled_delta : app->time->delta;
    float aspect = kDefaultAspect;
    int orthographic = 1;
    float pixel_perfect_size = 0.0f;
    if (brain_count > 0) {
        if (brains[0].aspect > 0.0f) aspect = brains[0].aspect;
        if (const Camera* k = static_cast<const Camera*>(Component_Get(app, brain_entities[0], KST_TYPE_CAMERA))) {
            orthographic = k->orthographic;
            if (Component_IsEnabled(app, brain_entities[0], KST_TYPE_PIXEL_PERFECT_CAMERA)) pixel_perfect_size = k->size;
        }
    }

    // 4. Overrides, cuts and blends.
    for (int32_t i = 0; i < brain_count; i++) {
        CameraBrain* b = &brains[i];
        // An override whose owner died, or whose recorded brain is not this entity, is cleared
        // before use.
        if (Entity_GenerationOf(b->override_owner) != 0 &&
            (!Entity_IsAlive(app, b->override_owner) || b->override_brain != brain_entities[i]))
            ClearOverride(b);
        if (Entity_GenerationOf(b->override_owner) != 0) {
            if (b->override_b != b->last_override_b) {
                VirtualCamera* incoming = EnabledCamera(app, b->override_b);
                if (incoming && incoming->center_on_activate) incoming->initialized = 0;
            }
            b->last_override_b = b->override_b;
        } else {
            b->last_override_b = 0;
        }
        if (chosen == b->live_camera) continue;
        // A blend starts only when the brain already has a pose, there is a previous live camera,
        // a new camera is chosen, and the curve and time are nonzero. Anything else is a cut.
        if (b->has_pose && Entity_GenerationOf(b->live_camera) != 0 && chosen != 0 && b->default_blend != 0 &&
            b->default_blend_time > 0.0f) {
            bool running = b->blend_duration > 0.0f && b->blend_elapsed < b->blend_duration;
            // Interrupting a running blend sets the from-camera to 0, which freezes
            // blend_from_pose at the mid-blend pose instead of tracking the old camera.
            b->blend_from_camera = running ? 0 : b->live_camera;
            b->blend_from_pose = b->blended_pose;
            b->blend_elapsed = 0.0f;
            b->blend_curve = b->default_blend;
            b->blend_duration = b->default_blend_time;
        } else {
            b->blend_duration = 0.0f;
        }
        VirtualCamera* incoming = EnabledCamera(app, chosen);
        if (incoming && incoming->center_on_activate) incoming->initialized = 0;
        b->live_camera = chosen;
    }

    // 5. The impulse clock.
    state->impulse_clock += dt;
    CameraImpulses_Expire(state);
    // Groups move before framing, so cameras following a group aim at this frame's position.
    CameraTargetGroups_Move(app);

    // 6. Framing.
    for (int32_t i = 0; i < camera_count; i++) {
        VirtualCamera* c = &cameras[i];
        Entity e = camera_entities[i];
        if (!Entity_IsActive(app, e)) continue;
        float world[16], target[16];
        Transform_WorldMatrix(world, app, e);
        bool has_target = Entity_GenerationOf(c->follow) != 0 && Entity_IsAlive(app, c->follow);
        const CameraTargetGroup* group =
            c->body == 1 && has_target && Component_IsEnabled(app, c->follow, KST_TYPE_CAMERA_TARGET_GROUP)
                ? static_cast<const CameraTargetGroup*>(Component_Get(app, c->follow, KST_TYPE_CAMERA_TARGET_GROUP))
                : nullptr;
        GroupBounds bounds;
        float axes[3][3], average[3], centre[3];
        for (int axis = 0; axis < 3; axis++) AxisOf(world, axis, axes[axis]);
        // Group framing runs only for body 1 following an enabled group that has a counting
        // member. Otherwise the framed values are cleared, and Frame and Pose fall back to
        // camera_distance and ortho_size.
        if (group && GroupMeasure(app, group, axes[0], axes[1], axes[2], &bounds, average, centre))
            VirtualCamera_GroupFraming(c, &bounds, orthographic, aspect, dt);
        else
            c->framed_ortho_size = c->framed_distance = 0.0f;
        if (has_target) Transform_WorldMatrix(target, app, c->follow);
        float position[3];
        VirtualCamera_Frame(c, world, has_target ? target : nullptr, orthographic, pixel_perfect_size, aspect, dt,
                            position);
        SetWorldPose(app, e, position, nullptr);
        VirtualCamera_Confine(app, state, e, c, position, orthographic, pixel_perfect_size, aspect, dt);
        // Zeroed first so that components the confiner correction doesn't cover start at 0 each
        // frame, before VirtualCamera_AddNoiseAndImpulses runs.
        memset(c->pose_offset, 0, sizeof c->pose_offset);
        memcpy(c->pose_offset, c->confiner_correction, sizeof c->confiner_correction);
        VirtualCamera_AddNoiseAndImpulses(state, c, world, position, dt);
    }

    // 7. Regions of cameras gone for a while.
    CameraConfiner_TrimCache(state, 0);

    // 8. The brains take the live pose.
    if (chosen == 0) return;
    for (int32_t i = 0; i < brain_count; i++) {
        CameraBrain* b = &brains[i];
        CameraPose pose;
        if (!ActivePose(app, chosen, &pose)) continue;
        if (b->blend_duration > 0.0f) {
            b->blend_elapsed += dt;
            CameraPose from;
            if (Entity_GenerationOf(b->blend_from_camera) != 0 && ActivePose(app, b->blend_from_camera, &from))
                b->blend_from_pose = from;
            // For example, elapsed 1 of a 2-second blend with curve 1 gives a weight of 0.5. Near
            // the end the blend stops and the incoming pose is used unmixed.
            float t = b->blend_elapsed / b->blend_duration;
            if (t >= 0.99999f)
                b->blend_duration = 0.0f;
            else
                CameraPose_Lerp(&pose, &b->blend_from_pose, &pose, VirtualCamera_BlendCurve(b->blend_curve, t));
        }
        // Saved before the override mix, so a later cut blends from the non-override pose (see
        // where blend_from_pose is set).
        b->blended_pose = pose;
        if (Entity_GenerationOf(b->override_owner) != 0) {
            CameraPose other;
            // Camera a replaces the pose, and camera b is then mixed in by the clamped weight. If
            // a has no active pose, the mix starts from the normal pose.
            if (ActivePose(app, b->override_a, &other)) pose = other;
            if (ActivePose(app, b->override_b, &other))
                CameraPose_Lerp(&pose, &pose, &other, std::clamp(b->override_weight, 0.0f, 1.0f));
        }
        b->has_pose = 1;
        b->final_pose = pose;
        SetWorldPose(app, brain_entities[i], pose.position, pose.angles);
        // ortho_size is always written to `size`, whether or not the camera is orthographic.
        if (Camera* k = static_cast<Camera*>(Component_Get(app, brain_entities[i], KST_TYPE_CAMERA))) {
            k->fov = pose.fov;
            k->size = pose.ortho_size;
            k->near_clip = pose.near_clip;
            k->far_clip = pose.far_clip;
        }
    }
}
