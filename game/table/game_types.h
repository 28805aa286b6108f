#pragma once
// The game's component types: registration, descriptors and hooks.

#include "world/types/type_registry.h"

struct App;
struct Masa;

// Ids the types get when registered after the engine's 92 types.
enum GameTipi : int32_t {
    CEKIM_TIPI = 92,
    KARODUNYA_TIPI = 93,
    MASA_TIPI = 94,
};

// Registers Cekim, KaroDunya and Masa, in that order. A type that gets another
// id than expected is reported on standard error; the start goes on.
void Game_RegisterTypes(App* app);

extern const KST_TypeDesc Cekim_desc;
extern const KST_TypeDesc Masa_desc;

// Masa hooks. The world calls the __kst wrappers, which pass a null context.
void Masa_Update(App* app, const PhaseBatch* batch);
void Masa_OnAdd(App* app, Masa* masa);
void Masa_OnRemove(App* app, Masa* masa);
void Masa_OnAdd__kst(App* app, void* record, Entity entity);
void Masa_OnRemove__kst(App* app, void* record, Entity entity);
