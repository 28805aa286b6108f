// View preparation: every source of a view into view items, culled, keyed
// and sorted, in a fixed order of steps.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "particles/particles.h"
#include "render/components/render_components.h"
#include "render/post/post.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "render/view/view_gather.h"
#include "render/view/view_sources.h"
#include "render/view/view_state.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

static std::atomic<int32_t> g_fail_growth{-1};

// Sets the growth counter: n lets n more real growths succeed and fails the one after, once; a
// negative value turns failing off.
void View_FailGrowth(int32_t nth) { g_fail_growth.store(nth, std::memory_order_relaxed); }

// Grows a realloc'd row array to hold at least `needed` rows, returning 1 when it holds them and 0
// on failure. Calls that need no growth never touch the fault counter. With the counter at 2, the
// next two growths pass (2 to 1, 1 to 0), the third reads 0, stores -1 and fails, and later ones
// pass again. When the exchange loses a race, that growth proceeds without counting.
int View_Grow(void** rows, int32_t* capacity, int64_t needed, size_t row_size) {
    if (needed <= *capacity) return 1;
    if (needed > INT32_MAX) return 0;
    int32_t fail = g_fail_growth.load(std::memory_order_relaxed);
    if (fail >= 0 && g_fail_growth.compare_exchange_strong(fail, fail - 1, std::memory_order_relaxed) && fail == 0)
        return 0;
    // Doubles from the old capacity, or from 256 when it was 0. Capacity 0 with 700 needed goes
    // 256, 512, 1024; capacity 300 with 301 needed gives 600.
    int64_t grown = *capacity > 0 ? int64_t(*capacity) * 2 : 256;
    while (grown < needed) grown *= 2;
    // The clamp still covers `needed`, since anything above INT32_MAX was refused earlier.
    if (grown > INT32_MAX) grown = INT32_MAX;
    void* memory = realloc(*rows, size_t(grown) * row_size);
    // On failure realloc leaves the old block in place, and *rows and *capacity stay unchanged.
    if (!memory) return 0;
    *rows = memory;
    *capacity = int32_t(grown);
    return 1;
}

// Frees every array and zeroes the record, so all counts and capacities return to 0 and the next
// growth starts again from 256 rows.
void ViewState_Free(ViewState* v) {
    free(v->items);
    free(v->silhouettes);
    free(v->packed);
    free(v->scratch);
    free(v->instance_offsets);
    free(v->chunks);
    free(v->groups);
    free(v->entity_groups);
    free(v->build_rows);
    free(v->walk_stack);
    free(v->depths);
    free(v->entity_bindings);
    free(v->group_start);
    free(v->group_counter);
    free(v->members);
    free(v->expanded);
    free(v->mask_rows);
    free(v->shape_pieces);
    free(v->shape_rows);
    memset(v, 0, sizeof *v);
}

// Each of these accessors gives null, or a count of 0, when there is no app or no renderer.
ViewItem* Render_ViewItems(App* app) { return app && app->renderer ? app->renderer->view.items : nullptr; }

SilhouetteSlot* Render_ViewSilhouettes(App* app) {
    return app && app->renderer ? app->renderer->view.silhouettes : nullptr;
}

const SortGroup* Render_ViewGroups(App* app, int32_t* count) {
    if (count) *count = app && app->renderer ? app->renderer->view.group_count : 0;
    return app && app->renderer ? app->renderer->view.groups : nullptr;
}

