#pragma once
// The mover grid: one entry per mover, keyed by its box (placed bounds after
// a refresh, fat bounds during a solve), merged or rebuilt as movers move.

struct App;
struct Physics2DState;

// Full build from every mover's box.
void GridRebuild(Physics2DState* world);
// Brings the grid up to date with the movers' boxes; needs MoverReserve for
// every mover first (PrepareBuffers).
void GridSync(Physics2DState* world, App* app);
