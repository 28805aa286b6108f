// Tile objects kept in step with the cells: a record per cell that ever had
// one (never removed until the store is cleared or freed), found by a cell
// hash; only listed cells are synced unless the whole store is marked.

#include "tilemap/objects/tile_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/grid/grid.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

struct TileObject {
    int32_t x, y, z;
    Entity entity;
    int32_t prefab;
    float base_scale[3];
};

struct TileObjectTable {
    TileObject* records;
    int32_t count, capacity;
    int32_t* hash;  // 1-based record numbers, 0 empty
    int32_t slots;
};

void TileObjects_FreeTable(StoreSideData* side) {
    if (!side || !side->objects) return;
    free(side->objects->records);
    free(side->objects->hash);
    free(side->objects);
    side->objects = nullptr;
}

bool TileObjects_AnyHandedOver(const CellStore* source, TileObjectRemap remap, const void* map) {
    const TileObjectTable* table = source && source->side ? source->side->objects : nullptr;
    for (int32_t n = 0; table && n < table->count; n++)
        if (table->records[n].prefab != 0 && remap(map, table->records[n].entity) != 0) return true;
    return false;
}

bool TileObjects_HandOver(const CellStore* source, CellStore* copy, TileObjectRemap remap, const void* map) {
    const TileObjectTable* from = source && source->side ? source->side->objects : nullptr;
    if (!from || from->count == 0) return true;
    if (!copy->side) copy->side = static_cast<StoreSideData*>(calloc(1, sizeof(StoreSideData)));
    if (!copy->side) return false;
    TileObjects_FreeTable(copy->side);
    TileObjectTable* to = static_cast<TileObjectTable*>(calloc(1, sizeof(TileObjectTable)));
    if (!to) return false;
    copy->side->objects = to;
    to->records = static_cast<TileObject*>(malloc(size_t(from->capacity) * sizeof(TileObject)));
    to->hash = static_cast<int32_t*>(malloc(size_t(from->slots) * sizeof(int32_t)));
    if (!to->records || !to->hash) {
        TileObjects_FreeTable(copy->side);
        return false;
    }
    // Same records in the same order, so the cell hash holds as it is.
    memcpy(to->records, from->records, size_t(from->count) * sizeof(TileObject));
    memcpy(to->hash, from->hash, size_t(from->slots) * sizeof(int32_t));
    to->count = from->count;
    to->capacity = from->capacity;
    to->slots = from->slots;
    for (int32_t n = 0; n < to->count; n++) {
        TileObject& record = to->records[n];
        record.entity = record.prefab != 0 ? remap(map, record.entity) : 0;
        if (record.entity == 0) record.prefab = 0;
    }
    copy->objects_all_dirty = 1;
    return true;
}

static uint32_t CellSlot(int32_t x, int32_t y, int32_t z, int32_t slots) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return (h ^ (h >> 15)) & uint32_t(slots - 1);
}

static TileObject* FindRecord(const TileObjectTable* table, const CellKey& key, int32_t* number = nullptr) {
    if (!table || !table->hash) return nullptr;
    for (uint32_t s = CellSlot(key.x, key.y, key.z, table->slots);; s = (s + 1) & uint32_t(table->slots - 1)) {
        int32_t n = table->hash[s];
        if (n == 0) return nullptr;
        TileObject& r = table->records[n - 1];
        if (r.x == key.x && r.y == key.y && r.z == key.z) {
            if (number) *number = n;
            return &r;
        }
    }
}

static void EnterRecord(TileObjectTable* table, int32_t number) {
    const TileObject& r = table->records[number - 1];
    uint32_t s = CellSlot(r.x, r.y, r.z, table->slots);
    while (table->hash[s] != 0) s = (s + 1) & uint32_t(table->slots - 1);
    table->hash[s] = number;
}

// The cell's record, appended when missing; null when memory ran out.
static TileObject* RecordFor(StoreSideData* side, const CellKey& key) {
    if (!side->objects) side->objects = static_cast<TileObjectTable*>(calloc(1, sizeof(TileObjectTable)));
    TileObjectTable* table = side->objects;
    if (!table) return nullptr;
    if (TileObject* found = FindRecord(table, key)) return found;
    if (table->slots < 2 * table->count + 2) {
        int32_t slots = table->slots ? table->slots * 2 : 64;
        int32_t* hash = static_cast<int32_t*>(calloc(size_t(slots), sizeof(int32_t)));
        if (!hash) return nullptr;
        free(table->hash);
        table->hash = hash;
        table->slots = slots;
        for (int32_t n = 1; n <= table->count; n++) EnterRecord(table, n);
    }
    if (!Tilemap_GrowArray(reinterpret_cast<void**>(&table->records), &table->capacity, table->count + 1,
                           sizeof(TileObject)))
        return nullptr;
    table->records[table->count] = TileObject{key.x, key.y, key.z, 0, 0, {0, 0, 0}};
    EnterRecord(table, ++table->count);
    return &table->records[table->count - 1];
}

