// The store table (handles, blocks, free list), chunks and their hash,
// palettes, bounds, clones and the store summary.

#include "tilemap/cells/cell_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// The counter starts at 0 and is only ever increased, so the first value handed out is 1. It is
// atomic so that stores on different threads can take values without a lock.
static std::atomic<uint64_t> g_revision{0};

// fetch_add returns the old value, so adding 1 gives the value just stored: the first call returns
// 1 and later calls return 2, 3 and so on. Relaxed ordering only keeps the values unique and
// increasing; it orders no other memory.
uint64_t Revision_Take() { return g_revision.fetch_add(1, std::memory_order_relaxed) + 1; }

// ---- handles ----

CellStore* StoreAt(TilemapState* table, TilemapCells handle) {
    // Handles are 1-based. Handle h sits in block (h - 1) / STORE_BLOCK_SIZE at slot (h - 1) %
    // STORE_BLOCK_SIZE, so handle 1 is slot 0 of block 0.
    if (!table || handle == 0 || handle > STORE_MAX) return nullptr;
    CellStore* block = table->blocks[(handle - 1) / STORE_BLOCK_SIZE];
    if (!block) return nullptr;
    CellStore* store = &block[(handle - 1) % STORE_BLOCK_SIZE];
    // A slot that was freed, or never handed out in a calloc'd block, has in_use 0 and reads as no
    // store.
    return store->in_use ? store : nullptr;
}

// Takes a handle under the table mutex. Freed handles come back first, then the next never-used
// slot, and a block is made only when that slot is the first of a new block. It returns 0 when all
// STORE_MAX handles are taken or the block can't be allocated. The slot is not marked in use here;
// StoreNew does that once the slot is set up.
static uint32_t TakeSlot(TilemapState* table) {
    std::lock_guard<std::mutex> lock(table->mutex);
    // The free list is a stack, so the most recently freed handle is reused first; the store's
    // serial tells the new store from the old one.
    if (table->free_count > 0) return table->free_handles[--table->free_count];
    if (table->stores_handed_out >= STORE_MAX) return 0;
    uint32_t slot = table->stores_handed_out;
    CellStore*& block = table->blocks[slot / STORE_BLOCK_SIZE];
    if (!block) {
        // calloc zeroes the whole block, so every slot starts with in_use 0, which StoreAt relies
        // on.
        block = static_cast<CellStore*>(calloc(STORE_BLOCK_SIZE, sizeof(CellStore)));
        if (!block) return 0;
    }
    // The counter moves on only after the block exists, so a failed allocation leaves nothing
    // changed and a later call tries again.
    table->stores_handed_out++;
    return slot + 1;
}

// Marks the slot out of use and pushes its handle on the free list under the table mutex. The
// handle must name a live store, because StoreAt's result is dereferenced at once;
// TilemapCells_Free checks this first. The list grows from 64 by doubling (64, 128, 256).
static void ReturnSlot(TilemapState* table, TilemapCells handle) {
    std::lock_guard<std::mutex> lock(table->mutex);
    StoreAt(table, handle)->in_use = 0;
    if (table->free_count >= table->free_capacity) {
        int64_t capacity = table->free_capacity ? int64_t(table->free_capacity) * 2 : 64;
        void* grown = realloc(table->free_handles, size_t(capacity) * sizeof(uint32_t));
        if (!grown) return;  // the handle is simply not reused
        table->free_handles = static_cast<uint32_t*>(grown);
        table->free_capacity = int32_t(capacity);
    }
    table->free_handles[table->free_count++] = handle;
}

// Zeroes every field without freeing anything, so the palette must hold no arrays yet or have been
// emptied. A count of 1 reserves entry 0, so index 0 can mean an empty tile or the identity
// matrix.
static void PalInit(CellPalette* palette, int32_t entry_size) {
    *palette = CellPalette{};
    palette->entry_size = entry_size;
    palette->count = 1;
}

TilemapCells StoreNew(App* app, int is_template) {
    TilemapState* table = Tilemap_Table(app);
    if (!table) return 0;
    uint32_t handle = TakeSlot(table);
    if (!handle) return 0;
    // The address is worked out directly because in_use is still 0 and StoreAt would return null.
    CellStore* store = &table->blocks[(handle - 1) / STORE_BLOCK_SIZE][(handle - 1) % STORE_BLOCK_SIZE];
    *store = CellStore{};
    // Tile entries are 4-byte tile handles and matrix entries 64 bytes, which is 16 floats.
    PalInit(&store->tiles, 4);
    PalInit(&store->matrices, 64);
    store->chunk_list_changed = 1;
    store->is_template = is_template ? 1 : 0;
    // A fresh serial from the shared counter, so a store that reuses a slot differs from the one
    // before it.
    store->serial = Revision_Take();
    // Set last, after every field is ready, so StoreAt only ever hands out a fully set-up store.
    store->in_use = 1;
    return handle;
}

