#pragma once
// Tilemaps on entities, rule tiles made in code, and the cells they resolve to.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "../tilemap/tilemap_fixture.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/tiles/tile.h"

struct NeighborDef {
    int32_t x, y;
    uint8_t state;
};

struct RuleDef {
    std::vector<NeighborDef> neighbors;
    int32_t transform = 0;
    int32_t output = TILE_OUTPUT_SINGLE;
    int32_t sprite_count = 0;
    float noise = 0.5f;
    int32_t random_transform = 0;
};

class EditTest : public TilemapTest {
protected:
    // A Tilemap on a new entity (re-fetch it after adding more: the pool may move).
    Tilemap* NewTilemap(uint64_t* entity = nullptr, uint64_t parent = 0);
    Tilemap* TilemapOf(uint64_t entity);
    int32_t PlainTile(float rotation_z = 0.0f, uint32_t flags = TILE_FLAG_COLOR_FROM_TILE);
    int32_t RuleTile(std::initializer_list<RuleDef> rules, int32_t layout = TILE_LAYOUT_RECTANGLE);
    CellStore* Store(const Tilemap* tilemap);
    Chunk* ChunkOfCell(const Tilemap* tilemap, int32_t x, int32_t y, int32_t z = 0);
    // The cell's variant word with the store's rules resolved.
    uint32_t Variant(Tilemap* tilemap, int32_t x, int32_t y, int32_t z = 0);
};

inline uint32_t Word(uint32_t rule, uint32_t orientation, uint32_t sprite = 0) {
    return sprite | (rule << 12) | (orientation << 24);
}

// A cell argument: At(x, y) converts to the int32_t[3] the interface takes.
struct At {
    int32_t v[3];
    At(int32_t x, int32_t y, int32_t z = 0) : v{x, y, z} {}
    operator const int32_t*() const { return v; }
};
