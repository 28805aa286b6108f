#pragma once
// What the core calls in the layers above it, handed to the App by the engine
// layer (engine/engine_core.cpp) when it opens the world or the asset
// database: the profiler's counters and type names, the quality-change
// listeners, the application pause, the data folder and the scene servers. A null table or
// member is skipped.

#include <cstdint>

struct App;
struct ProfilerCounters;
struct SceneServers;

struct AppHooks {
    // The frame's counters kept above the core (entities and components,
    // physics, texture, mesh and audio memory).
    void (*FillCounters)(App* app, ProfilerCounters* counters);
    // A component type's name for its phase markers; null when unknown.
    const char* (*TypeName)(App* app, int type);
    // A quality level was applied: each listener in order.
    void (*const* quality_changed)(App* app, float light_render_scale, int post_processing);
    int32_t quality_changed_count;
    // The light render scale the built-in quality levels start from.
    float (*DefaultLightRenderScale)(App* app);
    // Pausing told to the world; 0 when it refused.
    int (*ApplicationPause)(App* app, int paused);
    // The asset database's root; null or "" without one.
    const char* (*AssetRoot)(App* app);
    // What scenes, prefabs and instantiation call above the world
    // (world/scene/scene_servers.h).
    const SceneServers* scene;
};
