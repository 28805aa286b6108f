// Tilemaps in scenes and prefabs: the cells field read by the scene reader,
// one store per instance, and stores freed with their entities.

#include <SDL.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tilemap_state.h"
#include "tilemap_fixture.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

class TilemapSceneTest : public TilemapTest {
protected:
    // Walks every entity index and returns the first live entity with that name, or 0 when none
    // matches.
    Entity Find(const char* name) {
        for (uint32_t i = 0; i < Entity_IndexEnd(&app); i++) {
            Entity e = Entity_AtIndex(&app, i);
            if (e && strcmp(Entity_GetName(&app, e), name) == 0) return e;
        }
        return 0;
    }
    // Live stores, templates or not.
    int LiveStores(int templates) {
        // Walks handles 1 through stores_handed_out, skipping those StoreAt gives no store for,
        // and counts stores whose is_template equals the argument.
        int n = 0;
        TilemapState* table = app.tilemaps;
        for (uint32_t h = 1; table && h <= table->stores_handed_out; h++) {
            CellStore* s = StoreAt(table, h);
            if (s && int(s->is_template) == templates) n++;
        }
        return n;
    }
    const Tilemap* TilemapOf(Entity e) {
        return static_cast<const Tilemap*>(Component_Get(&app, e, KST_TYPE_TILEMAP));
    }
};

// Loads the scene and checks its grid, tilemap and renderer values. It then instantiates the
// prefab twice: each instance must own a separate non-template store with the same cell text, next
// to the prefab's template store.
TEST_F(TilemapSceneTest, SceneCellsLoadAndPrefabInstancesOwnTheirStores) {
    const char* list[] = {"Scenes/Harita.kstscene"};  // under the data folder
    SceneManager_SetBuildScenes(&app, list, 1);
    ASSERT_EQ(SceneManager_LoadScene(&app, "Harita", LOAD_SCENE_Single), 1);
    SceneManager_Update(&app);
    Entity grid_entity = Find("Izgara"), ground = Find("Zemin");
    ASSERT_NE(ground, 0u);
    const Grid* grid = static_cast<const Grid*>(Component_Get(&app, grid_entity, KST_TYPE_GRID));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cell_layout, GRID_ISOMETRIC);
    EXPECT_FLOAT_EQ(grid->cell_size[0], 2.0f);
    const Tilemap* tm = TilemapOf(ground);
    ASSERT_NE(tm, nullptr);
    EXPECT_FLOAT_EQ(tm->color[3], 0.5f);
    EXPECT_FLOAT_EQ(tm->tile_anchor[0], 0.5f);  // defaults the scene leaves alone
    EXPECT_FLOAT_EQ(tm->animation_frame_rate, 1.0f);
    const TilemapRenderer* renderer =
        static_cast<const TilemapRenderer*>(Component_Get(&app, ground, KST_TYPE_TILEMAP_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->sort_order, 3);
    EXPECT_EQ(renderer->order_in_layer, -2);
    EXPECT_EQ(renderer->occlusion, 1);
    EXPECT_EQ(renderer->mode, 0);
    // The scene's cells live in a non-template store holding three cells, and the cell at the
    // origin has a non-zero matrix index.
    CellStore* store = StoreAt(app.tilemaps, tm->cells);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->is_template, 0u);
    EXPECT_EQ(store->cell_count, 3u);
    EXPECT_NE(CellAt(store, {0, 0, 0})->matrix, 0u);
    EXPECT_EQ(OwnerOf(&app, tm), ground);
    // The address of a local pointer is not a component, so OwnerOf yields 0 for it.
    EXPECT_EQ(OwnerOf(&app, &store), 0u);
    // Loading the scene must write nothing to the log.
    EXPECT_TRUE(TakeLog().empty());

    Prefab layer = Prefab_Load(&app, "Assets/Prefabs/Katman.prefab");
    ASSERT_NE(layer, 0);
    Entity a = Prefab_Instantiate(&app, layer, 0);
    Entity b = Prefab_Instantiate(&app, layer, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const Tilemap* ta = TilemapOf(Transform_FirstChild(&app, a));
    const Tilemap* tb = TilemapOf(Transform_FirstChild(&app, b));
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_NE(ta->cells, tb->cells);
    EXPECT_FLOAT_EQ(ta->animation_frame_rate, 2.0f);
    EXPECT_EQ(CellsText(&app, ta->cells), CellsText(&app, tb->cells));
    EXPECT_EQ(StoreAt(app.tilemaps, ta->cells)->cell_count, 2u);
    // Three live stores: one for the scene's tilemap and one for each of the two instances.
    EXPECT_EQ(LiveStores(0), 3);
    EXPECT_GE(LiveStores(1), 1);  // the prefab's template

    // Removing one Tilemap frees its store; unloading the scene frees the rest.
    Component_Remove(&app, Transform_FirstChild(&app, b), KST_TYPE_TILEMAP);
    // Removing one Tilemap component frees its store and leaves the other two.
    EXPECT_EQ(LiveStores(0), 2);
    AsyncOperation unload = SceneManager_UnloadSceneAsync(&app, SceneManager_GetActiveScene(&app));
    // Runs the scene manager for at most 1000 one-millisecond ticks until the unload finishes.
    // World_Clear then removes whatever is left, after which no live store may remain.
    for (int i = 0; i < 1000 && unload && !AsyncOperation_IsDone(&app, unload); i++) {
        SceneManager_Update(&app);
        SDL_Delay(1);
    }
    World_Clear(&app);
    EXPECT_EQ(LiveStores(0), 0);
}

}  // namespace
