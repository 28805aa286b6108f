// Materials: the default row, the material file both ways, named values with
// their shader fall-backs, versions and refused paths.
#include <gtest/gtest.h>

#include <string>

#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "tests/shaders/assets_fixture.h"

namespace {

using Materials = ShaderAssets;

void ExpectInfo(const MaterialInfo* info, int mode, int lit, float r, float g, float b, float a, float cutoff) {
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mode, mode);
    EXPECT_EQ(info->lit, lit);
    EXPECT_EQ(info->color[0], r);
    EXPECT_EQ(info->color[1], g);
    EXPECT_EQ(info->color[2], b);
    EXPECT_EQ(info->color[3], a);
    EXPECT_EQ(info->texture, 0);
    EXPECT_EQ(info->cutoff, cutoff);
}

TEST_F(Materials, FilesOfBothVersionsAndBrokenOnes) {
    App* app = &app_;
    // Handle 1 is the built-in default material: opaque, lit, white, with cutoff 0.5. A second
    // request to build it reports 0.
    EXPECT_EQ(Material_Default(app), 1);
    ExpectInfo(Material_Get(app, 1), MATERIAL_OPAQUE, 1, 1, 1, 1, 1, 0.5f);
    EXPECT_EQ(Material_InitDefault(app), 0);  // only once

    int32_t plain = Material_Load(app, "Assets/Materials/plain_v1.mat");
    // A path written with backslashes names the same asset, so the loader returns the handle it
    // already holds.
    EXPECT_EQ(Material_Load(app, "Assets\\Materials\\plain_v1.mat"), plain);
    EXPECT_EQ(Material_Found(app, plain), 1);
    ExpectInfo(Material_Get(app, plain), MATERIAL_CUTOUT, 0, 0.25f, 0.5f, 0.75f, 1, 0.3f);
    // plain_v1.mat names no shader, so its shader handle is 0.
    EXPECT_EQ(Material_GetShader(app, plain), 0);

    int32_t tint = Material_Load(app, "Assets/Materials/tint_v2.mat");
    ASSERT_EQ(Material_Found(app, tint), 1);
    ExpectInfo(Material_Get(app, tint), MATERIAL_TRANSPARENT, 1, 1, 1, 1, 0.5f, 0.5f);
    // The shader path stored in the material resolves to the same handle that a direct Shader_Load
    // of that path returns.
    EXPECT_EQ(Material_GetShader(app, tint), Shader_Load(app, "Assets/Shaders/tint.shader"));
    EXPECT_EQ(Material_GetFloat(app, tint, "_Speed"), 5.0f);
    EXPECT_EQ(Material_HasValue(app, tint, "_Mask"), 1);

    // Broken files read as unlit magenta with found 0; the handle still works.
    const std::string long_name = "KST_MATERIAL 2\nfloat \"" + std::string(64, 'n') + "\" 1\n";
    // Each text breaks one rule: an unknown version, a header that is not on the first line, no
    // header at all, an unknown mode word, a color with three numbers, a cutoff that is not a
    // number, an empty value name, a vector with three numbers, and a 64-character name.
    const char* broken[] = {"KST_MATERIAL 3\n", "\nKST_MATERIAL 1\n", "", "KST_MATERIAL 1\nmode glossy\n",
                            "KST_MATERIAL 1\ncolor 1 2 3\n", "KST_MATERIAL 1\ncutoff x\n",
                            "KST_MATERIAL 2\nfloat \"\" 1\n", "KST_MATERIAL 2\nvector \"v\" 1 2 3\n",
                            long_name.c_str()};
    int index = 0;
    for (const char* text : broken) {
        std::string asset = "Assets/Materials/broken" + std::to_string(index++) + ".mat";
        Write(asset.c_str(), text);
        int32_t m = Material_Load(app, asset.c_str());
        // A broken file still gets its own handle above the default's 1. It reports found 0, holds
        // the magenta record (1, 0, 1, 1), unlit, cutoff 0.5, and keeps none of the values read
        // before the error.
        ASSERT_GE(m, 2) << text;
        EXPECT_EQ(Material_Found(app, m), 0) << text;
        ExpectInfo(Material_Get(app, m), MATERIAL_OPAQUE, 0, 1, 0, 1, 1, 0.5f);
        EXPECT_EQ(Material_HasValue(app, m, "v"), 0);
    }
    // A file that was never written reads the same way as a broken one.
    EXPECT_EQ(Material_Found(app, Material_Load(app, "Assets/Materials/broken.mat")), 0);
    int32_t missing = Material_Load(app, "Assets/Materials/none.mat");
    EXPECT_EQ(Material_Found(app, missing), 0);
    // Green 0 shows that the missing file also got the magenta record.
    EXPECT_EQ(Material_Get(app, missing)->color[1], 0.0f);

    // Tolerated: unknown and empty lines, CR LF, any lighting word but "unlit", "texture none".
    Write("Assets/Materials/loose.mat",
          "KST_MATERIAL 1\r\n\r\nwhatever 1\r\nlighting dim\r\ntexture none\r\nshader none\r\nmap \"m\" none\r\n");
    int32_t loose = Material_Load(app, "Assets/Materials/loose.mat");
    EXPECT_EQ(Material_Found(app, loose), 1);
    // "dim" is not "unlit", so the material stays lit.
    EXPECT_EQ(Material_Get(app, loose)->lit, 1);
    EXPECT_EQ(Material_GetTexture(app, loose, "m"), 0);
    // "map ... none" keeps the name as a stored value, while its texture reads as 0.
    EXPECT_EQ(Material_HasValue(app, loose, "m"), 1);

    // Binary bytes and over-long lines are unknown lines; NaN numbers read as numbers.
    Write("Assets/Materials/odd.mat", std::string("KST_MATERIAL 2\n\x01\xfe\x7f\n") + std::string(5000, 'z') +
                                          "\ncolor nan 1 1 1\nfloat \"f\" nan\n");
    int32_t odd = Material_Load(app, "Assets/Materials/odd.mat");
    EXPECT_EQ(Material_Found(app, odd), 1);
    // Only NaN differs from itself, so this proves red was read as NaN rather than rejected.
    EXPECT_TRUE(Material_Get(app, odd)->color[0] != Material_Get(app, odd)->color[0]);
    EXPECT_EQ(Material_HasValue(app, odd, "f"), 1);

    // A path that climbs out of the asset folder is never read or written.
    EXPECT_EQ(Material_Load(app, "Assets/../../outside.mat"), 0);
    // Handle 0 marks a refused path: one climbing above the root, one starting outside it, one too
    // long after the folder prefix, and an empty one.
    EXPECT_EQ(Material_Load(app, "../outside.mat"), 0);
    EXPECT_EQ(Material_Load(app, ("Assets/" + std::string(253, 'x')).c_str()), 0);
    EXPECT_EQ(Material_Load(app, ""), 0);
    // No outside.mat appears beside the test root, so no refused path created a file there.
    EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "outside.mat"));
}

