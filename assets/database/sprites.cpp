// Sprite ids: whole-image and named sprites of textures, runtime sprites and
// the draw copies that sprite atlases bind.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "assets/asset_hooks.h"
#include "core/app.h"
#include "core/log/log.h"

// Appends a copy and returns its index as the sprite id, or 0 when the array cannot grow; a
// pixels_per_unit that is zero, negative or NaN becomes 100. The SpriteAdded hook sees the id once
// it is counted.
uint32_t AssetDb_AddSprite(AssetDatabase* db, const Sprite* sprite) {
    if (!Asset_Grow(reinterpret_cast<void**>(&db->sprites), &db->sprite_capacity, db->sprite_count + 1,
                    sizeof(Sprite)))
        return 0;
    Sprite* s = &db->sprites[db->sprite_count];
    *s = *sprite;
    if (!(s->pixels_per_unit > 0)) s->pixels_per_unit = 100.0f;
    uint32_t id = uint32_t(db->sprite_count++);
    if (db->hooks && db->hooks->SpriteAdded) db->hooks->SpriteAdded(db, id);
    return id;
}

// Sets the whole-image sprite from its texture's current state: the full image with the texture's
// scale, pivot and border, or, when the texture is not loaded, a 1×1 placeholder at 1 pixel per
// unit so it still measures one unit.
void AssetDb_FitWholeSprite(AssetDatabase* db, uint32_t texture) {
    if (!db || texture == 0 || int64_t(texture) >= db->texture_count) return;
    const TextureEntry* t = &db->textures[texture];
    if (!t->whole_sprite) return;
    Sprite* s = &db->sprites[t->whole_sprite];
    if (t->loaded) {
        s->x = s->y = 0;
        s->width = float(t->width);
        s->height = float(t->height);
        s->pixels_per_unit = t->pixels_per_unit > 0 ? t->pixels_per_unit : 100.0f;
        s->pivot_x = t->pivot[0];
        s->pivot_y = t->pivot[1];
        memcpy(s->border, t->border, sizeof s->border);
    } else {
        s->x = s->y = 0;
        s->width = s->height = 1;
        s->pivot_x = s->pivot_y = 0.5f;
        s->pixels_per_unit = 1;
        memset(s->border, 0, sizeof s->border);
    }
}

uint32_t Sprite_Create(App* app, const Sprite* sprite) {
    if (!app || !app->assets || !sprite) return 0;
    // Only sprites on an existing texture id are accepted.
    if (sprite->texture == 0 || int64_t(sprite->texture) >= app->assets->texture_count) return 0;
    return AssetDb_AddSprite(app->assets, sprite);
}

// name is "path" or "path#slice"; the part before '#' is loaded as a texture.
uint32_t Sprite_Load(App* app, const char* name) {
    if (!app || !app->assets || !name) return 0;
    char copy[260];
    size_t length = strlen(name);
    if (length >= sizeof copy) {
        // Never cut: a cut name could name another image.
        KST_Log(KST_LOG_WARNING, "[KST_Asset] %zu baytlik sprite adi reddedildi: %.80s...", length, name);
        return 0;
    }
    memcpy(copy, name, length + 1);
    char* hash = strchr(copy, '#');
    if (hash) *hash = 0;
    uint32_t texture = Texture_Load(app, copy);
    if (!texture) return 0;
    AssetDatabase* db = app->assets;
    TextureEntry* t = &db->textures[texture];
    // Without '#' the texture's whole sprite is returned, created on first request as a
    // placeholder and then fitted to the texture.
    if (!hash) {
        if (t->whole_sprite) return t->whole_sprite;
        Sprite whole = {texture, 0, 0, 1, 1, 0.5f, 0.5f, 100.0f, {0, 0, 0, 0}};
        uint32_t id = AssetDb_AddSprite(db, &whole);
        if (!id) return 0;
        db->textures[texture].whole_sprite = id;
        AssetDb_FitWholeSprite(db, texture);
        return id;
    }
    const char* sub = hash + 1;
    // A name the table cannot hold whole would never be found again: every
    // load would add another blank sprite under its cut name.
    if (strlen(sub) >= sizeof(NamedSprite::name)) return 0;
    // A named sprite already recorded under this slice name is returned as is.
    for (int32_t i = 0; i < t->named_count; i++)
        if (t->named[i].sprite && !strcmp(t->named[i].name, sub)) return t->named[i].sprite;
    // Draws nothing until an import brings a slice of that name.
    Sprite blank = {texture, 0, 0, 0, 0, 0.5f, 0.5f, t->pixels_per_unit, {0, 0, 0, 0}};
    uint32_t id = AssetDb_AddSprite(db, &blank);
    if (!id) return 0;
    t = &db->textures[texture];
    if (!Asset_Grow(reinterpret_cast<void**>(&t->named), &t->named_capacity, t->named_count + 1, sizeof(NamedSprite)))
        return id;
    // The full name joins the texture path and slice name; Sprite_Path returns it for this id.
    NamedSprite* named = &t->named[t->named_count++];
    snprintf(named->name, sizeof named->name, "%s", sub);
    snprintf(named->full_name, sizeof named->full_name, "%s#%s", t->path, named->name);
    named->sprite = id;
    return id;
}

