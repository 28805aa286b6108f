#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "assets/asset_database_record.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "sprites/outline/outline.h"
#include "sprites/physics_shape/physics_shape.h"
#include "tests/assets/asset_test_support.h"
#include "tests/outline/piece_checks.h"

using namespace asset_test;

namespace {

using Points = std::vector<float>;

const char* kGuid = "0123456789abcdef0123456789abcdef";

// An RGBA image from rows of text (from the top): '#' opaque, '.' clear.
std::string PngOf(const std::vector<std::string>& rows) {
    int w = int(rows[0].size()), h = int(rows.size());
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = p[1] = p[2] = 200;
            p[3] = rows[size_t(y)][size_t(x)] == '#' ? 255 : 0;
        }
    return EncodePng(w, h, rgba);
}

// A texture file with its ".meta" (ppu, pivot, extra lines) under Assets/.
void WriteTexture(AssetFixture& f, const std::string& name, const std::string& png, float ppu,
                  const std::string& extra = "") {
    WriteFile(f.Full("Assets/" + name), png);
    char head[256];
    snprintf(head, sizeof head, "KST_META 1\nguid %s\npixels_per_unit %g\npivot 0.5 0.5\n", kGuid, ppu);
    WriteFile(f.Full("Assets/" + name + ".meta"), head + extra);
}

std::vector<Points> Pieces(App* app, uint32_t sprite) {
    const ConvexPiece* pieces = nullptr;
    int32_t n = Sprite_GetPhysicsShape(app, sprite, &pieces);
    std::vector<Points> result;
    for (int32_t i = 0; i < n; i++) {
        EXPECT_EQ(Check_Piece(pieces[i]), "");
        result.push_back(Points(&pieces[i].points[0][0], &pieces[i].points[0][0] + pieces[i].count * 2));
    }
    return result;
}

Sprite* SpriteRecord(App* app, uint32_t id) { return &app->assets->sprites[id]; }

}  // namespace

TEST(sprite_shape_cache, OpaqueSpriteIsItsUnitSquare) {
    AssetFixture f("shape_square");
    WriteTexture(f, "box.png", SolidPng(32, 32, 255, 255, 255, 255), 32);
    uint32_t box = Sprite_Load(&f.app, "Assets/box.png");
    ASSERT_NE(box, 0u);

    // Nothing is cached before the first request; peeks never build.
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, nullptr, nullptr), -1);
    EXPECT_EQ(Pieces(&f.app, box), (std::vector<Points>{{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f}}));
    const ConvexPiece* peeked = nullptr;
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, &peeked, nullptr), 1);
    EXPECT_NE(peeked, nullptr);
    // Radius and bottom come with the first radius request.
    float radius = -1, bottom = -1;
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, &peeked, &radius), -1);
    EXPECT_EQ(peeked, nullptr);
    EXPECT_EQ(SpriteShape_PeekBottom(&f.app, box, &bottom), -1);
    EXPECT_EQ(bottom, 0.0f);
    EXPECT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, box, &radius), 1);
    EXPECT_EQ(radius, std::sqrt(0.5f));
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, &peeked, &radius), 1);
    EXPECT_EQ(radius, std::sqrt(0.5f));
    EXPECT_EQ(SpriteShape_PeekBottom(&f.app, box, &bottom), 1);
    EXPECT_EQ(bottom, -0.5f);
    EXPECT_EQ(Sprite_ShapeVersion(&f.app, box), Texture_Revision(&f.app, SpriteRecord(&f.app, box)->texture));
    EXPECT_NE(Sprite_ShapeVersion(&f.app, box), 0);

    // Pixels per unit of 0 converts with 100 and has no silhouette rows.
    SpriteRecord(&f.app, box)->pixels_per_unit = 0;
    EXPECT_EQ(Pieces(&f.app, box), (std::vector<Points>{{-0.16f, -0.16f, 0.16f, -0.16f, 0.16f, 0.16f, -0.16f, 0.16f}}));
    SpriteSilhouetteBase base;
    EXPECT_EQ(Sprite_GetSilhouetteBase(&f.app, box, 1.0f, &base), 0);
    EXPECT_EQ(Sprite_SilhouetteBase(&f.app, box, 1.0f), 0.0f);
}

