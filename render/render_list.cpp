// Render lists: creation, clearing, marks, the side-row adders, the Since
// calls and the frame list's property-block bindings.

#include "render/render_list.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "render/renderer.h"

namespace {

// The growth every list array shares: 256 rows when empty, then doubling
// until the rows fit. Nothing ever shrinks.
int GrowRows(void** rows, int32_t* capacity, int32_t count, int32_t add, size_t row_size) {
    // A negative add fails at once. The sum is taken in 64 bits so count + add cannot wrap before
    // it is tested against the capacity and INT32_MAX.
    if (add < 0) return 0;
    int64_t needed = int64_t(count) + add;
    if (needed <= *capacity) return 1;
    if (needed > INT32_MAX) return 0;
    // Worked sizes: an empty array that needs 300 rows starts at 256 and the loop doubles it to
    // 512. An array of 256 that needs 257 is doubled first to 512.
    int64_t grown = *capacity > 0 ? *capacity : 256;
    if (*capacity > 0) grown *= 2;
    while (grown < needed) grown *= 2;
    // The clamp only trims the last doubling, since needed is already known to be at most
    // INT32_MAX.
    if (grown > INT32_MAX) grown = INT32_MAX;
    // On failure realloc leaves the old block in place. *rows and *capacity are untouched, so the
    // rows already added survive a failed add.
    void* memory = realloc(*rows, size_t(grown) * row_size);
    if (!memory) return 0;
    *rows = memory;
    *capacity = int32_t(grown);
    return 1;
}

// A negative mark is walked from row 0. A mark past the count makes the Since loop run zero times.
int32_t From(int32_t mark) { return mark > 0 ? mark : 0; }

// This acquire load pairs with the release store in StoreSlot, because Render_BlockWillChange
// reads slots from other threads without the list's lock. The const_cast is there only because
// atomic_ref needs a mutable object.
uint32_t LoadSlot(const BlockMap* map, uint32_t block) {
    return std::atomic_ref<uint32_t>(const_cast<BlockMap*>(map)->Slots()[block]).load(std::memory_order_acquire);
}

void StoreSlot(BlockMap* map, uint32_t block, uint32_t value) {
    std::atomic_ref<uint32_t>(map->Slots()[block]).store(value, std::memory_order_release);
}

// This acquire load pairs with StoreMap's release, so a thread that sees a new map also sees the
// slots copied into it before it was published.
BlockMap* LoadMap(BlockBindingTable* table) {
    return std::atomic_ref<BlockMap*>(table->map).load(std::memory_order_acquire);
}

void StoreMap(BlockBindingTable* table, BlockMap* map) {
    std::atomic_ref<BlockMap*>(table->map).store(map, std::memory_order_release);
}

// Stored as a mask's world matrix when RenderList_AddSpriteMask gets a null one.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Value-initialization zeroes every array (null rows, count and capacity 0), leaves light_set at 0
// and bindings null. Null is returned when allocation fails.
RenderList* RenderList_Create(void) {
    return new (std::nothrow) RenderList();
}

void RenderList_Destroy(RenderList* list) {
    if (!list) return;
    // Only the row storage belongs to the list. A binding table named by bindings is not freed
    // here.
    for (RenderArray& array : list->arrays) free(array.rows);
    delete list;
}

int32_t RenderList_EntryCount(RenderList* list) {
    return list ? list->arrays[RENDER_LIST_ENTRIES].count : 0;
}

void RenderList_Clear(RenderList* list) {
    if (!list) return;
    // Counts drop to 0 but capacities and rows stay, so the next frame reuses the memory. The
    // bindings are left alone.
    for (RenderArray& array : list->arrays) array.count = 0;
    list->light_set = 0;
}

RenderListMark RenderList_Mark(RenderList* list) {
    // A null list yields all zeros, so a Since call given this mark would walk its arrays from the
    // start.
    RenderListMark mark{};
    if (!list) return mark;
    mark.entries = list->arrays[RENDER_LIST_ENTRIES].count;
    mark.lights = list->arrays[RENDER_LIST_LIGHTS].count;
    mark.volumes = list->arrays[RENDER_LIST_VOLUMES].count;
    mark.lines = list->arrays[RENDER_LIST_LINES].count;
    mark.gi_emitters = list->arrays[RENDER_LIST_GI_EMITTERS].count;
    mark.shadow_casters = list->arrays[RENDER_LIST_SHADOW_CASTERS].count;
    return mark;
}

void RenderList_SetLight(RenderList* list, const float direction[3], const float color[4], float intensity) {
    if (!list) return;
    // A null direction or colour keeps the previous one, but the intensity and light_set are
    // written every time.
    if (direction) memcpy(list->light_direction, direction, sizeof list->light_direction);
    if (color) memcpy(list->light_color, color, sizeof list->light_color);
    list->light_intensity = intensity;
    list->light_set = 1;
}

void* RenderList_Grow(RenderList* list, int array, int32_t rows) {
    if (!list || array < 0 || array >= RENDER_LIST_ARRAY_COUNT) return nullptr;
    RenderArray& a = list->arrays[array];
    // A negative rows count makes GrowRows fail, so the result is null.
    if (!GrowRows(&a.rows, &a.capacity, a.count, rows, size_t(render_list_row_size[array]))) return nullptr;
    return static_cast<uint8_t*>(a.rows) + size_t(a.count) * size_t(render_list_row_size[array]);
}

void RenderList_AddSpriteMask(RenderList* list, const SpriteMask* mask, const float* world, uint32_t layer) {
    if (!list || !mask) return;
    // Takes the list's lock itself, so a caller inside a RenderListHold run has to let go first.
    std::lock_guard lock(list->mutex);
    SpriteMaskRow* row = static_cast<SpriteMaskRow*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_MASKS, 1));
    if (!row) return;
    // Zeroing first means any field not set below reads as 0.
    memset(row, 0, sizeof *row);
    row->mask = *mask;
    memcpy(row->world, world ? world : kIdentity, sizeof row->world);
    // A layer past 31 falls back to layer 0; for example layer 40 is stored as 0.
    row->layer = layer < 32 ? uint8_t(layer) : 0;
    list->arrays[RENDER_LIST_SPRITE_MASKS].count++;
}

