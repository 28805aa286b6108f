// Tilemap drawing. Chunk geometry is built once and kept: a chunk is rebuilt
// when an edit marked it dirty, when anything it was built from (the draw
// context) changed, or when its animation frames moved on. The quad rows go
// to the render list by reference, so they must stay put until it is drawn.

#include "tilemap/draw/tilemap_draw.h"

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "render/render_list.h"
#include "render/sprites/sprite_submit.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/geometry/chunk_geometry.h"
#include "tilemap/grid/grid.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// The draw context this store's chunks were last built from; valid stays 0 until the first
// PrepareStore fills it.
struct StoreDrawCache {
    int32_t valid;
    TilemapDrawContext context;
};

// tilemap is null when the renderer's entity has no Tilemap; grid is null when no Grid was found,
// and the default lattice is then used.
struct TilemapPair {
    Tilemap* tilemap;
    const Grid* grid;
};

// The (Tilemap, Grid) pairs of the active TilemapRenderers in pool order,
// collected again only when the world's structure changed.
struct TilemapPairCache {
    // Indexed like the renderer pool, so pairs[i] belongs to entities[i] and renderers[i] of the
    // same call.
    TilemapPair* pairs;
    int32_t count, capacity;
    // The world's structure_version at collection; a different value forces a recollect.
    uint64_t world_version;
};

// Clearing pair_cache_valid as well as the pointer makes the next RefreshPairs allocate afresh and
// collect again.
void TilemapDraw_FreePairCache(TilemapState* table) {
    if (table->pair_cache) free(table->pair_cache->pairs);
    free(table->pair_cache);
    table->pair_cache = nullptr;
    table->pair_cache_valid = 0;
}

// Only the draw cache goes; the next PrepareStore allocates a new one with valid 0 and so marks
// every chunk dirty.
void TilemapDraw_FreeStoreCache(StoreSideData* side) {
    if (!side) return;
    free(side->draw);
    side->draw = nullptr;
}

// 0 with no app or no clock, so animations then show their time-zero frames.
static double FrameTime(App* app) { return app && app->time ? double(app->time->time) : 0.0; }

// Gathers everything chunk geometry depends on; PrepareStore rebuilds all chunks when any byte of
// it differs from the cached copy.
static void BuildContext(TilemapDrawContext* out, const Tilemap* tilemap, const Grid* grid, const float world[16],
                         int32_t sort_order, uint32_t resolved_revision) {
    memset(out, 0, sizeof *out);  // compared bytewise, padding included
    memcpy(out->world, world, sizeof out->world);
    memcpy(out->color, tilemap->color, sizeof out->color);
    memcpy(out->tile_anchor, tilemap->tile_anchor, sizeof out->tile_anchor);
    out->orientation = tilemap->orientation;
    // The custom offset, rotation and scale are only copied for orientation 6, so editing them
    // under a fixed orientation leaves the context equal and rebuilds nothing.
    if (tilemap->orientation == 6) {
        memcpy(out->orientation_offset, tilemap->orientation_offset, sizeof out->orientation_offset);
        memcpy(out->orientation_rotation, tilemap->orientation_rotation, sizeof out->orientation_rotation);
        memcpy(out->orientation_scale, tilemap->orientation_scale, sizeof out->orientation_scale);
    }
    // Zero, negative and NaN rates all become 0, so switching between them compares equal.
    out->rate = tilemap->animation_frame_rate > 0.0f ? tilemap->animation_frame_rate : 0.0f;
    if (grid) {
        out->grid = *grid;
    } else {
        out->grid.cell_size[0] = out->grid.cell_size[1] = 1.0f;
    }
    out->sort_order = sort_order;
    // Carrying the store's resolved revision makes a change in rule resolution rebuild every
    // chunk.
    out->resolved_revision = resolved_revision;
}

// What drawing a store needs once per call, shared by drawing and the quad walk.
struct StoreDraw {
    CellStore* store;
    TilemapDrawContext context;
    float orientation[16];
    double time;
    // The frame number stamped on emitted chunks: frame_count + 1, or 1 when there is no clock.
    uint64_t frame;
};

