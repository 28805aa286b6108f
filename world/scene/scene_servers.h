#pragma once
// What scenes, prefabs and instantiation call in the subsystems above the
// world, through one interface the engine hands in: the stores a
// field owns by handle, the asset loaders by kind word and the asset
// database's gate. The engine layer fills the table (engine/engine_scene.cpp)
// and hands it to the App with the core's hooks (core/app_hooks.h).

#include <cstdint>

#include "world/entity/entity.h"

struct App;

// Redirects an entity of a cloned subtree to its clone; 0 for one outside it.
using CloneRemap = Entity (*)(const void* map, Entity entity);

// A store owned per field (tile cells, point lists, library entries,
// feedback lists): made from the value text, cloned and freed by handle.
struct SceneFieldStore {
    uint32_t field_kind;       // KST_FIELD_KIND
    const char* text_word;     // first word of its value text ("tilemap_cells")
    int32_t (*FromText)(App* app, const char* value);
    int32_t (*Clone)(App* app, int32_t handle);
    void (*Free)(App* app, int32_t handle);
    // The clone entity instantiation makes, for a store that names entities
    // of its owner's subtree (tile objects): they are handed over to their
    // clones. Null when the store names none, and Clone serves.
    int32_t (*CloneInSubtree)(App* app, int32_t handle, CloneRemap remap, const void* map);
};

// An asset loader by the kind word of a field value ("sprite Assets/...").
struct SceneAssetLoader {
    const char* kind;
    int32_t (*Load)(App* app, const char* path);
};

struct SceneServers {
    const SceneFieldStore* stores;
    int32_t store_count;
    const SceneAssetLoader* loaders;
    int32_t loader_count;
    // The built-in asset a reference word names ("sprite square",
    // "material default"); 0 when it names none.
    int32_t (*BuiltinAsset)(App* app, const char* kind, const char* reference);
    int32_t (*FindMesh)(App* app, const char* name);
    // The old "points" form of a polygon or edge collider's outline.
    void (*SetColliderPoints)(App* app, int32_t type, void* record, const float* points, int count);
    // The asset database's one gate for references, and its root folder.
    int (*ResolveForLoad)(App* app, const char* reference, char* path, int size);
    const char* (*AssetRoot)(App* app);
};

// The app's servers; null before the engine handed them in.
const SceneServers* SceneServers_Of(App* app);
// The store of a field kind or of a value text's first word; null none.
const SceneFieldStore* SceneServers_StoreOfKind(const SceneServers* servers, uint32_t field_kind);
const SceneFieldStore* SceneServers_StoreOfText(const SceneServers* servers, const char* value);
