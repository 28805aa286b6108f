// All atlases together: finding them at start-up (masters before variants),
// repacking after files or textures changed, releasing source textures whose
// sprites all live on pages, and freeing the table.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "sprites/atlas/atlas_record.h"

namespace {

// Compares bytes exactly, so case matters: "a.SpriteAtlas" is refused. The length test comes first
// so that memcmp never reads before the start of a name shorter than the extension.
bool IsAtlasFile(const char* name) {
    static const char kExtension[] = ".spriteatlas";
    size_t n = strlen(name), m = sizeof kExtension - 1;
    return n >= m && !memcmp(name + n - m, kExtension, m);
}

// Loads the whole file and searches for "\ntype variant" anywhere in it. A file that cannot be
// loaded counts as a master and is opened in the first pass. Each atlas file is loaded once per
// pass.
bool MentionsVariant(const char* full_path) {
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(full_path, &length));
    if (!text) return false;
    bool variant = strstr(text, "\ntype variant") != nullptr;
    KST_FreeFile(text);
    return variant;
}

// An atlas file whose path cannot be listed for lack of memory is not
// opened; the walk says so once.
void OpenAtlases(App* app, int include_filter) {
    if (!app || !app->assets) return;
    const char* root = app->assets->root;
    // Eight bytes over the root's size hold "/Assets" and its terminator.
    char folder[sizeof app->assets->root + 8];
    snprintf(folder, sizeof folder, "%s/Assets", root);
    AtlasPathList paths{};
    Atlas_CollectFiles(folder, IsAtlasFile, &paths);
    if (paths.out_of_memory) KST_Log(KST_LOG_WARNING, "[KST_SpriteAtlas] Atlas dosyalari listelenemedi: bellek yetersiz");
    const size_t root_length = strlen(root);
    // Masters first, so a variant's master is read (and packed) before the
    // variant binds whatever its master left over.
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < paths.count; i++) {
            const char* path = paths.paths[i];
            // Skips any path that is not longer than the root plus its separator. Atlas_Open gets
            // the part after that separator: root "/p" and "/p/Assets/a.spriteatlas" give
            // "Assets/a.spriteatlas". Pass 0 takes only files without the variant text, and pass 1
            // only those with it.
            if (strlen(path) <= root_length + 1 || MentionsVariant(path) != (pass == 1)) continue;
            Atlas_Open(app, path + root_length + 1, include_filter);
        }
    }
    AtlasPathList_Free(&paths);
}

// Expects a live row. Clears the draw binding of every bound sprite and marks the row unpacked, so
// a later open or refresh packs it again. The page rows are left as they are.
void UnbindAll(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    for (int32_t i = 0; i < row->binding_count; i++) Asset_UnbindSpriteDraw(app->assets, row->bindings[i].sprite);
    row->binding_count = 0;
    row->packed = 0;
}

// A source texture index past the texture table counts as revision 0, so a binding made with a
// nonzero revision then reads as changed.
bool BindingsChanged(App* app, int32_t atlas) {
    const SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    const AssetDatabase* db = app->assets;
    for (int32_t i = 0; i < row->binding_count; i++) {
        const AtlasBinding& b = row->bindings[i];
        int32_t revision = int64_t(b.texture) < db->texture_count ? db->textures[b.texture].revision : 0;
        if (revision != b.texture_revision || Atlas_SecondariesHash(db, b.texture) != b.secondaries_hash) return true;
    }
    return false;
}

// A sprite past draw_capacity counts as unbound.
bool SpriteBound(const AssetDatabase* db, uint32_t sprite) {
    return int64_t(sprite) < db->draw_capacity && db->draw_bindings[sprite] != 0;
}

// Every sprite of the texture that can be drawn lives on an atlas page.
bool AllSpritesBound(const AssetDatabase* db, const TextureEntry& t) {
    // A whole_sprite of 0 means none. Named entries with sprite 0, out of range, or without a
    // positive size are skipped.
    if (t.whole_sprite && !SpriteBound(db, t.whole_sprite)) return false;
    for (int32_t i = 0; i < t.named_count; i++) {
        uint32_t sprite = t.named[i].sprite;
        if (!sprite || int64_t(sprite) >= db->sprite_count) continue;
        const Sprite& s = db->sprites[sprite];
        if (s.width > 0 && s.height > 0 && !SpriteBound(db, sprite)) return false;
    }
    return true;
}

}  // namespace

// Packs only the atlases marked include_in_build.
void SpriteAtlases_LoadIncluded(App* app) { OpenAtlases(app, 1); }

// Packs every atlas file that is found.
void SpriteAtlases_LoadAll(App* app) { OpenAtlases(app, 0); }

// Unpacked rows stay unpacked; only found, packed rows are packed again.
void SpriteAtlases_PackAll(App* app) {
    // Packing a variant may open its master, so the count is read each time.
    for (int32_t atlas = 1; atlas <= Atlas_RowCount(app); atlas++) {
        const SpriteAtlasAsset* row = Atlas_Row(app, atlas);
        if (row && row->found && row->packed) Atlas_Pack(app, atlas);
    }
}

void SpriteAtlases_SetKeepSources(App* app, int keep) {
    if (!app || !app->assets) return;
    AssetDatabase* db = app->assets;
    db->keep_sources = keep ? 1 : 0;
    // Turning keep on puts back every released texture from id 1 up. Turning it off releases the
    // sources of each packed atlas.
    if (keep) {
        for (int32_t id = 1; id < db->texture_count; id++)
            if (db->textures[id].released) Texture_Restore(db, uint32_t(id));
        return;
    }
    for (int32_t atlas = 1; atlas <= Atlas_RowCount(app); atlas++) {
        const SpriteAtlasAsset* row = Atlas_Row(app, atlas);
        if (row && row->packed) Atlas_ReleaseSources(app, atlas);
    }
}

