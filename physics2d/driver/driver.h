#pragma once
// The two passes of the physics and their helpers; the entry points are in
// physics2d/physics2d.h.

#include <cstdint>

struct App;
struct Physics2DState;

// The collision events by kind: 0 exit, 1 enter, 2 stay.
extern const char* const kCollisionEventNames[3];

// One fixed step of `dt` seconds.
void TickCore(App* app, Physics2DState* world, float dt);
// The per-frame pass: frame movers, write-back (blended when `interpolate`), statistics.
void FrameCore(App* app, Physics2DState* world, float dt, int interpolate);
// Brings the tables, the statics and the movers up to date; dividers may be null.
void Gather(Physics2DState* world, App* app, const int32_t* dividers, float dt);
// Sizes the per-worker scratch and the mover arrays; 1 on success.
int PrepareBuffers(Physics2DState* world, App* app);
// Steps per tick of each Mover2D profile (0..5).
void MoverTickDividers(App* app, int32_t out[6]);
