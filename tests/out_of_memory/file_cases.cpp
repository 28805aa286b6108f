// Files the game writes and reads for itself: protected save files and the
// preferences, a tile asset saved, a layered PSD texture imported, a scene
// template written back as text. A failed write leaves the file as it was;
// with memory back every one works.
//
// The audio settings reader has no case: it reads into a fixed table, and its
// one allocation, the file's buffer, is made inside SDL, which neither kind of
// failure reaches. Its own suite reads a full table with operator new failing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/asset_database.h"
#include "core/file/file.h"
#include "core/prefs/prefs.h"
#include "core/save/save_file.h"
#include "tests/out_of_memory/oom_sweep.h"
#include "tests/out_of_memory/psd_file.h"
#include "tilemap/tiles/tile.h"
#include "world/scene/scene_template.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a protected file holds now, "<null>" for nothing readable.
std::string ReadSave(App* app, const std::string& path, int32_t* result) {
    uint64_t length = 0;
    char* data = static_cast<char*>(SaveFile_Read(app, path.c_str(), &length, result));
    std::string text = data ? std::string(data, length) : "<null>";
    KST_FreeFile(data);
    return text;
}

const char* const kCompany = "Firma";
const char* const kProduct = "Oyun";

// A save slot and the preferences, both written before the work: the work
// writes and reads the slot again and sets many preferences, saved and closed.
class SavesCase : public OomCase {
    OomEngine engine;
    KST_AppConfig config{};
    std::string slot;
    std::string before = "eski kayit", after;

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("saves", 0, 0), 1);
        App* app = &engine.app;
        config.company_name = kCompany;
        config.product_name = kProduct;
        app->config = &config;
        setenv("APPDATA", engine.root.c_str(), 1);
        slot = (engine.root / "slot1.sav").string();
        for (int i = 0; i < 200; i++) after += "yeni kayit " + std::to_string(i) + "\n";
        ASSERT_EQ(SaveFile_Write(app, slot.c_str(), before.data(), before.size()), 1);
        ASSERT_EQ(PlayerPrefs_Open(app, kCompany, kProduct, 0), 1);
        PlayerPrefs_SetInt(app, "kalici", 7);
        PlayerPrefs_SetString(app, "isim", "oyuncu");
        PlayerPrefs_Close(app);
    }
    // The work reads the slot into the engine's buffer alone and names its
    // keys in a fixed buffer: every allocation the sweep fails is the engine's.
    void Work() override {
        App* app = &engine.app;
        SaveFile_Write(app, slot.c_str(), after.data(), after.size());
        int32_t result = 0;
        uint64_t length = 0;
        KST_FreeFile(SaveFile_Read(app, slot.c_str(), &length, &result));
        if (!PlayerPrefs_Open(app, kCompany, kProduct, 0)) return;
        char key[16];
        for (int i = 0; i < 40; i++) {
            snprintf(key, sizeof key, "anahtar%d", i);
            PlayerPrefs_SetInt(app, key, i);
        }
        PlayerPrefs_SetFloat(app, "ses", 0.5f);
        PlayerPrefs_Save(app);
        PlayerPrefs_SetString(app, "isim", "yeni oyuncu");
        PlayerPrefs_Close(app);
    }
    void After() override {
        App* app = &engine.app;
        // The slot holds one whole version or the other.
        int32_t result = -1;
        const std::string now = ReadSave(app, slot, &result);
        EXPECT_EQ(result, SAVEFILE_OK);
        EXPECT_TRUE(now == before || now == after) << now.substr(0, 40);
        ASSERT_EQ(SaveFile_Write(app, slot.c_str(), after.data(), after.size()), 1);
        EXPECT_EQ(ReadSave(app, slot, &result), after);
        // What was saved before the work is still there.
        PlayerPrefs_Close(app);
        ASSERT_EQ(PlayerPrefs_Open(app, kCompany, kProduct, 0), 1);
        EXPECT_EQ(PlayerPrefs_GetInt(app, "kalici", 0), 7);
        const std::string name = PlayerPrefs_GetString(app, "isim", "");
        EXPECT_TRUE(name == "oyuncu" || name == "yeni oyuncu") << name;
        for (int i = 0; i < 40; i++) PlayerPrefs_SetInt(app, ("anahtar" + std::to_string(i)).c_str(), i);
        PlayerPrefs_Close(app);
        ASSERT_EQ(PlayerPrefs_Open(app, kCompany, kProduct, 0), 1);
        for (int i = 0; i < 40; i += 13) EXPECT_EQ(PlayerPrefs_GetInt(app, ("anahtar" + std::to_string(i)).c_str(), -1), i);
        EXPECT_EQ(PlayerPrefs_GetInt(app, "kalici", 0), 7);
    }
    void TearDown() override {
        engine.Stop();
        unsetenv("APPDATA");
    }
};

// A rule tile with several rules, saved over its earlier file.
class TileSaveCase : public OomCase {
    OomEngine engine;
    int32_t tile = 0;
    const char* const path = "Assets/Tiles/Kural.tile";

