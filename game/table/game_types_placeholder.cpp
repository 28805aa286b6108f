/*
 * Game_RegisterTypes here does nothing, so no type gets registered.
 */
#include "game/table/game_types.h"
void Game_RegisterTypes(App*) {}
