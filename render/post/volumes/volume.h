#pragma once
// Volumes: the Volume component and render-list volume items, and the blend
// that mixes every volume touching a camera into one VolumeStack, global
// volumes everywhere and local ones by the distance to their colliders.

#include <cstdint>

#include "render/post/profiles/volume_effects.h"
#include "world/entity/entity.h"

struct App;
struct Renderer;
struct RenderList;
struct RenderView;
struct ColliderShape2D;

// Component type 61. Fields are serialized in this order.
struct Volume {
    uint8_t is_global;     // applies everywhere
    float blend_distance;  // world units of fade outside a local volume's shapes
    float weight;          // used clamped to 0..1
    float priority;        // higher is applied later
    int32_t profile;       // VolumeProfile id, 0 none
};

// One volume that takes part in a view's blend.
struct VolumeCandidate {
    float priority;
    int32_t order;  // gathering order
    float weight;
    int32_t profile;
};

enum { VOLUME_MAX_SHAPES = 16 };

void Volume_OnAdd(App* app, void* record, Entity entity);

// Appends a volume item with a copy of the shapes; a negative count counts as
// 0. The list is unchanged when it cannot grow. Any thread.
void RenderList_AddVolume(RenderList* list, const Volume* volume, const ColliderShape2D* shapes, int32_t count);

// The blended volumes of the view; only the defaults without a renderer or view.
void Render_EvaluateVolumes(App* app, const RenderView* view, VolumeStack* stack);
void PostEvaluate(App* app, Renderer* renderer, const RenderView* view, VolumeStack* stack);
// qsort order of VolumeCandidate: ascending priority, then gathering order.
int CompareViewVolume(const void* a, const void* b);
// 1 inside or within a shape's radius, fading to 0 at the blend distance.
float Volume_LocalFactor(const ColliderShape2D* shapes, int32_t count, float blend_distance, const float point[2]);
void VolumeStack_Apply(VolumeStack* destination, const VolumeStack* source, float weight);