// ---- chunks ----

static void ChunkFree(Chunk* chunk) {
    // Render arrays that were never built are null, and free accepts null.
    free(chunk->quads);
    free(chunk->quad_sprites);
    free(chunk->quad_centers);
    free(chunk->quad_radii);
    free(chunk->batches);
    free(chunk);
}

// Each coordinate is multiplied by its own constant and the three are xored together. The final h
// ^ (h >> 15) lets the high bits reach the low bits that the table mask keeps.
static uint32_t ChunkHash(int32_t x, int32_t y, int32_t z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return h ^ (h >> 15);
}

// Linear probing over a power-of-two table. Slot value 0 ends the search, -1 (a removed chunk) is
// stepped over, and n means chunks[n - 1]. The probe count is capped at hash_slots, so even a
// table with no empty slot ends. A store with no table yet finds nothing.
Chunk* ChunkFind(const CellStore* store, int32_t x, int32_t y, int32_t z) {
    if (!store || !store->chunk_hash) return nullptr;
    uint32_t mask = uint32_t(store->hash_slots - 1);
    for (uint32_t i = ChunkHash(x, y, z) & mask, probes = 0; probes < uint32_t(store->hash_slots);
         i = (i + 1) & mask, probes++) {
        int32_t slot = store->chunk_hash[i];
        if (slot == 0) return nullptr;
        if (slot < 0) continue;
        Chunk* c = store->chunks[slot - 1];
        if (c->x == x && c->y == y && c->z == z) return c;
    }
    return nullptr;
}

// The first empty or removed slot of the chunk's probe sequence.
static int32_t FreeSlotFor(const int32_t* hash, int32_t slots, const Chunk* chunk) {
    // Stops at an empty slot or a removed one (value 0 or -1), so removed slots are reused.
    // ChunkMake calls ChunkFind first, so the chunk is never inserted twice.
    uint32_t mask = uint32_t(slots - 1);
    uint32_t i = ChunkHash(chunk->x, chunk->y, chunk->z) & mask;
    while (hash[i] > 0) i = (i + 1) & mask;
    return int32_t(i);
}

// Finds the hash slot holding position + 1 by walking the chunk's own probe sequence. The chunk at
// that position must be in the hash for the loop to reach it.
static int32_t SlotOf(const CellStore* store, int32_t position) {
    const Chunk* chunk = store->chunks[position];
    uint32_t mask = uint32_t(store->hash_slots - 1);
    uint32_t i = ChunkHash(chunk->x, chunk->y, chunk->z) & mask;
    while (store->chunk_hash[i] != position + 1) i = (i + 1) & mask;
    return int32_t(i);
}

// Picks the smallest power of two, at least 64, that is no less than 4 × (chunk_count + 1); 20
// chunks give 84, so 128 slots. Every chunk is reinserted, which drops the removed markers, so
// hash_occupied equals chunk_count afterwards.
static bool RebuildChunkHash(CellStore* store) {
    int64_t slots = 64;
    while (slots < 4 * (int64_t(store->chunk_count) + 1)) slots *= 2;
    int32_t* hash = static_cast<int32_t*>(calloc(size_t(slots), sizeof(int32_t)));
    // If allocation fails, the old table is kept and the call still counts as a success; it fails
    // only when there is no table at all.
    if (!hash) return store->chunk_hash != nullptr;
    for (int32_t i = 0; i < store->chunk_count; i++) hash[FreeSlotFor(hash, int32_t(slots), store->chunks[i])] = i + 1;
    free(store->chunk_hash);
    store->chunk_hash = hash;
    store->hash_slots = int32_t(slots);
    store->hash_occupied = store->chunk_count;
    return true;
}

