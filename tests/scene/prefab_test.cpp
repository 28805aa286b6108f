// Prefabs: the table in the asset database, instantiation, refresh, and
// prefabs that load prefabs while they are being read.

#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "scene_fixture.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// The guid written into the prefab's meta file and used by "guid:" references.
const char* kGuid = "0123456789abcdef0123456789abcdef";

// Fixture that adds a two-object prefab with a meta file to the scene project before the asset
// database is scanned.
class PrefabTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        fs::create_directories(folder + "/Assets/Prefabs");
        // Object 1 has an Everything component whose entity field refers to object 3; object 3 is
        // a child of object 1 at local position (0, -1, 0).
        Write("Assets/Prefabs/Tas.prefab",
              "KST_PREFAB 1\n"
              "object 1 0\nname \"Tas\"\nposition 1 1 0\nrotation 0 0 10\n"
              "component Everything 1\nfield entity entity ref 3\nend_component\nend\n"
              "object 3 1\nname \"Golge\"\nposition 0 -1 0\nend\n");
        Write("Assets/Prefabs/Tas.prefab.meta", std::string("KST_META 1\nguid ") + kGuid + "\n");
        // The database is started after the files exist, so its first scan finds them.
        ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
    }

    void TearDown() override {
        // Prefabs are freed and the world cleared before the asset database shuts down.
        Prefab_FreeAll(app.assets);
        World_Clear(&app);
        Asset_Shutdown(&app);
        SceneTest::TearDown();
    }
};

