// Text assets: whole files handed to game code after the define-symbol
// directives have dropped the lines this build does not want.

#include <cstdio>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/text/text_defines.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"

// Copies the list into a fixed buffer, cutting it at the buffer size; null clears it to empty, and
// without a context or asset state the call does nothing.
void Asset_SetDefineSymbols(App* app, const char* symbols) {
    if (!app || !app->assets) return;
    snprintf(app->assets->define_symbols, sizeof app->assets->define_symbols, "%s", symbols ? symbols : "");
}

const char* Asset_DefineSymbols(App* app) { return app && app->assets ? app->assets->define_symbols : ""; }

char* Asset_LoadText(App* app, const char* path, int64_t* length) {
    if (length) *length = 0;
    if (!path) return nullptr;
    char full[1024];
    const char* file = path;
    // Only "Assets/" or "Assets\" paths go through Asset_CheckPath and are joined under the asset
    // root ("." without one); a joined name that does not fit in 1024 bytes fails.
    if (!strncmp(path, "Assets/", 7) || !strncmp(path, "Assets\\", 7)) {
        if (!Asset_CheckPath(path)) return nullptr;
        const char* root = app && app->assets ? app->assets->root : ".";
        int n = snprintf(full, sizeof full, "%s/%s", root, path);
        if (n < 0 || n >= int(sizeof full)) return nullptr;
        // Starts at the copied path, so backslashes in the root stay as they are; root "data" and
        // "Assets\a.txt" give "data/Assets/a.txt".
        for (char* p = full + n - strlen(path); *p; p++)
            if (*p == '\\') *p = '/';  // "Assets\\..." names the same file on every system
        file = full;
    }
    uint64_t size = 0;
    char* data = static_cast<char*>(KST_LoadFile(file, &size));
    if (!data) return nullptr;
    // Text with no directive line is returned as loaded, with no second copy.
    if (!TextDefines_HasDirectives(data, int64_t(size))) {
        if (length) *length = int64_t(size);
        return data;
    }
    char* processed = nullptr;
    int64_t processed_length = 0;
    char message[256];
    int ok = TextDefines_Apply(data, int64_t(size), Asset_DefineSymbols(app), &processed, &processed_length, message,
                               sizeof message);
    KST_FreeFile(data);
    if (!ok) {
        KST_Log(KST_LOG_ERROR, "%s: %s", path, message);
        return nullptr;
    }
    if (length) *length = processed_length;
    return processed;
}
