// One caster into view caster records: own points, collider pieces, mirroring,
// trimming, the sprite ground line and shadow reach culling.
#include "tests/lighting/lighting_fixture.h"

#include <array>

#include "physics2d/colliders/colliders.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tests/assets/asset_test_support.h"

namespace {

struct Built {
    int result = 0;
    std::vector<ViewCaster> casters;
    std::vector<ConvexPiece> pieces;
};

// Builds one caster with caster culling off (or as the renderer says).
Built Build(App* app, const ShadowCaster2D& caster, const float* world, const CasterSpriteInfo* sprite = nullptr,
            const ConvexPiece* given = nullptr, int32_t given_count = 0) {
    ViewInfo info;
    RenderView view = OrthoView();
    PrepareViewInfo(app->renderer, &view, &info);
    ViewCaster* casters = nullptr;
    ConvexPiece* pieces = nullptr;
    int32_t cc = 0, ccap = 0, pc = 0, pcap = 0;
    CasterTarget target = {&casters, &cc, &ccap, &pieces, &pc, &pcap};
    Built b;
    b.result = BuildViewCaster(app, app->renderer, &info, &caster, world, sprite, given, given_count, 0, 0, &target);
    b.casters.assign(casters, casters + cc);
    b.pieces.assign(pieces, pieces + pc);
    free(casters);
    free(pieces);
    return b;
}

ShadowCaster2D OwnShape(std::vector<std::array<float, 2>> points) {
    ShadowCaster2D c{};
    ShadowCaster2D_OnAdd(nullptr, &c, 0);
    c.point_count = int32_t(points.size());
    for (size_t i = 0; i < points.size() && i < 32; i++) {
        c.points[i][0] = points[i][0];
        c.points[i][1] = points[i][1];
    }
    return c;
}

float TotalArea(const std::vector<ConvexPiece>& pieces) {
    float a = 0;
    for (const ConvexPiece& p : pieces) a += PieceArea(p);
    return a;
}

bool SharesEdge(const ConvexPiece& a, const ConvexPiece& b) {
    auto same = [](const float* p, const float* q) { return std::fabs(p[0] - q[0]) < 1e-5f && std::fabs(p[1] - q[1]) < 1e-5f; };
    for (int i = 0; i < a.count; i++)
        for (int j = 0; j < b.count; j++)
            if (same(a.points[i], b.points[(j + 1) % b.count]) && same(a.points[(i + 1) % a.count], b.points[j]))
                return true;
    return false;
}

}  // namespace

