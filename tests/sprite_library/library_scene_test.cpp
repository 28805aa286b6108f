// Sprite libraries in scenes and prefabs: a file library and per-entity
// entries on a SpriteLibrary, resolvers below it, one entries library per
// instance, writing the prefab back, and what removal frees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/asset_database.h"
#include "core/file/file.h"
#include "library_test_support.h"
#include "render/components/render_components.h"
#include "sprites/library/components/sprite_library_components.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_manager.h"
#include "world/scene/scene_template.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// The same GUID sits in hero.png's ".meta" and in the "guid:" references of hero.spritelib, and
// that match is how the file library finds the "idle" and "run" slices.
const char kHeroGuid[] = "3f2a9c0d5e6b7a8190a1b2c3d4e5f607";

// A hero with its file library and a hat over its run sprite; two children
// resolve (body, idle) and (body, run).
std::string HeroObjects() {
    // The scene and the prefab both use this object text, so their instances should resolve alike.
    // Each resolver stores the number from SpriteLibrary_Key, not the category and label names.
    // The hero's entries name the hat by its path.
    return "object 1 0\nname \"Kahraman\"\n"
           "component SpriteLibrary 1\n"
           "field asset sprite_library \"Assets/Libraries/hero.spritelib\"\n"
           "field entries sprite_library_entries 1 \"body\" \"run\" \"Assets/Sprites/hat.png\"\n"
           "end_component\nend\n"
           "object 2 1\nname \"Govde\"\n"
           "sprite_renderer 1 \"\" 1 1 1 1 0 0\n"
           "component SpriteResolver 1\nfield sprite_key int " +
           std::to_string(SpriteLibrary_Key("body", "idle")) +
           "\nend_component\nend\n"
           "object 3 1\nname \"Kosu\"\n"
           "sprite_renderer 1 \"\" 1 1 1 1 0 0\n"
           "component SpriteResolver 1\nfield sprite_key int " +
           std::to_string(SpriteLibrary_Key("body", "run")) + "\nend_component\nend\n";
}

struct LibrarySceneTest : ::testing::Test {
    library_test::Fixture f{"library_scene", true};
    App* app = &f.app;

    void SetUp() override {
        // The two hero slices are 2 x 4 pixels side by side, "idle" from x 0 and "run" from x 2.
        // No ".meta" is written for hat.png.
        f.Image("Assets/Sprites/hero.png", 120,
                std::string("KST_META 1\nguid ") + kHeroGuid +
                    "\nsprite_mode multiple\nslice \"idle\" 0 0 2 4 0.5 0.5\nslice \"run\" 2 0 2 4 0.5 0.5\n");
        f.Image("Assets/Sprites/hat.png", 240);
        f.Write("Assets/Libraries/hero.spritelib",
                std::string("KST_SPRITE_LIBRARY 1\ncategory \"body\"\n  label \"idle\" \"guid:") + kHeroGuid +
                    "#idle\"\n  label \"run\" \"guid:" + kHeroGuid + "#run\"\n");
        f.Write("Scenes/Sahne.kstscene", "KST_SCENE 3\n" + HeroObjects());
        f.Write("Assets/Prefabs/Kahraman.prefab", "KST_PREFAB 1\n" + HeroObjects());
        f.Restart();
    }
    // Searches depth-first through the transform subtree, including root itself, and returns 0 on
    // no match. Prefab instances share names, so lookups inside an instance start from its root.
    Entity Find(Entity root, const char* name) {
        if (!strcmp(Entity_GetName(app, root), name)) return root;
        for (Entity c = Transform_FirstChild(app, root); c; c = Transform_NextSibling(app, c))
            if (Entity found = Find(c, name)) return found;
        return 0;
    }
    // Walks every slot up to Entity_IndexEnd, skips empty slots and returns the first name match
    // in slot order. This only suits names that appear once, which holds before the prefab is
    // instantiated.
    Entity FindAnywhere(const char* name) {
        for (uint32_t i = 0; i < Entity_IndexEnd(app); i++) {
            Entity e = Entity_AtIndex(app, i);
            if (e && !strcmp(Entity_GetName(app, e), name)) return e;
        }
        return 0;
    }
    // The entity must have a SpriteRenderer, because the component pointer is used without a
    // check.
    uint32_t Shown(Entity e) {
        return static_cast<const SpriteRenderer*>(Component_Get(app, e, KST_TYPE_SPRITE_RENDERER))->sprite;
    }
    const SpriteLibrary* LibraryOf(Entity e) {
        return static_cast<const SpriteLibrary*>(Component_Get(app, e, KST_TYPE_SPRITE_LIBRARY));
    }
    // Searches the fields by name and returns nullptr if none matches. The callers below use the
    // result directly, so they expect the field to exist.
    const SceneTemplateField* Field(const SceneTemplate* scene, const char* name) {
        for (int32_t i = 0; i < scene->field_count; i++)
            if (!strcmp(scene->fields[i].name, name)) return &scene->fields[i];
        return nullptr;
    }
};

}  // namespace

