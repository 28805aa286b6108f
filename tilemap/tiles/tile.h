#pragma once
// Tiles: what a cell of a tilemap shows. A plain sprite, an animated run of
// sprites, or a rule tile whose sprite depends on the neighbouring cells; rule
// tiles may be derived from another rule tile by override. Tiles live in the
// engine context's tile table under 1-based handles that stay valid until
// the table shuts down.

#include <cstdint>

#include "core/file/file.h"

struct App;

enum { TILE_MAX_NEIGHBORS = 48, TILE_MAX_RULE_SPRITES = 32, TILE_PATH_BYTES = 256 };

enum TileKind : int32_t { TILE_PLAIN = 0, TILE_ANIMATED = 1, TILE_RULE = 2 };
enum TileOverrideKind : uint32_t { TILE_OVERRIDE_NONE = 0, TILE_DERIVED_SWAP = 1, TILE_DERIVED_REPLACE = 2 };
enum TileRuleLayout : int32_t { TILE_LAYOUT_RECTANGLE = 0, TILE_LAYOUT_HEX_POINT = 1, TILE_LAYOUT_HEX_FLAT = 2 };
enum TileRuleOutput : int32_t { TILE_OUTPUT_SINGLE = 0, TILE_OUTPUT_RANDOM = 1, TILE_OUTPUT_ANIMATION = 2 };
// Neighbour states; 8 to 255 are custom and asked of the tile's matcher.
enum TileNeighborState : uint8_t {
    TILE_STATE_IGNORE = 0, TILE_STATE_THIS = 1, TILE_STATE_NOT_THIS = 2, TILE_STATE_EMPTY = 3, TILE_STATE_NOT_EMPTY = 4,
};
// Tile flags copied into each cell.
enum : uint32_t { TILE_FLAG_COLOR_FROM_TILE = 1, TILE_FLAG_MATRIX_FROM_TILE = 2 };
// animation_flags bits.
enum : uint32_t { TILE_ANIM_CLAMP = 1, TILE_ANIM_HOLD = 2, TILE_ANIM_PHYSICS_FOLLOWS = 4 };

struct TileNeighbor {
    int32_t x, y, z;
};

struct TileRule {
    int32_t rule_id;
    int32_t neighbor_count;
    TileNeighbor neighbors[TILE_MAX_NEIGHBORS];
    uint8_t states[TILE_MAX_NEIGHBORS];
    int32_t output;
    int32_t sprite_count;
    int32_t sprites[TILE_MAX_RULE_SPRITES];
    int32_t collider;
    int32_t transform;         // 0 fixed, 1 rotated, 2 mirror_x, 3 mirror_y, 4 mirror_xy
    float noise;
    int32_t random_transform;
    float speed_min, speed_max;
    int32_t prefab;
};

struct TileOverridePair {
    int32_t from, to;
};

struct TileRuleOverride {
    int32_t rule_id;
    TileRule rule;
};

// Answers a custom neighbour state (8-255) for the tile being resolved;
// `neighbor_tile` is 0 for an empty or outside cell.
using TileRuleMatchFn = int (*)(App* app, int32_t tile, int32_t state, int32_t neighbor_tile, void* user);

struct Tile {
    char path[TILE_PATH_BYTES];
    // Why the file, though there, could not be read when the tile was loaded
    // (empty when it was read or is missing): the tile is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t loaded;
    int32_t sprite;
    float color[4];
    float transform[9];        // position xyz, rotation xyz (degrees), scale xyz
    uint32_t flags;
    uint32_t collider_type;    // 0 none, 1 sprite, 2 grid
    int32_t kind;
    int32_t prefab;
    int32_t* frames;
    int32_t frame_count;
    float speed_min, speed_max;
    float start_time;
    int32_t start_frame;
    uint32_t animation_flags;
    TileRule* rules;
    int32_t rule_count;
    int32_t rule_layout;
    TileRuleMatchFn matcher;
    void* matcher_user;
    uint32_t override_kind;
    int32_t base;
    TileOverridePair* sprite_pairs;
    int32_t sprite_pair_count;
    TileOverridePair* object_pairs;
    int32_t object_pair_count;
    TileRuleOverride* overrides;
    int32_t override_count;
};

// The eight default neighbour offsets.
extern const TileNeighbor kNeighbors[8];

int32_t Tile_Create(App* app);
Tile* Tile_Get(App* app, int32_t tile);
const char* Tile_Path(App* app, int32_t tile);
int32_t Tile_PreviewSprite(App* app, int32_t tile);
int Tile_SetFrames(App* app, int32_t tile, const int32_t* sprites, int32_t count);
int Tile_SetRules(App* app, int32_t tile, const TileRule* rules, int32_t count);
int Tile_SetOverrides(App* app, int32_t tile, const TileOverridePair* sprite_pairs, int32_t sprite_pair_count,
                      const TileOverridePair* object_pairs, int32_t object_pair_count,
                      const TileRuleOverride* overrides, int32_t override_count);
void Tile_SetRuleMatch(App* app, int32_t tile, TileRuleMatchFn matcher, void* user);
void TileRule_Default(TileRule* rule);
// Normalises and derives the tile and its overrides and stamps them with a new tile revision.
void Tile_Changed(App* app, int32_t tile);
// The tile revision at which the tile last changed (0: never, or beyond the stamps).
uint32_t Tile_Stamp(App* app, int32_t tile);
uint32_t Tile_Revision(App* app);

// The frame of an animation to show at `time` for the cell `key`.
int32_t AnimIndex(int32_t frame_count, float speed_min, float speed_max, float start_time, int32_t start_frame,
                  uint32_t animation_flags, float rate, double time, const int32_t key[3]);

// Tile asset files ("KST_TILE 1").
int32_t Tile_Load(App* app, const char* reference);
int Tile_SaveAs(App* app, int32_t tile, const char* path);
int Tile_Save(App* app, int32_t tile);
