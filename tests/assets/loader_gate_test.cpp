// Every loader that takes an asset reference goes through the one gate: the
// same bad references load nothing in any of them, each with one log line.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "render/text/font.h"
#include "sprites/atlas/sprite_atlas.h"
#include "sprites/sprites.h"
#include "tilemap/tiles/tile.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_template.h"

using namespace asset_test;

namespace {

struct LoaderKind {
    const char* name;
    // The reference as the loader receives it; 1 when anything was loaded.
    std::function<int(AssetFixture&, const std::string&, int)> load;
    bool carries_empty = true;  // a ".meta" word cannot be empty: that line is malformed
};

// The file forms write the reference into the file that carries it, as a C
// reader sees it (up to a NUL); `n` keeps each case's file apart.
int LoadMaterialTexture(AssetFixture& f, const std::string& reference, int n) {
    std::string asset = "Assets/Gate/texture" + std::to_string(n) + ".mat";
    WriteFile(f.Full(asset), std::string("KST_MATERIAL 1\ntexture \"") + reference.c_str() + "\"\n");
    const MaterialInfo* info = Material_Get(&f.app, Material_Load(&f.app, asset.c_str()));
    return info && info->texture != 0;
}

int LoadMaterialShader(AssetFixture& f, const std::string& reference, int n) {
    std::string asset = "Assets/Gate/shader" + std::to_string(n) + ".mat";
    WriteFile(f.Full(asset), std::string("KST_MATERIAL 2\nshader \"") + reference.c_str() + "\"\n");
    return Material_GetShader(&f.app, Material_Load(&f.app, asset.c_str())) != 0;
}

// A scene's asset field: its kind word picks the loader, through the gate.
int LoadSceneField(AssetFixture& f, const std::string& reference, int) {
    std::string text = std::string("KST_SCENE 3\nobject 1 0\ncomponent Holder 1\nfield asset prefab \"") +
                       reference.c_str() + "\"\nend_component\nend\n";
    char error[128];
    SceneTemplate* scene = SceneTemplate_Parse(&f.app, SceneTemplate_CopyText(text.data(), text.size()),
                                               SCENE_TEMPLATE_SCENE, error, sizeof error);
    EXPECT_NE(scene, nullptr) << error;
    if (!scene) return 1;
    int loaded = scene->field_count != 1 || scene->fields[0].handle != 0;
    SceneTemplate_Free(scene);
    return loaded;
}

int LoadSecondaryTexture(AssetFixture& f, const std::string& reference, int n) {
    std::string asset = "Assets/Gate/main" + std::to_string(n) + ".png";
    char guid[33];
    snprintf(guid, sizeof guid, "%032x", n + 1);
    WriteFile(f.Full(asset), SolidPng(2, 2, 9, 9, 9, 255));
    WriteFile(f.Full(asset + ".meta"),
              std::string("KST_META 1\nguid ") + guid + "\nsecondary_texture \"_Normal\" " + reference.c_str() + "\n");
    return Texture_GetSecondary(&f.app, Texture_Load(&f.app, asset.c_str()), "_Normal") != 0;
}

}  // namespace

TEST(AssetLoaderGate, EveryLoaderRefusesTheSameBadReferences) {
    AssetFixture f("gate_all");
    // Files a refused reference could reach if it got through.
    WriteFile(f.Full("secret.png"), SolidPng(2, 2, 1, 2, 3, 255));
    WriteFile(f.Full("secret.prefab"), "KST_PREFAB 1\n");
    MakeDirs(f.Full("Assets/Gate"));
    WriteFile(f.Full("Assets/Gate/ok.png"), SolidPng(2, 2, 4, 5, 6, 255));

    const std::string long_path = "Assets/" + std::string(589, 'a') + ".png";
    ASSERT_EQ(long_path.size(), 600u);
    struct Bad {
        const char* what;
        std::string reference;
    } bad[] = {
        {"empty", ""},
        {"dot-dot", ".."},
        {"absolute", f.Full("secret.png")},
        {"climbing", "Assets/Gate/../../secret.png"},
        {"malformed guid", "guid:0123456789abcdef"},
        {"600 characters", long_path},
        // A C reference ends at its NUL: what is left names a folder.
        {"NUL inside", std::string("Assets/Gate/\0ok.png", 19)},
    };
    const LoaderKind kinds[] = {
        {"prefab", [](AssetFixture& a, const std::string& r, int) { return Prefab_Load(&a.app, r.c_str()) != 0; }},
        {"tile", [](AssetFixture& a, const std::string& r, int) { return Tile_Load(&a.app, r.c_str()) != 0; }},
        {"sprite library",
         [](AssetFixture& a, const std::string& r, int) { return SpriteLibraryAsset_Load(&a.app, r.c_str()) != 0; }},
        {"font", [](AssetFixture& a, const std::string& r, int) { return Font_Load(&a.app, r.c_str()) != 0; }},
        {"material", [](AssetFixture& a, const std::string& r, int) { return Material_Load(&a.app, r.c_str()) != 0; }},
        {"shader", [](AssetFixture& a, const std::string& r, int) { return Shader_Load(&a.app, r.c_str()) != 0; }},
        {"sprite atlas",
         [](AssetFixture& a, const std::string& r, int) { return SpriteAtlas_Load(&a.app, r.c_str()) != 0; }},
        {"material texture", LoadMaterialTexture},
        {"material shader", LoadMaterialShader},
        {"secondary texture", LoadSecondaryTexture, false},
        {"scene field", LoadSceneField},
    };
    int n = 0;
    for (const LoaderKind& kind : kinds) {
        for (const Bad& b : bad) {
            if (b.reference.empty() && !kind.carries_empty) continue;
            LogCapture log;
            EXPECT_EQ(kind.load(f, b.reference, n++), 0) << kind.name << ", " << b.what;
            EXPECT_EQ(log.lines.size(), 1u) << kind.name << ", " << b.what;
            for (const std::string& line : log.lines) EXPECT_NE(line.find("[KST_Asset]"), std::string::npos) << line;
        }
    }
}

// A sprite name too long for the table is refused, never cut: the cut name
// "Assets/<259 - 7 letters>" would be an image of its own.
TEST(AssetLoaderGate, SpriteNamesAreNeverCut) {
    AssetFixture f("gate_sprite");
    const std::string cut = "Assets/" + std::string(252, 'a');
    WriteFile(f.Full(cut), SolidPng(2, 2, 1, 2, 3, 255));
    ASSERT_NE(Sprite_Load(&f.app, cut.c_str()), 0u);
    LogCapture log;
    EXPECT_EQ(Sprite_Load(&f.app, (cut + ".png#slice").c_str()), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("[KST_Asset] 269 baytlik sprite adi reddedildi"), std::string::npos);
}
