// The prefab table of the asset database. Each entry is allocated on its own
// and the table holds pointers to them: reading a prefab resolves its assets,
// which may load further prefabs and grow the table, and an entry held by a
// caller up the stack must not move when that happens.

#include "assets/prefab/prefab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_template.h"

namespace {

enum { PREFAB_PATH_BYTES = 260, PREFAB_ERROR_BYTES = 160, PREFAB_FULL_PATH_BYTES = 520 };

struct PrefabEntry {
    char path[PREFAB_PATH_BYTES];
    char guid[33];
    SceneTemplate* scene;
    int64_t file_time;
};

AssetTable* TableOf(App* app) { return app ? Asset_PrefabTable(app->assets) : nullptr; }

PrefabEntry* EntryAt(AssetTable* table, Prefab id) {
    if (!table || id <= 0 || id >= table->count) return nullptr;
    return static_cast<PrefabEntry**>(table->items)[id];
}

void CopyText(char* target, size_t capacity, const char* text) { snprintf(target, capacity, "%s", text ? text : ""); }

// Follows a moved asset by its GUID, or picks up the GUID of its path.
void BringUpToDate(App* app, PrefabEntry* entry) {
    if (entry->guid[0]) {
        const char* path = Asset_PathOf(app, entry->guid);
        if (path && strcmp(path, entry->path) != 0 && strlen(path) < PREFAB_PATH_BYTES)
            CopyText(entry->path, sizeof entry->path, path);
    } else {
        const char* guid = Asset_GuidOf(app, entry->path);
        if (guid) CopyText(entry->guid, sizeof entry->guid, guid);
    }
}

void ReadEntry(App* app, PrefabEntry* entry) {
    const char* root = Asset_Root(app);
    entry->file_time = Asset_ModifyTime(root, entry->path);
    char full[PREFAB_FULL_PATH_BYTES];
    Asset_FullPath(root, entry->path, full, (int)sizeof full);
    char* text = static_cast<char*>(KST_LoadFile(full, nullptr));
    if (!text) {
        fprintf(stderr, "[KST_Prefab] '%s' acilamadi.\n", entry->path);
        return;
    }
    char error[PREFAB_ERROR_BYTES];
    // Nested prefab loads happen inside this call; `entry` stays where it is.
    SceneTemplate* scene = SceneTemplate_Parse(app, text, SCENE_TEMPLATE_PREFAB, error, (int)sizeof error);
    if (!scene) {
        fprintf(stderr, "[KST_Prefab] '%s' okunamadi: %s\n", entry->path, error);
        return;
    }
    SceneTemplate* previous = entry->scene;
    entry->scene = scene;
    SceneTemplate_Free(previous);
}

// Appends a zeroed entry and returns its id (0 when memory runs out).
Prefab Append(AssetTable* table) {
    const int32_t needed = table->count == 0 ? 2 : table->count + 1;
    if (needed > table->capacity) {
        int32_t capacity = table->capacity > 0 ? table->capacity : 64;
        while (capacity < needed) capacity *= 2;
        void* grown = realloc(table->items, sizeof(PrefabEntry*) * (size_t)capacity);
        if (!grown) return 0;
        memset(static_cast<PrefabEntry**>(grown) + table->capacity, 0,
               sizeof(PrefabEntry*) * (size_t)(capacity - table->capacity));
        table->items = grown;
        table->capacity = capacity;
    }
    PrefabEntry* entry = static_cast<PrefabEntry*>(calloc(1, sizeof(PrefabEntry)));
    if (!entry) return 0;
    if (table->count == 0) table->count = 1;  // entry 0 is reserved
    static_cast<PrefabEntry**>(table->items)[table->count] = entry;
    return table->count++;
}

}  // namespace

Prefab Prefab_Load(App* app, const char* reference) {
    AssetTable* table = TableOf(app);
    if (!table || !reference) return 0;
    char path[PREFAB_PATH_BYTES];
    // A GUID the table does not know names no prefab file.
    if (!Asset_ResolveForLoad(app, reference, path, (int)sizeof path) || strncmp(path, "guid:", 5) == 0) return 0;
    for (Prefab id = 1; id < table->count; id++) {
        PrefabEntry* entry = EntryAt(table, id);
        BringUpToDate(app, entry);
        if (strcmp(entry->path, path) == 0) return id;
    }
    Prefab id = Append(table);
    if (!id) return 0;
    PrefabEntry* entry = EntryAt(table, id);
    CopyText(entry->path, sizeof entry->path, path);
    const char* guid = Asset_GuidOf(app, path);
    if (guid) CopyText(entry->guid, sizeof entry->guid, guid);
    ReadEntry(app, entry);
    return id;
}

const char* Prefab_Path(App* app, Prefab id) {
    PrefabEntry* entry = EntryAt(TableOf(app), id);
    if (!entry) return nullptr;
    BringUpToDate(app, entry);
    return entry->path;
}

int Prefab_Found(App* app, Prefab id) {
    PrefabEntry* entry = EntryAt(TableOf(app), id);
    return entry && entry->scene;
}

SceneTemplate* Prefab_Template(App* app, Prefab id) {
    PrefabEntry* entry = EntryAt(TableOf(app), id);
    return entry ? entry->scene : nullptr;
}

Entity Prefab_Instantiate(App* app, Prefab id, Entity parent) {
    PrefabEntry* entry = EntryAt(TableOf(app), id);
    if (!entry || !entry->scene || !app->world) return 0;
    return SceneTemplate_Build(app, entry->scene, parent, nullptr, nullptr);
}

Entity Prefab_InstantiateAt(App* app, Prefab id, const float position[3], const float rotation[3], Entity parent) {
    PrefabEntry* entry = EntryAt(TableOf(app), id);
    if (!entry || !entry->scene || !app->world) return 0;
    return SceneTemplate_Build(app, entry->scene, parent, position, rotation);
}

void Prefab_RefreshAll(App* app) {
    AssetTable* table = TableOf(app);
    if (!table) return;
    // The count is read again each turn: a re-read may load new prefabs.
    for (Prefab id = 1; id < table->count; id++) {
        PrefabEntry* entry = EntryAt(table, id);
        BringUpToDate(app, entry);
        int64_t time = Asset_ModifyTime(Asset_Root(app), entry->path);
        if (time != 0 && time != entry->file_time) ReadEntry(app, entry);
    }
}

void Prefab_FreeAll(AssetDatabase* db) {
    AssetTable* table = Asset_PrefabTable(db);
    if (!table) return;
    PrefabEntry** entries = static_cast<PrefabEntry**>(table->items);
    for (int32_t i = 1; i < table->count; i++) {
        if (!entries[i]) continue;
        SceneTemplate_Free(entries[i]->scene);
        free(entries[i]);
    }
    free(table->items);
    table->items = nullptr;
    table->count = 0;
    table->capacity = 0;
}
