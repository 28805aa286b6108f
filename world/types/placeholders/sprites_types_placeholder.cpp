// Sprite component types: name, number and flags only, until sprites/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc sprite_shape_controller_desc = {"SpriteShapeController", 0, 1, 0, 0, 0, 0};
