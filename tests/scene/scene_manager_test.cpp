// The scene manager: single and additive loads, events, asynchronous loads,
// unloading, "DontDestroyOnLoad" and the error messages.

#include <SDL.h>

#include <string>
#include <vector>

#include "scene_fixture.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

using ::testing::Test;

namespace {

// Adds a three-scene build list on top of the base fixture, plus a bounded loop that drives
// asynchronous operations to completion.
class SceneManagerTest : public SceneTest {
protected:
    std::vector<std::string> paths;

    // Build list: "Ana" (2 objects), "Ikinci" (1 object), "Buyuk" (600 objects).
    void SetUp() override {
        // The base SetUp must run first, because it creates the world and the folder that Write
        // uses.
        SceneTest::SetUp();
        paths.push_back(Write("Scenes/Ana.kstscene",
                              "KST_SCENE 3\nobject 1 0\nname \"AnaKok\"\nend\nobject 2 1\nname \"AnaCocuk\"\nend\n"));
        paths.push_back(Write("Scenes/Ikinci.kstscene", "KST_SCENE 3\nobject 1 0\nname \"IkinciKok\"\nend\n"));
        std::string big = "KST_SCENE 3\n";
        for (int i = 1; i <= 600; i++)
            big += "object " + std::to_string(i) + " 0\nname \"b" + std::to_string(i) + "\"\nend\n";
        paths.push_back(Write("Scenes/Buyuk.kstscene", big));
        std::vector<const char*> list;
        for (const std::string& p : paths) list.push_back(p.c_str());
        // The order of paths fixes the build indices: Ana is 0, Ikinci is 1 and Buyuk is 2.
        SceneManager_SetBuildScenes(&app, list.data(), (int)list.size());
        // Events and log lines produced during setup are dropped, so each test sees only its own.
        events.clear();
        TakeLog();
    }

    // Runs updates until the operation is done (bounded).
    void RunUntilDone(AsyncOperation op) {
        // At most 5000 updates with a 1 ms delay each bound the wait, and the assertion then fails
        // the test instead of letting it hang.
        for (int i = 0; i < 5000 && !AsyncOperation_IsDone(&app, op); i++) {
            SceneManager_Update(&app);
            SDL_Delay(1);
        }
        ASSERT_TRUE(AsyncOperation_IsDone(&app, op));
    }
};

TEST_F(SceneManagerTest, StartsWithDontDestroyOnLoadAndUntitled) {
    // The scene count leaves out DontDestroyOnLoad (handle 1), so only Untitled (handle 2) is
    // counted, and it is also the active scene.
    EXPECT_EQ(SceneManager_SceneCount(&app), 1);
    EXPECT_EQ(SceneManager_GetSceneAt(&app, 0), 2u);
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 2u);
    EXPECT_STREQ(Scene_Name(&app, 2), "Untitled");
    EXPECT_STREQ(Scene_Name(&app, 1), "DontDestroyOnLoad");
    EXPECT_EQ(SceneManager_DontDestroyOnLoadScene(&app), 1u);
    EXPECT_TRUE(Scene_IsLoaded(&app, 1));
    EXPECT_EQ(Scene_BuildIndex(&app, 2), -1);
    // Handle 3 is not valid yet, and asking for its name gives an empty string.
    EXPECT_FALSE(Scene_IsValid(&app, 3));
    EXPECT_STREQ(Scene_Name(&app, 3), "");
    Entity e = Entity_Create(&app);
    // New entities go into the active scene.
    EXPECT_EQ(Entity_GetScene(&app, e), 2u);
}

