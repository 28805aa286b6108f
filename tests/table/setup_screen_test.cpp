// The table's whole frame on the CPU side of the frame list (no GPU device):
// the background, the canvas mapping, the setup screen's buttons and keys,
// and the kit's textures going with the context's last table.
#include "table_frame.h"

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
        if (c.remote) { EXPECT_STREQ(State().lobi_mesaji, "Kural programı \"kural\" bulunamadı; bakılan klasör: /yol/"); }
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
        int ready;  // -1: not looked at (the start may fail back to the lobby here)
        float timer;
    };
    int done = 0;
    for (Expect e : {Expect{5, 0, 1.25f}, Expect{6, 1, 1.5f}, Expect{10, 1, 2.5f}, Expect{11, -1, -1}}) {
        for (; done < e.steps; done++) Step(0.25f);
        if (e.ready >= 0) { EXPECT_EQ(State().lobi_basliyor, e.ready) << e.steps; }
        EXPECT_FLOAT_EQ(State().otobaslat_sayaci, e.timer) << e.steps;
    }
    Step(0.25f);
    EXPECT_FLOAT_EQ(State().otobaslat_sayaci, -1);  // started once, the countdown is off
}
