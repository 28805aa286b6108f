// Stages whose code arrives with later work: each does nothing yet.

#include "physics2d/driver/stages.h"

void MoversRefresh(Physics2DState*, App*, const int32_t*, float) {}
void MoverSolve(Physics2DState*, App*) {}
void MoversShow(Physics2DState*, App*, float) {}
int EffectorsApply(Physics2DState*, App*) { return 0; }
void CollisionEventsEmit(Physics2DState*, App*) {}
int TriggersUpdate(Physics2DState*, App*) { return 0; }
