// The 2D lights of one view: gathered from the world and the render lists,
// bounded and culled, with the shadow-light spheres that cull casters, the
// view's casters, the light order, light sets by sorting layer and the lit
// forms of the sprite items those sets light.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/lighting/gi_gather.h"
#include "render/lighting/light2d.h"
#include "render/post/post.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

int32_t LightCount(const RenderList* list) { return list ? list->arrays[RENDER_LIST_LIGHTS].count : 0; }

// A zero mask excludes nothing; the layer is taken modulo 32, so layer 33 tests bit 1.
bool Excluded(uint32_t mask, uint8_t layer) { return mask != 0 && ((mask >> (layer & 31)) & 1u); }

// Only visible lights whose type lies in the enum range FREEFORM..POINT, with shadows enabled and
// a positive intensity, count as shadow casters.
bool CastsShadows(const PreparedLight2D& p) {
    const Light2D& l = p.light;
    return p.visible && l.light_type >= LIGHT2D_FREEFORM && l.light_type <= LIGHT2D_POINT && l.shadows_enabled &&
           l.shadow_intensity > 0;
}

// The caller must already have grown s.lights to hold one more row. The row is zeroed first, so
// visible, radius and position start at 0. A null world matrix becomes the identity. index keeps
// the gather order, which the later sort by light order would otherwise lose.
void AddLight(LightPrepState& s, const Light2D& light, const float* world) {
    PreparedLight2D& p = s.lights[s.light_count];
    memset(&p, 0, sizeof p);
    p.light = light;
    memcpy(p.world, world ? world : kIdentityMatrix, sizeof p.world);
    p.index = s.light_count++;
}

void AddListLights(LightPrepState& s, const RenderList* list, uint32_t mask) {
    for (int32_t i = 0; i < LightCount(list); i++) {
        const Light2DEntry& e = static_cast<const Light2DEntry*>(list->arrays[RENDER_LIST_LIGHTS].rows)[i];
        if (!Excluded(mask, e.layer)) AddLight(s, e.light, e.world);
    }
}

