// A closed sprite shape on the built-in closed profile (white fill, grey
// striped edge tiles) and an open one on a profile file whose edge sprite is
// striped red and yellow, with a green and a blue corner sprite, drawn by the
// camera loop and read back. The closed shape also bakes its polygon collider,
// and a falling box comes to rest on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/prefab/prefab.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/physics2d.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/shape/sprite_shape_renderer.h"
#include "tests/common/camera_readback.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/objects/tile_objects.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiles/tile.h"

namespace {

constexpr int kWidth = 384, kHeight = 256;  // 6 x 4 units at 64 pixels each
const char kMeta[] = "KST_META 1\nfilter point\npixels_per_unit 64\n";
const TestRgba kRed{220, 30, 30, 255}, kYellow{240, 220, 40, 255}, kGreen{30, 200, 60, 255},
    kBlue{40, 70, 230, 255};

// 16 x 16 pixels: rows 0-3 and 12-15 in `outer`, the rest in `inner`.
std::string Stripes(const TestRgba& outer, const TestRgba& inner) {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const TestRgba& c = (y < 4 || y > 11) ? outer : inner;
            uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = uint8_t(c.a);
        }
    return asset_test::EncodePng(16, 16, rgba);
}

void ExpectColor(const TestRgba& got, const TestRgba& want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// A shape with a renderer at (x, 0) on the profile, on the default square.
Entity AddShape(App* app, float x, const char* profile) {
    Entity e = Entity_Create(app);
    static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM))->position[0] = x;
    auto* c = static_cast<SpriteShapeController*>(Component_Add(app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    c->profile = SpriteShapeProfile_Load(app, profile);
    Component_Add(app, e, KST_TYPE_SPRITE_SHAPE_RENDERER);
    return e;
}

}  // namespace

