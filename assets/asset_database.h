#pragma once
// The asset database: stable 1-based texture and sprite ids for asset paths,
// the built-in textures, runtime textures, the GUID table behind "guid:"
// references and text assets. Ids are never reused before shutdown; 0 is none.

#include <cstdint>

struct App;
struct GPUDevice;
struct GPUTexture;
struct AssetDatabase;
struct AssetHooks;

// A sprite: a rectangle of a texture in texture pixels (x from the left
// column, y from the first row of the pixel data), its pivot as fractions of
// the rectangle, pixels per unit and a border (left, bottom, right, top).
struct Sprite {
    uint32_t texture;
    float x, y, width, height;
    float pivot_x, pivot_y;
    float pixels_per_unit;
    float border[4];
};

struct SpriteSize {
    float width, height;
};

// A generic growable table of another asset kind; entry 0 is reserved so ids are 1-based.
struct AssetTable {
    void* items;
    int32_t count;
    int32_t capacity;
};

// Database lifetime (the engine context owns it). Asset_Open calls the given
// hooks (assets/asset_hooks.h), which must outlive the database; Asset_Init
// opens it with the engine's asset kinds and is defined by the engine layer
// (engine/engine_assets.cpp).
int Asset_Open(App* app, const char* root, GPUDevice* device, const AssetHooks* hooks);
int Asset_Init(App* app, const char* root, GPUDevice* device);
void Asset_Shutdown(App* app);
const char* Asset_Root(App* app);
int Asset_FullPath(const char* root, const char* asset_path, char* buffer, int buffer_size);
int64_t Asset_ModifyTime(const char* root, const char* asset_path);
void Asset_Refresh(App* app);
void Asset_MemoryUsage(App* app, int64_t* texture_bytes, int64_t* mesh_bytes);
int32_t Asset_LoadVersion(App* app);
// The prefab table the database keeps for the prefab loader (assets/prefab),
// which owns its entries.
AssetTable* Asset_PrefabTable(AssetDatabase* db);
// Grows a table (1-based ids, entry 0 reserved) to hold `needed` items.
int Asset_Grow(void** items, int32_t* capacity, int32_t needed, int32_t element_size);

// GUIDs and references ("guid:<32 hex>[#sub]", "Assets/...[#sub]", "builtin:...", "none").
void Asset_Scan(App* app);
const char* Asset_PathOf(App* app, const char* guid);
const char* Asset_GuidOf(App* app, const char* path);
int Asset_ResolveRef(App* app, const char* reference, char* buffer, int size);
void Asset_MakeRef(App* app, const char* path, char* buffer, int size);
// 1 when a path-form reference stays inside the "Assets" folder: not
// absolute, no control byte, no ".." that climbs out of it; logs and
// returns 0 otherwise.
int Asset_CheckPath(const char* path);
// The one way from a reference to the path its loader opens: every loader
// that takes a reference goes through here. "guid:" references become their
// path; a well-formed GUID not in the table passes as written (the loader
// then reports the asset missing). 0 with one log line when nothing may be
// loaded: an empty reference, a malformed "guid:", a path refused by
// Asset_CheckPath, one naming a folder, or one longer than the buffer
// (never cut: a cut path names another file).
int Asset_ResolveForLoad(App* app, const char* reference, char* buffer, int size);

// Textures.
uint32_t Texture_Load(App* app, const char* asset_path);
uint32_t Texture_Create(App* app, int width, int height, const void* rgba, int filter);
uint32_t Texture_CreateEx(App* app, int width, int height, const void* rgba, int filter, int mipmaps);
int Texture_SetPixels(App* app, uint32_t id, int width, int height, const void* rgba);
int Texture_Size(App* app, uint32_t id, int* width, int* height);
const char* Texture_Path(App* app, uint32_t id);
GPUTexture* Texture_GPU(App* app, uint32_t id);
int Texture_IsResident(App* app, uint32_t id);
uint32_t Texture_GetSecondary(App* app, uint32_t id, const char* name);
int Texture_SetSecondary(App* app, uint32_t id, const char* name, uint32_t secondary);
int32_t Texture_Revision(App* app, uint32_t id);
int Texture_Filter(App* app, uint32_t id);
uint32_t Texture_AddInternal(AssetDatabase* db, GPUTexture* texture, int width, int height);
void Texture_Release(AssetDatabase* db, uint32_t id);
int Texture_Restore(AssetDatabase* db, uint32_t id);
int Texture_Replace(AssetDatabase* db, uint32_t id, int width, int height, const void* rgba, int filter, int mipmaps);

// Sprites.
uint32_t Sprite_Create(App* app, const Sprite* sprite);
uint32_t Sprite_Load(App* app, const char* name);
uint32_t Sprite_Square(App* app);
const char* Sprite_Path(App* app, uint32_t id);
const Sprite* Sprite_Get(App* app, uint32_t id);
const Sprite* Sprite_GetDraw(App* app, uint32_t id);
SpriteSize Sprite_Size(App* app, uint32_t id);
int Asset_BindSpriteDraw(AssetDatabase* db, uint32_t sprite, uint32_t binding, uint32_t page_texture,
                         const float rect[4], float scale);
void Asset_UnbindSpriteDraw(AssetDatabase* db, uint32_t sprite);

// Image decoding (no database needed). Pixels are RGBA8, row 0 the top row.
uint8_t* Image_LoadFile(const char* path, int* width, int* height);
void Image_Free(void* pixels);
void Asset_FreePixels(void* pixels);
uint8_t* Asset_DecodeRGBA(const void* bytes, int64_t length, int* width, int* height);
uint8_t* Asset_Inflate(const void* zlib, int64_t length, int64_t expected_size, int64_t* out_length);

// Text assets and define symbols. Asset_LoadText's result is freed with KST_FreeFile.
void Asset_SetDefineSymbols(App* app, const char* symbols);
const char* Asset_DefineSymbols(App* app);
char* Asset_LoadText(App* app, const char* path, int64_t* length);