// Returns the existing chunk when there is one. A fresh store has 0 slots, which is below 2 × 0 +
// 2, so its first chunk also builds the first table. With 64 slots, 32 occupied slots trigger a
// rebuild (64 < 66), to 256 slots when there are 32 chunks. Removed markers count as occupied, so
// many removals also lead to a rebuild.
Chunk* ChunkMake(CellStore* store, int32_t x, int32_t y, int32_t z) {
    if (Chunk* found = ChunkFind(store, x, y, z)) return found;
    if (store->hash_slots < 2 * store->hash_occupied + 2 && !RebuildChunkHash(store)) return nullptr;
    // The pointer array grows before the chunk is allocated; if that allocation then fails, the
    // array is only larger and chunk_count is unchanged.
    if (!Tilemap_GrowArray(reinterpret_cast<void**>(&store->chunks), &store->chunk_capacity, store->chunk_count + 1,
                           sizeof(Chunk*)))
        return nullptr;
    // calloc makes every cell empty (tile 0) and every render pointer null.
    Chunk* chunk = static_cast<Chunk*>(calloc(1, sizeof(Chunk)));
    if (!chunk) return nullptr;
    chunk->x = x;
    chunk->y = y;
    chunk->z = z;
    // A new chunk starts dirty with a fresh revision, so its geometry gets built.
    chunk->dirty = 1;
    chunk->revision = Revision_Take();
    store->chunks[store->chunk_count++] = chunk;
    int32_t slot = FreeSlotFor(store->chunk_hash, store->hash_slots, chunk);
    // A reused removed slot is already counted in hash_occupied; only an empty slot raises it.
    if (store->chunk_hash[slot] == 0) store->hash_occupied++;
    // After the increment, chunk_count is the new chunk's position + 1, which is the value the
    // hash stores.
    store->chunk_hash[slot] = store->chunk_count;
    store->chunk_list_changed = 1;
    return chunk;
}

// A chunk not in the store is ignored. Otherwise its hash slot becomes a removed marker and the
// last chunk moves into the gap (swap-remove), so chunk order changes. hash_occupied stays the
// same because markers still fill slots. The chunk is freed, so the caller's pointer is invalid
// afterwards.
void ChunkRemove(CellStore* store, Chunk* chunk) {
    int32_t position = -1;
    for (int32_t i = 0; i < store->chunk_count; i++)
        if (store->chunks[i] == chunk) position = i;
    if (position < 0) return;
    // The slot is found before anything moves, since SlotOf looks for position + 1.
    store->chunk_hash[SlotOf(store, position)] = -1;
    int32_t last = store->chunk_count - 1;
    if (position != last) {
        // The last chunk's hash slot is rewritten from last + 1 to position + 1 to follow the
        // move.
        int32_t moved = SlotOf(store, last);
        store->chunks[position] = store->chunks[last];
        store->chunk_hash[moved] = position + 1;
    }
    store->chunk_count--;
    ChunkFree(chunk);
    store->chunk_list_changed = 1;
}

// The shift of 4 and the mask 15 match CHUNK_SIZE 16; the index is row × 16 + column. For cell
// (-1, 17) the chunk is (-1, 1) and the index is 1 × 16 + 15 = 31.
void Cell_ChunkOf(const CellKey& key, int32_t* chunk_x, int32_t* chunk_y, int32_t* index) {
    // Arithmetic shifts floor for negative cells and cannot overflow.
    *chunk_x = key.x >> 4;
    *chunk_y = key.y >> 4;
    *index = (key.y & 15) * CHUNK_SIZE + (key.x & 15);
}

// Null when the chunk doesn't exist or the cell is empty (tile 0).
Cell* CellAt(const CellStore* store, const CellKey& key) {
    int32_t cx, cy, index;
    Cell_ChunkOf(key, &cx, &cy, &index);
    Chunk* chunk = ChunkFind(store, cx, cy, key.z);
    if (!chunk || chunk->cells[index].tile == 0) return nullptr;
    return &chunk->cells[index];
}

// Marks the cell's chunk dirty when it exists. The store revision moves on even when no chunk is
// found, and it is taken after the chunk's, so the store's value is the larger.
void Touch(CellStore* store, const CellKey& key) {
    int32_t cx, cy, index;
    Cell_ChunkOf(key, &cx, &cy, &index);
    if (Chunk* chunk = ChunkFind(store, cx, cy, key.z)) {
        chunk->dirty = 1;
        chunk->revision = Revision_Take();
    }
    store->revision = Revision_Take();
}

