#pragma once
struct App;
int Physics2D_LoadSettings(App* app, const char* path);
void Physics2D_Tick(App* app);
void Physics2D_Frame(App* app, float delta_time);
void Physics2D_ClearWorld(App* app);
void Physics2D_Shutdown(App* app);
