// Sprite shapes in views: their pieces and triangle rows are built once per
// frame from the shapes' cached geometry, and every world view turns the
// visible pieces into items.

#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_sources.h"
#include "render/view/view_state.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_renderer.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// A 2D vertex at z = 0 through the matrix, adding the translation column at 12.
void TransformPoint(const float* m, const SpriteShapeVertex& v, float* out) {
    for (int i = 0; i < 3; i++) out[i] = m[i] * v.x + m[4 + i] * v.y + m[12 + i];
}

}  // namespace

int32_t ShapeBatchIndexCount(const SpriteShapeGeometry* g, int32_t batch) {
    const SpriteShapeBatch& b = g->batches[batch];
    // Rejects any range that leaves the index array. Example: with 12 indices, first 9 and count 6
    // fail because 6 > 12 - 9.
    if (!g->indices || b.first_index < 0 || b.index_count <= 0 || b.first_index > g->index_count ||
        b.index_count > g->index_count - b.first_index)
        return 0;
    return b.index_count;
}

int32_t ShapeWrite(const SpriteShapeGeometry* g, int32_t first, int32_t count, const float* world,
                   const uint32_t color[2], SpriteInstance* out) {
    // Fewer than 3 indices write nothing; the count is rounded down to whole triangles.
    if (!g || !g->indices || count < 3 || first < 0) return 0;
    int32_t triangles = count / 3;
    for (int32_t t = 0; t < triangles; t++) {
        // Triangle form: three positions, three uv pairs, a zero word, the
        // packed colour, two words the program does not read.
        float row[20] = {};
        const uint32_t* index = g->indices + first + size_t(t) * 3;
        bool valid = g->vertices && index[0] < uint32_t(g->vertex_count) && index[1] < uint32_t(g->vertex_count) &&
                     index[2] < uint32_t(g->vertex_count);
        if (valid) {
            for (int k = 0; k < 3; k++) {
                const SpriteShapeVertex& v = g->vertices[index[k]];
                TransformPoint(world, v, row + k * 3);
                row[9 + k * 2] = v.u;
                row[10 + k * 2] = v.v;
            }
            memcpy(row + 16, color, 2 * sizeof(uint32_t));
        }
        // A triangle naming a vertex the geometry lacks stays degenerate.
        memcpy(&out[t], row, sizeof row);
    }
    return triangles;
}

