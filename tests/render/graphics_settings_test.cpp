// Graphics.txt and the sorting-layer table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "render/render.h"
#include "render/renderer.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Returns the whole file as a string; a file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the text byte for byte in binary mode, so the "\r\n" case reaches the parser unchanged.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Fixture that initialises the renderer with a null second argument before each test. Render_Init
// must return 1 here. TearDown shuts the renderer down before removing the scratch folder.
struct GraphicsFile : ::testing::Test {
    App app{};
    fs::path dir;
    void SetUp() override {
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        dir = Test_ScratchDir("kst_graphics_");
    }
    void TearDown() override {
        Render_Shutdown(&app);
        fs::remove_all(dir);
    }
    // Writes text to Graphics.txt in the scratch folder and returns what Render_LoadSettings
    // gives: 1 for accepted, 0 for refused.
    int Load(const std::string& text) {
        fs::path path = dir / "Graphics.txt";
        Write(path, text);
        return Render_LoadSettings(&app, path.c_str());
    }
    // Lists the sorting-layer table in order as "(id,name)" pairs, such as "(0,Default)(5,Front)",
    // so that a whole table can be compared as one string.
    std::string Layers() {
        std::string out;
        for (int i = 0; i < SortingLayer_Count(&app); i++) {
            const SortingLayer* layer = SortingLayer_At(&app, i);
            out += "(" + std::to_string(layer->id) + "," + layer->name + ")";
        }
        return out;
    }
};

// Expected state after loading text. The defaults seen in the cases are sort mode 0, axis (0,0,1),
// hdr 1 and light scale 0.5.
struct LoadCase {
    const char* text;
    int result;
    const char* layers;  // expected table; null: unchanged
    int sort_mode;
    float axis[3];
    int hdr;
    float light_scale;
};

