// What a view draws into its global-illumination scene: the view's shadow
// casters as occluders, then the emitters of the world's GIEmitter2D
// components and of the render lists, as instanced quads and triangles in
// batches of one program and texture.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "render/components/render_components.h"
#include "render/lighting/gi_gather.h"
#include "render/pipelines/pipeline_set.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// A zero mask excludes nothing; otherwise a layer is excluded when its bit is set, with the layer
// taken modulo 32, so mask 0b100 excludes both layer 2 and layer 34.
bool Excluded(uint32_t mask, uint8_t layer) { return mask != 0 && ((mask >> (layer & 31)) & 1u); }

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The largest colour a half-float GI texture holds; brighter emitters would
// turn into infinities there, and those into NaNs downstream.
constexpr float kMaxColor = 65504.0f;

// NaN becomes 0 and anything else is clamped to ±65504, so negative channels survive down to
// -65504 and an infinite product becomes the limit.
float ColorChannel(float v) { return std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, -kMaxColor), kMaxColor); }

// Triangle form: corners in c0.xy, c0.zw, c1.xy at depth c2.z.
void AddTriangle(Renderer* r, const float a[2], const float b[2], const float c[2], float z) {
    SpriteInstance t{};
    const float c0[4] = {a[0], a[1], b[0], b[1]}, c1[4] = {c[0], c[1], 0, 0}, c2[4] = {0, 0, z, 0};
    memcpy(t.c0, c0, sizeof c0);
    memcpy(t.c1, c1, sizeof c1);
    memcpy(t.c2, c2, sizeof c2);
    t.color[3] = 1.0f;
    // The emitter pass draws program -1 with GI_TRIANGLE and binds the white texture for texture
    // 0, so consecutive triangles share one batch.
    GIDrawAdd(r, -1, 0, &t);
}

// Silhouette casters reuse their prepared instance with the silhouette program and texture; every
// other caster is fanned into triangles at the caster's depth.
void AddOccluders(Renderer* r) {
    const LightPrepState& s = r->lighting.prep;
    for (int32_t i = 0; i < s.caster_count; i++) {
        const ViewCaster& c = s.casters[i];
        if (c.has_silhouette) {
            GIDrawAdd(r, GI_SILHOUETTE, c.silhouette_texture, &c.silhouette);
            continue;
        }
        for (int32_t p = 0; p < c.piece_count; p++) {
            const ConvexPiece& piece = s.pieces[c.first_piece + p];
            // Fan from the first point: a 4-point piece gives triangles (0,1,2) and (0,2,3), and a
            // piece with fewer than 3 points gives none.
            for (int32_t k = 2; k < piece.count; k++)
                AddTriangle(r, piece.points[0], piece.points[k - 1], piece.points[k], c.z);
        }
    }
}

// The enabled SpriteRenderer of every active emitter, refreshed when the
// emitters or the world's structure changed.
const SpriteRenderer* const* EmitterSprites(App* app, Renderer* r, const Entity* entities, int32_t count) {
    LightingState& l = r->lighting;
    uint64_t change = app->world->structure_version;
    // The cached array is reused only while the emitter count and the world's structure version
    // both match those stored at the last rebuild.
    if (l.gi_sprites_valid && l.gi_sprite_count == count && l.gi_sprite_change == change) return l.gi_sprites;
    // Cleared before growing, so a failed growth leaves the cache invalid and the next call
    // rebuilds it.
    l.gi_sprites_valid = 0;
    if (!View_GrowArray(&l.gi_sprites, &l.gi_sprite_capacity, count)) return nullptr;
    for (int32_t i = 0; i < count; i++) {
        const void* sprite = Component_Get(app, entities[i], KST_TYPE_SPRITE_RENDERER);
        // Null when the entity has no SpriteRenderer or it is disabled; such an emitter still
        // draws as a circle or rectangle, but a sprite-shaped one adds nothing.
        l.gi_sprites[i] = sprite && Component_IsEnabledItem(app, KST_TYPE_SPRITE_RENDERER, sprite)
                              ? static_cast<const SpriteRenderer*>(sprite)
                              : nullptr;
    }
    l.gi_sprite_count = count;
    l.gi_sprite_change = change;
    l.gi_sprites_valid = 1;
    return l.gi_sprites;
}

// A null list adds nothing. Rows on an excluded layer are skipped, and sprite fields are passed
// only for rows that carry a sprite.
void AddListEmitters(App* app, Renderer* r, const RenderList* list, uint32_t mask) {
    if (!list) return;
    const RenderArray& a = list->arrays[RENDER_LIST_GI_EMITTERS];
    const GIEmitterRow* rows = static_cast<const GIEmitterRow*>(a.rows);
    for (int32_t i = 0; i < a.count; i++) {
        const GIEmitterRow& e = rows[i];
        if (Excluded(mask, e.layer)) continue;
        const SpriteDrawParams* s = e.has_sprite ? &e.sprite : nullptr;
        GIEmitterAdd(app, r, &e.emitter, e.world, s ? &s->sprite : nullptr, s ? s->flip_x : 0, s ? s->flip_y : 0,
                     s ? s->color : nullptr);
    }
}

}  // namespace

