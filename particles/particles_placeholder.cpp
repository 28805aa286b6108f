#include "particles/particles.h"
void Particles_Update(App*, float, float) {}
void Particles_ClearWorld(App*) {}
void Particles_SubmitView(App*, const RenderView*, RenderList*) {}
