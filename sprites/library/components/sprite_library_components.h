#pragma once
// The SpriteLibrary and SpriteResolver components. A SpriteLibrary names the
// library an entity and its descendants use, with per-entity overrides in an
// owned library of its own; a SpriteResolver shows, on its entity's
// SpriteRenderer, the sprite its key maps to in the nearest SpriteLibrary on
// the entity or an ancestor. Resolvers apply once per frame in
// SpriteResolvers_Update (sprites/sprites.h), and only when something they
// depend on changed.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct SpriteLibrary {
    int32_t asset;    // a file library, shared
    int32_t entries;  // an owned override library, one per component, freed with it
};

struct SpriteResolver {
    int32_t sprite_key;  // SpriteLibrary_Key of the category and label; 0 shows nothing
};

// The library the component's lookups read: its overrides over its asset, or
// the asset alone. Keeps the overrides' main following the asset (an edit
// when it changes).
int32_t SpriteLibrary_EffectiveAsset(App* app, SpriteLibrary* library);

// Queries and overrides on the entity's own SpriteLibrary (0 or null without one).
uint32_t SpriteLibrary_GetSprite(App* app, Entity entity, const char* category, const char* label);
int SpriteLibrary_AddOverride(App* app, Entity entity, uint32_t sprite, const char* category, const char* label);
int SpriteLibrary_RemoveOverride(App* app, Entity entity, const char* category, const char* label);
int SpriteLibrary_RemoveCategoryOverride(App* app, Entity entity, const char* category);
int32_t SpriteLibrary_CategoryCount(App* app, Entity entity);
const char* SpriteLibrary_CategoryName(App* app, Entity entity, int32_t index);
int32_t SpriteLibrary_LabelCount(App* app, Entity entity, const char* category);
const char* SpriteLibrary_LabelName(App* app, Entity entity, const char* category, int32_t index);

// The entity itself or its nearest ancestor with an enabled SpriteLibrary on
// an active entity; 0 when none.
Entity SpriteResolver_FindLibrary(App* app, Entity entity);
// Resolves the entity's resolver now: 1 when its key was found (the renderer,
// if any, then shows the sprite).
int SpriteResolver_ApplyNow(App* app, Entity entity);
// Sets the resolver's key from the names and resolves now.
int SpriteResolver_SetEntry(App* app, Entity entity, const char* category, const char* label);
// The names of the resolver's entry, null when it has none.
const char* SpriteResolver_GetCategory(App* app, Entity entity);
const char* SpriteResolver_GetLabel(App* app, Entity entity);
// Forgets what was applied for the entity index, so a new resolver there applies.
void SpriteResolver_Removed(App* app, uint32_t entity_index);

void SpriteLibrary_OnRemove(App* app, void* record, Entity entity);
void SpriteResolver_OnRemove(App* app, void* record, Entity entity);
