// The tilemaps' growths: tile objects kept in step over busy frames (prefab
// tiles, a prefab that carries a Tilemap of its own, rule changes, cells
// copied and cleared), and scenes whose tilemaps load their tiles from files,
// opened with the world and loaded through the scene manager at once, queued
// and asynchronously.
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/prefab/prefab.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/objects/tile_objects.h"
#include "tilemap/tiles/tile.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"
#include "world/world_record.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string PrefabText(const char* name, const std::string& components) {
    return std::string("KST_PREFAB 1\nobject 1 0\nname \"") + name + "\"\n" + components + "end\n";
}

// A Tilemap component whose cells (x, 0, 0) show the given tile files in turn.
std::string TilemapComponent(std::initializer_list<const char*> tiles) {
    std::string text = "component Tilemap 1\nfield cells tilemap_cells 1 0 0 0 " + std::to_string(tiles.size()) +
                       " 1 1 tiles " + std::to_string(tiles.size());
    for (const char* tile : tiles) text += std::string(" \"") + tile + "\"";
    text += " matrices 0 cells " + std::to_string(tiles.size());
    for (size_t i = 0; i < tiles.size(); i++)
        text += " " + std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 1 1 1 1 0 1";
    return text + "\nend_component\n";
}

const char* const kFlagPrefab = "Assets/Prefabs/Bayrak.prefab";
const char* const kTowerPrefab = "Assets/Prefabs/Kule.prefab";
const char* const kCarrierPrefab = "Assets/Prefabs/Tasiyici.prefab";
const char* const kFlagTile = "Assets/Tiles/Bayrak.tile";

// The flag and tower prefabs, the flag tile and a prefab carrying a Tilemap
// whose cells show the flag and a plain square.
void WritePrefabsAndFlagTile(const std::filesystem::path& root) {
    WriteFile(root / kFlagPrefab, PrefabText("Bayrak", "scale 2 2 2\n"));
    WriteFile(root / kTowerPrefab, PrefabText("Kule", ""));
    WriteFile(root / "Assets/Tiles/Kare.tile", "KST_TILE 1\nsprite \"square\"\n");
    WriteFile(root / kFlagTile, std::string("KST_TILE 1\nsprite \"square\"\nprefab \"") + kFlagPrefab + "\"\n");
    WriteFile(root / kCarrierPrefab,
              PrefabText("Tasiyici", TilemapComponent({kFlagTile, "Assets/Tiles/Kare.tile"})));
}

// The prefab a non-rule cell's tile names; 0 for rule tiles, whose objects
// depend on their neighbours, and for a prefab whose file did not parse (for
// want of memory too: it is read again only when the file changes).
int32_t PlainPrefabOf(App* app, int32_t tile) {
    const Tile* record = Tile_Get(app, tile);
    return record && record->kind != TILE_RULE && Prefab_Found(app, record->prefab) ? record->prefab : 0;
}

// Every cell of the box whose tile names a prefab has its object, a child of
// the Tilemap's entity; returns how many it checked.
int32_t ExpectObjects(App* app, Entity layer, int32_t width, int32_t height, const char* what) {
    int32_t checked = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const int32_t cell[3] = {x, y, 0};
            auto* tilemap = static_cast<Tilemap*>(Component_Get(app, layer, KST_TYPE_TILEMAP));
            if (!tilemap || !PlainPrefabOf(app, Tilemap_GetTile(app, tilemap, cell))) continue;
            Entity object = Tilemap_GetInstantiatedObject(app, tilemap, cell);
            EXPECT_NE(object, 0u) << what << ": cell " << x << ", " << y;
            if (object) {
                EXPECT_EQ(Transform_GetParent(app, object), layer) << what << ": cell " << x << ", " << y;
            }
            checked++;
        }
    return checked;
}

class TileObjectsCase : public OomCase {
    OomEngine engine;
    Entity grid = 0, layers[4] = {};
    int32_t plain = 0, flag = 0, tower = 0, carrier = 0, road = 0;

