#pragma once
// The world of one engine context: creation, the per-frame update with its
// three phases (Update, FixedUpdate, LateUpdate) between which the engine
// subsystems run, and shutdown.

struct App;

// Creates the world (shutting down an existing one) and registers the 92
// engine types. 1 on success.
int World_Init(App* app);
// One frame. Structural changes made while a phase runs apply when it ends.
void World_Update(App* app);
// Destroys every entity (nothing during a phase).
void World_Clear(App* app);
// Calls each type's OnApplicationPause for its active items; 0 without a
// world or during a phase.
int World_ApplicationPause(App* app, int paused);
void World_Shutdown(App* app);
