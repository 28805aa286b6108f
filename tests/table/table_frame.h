#pragma once
// The table's whole frame on the CPU side of the frame list (no GPU device):
// a world with one table, its fonts in a scratch folder, input events pushed
// through the input fixture, and the frame list's quads read back.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "assets/asset_database.h"
#include "game/table/kit/cizim.h"
#include "game/table/masa.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "table_fixture.h"
#include "tests/common/scratch_dir.h"
#include "tests/input/input_fixture.h"

namespace fs = std::filesystem;

class TableFrame : public InputFixture {
protected:
    fs::path root;
    Entity table = 0;

    void SetUp() override {
        InputFixture::SetUp();
        ClearTableSwitches();
        root = Test_ScratchDir("kst_table_frame_");
        fs::create_directories(root / "Assets/Fonts");
        fs::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf");
        fs::copy_file(KST_FONT_INTER_SEMIBOLD, root / "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_EQ(World_Init(&app), 1);
        Game_RegisterTypes(&app);
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        Resize(1280, 720);
        table = Entity_Create(&app);
        Component_Add(&app, table, MASA_TIPI);
    }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        Render_Shutdown(&app);
        Asset_Shutdown(&app);
        fs::remove_all(root);
        ClearTableSwitches();
        InputFixture::TearDown();
    }

    void Resize(int w, int h) {
        app.screen_width = w;
        app.screen_height = h;
    }
    MasaDurumu& State() { return static_cast<Masa*>(Component_Get(&app, table, MASA_TIPI))->masa; }

    // One frame of the world after the given input events, on a fresh frame list.
    template <typename... Events>
    void Run(const Events&... events) {
        Frame(events...);
        RenderList_Clear(Render_FrameList(&app));
        World_Update(&app);
    }
    // One table update with a frame time of dt seconds.
    void Step(float dt) {
        PhaseBatch batch{Component_Items(&app, MASA_TIPI), Component_Entities(&app, MASA_TIPI), 0,
                         Component_ActiveCount(&app, MASA_TIPI), dt, 0};
        Masa_Update(&app, &batch);
    }
    // A left button event at a window pixel (button events carry the pointer).
    static SDL_Event Button(bool down, float x, float y) {
        SDL_Event e = MouseButton(1, down);
        e.button.x = int(x);
        e.button.y = int(y);
        return e;
    }
    void ClickAt(float x, float y) {
        Run(Button(true, x, y));
        Run(Button(false, x, y));
    }
    // A click on a virtual-canvas point through the current mapping.
    void ClickCanvas(float x, float y, float scale = 1, float ox = 0, float oy = 0) {
        ClickAt(x * scale + ox, y * scale + oy);
    }

    int32_t EntryCount() { return RenderList_EntryCount(Render_FrameList(&app)); }
    const DrawEntry& Entry(int i) { return RenderList_Rows<DrawEntry>(Render_FrameList(&app), RENDER_LIST_ENTRIES)[i]; }
    const UIInstance& Row(int i) {
        return RenderList_Rows<UIInstance>(Render_FrameList(&app), RENDER_LIST_UI_INSTANCES)[Entry(i).first];
    }
    // Screen box (left, top, right, bottom) of entry i's first quad.
    void Box(int i, float box[4]) {
        const UIInstance& r = Row(i);
        const float o[2] = {r.c0[3], r.c1[3]}, a[2] = {r.c0[0], r.c1[0]}, b[2] = {r.c0[1], r.c1[1]};
        box[0] = std::min({o[0], o[0] + a[0], o[0] + b[0]});
        box[2] = std::max({o[0], o[0] + a[0], o[0] + b[0], o[0] + a[0] + b[0]});
        box[1] = std::min({o[1], o[1] + a[1], o[1] + b[1]});
        box[3] = std::max({o[1], o[1] + a[1], o[1] + b[1], o[1] + a[1] + b[1]});
    }
    // The first UI-quad entry at that order whose quad starts at the pixel.
    int FindQuad(int order, float left, float top) {
        for (int i = 0; i < EntryCount(); i++) {
            if (Entry(i).order_in_layer != order || Entry(i).kind != DRAW_ENTRY_UI_QUADS) continue;
            float box[4];
            Box(i, box);
            if (std::abs(box[0] - left) < 0.01f && std::abs(box[1] - top) < 0.01f) return i;
        }
        return -1;
    }
};

