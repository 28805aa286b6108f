// Field tables, defaults, hooks and target-layer lists of Light2D,
// ShadowCaster2D and CompositeShadowCaster2D.

#include "render/lighting/light_components.h"

#include <cstddef>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/components/render_components.h"
#include "render/graphics_settings.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// The default outline for a new light or caster. It is a unit square centred on the origin, listed
// counter-clockwise from the bottom-left corner. Both OnAdd hooks copy it into points together
// with point_count 4.
const float kUnitSquare[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};

// Every sorting layer in order, at most 32; the single id 0 when none exists.
void FillTargetLayers(App* app, int32_t* count, uint32_t* layers) {
    // n counts the ids written so far and becomes the stored count.
    int32_t n = 0;
    // A null app yields no layers, so the list ends up holding only the fallback id.
    int32_t layer_count = app ? SortingLayer_Count(app) : 0;
    // Takes the app's layers in their order and stops at 32, so any layer past the 32nd is left
    // out. A null row is skipped without using up a slot.
    for (int32_t i = 0; i < layer_count && n < LIGHT2D_MAX_TARGET_LAYERS; i++) {
        const SortingLayer* row = SortingLayer_At(app, i);
        if (row) layers[n++] = row->id;
    }
    // Every new record targets at least one id. With no layers the list is {0} and the count is 1.
    if (n == 0) layers[n++] = 0;
    *count = n;
}

// Searches only the clamped count, so a negative or oversized serialized count cannot read outside
// the 32 slots. The clamp uses the point limit, which equals the layer limit. Returns 1 on the
// first match.
int TargetsLayer(int32_t count, const uint32_t* layers, uint32_t layer) {
    int32_t n = Light2D_ClampCount(count);
    for (int32_t i = 0; i < n; i++)
        if (layers[i] == layer) return 1;
    return 0;
}

// Finds the first slot holding the id. Adding does nothing when the id is already present or the
// list is full. Removing does nothing when the id is absent, and removes only the first copy of a
// duplicated id.
void SetTargetsLayer(int32_t* count, uint32_t* layers, uint32_t layer, int on) {
    int32_t n = Light2D_ClampCount(*count);
    int32_t at = -1;
    for (int32_t i = 0; i < n && at < 0; i++)
        if (layers[i] == layer) at = i;
    if (on) {
        if (at < 0 && n < LIGHT2D_MAX_TARGET_LAYERS) {
            layers[n] = layer;
            *count = n + 1;
        }
    } else if (at >= 0) {
        // The last id fills the gap, so order is not kept. For example, removing 3 from {3, 5, 7}
        // leaves {7, 5} with count 2.
        layers[at] = layers[n - 1];
        *count = n - 1;
    }
}

}  // namespace

// Writes the defaults of a new light: a white point light with intensity 1 and outer radius 1,
// inner and outer angles of 360, the unit-square outline, and every sorting layer as a target.
// Fields not assigned here, such as inner_radius, shadows_enabled, gi_bounce or sprite, keep
// whatever the record already held.
void Light2D_OnAdd(App* app, void* record, Entity) {
    Light2D* l = static_cast<Light2D*>(record);
    l->light_type = LIGHT2D_POINT;
    for (float& c : l->color) c = 1.0f;
    l->intensity = 1.0f;
    l->falloff_intensity = 0.5f;
    l->outer_radius = 1.0f;
    l->inner_angle = 360.0f;
    l->outer_angle = 360.0f;
    l->point_count = 4;
    memcpy(l->points, kUnitSquare, sizeof kUnitSquare);
    l->falloff_size = 0.5f;
    l->normal_map_distance = 3.0f;
    l->shadow_intensity = 0.75f;
    l->shadow_softness = 0.3f;
    l->shadow_softness_falloff = 0.5f;
    l->gi_margin = 0.25f;
    l->gi_surface_depth = 0.25f;
    for (float& c : l->gi_bounce_color) c = 1.0f;
    // Targets come from the layers that exist at add time. Layers created later are not added to
    // this list.
    FillTargetLayers(app, &l->target_layer_count, l->target_layers);
}

