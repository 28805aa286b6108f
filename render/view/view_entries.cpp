// Render-list entries as view items, and sprite masks as mask write and
// clear items.

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_state.h"

namespace {

// White at half alpha, used when an entry's silhouette row index is out of range.
const float kDefaultSilhouette[4] = {1.0f, 1.0f, 1.0f, 0.5f};

// Same test as LayerCulled, but the layer comes straight from the entry.
int EntryLayerCulled(const ViewInfo* info, uint8_t layer) {
    return info->culled_layers != 0 && ((info->culled_layers >> (layer & 31)) & 1);
}

// The last possible transparent key of a sorting layer and order.
uint64_t LastKeyOf(const ViewInfo* info, uint32_t sorting_layer, int32_t order) {
    // The layer index is capped at 255 and placed at bit 54, and the order is clamped and shifted
    // into 0..65535 at bit 38. Bit 62 and all 38 low bits are then set. Example: layer index 1,
    // order 0 gives (1 << 54) | (32768 << 38) | 0x4000003FFFFFFFFF.
    uint64_t layer = uint64_t(std::min(LayerIndex(info, sorting_layer), 255));
    uint64_t ord = uint64_t(std::clamp(order, -32768, 32767) + 32768);
    return (layer << 54) | (ord << 38) | 0x4000003FFFFFFFFFull;
}

}  // namespace

// A non-negative block id is returned as it is. A negative one names a binding: its low 31 bits
// index the list's table, so 0x80000003 means binding 3. A missing table or an index out of range
// gives 0.
int32_t ItemBlockBound(Renderer* renderer, RenderList* list, const DrawEntry* entry) {
    if (entry->property_block >= 0) return entry->property_block;
    BlockBindingTable* table = list->bindings;
    uint32_t index = uint32_t(entry->property_block) & 0x7FFFFFFFu;
    if (!table || index >= uint32_t(table->binding_count)) return 0;
    const BlockBinding& binding = table->bindings[index];
    int has_material = entry->material != 0;
    // The silhouette index is 1-based; a silhouette row with a material counts as having a
    // material.
    if (!has_material && entry->silhouette > 0 && entry->silhouette <= list->arrays[RENDER_LIST_SILHOUETTES].count)
        has_material = RenderList_Rows<SilhouetteRow>(list, RENDER_LIST_SILHOUETTES)[entry->silhouette - 1].material != 0;
    // An open binding of the frame list stays a reference for the custom
    // pipeline, which snapshots the block's values when it binds them.
    if (binding.first_buffer < 0 && renderer && table == &renderer->bindings && has_material)
        return entry->property_block;
    return int32_t(binding.block);
}

void EntryMeshItem(App* app, const ViewInfo* info, RenderList* list, const DrawEntry* e, ViewItem* item) {
    // The source points at the entry's first instance row; MeshKey uses the entry's stored sphere
    // centre and mirrored flag.
    item->source = RenderList_Rows<MeshInstance>(list, RENDER_LIST_MESH_INSTANCES) + e->first;
    item->mesh = e->mesh;
    item->material = e->material;
    item->block = ItemBlockBound(app ? app->renderer : nullptr, list, e);
    item->mask_interaction = e->mask_interaction;
    MeshKey(app, info, item, e->mirrored, e->sphere_center, uint32_t(e->sorting_layer), e->order_in_layer);
}

int EntryQuadItem(Renderer* renderer, RenderList* list, const DrawEntry* e, ViewItem* item) {
    switch (e->kind) {
    case DRAW_ENTRY_SPRITES:
        // Sprite entries prefer their own instance pointer over rows in the list; corner form wins
        // over triangle form.
        item->source = e->instances ? static_cast<const void*>(e->instances)
                                    : RenderList_Rows<SpriteInstance>(list, RENDER_LIST_SPRITE_INSTANCES) + e->first;
        item->material = e->material;
        item->block = ItemBlockBound(renderer, list, e);
        item->type = e->corners_form ? DRAW_TYPE_CORNERS : e->triangle_form ? DRAW_TYPE_TRIANGLES : DRAW_TYPE_SPRITE;
        break;
    case DRAW_ENTRY_UI_QUADS:
    case DRAW_ENTRY_TEXT:
        item->source = RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES) + e->first;
        if (e->kind == DRAW_ENTRY_UI_QUADS) {
            item->material = e->material;
            item->block = ItemBlockBound(renderer, list, e);
            item->type = DRAW_TYPE_UI;
        } else {
            // Text entries keep material and block at the zero left by the caller's memset.
            item->type = DRAW_TYPE_TEXT;
        }
        break;
    default:
        return 0;
    }
    item->texture = e->texture;
    item->stencil_mode = e->stencil_mode;
    item->stencil_ref = e->stencil_ref;
    item->unlit = e->unlit;
    item->own_texture = e->own_texture;
    item->mask_interaction = e->mask_interaction;
    return 1;
}