static int32_t ClampToI32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// Bounds are half-open: min to min + size. A zero in any size means empty, and the box becomes 1 ×
// 1 × 1 at the cell. Otherwise the box takes the union: with min 0 and size 4, cell 10 gives size
// 11, and cell -2 gives min -2 and size 6. A size over INT32_MAX is clamped.
void GrowBounds(CellStore* store, const CellKey& key) {
    const int32_t c[3] = {key.x, key.y, key.z};
    if (!store->bounds_size[0] || !store->bounds_size[1] || !store->bounds_size[2]) {
        for (int i = 0; i < 3; i++) {
            store->bounds_min[i] = c[i];
            store->bounds_size[i] = 1;
        }
        return;
    }
    // In 64 bits: a cell at INT32_MAX has its end one past the int32 range.
    for (int i = 0; i < 3; i++) {
        int64_t old_min = store->bounds_min[i], end = old_min + store->bounds_size[i];
        int64_t lo = c[i] < old_min ? c[i] : old_min;
        int64_t hi = int64_t(c[i]) + 1 > end ? int64_t(c[i]) + 1 : end;
        store->bounds_min[i] = int32_t(lo);
        store->bounds_size[i] = ClampToI32(hi - lo);
    }
}

// ---- palettes ----

static uint32_t Fnv1a(const uint8_t* bytes, int32_t size) {
    // A hash over the entry's raw bytes, so only entries with equal bytes share an index. A matrix
    // with -0 hashes differently from one with +0.
    uint32_t h = 0x811C9DC5u;
    for (int32_t i = 0; i < size; i++) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// Same probe rule as the chunk table: the first empty or removed slot.
static int32_t PalFreeSlot(const int32_t* hash, int32_t slots, uint32_t h) {
    uint32_t mask = uint32_t(slots - 1), i = h & mask;
    while (hash[i] > 0) i = (i + 1) & mask;
    return int32_t(i);
}

// Picks the smallest power of two, at least 16, that is no less than 4 × (count - free_count);
// count 10 with 2 free gives 32. Entries with a reference count of 0 are skipped, so released
// entries and markers go. On allocation failure the old table is kept if there is one.
static bool PalRebuild(CellPalette* p) {
    int64_t slots = 16;
    while (slots < 4 * (int64_t(p->count) - p->free_count)) slots *= 2;
    int32_t* hash = static_cast<int32_t*>(calloc(size_t(slots), sizeof(int32_t)));
    if (!hash) return p->hash != nullptr;
    int32_t occupied = 0;
    for (int32_t i = 1; i < p->count; i++) {
        if (!p->counts[i]) continue;
        uint32_t h = Fnv1a(p->entries + size_t(i) * size_t(p->entry_size), p->entry_size);
        hash[PalFreeSlot(hash, int32_t(slots), h)] = i;
        occupied++;
    }
    free(p->hash);
    p->hash = hash;
    p->hash_slots = int32_t(slots);
    p->hash_occupied = occupied;
    return true;
}

// A palette with no table yet finds nothing. Every live slot on the probe path is compared byte
// for byte, since different entries can share a hash; an empty slot ends the search.
static uint32_t PalLookup(const CellPalette* p, const uint8_t* bytes, uint32_t h) {
    if (!p->hash) return 0;
    size_t size = size_t(p->entry_size);
    uint32_t mask = uint32_t(p->hash_slots - 1);
    for (uint32_t i = h & mask, probes = 0; probes < uint32_t(p->hash_slots); i = (i + 1) & mask, probes++) {
        int32_t slot = p->hash[i];
        if (slot == 0) break;
        if (slot > 0 && !memcmp(p->entries + size_t(slot) * size, bytes, size)) return uint32_t(slot);
    }
    return 0;
}

uint32_t PalFind(const CellPalette* p, const void* entry) {
    const uint8_t* bytes = static_cast<const uint8_t*>(entry);
    return PalLookup(p, bytes, Fnv1a(bytes, p->entry_size));
}

// Equal bytes return the existing index with one more reference. Otherwise the entry takes a freed
// index or a new one at the end. A fresh palette gets a 16-slot table, capacity 8 and index 1.
// Index 0 is never returned on success, so 0 means failure.
uint32_t PalAcquire(CellPalette* p, const void* entry) {
    const uint8_t* bytes = static_cast<const uint8_t*>(entry);
    size_t size = size_t(p->entry_size);
    uint32_t h = Fnv1a(bytes, p->entry_size);
    if (uint32_t found = PalLookup(p, bytes, h)) {
        p->counts[found]++;
        return found;
    }
    if (p->hash_slots < 2 * p->hash_occupied + 2 && !PalRebuild(p)) return 0;
    int32_t index;
    if (p->free_count > 0) {
        // A freed index comes back from the stack; its old bytes are overwritten below.
        index = p->free_indices[--p->free_count];
    } else {
        if (p->count >= p->capacity) {
            int64_t capacity = p->capacity ? int64_t(p->capacity) * 2 : 8;
            if (capacity > INT32_MAX) return 0;
            // Entry 0 is reserved: the arrays always cover it.
            uint8_t* entries = static_cast<uint8_t*>(realloc(p->entries, size_t(capacity) * size));
            if (!entries) return 0;
            p->entries = entries;
            int32_t* counts = static_cast<int32_t*>(realloc(p->counts, size_t(capacity) * sizeof(int32_t)));
            // If only this realloc fails, entries keeps its larger block while capacity stays as
            // before, so a later call grows both again.
            if (!counts) return 0;
            // New counts start at 0, so indices not yet used read as released, and PalRebuild and
            // StoreSpecialCompute skip them.
            memset(counts + p->capacity, 0, size_t(capacity - p->capacity) * sizeof(int32_t));
            if (p->capacity == 0) memset(entries, 0, size);
            p->counts = counts;
            p->capacity = int32_t(capacity);
        }
        index = p->count++;
    }
    memcpy(p->entries + size_t(index) * size, bytes, size);
    p->counts[index] = 1;
    // change_count moves only when an entry is added or fully released, not when a reference is
    // added. StoreSummaryUpdate compares against it.
    p->change_count++;
    int32_t slot = PalFreeSlot(p->hash, p->hash_slots, h);
    if (p->hash[slot] == 0) p->hash_occupied++;
    p->hash[slot] = index;
    return uint32_t(index);
}

// Index 0, an index out of range and an already released index are ignored. When the last
// reference goes, the entry's bytes stay in place. They are rehashed to find the entry's slot,
// which becomes a removed marker, and the index is pushed for reuse. If the free list can't grow,
// the index is simply not reused.
void PalRelease(CellPalette* p, uint32_t index) {
    if (index == 0 || index >= uint32_t(p->count) || p->counts[index] == 0) return;
    if (--p->counts[index] > 0) return;
    p->change_count++;
    uint32_t h = Fnv1a(p->entries + size_t(index) * size_t(p->entry_size), p->entry_size);
    uint32_t mask = uint32_t(p->hash_slots - 1);
    for (uint32_t i = h & mask, probes = 0; probes < uint32_t(p->hash_slots); i = (i + 1) & mask, probes++) {
        if (p->hash[i] == int32_t(index)) {
            p->hash[i] = -1;
            break;
        }
        if (p->hash[i] == 0) break;
    }
    if (Tilemap_GrowArray(reinterpret_cast<void**>(&p->free_indices), &p->free_capacity, p->free_count + 1,
                          sizeof(int32_t)))
        p->free_indices[p->free_count++] = int32_t(index);
}

// The entry size is kept; every index handed out before is now invalid.
static void PalEmpty(CellPalette* p) {
    free(p->entries);
    free(p->counts);
    free(p->free_indices);
    free(p->hash);
    PalInit(p, p->entry_size);
}

// Copies the counters, then each array sized by its capacity; arrays that are null or empty in the
// source stay null. The target's pointers are overwritten without being freed, so it must hold
// none. Any arrays already copied when a malloc fails stay in the target, where freeing the store
// releases them.
static bool PalCopy(CellPalette* to, const CellPalette* from) {
    *to = *from;
    to->entries = nullptr;
    to->counts = nullptr;
    to->free_indices = nullptr;
    to->hash = nullptr;
    size_t size = size_t(from->entry_size);
    bool ok = true;
    auto dup = [&ok](void** out, const void* src, size_t bytes) {
        if (!src || !bytes) return;
        *out = malloc(bytes);
        if (*out) memcpy(*out, src, bytes);
        else ok = false;
    };
    dup(reinterpret_cast<void**>(&to->entries), from->entries, size_t(from->capacity) * size);
    dup(reinterpret_cast<void**>(&to->counts), from->counts, size_t(from->capacity) * sizeof(int32_t));
    dup(reinterpret_cast<void**>(&to->free_indices), from->free_indices, size_t(from->free_capacity) * sizeof(int32_t));
    dup(reinterpret_cast<void**>(&to->hash), from->hash, size_t(from->hash_slots) * sizeof(int32_t));
    return ok;
}

// ---- stores ----

static void FreeSide(CellStore* store) {
    // The draw cache and the object table are freed by their own owners before the struct itself.
    if (!store->side) return;
    free(store->side->draw_order);
    free(store->side->changed_cells);
    TilemapDraw_FreeStoreCache(store->side);
    TileObjects_FreeTable(store->side);
    free(store->side);
    store->side = nullptr;
}

// Empties the store but keeps its handle, serial, template mark and side data, apart from the draw
// order and draw cache. Zeroed bounds mean empty to GrowBounds, and objects_all_dirty asks for a
// full object resync.
void StoreClear(CellStore* store) {
    for (int32_t i = 0; i < store->chunk_count; i++) ChunkFree(store->chunks[i]);
    free(store->chunks);
    free(store->chunk_hash);
    store->chunks = nullptr;
    store->chunk_hash = nullptr;
    store->chunk_count = store->chunk_capacity = store->hash_slots = store->hash_occupied = 0;
    if (store->side) {
        free(store->side->draw_order);
        store->side->draw_order = nullptr;
        TilemapDraw_FreeStoreCache(store->side);
    }
    PalEmpty(&store->tiles);
    PalEmpty(&store->matrices);
    store->cell_count = 0;
    memset(store->bounds_min, 0, sizeof store->bounds_min);
    memset(store->bounds_size, 0, sizeof store->bounds_size);
    store->chunk_list_changed = 1;
    store->rules_resolved = 0;
    store->summary_valid = 0;
    store->objects_all_dirty = 1;
    store->revision = Revision_Take();
}

// The order matters: contents first, then side data, then the slot, because ReturnSlot needs the
// store to still be in use.
void TilemapCells_Free(App* app, int32_t handle) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    CellStore* store = StoreAt(table, TilemapCells(handle));
    if (!store) return;
    StoreClear(store);
    FreeSide(store);
    ReturnSlot(table, TilemapCells(handle));
}

