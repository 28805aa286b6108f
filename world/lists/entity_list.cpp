// The entity-list store of one engine context.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include "core/app.h"
#include "world/lists/entity_lists.h"

// Keeps one context's entity lists in a growable array of entries addressed by 1-based ids. Freed
// slots are kept on a stack of indices and handed out again, most recent first. The state is made
// on first use and published through app->entity_lists, so the first creating call may come from
// any thread. After that, each change to an entry runs under the state's mutex, and each
// successful change bumps a shared version counter. Each entry owns a malloc'd handle buffer that
// grows by doubling and is released only at shutdown, so a reused id keeps its capacity.
struct EntityListEntry {
    Entity* handles;
    int32_t length;
    int32_t capacity;
    uint8_t live;
};

// lists[0..used) are the slots ever handed out, live or freed; entries from used up to capacity
// are zeroed. version is atomic so it can be read without the lock.
struct EntityListState {
    EntityListEntry* lists;
    int32_t used;
    int32_t capacity;
    uint32_t* free_ids;
    int32_t free_top;
    int32_t free_capacity;
    std::atomic<int32_t> version;
    std::mutex mutex;
};

static std::mutex g_create_mutex;  // guards creating the store itself

static EntityListState* StoreOf(App* app, int create) {
    if (!app) return nullptr;
    // Workers may create the first list during a phase: publish the store atomically.
    EntityListState* store = __atomic_load_n(&app->entity_lists, __ATOMIC_ACQUIRE);
    // Readers pass create 0: they never make the store, and they get null before the first create.
    if (store || !create) return store;
    std::lock_guard<std::mutex> lock(g_create_mutex);
    // Re-checked under the lock, so two racing creators make only one store.
    store = __atomic_load_n(&app->entity_lists, __ATOMIC_ACQUIRE);
    if (!store) {
        // If this allocation fails, null is published and callers return 0.
        store = new (std::nothrow) EntityListState();
        __atomic_store_n(&app->entity_lists, store, __ATOMIC_RELEASE);
    }
    return store;
}

// Caller holds the lock. Grows to at least `length` handles; never shrinks.
static int FitHandles(EntityListEntry* entry, int32_t length) {
    if (length <= entry->capacity) return 1;
    int64_t capacity = entry->capacity;
    if (capacity == 0) {
        // The first buffer holds 4 handles when up to 4 are asked for, and otherwise starts at 8
        // and doubles. For example, length 20 goes 8, 16, 32.
        capacity = length <= 4 ? 4 : 8;
    }
    while (capacity < length) capacity *= 2;
    // The int64 math keeps the doubling from overflowing before the cap.
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    Entity* handles = static_cast<Entity*>(realloc(entry->handles, sizeof(Entity) * (size_t)capacity));
    // On failure the old buffer and capacity are left as they were.
    if (!handles) return 0;
    entry->handles = handles;
    entry->capacity = (int32_t)capacity;
    return 1;
}

static int Fill(EntityListEntry* entry, const Entity* handles, int32_t length) {
    // A negative length becomes 0, and a null source fills the list with zero handles. memmove
    // allows the source to overlap the entry's own buffer.
    if (length < 0) length = 0;
    if (!FitHandles(entry, length)) return 0;
    if (length) {
        if (handles) {
            memmove(entry->handles, handles, sizeof(Entity) * (size_t)length);
        } else {
            memset(entry->handles, 0, sizeof(Entity) * (size_t)length);
        }
    }
    entry->length = length;
    return 1;
}

// Caller holds the lock.
static int32_t CreateLocked(EntityListState* store, const Entity* handles, int32_t length) {
    int32_t index;
    // Freed slots are reused first. The slot is taken from the top of the stack but popped only
    // after the fill succeeds.
    if (store->free_top > 0) {
        index = (int32_t)store->free_ids[store->free_top - 1];
    } else {
        if (store->used == store->capacity) {
            // The entry array doubles from 64, and new entries are zeroed so they start empty and
            // not live.
            int32_t capacity = store->capacity ? store->capacity * 2 : 64;
            EntityListEntry* lists =
                static_cast<EntityListEntry*>(realloc(store->lists, sizeof(EntityListEntry) * (size_t)capacity));
            if (!lists) return 0;
            memset(lists + store->capacity, 0, sizeof(EntityListEntry) * (size_t)(capacity - store->capacity));
            store->lists = lists;
            store->capacity = capacity;
        }
        index = store->used;
    }
    EntityListEntry* entry = &store->lists[index];
    if (!Fill(entry, handles, length)) {
        if (index == store->used) store->used++;  // keep the entry, not live
        return 0;
    }
    // A reused id is popped from the free stack; a fresh one extends used.
    if (store->free_top > 0 && (int32_t)store->free_ids[store->free_top - 1] == index) {
        store->free_top--;
    } else {
        store->used++;
    }
    entry->live = 1;
    store->version++;
    // Ids are index + 1, so 0 can mean failure or no list.
    return index + 1;
}