// Runs once per frame before the views. Each shape's pieces and triangles are counted first, so
// both arrays grow once per shape before any row is written. The prepared flag is set even when
// this returns early.
void PrepareShapes(App* app, Renderer* renderer) {
    ViewState& v = renderer->view;
    renderer->shapes_prepared = 1;
    v.shape_piece_count = 0;
    int32_t n = Component_ActiveCount(app, KST_TYPE_SPRITE_SHAPE_RENDERER);
    const SpriteShapeRenderer* records =
        static_cast<const SpriteShapeRenderer*>(Component_Items(app, KST_TYPE_SPRITE_SHAPE_RENDERER));
    const Entity* entities = Component_Entities(app, KST_TYPE_SPRITE_SHAPE_RENDERER);
    if (n <= 0 || !records || !entities || !renderer->shape_geometry) return;

    // Each shape is written out before the next one's geometry is asked for:
    // that call may grow the geometry cache and move every earlier row (a
    // tile object made after the shape update has no row yet).
    int32_t row = 0;
    for (int32_t i = 0; i < n; i++) {
        // Shapes whose controller is not enabled are left out.
        if (!Component_IsEnabled(app, entities[i], KST_TYPE_SPRITE_SHAPE_CONTROLLER)) continue;
        const SpriteShapeGeometry* g = renderer->shape_geometry(app, entities[i]);
        if (!g || !g->batches || g->batch_count <= 0) continue;
        int64_t pieces = 0, triangles = 0;
        // Batches whose sprite is missing are counted here but skipped below, so the arrays may
        // grow a little beyond what is used.
        for (int32_t b = 0; b < g->batch_count; b++) {
            int32_t count = ShapeBatchIndexCount(g, b);
            if (count < 3) continue;
            pieces++;
            triangles += count / 3;
        }
        if (pieces == 0) continue;
        // A failed growth ends the whole preparation; pieces already written stay valid.
        if (!View_GrowArray(&v.shape_pieces, &v.shape_piece_capacity, int64_t(v.shape_piece_count) + pieces) ||
            !View_GrowArray(&v.shape_rows, &v.shape_row_capacity, int64_t(row) + triangles))
            return;
        const SpriteShapeRenderer* r = &records[i];
        const float* m = Transform_WorldOf(app, Entity_SlotOf(entities[i]));
        uint32_t color[2];
        PackHalfColor(r->color, color);
        float center[3], radius;
        // One sphere for the whole shape is shared by all of its pieces.
        ShapeSphere(g->min_x, g->min_y, g->max_x, g->max_y, m, center, &radius);
        for (int32_t b = 0; b < g->batch_count; b++) {
            int32_t count = ShapeBatchIndexCount(g, b);
            if (count < 3) continue;
            const SpriteShapeBatch& batch = g->batches[b];
            // Fill batches look their sprite up with Sprite_Get, and the others with
            // Sprite_GetDraw.
            const Sprite* sprite = batch.fill ? Sprite_Get(app, batch.sprite) : Sprite_GetDraw(app, batch.sprite);
            if (!sprite) continue;
            ShapePiece& p = v.shape_pieces[v.shape_piece_count++];
            p.entity = entities[i];
            p.component = r;
            p.texture = int32_t(sprite->texture);
            p.first_row = row;
            p.triangle_count = ShapeWrite(g, batch.first_index, count, m, color, v.shape_rows + row);
            memcpy(p.center, center, sizeof center);
            p.radius = radius;
            // The sort point is the shape's world origin, the translation column of its matrix.
            memcpy(p.sort_point, m + 12, sizeof p.sort_point);
            // The batch index is capped at 0x3FFF so it fits the 14-bit tie of the key.
            p.segment = uint16_t(b < 0x3FFF ? b : 0x3FFF);
            p.own_texture = batch.fill ? 1 : 0;
            row += p.triangle_count;
        }
    }
}

// Turns visible pieces into triangle items. written never exceeds i, so capacity bounds both the
// pieces examined and the items written to first.
int32_t GatherShapes(App*, Renderer* renderer, const ViewInfo* info, ViewItem* first, int32_t capacity) {
    ViewState& v = renderer->view;
    int32_t written = 0;
    for (int32_t i = 0; i < v.shape_piece_count && i < capacity; i++) {
        const ShapePiece& p = v.shape_pieces[i];
        if (LayerCulled(info, p.entity) || !SphereVisible(info, p.center, p.radius)) continue;
        const SpriteShapeRenderer* r = static_cast<const SpriteShapeRenderer*>(p.component);
        uint32_t slot = Entity_SlotOf(p.entity);
        ViewItem& item = first[written++];
        memset(&item, 0, sizeof item);
        item.source = v.shape_rows + p.first_row;
        item.count = p.triangle_count;
        item.texture = p.texture;
        TriangleItemState(&item, r,
                          v.world_group_count > 0 && slot < v.entity_group_capacity ? int32_t(v.entity_groups[slot]) : 0);
        item.own_texture = p.own_texture;
        // Only occlusion modes 1 and 3 are kept; shape pieces never take silhouette mode 2.
        item.occlusion = r->occlusion == 1 || r->occlusion == 3 ? uint8_t(r->occlusion) : 0;
        item.key = Render_TransparentKey(LayerIndex(info, r->sorting_layer), r->order_in_layer,
                                         Distance(info, p.sort_point), p.segment);
    }
    return written;
}
