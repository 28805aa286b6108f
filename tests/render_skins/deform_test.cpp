// Skin items, bone matrices and deformation through view preparation, and
// the immediate-mode skin adder.
#include "tests/render_skins/skin_fixture.h"

#include <cmath>

#include "render/render_list.h"
#include "render/sprites/sprite_submit.h"

namespace {

// Helpers over SkinTest for building two-bone skins, posing their bone entities at the bind pose,
// comparing deformed points and moving an orthographic view along x.
class DeformTest : public SkinTest {
protected:
    // A 100 x 100 quad with a root bone at the pivot and a child 10 pixels
    // (0.1 units) above it; `weights` per vertex.
    SkinSpec TwoBones(std::vector<SkinWeight> weights) {
        SkinSpec s = QuadSkin();
        // The second argument is -1 for the root and 0 for the tip, the index of the bone added
        // just before it; weights such as OnBone(1) refer to bones by this same order.
        s.AddBone("root", -1, 50, 50);
        s.AddBone("tip", 0, 0, 10);
        // The given weights replace whatever QuadSkin put there, so callers pass exactly one
        // weight per quad vertex.
        s.weights = std::move(weights);
        return s;
    }
    // The skinned entity at (x, y) with its two bones at their bind poses below it.
    Entity AtBindPose(uint32_t sprite, float x, float y, Entity* root_out = nullptr, Entity* tip_out = nullptr) {
        Entity e = Skinned(sprite, x, y);
        Entity root = Child(e, "root");
        // The child offset of 0.1 units matches the tip's 10 pixel bind offset, so both bone
        // entities start exactly at their bind poses.
        Entity tip = Child(root, "tip", 0, 0.1f);
        Entity bones[2] = {root, tip};
        // The bone list order must match the spec's bone order, root at index 0 and tip at index
        // 1; EXPECT rather than ASSERT because the helper returns a value.
        EXPECT_EQ(SpriteSkin_SetBones(&app, e, bones, 2), 1);
        if (root_out) *root_out = root;
        if (tip_out) *tip_out = tip;
        return e;
    }
    static void ExpectPoint(const float* p, float x, float y, const char* what) {
        EXPECT_NEAR(p[0], x, 1e-5f) << what;
        EXPECT_NEAR(p[1], y, 1e-5f) << what;
        // Every deformed point in these tests lies in the z = 0 plane.
        EXPECT_NEAR(p[2], 0.0f, 1e-5f) << what;
    }
    RenderView ViewAt(float x, float half = 10.0f) {
        RenderView v = OrthoView(half);
        // Element 12 is the x translation of the column-major view matrix, so -x moves the world
        // left and centres the view on world x; camera_position is kept in step with it.
        v.view[12] = -x;
        v.camera_position[0] = x;
        return v;
    }
};

TEST_F(DeformTest, AVertexOnOneBoneFollowsItsBoneTimesItsInverseBindPose) {
    Entity tip;
    Entity e = AtBindPose(SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(1)))), 0, 0, nullptr, &tip);
    Transform* t = static_cast<Transform*>(Component_Get(&app, tip, KST_TYPE_TRANSFORM));
    // Detaching the tip lets the position and rotation set below act on it directly rather than
    // through the root.
    Transform_SetParent(&app, tip, 0);
    t->position[0] = 3, t->position[1] = 4;
    t->rotation[2] = 30;
    Prepare(OrthoView());
    const SkinItem* item = ItemOf(e);
    ASSERT_NE(item, nullptr);
    // Reading deformed vertices is only meaningful once the item reports it was deformed this
    // frame.
    ASSERT_TRUE(item->deformed);
    // Vertex 3, baked at (0.5, 0.5): 0.1 below the tip's bind pose is (0.5, 0.4)
    // in the tip's frame, then rotated by 30° and moved to (3, 4).
    float c = std::cos(30 * 3.14159265f / 180), s = std::sin(30 * 3.14159265f / 180);
    ExpectPoint(DeformedVertex(item, 3), 3 + 0.5f * c - 0.4f * s, 4 + 0.5f * s + 0.4f * c, "vertex 3");
}

