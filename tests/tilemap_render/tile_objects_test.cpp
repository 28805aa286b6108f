// Tile objects: made, moved, swapped and destroyed with their cells through
// the world update's syncs, and left alone when game code or a disabled
// Tilemap says so.

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "assets/asset_database.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/objects/tile_objects.h"
#include "tilemap_fixture.h"
#include "assets/prefab/prefab.h"
#include "world/instantiate/instantiate.h"
#include "world/world.h"

// Game code on tile objects: a component whose OnAdd and OnRemove run what a
// test hands them.
static std::function<void()> g_on_add, g_on_remove;
// Runs the test's add hook only when one is set, so hook components made while nothing is armed do
// nothing; the app, data and entity arguments are ignored.
static void HookOnAdd(App*, void*, Entity) {
    if (g_on_add) g_on_add();
}
// Same for removal; it can fire whenever a hook object is destroyed, including by a sync or by
// teardown.
static void HookOnRemove(App*, void*, Entity) {
    if (g_on_remove) g_on_remove();
}
// Descriptor that HookPrefab registers under the name KarolHook; its last two entries hand
// HookOnAdd and HookOnRemove to the type as its add and remove callbacks.
static const KST_TypeDesc hook_desc = {"KarolHook", 4, 4, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                       HookOnAdd, HookOnRemove};

// Adds two prefab tiles, flag and tower, to the draw fixture, plus helpers that look up a cell's
// object and check a layer's children against its cells.
class TileObjectTest : public TilemapDrawTest {
protected:
    // Prefab handles from Prefab_Load and the tiles showing them; they stay 0 until SetUp runs.
    int32_t flag_prefab = 0, tower_prefab = 0;
    int32_t flag_tile = 0, tower_tile = 0;

