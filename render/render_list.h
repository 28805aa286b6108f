#pragma once
// Render lists: the thread-safe submission lists through which everything that
// is not gathered from the world's components reaches the renderer. Adders
// append draw entries and instance rows under the list's lock; the Since calls
// stamp a value on everything added after a mark.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "render/render_lock.h"
#include "render/render_rows.h"

struct App;

// The sixteen row arrays of a list, in this order.
enum RenderListArray {
    RENDER_LIST_SPRITE_INSTANCES = 0,  // SpriteInstance
    RENDER_LIST_MESH_INSTANCES,        // MeshInstance
    RENDER_LIST_UI_INSTANCES,          // UIInstance
    RENDER_LIST_ENTRIES,               // DrawEntry
    RENDER_LIST_SILHOUETTES,           // SilhouetteRow
    RENDER_LIST_SPRITE_MASKS,          // SpriteMaskRow
    RENDER_LIST_SORTING_GROUPS,        // SortingGroupRow
    RENDER_LIST_ENTITY_GROUPS,         // EntityGroupRow
    RENDER_LIST_LINES,                 // LineRendererRow
    RENDER_LIST_LINE_POINTS,           // LinePoint3
    RENDER_LIST_LIGHTS,                // Light2DEntry
    RENDER_LIST_VOLUMES,               // VolumeRow
    RENDER_LIST_VOLUME_SHAPES,         // VolumeShapeRow
    RENDER_LIST_SHADOW_CASTERS,        // ShadowCasterRow
    RENDER_LIST_GI_EMITTERS,           // GIEmitterRow
    RENDER_LIST_CONVEX_PIECES,         // ConvexPiece
    RENDER_LIST_ARRAY_COUNT
};

// Bytes of one row of each array.
inline constexpr int32_t render_list_row_size[RENDER_LIST_ARRAY_COUNT] = {
    sizeof(SpriteInstance),  sizeof(MeshInstance),   sizeof(UIInstance),      sizeof(DrawEntry),
    sizeof(SilhouetteRow),   sizeof(SpriteMaskRow),  sizeof(SortingGroupRow), sizeof(EntityGroupRow),
    sizeof(LineRendererRow), sizeof(LinePoint3),     sizeof(Light2DEntry),    sizeof(VolumeRow),
    sizeof(VolumeShapeRow),  sizeof(ShadowCasterRow), sizeof(GIEmitterRow),   sizeof(ConvexPiece),
};

struct RenderArray {
    void* rows;
    int32_t count;
    int32_t capacity;
};

// One 88-byte property-block value entry (its fields belong to property blocks).
enum { PROPERTY_VALUE_BYTES = 88 };

// A block of the binding map: slot b holds the 1-based binding of property
// block b, 0 when the block is not bound this frame. Slots follow the header.
struct BlockMap {
    BlockMap* previous;  // older, smaller maps, kept until the frame ends
    int32_t capacity;
    int32_t reserved;
    uint32_t* Slots() { return reinterpret_cast<uint32_t*>(this + 1); }
};

struct BlockBinding {
    uint32_t block;
    int32_t snapshot_taken;
    int32_t first_value;
    int32_t value_count;
    int32_t first_buffer;  // -1 until the draw stage makes one
};

// The frame's property-block bindings: values a block had when an entry was
// drawn survive later changes to the block within the frame. The map pointer
// and its slots are read without the frame list's lock by block setters on any
// thread, so they are accessed atomically; everything else under the lock.
struct BlockBindingTable {
    BlockMap* map;  // newest first
    BlockBinding* bindings;
    int32_t binding_count;
    int32_t binding_capacity;
    uint8_t* values;  // PROPERTY_VALUE_BYTES per entry
    int32_t value_count;
    int32_t value_capacity;
};

// The list's lock: adders hold it for a few dozen nanoseconds (a screen of
// labels holds it over runs of adds, RenderListHold).
using RenderListMutex = RenderLock;

struct RenderList {
    RenderArray arrays[RENDER_LIST_ARRAY_COUNT];
    int32_t light_set;
    float light_direction[3];
    float light_color[4];
    float light_intensity;
    RenderListMutex mutex;
    BlockBindingTable* bindings;  // the frame list only
};