TEST(sprite_shape_cache, SourcesInOrder) {
    AssetFixture f("shape_sources");
    // Transparent: no pieces at all, and the row says so.
    WriteTexture(f, "clear.png", SolidPng(8, 8, 0, 0, 0, 0), 8);
    uint32_t clear = Sprite_Load(&f.app, "Assets/clear.png");
    EXPECT_EQ(Pieces(&f.app, clear).size(), 0u);
    float radius = -1;
    EXPECT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, clear, &radius), 0);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(SpriteShape_Peek(&f.app, clear, nullptr, &radius), 0);

    // A texture made in code has no file to trace: its rectangle.
    const uint8_t pixels[4 * 2 * 4] = {};
    uint32_t runtime_texture = Texture_Create(&f.app, 4, 2, pixels, 1);
    Sprite rect = {runtime_texture, 0, 0, 4, 2, 0, 0, 2, {0, 0, 0, 0}};
    uint32_t runtime = Sprite_Create(&f.app, &rect);
    EXPECT_EQ(Pieces(&f.app, runtime), (std::vector<Points>{{0, 0, 2, 0, 2, 1, 0, 1}}));
    // Setting its pixels raises the texture version: the row goes stale.
    EXPECT_EQ(SpriteShape_Peek(&f.app, runtime, nullptr, nullptr), 1);
    ASSERT_EQ(Texture_SetPixels(&f.app, runtime_texture, 4, 2, pixels), 1);
    EXPECT_EQ(SpriteShape_Peek(&f.app, runtime, nullptr, nullptr), -1);
    EXPECT_EQ(Pieces(&f.app, runtime).size(), 1u);

    // Traced from alpha: an L of 8-pixel blocks at 8 pixels per unit, pivot at the centre.
    WriteTexture(f, "ell.png",
                 PngOf({"########........", "########........", "########........", "########........",
                        "########........", "########........", "########........", "########........",
                        "################", "################", "################", "################",
                        "################", "################", "################", "################"}),
                 8);
    uint32_t ell = Sprite_Load(&f.app, "Assets/ell.png");
    EXPECT_EQ(Pieces(&f.app, ell), (std::vector<Points>{{-1, -1, 1, -1, 1, 0, 0, 0}, {-1, 1, -1, -1, 0, 0, 0, 1}}));
    // The same outline in pixels, straight from the file's alpha.
    float points[64];
    int32_t counts[4];
    ASSERT_EQ(Sprite_GenerateOutlines(&f.app, ell, 1.0f, points, counts, 32, 4), 1);
    EXPECT_EQ(Points(points, points + counts[0] * 2), (Points{0, 0, 16, 0, 16, 8, 8, 8, 8, 16, 0, 16}));
}

TEST(sprite_shape_cache, CustomOutlinesByName) {
    AssetFixture f("shape_custom");
    // 32 x 32 opaque with two slices; the whole image gets a triangle, slice
    // "a" a smaller one, slice "b" keeps its traced square.
    WriteTexture(f, "sheet.png", SolidPng(32, 32, 255, 255, 255, 255), 32,
                 "sprite_mode multiple\n"
                 "slice \"a\" 0 16 16 16 0 0\n"
                 "slice \"b\" 16 0 16 16 0 0\n"
                 "physics_outline \"\" 3 0 0 32 0 0 32\n"
                 "physics_outline \"a\" 3 0 0 16 0 16 16\n"
                 "physics_outline \"c\" 3 0 0 1 0 0 1\n");
    uint32_t whole = Sprite_Load(&f.app, "Assets/sheet.png");
    uint32_t a = Sprite_Load(&f.app, "Assets/sheet.png#a");
    uint32_t b = Sprite_Load(&f.app, "Assets/sheet.png#b");
    ASSERT_TRUE(whole && a && b);
    EXPECT_EQ(Pieces(&f.app, whole), (std::vector<Points>{{-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f}}));
    EXPECT_EQ(Pieces(&f.app, a), (std::vector<Points>{{0, 0, 0.5f, 0, 0.5f, 0.5f}}));
    EXPECT_EQ(Pieces(&f.app, b), (std::vector<Points>{{0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}}));
    // A sprite of the texture that is neither whole nor named: traced, never custom.
    Sprite other = *SpriteRecord(&f.app, a);
    other.pivot_x = other.pivot_y = 0;
    uint32_t loose = Sprite_Create(&f.app, &other);
    EXPECT_EQ(Pieces(&f.app, loose), (std::vector<Points>{{0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}}));
}

