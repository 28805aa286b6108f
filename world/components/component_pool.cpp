// Dense per-type storage: records back to back with the owning entity, the
// enabled byte and a stable id per item, plus a paged map from entity slot to
// the entity's first item and a chain through the entity's further items.

#include <cstdlib>
#include <cstring>
#include <new>
#include "world/world_record.h"

// Stores each component type's records back to back in 64-byte-aligned memory, with parallel
// arrays for the owning entity, the enabled byte, a stable id and prev/next links chaining the
// items of one entity. A paged map from entity slot holds the index + 1 of the entity's first
// item, 0 meaning none, so Pool_Head finds a chain without searching and Pool_Find walks it by id.
// Items change index through Pool_Swap, which keeps the links and map heads consistent.
// Pool_DropLast unlinks only the final item, so removal swaps an item to the end first.
// Pool_EnsurePage must succeed for an entity's slot before Pool_Append writes its map entry.
static uint8_t* AllocRecords(size_t bytes) {
    if (bytes == 0) bytes = 64;
    // The nothrow form returns null instead of throwing; Pool_Reserve checks for that.
    return static_cast<uint8_t*>(::operator new(bytes, std::align_val_t(64), std::nothrow));
}

static void FreeRecords(uint8_t* records) {
    // A block from aligned new must be released with the matching aligned delete.
    if (records) ::operator delete(records, std::align_val_t(64));
}

// record_size 0 becomes 1 so every record has an address and Pool_Swap has a byte to copy. next_id
// starts at 1 because id 0 asks Pool_Find for the first item. scratch holds one record for
// Pool_Swap. On failure the pool is left freed and zeroed.
int Pool_Init(ComponentPool* pool, uint64_t record_size, uint32_t initial_capacity) {
    memset(pool, 0, sizeof(*pool));
    pool->record_size = record_size ? record_size : 1;
    pool->next_id = 1;
    pool->scratch = static_cast<uint8_t*>(calloc(1, (size_t)pool->record_size));
    if (!pool->scratch) return 0;
    if (initial_capacity > 0 && !Pool_Reserve(pool, (int32_t)initial_capacity)) {
        Pool_Free(pool);
        return 0;
    }
    return 1;
}

void Pool_Free(ComponentPool* pool) {
    FreeRecords(pool->records);
    free(pool->entities);
    free(pool->enabled);
    free(pool->next_item);
    free(pool->prev_item);
    free(pool->item_ids);
    // Pages are allocated one by one and may be null; each is freed before the page table itself.
    for (int32_t p = 0; p < pool->page_count; p++) free(pool->entity_map[p]);
    free(pool->entity_map);
    free(pool->scratch);
    // Zeroing leaves page_count and count at 0, so a later Pool_Free frees nothing twice.
    memset(pool, 0, sizeof(*pool));
}

// All per-item arrays are replaced together, so a failure leaves the pool as it was.
int Pool_Reserve(ComponentPool* pool, int32_t needed) {
    if (needed <= pool->capacity) return 1;
    // Growth doubles from 16: needing 17 in a 16-slot pool gives 32, a request past double is used
    // as it is, and the cap keeps indices within int32_t.
    int64_t grown = pool->capacity == 0 ? 16 : (int64_t)pool->capacity * 2;
    if (grown < needed) grown = needed;
    if (grown > INT32_MAX) grown = INT32_MAX;
    size_t n = (size_t)grown;
    uint8_t* records = AllocRecords(n * (size_t)pool->record_size);
    Entity* entities = static_cast<Entity*>(malloc(n * sizeof(Entity)));
    uint8_t* enabled = static_cast<uint8_t*>(malloc(n));
    int32_t* next_item = static_cast<int32_t*>(malloc(n * sizeof(int32_t)));
    int32_t* prev_item = static_cast<int32_t*>(malloc(n * sizeof(int32_t)));
    uint32_t* ids = static_cast<uint32_t*>(malloc(n * sizeof(uint32_t)));
    if (!records || !entities || !enabled || !next_item || !prev_item || !ids) {
        FreeRecords(records);
        free(entities);
        free(enabled);
        free(next_item);
        free(prev_item);
        free(ids);
        return 0;
    }
    // Only the first count items are copied; slots past count are written by Pool_Append when
    // used.
    size_t used = (size_t)pool->count;
    if (used) {
        memcpy(records, pool->records, used * (size_t)pool->record_size);
        memcpy(entities, pool->entities, used * sizeof(Entity));
        memcpy(enabled, pool->enabled, used);
        memcpy(next_item, pool->next_item, used * sizeof(int32_t));
        memcpy(prev_item, pool->prev_item, used * sizeof(int32_t));
        memcpy(ids, pool->item_ids, used * sizeof(uint32_t));
    }
    // Record pointers into the old block are invalid from here on, which is why callers reach
    // records again by id rather than by address.
    FreeRecords(pool->records);
    free(pool->entities);
    free(pool->enabled);
    free(pool->next_item);
    free(pool->prev_item);
    free(pool->item_ids);
    pool->records = records;
    pool->entities = entities;
    pool->enabled = enabled;
    pool->next_item = next_item;
    pool->prev_item = prev_item;
    pool->item_ids = ids;
    pool->capacity = (int32_t)grown;
    return 1;
}

