#include "physics2d/physics2d.h"
int Physics2D_LoadSettings(App*, const char*) { return 1; }
void Physics2D_Tick(App*) {}
void Physics2D_Frame(App*, float) {}
void Physics2D_ClearWorld(App*) {}
void Physics2D_Shutdown(App*) {}