void Stores_FreeAll(App* app, int keep_templates) {
    TilemapState* table = app->tilemaps;
    // Every handle ever handed out is visited; StoreAt skips free ones. Frees during the loop
    // don't change stores_handed_out, so the loop bound holds.
    for (uint32_t handle = 1; handle <= table->stores_handed_out; handle++) {
        CellStore* store = StoreAt(table, handle);
        if (store && !(keep_templates && store->is_template)) TilemapCells_Free(app, int32_t(handle));
    }
}

// Only the blocks and the free list are released; chunks, palettes and side data of live stores
// are not, which is what Stores_FreeAll does.
void Stores_ShutdownBlocks(TilemapState* table) {
    for (CellStore*& block : table->blocks) {
        free(block);
        block = nullptr;
    }
    free(table->free_handles);
    table->free_handles = nullptr;
    table->free_count = table->free_capacity = 0;
    // The next TakeSlot starts again at handle 1 with a fresh block.
    table->stores_handed_out = 0;
}

// A missing or empty source gives a new empty store when make_empty is set, else 0. Otherwise the
// palettes are copied whole, so palette indices stay the same and cells can be copied byte for
// byte. Chunks are remade through ChunkMake, so the copy gets its own hash and unbuilt, dirty
// render data. The per-chunk class counts and the side data are not copied. On failure the copy is
// freed and 0 is returned.
TilemapCells CloneStore(App* app, TilemapCells handle, int is_template, int make_empty) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    const CellStore* source = StoreAt(table, handle);
    if (!source || source->cell_count == 0) return make_empty ? StoreNew(app, is_template) : 0;
    TilemapCells copy_handle = StoreNew(app, is_template);
    if (!copy_handle) return 0;
    table = app->tilemaps;
    source = StoreAt(table, handle);  // the blocks never move, but stay explicit
    CellStore* copy = StoreAt(table, copy_handle);
    // StoreNew's palettes hold no arrays, and emptying them first keeps PalCopy from overwriting
    // any.
    PalEmpty(&copy->tiles);
    PalEmpty(&copy->matrices);
    bool ok = PalCopy(&copy->tiles, &source->tiles) && PalCopy(&copy->matrices, &source->matrices);
    for (int32_t i = 0; ok && i < source->chunk_count; i++) {
        const Chunk* from = source->chunks[i];
        Chunk* to = ChunkMake(copy, from->x, from->y, from->z);
        if (!to) {
            ok = false;
            break;
        }
        to->cell_count = from->cell_count;
        // Cells are copied whole, variant included, and their indices stay valid because the
        // palettes are equal.
        memcpy(to->cells, from->cells, sizeof to->cells);
    }
    if (!ok) {
        TilemapCells_Free(app, int32_t(copy_handle));
        return 0;
    }
    copy->cell_count = source->cell_count;
    memcpy(copy->bounds_min, source->bounds_min, sizeof copy->bounds_min);
    memcpy(copy->bounds_size, source->bounds_size, sizeof copy->bounds_size);
    copy->rules_resolved = 0;
    copy->objects_all_dirty = 1;
    // The copy has its own serial from StoreNew and gets a new revision. Rules must be resolved
    // again and every object resynced.
    copy->revision = Revision_Take();
    return copy_handle;
}

