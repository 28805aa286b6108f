// The Camera component: its field table, defaults and the main camera.

#include "render/camera/camera.h"

#include <cstddef>

#include "core/app.h"

#include "world/components/component.h"
#include "world/tags/tag_manager.h"
#include "world/types/engine_types.h"

// Defaults: a background of (49, 77, 121) / 255, opaque; a 60-degree field of view; an
// orthographic size of 5; clipping from 0.3 to 1000; the whole screen; depth -1; every culling
// layer; and volume mask bit 0.
void Camera_OnAdd(App*, void* record, Entity) {
    Camera* c = static_cast<Camera*>(record);
    c->background[0] = 49.0f / 255.0f;
    c->background[1] = 77.0f / 255.0f;
    c->background[2] = 121.0f / 255.0f;
    c->background[3] = 1.0f;
    c->fov = 60.0f;
    c->size = 5.0f;
    c->near_clip = 0.3f;
    c->far_clip = 1000.0f;
    c->viewport[0] = c->viewport[1] = 0.0f;
    c->viewport[2] = c->viewport[3] = 1.0f;
    c->depth = -1.0f;
    c->culling_mask = 0xFFFFFFFFu;
    c->volume_mask = 1;
}

Entity Camera_Main(App* app) {
    if (!app || !app->world) return 0;
    int32_t n = Component_ActiveCount(app, KST_TYPE_CAMERA);
    const Camera* cameras = static_cast<const Camera*>(Component_Items(app, KST_TYPE_CAMERA));
    const Entity* entities = Component_Entities(app, KST_TYPE_CAMERA);
    // Only the first n records, the active range, are scanned.
    if (n <= 0 || !cameras || !entities) return 0;
    Entity best = 0;
    float best_depth = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        // The active range can lag a deactivation made during this phase.
        if (!Component_IsEnabledItem(app, KST_TYPE_CAMERA, &cameras[i]) || !Entity_IsActive(app, entities[i])) continue;
        // The first camera in pool order that carries the tag wins at once.
        if (Entity_CompareTag(app, entities[i], "MainCamera")) return entities[i];
        // With >=, a later camera of equal depth replaces an earlier one: depths -1, 0, 0 pick the
        // third, which the depth-ordered draw loop also draws last.
        if (!best || cameras[i].depth >= best_depth) {
            best = entities[i];
            best_depth = cameras[i].depth;
        }
    }
    return best;
}

namespace {

// Each entry gives a serialized name, a field kind and a byte offset; post_processing and
// antialiasing have no entry here.
const KST_FieldDesc camera_fields[] = {
    {"background", FIELD_COLOR, offsetof(Camera, background)},
    {"clear_flags", FIELD_INT, offsetof(Camera, clear_flags)},
    {"orthographic", FIELD_BOOL, offsetof(Camera, orthographic)},
    {"fov", FIELD_FLOAT, offsetof(Camera, fov)},
    {"size", FIELD_FLOAT, offsetof(Camera, size)},
    {"near_clip", FIELD_FLOAT, offsetof(Camera, near_clip)},
    {"far_clip", FIELD_FLOAT, offsetof(Camera, far_clip)},
    {"viewport", FIELD_FLOAT4, offsetof(Camera, viewport)},
    {"depth", FIELD_FLOAT, offsetof(Camera, depth)},
    {"culling_mask", FIELD_UINT, offsetof(Camera, culling_mask)},
    {"volume_mask", FIELD_UINT, offsetof(Camera, volume_mask)},
    {"volume_trigger", FIELD_ENTITY, offsetof(Camera, volume_trigger)},
};

}  // namespace

// Of the callbacks, only the add callback is set; it fills in the defaults above.
const KST_TypeDesc camera_desc = {
    "Camera", sizeof(Camera), alignof(Camera), 0, 0, 0, 0,
    camera_fields, int32_t(sizeof camera_fields / sizeof camera_fields[0]), nullptr, nullptr, nullptr,
    Camera_OnAdd, nullptr, nullptr, nullptr,
};