// Slot 5000 with 4096-entry pages needs page 1. New table entries start null, and a new page is
// zero-filled so all its slots read as having no item.
int Pool_EnsurePage(ComponentPool* pool, uint32_t slot) {
    int32_t page = (int32_t)(slot / ENTITY_MAP_PAGE);
    if (page >= pool->page_count) {
        int32_t** pages = static_cast<int32_t**>(realloc(pool->entity_map, sizeof(int32_t*) * (size_t)(page + 1)));
        // When realloc fails the old table is still valid and unchanged.
        if (!pages) return 0;
        for (int32_t p = pool->page_count; p <= page; p++) pages[p] = nullptr;
        pool->entity_map = pages;
        pool->page_count = page + 1;
    }
    if (!pool->entity_map[page]) {
        pool->entity_map[page] = static_cast<int32_t*>(calloc(ENTITY_MAP_PAGE, sizeof(int32_t)));
        if (!pool->entity_map[page]) return 0;
    }
    return 1;
}

// Null when the slot's page was never created, which readers treat as no item.
static int32_t* MapEntry(const ComponentPool* pool, uint32_t slot) {
    uint32_t page = slot / ENTITY_MAP_PAGE;
    if (page >= (uint32_t)pool->page_count || !pool->entity_map[page]) return nullptr;
    return &pool->entity_map[page][slot % ENTITY_MAP_PAGE];
}

// The stored index is checked against count and the owning entity, so an entry whose item is now
// past count or owned by another entity in the same slot gives -1.
int32_t Pool_Head(const ComponentPool* pool, Entity entity) {
    const int32_t* entry = MapEntry(pool, Entity_SlotOf(entity));
    if (!entry || *entry <= 0) return -1;
    int32_t head = *entry - 1;
    if (head >= pool->count || pool->entities[head] != entity) return -1;
    return head;
}

// id 0 returns the entity's first item; any other id walks the chain and gives -1 when no item
// carries it.
int32_t Pool_Find(const ComponentPool* pool, Entity entity, uint32_t id) {
    int32_t item = Pool_Head(pool, entity);
    if (id == 0) return item;
    while (item >= 0 && pool->item_ids[item] != id) item = pool->next_item[item];
    return item;
}

// Pointers before the records, between two records or past count give -1.
int32_t Pool_IndexOfRecord(const ComponentPool* pool, const void* record) {
    const uint8_t* p = static_cast<const uint8_t*>(record);
    if (!p || !pool->records || p < pool->records) return -1;
    size_t offset = (size_t)(p - pool->records);
    if (offset % pool->record_size) return -1;
    size_t index = offset / pool->record_size;
    if (index >= (size_t)pool->count) return -1;
    return (int32_t)index;
}

