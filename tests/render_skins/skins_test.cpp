// The skin table: validation, baking, code-set and imported skins, and
// binding bones to entities by name.
#include "tests/render_skins/skin_fixture.h"

#include <cmath>

#include "assets/asset_database_record.h"
#include "assets/meta/meta.h"

namespace {

// One edit of QuadSkin(2) and what Sprite_SetSkin must return for it: 1 accepted, 0 rejected.
struct ValidationCase {
    const char* name;
    void (*edit)(SkinSpec& s);
    int accepted;
};

TEST_F(SkinTest, ValidationLimits) {
    // Each edit starts from a fresh QuadSkin(2): four vertices, six indices, two bones and four
    // weight rows. Counts are set through floats, so resize(2 << 20) gives 2^21 floats, which is
    // 2^20 vertices, and adding 2 floats makes one more. The weight cases name bones 900 and 2,
    // both outside the two bones.
    const ValidationCase cases[] = {
        {"three vertices, three indices", [](SkinSpec& s) { s.vertices.resize(6), s.indices = {0, 1, 2}; }, 1},
        {"two vertices", [](SkinSpec& s) { s.vertices.resize(4), s.indices = {0, 1, 1}; }, 0},
        {"2^20 vertices", [](SkinSpec& s) { s.vertices.resize(2 << 20); }, 1},
        {"2^20 + 1 vertices", [](SkinSpec& s) { s.vertices.resize((2 << 20) + 2); }, 0},
        {"four indices", [](SkinSpec& s) { s.indices = {0, 1, 2, 3}; }, 0},
        {"no indices", [](SkinSpec& s) { s.indices.clear(); }, 0},
        {"no vertices", [](SkinSpec& s) { s.vertices.clear(); }, 0},
        {"index past the vertices", [](SkinSpec& s) { s.indices[5] = 4; }, 0},
        {"65,535 bones", [](SkinSpec& s) { s.bones.assign(65535, s.bones[0]); }, 1},
        {"65,536 bones", [](SkinSpec& s) { s.bones.assign(65536, s.bones[0]); }, 0},
        {"parent -2", [](SkinSpec& s) { s.bones[1].parent = -2; }, 0},
        {"parent is itself", [](SkinSpec& s) { s.bones[1].parent = 1; }, 0},
        {"parent after the bone", [](SkinSpec& s) { s.bones[0].parent = 1; }, 0},
        {"second root", [](SkinSpec& s) { s.bones[1].parent = -1; }, 1},
        {"bones without weights", [](SkinSpec& s) { s.weights.clear(); }, 0},
        {"zero weight naming no bone", [](SkinSpec& s) { s.weights[2] = {{0, 900, 0, 0}, {1, 0, 0, 0}}; }, 1},
        {"negative weight naming no bone", [](SkinSpec& s) { s.weights[2] = {{0, 900, 0, 0}, {1, -1, 0, 0}}; }, 1},
        {"positive weight naming no bone", [](SkinSpec& s) { s.weights[2] = {{0, 2, 0, 0}, {1, 0.5f, 0, 0}}; }, 0},
    };
    for (const ValidationCase& c : cases) {
        SkinSpec spec = QuadSkin(2);
        c.edit(spec);
        // The caller's weight array always holds one row per vertex.
        if (!spec.weights.empty()) spec.weights.resize(spec.vertices.size() / 2, OnBone(0));
        // A new sprite per case, so each verdict is judged on a sprite that never had a skin.
        uint32_t sprite = MakeSprite();
        SpriteSkinSource source = spec.Source();
        EXPECT_EQ(Sprite_SetSkin(&app, sprite, &source), c.accepted) << c.name;
        // A rejected skin leaves the sprite drawing without one.
        EXPECT_EQ(Sprite_SkinBake(&app, sprite) != nullptr, c.accepted == 1) << c.name;
    }
    // A rejection keeps the skin the sprite already has.
    uint32_t sprite = SkinnedSprite(QuadSkin());
    SkinSpec bad = QuadSkin();
    // Index 99 is past the four vertices.
    bad.indices[0] = 99;
    SpriteSkinSource source = bad.Source();
    EXPECT_EQ(Sprite_SetSkin(&app, sprite, &source), 0);
    ASSERT_NE(Sprite_SkinBake(&app, sprite), nullptr);
    // Index 0 is the first corner of the stored QuadSkin, not the refused 99.
    EXPECT_EQ(Sprite_SkinBake(&app, sprite)->indices[0], 0u);
}

TEST_F(SkinTest, SpriteIdsOutsideTheTable) {
    SkinSpec quad = QuadSkin();
    SpriteSkinSource source = quad.Source(), out;
    // Id 0 and an id far past the sprites made here both fall outside the table.
    for (uint32_t id : {0u, 100000u}) {
        EXPECT_EQ(Sprite_SkinBake(&app, id), nullptr) << id;
        EXPECT_EQ(Sprite_SetSkin(&app, id, &source), 0) << id;
        EXPECT_EQ(Sprite_GetSkin(&app, id, &out), 0) << id;
        // A failed Sprite_GetSkin still writes out, so vertex_count reads 0 rather than
        // uninitialised data.
        EXPECT_EQ(out.vertex_count, 0);
    }
    EXPECT_EQ(Sprite_SkinBake(nullptr, 1), nullptr);
    // A null source is refused even for a live sprite.
    EXPECT_EQ(Sprite_SetSkin(&app, MakeSprite(), nullptr), 0);
}

TEST_F(SkinTest, WeightsAreNormalizedAndEmptyOnesFallToBoneZero) {
    SkinSpec spec = QuadSkin(3);
    // Weights 1, 1 and 2 sum to 4, giving 0.25, 0.25 and 0.5.
    spec.weights[0] = {{0, 1, 2, 0}, {1, 1, 2, 0}};
    // The only nonzero weight is -1; with nothing positive left, the row falls to bone 0 at weight
    // 1.
    spec.weights[1] = {{2, 1, 0, 0}, {0, -1, 0, 0}};
    // -3 becomes 0 and the remaining 3 normalises to 1; bone 2 keeps slot 1 instead of moving
    // forward.
    spec.weights[2] = {{1, 2, 0, 0}, {-3, 3, 0, 0}};
    const SpriteSkinBake* bake = Sprite_SkinBake(&app, SkinnedSprite(spec));
    ASSERT_NE(bake, nullptr);
    const SkinWeight& a = bake->weights[0];
    EXPECT_FLOAT_EQ(a.weights[0], 0.25f);
    EXPECT_FLOAT_EQ(a.weights[1], 0.25f);
    EXPECT_FLOAT_EQ(a.weights[2], 0.5f);
    EXPECT_FLOAT_EQ(a.weights[3], 0.0f);
    EXPECT_EQ(a.bones[2], 2);
    const SkinWeight& b = bake->weights[1];
    EXPECT_EQ(b.bones[0], 0);
    EXPECT_EQ(b.weights[0], 1.0f);
    EXPECT_EQ(b.weights[1], 0.0f);
    const SkinWeight& c = bake->weights[2];  // the negative weight is dropped
    EXPECT_EQ(c.weights[0], 0.0f);
    EXPECT_EQ(c.weights[1], 1.0f);
    EXPECT_EQ(c.bones[1], 2);
}

TEST_F(SkinTest, PositionsUvsAndBoundsAroundThePivot) {
    // A 50 x 40 rectangle at (20, 10) of the 100 x 100 texture, pivot at its
    // lower-left quarter, 10 pixels per unit.
    Sprite s{};
    s.texture = texture;
    // The pivot sits 0.25 × 50 = 12.5 pixels right and 0.5 × 40 = 20 pixels up from the
    // rectangle's lower-left corner.
    s.x = 20, s.y = 10, s.width = 50, s.height = 40;
    s.pivot_x = 0.25f, s.pivot_y = 0.5f;
    s.pixels_per_unit = 10;
    uint32_t sprite = Sprite_Create(&app, &s);
    SkinSpec spec;
    spec.vertices = {0, 0, 50, 0, 50, 40};
    spec.indices = {0, 1, 2};
    SpriteSkinSource source = spec.Source();
    ASSERT_EQ(Sprite_SetSkin(&app, sprite, &source), 1);
    const SpriteSkinBake* bake = Sprite_SkinBake(&app, sprite);
    ASSERT_NE(bake, nullptr);
    EXPECT_EQ(bake->bone_count, 0);
    // Each position is (pixel - pivot) / 10 with z 0: vertex (50, 0) gives (37.5 / 10, -20 / 10) =
    // (3.75, -2).
    const float positions[9] = {-1.25f, -2, 0, 3.75f, -2, 0, 3.75f, 2, 0};
    const float uvs[6] = {0.2f, 0.5f, 0.7f, 0.5f, 0.7f, 0.1f};  // v counted from the top
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(bake->positions[i], positions[i]) << i;
    // u is (20 + x) / 100 and v is (10 + 40 - y) / 100, so vertex (50, 40) maps to (0.7, 0.1).
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(bake->uvs[i], uvs[i]) << i;
    // The bounds enclose the baked positions: least x -1.25, greatest y 2.
    EXPECT_FLOAT_EQ(bake->bounds_min[0], -1.25f);
    EXPECT_FLOAT_EQ(bake->bounds_max[1], 2.0f);
    EXPECT_EQ(bake->bounds_min[2], 0.0f);

    // Pixels per unit 0 bakes with 100.
    app.assets->sprites[sprite].pixels_per_unit = 0;
    ASSERT_EQ(Sprite_SetSkin(&app, sprite, &source), 1);
    bake = Sprite_SkinBake(&app, sprite);
    ASSERT_NE(bake, nullptr);
    // positions[3] is vertex 1's x: 37.5 pixels from the pivot divided by 100.
    EXPECT_FLOAT_EQ(bake->positions[3], 37.5f / 100.0f);
}

TEST_F(SkinTest, BindPosesOfARootAtThePivotAndARotatedChild) {
    SkinSpec spec = QuadSkin();
    // The root sits at (50, 50), the QuadSkin pivot, which is why its bind pose is the identity.
    spec.AddBone("root", -1, 50, 50);
    // The child lies 100 pixels along x from the root, one unit at 100 pixels per unit, turned 90.
    spec.AddBone("child", 0, 100, 0, 90);
    spec.weights.assign(4, OnBone(1));
    const SpriteSkinBake* bake = Sprite_SkinBake(&app, SkinnedSprite(spec));
    ASSERT_NE(bake, nullptr);
    float identity[16];
    Identity(identity);
    EXPECT_EQ(memcmp(bake->bind_poses, identity, sizeof identity), 0);
    // Bind poses are 16 column-major floats per bone, so bone 1 starts at float 16 and its
    // translation is at 12 to 14.
    const float* child = bake->bind_poses + 16;
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};  // x axis along world y, origin (1, 0)
    for (int i = 0; i < 16; i++) EXPECT_NEAR(child[i], expected[i], 1e-6f) << i;
    // Inverse × bind pose is the identity.
    const float* inverse = bake->inverse_bind_poses + 16;
    // Entry (r, c) of inverse × child is inverse row r times child column c in column-major
    // storage, checked against the identity.
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += inverse[k * 4 + r] * child[c * 4 + k];
            EXPECT_NEAR(sum, identity[c * 4 + r], 1e-6f) << c << r;
        }
}

