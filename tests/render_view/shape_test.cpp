// Sprite shapes: the render-list adder and the shape pieces of a view, fed
// with hand-made geometry.
#include <cmath>
#include <map>
#include <memory>

#include "render/submit/shape_submit.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_renderer.h"
#include "tests/render_view/view_fixture.h"

namespace {

// A unit square (0, 0)-(1, 1) as a fill of two triangles, then an edge
// triangle, an empty batch, a batch of an unknown sprite and one whose range
// runs past the indices: two drawable batches.
struct HandMadeShape {
    HandMadeShape(const HandMadeShape&) = delete;  // the geometry points into the record
    SpriteShapeVertex vertices[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
    uint32_t indices[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    SpriteShapeBatch batches[5] = {};
    SpriteShapeGeometry geometry{};
    HandMadeShape(uint32_t fill_sprite, uint32_t edge_sprite) {
        batches[0] = {fill_sprite, 0, 6, 1, SPRITE_SHAPE_FILL_ORDER};
        batches[1] = {edge_sprite, 6, 3, 0, 0};
        batches[2] = {edge_sprite, 9, 0, 0, 1};
        batches[3] = {9999, 6, 3, 0, 2};
        batches[4] = {edge_sprite, 6, 6, 0, 3};
        geometry.vertices = vertices;
        geometry.vertex_count = 4;
        geometry.indices = indices;
        geometry.index_count = 9;
        geometry.batches = batches;
        geometry.batch_count = 5;
        geometry.max_x = geometry.max_y = 1.0f;
    }
};

class ShapeTest : public ViewTest {
protected:
    uint32_t fill_sprite = 0, edge_sprite = 0;
    void SetUp() override {
        ViewTest::SetUp();
        // One sprite for fill and edge, packed on an atlas page: its draw
        // record has the page's texture, its own record texture_a.
        fill_sprite = edge_sprite = MakeSprite(texture_a);
        const float rect[4] = {0, 0, 100, 100};
        ASSERT_EQ(Asset_BindSpriteDraw(app.assets, edge_sprite, 1, texture_b, rect, 1.0f), 1);
    }
};

const float* Row(const SpriteInstance& row) { return row.c0; }

TEST_F(ShapeTest, AdderWritesOneEntryPerDrawableBatch) {
    HandMadeShape shape(fill_sprite, edge_sprite);
    RenderList* list = RenderList_Create();
    ASSERT_NE(list, nullptr);
    SpriteShapeRenderer r{};
    SpriteShapeRenderer_OnAdd(&app, &r, 0);
    r.sorting_layer = 0;
    r.order_in_layer = 7;
    r.unlit = 1;
    float world[16];
    Translation(world, 10, 20, 5);
    world[0] = world[5] = 2.0f;

    ASSERT_EQ(RenderList_AddSpriteShape(&app, list, &shape.geometry, world, &r), 2);
    ASSERT_EQ(list->arrays[RENDER_LIST_ENTRIES].count, 2);
    ASSERT_EQ(list->arrays[RENDER_LIST_SPRITE_INSTANCES].count, 3);
    const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
    // The fill draws with the sprite's own texture, the edge with its atlas page.
    EXPECT_EQ(e[0].texture, int32_t(texture_a));
    EXPECT_EQ(e[0].own_texture, 1);
    EXPECT_EQ(e[1].texture, int32_t(texture_b));
    EXPECT_EQ(e[1].own_texture, 0);
    const int32_t counts[2] = {2, 1}, firsts[2] = {0, 2}, orders[2] = {0, 1};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].kind, DRAW_ENTRY_SPRITES);
        EXPECT_EQ(e[i].triangle_form, 1);
        EXPECT_EQ(e[i].count, counts[i]);
        EXPECT_EQ(e[i].first, firsts[i]);
        EXPECT_EQ(e[i].has_order, 1);
        EXPECT_EQ(e[i].order, orders[i]);
        EXPECT_EQ(e[i].has_sort_point, 1);
        EXPECT_FLOAT_EQ(e[i].sort_point[0], 10.0f);
        EXPECT_FLOAT_EQ(e[i].sort_point[1], 20.0f);
        EXPECT_EQ(e[i].order_in_layer, 7);
        EXPECT_EQ(e[i].unlit, 1);
        // The local bounds through the matrix: a 2 x 2 box at (10, 20).
        EXPECT_FLOAT_EQ(e[i].sphere_center[0], 11.0f);
        EXPECT_FLOAT_EQ(e[i].sphere_center[1], 21.0f);
        EXPECT_FLOAT_EQ(e[i].sphere_radius, std::sqrt(2.0f));
    }
    // Triangle form: positions through the world matrix, the vertices' uv,
    // then the white colour as half floats.
    const SpriteInstance* rows = RenderList_Rows<SpriteInstance>(list, RENDER_LIST_SPRITE_INSTANCES);
    const float second[20] = {10, 20, 5, 12, 22, 5, 10, 22, 5, 0, 0, 1, 1, 0, 1, 0};
    for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(Row(rows[1])[k], second[k]) << k;
    uint32_t color[2];
    memcpy(color, Row(rows[1]) + 16, sizeof color);
    EXPECT_EQ(color[0], 0x3C003C00u);
    EXPECT_EQ(color[1], 0x3C003C00u);
    RenderList_Destroy(list);
}

