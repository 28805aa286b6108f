// Avatar masks: the "KST_MASK 1" file from both sides, loading, reloading,
// saving and the path queries.

#include "animation/masks/avatar_mask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/system/animation_system.h"
#include "animation/text/anim_text.h"
#include "core/file/file.h"
#include "core/log/log.h"

static AvatarMask* MaskAt(App* app, int32_t mask) {
    AnimationState* system = Animation_System(app);
    // Valid handles run from 1 to mask_count-1. Slot 0 is never a mask, so handle 0 means none.
    if (!system || mask < 1 || mask >= system->mask_count) return nullptr;
    return &system->masks[mask];
}

static void EmptyMask(AvatarMask* mask) {
    // Only the path list and the flag are cleared. The file path, loaded flag and revision stay.
    free(mask->paths);
    mask->paths = nullptr;
    mask->path_count = mask->path_capacity = 0;
    mask->transforms_only = 0;
}

// Appends a zeroed mask (slot 0 first when the table is new); 0 when the table cannot grow.
static int32_t NewMask(AnimationState* system) {
    // A new table needs room for the empty slot 0 plus the first mask.
    int32_t needed = system->mask_count == 0 ? 2 : system->mask_count + 1;
    if (system->mask_count == INT32_MAX ||
        !Anim_GrowTableTo(&system->masks, &system->mask_times, &system->mask_capacity, needed))
        return 0;
    // Slot 0 is reserved the first time, so the first handle is 1.
    if (system->mask_count == 0) system->mask_count = 1;
    int32_t handle = system->mask_count++;
    // The new mask has an empty path, is not loaded and has no entries.
    memset(&system->masks[handle], 0, sizeof(AvatarMask));
    system->mask_times[handle] = 0;
    return handle;
}

static AvatarMaskPath* AddEntry(AvatarMask* mask, const char* path) {
    AvatarMaskPath* entry = Anim_Append(&mask->paths, &mask->path_count, &mask->path_capacity);
    if (!entry) return nullptr;
    // snprintf cuts a long path to the entry's buffer and always terminates it.
    snprintf(entry->path, sizeof entry->path, "%s", path);
    return entry;
}

// This is called for each line. Unknown keywords are ignored and return 1. It returns 0 only when
// a path entry could not be appended.
static int ReadMaskLine(void* user, const char* keyword, char** cursor) {
    AvatarMask* mask = static_cast<AvatarMask*>(user);
    if (!strcmp(keyword, "transforms_only")) {
        mask->transforms_only = uint8_t(AnimText_Flag(cursor));
    } else if (!strcmp(keyword, "path")) {
        char path[ANIM_CURVE_PATH_BYTES];
        AnimText_Str(cursor, path, sizeof path);
        AvatarMaskPath* entry = AddEntry(mask, path);
        if (!entry) return 0;
        // The flag follows the path on the same line.
        entry->active = uint8_t(AnimText_Flag(cursor));
    }
    return 1;
}

// Empties the mask and reads the text into it; 1 when it parsed.
static int ParseMask(AvatarMask* mask, char* text) {
    EmptyMask(mask);
    return AnimText_ReadLines(text, "KST_MASK", ReadMaskLine, mask);
}

void ReloadMask(App* app, int32_t handle) {
    AvatarMask* mask = MaskAt(app, handle);
    if (!mask) return;
    // AnimFile_Read updates the stored file time and the unread cause.
    char* text = AnimFile_Read(app, mask->path, &app->animation->mask_times[handle], mask->unread);
    // A failed read or parse leaves an empty, unloaded mask, but the handle stays valid.
    mask->loaded = text && ParseMask(mask, text);
    if (!mask->loaded) EmptyMask(mask);
    // The revision is raised whether or not the load worked, so users of the mask see the change.
    mask->revision++;
    if (text) KST_FreeFile(text);
}

int32_t AvatarMask_Load(App* app, const char* reference) {
    AnimationState* system = Animation_System(app);
    char path[ANIM_ASSET_PATH_BYTES];
    if (!system || !AnimFile_Resolve(app, reference, path)) return 0;
    // Masks are matched on the resolved path, so two references to the same file share one handle.
    for (int32_t i = 1; i < system->mask_count; i++)
        if (!strcmp(system->masks[i].path, path)) return i;
    int32_t handle = NewMask(system);
    if (!handle) return 0;
    memcpy(system->masks[handle].path, path, sizeof path);
    ReloadMask(app, handle);
    // The handle is returned even when the file could not be read.
    if (!system->masks[handle].loaded) KST_Log(KST_LOG_WARNING, "[KST_Animation] Maske okunamadi: %s", path);
    return handle;
}

