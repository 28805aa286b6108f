#include "sprites/sprites.h"
void SpriteResolvers_Update(App*) {}
void SpriteShapes_Update(App*) {}
const SpriteShapeGeometry* SpriteShape_Geometry(App*, uint64_t) { return nullptr; }
void SpriteLibraries_Shutdown(App*) {}
void SpriteShapes_Shutdown(App*) {}
int32_t SpriteLibraryAsset_Clone(App*, int32_t) { return 0; }
void SpriteLibraryAsset_Free(App*, int32_t) {}
int32_t SpriteLibraryAsset_Load(App*, const char*) { return 0; }
int32_t SpriteLibraryAsset_FromText(App*, const char*) { return 0; }
int32_t SpriteShapeProfile_Load(App*, const char*) { return 0; }
void SpriteShapes_ColliderAdded(App*) {}
