/*
 * Builds on the layout fixture by adding three things: an asset database in a scratch folder that
 * holds a copy of DejaVu Sans, the id of that loaded font, and a render list. SetUp must succeed
 * before any helper is used. TearDown releases these in reverse order and then deletes the folder.
 * The helpers make sprites over opaque white textures, add coloured images and masking boxes. Emit
 * runs BuildGroups and writes all node_count UI nodes into the cleared list, and EntryCount,
 * Entry, Row and FirstRow then read back the draw entries and their instance rows.
 */
#pragma once
// The UI test context with an asset database (built-in white square, test
// sprites, DejaVu Sans) and a render list that emission writes into.

#include <cstring>
#include <filesystem>
#include <vector>

#include "assets/asset_database.h"
#include "render/render_list.h"
#include "render/submit/ui_quads.h"
#include "render/text/font.h"
#include "tests/common/scratch_dir.h"
#include "tests/ui_layout/ui_fixture.h"
#include "ui/clock/ui_clock.h"
#include "ui/draw/ui_draw.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/scroll/ui_scroll.h"

struct UIDrawFixture : UIFixture {
    std::filesystem::path root;
    RenderList* list = nullptr;
    int32_t font = 0;

    void SetUp() override {
        UIFixture::SetUp();
        // The Assets folder must hold the font copy before Asset_Init opens the root, because
        // Font_Load is asserted to find it right after.
        root = Test_ScratchDir("kst_ui_draw_");
        std::filesystem::create_directories(root / "Assets");
        std::filesystem::copy_file(KST_FONT_DEJAVU_SANS, root / "Assets/DejaVuSans.ttf");
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        font = Font_Load(&app, "Assets/DejaVuSans.ttf");
        ASSERT_TRUE(Font_Found(&app, font));
        list = RenderList_Create();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // Sets the clock override to 0, 0, destroys the list and shuts the asset database down
        // before the base teardown; the scratch folder is removed last.
        UI_SetClockOverride(0, 0);
        RenderList_Destroy(list);
        Asset_Shutdown(&app);
        UIFixture::TearDown();
        std::filesystem::remove_all(root);
    }

    // A sprite over a w x h texture with the given border (left, bottom, right, top).
    uint32_t MakeSprite(int w, int h, const float border[4] = nullptr, float pixels_per_unit = 100) {
        // Four bytes of 255 per pixel give an opaque white RGBA texture of w x h.
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
        Sprite s{};
        s.texture = Texture_Create(&app, w, h, pixels.data(), 0);
        s.width = float(w);
        s.height = float(h);
        s.pivot_x = s.pivot_y = 0.5f;
        s.pixels_per_unit = pixels_per_unit;
        // Without a border the value-initialised Sprite keeps all four borders at zero.
        if (border) std::memcpy(s.border, border, sizeof s.border);
        return Sprite_Create(&app, &s);
    }
    Image* AddImage(Entity e, float r = 1, float g = 1, float b = 1, float a = 1) {
        Image* image = Add<Image>(e, KST_TYPE_IMAGE);
        image->color[0] = r, image->color[1] = g, image->color[2] = b, image->color[3] = a;
        return image;
    }
    // An image box that masks its children.
    Entity MaskBox(Entity parent, float w, float h, int show_graphic) {
        Entity e = Box(parent, w, h);
        AddImage(e);
        Add<Mask>(e, KST_TYPE_MASK)->show_mask_graphic = uint8_t(show_graphic);
        return e;
    }
    void Emit(float w = 1920, float h = 1080) {
        BuildGroups(w, h);
        // Clearing first means the list holds only this call's entries.
        RenderList_Clear(list);
        UI_EmitNodes(&app, list, app.ui->nodes, app.ui->node_count);
    }
    int32_t EntryCount() { return list->arrays[RENDER_LIST_ENTRIES].count; }
    const DrawEntry& Entry(int32_t i) { return RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES)[i]; }
    const UIInstance& Row(int32_t i) { return RenderList_Rows<UIInstance>(list, RENDER_LIST_UI_INSTANCES)[i]; }
    // The instance row is found through the entry's first index.
    const UIInstance& FirstRow(int32_t entry) { return Row(Entry(entry).first); }
};