TEST_F(DeformTest, BonesAtTheirBindPosesGiveTheBakedPositions) {
    // Vertex 2 is split evenly over both bones and vertex 3 is weighted 0.25 / 0.75; at the bind
    // pose each bone's matrix cancels its inverse bind pose, so every mix must return the baked
    // point.
    std::vector<SkinWeight> weights = {OnBone(0), OnBone(1), {{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
                                       {{1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}}};
    uint32_t sprite = SkinnedSprite(TwoBones(weights));
    Entity e = AtBindPose(sprite, 0, 0);
    Prepare(OrthoView());
    const SkinItem* item = ItemOf(e);
    ASSERT_NE(item, nullptr);
    const SpriteSkinBake* bake = Sprite_SkinBake(&app, sprite);
    // The bake stores positions three floats per vertex, so x and y of vertex v sit at v * 3 and v
    // * 3 + 1.
    for (int v = 0; v < 4; v++) ExpectPoint(DeformedVertex(item, v), bake->positions[v * 3], bake->positions[v * 3 + 1], "bind pose");
}

TEST_F(DeformTest, FlipsMirrorAboutTheEntitysOwnAxes) {
    struct Case {
        uint8_t flip_x, flip_y;
        float x, y;  // vertex 3 (local (0.5, 0.5)) of an entity at (5, 0) turned by 90°
    };
    // Trace of flip x: local (0.5, 0.5) mirrors to (-0.5, 0.5), turning 90° gives (-0.5, -0.5),
    // and moving to (5, 0) gives (4.5, -0.5); flip y mirrors to (0.5, -0.5) and ends at (5.5,
    // 0.5).
    const Case cases[] = {{0, 0, 4.5f, 0.5f}, {1, 0, 4.5f, -0.5f}, {0, 1, 5.5f, 0.5f}, {1, 1, 5.5f, -0.5f}};
    for (const Case& c : cases) {
        uint32_t sprite = SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0))));
        Entity e = AtBindPose(sprite, 5, 0);
        static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->rotation[2] = 90;
        RendererOf(e)->flip_x = c.flip_x;
        RendererOf(e)->flip_y = c.flip_y;
        // Centring the view on x = 5 keeps the entity in view so it is deformed.
        Prepare(ViewAt(5));
        const SkinItem* item = ItemOf(e);
        ASSERT_NE(item, nullptr);
        ExpectPoint(DeformedVertex(item, 3), c.x, c.y, c.flip_x ? (c.flip_y ? "both" : "x") : (c.flip_y ? "y" : "none"));
        EndFrame();
        // Ending the frame and destroying the entity keeps each case's skin item from mixing with
        // the next.
        Entity_Destroy(&app, e);
    }
}

TEST_F(DeformTest, ItemsSeenByTwoCamerasAreDeformedOnceAndCountedByDebugSkins) {
    SkinSpec spec = TwoBones(std::vector<SkinWeight>(4, OnBone(0)));
    Entity e[3];
    for (int i = 0; i < 3; i++) {
        // The three skins sit at x = -50, 0 and 50, and a view of half width 10 around x = 0 sees
        // only the middle one.
        e[i] = AtBindPose(SkinnedSprite(spec), -50.0f + 50.0f * i, 0);
        // Clearing always_update leaves unseen skins undeformed, so the deformed count reflects
        // what the cameras see.
        SkinOf(e[i])->always_update = 0;
    }
    int32_t pairs = 0;
    SortPair* sorted = Prepare(ViewAt(0), &pairs);
    int32_t deformed = -1;
    EXPECT_EQ(Render_DebugSkins(&app, &deformed), 3);
    // Three skins are counted but only the middle one was deformed this frame.
    EXPECT_EQ(deformed, 1);
    // One triangle item for the seen skin, and no sprite item beside it.
    ASSERT_EQ(pairs, 1);
    const ViewItem& seen = Render_ViewItems(&app)[sorted[0].index];
    EXPECT_EQ(seen.type, DRAW_TYPE_TRIANGLES);
    // The quad skin's two triangles make a count of 2.
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.instance_source, INSTANCE_PREPARED);

    // A second camera seeing the third skin deforms only that one.
    float* middle = app.renderer->skins.vertices + size_t(ItemOf(e[1])->first_vertex) * 3;
    // Overwriting the middle skin's first vertex detects whether the second Prepare in the same
    // frame deforms it again.
    middle[0] = 1234.0f;
    Prepare(ViewAt(50), &pairs);
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(Render_DebugSkins(&app, &deformed), 3);
    // The running total reaches 2 for the frame, and the untouched marker below shows the middle
    // skin was not redone.
    EXPECT_EQ(deformed, 2);
    EXPECT_EQ(middle[0], 1234.0f);
    EndFrame();
    Prepare(ViewAt(0));
    // After EndFrame the next Prepare deforms the middle skin afresh, overwriting the marker.
    EXPECT_NE(app.renderer->skins.vertices[size_t(ItemOf(e[1])->first_vertex) * 3], 1234.0f);
    // A null app yields zero skins and sets the deformed count to zero.
    EXPECT_EQ(Render_DebugSkins(nullptr, &deformed), 0);
    EXPECT_EQ(deformed, 0);
}

