// Drawing the frame list over a target: screen entries become view items,
// sorted by sorting layer and order, then written and batched like a view's.

#include "render/overlay/overlay.h"

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/text/font.h"
#include "render/view/view.h"
#include "render/view/view_state.h"

namespace {

// A screen entry's item: no culling and no camera filter; screen sprites,
// texts and UI quads are drawn without depth.
void FillItem(App* app, const ViewInfo* info, RenderList* list, const DrawEntry* e, ViewItem* item) {
    // The caller has already zeroed the item. count is copied first because Overlay_Prepare drops
    // any item whose count stays at zero.
    item->count = e->count;
    item->kind = e->kind;
    // Every kind other than sprites, text and UI quads, such as a mesh, takes the mesh path with
    // the overlay's depth-sorted ViewInfo, and that path sets the item's type and key.
    if (e->kind != DRAW_ENTRY_SPRITES && e->kind != DRAW_ENTRY_TEXT && e->kind != DRAW_ENTRY_UI_QUADS) {
        EntryMeshItem(app, info, list, e, item);
        return;
    }
    EntryQuadItem(app->renderer, list, e, item);
    item->type = e->kind == DRAW_ENTRY_SPRITES ? DRAW_TYPE_SPRITE_NO_DEPTH
                 : e->kind == DRAW_ENTRY_TEXT  ? DRAW_TYPE_TEXT_NO_DEPTH
                                               : DRAW_TYPE_UI_NO_DEPTH;
    // The key takes the layer's rank from LayerIndex over the layer_ids table built in
    // Overlay_Prepare, not the raw sorting-layer id.
    item->key = Overlay_Key(LayerIndex(info, uint32_t(e->sorting_layer)), e->order_in_layer);
}

}  // namespace

// Bit 63 is always set. The rank, clamped to 0..255, fills bits 54-61, and the order, clamped to
// -32768..32767 and offset by 32768, fills bits 38-53, leaving bits 0-37 zero. The offset lets a
// signed order compare correctly as unsigned. For example, rank 2 with order -1 gives ord 32767,
// so the key is 2^63 | 2<<54 | 32767<<38, which is below rank 2 order 0 and below every key of
// rank 3.
uint64_t Overlay_Key(int32_t layer_rank, int32_t order) {
    uint64_t ord = uint64_t(std::clamp(order, -32768, 32767) + 32768);
    return (1ull << 63) | (uint64_t(std::clamp(layer_rank, 0, 255)) << 54) | (ord << 38);
}

// Items are indexed like the frame list's entries, so each sort pair's value leads back to its
// DrawEntry. On any early exit *out_count stays 0.
SortPair* Overlay_Prepare(App* app, Renderer* renderer, int32_t* out_count) {
    *out_count = 0;
    RenderList* list = renderer->frame_list;
    if (!list) return nullptr;
    int32_t n = list->arrays[RENDER_LIST_ENTRIES].count;
    if (n <= 0) return nullptr;
    ViewState& v = renderer->view;
    // The silhouette, scratch and instance-offset arrays have no capacity fields of their own and
    // are taken to match item_capacity or pair_capacity. items and packed are grown first so the
    // others follow the new capacities.
    int32_t silhouette_capacity = v.item_capacity;
    int32_t scratch_capacity = v.pair_capacity, offset_capacity = v.pair_capacity;
    if (!View_GrowArray(&v.items, &v.item_capacity, n) ||
        !View_GrowArray(&v.silhouettes, &silhouette_capacity, v.item_capacity) ||
        !View_GrowArray(&v.packed, &v.pair_capacity, n) ||
        !View_GrowArray(&v.scratch, &scratch_capacity, v.pair_capacity) ||
        !View_GrowArray(&v.instance_offsets, &offset_capacity, v.pair_capacity))
        return nullptr;

    // The rank table of the sorting layers, and a camera that puts meshes of
    // the screen in front of nothing in particular.
    ViewInfo info;
    memset(&info, 0, sizeof info);
    info.sort_kind = VIEW_SORT_DEPTH;
    // Depth sorting runs along +z for any meshes among the screen entries.
    info.camera_forward[2] = info.sort_axis[2] = 1.0f;
    // At most 32 sorting layers get a rank; layers past that are not in the table.
    info.layer_count = std::clamp(renderer->settings.layer_count, 0, 32);
    for (int i = 0; i < info.layer_count; i++) info.layer_ids[i] = int32_t(renderer->settings.layers[i].id);

    const DrawEntry* entries = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
    int32_t pairs = 0;
    for (int32_t i = 0; i < n; i++) {
        ViewItem& item = v.items[i];
        // World entries' items are zeroed too, so stale data from a camera view is never read
        // through this index.
        memset(&item, 0, sizeof item);
        if (entries[i].screen != 1) continue;  // world entries belong to the camera views
        FillItem(app, &info, list, &entries[i], &item);
        // Only screen items with a positive count get a pair, which holds the sort key and the
        // entry index.
        if (item.count > 0) v.packed[pairs++] = {item.key, uint32_t(i)};
    }
    if (pairs == 0) return nullptr;
    *out_count = pairs;
    // The returned pointer, not v.packed, holds the sorted order.
    return RadixSort(v.packed, v.scratch, pairs);
}

void Render_DrawOverlay(App* app, GPURenderTarget target, float x, float y, float width, float height,
                        RenderStats* stats) {
    Renderer* renderer = app ? app->renderer : nullptr;
    if (!renderer || !renderer->device || !target.color) return;
    // The comparisons are negated so that a NaN width or height also returns.
    if (!(width >= 1.0f) || !(height >= 1.0f)) return;
    // This is cleared before preparation so that custom pipelines in this pass never pick a
    // silhouette stencil scheme.
    renderer->silhouettes_active = 0;
    int32_t count = 0;
    SortPair* sorted = Overlay_Prepare(app, renderer, &count);
    if (!sorted || count <= 0) return;
    if (!WriteInstances(app, renderer, sorted, count)) return;

    GPUDevice* device = renderer->device;
    GPUBuffer* buffer = renderer->resources.view;
    if (ViewConstants* constants = buffer ? static_cast<ViewConstants*>(GPU_MapBuffer(device, buffer)) : nullptr) {
        // Pixels from the rectangle's top-left corner, y downwards.
        memset(constants, 0, sizeof *constants);
        // Pixels map to clip space: x 0 gives -1 and x width gives +1, while y 0 gives +1 and y
        // height gives -1. With width 800, x 400 maps to 400*2/800 - 1 = 0.
        constants->viewproj[0] = 2.0f / width;
        constants->viewproj[5] = -2.0f / height;
        constants->viewproj[10] = 1.0f;
        constants->viewproj[12] = -1.0f;
        constants->viewproj[13] = 1.0f;
        constants->viewproj[15] = 1.0f;
        // The rectangle's origin and reciprocal size go into the screen constants.
        constants->screen[0] = x;
        constants->screen[1] = y;
        constants->screen[2] = 1.0f / width;
        constants->screen[3] = 1.0f / height;
        GPU_UnmapBuffer(device, buffer);
    }
    Font_FlushAll(app);
    GPU_BeginPass(device, &target);
    GPU_SetViewport(device, x, y, width, height);
    DrawBatches(app, renderer, sorted, count, 0, stats);
    GPU_EndPass(device);
}