// An accepted file may still leave single values at their defaults: "hdr 7" keeps hdr at 1, and a
// zero sort axis keeps (0,0,1). A light_render_scale of 0.01 reads as 0.05, and the axis "0 2 0"
// reads as (0,1,0).
TEST_F(GraphicsFile, LoadsTheFileOrChangesNothing) {
    // A table whose rows lack id 0 gets (0,Default) put first; a row with id 0 renames that layer
    // and keeps file order, as in "(7,Back)(0,Ground)". A 36-character name keeps its first 31
    // characters. A file is refused for a wrong version, a missing header, an out-of-range or
    // non-numeric value, a duplicate id, id 4294967295, or an empty or unquoted name. A bad line
    // after a good one, as in "hdr 0" then mode 4, still leaves hdr at 1.
    const LoadCase cases[] = {
        {"KST_GRAPHICS 1\n", 1, "(0,Default)", 0, {0, 0, 1}, 1, 0.5f},
        {"", 1, "(0,Default)", 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\r\ntransparency_sort_axis 0 2 0\r\nhdr 0\r\n", 1, "(0,Default)", 0, {0, 1, 0}, 0, 0.5f},
        {"KST_GRAPHICS 1\ntransparency_sort_axis 0 0 0\n", 1, "(0,Default)", 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\ntransparency_sort_mode 3\nhdr 7\n", 1, "(0,Default)", 3, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nlight_render_scale 0.01\n", 1, "(0,Default)", 0, {0, 0, 1}, 1, 0.05f},
        {"KST_GRAPHICS 1\nlight_render_scale 1\n", 1, "(0,Default)", 0, {0, 0, 1}, 1, 1.0f},
        {"KST_GRAPHICS 1\nsorting_layer 7 \"Back\"\nsorting_layer 0 \"Ground\"\n", 1, "(7,Back)(0,Ground)", 0,
         {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsorting_layer 5 \"Front\"\n", 1, "(0,Default)(5,Front)", 0, {0, 0, 1}, 1, 0.5f},
        // Two rows may share a name; unknown keywords and empty lines are skipped.
        {"KST_GRAPHICS 1\n\nfuture_key 12\nsorting_layer 5 \"A\"\nsorting_layer 6 \"A\"\n", 1,
         "(0,Default)(5,A)(6,A)", 0, {0, 0, 1}, 1, 0.5f},
        // A name longer than 31 characters is cut.
        {"KST_GRAPHICS 1\nsorting_layer 9 \"abcdefghijklmnopqrstuvwxyz0123456789\"\n", 1,
         "(0,Default)(9,abcdefghijklmnopqrstuvwxyz01234)", 0, {0, 0, 1}, 1, 0.5f},
        // Failures leave every setting as it was.
        {"KST_GRAPHICS 2\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"hdr 0\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"garbage\x01\xff\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nhdr 0\ntransparency_sort_mode 4\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\ntransparency_sort_mode x\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\ntransparency_sort_axis 1 2\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nlight_render_scale 1.5\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nlight_render_scale 0\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nlight_render_scale nan\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsilhouette_point 4294967295 3\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsorting_layer 5 \"A\"\nsorting_layer 5 \"B\"\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsorting_layer 4294967295 \"A\"\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsorting_layer 5 \"\"\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
        {"KST_GRAPHICS 1\nsorting_layer 5 Front\n", 0, nullptr, 0, {0, 0, 1}, 1, 0.5f},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Start each case from a distinct state so "unchanged" is visible.
        Render_Shutdown(&app);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        // Adding "Marker" makes the table differ from a freshly initialised one, so a refused load
        // that reset the table would fail the comparison.
        SortingLayer_Add(&app, "Marker");
        std::string before = Layers();
        EXPECT_EQ(Load(c.text), c.result);
        // A null layers field means the table must equal the listing taken before the load.
        EXPECT_EQ(Layers(), c.layers ? c.layers : before);
        float axis[3];
        EXPECT_EQ(Render_GetSortMode(&app, axis), c.sort_mode);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(axis[i], c.axis[i]);
        EXPECT_EQ(app.renderer->settings.hdr, c.hdr);
        EXPECT_FLOAT_EQ(app.renderer->light_render_scale, c.light_scale);
        // Every case expects 1 here, the value returned when no silhouette point is set. So the
        // refused silhouette_point line sets none, and post_processing stays 1 throughout.
        EXPECT_EQ(Render_GetSilhouettePoint(&app, nullptr, nullptr), 1);
        EXPECT_EQ(app.renderer->post_processing, 1);
    }
}

// The table holds at most 32 rows, default included. None of the refused files below may touch the
// table, which is checked after the third load.
TEST_F(GraphicsFile, RefusesOverLongFilesAndTables) {
    std::string before = Layers();
    std::string many = "KST_GRAPHICS 1\n";
    for (int i = 1; i <= 33; i++) many += "sorting_layer " + std::to_string(i) + " \"L" + std::to_string(i) + "\"\n";
    EXPECT_EQ(Load(many), 0);
    // 32 rows without the default one: inserting it would make 33.
    std::string full = "KST_GRAPHICS 1\n";
    for (int i = 1; i <= 32; i++) full += "sorting_layer " + std::to_string(i) + " \"L" + std::to_string(i) + "\"\n";
    EXPECT_EQ(Load(full), 0);
    EXPECT_EQ(Load("KST_GRAPHICS 1\nhdr " + std::string(100000, 'x') + "\n"), 0);
    EXPECT_EQ(Layers(), before);
    // A long line with a good value still reads.
    EXPECT_EQ(Load("KST_GRAPHICS 1\nhdr 0" + std::string(100000, ' ') + "\n"), 1);
    EXPECT_EQ(app.renderer->settings.hdr, 0);
    // A missing file counts as success. Only a null path or a null app gives 0.
    EXPECT_EQ(Render_LoadSettings(&app, (dir / "missing.txt").c_str()), 1);
    EXPECT_EQ(Render_LoadSettings(&app, nullptr), 0);
    EXPECT_EQ(Render_LoadSettings(nullptr, "x"), 0);
}

// The sort order is clamped to 16 bits: 70000 reads back as 32767, and -40000 as -32768. The
// getter returns 0 while a point is set and 1 when none is set.
TEST_F(GraphicsFile, SilhouettePointAndSortModeCalls) {
    EXPECT_EQ(Load("KST_GRAPHICS 1\nsilhouette_point 9 70000\n"), 1);
    uint32_t layer = 1;
    int32_t order = 1;
    EXPECT_EQ(Render_GetSilhouettePoint(&app, &layer, &order), 0);
    EXPECT_EQ(layer, 9u);
    EXPECT_EQ(order, 32767);
    // Passing SORTING_LAYER_NONE clears the point: the outputs read 0 and 0, not the 5 passed in.
    Render_SetSilhouettePoint(&app, 0, SORTING_LAYER_NONE, 5);
    EXPECT_EQ(Render_GetSilhouettePoint(&app, &layer, &order), 1);
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(order, 0);
    Render_SetSilhouettePoint(&app, 0, 3, -40000);
    EXPECT_EQ(Render_GetSilhouettePoint(&app, &layer, &order), 0);
    EXPECT_EQ(order, -32768);

    // The call accepts mode 4, which the file loader refuses. A zero axis falls back to (0,0,1).
    Render_SetSortMode(&app, 4, 0, 0, 0);
    float axis[3];
    EXPECT_EQ(Render_GetSortMode(&app, axis), 4);
    EXPECT_FLOAT_EQ(axis[2], 1.0f);
    // The axis is normalised: (3,4,0) has length 5, giving (0.6, 0.8, 0).
    Render_SetSortMode(&app, 3, 3, 4, 0);
    EXPECT_EQ(Render_GetSortMode(&app, axis), 3);
    EXPECT_FLOAT_EQ(axis[0], 0.6f);
    EXPECT_FLOAT_EQ(axis[1], 0.8f);
    // With a null app, the sort mode reads 0 and the silhouette getter reports no point.
    EXPECT_EQ(Render_GetSortMode(nullptr, axis), 0);
    EXPECT_EQ(Render_GetSilhouettePoint(nullptr, &layer, &order), 1);
}

// Builds a state that differs from the defaults in every saved field. saved is copied after
// Render_SetSortMode, so it holds the axis as stored, and the reloaded axis is compared with that.
TEST_F(GraphicsFile, SaveAndLoadGiveTheSameSettings) {
    uint32_t back = SortingLayer_Add(&app, "Back");
    uint32_t front = SortingLayer_Add(&app, "Front");
    ASSERT_NE(back, SORTING_LAYER_NONE);
    SortingLayer_Move(&app, back, 0);
    SortingLayer_Rename(&app, 0, "Ground");
    Render_SetSortMode(&app, 3, 0.1f, 0.7f, 0.3f);
    Render_SetSilhouettePoint(&app, 0, front, -12);
    app.renderer->settings.hdr = 0;
    app.renderer->light_render_scale = 0.3f;
    GraphicsSettings saved = app.renderer->settings;

    fs::path path = dir / "Graphics.txt";
    ASSERT_EQ(Render_SaveSettings(&app, path.c_str()), 1);
    Render_Shutdown(&app);
    ASSERT_EQ(Render_Init(&app, nullptr), 1);
    ASSERT_EQ(Render_LoadSettings(&app, path.c_str()), 1);
    const GraphicsSettings& loaded = app.renderer->settings;
    // On failure, the written file is printed to show what was saved.
    ASSERT_EQ(loaded.layer_count, saved.layer_count) << Read(path);
    for (int i = 0; i < saved.layer_count; i++) {
        EXPECT_EQ(loaded.layers[i].id, saved.layers[i].id);
        EXPECT_STREQ(loaded.layers[i].name, saved.layers[i].name);
    }
    EXPECT_EQ(loaded.sort_mode, 3);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(loaded.sort_axis[i], saved.sort_axis[i]);
    EXPECT_EQ(loaded.hdr, 0);
    EXPECT_EQ(loaded.silhouette_none, 0);
    EXPECT_EQ(loaded.silhouette_layer, front);
    EXPECT_EQ(loaded.silhouette_order, -12);
    EXPECT_FLOAT_EQ(app.renderer->light_render_scale, 0.3f);
    // The file says what it holds in the documented lines.
    std::string text = Read(path);
    // rfind with start 0 is a starts-with check: the header line, then the sort-mode line. The
    // layers must appear as consecutive lines in table order, with Back first and then id 0 under
    // its new name.
    EXPECT_EQ(text.rfind("KST_GRAPHICS 1\ntransparency_sort_mode 3\n", 0), 0u) << text;
    EXPECT_NE(text.find("sorting_layer " + std::to_string(back) + " \"Back\"\nsorting_layer 0 \"Ground\"\n"),
              std::string::npos);
}

TEST_F(GraphicsFile, FailedSaveKeepsTheTargetAndLeavesNoTemporary) {
    // A folder in the target's place: the move fails.
    fs::path target = dir / "Graphics.txt";
    fs::create_directories(target / "inside");
    EXPECT_EQ(Render_SaveSettings(&app, target.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // After the failed save, no entry in the scratch folder may have ".tmp" in its path.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    // A missing parent folder and a 1100-character relative name also make the save return 0.
    EXPECT_EQ(Render_SaveSettings(&app, (dir / "no" / "such" / "folder.txt").c_str()), 0);
    EXPECT_EQ(Render_SaveSettings(&app, (std::string(1100, 'a')).c_str()), 0);
}

// Loading the project's Graphics.txt and saving it again must reproduce the file byte for byte.
// Line order, number formatting and line endings in that file therefore have to match what
// Render_SaveSettings writes.
TEST_F(GraphicsFile, TheGameFileIsTheWritersOwnDefaults) {
    fs::path game = fs::path(KST_TEST_SOURCE_DIR) / "game/data/ProjectSettings/Graphics.txt";
    ASSERT_EQ(Render_LoadSettings(&app, game.c_str()), 1);
    fs::path again = dir / "Graphics.txt";
    ASSERT_EQ(Render_SaveSettings(&app, again.c_str()), 1);
    EXPECT_EQ(Read(again), Read(game));
}

// Before Render_Init the table is empty: Add returns SORTING_LAYER_NONE and Order returns 0. After
// init there is one row, id 0 named "Default", and indexes outside 0..count-1 give null.
TEST(SortingLayers, TableCalls) {
    App app{};
    EXPECT_EQ(SortingLayer_Count(&app), 0);
    EXPECT_EQ(SortingLayer_Add(&app, "A"), SORTING_LAYER_NONE);
    EXPECT_EQ(SortingLayer_Order(&app, 0), 0);
    ASSERT_EQ(Render_Init(&app, nullptr), 1);
    EXPECT_EQ(SortingLayer_Count(&app), 1);
    EXPECT_STREQ(SortingLayer_At(&app, 0)->name, "Default");
    EXPECT_EQ(SortingLayer_At(&app, 1), nullptr);
    EXPECT_EQ(SortingLayer_At(&app, -1), nullptr);

    // Add refuses an empty name, a quote, a line feed, a carriage return, a name already in the
    // table, and the 33-character name.
    for (const char* bad : {"", "with\"quote", "line\nfeed", "cr\r", "Default", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_EQ(SortingLayer_Add(&app, bad), SORTING_LAYER_NONE) << bad;
    EXPECT_EQ(SortingLayer_Add(&app, nullptr), SORTING_LAYER_NONE);

    std::vector<uint32_t> ids;
    // Thirty-one adds fill the table to 32 rows; every new id is non-zero.
    for (int i = 1; i < 32; i++) {
        uint32_t id = SortingLayer_Add(&app, ("L" + std::to_string(i)).c_str());
        ASSERT_NE(id, SORTING_LAYER_NONE);
        EXPECT_NE(id, 0u);
        ids.push_back(id);
    }
    EXPECT_EQ(SortingLayer_Count(&app), 32);
    EXPECT_EQ(SortingLayer_Add(&app, "L32"), SORTING_LAYER_NONE);  // the 33rd
    EXPECT_EQ(SortingLayer_Find(&app, "L5"), ids[4]);
    // Lookup is case-sensitive.
    EXPECT_EQ(SortingLayer_Find(&app, "l5"), SORTING_LAYER_NONE);
    EXPECT_EQ(SortingLayer_Find(&app, nullptr), SORTING_LAYER_NONE);

    // The id 0 row cannot be removed, and an unknown id is refused.
    EXPECT_EQ(SortingLayer_Remove(&app, 0), 0);
    EXPECT_EQ(SortingLayer_Remove(&app, 12345), 0);
    EXPECT_EQ(SortingLayer_Remove(&app, ids[0]), 1);
    EXPECT_EQ(SortingLayer_Count(&app), 31);
    EXPECT_EQ(SortingLayer_At(&app, 1)->id, ids[1]);  // later rows move up

    // A layer moved in front of the default one: unknown ids rank as the default.
    EXPECT_EQ(SortingLayer_Move(&app, ids[3], 0), 1);
    // Order returns table positions: the moved layer is now at 0 and id 0 at 1.
    EXPECT_EQ(SortingLayer_Order(&app, ids[3]), 0);
    EXPECT_EQ(SortingLayer_Order(&app, 0), 1);
    EXPECT_EQ(SortingLayer_Order(&app, 777), 1);
    // With 31 rows, index 30 is the last valid place and 31 is refused. Moving id 0 to the end
    // shifts the last added layer up to index 29.
    EXPECT_EQ(SortingLayer_Move(&app, 0, 30), 1);
    EXPECT_EQ(SortingLayer_Order(&app, 0), 30);
    EXPECT_EQ(SortingLayer_At(&app, 29)->id, ids.back());
    EXPECT_EQ(SortingLayer_Move(&app, 0, 31), 0);
    EXPECT_EQ(SortingLayer_Move(&app, 777, 0), 0);

    EXPECT_EQ(SortingLayer_Rename(&app, 0, "Ground"), 1);
    EXPECT_EQ(SortingLayer_Rename(&app, 0, "Ground"), 1);  // its own name is allowed
    // A name held by another row is refused.
    EXPECT_EQ(SortingLayer_Rename(&app, ids[1], "Ground"), 0);
    EXPECT_EQ(SortingLayer_Rename(&app, 777, "X"), 0);
    EXPECT_EQ(SortingLayer_Find(&app, "Ground"), 0u);
    Render_Shutdown(&app);
}

}  // namespace
