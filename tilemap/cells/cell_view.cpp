// The read-only view of occupied cells for tilemap colliders and navigation:
// chunk revisions so that a consumer rebuilds only what changed, the cells
// themselves, and animated physics tiles advancing those revisions.

#include <cstdint>

#include "core/app.h"
#include "core/time/time.h"
#include "tilemap/cells/cell_info.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

// Yields null when either the app or the tilemap is null; otherwise it looks up the tilemap's
// `cells` index in the app's tilemap state through StoreAt.
static CellStore* StoreOf(App* app, const Tilemap* tilemap) {
    return app && tilemap ? StoreAt(app->tilemaps, tilemap->cells) : nullptr;
}

// Reads the shared tile table's `tile_revision`, falling back to 0 when there is no app or no
// tilemap state.
uint32_t Tilemap_TileVersion(App* app) { return app && app->tilemaps ? app->tilemaps->tile_revision : 0; }

// Reports each chunk's key and current revision without calling EnsureResolved, so it is a cheap
// pass; a consumer compares the revisions with those it kept and rebuilds only the chunks that
// differ.
void Tilemap_ForEachChunk(App* app, const Tilemap* tilemap, TilemapChunkFn fn, void* user) {
    CellStore* store = StoreOf(app, tilemap);
    if (!store || !fn) return;
    for (int32_t i = 0; i < store->chunk_count; i++) {
        const Chunk* chunk = store->chunks[i];
        const TilemapChunkKey key{chunk->x, chunk->y, chunk->z};
        fn(user, &key, chunk->revision);
    }
}

void Tilemap_ForEachCellInChunk(App* app, const Tilemap* tilemap, const TilemapChunkKey* key, TilemapCellFn fn,
                                void* user) {
    CellStore* store = StoreOf(app, tilemap);
    if (!store) return;
    // Resolution runs before the key and callback checks, so even a call with a null key or
    // callback brings the store's variants current; an unknown key makes ChunkFind give null,
    // which ChunkCells ignores.
    EnsureResolved(app, store);
    if (!key || !fn) return;
    ChunkCells(app, tilemap, store, ChunkFind(store, key->x, key->y, key->z), fn, user);
}

void Tilemap_ForEachCell(App* app, const Tilemap* tilemap, TilemapCellFn fn, void* user) {
    CellStore* store = StoreOf(app, tilemap);
    if (!store || !fn) return;
    // Resolving once before the walk is what lets ChunkCells report variants that are already
    // current for every chunk.
    EnsureResolved(app, store);
    for (int32_t i = 0; i < store->chunk_count; i++) ChunkCells(app, tilemap, store, store->chunks[i], fn, user);
}

// Returns 1 when at least one chunk got a new revision, else 0; only chunks whose
// `physics_animated_cells` count is nonzero are scanned.
int32_t Tilemap_AnimatePhysics(App* app, const Tilemap* tilemap) {
    CellStore* store = StoreOf(app, tilemap);
    if (!store) return 0;
    EnsureResolved(app, store);
    TilemapState* table = app->tilemaps;
    double time = app->time ? double(app->time->time) : 0.0;
    // A zero, negative or NaN frame rate becomes 0 before it reaches AnimIndex.
    float rate = tilemap->animation_frame_rate > 0.0f ? tilemap->animation_frame_rate : 0.0f;
    int32_t changed = 0;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        Chunk* chunk = store->chunks[c];
        if (chunk->physics_animated_cells == 0) continue;
        // FNV-1a style hash over the current frames of the chunk's physics-following animated
        // cells, starting from the 32-bit offset basis and multiplying by the 32-bit prime.
        uint32_t hash = 2166136261u;
        for (int32_t j = 0; j < CHUNK_CELLS; j++) {
            const Cell& cell = chunk->cells[j];
            if (!cell.tile) continue;
            int32_t handle = Store_TileOf(store, cell.tile);
            if (!Tile_Valid(table, handle)) continue;
            const Tile& tile = table->tiles[handle];
            if (tile.kind != TILE_ANIMATED || tile.frame_count <= 1 || !(tile.animation_flags & TILE_ANIM_PHYSICS_FOLLOWS))
                continue;
            // The cell index packs 16 cells per row: index 37 gives column 37 & 15 = 5 and row 37
            // >> 4 = 2, added to the chunk origin, so each cell passes its own world cell key to
            // AnimIndex.
            const int32_t key[3] = {chunk->x * CHUNK_SIZE + (j & 15), chunk->y * CHUNK_SIZE + (j >> 4), chunk->z};
            int32_t frame = AnimIndex(tile.frame_count, tile.speed_min, tile.speed_max, tile.start_time,
                                      tile.start_frame, tile.animation_flags, rate, time, key);
            // Mixing in the index shifted by 16 tells apart equal frames in different cells, and
            // `frame + 1` makes frame 0 still change the hash; a negative frame leaves the hash
            // alone.
            if (frame >= 0) hash = (hash ^ (uint32_t(j) << 16) ^ uint32_t(frame + 1)) * 16777619u;
        }
        // Only a chunk whose frame set actually changed takes a fresh revision, so consumers
        // rebuild just those chunks.
        if (hash != chunk->physics_frame_hash) {
            chunk->physics_frame_hash = hash;
            chunk->revision = Revision_Take();
            changed = 1;
        }
    }
    return changed;
}