TEST_F(SkinTest, GetSkinLendsTheSourceOfTheEntry) {
    SkinSpec spec = QuadSkin(2);
    uint32_t sprite = SkinnedSprite(spec);
    SpriteSkinSource out;
    ASSERT_EQ(Sprite_GetSkin(&app, sprite, &out), 1);
    EXPECT_EQ(out.vertex_count, 4);
    EXPECT_EQ(out.index_count, 6);
    EXPECT_EQ(out.bone_count, 2);
    EXPECT_STREQ(out.bones[1].name, "bone1");
    EXPECT_EQ(out.vertices[2], 100.0f);
    EXPECT_EQ(Sprite_GetSkin(&app, MakeSprite(), &out), 0);
    EXPECT_EQ(out.vertices, nullptr);
}

TEST_F(SkinTest, ImportedSkinsByNameOverriddenFromCodeAndRestored) {
    // The whole texture and two slices, each slice named after the #.
    uint32_t whole = Sprite_Load(&app, "Assets/Sprites/arm.png");
    uint32_t arm = Sprite_Load(&app, "Assets/Sprites/arm.png#arm");
    uint32_t broken = Sprite_Load(&app, "Assets/Sprites/arm.png#broken");
    ASSERT_TRUE(whole && arm && broken);
    // The texture's own sprite takes the skin named "", a slice its own name.
    const SpriteSkinBake* bake = Sprite_SkinBake(&app, whole);
    ASSERT_NE(bake, nullptr);
    EXPECT_EQ(bake->vertex_count, 4);
    EXPECT_EQ(bake->bone_count, 0);
    bake = Sprite_SkinBake(&app, arm);
    ASSERT_NE(bake, nullptr);
    EXPECT_EQ(bake->vertex_count, 6);
    ASSERT_EQ(bake->bone_count, 2);
    EXPECT_STREQ(bake->bones[1].name, "lower");
    EXPECT_FLOAT_EQ(bake->bind_poses[16 + 13], 2.0f);  // 32 pixels up at 16 per unit
    EXPECT_FLOAT_EQ(bake->uvs[1], 1.0f);                 // the bottom row of the texture
    // An index past its vertices: rejected, the slice draws unskinned.
    EXPECT_EQ(Sprite_SkinBake(&app, broken), nullptr);

    SkinSpec quad = QuadSkin();
    SpriteSkinSource source = quad.Source();
    // A code-set skin replaces the imported one while it is set.
    ASSERT_EQ(Sprite_SetSkin(&app, arm, &source), 1);
    ASSERT_NE(Sprite_SkinBake(&app, arm), nullptr);
    EXPECT_EQ(Sprite_SkinBake(&app, arm)->vertex_count, 4);
    // Clearing the code-set skin brings back the imported six-vertex skin.
    Sprite_ClearSkin(&app, arm);
    ASSERT_NE(Sprite_SkinBake(&app, arm), nullptr);
    EXPECT_EQ(Sprite_SkinBake(&app, arm)->vertex_count, 6);
    // Clearing an imported skin changes nothing.
    const SpriteSkinBake* before = Sprite_SkinBake(&app, arm);
    Sprite_ClearSkin(&app, arm);
    // The same bake pointer comes back, so nothing was rebaked.
    EXPECT_EQ(Sprite_SkinBake(&app, arm), before);
    EXPECT_EQ(before->vertex_count, 6);
}

