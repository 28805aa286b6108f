// Placing and clearing tiles: single cells, lists, blocks, box and flood
// fills, swapping one tile for another, clearing a whole tilemap.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/events/events.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/edit_internal.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

// A box may hold at most this many cells: counts and indices stay in int32.
static const int64_t kMaxBoxCells = INT32_MAX;

// Tile placement looks up a tilemap's cell store in the app's tilemap table and then writes cells
// on one of two paths. PutTile is the single-cell path, which may remove chunks. WriteDirect is a
// fast path that updates palettes, counts and class tallies of one chunk, with no rule refresh.
// Block writes and swaps send valid nonzero tiles through WriteDirect, stamp each touched chunk
// with a revision, and emit tile-changed events only when someone subscribes; then they mark the
// store's rules unresolved and give it a fresh revision. Clears and invalid tiles fall back to
// PutTile or Tilemap_SetTile, and the clearing fills and swaps collect keys before writing.
CellStore* Edit_Store(App* app, const Tilemap* tilemap) {
    if (!app || !tilemap) return nullptr;
    return StoreAt(app->tilemaps, tilemap->cells);
}

// Returns the existing store if there is one. Otherwise it allocates a new handle and saves it in
// tilemap->cells before looking it up, so later calls find it. A failed allocation leaves the
// tilemap untouched and returns null.
CellStore* Edit_EnsureStore(App* app, Tilemap* tilemap) {
    if (!app || !tilemap) return nullptr;
    if (CellStore* store = StoreAt(app->tilemaps, tilemap->cells)) return store;
    TilemapCells handle = StoreNew(app, 0);
    if (!handle) return nullptr;
    tilemap->cells = handle;
    return StoreAt(app->tilemaps, handle);
}

// Maps the cell's palette index back to the global tile handle. A null store or an absent cell
// reads as tile 0, the empty answer.
int32_t Edit_TileAt(const CellStore* store, const CellKey& key) {
    const Cell* cell = store ? CellAt(store, key) : nullptr;
    return cell ? Store_TileOf(store, cell->tile) : 0;
}

// A changed cell is recorded only when the store or its side data holds objects. The store is
// dereferenced without a null check, so callers pass one they have already resolved.
void Edit_NoteObjects(CellStore* store, const CellKey& key) {
    if (store->has_objects || (store->side && store->side->objects)) StoreNoteChangedCell(store, key);
}

// Used on int64 sums of origin and offset, so cells of a box that run past the int32 edge are
// skipped instead of wrapping.
static bool InInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// ---- writing a valid tile straight into a cell ----

// What a run of one tile writes into each of its cells, worked out once.
struct TileLook {
    // The global tile handle this look was computed for. Block writes set it to 0 first, so the
    // first nonzero tile always computes a look.
    int32_t handle;
    float matrix[16];
    // Nonzero when the tile's matrix is the identity; such cells store matrix index 0 and take no
    // matrix palette entry.
    int identity;
    uint32_t flags;
    float color[4];
    // True when the new tile itself forces class bookkeeping in WriteDirect, even if the store
    // held no animated or rule tiles before.
    bool animated_or_rule;
};

// Works out everything WriteDirect copies into a cell, so a run of one tile pays for the matrix
// and flags once. The handle must be valid, because tiles[handle] is indexed directly.
static void LookOf(App* app, int32_t handle, TileLook* look) {
    const Tile& tile = app->tilemaps->tiles[handle];
    look->handle = handle;
    Tile_Matrix(look->matrix, app, handle);
    look->identity = Matrix_NormaliseIsIdentity(look->matrix);
    look->flags = Tile_CellFlags(&tile);
    memcpy(look->color, tile.color, sizeof look->color);
    look->animated_or_rule = tile.kind == TILE_ANIMATED || tile.kind == TILE_RULE;
}

