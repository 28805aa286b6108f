#pragma once
// The asset database record, for asset code that works on the tables
// directly (sprite atlases, fonts, materials, the PSD importer). Everything
// else goes through assets/asset_database.h.

#include <cstdint>

#include "assets/asset_database.h"

struct MetaSkin;

struct NamedSprite {
    char name[64];
    char full_name[325];  // "<path>#<name>"
    uint32_t sprite;
};

struct SecondaryTexture {
    char name[32];
    uint32_t texture;
};

enum { TEXTURE_MAX_SECONDARY = 8 };

struct TextureEntry {
    char path[260];          // '/' separators; "" for runtime textures; "builtin:..." for built-ins
    GPUTexture* gpu;         // null without a device, while released, or before a good import
    int32_t width, height;
    int32_t loaded;
    int64_t file_time;
    int64_t meta_time;
    int32_t revision;
    uint32_t whole_sprite;
    int32_t builtin;
    uint8_t released;
    float pixels_per_unit;
    float pivot[2];
    float border[4];
    int32_t filter;          // 0 bilinear, 1 point
    int32_t mipmaps;
    NamedSprite* named;
    int32_t named_count;
    int32_t named_capacity;
    SecondaryTexture secondary[TEXTURE_MAX_SECONDARY];
    int32_t secondary_count;
    MetaSkin* skins;         // taken over from the ".meta" at import
    int32_t skin_count;
};

struct GuidEntry {
    char guid[33];
    char path[260];
};

struct AssetDatabase {
    char root[260];
    GPUDevice* device;
    const AssetHooks* hooks;  // the kinds above the database; null none
    char define_symbols[512];
    TextureEntry* textures;
    int32_t texture_count;
    int32_t texture_capacity;
    Sprite* sprites;
    int32_t sprite_count;
    int32_t sprite_capacity;
    AssetTable meshes;
    AssetTable materials;
    AssetTable shaders;
    AssetTable property_blocks;
    int32_t property_block_free_head;
    uint32_t* path_index;
    int32_t path_index_capacity;
    GuidEntry* guids;
    int32_t guid_count;
    int32_t guid_capacity;
    AssetTable fonts;
    void* text_layout_cache;
    AssetTable prefabs;
    AssetTable sprite_shapes;  // the sprite physics-shape cache (sprites/physics_shape), by sprite id
    void* sprite_skins;      // the sprite-skin table, with its own lock
    int32_t load_version;
    Sprite* draw_copies;
    uint32_t* draw_bindings;
    int32_t draw_capacity;
    AssetTable sprite_atlases;
    uint8_t keep_sources;    // sprite atlases leave their source textures on the GPU
    int32_t shared_version;  // shared by shaders, materials and property blocks
};

// Internal helpers shared by the database's files.
uint32_t AssetDb_AddSprite(AssetDatabase* db, const Sprite* sprite);
uint32_t AssetDb_AddTextureEntry(AssetDatabase* db);
int AssetDb_IndexInsert(AssetDatabase* db, uint32_t id);
uint32_t AssetDb_IndexFind(const AssetDatabase* db, const char* path);
int AssetDb_IndexReserve(AssetDatabase* db);
void AssetDb_FitWholeSprite(AssetDatabase* db, uint32_t texture);
int AssetDb_AddBuiltins(AssetDatabase* db);
void AssetDb_ImportTexture(App* app, uint32_t id);
void AssetDb_FreeGuids(AssetDatabase* db);
// GPU side of textures; every call is a no-op without a device.
GPUTexture* AssetGpu_Create(GPUDevice* device, int width, int height, const void* rgba, int filter, int mipmaps);
int AssetGpu_Replace(GPUDevice* device, GPUTexture* texture, const void* rgba);
void AssetGpu_Destroy(GPUTexture* texture);
// Inflates a zlib stream into exactly out_size bytes (extra output is not
// produced, so a hostile stream cannot make it allocate); 1 when filled.
int Asset_InflateInto(const void* zlib_stream, int64_t length, uint8_t* out, int64_t out_size);
// Draws a built-in's pixels ("builtin:UISprite", ...); returns its side, 0 for an unknown name.
int AssetDb_BuiltinPixels(const char* name, uint8_t* pixels, int capacity);
