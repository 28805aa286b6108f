#pragma once
// The setup screen and the helpers it shares with the lobby.

#include <cstddef>

struct MasaDurumu;
struct Cizim;

// Draws the setup screen and acts on its buttons.
void Panel_Kurulum(MasaDurumu* masa, Cizim* c);
// Tiles the menu background over the whole window.
void Menu_Zemin(Cizim* c);
// One-line Turkish summary of a hero, cut to the tip length.
void Kahraman_Ozeti(int kahraman, char* yazi, size_t boyut);