namespace {

// Below this many rows, gathering and packing run on the calling thread.
enum { PARALLEL_GATHER_MIN = 2048 };

// A null list counts as empty.
int32_t ListCount(const RenderList* list, int array) { return list ? list->arrays[array].count : 0; }

// One mask item per mask row, two for a custom range. This matches how world masks are estimated
// in PrepareView.
int32_t MaskRowsEstimate(const RenderList* list) {
    int32_t n = 0;
    if (!list) return 0;
    const SpriteMaskRow* rows = static_cast<const SpriteMaskRow*>(list->arrays[RENDER_LIST_SPRITE_MASKS].rows);
    for (int32_t i = 0; i < list->arrays[RENDER_LIST_SPRITE_MASKS].count; i++) n += rows[i].mask.is_custom_range ? 2 : 1;
    return n;
}

// Ceiling division: 0 rows give 0 chunks, and GATHER_CHUNK + 1 rows give 2.
int32_t ChunksOf(int32_t n) { return (n + GATHER_CHUNK - 1) / GATHER_CHUNK; }

struct PackArgs {
    ViewState* view;
};

// Copies each chunk's visible pairs from scratch (at first_pair) into packed (at packed_offset).
// Parallel chunks then form one contiguous run in chunk order. The offsets must already be set by
// PrepareView's serial prefix sum.
void PackJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    ViewState* v = static_cast<PackArgs*>(user)->view;
    for (int32_t c = first; c < end; c++) {
        const GatherChunk& chunk = v->chunks[c];
        if (chunk.visible > 0)
            memcpy(v->packed + chunk.packed_offset, v->scratch + chunk.first_pair, size_t(chunk.visible) * sizeof(SortPair));
    }
}

// With at least PARALLEL_GATHER_MIN rows and worker threads available, it splits the rows by
// GATHER_CHUNK and waits for the job before returning. Otherwise it runs one call over all rows.
void RunGather(App* app, void (*gather)(void*, int32_t, int32_t, int32_t), GatherArgs* args, int32_t n) {
    if (n <= 0) return;
    if (n >= PARALLEL_GATHER_MIN && Job_WorkerCount(app) > 0)
        Job_Complete(app, Job_ParallelFor(app, gather, args, n, GATHER_CHUNK, 0));
    else gather(args, 0, n, 0);
}

// Binds the extra lists' entities to their groups for this view; 1 when any was set.
int BindEntityGroups(App* app, ViewState& v, RenderList* const* lists, int32_t list_count, int set) {
    // With set 0 it clears the slots a set pass wrote, so bindings last for one view only. A
    // binding packs the entity's generation into the low 32 bits and its group into the high 32
    // bits.
    int any = 0;
    for (int32_t k = 0; k < list_count; k++) {
        RenderList* list = lists[k];
        if (!list) continue;
        const RenderArray& rows = list->arrays[RENDER_LIST_ENTITY_GROUPS];
        for (int32_t i = 0; i < rows.count; i++) {
            const EntityGroupRow& row = static_cast<const EntityGroupRow*>(rows.rows)[i];
            uint32_t slot = Entity_SlotOf(row.entity);
            if (set) {
                if (slot >= v.binding_capacity) {
                    // The table doubles from 256 until it passes the slot, stopping at 2^31 so it
                    // cannot overflow. A row whose slot still does not fit, or whose realloc
                    // fails, goes unbound.
                    uint32_t grown = v.binding_capacity ? v.binding_capacity : 256;
                    while (grown <= slot && grown < 0x80000000u) grown *= 2;
                    if (grown <= slot) continue;
                    void* memory = realloc(v.entity_bindings, size_t(grown) * sizeof(uint64_t));
                    if (!memory) continue;
                    v.entity_bindings = static_cast<uint64_t*>(memory);
                    // New entries are zeroed. A zero binding never matches a live generation in
                    // OwnerGroup.
                    memset(v.entity_bindings + v.binding_capacity, 0, size_t(grown - v.binding_capacity) * sizeof(uint64_t));
                    v.binding_capacity = grown;
                }
                // Group numbers are the list's base plus its 1-based number, because the list's
                // i-th group was stored at base + i + 1. The base table is read at most at index
                // 63.
                int32_t group = v.list_group_base[std::min(k, 63)] + row.sorting_group;
                v.entity_bindings[slot] = uint64_t(Entity_GenerationOf(row.entity)) | (uint64_t(uint32_t(group)) << 32);
                any = 1;
            } else if (slot < v.binding_capacity) {
                v.entity_bindings[slot] = 0;
            }
        }
    }
    (void)app;
    return any;
}

