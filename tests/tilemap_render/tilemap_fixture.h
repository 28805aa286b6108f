/*
 * Test fixture for drawing tilemaps without a GPU device, built on ViewTest. SetUp starts a clock
 * only if none exists, creates a render list, and makes two sprites and one plain tile for each;
 * TearDown destroys the list and then shuts down the base view, tilemap and time systems in that
 * order. Tests create layers with NewLayer, fill cells with Put, and call Submit. Submit updates
 * world transforms, clears the list, submits the view and returns a copy of the list's entry rows.
 * ChunkOf maps a cell to the chunk that holds it, so tests can look at chunk state.
 */
#pragma once
// A renderer without a GPU device, tiles drawing known sprites, and tilemaps
// with renderers on entities.

#include <vector>

#include "../render_view/view_fixture.h"
#include "core/time/time.h"
#include "render/render_list.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiles/tile.h"

class TilemapDrawTest : public ViewTest {
protected:
    RenderList* list = nullptr;
    uint32_t sprite_a = 0, sprite_b = 0;
    int32_t tile_a = 0, tile_b = 0;

    void SetUp() override {
        ViewTest::SetUp();
        // Time_Init runs only when the base setup left no clock, so it is never run twice;
        // TearDown calls Time_Shutdown either way.
        if (!app.time) { ASSERT_EQ(Time_Init(&app), 1); }
        list = RenderList_Create();
        sprite_a = MakeSprite(texture_a);
        sprite_b = MakeSprite(texture_b);
        tile_a = SpriteTile(sprite_a);
        tile_b = SpriteTile(sprite_b);
    }
    void TearDown() override {
        RenderList_Destroy(list);
        ViewTest::TearDown();
        Tilemap_Shutdown(&app);
        Time_Shutdown(&app);
    }

    int32_t SpriteTile(uint32_t sprite) {
        int32_t tile = Tile_Create(&app);
        Tile_Get(&app, tile)->sprite = int32_t(sprite);
        Tile_Changed(&app, tile);
        return tile;
    }
    // An animated tile of `count` frames (sprite_a, sprite_b, ...), one a second.
    int32_t AnimatedTile(int32_t count, uint32_t flags) {
        std::vector<int32_t> frames;
        // Frames alternate by parity, so a count of 3 gives sprite_a, sprite_b, sprite_a, one
        // frame a second.
        for (int32_t i = 0; i < count; i++) frames.push_back(int32_t(i % 2 ? sprite_b : sprite_a));
        int32_t tile = Tile_Create(&app);
        Tile_Get(&app, tile)->kind = TILE_ANIMATED;
        Tile_Get(&app, tile)->animation_flags = flags;
        Tile_SetFrames(&app, tile, frames.data(), count);
        Tile_Changed(&app, tile);
        return tile;
    }
    // A Tilemap with a TilemapRenderer on a new entity.
    Entity NewLayer(int32_t mode = 0, int32_t sort_order = 0) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TILEMAP);
        TilemapRenderer* r = static_cast<TilemapRenderer*>(Component_Add(&app, e, KST_TYPE_TILEMAP_RENDERER));
        r->mode = mode;
        r->sort_order = sort_order;
        return e;
    }
    Tilemap* Layer(Entity e) { return static_cast<Tilemap*>(Component_Get(&app, e, KST_TYPE_TILEMAP)); }
    TilemapRenderer* RendererOf(Entity e) {
        return static_cast<TilemapRenderer*>(Component_Get(&app, e, KST_TYPE_TILEMAP_RENDERER));
    }
    void Put(Entity e, int32_t x, int32_t y, int32_t tile, int32_t z = 0) {
        // The cell key is x, y and then the layer z, which defaults to 0.
        const int32_t cell[3] = {x, y, z};
        Tilemap_SetTile(&app, Layer(e), cell, tile);
    }
    Chunk* ChunkOf(Entity e, int32_t x, int32_t y, int32_t z = 0) {
        int32_t cx, cy, index;
        // Only the chunk coordinates are used; the index inside the chunk is discarded before the
        // chunk is looked up by cx, cy and z in the layer's cell store.
        Cell_ChunkOf(CellKey{x, y, z}, &cx, &cy, &index);
        return ChunkFind(StoreAt(app.tilemaps, Layer(e)->cells), cx, cy, z);
    }
    std::vector<DrawEntry> Entries() {
        // The rows are copied into a vector, so the result stays usable after the next
        // RenderList_Clear.
        const DrawEntry* rows = static_cast<const DrawEntry*>(list->arrays[RENDER_LIST_ENTRIES].rows);
        return std::vector<DrawEntry>(rows, rows + list->arrays[RENDER_LIST_ENTRIES].count);
    }
    // The filter, its data and the culled value go to Tilemap_SubmitView unchanged; with the
    // defaults no filter is applied.
    std::vector<DrawEntry> Submit(TileChunkFilter filter = nullptr, void* data = nullptr, uint32_t culled = 0) {
        // World transforms are updated first so the submission sees current entity positions. The
        // list is cleared so only this submission's entries come back.
        Transform_UpdateWorld(&app);
        RenderList_Clear(list);
        Tilemap_SubmitView(&app, list, filter, data, culled);
        return Entries();
    }
};
