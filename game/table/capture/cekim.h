#pragma once
// Capture harness: lets a screenshot driver know when the game is ready to be
// captured, and ends the game when told to (UX_HAZIR, UX_HAZIR_KARE, UX_CIKIS).

#include <cstdint>

struct App;
struct PhaseBatch;

// The capture component: the scene's default ready frame.
struct Cekim {
    int32_t varsayilan_kare;
};

void Cekim_Update(App* app, const PhaseBatch* batch);
// One harness step; varsayilan_kare <= 0 means the built-in default.
void Cekim_Kare(App* app, int varsayilan_kare);
