// The lobby screen's local side through whole table frames: the confirm key
// readies then starts, bots are added and removed, and the code entry's typing.
#include <vector>

#include "game/table/lobby/lobi_akis.h"
#include "game/table/match/mac.h"
#include "table_frame.h"

TEST_F(TableFrame, LobbyConfirmKeyReadiesFirstThenStarts) {
    setenv("QND_LOBI", "1", 1);
    LogCapture log;
    Run();
    ASSERT_EQ(State().kip, MASA_KIP_LOBI);
    // The first confirm press only readies the lobby: lobi_basliyor becomes 1, the mode stays
    // MASA_KIP_LOBI, and no remote-match line is logged yet.
    Run(Key(SDL_SCANCODE_RETURN, true));
    EXPECT_EQ(State().lobi_basliyor, 1);
    EXPECT_EQ(State().kip, MASA_KIP_LOBI);
    EXPECT_EQ(log.Count("Masa: lobiden uzak maç"), 0);
    // The key is released in a frame of its own before the second press, so the second press
    // arrives as a new key-down rather than a key still held from before.
    Run(Key(SDL_SCANCODE_RETURN, false));
    Run(Key(SDL_SCANCODE_RETURN, true));
    EXPECT_EQ(log.Count("Masa: lobiden uzak maç (arkadas-60,macera, 2 oyuncu)"), 1);
    // The start may leave a match block in State().mac. The test releases it with YerelMac_Birak,
    // frees the block itself and clears the pointer so nothing later reaches the freed memory.
    if (State().mac) {
        YerelMac_Birak(State().mac);
        free(State().mac);
        State().mac = nullptr;
    }
}

TEST_F(TableFrame, LobbyBotsAreAddedOnTheFirstEmptySeatAndRemovedWithTheirHeroesMovingUp) {
    setenv("QND_LOBI", "1", 1);
    Run();
    // The default mapping is 1280x720 at scale 1, so these canvas points are also window pixels.
    // Seat 3 is the first empty row because the lobby opened with two seats.
    ClickCanvas(888, 448 + 28);  // "+ Bot ekle" on the first empty row, seat 3
    EXPECT_EQ(State().oyuncu_sayisi, 3);
    // The new bot sits at index 2, and 2 modulo 2 is 0, so its hero is 0.
    EXPECT_EQ(State().kahramanlar[2], 0) << "a new bot takes hero i modulo 2";
    // Seats 2 and 3 are given different heroes and the ready flag is set, so the removal below
    // shows both seat 3's hero moving up into index 1 and the flag being cleared.
    State().kahramanlar[1] = 0;
    State().kahramanlar[2] = 1;
    State().lobi_basliyor = 1;
    ClickCanvas(975, 386 + 28);  // "×" on seat 2's row
    EXPECT_EQ(State().oyuncu_sayisi, 2);
    EXPECT_EQ(State().kahramanlar[1], 1) << "seat 3's hero moved up";
    EXPECT_EQ(State().lobi_basliyor, 0) << "a change clears the ready flag";
    // With two seats left the row has no remove button, so the same click leaves the count at 2.
    ClickCanvas(975, 386 + 28);  // no "×" with two seats
    EXPECT_EQ(State().oyuncu_sayisi, 2);
}

// Lobi_KodEkle keeps only ASCII letters and digits, raising lower case, and drops dashes, spaces,
// '?' and multibyte letters. It stops at twelve characters: "ABCDEFGHJKL" (11) plus "mn" keeps
// only the M, and a full twelve takes nothing more.
TEST(LobbyCodeEntry, KeepsLettersAndDigitsRaisedAndStopsAtTwelve) {
    struct Durum {
        const char* once;
        const char* yazilan;
        const char* sonra;
    } durumlar[] = {
        {"", "ab-12c", "AB12C"},
        {"AB12C", " d?e f", "AB12CDEF"},
        {"ABCDEFGHJKL", "mn", "ABCDEFGHJKLM"},
        {"ABCDEFGHJKLM", "z", "ABCDEFGHJKLM"},
        {"", "ığ-ü", ""},
    };
    for (const Durum& d : durumlar) {
        // Sixteen zeroed bytes hold twelve characters plus the terminator, so strcpy of each
        // starting code fits.
        char kod[16] = {};
        strcpy(kod, d.once);
        Lobi_KodEkle(kod, d.yazilan);
        EXPECT_STREQ(kod, d.sonra) << d.yazilan;
    }
}

