// Post-processing and camera component types: name, number and flags only, until render/post/ and the cameras define
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc gi_emitter2d_desc = {"GIEmitter2D", 0, 1, 0, 0, 0, 0};