int32_t RenderList_AddSortingGroup(RenderList* list, const SortingGroup* group, const float* world, int32_t parent) {
    if (!list || !group) return -1;
    std::lock_guard lock(list->mutex);
    // The reference stays valid across the Reserve because only the rows pointer inside the
    // RenderArray is reallocated.
    RenderArray& groups = list->arrays[RENDER_LIST_SORTING_GROUPS];
    SortingGroupRow* row = static_cast<SortingGroupRow*>(RenderList_Reserve(list, RENDER_LIST_SORTING_GROUPS, 1));
    if (!row) return -1;
    memset(row, 0, sizeof *row);
    row->group = *group;
    // With no world matrix the position stays at the zeros from the memset. Otherwise elements 12
    // to 14 of the matrix are taken.
    if (world) {
        row->position[0] = world[12];
        row->position[1] = world[13];
        row->position[2] = world[14];
    }
    // A parent has to be a group already in the list. A group therefore cannot name itself or a
    // later group, which keeps the chain free of loops. With 3 groups, parent 5 becomes -1.
    row->parent = parent >= 0 && parent < groups.count ? parent : -1;
    // Returns the new group's 0-based index, then counts it.
    return groups.count++;
}

void RenderList_SetEntityGroup(RenderList* list, Entity entity, int32_t group) {
    // An entity whose generation is 0 is ignored, as is a negative group.
    if (!list || Entity_GenerationOf(entity) == 0 || group < 0) return;
    std::lock_guard lock(list->mutex);
    // The group is checked under the lock because another thread may be adding groups.
    if (group >= list->arrays[RENDER_LIST_SORTING_GROUPS].count) return;
    EntityGroupRow* row = static_cast<EntityGroupRow*>(RenderList_Reserve(list, RENDER_LIST_ENTITY_GROUPS, 1));
    if (!row) return;
    memset(row, 0, sizeof *row);
    row->entity = entity;
    // Stored 1-based so that 0 means no group; group 0 becomes 1.
    row->sorting_group = group + 1;
    list->arrays[RENDER_LIST_ENTITY_GROUPS].count++;
}