// Needs capacity and the slot's map page already in place. The new item goes to the end of the
// entity's chain: with items 3 and 7 already chained, item 9 gets next[7] = 9 and prev[9] = 7.
// next_id skips 0 on wraparound so 0 keeps meaning the first item.
int32_t Pool_Append(ComponentPool* pool, Entity entity, int enabled) {
    int32_t item = pool->count++;
    pool->entities[item] = entity;
    pool->enabled[item] = enabled ? 1 : 0;
    pool->item_ids[item] = pool->next_id;
    pool->next_id = pool->next_id == UINT32_MAX ? 1 : pool->next_id + 1;
    pool->next_item[item] = -1;
    int32_t* entry = MapEntry(pool, Entity_SlotOf(entity));
    int32_t head = (entry && *entry > 0) ? *entry - 1 : -1;
    if (head < 0) {
        pool->prev_item[item] = -1;
        *entry = item + 1;
    } else {
        int32_t tail = head;
        while (pool->next_item[tail] >= 0) tail = pool->next_item[tail];
        pool->next_item[tail] = item;
        pool->prev_item[item] = tail;
    }
    return item;
}

// Re-points the neighbours (or the map head) of the item now at `at`.
static void RelinkNeighbours(ComponentPool* pool, int32_t at) {
    int32_t prev = pool->prev_item[at];
    int32_t next = pool->next_item[at];
    if (prev >= 0) {
        pool->next_item[prev] = at;
    } else {
        *MapEntry(pool, Entity_SlotOf(pool->entities[at])) = at + 1;
    }
    if (next >= 0) pool->prev_item[next] = at;
}

// All four links are read before any is written, and moved() redirects links that named a or b.
// Swapping 2 and 5 in the chain 2 -> 5 gives next[5] = 2 and prev[2] = 5, and RelinkNeighbours
// sets the map head to 6, so the chain reads 5 -> 2 and the order of the entity's items is
// unchanged.
void Pool_Swap(ComponentPool* pool, int32_t a, int32_t b) {
    if (a == b) return;
    size_t size = (size_t)pool->record_size;
    uint8_t* ra = pool->records + (size_t)a * size;
    uint8_t* rb = pool->records + (size_t)b * size;
    // scratch lets a record of any record_size be exchanged without a stack buffer.
    memcpy(pool->scratch, ra, size);
    memcpy(ra, rb, size);
    memcpy(rb, pool->scratch, size);
    Entity e = pool->entities[a];
    pool->entities[a] = pool->entities[b];
    pool->entities[b] = e;
    uint8_t en = pool->enabled[a];
    pool->enabled[a] = pool->enabled[b];
    pool->enabled[b] = en;
    uint32_t id = pool->item_ids[a];
    pool->item_ids[a] = pool->item_ids[b];
    pool->item_ids[b] = id;
    // Links still name old positions; map them through the exchange.
    auto moved = [a, b](int32_t i) { return i == a ? b : (i == b ? a : i); };
    int32_t na = pool->next_item[a], pa = pool->prev_item[a];
    int32_t nb = pool->next_item[b], pb = pool->prev_item[b];
    pool->next_item[b] = na >= 0 ? moved(na) : -1;
    pool->prev_item[b] = pa >= 0 ? moved(pa) : -1;
    pool->next_item[a] = nb >= 0 ? moved(nb) : -1;
    pool->prev_item[a] = pb >= 0 ? moved(pb) : -1;
    RelinkNeighbours(pool, a);
    RelinkNeighbours(pool, b);
}

// Unlinks the last item and shrinks count, leaving its bytes behind. When it headed its entity's
// chain, the map entry passes to the next item, or to 0 when there is none.
void Pool_DropLast(ComponentPool* pool) {
    int32_t item = pool->count - 1;
    int32_t prev = pool->prev_item[item];
    int32_t next = pool->next_item[item];
    if (prev >= 0) {
        pool->next_item[prev] = next;
    } else {
        *MapEntry(pool, Entity_SlotOf(pool->entities[item])) = next >= 0 ? next + 1 : 0;
    }
    if (next >= 0) pool->prev_item[next] = prev;
    pool->count--;
}