TEST(sprite_shape_cache, BrokenOutlinesAndRectangles) {
    AssetFixture f("shape_broken");
    // Outlines of 0, 1 and 2 points never match (the reader drops them): the trace is used.
    std::string few = "physics_outline \"\" 0\nphysics_outline \"\" 1 5 5\nphysics_outline \"\" 2 0 0 4 4\n";
    WriteTexture(f, "few.png", SolidPng(16, 16, 255, 255, 255, 255), 16, few);
    EXPECT_EQ(Pieces(&f.app, Sprite_Load(&f.app, "Assets/few.png")),
              (std::vector<Points>{{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f}}));

    // A self-intersecting outline, repeated points and a 4000-point circle
    // (at one pixel per unit, so its corners turn well beyond the convexity
    // tolerance): whatever pieces result are valid ones.
    std::string many = "physics_outline \"\" 4 0 0 16 16 16 0 0 16\n"
                       "physics_outline \"\" 6 0 0 0 0 8 0 8 0 8 8 8 8\n";
    many += "physics_outline \"\" 4000";
    for (int i = 0; i < 4000; i++) {
        char point[64];
        snprintf(point, sizeof point, " %.6f %.6f", 8 + 7 * std::cos(i * 2 * M_PI / 4000),
                 8 + 7 * std::sin(i * 2 * M_PI / 4000));
        many += point;
    }
    many += "\n";
    WriteTexture(f, "many.png", SolidPng(16, 16, 255, 255, 255, 255), 1, many);
    uint32_t sprite = Sprite_Load(&f.app, "Assets/many.png");
    std::vector<Points> pieces = Pieces(&f.app, sprite);
    EXPECT_GE(pieces.size(), 4000u / 6);
    float radius = 0;
    EXPECT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, sprite, &radius), int32_t(pieces.size()));
    EXPECT_LE(radius, std::sqrt(128.0f));

    // A slice outside the image falls back to its rectangle.
    WriteTexture(f, "out.png", SolidPng(8, 8, 255, 255, 255, 255), 8,
                 "sprite_mode multiple\nslice \"far\" 4 4 8 8 0 0\n");
    uint32_t far = Sprite_Load(&f.app, "Assets/out.png#far");
    EXPECT_EQ(Pieces(&f.app, far), (std::vector<Points>{{0, 0, 1, 0, 1, 1, 0, 1}}));

    // Rectangles below one pixel, not-a-number or huge give no pieces and no crash.
    Sprite* s = SpriteRecord(&f.app, far);
    for (float bad : {0.5f, -3.0f, NAN, 1e30f}) {
        s->width = bad;
        EXPECT_EQ(Pieces(&f.app, far).size(), 0u) << bad;
        EXPECT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, far, nullptr), 0);
    }

    // Invalid ids.
    const ConvexPiece* out = reinterpret_cast<const ConvexPiece*>(&f);
    float value = 5;
    for (uint32_t id : {0u, 100000u}) {
        EXPECT_EQ(Sprite_GetPhysicsShape(&f.app, id, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, id, &value), 0);
        EXPECT_EQ(SpriteShape_Peek(&f.app, id, &out, &value), 0);
        EXPECT_EQ(SpriteShape_PeekBottom(&f.app, id, &value), 0);
        EXPECT_EQ(SpriteShape_PeekSilhouetteBase(&f.app, id, 1, &value), 0);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(Sprite_ShapeVersion(&f.app, id), 0);
        EXPECT_EQ(Sprite_SilhouetteBase(&f.app, id, 1), 0.0f);
    }
    EXPECT_EQ(Sprite_GetPhysicsShape(nullptr, 1, nullptr), 0);
    EXPECT_EQ(SpriteShape_Peek(nullptr, 1, nullptr, nullptr), 0);
}