static EntityListEntry* LiveEntry(EntityListState* store, int32_t id) {
    // Ids outside 1..used, freed entries and a missing store all give null.
    if (!store || id <= 0 || id > store->used) return nullptr;
    EntityListEntry* entry = &store->lists[id - 1];
    return entry->live ? entry : nullptr;
}

int32_t EntityList_Create(App* app, const Entity* handles, int32_t length) {
    EntityListState* store = StoreOf(app, 1);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    return CreateLocked(store, handles, length);
}

int32_t EntityList_Clone(App* app, int32_t id) {
    EntityListState* store = StoreOf(app, 1);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    EntityListEntry* source = LiveEntry(store, id);
    if (!source) return 0;
    Entity* copy = nullptr;
    int32_t length = source->length;
    // The live handles are copied out before CreateLocked runs, since growing the entry array can
    // move the entry that source points to.
    if (length > 0) {
        copy = static_cast<Entity*>(malloc(sizeof(Entity) * (size_t)length));
        if (!copy) return 0;
        memcpy(copy, source->handles, sizeof(Entity) * (size_t)length);
    }
    int32_t clone = CreateLocked(store, copy, length);
    free(copy);
    return clone;
}

void EntityList_Free(App* app, int32_t id) {
    EntityListState* store = StoreOf(app, 0);
    if (!store) return;
    std::lock_guard<std::mutex> lock(store->mutex);
    EntityListEntry* entry = LiveEntry(store, id);
    if (!entry) return;
    // The free stack grows by doubling from 64 before the entry is released; if that growth fails,
    // the list stays live.
    if (store->free_top == store->free_capacity) {
        int32_t capacity = store->free_capacity ? store->free_capacity * 2 : 64;
        uint32_t* ids = static_cast<uint32_t*>(realloc(store->free_ids, sizeof(uint32_t) * (size_t)capacity));
        if (!ids) return;
        store->free_ids = ids;
        store->free_capacity = capacity;
    }
    entry->live = 0;
    // The buffer is kept for the next list that reuses this id; only the length is reset.
    entry->length = 0;
    store->free_ids[store->free_top++] = (uint32_t)(id - 1);
    store->version++;
}

int EntityList_Set(App* app, int32_t id, const Entity* handles, int32_t length) {
    EntityListState* store = StoreOf(app, 1);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    store->version++;
    EntityListEntry* entry = LiveEntry(store, id);
    if (!entry) return 0;
    // Replaces the whole contents, growing the buffer when needed.
    return Fill(entry, handles, length);
}

int EntityList_SetAt(App* app, int32_t id, int32_t position, Entity entity) {
    EntityListState* store = StoreOf(app, 1);
    if (!store) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    EntityListEntry* entry = LiveEntry(store, id);
    // Only existing positions can be overwritten; the list never grows here.
    if (!entry || position < 0 || position >= entry->length) return 0;
    entry->handles[position] = entity;
    store->version++;
    return 1;
}

const Entity* EntityList_Get(App* app, int32_t id, int32_t* out_length) {
    // The length is zeroed first, so callers see 0 on every null return.
    if (out_length) *out_length = 0;
    // No lock is taken, and create 0 means a context without any list reads as empty.
    EntityListEntry* entry = LiveEntry(StoreOf(app, 0), id);
    if (!entry || entry->length == 0) return nullptr;
    if (out_length) *out_length = entry->length;
    return entry->handles;
}

int32_t EntityLists_Version(App* app) {
    EntityListState* store = StoreOf(app, 0);
    return store ? store->version.load() : 0;
}

void EntityLists_Shutdown(App* app) {
    EntityListState* store = StoreOf(app, 0);
    if (!store) return;
    // Every allocated entry is visited, not only the used ones. The zeroed entries past used hold
    // null buffers.
    for (int32_t i = 0; i < store->capacity; i++) free(store->lists[i].handles);
    free(store->lists);
    free(store->free_ids);
    delete store;
    app->entity_lists = nullptr;
}