TEST_F(LightingTest, OwnPointsBecomeCounterClockwiseConvexPieces) {
    float identity[16], mirrored[16];
    Identity(identity);
    Identity(mirrored);
    mirrored[0] = -2;  // mirrored in x and stretched
    struct Case {
        const char* name;
        ShadowCaster2D caster;
        const float* world;
        int result;
        int min_pieces, max_pieces;
        float area;
    };
    ShadowCaster2D ignored = OwnShape({{0, 0}, {1, 0}, {1, 1}});
    ignored.casting_option = CASTER_IGNORED;
    ShadowCaster2D hostile = OwnShape({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    hostile.point_count = 1000;  // reads at most 32 points: the 28 zero points add nothing
    const Case cases[] = {
        {"two points", OwnShape({{0, 0}, {1, 1}}), identity, 0, 0, 0, 0},
        {"L", OwnShape({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), identity, 1, 2, 32, 3},
        {"pentagon", OwnShape({{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}), identity, 1, 1, 1, 5.0f},
        {"clockwise square", OwnShape({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), identity, 1, 1, 1, 1},
        {"mirrored square", OwnShape({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), mirrored, 1, 1, 1, 2},
        {"ignored", ignored, identity, 0, 0, 0, 0},
        {"negative count", OwnShape({{0, 0}, {1, 0}, {1, 1}}), identity, 1, 1, 1, 0.5f},
        {"hostile count", hostile, identity, 1, 1, 32, 1},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "negative count") c.caster.point_count = 3;
        Built b = Build(&app, c.caster, c.world);
        EXPECT_EQ(b.result, c.result);
        if (c.result != 1) {
            EXPECT_TRUE(b.casters.empty());
            continue;
        }
        ASSERT_EQ(b.casters.size(), 1u);
        EXPECT_GE(b.casters[0].piece_count, c.min_pieces);
        EXPECT_LE(b.casters[0].piece_count, c.max_pieces);
        for (const ConvexPiece& p : b.pieces) EXPECT_TRUE(ConvexCCW(p));
        EXPECT_NEAR(TotalArea(b.pieces), c.area, 1e-4f);
    }
    ShadowCaster2D negative = OwnShape({{0, 0}, {1, 0}, {1, 1}});
    negative.point_count = -5;
    EXPECT_EQ(Build(&app, negative, identity).result, 0);
}

TEST_F(LightingTest, ColliderPiecesCoverTheirShapes) {
    float world[16];
    Translation(world, 3, 4);
    CircleCollider2D circle{};
    circle.radius = 1;
    ConvexPiece pieces[64];
    int32_t n = ColliderWorldPieces(KST_TYPE_CIRCLE_COLLIDER2D, &circle, world, pieces, 64);
    // A 24-gon in fan pieces of at most 8 points, each sharing an edge with the next.
    ASSERT_EQ(n, 4);
    int points = 0;
    for (int32_t i = 0; i < n; i++) {
        EXPECT_TRUE(ConvexCCW(pieces[i]));
        EXPECT_LE(pieces[i].count, 8);
        points += pieces[i].count;
        for (int k = 0; k < pieces[i].count; k++)
            EXPECT_NEAR(std::hypot(pieces[i].points[k][0] - 3, pieces[i].points[k][1] - 4), 1.0f, 1e-5f);
        if (i > 0) {
            EXPECT_TRUE(SharesEdge(pieces[i - 1], pieces[i]));
        }
    }
    EXPECT_EQ(points, 24 + 3 + 3);  // 24 corners, P0 again in three pieces and 3 shared ends
    float area = 0;
    for (int32_t i = 0; i < n; i++) area += PieceArea(pieces[i]);
    EXPECT_NEAR(area, 12.0f * std::sin(3.14159265f / 12.0f), 1e-3f);  // the 24-gon's area

    BoxCollider2D box{};
    box.size[0] = 2;
    box.size[1] = 1;
    n = ColliderWorldPieces(KST_TYPE_BOX_COLLIDER2D, &box, world, pieces, 64);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pieces[0].count, 4);
    EXPECT_NEAR(PieceArea(pieces[0]), 2.0f, 1e-5f);

    CapsuleCollider2D capsule{};
    capsule.size[0] = 1;
    capsule.size[1] = 3;
    n = ColliderWorldPieces(KST_TYPE_CAPSULE_COLLIDER2D, &capsule, world, pieces, 64);
    ASSERT_GE(n, 2);
    area = 0;
    for (int32_t i = 0; i < n; i++) {
        EXPECT_TRUE(ConvexCCW(pieces[i]));
        area += PieceArea(pieces[i]);
    }
    EXPECT_NEAR(area, 2.0f + 3.14159f * 0.25f, 0.05f);  // a 1 x 2 box and a circle of radius 0.5
    EXPECT_EQ(ColliderWorldPieces(KST_TYPE_CIRCLE_COLLIDER2D, &circle, world, pieces, 2), 2);  // capacity holds
    EXPECT_EQ(ColliderWorldPieces(KST_TYPE_CIRCLE_COLLIDER2D, nullptr, world, pieces, 64), 0);

    // A polygon collider: one piece per convex piece of its outline, kept by the physics world.
    ConvexPiece outline[2] = {};
    outline[0].count = 3;
    const float triangle[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    memcpy(outline[0].points, triangle, sizeof triangle);
    outline[1] = outline[0];
    outline[1].points[0][0] = 2;  // clockwise: comes back counter-clockwise
    PolygonCollider2D polygon{};
    polygon.pieces = outline;
    polygon.piece_count = 2;
    n = ColliderWorldPieces(KST_TYPE_POLYGON_COLLIDER2D, &polygon, world, pieces, 64);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(pieces[0].points[0][0], 3.0f, 1e-5f);
    EXPECT_NEAR(pieces[0].points[0][1], 4.0f, 1e-5f);
    for (int32_t i = 0; i < n; i++) EXPECT_TRUE(ConvexCCW(pieces[i]));

    // A mirrored collider caster still gives counter-clockwise pieces.
    float mirrored[16];
    Identity(mirrored);
    mirrored[5] = -1;
    n = ColliderWorldPieces(KST_TYPE_BOX_COLLIDER2D, &box, mirrored, pieces, 64);
    ASSERT_EQ(n, 1);
    EXPECT_TRUE(ConvexCCW(pieces[0]));
    // Mirrored in x, the offset lands on the other side.
    Identity(mirrored);
    mirrored[0] = -1;
    box.offset[0] = 2;
    box.offset[1] = 1;
    n = ColliderWorldPieces(KST_TYPE_BOX_COLLIDER2D, &box, mirrored, pieces, 64);
    ASSERT_EQ(n, 1);
    EXPECT_TRUE(ConvexCCW(pieces[0]));
    float cx = 0, cy = 0;
    for (int k = 0; k < 4; k++) {
        cx += pieces[0].points[k][0] / 4;
        cy += pieces[0].points[k][1] / 4;
    }
    EXPECT_NEAR(cx, -2.0f, 1e-5f);
    EXPECT_NEAR(cy, 1.0f, 1e-5f);
}

TEST_F(LightingTest, TrimmingInsetsOuterEdgesAndDropsThinPieces) {
    float identity[16];
    Identity(identity);
    ShadowCaster2D square = OwnShape({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    square.trim_edge = 0.1f;
    Built b = Build(&app, square, identity);
    ASSERT_EQ(b.result, 1);
    EXPECT_NEAR(TotalArea(b.pieces), 0.64f, 1e-4f);
    ShadowCaster2D thin = OwnShape({{0, 0}, {4, 0}, {4, 0.2f}, {0, 0.2f}});
    thin.trim_edge = 0.15f;  // more than half its height
    EXPECT_EQ(Build(&app, thin, identity).result, 0);
}

TEST(CasterGround, BottomIsTheShapesFootAboveTheSpriteBottom) {
    asset_test::AssetFixture f("lighting_ground");
    auto png = [](int rows, int opaque_top) {
        std::vector<uint8_t> rgba(size_t(4) * rows * 4, 0);
        for (int y = 0; y < opaque_top; y++)
            for (int x = 0; x < 4; x++) rgba[(size_t(y) * 4 + x) * 4 + 3] = 255;
        return asset_test::EncodePng(4, rows, rgba);
    };
    struct Case {
        const char* file;
        int rows, opaque_top;
        float pivot_y;
        float expected;
    } cases[] = {
        {"feet.png", 10, 6, 0.5f, 0.4f},     // the shape reaches 0.1 of the height below the pivot
        {"high.png", 40, 1, 1.0f, 0.95f},    // 0.975 is cut to 0.95
        {"full.png", 10, 10, 0.5f, 0.0f},
        {"above.png", 10, 2, 0.5f, 0.0f},    // the lowest point is above the pivot
    };
    ShadowCaster2D caster{};
    ShadowCaster2D_OnAdd(nullptr, &caster, 0);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        index++;
        asset_test::WriteFile(f.Full(std::string("Assets/") + c.file), png(c.rows, c.opaque_top));
        char meta[200];
        snprintf(meta, sizeof meta, "KST_META 1\nguid 0123456789abcdef0123456789abc%03d\npixels_per_unit 4\npivot 0.5 %g\n",
                 index, double(c.pivot_y));
        asset_test::WriteFile(f.Full(std::string("Assets/") + c.file + ".meta"), meta);
        uint32_t sprite = Sprite_Load(&f.app, (std::string("Assets/") + c.file).c_str());
        ASSERT_NE(sprite, 0u);
        float bottom = -1;
        EXPECT_EQ(SpriteGroundBottom(&f.app, &caster, sprite, 1, &bottom), -1);  // not built yet, inside a job
        EXPECT_EQ(SpriteGroundBottom(&f.app, &caster, sprite, 0, &bottom), 0);
        EXPECT_NEAR(bottom, c.expected, 1e-4f);
        EXPECT_EQ(SpriteGroundBottom(&f.app, &caster, sprite, 1, &bottom), 0);  // cached now
        EXPECT_NEAR(bottom, c.expected, 1e-4f);
    }
}

TEST_F(LightingTest, CastersOutsideEveryShadowReachAreCulled) {
    AddBackdrop();
    SortingLayer_Add(&app, "Front");
    Light2D* light = AddLight(0, 0);
    light->outer_radius = 2;
    light->shadows_enabled = 1;
    AddSquareCaster(1, 0);      // inside the light
    AddSquareCaster(2.5f, 0);   // its radius reaches into the light's range
    AddSquareCaster(50, 50);    // in view, out of the light's reach
    AddSquareCaster(500, 0);    // out of view
    RenderView ortho = OrthoView(100);
    Prepare(ortho);
    EXPECT_EQ(Render_DebugViewCasters(&app), 2);
    EXPECT_EQ(Prep().reach_culling, 1);
    EXPECT_EQ(Prep().sphere_count, 1);

    // Perspective views cull no caster.
    RenderView perspective = ortho;
    perspective.orthographic = 0;
    Prepare(perspective);
    EXPECT_EQ(Prep().caster_culling, 0);
    EXPECT_EQ(Render_DebugViewCasters(&app), 4);

    // Sixty-five shadow lights: reach culling turns off, the extra reach covers the view.
    for (int i = 0; i < 64; i++) {
        Light2D* more = AddLight(-50 + float(i), -60);
        more->shadows_enabled = 1;
        more->shadow_height = 2;
    }
    Prepare(ortho);
    EXPECT_EQ(Prep().sphere_count, 65);
    EXPECT_EQ(Prep().reach_culling, 0);
    EXPECT_EQ(Prep().caster_culling, 1);
    EXPECT_EQ(Render_DebugViewCasters(&app), 3);  // the one out of view stays culled
}

TEST_F(LightingTest, LightsWithHeightReachByCasterHeight) {
    AddBackdrop();
    Light2D* light = AddLight(0, 0);
    light->outer_radius = 2;
    light->shadows_enabled = 1;
    light->shadow_height = 2;
    ShadowCaster2D* tall = AddSquareCaster(150, 0);   // beyond the view; its shadow reaches back in
    tall->height = 1.99f;
    ShadowCaster2D* flat = AddSquareCaster(150, 0);
    flat->height = 0;
    Prepare(OrthoView(100));
    EXPECT_EQ(Prep().all_height, 1);
    // Neither is within the light's range plus its radius: both are culled.
    EXPECT_EQ(Render_DebugViewCasters(&app), 0);
    light->outer_radius = 200;
    Prepare(OrthoView(100));
    ASSERT_EQ(Render_DebugViewCasters(&app), 1);  // the tall one: its reach is long
    EXPECT_FLOAT_EQ(Prep().casters[0].height, 1.99f);
}

TEST_F(LightingTest, StandingSpritesUnderLightsWithHeightCastFromTheirSilhouette) {
    AddBackdrop();
    Light2D* light = AddLight(0, 0);
    light->outer_radius = 20;
    light->shadows_enabled = 1;
    light->shadow_height = 3;
    Sprite rect{texture_a, 0, 0, 100, 200, 0.5f, 0.0f, 100.0f, {0, 0, 0, 0}};  // 1 x 2 units, pivot at the feet
    uint32_t sprite = Sprite_Create(&app, &rect);
    for (int flip_y : {0, 1}) {
        Entity e = AddSprite(sprite, 4, 1);
        RendererOf(e)->flip_y = uint8_t(flip_y);
        ShadowCaster2D* c = AddCaster(e);
        c->projection = 1;
    }
    Prepare(OrthoView(100));
    std::vector<ViewCaster> casters = Casters();
    ASSERT_EQ(casters.size(), 2u);
    for (const ViewCaster& c : casters) {
        EXPECT_EQ(c.piece_count, 0);  // drawn from the sprite alone
        EXPECT_EQ(c.has_silhouette, 1);
        EXPECT_EQ(c.has_ground, 1);
        // The ground instance is never mirrored vertically: its up axis points up.
        EXPECT_GT(c.ground.c1[1], 0.0f);
        EXPECT_NEAR(c.bottom_y, 1.0f, 1e-4f);  // the feet: ground bottom 0 at the pivot
        EXPECT_EQ(c.silhouette.color[3], c.bottom_y - Prep().camera_y);
    }
    // Under a light without height they cast from their shape pieces again.
    light->shadow_height = 0;
    Prepare(OrthoView(100));
    for (const ViewCaster& c : Casters()) EXPECT_GT(c.piece_count, 0);
}