// Resolves rules, builds the draw context and marks every chunk dirty when it
// changed. 0 when the store has nothing to draw.
static int PrepareStore(App* app, StoreDraw* draw, const Tilemap* tilemap, const TilemapRenderer* renderer,
                        const Grid* grid, const float world[16]) {
    // Rules are resolved before BuildContext, so the context records the revision after resolution
    // rather than before.
    TilemapState* table = app->tilemaps;
    CellStore* store = StoreAt(table, tilemap->cells);
    if (!store || store->cell_count == 0 || !renderer) return 0;
    EnsureResolved(app, store);
    draw->store = store;
    draw->time = FrameTime(app);
    draw->frame = app->time ? app->time->frame_count + 1 : 1;
    BuildContext(&draw->context, tilemap, grid, world, renderer->sort_order, store->resolved_revision);
    // Side data and the draw cache are made on first use; when calloc fails nothing is drawn and
    // the next call tries again.
    if (!store->side) store->side = static_cast<StoreSideData*>(calloc(1, sizeof(StoreSideData)));
    if (!store->side) return 0;
    StoreDrawCache*& cache = store->side->draw;
    if (!cache) cache = static_cast<StoreDrawCache*>(calloc(1, sizeof(StoreDrawCache)));
    if (!cache) return 0;
    // The cache is updated at once; the rebuilds themselves happen chunk by chunk in AcceptChunk.
    if (!cache->valid || memcmp(&cache->context, &draw->context, sizeof draw->context) != 0) {
        for (int32_t i = 0; i < store->chunk_count; i++) store->chunks[i]->dirty = 1;
        cache->context = draw->context;
        cache->valid = 1;
    }
    // Worked out on every call, but its inputs are in the context, so a changed matrix always
    // comes with dirty chunks.
    Tilemap_OrientationMatrix(draw->orientation, tilemap);
    return 1;
}

static void Rebuild(App* app, const StoreDraw& draw, Chunk* chunk) {
    BuildChunk(app, draw.store, chunk, &draw.context, draw.orientation, draw.time);
}

// A clean chunk with animated cells is rebuilt only when its animation key for the current time
// and rate differs from the one stored at its last build.
static void FollowAnimation(App* app, const StoreDraw& draw, Chunk* chunk) {
    if (chunk->animated_cells == 0) return;
    if (ChunkAnimKey(app, draw.store, chunk, draw.time, draw.context.rate) != chunk->animation_key)
        Rebuild(app, draw, chunk);
}

// Brings one chunk up to date; 1 when it is to be emitted.
static int AcceptChunk(App* app, const StoreDraw& draw, Chunk* chunk, TilemapChunkFilterFn filter, void* user) {
    // Without a filter every chunk is updated and kept if it has any quads.
    if (!filter) {
        if (chunk->dirty)
            Rebuild(app, draw, chunk);
        else
            FollowAnimation(app, draw, chunk);
        return chunk->quad_count > 0;
    }
    // A dirty chunk is rebuilt before filtering, because its centre and radius may be stale.
    if (chunk->dirty) {
        Rebuild(app, draw, chunk);
    } else {
        // Clean empty chunks are dropped without calling the filter, and clean chunks the filter
        // rejects skip the animation check, so unseen animations are not rebuilt.
        if (chunk->quad_count == 0) return 0;
        if (!filter(user, chunk->center, chunk->radius)) return 0;
        FollowAnimation(app, draw, chunk);
    }
    // The filter runs again on the updated bounds, so a clean accepted chunk is passed to it
    // twice.
    return chunk->quad_count > 0 && filter(user, chunk->center, chunk->radius);
}

// The chunk order for the renderer's sort order; null when it cannot be made.
static const int32_t* DrawOrder(CellStore* store, int32_t sort_order) {
    // Needs store->side, which PrepareStore provides; the cached order is reused while the chunk
    // list and sort order are both unchanged.
    StoreSideData* side = store->side;
    if (side->draw_order && !store->chunk_list_changed && side->draw_sort_order == sort_order) return side->draw_order;
    int32_t count = store->chunk_count;
    // At least one element is requested, so an empty store never reallocates to zero bytes.
    void* order = realloc(side->draw_order, size_t(count > 0 ? count : 1) * sizeof(int32_t));
    if (!order) return nullptr;  // the flag stays set, so the next draw tries again
    side->draw_order = static_cast<int32_t*>(order);
    for (int32_t i = 0; i < count; i++) side->draw_order[i] = i;
    // CompareChunks reads these globals, so the sort is not reentrant; the store pointer is
    // cleared once it finishes.
    g_sort_store = store;
    g_sort_x_down = sort_order == 1 || sort_order == 3;
    g_sort_y_down = sort_order == 2 || sort_order == 3;
    qsort(side->draw_order, size_t(count), sizeof(int32_t), CompareChunks);
    g_sort_store = nullptr;
    store->chunk_list_changed = 0;
    side->draw_sort_order = sort_order;
    return side->draw_order;
}

