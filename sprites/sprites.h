#pragma once
#include <cstdint>
struct App;
// The cached geometry of an entity's sprite shape (vertices, indices, pieces
// and local bounds), or null when it has none.
struct SpriteShapeGeometry;
const SpriteShapeGeometry* SpriteShape_Geometry(App* app, uint64_t entity);
void SpriteResolvers_Update(App* app);
void SpriteShapes_Update(App* app);
void SpriteLibraries_Shutdown(App* app);
void SpriteShapes_Shutdown(App* app);
// Called by polygon and edge colliders as they are added, so sprite shapes bake their colliders again.
void SpriteShapes_ColliderAdded(App* app);
// Per-instance sprite-library entry sets (0 = none).
int32_t SpriteLibraryAsset_Clone(App* app, int32_t handle);
void SpriteLibraryAsset_Free(App* app, int32_t handle);
int32_t SpriteLibraryAsset_Load(App* app, const char* reference);
int32_t SpriteLibraryAsset_FromText(App* app, const char* text);
int32_t SpriteShapeProfile_Load(App* app, const char* reference);
// Sprite atlases and sprite shapes as kept by the asset database.
struct AssetDatabase;
void SpriteAtlases_LoadIncluded(App* app);
void SpriteAtlases_Refresh(App* app);
void SpriteAtlas_FreeAll(AssetDatabase* db);
void SpriteShape_FreeAll(AssetDatabase* db);