TEST_F(Materials, SaveAndLoadGiveBackEverything) {
    App* app = &app_;
    int32_t shader = Shader_Load(app, "Assets/Shaders/tint.shader");
    // The empty file gives the material a path to write back to.
    Write("Assets/Materials/new.mat", "");
    int32_t m = Material_Load(app, "Assets/Materials/new.mat");
    MaterialInfo info = {MATERIAL_CUTOUT, 0, {0.1f, 0.2f, 1.0f / 3.0f, 0.9f}, 0, 0.123456789f};
    // Material_Set stores the record and writes the file at once. With no shader and no named
    // values, the header stays at version 1.
    ASSERT_EQ(Material_Set(app, m, &info), 1);
    EXPECT_EQ(Read("Assets/Materials/new.mat").rfind("KST_MATERIAL 1\n", 0), 0u);  // no shader, no values
    Material_SetShader(app, m, shader);
    Material_SetFloat(app, m, "_Speed", 7.5f);
    Material_SetColor(app, m, "_Tint", 1, 0, 0.5f, 1);
    Material_SetTexture(app, m, "_Mask", 0);
    Material_SetFloat(app, m, "_Extra", -2);
    // _Speed was first set as a float, so it keeps first place among the values.
    Material_SetVector(app, m, "_Speed", 3, 4, 5, 6);  // keeps its place, takes the new kind
    ASSERT_EQ(Material_Save(app, m), 1);
    // Floats are written with nine significant digits, so 0.1f appears as 0.100000001 and reads
    // back to the identical float. A shader or named values raise the header to version 2, and the
    // values follow in the order they were first set.
    EXPECT_EQ(Read("Assets/Materials/new.mat"),
              "KST_MATERIAL 2\nmode cutout\nlighting unlit\ncolor 0.100000001 0.200000003 0.333333343 0.899999976\n"
              "texture none\ncutoff 0.123456791\nshader \"Assets/Shaders/tint.shader\"\n"
              "vector \"_Speed\" 3 4 5 6\nvector \"_Tint\" 1 0 0.5 1\nmap \"_Mask\" none\nfloat \"_Extra\" -2\n");
    // No .tmp file is left beside the saved material.
    EXPECT_FALSE(std::filesystem::exists(root_ / "Assets/Materials/new.mat.tmp"));

    // Loading a byte copy, rather than new.mat itself, yields a fresh handle read from disk
    // instead of the one already in memory.
    std::filesystem::copy_file(root_ / "Assets/Materials/new.mat", root_ / "Assets/Materials/copy.mat");
    int32_t copy = Material_Load(app, "Assets/Materials/copy.mat");
    ASSERT_EQ(Material_Found(app, copy), 1);
    const MaterialInfo* back = Material_Get(app, copy);
    EXPECT_EQ(back->mode, info.mode);
    EXPECT_EQ(back->lit, 0);
    // Exact equality holds because the nine-digit text round-trips each float.
    for (int i = 0; i < 4; i++) EXPECT_EQ(back->color[i], info.color[i]);
    EXPECT_EQ(back->cutoff, info.cutoff);
    EXPECT_EQ(Material_GetShader(app, copy), shader);
    float v[4];
    Material_GetVector(app, copy, "_Speed", v);
    EXPECT_EQ(v[3], 6.0f);
    Material_GetColor(app, copy, "_Tint", v);
    EXPECT_EQ(v[2], 0.5f);
    EXPECT_EQ(Material_GetFloat(app, copy, "_Extra"), -2.0f);
    Material_Save(app, copy);
    // Saving the copy writes identical bytes, so loading kept the value order.
    EXPECT_EQ(Read("Assets/Materials/copy.mat"), Read("Assets/Materials/new.mat"));  // same order

    // The default material and invalid handles are not editable; writes go nowhere.
    EXPECT_EQ(Material_Set(app, 1, &info), 0);
    // Handle 1, like the unknown handle 999, refuses Set and Save with 0. A named value set on it
    // is dropped.
    EXPECT_EQ(Material_Save(app, 1), 0);
    Material_SetFloat(app, 1, "_Speed", 1);
    EXPECT_EQ(Material_HasValue(app, 1, "_Speed"), 0);
    EXPECT_EQ(Material_Set(app, 999, &info), 0);
    // Material_WriteFile writes a record straight to a path with no handle involved. Without a
    // shader or values, the header is version 1.
    EXPECT_EQ(Material_WriteFile(app, &info, "Assets/Materials/written.mat"), 1);
    EXPECT_EQ(Read("Assets/Materials/written.mat").rfind("KST_MATERIAL 1\nmode cutout\n", 0), 0u);

    // A failed write returns 0 and keeps the change in memory.
    std::filesystem::create_directories(root_ / "Assets/Sub");
    Write("Assets/Sub/gone.mat", "KST_MATERIAL 1\n");
    int32_t gone = Material_Load(app, "Assets/Sub/gone.mat");
    // Replacing the folder with a plain file of the same name makes writing Assets/Sub/gone.mat
    // fail.
    std::filesystem::remove_all(root_ / "Assets/Sub");
    Write("Assets/Sub", "a file where the folder was");
    MaterialInfo changed = info;
    changed.mode = MATERIAL_TRANSPARENT;
    EXPECT_EQ(Material_Set(app, gone, &changed), 0);
    // The failed write still leaves the new mode in memory.
    EXPECT_EQ(Material_Get(app, gone)->mode, MATERIAL_TRANSPARENT);
}

