// The App's profile table: loading profiles by reference, profiles made in
// code, and saving.

#include "render/post/profiles/volume_profiles.h"

#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"

namespace {

VolumeProfileState* State(App* app) {
    if (!app) return nullptr;
    // The table is allocated zeroed on first use; it stays null if calloc fails, and callers then
    // get 0.
    if (!app->volume_profiles) {
        app->volume_profiles = static_cast<VolumeProfileState*>(calloc(1, sizeof(VolumeProfileState)));
    }
    return app->volume_profiles;
}

// A new row at defaults, its id; 0 when the table cannot grow.
int AppendRow(VolumeProfileState* state) {
    // Keeping row 0 unused lets id 0 mean failure everywhere. Capacity doubles from 16, and the
    // check keeps the total byte size below INT32_MAX; the new row's id is returned before count
    // moves past it.
    if (state->count == 0) state->count = 1;  // row 0 is never used
    if (state->count >= state->capacity) {
        int64_t grown = state->capacity > 0 ? int64_t(state->capacity) * 2 : 16;
        if (grown > INT32_MAX / int64_t(sizeof(VolumeProfile))) return 0;
        void* rows = realloc(state->rows, size_t(grown) * sizeof(VolumeProfile));
        if (!rows) return 0;
        state->rows = static_cast<VolumeProfile*>(rows);
        state->capacity = int32_t(grown);
    }
    VolumeProfile* row = &state->rows[state->count];
    memset(row, 0, sizeof *row);
    VolumeStack_Defaults(&row->stack);
    return state->count++;
}

void CopyReference(char* out, const char* text) {
    // Copies at most VOLUME_PROFILE_REFERENCE_BYTES - 1 bytes and always terminates, so longer
    // text is cut.
    size_t n = strnlen(text, VOLUME_PROFILE_REFERENCE_BYTES - 1);
    memcpy(out, text, n);
    out[n] = 0;
}

// The file a reference names: below the asset folder when there is one.
int FullPath(App* app, const char* path, char* out, int size) {
    const char* root = app->assets ? Asset_Root(app) : nullptr;
    if (root) {
        int n = Asset_FullPath(root, path, out, size);
        return n > 0 && n < size;
    }
    size_t n = strlen(path);
    if (n >= size_t(size)) return 0;
    memcpy(out, path, n + 1);
    return 1;
}

}  // namespace

int VolumeProfile_Load(App* app, const char* reference) {
    VolumeProfileState* state = State(app);
    if (!state || !reference || !reference[0] || strcmp(reference, "none") == 0) return 0;
    // References that may not be opened (climbing out of the asset folder,
    // malformed GUIDs) still get a row, which is never read.
    char resolved[512];
    bool readable = Asset_ResolveForLoad(app, reference, resolved, sizeof resolved) != 0;
    if (!readable) {
        // Kept as the row's name and logged: no control byte may pass.
        CopyReference(resolved, reference);
        for (char* c = resolved; *c; c++)
            if ((unsigned char)*c < 0x20 || *c == 0x7f) *c = '?';
    }
    char key[VOLUME_PROFILE_REFERENCE_BYTES];
    // The key is the resolved path for readable references and the sanitised text otherwise; a key
    // already in the table returns its existing id without reloading.
    CopyReference(key, resolved);
    for (int id = 1; id < state->count; id++)
        if (strcmp(state->rows[id].reference, key) == 0) return id;

    int id = AppendRow(state);
    if (id == 0) return 0;
    VolumeProfile* row = &state->rows[id];
    memcpy(row->reference, key, sizeof key);
    char path[1024];
    char* text = nullptr;
    if (readable && FullPath(app, resolved, path, sizeof path))
        text = static_cast<char*>(KST_LoadFileReason(path, nullptr, row->unread, sizeof row->unread));
    // On a failed read the row keeps its defaults with loaded at 0, and its id is still returned.
    if (text && VolumeProfile_FromText(app, &row->stack, text)) {
        row->loaded = 1;
    } else {
        KST_Log(KST_LOG_WARNING, "[KST_PostProcess] Volume Profile okunamadi: %s", resolved);
    }
    KST_FreeFile(text);
    return id;
}

// A row made in code starts at defaults with no reference, so VolumeProfile_Save fails until
// SaveAs gives it a path.
int VolumeProfile_Create(App* app) {
    VolumeProfileState* state = State(app);
    if (!state) return 0;
    int id = AppendRow(state);
    if (id) state->rows[id].loaded = 1;
    return id;
}

VolumeProfile* VolumeProfile_Get(App* app, int id) {
    // Unlike State, this never allocates; ids 0 and out-of-range ids give null.
    VolumeProfileState* state = app ? app->volume_profiles : nullptr;
    if (!state || id < 1 || id >= state->count) return nullptr;
    return &state->rows[id];
}

const char* VolumeProfile_Path(App* app, int id) {
    VolumeProfile* row = VolumeProfile_Get(app, id);
    return row && row->reference[0] ? row->reference : nullptr;
}

int VolumeProfile_SaveAs(App* app, int id, const char* path) {
    VolumeProfile* row = VolumeProfile_Get(app, id);
    // A reference is never cut: a cut path names another file.
    if (!row || !path || !path[0] || strlen(path) >= VOLUME_PROFILE_REFERENCE_BYTES) return 0;
    // The write stops here when KST_MayWriteRecord refuses it for this row's reference, unread
    // text and target path.
    if (!KST_MayWriteRecord("[KST_PostProcess]", row->reference, row->unread, path)) return 0;
    char* text = static_cast<char*>(malloc(VOLUME_PROFILE_TEXT_BYTES));
    if (!text) return 0;
    char full[1024];
    int ok = VolumeProfile_ToText(app, &row->stack, text, VOLUME_PROFILE_TEXT_BYTES) &&
             FullPath(app, path, full, sizeof full) && KST_WriteFileAtomic(full, text, strlen(text));
    free(text);
    if (!ok) return 0;
    // The reference, unread text and loaded flag change only after a successful write; when called
    // from Save, path is the reference itself, so no copy is needed.
    if (path != row->reference) CopyReference(row->reference, path);
    row->unread[0] = 0;
    row->loaded = 1;
    return 1;
}

int VolumeProfile_Save(App* app, int id) {
    const char* path = VolumeProfile_Path(app, id);
    return path ? VolumeProfile_SaveAs(app, id, path) : 0;
}

void VolumeProfiles_Shutdown(App* app) {
    if (!app || !app->volume_profiles) return;
    // Frees the rows and the table, and nulls the pointer so a later State call starts a fresh
    // table.
    free(app->volume_profiles->rows);
    free(app->volume_profiles);
    app->volume_profiles = nullptr;
}
