// The volume blend of one view: gather the volumes that touch the camera,
// weight them, order them by priority and mix their profiles into a stack.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "physics2d/physics2d.h"
#include "render/post/profiles/volume_profiles.h"
#include "render/post/volumes/volume.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Caps every distance. A shape with no points reports this value, so it never brings a volume in
// range.
constexpr float kFar = 1e30f;

// Projects p onto ab with t clamped to 0..1. A segment shorter than about 1e-6 keeps t at 0 and
// measures to a. For example, a (0,0), b (2,0) and p (3,1) give t = clamp(6/4) = 1, closest point
// (2,0), and a distance of about 1.414.
float SegmentDistance(const float p[2], const float a[2], const float b[2]) {
    float abx = b[0] - a[0], aby = b[1] - a[1];
    float length_sq = abx * abx + aby * aby;
    float t = 0.0f;
    if (length_sq > 1e-12f) t = std::clamp(((p[0] - a[0]) * abx + (p[1] - a[1]) * aby) / length_sq, 0.0f, 1.0f);
    float dx = p[0] - (a[0] + t * abx), dy = p[1] - (a[1] + t * aby);
    return std::min(std::sqrt(dx * dx + dy * dy), kFar);
}

// Distance from the point to the shape; 0 inside a polygon.
float ShapeDistance(const ColliderShape2D& shape, const float p[2]) {
    // Only the first 8 points of a shape are used.
    int n = std::min<int32_t>(shape.count, 8);
    float d;
    // A point counts as inside when it lies on or left of every edge, which is inside for
    // counterclockwise points. For clockwise points the test never passes, so interior points get
    // their distance to the nearest edge instead.
    if (n >= 3) {
        bool inside = true;
        d = kFar;
        for (int i = 0; i < n; i++) {
            const float* a = shape.points[i];
            const float* b = shape.points[(i + 1) % n];
            float cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
            if (cross < 0.0f) inside = false;
            d = std::min(d, SegmentDistance(p, a, b));
        }
        // Inside returns 0 before the radius is subtracted.
        if (inside) return 0.0f;
    } else if (n == 2) {
        d = SegmentDistance(p, shape.points[0], shape.points[1]);
    } else if (n == 1) {
        float dx = p[0] - shape.points[0][0], dy = p[1] - shape.points[0][1];
        d = std::min(std::sqrt(dx * dx + dy * dy), kFar);
    } else {
        return kFar;
    }
    // The radius is subtracted, so a one-point shape is a circle and a two-point shape a capsule,
    // each measured from its rim. For example, a centre (0,0) with radius 2 and p (5,0) gives 3.
    // Points within the radius give 0.
    return std::max(d - shape.radius, 0.0f);
}

const int32_t kShapeTypes[4] = {KST_TYPE_BOX_COLLIDER2D, KST_TYPE_CAPSULE_COLLIDER2D, KST_TYPE_CIRCLE_COLLIDER2D,
                                KST_TYPE_POLYGON_COLLIDER2D};

// The world shapes of the entity's enabled colliders, at most 16 in all.
int32_t GatherShapes(App* app, Entity entity, ColliderShape2D* shapes) {
    // The entity's world matrix is split into position, rotation and scale, which place each
    // collider's shapes in world space.
    float world[16];
    Transform_WorldMatrix(world, app, entity);
    float position[2], rotation, scale[2];
    Physics2D_MatrixPose(world, position, &rotation, scale);
    int32_t count = 0;
    for (int32_t type : kShapeTypes) {
        void* records[VOLUME_MAX_SHAPES];
        int32_t n = std::min<int32_t>(Component_GetAll(app, entity, type, records, VOLUME_MAX_SHAPES),
                                      VOLUME_MAX_SHAPES);
        // Stops once 16 shapes are filled, and passes only the remaining room to each collider.
        // Disabled colliders add nothing.
        for (int32_t i = 0; i < n && count < VOLUME_MAX_SHAPES; i++) {
            if (!Component_IsEnabledItem(app, type, records[i])) continue;
            count += Physics2D_ColliderShapes(type, records[i], position, rotation, scale, shapes + count,
                                              VOLUME_MAX_SHAPES - count);
        }
    }
    return count;
}

// Layers 32 and above never count. Otherwise a layer is excluded when its bit is set in the view's
// excluded_volumes.
bool LayerCounts(const RenderView* view, uint32_t layer) {
    return layer < 32 && ((view->excluded_volumes >> layer) & 1u) == 0;
}

