// Putting one tile into one cell, the tile-changed event, and the per-cell
// view of a chunk.

#include "tilemap/cells/put_tile.h"

#include <cstring>

#include "core/app.h"
#include "core/events/events.h"
#include "core/time/time.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

// Name under which tile changes are published; PutTile emits it only when the event has
// subscribers.
const char* const kTileChangedEvent = "TilemapTileChanged";

// Keeps the low two bits of the tile's flags and adds TILE_FLAG_MATRIX_FROM_TILE for rule tiles.
uint32_t Tile_CellFlags(const Tile* tile) {
    return (tile->flags & 3u) | (tile->kind == TILE_RULE ? uint32_t(TILE_FLAG_MATRIX_FROM_TILE) : 0u);
}

// Passes the 24-byte payload to Event_Emit by address and size.
void Tilemap_EmitTileChanged(App* app, uint64_t owner, const CellKey& key, int32_t tile) {
    TilemapTileChanged payload{owner, key.x, key.y, key.z, tile};
    Event_Emit(app, kTileChangedEvent, &payload, int32_t(sizeof payload));
}

// Takes two revisions, so the store's revision is taken after the chunk's; the chunk is also
// flagged dirty.
static void MarkChanged(CellStore* store, Chunk* chunk) {
    chunk->dirty = 1;
    chunk->revision = Revision_Take();
    store->revision = Revision_Take();
}

// A nonzero index that is not a valid tile is treated as 0, which clears the cell; clearing only
// looks a chunk up, while writing creates one.
int PutTile(App* app, const Tilemap* tilemap, CellStore* store, const CellKey& key, int32_t t) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    if (!table || !store) return 0;
    if (t != 0 && !Tile_Valid(table, t)) t = 0;
    int32_t cx, cy, index;
    Cell_ChunkOf(key, &cx, &cy, &index);
    Chunk* chunk = t ? ChunkMake(store, cx, cy, key.z) : ChunkFind(store, cx, cy, key.z);
    if (!chunk) return 0;
    Cell* cell = &chunk->cells[index];
    bool occupied = cell->tile != 0;
    // Clearing a cell that is already empty changes nothing, emits no event and returns 0.
    if (!t && !occupied) return 0;
    // The summary is refreshed before its `has_animated_or_rule` flag is read, and the old cell's
    // class is subtracted while the cell still holds the old tile, since CellClass reads the cell.
    StoreSummaryUpdate(table, store);
    if (occupied && store->has_animated_or_rule) Chunk_SubtractClass(chunk, CellClass(app, store, cell));
    cell->variant = 0;
    // The old palette indices are kept so they can be released only after the new ones are
    // acquired.
    uint32_t old_tile = cell->tile, old_matrix = cell->matrix;
    cell->matrix = 0;
    if (t) {
        // The new references are taken before the old ones go, so rewriting a
        // cell with its own tile keeps the palette entries in place.
        uint32_t tile_index = PalAcquire(&store->tiles, &t);
        // When the tile cannot be stored, the cell ends up empty: the old references are dropped,
        // counts fall only if it was occupied, and the function returns 0.
        if (!tile_index) {
            if (old_tile) PalRelease(&store->tiles, old_tile);
            if (old_matrix) PalRelease(&store->matrices, old_matrix);
            *cell = Cell{};
            if (occupied) {
                chunk->cell_count--;
                store->cell_count--;
                // The cell is lost either way: whoever draws it must see the change.
                MarkChanged(store, chunk);
            }
            // This also removes a chunk that ChunkMake created just now for this failed write.
            if (chunk->cell_count == 0) ChunkRemove(store, chunk);
            return 0;
        }
        // The matrix is acquired before the old one is released, for the same reason as the tile
        // entry.
        float m[16];
        Tile_Matrix(m, app, t);
        cell->matrix = Store_AcquireMatrix(store, m);
        if (old_tile) PalRelease(&store->tiles, old_tile);
        if (old_matrix) PalRelease(&store->matrices, old_matrix);
        // Only an empty-to-occupied write raises the counts; replacing a tile leaves them as they
        // were.
        if (!occupied) {
            chunk->cell_count++;
            store->cell_count++;
        }
        const Tile& tile = table->tiles[t];
        cell->tile = tile_index;
        cell->flags = Tile_CellFlags(&tile);
        memcpy(cell->color, tile.color, sizeof cell->color);
        // The summary is refreshed again because the new tile may have just made the store
        // animated or rule-bearing, and the class must be added under that state.
        if (tile.kind == TILE_ANIMATED || tile.kind == TILE_RULE || store->has_animated_or_rule) {
            StoreSummaryUpdate(table, store);
            Chunk_AddClass(chunk, CellClass(app, store, cell));
        }
        MarkChanged(store, chunk);
        // Bounds only grow; clearing a cell never shrinks them.
        GrowBounds(store, key);
    } else {
        // `old_tile` is nonzero here, because an empty cell with t == 0 returned earlier.
        PalRelease(&store->tiles, old_tile);
        if (old_matrix) PalRelease(&store->matrices, old_matrix);
        *cell = Cell{};
        chunk->cell_count--;
        store->cell_count--;
        MarkChanged(store, chunk);
        if (chunk->cell_count == 0) ChunkRemove(store, chunk);
    }
    // After either path, rules around the key are refreshed when the store has rule tiles, and
    // object bookkeeping notes the cell; the event carries `t` after validation, so an invalid
    // index is reported as 0.
    StoreSummaryUpdate(table, store);
    if (store->has_rule) RefreshRulesSlow(app, store, key);
    if (store->has_objects || (store->side && store->side->objects)) StoreNoteChangedCell(store, key);
    if (Event_HasSubscribers(app, kTileChangedEvent)) Tilemap_EmitTileChanged(app, OwnerOf(app, tilemap), key, t);
    return 1;
}

