// The sprite-skin table: one entry per sprite id, validation, baking and the
// lock-free read of current bakes.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"
#include "core/app.h"
#include "render/render.h"
#include "render/skins/skin_math.h"
#include "render/skins/sprite_skin.h"

// TakeImported reinterprets imported bone and weight arrays as skin arrays. These checks keep the
// two layouts in step.
static_assert(sizeof(SkinBone) == sizeof(MetaBone) && offsetof(SkinBone, parent) == offsetof(MetaBone, parent) &&
                  offsetof(SkinBone, extra) == offsetof(MetaBone, extra),
              "imported bones copy as skin bones");
static_assert(sizeof(SkinWeight) == sizeof(MetaWeight) && offsetof(SkinWeight, weights) == offsetof(MetaWeight, weights),
              "imported weights copy as skin weights");

namespace {

// Each entry owns its source copy and its bake arrays. `bake` points into both, so freeing either
// invalidates the bake.
struct SkinEntry {
    // While set, TakeImported is skipped and the code-given source survives every load version.
    uint8_t set_by_code;
    int32_t stamp;  // load version + 1 of the last refresh; 0 forces one
    // Becomes 1 only after Bake has allocated and filled every array.
    uint8_t baked;
    // The source, owned.
    float* vertices;
    int32_t vertex_count;
    uint32_t* indices;
    int32_t index_count;
    SkinBone* bones;
    int32_t bone_count;
    SkinWeight* weights;
    // The bake, owned.
    float* positions;
    float* uvs;
    SkinWeight* normalized;
    float* bind_poses;
    float* inverse_bind_poses;
    SpriteSkinBake bake;
};

// Rows are indexed directly by sprite id. The mutex serialises every writer, while readers of
// current rows go lock-free. The prepared fields and `changed` let Sprite_SkinsPrepare skip a pass
// when nothing moved.
struct SkinTable {
    SkinEntry* rows;
    int32_t capacity;
    std::mutex mutex;
    int32_t prepared_version;
    int32_t prepared_sprites;
    uint8_t changed;
};

// The table is created lazily. With create 0 it returns null until some caller has created it, and
// a failed nothrow allocation also yields null.
SkinTable* TableOf(AssetDatabase* db, int create) {
    if (!db) return nullptr;
    if (!db->sprite_skins && create) db->sprite_skins = new (std::nothrow) SkinTable{};
    return static_cast<SkinTable*>(db->sprite_skins);
}

// The +1 keeps a zeroed row, whose stamp is 0, from ever counting as current, even at load version
// 0.
int32_t CurrentStamp(const AssetDatabase* db) { return db->load_version + 1; }

// Id 0 is never valid. Valid ids run from 1 to sprite_count - 1.
int ValidId(const AssetDatabase* db, uint32_t id) { return id != 0 && int64_t(id) < db->sprite_count; }

// Grows the rows so that `id` has one; new rows are zeroed.
int GrowRows(SkinTable* table, uint32_t id) {
    if (int64_t(id) < table->capacity) return 1;
    // Capacity doubles from the current size, or from 64 when empty, until it exceeds id. For
    // example, capacity 64 and id 200 grow to 128, then 256.
    int64_t grown = table->capacity > 0 ? table->capacity : 64;
    while (grown <= int64_t(id)) grown *= 2;
    if (grown > INT32_MAX) return 0;
    // realloc can move the rows and with them each entry's bake struct. That is why bake pointers
    // handed out earlier do not survive growth.
    void* rows = realloc(table->rows, size_t(grown) * sizeof(SkinEntry));
    if (!rows) return 0;
    table->rows = static_cast<SkinEntry*>(rows);
    // New rows are zeroed so their stamp is 0 and their first read refreshes them.
    memset(table->rows + table->capacity, 0, size_t(grown - table->capacity) * sizeof(SkinEntry));
    table->capacity = int32_t(grown);
    return 1;
}

SkinEntry* EntryOf(AssetDatabase* db, SkinTable* table, uint32_t id) {
    if (!ValidId(db, id) || !GrowRows(table, id)) return nullptr;
    return &table->rows[id];
}

void FreeSource(SkinEntry* e) {
    free(e->vertices);
    free(e->indices);
    free(e->bones);
    free(e->weights);
    e->vertices = nullptr;
    e->indices = nullptr;
    e->bones = nullptr;
    e->weights = nullptr;
    e->vertex_count = e->index_count = e->bone_count = 0;
}

void FreeBake(SkinEntry* e) {
    free(e->positions);
    free(e->uvs);
    free(e->normalized);
    free(e->bind_poses);
    free(e->inverse_bind_poses);
    e->positions = e->uvs = e->bind_poses = e->inverse_bind_poses = nullptr;
    e->normalized = nullptr;
    e->baked = 0;
    memset(&e->bake, 0, sizeof e->bake);
}

// Replaces the entry's source with copies of a validated one.
int CopySource(SkinEntry* e, const SpriteSkinSource* s) {
    // The old source is freed first, so a failed allocation leaves the entry with no source
    // instead of a partial one.
    FreeSource(e);
    size_t n = size_t(s->vertex_count);
    e->vertices = static_cast<float*>(malloc(n * 2 * sizeof(float)));
    e->indices = static_cast<uint32_t*>(malloc(size_t(s->index_count) * sizeof(uint32_t)));
    // At least one bone slot is allocated. Weights are zero-filled, so a boneless skin ends up
    // with all-zero weights that Bake turns into full weight on bone 0.
    e->bones = static_cast<SkinBone*>(malloc(size_t(s->bone_count > 0 ? s->bone_count : 1) * sizeof(SkinBone)));
    e->weights = static_cast<SkinWeight*>(calloc(n, sizeof(SkinWeight)));
    if (!e->vertices || !e->indices || !e->bones || !e->weights) {
        FreeSource(e);
        return 0;
    }
    memcpy(e->vertices, s->vertices, n * 2 * sizeof(float));
    memcpy(e->indices, s->indices, size_t(s->index_count) * sizeof(uint32_t));
    if (s->bone_count > 0) {
        memcpy(e->bones, s->bones, size_t(s->bone_count) * sizeof(SkinBone));
        memcpy(e->weights, s->weights, n * sizeof(SkinWeight));
    }
    e->vertex_count = s->vertex_count;
    e->index_count = s->index_count;
    e->bone_count = s->bone_count;
    return 1;
}

// The imported source of a sprite not set by code: the first skin of its
// texture named like the sprite ("" for the texture's own sprite, the slice
// name for a slice). The first name match ends the search even when invalid.
void TakeImported(App* app, SkinEntry* e, uint32_t id) {
    AssetDatabase* db = app->assets;
    const Sprite* sprite = Sprite_Get(app, id);
    const TextureEntry* t = sprite && sprite->texture != 0 && int64_t(sprite->texture) < db->texture_count
                                ? &db->textures[sprite->texture]
                                : nullptr;
    const char* name = nullptr;
    // The texture's whole sprite matches the skin named "". Any other sprite must appear in the
    // texture's named list to get a name.
    if (t && t->whole_sprite == id) {
        name = "";
    } else if (t) {
        for (int32_t i = 0; i < t->named_count && !name; i++)
            if (t->named[i].sprite == id) name = t->named[i].name;
    }
    const MetaSkin* found = nullptr;
    for (int32_t i = 0; name && t->skins && i < t->skin_count && !found; i++)
        if (!strcmp(t->skins[i].name, name)) found = &t->skins[i];
    if (found) {
        SpriteSkinSource s = {found->vertices, found->vertex_count, found->indices, found->index_count,
                              reinterpret_cast<const SkinBone*>(found->bones), found->bone_count,
                              reinterpret_cast<const SkinWeight*>(found->weights)};
        // With bones, the imported weight rows must match the vertex count exactly; Skin_Validate
        // alone would accept more rows.
        int weights_fit = found->bone_count == 0 || found->weight_count == found->vertex_count;
        if (weights_fit && Skin_Validate(&s, found->weight_count) && CopySource(e, &s)) return;
    }
    // When no skin matches, or the match is invalid, or copying fails, the source is emptied. Bake
    // then finds zero vertices and leaves the entry unbaked.
    FreeSource(e);
}

// Leaves `baked` at 0 when the sprite is missing, the source is empty or any allocation fails. The
// caller must already have freed the previous bake.
void Bake(App* app, SkinEntry* e, uint32_t id) {
    const Sprite* sprite = Sprite_Get(app, id);
    const Sprite* draw = Sprite_GetDraw(app, id);
    if (!sprite || !draw || e->vertex_count <= 0) return;
    size_t n = size_t(e->vertex_count), bones = size_t(e->bone_count > 0 ? e->bone_count : 1);
    e->positions = static_cast<float*>(malloc(n * 3 * sizeof(float)));
    e->uvs = static_cast<float*>(malloc(n * 2 * sizeof(float)));
    e->normalized = static_cast<SkinWeight*>(malloc(n * sizeof(SkinWeight)));
    e->bind_poses = static_cast<float*>(malloc(bones * 16 * sizeof(float)));
    e->inverse_bind_poses = static_cast<float*>(malloc(bones * 16 * sizeof(float)));
    if (!e->positions || !e->uvs || !e->normalized || !e->bind_poses || !e->inverse_bind_poses) {
        FreeBake(e);
        return;
    }
    float w = sprite->width, h = sprite->height;
    // The pivot is converted from a fraction to pixels. For example, pivot 0.5 on a 64-pixel width
    // gives 32.
    float px = sprite->pivot_x * w, py = sprite->pivot_y * h;
    float ppu = sprite->pixels_per_unit > 0 ? sprite->pixels_per_unit : 100.0f;
    // `s` scales source pixels to the draw sprite's rectangle when its width differs from the
    // sprite's.
    float s = w > 0 ? draw->width / w : 1.0f;
    int tw = 0, th = 0;
    int sized = Texture_Size(app, draw->texture, &tw, &th) && tw >= 1 && th >= 1;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < n; i++) {
        float x = e->vertices[i * 2], y = e->vertices[i * 2 + 1];
        float* p = e->positions + i * 3;
        // For example, x 96 with px 32 and ppu 100 gives 0.64 units.
        p[0] = (x - px) / ppu;
        p[1] = (y - py) / ppu;
        p[2] = 0.0f;
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], p[k]);
            hi[k] = std::fmax(hi[k], p[k]);
        }
        float* uv = e->uvs + i * 2;
        if (sized) {
            uv[0] = (x * s + draw->x) / float(tw);
            // Texture v counts from the top, so y is taken from the rectangle's top edge as h - y.
            uv[1] = ((h - y) * s + draw->y) / float(th);
        } else {
            uv[0] = w > 0 ? x / w : 0.0f;
            uv[1] = h > 0 ? 1.0f - y / h : 0.0f;
        }
        SkinWeight weight = e->weights[i];
        float sum = 0.0f;
        for (float& v : weight.weights) {
            // The negated test turns NaN as well as negative weights into 0.
            if (!(v > 0.0f)) v = 0.0f;
            sum += v;
        }
        if (sum > 0.0f) {
            // For example, weights 2, 2, 0, 0 become 0.5, 0.5, 0, 0.
            for (float& v : weight.weights) v /= sum;
        } else {
            // A vertex with no positive weight follows bone 0 fully.
            weight = SkinWeight{{0, 0, 0, 0}, {1, 0, 0, 0}};
        }
        e->normalized[i] = weight;
    }
    for (int32_t b = 0; b < e->bone_count; b++) {
        const SkinBone& bone = e->bones[b];
        float local[16];
        SkinMat_Identity(local);
        if (bone.rotation != 0.0f) {
            float theta = bone.rotation * 0.017453292f;
            float c = std::cos(theta), sn = std::sin(theta);
            local[0] = c;
            local[1] = sn;
            local[4] = -sn;
            local[5] = c;
        }
        float* bind = e->bind_poses + size_t(b) * 16;
        // A root's position is measured from the pivot. A child's offset is in its parent's frame
        // and is composed with the parent's bind pose, which exists already because validation
        // requires parents to come first.
        if (bone.parent < 0) {
            local[12] = (bone.x - px) / ppu;
            local[13] = (bone.y - py) / ppu;
            memcpy(bind, local, sizeof local);
        } else {
            local[12] = bone.x / ppu;
            local[13] = bone.y / ppu;
            SkinMat_Multiply(e->bind_poses + size_t(bone.parent) * 16, local, bind);
        }
        // Only the inverse is used at submit time, to bring vertices out of bind space.
        SkinMat_Inverse(bind, e->inverse_bind_poses + size_t(b) * 16);
    }
    SpriteSkinBake& k = e->bake;
    k.vertex_count = e->vertex_count;
    k.index_count = e->index_count;
    k.bone_count = e->bone_count;
    k.positions = e->positions;
    k.uvs = e->uvs;
    // The bake's indices and bones point into the source arrays, so a new source invalidates the
    // bake too.
    k.indices = e->indices;
    k.weights = e->normalized;
    k.inverse_bind_poses = e->inverse_bind_poses;
    k.bind_poses = e->bind_poses;
    k.bones = e->bones;
    memcpy(k.bounds_min, lo, sizeof lo);
    memcpy(k.bounds_max, hi, sizeof hi);
    e->baked = 1;
}

