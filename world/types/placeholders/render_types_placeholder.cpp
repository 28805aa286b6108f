// Render pipeline component types: name, number and flags only, until render/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc sprite_skin_desc = {"SpriteSkin", 0, 1, 0, 0, 0, 0};
