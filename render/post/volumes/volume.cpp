// The Volume component and the volume items of render lists.

#include "render/post/volumes/volume.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "physics2d/physics2d.h"
#include "render/render_list.h"
#include "world/types/engine_types.h"

// Shape rows are copied into the list with memcpy and read back as ColliderShape2D by the blend,
// so the two types must have the same size.
static_assert(sizeof(VolumeShapeRow) == sizeof(ColliderShape2D), "a shape row holds one ColliderShape2D");

// The record is zeroed first, so a new volume has no blend distance, priority 0 and profile 0
// (none), and blends nothing until a profile is set. It is then made global at full weight.
void Volume_OnAdd(App*, void* record, Entity) {
    Volume* volume = static_cast<Volume*>(record);
    memset(volume, 0, sizeof *volume);
    volume->is_global = 1;
    volume->weight = 1.0f;
}

namespace {

const KST_FieldDesc volume_fields[] = {
    {"is_global", FIELD_BOOL, offsetof(Volume, is_global)},
    {"blend_distance", FIELD_FLOAT, offsetof(Volume, blend_distance)},
    {"weight", FIELD_FLOAT, offsetof(Volume, weight)},
    {"priority", FIELD_FLOAT, offsetof(Volume, priority)},
    {"profile", FIELD_VOLUME_PROFILE, offsetof(Volume, profile)},
};

}  // namespace

const KST_TypeDesc volume_desc = {
    "Volume", sizeof(Volume), alignof(Volume), 0, 0, 0, 0,
    volume_fields, int32_t(sizeof volume_fields / sizeof volume_fields[0]), nullptr, nullptr, nullptr,
    Volume_OnAdd, nullptr, nullptr, nullptr,
};

void RenderList_AddVolume(RenderList* list, const Volume* volume, const ColliderShape2D* shapes, int32_t count) {
    if (!list || !volume) return;
    if (count < 0 || !shapes) count = 0;
    // The lock spans both reservations and both count updates, so appends from different threads
    // cannot interleave their shape spans.
    std::lock_guard lock(list->mutex);
    // Both arrays grow before either count moves, so a failure changes nothing.
    void* shape_rows = RenderList_Reserve(list, RENDER_LIST_VOLUME_SHAPES, count);
    VolumeRow* row = static_cast<VolumeRow*>(RenderList_Reserve(list, RENDER_LIST_VOLUMES, 1));
    // Nothing is written when either reservation failed. With no shapes a null shape reservation
    // is accepted.
    if (!row || (count > 0 && !shape_rows)) return;
    RenderArray& shape_array = list->arrays[RENDER_LIST_VOLUME_SHAPES];
    memset(row, 0, sizeof *row);
    row->is_global = volume->is_global;
    row->blend_distance = volume->blend_distance;
    row->weight = volume->weight;
    row->priority = volume->priority;
    row->profile = volume->profile;
    // The shape count has not moved yet, so first_shape indexes the first reserved row. For
    // example, 5 shapes already listed and 3 added give first_shape 5 and shape_count 3, and the
    // count becomes 8.
    row->first_shape = shape_array.count;
    row->shape_count = count;
    // Layer 0 is excluded from a view only when bit 0 of its excluded_volumes is set.
    row->layer = 0;
    if (count > 0) memcpy(shape_rows, shapes, size_t(count) * sizeof(ColliderShape2D));
    shape_array.count += count;
    list->arrays[RENDER_LIST_VOLUMES].count++;
}
