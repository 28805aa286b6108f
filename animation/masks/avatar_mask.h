#pragma once
// Avatar masks: which transform paths of an animated hierarchy a controller
// layer may animate ("KST_MASK 1" files).

#include <cstdint>

#include "animation/clips/animation_clip.h"

struct AvatarMaskPath {
    char path[ANIM_CURVE_PATH_BYTES];
    uint8_t active;   // 1: the path may be animated
};

struct AvatarMask {
    char path[ANIM_ASSET_PATH_BYTES];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the record is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t loaded;
    AvatarMaskPath* paths;
    int32_t path_count, path_capacity;
    uint8_t transforms_only;   // 1: only Transform bindings are filtered
    int32_t revision;
};

struct App;

// Loading by path or "guid:" reference (".kstmask" files); the first load
// or create makes the table's empty slot 0. One handle per resolved path,
// also for a missing file (an empty mask that excludes nothing).
int32_t AvatarMask_Load(App* app, const char* reference);
int32_t AvatarMask_Create(App* app);
const char* AvatarMask_Path(App* app, int32_t mask);
AvatarMask* AvatarMask_Get(App* app, int32_t mask);
void AvatarMask_Changed(App* app, int32_t mask);
char* AvatarMask_ToText(App* app, int32_t mask);   // free() the result
int AvatarMask_FromText(App* app, int32_t mask, const char* text);
int AvatarMask_SaveAs(App* app, int32_t mask, const char* path);
int AvatarMask_Save(App* app, int32_t mask);
// Sets the first entry with exactly that path, or appends one.
void AvatarMask_SetActive(App* app, int32_t mask, const char* path, int32_t active);
// The first entry's flag for exactly that path; 1 for an unlisted path or a bad argument.
int AvatarMask_IsActive(App* app, int32_t mask, const char* path);

// Reads the mask's file again (the asset refresh calls it when the file time changed).
void ReloadMask(App* app, int32_t mask);