// Brings one entry up to date; the caller holds the table's mutex.
SkinEntry* Refresh(App* app, SkinTable* table, uint32_t id) {
    AssetDatabase* db = app->assets;
    SkinEntry* e = EntryOf(db, table, id);
    if (!e) return nullptr;
    int32_t current = CurrentStamp(db);
    if (e->stamp == current) return e;
    // An imported source is re-read on each load version; a code-set source is kept and only
    // rebaked.
    if (!e->set_by_code) TakeImported(app, e, id);
    FreeBake(e);
    Bake(app, e, id);
    // Published last: lock-free readers trust the bake once they see the stamp.
    __atomic_store_n(&e->stamp, current, __ATOMIC_RELEASE);
    return e;
}

void FreeTableRows(SkinTable* table) {
    for (int32_t i = 0; i < table->capacity; i++) {
        FreeSource(&table->rows[i]);
        FreeBake(&table->rows[i]);
    }
    free(table->rows);
    table->rows = nullptr;
    table->capacity = 0;
}

}  // namespace

// Checks every rule that Bake, SpriteMeshWrite and skinning index by without their own bounds
// checks. These are the counts, the index range, parents ordered before children, and weighted
// bone indices below bone_count.
int Skin_Validate(const SpriteSkinSource* s, int32_t weight_rows) {
    if (!s || !s->vertices || !s->indices) return 0;
    if (s->vertex_count < 3 || s->vertex_count > SKIN_MAX_VERTICES) return 0;
    if (s->index_count <= 2 || s->index_count % 3 != 0) return 0;
    if (s->bone_count < 0 || s->bone_count > SKIN_MAX_BONES) return 0;
    if (s->bone_count > 0 && (!s->bones || !s->weights || weight_rows < s->vertex_count)) return 0;
    for (int32_t i = 0; i < s->index_count; i++)
        if (s->indices[i] >= uint32_t(s->vertex_count)) return 0;
    for (int32_t b = 0; b < s->bone_count; b++)
        if (s->bones[b].parent < -1 || s->bones[b].parent >= b) return 0;
    // Without bones the weights are never copied; any that are given must
    // still name no bone.
    int32_t rows = s->weights ? (weight_rows < s->vertex_count ? weight_rows : s->vertex_count) : 0;
    for (int32_t v = 0; v < rows; v++)
        for (int k = 0; k < 4; k++)
            if (s->weights[v].weights[k] > 0.0f && s->weights[v].bones[k] >= s->bone_count) return 0;
    return 1;
}

