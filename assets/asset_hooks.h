#pragma once
// What the asset database calls in the asset kinds kept above it (meshes,
// materials, shaders, fonts, sprite atlases, skins and shapes, clips,
// timelines, navigation data), handed in when it opens. Each list runs in
// the order given; the engine layer fills them (engine/engine_assets.cpp).

#include <cstdint>

struct App;
struct AssetDatabase;

struct AssetHooks {
    // After the built-in textures and sprites; one 0 fails the open.
    int (*const* open)(App* app);
    int32_t open_count;
    // At shutdown, before the texture and sprite tables go, and after.
    void (*const* release_early)(App* app);
    int32_t release_early_count;
    void (*const* release)(App* app);
    int32_t release_count;
    // The hot reload, after the textures.
    void (*const* refresh)(App* app);
    int32_t refresh_count;
    // After a GUID scan of the "Assets" folder.
    void (*Scanned)(App* app);
    // Bytes counted as mesh memory.
    int64_t (*MeshBytes)(const AssetDatabase* db);
    // A sprite id was handed out.
    void (*SpriteAdded)(AssetDatabase* db, uint32_t sprite);
};