// Palettes, counts and animated counters of one cell; no rule refresh, no
// revision. False (nothing changed) when the tile's palette entry cannot be had.
static bool WriteDirect(App* app, CellStore* store, Chunk* chunk, Cell* cell, const TileLook& look) {
    // The new tile's entry is acquired before the old one is released, so rewriting a cell with
    // its own tile never releases the shared entry first. Index 0 means failure, because a cell
    // tile of 0 marks an empty cell.
    uint32_t tile_index = PalAcquire(&store->tiles, &look.handle);
    if (!tile_index) return false;
    TilemapState* table = app->tilemaps;
    // The summary is brought up to date after the acquire and before has_animated_or_rule is read
    // on the next line.
    StoreSummaryUpdate(table, store);
    // Class tallies are kept only when animated or rule tiles are involved, whether already in the
    // store or arriving now. The old class is subtracted before the cell changes and the new one
    // added after, so the chunk tally stays the sum over its cells.
    bool adjust = store->has_animated_or_rule || look.animated_or_rule;
    bool occupied = cell->tile != 0;
    if (occupied && adjust) Chunk_SubtractClass(chunk, CellClass(app, store, cell));
    // The matrix is acquired before the old matrix is released, for the same reason as the tile
    // entry.
    uint32_t matrix_index = look.identity ? 0 : PalAcquire(&store->matrices, look.matrix);
    if (occupied) PalRelease(&store->tiles, cell->tile);
    if (cell->matrix) PalRelease(&store->matrices, cell->matrix);
    cell->tile = tile_index;
    cell->matrix = matrix_index;
    cell->flags = look.flags;
    // The variant word is reset here and filled again by rule resolution, which is why callers
    // mark rules unresolved afterwards.
    cell->variant = 0;
    memcpy(cell->color, look.color, sizeof cell->color);
    // Counts grow only when an empty cell becomes occupied; replacing one tile with another leaves
    // them unchanged.
    if (!occupied) {
        chunk->cell_count++;
        store->cell_count++;
    }
    if (adjust) {
        StoreSummaryUpdate(table, store);
        Chunk_AddClass(chunk, CellClass(app, store, cell));
    }
    // Marks the chunk so its geometry is built again.
    chunk->dirty = 1;
    return true;
}

// ---- single cells and lists ----

uint8_t Tilemap_SetTile(App* app, Tilemap* tilemap, const int32_t cell[3], int32_t tile) {
    if (!cell) return 0;
    // Only a nonzero tile creates the store. A clear (tile 0) never does, since an absent store
    // already reads as empty, and a clear with no store returns 0.
    CellStore* store = tile ? Edit_EnsureStore(app, tilemap) : Edit_Store(app, tilemap);
    if (!store) return 0;
    return uint8_t(PutTile(app, tilemap, store, CellKey{cell[0], cell[1], cell[2]}, tile));
}

int32_t Tilemap_GetTile(App* app, Tilemap* tilemap, const int32_t cell[3]) {
    if (!cell) return 0;
    return Edit_TileAt(Edit_Store(app, tilemap), CellKey{cell[0], cell[1], cell[2]});
}

int Tilemap_HasTile(App* app, Tilemap* tilemap, const int32_t cell[3]) {
    return Tilemap_GetTile(app, tilemap, cell) != 0;
}

void Tilemap_SetTiles(App* app, Tilemap* tilemap, const int32_t (*cells)[3], const int32_t* tiles, int32_t count) {
    if (!cells || !tiles || count <= 0) return;
    for (int32_t i = 0; i < count; i++) {
        // Clears into a tilemap with no store are skipped without creating one. The store is
        // looked up again on each pass because an earlier nonzero entry may have created it.
        if (!tiles[i] && !Edit_Store(app, tilemap)) continue;
        Tilemap_SetTile(app, tilemap, cells[i], tiles[i]);
    }
}

// ---- blocks ----