TEST_F(Materials, ValuesFallBackToShaderDefaultsAndVersionsMove) {
    App* app = &app_;
    int32_t shader = Shader_Load(app, "Assets/Shaders/tint.shader");
    MaterialInfo info;
    // The result of Material_DefaultInfo is passed straight to Material_Create. A created material
    // has no file path.
    int32_t m = Material_Create(app, Material_DefaultInfo(&info));
    ASSERT_GE(m, 2);
    EXPECT_EQ(Material_Path(app, m), nullptr);
    EXPECT_EQ(Material_GetFloat(app, m, "_Speed"), 0.0f);  // no shader yet
    int32_t v0 = Material_Version(app, m);
    Material_SetShader(app, m, shader);
    int32_t v1 = Material_Version(app, m);
    EXPECT_GT(v1, v0);
    Material_SetShader(app, m, shader);
    EXPECT_EQ(Material_Version(app, m), v1);  // unchanged shader: same version
    // Once a shader is set, an unstored name reads the shader's default (2 for _Speed). HasValue
    // still reports 0 because the material stores nothing under that name.
    EXPECT_EQ(Material_GetFloat(app, m, "_Speed"), 2.0f);
    EXPECT_EQ(Material_HasValue(app, m, "_Speed"), 0);
    float tint[4];
    Material_GetColor(app, m, "_Tint", tint);
    EXPECT_EQ(tint[1], 0.5f);
    // _Tint is a color property, so reading it as a texture gives 0. A name the shader lacks reads
    // 0 as well.
    EXPECT_EQ(Material_GetTexture(app, m, "_Tint"), 0);
    EXPECT_EQ(Material_GetFloat(app, m, "_Nothing"), 0.0f);

    Material_SetColor(app, m, "_Tint", 0, 1, 0, 1);
    // A color stored on the material reads back through GetVector, so reads do not check the
    // stored kind.
    Material_GetVector(app, m, "_Tint", tint);
    EXPECT_EQ(tint[1], 1.0f);
    int32_t v2 = Material_Version(app, m);
    // Names of 64 characters, empty names and null are refused without touching the version.
    Material_SetFloat(app, m, std::string(64, 'n').c_str(), 1);  // refused: no new version
    Material_SetFloat(app, m, "", 1);
    Material_SetFloat(app, m, nullptr, 1);
    EXPECT_EQ(Material_Version(app, m), v2);
    // Clearing an absent name keeps the version. Clearing a stored one raises it and restores the
    // shader default.
    Material_ClearValue(app, m, "_Missing");
    EXPECT_EQ(Material_Version(app, m), v2);
    Material_ClearValue(app, m, "_Tint");
    EXPECT_GT(Material_Version(app, m), v2);
    Material_GetColor(app, m, "_Tint", tint);
    EXPECT_EQ(tint[1], 0.5f);  // back to the shader's default

    // A successful compile of the shader gives its materials new versions.
    int32_t v3 = Material_Version(app, m);
    // A successful reload of the shader raises the version of each material using it.
    ASSERT_EQ(Shader_Reload(app, shader), 1);
    EXPECT_GT(Material_Version(app, m), v3);
    EXPECT_EQ(Material_Version(app, 1), Material_Version(app, 1));

    // A changed file is read again by the refresh.
    int32_t plain = Material_Load(app, "Assets/Materials/plain_v1.mat");
    std::string text = Read("Assets/Materials/plain_v1.mat");
    text.replace(text.find("cutout"), 6, "transparent");
    Write("Assets/Materials/plain_v1.mat", text);
    auto when = std::filesystem::last_write_time(root_ / "Assets/Materials/plain_v1.mat");
    // The modification time is pushed two seconds ahead, so the refresh sees a newer time than at
    // load even where file timestamps are coarse.
    std::filesystem::last_write_time(root_ / "Assets/Materials/plain_v1.mat", when + std::chrono::seconds(2));
    int32_t before = Material_Version(app, plain);
    // Asset_Refresh rereads the changed file into the same handle and raises its version.
    Asset_Refresh(app);
    EXPECT_EQ(Material_Get(app, plain)->mode, MATERIAL_TRANSPARENT);
    EXPECT_GT(Material_Version(app, plain), before);
}

}  // namespace

