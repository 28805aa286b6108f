// The sprite-shape adder of render lists.

#include "render/submit/shape_submit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "assets/asset_database.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_renderer.h"

// Each drawable batch becomes one entry, and all entries share one bounding sphere. The sphere
// comes from the geometry's 2D bounds under world and is computed once before the lock, which is
// then held across all batches. Fill batches look their sprite up with Sprite_Get and draw with
// their own texture; the others use Sprite_GetDraw.
int32_t RenderList_AddSpriteShape(App* app, RenderList* list, const SpriteShapeGeometry* g, const float* world,
                                  const SpriteShapeRenderer* r) {
    if (!app || !list || !g || !world || !r || !g->batches || !g->indices) return 0;
    uint32_t color[2];
    PackHalfColor(r->color, color);
    float center[3], radius;
    ShapeSphere(g->min_x, g->min_y, g->max_x, g->max_y, world, center, &radius);
    int32_t added = 0;
    std::lock_guard lock(list->mutex);
    for (int32_t i = 0; i < g->batch_count; i++) {
        const SpriteShapeBatch& b = g->batches[i];
        if (ShapeBatchIndexCount(g, i) < 3) continue;
        const Sprite* sprite = b.fill ? Sprite_Get(app, b.sprite) : Sprite_GetDraw(app, b.sprite);
        if (!sprite) continue;
        // One SpriteInstance row is reserved per triangle, so 12 indices reserve 4 rows.
        int32_t triangles = b.index_count / 3;
        SpriteInstance* rows =
            static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, triangles));
        // The entry is reserved only when the rows were. A failure stops the loop and leaves the
        // earlier batches' entries in place.
        DrawEntry* e = rows ? static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1)) : nullptr;
        if (!e) break;
        memset(e, 0, sizeof *e);
        e->kind = DRAW_ENTRY_SPRITES;
        e->triangle_form = 1;
        e->own_texture = b.fill ? 1 : 0;
        e->has_order = 1;
        // All batches share the sort point at the world matrix's translation (world + 12). The
        // batch index, capped at DRAW_ENTRY_MAX_ORDER, keeps them in geometry order.
        e->order = uint16_t(std::min<int32_t>(i, DRAW_ENTRY_MAX_ORDER));
        e->has_sort_point = 1;
        memcpy(e->sort_point, world + 12, sizeof e->sort_point);
        e->unlit = r->unlit;
        // Any mask or occlusion value outside the accepted ones is stored as 0.
        e->mask_interaction = r->mask_interaction == 1 || r->mask_interaction == 2 ? uint8_t(r->mask_interaction) : 0;
        e->occlusion = r->occlusion == 1 || r->occlusion == 3 ? uint8_t(r->occlusion) : 0;
        e->texture = int32_t(sprite->texture);
        e->material = r->material;
        e->property_block = RenderList_EntryBlock(list, r->property_block);
        e->sorting_layer = int32_t(r->sorting_layer);
        e->order_in_layer = r->order_in_layer;
        memcpy(e->sphere_center, center, sizeof center);
        e->sphere_radius = radius;
        e->first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count;
        e->count = ShapeWrite(g, b.first_index, b.index_count, world, color, rows);
        list->arrays[RENDER_LIST_SPRITE_INSTANCES].count += e->count;
        list->arrays[RENDER_LIST_ENTRIES].count++;
        added++;
    }
    return added;
}