// Sets the light's centre and bounding radius from its world matrix, whose translation sits in
// m[12..14]. Types not handled here keep radius 0.
void Bounds(App* app, PreparedLight2D& p) {
    const float* m = p.world;
    const Light2D& l = p.light;
    p.position[0] = m[12];
    p.position[1] = m[13];
    p.position[2] = m[14];
    p.radius = 0;
    switch (l.light_type) {
    case LIGHT2D_POINT: p.radius = std::fabs(l.outer_radius); break;
    // Example: a 200 x 100 pixel sprite at 100 pixels per unit gives w = 2 and h = 1. With an
    // unscaled matrix, xx = 4, yy = 1 and the radius is sqrt(5) / 2, about 1.12. With pivot (0,
    // 0), the centre moves by (1, 0.5). A missing sprite keeps radius 0, so the light will not be
    // visible.
    case LIGHT2D_SPRITE: {
        const Sprite* sprite = l.sprite ? Sprite_Get(app, l.sprite) : nullptr;
        if (!sprite) break;
        float ppu = sprite->pixels_per_unit > 0 ? sprite->pixels_per_unit : 100.0f;
        float w = sprite->width / ppu, h = sprite->height / ppu;
        float ox = (0.5f - sprite->pivot_x) * w, oy = (0.5f - sprite->pivot_y) * h;
        for (int k = 0; k < 3; k++) p.position[k] = m[12 + k] + m[k] * ox + m[4 + k] * oy;
        float xx = w * w * (m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        float yy = h * h * (m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
        p.radius = std::sqrt(xx + yy) * 0.5f;
        break;
    }
    // The points are transformed by the linear part only, so this is the farthest point from the
    // light's origin, widened by the falloff.
    case LIGHT2D_FREEFORM: {
        float largest = 0;
        for (int32_t i = 0; i < Light2D_ClampCount(l.point_count); i++) {
            float x = m[0] * l.points[i][0] + m[4] * l.points[i][1];
            float y = m[1] * l.points[i][0] + m[5] * l.points[i][1];
            float z = m[2] * l.points[i][0] + m[6] * l.points[i][1];
            largest = std::max(largest, std::sqrt(x * x + y * y + z * z));
        }
        p.radius = largest + std::fabs(l.falloff_size);
        break;
    }
    default: break;
    }
}

// Computes the reach by which casters outside the view may still matter, plus the shadow-light
// spheres used to cull casters. Caster culling needs an orthographic view with nonzero x and y
// scale.
void ShadowSpheres(LightPrepState& s, const RenderView* view) {
    const float sx = view->projection[0], sy = view->projection[5];
    s.caster_culling = view->orthographic && sx != 0 && sy != 0;
    s.extra_reach = 0;
    s.sphere_count = 0;
    bool global = false;
    for (int32_t i = 0; i < s.light_count; i++) {
        const PreparedLight2D& p = s.lights[i];
        if (p.light.light_type == LIGHT2D_GLOBAL) {
            global = true;
            // The view spans 2 / |sx| world units across. Example: sx = 0.1 gives w = 20; with a
            // margin of 0.5 the reach is 20 x 0.5 + 1 = 11.
            float w = sx != 0 ? 2.0f / std::fabs(sx) : 0.0f, h = sy != 0 ? 2.0f / std::fabs(sy) : 0.0f;
            s.extra_reach = std::max(s.extra_reach, std::max(w, h) * Clamp(p.light.gi_margin, 0, 2) + 1);
        } else if (CastsShadows(p)) {
            float height = p.light.shadow_height > 0 ? p.light.shadow_height : 0.0f;
            // A shadow light with no height, or one past the sphere limit, widens the reach
            // instead, by twice its radius.
            if (height <= 0 || s.sphere_count >= SHADOW_LIGHT_SPHERE_MAX)
                s.extra_reach = std::max(s.extra_reach, 2 * p.radius);
            if (s.sphere_count < SHADOW_LIGHT_SPHERE_MAX)
                s.spheres[s.sphere_count] = {p.position[0], p.position[1], p.radius, height};
            // The count keeps rising past the limit, so that reach culling below can be turned off
            // when spheres overflowed.
            s.sphere_count++;
        }
    }
    int32_t stored = std::min(s.sphere_count, int32_t(SHADOW_LIGHT_SPHERE_MAX));
    s.reach_culling = s.caster_culling && !global && s.sphere_count <= SHADOW_LIGHT_SPHERE_MAX;
    // all_height is true only when at least one sphere is stored and every stored sphere has a
    // positive height.
    bool all_height = stored > 0;
    for (int32_t i = 0; i < stored; i++) all_height = all_height && s.spheres[i].height > 0;
    s.all_height = all_height;
    // Stable insertion sort of the stored spheres by range, largest first.
    for (int32_t i = 1; i < stored; i++) {
        ShadowLightSphere moving = s.spheres[i];
        int32_t j = i;
        for (; j > 0 && s.spheres[j - 1].range < moving.range; j--) s.spheres[j] = s.spheres[j - 1];
        s.spheres[j] = moving;
    }
}

// Stable insertion sort of whole rows by light order.
void SortLights(LightPrepState& s) {
    for (int32_t i = 1; i < s.light_count; i++) {
        // Rows already in order are skipped without being copied.
        if (s.lights[i - 1].light.light_order <= s.lights[i].light.light_order) continue;
        PreparedLight2D moving = s.lights[i];
        int32_t j = i;
        for (; j > 0 && s.lights[j - 1].light.light_order > moving.light.light_order; j--) s.lights[j] = s.lights[j - 1];
        s.lights[j] = moving;
    }
}

// For each layer, up to LIGHT_SET_MAX, lists the lights that target it at light_indices + used.
// Two layers share a set only when their light lists are equal and every caster targets both or
// neither. A list that matches an existing set is not kept, since used does not advance.
// layer_sets holds the 1-based set number; 0 means no lights, or that no set slot was left.
void BuildLightSets(LightPrepState& s, const ViewInfo* info) {
    const int32_t layers = std::min(info->layer_count, int32_t(LIGHT_SET_MAX));
    int32_t used = 0;
    for (int32_t layer = 0; layer < layers; layer++) {
        const uint32_t id = uint32_t(info->layer_ids[layer]);
        int32_t* list = s.light_indices + used;
        int32_t n = 0;
        for (int32_t i = 0; i < s.light_count; i++)
            if (Light2D_TargetsLayer(&s.lights[i].light, id)) list[n++] = i;
        if (n == 0) continue;
        int32_t found = 0;
        for (int32_t k = 0; k < s.set_count && !found; k++) {
            const LightSet& set = s.sets[k];
            if (set.count != n || memcmp(s.light_indices + set.first, list, size_t(n) * sizeof(int32_t)) != 0) continue;
            bool alike = true;
            for (int32_t c = 0; c < s.caster_count && alike; c++) {
                uint32_t bits = s.casters[c].target_bits;
                alike = ((bits >> set.layer_index) & 1u) == ((bits >> layer) & 1u);
            }
            if (alike) found = k + 1;
        }
        if (!found && s.set_count < LIGHT_SET_MAX) {
            s.sets[s.set_count] = {used, n, layer};
            used += n;
            found = ++s.set_count;
        }
        s.layer_sets[layer] = uint8_t(found);
    }
}

// Turns plain sprite, corner and triangle items into their lit forms and gives each the light slot
// of its layer. Group pairs, items with a nonzero kind and unlit items are left alone. The layer
// is read from key bits 54 to 61.
void MarkLitItems(const LightPrepState& s, ViewItem* items, const SortPair* pairs, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if (pairs[i].index & SORT_PAIR_GROUP) continue;
        ViewItem& item = items[pairs[i].index];
        if (item.kind != 0 || item.unlit) continue;
        uint8_t lit;
        switch (item.type) {
        case DRAW_TYPE_SPRITE: lit = DRAW_TYPE_SPRITE_LIT; break;
        case DRAW_TYPE_CORNERS: lit = DRAW_TYPE_CORNERS_LIT; break;
        case DRAW_TYPE_TRIANGLES: lit = DRAW_TYPE_TRIANGLES_LIT; break;
        default: continue;
        }
        uint32_t layer = uint32_t(item.key >> 54) & 0xFFu;
        if (layer >= LIGHT_SET_MAX || s.layer_sets[layer] == 0) continue;
        item.type = lit;
        item.light_slot = s.layer_sets[layer];
    }
}

}  // namespace

