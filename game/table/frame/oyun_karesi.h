#pragma once
// The context of one game frame, handed to the panels and to masa_komut,
// and the floating texts the frame draws over the figures.

#include <cstdint>

#include "game/rules/kural.h"
#include "game/table/kit/cizim.h"

struct MasaDurumu;

struct OyunKaresi {
    Cizim ekran;   // the screen's drawing context
    Cizim tahta;   // the board's, derived by the table camera
    float dt;      // frame time in seconds
    int32_t sira;  // seat that must act, -1 none
    uint8_t oynayabilir;  // a human at this screen may act now
    uint8_t el_acik;      // the view shows a seat's own hand
    KuralKomut gecerliler[KURAL_LISTE_KAPASITE];  // legal commands while oynayabilir
    int32_t gecerli_sayisi;
    uint8_t komut_gitti;  // a command went out this frame, or input is closed
};

// The bot's choice `komut` for seat `koltuk` as the table issues it: kept when
// legal, else (with a warning) the first legal command. 0 when there is
// none to issue.
int Masa_BotKomutu(const KuralDurum* durum, int32_t koltuk, KuralKomut* komut);

// Floating texts: how high one rises (board units at zoom 1) at age `yas`,
// and the per-frame step that ages, stacks and draws every active record on
// the board context `tahta` at the camera's zoom.
inline constexpr float UCAN_OMUR = 1.15f;
float Ucan_Yukselis(float yas);
void Ucanlar_Ciz(MasaDurumu* masa, const Cizim* tahta, float dt);
