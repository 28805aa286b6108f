#pragma once
// Sprite atlases: ".spriteatlas" files that name sprites, images and folders
// to be packed together onto a few page textures. Drawing a packed sprite
// (Sprite_GetDraw) then uses its page texture and rectangle.
//
// An atlas index is a row of the table kept on the asset database, plus one;
// 0 is no atlas. Indexes stay valid until the asset database shuts down.
// Every call fails softly (0, null, 1.0 for the scale) on a null context, no
// asset database or an index that names no live row.
//
// The asset database itself calls SpriteAtlases_LoadIncluded,
// SpriteAtlases_Refresh and SpriteAtlas_FreeAll (declared in sprites/sprites.h).

#include <cstdint>

#include "sprites/sprites.h"

struct App;

enum { SPRITE_ATLAS_MAX_OBJECTS = 1024, SPRITE_ATLAS_MAX_SECONDARY = 8 };

struct SpriteAtlasSettings {
    int32_t padding;           // free pixels around each sprite on a page, 0..32
    int32_t max_texture_size;  // a power of two, 32..16384
    int32_t filter;            // 0 bilinear pages, 1 point, 2 grouped by each sprite's own texture
    uint8_t include_in_build;  // packed when the atlases are loaded at start-up
    uint8_t mipmaps;           // passed to the page textures
};

int32_t SpriteAtlas_Load(App* app, const char* path_or_reference);
int32_t SpriteAtlas_Create(App* app, const char* asset_path);
int SpriteAtlas_Save(App* app, int32_t atlas);
int SpriteAtlas_Found(App* app, int32_t atlas);
const char* SpriteAtlas_Path(App* app, int32_t atlas);

void SpriteAtlas_DefaultSettings(SpriteAtlasSettings* settings);
int SpriteAtlas_GetSettings(App* app, int32_t atlas, SpriteAtlasSettings* settings);
int SpriteAtlas_SetSettings(App* app, int32_t atlas, const SpriteAtlasSettings* settings);

int32_t SpriteAtlas_ObjectCount(App* app, int32_t atlas);
const char* SpriteAtlas_GetObject(App* app, int32_t atlas, int32_t position);
int SpriteAtlas_SetObjects(App* app, int32_t atlas, const char* const* objects, int32_t count);

int SpriteAtlas_SetVariant(App* app, int32_t atlas, int variant, const char* master_reference, float scale);
int SpriteAtlas_IsVariant(App* app, int32_t atlas);
const char* SpriteAtlas_Master(App* app, int32_t atlas);
float SpriteAtlas_Scale(App* app, int32_t atlas);

// Packs the atlas now; the number of sprites bound.
int32_t SpriteAtlas_Pack(App* app, int32_t atlas);
int32_t SpriteAtlas_PageCount(App* app, int32_t atlas);
uint32_t SpriteAtlas_PageTexture(App* app, int32_t atlas, int32_t page);
// Secondary textures of the pages (a "normal" map and the like): each page
// texture carries them under these names (Texture_GetSecondary).
int32_t SpriteAtlas_SecondaryCount(App* app, int32_t atlas);
const char* SpriteAtlas_SecondaryName(App* app, int32_t atlas, int32_t position);
// The bound sprites in binding order; returns their count, copies at most `capacity`.
int32_t SpriteAtlas_GetSprites(App* app, int32_t atlas, int32_t* sprites, int32_t capacity);
int32_t SpriteAtlas_Of(App* app, uint32_t sprite);
int SpriteAtlas_CanBindTo(App* app, int32_t atlas, uint32_t sprite);

// The whole set: every atlas file under "Assets" (each found one packed),
// repacking the packed ones, and whether source textures stay on the GPU
// once all their sprites live on pages.
void SpriteAtlases_LoadAll(App* app);
void SpriteAtlases_PackAll(App* app);
void SpriteAtlases_SetKeepSources(App* app, int keep);