// Starts at 256 and doubles until the needed count fits; for example, capacity 0 and 600 needed
// give 256, 512 and then 1024. On a byte size past INT32_MAX or a failed realloc it returns 0 and
// leaves the old buffer and capacity as they were.
int GrowCandidates(PostState* post, int32_t needed) {
    if (needed <= post->candidate_capacity) return 1;
    int64_t grown = post->candidate_capacity > 0 ? post->candidate_capacity : 256;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX / int64_t(sizeof(VolumeCandidate))) return 0;
    void* memory = realloc(post->candidates, size_t(grown) * sizeof(VolumeCandidate));
    if (!memory) return 0;
    post->candidates = static_cast<VolumeCandidate*>(memory);
    post->candidate_capacity = int32_t(grown);
    return 1;
}

}  // namespace

// Uses the smallest distance to any shape and fades linearly over blend_distance; for example, d =
// 1 with a blend distance of 4 gives 0.75. A blend distance of 0 or less leaves a hard edge, and
// no shapes give 0.
float Volume_LocalFactor(const ColliderShape2D* shapes, int32_t count, float blend_distance, const float point[2]) {
    if (!shapes || count <= 0 || !point) return 0.0f;
    float d = kFar;
    for (int32_t i = 0; i < count; i++) d = std::min(d, ShapeDistance(shapes[i], point));
    if (d <= 0.0f) return 1.0f;
    if (blend_distance <= 0.0f || d >= blend_distance) return 0.0f;
    return 1.0f - d / blend_distance;
}

int CompareViewVolume(const void* a, const void* b) {
    const VolumeCandidate* x = static_cast<const VolumeCandidate*>(a);
    const VolumeCandidate* y = static_cast<const VolumeCandidate*>(b);
    if (x->priority < y->priority) return -1;
    if (x->priority > y->priority) return 1;
    // Equal priorities fall back to gathering order, because qsort alone does not keep the order
    // of equal items.
    return (x->order > y->order) - (x->order < y->order);
}

void VolumeStack_Apply(VolumeStack* destination, const VolumeStack* source, float weight) {
    // The test !(weight > 0) also rejects a NaN weight. Weights above 1 are applied as 1.
    if (!destination || !source || !(weight > 0.0f)) return;
    float c = std::min(weight, 1.0f);
    for (int e = 0; e < VolumeEffect_Count(); e++) {
        const VolumeEffect* effect = VolumeEffect_At(e);
        const VolumeEffectHeader* from = VolumeStack_Header(source, effect);
        // Only effects present and active in the source touch the destination, which is then
        // marked present and active itself.
        if (!from->present || !from->active) continue;
        VolumeEffectHeader* to = VolumeStack_Header(destination, effect);
        to->present = 1;
        to->active = 1;
        for (int i = 0; i < effect->param_count; i++) {
            // Only parameters whose bit is set in the source's overrides mask are blended.
            if (!((from->overrides >> i) & 1u)) continue;
            const VolumeParam* param = &effect->params[i];
            const void* s = VolumeStack_Value(source, effect, param);
            void* d = VolumeStack_Value(destination, effect, param);
            int floats = VolumeParam_FloatCount(param->type);
            if (floats > 0) {
                float sv[4], dv[4];
                memcpy(sv, s, size_t(floats) * sizeof(float));
                memcpy(dv, d, size_t(floats) * sizeof(float));
                // Each float moves toward the source by the weight. For example, destination 0,
                // source 2 and weight 0.25 give 0.5.
                for (int k = 0; k < floats; k++) dv[k] += (sv[k] - dv[k]) * c;
                memcpy(d, dv, size_t(floats) * sizeof(float));
            } else {
                // Values that are not floats are copied whole at any positive weight: 1 byte for a
                // flag, 4 bytes for the rest.
                memcpy(d, s, param->type == VOLUME_PARAM_FLAG ? 1 : 4);
            }
        }
    }
}

