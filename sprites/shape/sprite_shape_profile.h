#pragma once
// Sprite shape profiles: how a spline shape is dressed (fill sprite and
// offset, end caps, up to 32 angle ranges of edge sprites, 8 corner sprites).
// A profile is a 1-based handle into the engine context's profile table;
// rows come from profile files, the two built-in names or are made in memory.
//
// Only the table's row allocation and release take the state's lock; the
// parallel shape rebuild reads profile records without one, so profiles are
// never loaded, set, reloaded or freed while a rebuild runs.

#include <cstdint>

struct App;

using SpriteShapeProfile = int32_t;  // 0: none

enum {
    SPRITE_SHAPE_MAX_RANGES = 32,
    SPRITE_SHAPE_MAX_RANGE_SPRITES = 32,
    SPRITE_SHAPE_CORNER_KINDS = 8,
    SPRITE_SHAPE_PROFILE_PATH_SIZE = 512,
};

struct SpriteShapeAngleRange {
    float start, end;  // degrees
    int32_t order;     // draw order of its edge pieces and neighbouring corners
    int32_t sprite_count;
    int32_t sprites[SPRITE_SHAPE_MAX_RANGE_SPRITES];
};

struct SpriteShapeProfileData {
    int32_t fill_sprite;  // 0: no fill
    float fill_offset;    // along the vertex normals, world units
    uint8_t use_sprite_borders;
    int32_t range_count;
    SpriteShapeAngleRange ranges[SPRITE_SHAPE_MAX_RANGES];
    int32_t corners[SPRITE_SHAPE_CORNER_KINDS];  // by corner kind
};

// Corner kinds 0-3 are outer corners, 4-7 inner ones.
extern const char* const kCornerNames[SPRITE_SHAPE_CORNER_KINDS];

SpriteShapeProfile SpriteShapeProfile_Load(App* app, const char* reference);
SpriteShapeProfile SpriteShapeProfile_Create(App* app);
void SpriteShapeProfile_Free(App* app, SpriteShapeProfile handle);
const SpriteShapeProfileData* SpriteShapeProfile_Get(App* app, SpriteShapeProfile handle);
int SpriteShapeProfile_Set(App* app, SpriteShapeProfile handle, const SpriteShapeProfileData* data);
int32_t SpriteShapeProfile_Revision(App* app, SpriteShapeProfile handle);
const char* SpriteShapeProfile_Path(App* app, SpriteShapeProfile handle);
int SpriteShapeProfile_Found(App* app, SpriteShapeProfile handle);
int SpriteShapeProfile_IsBuiltin(App* app, SpriteShapeProfile handle);
// The file text in a new buffer the caller frees with free(); null when invalid.
char* SpriteShapeProfile_FileText(App* app, SpriteShapeProfile handle);
int SpriteShapeProfile_SaveAs(App* app, SpriteShapeProfile handle, const char* path);
int SpriteShapeProfile_Save(App* app, SpriteShapeProfile handle);
int SpriteShapeProfile_Reload(App* app, SpriteShapeProfile handle);
// Reads a profile text into the row as a file read would; 1 when it had the magic word.
int SpriteShapeProfile_ReadText(App* app, SpriteShapeProfile handle, const char* text, uint64_t length);
// The index of the angle range holding the angle, -1 when none.
int32_t SpriteShapeProfile_RangeOf(const SpriteShapeProfileData* profile, float degrees);
void SpriteShapeProfile_Default(SpriteShapeProfileData* profile);
