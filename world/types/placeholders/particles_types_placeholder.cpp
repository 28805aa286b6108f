// Particle component types: name, number and flags only, until particles/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc particle_renderer_desc = {"ParticleSystemRenderer", 0, 1, 0, 0, 0, 0};