TEST_F(DeformTest, AlwaysUpdateDeformsUnseenSkins) {
    // At x = 500 the skin lies far outside a view of half width 10, yet the default always_update
    // still deforms it.
    Entity e = AtBindPose(SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0)))), 500, 0);
    int32_t pairs = -1, deformed = 0;
    Prepare(OrthoView(10), &pairs);
    EXPECT_EQ(Render_DebugSkins(&app, &deformed), 1);
    EXPECT_EQ(deformed, 1);
    // No draw pair is produced, since the skin is deformed but not seen.
    EXPECT_EQ(pairs, 0);
    SkinOf(e)->always_update = 0;
    EndFrame();
    Prepare(OrthoView(10), &pairs);
    EXPECT_EQ(Render_DebugSkins(&app, &deformed), 1);
    EXPECT_EQ(deformed, 0);
}

TEST_F(DeformTest, BoneSphereStretchReadsOnlyTheFirstTwoAxes) {
    uint32_t sprite = SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0))));
    Entity root;
    Entity e = AtBindPose(sprite, 0, 0, &root);
    SkinOf(e)->always_update = 0;
    float* scale = static_cast<Transform*>(Component_Get(&app, root, KST_TYPE_TRANSFORM))->scale;
    // The x and y scale of 2 stretch the sphere; the z scale of 10 would inflate it fivefold
    // further if it were read.
    scale[0] = scale[1] = 2, scale[2] = 10;
    Prepare(OrthoView());
    const SkinItem* item = ItemOf(e);
    ASSERT_NE(item, nullptr);
    // The quad's bounds have a half diagonal of √0.5; the tip inherits the
    // same stretch, and both bones carry the bounds' centre to the origin.
    float expected = 2.0f * std::sqrt(0.5f) * 1.0001f + 1e-6f;
    EXPECT_NEAR(item->bone_radius, expected, 1e-5f);
    ExpectPoint(item->bone_center, 0, 0, "centre");
}

