// How placed tiles look in their cells (sprite, collider, colour, matrix,
// flags, refresh from the tile), which tiles a tilemap uses, its bounds, and
// whole-store copies.

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/time/time.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/edit_internal.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/engine_types.h"

namespace {

// One occupied cell of a tilemap, found with its chunk.
struct CellRef {
    // key is the looked-up cell coordinate, store, chunk and cell are what was found.
    CellStore* store;
    Chunk* chunk;
    Cell* cell;
    CellKey key;
};

// A null coordinate or missing store gives false. A cell whose tile index is 0 counts as empty, so
// only occupied cells are found.
bool FindCell(App* app, Tilemap* tilemap, const int32_t at[3], CellRef* ref) {
    ref->store = at ? Edit_Store(app, tilemap) : nullptr;
    if (!ref->store) return false;
    ref->key = CellKey{at[0], at[1], at[2]};
    int32_t cx, cy, index;
    Cell_ChunkOf(ref->key, &cx, &cy, &index);
    ref->chunk = ChunkFind(ref->store, cx, cy, ref->key.z);
    ref->cell = ref->chunk && ref->chunk->cells[index].tile ? &ref->chunk->cells[index] : nullptr;
    return ref->cell != nullptr;
}

// cell->tile indexes the store's own tile list; Store_TileOf maps it to the global handle, and an
// invalid handle gives null.
const Tile* TileOfCell(App* app, const CellStore* store, const Cell* cell) {
    int32_t handle = Store_TileOf(store, cell->tile);
    return Tile_Valid(app->tilemaps, handle) ? &app->tilemaps->tiles[handle] : nullptr;
}

// Stores a matrix into a cell as its own, releasing the entry it had.
void StoreCellMatrix(CellStore* store, Cell* cell, const float m[16]) {
    // A cell matrix index of 0 means the cell has no entry of its own, so nothing is released
    // then.
    uint32_t index = Store_AcquireMatrix(store, m);
    if (cell->matrix) PalRelease(&store->matrices, cell->matrix);
    cell->matrix = index;
}

}  // namespace

// ---- per-cell appearance ----

int32_t Tilemap_GetSprite(App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    if (!FindCell(app, tilemap, at, &ref)) return 0;
    EnsureResolved(app, ref.store);
    const Tile* tile = TileOfCell(app, ref.store, ref.cell);
    if (!tile) return 0;
    // The rate is clamped exactly as BuildContext clamps it, so the sprite reported matches the
    // one drawn.
    float rate = tilemap->animation_frame_rate > 0.0f ? tilemap->animation_frame_rate : 0.0f;
    double time = app->time ? double(app->time->time) : 0.0;
    const int32_t key[3] = {ref.key.x, ref.key.y, ref.key.z};
    // The cell key goes into AnimIndex, so neighbouring cells of one animated tile can be on
    // different frames.
    if (tile->kind == TILE_ANIMATED && tile->frame_count > 0)
        return tile->frames[AnimIndex(tile->frame_count, tile->speed_min, tile->speed_max, tile->start_time,
                                      tile->start_frame, tile->animation_flags, rate, time, key)];
    // Rule number 0 means no rule matched and the tile's own sprite is shown; numbers are 1-based,
    // and one past rule_count gives 0.
    uint32_t rule_number = Variant_Rule(ref.cell->variant);
    if (tile->kind != TILE_RULE || rule_number == 0) return tile->sprite;
    if (rule_number > uint32_t(tile->rule_count)) return 0;
    const TileRule& rule = tile->rules[rule_number - 1];
    int32_t count = Rule_SpriteCount(rule);
    if (count == 0) return 0;
    if (rule.output == TILE_OUTPUT_ANIMATION)
        return rule.sprites[AnimIndex(count, rule.speed_min, rule.speed_max, 0.0f, 0, 0, rate, time, key)];
    uint32_t k = Variant_Sprite(ref.cell->variant);
    // Out-of-range variant sprites clamp to the last; e.g. k 5 with 3 sprites returns sprites[2].
    return rule.sprites[k < uint32_t(count) ? k : uint32_t(count - 1)];
}