    // The base SetUp must run first: WritePrefab needs the asset root of `app`, and PrefabTile
    // needs sprite_a.
    void SetUp() override {
        TilemapDrawTest::SetUp();
        // The flag's own scale is 2, so the object's scale shows base scale times cell scale.
        flag_prefab = WritePrefab("Bayrak", "scale 2 2 2\n");
        // No components, so this is a second, distinct prefab used to swap what a cell makes.
        tower_prefab = WritePrefab("Kule", "");
        flag_tile = PrefabTile(flag_prefab);
        tower_tile = PrefabTile(tower_prefab);
    }
    void TearDown() override {
        // Cleared before the base TearDown, so objects destroyed there cannot call lambdas that
        // captured locals of a finished test body.
        g_on_add = g_on_remove = nullptr;
        TilemapDrawTest::TearDown();
    }
    // A prefab whose instances carry the hook component.
    int32_t HookPrefab() {
        // Type_Find gives a negative value when the name is unknown; registering only then keeps a
        // second HookPrefab call in the same app from adding a duplicate type.
        if (Type_Find(&app, hook_desc.name) < 0) {
            EXPECT_GE(Type_Register(&app, &hook_desc), 0);
        }
        // Each instance carries the KarolHook component, so its OnAdd runs as a sync makes the
        // object and its OnRemove runs as the object is destroyed.
        return WritePrefab("Kanca", "component KarolHook 1\nend_component\n");
    }
    // Writes a one-object prefab file `<name>.prefab` under Assets, overwriting any earlier file
    // of that name. The component text goes in verbatim before `end`. It then loads the file and
    // narrows the handle to int32_t.
    int32_t WritePrefab(const std::string& name, const std::string& components) {
        std::filesystem::path dir = std::filesystem::path(Asset_Root(&app)) / "Assets";
        std::filesystem::create_directories(dir);
        // The temporary stream is flushed and closed at the end of this statement, before
        // Prefab_Load reads the file.
        std::ofstream(dir / (name + ".prefab"))
            << "KST_PREFAB 1\nobject 1 0\nname \"" << name << "\"\n" << components << "end\n";
        return int32_t(Prefab_Load(&app, ("Assets/" + name + ".prefab").c_str()));
    }
    // A prefab holding a Tilemap whose cell (0, 0) shows a tile making the flag.
    int32_t CarrierPrefab(const std::string& name) {
        // Depends on SetUp having written Bayrak.prefab, which the tile file written here points
        // to by path.
        std::filesystem::path assets = std::filesystem::path(Asset_Root(&app)) / "Assets";
        std::ofstream(assets / "Bayrak.tile") << "KST_TILE 1\nprefab \"Assets/Bayrak.prefab\"\n";
        return WritePrefab(name,
                           "component Tilemap 1\nfield cells tilemap_cells 1 0 0 0 1 1 1 tiles 1 "
                           "\"Assets/Bayrak.tile\" matrices 0 cells 1 0 0 0 1 1 1 1 1 0 1\nend_component\n");
    }
    // A new layer whose cell (0, 0) shows `tile`, after the two updates that
    // make its object and the object's own.
    Entity LayerWithCarrier(int32_t tile) {
        Entity layer = NewLayer();
        Put(layer, 0, 0, tile);
        World_Update(&app);
        World_Update(&app);
        return layer;
    }
    // Tile_Changed follows the prefab write so later syncs see the tile's new prefab. One test
    // case uses the same pattern to swap a live tile's prefab.
    int32_t PrefabTile(int32_t prefab) {
        int32_t tile = SpriteTile(sprite_a);
        Tile_Get(&app, tile)->prefab = prefab;
        Tile_Changed(&app, tile);
        return tile;
    }
    // Looks up a cell's object by its three coordinates, with z defaulting to 0; the result is 0
    // when the cell has none.
    Entity Object(Entity e, int32_t x, int32_t y, int32_t z = 0) {
        const int32_t cell[3] = {x, y, z};
        return Tilemap_GetInstantiatedObject(&app, Layer(e), cell);
    }
    // Walks the sibling chain from the first child and gives 0 for a childless entity.
    int32_t ChildCount(Entity e) {
        int32_t count = 0;
        for (Entity c = Transform_FirstChild(&app, e); c; c = Transform_NextSibling(&app, c)) count++;
        return count;
    }
    // The layer's children are exactly the objects of the cells (0, 0) and (1, 0) named by the mask.
    void ExpectObjects(Entity e, unsigned mask, const char* what) {
        // Bit 0 stands for cell (0, 0) and bit 1 for (1, 0). For example, mask 3 expects 2
        // children and mask 2 expects 1. Matching the child count together with the per-cell
        // checks rules out extra children.
        EXPECT_EQ(ChildCount(e), int32_t((mask & 1) + (mask >> 1 & 1))) << what;
        for (int32_t x = 0; x < 2; x++) {
            Entity object = Object(e, x, 0);
            EXPECT_EQ(object != 0, (mask >> x & 1) != 0) << what << ", cell " << x;
            if (object) {
                EXPECT_EQ(Transform_GetParent(&app, object), e) << what << ", cell " << x;
            }
        }
    }
    // Every occupied cell whose tile names a prefab has its object, a child of
    // the layer, and the layer has no other children.
    void ExpectObjectsMatchCells(Entity e, const char* what) {
        // The captureless lambda converts to a plain callback, so the vector travels through the
        // user pointer. The cells are gathered first and checked afterwards.
        std::vector<CellKey> cells;
        Tilemap_ForEachCell(
            &app, Layer(e),
            [](void* user, const TilemapCellInfo* c) {
                static_cast<std::vector<CellKey>*>(user)->push_back(CellKey{c->x, c->y, c->z});
            },
            &cells);
        int32_t with_objects = 0;
        for (const CellKey& c : cells) {
            const int32_t at[3] = {c.x, c.y, c.z};
            // A cell whose tile has prefab 0 needs no object and is not counted.
            if (Tile_Get(&app, Tilemap_GetTile(&app, Layer(e), at))->prefab == 0) continue;
            with_objects++;
            Entity object = Object(e, c.x, c.y, c.z);
            EXPECT_NE(object, 0u) << what << ", cell " << c.x << ", " << c.y;
            if (object) {
                EXPECT_EQ(Transform_GetParent(&app, object), e) << what << ", cell " << c.x << ", " << c.y;
            }
        }
        // An object left behind by a cleared or replaced cell makes the layer's child count exceed
        // the number of prefab cells, so the check fails.
        EXPECT_EQ(ChildCount(e), with_objects) << what;
    }
    // The result can be null; callers assert on it before reading it.
    Transform* TransformOf(Entity object) {
        return static_cast<Transform*>(Component_Get(&app, object, KST_TYPE_TRANSFORM));
    }
};

