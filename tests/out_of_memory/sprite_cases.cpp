// Sprite shapes with a fill, tiled edge sprites with end caps and corner
// pieces, dressed with their profile and rebuilt over frames as their splines
// change: enough shapes for the rebuild to run on the job workers, and long
// curved outlines whose edge paths outgrow their first storage.
//
// A sprite resolver over frames with a library file whose main library is
// another file: the merged view and its name indexes built as the libraries
// load and change.
//
// The asset database's start over a folder of atlases and images without
// ".meta" files: the atlases are found and packed, the images' files written.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "render/components/render_components.h"
#include "sprites/atlas/sprite_atlas.h"
#include "sprites/library/components/sprite_library_components.h"
#include "sprites/library/sprite_library.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/sprites.h"
#include "tests/out_of_memory/bmp_file.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Eight changed shapes and more rebuild on the job workers.
constexpr int kShapes = 10;
constexpr int kPoints = 12;

// A star of curved points; `phase` moves every point, so each frame's spline is new.
void Star(float phase, float radius, SplinePoint points[kPoints]) {
    for (int i = 0; i < kPoints; i++) {
        float a = -6.2831853f * float(i) / kPoints;  // clockwise
        float r = radius * (i % 2 ? 0.6f : 1.0f) + 0.2f * std::sin(phase + float(i));
        SplinePoint& p = points[i];
        Spline_DefaultPoint(&p, r * std::cos(a), r * std::sin(a), 0);
        p.mode = i % 3 ? 1 : 0;  // curved points, and sharp ones that take corners
        p.left_tangent[0] = 0.3f * std::sin(a), p.left_tangent[1] = -0.3f * std::cos(a);
        p.right_tangent[0] = -p.left_tangent[0], p.right_tangent[1] = -p.left_tangent[1];
        p.corner = 1;
        p.sprite_index = i;
    }
}

class SpriteShapesCase : public OomCase {
    OomEngine engine;
    Entity shapes[kShapes] = {};
    SpriteShapeProfileData dress{};
    SpriteShapeProfile profile = 0;
    int frame = 0;

