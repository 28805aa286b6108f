#pragma once
// Rule tiles: each cell holding one gets a variant word naming the first rule
// (and orientation) whose neighbour conditions hold, which sprite of it to
// show and how to turn and mirror it. Resolution is incremental: putting a
// tile refreshes the cells around it; a full pass runs after tile edits, loads
// and block writes. Random choices come from gradient noise of the cell
// coordinates, so they are the same in every frame and every run.

#include <cstdint>

#include "tilemap/cells/cell_store.h"
#include "tilemap/tiles/tile.h"

struct App;
struct Tile;

// Variant word: bits 0-11 sprite index, 12-23 rule number (index + 1, 0 = no
// match), 24-31 orientation code (bits 0-2 turns, bit 3 mirror).
enum : uint32_t { VARIANT_SPRITE_MASK = 0xFFFu, VARIANT_RULE_SHIFT = 12, VARIANT_ORIENTATION_SHIFT = 24 };
enum : int32_t { ORIENTATION_MIRROR = 8, RULE_WINDOW_MAX = 40 };

inline uint32_t Variant_Sprite(uint32_t word) { return word & VARIANT_SPRITE_MASK; }
inline uint32_t Variant_Rule(uint32_t word) { return (word >> VARIANT_RULE_SHIFT) & 0xFFFu; }
inline uint32_t Variant_Orientation(uint32_t word) { return word >> VARIANT_ORIENTATION_SHIFT; }

// A rule's sprite count as readable: validation keeps it within 0..32, and a
// record edited without it is read within them too.
inline int32_t Rule_SpriteCount(const TileRule& rule) {
    return rule.sprite_count < 0 ? 0 : (rule.sprite_count > TILE_MAX_RULE_SPRITES ? TILE_MAX_RULE_SPRITES : rule.sprite_count);
}

struct RuleVariant {
    int32_t code;
    int32_t first_neighbor;
    int32_t neighbor_count;
};

struct RuleNeighbor {
    int32_t x, y;   // axial (q, s) for hex rules
    int32_t state;
};

// One tile's rules with every orientation's offsets worked out.
struct CompiledRuleSet {
    int32_t stamp;          // tile revision + 1 when built
    int32_t* rule_starts;   // rule count + 1 entries
    RuleVariant* variants;
    RuleNeighbor* neighbors;
};

// A rectangle of tile handles read from a store in one go, so that most
// neighbour lookups need no hashing. Width and height 0: every lookup goes to
// the store.
struct RuleWindow {
    const CellStore* store;
    int32_t x0, y0, z, width, height;
    int32_t tiles[RULE_WINDOW_MAX * RULE_WINDOW_MAX];
};

uint32_t ResolveVariant(App* app, const RuleWindow* window, const Tile* tile, int32_t tile_handle, const CellKey& key);
void WindowFill(RuleWindow* window, const CellStore* store, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t z);
// Brings every variant word of the store up to date.
void EnsureResolved(App* app, CellStore* store);
// Re-resolves the cells within the store's rule reach around one changed cell.
void RefreshRulesSlow(App* app, CellStore* store, const CellKey& key);
double GradientNoise2(double x, double y);

// The tile handle a palette index names (0 for index 0 or beyond the palette).
int32_t Store_TileOf(const CellStore* store, uint32_t tile_index);
