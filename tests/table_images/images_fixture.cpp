/*
 * Sets up the environment shared by the image tests. SetUp clears the QND_GRI variable, makes a
 * scratch root, sends log messages into a vector, and brings up assets, world and renderer over
 * that root; TearDown undoes these in reverse order and deletes the root. Helpers write flat
 * placeholder PNG or JPEG sheets and raw byte files under the root, and build canvases with a
 * chosen scale and origin. Other helpers read the current frame's render list back as draw calls
 * or as single quads. Temizle empties that list, so a check after it sees only the calls made
 * since.
 */
#include "tests/table_images/images_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "assets/asset_database.h"
#include "core/log/log.h"
#include "game/table/images/resim.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/render_rows.h"
#include "render/renderer.h"
#include "tests/common/scratch_dir.h"
#include "world/world.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// Appends each message to the string vector passed as user data; the level is ignored.
static int log_yakala(void* user, int, const char* message) {
    static_cast<std::vector<std::string>*>(user)->push_back(message);
    return 0;
}

void ResimTest::SetUp() {
    unsetenv("QND_GRI");
    root = Test_ScratchDir("kst_resim_").string();
    // Captured messages feed Sayi, so tests can count warnings by fragment.
    KST_SetLogHandler(log_yakala, &log);
    Ac();
}

void ResimTest::TearDown() {
    Kapat();
    KST_SetLogHandler(nullptr, nullptr);
    unsetenv("QND_GRI");
    std::filesystem::remove_all(root);
}

void ResimTest::Ac() {
    // Starts from a value-initialised App; the screen size is set only after Render_Init has
    // succeeded.
    app = App{};
    ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(Render_Init(&app, nullptr), 1);
    app.screen_width = 1280;
    app.screen_height = 720;
}

void ResimTest::Kapat() {
    // What the context's last table does when it goes.
    Resim_Birak(&app);
    Render_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    Asset_Shutdown(&app);
}

void ResimTest::Yaz(const std::string& yol, int en, int boy) {
    std::filesystem::path p = std::filesystem::path(root) / yol;
    std::filesystem::create_directories(p.parent_path());
    // Every channel of every pixel is 200. A .jpg extension selects JPEG at quality 90, and any
    // other extension selects PNG; a zero return from stb fails the test.
    std::vector<uint8_t> piksel((size_t)en * boy * 4, 200);
    if (p.extension() == ".jpg")
        ASSERT_TRUE(stbi_write_jpg(p.c_str(), en, boy, 4, piksel.data(), 90));
    else
        ASSERT_TRUE(stbi_write_png(p.c_str(), en, boy, 4, piksel.data(), en * 4));
}

void ResimTest::BaytYaz(const std::string& yol, const std::string& bayt) {
    std::filesystem::path p = std::filesystem::path(root) / yol;
    std::filesystem::create_directories(p.parent_path());
    // Bytes go to disk unchanged, so a test can plant a file of any content under an image path.
    std::ofstream(p, std::ios::binary) << bayt;
}

void ResimTest::Sil(const std::string& yol) { std::filesystem::remove(std::filesystem::path(root) / yol); }

void ResimTest::HepsiniYaz() {
    // Sizes are in slot order: slot 0 is 64 by 32, which gives the 2:1 tiles of the tiling test,
    // and slots 4 and 7 are 392 by 280.
    const int boyut[RESIM_SAYISI][2] = {{64, 32},  {144, 96}, {48, 48},  {64, 64},  {392, 280},
                                        {48, 48},  {64, 64},  {392, 280}, {144, 96}, {144, 96}};
    for (int i = 0; i < RESIM_SAYISI; i++) Yaz(YOL[i], boyut[i][0], boyut[i][1]);
}

Cizim ResimTest::Ciz(float olcek, float ox, float oy) {
    Cizim c{};
    c.app = &app;
    c.olcek = olcek;
    c.ox = ox;
    c.oy = oy;
    return c;
}

// One record per draw entry: its texture, its order in the layer and how many instances it covers.
std::vector<KaydedilenCagri> ResimTest::Cagrilar() {
    RenderList* list = Render_FrameList(&app);
    std::vector<KaydedilenCagri> out;
    const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
    for (int32_t i = 0; i < list->arrays[RENDER_LIST_ENTRIES].count; i++)
        out.push_back({e[i].texture, e[i].order_in_layer, e[i].count});
    return out;
}

std::vector<KaydedilenQuad> ResimTest::Quadlar() {
    RenderList* list = Render_FrameList(&app);
    std::vector<KaydedilenQuad> out;
    const DrawEntry* e = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
    const UIInstance* r = RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES);
    // Instances of entry i are the rows first to first + count - 1 of the UI instance array.
    for (int32_t i = 0; i < list->arrays[RENDER_LIST_ENTRIES].count; i++)
        for (int32_t k = e[i].first; k < e[i].first + e[i].count; k++) {
            // Axis-aligned quads: origin at the bottom-left corner, edge B up.
            KaydedilenQuad q{};
            q.doku = e[i].texture;
            q.sira = e[i].order_in_layer;
            q.x = r[k].c0[3];
            q.en = r[k].c0[0];
            // Screen y grows downward, so the upward edge holds minus the height; subtracting the
            // height from the bottom-left origin gives the top edge.
            q.boy = -r[k].c1[1];
            q.y = r[k].c1[3] - q.boy;
            for (int j = 0; j < 4; j++) {
                q.uv[j] = r[k].uv[j];
                q.renk[j] = r[k].color[j];
            }
            out.push_back(q);
        }
    return out;
}

void ResimTest::Temizle() { RenderList_Clear(Render_FrameList(&app)); }

// Counts messages that contain the fragment; a message counts once however often the fragment
// appears in it.
int ResimTest::Sayi(const std::string& parca) const {
    int n = 0;
    for (const std::string& s : log) n += s.find(parca) != std::string::npos;
    return n;
}