TEST_F(TileObjectTest, ACellsObjectIsPlacedAtItsCellAndFollowsItsTile) {
    Entity e = NewLayer();
    Put(e, 2, 3, flag_tile);
    World_Update(&app);
    // Cell (2, 3) on the default lattice puts the object at the cell's centre, (2.5, 3.5). Its
    // scale of 2 comes from the prefab.
    Entity flag = Object(e, 2, 3);
    ASSERT_NE(flag, 0u);
    EXPECT_EQ(Transform_GetParent(&app, flag), e);
    Transform* t = TransformOf(flag);
    ASSERT_NE(t, nullptr);
    const float position[3] = {2.5f, 3.5f, 0.0f}, rotation[3] = {0, 0, 0}, scale[3] = {2, 2, 2};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(t->position[i], position[i], 1e-5f);
        EXPECT_NEAR(t->rotation[i], rotation[i], 1e-4f);
        EXPECT_NEAR(t->scale[i], scale[i], 1e-5f);
    }

    Put(e, 2, 3, tower_tile);  // another prefab: the first object goes
    World_Update(&app);
    Entity tower = Object(e, 2, 3);
    // The old object is destroyed in the same update that makes the tower.
    EXPECT_FALSE(Entity_IsAlive(&app, flag));
    ASSERT_NE(tower, 0u);
    EXPECT_NE(tower, flag);

    // Tile 0 empties the cell, so its object is destroyed and the lookup gives 0.
    Put(e, 2, 3, 0);
    World_Update(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, tower));
    EXPECT_EQ(Object(e, 2, 3), 0u);
}

