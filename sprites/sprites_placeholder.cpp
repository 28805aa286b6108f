#include "sprites/sprites.h"
void SpriteResolvers_Update(App*) {}
void SpriteShapes_Update(App*) {}
void SpriteLibraries_Shutdown(App*) {}
void SpriteShapes_Shutdown(App*) {}
