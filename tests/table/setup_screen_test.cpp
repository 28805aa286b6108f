// The table's whole frame on the CPU side of the frame list (no GPU device):
// the background, the canvas mapping, the setup screen's buttons and keys,
// and the kit's textures going with the context's last table.
#include <SDL2/SDL.h>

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

TEST_F(TableFrame, BackgroundCoversTheWindowAndTheSheetIsLetterboxed) {
    Resize(1920, 1200);  // scale 1.5, 60-pixel bars above and below
    Run();
    ASSERT_GT(EntryCount(), 0);
    int background = FindQuad(0, 0, 0);
    ASSERT_GE(background, 0);
    float box[4];
    Box(background, box);
    EXPECT_FLOAT_EQ(box[2], 1920);
    EXPECT_FLOAT_EQ(box[3], 1200);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(Row(background).color[k], RENK_ZEMIN[k]);

    int sheet = FindQuad(60, 340 * 1.5f, 96 * 1.5f + 60);
    ASSERT_GE(sheet, 0);
    Box(sheet, box);
    EXPECT_FLOAT_EQ(box[2], 940 * 1.5f);
    EXPECT_FLOAT_EQ(box[3], 624 * 1.5f + 60);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(Row(sheet).color[k], RENK_PANEL[k]);
}

TEST_F(TableFrame, ClicksReachTheButtonsThroughTheCanvasMapping) {
    Resize(1920, 1200);
    Run();
    ClickAt(671, 220);  // where "4" sits on an unscaled window: nothing there now
    EXPECT_EQ(State().oyuncu_sayisi, 2);
    ClickCanvas(613, 220, 1.5f, 0, 60);  // "3"
    EXPECT_EQ(State().oyuncu_sayisi, 3);
    ClickCanvas(585, 262 + 52 * 2 + 17, 1.5f, 0, 60);  // seat 3's bot button
    EXPECT_EQ(State().botlar[2], 0);
}

TEST_F(TableFrame, LoweringTheSeatCountKeepsTheHiddenSeatsChoices) {
    Run();
    ClickCanvas(671, 220);                  // "4"
    ClickCanvas(585, 262 + 52 * 3 + 17);    // seat 4: bot -> person
    ClickCanvas(776, 262 + 52 * 3 + 17);    // seat 4: hero 1 -> 0
    ASSERT_EQ(State().oyuncu_sayisi, 4);
    ASSERT_EQ(State().botlar[3], 0);
    ASSERT_EQ(State().kahramanlar[3], 0);
    ClickCanvas(555, 220);  // "2"
    EXPECT_EQ(State().oyuncu_sayisi, 2);
    EXPECT_EQ(FindQuad(61, 380, 262 + 52 * 2 + 6), -1) << "a third row on a two-seat screen";
    ClickCanvas(671, 220);
    EXPECT_EQ(State().botlar[3], 0);
    EXPECT_EQ(State().kahramanlar[3], 0);
    EXPECT_GE(FindQuad(61, 380, 262 + 52 * 3 + 6), 0);
}

TEST_F(TableFrame, StartingKeepsARulesProgramOnlyWhenOneWasGiven) {
    struct Case {
        const char* name;
        SDL_Event event;
        uint8_t remote;
        const char* path_after;
    };
    const Case cases[] = {
        {"Enter", Key(SDL_SCANCODE_RETURN, true), 0, ""},
        {"keypad Enter", Key(SDL_SCANCODE_KP_ENTER, true), 1, "/yol/kural"},
        {"Space", Key(SDL_SCANCODE_SPACE, true), 0, ""},
        {"a click on Başla", Button(true, 520, 552), 1, "/yol/kural"},
    };
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MasaDurumu& m = State();
        m.uzak_var = c.remote;
        strcpy(m.kural_yolu, "/yol/kural");
        strcpy(m.oda_adi, "oda");
        m.lobi_acik = 1;
        Run(MouseMotion(4, 4, 0, 0), c.event);
        EXPECT_STREQ(State().kural_yolu, c.path_after);
        EXPECT_STREQ(State().oda_adi, "");
        EXPECT_EQ(State().lobi_acik, 0);
        // Nothing after the start is drawn that frame; a local match runs, and
        // a kept path that names no program fails back to the setup screen.
        EXPECT_EQ(FindQuad(60, 650, 530), -1);
        EXPECT_EQ(State().kip, c.remote ? MASA_KIP_KURULUM : MASA_KIP_OYUN);
        if (c.remote) EXPECT_STREQ(State().lobi_mesaji, "Kural programı açılamadı.");
        State().kip = MASA_KIP_KURULUM;  // back to the setup screen for the next case
        Run(Key(SDL_SCANCODE_RETURN, false), Key(SDL_SCANCODE_KP_ENTER, false), Key(SDL_SCANCODE_SPACE, false),
            Button(false, 4, 4));
        EXPECT_GE(FindQuad(60, 650, 530), 0);
    }
}

TEST_F(TableFrame, PointerSwitchedOffIgnoresClicks) {
    setenv("QND_FARE", "0", 1);
    Run();
    ClickCanvas(613, 220);
    EXPECT_EQ(State().oyuncu_sayisi, 2);
    EXPECT_EQ(State().faresiz, 1);
}

TEST_F(TableFrame, KitTexturesGoWithTheContextsLastTable) {
    Run();
    ASSERT_NE(Ciz_DaireDokusu(), 0u);
    Entity second = Entity_Create(&app);
    Component_Add(&app, second, MASA_TIPI);
    Run();
    Component_Remove(&app, table, MASA_TIPI);
    EXPECT_NE(Ciz_DaireDokusu(), 0u) << "another table still draws with them";
    Component_Remove(&app, second, MASA_TIPI);
    EXPECT_EQ(Ciz_DaireDokusu(), 0u);
    table = Entity_Create(&app);
    Component_Add(&app, table, MASA_TIPI);
    Run();
    EXPECT_NE(Ciz_DaireDokusu(), 0u);
}

TEST_F(TableFrame, LobbyAutoStartReadiesAt1_4AndStartsAt2_6Seconds) {
    setenv("QND_LOBI", "2", 1);
    Run();
    ASSERT_EQ(State().otobaslat_sayaci, 0.0f);
    State().kip = MASA_KIP_LOBI;  // as the lobby does when it opens
    struct Expect {
        int steps;  // of 0.25 s each, counted from the first
        uint8_t ready;
        float timer;
    };
    int done = 0;
    for (Expect e : {Expect{5, 0, 1.25f}, Expect{6, 1, 1.5f}, Expect{10, 1, 2.5f}, Expect{11, 1, -1}}) {
        for (; done < e.steps; done++) Step(0.25f);
        EXPECT_EQ(State().lobi_basliyor, e.ready) << e.steps;
        EXPECT_FLOAT_EQ(State().otobaslat_sayaci, e.timer) << e.steps;
    }
    Step(0.25f);
    EXPECT_FLOAT_EQ(State().otobaslat_sayaci, -1);  // started once, the countdown is off
}
