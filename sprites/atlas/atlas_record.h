#pragma once
// The atlas rows as the atlas files share them. Rows live in one growable
// array on the asset database: opening an atlas (a variant opens its master)
// can move it, so code keeps atlas indexes and looks the row up again after
// every call that may open one, never a row pointer.

#include <cstddef>
#include <cstdint>

#include "core/file/file.h"
#include "sprites/atlas/sprite_atlas.h"

struct AssetDatabase;

enum { ATLAS_PATH_SIZE = 512, ATLAS_SECONDARY_NAME_SIZE = 32 };

struct AtlasPage {
    uint32_t texture;  // 0 until a texture was made for this row
    int32_t width, height;
    int32_t filter_group;  // 0 bilinear, 1 point
    uint32_t secondary[SPRITE_ATLAS_MAX_SECONDARY];  // by position in the atlas's secondary names
};

struct AtlasBinding {
    uint32_t sprite;
    uint32_t texture;          // the sprite's own texture
    int32_t texture_revision;  // at pack time
    uint64_t secondaries_hash; // at pack time
    int32_t page;
    float rect[4];
};

struct SpriteAtlasAsset {
    uint8_t alive;
    uint8_t found;
    uint8_t packed;
    uint8_t packing;  // a pack of this row is running (guards master/variant cycles)
    char path[ATLAS_PATH_SIZE];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the row is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int64_t file_time;
    SpriteAtlasSettings settings;
    char** objects;
    int32_t object_count;
    AtlasPage* pages;
    int32_t page_count;
    int32_t page_capacity;  // page rows allocated; rows past page_count keep their textures
    AtlasBinding* bindings;
    int32_t binding_count;
    uint8_t variant;
    char master[ATLAS_PATH_SIZE];
    float scale;
    int64_t master_time;
    char secondary_names[SPRITE_ATLAS_MAX_SECONDARY][ATLAS_SECONDARY_NAME_SIZE];
    int32_t secondary_count;
};

// The live row of an index, or null. Valid only until the next open or pack.
SpriteAtlasAsset* Atlas_Row(App* app, int32_t atlas);
int32_t Atlas_RowCount(App* app);
// Finds or creates the row of a path or reference; packs it when it is found,
// not packed, and either include_filter is 0 or the atlas is in the build.
int32_t Atlas_Open(App* app, const char* path_or_reference, int include_filter);

// The file format (atlas_file.cpp).
void Atlas_NormalizeSettings(SpriteAtlasSettings* settings);
void Atlas_ResetContents(SpriteAtlasAsset* row);
void Atlas_FreeObjects(SpriteAtlasAsset* row);
// Fills the row from file text (after Atlas_ResetContents); 1 when the magic word was right.
int Atlas_ParseText(SpriteAtlasAsset* row, const char* text, size_t length);
// The file text of the row (malloc'ed, NUL-terminated), null without memory.
char* Atlas_FormatText(const SpriteAtlasAsset* row, size_t* length);
void Atlas_ReadFile(App* app, int32_t atlas);

// Packing (atlas_pack.cpp) and the set (atlas_set.cpp).
int32_t Atlas_Pack(App* app, int32_t atlas);
// Sees every page image just before it is uploaded (secondary null for the
// page itself, else the secondary name): for tools that export pages, and tests.
using AtlasPageObserver = void (*)(void* user, int32_t atlas, int32_t page, const char* secondary, int32_t width,
                                   int32_t height, const uint8_t* pixels);
void Atlas_SetPageObserver(AtlasPageObserver observer, void* user);
void Atlas_ReleaseSources(App* app, int32_t atlas);
uint64_t Atlas_SecondariesHash(const AssetDatabase* db, uint32_t texture);
// Full paths (malloc'ed), room for 8 first, then doubling.
struct AtlasPathList {
    char** paths;
    int32_t count;
    int32_t capacity;
    int32_t out_of_memory;  // a path could not be kept: the list lacks it
};
// Full paths of the files below a folder, at any depth, whose names `keep`
// accepts, sorted in byte order, then with backslashes turned into '/'.
void Atlas_CollectFiles(const char* folder, bool (*keep)(const char* name), AtlasPathList* list);
void AtlasPathList_Free(AtlasPathList* list);