    App* app() { return &engine.app; }
    Tilemap* Layer(int i) { return static_cast<Tilemap*>(Component_Get(app(), layers[i], KST_TYPE_TILEMAP)); }
    void Put(int layer, int32_t x, int32_t y, int32_t tile) {
        const int32_t cell[3] = {x, y, 0};
        Tilemap_SetTile(app(), Layer(layer), cell, tile);
    }
    int32_t PrefabTile(const char* prefab) {
        int32_t tile = Tile_Create(app());
        Tile_Get(app(), tile)->prefab = prefab ? int32_t(Prefab_Load(app(), prefab)) : 0;
        Tile_Changed(app(), tile);
        return tile;
    }
    // A road: a cell with a road to its right shows `joined`, the last one `end`.
    void SetRoadRules(const char* joined, const char* end) {
        TileRule rules[2];
        TileRule_Default(&rules[0]);
        TileRule_Default(&rules[1]);
        rules[0].states[4] = 1;  // the neighbour at (1, 0) is a road
        rules[0].prefab = int32_t(Prefab_Load(app(), joined));
        rules[1].prefab = int32_t(Prefab_Load(app(), end));
        Tile_SetRules(app(), road, rules, 2);
        Tile_Changed(app(), road);
    }
    Entity NewLayer() {
        Entity e = Entity_Create(app());
        Component_Add(app(), e, KST_TYPE_TILEMAP);
        Transform_SetParent(app(), e, grid);
        return e;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("tile_objects", 0, 0), 1);
        WritePrefabsAndFlagTile(engine.root);
        plain = PrefabTile(nullptr);
        flag = PrefabTile(kFlagPrefab);
        tower = PrefabTile(kTowerPrefab);
        road = Tile_Create(app());
        Tile_Get(app(), road)->kind = TILE_RULE;
        SetRoadRules(kTowerPrefab, kFlagPrefab);
        grid = Entity_Create(app());
        ASSERT_NE(Component_Add(app(), grid, KST_TYPE_GRID), nullptr);
        for (Entity& layer : layers) layer = NewLayer();
        for (int32_t x = 0; x < 6; x++) {
            Put(0, x, 0, x % 2 ? flag : plain);
            Put(1, x, 1, road);
        }
        Put(2, 0, 0, tower);
        engine.Frames(2);
        ASSERT_EQ(ExpectObjects(app(), layers[0], 6, 1, "the flags before the work"), 3);
    }
    void Work() override {
        // The carrier is loaded on first use, its Tilemap's tile file with it.
        carrier = PrefabTile(kCarrierPrefab);
        Put(2, 3, 0, carrier);
        Put(2, 5, 0, Tile_Load(app(), kFlagTile));
        engine.Frame();
        for (int32_t x = 0; x < 12; x++) Put(0, x, 2, x % 3 ? flag : tower);
        Put(3, 1, 1, carrier);
        engine.Frame();
        SetRoadRules(kFlagPrefab, kTowerPrefab);  // every road cell's object changes
        engine.Frame();
        Tilemap_CopyCells(app(), Layer(3), Layer(1));  // destroys a carrier, which moves the pool
        Tilemap_CopyCells(app(), Layer(2), Layer(0));
        engine.Frame();
        Tilemap_ClearAllTiles(app(), Layer(0));
        Put(1, 2, 1, 0);  // splits the road
        Tilemap_SwapTile(app(), Layer(2), flag, carrier);
        engine.Frame();
        Component_SetEnabled(app(), layers[2], KST_TYPE_TILEMAP, 0);
        Put(1, 9, 9, carrier);
        Component_SetEnabled(app(), layers[2], KST_TYPE_TILEMAP, 1);
        engine.Frames(2);
    }
    void After() override {
        EXPECT_EQ(app()->world->in_phase, 0);
        engine.Frame();
        // A copy marks every cell: its objects are made afresh, the carried
        // Tilemaps' objects in the same frame.
        Entity fresh = NewLayer();
        Tilemap_CopyCells(app(), static_cast<Tilemap*>(Component_Get(app(), fresh, KST_TYPE_TILEMAP)), Layer(2));
        const int32_t cell[3] = {20, 0, 0};
        if (!carrier) carrier = PrefabTile(kCarrierPrefab);
        Tilemap_SetTile(app(), static_cast<Tilemap*>(Component_Get(app(), fresh, KST_TYPE_TILEMAP)), cell, carrier);
        engine.Frame();
        EXPECT_GT(ExpectObjects(app(), fresh, 24, 3, "a copy made with memory back"), 0);
        // A carried cell whose tile file failed to load is missing from the
        // carrier's prefab; every other carried cell has its object.
        int32_t carried = 0;
        for (Entity object = Transform_FirstChild(app(), fresh); object; object = Transform_NextSibling(app(), object))
            if (Component_Has(app(), object, KST_TYPE_TILEMAP)) {
                ExpectObjects(app(), object, 2, 1, "a carried Tilemap");
                carried++;
            }
        if (PlainPrefabOf(app(), carrier)) {
            EXPECT_GT(carried, 0);
        }
        engine.Frame();
    }
    void TearDown() override { engine.Stop(); }
};

// Scenes whose tilemaps name tile files: plain, with prefabs, a prefab that
// carries a Tilemap of its own, a rule tile and a tile derived from it, and an
// animated one.
class SceneLoadCase : public OomCase {
    OomEngine engine;
    int opened = 0;