// Writes the defaults of a new caster. An entity with a SpriteRenderer casts from the sprite
// shape, and any other entity casts from its own points. The points become the sprite's rectangle
// in world units when the sprite has a positive pixels_per_unit, and the unit square otherwise.
void ShadowCaster2D_OnAdd(App* app, void* record, Entity entity) {
    ShadowCaster2D* c = static_cast<ShadowCaster2D*>(record);
    // Component_Get is called only when a world exists. Without a world the caster is treated as
    // having no renderer.
    const SpriteRenderer* renderer =
        app && app->world ? static_cast<const SpriteRenderer*>(Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER))
                          : nullptr;
    c->casting_source = renderer ? CASTER_SOURCE_SPRITE_SHAPE : CASTER_SOURCE_OWN_POINTS;
    c->casting_option = CASTER_OTHERS;
    c->use_renderer_silhouette = 1;
    c->alpha_cutoff = 0.1f;
    c->point_count = 4;
    memcpy(c->points, kUnitSquare, sizeof kUnitSquare);
    const Sprite* sprite = renderer ? Sprite_Get(app, renderer->sprite) : nullptr;
    // Requiring pixels_per_unit above zero keeps the division defined. A missing sprite or a zero
    // value leaves the unit square in place.
    if (sprite && sprite->pixels_per_unit > 0) {
        float w = sprite->width / sprite->pixels_per_unit, h = sprite->height / sprite->pixels_per_unit;
        // The pivot is a fraction of the size. A 64 x 32 pixel sprite at 32 pixels per unit with
        // pivot (0.5, 0) gives w 2 and h 1, so the corners are (-1, 0), (1, 0), (1, 1) and (-1,
        // 1).
        float x0 = -sprite->pivot_x * w, y0 = -sprite->pivot_y * h;
        const float rect[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
        memcpy(c->points, rect, sizeof rect);
    }
    // Tilemap entities start with projection 1, and all other entities with 0.
    c->projection = app && app->world && Component_Has(app, entity, KST_TYPE_TILEMAP) ? 1 : 0;
    c->height = 1.0f;
    c->fade = 0.5f;
    c->ground_base_region = 0.5f;
    FillTargetLayers(app, &c->target_layer_count, c->target_layers);
}

// Wraps the shared list helper and returns 0 for a null light. Both component types keep their
// lists in the same form: a count plus 32 slots.
int Light2D_TargetsLayer(const Light2D* light, uint32_t layer) {
    return light ? TargetsLayer(light->target_layer_count, light->target_layers, layer) : 0;
}

// Returns its argument so calls can be chained. A null light is returned as it is and nothing is
// written.
Light2D* Light2D_SetTargetsLayer(Light2D* light, uint32_t layer, int on) {
    if (light) SetTargetsLayer(&light->target_layer_count, light->target_layers, layer, on);
    return light;
}

int ShadowCaster2D_TargetsLayer(const ShadowCaster2D* caster, uint32_t layer) {
    return caster ? TargetsLayer(caster->target_layer_count, caster->target_layers, layer) : 0;
}

// Follows the same rules as the light setter, applied to the caster's own list.
ShadowCaster2D* ShadowCaster2D_SetTargetsLayer(ShadowCaster2D* caster, uint32_t layer, int on) {
    if (caster) SetTargetsLayer(&caster->target_layer_count, caster->target_layers, layer, on);
    return caster;
}

// ---------------------------------------------------------------- field tables

#define KST_POINT_FIELD(T, i) {"p" #i, FIELD_FLOAT2, offsetof(T, points) + (i) * 2 * sizeof(float)}
// Each array slot becomes its own field entry. Slot i of points is "p<i>" at offsetof(points) + 8i
// bytes, so p5 sits at +40. Slot i of target_layers is "target_layer<i>" at
// offsetof(target_layers) + 4i.
#define KST_LAYER_FIELD(T, i) {"target_layer" #i, FIELD_SORTING_LAYER, offsetof(T, target_layers) + (i) * sizeof(uint32_t)}
#define KST_EIGHT(F, T, a, b, c, d, e, f, g, h) F(T, a), F(T, b), F(T, c), F(T, d), F(T, e), F(T, f), F(T, g), F(T, h)
// Expands F for indices 0 to 31 in order, giving one entry per slot of the 32-element point and
// layer arrays. The indices are spelled out, so they do not follow LIGHT2D_MAX_POINTS or
// LIGHT2D_MAX_TARGET_LAYERS if those constants change.
#define KST_THIRTY_TWO(F, T)                                                                      \
    KST_EIGHT(F, T, 0, 1, 2, 3, 4, 5, 6, 7), KST_EIGHT(F, T, 8, 9, 10, 11, 12, 13, 14, 15),      \
        KST_EIGHT(F, T, 16, 17, 18, 19, 20, 21, 22, 23), KST_EIGHT(F, T, 24, 25, 26, 27, 28, 29, 30, 31)