static void DrawStore(App* app, RenderList* list, Tilemap* tilemap, const TilemapRenderer* renderer,
                      const Grid* grid, const float world[16], TilemapChunkFilterFn filter, void* user) {
    StoreDraw draw;
    if (!PrepareStore(app, &draw, tilemap, renderer, grid, world)) return;
    CellStore* store = draw.store;
    const int32_t* order = DrawOrder(store, renderer->sort_order);
    if (!order) return;
    float middle[3], local[3], sort_point[3];
    // The sort point is the world position of the middle of the store's cell bounds; e.g.
    // bounds_min 0 and size 10 give cell 5.0, then mapped through the grid and world matrix.
    for (int i = 0; i < 3; i++) middle[i] = float(store->bounds_min[i]) + float(store->bounds_size[i]) * 0.5f;
    Grid_CellToLocalInterpolated(local, &draw.context.grid, middle);
    Grid_TransformPoint(sort_point, world, local);
    for (int32_t k = 0; k < store->chunk_count; k++) {
        // order[k] is a chunk index, so chunks are emitted in the sorted order.
        Chunk* chunk = store->chunks[order[k]];
        if (!AcceptChunk(app, draw, chunk, filter, user)) continue;
        chunk->emitted_frame = draw.frame;
        for (int32_t b = 0; b < chunk->batch_count; b++) {
            const ChunkBatch& batch = chunk->batches[b];
            // Mode 1 adds one entry per quad with that quad's own centre and radius and no shared
            // sort point; otherwise one entry per batch, sorted by the store's sort point.
            if (renderer->mode == 1) {
                for (int32_t q = batch.first_quad; q < batch.first_quad + batch.quad_count; q++)
                    RenderList_AddSpriteQuadsRef(list, int32_t(batch.texture), &chunk->quads[q], 1,
                                                 &chunk->quad_centers[q * 3], chunk->quad_radii[q],
                                                 renderer->sorting_layer, renderer->order_in_layer, nullptr, 0);
            } else {
                RenderList_AddSpriteQuadsRef(list, int32_t(batch.texture), &chunk->quads[batch.first_quad],
                                             batch.quad_count, batch.center, batch.radius, renderer->sorting_layer,
                                             renderer->order_in_layer, sort_point, 0);
            }
        }
    }
}

// Mask interaction, occlusion (1 or 3), material and property block on what a tilemap added.
static void StampRenderer(RenderList* list, RenderListMark mark, const TilemapRenderer* renderer) {
    // Each setter covers every entry added since the mark. Occlusion 0 or 2, material 0 and
    // property block 0 leave the list's values as they are.
    RenderList_SetMaskInteractionSince(list, mark, uint32_t(renderer->mask_interaction));
    if (renderer->occlusion == 1 || renderer->occlusion == 3)
        RenderList_SetOcclusionSince(list, mark, uint32_t(renderer->occlusion));
    if (renderer->material != 0) RenderList_SetMaterialSince(list, mark, renderer->material);
    if (renderer->property_block != 0) RenderList_SetPropertyBlockSince(list, mark, int32_t(renderer->property_block));
}

// 1 when the pairs match the active renderers of the current world.
static int RefreshPairs(App* app, TilemapState* table, int32_t renderer_count) {
    // The fast path needs a valid cache from the same structure version with the same renderer
    // count.
    if (!table->pair_cache) table->pair_cache = static_cast<TilemapPairCache*>(calloc(1, sizeof(TilemapPairCache)));
    TilemapPairCache* cache = table->pair_cache;
    if (!cache) return 0;
    uint64_t version = app->world->structure_version;
    if (table->pair_cache_valid && cache->world_version == version && cache->count == renderer_count) return 1;
    // Invalidated before growing, so a failed allocation leaves the cache invalid and the next
    // call collects again.
    table->pair_cache_valid = 0;
    if (!Tilemap_GrowArray(reinterpret_cast<void**>(&cache->pairs), &cache->capacity, renderer_count,
                           sizeof(TilemapPair)))
        return 0;
    const Entity* entities = Component_Entities(app, KST_TYPE_TILEMAP_RENDERER);
    for (int32_t i = 0; i < renderer_count; i++) {
        Tilemap* tilemap = static_cast<Tilemap*>(Component_Get(app, entities[i], KST_TYPE_TILEMAP));
        // The layout grid search up the parents runs only for entities that have a Tilemap.
        cache->pairs[i] = {tilemap, tilemap ? Tilemap_LayoutGrid(app, entities[i]) : nullptr};
    }
    cache->count = renderer_count;
    cache->world_version = version;
    table->pair_cache_valid = 1;
    return 1;
}

