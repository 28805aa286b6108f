// Immediate-mode skins: a sprite's skin deformed by bone matrices the caller
// gives, added to a render list as triangle rows and one draw entry.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/render_list.h"
#include "render/skins/skin_deform.h"
#include "render/skins/skin_math.h"
#include "render/skins/sprite_skin.h"
#include "render/sprites/sprite_geometry.h"
#include "render/sprites/sprite_submit.h"
#include "render/view/view.h"

int RenderList_AddSpriteSkin(App* app, RenderList* list, const SpriteSkinDraw* p) {
    // Returns 0 without adding anything when any input is null, when the sprite has no baked skin,
    // or when the caller gives fewer matrices than the skin has bones. Extra matrices beyond the
    // bone count are ignored.
    if (!app || !list || !p || !p->bone_matrices) return 0;
    const SpriteSkinBake* bake = Sprite_SkinBake(app, uint32_t(p->sprite));
    if (!bake || p->bone_matrix_count < bake->bone_count) return 0;
    const Sprite* draw = Sprite_GetDraw(app, uint32_t(p->sprite));
    if (!draw) return 0;
    // A skin without bones still gets one matrix slot, so the scratch buffer and loop always run
    // at least once. For example, bone_count 0 gives one slot holding the world matrix.
    int32_t matrices = bake->bone_count > 0 ? bake->bone_count : 1;
    float* scratch = static_cast<float*>(malloc(size_t(matrices) * 16 * sizeof(float)));
    // Receives the deformed positions from SkinDeform. It is freed on every path once the rows are
    // written.
    float* vertices = static_cast<float*>(malloc(size_t(bake->vertex_count) * 3 * sizeof(float)));
    if (!scratch || !vertices) {
        free(scratch);
        free(vertices);
        return 0;
    }
    float flip[16];
    // The flip matrix is applied on the left of each skin matrix only when a flip is set, so an
    // unflipped draw skips one multiply per bone.
    SkinFlip(flip, p->world, p->flip_x, p->flip_y);
    int flipped = p->flip_x || p->flip_y;
    for (int32_t k = 0; k < matrices; k++) {
        float m[16];
        // A skin without bones draws in its bind pose at the call's matrix.
        if (bake->bone_count == 0) memcpy(m, p->world, sizeof m);
        else SkinMat_Multiply(p->bone_matrices + size_t(k) * 16, bake->inverse_bind_poses + size_t(k) * 16, m);
        if (flipped) SkinMat_Multiply(flip, m, scratch + size_t(k) * 16);
        else memcpy(scratch + size_t(k) * 16, m, sizeof m);
    }
    uint32_t color[2];
    PackHalfColor(p->color, color);
    // Mask values other than 1 or 2 fall back to 0. Occlusion values outside 1..3 also fall back
    // to 0.
    uint8_t mask = p->mask_interaction == 1 || p->mask_interaction == 2 ? uint8_t(p->mask_interaction) : 0;
    uint8_t occlusion = p->occlusion >= 1 && p->occlusion <= 3 ? uint8_t(p->occlusion) : 0;
    float sort_point[3];
    // The default sort point is the world matrix's translation (elements 12-14). Mode 2 asks
    // SpriteSortPoint with a zero size and that same translation as fallback.
    memcpy(sort_point, p->world + 12, sizeof sort_point);
    if (p->sort_point == 2) {
        float fallback[3];
        memcpy(fallback, p->world + 12, sizeof fallback);
        const float no_size[2] = {0, 0};
        SpriteSortPoint(sort_point, draw, p->world, 2, p->flip_x, p->flip_y, 0, no_size, fallback);
    }
    // One instance row is written per triangle.
    int32_t triangles = bake->index_count / 3;
    int added = 0;
    {
        // The lock spans reservation, deformation into the reserved rows and the count increments,
        // so two submitters cannot claim the same rows.
        std::lock_guard lock(list->mutex);
        SpriteInstance* rows =
            static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, triangles));
        DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
        float sil[4];
        int32_t sil_index = 0;
        int wants_sil = SilhouetteColor(p->silhouette_color, p->silhouette_material, sil);
        // If either reservation or the silhouette registration fails, neither array count is
        // changed and the call returns 0.
        if (rows && e && (!wants_sil || EntrySilAdd(list, sil, p->silhouette_material, &sil_index))) {
            int32_t block = RenderList_EntryBlock(list, p->property_block);
            float lo[3], hi[3], d[3];
            SkinDeform(bake, scratch, color, vertices, rows, lo, hi);
            // `first` is read before the count grows, so the entry covers the rows just written,
            // from first to first + triangles.
            int32_t first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count;
            list->arrays[RENDER_LIST_SPRITE_INSTANCES].count += triangles;
            memset(e, 0, sizeof *e);
            e->kind = DRAW_ENTRY_SPRITES;
            e->has_sort_point = 1;
            e->unlit = p->unlit;
            e->triangle_form = 1;
            e->mask_interaction = mask;
            e->occlusion = occlusion;
            e->first = first;
            e->count = triangles;
            e->texture = int32_t(draw->texture);
            e->material = p->material;
            e->property_block = block;
            e->sorting_layer = p->sorting_layer;
            e->order_in_layer = p->order_in_layer;
            e->silhouette = sil_index;
            for (int k = 0; k < 3; k++) {
                // The culling sphere comes from the deformed bounds: the centre is the midpoint
                // and the radius is half the diagonal. For lo (0,0,0) and hi (2,2,1), the centre
                // is (1,1,0.5) and the radius is 1.5.
                e->sphere_center[k] = (lo[k] + hi[k]) * 0.5f;
                d[k] = hi[k] - lo[k];
            }
            e->sphere_radius = 0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            memcpy(e->sort_point, sort_point, sizeof sort_point);
            list->arrays[RENDER_LIST_ENTRIES].count++;
            added = 1;
        }
    }
    free(scratch);
    free(vertices);
    return added;
}
