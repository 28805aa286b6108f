/*
 * KitTest builds on InputFixture: SetUp copies the two Inter font files into a scratch folder,
 * starts the asset database and then the renderer on it, fixes the screen at 1280 x 720, loads
 * both fonts into the Cizim context, points its tip buffer at the fixture's array and calls
 * Ciz_Kur; TearDown undoes these steps in reverse order. The accessors read what the kit drew back
 * out of the frame list: draw entries, and the UI instance rows each entry indexes from its first
 * field.
 */
#pragma once
// An engine context with input, an asset database holding the game's fonts
// and a renderer without GPU device, so everything the kit draws lands in the
// frame list where the tests read it back.

#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/submit/ui_quads.h"
#include "render/text/font.h"
#include "tests/common/scratch_dir.h"
#include "tests/input/input_fixture.h"

class KitTest : public InputFixture {
protected:
    std::filesystem::path root;
    // Zero-filled, so the tip reads as an empty string until the kit writes one through c.ipucu.
    char tip[CIZ_IPUCU_BOYU] = {};
    Cizim c{};

    void SetUp() override {
        InputFixture::SetUp();
        root = Test_ScratchDir("kst_table_kit_");
        std::filesystem::create_directories(root / "Assets/Fonts");
        std::filesystem::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf");
        std::filesystem::copy_file(KST_FONT_INTER_SEMIBOLD, root / "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        // Set after Render_Init and kept at 1280 x 720, the size the visibility and layout tests
        // measure their edges against.
        app.screen_width = 1280;
        app.screen_height = 720;
        c.app = &app;
        c.olcek = 1.0f;
        c.yazi = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
        c.yazi_kalin = Font_Load(&app, "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_TRUE(Font_Found(&app, c.yazi) && Font_Found(&app, c.yazi_kalin));
        c.ipucu = tip;
        Ciz_Kur(&app);
    }
    void TearDown() override {
        Ciz_Birak(&app);
        Render_Shutdown(&app);
        Asset_Shutdown(&app);
        std::filesystem::remove_all(root);
        InputFixture::TearDown();
    }

    RenderList* List() { return Render_FrameList(&app); }
    void ClearList() { RenderList_Clear(List()); }
    int32_t EntryCount() { return RenderList_EntryCount(List()); }
    const DrawEntry& Entry(int i) { return RenderList_Rows<DrawEntry>(List(), RENDER_LIST_ENTRIES)[i]; }
    std::vector<DrawEntry> Entries() {
        return std::vector<DrawEntry>(&Entry(0), &Entry(0) + EntryCount());
    }
    // The first instance row of entry i.
    const UIInstance& Row(int i, int k = 0) {
        return RenderList_Rows<UIInstance>(List(), RENDER_LIST_UI_INSTANCES)[Entry(i).first + k];
    }
    // A row's origin, edge A and edge B in screen pixels.
    static void Corners(const UIInstance& r, float origin[2], float a[2], float b[2]) {
        // Column 3 of c0 and c1 holds the origin's x and y; columns 0 and 1 hold edges A and B.
        origin[0] = r.c0[3];
        origin[1] = r.c1[3];
        a[0] = r.c0[0];
        a[1] = r.c1[0];
        b[0] = r.c0[1];
        b[1] = r.c1[1];
    }
    // A row's screen box: left, top, right, bottom.
    static void Box(const UIInstance& r, float box[4]) {
        float o[2], a[2], b[2];
        Corners(r, o, a, b);
        // The four corners of the parallelogram: origin, origin plus A, origin plus B, and origin
        // plus both.
        const float xs[4] = {o[0], o[0] + a[0], o[0] + b[0], o[0] + a[0] + b[0]};
        const float ys[4] = {o[1], o[1] + a[1], o[1] + b[1], o[1] + a[1] + b[1]};
        // Start from the origin corner and widen to the other three, so rotated or flipped rows
        // still give a correct box. Example: origin (10, 20), A (200, 0) and B (0, 8) give 10, 20,
        // 210, 28.
        box[0] = box[2] = xs[0];
        box[1] = box[3] = ys[0];
        for (int i = 1; i < 4; i++) {
            box[0] = std::min(box[0], xs[i]);
            box[2] = std::max(box[2], xs[i]);
            box[1] = std::min(box[1], ys[i]);
            box[3] = std::max(box[3], ys[i]);
        }
    }
};

// Opaque white shared by the kit tests.
inline constexpr float BEYAZ[4] = {1.0f, 1.0f, 1.0f, 1.0f};