int32_t Tilemap_GetColliderType(App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    if (!FindCell(app, tilemap, at, &ref)) return 0;
    EnsureResolved(app, ref.store);
    // Resolved first so a rule variant's collider is reported; an invalid tile reaches
    // CellColliderType as null.
    return CellColliderType(TileOfCell(app, ref.store, ref.cell), *ref.cell);
}

void Tilemap_GetColor(float out[4], App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    if (!out) return;
    // An empty cell reports white.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    if (!FindCell(app, tilemap, at, &ref)) return;
    const Tile* tile = TileOfCell(app, ref.store, ref.cell);
    // The tile's colour is used only when the flag is set and the tile is valid; otherwise the
    // cell's own.
    const float* color = tile && (ref.cell->flags & TILE_FLAG_COLOR_FROM_TILE) ? tile->color : ref.cell->color;
    memcpy(out, color, 4 * sizeof(float));
}

void Tilemap_SetColor(App* app, Tilemap* tilemap, const int32_t at[3], const float color[4]) {
    CellRef ref;
    // Cells that take their colour from the tile are left unchanged.
    if (!color || !FindCell(app, tilemap, at, &ref) || (ref.cell->flags & TILE_FLAG_COLOR_FROM_TILE)) return;
    const float* old = ref.cell->color;
    // An equal colour returns before Touch, so it neither marks the chunk nor takes a revision.
    if (old[0] == color[0] && old[1] == color[1] && old[2] == color[2] && old[3] == color[3]) return;
    memcpy(ref.cell->color, color, sizeof ref.cell->color);
    Touch(ref.store, ref.key);
}

void Tilemap_GetTransformMatrix(float out[16], App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    if (!out) return;
    // An empty cell reports the identity.
    memcpy(out, kIdentity4, sizeof kIdentity4);
    if (!FindCell(app, tilemap, at, &ref)) return;
    EnsureResolved(app, ref.store);
    CellMatrix(out, app, ref.store, ref.cell);
}

void Tilemap_SetTransformMatrix(App* app, Tilemap* tilemap, const int32_t at[3], const float* matrix) {
    CellRef ref;
    // Ignored while the cell takes its matrix from the tile.
    if (!matrix || !FindCell(app, tilemap, at, &ref) || (ref.cell->flags & TILE_FLAG_MATRIX_FROM_TILE)) return;
    StoreCellMatrix(ref.store, ref.cell, matrix);
    Touch(ref.store, ref.key);
}

uint32_t Tilemap_GetTileFlags(App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    return FindCell(app, tilemap, at, &ref) ? ref.cell->flags : 0;
}

static void ChangeFlags(App* app, Tilemap* tilemap, const int32_t at[3], uint32_t flags, int how) {
    CellRef ref;
    if (!FindCell(app, tilemap, at, &ref)) return;
    uint32_t old = ref.cell->flags;
    // how 0 replaces, above 0 adds, below 0 removes; e.g. old 1, flags 2, how 1 gives 3.
    uint32_t wanted = how == 0 ? flags : (how > 0 ? old | flags : old & ~flags);
    if ((old & TILE_FLAG_COLOR_FROM_TILE) && !(wanted & TILE_FLAG_COLOR_FROM_TILE)) {
        // The cell keeps looking the same: it takes over the colour it showed.
        if (const Tile* tile = TileOfCell(app, ref.store, ref.cell))
            memcpy(ref.cell->color, tile->color, sizeof ref.cell->color);
    }
    if ((old & TILE_FLAG_MATRIX_FROM_TILE) && !(wanted & TILE_FLAG_MATRIX_FROM_TILE)) {
        // Likewise the orientation it showed, rule variant included.
        EnsureResolved(app, ref.store);
        float shown[16];
        // Computed while the old flags still hold, so it is the tile-derived matrix the cell was
        // showing.
        CellMatrix(shown, app, ref.store, ref.cell);
        ref.cell->flags = wanted & 3u;
        StoreCellMatrix(ref.store, ref.cell, shown);
    }
    // Only the low two bits are kept; e.g. wanted 7 stores 3. Touch runs even when the flags did
    // not change.
    ref.cell->flags = wanted & 3u;
    Touch(ref.store, ref.key);
}

