// The frame order: which subsystem steps run between which of the world's
// phases, and what the subsystems make and clear with the world. World_Init
// opens the world with this table.

#include "engine/engine.h"

#include "animation/animation.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/app.h"
#include "core/profiler/profiler.h"
#include "navigation/navigation.h"
#include "particles/particles.h"
#include "physics2d/physics2d.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "tilemap/tilemap.h"
#include "timeline/timeline.h"
#include "world/update/world_hooks.h"
#include "world/world.h"

// Each adapter gives a subsystem call the WorldStep signature. Times a call does not use are left
// unnamed.
static void SyncTileObjects(App* app, const WorldStepTime*) { Tilemap_SyncObjects(app); }
static void UpdateTweens(App* app, const WorldStepTime*) {
    // Feedback players are updated before tweens.
    FeedbackPlayers_Update(app);
    Tween_Update(app);
}
// The fixed pass passes 1 and fixed_delta for both time arguments. Animate instead passes 0 with
// the scaled and unscaled delta.
static void AnimateFixed(App* app, const WorldStepTime* t) { Animation_Update(app, 1, t->fixed_delta, t->fixed_delta); }
static void TickPhysics(App* app, const WorldStepTime*) { Physics2D_Tick(app); }
// Physics2D_Frame gets the scaled frame delta and runs after the fixed ticks.
static void PhysicsFrame(App* app, const WorldStepTime* t) { Physics2D_Frame(app, t->delta); }
static void UpdateNavigation(App* app, const WorldStepTime* t) { NavMesh_Update(app, t->delta); }
static void Animate(App* app, const WorldStepTime* t) { Animation_Update(app, 0, t->delta, t->unscaled_delta); }
static void UpdateTimelines(App* app, const WorldStepTime* t) { Timeline_Update(app, t->delta, t->unscaled_delta); }
static void UpdateIK(App* app, const WorldStepTime*) { IK2D_Update(app); }
static void UpdateSpriteResolvers(App* app, const WorldStepTime*) { SpriteResolvers_Update(app); }
static void UpdateSpriteShapes(App* app, const WorldStepTime*) { SpriteShapes_Update(app); }
static void UpdateParticles(App* app, const WorldStepTime* t) { Particles_Update(app, t->delta, t->unscaled_delta); }
static void UpdateTrails(App* app, const WorldStepTime* t) { Trails_Update(app, t->delta); }
static void UpdateVirtualCameras(App* app, const WorldStepTime*) { VirtualCameras_Update(app); }

// SyncTileObjects runs twice a frame: first here, and again last after late update.
static const WorldStep kFrameBegin[] = {
    {"Tilemap", PROFILER_MARKER_TILEMAP, SyncTileObjects},
};
static const WorldStep kAfterUpdate[] = {
    {"Tweens", PROFILER_MARKER_TWEENS, UpdateTweens},
};
// Within each fixed step, animation runs before the physics tick.
static const WorldStep kFixedStep[] = {
    {"Animation", PROFILER_MARKER_ANIMATION, AnimateFixed},
    {"Physics2D.Step", PROFILER_MARKER_PHYSICS2D_STEP, TickPhysics},
};
// The timeline opens its own sample while a director plays.
static const WorldStep kAfterFixedSteps[] = {
    {"Physics2D.Frame", PROFILER_MARKER_PHYSICS2D_FRAME, PhysicsFrame},
    {"NavMesh", PROFILER_MARKER_NAVMESH, UpdateNavigation},
    {"Animation", PROFILER_MARKER_ANIMATION, Animate},
    {"Timeline", 0, UpdateTimelines},
};
// Listed in run order: IK, then resolvers and sprite shapes, then particles and trails, then
// cameras, and finally a last tilemap sync.
static const WorldStep kAfterLateUpdate[] = {
    {"IK 2D", PROFILER_MARKER_IK2D, UpdateIK},
    {"Sprite Resolver", PROFILER_MARKER_SPRITE_RESOLVER, UpdateSpriteResolvers},
    {"Sprite sekilleri", PROFILER_MARKER_SPRITE_SHAPE, UpdateSpriteShapes},
    {"Particles", PROFILER_MARKER_PARTICLES, UpdateParticles},
    {"Trails", PROFILER_MARKER_TRAILS, UpdateTrails},
    {"Virtual Cameras", PROFILER_MARKER_VIRTUAL_CAMERAS, UpdateVirtualCameras},
    {"Tilemap", PROFILER_MARKER_TILEMAP, SyncTileObjects},
};

static int OpenWorld(App* app) {
    Tilemap_Init(app);
    // If Tween_Init fails, Feedback_Init is never called. Either failure shuts the world down and
    // returns 0.
    if (!Tween_Init(app) || !Feedback_Init(app)) {
        World_Shutdown(app);
        return 0;
    }
    // Otherwise, opening the world succeeds only if every engine type registers.
    return World_RegisterEngineTypes(app);
}

// Runs before the world's close events. Tweens go first, then the feedback world state is cleared
// before Feedback_Shutdown.
static void CloseBeforeEvents(App* app) {
    Tween_Shutdown(app);
    // The feedback state is made with the world, so it goes with it too
    // (shutting the engine down again later finds nothing left).
    Feedback_ClearWorld(app);
    Feedback_Shutdown(app);
}

// Runs after the close events. The world data of physics, tilemap, particles and timeline is
// cleared, while animators are only reset.
static void CloseAfterEvents(App* app) {
    Physics2D_ClearWorld(app);
    Tilemap_ClearWorld(app);
    Particles_ClearWorld(app);
    Animation_ResetAnimators(app);
    Timeline_ClearWorld(app);
}

// The first array holds the five step lists and the second their counts, in the same slot order,
// so both must change together.
static const WorldHooks kEngineWorld = {
    {kFrameBegin, kAfterUpdate, kFixedStep, kAfterFixedSteps, kAfterLateUpdate},
    {(int32_t)(sizeof kFrameBegin / sizeof kFrameBegin[0]), (int32_t)(sizeof kAfterUpdate / sizeof kAfterUpdate[0]),
     (int32_t)(sizeof kFixedStep / sizeof kFixedStep[0]),
     (int32_t)(sizeof kAfterFixedSteps / sizeof kAfterFixedSteps[0]),
     (int32_t)(sizeof kAfterLateUpdate / sizeof kAfterLateUpdate[0])},
    OpenWorld,
    CloseBeforeEvents,
    CloseAfterEvents,
};

const WorldHooks* Engine_WorldHooks(void) { return &kEngineWorld; }

int World_Init(App* app) {
    // Installs the core hooks before opening the world, as Asset_Init does.
    if (app) app->hooks = &engine_app_hooks;
    return World_Open(app, &kEngineWorld);
}
