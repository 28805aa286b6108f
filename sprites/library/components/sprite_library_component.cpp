// The SpriteLibrary component: its record, field table and descriptor, its
// effective library and the per-entity overrides.

#include <cstddef>

#include "sprites/library/components/sprite_library_components.h"
#include "sprites/library/library_store.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// Field table for the descriptor: each row pairs a field name and field kind with the member's
// byte offset in SpriteLibrary, and the descriptor takes its field count from this array's size.
const KST_FieldDesc sprite_library_fields[] = {
    {"asset", FIELD_SPRITE_LIBRARY, offsetof(SpriteLibrary, asset)},
    {"entries", FIELD_SPRITE_LIBRARY_ENTRIES, offsetof(SpriteLibrary, entries)},
};

SpriteLibrary* LibraryOf(App* app, Entity entity) {
    return static_cast<SpriteLibrary*>(Component_Get(app, entity, KST_TYPE_SPRITE_LIBRARY));
}

// The library the entity's queries read, or 0 when the entity has no SpriteLibrary; the listing
// functions below pass this handle on to the asset functions unchecked.
int32_t EffectiveOf(App* app, Entity entity) {
    SpriteLibrary* library = LibraryOf(app, entity);
    return library ? SpriteLibrary_EffectiveAsset(app, library) : 0;
}

}  // namespace

// Registered with OnRemove only: a new component is all zeros.
const KST_TypeDesc sprite_library_desc = {
    "SpriteLibrary", sizeof(SpriteLibrary), alignof(SpriteLibrary), 0, 0, 0, 0,
    sprite_library_fields, int32_t(sizeof sprite_library_fields / sizeof sprite_library_fields[0]),
    nullptr, nullptr, nullptr, nullptr, SpriteLibrary_OnRemove, nullptr, nullptr,
};

int32_t SpriteLibrary_EffectiveAsset(App* app, SpriteLibrary* library) {
    SpriteLibraryAsset* entries = library ? LibraryStore_Row(app, library->entries) : nullptr;
    if (!entries) return library ? library->asset : 0;
    // The overrides always see the asset's entries below their own; no loop
    // test here, the merge's depth limit bounds any chain.
    int32_t main = library->asset == library->entries ? 0 : library->asset;
    // Only a changed main counts an edit, so repeated calls with the same asset leave every merged
    // view valid; e.g. an asset swapped from 5 to 9 sets main to 9 once, and the next call finds
    // nothing to do.
    if (entries->main != main) {
        entries->main = main;
        LibraryStore_CountEdit(app, library->entries);
    }
    return library->entries;
}

uint32_t SpriteLibrary_GetSprite(App* app, Entity entity, const char* category, const char* label) {
    int32_t effective = EffectiveOf(app, entity);
    return effective ? SpriteLibraryAsset_GetSprite(app, effective, category, label) : 0;
}

int SpriteLibrary_AddOverride(App* app, Entity entity, uint32_t sprite, const char* category, const char* label) {
    SpriteLibrary* library = LibraryOf(app, entity);
    if (!library) return 0;
    // Made in code, so owned: it goes with the component.
    if (!LibraryStore_Row(app, library->entries)) library->entries = SpriteLibraryAsset_Create(app);
    // The override library's main is not set here; it follows the asset on the next
    // SpriteLibrary_EffectiveAsset call, which every resolve and query makes before reading.
    return SpriteLibraryAsset_AddOrReplace(app, library->entries, category, label, sprite);
}

int SpriteLibrary_RemoveOverride(App* app, Entity entity, const char* category, const char* label) {
    SpriteLibrary* library = LibraryOf(app, entity);
    // Removes only from the override library, so an entry the asset also has shows the asset's
    // sprite again; the asset itself is never edited here.
    return library ? SpriteLibraryAsset_Remove(app, library->entries, category, label) : 0;
}

int SpriteLibrary_RemoveCategoryOverride(App* app, Entity entity, const char* category) {
    SpriteLibrary* library = LibraryOf(app, entity);
    return library ? SpriteLibraryAsset_RemoveCategory(app, library->entries, category) : 0;
}

int32_t SpriteLibrary_CategoryCount(App* app, Entity entity) {
    // Category and label listings come from the merged view, so they include the asset's names as
    // well as the overrides'.
    return SpriteLibraryAsset_CategoryCount(app, EffectiveOf(app, entity));
}

const char* SpriteLibrary_CategoryName(App* app, Entity entity, int32_t index) {
    return SpriteLibraryAsset_CategoryName(app, EffectiveOf(app, entity), index);
}

int32_t SpriteLibrary_LabelCount(App* app, Entity entity, const char* category) {
    return SpriteLibraryAsset_LabelCount(app, EffectiveOf(app, entity), category);
}

const char* SpriteLibrary_LabelName(App* app, Entity entity, const char* category, int32_t index) {
    return SpriteLibraryAsset_LabelName(app, EffectiveOf(app, entity), category, index);
}

void SpriteLibrary_OnRemove(App* app, void* record, Entity) {
    SpriteLibrary* library = static_cast<SpriteLibrary*>(record);
    SpriteLibraryAsset_Free(app, library->entries);  // leaves a file library alone
    // Zeroed so nothing reads the freed handle through this record afterwards.
    library->entries = 0;
}