TEST_F(TileObjectTest, CloningATilemapOrCopyingCellsKeepsOneObjectPerPrefabCell) {
    // Each step acts on `layer` and is followed by a world update; `other`
    // keeps its own objects. Masks name the cells (0, 0) and (1, 0) holding
    // the flag tile, or their objects.
    struct Step {
        const char* what;
        std::function<void(Entity& layer, Entity other)> act;
        // Mask of the layer's objects expected after this step's update.
        unsigned objects;
    };
    struct Case {
        const char* name;
        // Cells holding the flag tile before the first update, as masks.
        unsigned layer_cells, other_cells;
        std::vector<Step> steps;
        // Mask that `other` must still show at the end, proving the steps on `layer` did not take
        // or destroy its objects.
        unsigned other_at_end;
    };
    const int32_t flag = flag_tile;
    // For example, in the third case layer starts with (0, 0) and other with (0, 0) and (1, 0).
    // After the copy, layer shows other's cells (mask 2 expected as written, then 3 once the tile
    // is put back). Copying from nullptr leaves mask 0.
    const Case cases[] = {
        {"clone of a Tilemap entity",
         0,
         1,
         {{"cloned", [&](Entity& layer, Entity other) { layer = Entity_Instantiate(&app, other, 0); }, 1},
          {"the clone's cell cleared", [&](Entity& layer, Entity) { Put(layer, 0, 0, 0); }, 0},
          {"the clone's cell put again", [&](Entity& layer, Entity) { Put(layer, 0, 0, flag); }, 1}},
         1},
        {"clone of a Tilemap whose cell was cleared before its sync",
         0,
         1,
         {{"cleared and cloned",
           [&](Entity& layer, Entity other) {
               // Cleared before any sync, so the clone inherits an empty cell and gets no object,
               // and other's own object goes at the next update.
               Put(other, 0, 0, 0);
               layer = Entity_Instantiate(&app, other, 0);
           },
           0},
          {"the clone's cell put", [&](Entity& layer, Entity) { Put(layer, 0, 0, flag); }, 1}},
         0},
        {"copy over a cell with an object",
         1,
         2,
         {{"copied", [&](Entity& layer, Entity other) { Tilemap_CopyCells(&app, Layer(layer), Layer(other)); }, 2},
          {"the tile put back", [&](Entity& layer, Entity) { Put(layer, 0, 0, flag); }, 3},
          {"copied from no Tilemap", [&](Entity& layer, Entity) { Tilemap_CopyCells(&app, Layer(layer), nullptr); },
           0}},
         2},
        {"copy from a source with objects",
         0,
         3,
         {{"copied", [&](Entity& layer, Entity other) { Tilemap_CopyCells(&app, Layer(layer), Layer(other)); }, 3},
          {"a copied cell cleared", [&](Entity& layer, Entity) { Put(layer, 0, 0, 0); }, 2}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity layer = NewLayer(), other = NewLayer();
        for (int32_t x = 0; x < 2; x++) {
            if (c.layer_cells >> x & 1) Put(layer, x, 0, flag);
            if (c.other_cells >> x & 1) Put(other, x, 0, flag);
        }
        // One sync so both layers have their starting objects before any step runs.
        World_Update(&app);
        ExpectObjects(layer, c.layer_cells, "at the start");
        for (const Step& step : c.steps) {
            // A step may replace `layer` through the reference; later checks then look at the
            // clone.
            step.act(layer, other);
            World_Update(&app);
            ExpectObjects(layer, step.objects, step.what);
        }
        ExpectObjects(other, c.other_at_end, "the other Tilemap at the end");
    }
}

TEST_F(TileObjectTest, CopyingCellsOutsideAPhaseReachesTheDestinationWhoseObjectCarriedATilemap) {
    // Destroying T's object removes the Tilemap it carries, which moves other
    // Tilemap records: with Z in the pool, Z's record lands where T's was.
    const int32_t carrier_tile = PrefabTile(CarrierPrefab("Ic"));
    auto tile_at = [&](Entity e, int32_t x, int32_t y) {
        const int32_t cell[3] = {x, y, 0};
        return Tilemap_GetTile(&app, Layer(e), cell);
    };
    // Runs once with a Tilemap Z made ahead of T and once with T first.
    for (bool with_z : {true, false}) {
        SCOPED_TRACE(with_z ? "a Tilemap before the destination" : "the destination first");
        Entity z = 0;
        if (with_z) {
            z = NewLayer();
            Put(z, 7, 7, tile_a);
        }
        Entity t = LayerWithCarrier(carrier_tile);
        Entity carrier = Object(t, 0, 0);
        ASSERT_NE(carrier, 0u);
        ASSERT_NE(Object(carrier, 0, 0), 0u) << "the carried Tilemap made its own object";
        Entity s = NewLayer();
        Put(s, 5, 5, tile_b);
        // Z is left disabled; T is disabled and then enabled again, so it ends enabled while Z's
        // cells must stay untouched.
        if (z) Component_SetEnabled(&app, z, KST_TYPE_TILEMAP, 0);
        Component_SetEnabled(&app, t, KST_TYPE_TILEMAP, 0);
        Component_SetEnabled(&app, t, KST_TYPE_TILEMAP, 1);

        // Called outside World_Update. The copy itself destroys T's carrier, as the next check
        // shows, which removes the carried Tilemap while T is written.
        Tilemap_CopyCells(&app, Layer(t), Layer(s));

        EXPECT_FALSE(Entity_IsAlive(&app, carrier));
        if (z) {
            EXPECT_EQ(tile_at(z, 7, 7), tile_a) << "Z keeps its cell";
            EXPECT_EQ(tile_at(z, 5, 5), 0) << "Z gets nothing of S";
        }
        // The copy lands in T, not in whatever record now sits where T's was.
        EXPECT_EQ(tile_at(t, 5, 5), tile_b) << "T holds S's cells";
        EXPECT_EQ(tile_at(t, 0, 0), 0) << "T's old cells are gone";
        EXPECT_EQ(tile_at(s, 5, 5), tile_b);
        World_Update(&app);
        EXPECT_EQ(ChildCount(t), 0) << "S's cells make no object";

        // Copied back, T's prefab cell gets its object again at the next sync.
        Put(s, 0, 0, carrier_tile);
        Tilemap_CopyCells(&app, Layer(t), Layer(s));
        World_Update(&app);
        EXPECT_EQ(ChildCount(t), 1);
        EXPECT_NE(Object(t, 0, 0), 0u);
        // Z is 0 in the second pass and is skipped.
        for (Entity e : {z, t, s})
            if (e) Entity_Destroy(&app, e);
    }
}

TEST_F(TileObjectTest, ADestroyTakingItsOwnTilemapStopsTheCopyOrSyncAndOtherTilemapsKeepTheirCells) {
    // Game code hangs T below the object of its cell (0, 0): destroying that
    // object destroys T and frees its store in the middle of T's own walk.
    struct Case {
        const char* name;
        std::function<void(Entity t, Entity s)> act;
    };
    const Case cases[] = {
        {"copy", [&](Entity t, Entity s) { Tilemap_CopyCells(&app, Layer(t), Layer(s)); }},
        {"sync of a listed cell",
         [&](Entity t, Entity) {
             // The tower replaces the flag at (0, 0), so the sync destroys that cell's object, and
             // T with it.
             Put(t, 0, 0, tower_tile);
             World_Update(&app);
         }},
        {"sync of a cleared store",
         [&](Entity t, Entity) {
             // Clearing makes the sync destroy every one of T's objects, the first of which takes
             // T along.
             Tilemap_ClearAllTiles(&app, Layer(t));
             World_Update(&app);
         }},
    };
    auto tile_at = [&](Entity e, int32_t x, int32_t y) {
        const int32_t cell[3] = {x, y, 0};
        return Tilemap_GetTile(&app, Layer(e), cell);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity z = NewLayer();
        Put(z, 7, 7, tile_a);
        Entity t = NewLayer();
        Put(t, 0, 0, flag_tile);
        Put(t, 1, 0, flag_tile);
        World_Update(&app);
        Entity object = Object(t, 0, 0), sibling = Object(t, 1, 0);
        ASSERT_NE(object, 0u);
        ASSERT_NE(sibling, 0u);
        // Detached first so that making T a child of its own object creates no parent cycle;
        // destroying the object then destroys T and T's other child.
        Transform_SetParent(&app, object, 0);
        Transform_SetParent(&app, t, object);
        // S comes after T in the pool: its cell makes its object in the sync that stops T.
        Entity s = NewLayer();
        Put(s, 5, 5, flag_tile);

        c.act(t, s);

        // The sibling dies because it was still T's child.
        for (Entity gone : {object, t, sibling}) EXPECT_FALSE(Entity_IsAlive(&app, gone));
        // This later update shows the remaining Tilemaps still sync: S must have made its object
        // by now.
        World_Update(&app);
        EXPECT_EQ(tile_at(z, 7, 7), tile_a) << "Z keeps its cell";
        EXPECT_EQ(Tilemap_GetTileCount(&app, Layer(z)), 1);
        EXPECT_EQ(tile_at(s, 5, 5), flag_tile) << "S keeps its cell";
        EXPECT_EQ(Tilemap_GetTileCount(&app, Layer(s)), 1);
        EXPECT_NE(Object(s, 5, 5), 0u) << "S is still synced";
        // The freed handle serves a new Tilemap, which starts empty.
        Entity n = NewLayer();
        Put(n, 2, 2, tile_b);
        // A count of 1 shows no cells of T's freed store leak into the Tilemap that reuses its
        // handle.
        EXPECT_EQ(Tilemap_GetTileCount(&app, Layer(n)), 1);
        EXPECT_EQ(tile_at(z, 7, 7), tile_a);
        EXPECT_EQ(tile_at(s, 5, 5), flag_tile);
        for (Entity e : {z, s, n}) Entity_Destroy(&app, e);
    }
}

TEST_F(TileObjectTest, GameCodeRunByASyncMayTakeEditOrClearItsOwnTilemapAndWhatIsLeftIsSyncedLater) {
    // T's cells show the flag or the hook tile, whose objects carry the hook
    // component. Each row arms one hook, which runs its game code on its first
    // call, and takes its step. Z (before T in the pool) and S (after it, the
    // source of the copies) are other Tilemaps with an object each.
    struct TCell {
        int32_t x, y;
        bool hook;
    };
    struct Case {
        const char* name;
        std::vector<TCell> cells;
        bool synced_before;  // else T's store is new at the step
        bool on_add;         // else the hook is the objects' OnRemove
        std::function<void(Entity t, Entity s)> game_code;
        std::function<void(Entity t, int32_t hook_tile)> step;
        int32_t t_cells_after;  // -1: T is gone
    };
    // Registered once per test. The hook tile is made anew for each case, so the prefab swap in
    // the second case does not reach later cases.
    const int32_t hook_prefab = HookPrefab();
    auto copy_twice = [&](Entity t, Entity s) {
        // The second copy takes the handle of T's store that the first freed.
        Tilemap_CopyCells(&app, Layer(t), Layer(s));
        Tilemap_CopyCells(&app, Layer(t), Layer(s));
    };
    // The step for the OnAdd rows: the update that makes the hook objects.
    auto update = [&](Entity, int32_t) { World_Update(&app); };
    const std::vector<TCell> hook_and_flag = {{0, 0, true}, {1, 0, false}};
    const std::vector<TCell> four_hooks = {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}};
    const Case cases[] = {
        {"a destroy copying into T twice while a cleared store is synced", hook_and_flag, true, false, copy_twice,
         [&](Entity t, int32_t) {
             // Clearing makes the sync destroy the hook object, so its OnRemove copies S into T
             // twice in the middle of that sync; T ends with S's single cell.
             Tilemap_ClearAllTiles(&app, Layer(t));
             World_Update(&app);
         },
         1},
        {"a destroy copying into T twice while the tile's new prefab is synced", hook_and_flag, true, false,
         copy_twice,
         [&](Entity, int32_t hook_tile) {
             // Swapping the hook tile's prefab makes the sync replace its object, which fires the
             // OnRemove.
             Tile_Get(&app, hook_tile)->prefab = tower_prefab;
             Tile_Changed(&app, hook_tile);
             World_Update(&app);
         },
         1},
        {"an OnAdd destroying T", four_hooks, false, true, [&](Entity t, Entity) { Entity_Destroy(&app, t); }, update,
         -1},
        {"an OnAdd clearing T while its whole store is synced", four_hooks, false, true,
         [&](Entity t, Entity) { Tilemap_ClearAllTiles(&app, Layer(t)); }, update, 0},
        {"an OnAdd copying into T", four_hooks, false, true,
         [&](Entity t, Entity s) { Tilemap_CopyCells(&app, Layer(t), Layer(s)); }, update, 1},
        {"an OnAdd erasing the chunk being synced",
         {{0, 0, true}, {1, 0, false}, {16, 0, false}},
         false,
         true,
         [&](Entity t, Entity) {
             // (0, 0) and (1, 0) share the chunk being synced, while (16, 0) lies in another, so
             // one cell is left.
             Put(t, 0, 0, 0);
             Put(t, 1, 0, 0);
         },
         update,
         1},
        {"an OnAdd erasing a chunk synced before and making a new one",
         {{0, 0, false}, {16, 0, true}, {32, 0, false}},
         false,
         true,
         [&](Entity t, Entity) {
             Put(t, 0, 0, 0);  // the last chunk takes the erased one's place
             // A new chunk appears mid-sync, so the cells (16, 0), (32, 0) and (48, 0) remain: 3.
             Put(t, 48, 0, flag_tile);
         },
         update,
         3},
    };
    auto tile_at = [&](Entity e, int32_t x, int32_t y) {
        const int32_t cell[3] = {x, y, 0};
        return Tilemap_GetTile(&app, Layer(e), cell);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t hook_tile = PrefabTile(hook_prefab);
        Entity z = NewLayer(), t = NewLayer(), s = NewLayer();
        Put(z, 7, 7, flag_tile);
        Put(s, 5, 5, flag_tile);
        auto put_t = [&] {
            for (const TCell& cell : c.cells) Put(t, cell.x, cell.y, cell.hook ? hook_tile : flag_tile);
        };
        // The OnRemove rows need their objects to exist before the step; the OnAdd rows put their
        // cells after this update, so the step's update makes the objects.
        if (c.synced_before) put_t();
        World_Update(&app);
        if (!c.synced_before) put_t();
        // Hooks fire once per hook object, for example up to four times with four_hooks, but the
        // flag lets the game code run only on the first call.
        bool armed = true;
        (c.on_add ? g_on_add : g_on_remove) = [&] {
            if (!armed) return;
            armed = false;
            c.game_code(t, s);
        };

        c.step(t, hook_tile);

        // Disarmed before the checking updates and before teardown destroys hook objects.
        g_on_add = g_on_remove = nullptr;
        EXPECT_FALSE(armed) << "the game code ran";
        // Syncs whatever the interrupted step left behind, so the checks below see the settled
        // state.
        World_Update(&app);
        EXPECT_EQ(Entity_IsAlive(&app, t) != 0, c.t_cells_after >= 0);
        if (Entity_IsAlive(&app, t)) {
            EXPECT_EQ(Tilemap_GetTileCount(&app, Layer(t)), c.t_cells_after);
            ExpectObjectsMatchCells(t, "T");
        }
        for (Entity other : {z, s}) {
            EXPECT_EQ(Tilemap_GetTileCount(&app, Layer(other)), 1);
            ExpectObjectsMatchCells(other, other == z ? "Z" : "S");
        }
        EXPECT_EQ(tile_at(z, 7, 7), flag_tile);
        EXPECT_EQ(tile_at(s, 5, 5), flag_tile);
        for (Entity e : {z, t, s})
            if (Entity_IsAlive(&app, e)) Entity_Destroy(&app, e);
    }
}

TEST_F(TileObjectTest, AnObjectReplacedByAnotherCarryingATilemapGetsItsOwnObjectsAsChildren) {
    // The first carrier's store handle is freed with it and taken by the
    // second's copy in the same sync, while the first is still on its list.
    const int32_t first = PrefabTile(CarrierPrefab("Ic"));
    const int32_t second = PrefabTile(CarrierPrefab("Ic2"));
    Entity layer = LayerWithCarrier(first);
    // The first carrier, which the swap must destroy.
    Entity gone = Object(layer, 0, 0);
    ASSERT_NE(gone, 0u);
    // One sync both destroys the first carrier and makes the second one and its own flag object.
    Put(layer, 0, 0, second);
    World_Update(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, gone));
    Entity carrier = Object(layer, 0, 0);
    ASSERT_NE(carrier, 0u);
    Entity flag = Object(carrier, 0, 0);
    ASSERT_NE(flag, 0u);
    EXPECT_EQ(Transform_GetParent(&app, flag), carrier);
    EXPECT_EQ(ChildCount(carrier), 1);
    // Counts every live entity with no parent. Only the layer should be a root; an object orphaned
    // by the destroyed carrier would raise the count.
    int32_t roots = 0;
    for (uint32_t i = 0; i < Entity_IndexEnd(&app); i++) {
        Entity e = Entity_AtIndex(&app, i);
        if (e && !Transform_GetParent(&app, e)) roots++;
    }
    EXPECT_EQ(roots, 1) << "no object is left without its Tilemap";
}