// ---------------------------------------------------------------- Since calls

namespace {

// Calls write(row) for every row of the array from the mark to its count.
template <typename Row, typename Write>
void Since(RenderList* list, int array, int32_t mark, Write write) {
    RenderArray& a = list->arrays[array];
    Row* rows = static_cast<Row*>(a.rows);
    for (int32_t i = From(mark); i < a.count; i++) write(rows[i]);
}

}  // namespace

void RenderList_SetLayerSince(RenderList* list, RenderListMark mark, uint32_t layer) {
    if (!list || layer > 31) return;
    const uint8_t value = uint8_t(layer);
    std::lock_guard lock(list->mutex);
    // Five arrays are stamped here; shadow casters keep their layer. A layer past 31 leaves
    // everything unchanged rather than falling back to 0.
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) { e.layer = value; });
    Since<Light2DEntry>(list, RENDER_LIST_LIGHTS, mark.lights, [&](Light2DEntry& r) { r.layer = value; });
    Since<VolumeRow>(list, RENDER_LIST_VOLUMES, mark.volumes, [&](VolumeRow& r) { r.layer = value; });
    Since<LineRendererRow>(list, RENDER_LIST_LINES, mark.lines, [&](LineRendererRow& r) { r.layer = value; });
    Since<GIEmitterRow>(list, RENDER_LIST_GI_EMITTERS, mark.gi_emitters, [&](GIEmitterRow& r) { r.layer = value; });
}

void RenderList_SetSortingGroupSince(RenderList* list, RenderListMark mark, int32_t group) {
    if (!list) return;
    std::lock_guard lock(list->mutex);
    // An unknown group clears the field to 0. For example group 2 in a list of 5 groups is stored
    // as 3.
    const int32_t value = group >= 0 && group < list->arrays[RENDER_LIST_SORTING_GROUPS].count ? group + 1 : 0;
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) { e.sorting_group = value; });
    Since<LineRendererRow>(list, RENDER_LIST_LINES, mark.lines, [&](LineRendererRow& r) { r.sorting_group = value; });
    Since<ShadowCasterRow>(list, RENDER_LIST_SHADOW_CASTERS, mark.shadow_casters,
                           [&](ShadowCasterRow& r) { r.sorting_group = value; });
}

void RenderList_SetOcclusionSince(RenderList* list, RenderListMark mark, uint32_t mode) {
    if (!list) return;
    // Modes 1 to 3 are kept and anything else becomes 0. Only sprite entries take the value.
    const uint8_t value = mode >= 1 && mode <= 3 ? uint8_t(mode) : 0;
    std::lock_guard lock(list->mutex);
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) {
        if (e.kind == DRAW_ENTRY_SPRITES) e.occlusion = value;
    });
}

void RenderList_SetMaskInteractionSince(RenderList* list, RenderListMark mark, uint32_t mode) {
    if (!list) return;
    // Only modes 1 and 2 are kept. The value goes on sprite and mesh entries alike.
    const uint8_t value = mode == 1 || mode == 2 ? uint8_t(mode) : 0;
    std::lock_guard lock(list->mutex);
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) {
        if (e.kind == DRAW_ENTRY_SPRITES || e.kind == DRAW_ENTRY_MESH) e.mask_interaction = value;
    });
}

void RenderList_SetMaterialSince(RenderList* list, RenderListMark mark, int32_t material) {
    if (!list) return;
    std::lock_guard lock(list->mutex);
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) {
        // The material is stored as given, without checks, on sprite entries only.
        if (e.kind == DRAW_ENTRY_SPRITES) e.material = material;
    });
}