// If a row's file time is unchanged, it is repacked only when a bound texture changed. If the file
// time changed, the file is read again. The row is then packed if it was packed before, or is now
// found and in the build; otherwise its sprites are unbound.
void SpriteAtlases_Refresh(App* app) {
    if (!app || !app->assets) return;
    for (int32_t atlas = 1; atlas <= Atlas_RowCount(app); atlas++) {
        SpriteAtlasAsset* row = Atlas_Row(app, atlas);
        if (!row) continue;
        if (Asset_ModifyTime(app->assets->root, row->path) == row->file_time) {
            if (row->packed && BindingsChanged(app, atlas)) Atlas_Pack(app, atlas);
            continue;
        }
        // Taken before the reread, because the read may change the row, and the row is looked up
        // again afterwards.
        const bool was_packed = row->packed;
        Atlas_ReadFile(app, atlas);
        row = Atlas_Row(app, atlas);
        if (was_packed || (row->found && row->settings.include_in_build))
            Atlas_Pack(app, atlas);
        else
            UnbindAll(app, atlas);
    }
    // Variants follow their master's file.
    for (int32_t atlas = 1; atlas <= Atlas_RowCount(app); atlas++) {
        const SpriteAtlasAsset* row = Atlas_Row(app, atlas);
        if (!row || !row->variant || !row->packed) continue;
        char master[ATLAS_PATH_SIZE];
        // The master reference is resolved and its slashes turned to '/' as Atlas_Open does, so it
        // can equal a row's stored path. A master that has no row leaves the variant alone.
        if (!Asset_ResolveForLoad(app, row->master, master, sizeof master)) continue;
        for (char* p = master; *p; p++)
            if (*p == '\\') *p = '/';
        for (int32_t other = 1; other <= Atlas_RowCount(app); other++) {
            const SpriteAtlasAsset* m = Atlas_Row(app, other);
            if (other == atlas || !m || strcmp(m->path, master) != 0) continue;
            // master_time is the master's file time seen at the variant's last pack. A difference
            // repacks the variant. The loop breaks at once, so the stale row pointer is not read
            // again.
            if (m->file_time != row->master_time) Atlas_Pack(app, atlas);
            break;
        }
    }
}

// Counts, for each texture on the GPU, how many GPU textures name it as a secondary. It then marks
// each bound source and that source's secondaries. Example: source A carries normal map N, so
// references[N] is 1. The first pass releases A and lowers references[N] to 0, and the second pass
// releases N.
void Atlas_ReleaseSources(App* app, int32_t atlas) {
    const SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row) return;
    AssetDatabase* db = app->assets;
    // Nothing is released without a device, while sources are kept, or when the atlas bound no
    // sprite.
    if (!db->device || db->keep_sources || row->binding_count == 0) return;
    const int32_t count = db->texture_count;
    int32_t* references = static_cast<int32_t*>(calloc(size_t(count), sizeof(int32_t)));
    uint8_t* marked = static_cast<uint8_t*>(calloc(size_t(count), 1));
    // If memory runs out, nothing is released and nothing is reported.
    if (!references || !marked) {
        free(references);
        free(marked);
        return;
    }
    for (int32_t id = 1; id < count; id++) {
        const TextureEntry& t = db->textures[id];
        // Released textures do not count, because they no longer hold their secondaries.
        if (!t.gpu) continue;
        for (int32_t e = 0; e < t.secondary_count; e++)
            if (t.secondary[e].texture < uint32_t(count)) references[t.secondary[e].texture]++;
    }
    for (int32_t i = 0; i < row->binding_count; i++) {
        uint32_t source = row->bindings[i].texture;
        if (source == 0 || source >= uint32_t(count)) continue;
        marked[source] = 1;
        const TextureEntry& t = db->textures[source];
        for (int32_t e = 0; e < t.secondary_count; e++)
            if (t.secondary[e].texture < uint32_t(count)) marked[t.secondary[e].texture] = 1;
    }
    // A normal map can only go once the textures naming it are gone, so
    // passes repeat until one releases nothing.
    for (bool released = true; released;) {
        released = false;
        for (int32_t id = 1; id < count; id++) {
            TextureEntry& t = db->textures[id];
            if (!marked[id] || !t.gpu || references[id] > 0 || !AllSpritesBound(db, t)) continue;
            Texture_Release(db, uint32_t(id));
            if (t.gpu) continue;  // refused: built-in or made in code
            released = true;
            for (int32_t e = 0; e < t.secondary_count; e++)
                if (t.secondary[e].texture < uint32_t(count)) references[t.secondary[e].texture]--;
        }
    }
    free(references);
    free(marked);
}

// Frees the heap arrays of every row, live or not, then the table. The table is left empty, so the
// next AppendRow starts again at 8 rows.
void SpriteAtlas_FreeAll(AssetDatabase* db) {
    if (!db) return;
    SpriteAtlasAsset* rows = static_cast<SpriteAtlasAsset*>(db->sprite_atlases.items);
    for (int32_t i = 0; i < db->sprite_atlases.count; i++) {
        Atlas_FreeObjects(&rows[i]);
        free(rows[i].pages);
        free(rows[i].bindings);
    }
    free(rows);
    db->sprite_atlases.items = nullptr;
    db->sprite_atlases.count = db->sprite_atlases.capacity = 0;
}