TEST_F(TileObjectTest, CellMatricesTurnAndMirrorTheObject) {
    struct Case {
        float rotation_z, scale_x;
        float expected_rotation_z, expected_scale_x;
    };
    // The cell matrix combines with the flag's own scale of 2: x scale -1 gives -2 and 3 gives 6,
    // a turn of 90 stays 90, and y scale stays 2.
    const Case cases[] = {{0, -1, 0, -2}, {90, 1, 90, 2}, {0, 3, 0, 6}};
    Entity e = NewLayer();
    int32_t x = 0;
    for (const Case& c : cases) {
        // Each case uses its own cell x, so its object sits at x + 0.5.
        Put(e, x, 0, flag_tile);
        float m[16];
        const float at[3] = {0, 0, 0}, turn[3] = {0, 0, c.rotation_z}, scale[3] = {c.scale_x, 1, 1};
        // Zero translation, so only the turn and mirror reach the object.
        float4x4_trs(m, at, turn, scale);
        const int32_t cell[3] = {x, 0, 0};
        Tilemap_SetTileFlags(&app, Layer(e), cell, 0);  // the cell keeps its own matrix
        Tilemap_SetTransformMatrix(&app, Layer(e), cell, m);
        World_Update(&app);
        Transform* t = TransformOf(Object(e, x, 0));
        ASSERT_NE(t, nullptr) << x;
        EXPECT_NEAR(t->scale[0], c.expected_scale_x, 1e-4f) << x;
        EXPECT_NEAR(t->scale[1], 2.0f, 1e-4f) << x;
        EXPECT_NEAR(t->rotation[2], c.expected_rotation_z, 1e-3f) << x;
        EXPECT_NEAR(t->position[0], float(x) + 0.5f, 1e-5f) << x;
        x++;
    }
}