TEST_F(DeformTest, SkinsWhoseBonesAreNotAllThereDrawAsOrdinarySprites) {
    struct Case {
        const char* name;
        int bones_listed;  // entities in the bone list (of two bones)
        int kill;          // index of a listed bone to destroy, -1 none
        int has_item;
    };
    // Only the first two listed entities stand for the two bones, so a destroyed third entry
    // leaves the skin whole.
    const Case cases[] = {
        {"every bone", 2, -1, 1},
        {"one bone short", 1, -1, 0},
        {"empty list", 0, -1, 0},
        {"a destroyed bone", 2, 1, 0},
        {"a destroyed entry past the bones", 3, 2, 1},
    };
    for (const Case& c : cases) {
        uint32_t sprite = SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0))));
        Entity e = Skinned(sprite, 0, 0);
        // The three bone entities have no parent; the resize below keeps only the first
        // bones_listed of them.
        std::vector<Entity> bones = {Child(0, "root"), Child(0, "tip", 0, 0.1f), Child(0, "spare")};
        bones.resize(size_t(c.bones_listed));
        ASSERT_EQ(SpriteSkin_SetBones(&app, e, bones.data(), int32_t(bones.size())), 1);
        if (c.kill >= 0) Entity_Destroy(&app, bones[size_t(c.kill)]);
        int32_t pairs = 0;
        SortPair* sorted = Prepare(OrthoView(), &pairs);
        EXPECT_EQ(ItemOf(e) != nullptr, c.has_item == 1) << c.name;
        // Exactly one draw pair appears whether or not a skin item exists, since the sprite path
        // still draws the skin.
        ASSERT_EQ(pairs, 1) << c.name;
        const ViewItem& item = Render_ViewItems(&app)[sorted[0].index];
        EXPECT_EQ(item.type, DRAW_TYPE_TRIANGLES) << c.name;
        // Without an item, the sprite path draws the skin in its bind pose.
        EXPECT_EQ(item.instance_source, c.has_item ? INSTANCE_PREPARED : INSTANCE_SKIN) << c.name;
        EndFrame();
        Entity_Destroy(&app, e);
        // Destroying the skin and its bone entities keeps later cases from seeing leftover
        // entities.
        for (Entity b : bones) Entity_Destroy(&app, b);
    }
}

TEST_F(DeformTest, ASkinWithoutBonesDrawsInItsBindPoseWhereTheEntityIs) {
    Entity e = Skinned(SkinnedSprite(QuadSkin()), 2, 3);
    // The quad skin has no bones, so any listed entity goes unused.
    Entity listed[1] = {Child(0, "anything")};
    ASSERT_EQ(SpriteSkin_SetBones(&app, e, listed, 1), 1);
    SkinOf(e)->always_update = 0;
    int32_t pairs = 0;
    Prepare(OrthoView(), &pairs);
    const SkinItem* item = ItemOf(e);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->deformed);  // its bone sphere lies where it is drawn
    EXPECT_EQ(pairs, 1);
    // Vertex 0 at local (-0.5, -0.5) lands at (1.5, 2.5) for an entity at (2, 3); flip x mirrors
    // it to (2.5, 2.5).
    ExpectPoint(DeformedVertex(item, 0), 1.5f, 2.5f, "unflipped");
    EndFrame();
    RendererOf(e)->flip_x = 1;
    Prepare(OrthoView());
    ExpectPoint(DeformedVertex(ItemOf(e), 0), 2.5f, 2.5f, "flipped");
}

TEST_F(DeformTest, AutoRebindBindsBonesWhenTheSpriteChanges) {
    uint32_t sprite = SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0))));
    // The entity starts on a sprite without a skin, so auto rebind has nothing to bind yet.
    Entity e = Skinned(MakeSprite(), 0, 0);
    Entity root = Child(e, "root");
    Child(root, "tip", 0, 0.1f);
    // Bones are looked up below the entity itself, where "root" and its "tip" child live.
    SkinOf(e)->root_bone = e;
    SkinOf(e)->auto_rebind = 1;
    Prepare(OrthoView());
    EXPECT_EQ(ItemOf(e), nullptr);  // no skin, nothing bound
    EndFrame();
    // Swapping in the skinned sprite is the change that makes the next Prepare bind the bones.
    RendererOf(e)->sprite = sprite;
    Prepare(OrthoView());
    EXPECT_NE(ItemOf(e), nullptr);
    EXPECT_EQ(SkinOf(e)->bound_sprite, int32_t(sprite));
    int32_t n = 0;
    ASSERT_NE(SpriteSkin_GetBones(&app, e, &n), nullptr);
    // The first bound bone is the entity named "root", matching the spec's bone 0.
    EXPECT_EQ(SpriteSkin_GetBones(&app, e, &n)[0], root);
}

struct WorkerCase {
    // Bone and vertex counts for each of the two skinned entities in one case.
    int32_t bones[2];
    int32_t vertices[2];
};