// ---- the per-cell view ----

static const TileRule* MatchedRule(const Tile* tile, const Cell& cell) {
    // Rule numbers in the variant are 1-based: 0 means no rule, 2 selects `rules[1]`, and a number
    // above `rule_count` yields null.
    uint32_t rule = Variant_Rule(cell.variant);
    if (tile->kind != TILE_RULE || rule == 0) return nullptr;
    return rule <= uint32_t(tile->rule_count) ? &tile->rules[rule - 1] : nullptr;
}

uint32_t CellPhysicsSprite(App* app, const Tilemap* tilemap, const Tile* tile, const Cell& cell, const CellKey& key) {
    if (!tile) return 0;
    // An animated tile whose physics does not follow its animation always shows frame 0 to
    // physics; otherwise AnimIndex picks the frame from the app time and this cell's key.
    if (tile->kind == TILE_ANIMATED && tile->frame_count > 0) {
        if (!(tile->animation_flags & TILE_ANIM_PHYSICS_FOLLOWS)) return uint32_t(tile->frames[0]);
        float rate = tilemap && tilemap->animation_frame_rate > 0.0f ? tilemap->animation_frame_rate : 0.0f;
        double time = app && app->time ? double(app->time->time) : 0.0;
        const int32_t k[3] = {key.x, key.y, key.z};
        return uint32_t(tile->frames[AnimIndex(tile->frame_count, tile->speed_min, tile->speed_max, tile->start_time,
                                               tile->start_frame, tile->animation_flags, rate, time, k)]);
    }
    // Non-rule tiles, and rule tiles with no matched rule, use the tile's own sprite.
    if (tile->kind != TILE_RULE || Variant_Rule(cell.variant) == 0) return uint32_t(tile->sprite);
    const TileRule* rule = MatchedRule(tile, cell);
    int32_t count = rule ? Rule_SpriteCount(*rule) : 0;
    if (count == 0) return 0;
    // An animation rule shows its first sprite to physics; otherwise the variant's sprite index is
    // clamped, so index 7 with 3 sprites selects `sprites[2]`.
    if (rule->output == TILE_OUTPUT_ANIMATION) return uint32_t(rule->sprites[0]);
    uint32_t k = Variant_Sprite(cell.variant);
    return uint32_t(rule->sprites[k < uint32_t(count) ? k : uint32_t(count - 1)]);
}

int32_t CellColliderType(const Tile* tile, const Cell& cell) {
    if (!tile) return 0;
    const TileRule* rule = MatchedRule(tile, cell);
    // A matched rule's collider overrides the tile's own collider type.
    return rule ? rule->collider : int32_t(tile->collider_type);
}

void ChunkCells(App* app, const Tilemap* tilemap, const CellStore* store, const Chunk* chunk, TilemapCellFn fn,
                void* user) {
    if (!app || !store || !chunk || !fn) return;
    TilemapState* table = app->tilemaps;
    for (int32_t i = 0; i < CHUNK_CELLS; i++) {
        const Cell& cell = chunk->cells[i];
        if (!cell.tile) continue;
        TilemapCellInfo info;
        // Same 16-per-row index layout as in Tilemap_AnimatePhysics.
        info.x = chunk->x * CHUNK_SIZE + (i & 15);
        info.y = chunk->y * CHUNK_SIZE + (i >> 4);
        info.z = chunk->z;
        info.tile = Store_TileOf(store, cell.tile);
        CellMatrix(info.matrix, app, store, &cell);
        // A handle that is not a valid tile leaves `tile` null, so the reported sprite and
        // collider type are both 0.
        const Tile* tile = Tile_Valid(table, info.tile) ? &table->tiles[info.tile] : nullptr;
        CellKey key{info.x, info.y, info.z};
        info.sprite = CellPhysicsSprite(app, tilemap, tile, cell, key);
        info.collider_type = CellColliderType(tile, cell);
        fn(user, &info);
    }
}