    SpriteShapeController* Controller(Entity e) {
        return static_cast<SpriteShapeController*>(Component_Get(&engine.app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
    }
    void Reshape() {
        frame++;
        for (int i = 0; i < kShapes; i++) {
            SplinePoint points[kPoints];
            Star(0.7f * float(frame + i), 3.0f + float(i), points);
            Spline_Set(&engine.app, Controller(shapes[i])->spline, points, kPoints);
        }
    }
    // The shapes' profile: the sprite shape state is made with the first.
    void Dress() {
        profile = SpriteShapeProfile_Create(&engine.app);
        if (!SpriteShapeProfile_Set(&engine.app, profile, &dress)) return;
        for (Entity shape : shapes) Controller(shape)->profile = profile;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("sprite_shapes", 2, 0), 1);
        App* app = &engine.app;
        std::vector<uint8_t> pixels(size_t(128) * 128 * 4, 255);
        uint32_t texture = Texture_Create(app, 128, 128, pixels.data(), 0);
        ASSERT_NE(texture, 0u);
        // A stripe with caps for the edges, and a square piece for every corner kind.
        Sprite edge{texture, 0, 0, 64, 16, 0.5f, 0.5f, 64, {8, 0, 8, 0}};
        Sprite corner{texture, 64, 64, 16, 16, 0.5f, 0.5f, 64, {}};
        Sprite fill{texture, 0, 0, 128, 128, 0.5f, 0.5f, 100, {}};
        dress.fill_sprite = int32_t(Sprite_Create(app, &fill));
        dress.use_sprite_borders = 1;
        dress.range_count = 1;
        dress.ranges[0] = SpriteShapeAngleRange{-180, 180, 0, 2, {}};
        dress.ranges[0].sprites[0] = dress.ranges[0].sprites[1] = int32_t(Sprite_Create(app, &edge));
        for (int32_t& c : dress.corners) c = int32_t(Sprite_Create(app, &corner));
        for (int i = 0; i < kShapes; i++) {
            shapes[i] = Entity_Create(app);
            Component_Add(app, shapes[i], KST_TYPE_TRANSFORM);
            SpriteShapeController* c = static_cast<SpriteShapeController*>(
                Component_Add(app, shapes[i], KST_TYPE_SPRITE_SHAPE_CONTROLLER));
            ASSERT_NE(c, nullptr);
            c->open_ended = i % 3 == 0;  // open runs take the end caps
            c->spline_detail = 24;
            c->adaptive_uv = i % 2;
        }
    }
    void Work() override {
        Dress();
        for (int i = 0; i < 3; i++) {
            Reshape();
            engine.Frame();
        }
    }
    void After() override {
        App* app = &engine.app;
        if (!SpriteShapeProfile_Get(app, profile)) Dress();
        Reshape();
        engine.Frames(2);
        for (int i = 0; i < kShapes; i++) {
            SCOPED_TRACE(i);
            const SpriteShapeGeometry* g = SpriteShape_Geometry(app, shapes[i]);
            ASSERT_NE(g, nullptr);
            EXPECT_GT(g->edge_run_count, 1);
            EXPECT_GT(g->corner_count, 0);
            EXPECT_GE(g->batch_count, i % 3 == 0 ? 1 : 2);  // closed shapes add their fill
            EXPECT_GT(g->vertex_count, 4 * 64);
        }
    }
    void TearDown() override { engine.Stop(); }
};

// More atlases and images than the walks' lists hold at first.
constexpr int kAtlases = 10;
constexpr int kImages = 20;

std::string ImagePath(int i) {
    char path[64];
    snprintf(path, sizeof path, "Assets/Art/Kaynak/%d/resim_%02d.bmp", i % 3, i);
    return path;
}
std::string AtlasPath(int i) {
    char path[64];
    snprintf(path, sizeof path, "Assets/Atlas/%s_%d.spriteatlas", i % 2 ? "varyant" : "ana", i);
    return path;
}

// Pictures only the folder atlas takes.
const char* const kFolderImages[] = {"Assets/Art/Klasor/a.bmp", "Assets/Art/Klasor/b/c.bmp", "Assets/Art/Klasor/b/d.bmp"};

class AssetsStartCase : public OomCase {
    OomEngine engine;
    std::string root;

    void ExpectAtlasesPacked() {
        App* app = &engine.app;
        for (int i = 0; i < kImages; i++) {
            SCOPED_TRACE(ImagePath(i));
            uint32_t sprite = Sprite_Load(app, ImagePath(i).c_str());
            ASSERT_NE(sprite, 0u);
            EXPECT_EQ(SpriteAtlas_Of(app, sprite), SpriteAtlas_Load(app, AtlasPath(2 * (i % (kAtlases / 2))).c_str()));
        }
        for (const char* image : kFolderImages)
            EXPECT_EQ(SpriteAtlas_Of(app, Sprite_Load(app, image)), SpriteAtlas_Load(app, "Assets/Atlas/klasor.spriteatlas"))
                << image;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("assets_start", 0, 0), 1);
        root = engine.root.string();
        for (int i = 0; i < kImages; i++) OomBmp_Write(engine.root / ImagePath(i), 8 + i, 12, uint8_t(10 * i));
        std::filesystem::create_directories(engine.root / "Assets/Atlas");
        // Masters take the images by name; their variants, out of the build, are opened after them.
        for (int i = 0; i < kAtlases; i += 2) {
            std::string objects;
            for (int k = i / 2; k < kImages; k += kAtlases / 2) objects += "object \"" + ImagePath(k) + "\"\n";
            std::ofstream(engine.root / AtlasPath(i)) << "KST_SPRITE_ATLAS 1\n" << objects;
            std::ofstream(engine.root / AtlasPath(i + 1))
                << "KST_SPRITE_ATLAS 1\ninclude_in_build 0\ntype variant\nmaster \"" << AtlasPath(i) << "\"\nscale 0.5\n";
        }
        // One atlas takes a whole folder.
        for (const char* image : kFolderImages) OomBmp_Write(engine.root / image, 6, 6, 200);
        std::ofstream(engine.root / "Assets/Atlas/klasor.spriteatlas") << "KST_SPRITE_ATLAS 1\nobject \"Assets/Art/Klasor\"\n";
        Asset_Shutdown(&engine.app);
    }
    void Work() override { Asset_Init(&engine.app, root.c_str(), nullptr); }
    void After() override {
        App* app = &engine.app;
        if (!app->assets) {
            ASSERT_EQ(Asset_Init(app, root.c_str(), nullptr), 1);
        }
        engine.Frame();
        // Started again with memory back: every image has its ".meta" with a
        // GUID the database knows, and the atlases bind every sprite.
        Asset_Shutdown(app);
        ASSERT_EQ(Asset_Init(app, root.c_str(), nullptr), 1);
        ExpectAtlasesPacked();
        std::vector<std::string> images(std::begin(kFolderImages), std::end(kFolderImages));
        for (int i = 0; i < kImages; i++) images.push_back(ImagePath(i));
        for (const std::string& image : images) {
            SCOPED_TRACE(image);
            Meta meta;
            ASSERT_EQ(Meta_ReadFile((engine.root / (image + ".meta")).string().c_str(), &meta), 1);
            EXPECT_EQ(strlen(meta.guid), 32u);
            EXPECT_STREQ(Asset_PathOf(app, meta.guid), image.c_str());
            Meta_Free(&meta);
        }
    }
    void TearDown() override { engine.Stop(); }
};

