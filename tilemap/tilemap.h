#pragma once
struct App;
void Tilemap_Init(App* app);
void Tilemap_ClearWorld(App* app);
void Tilemap_SyncObjects(App* app);
void Tilemap_Shutdown(App* app);