const SpriteSkinBake* Sprite_SkinBake(App* app, uint32_t sprite) {
    if (!app || !app->assets || !ValidId(app->assets, sprite)) return nullptr;
    AssetDatabase* db = app->assets;
    SkinTable* table = TableOf(db, 1);
    if (!table) return nullptr;
    // The lock-free path is taken only for rows that already exist. The acquire load pairs with
    // the release stores in Refresh, Sprite_SetSkin and Sprite_ClearSkin.
    if (int64_t(sprite) < table->capacity) {
        const SkinEntry* e = &table->rows[sprite];
        if (__atomic_load_n(&e->stamp, __ATOMIC_ACQUIRE) == CurrentStamp(db)) return e->baked ? &e->bake : nullptr;
    }
    // The slow path may grow the table and rebake, so it runs under the mutex.
    std::lock_guard lock(table->mutex);
    const SkinEntry* e = Refresh(app, table, sprite);
    return e && e->baked ? &e->bake : nullptr;
}

void Sprite_SkinsPrepare(App* app) {
    if (!app || !app->assets) return;
    AssetDatabase* db = app->assets;
    SkinTable* table = TableOf(db, 1);
    if (!table) return;
    int32_t current = CurrentStamp(db), sprites = db->sprite_count;
    // This early return reads the table without the lock. The header confines the call to the main
    // thread, before jobs read skins.
    if (table->prepared_version == current && table->prepared_sprites == sprites && !table->changed) return;
    std::lock_guard lock(table->mutex);
    // Growing once up front avoids a realloc per id inside the loop.
    if (sprites > 1) GrowRows(table, uint32_t(sprites - 1));
    for (int32_t id = 1; id < sprites && id < table->capacity; id++) Refresh(app, table, uint32_t(id));
    table->prepared_version = current;
    table->prepared_sprites = sprites;
    table->changed = 0;
}

