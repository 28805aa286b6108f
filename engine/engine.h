#pragma once
// The engine layer: it sits above every subsystem and hands the layers below
// what they call without knowing the subsystems: the frame order of the
// world's steps and the world-lifetime calls (engine_world.cpp), the scene
// servers (engine_scene.cpp), the asset kinds (engine_assets.cpp), the core's
// hooks (engine_core.cpp) and the engine's component types (engine_types.cpp).

struct App;
struct WorldHooks;
struct SceneServers;
struct AssetHooks;
struct AppHooks;

// The engine's steps per slot of World_Update and its world-lifetime calls.
const WorldHooks* Engine_WorldHooks(void);
// The stores fields own and the asset loaders, for scenes and instantiation.
const SceneServers* Engine_SceneServers(void);
extern const SceneServers engine_scene_servers;
// The asset kinds above the asset database.
const AssetHooks* Engine_AssetHooks(void);
// The core's calls above it; World_Init and Asset_Init hand it to the App.
extern const AppHooks engine_app_hooks;
// Registers the 92 descriptors in order; 0 (with a message) when a number does not match.
int World_RegisterEngineTypes(App* app);