TEST_F(LibrarySceneTest, SceneAndPrefabInstancesResolveAndOwnTheirEntries) {
    const uint32_t idle = Sprite_Load(app, "Assets/Sprites/hero.png#idle");
    const uint32_t hat = Sprite_Load(app, "Assets/Sprites/hat.png");
    const char* list[] = {"Scenes/Sahne.kstscene"};
    SceneManager_SetBuildScenes(app, list, 1);
    ASSERT_EQ(SceneManager_LoadScene(app, "Sahne", LOAD_SCENE_Single), 1);
    SceneManager_Update(app);
    Entity hero = FindAnywhere("Kahraman");
    ASSERT_NE(hero, 0u);
    // The component's asset handle points to the file library that the scene text names by path.
    const int32_t file = LibraryOf(hero)->asset;
    ASSERT_NE(file, 0);
    EXPECT_STREQ(SpriteLibraryAsset_Path(app, file), "Assets/Libraries/hero.spritelib");
    EXPECT_EQ(SpriteLibraryAsset_Found(app, file), 1);
    // Govde shows hero.png#idle through the file library. For Kosu, the hero's entries replace
    // (body, run) with the hat.
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(FindAnywhere("Govde")), idle);
    EXPECT_EQ(Shown(FindAnywhere("Kosu")), hat);

    Prefab prefab = Prefab_Load(app, "Assets/Prefabs/Kahraman.prefab");
    ASSERT_NE(prefab, 0);
    Entity a = Prefab_Instantiate(app, prefab, 0), b = Prefab_Instantiate(app, prefab, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const SceneTemplate* shape = Prefab_Template(app, prefab);
    // The template keeps an entries library of its own. The checks below show that each instance
    // gets a separate copy, unlike the scene hero's, while the file-library handle stays shared.
    const int32_t template_entries = Field(shape, "entries")->handle;
    const int32_t entries_a = LibraryOf(a)->entries, entries_b = LibraryOf(b)->entries;
    EXPECT_NE(entries_a, entries_b);
    EXPECT_NE(entries_a, template_entries);
    EXPECT_NE(entries_a, LibraryOf(hero)->entries);
    EXPECT_EQ(LibraryOf(a)->asset, file);
    EXPECT_EQ(LibraryOf(b)->asset, file);
    // The entries text names the hat by the reference from Asset_MakeRef rather than by the path
    // in the prefab. Both instances produce identical text.
    const std::string entries_text = library_test::Take(SpriteLibraryAsset_ToText(app, entries_a));
    char hat_reference[600];  // the image's import gave it a GUID
    Asset_MakeRef(app, "Assets/Sprites/hat.png", hat_reference, sizeof hat_reference);
    EXPECT_EQ(entries_text, std::string("sprite_library_entries 1 \"body\" \"run\" \"") + hat_reference + "\"");
    EXPECT_EQ(library_test::Take(SpriteLibraryAsset_ToText(app, entries_b)), entries_text);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(Find(a, "Govde")), idle);
    EXPECT_EQ(Shown(Find(b, "Kosu")), hat);
    // An edit in one instance stays there.
    SpriteLibrary_AddOverride(app, a, idle, "body", "run");
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(Find(a, "Kosu")), idle);
    EXPECT_EQ(Shown(Find(b, "Kosu")), hat);

    // The prefab written back reads again to the same libraries.
    size_t length = 0;
    // Writes the prefab template to text, then parses that text as a new template.
    char* text = SceneTemplate_WriteText(shape, SCENE_TEMPLATE_PREFAB, &length);
    ASSERT_NE(text, nullptr);
    char error[128] = "";
    SceneTemplate* again = SceneTemplate_Parse(app, text, SCENE_TEMPLATE_PREFAB, error, sizeof error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(Field(again, "asset")->handle, file);
    const int32_t entries_again = Field(again, "entries")->handle;
    // Parsing makes a fresh entries library with the same text. The "asset" field resolves to the
    // handle already loaded for the scene.
    EXPECT_NE(entries_again, template_entries);
    EXPECT_EQ(library_test::Take(SpriteLibraryAsset_ToText(app, entries_again)), entries_text);
    SceneTemplate_Free(again);
    // Freeing the parsed template also frees its entries library.
    EXPECT_EQ(SpriteLibraryAsset_Found(app, entries_again), 0);

    // Removing a component frees its own entries and leaves the file library.
    Component_Remove(app, a, KST_TYPE_SPRITE_LIBRARY);
    EXPECT_EQ(SpriteLibraryAsset_Found(app, entries_a), 0);
    EXPECT_EQ(SpriteLibraryAsset_Found(app, entries_b), 1);
    Entity_Destroy(app, b);
    EXPECT_EQ(SpriteLibraryAsset_Found(app, entries_b), 0);
    // The file library outlives every removal and still maps (body, idle) to the idle sprite.
    EXPECT_EQ(SpriteLibraryAsset_Found(app, file), 1);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(app, file, "body", "idle"), idle);
}