// A missing or empty source gives 0 here, not an empty store.
int32_t TilemapCells_Clone(App* app, int32_t handle) { return int32_t(CloneStore(app, TilemapCells(handle), 0, 0)); }

int32_t TilemapCells_CloneInSubtree(App* app, int32_t handle, TileObjectRemap remap, const void* map) {
    const CellStore* source = StoreAt(app ? app->tilemaps : nullptr, TilemapCells(handle));
    // Cloned objects must stay findable from the copy even when the source's
    // cells were cleared before its next sync: their records then need a store.
    bool hand_over = TileObjects_AnyHandedOver(source, remap, map);
    // An empty store is made for an empty source only when objects are handed over. Without a
    // hand-over this is the same as a plain clone.
    TilemapCells copy = CloneStore(app, TilemapCells(handle), 0, hand_over ? 1 : 0);
    if (!copy || !hand_over) return int32_t(copy);
    if (!TileObjects_HandOver(source, StoreAt(app->tilemaps, copy), remap, map)) {
        TilemapCells_Free(app, int32_t(copy));
        return 0;
    }
    return int32_t(copy);
}

// Always a template store, and an empty one when the source is missing or empty.
int32_t TilemapCells_Persistent(App* app, int32_t handle) {
    return int32_t(CloneStore(app, TilemapCells(handle), 1, 1));
}

