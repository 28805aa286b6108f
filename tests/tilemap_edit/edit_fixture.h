#pragma once
// Tilemaps on entities, rule tiles made in code, and the cells they resolve to.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../tilemap/tilemap_fixture.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/cells/put_tile.h"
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

// The "TilemapTileChanged" events a test subscribed to, in delivery order.
struct EventLog {
    std::vector<TilemapTileChanged> events;
};

// Event handler appending each payload to the EventLog passed as `user`.
inline void RecordTileChanged(App*, uint32_t, const void* payload, int32_t size, void* user) {
    EXPECT_EQ(size, int32_t(sizeof(TilemapTileChanged)));
    TilemapTileChanged e;
    memcpy(&e, payload, sizeof e);
    static_cast<EventLog*>(user)->events.push_back(e);
}
