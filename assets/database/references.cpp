// The GUID table and asset references: "guid:<32 hex>[#sub]", a path under
// "Assets" with an optional "#sub", or a name that passes through unchanged.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/asset_hooks.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"

namespace {

// Carries the database and the project-relative folder down the recursive walk; each nested folder
// gets its own copy on the stack.
struct ScanContext {
    AssetDatabase* db;
    char folder[260];  // relative folder, starting with "Assets"
};

// Declared ahead because ScanFolder and ScanEntry call each other.
int ScanEntry(void* user, const char* dirname, const char* fname);

void ScanFolder(AssetDatabase* db, const char* full, const char* relative) {
    ScanContext context;
    context.db = db;
    snprintf(context.folder, sizeof context.folder, "%s", relative);
    KST_EnumerateDirectory(full, ScanEntry, &context);
}

// The GUID of a ".meta" text: the word after "\nguid ", when it is a real GUID.
bool GuidOfMetaText(const char* text, char guid[33]) {
    // The text must start with "KST_META"; at most 32 characters after "\nguid " and any blanks
    // are taken, and a longer word fails because the character after them is not a blank or line
    // end.
    if (strncmp(text, "KST_META", 8) != 0) return false;
    const char* line = strstr(text, "\nguid ");
    if (!line) return false;
    const char* p = line + 6;
    while (*p == ' ' || *p == '\t') p++;
    int n = 0;
    while (n < 32 && p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n') n++;
    memcpy(guid, p, size_t(n));
    guid[n] = 0;
    char after = p[n];
    if (after && after != ' ' && after != '\t' && after != '\r' && after != '\n') return false;
    return Meta_IsGuid(guid);
}

int ScanEntry(void* user, const char* dirname, const char* fname) {
    ScanContext* context = static_cast<ScanContext*>(user);
    // A leading dot skips hidden entries as well as "." and "..".
    if (!fname || fname[0] == '.') return KST_ENUM_CONTINUE;
    char full[1024];
    int n = snprintf(full, sizeof full, "%s%s", dirname, fname);
    // A path that does not fit is skipped rather than cut, here and for the relative path below.
    if (n < 0 || n >= int(sizeof full)) return KST_ENUM_CONTINUE;
    KST_PathInfo info;
    if (!KST_GetPathInfo(full, &info)) return KST_ENUM_CONTINUE;
    char relative[260];
    n = snprintf(relative, sizeof relative, "%s/%s", context->folder, fname);
    if (n < 0 || n >= int(sizeof relative)) return KST_ENUM_CONTINUE;
    if (info.type == KST_PATHTYPE_DIRECTORY) {
        ScanFolder(context->db, full, relative);
        return KST_ENUM_CONTINUE;
    }
    size_t length = strlen(fname);
    // Only names longer than ".meta" and ending in it are read.
    if (length <= 5 || strcmp(fname + length - 5, ".meta") != 0) return KST_ENUM_CONTINUE;
    uint64_t size = 0;
    char* text = static_cast<char*>(KST_LoadFile(full, &size));
    if (!text) return KST_ENUM_CONTINUE;
    char guid[33];
    AssetDatabase* db = context->db;
    // Entries are appended in scan order; if two meta files carry the same GUID both are kept and
    // FindGuid returns the first.
    if (GuidOfMetaText(text, guid) &&
        Asset_Grow(reinterpret_cast<void**>(&db->guids), &db->guid_capacity, db->guid_count + 1, sizeof(GuidEntry))) {
        GuidEntry* e = &db->guids[db->guid_count++];
        memcpy(e->guid, guid, sizeof guid);
        // The table path is the relative meta path minus ".meta": "Assets/ui/icon.png.meta" gives
        // "Assets/ui/icon.png".
        snprintf(e->path, sizeof e->path, "%.*s", int(strlen(relative) - 5), relative);
    }
    KST_FreeFile(text);
    return KST_ENUM_CONTINUE;
}

// Linear search by exact string match.
const GuidEntry* FindGuid(const AssetDatabase* db, const char* guid) {
    for (int32_t i = 0; i < db->guid_count; i++)
        if (!strcmp(db->guids[i].guid, guid)) return &db->guids[i];
    return nullptr;
}

}  // namespace

void AssetDb_FreeGuids(AssetDatabase* db) {
    free(db->guids);
    db->guids = nullptr;
    db->guid_count = db->guid_capacity = 0;
}

void Asset_Scan(App* app) {
    if (!app || !app->assets) return;
    AssetDatabase* db = app->assets;
    // Only the count is reset, so a rescan reuses the storage; GUIDs registered at run time are
    // dropped unless the walk finds their meta files again.
    db->guid_count = 0;
    char full[1024];
    int n = snprintf(full, sizeof full, "%s/Assets", db->root);
    if (n > 0 && n < int(sizeof full)) ScanFolder(db, full, "Assets");
    // The hook runs once the whole table is rebuilt.
    if (db->hooks && db->hooks->Scanned) db->hooks->Scanned(app);
}

const char* Asset_PathOf(App* app, const char* guid) {
    if (!app || !app->assets || !Meta_IsGuid(guid)) return nullptr;
    const GuidEntry* e = FindGuid(app->assets, guid);
    return e ? e->path : nullptr;
}

// Exact match on the table path; the first entry wins.
const char* Asset_GuidOf(App* app, const char* path) {
    if (!app || !app->assets || !path) return nullptr;
    const AssetDatabase* db = app->assets;
    for (int32_t i = 0; i < db->guid_count; i++)
        if (!strcmp(db->guids[i].path, path)) return db->guids[i].guid;
    return nullptr;
}

namespace {

// A path that names a place outside the project whatever the root: "/etc",
// "\\server\share" or "C:/...".
bool IsAbsolute(const char* path) {
    // "C:" with nothing after it also counts as absolute.
    if (path[0] == '/' || path[0] == '\\') return true;
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && (path[2] == '/' || path[2] == '\\' || path[2] == 0);
}

// Bytes below 0x20 and DEL count as control bytes.
bool HasControlByte(const char* path) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return true;
    return false;
}

// "guid:" and 32 lowercase hex digits, then nothing or "#sub".
bool IsWellFormedGuidRef(const char* reference) {
    // Called only on text that starts with "guid:"; copies at most 32 characters, stopping at the
    // terminator.
    const char* id = reference + 5;
    char guid[33];
    size_t n = 0;
    while (n < 32 && id[n]) n++;
    memcpy(guid, id, n);
    guid[n] = 0;
    return Meta_IsGuid(guid) && (id[32] == 0 || id[32] == '#');
}

}  // namespace