// Returns id 1 whenever a database exists, 0 otherwise.
uint32_t Sprite_Square(App* app) { return app && app->assets ? 1 : 0; }

const Sprite* Sprite_Get(App* app, uint32_t id) {
    if (!app || !app->assets || id == 0 || int64_t(id) >= app->assets->sprite_count) return nullptr;
    return &app->assets->sprites[id];
}

// When an atlas has bound this sprite (nonzero binding), its draw copy, which points at the atlas
// page, is returned instead of the sprite itself.
const Sprite* Sprite_GetDraw(App* app, uint32_t id) {
    const Sprite* own = Sprite_Get(app, id);
    if (!own) return nullptr;
    const AssetDatabase* db = app->assets;
    if (int64_t(id) < db->draw_capacity && db->draw_bindings[id]) return &db->draw_copies[id];
    return own;
}

// Whole sprites give the texture path, named sprites "path#slice", and sprites made by
// Sprite_Create give nullptr.
const char* Sprite_Path(App* app, uint32_t id) {
    const Sprite* s = Sprite_Get(app, id);
    if (!s || s->texture == 0 || int64_t(s->texture) >= app->assets->texture_count) return nullptr;
    const TextureEntry* t = &app->assets->textures[s->texture];
    if (t->whole_sprite == id) return t->path[0] ? t->path : nullptr;
    for (int32_t i = 0; i < t->named_count; i++)
        if (t->named[i].sprite == id) return t->named[i].full_name;
    return nullptr;
}

SpriteSize Sprite_Size(App* app, uint32_t id) {
    const Sprite* s = Sprite_Get(app, id);
    if (!s || !(s->pixels_per_unit > 0)) return SpriteSize{0, 0};
    // Size in world units: a 64×32 sprite at 100 pixels per unit is 0.64 × 0.32.
    return SpriteSize{s->width / s->pixels_per_unit, s->height / s->pixels_per_unit};
}

int Asset_BindSpriteDraw(AssetDatabase* db, uint32_t sprite, uint32_t binding, uint32_t page_texture,
                         const float rect[4], float scale) {
    if (!db || sprite == 0 || int64_t(sprite) >= db->sprite_count || binding == 0 || !rect) return 0;
    // Both arrays grow together from 256, doubling until the sprite id fits: id 300 gives 512. The
    // new tail is zeroed so unbound ids read binding 0.
    if (int64_t(sprite) >= db->draw_capacity) {
        int64_t capacity = db->draw_capacity ? db->draw_capacity : 256;
        while (capacity <= int64_t(sprite)) capacity *= 2;
        Sprite* copies = static_cast<Sprite*>(realloc(db->draw_copies, sizeof(Sprite) * size_t(capacity)));
        if (!copies) return 0;
        db->draw_copies = copies;
        uint32_t* bindings = static_cast<uint32_t*>(realloc(db->draw_bindings, sizeof(uint32_t) * size_t(capacity)));
        if (!bindings) return 0;
        db->draw_bindings = bindings;
        memset(copies + db->draw_capacity, 0, sizeof(Sprite) * size_t(capacity - db->draw_capacity));
        memset(bindings + db->draw_capacity, 0, sizeof(uint32_t) * size_t(capacity - db->draw_capacity));
        db->draw_capacity = int32_t(capacity);
    }
    // The copy keeps pivot and other fields but draws from page_texture at rect, with
    // pixels_per_unit and border multiplied by scale: an image stored at half size with rect width
    // 32 and ppu 100·0.5 = 50 still measures 0.64 units.
    Sprite copy = db->sprites[sprite];
    copy.texture = page_texture;
    copy.x = rect[0], copy.y = rect[1], copy.width = rect[2], copy.height = rect[3];
    copy.pixels_per_unit *= scale;
    for (float& b : copy.border) b *= scale;
    db->draw_copies[sprite] = copy;
    db->draw_bindings[sprite] = binding;
    return 1;
}

void Asset_UnbindSpriteDraw(AssetDatabase* db, uint32_t sprite) {
    // Clears only the binding; the old copy stays in place but Sprite_GetDraw no longer returns
    // it.
    if (db && int64_t(sprite) < db->draw_capacity) db->draw_bindings[sprite] = 0;
}