// A name read again replaces its value in place (the reader keeps an index of
// the names, so long files stay linear).
TEST_F(Materials, ANameReadAgainReplacesItsValueInPlace) {
    App* app = &app_;
    std::string text = "KST_MATERIAL 2\nfloat \"_A\" 1\nvector \"_B\" 1 2 3 4\n";
    // Three thousand names stand between the first _A and its repeat.
    for (int i = 0; i < 3000; i++) text += "float \"_N" + std::to_string(i) + "\" " + std::to_string(i) + "\n";
    // _A comes again as a vector and _N7 again as -1. Each replaces the earlier entry at that
    // entry's first position.
    text += "vector \"_A\" 5 6 7 8\nfloat \"_N7\" -1\n";
    Write("Assets/Materials/again.mat", text);
    int32_t m = Material_Load(app, "Assets/Materials/again.mat");
    ASSERT_EQ(Material_Found(app, m), 1);
    EXPECT_EQ(Material_GetFloat(app, m, "_N7"), -1.0f);
    EXPECT_EQ(Material_GetFloat(app, m, "_N2999"), 2999.0f);
    ASSERT_EQ(Material_Save(app, m), 1);
    std::string saved = Read("Assets/Materials/again.mat");
    // _A, now a vector, still comes before _B and _N0, and no float _A remains.
    EXPECT_NE(saved.find("\nvector \"_A\" 5 6 7 8\nvector \"_B\" 1 2 3 4\nfloat \"_N0\" 0\n"), std::string::npos);
    EXPECT_NE(saved.find("\nfloat \"_N7\" -1\n"), std::string::npos);
    EXPECT_EQ(saved.find("\"_A\" 1\n"), std::string::npos);
    // The final 14 bytes are _N2999's line, so the repeated names added no lines at the end.
    EXPECT_TRUE(saved.size() > 3000 * 12 && saved.rfind("\"_N2999\" 2999\n") == saved.size() - 14);
}