TEST_F(SkinTest, TheFirstSkinOfANameDecidesEvenWhenInvalid) {
    uint32_t broken = Sprite_Load(&app, "Assets/Sprites/arm.png#broken");
    ASSERT_NE(broken, 0u);
    // A second, valid skin of the same name behind the invalid one.
    TextureEntry& t = app.assets->textures[Sprite_Get(&app, broken)->texture];
    // Grows the texture's skin array by one and appends a second skin named "broken" after the
    // imported one.
    MetaSkin* skins = static_cast<MetaSkin*>(realloc(t.skins, sizeof(MetaSkin) * size_t(t.skin_count + 1)));
    ASSERT_NE(skins, nullptr);
    t.skins = skins;
    MetaSkin& copy = t.skins[t.skin_count++];
    // Zeroed first, so its bones and weights are null with count 0.
    memset(&copy, 0, sizeof copy);
    snprintf(copy.name, sizeof copy.name, "broken");
    // Three zeroed vertices and three zero indices: every index names an existing vertex.
    copy.vertex_count = 3;
    copy.vertices = static_cast<float*>(calloc(6, sizeof(float)));
    copy.index_count = 3;
    copy.indices = static_cast<uint32_t*>(calloc(3, sizeof(uint32_t)));
    // Bumping the load version, as a reload does; the bake still comes back null, so the invalid
    // first entry decides.
    app.assets->load_version++;
    EXPECT_EQ(Sprite_SkinBake(&app, broken), nullptr);
}