void RenderList_SetPropertyBlockSince(RenderList* list, RenderListMark mark, int32_t block) {
    if (!list) return;
    std::lock_guard lock(list->mutex);
    // Block 0, a list with no binding table, or a mark with no entries after it leaves the raw
    // block value in place.
    int32_t value = block;
    // A block on the frame list is bound once, so every entry stamped here
    // draws with the values the block has now.
    if (block != 0 && From(mark.entries) < list->arrays[RENDER_LIST_ENTRIES].count && list->bindings)
        value = int32_t(BindOpen(list->bindings, uint32_t(block)));
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) {
        if (e.kind == DRAW_ENTRY_SPRITES || e.kind == DRAW_ENTRY_MESH) e.property_block = value;
    });
}

void RenderList_SetOwnerSince(RenderList* list, RenderListMark mark, Entity owner) {
    if (!list) return;
    std::lock_guard lock(list->mutex);
    Since<DrawEntry>(list, RENDER_LIST_ENTRIES, mark.entries, [&](DrawEntry& e) { e.owner = owner; });
}

// ---------------------------------------------------------------- silhouettes

int EntrySilAdd(RenderList* list, const float color[4], int32_t material, int32_t* index) {
    // A run of entries with the same colour and material shares one row, and the index written is
    // 1-based. With 3 rows and a match on the last, index is 3; a new row makes it 4.
    if (!list || !color) return 0;
    RenderArray& rows = list->arrays[RENDER_LIST_SILHOUETTES];
    if (rows.count > 0) {
        const SilhouetteRow& last = static_cast<SilhouetteRow*>(rows.rows)[rows.count - 1];
        // memcmp compares bit patterns, so 0.0 and -0.0 count as different colours.
        if (memcmp(last.color, color, sizeof last.color) == 0 && last.material == material) {
            if (index) *index = rows.count;
            return 1;
        }
    }
    SilhouetteRow* row = static_cast<SilhouetteRow*>(RenderList_Reserve(list, RENDER_LIST_SILHOUETTES, 1));
    if (!row) return 0;
    memcpy(row->color, color, sizeof row->color);
    row->material = material;
    rows.count++;
    if (index) *index = rows.count;
    return 1;
}

// ---------------------------------------------------------------- property-block bindings

uint32_t BindOpen(BlockBindingTable* table, uint32_t block) {
    // Blocks above 24 bits are returned unbound. Bit 31 set on a bound result tells the two cases
    // apart.
    if (!table || block > 0xFFFFFFu) return block;
    BlockMap* map = table->map;  // only this thread, under the lock, replaces it
    if (!map || int64_t(block) >= map->capacity) {
        // The new capacity is always larger than the block. With no map and block 300, 256 doubles
        // to 512. A map of 256 with block 700 goes 512, then 1024.
        int64_t capacity = !map ? 256 : (map->capacity > 0 ? int64_t(map->capacity) * 2 : 256);
        while (capacity <= int64_t(block)) capacity *= 2;
        // calloc zeroes the slots, so every slot past the old capacity reads as unbound.
        BlockMap* grown = static_cast<BlockMap*>(calloc(1, sizeof(BlockMap) + size_t(capacity) * sizeof(uint32_t)));
        if (!grown) return block;
        grown->capacity = int32_t(capacity);
        // The old map is chained rather than freed because a lock-free reader may still hold it.
        // BlockBindings_Reset frees the chain.
        grown->previous = map;
        if (map)
            for (int32_t i = 0; i < map->capacity; i++) grown->Slots()[i] = LoadSlot(map, uint32_t(i));
        StoreMap(table, grown);  // published only once its slots are in place
        map = grown;
    }
    uint32_t slot = LoadSlot(map, block);
    // A first binding this frame starts with no snapshot and with first_buffer at -1.
    if (slot == 0) {
        if (!GrowRows(reinterpret_cast<void**>(&table->bindings), &table->binding_capacity, table->binding_count, 1,
                      sizeof(BlockBinding)))
            return block;
        table->bindings[table->binding_count] = BlockBinding{block, 0, 0, 0, -1};
        // The slot holds the 1-based binding index, so 0 keeps meaning unbound.
        slot = uint32_t(++table->binding_count);
        StoreSlot(map, block, slot);
    }
    // Slot 1 gives 0x80000000: the 0-based binding index with bit 31 set.
    return (slot - 1) | 0x80000000u;
}

