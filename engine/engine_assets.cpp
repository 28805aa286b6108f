// The asset kinds above the database: what its open, shutdown, hot reload,
// scan and sprite table call. Asset_Init opens the database with them.

#include "engine/engine.h"

#include "animation/animation.h"
#include "assets/asset_database.h"
#include "assets/asset_database_record.h"
#include "assets/asset_hooks.h"
#include "assets/prefab/prefab.h"
#include "audio/audio.h"
#include "core/app.h"
#include "navigation/navigation.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "timeline/timeline.h"

// Handed to the database with its count through kAssetHooks. Each entry takes the App and returns
// an int, and the builtin meshes are listed ahead of the default material.
static int (*const kOpen[])(App*) = {Mesh_InitBuiltins, Material_InitDefault};

// Kept apart from kRelease as its own list. The lambda adapts SpriteAtlas_FreeAll, which takes the
// asset store, to the App* signature every entry needs.
static void (*const kReleaseEarly[])(App*) = {
    SpriteSkins_Shutdown,
    [](App* app) { SpriteAtlas_FreeAll(app->assets); },
};

// Materials are listed before Shader_FreeAll, the reverse of their refresh order. Shader_FreeAll
// already takes the App, so it alone needs no lambda.
static void (*const kRelease[])(App*) = {
    [](App* app) { Mesh_FreeAll(app->assets); },
    [](App* app) { Font_FreeAll(app->assets); },
    [](App* app) { Prefab_FreeAll(app->assets); },
    [](App* app) { SpriteShape_FreeAll(app->assets); },
    [](App* app) { Material_FreeAll(app->assets); },
    Shader_FreeAll,
};

// Shaders before the materials built on them.
static void (*const kRefresh[])(App*) = {
    Shader_RefreshAll, Material_RefreshAll, Prefab_RefreshAll, Audio_RefreshClips,
    Animation_RefreshAssets, Timeline_RefreshAssets, NavMesh_RefreshAssets, SpriteAtlases_Refresh,
};

// Element count from sizeof, valid only on true arrays; kRefresh gives 8.
#define KST_COUNT(list) (int32_t)(sizeof list / sizeof list[0])
// Positional, so it must follow the AssetHooks field order: each list beside its count, then the
// three single calls.
static const AssetHooks kAssetHooks = {
    kOpen, KST_COUNT(kOpen),
    kReleaseEarly, KST_COUNT(kReleaseEarly),
    kRelease, KST_COUNT(kRelease),
    kRefresh, KST_COUNT(kRefresh),
    SpriteAtlases_LoadIncluded, Mesh_MemoryBytes, SpriteSkins_Reserve,
};
#undef KST_COUNT

const AssetHooks* Engine_AssetHooks(void) { return &kAssetHooks; }

int Asset_Init(App* app, const char* root, GPUDevice* device) {
    // The core hooks are installed even when only assets are opened. A null app skips this but is
    // still passed to Asset_Open.
    if (app) app->hooks = &engine_app_hooks;
    return Asset_Open(app, root, device, &kAssetHooks);
}