// ---- cell classes and the store summary ----

uint32_t CellClass(App* app, const CellStore* store, const Cell* cell) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    // Empty cells and tile indices outside the palette have no class. The store must not be null.
    if (!cell || cell->tile == 0 || cell->tile >= uint32_t(store->tiles.count)) return 0;
    int32_t handle;
    // memcpy reads the 4 bytes whatever the byte buffer's alignment.
    memcpy(&handle, store->tiles.entries + size_t(cell->tile) * 4, 4);
    if (!Tile_Valid(table, handle)) return 0;
    const Tile& tile = table->tiles[handle];
    if (tile.kind == TILE_ANIMATED && tile.frame_count > 1)
        return CELL_CLASS_ANIMATED | ((tile.animation_flags & TILE_ANIM_PHYSICS_FOLLOWS) ? uint32_t(CELL_CLASS_PHYSICS_ANIMATED) : 0u);
    if (tile.kind == TILE_RULE) {
        // The rule number is 1-based and held in bits 12 to 23 of variant: variant 0x3005 picks
        // rules[2].
        uint32_t rule = (cell->variant >> 12) & 0xFFFu;
        if (rule >= 1 && rule <= uint32_t(tile.rule_count)) {
            const TileRule& r = tile.rules[rule - 1];
            if (r.output == TILE_OUTPUT_ANIMATION && r.sprite_count > 1) return CELL_CLASS_ANIMATED;
        }
    }
    return 0;
}