void Tilemap_SetTileFlags(App* app, Tilemap* tilemap, const int32_t at[3], uint32_t flags) {
    ChangeFlags(app, tilemap, at, flags, 0);
}
void Tilemap_AddTileFlags(App* app, Tilemap* tilemap, const int32_t at[3], uint32_t flags) {
    ChangeFlags(app, tilemap, at, flags, 1);
}
void Tilemap_RemoveTileFlags(App* app, Tilemap* tilemap, const int32_t at[3], uint32_t flags) {
    ChangeFlags(app, tilemap, at, flags, -1);
}

// The cell's matrix, flags and colour from its tile; false for an invalid tile.
static bool RefreshCell(App* app, CellStore* store, Cell* cell) {
    // Overwrites the cell's matrix, flags and colour with the tile's, whatever the cell's flags
    // were.
    int32_t handle = Store_TileOf(store, cell->tile);
    if (!Tile_Valid(app->tilemaps, handle)) return false;
    const Tile& tile = app->tilemaps->tiles[handle];
    float m[16];
    Tile_Matrix(m, app, handle);
    StoreCellMatrix(store, cell, m);
    cell->flags = Tile_CellFlags(&tile);
    memcpy(cell->color, tile.color, sizeof cell->color);
    return true;
}

void Tilemap_RefreshTile(App* app, Tilemap* tilemap, const int32_t at[3]) {
    CellRef ref;
    if (!FindCell(app, tilemap, at, &ref) || !RefreshCell(app, ref.store, ref.cell)) return;
    // Marks the chunk and takes new revisions directly; an empty cell or invalid tile changes
    // nothing.
    ref.chunk->dirty = 1;
    ref.chunk->revision = Revision_Take();
    ref.store->revision = Revision_Take();
}

void Tilemap_RefreshAllTiles(App* app, Tilemap* tilemap) {
    CellStore* store = Edit_Store(app, tilemap);
    if (!store) return;
    bool any = false;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        Chunk* chunk = store->chunks[c];
        bool changed = false;
        // A chunk is marked only when one of its cells refreshed, and the store takes one revision
        // for the whole pass.
        for (Cell& cell : chunk->cells)
            if (cell.tile && RefreshCell(app, store, &cell)) changed = true;
        if (changed) {
            chunk->dirty = 1;
            chunk->revision = Revision_Take();
            any = true;
        }
    }
    if (any) store->revision = Revision_Take();
}

// ---- queries ----

int32_t Tilemap_GetUsedTiles(App* app, Tilemap* tilemap, int32_t* out, int32_t capacity) {
    const CellStore* store = Edit_Store(app, tilemap);
    if (!store) return 0;
    int32_t used = 0;
    // Index 0 is skipped, and indices with a zero use count are not in use.
    for (int32_t i = 1; i < store->tiles.count; i++) {
        if (!store->tiles.counts[i]) continue;
        if (out && used < capacity) out[used] = Store_TileOf(store, uint32_t(i));
        // Counts past capacity, so the return is the total; e.g. 5 used tiles with capacity 3
        // write 3 handles and return 5.
        used++;
    }
    return used;
}

int32_t Tilemap_GetUsedTilesCount(App* app, Tilemap* tilemap) { return Tilemap_GetUsedTiles(app, tilemap, nullptr, 0); }

int Tilemap_ContainsTile(App* app, Tilemap* tilemap, int32_t tile) {
    const CellStore* store = Edit_Store(app, tilemap);
    // Tile 0 is never contained.
    return store && tile != 0 && PalFind(&store->tiles, &tile) != 0;
}

int32_t Tilemap_GetTileCount(App* app, Tilemap* tilemap) {
    const CellStore* store = Edit_Store(app, tilemap);
    return store ? int32_t(store->cell_count) : 0;
}

// ---- bounds ----

void Tilemap_GetCellBounds(App* app, Tilemap* tilemap, int32_t origin[3], int32_t size[3]) {
    const CellStore* store = Edit_Store(app, tilemap);
    for (int i = 0; i < 3; i++) {
        // Zeroes without a store; either output may be null.
        if (origin) origin[i] = store ? store->bounds_min[i] : 0;
        if (size) size[i] = store ? store->bounds_size[i] : 0;
    }
}

