#pragma once
// Shared between the tile table and the tile file reader.

#include "tilemap/tiles/tile.h"

struct TilemapState;

// The record every new tile starts from.
void Tile_InitDefaults(Tile* tile);
// A rule as a file's rule block opens it: the default neighbour slots but no
// neighbours, collider sprite, noise 0.5, speed 1 to 1.
void TileRule_BlockDefault(TileRule* rule);
// Appends a defaulted record; its handle, or 0 when the array cannot grow.
int32_t Tile_Append(TilemapState* table);
void Tile_FreeLists(Tile* tile);
// Normalisation and override derivation of one tile.
void Tile_Validate(Tile* tile);
void Tile_Derive(TilemapState* table, int32_t tile);