// The prefab a cell's tile (or its matched rule) names; 0 for none.
static int32_t CellPrefab(TilemapState* tiles, const CellStore* store, const Cell* cell) {
    if (!cell || !cell->tile) return 0;
    int32_t handle = Store_TileOf(store, cell->tile);
    if (!Tile_Valid(tiles, handle)) return 0;
    const Tile& tile = tiles->tiles[handle];
    uint32_t rule = Variant_Rule(cell->variant);
    if (tile.kind == TILE_RULE && rule != 0 && rule <= uint32_t(tile.rule_count)) return tile.rules[rule - 1].prefab;
    return tile.prefab;
}

struct Placement {
    float position[3], rotation[3], scale[3];
};

// Position, Euler angles (z, then x, then y) and signed scale of the cell's drawn tile.
static void Place(Placement* out, App* app, const CellStore* store, const Cell* cell, const CellKey& key,
                  const Tilemap& tilemap, const Grid& grid, const float orientation[16]) {
    float k[16], m[16], local[3];
    CellMatrix(k, app, store, cell);
    Matrix_Multiply(m, orientation, k);
    const float at[3] = {float(key.x) + tilemap.tile_anchor[0], float(key.y) + tilemap.tile_anchor[1],
                         float(key.z) + tilemap.tile_anchor[2]};
    Grid_CellToLocalInterpolated(local, &grid, at);
    for (int i = 0; i < 3; i++) out->position[i] = local[i] + m[12 + i];
    float n[3][3];  // n[column][row]
    for (int c = 0; c < 3; c++) {
        float length = sqrtf(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
        out->scale[c] = length;
        for (int r = 0; r < 3; r++) n[c][r] = m[c * 4 + r];
    }
    float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (det < 0.0f) out->scale[0] = -out->scale[0];
    for (int c = 0; c < 3; c++)
        if (out->scale[c] != 0.0f)
            for (int r = 0; r < 3; r++) n[c][r] /= out->scale[c];
    auto at_rc = [&](int row, int column) { return n[column][row]; };
    const float to_degrees = 1.0f / 0.017453292f;
    float m12 = at_rc(1, 2), x;
    if (m12 > 1.0f)
        x = -1.5707964f;
    else if (m12 < -1.0f)
        x = 1.5707964f;
    else
        x = asinf(-m12);
    float y = 0.0f, z;
    if (fabsf(m12) < 0.9999f) {
        y = atan2f(at_rc(0, 2), at_rc(2, 2));
        z = atan2f(at_rc(1, 0), at_rc(1, 1));
    } else {
        z = atan2f(-at_rc(0, 1), at_rc(0, 0));
    }
    out->rotation[0] = x * to_degrees;
    out->rotation[1] = y * to_degrees;
    out->rotation[2] = z * to_degrees;
}

// The Tilemap whose store a loop walks, found again after every destroy and
// instantiation: the game code they run may destroy the Tilemap (hung below
// one of its own objects, or outright), or copy into it, which frees the store
// being walked. A second copy takes the freed handle again for a new store at
// the same address, so the store's serial is what tells the walk's own apart.
struct StoreOwner {
    Entity entity;  // 0 for a Tilemap outside the pool, which no destroy removes
    uint32_t id;
    TilemapCells cells;
    uint64_t serial;
};

static StoreOwner OwnerNow(App* app, Entity entity, uint32_t id, TilemapCells cells) {
    const CellStore* store = StoreAt(app->tilemaps, cells);
    return StoreOwner{entity, id, cells, store ? store->serial : 0};
}

// The store while its Tilemap still holds it; null once game code took either.
static CellStore* OwnedStore(App* app, const StoreOwner& owner) {
    if (owner.entity) {
        const Tilemap* tilemap =
            static_cast<const Tilemap*>(Component_FindById(app, owner.entity, KST_TYPE_TILEMAP, owner.id));
        if (!tilemap || tilemap->cells != owner.cells) return nullptr;
    }
    CellStore* store = StoreAt(app->tilemaps, owner.cells);
    return store && store->serial == owner.serial ? store : nullptr;
}

struct SyncContext {
    App* app;
    CellStore* store;
    StoreOwner owner;
    Tilemap tilemap;
    Grid grid;
    float orientation[16];
};

// Forgets the record's object before destroying it, since the destroy may free
// the record; true when an object was destroyed.
static bool DestroyLive(App* app, TileObject* record) {
    const Entity entity = record->prefab != 0 ? record->entity : 0;
    record->entity = 0;
    record->prefab = 0;
    if (!entity || !Entity_IsAlive(app, entity)) return false;
    Entity_Destroy(app, entity);
    return true;
}

bool TileObjects_DestroyAll(App* app, uint64_t entity, uint32_t id, TilemapCells cells) {
    const StoreOwner owner = OwnerNow(app, entity, id, cells);
    for (int32_t n = 0;; n++) {
        CellStore* store = OwnedStore(app, owner);
        TileObjectTable* table = store && store->side ? store->side->objects : nullptr;
        if (!table || n >= table->count) return true;
        if (DestroyLive(app, &table->records[n]) && !OwnedStore(app, owner)) return false;
    }
}

static bool StillOwned(const SyncContext* sync) { return OwnedStore(sync->app, sync->owner) == sync->store; }

// False when game code run by a destroy or an instantiation took the store
// from its Tilemap: the caller then stops, touching nothing of that store.
static bool SyncCell(SyncContext* sync, const CellKey& key) {
    App* app = sync->app;
    CellStore* store = sync->store;
    const Cell* cell = CellAt(store, key);
    int32_t prefab = CellPrefab(app->tilemaps, store, cell);
    if (prefab == 0) {
        TileObject* record = store->side ? FindRecord(store->side->objects, key) : nullptr;
        return !record || !DestroyLive(app, record) || StillOwned(sync);
    }
    if (!store->side) store->side = static_cast<StoreSideData*>(calloc(1, sizeof(StoreSideData)));
    TileObject* record = store->side ? RecordFor(store->side, key) : nullptr;
    if (!record) return true;
    if (Entity_IsAlive(app, record->entity) && record->prefab != prefab) {
        DestroyLive(app, record);
        // Game code run by the destroy may have changed the cell: start it again.
        // The record holds no object now, so the cell is not destroyed twice.
        return StillOwned(sync) && SyncCell(sync, key);
    }
    Placement place;
    Place(&place, app, store, cell, key, sync->tilemap, sync->grid, sync->orientation);
    if (Entity_IsAlive(app, record->entity)) {
        if (Transform* t = static_cast<Transform*>(Component_Get(app, record->entity, KST_TYPE_TRANSFORM))) {
            memcpy(t->position, place.position, sizeof t->position);
            memcpy(t->rotation, place.rotation, sizeof t->rotation);
            for (int i = 0; i < 3; i++) t->scale[i] = record->base_scale[i] * place.scale[i];
        }
        return true;
    }
    Entity made = Prefab_InstantiateAt(app, prefab, place.position, place.rotation, sync->owner.entity);
    // The new object's components ran game code, which may have destroyed the
    // Tilemap or copied into it. An object made for a store that is gone has no
    // record to lead to it and would stay beside the one the replacing store
    // makes for the cell, so it goes.
    if (!StillOwned(sync)) {
        if (made && Entity_IsAlive(app, made)) Entity_Destroy(app, made);
        return false;
    }
    // A store still held keeps its records (only freeing it frees them), but
    // their array may have grown and moved: the record is found again.
    record = FindRecord(store->side->objects, key);
    record->prefab = prefab;
    record->entity = made;
    record->base_scale[0] = record->base_scale[1] = record->base_scale[2] = 1.0f;
    Transform* t = made && Entity_IsAlive(app, made)
                       ? static_cast<Transform*>(Component_Get(app, made, KST_TYPE_TRANSFORM))
                       : nullptr;
    if (!t) return true;
    for (int i = 0; i < 3; i++) {
        record->base_scale[i] = t->scale[i];
        t->scale[i] *= place.scale[i];
    }
    return true;
}

// Every occupied cell without a record numbered up to n, chunks in store order
// and cells row-major. Game code run by a sync may free, make or reorder
// chunks, so the walk goes by the chunks' keys taken beforehand and finds its
// chunk again after every cell synced. A chunk made meanwhile has its cells
// listed by the edit that made it, one gone took its cells with it, and a
// clear marks the whole store again.
static void SyncChunks(SyncContext* sync, int32_t n) {
    CellStore* store = sync->store;
    const int32_t count = store->chunk_count;
    if (count == 0) return;
    CellKey* chunks = static_cast<CellKey*>(malloc(size_t(count) * sizeof(CellKey)));  // chunk coordinates
    if (!chunks) {
        store->objects_all_dirty = 1;  // every cell again at a later sync
        return;
    }
    for (int32_t c = 0; c < count; c++) {
        const Chunk* chunk = store->chunks[c];
        chunks[c] = CellKey{chunk->x, chunk->y, chunk->z};
    }
    bool owned = true;
    for (int32_t c = 0; owned && c < count; c++) {
        const Chunk* chunk = ChunkFind(store, chunks[c].x, chunks[c].y, chunks[c].z);
        for (int32_t i = 0; chunk && i < CHUNK_CELLS; i++) {
            if (!chunk->cells[i].tile) continue;
            CellKey key{chunk->x * CHUNK_SIZE + (i & 15), chunk->y * CHUNK_SIZE + (i >> 4), chunk->z};
            int32_t number = 0;
            if (store->side && FindRecord(store->side->objects, key, &number) && number <= n) continue;
            owned = SyncCell(sync, key);
            if (!owned) break;
            chunk = ChunkFind(store, chunks[c].x, chunks[c].y, chunks[c].z);
        }
    }
    free(chunks);
}

static void SyncStore(SyncContext* sync) {
    CellStore* store = sync->store;
    StoreSideData* side = store->side;
    if (store->objects_all_dirty) {
        store->objects_all_dirty = 0;
        if (side) side->changed_count = 0;
        const int32_t n = side && side->objects ? side->objects->count : 0;
        // A store still held keeps its records and only adds to them, but their
        // array may move: each is read afresh.
        for (int32_t r = 0; r < n; r++) {
            const TileObject& record = store->side->objects->records[r];
            if (!SyncCell(sync, CellKey{record.x, record.y, record.z})) return;
        }
        if (store->has_objects) SyncChunks(sync, n);
        return;
    }
    // Syncing may list cells again: work from a copy. Without memory for it
    // the cells stay listed and unchanged until a later sync.
    const int32_t count = side->changed_count;
    CellKey* listed = static_cast<CellKey*>(malloc(size_t(count) * sizeof(CellKey)));
    if (!listed) return;
    memcpy(listed, side->changed_cells, size_t(count) * sizeof(CellKey));
    side->changed_count = 0;
    for (int32_t i = 0; i < count; i++)
        if (!SyncCell(sync, listed[i])) break;
    free(listed);
}

// An active Tilemap as the sync found it: records move as objects are made
// and destroyed, so each is looked up again by its id when its turn comes.
struct ActiveTilemap {
    Entity entity;
    uint32_t id;
};

void Tilemap_SyncObjects(App* app) {
    if (!app || !app->tilemaps || !app->world) return;
    TilemapState* tiles = app->tilemaps;
    const int32_t count = Component_ActiveCount(app, KST_TYPE_TILEMAP);
    if (count <= 0) return;
    // Without memory for the list nothing is synced: every cell stays as it
    // was, still marked, for a later sync.
    ActiveTilemap* active = static_cast<ActiveTilemap*>(malloc(size_t(count) * sizeof(ActiveTilemap)));
    if (!active) return;
    const Tilemap* items = static_cast<const Tilemap*>(Component_Items(app, KST_TYPE_TILEMAP));
    const Entity* entities = Component_Entities(app, KST_TYPE_TILEMAP);
    for (int32_t i = 0; i < count; i++) active[i] = ActiveTilemap{entities[i], Component_IdOf(app, KST_TYPE_TILEMAP, &items[i])};
    for (int32_t i = 0; i < count; i++) {
        const Entity entity = active[i].entity;
        // A Tilemap removed by an earlier one's sync (its object carried it)
        // is not synced: its store handle may already name another store.
        const Tilemap* found = static_cast<const Tilemap*>(Component_FindById(app, entity, KST_TYPE_TILEMAP, active[i].id));
        if (!found) continue;
        // Prefabs made below may add Tilemaps and move the pool: work from a copy.
        const Tilemap tilemap = *found;
        CellStore* store = StoreAt(tiles, tilemap.cells);
        if (!store) continue;
        StoreSummaryUpdate(tiles, store);
        bool has_records = store->side && store->side->objects && store->side->objects->count > 0;
        if (!store->has_objects && !has_records) {
            store->objects_all_dirty = 0;
            if (store->side) store->side->changed_count = 0;
            continue;
        }
        EnsureResolved(app, store);
        StoreSummaryUpdate(tiles, store);
        if (!store->objects_all_dirty && !(store->side && store->side->changed_count > 0)) continue;
        SyncContext sync{app, store, OwnerNow(app, entity, active[i].id, tilemap.cells), tilemap, {}, {}};
        const Grid* grid = Tilemap_LayoutGrid(app, entity);
        if (grid) {
            sync.grid = *grid;
        } else {
            sync.grid.cell_size[0] = sync.grid.cell_size[1] = 1.0f;
        }
        Tilemap_OrientationMatrix(sync.orientation, &tilemap);
        SyncStore(&sync);
    }
    free(active);
}

Entity Tilemap_GetInstantiatedObject(App* app, const Tilemap* tilemap, const int32_t cell[3]) {
    CellStore* store = app && tilemap && cell ? StoreAt(app->tilemaps, tilemap->cells) : nullptr;
    if (!store || !store->side) return 0;
    const TileObject* record = FindRecord(store->side->objects, CellKey{cell[0], cell[1], cell[2]});
    return record && record->entity != 0 && Entity_IsAlive(app, record->entity) ? record->entity : 0;
}
