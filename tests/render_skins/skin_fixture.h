/*
 * Gives each skin test its own scratch copy of the skins test data, with assets, world and
 * renderer started over it, and a white 100 x 100 texture to cut sprites from. SkinSpec and
 * QuadSkin build skin data in plain vectors and lend it to Sprite_SetSkin as a SpriteSkinSource.
 * The SkinTest helpers make sprites, transform entities and SpriteSkin components. Prepare, ItemOf
 * and DeformedVertex read a view's prepared skin items back from the renderer, and EndFrame closes
 * the frame that Prepare opened.
 */
#pragma once
// An engine context without a GPU device for sprite skins, the project's
// skinned arm texture in its asset folder, and skins built from code.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/components/render_components.h"
#include "render/lines/line_points.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/skins/skin_deform.h"
#include "render/skins/sprite_skin.h"
#include "render/view/view.h"
#include "tests/common/scratch_dir.h"
#include "tests/render_view/view_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// A skin as owned arrays; Source() lends them out.
struct SkinSpec {
    // Flat x, y pairs in pixels of the sprite's rectangle; Source() reports size() / 2 vertices,
    // so an odd size drops its last float.
    std::vector<float> vertices;
    // Triangle corners as indices into the vertex pairs, three per triangle.
    std::vector<uint32_t> indices;
    std::vector<SkinBone> bones;
    // Source() passes no count for these, so there must be one row per vertex whenever there are
    // bones.
    std::vector<SkinWeight> weights;

    SpriteSkinSource Source() const {
        // Empty vectors lend null rather than whatever data() gives, so a cleared array reads as
        // absent; the pointers last only while this spec lives and its vectors are not resized.
        return {vertices.empty() ? nullptr : vertices.data(), int32_t(vertices.size() / 2),
                indices.empty() ? nullptr : indices.data(), int32_t(indices.size()),
                bones.empty() ? nullptr : bones.data(), int32_t(bones.size()),
                weights.empty() ? nullptr : weights.data()};
    }
    SkinBone& AddBone(const char* name, int32_t parent, float x, float y, float rotation = 0.0f) {
        SkinBone b{};
        // snprintf cuts a name longer than the fixed buffer and still terminates it.
        snprintf(b.name, sizeof b.name, "%s", name);
        b.parent = parent;
        b.x = x;
        b.y = y;
        b.rotation = rotation;
        bones.push_back(b);
        // The returned reference is invalidated by the next push_back, so use it before adding
        // another bone.
        return bones.back();
    }
};

// Puts the whole vertex on `bone`; the other three slots name bone 0 at weight 0.
inline SkinWeight OnBone(uint16_t bone) { return SkinWeight{{bone, 0, 0, 0}, {1, 0, 0, 0}}; }

// The 100 x 100-pixel quad of Test_MakeSprite as two triangles; with
// `bones` > 0 a chain of that many bones from the pivot up, every vertex on
// bone 0.
inline SkinSpec QuadSkin(int bones = 0) {
    SkinSpec s;
    // Corners (0,0), (100,0), (0,100) and (100,100); the triangles 0-1-2 and 1-3-2 share the edge
    // from vertex 1 to vertex 2.
    s.vertices = {0, 0, 100, 0, 0, 100, 100, 100};
    s.indices = {0, 1, 2, 1, 3, 2};
    // Bone 0 is a root (parent -1) at (50, 50), and each later bone b has parent b - 1 at (0, 10):
    // QuadSkin(2) gives bone0 at (50, 50) and bone1 at (0, 10) under it.
    for (int b = 0; b < bones; b++) s.AddBone(("bone" + std::to_string(b)).c_str(), b - 1, b == 0 ? 50.0f : 0.0f, b == 0 ? 50.0f : 10.0f);
    // Only a skin with bones gets weights, one OnBone(0) row for each of the four vertices.
    if (bones > 0) s.weights.assign(4, OnBone(0));
    return s;
}

