/*
 * No-op input entry points: Init and LoadSettings return 1, the rest do nothing.
 */
#include "core/input/input.h"
int Input_Init(App*) { return 1; }
int Input_LoadSettings(App*, const char*) { return 1; }
void Input_BeginFrame(App*) {}
void Input_EndEvents(App*) {}
void Input_Shutdown(App*) {}
void Input_BeginFixed(App*) {}
void Input_EndFixed(App*, int) {}
