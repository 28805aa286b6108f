// Stages whose code arrives with later work (tilemap and composite geometry): each does nothing yet.

#include "physics2d/driver/stages.h"

void TilemapCollidersSync(Physics2DState*, App*) {}
void CompositeCollidersSync(Physics2DState*, App*) {}
