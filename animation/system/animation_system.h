#pragma once
// The animation system: the engine context's animation member. It owns the
// three asset tables (clips, controllers, masks; slot 0 of each is an empty
// record never handed out), the animator runtimes of the world and the queue
// of pending side effects. Main thread only.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/binding/anim_binding.h"
#include "animation/clips/animation_clip.h"
#include "animation/controllers/animator_controller.h"
#include "animation/masks/avatar_mask.h"
#include "animation/system/pending_calls.h"
#include "core/app.h"

struct AnimatorRuntime;

// The clip maps the runtimes of one controller share when their clips bound
// alike (every entity of the same make): steps then read one copy of the
// maps instead of one per runtime.
struct AnimControllerPlan {
    uint32_t revision_stamp;       // the controller's revision + 1 when built, 0 for none
    uint32_t generation;           // grows at every rebuild; runtimes keep the one they adopted
    AnimBindingSet maps;           // maps and map table only, no bindings
};

// A blend-tree state's weighted clips as a step's length walk found them
// (trees whose weighted children are all clips), kept so that the
// evaluation of the same step need not walk the tree again.
enum { ANIM_STEP_WALKS = 8, ANIM_WALK_CLIPS = 8 };
struct AnimStateWalk {
    const AnimatorRuntime* runtime;
    const AnimatorState* state;
    int32_t count;
    int32_t clips[ANIM_WALK_CLIPS];
    const AnimationClip* records[ANIM_WALK_CLIPS];   // null for a bad handle
    float lengths[ANIM_WALK_CLIPS];
    float weights[ANIM_WALK_CLIPS];
};

// Runtime records and their hot blocks come from chunks the system keeps, in
// whole cache lines and in the order runtimes are made, so that a pass over
// the runtimes walks memory forward; freed blocks wait in a list per size.
enum { ANIM_BLOCK_UNIT = 64, ANIM_BLOCK_SIZES = 64, ANIM_BLOCK_CHUNK = 1 << 20 };
struct AnimBlockChunk {
    AnimBlockChunk* next;
};

struct AnimationState {
    AnimationClip* clips;
    uint64_t* clip_times;          // file time when last read or written, 0 for none
    int32_t clip_count, clip_capacity;
    AnimatorController* controllers;
    uint64_t* controller_times;
    int32_t controller_count, controller_capacity;
    AvatarMask* masks;             // slot 0 made on first use
    uint64_t* mask_times;
    int32_t mask_count, mask_capacity;
    AnimatorRuntime** runtimes;    // dense list of live runtimes
    int32_t runtime_count, runtime_capacity;
    int32_t* runtime_index;        // by entity slot: dense index + 1, 0 for none
    int32_t runtime_index_size;
    AnimPendingCall* pending;
    int32_t pending_count, pending_capacity;
    int32_t flushing;              // 1 while the pending queue is applied
    uint64_t clip_epoch;           // sum of all clip revisions at the last animator pass
    float* clip_lengths;           // by clip handle: the length, valid while its stamp is revision + 1
    int32_t* clip_length_stamps;
    int32_t clip_length_capacity;
    AnimBindingSums* evaluation_sums;   // lent to each runtime's packed binding set while it evaluates
    int32_t evaluation_sums_capacity;
    AnimControllerPlan* plans;     // by controller handle
    int32_t plan_capacity;
    AnimStateWalk step_walks[ANIM_STEP_WALKS];   // of the running step only (see StateWalks_Clear)
    int32_t step_walk_count;
    AnimBlockChunk* block_chunks;
    char* block_next;              // the unused rest of the newest chunk
    size_t block_left;
    void* free_blocks[ANIM_BLOCK_SIZES + 1];   // by size in units: freed blocks, linked through their first bytes
};

// A zero-filled block of at least `bytes`, aligned to a cache line, or null;
// give it back with the same size.
void* Anim_BlockAlloc(AnimationState* system, size_t bytes);
void Anim_BlockFree(AnimationState* system, void* block, size_t bytes);