// A strip of `vertices` vertices whose vertex i leans on bones i and i + 1.
SkinSpec Strip(int32_t vertices, int32_t bones) {
    SkinSpec s;
    for (int32_t i = 0; i < vertices; i++) {
        s.vertices.push_back(float(i % 2) * 100.0f);
        // Vertices alternate between x = 0 and x = 100 and climb two at a time; with 4 vertices y
        // runs 0, 0, 50, 50.
        s.vertices.push_back(float(i / 2) * 100.0f / float(vertices / 2));
    }
    // Each consecutive triple forms a triangle, giving vertices - 2 triangles.
    for (int32_t i = 0; i + 2 < vertices; i++) s.indices.insert(s.indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
    for (int32_t b = 0; b < bones; b++) s.AddBone(("b" + std::to_string(b)).c_str(), -1, 50, float(b));
    for (int32_t i = 0; i < vertices; i++)
        s.weights.push_back({{uint16_t(i % bones), uint16_t((i + 1) % bones), 0, 0}, {0.6f, 0.4f, 0, 0}});
    return s;
}

TEST_F(DeformTest, WorkersWriteTheSameRowsAtTheThresholds) {
    const WorkerCase cases[] = {
        {{512, 512}, {2048, 2048}},  // 1,024 bones and 4,096 vertices: both passes in jobs
        {{512, 511}, {2048, 2047}},  // one short of each: serial
    };
    for (const WorkerCase& c : cases) {
        std::vector<Entity> all;
        for (int k = 0; k < 2; k++) {
            std::vector<Entity> bones;
            for (int32_t b = 0; b < c.bones[k]; b++)
                bones.push_back(Child(0, "bone", float(b % 7) * 0.1f, float(k), float(b % 13) * 5.0f));
            Entity e = Skinned(SkinnedSprite(Strip(c.vertices[k], c.bones[k])), 0, 0, bones);
            all.push_back(e);
            all.insert(all.end(), bones.begin(), bones.end());
        }
        std::vector<SpriteInstance> rows[2];
        std::vector<float> matrices[2];
        for (int run = 0; run < 2; run++) {
            // Run 0 uses no workers and run 1 uses four, and both runs must write byte-identical
            // triangle rows and bone matrices.
            ASSERT_TRUE(Test_StartWorkers(&app, run == 0 ? 0 : 4));
            Prepare(OrthoView());
            const SkinState& s = app.renderer->skins;
            int32_t triangles = 0, bones = 0;
            for (int32_t i = 0; i < s.item_count; i++) {
                triangles += s.items[i].triangle_count;
                bones += s.items[i].bake->bone_count;
                EXPECT_TRUE(s.items[i].deformed);
            }
            ASSERT_EQ(s.item_count, 2);
            // Triangle rows are stored one SpriteInstance per triangle, so the per-item triangle
            // counts sum to the rows copied.
            rows[run].assign(s.triangles, s.triangles + triangles);
            // Each bone contributes 16 floats to the bone matrix array.
            matrices[run].assign(s.bone_matrices, s.bone_matrices + size_t(bones) * 16);
            EndFrame();
        }
        EXPECT_EQ(memcmp(rows[0].data(), rows[1].data(), rows[0].size() * sizeof(SpriteInstance)), 0) << c.bones[1];
        EXPECT_EQ(matrices[0], matrices[1]) << c.bones[1];
        for (Entity e : all) Entity_Destroy(&app, e);
        // Going back to zero workers leaves the next case and later tests serial.
        ASSERT_TRUE(Test_StartWorkers(&app, 0));
    }
}

TEST_F(DeformTest, NonFiniteBonesAndDyingBonesStayBounded) {
    Entity root;
    Entity e = AtBindPose(SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(0)))), 0, 0, &root);
    static_cast<Transform*>(Component_Get(&app, root, KST_TYPE_TRANSFORM))->position[0] = NAN;
    int32_t pairs = -1;
    Prepare(OrthoView(), &pairs);
    ASSERT_NE(ItemOf(e), nullptr);
    // A NaN bone position carries through to the deformed vertex.
    EXPECT_TRUE(std::isnan(DeformedVertex(ItemOf(e), 0)[0]));
    EndFrame();
    static_cast<Transform*>(Component_Get(&app, root, KST_TYPE_TRANSFORM))->scale[0] = INFINITY;
    // The infinite scale frame has no pixel expectation; Prepare and EndFrame only need to finish.
    Prepare(OrthoView(), &pairs);
    EndFrame();
    Entity_Destroy(&app, root);  // and the tip below it
    Prepare(OrthoView(), &pairs);
    EXPECT_EQ(ItemOf(e), nullptr);
    // With its bones gone the skin has no item but is still drawn once.
    EXPECT_EQ(pairs, 1);  // the bind pose through the sprite path
}

