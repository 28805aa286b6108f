// Silhouettes: occludees covered by a later occluder show through as a flat
// colour or a silhouette material. After sorting, one copy of each such
// occludee is inserted at the silhouette point; masks lying between the
// copies and the point are undone around them and then restored.

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "render/view/view_state.h"

namespace {

// Only items with occlusion 2 and kind 0 can get a silhouette copy, and only if they are sprite or
// triangle draws, lit or unlit.
bool Eligible(const ViewItem& item) {
    return item.occlusion == 2 && item.kind == 0 &&
           (item.type == DRAW_TYPE_SPRITE || item.type == DRAW_TYPE_SPRITE_LIT || item.type == DRAW_TYPE_TRIANGLES ||
            item.type == DRAW_TYPE_TRIANGLES_LIT);
}

// Mask writes and clears are the only items SilhouettePass inverts around the copies and then
// restores.
bool IsMask(const ViewItem& item) { return item.type == DRAW_TYPE_MASK_WRITE || item.type == DRAW_TYPE_MASK_CLEAR; }

}  // namespace

// Returns the smallest key above every transparent key of the silhouette layer and order.
// 0x4000003FFFFFFFFF sets bit 62, which Render_TransparentKey always sets, plus all 38 bits below
// the order field, so the added 1 carries into the order field. For example, layer index 2 and
// order 0 give (1<<62)|(2<<54)|(32769<<38), with all low bits zero.
uint64_t SilhouettePointKey(const Renderer* renderer, const ViewInfo* info) {
    const GraphicsSettings& s = renderer->settings;
    // With silhouettes off, or with no matching layer, the point is 2^63, which is above every key
    // whose top bit is clear.
    if (s.silhouette_none || info->layer_count == 0) return 0x8000000000000000ull;
    int index = -1;
    for (int i = 0; i < info->layer_count; i++)
        if (uint32_t(info->layer_ids[i]) == s.silhouette_layer) index = i;
    if (index < 0) return 0x8000000000000000ull;
    // The order is clamped and offset the same way as in Render_TransparentKey, so the two order
    // fields agree. For example, -5 becomes 32763.
    uint64_t order = uint64_t(std::clamp(s.silhouette_order, -32768, 32767) + 32768);
    return ((uint64_t(index) << 54) | (order << 38) | 0x4000003FFFFFFFFFull) + 1;
}