void GIDrawAdd(Renderer* r, int32_t program, int32_t texture, const SpriteInstance* instance) {
    LightingState& l = r->lighting;
    // The instance slot is grown first; if that fails the instance is dropped and the batches stay
    // untouched.
    if (!View_GrowArray(&l.gi_emitters, &l.gi_emitter_capacity, int64_t(l.gi_emitter_count) + 1)) return;
    GIDrawRow* last = l.gi_draw_count > 0 ? &l.gi_draws[l.gi_draw_count - 1] : nullptr;
    // A batch grows only while its instances stay contiguous: after {GI_EMIT, texture 0, first 0,
    // count 3}, another GI_EMIT with texture 0 makes the count 4, and a GI_CIRCLE then opens a new
    // batch at first 4.
    if (!last || last->program != program || last->texture != texture ||
        last->first + last->count != l.gi_emitter_count) {
        // If the batch array cannot grow, the instance is not stored either, so every stored
        // instance belongs to a batch.
        if (!View_GrowArray(&l.gi_draws, &l.gi_draw_capacity, int64_t(l.gi_draw_count) + 1)) return;
        l.gi_draws[l.gi_draw_count++] = {program, texture, l.gi_emitter_count, 0};
        last = &l.gi_draws[l.gi_draw_count - 1];
    }
    l.gi_emitters[l.gi_emitter_count++] = *instance;
    last->count++;
}

void GIEmitterAdd(App* app, Renderer* r, const GIEmitter2D* e, const float* m, const uint32_t* sprite, int flip_x,
                  int flip_y, const float* sprite_color) {
    float intensity = std::fmax(Finite(e->intensity), 0.0f);
    // The emit programs discard texels whose alpha is at or below this alpha, so -1 keeps every
    // texel of a quad; sprite emitters replace it with their cutoff.
    float color[4] = {ColorChannel(e->color[0] * intensity), ColorChannel(e->color[1] * intensity),
                      ColorChannel(e->color[2] * intensity), -1.0f};
    // With no positive channel nothing is added. For example, intensity 0 turns every channel to
    // 0.
    if (color[0] <= 0.0f && color[1] <= 0.0f && color[2] <= 0.0f) return;
    if (e->shape == GI_EMITTER_SPRITE) {
        if (!sprite || !*sprite) return;
        if (e->use_sprite_color && sprite_color)
            for (int k = 0; k < 3; k++) color[k] = ColorChannel(color[k] * sprite_color[k]);
        float cutoff = Finite(e->alpha_cutoff);
        // The cutoff is kept in 0..0.999, so a fully opaque texel always passes the alpha test; a
        // cutoff of 2 becomes 0.999 and a NaN becomes 0.
        color[3] = cutoff < 0.0f ? 0.0f : (cutoff > 0.999f ? 0.999f : cutoff);
        SpriteInstance instance;
        int32_t texture = 0;
        float center[3], radius;
        if (!BuildSprite(app, *sprite, m, color, flip_x, flip_y, &instance, &texture, center, &radius)) return;
        GIDrawAdd(r, e->use_sprite_color ? GI_EMIT_TEXTURE : GI_EMIT, texture, &instance);
        return;
    }
    // A circle takes its width for both sides, so size (4, 9) draws a 4 x 4 circle.
    float sx = Finite(e->size[0]), sy = e->shape == GI_EMITTER_CIRCLE ? sx : Finite(e->size[1]);
    float ox = Finite(e->offset[0]) - 0.5f * sx, oy = Finite(e->offset[1]) - 0.5f * sy;
    SpriteInstance q{};
    float* rows[3] = {q.c0, q.c1, q.c2};
    // Each row is the column-major world matrix times local scale and offset, so corner (cx, cy)
    // lands at m applied to (ox + sx·cx, oy + sy·cy, 0, 1). With size 2 and offset 0, corners 0
    // and 1 reach local x -1 and 1.
    for (int k = 0; k < 3; k++) {
        rows[k][0] = m[k] * sx;
        rows[k][1] = m[4 + k] * sy;
        rows[k][2] = m[8 + k];
        rows[k][3] = m[k] * ox + m[4 + k] * oy + m[12 + k];
    }
    const float uv[4] = {0, 0, 1, 1};
    memcpy(q.uv, uv, sizeof uv);
    memcpy(q.color, color, sizeof color);
    // Circles discard outside the circle inscribed in the quad; rectangles use the emit program
    // over the white texture.
    GIDrawAdd(r, e->shape == GI_EMITTER_CIRCLE ? GI_CIRCLE : GI_EMIT, 0, &q);
}

void GatherGIDraws(App* app, Renderer* r, const RenderView* view, const ViewInfo* info) {
    LightingState& l = r->lighting;
    l.gi_emitter_count = 0;
    l.gi_draw_count = 0;
    AddOccluders(r);
    // Component emitters and the frame list are gathered only for world views when the app has a
    // world; the view's extra lists are gathered either way.
    const int world = view->world_view && app->world;
    const uint32_t mask = info->culled_layers;
    if (world) {
        int32_t count = Component_ActiveCount(app, KST_TYPE_GI_EMITTER2D);
        const GIEmitter2D* records = static_cast<const GIEmitter2D*>(Component_Items(app, KST_TYPE_GI_EMITTER2D));
        const Entity* entities = Component_Entities(app, KST_TYPE_GI_EMITTER2D);
        const SpriteRenderer* const* sprites =
            count > 0 && records && entities ? EmitterSprites(app, r, entities, count) : nullptr;
        for (int32_t i = 0; sprites && i < count; i++) {
            if (LayerCulled(info, entities[i])) continue;
            const SpriteRenderer* s = sprites[i];
            GIEmitterAdd(app, r, &records[i], Transform_WorldOf(app, Entity_SlotOf(entities[i])),
                         s ? &s->sprite : nullptr, s ? s->flip_x : 0, s ? s->flip_y : 0, s ? s->color : nullptr);
        }
        AddListEmitters(app, r, r->frame_list, mask);
    }
    RenderList* const* extra = view->extra_lists;
    for (int32_t k = 0; extra && k < view->extra_list_count; k++) AddListEmitters(app, r, extra[k], mask);
}