void Tilemap_SubmitView(App* app, RenderList* list, TileChunkFilter filter, void* data, uint32_t culled_layers) {
    if (!app || !app->tilemaps || !app->world || !list) return;
    TilemapState* table = app->tilemaps;
    int32_t count = Component_ActiveCount(app, KST_TYPE_TILEMAP_RENDERER);
    // When the pairs cannot be collected, nothing is drawn this call.
    if (!RefreshPairs(app, table, count)) return;
    const Entity* entities = Component_Entities(app, KST_TYPE_TILEMAP_RENDERER);
    const TilemapRenderer* renderers =
        static_cast<const TilemapRenderer*>(Component_Items(app, KST_TYPE_TILEMAP_RENDERER));
    for (int32_t i = 0; i < count; i++) {
        const TilemapPair& pair = table->pair_cache->pairs[i];
        if (!pair.tilemap) continue;
        Entity entity = entities[i];
        uint32_t layer = Entity_GetLayer(app, entity);
        // Layers are taken mod 32; e.g. layer 33 is tested against bit 1 of culled_layers.
        if (culled_layers & (1u << (layer & 31))) continue;
        // Marking before DrawStore makes the layer, owner and renderer stamps cover only what this
        // tilemap added.
        RenderListMark mark = RenderList_Mark(list);
        DrawStore(app, list, pair.tilemap, &renderers[i], pair.grid, Transform_WorldOf(app, Entity_SlotOf(entity)),
                  filter, data);
        RenderList_SetLayerSince(list, mark, layer);
        RenderList_SetOwnerSince(list, mark, entity);
        StampRenderer(list, mark, &renderers[i]);
    }
}

// No filter and an empty cull mask: every active tilemap on every layer.
void Tilemap_SubmitFrame(App* app, RenderList* list) { Tilemap_SubmitView(app, list, nullptr, nullptr, 0); }

void Tilemap_DrawToList(App* app, RenderList* list, Tilemap* tilemap, const TilemapRenderer* renderer,
                        const Grid* grid, const float* world) {
    if (!app || !app->tilemaps || !list || !tilemap || !renderer) return;
    RenderListMark mark = RenderList_Mark(list);
    DrawStore(app, list, tilemap, renderer, grid, world ? world : kIdentity4, nullptr, nullptr);
    StampRenderer(list, mark, renderer);
}

void Tilemap_ForEachSpriteQuad(App* app, Entity entity, TilemapChunkFilterFn filter, void* filter_user,
                               TilemapQuadFn fn, void* fn_user) {
    // Same grid and world matrix as the frame submission, so an unchanged tilemap gives an equal
    // context and the walk forces no rebuild.
    if (!app || !app->tilemaps || !app->world || !fn || !Entity_IsAlive(app, entity)) return;
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Get(app, entity, KST_TYPE_TILEMAP));
    const TilemapRenderer* renderer =
        static_cast<const TilemapRenderer*>(Component_Get(app, entity, KST_TYPE_TILEMAP_RENDERER));
    if (!tilemap || !renderer) return;
    StoreDraw draw;
    if (!PrepareStore(app, &draw, tilemap, renderer, Tilemap_LayoutGrid(app, entity),
                      Transform_WorldOf(app, Entity_SlotOf(entity))))
        return;
    // Chunks are walked in store order, not draw order, and emitted_frame is left as it is.
    for (int32_t k = 0; k < draw.store->chunk_count; k++) {
        Chunk* chunk = draw.store->chunks[k];
        if (!AcceptChunk(app, draw, chunk, filter, filter_user)) continue;
        for (int32_t b = 0; b < chunk->batch_count; b++) {
            const ChunkBatch& batch = chunk->batches[b];
            // Each quad is reported with its batch's texture, its sprite, and its own centre and
            // radius.
            for (int32_t q = batch.first_quad; q < batch.first_quad + batch.quad_count; q++)
                fn(fn_user, &chunk->quads[q], int32_t(batch.texture), uint32_t(chunk->quad_sprites[q]),
                   &chunk->quad_centers[q * 3], chunk->quad_radii[q]);
        }
    }
}