// The box's cell count in 64 bits, or -1 when a size is below 1 or the box is too large.
static int64_t BoxCells(const int32_t size[3]) {
    // The x*y plane is checked before the third factor so the second product stays within int64.
    // Example: 65536 x 65536 x 1 gives a plane of 2^32 and is refused; 1000 x 1000 x 2000 gives
    // 2e9, under the cap, and is accepted.
    if (!size || size[0] < 1 || size[1] < 1 || size[2] < 1) return -1;
    int64_t plane = int64_t(size[0]) * size[1];
    if (plane > kMaxBoxCells) return -1;
    int64_t total = plane * size[2];
    return total > kMaxBoxCells ? -1 : total;
}

void Tilemap_SetTilesBlock(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3],
                           const int32_t* tiles) {
    int64_t total = BoxCells(size);
    // tiles must hold total entries, with index i = x + size[0] * (y + size[1] * z).
    if (!app || !tilemap || !origin || !tiles || total < 0) return;
    CellStore* store = Edit_Store(app, tilemap);
    if (!store) {
        // An all-zero block on a tilemap with no store changes nothing, so no store is created for
        // it.
        if (std::all_of(tiles, tiles + total, [](int32_t t) { return t == 0; })) return;
        if (!(store = Edit_EnsureStore(app, tilemap))) return;
    }
    TilemapState* table = app->tilemaps;
    // Subscribers are checked once for the whole block, and the owner is looked up only when
    // someone listens.
    bool subscribers = Event_HasSubscribers(app, kTileChangedEvent) != 0;
    uint64_t owner = subscribers ? OwnerOf(app, tilemap) : 0;
    // Every chunk this block touches shares this revision; the store takes a later one at the end.
    uint64_t revision = Revision_Take();
    TileLook look;
    look.handle = 0;
    Chunk* chunk = nullptr;  // the chunk of the previous cell, while no fallback ran
    int64_t written = 0, i = 0;
    for (int64_t z = 0; z < size[2]; z++) {
        for (int64_t y = 0; y < size[1]; y++) {
            for (int64_t x = 0; x < size[0]; x++, i++) {
                // The sums are done in int64, so an origin near INT32_MAX plus an offset cannot
                // overflow.
                int64_t kx = origin[0] + x, ky = origin[1] + y, kz = origin[2] + z;
                // Cells past the int32 range do not exist.
                if (!InInt32(kx) || !InInt32(ky) || !InInt32(kz)) continue;
                CellKey key{int32_t(kx), int32_t(ky), int32_t(kz)};
                int32_t t = tiles[i];
                int32_t cx, cy, index;
                // Splits the key into chunk coordinates and the cell's index in that chunk's cell
                // array.
                Cell_ChunkOf(key, &cx, &cy, &index);
                if (t && Tile_Valid(table, t)) {
                    // Neighbouring cells usually share a chunk, so ChunkMake runs only when x, y
                    // or the layer leaves the cached chunk.
                    if (!chunk || chunk->x != cx || chunk->y != cy || chunk->z != key.z)
                        chunk = ChunkMake(store, cx, cy, key.z);
                    if (!chunk) continue;
                    // A run of one tile reuses the look computed for the previous cell.
                    if (t != look.handle) LookOf(app, t, &look);
                    if (WriteDirect(app, store, chunk, &chunk->cells[index], look)) {
                        chunk->revision = revision;
                        // Bounds and object notes are handled here because WriteDirect touches
                        // only the palettes, counts and the cell itself.
                        GrowBounds(store, key);
                        Edit_NoteObjects(store, key);
                        if (subscribers) Tilemap_EmitTileChanged(app, owner, key, t);
                        written++;
                        continue;
                    }
                }
                // Zero, invalid or not storable: the single-cell path, which may remove chunks.
                chunk = nullptr;
                // The chunk is looked up again after PutTile, because a clear may have removed it;
                // if it is gone, there is no revision to set.
                if (PutTile(app, tilemap, store, key, t)) {
                    written++;
                    int32_t ccx, ccy, unused;
                    Cell_ChunkOf(key, &ccx, &ccy, &unused);
                    if (Chunk* touched = ChunkFind(store, ccx, ccy, key.z)) touched->revision = revision;
                }
            }
        }
    }
    // Rules are marked unresolved and the revision is bumped only when at least one cell was
    // written.
    if (written) {
        store->rules_resolved = 0;
        store->revision = Revision_Take();
    }
}