int Sprite_SetSkin(App* app, uint32_t sprite, const SpriteSkinSource* source) {
    if (!app || !app->assets || !source) return 0;
    SkinTable* table = TableOf(app->assets, 1);
    // A code-given skin must carry one weight row per vertex, because weight_rows is passed as
    // vertex_count.
    if (!table || !Skin_Validate(source, source->vertex_count)) return 0;
    std::lock_guard lock(table->mutex);
    SkinEntry* e = EntryOf(app->assets, table, sprite);
    if (!e || !CopySource(e, source)) return 0;
    e->set_by_code = 1;
    // Stamp 0 forces the next read to rebake. Because set_by_code is now 1, that refresh keeps
    // this source instead of importing.
    __atomic_store_n(&e->stamp, 0, __ATOMIC_RELEASE);
    table->changed = 1;
    return 1;
}

void Sprite_ClearSkin(App* app, uint32_t sprite) {
    if (!app || !app->assets) return;
    SkinTable* table = TableOf(app->assets, 0);
    if (!table) return;
    std::lock_guard lock(table->mutex);
    if (int64_t(sprite) >= table->capacity || sprite == 0) return;
    SkinEntry* e = &table->rows[sprite];
    // Only code-set skins are cleared; an imported skin stays as it is.
    if (!e->set_by_code) return;
    FreeSource(e);
    FreeBake(e);
    e->set_by_code = 0;
    // The next refresh sees set_by_code 0 and re-imports from the texture.
    __atomic_store_n(&e->stamp, 0, __ATOMIC_RELEASE);
    table->changed = 1;
}

int Sprite_GetSkin(App* app, uint32_t sprite, SpriteSkinSource* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    if (!app || !app->assets || !ValidId(app->assets, sprite)) return 0;
    SkinTable* table = TableOf(app->assets, 1);
    if (!table) return 0;
    std::lock_guard lock(table->mutex);
    const SkinEntry* e = Refresh(app, table, sprite);
    if (!e || e->vertex_count < 1) return 0;
    *out = {e->vertices, e->vertex_count, e->indices, e->index_count, e->bones, e->bone_count, e->weights};
    return 1;
}

void SpriteSkins_Reserve(AssetDatabase* db, uint32_t sprite) {
    SkinTable* table = TableOf(db, 1);
    if (!table) return;
    std::lock_guard lock(table->mutex);
    GrowRows(table, sprite);
}

void SpriteSkins_Shutdown(App* app) {
    if (!app || !app->assets) return;
    SkinTable* table = TableOf(app->assets, 0);
    if (!table) return;
    // Frees every row without taking the mutex, then deletes the table and clears the database's
    // pointer so a later TableOf starts afresh.
    FreeTableRows(table);
    delete table;
    app->assets->sprite_skins = nullptr;
}
