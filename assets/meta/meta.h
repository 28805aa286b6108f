#pragma once
// Import settings kept beside every asset in "<asset>.meta" ("KST_META 1"):
// the asset's GUID plus what each importer needs (sprites, PSD layers, fonts,
// audio). Records are plain values owned by the caller: Meta_Read fills one,
// Meta_Free releases what it owns.

#include <cstdint>

struct App;

struct MetaSlice {
    char name[64];
    float x, y, width, height;
    float pivot_x, pivot_y;
    float border[4];
};

struct MetaOutline {
    char name[64];
    int32_t point_count;
    float* points;  // x, y pairs
};

struct MetaSecondaryTexture {
    char name[32];
    char reference[300];
};

struct MetaBone {
    char name[64];
    int32_t parent;  // negative for a root
    float x, y;
    float rotation;  // degrees
    float extra;
};

struct MetaWeight {
    uint16_t bones[4];
    float weights[4];
};

struct MetaSkin {
    char name[64];
    float* vertices;  // x, y pairs
    int32_t vertex_count;
    uint32_t* indices;
    int32_t index_count;
    MetaBone* bones;
    int32_t bone_count;
    MetaWeight* weights;
    int32_t weight_count;
    uint32_t* edges;  // two per edge
    int32_t edge_count;
    uint32_t* influences;
    int32_t influence_count;
    int32_t has_influences;
};

enum { META_MAX_SECONDARY_TEXTURES = 8 };

struct Meta {
    char guid[33];
    float pixels_per_unit;
    int32_t filter;       // 0 bilinear, 1 point
    int32_t sprite_mode;  // 0 single, 1 multiple
    float pivot[2];
    float border[4];
    MetaSlice* slices;
    int32_t slice_count;
    int32_t slice_capacity;
    MetaOutline* outlines;
    int32_t outline_count;
    MetaSecondaryTexture secondary[META_MAX_SECONDARY_TEXTURES];
    int32_t secondary_count;
    MetaSkin* skins;
    int32_t skin_count;
    int32_t psd_mosaic;
    int32_t psd_import_hidden;
    int32_t psd_padding;
    int32_t psd_layer_group;
    int32_t psd_sprite_library;
    MetaBone* character_bones;
    int32_t character_bone_count;
    int32_t font_size;
    int32_t font_pixel;
    float font_scale;
    float font_native_size;
    int32_t audio_load_type;  // 0 decompress, 1 streaming
    int32_t mipmaps;
};

Meta* Meta_Default(Meta* meta);
// Reads "<asset root>/<asset path>.meta"; 1 when read, 0 leaves the defaults.
int Meta_Read(App* app, const char* asset_path, Meta* meta);
// 1 when the file's header is "KST_META 1"; otherwise the defaults, 0.
int Meta_ReadFile(const char* path, Meta* meta);
// Parses a ".meta" text already in memory (length bytes); as Meta_ReadFile.
int Meta_ReadText(const char* text, int64_t length, Meta* meta);
int Meta_Write(App* app, const char* asset_path, const Meta* meta);
// The file's text as Meta_Write would write it (caller frees with free()); null without memory.
char* Meta_Format(const Meta* meta, int64_t* length);
void Meta_Free(Meta* meta);
void Meta_FreeSkins(MetaSkin* skins, int32_t count);
MetaSkin* SkinOf(Meta* meta, const char* name);
int Meta_ValidNativeSize(float size);
void Meta_NewGuid(char out[33]);
// 1 when the text is exactly 32 lower-case hexadecimal digits.
int Meta_IsGuid(const char* text);