TEST_F(SceneManagerTest, SingleLoadSendsEventsInOrderAndKeepsDontDestroyOnLoad) {
    Entity kept = Entity_Create(&app);
    Entity child = Entity_Create(&app);
    Transform_SetParent(&app, child, kept);
    Entity lost = Entity_Create(&app);
    Entity_DontDestroyOnLoad(&app, kept);
    // Marking a root as DontDestroyOnLoad moves its child into scene 1 along with it.
    EXPECT_EQ(Entity_GetScene(&app, child), 1u);

    ASSERT_EQ(SceneManager_LoadScene(&app, "ANA", LOAD_SCENE_Single), 1);  // names ignore ASCII case
    // The load is only queued here. Unloading, loading and all four events happen on the next
    // update, in the order checked below.
    EXPECT_TRUE(events.empty());  // queued until the update
    SceneManager_Update(&app);
    // For SceneLoaded, the third payload value is 0 for a single load, and the additive test shows
    // it as 1 there.
    EXPECT_EQ(events, (std::vector<std::string>{"ActiveSceneChanged 0 2 0", "SceneUnloaded 2 0 0",
                                                "ActiveSceneChanged 3 0 0", "SceneLoaded 3 0 0"}));
    EXPECT_TRUE(Entity_IsAlive(&app, kept));
    EXPECT_TRUE(Entity_IsAlive(&app, child));
    // A single load destroys entities of the old scene unless they were moved into
    // DontDestroyOnLoad.
    EXPECT_FALSE(Entity_IsAlive(&app, lost));
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 3u);
    EXPECT_STREQ(Scene_Name(&app, 3), "Ana");
    EXPECT_EQ(Scene_BuildIndex(&app, 3), 0);
    // Ana has two objects, but AnaCocuk is a child, so the scene has one root.
    EXPECT_EQ(Scene_RootCount(&app, 3), 1);
    Entity roots[4];
    ASSERT_EQ(Scene_GetRoots(&app, 3, roots, 4), 1);
    EXPECT_EQ(roots[0], Find("AnaKok"));
    EXPECT_EQ(Entity_GetScene(&app, Find("AnaCocuk")), 3u);
    EXPECT_EQ(SceneManager_GetSceneByName(&app, "ana"), 3u);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsTheActiveScene) {
    // Build index 1 is Ikinci, which becomes scene handle 3 while the active scene stays 2.
    ASSERT_EQ(SceneManager_LoadSceneIndex(&app, 1, LOAD_SCENE_Additive), 1);
    SceneManager_Update(&app);
    EXPECT_EQ(SceneManager_SceneCount(&app), 2);
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"SceneLoaded 3 0 1"}));
    EXPECT_EQ(SceneManager_SetActiveScene(&app, 3), 1);
    // Scene 1 (DontDestroyOnLoad) cannot be made active, so the call returns 0 and leaves scene 3
    // active.
    EXPECT_EQ(SceneManager_SetActiveScene(&app, 1), 0);  // not "DontDestroyOnLoad"
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 3u);

    // Moving a root entity between loaded scenes; a child is refused with a warning.
    Entity root = Entity_Create(&app);
    Entity child = Entity_Create(&app);
    Transform_SetParent(&app, child, root);
    // Moving a root also moves its child.
    EXPECT_EQ(SceneManager_MoveEntityToScene(&app, root, 2), 1);
    EXPECT_EQ(Entity_GetScene(&app, child), 2u);
    // The child was unnamed when MoveEntityToScene refused it, so its log line shows "()". Once
    // named "cocuk", the DontDestroyOnLoad refusal shows that name.
    EXPECT_EQ(SceneManager_MoveEntityToScene(&app, child, 3), 0);
    Entity_SetName(&app, child, "cocuk");
    Entity_DontDestroyOnLoad(&app, child);
    EXPECT_EQ(Entity_GetScene(&app, child), 2u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"MoveEntityToScene: entity is not a root in a scene ()",
                                                   "DontDestroyOnLoad only works for root entities. (cocuk)"}));
}