int32_t AvatarMask_Create(App* app) {
    AnimationState* system = Animation_System(app);
    int32_t handle = system ? NewMask(system) : 0;
    // A created mask has no path, so AvatarMask_Save refuses it until AvatarMask_SaveAs gives it
    // one.
    if (handle) system->masks[handle].loaded = 1;
    return handle;
}

const char* AvatarMask_Path(App* app, int32_t handle) {
    const AvatarMask* mask = MaskAt(app, handle);
    return mask && mask->path[0] ? mask->path : nullptr;
}

AvatarMask* AvatarMask_Get(App* app, int32_t handle) { return MaskAt(app, handle); }

void AvatarMask_Changed(App* app, int32_t handle) {
    // Callers that edit through AvatarMask_Get raise the revision here.
    if (AvatarMask* mask = MaskAt(app, handle)) mask->revision++;
}

char* AvatarMask_ToText(App* app, int32_t handle) {
    const AvatarMask* mask = MaskAt(app, handle);
    if (!mask) return nullptr;
    AnimTextBuffer out;
    AnimText_Begin(&out);
    AnimText_Put(&out, "KST_MASK 1\ntransforms_only %d\n", mask->transforms_only ? 1 : 0);
    // No more paths are added once the buffer reports a failure.
    for (int32_t i = 0; i < mask->path_count && out.ok; i++) {
        AnimText_Put(&out, "path ");
        AnimText_PutQuoted(&out, mask->paths[i].path);
        AnimText_Put(&out, " %d\n", mask->paths[i].active ? 1 : 0);
    }
    return AnimText_Finish(&out);
}

int AvatarMask_FromText(App* app, int32_t handle, const char* text) {
    AvatarMask* mask = MaskAt(app, handle);
    if (!mask || !text) return 0;
    // ParseMask takes a writable buffer, so the const text is copied first.
    char* copy = strdup(text);
    if (!copy) return 0;
    mask->loaded = ParseMask(mask, copy);
    free(copy);
    mask->revision++;
    return mask->loaded;
}

int AvatarMask_SaveAs(App* app, int32_t handle, const char* path) {
    AvatarMask* mask = MaskAt(app, handle);
    if (!mask || !AnimFile_CheckPath(path)) return 0;
    char* text = AvatarMask_ToText(app, handle);
    // The current path and its unread cause go to AnimFile_SaveText along with the new path.
    if (!AnimFile_SaveText(app, mask->path, mask->unread, path, text, &app->animation->mask_times[handle])) return 0;
    mask->loaded = 1;
    return 1;
}

int AvatarMask_Save(App* app, int32_t handle) {
    const AvatarMask* mask = MaskAt(app, handle);
    if (!mask || !mask->path[0]) return 0;
    char path[ANIM_ASSET_PATH_BYTES];
    // Copying the path first keeps the path argument a separate buffer from mask->path, which
    // AvatarMask_SaveAs also passes.
    memcpy(path, mask->path, sizeof path);
    return AvatarMask_SaveAs(app, handle, path);
}

void AvatarMask_SetActive(App* app, int32_t handle, const char* path, int32_t active) {
    AvatarMask* mask = MaskAt(app, handle);
    if (!mask || !path) return;
    AvatarMaskPath* entry = nullptr;
    for (int32_t i = 0; i < mask->path_count && !entry; i++)
        if (!strcmp(mask->paths[i].path, path)) entry = &mask->paths[i];
    if (!entry) entry = AddEntry(mask, path);
    if (!entry) return;
    entry->active = active ? 1 : 0;
    mask->revision++;
}

int AvatarMask_IsActive(App* app, int32_t handle, const char* path) {
    const AvatarMask* mask = MaskAt(app, handle);
    // A bad handle or a null path counts as active, so nothing is excluded.
    if (!mask || !path) return 1;
    for (int32_t i = 0; i < mask->path_count; i++)
        if (!strcmp(mask->paths[i].path, path)) return mask->paths[i].active;
    return 1;
}
