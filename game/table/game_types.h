#pragma once
struct App;
// Registers the game's component types (Cekim, KaroDunya, Masa).
void Game_RegisterTypes(App* app);