TEST_F(PrefabTest, LoadsOnceByPathOrGuidAndInstantiates) {
    Prefab id = Prefab_Load(&app, "Assets/Prefabs/Tas.prefab");
    ASSERT_NE(id, 0);
    EXPECT_EQ(Prefab_Load(&app, "Assets/Prefabs/Tas.prefab"), id);
    // Loading by path and by "guid:" give the same id, so a prefab enters the table once.
    EXPECT_EQ(Prefab_Load(&app, (std::string("guid:") + kGuid).c_str()), id);
    EXPECT_TRUE(Prefab_Found(&app, id));
    EXPECT_STREQ(Prefab_Path(&app, id), "Assets/Prefabs/Tas.prefab");
    EXPECT_EQ(Prefab_Path(&app, 0), nullptr);
    // Ids past the last entry have no path.
    EXPECT_EQ(Prefab_Path(&app, id + 1), nullptr);
    EXPECT_EQ(Prefab_Load(&app, "guid:ffffffffffffffffffffffffffffffff"), 0);
    // An empty reference and a 300-character path both give 0.
    EXPECT_EQ(Prefab_Load(&app, ""), 0);
    EXPECT_EQ(Prefab_Load(&app, std::string(300, 'a').c_str()), 0);

    Entity parent = Entity_Create(&app);
    Entity a = Prefab_Instantiate(&app, id, parent);
    float position[3] = {5, 6, 7};
    float rotation[3] = {0, 0, 30};
    // Parent 0 makes the instance a root, placed at the given position and rotation.
    Entity b = Prefab_InstantiateAt(&app, id, position, rotation, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(Transform_GetParent(&app, a), parent);
    EXPECT_EQ(Transform_GetParent(&app, b), 0u);
    const Transform* tb = static_cast<const Transform*>(Component_Get(&app, b, KST_TYPE_TRANSFORM));
    EXPECT_FLOAT_EQ(tb->position[0], 5.0f);
    EXPECT_FLOAT_EQ(tb->rotation[2], 30.0f);
    Entity shadow_b = Transform_FirstChild(&app, b);
    const Transform* ts = static_cast<const Transform*>(Component_Get(&app, shadow_b, KST_TYPE_TRANSFORM));
    // The child keeps its local y of -1 from the file and is not moved to the instance's position.
    EXPECT_FLOAT_EQ(ts->position[1], -1.0f);  // children keep their local placement
    // Each instance's reference points into its own copy.
    EXPECT_EQ(static_cast<const Everything*>(Component_Get(&app, a, everything))->e, Transform_FirstChild(&app, a));
    EXPECT_EQ(static_cast<const Everything*>(Component_Get(&app, b, everything))->e, shadow_b);
    EXPECT_EQ(Prefab_Instantiate(&app, 0, 0), 0u);
}

TEST_F(PrefabTest, BrokenFileGetsAnIdAndRefreshRepairsIt) {
    // The version 2 header is refused, yet the path still gets a table id.
    std::string path = Write("Assets/Prefabs/Bozuk.prefab", "KST_PREFAB 2\nobject 1 0\nend\n");
    Prefab id = Prefab_Load(&app, "Assets/Prefabs/Bozuk.prefab");
    ASSERT_NE(id, 0);
    EXPECT_FALSE(Prefab_Found(&app, id));
    EXPECT_EQ(Prefab_Instantiate(&app, id, 0), 0u);
    Write("Assets/Prefabs/Bozuk.prefab", "KST_PREFAB 1\nobject 1 0\nname \"Onarildi\"\nend\n");
    // The modification time is moved 5 seconds ahead so RefreshAll sees the file as changed and
    // reloads it.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    Prefab_RefreshAll(&app);
    EXPECT_TRUE(Prefab_Found(&app, id));
    Entity e = Prefab_Instantiate(&app, id, 0);
    EXPECT_STREQ(Entity_GetName(&app, e), "Onarildi");
    // A path with no file also gets an id that reports not found.
    Prefab missing = Prefab_Load(&app, "Assets/Prefabs/Yok.prefab");
    EXPECT_NE(missing, 0);
    EXPECT_FALSE(Prefab_Found(&app, missing));
}

TEST_F(PrefabTest, MovedPrefabIsFollowedByItsGuid) {
    Prefab id = Prefab_Load(&app, "Assets/Prefabs/Tas.prefab");
    fs::create_directories(folder + "/Assets/Yeni");
    fs::rename(folder + "/Assets/Prefabs/Tas.prefab", folder + "/Assets/Yeni/Tas2.prefab");
    fs::rename(folder + "/Assets/Prefabs/Tas.prefab.meta", folder + "/Assets/Yeni/Tas2.prefab.meta");
    // After a rescan the same id reports the new path, matched through the guid in the moved meta
    // file.
    Asset_Scan(&app);
    EXPECT_STREQ(Prefab_Path(&app, id), "Assets/Yeni/Tas2.prefab");
    EXPECT_EQ(Prefab_Load(&app, "Assets/Yeni/Tas2.prefab"), id);
}

// A prefab that loads many other prefabs while it is read grows the table
// under its own entry; the entry must survive that.
TEST_F(PrefabTest, NestedLoadsThatGrowTheTableKeepTheOuterEntry) {
    std::string outer = "KST_PREFAB 1\nobject 1 0\nname \"Dis\"\n";
    // Each inner prefab refers back to the outer one, and the outer refers to all 100, so loading
    // the outer adds 100 entries while its own entry is being filled.
    for (int i = 0; i < 100; i++) {
        std::string name = "Assets/Prefabs/P" + std::to_string(i) + ".prefab";
        Write(name, "KST_PREFAB 1\nobject 1 0\ncomponent Everything 1\nfield prefab prefab Assets/Prefabs/Dis.prefab\n"
                    "end_component\nend\n");
        outer += "component Everything 1\nfield prefab prefab " + name + "\nend_component\n";
    }
    outer += "component Everything 1\nfield prefab prefab Assets/Prefabs/Dis.prefab\nend_component\nend\n";
    Write("Assets/Prefabs/Dis.prefab", outer);
    Prefab id = Prefab_Load(&app, "Assets/Prefabs/Dis.prefab");
    // The outer prefab takes id 1 and the inner ones take 2 to 101 in load order, so P99 is 101.
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(Prefab_Found(&app, id));
    EXPECT_EQ(Prefab_Load(&app, "Assets/Prefabs/P99.prefab"), 101);
    EXPECT_TRUE(Prefab_Found(&app, 101));
    // Inner prefabs and the outer one refer back to the outer one by its id.
    Entity e = Prefab_Instantiate(&app, id, 0);
    void* records[128];
    ASSERT_EQ(Component_GetAll(&app, e, everything, records, 128), 1);  // one per entity
    // The outer object holds one Everything whose prefab field was set 101 times; the final value
    // written is the self-reference, id 1.
    EXPECT_EQ(static_cast<const Everything*>(records[0])->prefab, id);  // the last value written wins
}

// A prefab beside "Assets" is reachable only by climbing out of it: neither
// a direct load nor a scene field may open it, and no table entry is made.
TEST_F(PrefabTest, ReferencesClimbingOutOfAssetsAreNeverOpened) {
    Write("Disari.prefab", "KST_PREFAB 1\nobject 1 0\nname \"Disari\"\nend\n");
    // The third path climbs two levels and comes back in through the project folder's own name, so
    // it ends inside the project but outside Assets.
    const std::string climbs[] = {
        "Assets/../Disari.prefab",
        "Assets/Prefabs/../../Disari.prefab",
        "Assets/../../" + fs::path(folder).filename().string() + "/Disari.prefab",
    };
    // Clears the log so only the refusals below are counted.
    TakeLog();
    for (const std::string& reference : climbs) EXPECT_EQ(Prefab_Load(&app, reference.c_str()), 0) << reference;

    Write("Assets/Scenes/Kacak.kstscene", "KST_SCENE 3\nobject 1 0\ncomponent Everything 1\nfield prefab prefab " +
                                              climbs[2] + "\nend_component\nend\n");
    char error[256];
    // The scene still loads; only its climbing prefab field is refused and left at 0.
    EXPECT_EQ(Scene_Load(&app, "Assets/Scenes/Kacak.kstscene", error, sizeof error), 1) << error;
    ASSERT_EQ(Component_Count(&app, everything), 1);
    EXPECT_EQ(static_cast<const Everything*>(Component_Items(&app, everything))->prefab, 0);
    EXPECT_EQ(Prefab_Path(&app, 1), nullptr);
    // Each refusal is logged once, by the gate.
    std::vector<std::string> log = TakeLog();
    // Four lines: three from the direct loads and one from the scene field.
    EXPECT_EQ(log.size(), 4u);
    for (const std::string& line : log)
        EXPECT_NE(line.find("Assets klasorunun disina cikan yol reddedildi"), std::string::npos) << line;
}

TEST_F(PrefabTest, PrefabFieldsInScenesAndTheGameSceneOfTheDataFolder) {
    std::string scene = Write("Assets/Scenes/Bir.kstscene",
                              "KST_SCENE 3\nobject 1 0\ncomponent Everything 1\n"
                              "field prefab prefab guid:0123456789abcdef0123456789abcdef\nend_component\nend\n");
    char error[256];
    EXPECT_EQ(Scene_Load(&app, "Assets/Scenes/Bir.kstscene", error, sizeof error), 1) << error;
    Prefab id = Prefab_Load(&app, "Assets/Prefabs/Tas.prefab");
    EXPECT_EQ(Component_Count(&app, everything), 1);
    // A guid reference inside a scene resolves to the same id as loading the prefab by path.
    EXPECT_EQ(static_cast<const Everything*>(Component_Items(&app, everything))->prefab, id);

    // The game's first scene loads from its data folder with no error.
    Prefab_FreeAll(app.assets);
    // Prefabs are freed before the database is started again on the game's data folder.
    ASSERT_EQ(Asset_Init(&app, Test_SourcePath("/game/data").c_str(), nullptr), 1);
    EXPECT_EQ(SceneManager_LoadStart(&app, "Assets/Scenes/Masa.kstscene", error, sizeof error), 2) << error;
    EXPECT_STREQ(Scene_Name(&app, SceneManager_GetActiveScene(&app)), "Masa");
    EXPECT_TRUE(Component_Has(&app, Find("Main Camera"), KST_TYPE_CAMERA));
}

}  // namespace
