// Seam: the trail clock and the particle-mode trail slots live with the
// particle drawing (its trail records, TrailPush and TrailReset). Until both
// are built together a step feeds no trail points.

#include "particles/particle_sim.h"

void StepTrailSlots(const ParticleSystem*, ParticleSim*, float) {}
