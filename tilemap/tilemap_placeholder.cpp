// What later tilemap work fills in: tile objects.

#include <cstdlib>

#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"

void Tilemap_SyncObjects(App*) {}
void TileObjects_FreeTable(StoreSideData*) {}
