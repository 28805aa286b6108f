// What the core calls above it: the profiler's counters and type names, the
// quality-change listeners, the application pause and the data folder. The
// engine's World_Init and Asset_Init hand this table to the App.

#include "engine/engine.h"

#include <cstring>

#include "assets/asset_database.h"
#include "audio/audio.h"
#include "core/app.h"
#include "core/app_hooks.h"
#include "core/profiler/profiler.h"
#include "physics2d/physics2d.h"
#include "render/post/post.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"
#include "world/world.h"

// Without a world, the entity and component counters keep whatever the caller had in them.
static void FillWorldCounters(App* app, ProfilerCounters* c) {
    if (!app->world) return;
    c->entities = Entity_Count(app);
    // Summed in 64 bits, then narrowed to int32_t when stored.
    int64_t components = 0;
    const int32_t types = Type_Count(app);
    for (int32_t t = 0; t < types; ++t) components += Component_Count(app, t);
    c->components = (int32_t)components;
}

static void FillPhysicsCounters(App* app, ProfilerCounters* c) {
    // Thirteen 32-bit members; the frame keeps members 8, 9, 10, 2 and 7.
    alignas(8) int32_t stats[13];
    // Zeroed first, so any member the call leaves unwritten reads as 0.
    memset(stats, 0, sizeof stats);
    Physics2D_Stats(reinterpret_cast<Physics2DStats*>(stats), app);
    // Indices are zero-based: stats[7], [8], [9], [1] and [6] are the comment's members 8, 9, 10,
    // 2 and 7, stored in that order.
    c->physics[0] = stats[7];
    c->physics[1] = stats[8];
    c->physics[2] = stats[9];
    c->physics[3] = stats[1];
    c->physics[4] = stats[6];
}

static void FillCounters(App* app, ProfilerCounters* c) {
    FillWorldCounters(app, c);
    FillPhysicsCounters(app, c);
    // These start at 0, so they stay 0 if nothing is written to them.
    int64_t texture_bytes = 0, mesh_bytes = 0;
    Asset_MemoryUsage(app, &texture_bytes, &mesh_bytes);
    c->texture_bytes = (uint64_t)texture_bytes;
    c->mesh_bytes = (uint64_t)mesh_bytes;
    c->audio_bytes = Audio_MemoryUsage(app);
}

// Returns nullptr for a type Type_Get does not find, rather than dereferencing it.
static const char* TypeName(App* app, int type) {
    const KST_TypeDesc* desc = Type_Get(app, type);
    return desc ? desc->name : nullptr;
}

// A single listener that passes the light scale and the post-processing value on to the renderer.
// More listeners are appended here, and the count follows from sizeof.
static void (*const kQualityChanged[])(App*, float, int) = {
    [](App* app, float light_render_scale, int post_processing) {
        Render_SetLightRenderScale(app, light_render_scale);
        Render_SetPostProcessing(app, post_processing);
    },
};

// Positional, in AppHooks field order. It also carries the scene servers, so the core reaches them
// through the App.
const AppHooks engine_app_hooks = {
    FillCounters,
    TypeName,
    kQualityChanged,
    (int32_t)(sizeof kQualityChanged / sizeof kQualityChanged[0]),
    Render_GetLightRenderScale,
    World_ApplicationPause,
    Asset_Root,
    &engine_scene_servers,
};
