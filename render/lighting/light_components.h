#pragma once
// The 2D light and shadow caster components: their records in serialized
// order, their target-layer lists and the defaults their OnAdd hooks write.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

enum {
    LIGHT2D_MAX_POINTS = 32,
    LIGHT2D_MAX_TARGET_LAYERS = 32,
};

enum Light2DType : int32_t {
    LIGHT2D_FREEFORM = 0,
    LIGHT2D_SPRITE = 1,
    LIGHT2D_POINT = 2,
    LIGHT2D_UNIFORM = 3,
    LIGHT2D_GLOBAL = 4,
};

// Light2D (component type 55).
struct Light2D {
    int32_t light_type;
    float color[4];
    float intensity;
    float falloff_intensity;
    int32_t overlap_operation;
    int32_t light_order;
    float inner_radius;
    float outer_radius;
    float inner_angle;
    float outer_angle;
    int32_t point_count;  // readers clamp it to 0..32
    float points[LIGHT2D_MAX_POINTS][2];
    float falloff_size;
    uint32_t sprite;
    int32_t target_layer_count;  // readers clamp it to 0..32
    uint32_t target_layers[LIGHT2D_MAX_TARGET_LAYERS];
    int32_t normal_map_quality;
    float normal_map_distance;
    uint8_t shadows_enabled;
    float shadow_intensity;
    float shadow_softness;
    float shadow_softness_falloff;
    int32_t gi_resolution;
    float gi_margin;
    float gi_surface_depth;
    float gi_bounce;
    float gi_bounce_color[4];
    float shadow_height;
};

enum CasterSource : int32_t {
    CASTER_SOURCE_OWN_POINTS = 0,
    CASTER_SOURCE_SPRITE_SHAPE = 1,
    CASTER_SOURCE_COLLIDERS = 2,
};

enum CasterOption : int32_t {
    CASTER_SELF_ONLY = 0,
    CASTER_OTHERS = 1,
    CASTER_EVERYTHING = 2,
    CASTER_IGNORED = 3,
};

// ShadowCaster2D (component type 56).
struct ShadowCaster2D {
    int32_t casting_source;  // CasterSource
    int32_t casting_option;  // CasterOption
    uint8_t use_renderer_silhouette;
    float alpha_cutoff;
    int32_t point_count;  // readers clamp it to 0..32
    float points[LIGHT2D_MAX_POINTS][2];
    int32_t target_layer_count;  // readers clamp it to 0..32
    uint32_t target_layers[LIGHT2D_MAX_TARGET_LAYERS];
    float trim_edge;
    int32_t projection;
    float height;
    float base_offset;
    float fade;
    int32_t ground_base;
    float ground_base_region;
};

// CompositeShadowCaster2D (component type 57) has no fields.

// The count a reader may use of a serialized count: 0..32 whatever the record holds.
inline int32_t Light2D_ClampCount(int32_t count) {
    return count < 0 ? 0 : (count > LIGHT2D_MAX_POINTS ? LIGHT2D_MAX_POINTS : count);
}

void Light2D_OnAdd(App* app, void* record, Entity entity);
void ShadowCaster2D_OnAdd(App* app, void* record, Entity entity);

// 1 when the id is among the light's valid target layers; 0 for a null light.
int Light2D_TargetsLayer(const Light2D* light, uint32_t layer);
// Adds (on) or removes (off) the id; the removed slot takes the last id.
Light2D* Light2D_SetTargetsLayer(Light2D* light, uint32_t layer, int on);
int ShadowCaster2D_TargetsLayer(const ShadowCaster2D* caster, uint32_t layer);
ShadowCaster2D* ShadowCaster2D_SetTargetsLayer(ShadowCaster2D* caster, uint32_t layer, int on);