// ------------------------------------------------------------ immediate mode

class AddSkinTest : public DeformTest {
protected:
    RenderList* list = nullptr;
    void SetUp() override {
        DeformTest::SetUp();
        list = Render_FrameList(&app);
        ASSERT_NE(list, nullptr);
    }
    SpriteSkinDraw Draw(uint32_t sprite, const float* matrices, int32_t count) {
        // Defaults to a white tint and an identity world matrix, so tests set only what they
        // check.
        SpriteSkinDraw d{};
        d.sprite = int32_t(sprite);
        d.bone_matrices = matrices;
        d.bone_matrix_count = count;
        d.color[0] = d.color[1] = d.color[2] = d.color[3] = 1;
        Identity(d.world);
        return d;
    }
    int32_t Entries() { return list->arrays[RENDER_LIST_ENTRIES].count; }
    int32_t Rows() { return list->arrays[RENDER_LIST_SPRITE_INSTANCES].count; }
    // Requires at least one entry, since it indexes Entries() - 1.
    const DrawEntry& Last() { return RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES)[Entries() - 1]; }
    const float* Row(int32_t r) {
        // Viewed as floats, a triangle row starts with its three corner positions, three floats
        // each.
        return reinterpret_cast<const float*>(&RenderList_Rows<SpriteInstance>(list, RENDER_LIST_SPRITE_INSTANCES)[r]);
    }
};

TEST_F(AddSkinTest, DeformsByTheGivenMatricesIntoOneTriangleEntry) {
    uint32_t sprite = SkinnedSprite(TwoBones(std::vector<SkinWeight>(4, OnBone(1))));
    // Both bones one unit right of their bind poses.
    float m[32];
    // The root moves from (0, 0) to (1, 0) and the tip from its bind (0, 0.1) to (1, 0.1), both
    // one unit right.
    Translation(m, 1, 0);
    Translation(m + 16, 1, 0.1f);
    SpriteSkinDraw d = Draw(sprite, m, 1);
    // Each of the three rejected calls returns 0 and adds no entry or row.
    EXPECT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 0);  // fewer matrices than bones
    d.bone_matrices = nullptr;
    d.bone_matrix_count = 2;
    EXPECT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 0);
    d.bone_matrices = m;
    d.sprite = int32_t(MakeSprite());
    EXPECT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 0);  // no skin
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(Rows(), 0);

    d.sprite = int32_t(sprite);
    d.mask_interaction = 3;
    d.occlusion = 2;
    d.sorting_layer = 0;
    d.order_in_layer = 7;
    ASSERT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 1);
    const DrawEntry& e = Last();
    EXPECT_EQ(e.triangle_form, 1);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.first, 0);
    // The stored entry carries mask interaction 0 although 3 was passed.
    EXPECT_EQ(e.mask_interaction, 0);
    EXPECT_EQ(e.occlusion, 2);
    EXPECT_EQ(e.order_in_layer, 7);
    EXPECT_EQ(e.silhouette, 0);  // colour (0, 0, 0, 0) and material 0: the default silhouette
    EXPECT_EQ(e.has_sort_point, 1);
    EXPECT_NEAR(e.sphere_center[0], 1.0f, 1e-6f);
    // The sphere centre follows the one unit shift, and its radius is the quad's half diagonal
    // √0.5.
    EXPECT_NEAR(e.sphere_radius, std::sqrt(0.5f), 1e-6f);
    // Triangle (0, 1, 2): the baked corners moved one unit right.
    ExpectPoint(Row(0), 0.5f, -0.5f, "P0");
    ExpectPoint(Row(0) + 3, 1.5f, -0.5f, "P1");
    EXPECT_EQ(Rows(), 2);

    d.silhouette_color[0] = 1;
    d.silhouette_color[3] = 1;
    ASSERT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 1);
    EXPECT_NE(Last().silhouette, 0);
    // The second skin appends after the first one's two rows, so its first row is 2.
    EXPECT_EQ(Last().first, 2);
}

