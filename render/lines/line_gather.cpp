// Line gathering for one camera view: line and trail components and the line
// rows of the view's extra lists become LineItems, their geometry is measured,
// culled, placed in the line instance array and written, and every line with
// rows becomes one corner-form view item.

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "assets/asset_database.h"
#include "render/lines/line_geometry.h"
#include "render/lines/line_renderer.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_sources.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Column-major identity (translation in elements 12 to 14, as Measure reads it), copied into a row
// when RenderList_AddLineRenderer gets no matrix, so the row's points are taken as they are.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Grows a typed scratch array through View_Grow with the element size; every caller treats a zero
// result as failure and gives up the gather.
template <typename T>
int Grow(T** rows, int32_t* capacity, int64_t needed) {
    return View_Grow(reinterpret_cast<void**>(rows), capacity, needed, sizeof(T));
}

// Zeroing the item first makes every field not set here start at zero: visible, rows_written,
// has_head, loop, is_trail and texture. Width and color are kept as pointers into the source
// record, not copied, so that record is read again during the measure pass.
template <typename R>
void FillFromComponent(LineItem& item, const R& c) {
    memset(&item, 0, sizeof item);
    item.width = &c.width;
    item.color = &c.color;
    item.width_multiplier = c.width_multiplier;
    item.corner_vertices = c.corner_vertices;
    item.end_cap_vertices = c.end_cap_vertices;
    item.alignment = c.alignment;
    item.texture_mode = c.texture_mode;
    item.texture_scale[0] = c.texture_scale;
    item.texture_scale[1] = c.texture_scale_y;
    item.unlit = c.unlit;
    item.sprite = c.sprite;
    item.sorting_layer = c.sorting_layer;
    item.order_in_layer = c.order_in_layer;
    item.mask_interaction = c.mask_interaction;
    item.material = c.material;
    item.property_block = c.property_block;
}

// Returns 0, meaning no sorting group, when no world groups exist or the entity's slot lies beyond
// the group table.
int32_t EntityGroup(const ViewState& v, Entity entity) {
    uint32_t slot = Entity_SlotOf(entity);
    return v.world_group_count > 0 && slot < v.entity_group_capacity ? int32_t(v.entity_groups[slot]) : 0;
}

// Runs inline when there are no workers, fewer than 4096 reserved vertices or fewer than two
// items. Otherwise the grain gives each worker about four chunks, e.g. 100 items on 3 workers
// gives 100 / 16 = 6 items per chunk. The job is completed before returning because the next step
// reads what the pass wrote into the items.
void RunPass(App* app, LineJob* job, int32_t items, int64_t reserved) {
    int32_t workers = Job_WorkerCount(app);
    if (workers <= 0 || reserved < 4096 || items < 2) {
        LineGeometryJob_Run(job, 0, items, 0);
        return;
    }
    int32_t grain = items / (4 * workers + 4);
    Job_Complete(app, Job_ParallelFor(app, LineGeometryJob_Run, job, items, grain > 0 ? grain : 1, 0));
}

// The layer index is used only when the view has layers. The texture is folded into the key modulo
// 16384, e.g. texture 20000 becomes 3616.
uint64_t LineKey(const ViewInfo* info, const LineItem& item) {
    return Render_TransparentKey(info->layer_count > 0 ? LayerIndex(info, item.sorting_layer) : 0,
                                 item.order_in_layer, Distance(info, item.sphere),
                                 uint32_t(item.texture) % 16384u);
}

}  // namespace

// Zeroing after the frees also zeroes the capacities, so the next Grow allocates from nothing.
void LineScratch_Free(LineScratch* scratch) {
    free(scratch->items);
    free(scratch->vertices);
    free(scratch->rows);
    memset(scratch, 0, sizeof *scratch);
}

