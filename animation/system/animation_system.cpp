// The animation system's life in the engine context, the growth rule of its
// arrays, the pending queue and the refresh of edited asset files.

#include "animation/system/animation_system.h"

#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/clips/clip_internal.h"
#include "animation/controllers/controller_internal.h"

// Keeps the animation system's lifetime in the engine context and the storage helpers it relies
// on. Arrays grow through Anim_Grow, while tables and their time arrays grow through
// Anim_GrowTable with one shared capacity. Runtime blocks come from a chunk allocator with free
// lists per size, and clip lengths are cached per handle and revision. Animation_Init creates the
// state once and Animation_Shutdown frees what it owns. Animation_RefreshAssets reloads any clip,
// controller or mask whose file time changed.
int Anim_Grow(void** array, int32_t* capacity, int32_t needed, size_t element_size) {
    if (needed <= *capacity) return 1;
    // A capacity of 0 or less starts at 8 and then doubles; needed 20 from 0 goes 8, 16, 32. The
    // 64-bit counter lets doubling pass INT32_MAX without overflow.
    int64_t grown = *capacity > 0 ? *capacity : 8;
    while (grown < needed) grown *= 2;
    // The doubled count is clamped so the stored capacity still fits in 32 bits.
    if (grown > INT32_MAX) grown = INT32_MAX;
    void* memory = realloc(*array, size_t(grown) * element_size);
    if (!memory) return 0;
    int32_t old = *capacity > 0 ? *capacity : 0;
    // Only the part past the old capacity is zeroed; existing items keep their values.
    memset(static_cast<char*>(memory) + size_t(old) * element_size, 0, size_t(grown - old) * element_size);
    *array = memory;
    *capacity = int32_t(grown);
    return 1;
}

int Anim_GrowTable(void** rows, uint64_t** times, int32_t* capacity, int32_t needed, size_t row_size) {
    if (needed <= *capacity) return 1;
    int32_t old = *capacity;
    int32_t rows_capacity = old;
    if (!Anim_Grow(rows, &rows_capacity, needed, row_size)) return 0;
    // Until the times have grown too the old capacity stands; the larger rows
    // array is simply reallocated again by the next attempt.
    int32_t times_capacity = old;
    // Times grow to the rows' new capacity, so both arrays share one size.
    if (!Anim_Grow(reinterpret_cast<void**>(times), &times_capacity, rows_capacity, sizeof(uint64_t))) return 0;
    *capacity = rows_capacity;
    return 1;
}

int AnimPending_Push(AnimationState* system, const AnimPendingCall* call) {
    // A count of INT32_MAX cannot be incremented, so the push is refused.
    if (!system || system->pending_count == INT32_MAX ||
        !Anim_GrowTo(&system->pending, &system->pending_capacity, system->pending_count + 1))
        return 0;
    system->pending[system->pending_count++] = *call;
    return 1;
}

// Sizes past the largest unit count, and sanitized builds (whose checks
// need each block apart), take memory of their own.
#if defined(__SANITIZE_ADDRESS__)
static const bool kOwnBlocks = true;
#else
static const bool kOwnBlocks = false;
#endif

void* Anim_BlockAlloc(AnimationState* system, size_t bytes) {
    // Sizes round up to whole 64-byte units: 100 bytes takes 2 units (128 bytes), and 0 bytes
    // still takes 1.
    size_t units = (bytes + ANIM_BLOCK_UNIT - 1) / ANIM_BLOCK_UNIT;
    if (units == 0) units = 1;
    void* block = nullptr;
    if (kOwnBlocks || units > ANIM_BLOCK_SIZES) {
        block = aligned_alloc(ANIM_BLOCK_UNIT, units * ANIM_BLOCK_UNIT);
    } else if (system->free_blocks[units]) {
        block = system->free_blocks[units];
        memcpy(&system->free_blocks[units], block, sizeof(void*));
    } else {
        // When the newest chunk cannot hold the block a new chunk is started, and the rest of the
        // old chunk is not used again.
        if (system->block_left < units * ANIM_BLOCK_UNIT) {
            // The chunk's first line links it to the older chunks.
            char* chunk = static_cast<char*>(aligned_alloc(ANIM_BLOCK_UNIT, ANIM_BLOCK_CHUNK));
            if (!chunk) return nullptr;
            reinterpret_cast<AnimBlockChunk*>(chunk)->next = system->block_chunks;
            system->block_chunks = reinterpret_cast<AnimBlockChunk*>(chunk);
            system->block_next = chunk + ANIM_BLOCK_UNIT;
            system->block_left = ANIM_BLOCK_CHUNK - ANIM_BLOCK_UNIT;
        }
        block = system->block_next;
        system->block_next += units * ANIM_BLOCK_UNIT;
        system->block_left -= units * ANIM_BLOCK_UNIT;
    }
    // Every block, reused or new, is returned zero-filled.
    if (block) memset(block, 0, units * ANIM_BLOCK_UNIT);
    return block;
}