TEST_F(SceneManagerTest, ASubtreeChangesSceneWholeAndAloneWhateverItsDepth) {
    // r has the children a (a1, a2) and b (b1); s is another root.
    auto child_of = [&](Entity parent) {
        Entity e = Entity_Create(&app);
        Transform_SetParent(&app, e, parent);
        return e;
    };
    const Entity r = Entity_Create(&app), s = Entity_Create(&app);
    // a and b hang under r, a1 and a2 under a, and b1 under b.
    const Entity a = child_of(r), b = child_of(r), a1 = child_of(a), a2 = child_of(a), b1 = child_of(b);
    auto scenes = [&](std::initializer_list<Entity> list) {
        std::vector<Scene> out;
        for (Entity e : list) out.push_back(Entity_GetScene(&app, e));
        return out;
    };
    Entity_DontDestroyOnLoad(&app, r);
    // Marking r as DontDestroyOnLoad carries its whole subtree into scene 1, while the separate
    // root s stays in 2.
    EXPECT_EQ(scenes({r, a, b, a1, a2, b1, s}), (std::vector<Scene>{1, 1, 1, 1, 1, 1, 2}));
    // Only a's subtree moves to scene 2 and its sibling b keeps scene 1, whatever the depth of the
    // moved node.
    World_SetSubtreeScene(app.world, Entity_SlotOf(a), 2);  // a's sibling b stays
    EXPECT_EQ(scenes({r, a, b, a1, a2, b1, s}), (std::vector<Scene>{1, 2, 1, 2, 2, 1, 2}));
    World_SetSubtreeScene(app.world, Entity_SlotOf(a1), 1);  // a leaf: its sibling a2 stays
    EXPECT_EQ(scenes({a, a1, a2}), (std::vector<Scene>{2, 1, 2}));
    World_SetSubtreeScene(app.world, Entity_SlotOf(a1), 2);
    // Reparenting b under s, which is in scene 2, brings b and b1 into scene 2.
    Transform_SetParent(&app, b, s);  // b's subtree takes its new parent's scene
    EXPECT_EQ(scenes({r, a, b, a1, a2, b1, s}), (std::vector<Scene>{1, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(SceneManager_MoveEntityToScene(&app, s, 2), 1);
    // Marking s as DontDestroyOnLoad moves s, b and b1 into scene 1, and a's branch stays in 2.
    Entity_DontDestroyOnLoad(&app, s);
    EXPECT_EQ(scenes({r, a, b, a1, a2, b1, s}), (std::vector<Scene>{1, 2, 1, 2, 2, 1, 1}));
}

TEST_F(SceneManagerTest, ErrorsAreLoggedByTheNextUpdate) {
    // A failed request returns 0 immediately but logs nothing until the next update.
    EXPECT_EQ(SceneManager_LoadScene(&app, "Yok", LOAD_SCENE_Single), 0);
    EXPECT_EQ(SceneManager_LoadScene(&app, nullptr, LOAD_SCENE_Single), 0);
    EXPECT_EQ(SceneManager_LoadSceneIndex(&app, 7, LOAD_SCENE_Single), 0);
    EXPECT_EQ(SceneManager_LoadSceneAsync(&app, "Yok", LOAD_SCENE_Single), 0u);
    EXPECT_TRUE(TakeLog().empty());
    SceneManager_Update(&app);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{
                  "Scene 'Yok' is not in the build list (build.txt) and cannot be loaded.",
                  "Scene '(null)' is not in the build list (build.txt) and cannot be loaded.",
                  "Cannot load scene: invalid scene build index 7 (see the scene lines of build.txt)",
                  "Scene 'Yok' is not in the build list (build.txt) and cannot be loaded."}));

    // A build scene whose file fails to parse.
    Write("Scenes/Ikinci.kstscene", "KST_SCENE 3\nobject 1 0\n");
    ASSERT_EQ(SceneManager_LoadScene(&app, "Ikinci", LOAD_SCENE_Single), 1);
    SceneManager_Update(&app);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"LoadScene: " + paths[1] +
                                                   " yuklenemedi: satir 3: dosya beklenmedik yerde bitti"}));
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 2u);  // nothing changed
}