TEST_F(AddSkinTest, ASkinWithoutBonesDrawsAtTheCallsMatrixMirroredByItsFlips) {
    uint32_t sprite = SkinnedSprite(QuadSkin());
    float unused[16];
    Identity(unused);
    SpriteSkinDraw d = Draw(sprite, unused, 0);
    // Vertex 0 at local (-0.5, -0.5) is mirrored by flip y to (-0.5, 0.5) and moved by (2, 3) to
    // (1.5, 3.5).
    Translation(d.world, 2, 3);
    d.flip_y = 1;
    ASSERT_EQ(RenderList_AddSpriteSkin(&app, list, &d), 1);
    ExpectPoint(Row(0), 1.5f, 3.5f, "vertex 0 mirrored below the entity's x axis");
}

TEST_F(AddSkinTest, SkinnedSpritesAddedAsSpritesDrawTheirBindPose) {
    uint32_t sprite = SkinnedSprite(QuadSkin());
    SpriteDrawParams p{};
    p.sprite = sprite;
    Translation(p.world, 2, 3);
    p.color[0] = p.color[1] = p.color[2] = p.color[3] = 1;
    RenderList_AddSprite(&app, list, &p);
    ASSERT_EQ(Entries(), 1);
    EXPECT_EQ(Last().triangle_form, 1);
    EXPECT_EQ(Last().count, 2);
    // Row 1 is the second triangle, whose first corner at local (0.5, -0.5) lands at (2.5, 2.5).
    ExpectPoint(Row(1), 2.5f, 2.5f, "vertex 1");
    p.draw_mode = 1;  // sliced: the skin is not used
    RenderList_AddSprite(&app, list, &p);
    ASSERT_EQ(Entries(), 2);
    EXPECT_EQ(Last().triangle_form, 0);
}

TEST_F(AddSkinTest, BatchesKeepSkinnedTrianglesAndQuadsInSeparateRuns) {
    uint32_t skinned = SkinnedSprite(QuadSkin()), plain = MakeSprite();
    const uint32_t sprites[4] = {skinned, skinned, plain, skinned};
    float matrices[64];
    // Sprite i is moved i units right.
    for (int i = 0; i < 4; i++) Translation(matrices + i * 16, float(i), 0);
    SpriteBatchParams b{};
    b.base.color[0] = b.base.color[1] = b.base.color[2] = b.base.color[3] = 1;
    b.matrices = matrices;
    b.sprites = sprites;
    b.count = 4;
    RenderList_AddSpriteBatch(&app, list, &b);
    ASSERT_EQ(Entries(), 3);
    const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
    // Two adjacent skinned sprites share one triangle run of 2 x 2 rows, the plain sprite adds one
    // quad row, and the last skinned sprite adds 2 rows, 7 rows in all.
    const int32_t forms[3] = {1, 0, 1}, counts[3] = {4, 1, 2};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(e[i].triangle_form, forms[i]) << i;
        EXPECT_EQ(e[i].count, counts[i]) << i;
    }
    EXPECT_EQ(Rows(), 7);
    // Row 2 is the second skinned sprite's first triangle, whose corner at local (-0.5, -0.5)
    // moves one unit right to (0.5, -0.5).
    ExpectPoint(Row(2), 0.5f, -0.5f, "the second skinned sprite, one unit right");
}

}  // namespace