void Render_BlockWillChange(App* app, uint32_t block, const void* values, int32_t count) {
    if (!app || !app->renderer || !app->renderer->frame_list) return;
    // Block 0 and blocks above 24 bits are never bound, so they have nothing to save.
    if (block < 1 || block > 0xFFFFFFu) return;
    Renderer* renderer = app->renderer;
    BlockBindingTable* table = &renderer->bindings;
    // The early test runs without the lock: a block not bound this frame,
    // the common case, costs no lock at all.
    BlockMap* map = LoadMap(table);
    if (!map || int64_t(block) >= map->capacity || LoadSlot(map, block) == 0) return;

    std::lock_guard lock(renderer->frame_list->mutex);
    // The map is read again under the lock, since BindOpen may have replaced it after the
    // lock-free test. Only holders of this lock replace it, so a plain read is enough.
    map = table->map;
    if (!map || int64_t(block) >= map->capacity) return;
    uint32_t b = LoadSlot(map, block);
    if (b == 0 || int64_t(b) > table->binding_count) return;
    // Null values or a non-positive count record a snapshot of zero values.
    if (!values || count <= 0) count = 0;
    int32_t first = table->value_count;
    if (count > 0) {
        if (!GrowRows(reinterpret_cast<void**>(&table->values), &table->value_capacity, table->value_count, count,
                      PROPERTY_VALUE_BYTES)) {
            // When the values cannot be stored the slot is still cleared, and the binding's fields
            // stay as they were.
            StoreSlot(map, block, 0);
            return;
        }
        // Snapshots are appended one after another. first is the index of this snapshot's first
        // 88-byte entry.
        memcpy(table->values + size_t(first) * PROPERTY_VALUE_BYTES, values, size_t(count) * PROPERTY_VALUE_BYTES);
    }
    BlockBinding& binding = table->bindings[b - 1];
    binding.snapshot_taken = 1;
    binding.first_value = first;
    binding.value_count = count;
    table->value_count += count;
    // Clearing the slot makes the next entry stamped with this block open a new binding. If block
    // 5 sits on binding 1 and changes, binding 1 keeps the old values and the next entry gets
    // binding 2.
    StoreSlot(map, block, 0);
}

void BlockBindings_Reset(BlockBindingTable* table) {
    if (!table) return;
    BlockMap* map = table->map;
    // Only the slots of blocks bound this frame are cleared, not the whole map, which keeps its
    // capacity.
    for (int32_t i = 0; i < table->binding_count; i++) {
        uint32_t block = table->bindings[i].block;
        if (map && int64_t(block) < map->capacity) StoreSlot(map, block, 0);
    }
    table->binding_count = 0;
    table->value_count = 0;
    if (map) {
        // Older maps are freed only here, when no other thread may touch the table; the newest map
        // is kept.
        BlockMap* old = map->previous;
        map->previous = nullptr;
        while (old) {
            BlockMap* next = old->previous;
            free(old);
            old = next;
        }
    }
}

void BlockBindings_Free(BlockBindingTable* table) {
    if (!table) return;
    BlockMap* map = table->map;
    // Unlike a reset, this frees the newest map too.
    while (map) {
        BlockMap* next = map->previous;
        free(map);
        map = next;
    }
    free(table->bindings);
    free(table->values);
    // Zeroing the table lets a later BindOpen start again from a fresh map.
    memset(table, 0, sizeof *table);
}
