#pragma once
// Tile objects: every cell showing a tile that names a prefab gets its own
// instance of it, a child of the Tilemap's entity placed, turned and scaled
// as the tile is drawn there. The world update syncs them twice a frame.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct Tilemap;

// The live object of a cell; 0 when it has none.
Entity Tilemap_GetInstantiatedObject(App* app, const Tilemap* tilemap, const int32_t cell[3]);