TEST_F(SkinTest, ReloadRebakesACodeSetSkinFromTheNewRectangle) {
    uint32_t sprite = SkinnedSprite(QuadSkin());
    // QuadSkin's corner 0 is 50 pixels left of the pivot: -50 / 100 = -0.5.
    EXPECT_FLOAT_EQ(Sprite_SkinBake(&app, sprite)->positions[0], -0.5f);
    app.assets->sprites[sprite].pixels_per_unit = 50;
    EXPECT_FLOAT_EQ(Sprite_SkinBake(&app, sprite)->positions[0], -0.5f);  // current until the version moves
    app.assets->load_version++;
    Sprite_SkinsPrepare(&app);
    // After the version moves and Sprite_SkinsPrepare runs, the bake uses 50 pixels per unit: -50
    // / 50 = -1.
    EXPECT_FLOAT_EQ(Sprite_SkinBake(&app, sprite)->positions[0], -1.0f);
}

// ------------------------------------------------------------------ bones

TEST_F(SkinTest, RebindSearchesBreadthFirstFromTheRoot) {
    SkinSpec spec = QuadSkin();
    spec.AddBone("a", -1, 50, 50);
    spec.AddBone("b", 0, 0, 10);
    spec.weights.assign(4, OnBone(0));
    Entity root = Child(0, "root");
    Entity x = Child(root, "x");
    Entity p1 = Child(root, "p1");
    Entity deep_b = Child(x, "b");          // two levels down, reached first in sibling order
    Entity shallow_b = Child(root, "b");    // one level down: wins
    Entity first_a = Child(p1, "a");
    Entity second_a = Child(Child(root, "p2"), "a");  // same depth, queued after p1's children
    (void)deep_b;
    (void)second_a;
    Entity e = Skinned(SkinnedSprite(spec), 0, 0);
    SkinOf(e)->root_bone = root;
    // Level one under root holds x, p1, b and p2 in creation order, so b matches there; a first
    // appears on level two, where p1's child is queued before p2's.
    EXPECT_EQ(SpriteSkin_Rebind(&app, e), 1);
    int32_t n = 0;
    const Entity* bones = SpriteSkin_GetBones(&app, e, &n);
    ASSERT_EQ(n, 2);
    // The list follows the skin's bone order, a then b, not the order the entities were found in.
    EXPECT_EQ(bones[0], first_a);
    EXPECT_EQ(bones[1], shallow_b);
}