class SkinTest : public ::testing::Test {
protected:
    App app{};
    std::filesystem::path root;
    uint32_t texture = 0;

    void SetUp() override {
        // The copied data becomes the asset root, and TearDown deletes the folder.
        root = Test_ScratchDir("kst_skins_");
        std::filesystem::copy(std::string(KST_TEST_SOURCE_DIR) + "/tests/data/skins", root,
                              std::filesystem::copy_options::recursive);
        // Each init reports 1 on success; a failed ASSERT here ends the test before its body runs.
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        // Four bytes of 255 per pixel: opaque white RGBA.
        std::vector<uint8_t> pixels(100 * 100 * 4, 255);
        texture = Texture_Create(&app, 100, 100, pixels.data(), 0);
    }
    void TearDown() override {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        Asset_Shutdown(&app);
        std::filesystem::remove_all(root);
    }

    // At the default 100 pixels per unit, the 100-pixel quad is one world unit wide.
    uint32_t MakeSprite(float ppu = 100.0f) { return Test_MakeSprite(&app, texture, 0.0f, ppu); }
    uint32_t SkinnedSprite(const SkinSpec& spec) {
        uint32_t sprite = MakeSprite();
        SpriteSkinSource source = spec.Source();
        // EXPECT rather than ASSERT, so the sprite id comes back even when the skin is rejected.
        EXPECT_EQ(Sprite_SetSkin(&app, sprite, &source), 1);
        return sprite;
    }

    Entity Child(Entity parent, const char* name, float x = 0, float y = 0, float rotation = 0) {
        Entity e = Entity_Create(&app);
        // A zero parent leaves the entity at the top of the hierarchy.
        if (parent) Transform_SetParent(&app, e, parent);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->rotation[2] = rotation;
        Entity_SetName(&app, e, name);
        return e;
    }
    // An entity drawing `sprite` with a SpriteSkin whose bones are `bones`.
    Entity Skinned(uint32_t sprite, float x, float y, std::vector<Entity> bones = {}) {
        Entity e = Child(0, "skinned", x, y);
        SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
        r->sprite = sprite;
        Component_Add(&app, e, KST_TYPE_SPRITE_SKIN);
        // An empty list skips SpriteSkin_SetBones, for tests that bind through SpriteSkin_Rebind.
        if (!bones.empty()) { EXPECT_EQ(SpriteSkin_SetBones(&app, e, bones.data(), int32_t(bones.size())), 1); }
        return e;
    }
    SpriteRenderer* RendererOf(Entity e) {
        return static_cast<SpriteRenderer*>(Component_Get(&app, e, KST_TYPE_SPRITE_RENDERER));
    }
    SpriteSkin* SkinOf(Entity e) { return static_cast<SpriteSkin*>(Component_Get(&app, e, KST_TYPE_SPRITE_SKIN)); }

    // Prepares one view as a frame's camera would; the frame ends with EndFrame().
    SortPair* Prepare(const RenderView& view, int32_t* count = nullptr) {
        // World matrices are updated first, so the view is prepared from this frame's transforms.
        Transform_UpdateWorld(&app);
        int32_t n = 0;
        SortPair* pairs = PrepareView(&app, &view, &n, nullptr);
        if (count) *count = n;
        return pairs;
    }
    void EndFrame() { Render_EndFrame(&app); }
    const SkinItem* ItemOf(Entity e) {
        int32_t index = Skin_ItemOf(app.renderer, e);
        // Null when the renderer holds no skin item for e, which Skin_ItemOf reports as a negative
        // index.
        return index >= 0 ? &app.renderer->skins.items[index] : nullptr;
    }
    const float* DeformedVertex(const SkinItem* item, int32_t v) {
        // Deformed vertices sit three floats apiece in one buffer shared by all items; vertex 2 of
        // an item starting at 10 reads floats 36 to 38.
        return app.renderer->skins.vertices + size_t(item->first_vertex + v) * 3;
    }
};