// Returns 1 for an acceptable path; absolute paths and control bytes are refused and logged.
int Asset_CheckPath(const char* path) {
    if (!path) return 0;
    if (IsAbsolute(path)) {
        KST_Log(KST_LOG_WARNING, "[KST_Asset] mutlak yol reddedildi: %.200s", path);
        return 0;
    }
    if (HasControlByte(path)) {
        KST_Log(KST_LOG_WARNING, "[KST_Asset] denetim karakteri iceren yol reddedildi");
        return 0;
    }
    // Only paths that use ".." are walked: they must start in "Assets" and
    // never climb out of it.
    bool climbs = false, first_is_assets = false;
    int depth = 0, segment_index = 0;
    // Walks segments split by '/' or '\'; empty and "." segments are skipped and never count as
    // the first segment. A ".." at depth 1 or less, or in a path whose first segment is not
    // "Assets", marks a climb: "Assets/a/../b" passes (depth 2 before ".."), while "Assets/../x"
    // and "a/../b" fail.
    for (const char* p = path; *p;) {
        while (*p == '/' || *p == '\\') p++;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\') p++;
        size_t n = size_t(p - start);
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            if (depth <= 1 || !first_is_assets) climbs = true;
            depth--;
        } else {
            if (segment_index == 0) first_is_assets = n == 6 && !strncmp(start, "Assets", 6);
            depth++;
        }
        segment_index++;
    }
    // A path without ".." passes whatever its first segment.
    if (!climbs) return 1;
    KST_Log(KST_LOG_WARNING, "[KST_Asset] Assets klasorunun disina cikan yol reddedildi: %.200s", path);
    return 0;
}