// Categories and labels of the main library; the variant replaces some labels
// and adds a category of its own.
constexpr int kCategories = 4;
constexpr int kLabels = 8;

std::string PicturePath(int category, int label) {
    return "Assets/Art/Parca/" + std::to_string(category) + "_" + std::to_string(label) + ".bmp";
}
// Fixed names: the work names its entries without allocating.
const char* const kCategoryNames[kCategories] = {"kategori0", "kategori1", "kategori2", "kategori3"};
const char* const kLabelNames[kLabels] = {"etiket0", "etiket1", "etiket2", "etiket3",
                                          "etiket4", "etiket5", "etiket6", "etiket7"};
const char* Category(int c) { return kCategoryNames[c]; }
const char* Label(int l) { return kLabelNames[l]; }

class SpriteResolverCase : public OomCase {
    OomEngine engine;
    Entity root = 0, parts[kCategories] = {};
    int32_t variant = 0;
    int frame = 0;
    // The override's picture, named before the work.
    std::string override_picture;

    App* A() { return &engine.app; }
    // Every part shows the next label of its category.
    void Step() {
        frame++;
        for (int c = 0; c < kCategories; c++)
            SpriteResolver_SetEntry(A(), parts[c], Category(c), Label((frame + c) % kLabels));
    }
    void UseVariant() {
        variant = SpriteLibraryAsset_Load(A(), "Assets/Varyant.spritelib");
        auto* library = static_cast<SpriteLibrary*>(Component_Get(A(), root, KST_TYPE_SPRITE_LIBRARY));
        library->asset = variant;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("sprite_resolver", 0, 0), 1);
        std::string main = "KST_SPRITE_LIBRARY 1\n", own = "KST_SPRITE_LIBRARY 1\nmain \"Assets/Ana.spritelib\"\n";
        for (int c = 0; c < kCategories; c++) {
            main += std::string("category \"") + Category(c) + "\"\n";
            own += std::string("category \"") + Category(c) + "\"\n";
            for (int l = 0; l < kLabels; l++) {
                OomBmp_Write(engine.root / PicturePath(c, l), 4 + l, 4 + c, uint8_t(20 * l + c));
                main += std::string("  label \"") + Label(l) + "\" \"" + PicturePath(c, l) + "\"\n";
                if (l % 3 == 0)
                    own += std::string("  label \"") + Label(l) + "\" \"" + PicturePath((c + 1) % kCategories, l) + "\"\n";
            }
        }
        own += "category \"ek\"\n  label \"tek\" square\n";
        std::ofstream(engine.root / "Assets/Ana.spritelib") << main;
        std::ofstream(engine.root / "Assets/Varyant.spritelib") << own;
        override_picture = PicturePath(0, 0);
        root = Entity_Create(A());
        Component_Add(A(), root, KST_TYPE_TRANSFORM);
        ASSERT_NE(Component_Add(A(), root, KST_TYPE_SPRITE_LIBRARY), nullptr);
        for (Entity& part : parts) {
            part = Entity_Create(A());
            Component_Add(A(), part, KST_TYPE_TRANSFORM);
            Transform_SetParent(A(), part, root);
            ASSERT_NE(Component_Add(A(), part, KST_TYPE_SPRITE_RENDERER), nullptr);
            ASSERT_NE(Component_Add(A(), part, KST_TYPE_SPRITE_RESOLVER), nullptr);
        }
        engine.Frame();
    }
    void Work() override {
        UseVariant();
        for (int i = 0; i < 3; i++) {
            Step();
            engine.Frame();
        }
        SpriteLibrary_AddOverride(A(), root, Sprite_Load(A(), override_picture.c_str()), "ek", "ikinci");
        SpriteLibraryAsset_AddOrReplace(A(), variant, Category(1), "yeni", 0);
        Step();
        engine.Frames(2);
    }
    // Each part's label in the variant's merged view: its own sprite where it
    // has one, else the main library's (a label whose growth failed while a
    // file was read is missing, by the library's rule). The parts resolve
    // through the root's override library, whose main is the variant: a view
    // built while memory ran out may have left a label out and stands until
    // the next edit of any library, and a part whose key is missing keeps the
    // sprite it showed. Once every view is built again with memory back (`whole`),
    // both views agree and every part shows its label.
    void ExpectShown(bool whole) {
        for (int c = 0; c < kCategories; c++) {
            const int l = (frame + c) % kLabels;
            SCOPED_TRACE(std::string(Category(c)) + ":" + Label(l) + (whole ? ", views built again" : ""));
            const uint32_t sprite = SpriteLibraryAsset_GetSprite(A(), variant, Category(c), Label(l));
            const uint32_t own = Sprite_Load(A(), PicturePath((c + 1) % kCategories, l).c_str());
            const uint32_t main = Sprite_Load(A(), PicturePath(c, l).c_str());
            const int source = SpriteLibraryAsset_EntrySource(A(), variant, Category(c), Label(l));
            if (sprite == own && l % 3 == 0) {
                // Its own alone when the main library's label is the one missing.
                EXPECT_TRUE(source == SPRITE_LIBRARY_SOURCE_OVERRIDE || source == SPRITE_LIBRARY_SOURCE_OWN) << source;
            } else if (sprite) {
                EXPECT_EQ(sprite, main);
                EXPECT_EQ(source, SPRITE_LIBRARY_SOURCE_MAIN);
            }
            // Replacing an entry the view has allocates nothing: what it holds is the variant's.
            const uint32_t resolved = SpriteLibrary_GetSprite(A(), root, Category(c), Label(l));
            if (whole || resolved) {
                EXPECT_EQ(resolved, sprite);
            }
            const auto* renderer = static_cast<const SpriteRenderer*>(Component_Get(A(), parts[c], KST_TYPE_SPRITE_RENDERER));
            if (resolved) {
                EXPECT_EQ(renderer->sprite, resolved);
            }
        }
    }
    void After() override {
        if (!SpriteLibraryAsset_Found(A(), variant)) UseVariant();
        ASSERT_EQ(SpriteLibraryAsset_Found(A(), variant), 1);
        Step();
        engine.Frames(2);
        ExpectShown(false);
        // An edit marks every view stale: the next frame builds them again.
        ASSERT_EQ(SpriteLibrary_AddOverride(A(), root, Sprite_Load(A(), override_picture.c_str()), "ek", "ucuncu"), 1);
        engine.Frame();
        ExpectShown(true);
        EXPECT_LE(SpriteLibraryAsset_CategoryCount(A(), variant), kCategories + 1);
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_SpriteResolver() { return std::make_unique<SpriteResolverCase>(); }
std::unique_ptr<OomCase> OomCase_AssetsStart() { return std::make_unique<AssetsStartCase>(); }
std::unique_ptr<OomCase> OomCase_SpriteShapes() { return std::make_unique<SpriteShapesCase>(); }
