#pragma once
// The sprite-library store as the library files share it: rows of libraries
// with their categories and labels, the merged view each row builds from its
// main chain, and the resolver state kept beside them.
//
// Rows live in one growable array: taking a slot (also loading a library,
// which may load its main) can move it, so code keeps handles and looks the
// row up again after such calls, never a row pointer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/file/file.h"
#include "sprites/library/sprite_library.h"
#include "world/entity/entity.h"

struct SpriteLibrary;
struct SpriteRenderer;

enum { LIBRARY_NAME_SIZE = 64, LIBRARY_PATH_SIZE = 512, LIBRARY_REFERENCE_SIZE = 600 };

struct SpriteLibraryLabel {
    char name[LIBRARY_NAME_SIZE];
    uint32_t sprite;
};

struct SpriteLibraryCategory {
    char name[LIBRARY_NAME_SIZE];
    SpriteLibraryLabel* labels;
    int32_t label_count;
    int32_t label_capacity;
};

// One (category, label) pair seen through the main chain.
struct SpriteLibraryEntry {
    uint32_t key;
    uint32_t sprite;
    int32_t category;     // into the merged categories
    int32_t label_index;  // position within its merged category, by first appearance
    uint8_t source;       // SPRITE_LIBRARY_SOURCE_*
};

struct SpriteLibraryMergedCategory {
    const char* name;  // inside the deepest library of the chain that has it
    uint32_t reserved;
    int32_t label_count;
};

// Names point into the category and label arrays of the chain's libraries:
// valid until the next edit anywhere, which also makes the view stale.
struct SpriteLibraryMergedView {
    SpriteLibraryEntry* entries;
    const char** label_names;  // parallel to entries
    int32_t entry_count;
    int32_t entry_capacity;
    SpriteLibraryMergedCategory* categories;
    int32_t category_count;
    int32_t category_capacity;
    int32_t* sorted;  // entry indices by ascending key
    int32_t collisions;
    uint32_t built_at;  // the store's edit counter at the build
    uint8_t valid;
};

struct SpriteLibraryAsset {
    uint8_t alive;
    uint8_t owned;  // made in code, from field text or by cloning: freed by SpriteLibraryAsset_Free
    uint8_t found;
    uint32_t revision;
    char path[LIBRARY_PATH_SIZE];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the row is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t main;
    SpriteLibraryCategory* categories;
    int32_t category_count;
    int32_t category_capacity;
    SpriteLibraryMergedView view;
};

struct SpriteResolverLookup {
    Entity library_entity;
    SpriteLibrary* library;
    SpriteRenderer* renderer;
};

struct SpriteResolverCacheRow {
    uint32_t generation;
    int32_t key;  // -1 after a reset
    int32_t asset;
    int32_t entries;
    uint32_t edit_count;
    Entity library_entity;
};

// The sprite-library store of one engine context.
struct SpriteLibraryState {
    SpriteLibraryAsset* assets;
    int32_t asset_count;
    int32_t asset_capacity;
    int32_t* free_rows;  // 0-based row indices, last freed on top
    int32_t free_top;
    int32_t free_capacity;
    uint32_t edit_count;
    std::mutex mutex;  // slot allocation, freeing and merged-view rebuilds
    // Resolvers: one lookup per active resolver in dense order, refilled when
    // the world's structure or the active count moves.
    SpriteResolverLookup* lookups;
    int32_t lookup_capacity;
    int32_t lookup_count;
    uint64_t lookup_change;
    uint8_t lookup_valid;
    SpriteResolverCacheRow* cache;  // by entity slot index
    uint32_t cache_capacity;
};

using SpriteLibraryStore = SpriteLibraryState;

// Grows a malloc'ed array to hold `needed` items: `first` items at first, then
// doubling; new items are zeroed. 0 when memory runs out (the array stays).
template <typename T, typename Count>
int Library_Grow(T** items, Count* capacity, int64_t needed, Count first) {
    if (needed <= int64_t(*capacity)) return 1;
    int64_t grown = *capacity > 0 ? int64_t(*capacity) : int64_t(first);
    while (grown < needed) grown *= 2;
    if (grown > int64_t(INT32_MAX)) return 0;
    T* moved = static_cast<T*>(realloc(static_cast<void*>(*items), size_t(grown) * sizeof(T)));
    if (!moved) return 0;
    memset(static_cast<void*>(moved + *capacity), 0, size_t(grown - int64_t(*capacity)) * sizeof(T));
    *items = moved;
    *capacity = Count(grown);
    return 1;
}

// The store, made on first use when `create` is set; null without a context.
SpriteLibraryStore* LibraryStore_Get(App* app, int create);
// The alive row of a handle, or null.
SpriteLibraryAsset* LibraryStore_Row(App* app, int32_t handle);
// Takes a row for a new library (last freed first), zeroed, alive and found.
int32_t LibraryStore_NewSlot(App* app);
// Moves the store's edit counter and, for a handle in range, that row's revision.
void LibraryStore_CountEdit(App* app, int32_t handle);

// Record operations.
SpriteLibraryCategory* Library_AddCategory(SpriteLibraryAsset* row, const char* name);
int Library_SetLabel(SpriteLibraryCategory* category, const char* name, uint32_t sprite);
void Library_FreeCategories(SpriteLibraryAsset* row);
void Library_FreeView(SpriteLibraryMergedView* view);

// The names of one library's categories and labels while a reader fills it:
// Library_AddCategory and Library_SetLabel look names up one by one, which
// makes a long file quadratic. Seeded from the row's names as they stand;
// 0 without memory, leaving the index empty.
struct LibraryNameHash {
    using is_transparent = void;  // looked up by string_view: a lookup allocates nothing
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
struct LibraryNameIndex {
    std::unordered_map<std::string, int32_t, LibraryNameHash, std::equal_to<>> categories;
    // By the category's index (4 bytes), then the name.
    std::unordered_map<std::string, int32_t, LibraryNameHash, std::equal_to<>> labels;
};
int LibraryNameIndex_Seed(LibraryNameIndex* index, const SpriteLibraryAsset* row);
// As Library_AddCategory: the index of the category of that name, added when
// new; -1 without memory, the row and the index as they were.
int32_t Library_AddCategoryIndexed(SpriteLibraryAsset* row, LibraryNameIndex* index, const char* name);
// As Library_SetLabel on category `category` of the row; 0 without memory,
// the row and the index as they were.
int Library_SetLabelIndexed(SpriteLibraryAsset* row, LibraryNameIndex* index, int32_t category, const char* name,
                            uint32_t sprite);

// The text forms (library_text.cpp). ParseFile reads the file form into a
// row whose contents were cleared; 1 when the text was whole.
int Library_ParseFile(App* app, int32_t handle, const char* text, size_t length);
void Library_ParseEntries(App* app, int32_t handle, const char* text);

// The merged view (library_merge.cpp): the row with an up-to-date view, or null.
const SpriteLibraryAsset* Library_Merged(App* app, int32_t handle);
const SpriteLibraryEntry* Library_FindEntry(const SpriteLibraryAsset* merged, const char* category, const char* label);
const SpriteLibraryEntry* Library_FindKey(const SpriteLibraryAsset* merged, uint32_t key);
