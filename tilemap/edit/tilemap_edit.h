#pragma once
// What game code uses to place, read and remove tiles of a Tilemap and to
// change how placed tiles look. Every call takes the address of a Tilemap
// component (its owner entity names the "TilemapTileChanged" events; an
// address outside the Tilemap pool gives owner 0). A missing store, an empty
// cell or an invalid tile gives the empty answer; nothing reports errors.
// Cells are (x, y, z).

#include <cstdint>

struct App;
struct Tilemap;

// ---- placing and clearing ----

// 1 when the cell was written or cleared (also when it held that tile already).
uint8_t Tilemap_SetTile(App* app, Tilemap* tilemap, const int32_t cell[3], int32_t tile);
int32_t Tilemap_GetTile(App* app, Tilemap* tilemap, const int32_t cell[3]);
int Tilemap_HasTile(App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_SetTiles(App* app, Tilemap* tilemap, const int32_t (*cells)[3], const int32_t* tiles, int32_t count);
// A box of tiles in x-fastest order. Boxes of more than 2^31 - 1 cells are refused.
void Tilemap_SetTilesBlock(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3],
                           const int32_t* tiles);
// The box's cell count (0 when a size is below 1 or the box is over 2^31 - 1
// cells); writes the tiles when `out` is given.
int32_t Tilemap_GetTilesBlock(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3],
                              int32_t* out);
void Tilemap_BoxFill(App* app, Tilemap* tilemap, const int32_t position[3], int32_t tile, int32_t start_x,
                     int32_t start_y, int32_t end_x, int32_t end_y);
void Tilemap_FloodFill(App* app, Tilemap* tilemap, const int32_t start[3], int32_t tile);
void Tilemap_SwapTile(App* app, Tilemap* tilemap, int32_t old_tile, int32_t new_tile);
void Tilemap_ClearAllTiles(App* app, Tilemap* tilemap);

// ---- cell appearance ----

int32_t Tilemap_GetSprite(App* app, Tilemap* tilemap, const int32_t cell[3]);
int32_t Tilemap_GetColliderType(App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_GetColor(float out[4], App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_SetColor(App* app, Tilemap* tilemap, const int32_t cell[3], const float color[4]);
void Tilemap_GetTransformMatrix(float out[16], App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_SetTransformMatrix(App* app, Tilemap* tilemap, const int32_t cell[3], const float* matrix);
uint32_t Tilemap_GetTileFlags(App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_SetTileFlags(App* app, Tilemap* tilemap, const int32_t cell[3], uint32_t flags);
void Tilemap_AddTileFlags(App* app, Tilemap* tilemap, const int32_t cell[3], uint32_t flags);
void Tilemap_RemoveTileFlags(App* app, Tilemap* tilemap, const int32_t cell[3], uint32_t flags);
// The cell's matrix, flags and colour taken again from its tile.
void Tilemap_RefreshTile(App* app, Tilemap* tilemap, const int32_t cell[3]);
void Tilemap_RefreshAllTiles(App* app, Tilemap* tilemap);

// ---- queries and bounds ----

// The number of distinct tiles in use; the first min(number, capacity) handles go to `out`.
int32_t Tilemap_GetUsedTiles(App* app, Tilemap* tilemap, int32_t* out, int32_t capacity);
int32_t Tilemap_GetUsedTilesCount(App* app, Tilemap* tilemap);
int Tilemap_ContainsTile(App* app, Tilemap* tilemap, int32_t tile);
int32_t Tilemap_GetTileCount(App* app, Tilemap* tilemap);
void Tilemap_GetCellBounds(App* app, Tilemap* tilemap, int32_t origin[3], int32_t size[3]);
void Tilemap_CompressBounds(App* app, Tilemap* tilemap);
// Clears every cell outside origin <= cell < origin + size and sets the bounds to that box.
void Tilemap_ResizeBounds(App* app, Tilemap* tilemap, const int32_t origin[3], const int32_t size[3]);

// ---- whole stores ----

// Frees the destination's cells and, with a source, gives it a copy of the source's.
void Tilemap_CopyCells(App* app, Tilemap* destination, const Tilemap* source);
// Changes whenever a cell, the bounds or the store changes; 0 with no store.
uint64_t Tilemap_Revision(App* app, Tilemap* tilemap);
