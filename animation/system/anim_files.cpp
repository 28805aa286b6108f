// Files of the animation assets: times, whole reads, atomic writes and the
// gate every path goes through before it names a record.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/system/animation_system.h"
#include "animation/text/anim_text.h"
#include "assets/asset_database.h"
#include "core/file/file.h"

// Maps asset paths to full file names and performs the animation assets' file operations on them.
// FullName joins a path to the asset root, or copies it unchanged without an asset database, and
// refuses results that do not fit FULL_PATH_BYTES. Reads, writes and time queries all go through
// FullName. AnimFile_SaveText asks KST_MayWriteRecord before writing and takes ownership of the
// text it is given.
enum { FULL_PATH_BYTES = 1024 };

// The file name of an asset path; 0 when it does not fit.
static int FullName(App* app, const char* path, char full[FULL_PATH_BYTES]) {
    const char* root = app && app->assets ? Asset_Root(app) : nullptr;
    // A length of FULL_PATH_BYTES or more, as snprintf reports for a cut copy, is refused.
    int n = root ? Asset_FullPath(root, path, full, FULL_PATH_BYTES) : snprintf(full, FULL_PATH_BYTES, "%s", path);
    return n > 0 && n < FULL_PATH_BYTES;
}

uint64_t AnimFile_Time(App* app, const char* path) {
    char full[FULL_PATH_BYTES];
    KST_PathInfo info;
    if (!path || !FullName(app, path, full) || !KST_GetPathInfo(full, &info)) return 0;
    return uint64_t(info.modify_time);
}

char* AnimFile_Read(App* app, const char* path, uint64_t* time, char (&unread)[KST_UNREAD_CAUSE_BYTES]) {
    // The time is stored before the path is checked, so a bad path also yields 0.
    if (time) *time = AnimFile_Time(app, path);
    unread[0] = 0;
    char full[FULL_PATH_BYTES];
    if (!path || !FullName(app, path, full)) return nullptr;
    return static_cast<char*>(KST_LoadFileReason(full, nullptr, unread, sizeof unread));
}

int AnimFile_Write(App* app, const char* path, const char* text, uint64_t* time) {
    char full[FULL_PATH_BYTES];
    if (!path || !text || !FullName(app, path, full)) return 0;
    if (!KST_WriteFileAtomic(full, text, strlen(text))) return 0;
    if (time) *time = AnimFile_Time(app, path);
    return 1;
}

int AnimFile_SaveText(App* app, char (&record_path)[ANIM_ASSET_PATH_BYTES], char (&unread)[KST_UNREAD_CAUSE_BYTES],
                      const char* path, char* text, uint64_t* time) {
    if (!text) return 0;
    // The text is freed on this path too; past the null check the caller's buffer is always freed.
    if (!KST_MayWriteRecord("[KST_Animation]", record_path, unread, path)) {
        free(text);
        return 0;
    }
    // Skipped when record_path and path are the same buffer.
    if (record_path != path) snprintf(record_path, sizeof record_path, "%s", path);
    int written = AnimFile_Write(app, record_path, text, time);
    free(text);
    if (written) unread[0] = 0;
    return written;
}

int AnimFile_CheckPath(const char* path) {
    return path && path[0] && strlen(path) < ANIM_ASSET_PATH_BYTES && Asset_CheckPath(path);
}

int AnimFile_Resolve(App* app, const char* reference, char path[ANIM_ASSET_PATH_BYTES]) {
    // path is emptied first, so a refused reference leaves an empty string.
    path[0] = 0;
    if (!reference || !reference[0] || !strcmp(reference, "none")) return 0;
    return Asset_ResolveForLoad(app, reference, path, ANIM_ASSET_PATH_BYTES);
}

void AnimFile_PutReference(App* app, AnimTextBuffer* out, const char* path) {
    if (!path || !path[0]) {
        AnimText_PutQuoted(out, "none");
        return;
    }
    char reference[600];
    Asset_MakeRef(app, path, reference, sizeof reference);
    // Falls back to the plain path when Asset_MakeRef produces an empty reference.
    AnimText_PutQuoted(out, reference[0] ? reference : path);
}