TEST_F(TileObjectTest, AnObjectDestroyedByGameCodeComesBackOnlyWhenItsCellIsPutAgain) {
    Entity e = NewLayer();
    Put(e, 0, 0, flag_tile);
    World_Update(&app);
    Entity_Destroy(&app, Object(e, 0, 0));
    EXPECT_EQ(Object(e, 0, 0), 0u);
    const int32_t cell[3] = {0, 0, 0};
    const float red[4] = {1, 0, 0, 1};
    // A colour edit to the cell is not a tile put, so it must not bring the object back.
    Tilemap_SetColor(&app, Layer(e), cell, red);
    World_Update(&app);
    EXPECT_EQ(Object(e, 0, 0), 0u);
    Put(e, 0, 0, flag_tile);
    World_Update(&app);
    EXPECT_NE(Object(e, 0, 0), 0u);
}

TEST_F(TileObjectTest, ClearingAllTilesDestroysEveryObjectAndADisabledTilemapKeepsItsObjects) {
    Entity e = NewLayer();
    Put(e, 0, 0, flag_tile);
    // Placed in a different chunk from (0, 0).
    Put(e, 40, 0, tower_tile);
    World_Update(&app);
    Entity kept = Object(e, 0, 0);
    ASSERT_NE(kept, 0u);

    Component_SetEnabled(&app, e, KST_TYPE_TILEMAP, 0);
    Put(e, 0, 0, 0);
    World_Update(&app);
    EXPECT_TRUE(Entity_IsAlive(&app, kept)) << "a disabled Tilemap is not synced";
    Component_SetEnabled(&app, e, KST_TYPE_TILEMAP, 1);
    // Once enabled again, the next update applies the clear made while disabled.
    World_Update(&app);
    EXPECT_FALSE(Entity_IsAlive(&app, kept));

    Put(e, 0, 0, flag_tile);
    World_Update(&app);
    Entity objects[2] = {Object(e, 0, 0), Object(e, 40, 0)};
    // Both objects go, including the one in the other chunk.
    Tilemap_ClearAllTiles(&app, Layer(e));
    World_Update(&app);
    for (Entity object : objects) EXPECT_FALSE(Entity_IsAlive(&app, object));
    EXPECT_EQ(Object(e, 40, 0), 0u);
}

TEST_F(TileObjectTest, MissingPrefabsAndFreedStoresLeaveNoObjectAndNoCrash) {
    Entity e = NewLayer();
    // No prefab was loaded with this handle, so the cell makes no object and the sync must not
    // fail.
    Put(e, 0, 0, PrefabTile(987654));
    for (int x = 1; x < 40; x++) Put(e, x, x % 3, flag_tile);  // the record hash grows
    World_Update(&app);
    EXPECT_EQ(Object(e, 0, 0), 0u);
    for (int x = 1; x < 40; x++) EXPECT_NE(Object(e, x, x % 3), 0u) << x;
    Entity survivor = Object(e, 5, 2);
    Tilemap_ReleaseCells(&app, Layer(e));  // records go, the objects stay
    World_Update(&app);
    EXPECT_TRUE(Entity_IsAlive(&app, survivor));
    // With the records released, the lookup finds nothing, though the entity lives on.
    EXPECT_EQ(Object(e, 5, 2), 0u);
}
