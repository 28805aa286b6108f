#include "tilemap/tilemap.h"
void Tilemap_Init(App*) {}
void Tilemap_ClearWorld(App*) {}
void Tilemap_SyncObjects(App*) {}
void Tilemap_Shutdown(App*) {}
