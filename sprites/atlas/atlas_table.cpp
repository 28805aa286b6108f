// The atlas table on the asset database, opening rows, and the accessors and
// setters of single atlases.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "sprites/atlas/atlas_record.h"

namespace {

// The base address moves whenever AppendRow grows the table.
SpriteAtlasAsset* Rows(AssetDatabase* db) { return static_cast<SpriteAtlasAsset*>(db->sprite_atlases.items); }

// A new zeroed row at the end of the table; its index, 0 without memory.
int32_t AppendRow(AssetDatabase* db) {
    AssetTable& table = db->sprite_atlases;
    // Capacity starts at 8 and doubles, so the ninth row grows the table to 16. realloc may move
    // every row, which makes any row pointer held across this call invalid.
    if (table.count == table.capacity) {
        int32_t capacity = table.capacity ? table.capacity * 2 : 8;
        void* grown = realloc(table.items, sizeof(SpriteAtlasAsset) * size_t(capacity));
        if (!grown) return 0;
        table.items = grown;
        table.capacity = capacity;
    }
    SpriteAtlasAsset* row = &Rows(db)[table.count];
    // Zeroing empties every pointer, count and string. Only alive, scale 1 and the default
    // settings are set on top of it.
    memset(row, 0, sizeof *row);
    row->alive = 1;
    row->scale = 1.0f;
    SpriteAtlas_DefaultSettings(&row->settings);
    // The new count is the row's index, one above its array slot, so the first row is index 1.
    return ++table.count;
}

// Packs the row when the caller's change should show at once: it is packed
// already, or it belongs to the build.
void RepackAfterChange(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (row && (row->packed || row->settings.include_in_build)) Atlas_Pack(app, atlas);
}

}  // namespace

// Index n is slot n-1: with three rows, 1 to 3 are valid. A row whose alive is 0 reads as no row.
SpriteAtlasAsset* Atlas_Row(App* app, int32_t atlas) {
    if (!app || !app->assets || atlas <= 0 || atlas > app->assets->sprite_atlases.count) return nullptr;
    SpriteAtlasAsset* row = &Rows(app->assets)[atlas - 1];
    return row->alive ? row : nullptr;
}

int32_t Atlas_RowCount(App* app) { return app && app->assets ? app->assets->sprite_atlases.count : 0; }

int32_t Atlas_Open(App* app, const char* reference, int include_filter) {
    if (!app || !app->assets || !reference) return 0;
    char path[ATLAS_PATH_SIZE];
    // A refused reference (from a variant's file, say) never names an atlas;
    // an unknown GUID makes a row that is not found.
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    // Backslashes become '/' so that one file reached with either separator finds the same row.
    for (char* p = path; *p; p++)
        if (*p == '\\') *p = '/';
    AssetDatabase* db = app->assets;
    int32_t atlas = 0;
    // A linear search by exact path over live rows. A path seen before reuses its row and does not
    // read the file again.
    for (int32_t i = 0; i < db->sprite_atlases.count && !atlas; i++)
        if (Rows(db)[i].alive && !strcmp(Rows(db)[i].path, path)) atlas = i + 1;
    if (!atlas) {
        atlas = AppendRow(db);
        if (!atlas) return 0;
        memcpy(Rows(db)[atlas - 1].path, path, sizeof path);
        Atlas_ReadFile(app, atlas);
    }
    // Looked up again rather than kept from AppendRow, since the read may open an atlas and move
    // the table.
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    // The packing test keeps a master/variant cycle from opening back into a pack that is still
    // running.
    if (!row->packed && !row->packing && row->found && (!include_filter || row->settings.include_in_build))
        Atlas_Pack(app, atlas);
    return atlas;
}

// Passes no build filter, so any found, unpacked atlas is packed.
int32_t SpriteAtlas_Load(App* app, const char* reference) { return Atlas_Open(app, reference, 0); }

int SpriteAtlas_Found(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->found : 0;
}

const char* SpriteAtlas_Path(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->path : nullptr;
}

int SpriteAtlas_GetSettings(App* app, int32_t atlas, SpriteAtlasSettings* settings) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || !settings) return 0;
    *settings = row->settings;
    return 1;
}

int SpriteAtlas_SetSettings(App* app, int32_t atlas, const SpriteAtlasSettings* settings) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || !settings) return 0;
    // The row's copy is normalized, not the caller's struct. RepackAfterChange then packs it, so
    // turning include_in_build on packs at once.
    row->settings = *settings;
    Atlas_NormalizeSettings(&row->settings);
    RepackAfterChange(app, atlas);
    return 1;
}