namespace {

// Each entry pairs a name and field kind with a byte offset in Light2D, in the record's declared
// order. All 32 point slots and all 32 layer slots are listed whatever the counts hold, so the
// table has 90 entries: 26 named fields plus 64 slots.
const KST_FieldDesc light2d_fields[] = {
    {"light_type", FIELD_INT, offsetof(Light2D, light_type)},
    {"color", FIELD_COLOR, offsetof(Light2D, color)},
    {"intensity", FIELD_FLOAT, offsetof(Light2D, intensity)},
    {"falloff_intensity", FIELD_FLOAT, offsetof(Light2D, falloff_intensity)},
    {"overlap_operation", FIELD_INT, offsetof(Light2D, overlap_operation)},
    {"light_order", FIELD_INT, offsetof(Light2D, light_order)},
    {"inner_radius", FIELD_FLOAT, offsetof(Light2D, inner_radius)},
    {"outer_radius", FIELD_FLOAT, offsetof(Light2D, outer_radius)},
    {"inner_angle", FIELD_FLOAT, offsetof(Light2D, inner_angle)},
    {"outer_angle", FIELD_FLOAT, offsetof(Light2D, outer_angle)},
    {"point_count", FIELD_INT, offsetof(Light2D, point_count)},
    KST_THIRTY_TWO(KST_POINT_FIELD, Light2D),
    {"falloff_size", FIELD_FLOAT, offsetof(Light2D, falloff_size)},
    {"sprite", FIELD_SPRITE, offsetof(Light2D, sprite)},
    {"target_layer_count", FIELD_INT, offsetof(Light2D, target_layer_count)},
    KST_THIRTY_TWO(KST_LAYER_FIELD, Light2D),
    {"normal_map_quality", FIELD_INT, offsetof(Light2D, normal_map_quality)},
    {"normal_map_distance", FIELD_FLOAT, offsetof(Light2D, normal_map_distance)},
    {"shadows_enabled", FIELD_BOOL, offsetof(Light2D, shadows_enabled)},
    {"shadow_intensity", FIELD_FLOAT, offsetof(Light2D, shadow_intensity)},
    {"shadow_softness", FIELD_FLOAT, offsetof(Light2D, shadow_softness)},
    {"shadow_softness_falloff", FIELD_FLOAT, offsetof(Light2D, shadow_softness_falloff)},
    {"gi_resolution", FIELD_INT, offsetof(Light2D, gi_resolution)},
    {"gi_margin", FIELD_FLOAT, offsetof(Light2D, gi_margin)},
    {"gi_surface_depth", FIELD_FLOAT, offsetof(Light2D, gi_surface_depth)},
    {"gi_bounce", FIELD_FLOAT, offsetof(Light2D, gi_bounce)},
    {"gi_bounce_color", FIELD_COLOR, offsetof(Light2D, gi_bounce_color)},
    {"shadow_height", FIELD_FLOAT, offsetof(Light2D, shadow_height)},
};

// Uses the same layout for ShadowCaster2D: 13 named fields plus the 64 point and layer slots, for
// 77 entries.
const KST_FieldDesc shadow_caster2d_fields[] = {
    {"casting_source", FIELD_INT, offsetof(ShadowCaster2D, casting_source)},
    {"casting_option", FIELD_INT, offsetof(ShadowCaster2D, casting_option)},
    {"use_renderer_silhouette", FIELD_BOOL, offsetof(ShadowCaster2D, use_renderer_silhouette)},
    {"alpha_cutoff", FIELD_FLOAT, offsetof(ShadowCaster2D, alpha_cutoff)},
    {"point_count", FIELD_INT, offsetof(ShadowCaster2D, point_count)},
    KST_THIRTY_TWO(KST_POINT_FIELD, ShadowCaster2D),
    {"target_layer_count", FIELD_INT, offsetof(ShadowCaster2D, target_layer_count)},
    KST_THIRTY_TWO(KST_LAYER_FIELD, ShadowCaster2D),
    {"trim_edge", FIELD_FLOAT, offsetof(ShadowCaster2D, trim_edge)},
    {"projection", FIELD_INT, offsetof(ShadowCaster2D, projection)},
    {"height", FIELD_FLOAT, offsetof(ShadowCaster2D, height)},
    {"base_offset", FIELD_FLOAT, offsetof(ShadowCaster2D, base_offset)},
    {"fade", FIELD_FLOAT, offsetof(ShadowCaster2D, fade)},
    {"ground_base", FIELD_INT, offsetof(ShadowCaster2D, ground_base)},
    {"ground_base_region", FIELD_FLOAT, offsetof(ShadowCaster2D, ground_base_region)},
};

// Deduces the array length at compile time, so each descriptor's field count follows its table
// when entries are added or removed.
template <typename T, int N>
constexpr int32_t Count(const T (&)[N]) { return N; }

}  // namespace

// Aggregate initialisation is positional, so values land in KST_TypeDesc's members by declaration
// order. The table, its count and Light2D_OnAdd must stay in these slots.
const KST_TypeDesc light2d_desc = {
    "Light2D", sizeof(Light2D), alignof(Light2D), 0, 0, 0, 0,
    light2d_fields, Count(light2d_fields), nullptr, nullptr, nullptr,
    Light2D_OnAdd, nullptr, nullptr, nullptr,
};
const KST_TypeDesc shadow_caster2d_desc = {
    "ShadowCaster2D", sizeof(ShadowCaster2D), alignof(ShadowCaster2D), 0, 0, 0, 0,
    shadow_caster2d_fields, Count(shadow_caster2d_fields), nullptr, nullptr, nullptr,
    ShadowCaster2D_OnAdd, nullptr, nullptr, nullptr,
};
// A type with no fields: size 0 and alignment 1. Every omitted member is value-initialised to zero
// or null, so it has no field table and no add hook.
const KST_TypeDesc composite_shadow_caster2d_desc = {"CompositeShadowCaster2D", 0, 1, 0, 0, 0, 0};
