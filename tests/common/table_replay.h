#pragma once
// Replays a table match on the rules core alone, exactly as the table's bots
// play it: the table's rules settings and map, every seat played by its bot
// with scoring on and the table's per-seat random state, the first legal
// command when the bot's choice is illegal. A run through the player can be
// checked against it, and tests pick seeds whose matches are short.

#include <cstdint>

struct TableReplay {
    int32_t bitti;       // 1 when the match ended within the command limit
    int32_t kazanan;     // winner seat, -1 none
    int32_t raunt;       // the state's round at the end
    uint32_t siralar;    // turns started
    int32_t komutlar;    // commands applied
    int32_t gecersiz;    // bot choices that were illegal (first legal played)
    int32_t takildi;     // 1 when the keyboard seat had no key that moves the match on
    float cekim_sn;      // seconds the click-test switch points at arrivals before its clicks
};

// Seat count 2..6, heroes one byte per seat (null: the table's defaults
// 0, 1, 0, 1, 0, 1), map 0..2 as Masa_Harita gives it. Stops after
// `azami_komut` commands.
TableReplay TableReplay_Oyna(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, int32_t harita,
                             int32_t azami_komut);

// The same with seat `tuslu_koltuk` played as a person at the keyboard
// would with Space and key 1 only, with the click-test switch on (of several
// arrivals it walks to the last); the other seats are bots.
TableReplay TableReplay_TuslaOyna(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, int32_t harita,
                                  int32_t azami_komut, int32_t tuslu_koltuk);

// The same seat-0 bot playing against the rules program's bots, through the
// program's request handler in-process, exactly as the table talks to it:
// "baslat" with the seed and mode, "ayril" for every other seat, then
// "komut" requests with seat 0's bot choices on its own view. kazanan is the
// winner the final view names; raunt, siralar and gecersiz are as above.
TableReplay TableReplay_Program(uint32_t tohum, int32_t oyuncu_sayisi, const uint8_t* kahramanlar, const char* mod,
                                int32_t azami_komut);

// A site match of the local platform server: its seed `site_tohumu`, every
// seat played by its own table's bot on that seat's view with the table's
// random state for seed `masa_tohumu`, all through the program's handler as
// the server runs it. kazanan is the winner's seat.
TableReplay TableReplay_Site(uint64_t site_tohumu, uint32_t masa_tohumu, int32_t oyuncu_sayisi,
                             const uint8_t* kahramanlar, const char* mod, int32_t azami_komut);
