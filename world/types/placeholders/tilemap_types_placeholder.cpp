// Tilemap component types: name, number and flags only, until tilemap/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc grid_desc = {"Grid", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc tilemap_desc = {"Tilemap", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc tilemap_renderer_desc = {"TilemapRenderer", 0, 1, 0, 0, 0, 0};