// Returns 0 for an owner of generation 0. A world group of the owner's slot wins. Otherwise a
// binding counts only when its generation matches, so an entity reusing the slot gets 0.
int32_t OwnerGroup(const ViewState& v, Entity owner, int bindings_set) {
    if (Entity_GenerationOf(owner) == 0) return 0;
    uint32_t slot = Entity_SlotOf(owner);
    if (v.world_group_count > 0 && slot < v.entity_group_capacity && v.entity_groups[slot]) return int32_t(v.entity_groups[slot]);
    if (bindings_set && slot < v.binding_capacity) {
        uint64_t b = v.entity_bindings[slot];
        if (b && uint32_t(b) == Entity_GenerationOf(owner)) return int32_t(b >> 32);
    }
    return 0;
}

}  // namespace

// Returns the view's sorted pairs, or null with *pair_count 0 when there is nothing to draw or
// growth fails. The output pointers are optional.
SortPair* PrepareView(App* app, const RenderView* view, int32_t* pair_count, int32_t* culled) {
    int32_t dummy_count, dummy_culled;
    if (!pair_count) pair_count = &dummy_count;
    if (!culled) culled = &dummy_culled;
    *pair_count = 0;
    *culled = 0;
    if (!app || !app->renderer || !view) return nullptr;
    Renderer* renderer = app->renderer;
    ViewState& v = renderer->view;
    // Reset first so that every early return leaves silhouettes off.
    renderer->silhouettes_active = 0;
    RenderList* const* extra = view->extra_lists;
    int32_t extra_count = extra && view->extra_list_count > 0 ? view->extra_list_count : 0;
    int world_view = view->world_view && app->world;

    ViewInfo info;
    int world_usable;
    int32_t S = 0, M = 0, T = 0;
    const SpriteRenderer* sprite_records = nullptr;
    const MeshRenderer* mesh_records = nullptr;
    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_FRAME);
        PrepareViewInfo(renderer, view, &info);
        info.entity_layers = app->world ? app->world->layers : nullptr;
        // World components are gathered only when the world has world matrices.
        world_usable = world_view && Transform_WorldMatrices(app) != nullptr;
        BuildWorldGroups(app, renderer, &info, world_usable);

        // Groups of the extra lists follow the world's, numbered on.
        int32_t list_groups = 0;
        for (int32_t k = 0; k < extra_count; k++) list_groups += ListCount(extra[k], RENDER_LIST_SORTING_GROUPS);
        // Bases start at the current group count. When no list groups exist or growth fails, a
        // list's sorting numbers then exceed group_count and are dropped at the range check in the
        // entry loop.
        for (int32_t k = 0; k < extra_count && k < 64; k++) v.list_group_base[k] = v.group_count;
        // Groups are numbered from 1, written after a pre-increment, so the highest index written
        // is group_count + list_groups. That needs one extra row.
        if (list_groups > 0 && View_GrowArray(&v.groups, &v.group_capacity, int64_t(v.group_count) + list_groups + 1)) {
            for (int32_t k = 0; k < extra_count; k++) {
                RenderList* list = extra[k];
                int32_t base = v.group_count;
                v.list_group_base[std::min(k, 63)] = base;
                if (!list) continue;
                const RenderArray& rows = list->arrays[RENDER_LIST_SORTING_GROUPS];
                for (int32_t i = 0; i < rows.count; i++) {
                    const SortingGroupRow& row = static_cast<const SortingGroupRow*>(rows.rows)[i];
                    SortGroup& g = v.groups[++v.group_count];
                    // Groups at the root, or with a negative parent, get parent 0. Otherwise
                    // row.parent is a 0-based row of the same list: with base 10 and parent 2, the
                    // parent is group 13.
                    g.parent = row.group.sort_at_root || row.parent < 0 ? 0 : base + row.parent + 1;
                    g.order = row.group.order_in_layer;
                    // The layer index is capped at 255.
                    g.layer_index = std::min(LayerIndex(&info, row.group.sorting_layer), 255);
                    g.sort_y = row.position[1];
                    g.key = Render_TransparentKey(g.layer_index, g.order, Distance(&info, row.position), 0);
                }
            }
        }

        PrepareSkins(app, renderer, &info, world_usable);
        // Shapes are prepared once per frame, and later views reuse their pieces.
        if (world_usable && !renderer->shapes_prepared) PrepareShapes(app, renderer);
        if (world_usable) {
            S = Component_ActiveCount(app, KST_TYPE_SPRITE_RENDERER);
            M = Component_ActiveCount(app, KST_TYPE_MESH_RENDERER);
            T = Component_ActiveCount(app, KST_TYPE_TEXT_RENDERER);
            sprite_records = static_cast<const SpriteRenderer*>(Component_Items(app, KST_TYPE_SPRITE_RENDERER));
            mesh_records = static_cast<const MeshRenderer*>(Component_Items(app, KST_TYPE_MESH_RENDERER));
            // A missing record array zeroes its count, so the gather skips that type.
            if (!sprite_records) S = 0;
            if (!mesh_records) M = 0;
        }
        // Both lists are cleared for every view, even when nothing is submitted, so one view's
        // rows never reach another.
        RenderList_Clear(renderer->tilemap_list);
        if (world_usable) Tilemap_SubmitView(app, renderer->tilemap_list, TileChunkVisible, &info, info.culled_layers);
        RenderList_Clear(renderer->particle_list);
        if (world_view) Particles_SubmitView(app, view, renderer->particle_list);
    }

    // Capacity estimate.
    RenderList* frame = world_view ? renderer->frame_list : nullptr;
    // One view item is estimated per list entry, component, mask piece, line, skin item and shape
    // piece. Items are sized to this total, and gathers stay within their share of it.
    int64_t mask_estimate = MaskRowsEstimate(frame);
    for (int32_t k = 0; k < extra_count; k++) mask_estimate += MaskRowsEstimate(extra[k]);
    const SpriteMask* masks = nullptr;
    const Entity* mask_entities = nullptr;
    int32_t mask_components = 0;
    if (world_usable) {
        mask_components = Component_ActiveCount(app, KST_TYPE_SPRITE_MASK);
        masks = static_cast<const SpriteMask*>(Component_Items(app, KST_TYPE_SPRITE_MASK));
        mask_entities = Component_Entities(app, KST_TYPE_SPRITE_MASK);
        if (!masks || !mask_entities) mask_components = 0;
        for (int32_t i = 0; i < mask_components; i++) mask_estimate += masks[i].is_custom_range ? 2 : 1;
    }
    int32_t line_estimate = LineEstimate(app, view, world_view);
    // Summed in 64 bits; View_Grow refuses totals above INT32_MAX.
    int64_t list_entries = int64_t(ListCount(renderer->tilemap_list, RENDER_LIST_ENTRIES)) +
                           ListCount(renderer->particle_list, RENDER_LIST_ENTRIES) +
                           ListCount(frame, RENDER_LIST_ENTRIES);
    for (int32_t k = 0; k < extra_count; k++) list_entries += ListCount(extra[k], RENDER_LIST_ENTRIES);
    // Pieces are built only in usable worlds; a later view of the frame reuses them.
    int32_t shape_estimate = world_usable && renderer->shapes_prepared ? v.shape_piece_count : 0;
    int32_t skin_estimate = world_usable ? renderer->skins.item_count : 0;
    int64_t estimate = list_entries + S + M + T + mask_estimate + line_estimate + skin_estimate + shape_estimate;
    if (estimate == 0) return nullptr;
    // Sprites and meshes are gathered in chunks, with the mesh chunks following the sprite chunks.
    int32_t chunk_count = ChunksOf(S) + ChunksOf(M);
    // Silhouettes are kept as large as items, so their capacity starts at the old item capacity.
    int32_t silhouette_capacity = v.item_capacity;
    // Scratch and instance_offsets start from packed's capacity, since they share it.
    int32_t scratch_capacity = v.pair_capacity, offset_capacity = v.pair_capacity;
    // A failure here returns null. Arrays that already grew keep their new size.
    if (!View_GrowArray(&v.items, &v.item_capacity, estimate) ||
        !View_GrowArray(&v.silhouettes, &silhouette_capacity, v.item_capacity) ||
        !View_GrowArray(&v.scratch, &scratch_capacity, estimate) ||
        !View_GrowArray(&v.instance_offsets, &offset_capacity, estimate) ||
        !View_GrowArray(&v.packed, &v.pair_capacity, estimate) ||
        !View_GrowArray(&v.chunks, &v.chunk_capacity, chunk_count > 0 ? chunk_count : 1))
        return nullptr;
    // The three pair-sized arrays share one capacity.
    if (scratch_capacity < v.pair_capacity &&
        !View_GrowArray(&v.scratch, &scratch_capacity, v.pair_capacity))
        return nullptr;
    if (offset_capacity < v.pair_capacity && !View_GrowArray(&v.instance_offsets, &offset_capacity, v.pair_capacity))
        return nullptr;

    // key_or ^ key_and later marks the key bits that vary: keys 0b101 and 0b100 give 0b101 ^ 0b100
    // = 0b001, so only bit 0 needs sorting.
    int32_t count = 0;
    uint64_t key_or = 0, key_and = ~0ull;
    uint8_t occlusion_bits = 0;
    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_GATHER);
        GatherArgs sprites = {app, &info, sprite_records, Component_Entities(app, KST_TYPE_SPRITE_RENDERER),
                              renderer, 0, 0, sizeof(SpriteRenderer), v.world_group_count > 0};
        RunGather(app, GatherSprites, &sprites, S);
        GatherArgs meshes = {app, &info, mesh_records, Component_Entities(app, KST_TYPE_MESH_RENDERER),
                             renderer, S, ChunksOf(S), sizeof(MeshRenderer), v.world_group_count > 0};
        RunGather(app, GatherMeshes, &meshes, M);
        // Serial prefix sum over the chunks. Visible counts 5, 0 and 3 give offsets 0, 5 and 5 and
        // a count of 8. Only chunks with visible pairs add key and occlusion bits.
        for (int32_t c = 0; c < chunk_count; c++) {
            GatherChunk& chunk = v.chunks[c];
            chunk.packed_offset = count;
            count += chunk.visible;
            *culled += chunk.culled;
            if (chunk.visible > 0) {
                key_or |= chunk.key_or;
                key_and &= chunk.key_and;
                occlusion_bits |= chunk.occlusion_bits;
            }
        }
        PackArgs pack = {&v};
        // The parallel pack gives each chunk its own job index.
        if (count >= PARALLEL_GATHER_MIN && Job_WorkerCount(app) > 0)
            Job_Complete(app, Job_ParallelFor(app, PackJob_Run, &pack, chunk_count, 1, 0));
        else PackJob_Run(&pack, 0, chunk_count, 0);
    }

    // After sprites and meshes, items run as texts, list entries, lines, skins, shapes, then
    // masks.
    int32_t next = S + M;
    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_GATHER_OTHER);
        // Texts take all T slots, whether visible or not.
        if (T > 0) GatherTexts(app, renderer, &info, v.items + next, T);
        next += T;

        int bindings_set = BindEntityGroups(app, v, extra, extra_count, 1);
        // The renderer's own lists come first; frame is null outside world views.
        RenderList* own[3] = {renderer->tilemap_list, renderer->particle_list, frame};
        for (int l = 0; l < 3 + extra_count; l++) {
            RenderList* list = l < 3 ? own[l] : extra[l - 3];
            if (!list) continue;
            const DrawEntry* entries = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
            int32_t n = list->arrays[RENDER_LIST_ENTRIES].count;
            int32_t base = l >= 3 ? v.list_group_base[std::min(l - 3, 63)] : 0;
            for (int32_t i = 0; i < n; i++) {
                ViewItem& item = v.items[next];
                PrepareItemState(app, &info, list, &entries[i], &item, &v.silhouettes[next]);
                // Extra-list entries use their own group number when they have one. Otherwise they
                // take their owner's world group only, while own-list owners may also use
                // bindings. A number past group_count becomes 0.
                if (l >= 3 && entries[i].sorting_group > 0) item.group = base + entries[i].sorting_group;
                else if (l >= 3) item.group = OwnerGroup(v, entries[i].owner, 0);
                else item.group = OwnerGroup(v, entries[i].owner, bindings_set);
                if (item.group > v.group_count) item.group = 0;
                next++;
            }
        }
        if (bindings_set) BindEntityGroups(app, v, extra, extra_count, 0);

        // Each gatherer returns how many items it wrote.
        if (line_estimate > 0) next += GatherLines(app, renderer, view, &info, v.items + next, line_estimate);
        if (skin_estimate > 0) next += GatherSkins(app, renderer, &info, next, skin_estimate);
        if (shape_estimate > 0) next += GatherShapes(app, renderer, &info, v.items + next, shape_estimate);

        // When mask rows cannot grow, no masks are added.
        if (mask_estimate > 0 && View_GrowArray(&v.mask_rows, &v.mask_capacity, mask_estimate)) {
            int32_t mask_counter = 0;
            int64_t mask_items = 0;
            auto add = [&](const SpriteMask* mask, const float* world, uint32_t layer) {
                // Stops once the estimated number of mask items is written, keeping writes inside
                // the items array.
                if (mask_items >= mask_estimate) return;
                int n = AddMaskItems(app, renderer, &info, mask, world, layer, v.items + next, &mask_counter);
                next += n;
                mask_items += n;
            };
            // World masks use their entity's world matrix and layer, or layer 0 without a layer
            // table.
            for (int32_t i = 0; i < mask_components; i++)
                add(&masks[i], Transform_WorldOf(app, Entity_SlotOf(mask_entities[i])),
                    info.entity_layers ? info.entity_layers[Entity_SlotOf(mask_entities[i])] : 0);
            RenderList* mask_lists[1] = {frame};
            for (int l = 0; l < 1 + extra_count; l++) {
                RenderList* list = l < 1 ? mask_lists[0] : extra[l - 1];
                if (!list) continue;
                const RenderArray& rows = list->arrays[RENDER_LIST_SPRITE_MASKS];
                for (int32_t i = 0; i < rows.count; i++) {
                    const SpriteMaskRow& row = static_cast<const SpriteMaskRow*>(rows.rows)[i];
                    add(&row.mask, row.world, row.layer);
                }
            }
        }

        // Of the items after the chunked ones, count -1 adds to culled, count 0 is skipped, and
        // any other count is packed under its item index.
        for (int32_t i = S + M; i < next; i++) {
            const ViewItem& item = v.items[i];
            if (item.count == -1) {
                (*culled)++;
            } else if (item.count > 0) {
                v.packed[count++] = {item.key, uint32_t(i)};
                key_or |= item.key;
                key_and &= item.key;
                // Each item sets the bit of its occlusion value's low three bits.
                occlusion_bits |= uint8_t(1u << (item.occlusion & 7));
            }
        }
    }
    // Nothing visible: null, with *pair_count still 0.
    if (count == 0) return nullptr;

    // Silhouettes need an occluder and an occludee with silhouette, a device,
    // working silhouette pipelines and a stencil to draw them with.
    v.occlusion_bits = occlusion_bits;
    // Bits 1 and 2 both set means some item had occlusion 1 and some had occlusion 2. The target
    // needs a depth attachment or no colour target, and debug mode 1 turns silhouettes off.
    renderer->silhouettes_active = (occlusion_bits & 6) == 6 && renderer->device && !renderer->draw.sil_failed &&
                                   !renderer->draw.sil_clear_failed &&
                                   (view->target.depth || !view->target.color) && view->debug_mode != 1;
    v.silhouette_point_key = renderer->silhouettes_active ? SilhouettePointKey(renderer, &info) : ~0ull;
    {
        ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_LIGHTS2D);
        // Lights see the packed pairs before they are sorted.
        PrepareLights2D(app, renderer, view, &info, v.packed, count);
    }
    *pair_count = count;
    ProfilerScope sample(app, PROFILER_MARKER_RENDER_PREPARE_SORT);
    v.silhouette_point_index = -1;
    SortPair* result = nullptr;
    // The grouped sort runs when groups exist. If it returns null, the plain sort over the varying
    // key bits takes over.
    if (v.group_count > 0) result = SortWithGroups(app, renderer, v.packed, v.scratch, count);
    if (!result) result = SortPairs(app, renderer, v.packed, v.scratch, count, key_or ^ key_and);
    // The silhouette pass may change *pair_count; it receives the number of items written.
    if (renderer->silhouettes_active && result) result = SilhouettePass(app, renderer, result, pair_count, next);
    return result;
}