TEST_F(SceneManagerTest, AsyncLoadReportsProgressAndWaitsForActivation) {
    AsyncOperation op = SceneManager_LoadSceneAsync(&app, "Buyuk", LOAD_SCENE_Single);
    ASSERT_NE(op, 0u);
    // Activation is held back, so the build can finish but the scene is not switched in.
    AsyncOperation_SetAllowSceneActivation(&app, op, 0);
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, op), 0.0f);
    SceneManager_Update(&app);
    // The first update moves progress from 0 to 0.05, and later updates climb in non-decreasing
    // steps up to 0.9.
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, op), 0.05f);
    std::vector<float> seen;
    for (int i = 0; i < 5000 && AsyncOperation_Progress(&app, op) < 0.9f; i++) {
        SceneManager_Update(&app);
        float progress = AsyncOperation_Progress(&app, op);
        if (progress != 0.05f) seen.push_back(progress);
        SDL_Delay(1);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.front(), 0.1f);
    for (size_t i = 1; i < seen.size(); i++) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(seen.back(), 0.9f);
    for (int i = 0; i < 3; i++) SceneManager_Update(&app);
    // While activation is held, progress stays at 0.9 and the operation is not done.
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, op), 0.9f);
    EXPECT_FALSE(AsyncOperation_IsDone(&app, op));
    EXPECT_EQ(AsyncOperation_GetAllowSceneActivation(&app, op), 0);
    Scene scene = AsyncOperation_Scene(&app, op);
    // Scene handle 3 is reserved and counted in SceneCount, but it is not loaded, its entities
    // exist inactive, and no event has been sent.
    EXPECT_EQ(scene, 3u);
    EXPECT_FALSE(Scene_IsLoaded(&app, scene));
    EXPECT_EQ(SceneManager_SceneCount(&app), 2);
    Entity sample = Find("b300");
    ASSERT_NE(sample, 0u);
    EXPECT_FALSE(Entity_IsActive(&app, sample));
    EXPECT_TRUE(events.empty());

    AsyncOperation_SetAllowSceneActivation(&app, op, 1);
    // A single update after allowing activation finishes the load, with the same four events as
    // the synchronous single load.
    SceneManager_Update(&app);
    EXPECT_TRUE(AsyncOperation_IsDone(&app, op));
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, op), 1.0f);
    EXPECT_TRUE(Entity_IsActive(&app, sample));
    EXPECT_EQ(events, (std::vector<std::string>{"ActiveSceneChanged 0 2 0", "SceneUnloaded 2 0 0",
                                                "ActiveSceneChanged 3 0 0", "SceneLoaded 3 0 0"}));
    EXPECT_EQ(Scene_RootCount(&app, 3), 600);
    // Handle 0 and an unknown handle both read as done with progress 1.0.
    EXPECT_EQ(AsyncOperation_IsDone(&app, 0), 1);
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, 12345), 1.0f);
}

