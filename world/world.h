#pragma once
// The world of one engine context: creation, the per-frame update with its
// three phases (Update, FixedUpdate, LateUpdate) between which the engine's
// steps run (handed in as hooks, world/update/world_hooks.h), and shutdown.

struct App;
struct WorldHooks;

// Creates the world (shutting down an existing one) with the given hooks,
// which must outlive it; null runs the phases alone. 1 on success.
int World_Open(App* app, const WorldHooks* hooks);
// The engine's world: World_Open with the engine's steps, its subsystems'
// world state and the 92 engine types. Defined by the engine layer
// (engine/engine_world.cpp), which links above the world.
int World_Init(App* app);
// One frame. Structural changes made while a phase runs apply when it ends.
void World_Update(App* app);
// Destroys every entity (nothing during a phase).
void World_Clear(App* app);
// Calls each type's OnApplicationPause for its active items; 0 without a
// world or during a phase.
int World_ApplicationPause(App* app, int paused);
void World_Shutdown(App* app);