// Results are told apart by count: 0 for screen, layer-excluded, other-camera or unknown-kind
// entries, -1 for a frustum cull, and the entry's count when drawn. The silhouette is filled
// before these checks.
void PrepareItemState(App* app, const ViewInfo* info, RenderList* list, const DrawEntry* e, ViewItem* item,
                      SilhouetteSlot* silhouette) {
    memset(item, 0, sizeof *item);
    Renderer* renderer = app ? app->renderer : nullptr;
    if (e->kind == DRAW_ENTRY_SPRITES && !e->corners_form) {
        // Occlusion above 3 becomes 0; corner-form sprites never get occlusion.
        item->occlusion = e->occlusion <= 3 ? e->occlusion : 0;
        if (item->occlusion == 2 && silhouette) {
            const RenderArray& rows = list->arrays[RENDER_LIST_SILHOUETTES];
            if (e->silhouette > 0 && e->silhouette <= rows.count) {
                const SilhouetteRow& row = static_cast<const SilhouetteRow*>(rows.rows)[e->silhouette - 1];
                memcpy(silhouette->color, row.color, sizeof row.color);
                silhouette->material = row.material;
            } else {
                memcpy(silhouette->color, kDefaultSilhouette, sizeof kDefaultSilhouette);
                silhouette->material = 0;
            }
        }
    }
    if (e->screen) return;
    if (EntryLayerCulled(info, e->layer)) return;
    // An entry bound to a camera (nonzero generation) draws only in that camera's view; when
    // either generation is 0, the entry draws in every view.
    if (Entity_GenerationOf(e->camera) != 0 && Entity_GenerationOf(info->camera_entity) != 0 &&
        e->camera != info->camera_entity)
        return;
    if (!SphereVisible(info, e->sphere_center, e->sphere_radius)) {
        item->count = -1;
        return;
    }
    item->count = e->count;
    item->kind = e->kind;
    if (e->kind == DRAW_ENTRY_MESH) {
        EntryMeshItem(app, info, list, e, item);
        return;
    }
    if (!EntryQuadItem(renderer, list, e, item)) {
        item->count = 0;
        return;
    }
    // The sort point is the entry's own point or else its sphere centre. The tie is the explicit
    // order or else the texture, masked to 14 bits.
    const float* point = e->has_sort_point ? e->sort_point : e->sphere_center;
    uint32_t tie = e->has_order ? e->order : uint32_t(e->texture);
    item->key = Render_TransparentKey(LayerIndex(info, uint32_t(e->sorting_layer)), e->order_in_layer,
                                      Distance(info, point), tie & 0x3FFFu);
}

// Writes a mask-write item and, for a custom range, a matching clear item, so out needs room for
// two. The return value is the number written. *counter indexes the view's mask rows and advances
// only on success.
int AddMaskItems(App* app, Renderer* renderer, const ViewInfo* info, const SpriteMask* mask, const float* world,
                 uint32_t layer, ViewItem* out, int32_t* counter) {
    if (info->culled_layers != 0 && ((info->culled_layers >> (layer & 31)) & 1)) return 0;
    uint64_t write_key = 0x4000000000000000ull, clear_key = 0;
    // A custom range writes at the last key of the back layer and order and clears at the last key
    // of the front one. An empty or inverted range adds nothing.
    if (mask->is_custom_range) {
        write_key = LastKeyOf(info, mask->back_sorting_layer, mask->back_sorting_order);
        clear_key = LastKeyOf(info, mask->front_sorting_layer, mask->front_sorting_order);
        if (write_key >= clear_key) return 0;
    }
    ViewState& v = renderer->view;
    if (*counter >= v.mask_capacity) return 0;
    SpriteInstance* row = v.mask_rows + *counter;
    float cutoff = std::clamp(mask->alpha_cutoff, 0.0f, 1.0f);
    // clamp passes NaN through, and NaN is the only value unequal to itself, so a NaN cutoff
    // becomes 0.
    if (!(cutoff == cutoff)) cutoff = 0.0f;
    // The alpha cutoff is carried in the red channel of the mask quad's colour.
    const float color[4] = {cutoff, 0.0f, 0.0f, 1.0f};
    int32_t texture = 0;
    float center[3], radius;
    if (!BuildSprite(app, mask->sprite, world, color, 0, 0, row, &texture, center, &radius)) return 0;
    if (!SphereVisible(info, center, radius)) return 0;
    (*counter)++;
    memset(out, 0, sizeof *out);
    out->key = write_key;
    out->source = row;
    out->count = 1;
    out->texture = texture;
    out->type = DRAW_TYPE_MASK_WRITE;
    out->unlit = 1;
    if (!mask->is_custom_range) return 1;
    // The clear item copies the write item, so both draw the same row and texture.
    out[1] = out[0];
    out[1].key = clear_key;
    out[1].type = DRAW_TYPE_MASK_CLEAR;
    return 2;
}