int32_t SpriteAtlas_ObjectCount(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->object_count : 0;
}

const char* SpriteAtlas_GetObject(App* app, int32_t atlas, int32_t position) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || position < 0 || position >= row->object_count) return nullptr;
    return row->objects[position];
}

// The new list is built in full before the old one is freed. If any strdup fails, the partial list
// is freed and the row stays unchanged. Null entries become empty strings, and a count of 0 clears
// the list. Setting found lets an atlas with no file be packed.
int SpriteAtlas_SetObjects(App* app, int32_t atlas, const char* const* objects, int32_t count) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || count < 0 || count > SPRITE_ATLAS_MAX_OBJECTS || (count > 0 && !objects)) return 0;
    char** list = count ? static_cast<char**>(calloc(size_t(count), sizeof(char*))) : nullptr;
    if (count && !list) return 0;
    for (int32_t i = 0; i < count; i++) {
        list[i] = strdup(objects[i] ? objects[i] : "");
        if (list[i]) continue;
        for (int32_t k = 0; k < i; k++) free(list[k]);
        free(list);
        return 0;
    }
    Atlas_FreeObjects(row);
    row->objects = list;
    row->object_count = count;
    row->found = 1;
    RepackAfterChange(app, atlas);
    return 1;
}

int SpriteAtlas_SetVariant(App* app, int32_t atlas, int variant, const char* master, float scale) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row) return 0;
    char copy[ATLAS_PATH_SIZE];  // the text may be this row's own master
    // When variant is 0 the master text is ignored and cleared.
    snprintf(copy, sizeof copy, "%s", variant && master ? master : "");
    row->variant = variant ? 1 : 0;
    memcpy(row->master, copy, sizeof copy);
    row->found = 1;
    // NaN (unequal to itself) becomes 1. Other values are clamped to 0.1..1, so 0.05 gives 0.1 and
    // 2 gives 1.
    row->scale = scale != scale ? 1.0f : scale < 0.1f ? 0.1f : scale > 1.0f ? 1.0f : scale;
    RepackAfterChange(app, atlas);
    return 1;
}

int SpriteAtlas_IsVariant(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->variant : 0;
}

const char* SpriteAtlas_Master(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row && row->variant ? row->master : nullptr;
}

float SpriteAtlas_Scale(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->scale : 1.0f;
}

// Atlas_Pack is reached only for a live row.
int32_t SpriteAtlas_Pack(App* app, int32_t atlas) { return Atlas_Row(app, atlas) ? Atlas_Pack(app, atlas) : 0; }

int32_t SpriteAtlas_PageCount(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->page_count : 0;
}

uint32_t SpriteAtlas_PageTexture(App* app, int32_t atlas, int32_t page) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || page < 0 || page >= row->page_count) return 0;
    return row->pages[page].texture;
}

int32_t SpriteAtlas_SecondaryCount(App* app, int32_t atlas) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    return row ? row->secondary_count : 0;
}

const char* SpriteAtlas_SecondaryName(App* app, int32_t atlas, int32_t position) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row || position < 0 || position >= row->secondary_count) return nullptr;
    return row->secondary_names[position];
}

// Always returns the full binding count. With 10 bound and capacity 4, four are copied and 10
// comes back; a null array just asks for the count.
int32_t SpriteAtlas_GetSprites(App* app, int32_t atlas, int32_t* sprites, int32_t capacity) {
    SpriteAtlasAsset* row = Atlas_Row(app, atlas);
    if (!row) return 0;
    if (sprites && capacity > 0)
        for (int32_t i = 0; i < row->binding_count && i < capacity; i++) sprites[i] = int32_t(row->bindings[i].sprite);
    return row->binding_count;
}

int32_t SpriteAtlas_Of(App* app, uint32_t sprite) {
    if (!app || !app->assets) return 0;
    const AssetDatabase* db = app->assets;
    // The sprite must lie below both draw_capacity and sprite_count. The value read is the atlas
    // index the sprite is drawn from, 0 for none.
    if (sprite == 0 || int64_t(sprite) >= db->draw_capacity || int64_t(sprite) >= db->sprite_count) return 0;
    return int32_t(db->draw_bindings[sprite]);
}

int SpriteAtlas_CanBindTo(App* app, int32_t atlas, uint32_t sprite) {
    // Atlas 0 never matches, even for an unbound sprite whose value is 0.
    return atlas != 0 && SpriteAtlas_Of(app, sprite) == atlas ? 1 : 0;
}
