/*
 * Minimal bodies for part of the API: driver and lifetime calls do nothing, settings always load,
 * materials never do, and the point setters succeed for any non-negative count.
 */
#include "physics2d/physics2d.h"
int Physics2D_LoadSettings(App*, const char*) { return 1; }
void Physics2D_Tick(App*) {}
void Physics2D_Frame(App*, float) {}
void Physics2D_ClearWorld(App*) {}
void Physics2D_Shutdown(App*) {}
#include <cstring>
void Physics2D_Stats(Physics2DStats* out, App*) {
    // 13 * 4 bytes spans all thirteen 32-bit members of Physics2DStats.
    if (out) memset(out, 0, 13 * 4);
}
int PhysicsMaterial2D_Load(App*, const char*) { return 0; }
int PolygonCollider2D_SetPoints(App*, PolygonCollider2D*, const float*, int count) { return count >= 0; }
int EdgeCollider2D_SetPoints(App*, EdgeCollider2D*, const float*, int count) { return count >= 0; }