// Writes the resolved path and returns 1; on every failure buffer is left empty and 0 is returned.
int Asset_ResolveRef(App* app, const char* reference, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!reference) return 0;
    size_t length = strlen(reference);
    if (strncmp(reference, "guid:", 5) != 0) {
        // A cut path could name another file.
        if (length >= size_t(size) || !Asset_CheckPath(reference)) return 0;
        memcpy(buffer, reference, length + 1);
        // An empty reference is copied but counts as a failure.
        return buffer[0] != 0;
    }
    if (!IsWellFormedGuidRef(reference)) return 0;
    // GUID references need a scanned table.
    if (!app || !app->assets || app->assets->guid_count == 0) return 0;
    char guid[33];
    memcpy(guid, reference + 5, 32);
    guid[32] = 0;
    const GuidEntry* e = FindGuid(app->assets, guid);
    if (!e) return 0;
    // Whatever follows the 32 digits, nothing or "#sub", is appended: a GUID for "Assets/hero.png"
    // with "#idle" gives "Assets/hero.png#idle".
    const char* sub = reference + 5 + 32;
    int n = snprintf(buffer, size_t(size), "%s%s", e->path, sub);
    // A result that would be cut leaves buffer empty and returns 0.
    if (n < 0 || n >= size) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

// Unlike Asset_ResolveRef it logs each refusal, lets a well-formed GUID missing from the table
// through unchanged, and refuses paths ending in a separator.
int Asset_ResolveForLoad(App* app, const char* reference, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!reference || !reference[0]) {
        KST_Log(KST_LOG_WARNING, "[KST_Asset] bos varlik referansi reddedildi");
        return 0;
    }
    size_t length = strlen(reference);
    if (length >= size_t(size)) {
        // A cut path could name another file.
        KST_Log(KST_LOG_WARNING, "[KST_Asset] %zu baytlik referans reddedildi (en cok %d): %.80s...", length,
                size - 1, reference);
        return 0;
    }
    if (strncmp(reference, "guid:", 5) == 0) {
        if (!IsWellFormedGuidRef(reference)) {
            KST_Log(KST_LOG_WARNING, "[KST_Asset] bozuk GUID referansi reddedildi: %.200s", reference);
            return 0;
        }
        char resolved[1024];
        // Resolved into a 1024-byte buffer first, then checked against the caller's size, since
        // the table path can be longer than the reference.
        if (Asset_ResolveRef(app, reference, resolved, sizeof resolved)) {
            // Table paths come from the scan and stay inside "Assets".
            size_t n = strlen(resolved);
            if (n >= size_t(size)) {
                KST_Log(KST_LOG_WARNING, "[KST_Asset] %s yolu %zu bayt, en cok %d sigar", reference, n, size - 1);
                return 0;
            }
            memcpy(buffer, resolved, n + 1);
            return 1;
        }
        // A GUID not in the table passes as written: its loader reports the
        // asset missing.
    } else {
        if (!Asset_CheckPath(reference)) return 0;
        char last = reference[length - 1];
        if (last == '/' || last == '\\') {
            KST_Log(KST_LOG_WARNING, "[KST_Asset] dosya adi olmayan yol reddedildi: %.200s", reference);
            return 0;
        }
    }
    // Reached for accepted paths and for unknown GUIDs, which keep their "guid:" text; the texture
    // importer tests for that prefix.
    memcpy(buffer, reference, length + 1);
    return 1;
}

// Matches the part before any '#' exactly against table paths and keeps the "#sub" on the GUID
// form; an unknown path is written as given. Output longer than size is cut by snprintf.
void Asset_MakeRef(App* app, const char* path, char* buffer, int size) {
    if (!buffer || size < 1) return;
    buffer[0] = 0;
    if (!path) return;
    const char* hash = strchr(path, '#');
    size_t n = hash ? size_t(hash - path) : strlen(path);
    if (app && app->assets) {
        const AssetDatabase* db = app->assets;
        for (int32_t i = 0; i < db->guid_count; i++) {
            const GuidEntry& e = db->guids[i];
            if (strlen(e.path) == n && !strncmp(e.path, path, n)) {
                snprintf(buffer, size_t(size), "guid:%s%s", e.guid, hash ? hash : "");
                return;
            }
        }
    }
    snprintf(buffer, size_t(size), "%s", path);
}