void Tilemap_CompressBounds(App* app, Tilemap* tilemap) {
    CellStore* store = Edit_Store(app, tilemap);
    if (!store) return;
    // Bounds start from zero and grow over every occupied cell.
    memset(store->bounds_min, 0, sizeof store->bounds_min);
    memset(store->bounds_size, 0, sizeof store->bounds_size);
    for (int32_t c = 0; c < store->chunk_count; c++) {
        const Chunk* chunk = store->chunks[c];
        for (int32_t i = 0; i < CHUNK_CELLS; i++)
            if (chunk->cells[i].tile)
                GrowBounds(store, CellKey{chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z});
    }
    store->revision = Revision_Take();
}

void Tilemap_ResizeBounds(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3]) {
    if (!origin || !size) return;
    CellStore* store = Edit_EnsureStore(app, tilemap);
    if (!store) return;
    int32_t box[3];
    // A negative size becomes 0, so every cell is outside on that axis and is erased.
    for (int i = 0; i < 3; i++) box[i] = size[i] < 0 ? 0 : size[i];
    CellKey* outside = nullptr;
    int32_t count = 0, capacity = 0;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        const Chunk* chunk = store->chunks[c];
        for (int32_t i = 0; i < CHUNK_CELLS; i++) {
            if (!chunk->cells[i].tile) continue;
            const int32_t at[3] = {chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
            bool inside = true;
            // The end is summed in 64 bits, so origin plus size cannot overflow.
            for (int a = 0; a < 3; a++) inside = inside && at[a] >= origin[a] && at[a] < int64_t(origin[a]) + box[a];
            if (inside) continue;
            // Cells outside are collected first and erased afterwards, so the chunks are not
            // changed while they are read. On allocation failure nothing is erased and the bounds
            // stay as they were.
            if (!Tilemap_GrowArray(reinterpret_cast<void**>(&outside), &capacity, count + 1, sizeof(CellKey))) {
                free(outside);
                return;
            }
            outside[count++] = CellKey{at[0], at[1], at[2]};
        }
    }
    // Placing tile 0 erases the cell.
    for (int32_t i = 0; i < count; i++) PutTile(app, tilemap, store, outside[i], 0);
    free(outside);
    // The bounds become the requested box even where no cell reaches it.
    memcpy(store->bounds_min, origin, sizeof store->bounds_min);
    memcpy(store->bounds_size, box, sizeof store->bounds_size);
    store->revision = Revision_Take();
}

// ---- whole stores ----

void Tilemap_CopyCells(App* app, Tilemap* destination, const Tilemap* source) {
    if (!app || !destination || destination == source) return;
    // The copy is made first, so a source that shares the destination's handle still copies.
    int32_t copy = source ? TilemapCells_Clone(app, int32_t(source->cells)) : 0;
    // Outside a world phase the destroys below are immediate: an object
    // carrying a Tilemap of its own moves the pool's records, and one that
    // game code hung the destination below removes the destination itself.
    // The destination is found again by its entity and id afterwards, and a
    // destination gone takes nothing.
    const Entity owner = OwnerOf(app, destination);
    // Id 0 when the destination has no owner entity.
    const uint32_t id = owner ? Component_IdOf(app, KST_TYPE_TILEMAP, destination) : 0;
    // Only the replaced store's records lead to its cells' objects: they go
    // with it, and the copy's cells get their own at the next sync.
    TileObjects_DestroyAll(app, owner, id, destination->cells);
    if (owner) destination = static_cast<Tilemap*>(Component_FindById(app, owner, KST_TYPE_TILEMAP, id));
    if (!destination) {
        TilemapCells_Free(app, copy);
        return;
    }
    // The old store is freed only once the destination is known to still exist.
    TilemapCells_Free(app, int32_t(destination->cells));
    destination->cells = uint32_t(copy);
}

uint64_t Tilemap_Revision(App* app, Tilemap* tilemap) {
    // 0 when there is no store.
    const CellStore* store = Edit_Store(app, tilemap);
    return store ? store->revision : 0;
}
