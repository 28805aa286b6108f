// Render pipeline component types: name, number and flags only, until render/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc line_renderer_desc = {"LineRenderer", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc trail_renderer_desc = {"TrailRenderer", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc sprite_skin_desc = {"SpriteSkin", 0, 1, 0, 0, 0, 0};