int32_t Tilemap_GetTilesBlock(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3],
                              int32_t* out) {
    // The count is returned even without a buffer, so callers can size it first: a 4 x 3 x 2 box
    // returns 24.
    int64_t total = BoxCells(size);
    if (total < 0) return 0;
    if (!out) return int32_t(total);
    // A null origin or a missing store still zero-fills out, so the box reads as empty.
    const CellStore* store = origin ? Edit_Store(app, tilemap) : nullptr;
    int64_t i = 0;
    for (int64_t z = 0; z < size[2]; z++) {
        for (int64_t y = 0; y < size[1]; y++) {
            for (int64_t x = 0; x < size[0]; x++, i++) {
                out[i] = 0;
                if (!store) continue;
                int64_t kx = origin[0] + x, ky = origin[1] + y, kz = origin[2] + z;
                // Cells whose coordinates leave the int32 range read as 0.
                if (InInt32(kx) && InInt32(ky) && InInt32(kz))
                    out[i] = Edit_TileAt(store, CellKey{int32_t(kx), int32_t(ky), int32_t(kz)});
            }
        }
    }
    return int32_t(total);
}

// ---- fills ----

// Occupied cells of layer z inside [x0, x1] x [y0, y1], rows by ascending y,
// cells by ascending x; false when the list cannot grow.
static bool CollectInRect(const CellStore* store, int32_t z, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                          CellKey** keys, int32_t* count) {
    // Every chunk of the layer is scanned, not the rectangle, so the cost follows the occupied
    // cells. The index i is read as row-major with 16 cells per row, so i = 37 is local cell (5,
    // 2).
    int32_t capacity = 0;
    *keys = nullptr;
    *count = 0;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        const Chunk* chunk = store->chunks[c];
        if (chunk->z != z) continue;
        for (int32_t i = 0; i < CHUNK_CELLS; i++) {
            if (!chunk->cells[i].tile) continue;
            int64_t x = int64_t(chunk->x) * CHUNK_SIZE + (i & 15), y = int64_t(chunk->y) * CHUNK_SIZE + (i >> 4);
            if (x < x0 || x > x1 || y < y0 || y > y1) continue;
            // If the list cannot grow, the partial list is freed and set to null, so the caller
            // has nothing to free.
            if (!Tilemap_GrowArray(reinterpret_cast<void**>(keys), &capacity, *count + 1, sizeof(CellKey))) {
                free(*keys);
                *keys = nullptr;
                return false;
            }
            (*keys)[(*count)++] = CellKey{int32_t(x), int32_t(y), z};
        }
    }
    // Sorting by y and then x gives the same row order as the filling loop, whatever order the
    // chunks are stored in.
    std::sort(*keys, *keys + *count,
              [](const CellKey& a, const CellKey& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return true;
}

void Tilemap_BoxFill(App* app, Tilemap* tilemap, const int32_t position[3], int32_t tile, int32_t start_x,
                     int32_t start_y, int32_t end_x, int32_t end_y) {
    if (!app || !tilemap || !position) return;
    // The corners may be given in either order. They are widened to int64 so that x1 - x0 + 1
    // cannot overflow; start_x 5 and end_x -2 give x0 -2, x1 5 and a width of 8.
    int64_t x0 = std::min(start_x, end_x), x1 = std::max(start_x, end_x);
    int64_t y0 = std::min(start_y, end_y), y1 = std::max(start_y, end_y);
    int32_t z = position[2];
    CellStore* store = tile ? Edit_EnsureStore(app, tilemap) : Edit_Store(app, tilemap);
    if (!store) return;
    // A nonzero but invalid tile falls through to the clearing path below.
    if (tile && Tile_Valid(app->tilemaps, tile)) {
        // Filling more cells than a block may hold is refused like a block.
        int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
        // Width and height are each checked before they are multiplied, so the product stays below
        // 2^62.
        if (width > kMaxBoxCells || height > kMaxBoxCells || width * height > kMaxBoxCells) return;
        for (int64_t y = y0; y <= y1; y++)
            for (int64_t x = x0; x <= x1; x++) PutTile(app, tilemap, store, CellKey{int32_t(x), int32_t(y), z}, tile);
        return;
    }
    // Clearing visits only the occupied cells, in the same order, so a huge
    // rectangle costs what the store holds.
    CellKey* keys;
    int32_t count;
    // If the key list cannot grow, no cell is cleared at all.
    if (!CollectInRect(store, z, x0, y0, x1, y1, &keys, &count)) return;
    // The keys were collected first, so chunks removed by a clear do not disturb the scan.
    for (int32_t i = 0; i < count; i++) PutTile(app, tilemap, store, keys[i], 0);
    free(keys);
}

void Tilemap_FloodFill(App* app, Tilemap* tilemap, const int32_t start[3], int32_t tile) {
    if (!app || !tilemap || !start) return;
    // An invalid tile clears, as everywhere in placing; filling with it must
    // not spin on cells that never change.
    if (tile && !Tile_Valid(app->tilemaps, tile)) tile = 0;
    // No store is created here: a fill from an empty start with no store goes to the single-cell
    // path below.
    CellStore* store = Edit_Store(app, tilemap);
    CellKey first{start[0], start[1], start[2]};
    // The fill spreads through 4-connected cells on the start's layer that hold exactly this tile.
    int32_t target = Edit_TileAt(store, first);
    // Filling with the tile already there would do nothing. Returning here also makes the per-cell
    // check below enough to stop revisits.
    if (tile == target) return;
    // Compares against the store's x/y bounds in int64, so min + size cannot overflow.
    auto inside = [](const CellStore* s, int64_t x, int64_t y) {
        return x >= s->bounds_min[0] && x < int64_t(s->bounds_min[0]) + s->bounds_size[0] && y >= s->bounds_min[1] &&
               y < int64_t(s->bounds_min[1]) + s->bounds_size[1];
    };
    // Empty cells are unbounded, so a fill from an empty start stays inside the store's bounds.
    // With no store, empty bounds or a start outside them, only the start cell is set.
    if (target == 0 &&
        !(store && store->bounds_size[0] > 0 && store->bounds_size[1] > 0 && inside(store, first.x, first.y))) {
        Tilemap_SetTile(app, tilemap, start, tile);
        return;
    }
    CellKey* stack = nullptr;
    int32_t count = 0, capacity = 0;
    // A neighbour outside int32 is skipped but counts as success; only a failed growth returns
    // false and ends the loop.
    auto push = [&](int64_t x, int64_t y) {
        if (!InInt32(x) || !InInt32(y)) return true;
        if (!Tilemap_GrowArray(reinterpret_cast<void**>(&stack), &capacity, count + 1, sizeof(CellKey))) return false;
        stack[count++] = CellKey{int32_t(x), int32_t(y), first.z};
        return true;
    };
    bool grows = push(first.x, first.y);
    while (grows && count > 0) {
        CellKey c = stack[--count];
        store = Edit_Store(app, tilemap);
        // With an empty target, cells outside the bounds are never filled, which keeps the region
        // finite.
        if (target == 0 && !inside(store, c.x, c.y)) continue;
        // This check replaces a visited set: a written cell no longer holds the target, because
        // tile differs from target.
        if (Edit_TileAt(store, c) != target) continue;
        const int32_t at[3] = {c.x, c.y, c.z};
        // A cell that could not be written stays the target: its neighbours are not searched from it.
        if (!Tilemap_SetTile(app, tilemap, at, tile)) continue;
        grows = push(int64_t(c.x) + 1, c.y) && push(int64_t(c.x) - 1, c.y) && push(c.x, int64_t(c.y) + 1) &&
                push(c.x, int64_t(c.y) - 1);
    }
    free(stack);
}

// ---- swap and clear ----

void Tilemap_SwapTile(App* app, Tilemap* tilemap, int32_t old_tile, int32_t new_tile) {
    CellStore* store = Edit_Store(app, tilemap);
    // Nothing happens when swapping from 0 or to the same tile, and a tile missing from the
    // palette returns early.
    if (!store || old_tile == 0 || old_tile == new_tile) return;
    // Cells hold palette indices, so matching compares against old_index, not the handle.
    uint32_t old_index = PalFind(&store->tiles, &old_tile);
    if (!old_index) return;
    TilemapState* table = app->tilemaps;
    // A clear, or an invalid new tile (which clears), collects the keys first and then goes
    // through Tilemap_SetTile cell by cell.
    if (new_tile == 0 || !Tile_Valid(table, new_tile)) {
        CellKey* keys = nullptr;
        int32_t count = 0, capacity = 0;
        for (int32_t c = 0; c < store->chunk_count; c++) {
            const Chunk* chunk = store->chunks[c];
            for (int32_t i = 0; i < CHUNK_CELLS; i++) {
                if (chunk->cells[i].tile != old_index) continue;
                if (!Tilemap_GrowArray(reinterpret_cast<void**>(&keys), &capacity, count + 1, sizeof(CellKey))) {
                    free(keys);
                    return;
                }
                // Cell index i is row-major with 16 cells per row, the same decoding as
                // CollectInRect.
                keys[count++] = CellKey{chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
            }
        }
        for (int32_t i = 0; i < count; i++) {
            const int32_t at[3] = {keys[i].x, keys[i].y, keys[i].z};
            Tilemap_SetTile(app, tilemap, at, new_tile);
        }
        free(keys);
        return;
    }
    bool subscribers = Event_HasSubscribers(app, kTileChangedEvent) != 0;
    uint64_t owner = subscribers ? OwnerOf(app, tilemap) : 0;
    TileLook look;
    // The look is computed once, since every matching cell receives identical contents.
    LookOf(app, new_tile, &look);
    bool any = false;
    for (int32_t c = 0; c < store->chunk_count; c++) {
        Chunk* chunk = store->chunks[c];
        bool changed = false;
        for (int32_t i = 0; i < CHUNK_CELLS; i++) {
            Cell* cell = &chunk->cells[i];
            if (cell->tile != old_index) continue;
            if (!WriteDirect(app, store, chunk, cell, look)) break;  // the rest of this chunk is skipped
            CellKey key{chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
            Edit_NoteObjects(store, key);
            if (subscribers) Tilemap_EmitTileChanged(app, owner, key, new_tile);
            changed = true;
        }
        // Each changed chunk is marked dirty and gets its own revision; the store takes a later
        // one.
        if (changed) {
            chunk->dirty = 1;
            chunk->revision = Revision_Take();
            any = true;
        }
    }
    if (any) {
        store->rules_resolved = 0;
        store->revision = Revision_Take();
    }
}

void Tilemap_ClearAllTiles(App* app, Tilemap* tilemap) {
    CellStore* store = Edit_Store(app, tilemap);
    // An empty store returns early, and no events are sent.
    if (!store || store->cell_count == 0) return;
    // Events are sent before StoreClear, while the cells still show which positions were occupied;
    // each one reports tile 0.
    if (Event_HasSubscribers(app, kTileChangedEvent)) {
        uint64_t owner = OwnerOf(app, tilemap);
        for (int32_t c = 0; c < store->chunk_count; c++) {
            const Chunk* chunk = store->chunks[c];
            for (int32_t i = 0; i < CHUNK_CELLS; i++) {
                if (!chunk->cells[i].tile) continue;
                CellKey key{chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
                Tilemap_EmitTileChanged(app, owner, key, 0);
            }
        }
    }
    StoreClear(store);
}