// Upper bound on the gather's item count: every active line and trail component (world views only)
// plus every line row of the extra lists, clamped to INT32_MAX.
int32_t LineEstimate(App* app, const RenderView* view, int world_view) {
    if (!app || !view) return 0;
    int64_t count = 0;
    if (world_view && app->world)
        count += int64_t(Component_ActiveCount(app, KST_TYPE_LINE_RENDERER)) +
                 Component_ActiveCount(app, KST_TYPE_TRAIL_RENDERER);
    for (int32_t k = 0; view->extra_lists && k < view->extra_list_count; k++)
        if (view->extra_lists[k]) count += view->extra_lists[k]->arrays[RENDER_LIST_LINES].count;
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

// Lines with fewer than two points, or a missing list, line or point array, are ignored. The whole
// add runs under the list's mutex, so concurrent callers append whole lines.
void RenderList_AddLineRenderer(RenderList* list, const LineRenderer* line, const float* points, int32_t count,
                                const float* matrix) {
    if (!list || !line || !points || count < 2) return;
    std::lock_guard lock(list->mutex);
    RenderArray& point_array = list->arrays[RENDER_LIST_LINE_POINTS];
    // The row refers to its points by this index into the point array, not by pointer.
    int32_t first = point_array.count;
    LinePoint3* stored = static_cast<LinePoint3*>(RenderList_Reserve(list, RENDER_LIST_LINE_POINTS, count));
    if (!stored) return;
    LineRendererRow* row = static_cast<LineRendererRow*>(RenderList_Reserve(list, RENDER_LIST_LINES, 1));
    // Both counts advance only after both reservations succeed, so a failed reserve leaves no
    // half-added line.
    if (!row) return;
    memcpy(stored, points, size_t(count) * sizeof(LinePoint3));
    point_array.count += count;
    memset(row, 0, sizeof *row);
    row->line_renderer = *line;
    row->first_point = first;
    row->point_count = count;
    memcpy(row->matrix, matrix ? matrix : kIdentity, sizeof row->matrix);
    list->arrays[RENDER_LIST_LINES].count++;
}

// Returns the number of view items written into first, at most capacity. The steps run in a fixed
// order: collect items, resolve sprite textures, reserve vertices, measure, assign row ranges,
// write rows, then emit. Each step reads what the one before it filled in the renderer's scratch
// arrays.
int32_t GatherLines(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info, ViewItem* first,
                    int32_t capacity) {
    if (!app || !renderer || !view || !info || !first || capacity <= 0) return 0;
    LineScratch& s = renderer->lines;
    ViewState& v = renderer->view;
    if (!Grow(&s.items, &s.item_capacity, capacity)) return 0;
    int32_t n = 0;
    int64_t reserved = 0;
    // Each item gets point_count + 2 vertex slots, which leaves room for the trail head or
    // loop-closing point that Measure appends. For example, items with 5 and 3 points get
    // first_vertex 0 and 7, and reserved ends at 12.
    auto reserve = [&](LineItem& item) {
        item.first_vertex = int32_t(reserved);
        reserved += int64_t(item.point_count) + 2;
        n++;
    };

    if (view->world_view && app->world) {
        int32_t lines = Component_ActiveCount(app, KST_TYPE_LINE_RENDERER);
        const LineRenderer* line_records = static_cast<const LineRenderer*>(Component_Items(app, KST_TYPE_LINE_RENDERER));
        const Entity* line_entities = Component_Entities(app, KST_TYPE_LINE_RENDERER);
        for (int32_t i = 0; line_records && line_entities && i < lines && n < capacity; i++) {
            int32_t count = 0;
            const float* points = LinePoints_Get(app, line_records[i].positions, &count);
            // Lines with fewer than two points, or on a layer the view culls, produce no item.
            if (!points || count < 2 || LayerCulled(info, line_entities[i])) continue;
            LineItem& item = s.items[n];
            FillFromComponent(item, line_records[i]);
            item.loop = line_records[i].loop;
            item.world_space = line_records[i].use_world_space;
            item.points = points;
            item.point_count = count;
            memcpy(item.matrix, Transform_WorldOf(app, Entity_SlotOf(line_entities[i])), sizeof item.matrix);
            item.sorting_group = EntityGroup(v, line_entities[i]);
            reserve(item);
        }
        int32_t trails = Component_ActiveCount(app, KST_TYPE_TRAIL_RENDERER);
        const TrailRenderer* trail_records =
            static_cast<const TrailRenderer*>(Component_Items(app, KST_TYPE_TRAIL_RENDERER));
        const Entity* trail_entities = Component_Entities(app, KST_TYPE_TRAIL_RENDERER);
        for (int32_t i = 0; trail_records && trail_entities && i < trails && n < capacity; i++) {
            int32_t count = 0;
            const float* points = Trails_Points(app, trail_entities[i], &count);
            const float* world = Transform_WorldOf(app, Entity_SlotOf(trail_entities[i]));
            // Elements 12 to 14 of the world matrix are its translation, used as the emitter's
            // current position.
            const float* emitter = world + 12;
            // An emitting trail adds the emitter as a head point when it has no points yet, or
            // when the emitter is more than 1e-6 from the newest point (squared distance over
            // 1e-12). A trail that is not emitting gets no head.
            int head = 0;
            if (trail_records[i].emitting) {
                if (count == 0) head = 1;
                else {
                    const float* newest = points + int64_t(count - 1) * 3;
                    float dx = emitter[0] - newest[0], dy = emitter[1] - newest[1], dz = emitter[2] - newest[2];
                    head = dx * dx + dy * dy + dz * dz > 1e-12f;
                }
            }
            // The head counts toward the two-point minimum. For example, one stored point plus a
            // distinct emitter position gives 2 and is drawn.
            if (count + head < 2 || LayerCulled(info, trail_entities[i])) continue;
            LineItem& item = s.items[n];
            FillFromComponent(item, trail_records[i]);
            // Trail points are stored in world space, so Measure does not transform them.
            item.world_space = 1;
            item.is_trail = 1;
            item.points = points;
            item.point_count = count;
            item.has_head = head;
            memcpy(item.head, emitter, sizeof item.head);
            memcpy(item.matrix, world, sizeof item.matrix);
            item.sorting_group = EntityGroup(v, trail_entities[i]);
            reserve(item);
        }
    }
    for (int32_t k = 0; view->extra_lists && k < view->extra_list_count && n < capacity; k++) {
        RenderList* list = view->extra_lists[k];
        if (!list) continue;
        const LineRendererRow* rows = RenderList_Rows<LineRendererRow>(list, RENDER_LIST_LINES);
        const LinePoint3* points = RenderList_Rows<LinePoint3>(list, RENDER_LIST_LINE_POINTS);
        int32_t point_total = list->arrays[RENDER_LIST_LINE_POINTS].count;
        // Lists past index 63 all share the last group base.
        int32_t base = v.list_group_base[k < 63 ? k : 63];
        for (int32_t i = 0; i < list->arrays[RENDER_LIST_LINES].count && n < capacity; i++) {
            const LineRendererRow& row = rows[i];
            // The end of the row's point range is computed in 64 bits before it is compared with
            // the list's point count; rows whose range falls outside the list are skipped.
            if (row.point_count < 2 || row.first_point < 0 || int64_t(row.first_point) + row.point_count > point_total)
                continue;
            // Rows are culled by bit (layer mod 32) of the view's culled-layer mask.
            if ((info->culled_layers >> (row.layer & 31)) & 1) continue;
            LineItem& item = s.items[n];
            FillFromComponent(item, row.line_renderer);
            item.loop = row.line_renderer.loop;
            item.world_space = row.line_renderer.use_world_space;
            item.points = &points[row.first_point].x;
            item.point_count = row.point_count;
            memcpy(item.matrix, row.matrix, sizeof item.matrix);
            // A nonzero row group is offset by its list's base; zero stays ungrouped.
            item.sorting_group = row.sorting_group != 0 ? row.sorting_group + base : 0;
            reserve(item);
        }
    }
    for (int32_t i = 0; i < n; i++) {
        LineItem& item = s.items[i];
        // Lines without a sprite use the square sprite. If the sprite lookup fails, texture 0 and
        // the full 0 to 1 UV rectangle are used.
        uint32_t sprite = item.sprite ? item.sprite : Sprite_Square(app);
        float pivot[2];
        if (!Render_SpriteQuadInfo(app, sprite, &item.texture, item.uv, pivot)) {
            item.texture = 0;
            item.uv[0] = item.uv[1] = 0.0f;
            item.uv[2] = item.uv[3] = 1.0f;
        }
    }
    // first_vertex is a 32-bit offset, so a reservation beyond INT32_MAX cannot be addressed and
    // the gather returns nothing.
    if (n == 0 || reserved > INT32_MAX || !Grow(&s.vertices, &s.vertex_capacity, reserved)) return 0;

    // Pass 1 selects the measure pass; rows stay null until the row ranges are known.
    LineJob job = {app, renderer, view, 1, s.items, s.vertices, nullptr};
    RunPass(app, &job, n, reserved);

    // Row counts are 64-bit: one line may bound far more rows than fit, and is
    // then skipped alone by its measure pass.
    int64_t total = 0;
    // Row ranges are handed out in item order while the running total stays within LINE_ROWS_MAX.
    // A line that does not fit is hidden, but a later, smaller one may still fit. For example,
    // capacities 10, 0 and 5 give first_row 0, hidden and 10, and a total of 15.
    for (int32_t i = 0; i < n; i++) {
        LineItem& item = s.items[i];
        item.visible = item.row_capacity >= 1 && SphereVisible(info, item.sphere, item.sphere[3]) &&
                       total + item.row_capacity <= LINE_ROWS_MAX;
        item.first_row = item.visible ? int32_t(total) : 0;
        if (item.visible) total += item.row_capacity;
    }
    if (total == 0 || !Grow(&s.rows, &s.row_capacity, total)) return 0;
    // Pass 0 is the write pass. It reuses the same items and vertices and now writes into the
    // shared rows.
    job.pass = 0;
    job.rows = s.rows;
    RunPass(app, &job, n, reserved);

    int32_t written = 0;
    // Items that are hidden or that wrote no rows give no view item, so written may be less than
    // n.
    for (int32_t i = 0; i < n && written < capacity; i++) {
        const LineItem& item = s.items[i];
        if (!item.visible || item.rows_written <= 0) continue;
        ViewItem& out = first[written++];
        memset(&out, 0, sizeof out);
        out.type = DRAW_TYPE_CORNERS;
        out.kind = 0;
        out.instance_source = INSTANCE_PREPARED;
        // Each view item points at its own line's slice of the shared row array.
        out.source = s.rows + item.first_row;
        out.count = item.rows_written;
        out.texture = item.texture;
        out.unlit = item.unlit;
        // Mask interaction values other than 1 and 2 are stored as 0.
        out.mask_interaction = item.mask_interaction == 1 || item.mask_interaction == 2 ? uint8_t(item.mask_interaction) : 0;
        out.material = item.material;
        out.block = item.property_block;
        out.group = item.sorting_group;
        out.key = LineKey(info, item);
    }
    return written;
}