// L is the first pair at or past the silhouette point. Copies and mask fix-ups go into a gap
// opened at L. The returned pointer is the array that now holds the pairs, and *pair_count grows
// by S + 2F.
SortPair* SilhouettePass(App* app, Renderer* renderer, SortPair* pairs, int32_t* pair_count, int32_t items_written) {
    ViewState& v = renderer->view;
    int32_t n = *pair_count;
    int32_t L = v.silhouette_point_index;
    // The index cached by SortWithGroups is used while it is in range. Otherwise a binary search
    // on the key finds it, which relies on the pairs being in key order.
    if (L < 0 || L > n) {
        L = int32_t(std::lower_bound(pairs, pairs + n, v.silhouette_point_key,
                                     [](const SortPair& p, uint64_t key) { return p.key < key; }) -
                    pairs);
    }
    // Items at or after the point never act as occludees or occluders.
    for (int32_t p = L; p < n; p++) v.items[pairs[p].index].occlusion = 0;
    if (L == 0) {
        renderer->silhouettes_active = 0;
        return pairs;
    }
    int32_t F0 = -1, s = 0, K = -1, S = 0;
    bool m = false, M = false;
    // K ends at the last occluder (occlusion 1) that has an eligible item before it. S counts the
    // eligible items before K, and M records whether any of them interacts with masks. Eligible
    // items after that last occluder are not covered, so they get no copy.
    for (int32_t p = 0; p < L; p++) {
        const ViewItem& item = v.items[pairs[p].index];
        if (Eligible(item)) {
            if (F0 < 0) F0 = p;
            s++;
            m = m || item.mask_interaction != 0;
        } else if (item.occlusion == 1 && s > 0) {
            K = p, S = s, M = m;
        }
    }
    if (S == 0) {
        renderer->silhouettes_active = 0;
        return pairs;
    }
    // F counts the masks from the first eligible item up to the point. They are handled only when
    // a covered occludee interacts with masks.
    int32_t F = 0;
    if (M)
        for (int32_t p = F0; p < L; p++) F += IsMask(v.items[pairs[p].index]);

    // Room for the copies in the pair array holding the result and in the items.
    int64_t needed = int64_t(n) + S + 2 * int64_t(F);
    // Each copy and each inverted mask needs a new item row. The restoring mask pairs reuse the
    // masks' existing rows, so items grow by S + F while pairs grow by S + 2F.
    int64_t item_rows = int64_t(items_written) + S + F;
    // The silhouette slots are grown to the item capacity so that they stay indexed by the same
    // rows as the items.
    int silhouette_capacity = v.item_capacity;
    if (item_rows > v.item_capacity &&
        (!View_GrowArray(&v.items, &v.item_capacity, item_rows) ||
         !View_GrowArray(&v.silhouettes, &silhouette_capacity, v.item_capacity))) {
        renderer->silhouettes_active = 0;
        return pairs;
    }
    // After a grouped sort the pairs live in expanded, which grows alone. Otherwise they live in
    // packed or scratch.
    if (pairs == v.expanded) {
        if (!View_GrowArray(&v.expanded, &v.expanded_capacity, needed)) {
            renderer->silhouettes_active = 0;
            return pairs;
        }
        pairs = v.expanded;
    } else {
        bool in_packed = pairs == v.packed;
        int32_t scratch_capacity = v.pair_capacity, offset_capacity = v.pair_capacity;
        if (needed > v.pair_capacity &&
            (!View_GrowArray(&v.scratch, &scratch_capacity, needed) ||
             !View_GrowArray(&v.instance_offsets, &offset_capacity, needed) ||
             !View_GrowArray(&v.packed, &v.pair_capacity, needed))) {
            renderer->silhouettes_active = 0;
            // The array is read again from the view, because a growth that succeeded before the
            // failure may have moved it.
            return in_packed ? v.packed : v.scratch;
        }
        // The three pair-sized arrays keep one capacity.
        if (scratch_capacity < v.pair_capacity) View_GrowArray(&v.scratch, &scratch_capacity, v.pair_capacity);
        if (offset_capacity < v.pair_capacity) View_GrowArray(&v.instance_offsets, &offset_capacity, v.pair_capacity);
        pairs = in_packed ? v.packed : v.scratch;
    }

    int32_t shift = S + 2 * F;
    // This shifts the tail right, opening exactly S + 2F slots at the point.
    memmove(pairs + L + shift, pairs + L, size_t(n - L) * sizeof(SortPair));
    int32_t gap = L, next_item = items_written;
    // The pipeline outcome of a silhouette material is reused while the
    // material, type and mask interaction stay the same.
    int32_t last_material = -1, last_mode = 1;
    uint8_t last_type = 0xFF, last_mask = 0xFF;
    // The walk runs backwards from the point. For example, with A, W (a mask write), B and C (an
    // occluder) before the point, the gap gets B', a clear of W, A', then W again. A' is drawn
    // with W undone, as A was before W, and W is back in force afterwards.
    for (int32_t p = L - 1; p >= F0; p--) {
        const ViewItem& item = v.items[pairs[p].index];
        const SilhouetteSlot& slot = v.silhouettes[pairs[p].index];
        // The p < K test keeps exactly the S items counted, so S copies plus F inverted masks plus
        // F restored masks fill the gap exactly.
        if (p < K && Eligible(item)) {
            // The copy is drawn flat: no occlusion, no group, no light, unlit, with its type
            // reduced to plain triangles or sprite, and silhouette mode 1.
            ViewItem copy = item;
            copy.occlusion = 0;
            copy.group = 0;
            copy.type = item.type == DRAW_TYPE_TRIANGLES || item.type == DRAW_TYPE_TRIANGLES_LIT
                            ? DRAW_TYPE_TRIANGLES
                            : DRAW_TYPE_SPRITE;
            copy.unlit = 1;
            copy.light_slot = 0;
            copy.silhouette_mode = 1;
            // A slot material is used only if CustomPipeline accepts a probe with that material in
            // mode 2. Otherwise the copy keeps the flat mode 1.
            if (slot.material != 0) {
                if (slot.material != last_material || copy.type != last_type || copy.mask_interaction != last_mask) {
                    ViewItem probe = copy;
                    probe.material = slot.material;
                    probe.silhouette_mode = 2;
                    last_mode = CustomPipeline(app, renderer, &probe, CUSTOM_PASS_NORMAL) ? 2 : 1;
                    last_material = slot.material, last_type = copy.type, last_mask = copy.mask_interaction;
                }
                if (last_mode == 2) copy.material = slot.material, copy.silhouette_mode = 2;
            }
            v.items[next_item] = copy;
            v.silhouettes[next_item] = slot;
            // Copies keep the original key, so the pairs past the point are no longer in key
            // order.
            pairs[gap++] = {item.key, uint32_t(next_item++)};
        } else if (F > 0 && IsMask(item)) {
            ViewItem copy = item;
            // Swapping write and clear gives the mask's inverse, which undoes it for the copies
            // that follow.
            copy.type = item.type == DRAW_TYPE_MASK_WRITE ? DRAW_TYPE_MASK_CLEAR : DRAW_TYPE_MASK_WRITE;
            v.items[next_item] = copy;
            v.silhouettes[next_item] = slot;
            pairs[gap++] = {item.key, uint32_t(next_item++)};
        }
    }
    // The masks are re-appended in their original order, restoring the mask state after the
    // copies.
    if (F > 0)
        for (int32_t p = F0; p < L; p++)
            if (IsMask(v.items[pairs[p].index])) pairs[gap++] = pairs[p];
    *pair_count = int32_t(needed);
    return pairs;
}
