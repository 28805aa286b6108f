// Texture ids: the path index, file-backed textures and their importer,
// runtime textures, release and restore, secondary textures.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "assets/psd/psd.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "core/pack/datapack.h"

namespace {

// Matches STBI_MAX_DIMENSIONS in the image decoder.
constexpr int kMaxTextureSide = 16384;

// 32-bit FNV-1a over the bytes of the path; it picks the first probe slot in the path index.
uint32_t Fnv1a(const char* text) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

// Id 0 and ids past the table are invalid; both overloads return nullptr for them.
TextureEntry* EntryOf(App* app, uint32_t id) {
    if (!app || !app->assets || id == 0 || int64_t(id) >= app->assets->texture_count) return nullptr;
    return &app->assets->textures[id];
}

TextureEntry* EntryOf(AssetDatabase* db, uint32_t id) {
    if (!db || id == 0 || int64_t(id) >= db->texture_count) return nullptr;
    return &db->textures[id];
}

bool SizeOk(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

// Registers a GUID found or made at run time, unless the table knows it already.
void RememberGuid(AssetDatabase* db, const char* guid, const char* path) {
    for (int32_t i = 0; i < db->guid_count; i++)
        if (!strcmp(db->guids[i].guid, guid)) return;
    if (!Asset_Grow(reinterpret_cast<void**>(&db->guids), &db->guid_capacity, db->guid_count + 1, sizeof(GuidEntry)))
        return;
    GuidEntry* e = &db->guids[db->guid_count++];
    snprintf(e->guid, sizeof e->guid, "%s", guid);
    snprintf(e->path, sizeof e->path, "%s", path);
}

// An image found without its ".meta" gets one with a fresh GUID, so that
// references to it can survive moves from now on.
void GiveNewMeta(App* app, TextureEntry* t, Meta* meta) {
    // Acts only for an image file that exists (file_time nonzero) with no meta file (meta_time
    // zero) while no data pack is mounted. A failed write clears the GUID so nothing is
    // registered.
    if (t->file_time == 0 || t->meta_time != 0 || DataPack_IsMounted()) return;
    Meta_NewGuid(meta->guid);
    if (!Meta_Write(app, t->path, meta)) {
        meta->guid[0] = 0;
        return;
    }
    RememberGuid(app->assets, meta->guid, t->path);
    char meta_path[272];
    snprintf(meta_path, sizeof meta_path, "%s.meta", t->path);
    // The meta file's time is stored now, so the entry matches the file just written.
    t->meta_time = Asset_ModifyTime(app->assets->root, meta_path);
}

NamedSprite* FindNamed(TextureEntry* t, const char* name) {
    for (int32_t i = 0; i < t->named_count; i++)
        if (t->named[i].sprite != 0 && !strcmp(t->named[i].name, name)) return &t->named[i];
    return nullptr;
}

}  // namespace

// ---- path index -------------------------------------------------------------

uint32_t AssetDb_IndexFind(const AssetDatabase* db, const char* path) {
    // Open addressing with linear probing in a power-of-two table: the first slot is the hash
    // masked by capacity - 1 and each miss moves one slot on, wrapping. A zero slot ends the
    // search because id 0 is never stored, and at most capacity probes are made.
    if (!db || !db->path_index || db->path_index_capacity == 0) return 0;
    uint32_t mask = uint32_t(db->path_index_capacity - 1);
    for (uint32_t slot = Fnv1a(path) & mask, probes = 0; probes <= mask; slot = (slot + 1) & mask, probes++) {
        uint32_t id = db->path_index[slot];
        if (id == 0) return 0;
        if (!strcmp(db->textures[id].path, path)) return id;
    }
    return 0;
}

// Takes the first empty slot from the hash position without checking whether the path is already
// present, so callers look it up first. Returns 0 only when every slot is taken.
int AssetDb_IndexInsert(AssetDatabase* db, uint32_t id) {
    if (!db->path_index || db->path_index_capacity == 0) return 0;
    uint32_t mask = uint32_t(db->path_index_capacity - 1);
    for (uint32_t slot = Fnv1a(db->textures[id].path) & mask, probes = 0; probes <= mask;
         slot = (slot + 1) & mask, probes++) {
        if (db->path_index[slot] == 0) {
            db->path_index[slot] = id;
            return 1;
        }
    }
    return 0;
}

// Keeps the index at most half full: rebuilt at double size before it would pass that.
int AssetDb_IndexReserve(AssetDatabase* db) {
    // Needs capacity ≥ 2·(texture_count + 1), counting the entry about to be added: at 31 textures
    // 64 slots suffice; at 32 it needs 66 and grows to 128. Capacity stays a power of two from 64,
    // capped at 2^30.
    if (db->path_index_capacity >= 2 * (int64_t(db->texture_count) + 1)) return 1;
    int64_t capacity = db->path_index_capacity ? int64_t(db->path_index_capacity) * 2 : 64;
    while (capacity < 2 * (int64_t(db->texture_count) + 1)) capacity *= 2;
    if (capacity > (int64_t(1) << 30)) return 0;
    uint32_t* index = static_cast<uint32_t*>(calloc(size_t(capacity), sizeof(uint32_t)));
    if (!index) return 0;
    free(db->path_index);
    db->path_index = index;
    db->path_index_capacity = int32_t(capacity);
    // The new array is empty, so every entry with a path is inserted again; textures without a
    // path are never indexed.
    for (int32_t id = 1; id < db->texture_count; id++)
        if (db->textures[id].path[0]) AssetDb_IndexInsert(db, uint32_t(id));
    return 1;
}

// Returns the new id, or 0 if the array cannot grow; the entry starts zeroed apart from mipmaps =
// 1.
uint32_t AssetDb_AddTextureEntry(AssetDatabase* db) {
    if (!Asset_Grow(reinterpret_cast<void**>(&db->textures), &db->texture_capacity, db->texture_count + 1,
                    sizeof(TextureEntry)))
        return 0;
    TextureEntry* t = &db->textures[db->texture_count];
    memset(t, 0, sizeof *t);
    t->mipmaps = 1;
    return uint32_t(db->texture_count++);
}

// ---- the importer -------------------------------------------------------------

void AssetDb_ImportTexture(App* app, uint32_t id) {
    AssetDatabase* db = app->assets;
    TextureEntry* t = &db->textures[id];
    char path[260];
    // A local copy, because Texture_Load for a secondary texture below can move the textures array
    // and t with it.
    memcpy(path, t->path, sizeof path);

    t->file_time = Asset_ModifyTime(db->root, path);
    // revision and load_version rise even when the load then fails.
    t->revision++;
    db->load_version++;
    char meta_path[272];
    snprintf(meta_path, sizeof meta_path, "%s.meta", path);
    t->meta_time = Asset_ModifyTime(db->root, meta_path);

    Meta meta;
    if (!Meta_Read(app, path, &meta)) GiveNewMeta(app, t, &meta);
    t->pixels_per_unit = meta.pixels_per_unit;
    t->pivot[0] = meta.pivot[0];
    t->pivot[1] = meta.pivot[1];
    memcpy(t->border, meta.border, sizeof t->border);
    t->filter = meta.filter == 1 ? 1 : 0;
    t->mipmaps = meta.mipmaps ? 1 : 0;

    char full[1024];
    int n = Asset_FullPath(db->root, path, full, sizeof full);
    uint64_t length = 0;
    // The file is only read when the full path fits.
    uint8_t* data = n > 0 && n < int(sizeof full) ? static_cast<uint8_t*>(KST_LoadFile(full, &length)) : nullptr;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    if (data && Psd_IsPsd(data, int64_t(length))) {
        PsdDocument document;
        char message[160];
        if (!Psd_Read(data, int64_t(length), &document, message, sizeof message)) {
            KST_Log(KST_LOG_INFO, "[KST_Asset] %s okunamadi: %s", path, message);
        } else {
            PsdImport result;
            // A flattened image has the canvas size: one too large for a texture
            // is refused here rather than built and then dropped.
            bool fits = meta.psd_mosaic || (SizeOk(document.width, document.height));
            if (fits && Psd_Import(&document, meta.psd_mosaic, meta.psd_import_hidden, meta.psd_padding, &result)) {
                pixels = result.pixels;
                width = result.width;
                height = result.height;
                result.pixels = nullptr;
                // Mosaic imports replace the meta's slices with those read from the document and
                // switch to sprite mode 1, so the slice loop below builds named sprites from them;
                // a flattened import uses none.
                if (meta.psd_mosaic) {
                    MetaSlice* slices = nullptr;
                    int32_t count = Psd_Slices(&result, meta.slices, meta.slice_count, &slices);
                    free(meta.slices);
                    meta.slices = slices;
                    meta.slice_count = meta.slice_capacity = count;
                    meta.sprite_mode = 1;
                    Psd_FitSkins(&result, &meta);
                } else {
                    meta.sprite_mode = 0;
                }
                Psd_FreeImport(&result);
            }
            if (document.message[0]) KST_Log(KST_LOG_INFO, "[KST_Asset] %s: %s", path, document.message);
            Psd_Free(&document);
        }
    } else if (data && length >= 1 && length <= 0x7FFFFFFFull) {
        pixels = Asset_DecodeRGBA(data, int64_t(length), &width, &height);
    }
    KST_FreeFile(data);
    // An image with either side outside 1..16384 is dropped, whatever decoded it.
    if (pixels && !SizeOk(width, height)) {
        Image_Free(pixels);
        pixels = nullptr;
    }

    bool ok = false;
    if (pixels) {
        GPUTexture* gpu = nullptr;
        if (db->device) gpu = AssetGpu_Create(db->device, width, height, pixels, t->filter, t->mipmaps);
        // Without a device the entry counts as loaded with just its size. With a device, a failed
        // upload leaves the old GPU texture and size in place but marks the entry not loaded.
        if (gpu || !db->device) {
            AssetGpu_Destroy(t->gpu);
            t->gpu = gpu;
            t->width = width;
            t->height = height;
            t->released = 0;
            ok = true;
        }
        Image_Free(pixels);
    }
    t->loaded = ok ? 1 : 0;

    // Every named sprite is zeroed first, so a slice the new meta no longer has keeps its id but
    // draws nothing.
    for (int32_t i = 0; i < t->named_count; i++) {
        Sprite* s = &db->sprites[t->named[i].sprite];
        if (t->named[i].sprite) s->x = s->y = s->width = s->height = 0;
    }
    if (meta.sprite_mode == 1) {
        for (int32_t i = 0; i < meta.slice_count; i++) {
            const MetaSlice& slice = meta.slices[i];
            t = &db->textures[id];
            NamedSprite* named = FindNamed(t, slice.name);
            // Slices match existing named sprites by name, so their ids stay the same across
            // imports; a new name gets a sprite and a table entry, and a failed grow skips just
            // that slice.
            uint32_t sprite = named ? named->sprite : 0;
            if (!sprite) {
                Sprite blank;
                memset(&blank, 0, sizeof blank);
                sprite = AssetDb_AddSprite(db, &blank);
                t = &db->textures[id];
                if (!sprite || !Asset_Grow(reinterpret_cast<void**>(&t->named), &t->named_capacity,
                                           t->named_count + 1, sizeof(NamedSprite)))
                    continue;
                NamedSprite* added = &t->named[t->named_count++];
                snprintf(added->name, sizeof added->name, "%s", slice.name);
                snprintf(added->full_name, sizeof added->full_name, "%s#%s", path, added->name);
                added->sprite = sprite;
            }
            Sprite* s = &db->sprites[sprite];
            s->texture = id;
            s->x = slice.x, s->y = slice.y, s->width = slice.width, s->height = slice.height;
            s->pivot_x = slice.pivot_x, s->pivot_y = slice.pivot_y;
            memcpy(s->border, slice.border, sizeof s->border);
            // Slices take the texture's scale, or 100 when it is not positive.
            s->pixels_per_unit = t->pixels_per_unit > 0 ? t->pixels_per_unit : 100.0f;
        }
    }

    // Secondaries are rebuilt from the meta on each import, reading at most
    // META_MAX_SECONDARY_TEXTURES and storing at most TEXTURE_MAX_SECONDARY.
    db->textures[id].secondary_count = 0;
    for (int32_t i = 0; i < meta.secondary_count && i < META_MAX_SECONDARY_TEXTURES; i++) {
        char resolved[260];
        const char* reference = meta.secondary[i].reference;
        // Asset_ResolveForLoad passes an unknown GUID through as "guid:..."; it is skipped rather
        // than loaded as a path.
        if (!Asset_ResolveForLoad(app, reference, resolved, sizeof resolved) || !strncmp(resolved, "guid:", 5))
            continue;
        uint32_t other = Texture_Load(app, resolved);  // may grow the table
        t = &db->textures[id];
        // A secondary that failed to load is left out.
        if (!other || !db->textures[other].loaded || t->secondary_count >= TEXTURE_MAX_SECONDARY) continue;
        SecondaryTexture* s = &t->secondary[t->secondary_count++];
        snprintf(s->name, sizeof s->name, "%s", meta.secondary[i].name);
        s->texture = other;
    }

    t = &db->textures[id];
    // The skins move from the meta to the entry: the old ones are freed and the meta's pointer
    // cleared so Meta_Free does not free them.
    Meta_FreeSkins(t->skins, t->skin_count);
    t->skins = meta.skins;
    t->skin_count = meta.skin_count;
    meta.skins = nullptr;
    meta.skin_count = 0;
    Meta_Free(&meta);
}

// ---- public operations -----------------------------------------------------------

uint32_t Texture_Load(App* app, const char* asset_path) {
    // Returns the id for asset_path, importing it on first use; paths of 260 bytes or more are
    // refused rather than cut.
    if (!app || !app->assets || !asset_path || !asset_path[0]) return 0;
    size_t length = strlen(asset_path);
    if (length >= 260) return 0;
    char path[260];
    memcpy(path, asset_path, length + 1);
    // Backslashes become slashes, so "Assets\a.png" and "Assets/a.png" share one entry.
    for (char* p = path; *p; p++)
        if (*p == '\\') *p = '/';
    AssetDatabase* db = app->assets;
    // An already indexed path returns at once, with no further check or import.
    if (uint32_t id = AssetDb_IndexFind(db, path)) return id;
    if (!Asset_CheckPath(path)) return 0;
    // Reserved before adding, so IndexInsert finds a free slot.
    if (!AssetDb_IndexReserve(db)) return 0;
    uint32_t id = AssetDb_AddTextureEntry(db);
    if (!id) return 0;
    memcpy(db->textures[id].path, path, length + 1);
    AssetDb_IndexInsert(db, id);
    // The id is returned even if the import fails; the entry then has loaded = 0, and later calls
    // with the same path return it without importing again.
    AssetDb_ImportTexture(app, id);
    return id;
}

// Makes a texture with no path: it is not indexed, Texture_Release skips it, and Texture_SetPixels
// or Texture_Replace can change it later. filter and mipmaps are stored as 0 or 1.
uint32_t Texture_CreateEx(App* app, int width, int height, const void* rgba, int filter, int mipmaps) {
    if (!app || !app->assets || !rgba || !SizeOk(width, height)) return 0;
    AssetDatabase* db = app->assets;
    GPUTexture* gpu = nullptr;
    if (db->device) {
        gpu = AssetGpu_Create(db->device, width, height, rgba, filter, mipmaps);
        if (!gpu) return 0;
    }
    uint32_t id = AssetDb_AddTextureEntry(db);
    if (!id) {
        AssetGpu_Destroy(gpu);
        return 0;
    }
    TextureEntry* t = &db->textures[id];
    t->gpu = gpu;
    t->width = width;
    t->height = height;
    t->filter = filter == 1 ? 1 : 0;
    t->mipmaps = mipmaps ? 1 : 0;
    t->loaded = 1;
    return id;
}

uint32_t Texture_Create(App* app, int width, int height, const void* rgba, int filter) {
    return Texture_CreateEx(app, width, height, rgba, filter, 1);
}

// Wraps a GPU texture made elsewhere; filter 0 and mipmaps 1 come from the new entry's defaults.
uint32_t Texture_AddInternal(AssetDatabase* db, GPUTexture* texture, int width, int height) {
    if (!db) return 0;
    uint32_t id = AssetDb_AddTextureEntry(db);
    if (!id) return 0;
    TextureEntry* t = &db->textures[id];
    t->gpu = texture;
    t->width = width;
    t->height = height;
    t->loaded = 1;
    return id;
}

// Shared by Texture_SetPixels and Texture_Replace: in place when nothing but
// the pixels changed, else a new GPU texture; the entry is untouched on failure.
static int ReplacePixels(AssetDatabase* db, TextureEntry* t, int width, int height, const void* rgba, int filter,
                         int mipmaps) {
    bool same = t->loaded && t->gpu && t->width == width && t->height == height && t->filter == filter &&
                t->mipmaps == mipmaps;
    if (db->device) {
        // When only the pixels differ the existing texture is updated in place; if that update
        // fails, or anything else differs, a new texture is made and only then is the old one
        // destroyed.
        if (!(same && AssetGpu_Replace(db->device, t->gpu, rgba))) {
            GPUTexture* gpu = AssetGpu_Create(db->device, width, height, rgba, filter, mipmaps);
            if (!gpu) return 0;
            AssetGpu_Destroy(t->gpu);
            t->gpu = gpu;
        }
    }
    // Without a device only these fields change; revision rises on every success.
    t->width = width;
    t->height = height;
    t->filter = filter;
    t->mipmaps = mipmaps;
    t->loaded = 1;
    t->revision++;
    return 1;
}

int Texture_SetPixels(App* app, uint32_t id, int width, int height, const void* rgba) {
    TextureEntry* t = EntryOf(app, id);
    // Only runtime textures can change: id 1, builtins and path-backed textures are refused. The
    // current filter and mipmaps are kept.
    if (!t || id <= 1 || t->builtin || t->path[0] || !rgba || !SizeOk(width, height)) return 0;
    return ReplacePixels(app->assets, t, width, height, rgba, t->filter, t->mipmaps);
}

int Texture_Replace(AssetDatabase* db, uint32_t id, int width, int height, const void* rgba, int filter, int mipmaps) {
    TextureEntry* t = EntryOf(db, id);
    if (!t || id <= 1 || t->builtin || t->path[0] || !rgba || !SizeOk(width, height)) return 0;
    // Unlike Texture_SetPixels this takes new filter and mipmap settings, folded to 0 or 1.
    return ReplacePixels(db, t, width, height, rgba, filter == 1 ? 1 : 0, mipmaps ? 1 : 0);
}

int Texture_Size(App* app, uint32_t id, int* width, int* height) {
    TextureEntry* t = EntryOf(app, id);
    if (!t || !t->loaded) return 0;
    if (width) *width = t->width;
    if (height) *height = t->height;
    return 1;
}

const char* Texture_Path(App* app, uint32_t id) {
    TextureEntry* t = EntryOf(app, id);
    return t && t->path[0] ? t->path : nullptr;
}

int32_t Texture_Revision(App* app, uint32_t id) {
    TextureEntry* t = EntryOf(app, id);
    return t ? t->revision : 0;
}

int Texture_Filter(App* app, uint32_t id) {
    TextureEntry* t = EntryOf(app, id);
    return t ? t->filter : 0;
}

GPUTexture* Texture_GPU(App* app, uint32_t id) {
    if (!app || !app->assets) return nullptr;
    AssetDatabase* db = app->assets;
    TextureEntry* t = EntryOf(app, id);
    // A released texture is reloaded on demand; with no GPU texture the caller gets texture 1's,
    // or nullptr when that does not exist.
    if (t && t->released) Texture_Restore(db, id);
    if (t && t->gpu) return t->gpu;
    return db->texture_count > 1 ? db->textures[1].gpu : nullptr;
}

int Texture_IsResident(App* app, uint32_t id) {
    TextureEntry* t = EntryOf(app, id);
    return t && t->gpu ? 1 : 0;
}

void Texture_Release(AssetDatabase* db, uint32_t id) {
    TextureEntry* t = EntryOf(db, id);
    // Only loaded, resident, path-backed, non-builtin textures above id 1 are released; size,
    // sprites and settings stay.
    if (!t || id <= 1 || !t->path[0] || t->builtin || !t->loaded || !t->gpu) return;
    AssetGpu_Destroy(t->gpu);
    t->gpu = nullptr;
    t->released = 1;
}

int Texture_Restore(AssetDatabase* db, uint32_t id) {
    TextureEntry* t = EntryOf(db, id);
    if (!t) return 0;
    if (!t->released) return t->gpu ? 1 : 0;
    // The flag is cleared before the reload, so a failed reload is not retried by each Texture_GPU
    // call; the entry then stays without a GPU texture.
    t->released = 0;
    if (!db->device) return 0;
    char full[1024];
    int n = Asset_FullPath(db->root, t->path, full, sizeof full);
    int width = 0, height = 0;
    // Reloaded straight from the file rather than through the importer: meta and slices are not
    // read again, the stored filter and mipmaps are used, and width and height are not updated.
    uint8_t* pixels = n > 0 && n < int(sizeof full) ? Image_LoadFile(full, &width, &height) : nullptr;
    if (!pixels) {
        KST_Log(KST_LOG_INFO, "[KST_Asset] %s yeniden yuklenemedi", t->path);
        return 0;
    }
    // An image now outside the size limit leaves the entry without a GPU texture.
    if (SizeOk(width, height)) t->gpu = AssetGpu_Create(db->device, width, height, pixels, t->filter, t->mipmaps);
    Image_Free(pixels);
    return t->gpu ? 1 : 0;
}

uint32_t Texture_GetSecondary(App* app, uint32_t id, const char* name) {
    TextureEntry* t = EntryOf(app, id);
    if (!t || !name) return 0;
    // The first secondary with this name wins.
    for (int32_t i = 0; i < t->secondary_count; i++)
        if (!strcmp(t->secondary[i].name, name)) return t->secondary[i].texture;
    return 0;
}

int Texture_SetSecondary(App* app, uint32_t id, const char* name, uint32_t secondary) {
    TextureEntry* t = EntryOf(app, id);
    // Names must be 1 to 31 bytes; secondary must be below texture_count, and 0 means remove.
    if (!t || !name || !name[0] || strlen(name) >= 32) return 0;
    if (int64_t(secondary) >= app->assets->texture_count) return 0;
    for (int32_t i = 0; i < t->secondary_count; i++) {
        if (strcmp(t->secondary[i].name, name)) continue;
        if (secondary) {
            t->secondary[i].texture = secondary;
        } else {
            // Removal moves the last entry into the gap, so order is not kept.
            t->secondary[i] = t->secondary[t->secondary_count - 1];
            t->secondary_count--;
        }
        return 1;
    }
    // Removing a name that is not there counts as success.
    if (!secondary) return 1;
    // New names are appended until TEXTURE_MAX_SECONDARY is reached.
    if (t->secondary_count >= TEXTURE_MAX_SECONDARY) return 0;
    SecondaryTexture* s = &t->secondary[t->secondary_count++];
    snprintf(s->name, sizeof s->name, "%s", name);
    s->texture = secondary;
    return 1;
}