// Everything is reset before any check, so each early return leaves no lights and gi_light at -1.
void PrepareLights2D(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info, SortPair* pairs,
                     int32_t count) {
    if (!renderer) return;
    LightPrepState& s = renderer->lighting.prep;
    s.light_count = 0;
    s.set_count = 0;
    s.caster_count = 0;
    s.piece_count = 0;
    s.sphere_count = 0;
    memset(s.layer_sets, 0, sizeof s.layer_sets);
    s.first_global = -1;
    renderer->light_count = 0;
    renderer->gi_light = -1;
    if (!app || !view || !info) return;

    // Count every light that may take part.
    const int world = view->world_view && app->world;
    RenderList* const* extra = view->extra_lists;
    const int32_t extra_count = extra && view->extra_list_count > 0 ? view->extra_list_count : 0;
    // total is an upper bound; layer culling below may drop some lights. Components count as zero
    // when their record or entity array is missing.
    int64_t total = 0;
    int32_t components = 0;
    if (world) {
        components = Component_ActiveCount(app, KST_TYPE_LIGHT2D);
        if (!Component_Items(app, KST_TYPE_LIGHT2D) || !Component_Entities(app, KST_TYPE_LIGHT2D)) components = 0;
        total += components + LightCount(renderer->particle_list) + LightCount(renderer->frame_list);
    }
    for (int32_t k = 0; k < extra_count; k++) total += LightCount(extra[k]);
    if (total <= 0) return;
    // layers is at least 1. The index array needs at most one list per layer, each no longer than
    // the light count. Example: 10 lights and 3 layers reserve 30 indices.
    const int64_t layers = std::max(1, std::min(info->layer_count, int32_t(LIGHT_SET_MAX)));
    if (!View_GrowArray(&s.lights, &s.light_capacity, total) ||
        !View_GrowArray(&s.light_indices, &s.light_index_capacity, total * layers))
        return;

    // Gather: components, the particle list, the frame list, the view's own lists.
    const uint32_t mask = info->culled_layers;
    // Component lights are culled per entity with LayerCulled. List lights are culled by the mask
    // bits of their layer.
    if (components > 0) {
        const Light2D* records = static_cast<const Light2D*>(Component_Items(app, KST_TYPE_LIGHT2D));
        const Entity* entities = Component_Entities(app, KST_TYPE_LIGHT2D);
        for (int32_t i = 0; i < components; i++) {
            if (LayerCulled(info, entities[i])) continue;
            AddLight(s, records[i], Transform_WorldOf(app, Entity_SlotOf(entities[i])));
        }
    }
    if (world) {
        AddListLights(s, renderer->particle_list, mask);
        AddListLights(s, renderer->frame_list, mask);
    }
    for (int32_t k = 0; k < extra_count; k++) AddListLights(s, extra[k], mask);
    if (s.light_count == 0) return;

    // Bounds and visibility.
    bool shadows = false, global = false;
    for (int32_t i = 0; i < s.light_count; i++) {
        PreparedLight2D& p = s.lights[i];
        Bounds(app, p);
        int32_t type = p.light.light_type;
        // Uniform and global lights are always visible. Other lights need a positive radius and a
        // sphere inside the view.
        if (type == LIGHT2D_UNIFORM || type == LIGHT2D_GLOBAL) p.visible = 1;
        else p.visible = p.radius > 0 && SphereVisible(info, p.position, p.radius);
        global = global || type == LIGHT2D_GLOBAL;
        shadows = shadows || CastsShadows(p);
    }
    // Spheres and casters are gathered only when some light casts shadows or is global.
    if (shadows || global) {
        ShadowSpheres(s, view);
        GatherViewCasters(app, renderer, view, info);
    }
    // The sort runs after the spheres are copied out, so they are unaffected. first_global is
    // searched afterwards, so it indexes the sorted rows and names the earliest global light in
    // light order.
    SortLights(s);
    for (int32_t i = 0; i < s.light_count && s.first_global < 0; i++)
        if (s.lights[i].light.light_type == LIGHT2D_GLOBAL) s.first_global = i;
    if (s.first_global >= 0) GatherGIDraws(app, renderer, view, info);
    if (info->layer_count > 0) BuildLightSets(s, info);
    if (s.set_count > 0 && pairs) MarkLitItems(s, renderer->view.items, pairs, count);
    renderer->light_count = s.light_count;
    renderer->gi_light = s.first_global;
}
