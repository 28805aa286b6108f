// The asset database's lifetime, its generic tables and the hot reload.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/asset_hooks.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "core/file/file.h"

// On failure the table and its capacity stay as they were. A capacity of 0 grows to 64; 64 with
// 100 needed doubles to 128.
int Asset_Grow(void** items, int32_t* capacity, int32_t needed, int32_t element_size) {
    if (!items || !capacity || element_size <= 0 || needed < 0) return 0;
    if (needed <= *capacity) return 1;
    int64_t grown = *capacity > 0 ? *capacity : 64;
    while (grown < needed) grown *= 2;
    // The doubling runs in 64 bits, so the check sees the true size.
    if (grown > INT32_MAX) return 0;
    void* memory = realloc(*items, size_t(grown) * size_t(element_size));
    if (!memory) return 0;
    // Only the new tail is zeroed, so fresh entries, entry 0 included, start all-zero while the
    // old ones keep their contents.
    memset(static_cast<char*>(memory) + size_t(*capacity) * size_t(element_size), 0,
           size_t(grown - *capacity) * size_t(element_size));
    *items = memory;
    *capacity = int32_t(grown);
    return 1;
}

const char* Asset_Root(App* app) { return app && app->assets ? app->assets->root : ""; }

AssetTable* Asset_PrefabTable(AssetDatabase* db) { return db ? &db->prefabs : nullptr; }

int Asset_FullPath(const char* root, const char* asset_path, char* buffer, int buffer_size) {
    if (!buffer || buffer_size < 1) return 0;
    // Returns snprintf's full length; a value of buffer_size or more means the path was cut.
    return snprintf(buffer, size_t(buffer_size), "%s/%s", root ? root : ".", asset_path ? asset_path : "");
}

int64_t Asset_ModifyTime(const char* root, const char* asset_path) {
    char path[1024];
    int n = Asset_FullPath(root, asset_path, path, sizeof path);
    // A cut path or a missing file both give time 0.
    if (n <= 0 || n >= int(sizeof path)) return 0;
    KST_PathInfo info;
    if (!KST_GetPathInfo(path, &info)) return 0;
    return info.modify_time;
}

int32_t Asset_LoadVersion(App* app) { return app && app->assets ? app->assets->load_version : 0; }

void Asset_MemoryUsage(App* app, int64_t* texture_bytes, int64_t* mesh_bytes) {
    if (texture_bytes) *texture_bytes = 0;
    if (mesh_bytes) *mesh_bytes = 0;
    if (!app || !app->assets) return;
    const AssetDatabase* db = app->assets;
    int64_t bytes = 0;
    for (int32_t i = 1; i < db->texture_count; i++)
        if (db->textures[i].gpu) bytes += int64_t(db->textures[i].width) * db->textures[i].height * 4;
    if (texture_bytes) *texture_bytes = bytes;
    if (mesh_bytes && db->hooks && db->hooks->MeshBytes) *mesh_bytes = db->hooks->MeshBytes(db);
}

void Asset_Shutdown(App* app) {
    if (!app || !app->assets) return;
    AssetDatabase* db = app->assets;
    // Entry 0 is the reserved slot and holds nothing.
    for (int32_t i = 1; i < db->texture_count; i++) {
        TextureEntry* t = &db->textures[i];
        AssetGpu_Destroy(t->gpu);
        t->gpu = nullptr;
        free(t->named);
        Meta_FreeSkins(t->skins, t->skin_count);
    }
    const AssetHooks* hooks = db->hooks;
    // The early release hooks run while the texture and sprite tables still exist; the later ones
    // run after those tables are freed.
    for (int32_t i = 0; hooks && i < hooks->release_early_count; i++) hooks->release_early[i](app);
    free(db->draw_copies);
    free(db->draw_bindings);
    free(db->textures);
    free(db->sprites);
    free(db->path_index);
    for (int32_t i = 0; hooks && i < hooks->release_count; i++) hooks->release[i](app);
    AssetDb_FreeGuids(db);
    free(db);
    app->assets = nullptr;
}

int Asset_Open(App* app, const char* root, GPUDevice* device, const AssetHooks* hooks) {
    if (!app) return 0;
    // Opening again first tears down any database the app already holds.
    Asset_Shutdown(app);
    AssetDatabase* db = static_cast<AssetDatabase*>(calloc(1, sizeof(AssetDatabase)));
    if (!db) return 0;
    snprintf(db->root, sizeof db->root, "%s", root ? root : ".");
    // Backslashes become '/' to match the separators stored in texture paths.
    for (char* p = db->root; *p; p++)
        if (*p == '\\') *p = '/';
    db->device = device;
    db->hooks = hooks;
    // Set before any texture is made, because Texture_CreateEx reaches the database through the
    // app.
    app->assets = db;

    // Entry 0 of both tables is reserved so that ids are 1-based.
    if (!Asset_Grow(reinterpret_cast<void**>(&db->textures), &db->texture_capacity, 1, sizeof(TextureEntry)) ||
        !Asset_Grow(reinterpret_cast<void**>(&db->sprites), &db->sprite_capacity, 1, sizeof(Sprite))) {
        // Shutdown frees the partial database and clears app->assets.
        Asset_Shutdown(app);
        return 0;
    }
    db->texture_count = 1;
    db->sprite_count = 1;

    const uint8_t white[4] = {255, 255, 255, 255};
    uint32_t texture = Texture_CreateEx(app, 1, 1, white, 0, 1);
    Sprite square = {texture, 0, 0, 1, 1, 0.5f, 0.5f, 1.0f, {0, 0, 0, 0}};
    uint32_t sprite = texture == 1 ? AssetDb_AddSprite(db, &square) : 0;
    // The white 1x1 texture and its square sprite must each land on id 1; any other id ends the
    // open.
    if (texture != 1 || sprite != 1) {
        Asset_Shutdown(app);
        return 0;
    }
    db->textures[1].whole_sprite = 1;
    AssetDb_AddBuiltins(db);
    for (int32_t i = 0; hooks && i < hooks->open_count; i++) {
        if (!hooks->open[i](app)) {
            Asset_Shutdown(app);
            return 0;
        }
    }
    Asset_Scan(app);
    return 1;
}

void Asset_Refresh(App* app) {
    if (!app || !app->assets) return;
    for (int32_t id = 1; id < app->assets->texture_count; id++) {
        // The database pointer and entry are read afresh on each pass, and the loop bound reads
        // the current count.
        AssetDatabase* db = app->assets;  // a reload may add secondary textures
        TextureEntry* t = &db->textures[id];
        if (!t->path[0] || t->builtin) continue;
        int64_t file_time = Asset_ModifyTime(db->root, t->path);
        // Any differing time counts as a change, including a file that has gone missing and now
        // reads as 0.
        bool changed = file_time != t->file_time;
        if (!changed) {
            char meta_path[272];
            snprintf(meta_path, sizeof meta_path, "%s.meta", t->path);
            changed = Asset_ModifyTime(db->root, meta_path) != t->meta_time;
        }
        if (!changed) continue;
        AssetDb_ImportTexture(app, uint32_t(id));
        // The import may change the texture's size, so the whole-texture sprite is fitted again.
        AssetDb_FitWholeSprite(app->assets, uint32_t(id));
    }
    const AssetHooks* hooks = app->assets->hooks;
    for (int32_t i = 0; hooks && i < hooks->refresh_count; i++) hooks->refresh[i](app);
}