// The code entry takes a frame's typing, Backspace and Ctrl+A in the order
// they came: a slow frame often holds a quick Ctrl+A and the first letters
// typed after it, or a letter typed just after Enter or Escape.
using LobbyCodeTyping = InputFixture;

TEST_F(LobbyCodeTyping, TextBackspaceAndCtrlAActInTheOrderTheyCame) {
  const SDL_Scancode ctrl = SDL_SCANCODE_LCTRL, a = SDL_SCANCODE_A, sil = SDL_SCANCODE_BACKSPACE;
  const SDL_Scancode enter = SDL_SCANCODE_RETURN, esc = SDL_SCANCODE_ESCAPE;
  // In the cases below, Ctrl+A selects the whole code, and the next letter or Backspace replaces
  // the selection. Enter, keypad Enter and Escape end the frame's typing, so letters after them
  // are dropped. Ctrl pressed in one frame and A in the next still selects (kod_secili 1). Enter
  // on an empty code does not confirm, so the later K is typed.
  struct Durum {
    const char* not_;
    const char* once;
    std::vector<std::vector<SDL_Event>> kareler;
    const char* sonra;
    int secili;
    int sonu = LOBI_KOD_YAZILDI;  // how the last frame's typing ended
  } durumlar[] = {
      {"Ctrl+A, then the code", "ZZ9",
       {{Key(ctrl, true), Key(a, true), Key(a, false), Key(ctrl, false), Typed("r"), Typed("s")}, {Typed("6")}}, "RS6", 0},
      {"a letter before Ctrl+A is selected with the code", "ZZ9",
       {{Typed("q"), Key(ctrl, true), Key(a, true)}, {Key(ctrl, false), Typed("w")}}, "W", 0},
      {"Backspace, then a letter", "AB", {{Key(sil, true), Key(sil, false), Typed("k")}}, "AK", 0},
      {"Ctrl+A, Backspace, then a letter", "ZZ9",
       {{Key(ctrl, true), Key(a, true), Key(a, false), Key(ctrl, false), Key(sil, true), Key(sil, false), Typed("x")}},
       "X", 0},
      {"Ctrl held from the frame before", "AB", {{Key(ctrl, true)}, {Key(a, true)}}, "AB", 1},
      {"a letter after Enter is not sent", "",
       {{Typed("r"), Typed("s"), Typed("6"), Key(enter, true), Typed("x")}}, "RS6", 0, LOBI_KOD_ONAY},
      {"keys as a quick hand presses them", "",
       {{Key(SDL_SCANCODE_D, true), Typed("d"), Key(SDL_SCANCODE_D, false), Key(SDL_SCANCODE_E, true), Typed("e"),
         Key(SDL_SCANCODE_E, false), Key(enter, true), Key(SDL_SCANCODE_F, true), Typed("f"), Key(enter, false)}},
       "DE", 0, LOBI_KOD_ONAY},
      {"keypad Enter sends the selected code", "AB",
       {{Key(ctrl, true), Key(a, true)}, {Key(ctrl, false), Key(SDL_SCANCODE_KP_ENTER, true), Typed("q")}}, "AB", 1,
       LOBI_KOD_ONAY},
      {"Escape gives the entry up before the letters after it", "AB", {{Key(esc, true), Typed("q")}}, "AB", 0,
       LOBI_KOD_VAZGEC},
      {"Enter on an empty entry sends nothing", "", {{Key(enter, true), Typed("k")}}, "K", 0},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.not_);
    // Releasing every key and running an empty frame stops a key held in the previous case, such
    // as Ctrl, from reaching this one.
    Input_ReleaseAll(&app);
    Frame();
    // A zeroed MasaDurumu with kod_giriliyor set is all Lobi_KodYaz needs here; no table component
    // is created.
    MasaDurumu m{};
    strcpy(m.oda_kodu, d.once);
    m.kod_giriliyor = 1;
    // -1 is not an expected result, so a case whose frames never call Lobi_KodYaz would fail. Only
    // the last frame's result is kept.
    int sonu = -1;
    for (const std::vector<SDL_Event>& kare : d.kareler) {
      // Each frame is framed by Input_BeginFrame and Input_EndEvents, and then Lobi_KodYaz is
      // called once. That single call has to apply the frame's events in the order they were sent.
      Input_BeginFrame(&app);
      for (const SDL_Event& e : kare) Send(e);
      Input_EndEvents(&app);
      sonu = Lobi_KodYaz(&m, &app);
    }
    EXPECT_STREQ(m.oda_kodu, d.sonra);
    EXPECT_EQ(m.kod_secili, d.secili);
    EXPECT_EQ(sonu, d.sonu);
  }
}
