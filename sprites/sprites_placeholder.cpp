/*
 * Sprite-shape calls do nothing here: geometry is null and profile loads return 0.
 */
#include "sprites/sprites.h"
void SpriteShapes_Update(App*) {}
const SpriteShapeGeometry* SpriteShape_Geometry(App*, uint64_t) { return nullptr; }
void SpriteShapes_Shutdown(App*) {}
int32_t SpriteShapeProfile_Load(App*, const char*) { return 0; }
void SpriteShapes_ColliderAdded(App*) {}