void PostEvaluate(App* app, Renderer* renderer, const RenderView* view, VolumeStack* stack) {
    if (!stack) return;
    // The stack is reset before any check, so every early return leaves the defaults.
    VolumeStack_Defaults(stack);
    if (!app || !renderer || !view) return;
    PostState* post = &renderer->post;

    int32_t world_count = 0;
    Volume* volumes = nullptr;
    const Entity* entities = nullptr;
    // Scene Volume components take part only in world views and only when the App has a world.
    if (view->world_view && app->world) {
        world_count = std::max<int32_t>(Component_ActiveCount(app, KST_TYPE_VOLUME), 0);
        volumes = static_cast<Volume*>(Component_Items(app, KST_TYPE_VOLUME));
        entities = Component_Entities(app, KST_TYPE_VOLUME);
        if (!volumes || !entities) world_count = 0;
    }
    // The total is an upper bound on the candidates, summed in 64 bits. The buffer grows to it
    // before any write, so take never writes past capacity.
    int64_t total = world_count;
    for (int32_t l = 0; l < view->extra_list_count; l++)
        if (view->extra_lists && view->extra_lists[l]) total += view->extra_lists[l]->arrays[RENDER_LIST_VOLUMES].count;
    if (total == 0 || total > INT32_MAX || !GrowCandidates(post, int32_t(total))) return;

    // A set trigger position replaces the camera position as the point the local volumes are
    // measured from.
    float point[2] = {view->camera_position[0], view->camera_position[1]};
    if (view->volume_trigger_set) {
        point[0] = view->volume_trigger_position[0];
        point[1] = view->volume_trigger_position[1];
    }
    int32_t count = 0;
    auto take = [&](float priority, float weight, int32_t profile) {
        // Drops zero-weight and profile-less volumes. The running count becomes the gathering
        // order.
        if (weight > 0.0f && profile != 0) post->candidates[count] = {priority, count, weight, profile}, count++;
    };

    for (int32_t i = 0; i < world_count; i++) {
        const Volume& v = volumes[i];
        if (!Component_IsEnabledItem(app, KST_TYPE_VOLUME, &v) || !Entity_IsActive(app, entities[i])) continue;
        if (!LayerCounts(view, Entity_GetLayer(app, entities[i]))) continue;
        float weight = v.weight;
        // A negative or NaN weight skips a global volume. A local one gets weight 0 and is then
        // dropped by take.
        if (!(weight >= 0.0f)) {
            if (v.is_global) continue;
            weight = 0.0f;
        }
        weight = std::min(weight, 1.0f);
        // Only local volumes with some weight pay for gathering collider shapes.
        if (!v.is_global && weight > 0.0f) {
            ColliderShape2D shapes[VOLUME_MAX_SHAPES];
            int32_t n = GatherShapes(app, entities[i], shapes);
            weight *= Volume_LocalFactor(shapes, n, v.blend_distance, point);
        }
        take(v.priority, weight, v.profile);
    }
    for (int32_t l = 0; l < view->extra_list_count; l++) {
        RenderList* list = view->extra_lists ? view->extra_lists[l] : nullptr;
        if (!list) continue;
        const RenderArray& items = list->arrays[RENDER_LIST_VOLUMES];
        const RenderArray& shape_rows = list->arrays[RENDER_LIST_VOLUME_SHAPES];
        const ColliderShape2D* shapes = static_cast<const ColliderShape2D*>(shape_rows.rows);
        for (int32_t i = 0; i < items.count; i++) {
            const VolumeRow& row = static_cast<const VolumeRow*>(items.rows)[i];
            if (!LayerCounts(view, row.layer)) continue;
            float weight = std::clamp(row.weight, 0.0f, 1.0f);
            // std::clamp passes NaN through, so NaN is caught after it and made 0.
            if (!(weight == weight)) weight = 0.0f;
            if (!row.is_global && weight > 0.0f) {
                // A row whose shape span lies outside the list's shape array gets weight 0 and is
                // not read.
                bool in_range = row.first_shape >= 0 && row.shape_count >= 0 &&
                                int64_t(row.first_shape) + row.shape_count <= shape_rows.count;
                weight *= in_range ? Volume_LocalFactor(shapes + row.first_shape, row.shape_count,
                                                        row.blend_distance, point)
                                   : 0.0f;
            }
            take(row.priority, weight, row.profile);
        }
    }

    // Ascending priority means higher priorities are mixed later and win. Ties keep gathering
    // order: world volumes first, then extra lists in order.
    qsort(post->candidates, size_t(count), sizeof(VolumeCandidate), CompareViewVolume);
    for (int32_t i = 0; i < count; i++) {
        const VolumeCandidate& c = post->candidates[i];
        // Ids with no profile row are skipped.
        if (const VolumeProfile* profile = VolumeProfile_Get(app, c.profile))
            VolumeStack_Apply(stack, &profile->stack, c.weight);
    }
}

void Render_EvaluateVolumes(App* app, const RenderView* view, VolumeStack* stack) {
    if (!stack) return;
    // The renderer comes from the App. Without it or a view, the stack only gets the defaults.
    Renderer* renderer = app ? app->renderer : nullptr;
    if (!renderer || !view) {
        VolumeStack_Defaults(stack);
        return;
    }
    PostEvaluate(app, renderer, view, stack);
}