TEST(sprite_shape_cache, ChangesRebuildOnTheNextRequest) {
    AssetFixture f("shape_stale");
    WriteTexture(f, "box.png", SolidPng(32, 32, 255, 255, 255, 255), 32);
    uint32_t box = Sprite_Load(&f.app, "Assets/box.png");
    ASSERT_EQ(Sprite_GetPhysicsShapeRadius(&f.app, box, nullptr), 1);
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, nullptr, nullptr), 1);

    Sprite* s = SpriteRecord(&f.app, box);
    s->pivot_x = 0;
    const ConvexPiece* peeked = nullptr;
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, &peeked, nullptr), -1);
    EXPECT_EQ(peeked, nullptr);
    EXPECT_EQ(Pieces(&f.app, box), (std::vector<Points>{{0, -0.5f, 1, -0.5f, 1, 0.5f, 0, 0.5f}}));
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, &peeked, nullptr), 1);

    // A new import of the file (its version grows) makes the row stale too.
    WriteFile(f.Full("Assets/box.png"), PngOf({"##..", "##..", "....", "...."}));
    Touch(f.Full("Assets/box.png"), 5);
    Asset_Refresh(&f.app);
    s = SpriteRecord(&f.app, box);
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, nullptr, nullptr), -1);
    // The whole-image sprite now covers 4 x 4 pixels; ppu stays 32, pivot from the ".meta".
    EXPECT_EQ(Pieces(&f.app, box), (std::vector<Points>{{-0.0625f, 0, 0, 0, 0, 0.0625f, -0.0625f, 0.0625f}}));

    // A pivot that is not a number never matches: rebuilt on every request,
    // never seen as fresh by a peek.
    s->pivot_y = NAN;
    Pieces(&f.app, box);
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, nullptr, nullptr), -1);
    Sprite_GetPhysicsShapeRadius(&f.app, box, nullptr);
    EXPECT_EQ(SpriteShape_Peek(&f.app, box, nullptr, nullptr), -1);
}

TEST(sprite_shape_cache, SilhouetteBase) {
    AssetFixture f("shape_silhouette");
    // 20 x 30 at 10 pixels per unit: the lowest 10 rows are 4 pixels wide
    // (columns 8 to 11), the 20 rows above them 20 pixels wide.
    std::vector<std::string> rows(20, std::string(20, '#'));
    for (int i = 0; i < 10; i++) rows.push_back(std::string(8, '.') + "####" + std::string(8, '.'));
    WriteTexture(f, "figure.png", PngOf(rows), 10);
    uint32_t figure = Sprite_Load(&f.app, "Assets/figure.png");

    float value = -1;
    EXPECT_EQ(SpriteShape_PeekSilhouetteBase(&f.app, figure, 1, &value), -1);
    EXPECT_EQ(Sprite_SilhouetteBase(&f.app, figure, 1.0f), 1.0f);
    EXPECT_EQ(SpriteShape_PeekSilhouetteBase(&f.app, figure, 1, &value), 1);
    EXPECT_EQ(value, 10.0f / 30.0f);
    // Looking at the lowest 30 % only, every examined row is narrow: no base.
    EXPECT_EQ(Sprite_SilhouetteBase(&f.app, figure, 0.3f), 0.0f);

    SpriteSilhouetteBase base;
    ASSERT_EQ(Sprite_GetSilhouetteBase(&f.app, figure, 1.0f, &base), 1);
    EXPECT_EQ(base.bottom, -1.5f);
    EXPECT_EQ(base.base_height, 1.0f);
    EXPECT_EQ(base.base_left, -1.0f);
    EXPECT_EQ(base.base_right, 1.0f);
    EXPECT_EQ(base.narrow_left, -0.2f);
    EXPECT_EQ(base.narrow_right, 0.2f);
    EXPECT_EQ(base.narrow_height, 0.0f);
    EXPECT_EQ(Sprite_GetSilhouetteBase(&f.app, figure, 1.0f, nullptr), 0);

    // Rows cut from pieces (a rectangle without a file): all equally wide.
    const uint8_t pixels[4 * 4 * 4] = {};
    Sprite rect = {Texture_Create(&f.app, 4, 4, pixels, 1), 0, 0, 4, 4, 0.5f, 0.5f, 4, {0, 0, 0, 0}};
    uint32_t plain = Sprite_Create(&f.app, &rect);
    value = -1;
    EXPECT_EQ(Sprite_SilhouetteBase(&f.app, plain, 1.0f), 0.0f);
    EXPECT_EQ(SpriteShape_PeekSilhouetteBase(&f.app, plain, 1.0f, &value), 1);
    EXPECT_EQ(value, 0.0f);
    ASSERT_EQ(Sprite_GetSilhouetteBase(&f.app, plain, NAN, &base), 1);
    EXPECT_EQ(base.bottom, -0.5f);
    EXPECT_EQ(base.base_left, -0.5f);
    EXPECT_EQ(base.base_right, 0.5f);
    EXPECT_EQ(base.narrow_left, -0.5f);
    EXPECT_EQ(base.narrow_right, 0.5f);
}

