// 2D physics feature component types: name, number and flags only, until physics2d/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc mover2d_desc = {"Mover2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc tilemap_collider2d_desc = {"TilemapCollider2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc composite_collider2d_desc = {"CompositeCollider2D", 0, 1, 0, 0, 0, 0};
