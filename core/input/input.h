#pragma once
struct App;
int Input_Init(App* app);
int Input_LoadSettings(App* app, const char* path);
void Input_BeginFrame(App* app);
void Input_EndEvents(App* app);
void Input_Shutdown(App* app);
// Around each fixed step of the world update.
void Input_BeginFixed(App* app);
void Input_EndFixed(App* app, int consume);
