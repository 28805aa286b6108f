#pragma once
// Sprite libraries: categories of labels, each label naming one sprite, so a
// character's look changes by changing its library. A library may name a
// main library; lookups then see the main's entries too, the library's own
// entries winning (the merged view).
//
// A handle is a row of the engine context's store plus one; 0 is none. File
// libraries ("KST_SPRITE_LIBRARY 1") live until SpriteLibraries_Shutdown;
// owned libraries (made in code, from scene field text or by cloning) return
// their row with SpriteLibraryAsset_Free, and the next new library reuses the
// row freed last. Every call fails softly (0 or null) on a null context, no
// store, or a handle that names no live row.
//
// Texts returned by lookups point into the libraries and stay valid until the
// next change to any library.
//
// SpriteLibraryAsset_Load, _FromText, _Clone and _Free are declared in
// sprites/sprites.h for the scene loader.

#include <cstdint>

#include "sprites/sprites.h"

struct App;

// Where a merged entry comes from.
enum {
    SPRITE_LIBRARY_SOURCE_OWN = 1,       // the library itself only
    SPRITE_LIBRARY_SOURCE_MAIN = 2,      // a main library
    SPRITE_LIBRARY_SOURCE_OVERRIDE = 3,  // the library replaces what a main supplies
};

int32_t SpriteLibraryAsset_Create(App* app);
// Malloc'ed texts, released with free(): the scene field form
// ("sprite_library_entries <count>" and quoted triples) and the file form.
char* SpriteLibraryAsset_ToText(App* app, int32_t handle);
char* SpriteLibraryAsset_FileText(App* app, int32_t handle);
// Writes the file form (atomically) under the asset root; the library becomes
// a file library at that path. A failed save leaves the row as it was.
int SpriteLibraryAsset_SaveAs(App* app, int32_t handle, const char* path);
int SpriteLibraryAsset_Save(App* app, int32_t handle);
int SpriteLibraryAsset_Reload(App* app, int32_t handle);
const char* SpriteLibraryAsset_Path(App* app, int32_t handle);
int SpriteLibraryAsset_Found(App* app, int32_t handle);
uint32_t SpriteLibraryAsset_Revision(App* app, int32_t handle);
// Moves with every change to any library.
uint32_t SpriteLibraryAsset_EditCount(App* app);

// The 24-bit key of a (category, label) pair; 0 only when both are empty.
uint32_t SpriteLibrary_Key(const char* category, const char* label);

int32_t SpriteLibraryAsset_GetMain(App* app, int32_t handle);
// 0 when the chain from `main` leads back to `handle`; a main of 0 clears it.
int SpriteLibraryAsset_SetMain(App* app, int32_t handle, int32_t main);

// Lookups over the merged view.
uint32_t SpriteLibraryAsset_GetSprite(App* app, int32_t handle, const char* category, const char* label);
int SpriteLibraryAsset_EntrySource(App* app, int32_t handle, const char* category, const char* label);
uint32_t SpriteLibraryAsset_FindKey(App* app, int32_t handle, uint32_t key, const char** category,
                                    const char** label);
int32_t SpriteLibraryAsset_KeyCollision(App* app, int32_t handle);
int32_t SpriteLibraryAsset_CategoryCount(App* app, int32_t handle);
const char* SpriteLibraryAsset_CategoryName(App* app, int32_t handle, int32_t index);
int32_t SpriteLibraryAsset_LabelCount(App* app, int32_t handle, const char* category);
const char* SpriteLibraryAsset_LabelName(App* app, int32_t handle, const char* category, int32_t index);

// Edits of the library's own categories and labels; 1 when done.
int SpriteLibraryAsset_AddOrReplace(App* app, int32_t handle, const char* category, const char* label,
                                    uint32_t sprite);
int SpriteLibraryAsset_Remove(App* app, int32_t handle, const char* category, const char* label);
int SpriteLibraryAsset_RemoveCategory(App* app, int32_t handle, const char* category);
int SpriteLibraryAsset_RenameCategory(App* app, int32_t handle, const char* old_name, const char* new_name);
int SpriteLibraryAsset_RenameLabel(App* app, int32_t handle, const char* category, const char* old_name,
                                   const char* new_name);
int SpriteLibraryAsset_MoveCategory(App* app, int32_t handle, const char* category, int32_t position);
int SpriteLibraryAsset_MoveLabel(App* app, int32_t handle, const char* category, const char* label,
                                 int32_t position);
void SpriteLibraryAsset_Clear(App* app, int32_t handle);
