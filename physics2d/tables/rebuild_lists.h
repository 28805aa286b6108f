#pragma once
// The physics' own tables of what the components describe: static and
// trigger shapes, body rows and the shapes of each body. Rebuilt from the
// component pools whenever the World's structure changed; state that must
// survive (body poses and sleep) is carried over by entity.

#include <cstdint>

struct App;
struct Physics2DState;

// Rebuilds every table; returns the grid cell in use. On success
// `lists_built` is 1 and `world_version` the World's structure version.
float RebuildLists(Physics2DState* world, App* app);
// Pieces (or segments) a collider gives, by collider kind.
int32_t ColliderPieceCount(App* app, int32_t kind, const void* component);
// The collider's own trigger setting, by collider kind.
bool ColliderIsTrigger(int32_t kind, const void* component);
// The 64-bit key of a shape: component id high, piece and collider kind low.
uint64_t ShapeId(uint32_t component_id, int32_t piece, int32_t kind);