TEST(ShapeDraw, FillEdgeTilesAndCorners) {
    TestCameraReadback frame("kst_shape_draw_");
    frame.Write("Assets/Sprites/kenar.png", Stripes(kRed, kYellow));
    frame.Write("Assets/Sprites/kenar.png.meta", kMeta);
    frame.Write("Assets/Sprites/kose_yesil.png", Stripes(kGreen, kGreen));
    frame.Write("Assets/Sprites/kose_yesil.png.meta", kMeta);
    frame.Write("Assets/Sprites/kose_mavi.png", Stripes(kBlue, kBlue));
    frame.Write("Assets/Sprites/kose_mavi.png.meta", kMeta);
    frame.Write("Assets/Shapes/kenar.shape",
                "KST_SPRITE_SHAPE_PROFILE 1\nfill none 0\nuse_sprite_borders 0\nrange -180 180 0\n"
                "  sprite \"Assets/Sprites/kenar.png\"\n"
                "corner dis_sol_ust \"Assets/Sprites/kose_yesil.png\"\n"
                "corner dis_sag_ust \"Assets/Sprites/kose_mavi.png\"\n");
    ASSERT_EQ(frame.Start(kWidth, kHeight), 1);
    App* app = &frame.app;
    frame.AddCamera(0, 0, 2);

    auto shape = [&](float x, const char* profile) { return AddShape(app, x, profile); };
    // The closed shape: the default square of side 2, centred at (-1.6, 0).
    Entity closed = shape(-1.6f, "builtin:Kapali Sekil");
    Component_Add(app, closed, KST_TYPE_POLYGON_COLLIDER2D);
    // The open one: up, right and down, with corners at its two upper points.
    Entity open = shape(0, "Assets/Shapes/kenar.shape");
    ASSERT_EQ(SpriteShapeProfile_Found(app, static_cast<SpriteShapeController*>(
                                                Component_Get(app, open, KST_TYPE_SPRITE_SHAPE_CONTROLLER))->profile),
              1);
    {
        auto* c = static_cast<SpriteShapeController*>(Component_Get(app, open, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
        c->open_ended = 1;
        std::vector<SplinePoint> points(4);
        const float xy[4][2] = {{0.4f, -1}, {0.4f, 1}, {2.6f, 1}, {2.6f, -1}};
        for (int i = 0; i < 4; i++) Spline_DefaultPoint(&points[size_t(i)], xy[i][0], xy[i][1], 0);
        ASSERT_EQ(Spline_Set(app, c->spline, points.data(), 4), 1);
    }
    SpriteShapes_Update(app);

    // The baked collider holds the closed square's corners.
    auto* polygon = static_cast<PolygonCollider2D*>(Component_Get(app, closed, KST_TYPE_POLYGON_COLLIDER2D));
    float baked[16] = {};
    ASSERT_EQ(PolygonCollider2D_GetPoints(app, polygon, baked, 8), 4);
    const float square[8] = {-1, -1, -1, 1, 1, 1, 1, -1};
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(baked[i], square[i]) << i;
    const SpriteShapeGeometry* g = SpriteShape_Geometry(app, open);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->corner_count, 2);
    EXPECT_EQ(g->edge_run_count, 3);

    std::vector<uint8_t> pixels = frame.Frame("shapes");
    auto at = [&](float x, float y) {
        return frame.At(pixels, int((x + 3) * 64), int((2 - y) * 64));
    };
    const TestRgba background = frame.At(pixels, 1, 1);
    ExpectColor(background, frame.At(pixels, kWidth / 2, kHeight - 2), 2, "the camera's background");
    // Closed shape: white fill inside, the grey stripe's light middle on the
    // outline and its dark outer rows just outside it, black beyond.
    ExpectColor(at(-1.6f, 0), {255, 255, 255, 255}, 2, "fill");
    ExpectColor(at(-1.1f, -0.5f), {255, 255, 255, 255}, 2, "fill near the edge");
    ExpectColor(at(-2.6f + 0.01f, 0.3f), {240, 240, 240, 255}, 3, "left edge middle");
    ExpectColor(at(-2.6f - 0.11f, 0.3f), {140, 140, 140, 255}, 3, "left edge outer stripe");
    ExpectColor(at(-1.6f, 1 + 0.11f), {140, 140, 140, 255}, 3, "top edge outer stripe");
    ExpectColor(at(-1.6f, 1 - 0.02f), {240, 240, 240, 255}, 3, "top edge middle");
    ExpectColor(at(-2.8f, 0), background, 2, "outside");
    // Open shape: striped edge tiles, the tops outward (red outer rows), no fill.
    ExpectColor(at(0.4f, -0.2f), kYellow, 3, "left side middle");
    ExpectColor(at(0.4f - 0.1f, -0.2f), kRed, 3, "left side outer stripe");
    ExpectColor(at(1.5f, 1 + 0.1f), kRed, 3, "top outer stripe");
    ExpectColor(at(1.5f, 1), kYellow, 3, "top middle");
    ExpectColor(at(2.6f, -0.3f), kYellow, 3, "right side middle");
    ExpectColor(at(1.5f, 0), background, 2, "open shape has no fill");
    // The corner pieces sit on the two right-angle turns: green at the
    // top-left (outer top-left kind), blue at the top-right.
    ExpectColor(at(0.4f, 1), kGreen, 3, "top-left corner");
    ExpectColor(at(0.4f - 0.1f, 1 + 0.1f), kGreen, 3, "top-left corner's outer point");
    ExpectColor(at(2.6f, 1), kBlue, 3, "top-right corner");
    ExpectColor(at(2.6f + 0.1f, 1 + 0.1f), kBlue, 3, "top-right corner's outer point");

    // A box with a body, dropped above the closed shape, falls onto its baked
    // polygon collider and comes to rest on the square's top (y 1) plus half
    // its own height. The game steps the physics itself, sixty times a second.
    Entity box = Entity_Create(app);
    auto* box_transform = static_cast<Transform*>(Component_Add(app, box, KST_TYPE_TRANSFORM));
    box_transform->position[0] = -1.6f, box_transform->position[1] = 3;
    Component_Add(app, box, KST_TYPE_RIGIDBODY2D);
    Component_Add(app, box, KST_TYPE_BOX_COLLIDER2D);
    Physics2D_SetSimulationMode(app, 2);
    for (int step = 0; step < 600; step++) {
        SpriteShapes_Update(app);
        ASSERT_EQ(Physics2D_Simulate(app, 1.0f / 60), 1);
        if (Rigidbody2D_IsSleeping(static_cast<Rigidbody2D*>(Component_Get(app, box, KST_TYPE_RIGIDBODY2D)))) break;
    }
    Physics2DStats stats;
    Physics2D_Stats(&stats, app);
    EXPECT_EQ(stats.bodies, 1);
    const auto* body = static_cast<const Rigidbody2D*>(Component_Get(app, box, KST_TYPE_RIGIDBODY2D));
    const auto* rest = static_cast<const Transform*>(Component_Get(app, box, KST_TYPE_TRANSFORM));
    EXPECT_TRUE(Rigidbody2D_IsSleeping(body) || (std::abs(body->velocity[0]) < 0.01f && std::abs(body->velocity[1]) < 0.01f))
        << "velocity " << body->velocity[0] << ", " << body->velocity[1];
    EXPECT_NEAR(rest->position[0], -1.6f, 0.02f);
    EXPECT_NEAR(rest->position[1], 1.5f, 0.05f);
    EXPECT_NEAR(rest->rotation[2], 0.0f, 0.5f);
}

// The world update syncs tile objects after the shape update, so a tile
// object's shape has no cache row when the view asks for its geometry. Its
// slot lies past the rows that the shape made first already has: the rows
// grow (and move) while the view is prepared, and both shapes still draw.
TEST(ShapeDraw, TileObjectShapeMadeAfterTheUpdateDrawsBesideAnEarlierShape) {
    TestCameraReadback frame("kst_shape_tile_object_");
    frame.Write("Assets/Sekil.prefab",
                "KST_PREFAB 1\nobject 1 0\nname \"Sekil\"\ncomponent SpriteShapeController 1\n"
                "field profile sprite_shape_profile \"builtin:Kapali Sekil\"\nend_component\n"
                "component SpriteShapeRenderer 1\nend_component\nend\n");
    ASSERT_EQ(frame.Start(kWidth, kHeight), 1);
    App* app = &frame.app;
    frame.AddCamera(0, 0, 2);
    // The first shape: the default square of side 2 at (-1.6, 0), at a low slot.
    AddShape(app, -1.6f, "builtin:Kapali Sekil");
    for (int i = 0; i < 80; i++) Entity_Create(app);
    // A tilemap whose cell (1, -1) holds a tile made from the shape prefab:
    // its object stands at (1.5, -0.5).
    Entity layer = Entity_Create(app);
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Add(app, layer, KST_TYPE_TILEMAP));
    const int32_t tile = Tile_Create(app);
    Tile_Get(app, tile)->prefab = int32_t(Prefab_Load(app, "Assets/Sekil.prefab"));
    Tile_Changed(app, tile);
    const int32_t cell[3] = {1, -1, 0};
    Tilemap_SetTile(app, tilemap, cell, tile);

    SpriteShapes_Update(app);  // the world update's order: shapes,
    Tilemap_SyncObjects(app);  // then tile objects
    tilemap = static_cast<Tilemap*>(Component_Get(app, layer, KST_TYPE_TILEMAP));
    Entity object = Tilemap_GetInstantiatedObject(app, tilemap, cell);
    ASSERT_NE(object, 0u);
    ASSERT_TRUE(Component_Has(app, object, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    ASSERT_GE(Entity_SlotOf(object), 64u) << "past the rows the first shape made";

    std::vector<uint8_t> pixels = frame.Frame("tile_object");
    auto at = [&](float x, float y) { return frame.At(pixels, int((x + 3) * 64), int((2 - y) * 64)); };
    ExpectColor(at(-1.6f, 0), {255, 255, 255, 255}, 2, "the first shape's fill");
    ExpectColor(at(1.5f, -0.5f), {255, 255, 255, 255}, 2, "the tile object's fill");
    ExpectColor(at(0, 1.5f), frame.At(pixels, 1, 1), 2, "between and above them");
}