TEST_F(SkinTest, AutoRebindIsAllOrNothingAndRebindStoresGaps) {
    SkinSpec spec = QuadSkin();
    spec.AddBone("a", -1, 50, 50);
    spec.AddBone("missing", 0, 0, 10);
    spec.weights.assign(4, OnBone(0));
    Entity root = Child(0, "root");
    Entity a = Child(root, "a");
    // Both bones start bound to root, so the test can see whether AutoRebind changed the list.
    Entity e = Skinned(SkinnedSprite(spec), 0, 0, {root, root});
    SkinOf(e)->root_bone = root;
    // No entity under root is named "missing", so AutoRebind refuses the whole list.
    EXPECT_EQ(SpriteSkin_AutoRebind(&app, e), 0);
    int32_t n = 0;
    const Entity* bones = SpriteSkin_GetBones(&app, e, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(bones[0], root);  // left as it was
    // Rebind also returns 0 but stores what it found: a for bone 0 and entity 0 for the missing
    // bone.
    EXPECT_EQ(SpriteSkin_Rebind(&app, e), 0);
    bones = SpriteSkin_GetBones(&app, e, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(bones[0], a);
    EXPECT_EQ(bones[1], 0u);

    // A skin without bones binds to an empty list.
    Entity plain = Skinned(SkinnedSprite(QuadSkin()), 0, 0, {a});
    SkinOf(plain)->root_bone = root;
    EXPECT_EQ(SpriteSkin_Rebind(&app, plain), 1);
    EXPECT_EQ(SpriteSkin_GetBones(&app, plain, &n), nullptr);
    EXPECT_EQ(n, 0);
    // Without a live root, a SpriteRenderer or a skin nothing binds.
    SkinOf(plain)->root_bone = 0;
    EXPECT_EQ(SpriteSkin_Rebind(&app, plain), 0);
    // MakeSprite sets no skin, so there are no bone names to look up.
    Entity unskinned = Skinned(MakeSprite(), 0, 0);
    SkinOf(unskinned)->root_bone = root;
    EXPECT_EQ(SpriteSkin_Rebind(&app, unskinned), 0);
}

TEST_F(SkinTest, ComponentDefaultsAndItsBoneListLifetime) {
    Entity e = Skinned(MakeSprite(), 0, 0);
    SpriteSkin* skin = SkinOf(e);
    EXPECT_EQ(skin->always_update, 1);
    EXPECT_EQ(skin->auto_rebind, 0);
    Entity bones[2] = {e, e};
    ASSERT_EQ(SpriteSkin_SetBones(&app, e, bones, 2), 1);
    // An entity-list handle, nonzero once SetBones has stored a list.
    int32_t list = SkinOf(e)->bones;
    ASSERT_NE(list, 0);
    ASSERT_EQ(SpriteSkin_SetBones(&app, e, bones, 1), 1);  // replaces the contents of the same list
    EXPECT_EQ(SkinOf(e)->bones, list);
    // Removing the component frees its list: the handle no longer resolves, and SetBones and
    // GetBones fail without a component.
    Component_Remove(&app, e, KST_TYPE_SPRITE_SKIN);
    int32_t n = 5;
    EXPECT_EQ(EntityList_Get(&app, list, &n), nullptr);
    EXPECT_EQ(SpriteSkin_SetBones(&app, e, bones, 1), 0);
    EXPECT_EQ(SpriteSkin_GetBones(&app, e, &n), nullptr);
}

}  // namespace