TEST_F(ShapeTest, AdderKeepsOnlyTheShapeOcclusionAndMaskModes) {
    HandMadeShape shape(fill_sprite, edge_sprite);
    float world[16];
    Identity(world);
    struct Case {
        int32_t occlusion, mask;
        uint8_t stored_occlusion, stored_mask;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 0, 2}, {3, 3, 3, 0}, {4, -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occlusion);
        RenderList* list = RenderList_Create();
        SpriteShapeRenderer r{};
        r.occlusion = c.occlusion;
        r.mask_interaction = c.mask;
        ASSERT_EQ(RenderList_AddSpriteShape(&app, list, &shape.geometry, world, &r), 2);
        const DrawEntry& e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES)[0];
        EXPECT_EQ(e.occlusion, c.stored_occlusion);
        EXPECT_EQ(e.mask_interaction, c.stored_mask);
        RenderList_Destroy(list);
    }
}

TEST_F(ShapeTest, AdderRefusesNullArguments) {
    HandMadeShape shape(fill_sprite, edge_sprite);
    RenderList* list = RenderList_Create();
    SpriteShapeRenderer r{};
    float world[16];
    Identity(world);
    EXPECT_EQ(RenderList_AddSpriteShape(nullptr, list, &shape.geometry, world, &r), 0);
    EXPECT_EQ(RenderList_AddSpriteShape(&app, nullptr, &shape.geometry, world, &r), 0);
    EXPECT_EQ(RenderList_AddSpriteShape(&app, list, nullptr, world, &r), 0);
    EXPECT_EQ(RenderList_AddSpriteShape(&app, list, &shape.geometry, nullptr, &r), 0);
    EXPECT_EQ(RenderList_AddSpriteShape(&app, list, &shape.geometry, world, nullptr), 0);
    EXPECT_EQ(list->arrays[RENDER_LIST_ENTRIES].count, 0);
    RenderList_Destroy(list);
}

// The geometry views see, by entity, and how often they asked for it.
std::map<Entity, const SpriteShapeGeometry*> g_shapes;
int g_asked = 0;
const SpriteShapeGeometry* HandMadeGeometry(App*, Entity entity) {
    g_asked++;
    auto found = g_shapes.find(entity);
    return found == g_shapes.end() ? nullptr : found->second;
}

class ShapeViewTest : public ShapeTest {
protected:
    std::unique_ptr<HandMadeShape> shape;
    void SetUp() override {
        ShapeTest::SetUp();
        shape = std::make_unique<HandMadeShape>(fill_sprite, edge_sprite);
        g_shapes.clear();
        g_asked = 0;
        app.renderer->shape_geometry = HandMadeGeometry;
    }
    Entity AddShape(float x, float y, int32_t order) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        Component_Add(&app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER);
        static_cast<SpriteShapeRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_SHAPE_RENDERER))->order_in_layer =
            order;
        g_shapes[e] = &shape->geometry;
        return e;
    }
    const ViewItem& Item(const SortPair& p) { return Render_ViewItems(&app)[p.index]; }
};

TEST_F(ShapeViewTest, AViewDrawsTheShapePiecesOfEnabledControllers) {
    AddShape(0, 0, 1);
    Entity disabled = AddShape(5, 0, 0);
    Component_SetEnabled(&app, disabled, KST_TYPE_SPRITE_SHAPE_CONTROLLER, 0);
    AddSprite(MakeSprite(texture_a), 0, 0, 0, 0);

    RenderView view = OrthoView();
    std::vector<SortPair> pairs = Prepare(view);
    // The sprite (order 0) first, then the shape's fill and edge by segment.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(Item(pairs[0]).type, DRAW_TYPE_SPRITE);
    const int32_t counts[2] = {2, 1}, textures[2] = {int32_t(texture_a), int32_t(texture_b)};
    for (int i = 0; i < 2; i++) {
        const ViewItem& item = Item(pairs[1 + i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(item.type, DRAW_TYPE_TRIANGLES);
        EXPECT_EQ(item.instance_source, INSTANCE_PREPARED);
        EXPECT_EQ(item.count, counts[i]);
        EXPECT_EQ(item.texture, textures[i]);
        EXPECT_EQ(item.own_texture, i == 0 ? 1 : 0);
        EXPECT_EQ(item.key & 0x3FFFu, uint64_t(i));
        ASSERT_NE(item.source, nullptr);
    }
    // Only the enabled controller's shape was asked for.
    EXPECT_EQ(g_asked, 1);

    // A second view of the same frame reuses the pieces.
    Prepare(view);
    EXPECT_EQ(g_asked, 1);
}

TEST_F(ShapeViewTest, ShapesOutsideTheViewOrOnExcludedLayersAreLeftOut) {
    Entity shape_entity = AddShape(500, 0, 0);
    RenderView view = OrthoView();
    int32_t culled = -1;
    EXPECT_TRUE(Prepare(view, &culled).empty());

    Render_EndFrame(&app);
    Transform* t = static_cast<Transform*>(Component_Get(&app, shape_entity, KST_TYPE_TRANSFORM));
    t->position[0] = 0.0f;
    EXPECT_EQ(Prepare(view).size(), 2u);

    Entity_SetLayer(&app, shape_entity, 3);
    view.excluded_layers = 1u << 3;
    EXPECT_TRUE(Prepare(view).empty());
}

}  // namespace