    App* app() { return &engine.app; }
    int SetBuildList() {
        const char* scenes[] = {"Assets/Scenes/Harita.kstscene", "Assets/Scenes/Ek.kstscene"};
        SceneManager_SetBuildScenes(app(), scenes, 2);
        return SceneManager_BuildSceneCount(app());
    }
    // Runs updates until the operation is done; while the reader thread
    // works the frame waits for it (a generous upper limit).
    void RunUntilDone(AsyncOperation operation) {
        for (int i = 0; i < 5000 && !AsyncOperation_IsDone(app(), operation); i++) {
            if (AsyncOperation_Progress(app(), operation) == 0.05f) {
                SDL_Delay(1);
            } else {
                engine.Frame();
            }
            SceneManager_Update(app());
        }
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("scene_load", 0, 0), 1);
        const std::filesystem::path& root = engine.root;
        WritePrefabsAndFlagTile(root);
        WriteFile(root / "Assets/Tiles/Ic.tile", std::string("KST_TILE 1\nprefab \"") + kCarrierPrefab + "\"\n");
        WriteFile(root / "Assets/Tiles/Yol.tile",
                  std::string("KST_TILE 1\nsprite \"square\"\nkind rule\nrule\n  neighbor 1 0 1\n  rule_prefab \"") +
                      kTowerPrefab + "\"\nend_rule\nrule\n  rule_sprite \"square\"\nend_rule\n");
        WriteFile(root / "Assets/Tiles/YolEk.tile",
                  std::string("KST_TILE 1\nkind derived_swap\noverride_base \"Assets/Tiles/Yol.tile\"\n"
                              "object_override \"") +
                      kTowerPrefab + "\" \"" + kFlagPrefab + "\"\n");
        WriteFile(root / "Assets/Tiles/Akan.tile",
                  "KST_TILE 1\nkind animated\nframe \"square\"\nframe \"square\"\nspeed 2 2\n");
        const std::string grid = "object 1 0\nname \"Izgara\"\ncomponent Grid 1\nend_component\nend\n";
        WriteFile(root / "Assets/Scenes/Harita.kstscene",
                  "KST_SCENE 3\n" + grid + "object 2 1\nname \"Zemin\"\n" +
                      TilemapComponent({"Assets/Tiles/Kare.tile", kFlagTile, "Assets/Tiles/Yol.tile",
                                        "Assets/Tiles/Yol.tile", "Assets/Tiles/Akan.tile"}) +
                      "end\nobject 3 1\nname \"Ust\"\n" +
                      TilemapComponent({"Assets/Tiles/Ic.tile", kFlagTile, "Assets/Tiles/YolEk.tile"}) + "end\n");
        WriteFile(root / "Assets/Scenes/Ek.kstscene",
                  "KST_SCENE 3\n" + grid + "object 2 1\nname \"Ek\"\n" +
                      TilemapComponent({"Assets/Tiles/YolEk.tile", "Assets/Tiles/YolEk.tile", "Assets/Tiles/Ic.tile",
                                        kFlagTile}) +
                      "end\n");
    }
    void Work() override {
        // The player's start: the world opens and its first scene loads at once.
        opened = World_Init(app());
        if (!opened) return;
        if (SetBuildList() != 2) return;
        char error[256];
        SceneManager_LoadStart(app(), "Assets/Scenes/Harita.kstscene", error, sizeof error);
        engine.Frames(2);
        RunUntilDone(SceneManager_LoadSceneAsync(app(), "Ek", LOAD_SCENE_Additive));
        engine.Frames(2);
        SceneManager_LoadScene(app(), "Harita", LOAD_SCENE_Single);
        SceneManager_Update(app());
        engine.Frames(2);
    }
    void After() override {
        // A world whose types could not all be registered stays, unusable:
        // the player stops there. It is opened again.
        if (!opened) {
            ASSERT_EQ(World_Init(app()), 1);
        }
        ASSERT_NE(app()->world->scene_manager, nullptr);
        EXPECT_EQ(app()->world->in_phase, 0);
        ASSERT_EQ(SetBuildList(), 2);
        char error[256] = "";
        ASSERT_GE(SceneManager_LoadStart(app(), "Assets/Scenes/Harita.kstscene", error, sizeof error), 0) << error;
        RunUntilDone(SceneManager_LoadSceneAsync(app(), "Ek", LOAD_SCENE_Additive));
        engine.Frames(2);
        EXPECT_EQ(SceneManager_SceneCount(app()), 2);
        // Every layer built its cells from one record per tile file, and every
        // prefab cell has its object.
        const int32_t flag = Tile_Load(app(), kFlagTile);
        int32_t layers = 0, flags = 0;
        for (uint32_t i = 0; i < Entity_IndexEnd(app()); i++) {
            Entity e = Entity_AtIndex(app(), i);
            auto* tilemap = e ? static_cast<Tilemap*>(Component_Get(app(), e, KST_TYPE_TILEMAP)) : nullptr;
            if (!tilemap || Transform_GetParent(app(), e) == 0) continue;
            if (Component_Has(app(), Transform_GetParent(app(), e), KST_TYPE_GRID)) layers++;
            ExpectObjects(app(), e, 5, 1, Entity_GetName(app(), e));
            for (int32_t x = 0; x < 5; x++) {
                const int32_t cell[3] = {x, 0, 0};
                flags += Tilemap_GetTile(app(), tilemap, cell) == flag;
            }
        }
        EXPECT_EQ(layers, 3) << "Zemin, Ust and Ek";
        EXPECT_GE(flags, 3) << "the flag tile is one record wherever it is named";
        engine.Frame();
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_TileObjects() { return std::make_unique<TileObjectsCase>(); }
std::unique_ptr<OomCase> OomCase_SceneLoad() { return std::make_unique<SceneLoadCase>(); }
