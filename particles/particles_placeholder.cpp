/*
 * Gives view submission an empty body, so views receive no particle draw entries.
 */
#include "particles/particles.h"
void Particles_SubmitView(App*, const RenderView*, RenderList*) {}