namespace {

struct PeekJob {
    App* app;
    std::vector<uint32_t> sprites;
    std::vector<int32_t> counts;   // per sprite: what the main thread's request gave
    std::vector<float> radii;
    std::vector<int32_t> mismatches;  // per item
};

void PeekMany(void* user, int32_t first, int32_t end, int32_t) {
    PeekJob* job = static_cast<PeekJob*>(user);
    for (int32_t i = first; i < end; i++) {
        size_t k = size_t(i) % job->sprites.size();
        const ConvexPiece* pieces = nullptr;
        float radius = -1, bottom = 1, base = -1;
        int32_t n = SpriteShape_Peek(job->app, job->sprites[k], &pieces, &radius);
        bool same = n == job->counts[k] && radius == job->radii[k] && (n == 0 || pieces[n - 1].count >= 3);
        same = same && SpriteShape_PeekBottom(job->app, job->sprites[k], &bottom) == n && bottom <= 0;
        same = same && SpriteShape_PeekSilhouetteBase(job->app, job->sprites[k], 0.5f, &base) == (n > 0 ? 1 : 0);
        job->mismatches[size_t(i)] = same ? 0 : 1;
    }
}

}  // namespace

// Rendering jobs peek the cache while the main thread builds nothing; under
// ThreadSanitizer this shows the peeks only read.
TEST(sprite_shape_cache, JobWorkersPeekWhileNothingBuilds) {
    AssetFixture f("shape_threads");
    KST_JobSettings settings = {4, 0, 0};
    ASSERT_EQ(Job_Init(&f.app, &settings), 1);
    WriteTexture(f, "box.png", SolidPng(16, 16, 255, 255, 255, 255), 16);
    WriteTexture(f, "clear.png", SolidPng(4, 4, 0, 0, 0, 0), 16);
    PeekJob job;
    job.app = &f.app;
    job.sprites.push_back(Sprite_Load(&f.app, "Assets/box.png"));
    job.sprites.push_back(Sprite_Load(&f.app, "Assets/clear.png"));
    const uint8_t pixels[8 * 8 * 4] = {};
    uint32_t texture = Texture_Create(&f.app, 8, 8, pixels, 1);
    for (int i = 0; i < 100; i++) {
        Sprite s = {texture, 0, 0, float(1 + i % 8), float(1 + i / 13), 0.5f, 0.25f, 4, {0, 0, 0, 0}};
        job.sprites.push_back(Sprite_Create(&f.app, &s));
    }
    for (uint32_t sprite : job.sprites) {
        float radius = 0;
        job.counts.push_back(Sprite_GetPhysicsShapeRadius(&f.app, sprite, &radius));
        job.radii.push_back(radius);
    }
    job.mismatches.assign(20000, -1);
    Job_Complete(&f.app, Job_ParallelFor(&f.app, PeekMany, &job, int32_t(job.mismatches.size()), 64, 0));
    int32_t bad = 0;
    for (int32_t m : job.mismatches) bad += m;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(job.counts[0], 1);
    EXPECT_EQ(job.counts[1], 0);
    Job_Shutdown(&f.app);
}