// Works per palette entry, not per cell, and skips released entries and invalid tiles. rule_reach
// is the largest Chebyshev distance of any rule neighbour. The stamps at the end let
// StoreSummaryUpdate see when the summary is stale.
void StoreSpecialCompute(TilemapState* table, CellStore* store) {
    store->has_animated_or_rule = store->has_rule = store->has_objects = 0;
    store->rule_reach = 0;
    for (int32_t i = 1; i < store->tiles.count; i++) {
        if (!store->tiles.counts[i]) continue;
        int32_t handle;
        memcpy(&handle, store->tiles.entries + size_t(i) * 4, 4);
        if (!Tile_Valid(table, handle)) continue;
        const Tile& tile = table->tiles[handle];
        if (tile.prefab) store->has_objects = 1;
        if (tile.kind == TILE_ANIMATED || tile.kind == TILE_RULE) store->has_animated_or_rule = 1;
        if (tile.kind != TILE_RULE) continue;
        store->has_rule = 1;
        bool hex = tile.rule_layout != TILE_LAYOUT_RECTANGLE;
        for (int32_t r = 0; r < tile.rule_count; r++) {
            const TileRule& rule = tile.rules[r];
            if (rule.prefab) store->has_objects = 1;
            for (int32_t n = 0; n < rule.neighbor_count; n++) {
                int32_t ax = abs(rule.neighbors[n].x), ay = abs(rule.neighbors[n].y);
                int32_t reach = ax > ay ? ax : ay;
                // Non-rectangular layouts widen the reach by half plus one: a reach of 1 becomes 2
                // and a reach of 2 becomes 4.
                if (hex) reach = reach + reach / 2 + 1;
                if (reach > store->rule_reach) store->rule_reach = reach;
            }
        }
    }
    store->summary_valid = 1;
    store->summary_change_count = store->tiles.change_count;
    store->summary_tile_revision = table ? table->tile_revision : 0;
}

void StoreSummaryUpdate(TilemapState* table, CellStore* store) {
    if (store->summary_valid && store->summary_change_count == store->tiles.change_count &&
        store->summary_tile_revision == (table ? table->tile_revision : 0))
        return;
    StoreSpecialCompute(table, store);
}

void StoreNoteChangedCell(CellStore* store, const CellKey& key) {
    // Once every cell is marked, single records add nothing. Duplicates are not removed.
    if (store->objects_all_dirty) return;
    // The side data is made only on first need.
    if (!store->side) store->side = static_cast<StoreSideData*>(calloc(1, sizeof(StoreSideData)));
    if (!store->side || store->side->changed_count == INT32_MAX ||
        !Tilemap_GrowArray(reinterpret_cast<void**>(&store->side->changed_cells), &store->side->changed_capacity,
                           store->side->changed_count + 1, sizeof(CellKey))) {
        store->objects_all_dirty = 1;
        return;
    }
    store->side->changed_cells[store->side->changed_count++] = key;
}

// ---- ordering ----

CellStore* g_sort_store;
// qsort's comparator takes no context, so CompareChunks reads the store and the directions from
// these globals. They must be set before each sort.
int g_sort_x_down, g_sort_y_down;

// Compares instead of subtracting, so extreme coordinates can't overflow.
static int Order(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Each element is an int32 position into g_sort_store->chunks. z always sorts up; y and then x
// sort down when their flag is set.
int CompareChunks(const void* a, const void* b) {
    const Chunk* ca = g_sort_store->chunks[*static_cast<const int32_t*>(a)];
    const Chunk* cb = g_sort_store->chunks[*static_cast<const int32_t*>(b)];
    if (int o = Order(ca->z, cb->z)) return o;
    if (int o = Order(ca->y, cb->y)) return g_sort_y_down ? -o : o;
    int o = Order(ca->x, cb->x);
    return g_sort_x_down ? -o : o;
}

// Only the first three ints, {z, y, x}, are compared. Callers' records may carry more ints after
// these, which are ignored; no two chunks share a key.
int CompareChunkKeys(const void* a, const void* b) {
    const int32_t* ka = static_cast<const int32_t*>(a);
    const int32_t* kb = static_cast<const int32_t*>(b);
    for (int i = 0; i < 3; i++)
        if (int o = Order(ka[i], kb[i])) return o;
    return 0;
}

// The pointer must lie in the Tilemap component array and on a record boundary. With stride 48, an
// offset of 96 is record 2, and that record's entity is returned. A type size of 0 counts as 1 to
// avoid dividing by zero.
uint64_t OwnerOf(App* app, const void* tilemap) {
    if (!app || !tilemap || !app->world) return 0;
    const KST_TypeDesc* desc = Type_Get(app, KST_TYPE_TILEMAP);
    const uint8_t* items = static_cast<const uint8_t*>(Component_Items(app, KST_TYPE_TILEMAP));
    int32_t count = Component_Count(app, KST_TYPE_TILEMAP);
    if (!desc || !items || count <= 0) return 0;
    size_t stride = desc->size ? size_t(desc->size) : 1;
    const uint8_t* p = static_cast<const uint8_t*>(tilemap);
    if (p < items || p >= items + stride * size_t(count) || size_t(p - items) % stride) return 0;
    return Component_Entities(app, KST_TYPE_TILEMAP)[size_t(p - items) / stride];
}