// AnimationClip_Length, kept per clip until the clip's revision changes
// (the animator asks for the same lengths many times per step).
float Anim_ClipLength(App* app, int32_t clip);
// The same for a clip record already found: the kept length without a second look-up.
inline float Anim_ClipLengthOf(App* app, int32_t handle, const AnimationClip* clip) {
    const AnimationState* system = app->animation;
    uint32_t stamp = uint32_t(clip->revision) + 1u;
    if (handle < system->clip_length_capacity && stamp != 0 &&
        uint32_t(system->clip_length_stamps[handle]) == stamp)
        return system->clip_lengths[handle];
    return Anim_ClipLength(app, handle);
}
// The clip record of a handle in [1, count), else null (Clip_At for the hot paths).
inline const AnimationClip* Anim_ClipRecord(App* app, int32_t handle) {
    const AnimationState* system = app ? app->animation : nullptr;
    return system && handle >= 1 && handle < system->clip_count ? &system->clips[handle] : nullptr;
}
// The sum of all clip revisions: it grows whenever any clip changes.
uint64_t Anim_ClipEpoch(const AnimationState* system);

// The system of a context, or null.
inline AnimationState* Animation_System(App* app) { return app ? app->animation : nullptr; }

// The growth rule of every array of the subsystem: 8 at first, then doubling
// until the needed count fits; the new part is zero-filled. 1 when the array
// holds `needed` items; 0 leaves array and capacity unchanged.
int Anim_Grow(void** array, int32_t* capacity, int32_t needed, size_t element_size);
template <typename T>
inline int Anim_GrowTo(T** array, int32_t* capacity, int32_t needed) {
    if (needed <= *capacity) return 1;
    return Anim_Grow(reinterpret_cast<void**>(array), capacity, needed, sizeof(T));
}
// Appends one zero-filled item; null when the array cannot grow.
template <typename T>
inline T* Anim_Append(T** array, int32_t* count, int32_t* capacity) {
    if (*count == INT32_MAX || !Anim_GrowTo(array, capacity, *count + 1)) return nullptr;
    T* item = &(*array)[(*count)++];
    memset(static_cast<void*>(item), 0, sizeof *item);
    return item;
}
// The same for a table and its times array, which keep one capacity.
int Anim_GrowTable(void** rows, uint64_t** times, int32_t* capacity, int32_t needed, size_t row_size);
template <typename T>
inline int Anim_GrowTableTo(T** rows, uint64_t** times, int32_t* capacity, int32_t needed) {
    return Anim_GrowTable(reinterpret_cast<void**>(rows), times, capacity, needed, sizeof(T));
}

// Asset files of the three formats. Paths are asset paths under the asset
// root (used unchanged without an asset database).
// Modification time of the file, 0 when it does not exist.
uint64_t AnimFile_Time(App* app, const char* path);
// The whole file as NUL-terminated text (free with KST_FreeFile), or null;
// `unread` gets why a file that is there could not be read (empty
// otherwise). Stores the file time (0 when missing) when `time` is given.
char* AnimFile_Read(App* app, const char* path, uint64_t* time, char (&unread)[KST_UNREAD_CAUSE_BYTES]);
// Writes the text atomically (a temporary file moved over the target); on
// success stores the new file time and returns 1; 0 leaves file and time.
int AnimFile_Write(App* app, const char* path, const char* text, uint64_t* time);
// Saving a record's text: refused (0, its path kept) for the record's own
// file when `unread` says it could not be read; else the record's path field
// becomes `path` (also when the write then fails), the text is written and
// freed. 1 when written, which also empties `unread`.
int AnimFile_SaveText(App* app, char (&record_path)[ANIM_ASSET_PATH_BYTES], char (&unread)[KST_UNREAD_CAUSE_BYTES],
                      const char* path, char* text, uint64_t* time);
// 1 when `path` may name an animation asset file: not empty, inside "Assets"
// and short enough for a record's path field (a cut path names another file).
int AnimFile_CheckPath(const char* path);
struct AnimTextBuffer;
// Writes an asset's reference, quoted: "guid:" and its GUID when the asset
// database knows one for the path, else the path; "none" for a null or empty path.
void AnimFile_PutReference(App* app, AnimTextBuffer* out, const char* path);
// Resolves a path or "guid:" reference into a record-sized path; 0 when
// nothing may be loaded (empty, "none", climbing out of "Assets", too long).
int AnimFile_Resolve(App* app, const char* reference, char path[ANIM_ASSET_PATH_BYTES]);