    void Dress(int rules) {
        App* app = &engine.app;
        TileRule list[12];
        for (int i = 0; i < rules; i++) {
            TileRule_Default(&list[i]);
            list[i].states[i % 8] = 1 + i % 2;
        }
        Tile_Get(app, tile)->kind = TILE_RULE;
        Tile_SetRules(app, tile, list, rules);
        Tile_Changed(app, tile);
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("tile_save", 0, 0), 1);
        std::filesystem::create_directories(engine.root / "Assets/Tiles");
        tile = Tile_Create(&engine.app);
        ASSERT_NE(tile, 0);
        Dress(2);
        ASSERT_EQ(Tile_SaveAs(&engine.app, tile, path), 1);
    }
    void Work() override {
        Dress(12);
        Tile_SaveAs(&engine.app, tile, path);
    }
    void After() override {
        // The file is whole: the first or the second version.
        const std::string text = ReadText(engine.root / path);
        EXPECT_EQ(text.rfind("KST_TILE 1\n", 0), 0u) << text;
        Dress(12);
        ASSERT_EQ(Tile_SaveAs(&engine.app, tile, path), 1);
        const std::string saved = ReadText(engine.root / path);
        size_t rules = 0;
        for (size_t at = saved.find("\nrule\n"); at != std::string::npos; at = saved.find("\nrule\n", at + 1)) rules++;
        EXPECT_EQ(rules, 12u) << saved;
    }
    void TearDown() override { engine.Stop(); }
};

// A layered PSD imported as a texture (its layers packed, the ".meta" written).
class PsdTextureCase : public OomCase {
    OomEngine engine;
    const char* const path = "Assets/Art/katman.psd";

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("psd_texture", 0, 0), 1);
        OomPsd_Write(engine.root / path, 16, {{"kirmizi", {200, 0, 0}}, {"yesil", {0, 200, 0}}, {"mavi", {0, 0, 200}}});
        // Read once, so the ".meta" exists: the work imports the document alone.
        ASSERT_NE(Texture_Load(&engine.app, path), 0u);
        Asset_Shutdown(&engine.app);
        ASSERT_EQ(Asset_Init(&engine.app, engine.root.c_str(), nullptr), 1);
    }
    void Work() override { Texture_Load(&engine.app, path); }
    void After() override {
        App* app = &engine.app;
        // Started again with memory back the document imports whole.
        Asset_Shutdown(app);
        ASSERT_EQ(Asset_Init(app, engine.root.c_str(), nullptr), 1);
        const uint32_t texture = Texture_Load(app, path);
        ASSERT_NE(texture, 0u);
        int w = 0, h = 0;
        ASSERT_EQ(Texture_Size(app, texture, &w, &h), 1);
        EXPECT_GE(w, 48);
        EXPECT_GE(h, 16);
    }
    void TearDown() override { engine.Stop(); }
};

// A prefab template of several objects and fields written back as text and
// read again.
class SceneTextCase : public OomCase {
    OomEngine engine;
    SceneTemplate* scene = nullptr;
    std::string expected;

    static std::string Source() {
        std::string text = "KST_PREFAB 1\n";
        for (int i = 1; i <= 24; i++) {
            text += "object " + std::to_string(i) + " " + std::to_string(i > 1 ? (i - 1) / 3 + 1 : 0) + "\n";
            text += "name \"Parca " + std::to_string(i) + "\"\nposition " + std::to_string(i) + " 2 0\n";
            text += "component Tilemap 1\nfield cells tilemap_cells 1 0 0 0 1 1 1 tiles 1 \"Assets/Tiles/Kare.tile\" "
                    "matrices 0 cells 1 0 0 0 1 1 1 1 1 0 1\nend_component\nend\n";
        }
        return text;
    }
    std::string Write() {
        size_t length = 0;
        char* text = SceneTemplate_WriteText(scene, SCENE_TEMPLATE_PREFAB, &length);
        std::string out = text ? std::string(text, length) : "";
        KST_FreeFile(text);
        return out;
    }

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("scene_text", 0, 0), 1);
        const std::string source = Source();
        char error[128] = "";
        scene = SceneTemplate_ParseText(SceneTemplate_CopyText(source.data(), source.size()), SCENE_TEMPLATE_PREFAB,
                                        error, sizeof error);
        ASSERT_NE(scene, nullptr) << error;
        expected = Write();
        ASSERT_FALSE(expected.empty());
    }
    void Work() override {
        size_t length = 0;
        char* text = SceneTemplate_WriteText(scene, SCENE_TEMPLATE_PREFAB, &length);
        if (!text) return;
        SceneTemplate* again = SceneTemplate_ParseText(text, SCENE_TEMPLATE_PREFAB, nullptr, 0);
        SceneTemplate_Free(again);
    }
    void After() override { EXPECT_EQ(Write(), expected); }
    void TearDown() override {
        SceneTemplate_Free(scene);
        engine.Stop();
    }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_Saves() { return std::make_unique<SavesCase>(); }
std::unique_ptr<OomCase> OomCase_TileSave() { return std::make_unique<TileSaveCase>(); }
std::unique_ptr<OomCase> OomCase_PsdTexture() { return std::make_unique<PsdTextureCase>(); }
std::unique_ptr<OomCase> OomCase_SceneText() { return std::make_unique<SceneTextCase>(); }
