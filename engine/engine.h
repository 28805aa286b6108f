#pragma once
// The engine layer: it sits above every subsystem and hands the layers below
// what they call without knowing the subsystems: the frame order of the
// world's steps and the world-lifetime calls (engine_world.cpp), and the
// engine's component types (engine_types.cpp).

struct App;
struct WorldHooks;

// The engine's steps per slot of World_Update and its world-lifetime calls.
const WorldHooks* Engine_WorldHooks(void);
// Registers the 92 descriptors in order; 0 (with a message) when a number does not match.
int World_RegisterEngineTypes(App* app);
