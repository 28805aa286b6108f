#pragma once
struct App;
int World_Init(App* app);
void World_Update(App* app);
void World_Clear(App* app);
void World_Shutdown(App* app);