// A run of adds by one caller under one hold of the list's lock, for a
// caller that adds thousands of entries in a row (the UI's emission takes
// it twice per button otherwise). The lock is let go every
// RENDER_LIST_HOLD_ADDS adds, so another thread adding to the list waits no
// longer than that. A font's lock may be taken while it is held (and kept
// with it, Font_HoldForDraw), never the other way round.
enum { RENDER_LIST_HOLD_ADDS = 64 };
struct RenderListHold {
    RenderList* list;
    int32_t adds;                // adds since the lock was taken; -1 when it is not held
    ReentrantRenderLock* inner;  // a font's lock kept over the run too (Font_HoldForDraw), or null
};
inline RenderListHold RenderListHold_Begin(RenderList* list) { return RenderListHold{list, -1, nullptr}; }
inline void RenderListHold_LetGoInner(RenderListHold* hold) {
    if (!hold->inner) return;
    hold->inner->unlock();
    hold->inner = nullptr;
}
// Lets the lock go, and the inner one first: at the end of the run, and
// before a call that takes the list's lock itself.
inline void RenderListHold_LetGo(RenderListHold* hold) {
    RenderListHold_LetGoInner(hold);
    if (hold->adds < 0) return;
    hold->adds = -1;
    hold->list->mutex.unlock();
}
// Takes the list's lock unless the run holds it already.
inline void RenderListHold_Take(RenderListHold* hold) {
    if (hold->adds >= 0) return;
    hold->list->mutex.lock();
    hold->adds = 0;
}
// Before one add: the list's lock is held on return.
inline void RenderListHold_Add(RenderListHold* hold) {
    if (hold->adds >= RENDER_LIST_HOLD_ADDS) RenderListHold_LetGo(hold);
    RenderListHold_Take(hold);
    hold->adds++;
}
// The list's lock for one add: held by the caller's run when it has one,
// else taken here and let go at the end of the scope.
class RenderListAddLock {
public:
    RenderListAddLock(RenderList* list, RenderListHold* hold) : list_(list), hold_(hold) {
        if (hold_) RenderListHold_Add(hold_);
        else list_->mutex.lock();
    }
    ~RenderListAddLock() {
        if (!hold_) list_->mutex.unlock();
    }
    RenderListAddLock(const RenderListAddLock&) = delete;
    RenderListAddLock& operator=(const RenderListAddLock&) = delete;

private:
    RenderList* list_;
    RenderListHold* hold_;
};

// A mark of a list's fill state: the counts of the arrays the Since calls walk.
struct RenderListMark {
    int32_t entries;
    int32_t lights;
    int32_t volumes;
    int32_t lines;
    int32_t gi_emitters;
    int32_t shadow_casters;
};

RenderList* RenderList_Create(void);
void RenderList_Destroy(RenderList* list);
int32_t RenderList_EntryCount(RenderList* list);
void RenderList_Clear(RenderList* list);
RenderListMark RenderList_Mark(RenderList* list);
void RenderList_SetLight(RenderList* list, const float direction[3], const float color[4], float intensity);

void RenderList_AddSpriteMask(RenderList* list, const SpriteMask* mask, const float* world, uint32_t layer);
// Copies the points and the component into a line row; nothing for fewer
// than 2 points. A null matrix stores the identity.
void RenderList_AddLineRenderer(RenderList* list, const LineRenderer* line, const float* points, int32_t count,
                                const float* matrix);
int32_t RenderList_AddSortingGroup(RenderList* list, const SortingGroup* group, const float* world, int32_t parent);
void RenderList_SetEntityGroup(RenderList* list, Entity entity, int32_t group);

void RenderList_SetLayerSince(RenderList* list, RenderListMark mark, uint32_t layer);
void RenderList_SetSortingGroupSince(RenderList* list, RenderListMark mark, int32_t group);
void RenderList_SetOcclusionSince(RenderList* list, RenderListMark mark, uint32_t mode);
void RenderList_SetMaskInteractionSince(RenderList* list, RenderListMark mark, uint32_t mode);
void RenderList_SetMaterialSince(RenderList* list, RenderListMark mark, int32_t material);
void RenderList_SetPropertyBlockSince(RenderList* list, RenderListMark mark, int32_t block);
void RenderList_SetOwnerSince(RenderList* list, RenderListMark mark, Entity owner);

// The value an entry's property-block field takes for a block on the frame
// list: a binding slot with bit 31 set, or the block unchanged when it cannot
// be bound. Called with the frame list's lock held.
uint32_t BindOpen(BlockBindingTable* table, uint32_t block);
// The property-block field of a new entry: bound on the frame list, the
// block itself elsewhere. Called with the list's lock held.
inline int32_t RenderList_EntryBlock(RenderList* list, int32_t block) {
    return block != 0 && list->bindings ? int32_t(BindOpen(list->bindings, uint32_t(block))) : block;
}
// Called by every property-block setter before the block changes: a block
// bound this frame keeps the values it had, for the entries already drawn.
void Render_BlockWillChange(App* app, uint32_t block, const void* values, int32_t count);
// Resets the bindings at the end of a frame (no other thread may touch them).
void BlockBindings_Reset(BlockBindingTable* table);
void BlockBindings_Free(BlockBindingTable* table);

// Adds or reuses the last SilhouetteRow; writes its 1-based index. The caller
// holds the list's lock. 0 when the array cannot grow.
int EntrySilAdd(RenderList* list, const float color[4], int32_t material, int32_t* index);

// For adders, with the list's lock held: makes room for `rows` more rows of
// one array and returns the first free row (at the array's count), or null
// when the array cannot grow. The count is not changed. Room already there
// is found inline: adders reserve once or twice per call.
void* RenderList_Grow(RenderList* list, int array, int32_t rows);
inline void* RenderList_Reserve(RenderList* list, int array, int32_t rows) {
    if (list && array >= 0 && array < RENDER_LIST_ARRAY_COUNT && rows >= 0) {
        RenderArray& a = list->arrays[array];
        if (rows <= a.capacity - a.count)
            return static_cast<uint8_t*>(a.rows) + size_t(a.count) * size_t(render_list_row_size[array]);
    }
    return RenderList_Grow(list, array, rows);
}

template <typename Row>
inline Row* RenderList_Rows(RenderList* list, int array) {
    return static_cast<Row*>(list->arrays[array].rows);
}
