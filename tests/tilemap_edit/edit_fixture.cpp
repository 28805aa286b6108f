/*
 * Helpers for the tilemap edit tests. They put a Tilemap component on a fresh entity, build plain
 * and rule tiles through the tile table, and read back a tilemap's store, a cell's chunk and a
 * cell's resolved variant. Each tile helper ends with Tile_Changed, so the tile is settled before
 * a test places it.
 */
#include "edit_fixture.h"

#include "core/app.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

Tilemap* EditTest::NewTilemap(uint64_t* entity, uint64_t parent) {
    Entity e = Entity_Create(&app);
    // The parent is set before the component is added, so the component is added to an entity that
    // already has its place in the hierarchy.
    if (parent) Transform_SetParent(&app, e, parent);
    if (entity) *entity = e;
    return static_cast<Tilemap*>(Component_Add(&app, e, KST_TYPE_TILEMAP));
}

Tilemap* EditTest::TilemapOf(uint64_t entity) {
    return static_cast<Tilemap*>(Component_Get(&app, entity, KST_TYPE_TILEMAP));
}

// The rotation value is written to element 5 of the tile's transform, and the flags replace the
// tile's default flags.
int32_t EditTest::PlainTile(float rotation_z, uint32_t flags) {
    int32_t tile = Tile_Create(&app);
    Tile* t = Tile_Get(&app, tile);
    t->transform[5] = rotation_z;
    t->flags = flags;
    Tile_Changed(&app, tile);
    return tile;
}

// Each RuleDef becomes a default rule keeping only its listed neighbours, all with z 0, and their
// states. Sprite s gets id 100 + s, so a rule with three sprites uses 100, 101 and 102.
int32_t EditTest::RuleTile(std::initializer_list<RuleDef> defs, int32_t layout) {
    int32_t tile = Tile_Create(&app);
    std::vector<TileRule> rules;
    for (const RuleDef& def : defs) {
        TileRule rule;
        TileRule_Default(&rule);
        rule.neighbor_count = int32_t(def.neighbors.size());
        for (size_t i = 0; i < def.neighbors.size(); i++) {
            rule.neighbors[i] = {def.neighbors[i].x, def.neighbors[i].y, 0};
            rule.states[i] = def.neighbors[i].state;
        }
        rule.transform = def.transform;
        rule.output = def.output;
        rule.sprite_count = def.sprite_count;
        for (int32_t s = 0; s < def.sprite_count; s++) rule.sprites[s] = 100 + s;
        rule.noise = def.noise;
        rule.random_transform = def.random_transform;
        rules.push_back(rule);
    }
    Tile* t = Tile_Get(&app, tile);
    t->kind = TILE_RULE;
    t->rule_layout = layout;
    Tile_SetRules(&app, tile, rules.data(), int32_t(rules.size()));
    Tile_Changed(&app, tile);
    return tile;
}

CellStore* EditTest::Store(const Tilemap* tilemap) { return StoreAt(app.tilemaps, tilemap->cells); }

// Cell_ChunkOf gives the chunk coordinates of the cell; the index inside the chunk is not needed
// to find the chunk.
Chunk* EditTest::ChunkOfCell(const Tilemap* tilemap, int32_t x, int32_t y, int32_t z) {
    int32_t cx, cy, index;
    Cell_ChunkOf(CellKey{x, y, z}, &cx, &cy, &index);
    return ChunkFind(Store(tilemap), cx, cy, z);
}

// Resolves the store's rules first so the word read is current. Returns 0xFFFFFFFF when there is
// no store or no cell at the key.
uint32_t EditTest::Variant(Tilemap* tilemap, int32_t x, int32_t y, int32_t z) {
    CellStore* store = Store(tilemap);
    EnsureResolved(&app, store);
    const Cell* cell = store ? CellAt(store, CellKey{x, y, z}) : nullptr;
    return cell ? cell->variant : 0xFFFFFFFFu;
}
