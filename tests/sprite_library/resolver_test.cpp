// SpriteLibrary and SpriteResolver components: what a resolver shows, when it
// applies again, and what the components own.
#include <gtest/gtest.h>

#include <vector>

#include "library_test_support.h"
#include "render/components/render_components.h"
#include "sprites/library/components/sprite_library_components.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

struct ResolverTest : ::testing::Test {
    library_test::Fixture f{"resolver", true};
    App* app = &f.app;
    int32_t body = 0;  // a file library mapping (body, idle) to sprite 3
    Entity parent = 0;

    void SetUp() override {
        // SetUp asserts that SaveAs returns 1, so a failed save stops each test before its body
        // runs.
        body = SpriteLibraryAsset_Create(app);
        SpriteLibraryAsset_AddOrReplace(app, body, "body", "idle", 3);
        ASSERT_EQ(SpriteLibraryAsset_SaveAs(app, body, "Assets/body.spritelib"), 1);
        parent = Entity_Create(app);
        Library(parent)->asset = body;
    }
    // Adds the component only when it is missing, so repeated calls return the same writable
    // component.
    SpriteLibrary* Library(Entity e) {
        if (!Component_Has(app, e, KST_TYPE_SPRITE_LIBRARY)) Component_Add(app, e, KST_TYPE_SPRITE_LIBRARY);
        return static_cast<SpriteLibrary*>(Component_Get(app, e, KST_TYPE_SPRITE_LIBRARY));
    }
    // A child of `under` resolving (body, idle), with a renderer unless told otherwise.
    Entity Child(Entity under, bool renderer = true, const char* label = "idle") {
        Entity e = Entity_Create(app);
        Transform_SetParent(app, e, under);
        AddResolver(e, label);
        if (renderer) Component_Add(app, e, KST_TYPE_SPRITE_RENDERER);
        return e;
    }
    void AddResolver(Entity e, const char* label = "idle") {
        static_cast<SpriteResolver*>(Component_Add(app, e, KST_TYPE_SPRITE_RESOLVER))->sprite_key =
            int32_t(SpriteLibrary_Key("body", label));
    }
    // Returns a reference so a test can plant a value in the renderer and see whether an update
    // overwrote it.
    uint32_t& Shown(Entity e) {
        return static_cast<SpriteRenderer*>(Component_Get(app, e, KST_TYPE_SPRITE_RENDERER))->sprite;
    }
};

}  // namespace

TEST_F(ResolverTest, ChildShowsTheParentsLibraryAndItsOverrides) {
    Entity child = Child(parent);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 3u);
    // No library found: the renderer keeps what it shows.
    Component_SetEnabled(app, parent, KST_TYPE_SPRITE_LIBRARY, 0);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 3u);
    EXPECT_EQ(SpriteResolver_FindLibrary(app, child), 0u);
    Component_SetEnabled(app, parent, KST_TYPE_SPRITE_LIBRARY, 1);
    EXPECT_EQ(SpriteResolver_FindLibrary(app, child), parent);

    // An override of 9 on the parent beats the asset's 3. Removing it brings the 3 back.
    ASSERT_EQ(SpriteLibrary_AddOverride(app, parent, 9, "body", "idle"), 1);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 9u);
    EXPECT_EQ(SpriteLibrary_RemoveOverride(app, parent, "body", "idle"), 1);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 3u);

    // A new asset: the overrides follow it at the next update and still win.
    int32_t other = SpriteLibraryAsset_FromText(app, "2 body idle none body run none");
    SpriteLibraryAsset_AddOrReplace(app, other, "body", "idle", 4);
    SpriteLibraryAsset_AddOrReplace(app, other, "body", "run", 5);
    SpriteLibrary_AddOverride(app, parent, 9, "body", "idle");
    // After swapping the asset, the next update points the entries' main library at other. The
    // idle override of 9 still wins, while run reads 5 from the new asset. The category count (1)
    // and label index 1 ("run") come from other.
    Library(parent)->asset = other;
    SpriteResolvers_Update(app);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(app, Library(parent)->entries), other);
    EXPECT_EQ(Shown(child), 9u);
    EXPECT_EQ(SpriteLibrary_GetSprite(app, parent, "body", "run"), 5u);
    EXPECT_EQ(SpriteLibrary_CategoryCount(app, parent), 1);
    EXPECT_STREQ(SpriteLibrary_LabelName(app, parent, "body", 1), "run");
    // Dropping the category override removes (body, idle)'s 9, so the child shows other's 4.
    SpriteLibrary_RemoveCategoryOverride(app, parent, "body");
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 4u);
}