void Anim_BlockFree(AnimationState* system, void* block, size_t bytes) {
    if (!block) return;
    // The byte count must match the one given at allocation, so the block returns to its own size
    // list or to free.
    size_t units = (bytes + ANIM_BLOCK_UNIT - 1) / ANIM_BLOCK_UNIT;
    if (units == 0) units = 1;
    if (kOwnBlocks || units > ANIM_BLOCK_SIZES) {
        free(block);
        return;
    }
    memcpy(block, &system->free_blocks[units], sizeof(void*));
    system->free_blocks[units] = block;
}

uint64_t Anim_ClipEpoch(const AnimationState* system) {
    uint64_t sum = 0;
    // Each revision is added read as uint32_t.
    for (int32_t i = 0; system && i < system->clip_count; i++) sum += uint32_t(system->clips[i].revision);
    return sum;
}

float Anim_ClipLength(App* app, int32_t handle) {
    AnimationState* system = Animation_System(app);
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip) return 0;
    // The stamp is revision + 1 so that a zero-filled stamp never matches. A revision whose stamp
    // wraps to 0 is never cached.
    int32_t stamp = int32_t(uint32_t(clip->revision) + 1u);
    if (handle < system->clip_length_capacity && stamp != 0 && system->clip_length_stamps[handle] == stamp)
        return system->clip_lengths[handle];
    float length = AnimationClip_Length(app, handle);
    int32_t capacity = system->clip_length_capacity;
    // Both arrays must grow before the new capacity is stored. If either fails, the length is
    // still returned but not kept.
    if (Anim_GrowTo(&system->clip_lengths, &capacity, handle + 1)) {
        int32_t stamps_capacity = system->clip_length_capacity;
        if (Anim_GrowTo(&system->clip_length_stamps, &stamps_capacity, capacity)) {
            system->clip_length_capacity = capacity;
            system->clip_lengths[handle] = length;
            system->clip_length_stamps[handle] = stamp;
        }
    }
    return length;
}

int Animation_Init(App* app) {
    if (!app) return 0;
    // Calling it again on a running system changes nothing.
    if (app->animation) return 1;
    AnimationState* system = static_cast<AnimationState*>(calloc(1, sizeof(AnimationState)));
    if (!system) return 0;
    app->animation = system;
    Clip_New(system);
    // Setting the count to 1 reserves controller slot 0.
    if (Anim_GrowTableTo(&system->controllers, &system->controller_times, &system->controller_capacity, 1))
        system->controller_count = 1;
    return 1;
}

void Animation_Shutdown(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system) return;
    // Runtimes are reset before the asset tables they refer to are cleared.
    Animation_ResetAnimators(app);
    for (int32_t i = 0; i < system->clip_count; i++) Clip_Empty(&system->clips[i]);
    for (int32_t i = 0; i < system->controller_count; i++) ClearController(&system->controllers[i]);
    for (int32_t i = 0; i < system->mask_count; i++) {
        AvatarMask* mask = &system->masks[i];
        free(mask->paths);
        mask->paths = nullptr;
        mask->path_count = mask->path_capacity = 0;
        mask->transforms_only = 0;
    }
    free(system->masks);
    free(system->mask_times);
    free(system->clips);
    free(system->clip_times);
    free(system->controllers);
    free(system->controller_times);
    free(system->runtimes);
    free(system->runtime_index);
    free(system->pending);
    free(system->clip_lengths);
    free(system->clip_length_stamps);
    // Chunks are linked through their first line, so walking that list frees the whole block
    // store.
    for (AnimBlockChunk* chunk = system->block_chunks; chunk;) {
        AnimBlockChunk* next = chunk->next;
        free(chunk);
        chunk = next;
    }
    free(system->evaluation_sums);
    // Every slot up to plan_capacity is passed to AnimBindingSet_Free, whether used or not.
    for (int32_t i = 0; i < system->plan_capacity; i++) AnimBindingSet_Free(&system->plans[i].maps);
    free(system->plans);
    free(system);
    app->animation = nullptr;
}

void Animation_RefreshAssets(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system) return;
    // Slot 0 and records without a path are skipped. A file that disappeared reports time 0, which
    // differs from any nonzero stored time and so also triggers a reload.
    for (int32_t i = 1; i < system->clip_count; i++) {
        if (!system->clips[i].path[0]) continue;
        if (AnimFile_Time(app, system->clips[i].path) != system->clip_times[i]) ReloadClip(app, i);
    }
    for (int32_t i = 1; i < system->controller_count; i++) {
        if (!system->controllers[i].path[0]) continue;
        if (AnimFile_Time(app, system->controllers[i].path) != system->controller_times[i]) ReloadController(app, i);
    }
    for (int32_t i = 1; i < system->mask_count; i++) {
        if (!system->masks[i].path[0]) continue;
        if (AnimFile_Time(app, system->masks[i].path) != system->mask_times[i]) ReloadMask(app, i);
    }
}
