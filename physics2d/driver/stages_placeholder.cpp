// Stages whose code arrives with later work: each does nothing yet.

#include "physics2d/driver/stages.h"

void TilemapCollidersSync(Physics2DState*, App*) {}
void CompositeCollidersSync(Physics2DState*, App*) {}
void MoversRefresh(Physics2DState*, App*, const int32_t*, float) {}
void MoverSolve(Physics2DState*, App*) {}
void MoversShow(Physics2DState*, App*, float) {}