TEST_F(SceneManagerTest, AsyncLoadsCompleteInRequestOrder) {
    AsyncOperation first = SceneManager_LoadSceneAsync(&app, "Buyuk", LOAD_SCENE_Additive);
    AsyncOperation second = SceneManager_LoadSceneIndexAsync(&app, 1, LOAD_SCENE_Additive);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    SceneManager_Update(&app);
    // Asynchronous loads run one at a time in request order, so the second stays at 0 while Buyuk
    // builds.
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, second), 0.0f);  // waits behind the first
    // Waiting for the second also finishes the first, and the events show scene 3 loaded before
    // scene 4.
    RunUntilDone(second);
    EXPECT_EQ(events, (std::vector<std::string>{"SceneLoaded 3 0 1", "SceneLoaded 4 0 1"}));
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 2u);

    // An unload reports 0 until the next update; the last loaded scene cannot go.
    AsyncOperation unload = SceneManager_UnloadSceneAsync(&app, 3);
    EXPECT_FLOAT_EQ(AsyncOperation_Progress(&app, unload), 0.0f);
    SceneManager_Update(&app);
    EXPECT_TRUE(AsyncOperation_IsDone(&app, unload));
    EXPECT_EQ(Find("b1"), 0u);
    // Unloading the active scene 2 leaves scene 4 as the active scene.
    SceneManager_UnloadSceneAsync(&app, 2);
    SceneManager_Update(&app);
    // Scene 4 is now the only loaded scene, so unloading it is refused with a log line, and
    // unloading DontDestroyOnLoad is refused too. Both operations still report done.
    AsyncOperation last = SceneManager_UnloadSceneAsync(&app, 4);
    AsyncOperation ddol = SceneManager_UnloadSceneAsync(&app, 1);
    SceneManager_Update(&app);
    EXPECT_TRUE(AsyncOperation_IsDone(&app, last));
    EXPECT_TRUE(AsyncOperation_IsDone(&app, ddol));
    EXPECT_EQ(SceneManager_SceneCount(&app), 1);
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 4u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "Son yuklu sahne Ikinci bosaltilamaz; baska bir sahneyi SceneManager_LoadScene(..., "
                             "LOAD_SCENE_Single) ile yukleyin.",
                             "UnloadSceneAsync: sahne gecersiz ya da yuklu degil"}));
}

TEST_F(SceneManagerTest, CapacityLimits) {
    // 64 operations in flight: the 65th is refused.
    for (int i = 0; i < 64; i++) ASSERT_NE(SceneManager_LoadSceneIndexAsync(&app, 1, LOAD_SCENE_Additive), 0u);
    EXPECT_EQ(SceneManager_LoadSceneIndexAsync(&app, 1, LOAD_SCENE_Additive), 0u);
    EXPECT_EQ(SceneManager_UnloadSceneAsync(&app, 2), 0u);
    // Resetting to an empty path drops every pending operation, and TakeLog discards what that
    // logged.
    SceneManager_ResetToScene(&app, "");  // drops them all
    TakeLog();

    // 62 loaded scenes at most.
    for (int i = 0; i < 62; i++) SceneManager_LoadSceneIndex(&app, 1, LOAD_SCENE_Additive);
    SceneManager_Update(&app);
    EXPECT_EQ(SceneManager_SceneCount(&app), 62);
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "LoadScene: " + paths[1] + " yuklenemedi: ayni anda en fazla 62 sahne yuklenebilir");
}

TEST_F(SceneManagerTest, LoadStartAndReset) {
    char error[256];
    // LoadStart builds synchronously, with no update, returns Ana's object count of 2 and makes
    // scene 3 active.
    EXPECT_EQ(SceneManager_LoadStart(&app, paths[0].c_str(), error, sizeof error), 2);
    EXPECT_EQ(SceneManager_GetActiveScene(&app), 3u);
    std::string missing = folder + "/none.kstscene";
    EXPECT_EQ(SceneManager_LoadStart(&app, missing.c_str(), error, sizeof error), -1);
    EXPECT_EQ(std::string(error), "dosya acilamadi: " + missing);
    EXPECT_EQ(SceneManager_LoadStart(nullptr, paths[0].c_str(), error, sizeof error), -1);
    EXPECT_STREQ(error, "dunya yok");

    Entity kept = Entity_Create(&app);
    Entity_DontDestroyOnLoad(&app, kept);
    events.clear();
    // The reset sends no events and leaves one scene with build index 1, because the path matches
    // the second build entry. The DontDestroyOnLoad entity and the former Ana entities end up in
    // the reset scene.
    Scene reset = SceneManager_ResetToScene(&app, paths[1].c_str());
    EXPECT_EQ(reset, 4u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(SceneManager_SceneCount(&app), 1);
    EXPECT_EQ(Entity_GetScene(&app, kept), reset);
    EXPECT_EQ(Entity_GetScene(&app, Find("AnaKok")), reset);
    EXPECT_EQ(Scene_BuildIndex(&app, reset), 1);
}

}  // namespace