TEST_F(ResolverTest, KeyZeroOrMissingWritesNothing) {
    // "walk" is not in the library, and blank's key is set to 0. The sentinels 42 and 43 show that
    // neither case writes anything.
    Entity child = Child(parent, true, "walk");
    Entity blank = Child(parent);
    static_cast<SpriteResolver*>(Component_Get(app, blank, KST_TYPE_SPRITE_RESOLVER))->sprite_key = 0;
    Shown(child) = 42;
    Shown(blank) = 43;
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 42u);
    EXPECT_EQ(Shown(blank), 43u);
    EXPECT_EQ(SpriteResolver_GetCategory(app, blank), nullptr);
    EXPECT_EQ(SpriteResolver_GetLabel(app, child), nullptr);
    EXPECT_EQ(SpriteResolver_ApplyNow(app, child), 0);
    EXPECT_EQ(SpriteResolver_ApplyNow(app, parent), 0);  // no resolver
}

TEST_F(ResolverTest, ResolversWithoutRendererResolveAndWriteNothing) {
    Entity a = Child(parent, false), b = Child(parent, false, "run");
    // Without a renderer, ApplyNow still reports whether the key resolves: 1 for idle, 0 for run,
    // which body lacks. It adds no renderer.
    EXPECT_EQ(SpriteResolver_ApplyNow(app, a), 1);
    EXPECT_EQ(SpriteResolver_ApplyNow(app, b), 0);
    EXPECT_FALSE(Component_Has(app, a, KST_TYPE_SPRITE_RENDERER));
    EXPECT_STREQ(SpriteResolver_GetCategory(app, a), "body");
    EXPECT_STREQ(SpriteResolver_GetLabel(app, a), "idle");
    // A resolver on the library's own entity finds it there.
    Component_Add(app, parent, KST_TYPE_SPRITE_RENDERER);
    AddResolver(parent, "run");
    EXPECT_EQ(SpriteResolver_FindLibrary(app, parent), parent);
    // SetEntry switches parent's key from run to (body, idle) and applies it at once: the renderer
    // shows 3 with no update call.
    EXPECT_EQ(SpriteResolver_SetEntry(app, parent, "body", "idle"), 1);
    EXPECT_EQ(Shown(parent), 3u);
}

TEST_F(ResolverTest, ApplyAgainOnlyWhenSomethingChanged) {
    std::vector<Entity> children;
    for (int i = 0; i < 5; i++) children.push_back(Child(parent));
    SpriteResolvers_Update(app);
    auto clear_all = [&] {
        for (Entity e : children) Shown(e) = 0;
    };
    auto shown = [&] {
        std::vector<uint32_t> s;
        for (Entity e : children) s.push_back(Shown(e));
        return s;
    };
    const std::vector<uint32_t> none(5, 0u), three(5, 3u);
    EXPECT_EQ(shown(), three);
    clear_all();
    SpriteResolvers_Update(app);
    // Nothing changed since the last update, so no resolver rewrote the cleared renderers.
    EXPECT_EQ(shown(), none);  // nothing changed: nobody applied

    // One edit of any library: every resolver applies once.
    int32_t unrelated = SpriteLibraryAsset_Create(app);
    SpriteLibraryAsset_AddOrReplace(app, unrelated, "x", "y", 1);
    SpriteResolvers_Update(app);
    EXPECT_EQ(shown(), three);
    clear_all();
    SpriteResolvers_Update(app);
    EXPECT_EQ(shown(), none);

    // A resolver removed and added again applies, even with the same key.
    Component_Remove(app, children[2], KST_TYPE_SPRITE_RESOLVER);
    AddResolver(children[2]);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(children[2]), 3u);
    EXPECT_EQ(Shown(children[1]), 0u);

    // A new entity in a freed slot starts over too.
    Entity_Destroy(app, children[4]);
    children[4] = Child(parent);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(children[4]), 3u);
    EXPECT_EQ(Shown(children[1]), 0u);
}

TEST_F(ResolverTest, NearestActiveLibraryWinsAndRemovalFreesOnlyOverrides) {
    Entity middle = Entity_Create(app);
    Transform_SetParent(app, middle, parent);
    Library(middle)->asset = body;
    // middle is nearer to the child than parent, so its override of 7 wins.
    SpriteLibrary_AddOverride(app, middle, 7, "body", "idle");
    Entity child = Child(middle);
    SpriteResolvers_Update(app);
    EXPECT_EQ(Shown(child), 7u);
    Entity_SetActive(app, middle, 0);
    EXPECT_EQ(SpriteResolver_FindLibrary(app, child), parent);  // an inactive library is passed over
    Entity_SetActive(app, middle, 1);

    // The handle is nonzero because the override above created the entries. Removing the component
    // frees that row (revision 0, not found) but leaves body. The child then falls back to
    // parent's library and shows 3.
    int32_t overrides = Library(middle)->entries;
    ASSERT_NE(overrides, 0);
    Component_Remove(app, middle, KST_TYPE_SPRITE_LIBRARY);
    EXPECT_EQ(SpriteLibraryAsset_Revision(app, overrides), 0u);  // the row is free
    EXPECT_EQ(SpriteLibraryAsset_Found(app, overrides), 0);
    EXPECT_EQ(SpriteLibraryAsset_Found(app, body), 1);
    SpriteResolvers_Update(app);
    EXPECT_EQ(SpriteResolver_FindLibrary(app, child), parent);
    EXPECT_EQ(Shown(child), 3u);
}
