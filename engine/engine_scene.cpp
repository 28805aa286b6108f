// The scene servers: the stores fields own and the asset loaders scenes,
// prefabs and instantiation reach through the world's hooks.

#include "engine/engine.h"

#include <cstring>

#include "animation/animation.h"
#include "assets/asset_database.h"
#include "audio/audio.h"
#include "navigation/navigation.h"
#include "physics2d/physics2d.h"
#include "render/post/post.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "tilemap/tilemap.h"
#include "timeline/timeline.h"
#include "assets/prefab/prefab.h"
#include "world/scene/scene_servers.h"
#include "world/types/engine_types.h"
#include "world/types/type_registry.h"

// In the order a value text's first word is tried.
static const SceneFieldStore kStores[] = {
    {FIELD_TILEMAP_CELLS, "tilemap_cells", TilemapCells_ParseTemplate, TilemapCells_Clone, TilemapCells_Free,
     TilemapCells_CloneInSubtree},
    {FIELD_LINE_POINTS, "line_points", LinePoints_FromText, LinePoints_Clone, LinePoints_Free},
    {FIELD_SPRITE_LIBRARY_ENTRIES, "sprite_library_entries", SpriteLibraryAsset_FromText, SpriteLibraryAsset_Clone,
     SpriteLibraryAsset_Free},
    {FIELD_FEEDBACKS, "feedbacks", [](App* a, const char* v) { return (int32_t)FeedbackList_FromText(a, v); },
     [](App* a, int32_t h) { return (int32_t)FeedbackList_Clone(a, (uint32_t)h); },
     [](App* a, int32_t h) { FeedbackList_Free(a, (uint32_t)h); }},
};

// Each kind word maps to a path loader. The lambdas cast every loader's own handle type to
// int32_t, so all entries share one signature.
static const SceneAssetLoader kLoaders[] = {
    {"sprite", [](App* a, const char* p) { return (int32_t)Sprite_Load(a, p); }},
    {"material", [](App* a, const char* p) { return (int32_t)Material_Load(a, p); }},
    {"font", [](App* a, const char* p) { return (int32_t)Font_Load(a, p); }},
    {"prefab", [](App* a, const char* p) { return (int32_t)Prefab_Load(a, p); }},
    {"audio", [](App* a, const char* p) { return (int32_t)AudioClip_Load(a, p); }},
    {"animator_controller", [](App* a, const char* p) { return (int32_t)AnimatorController_Load(a, p); }},
    {"physics_material2d", [](App* a, const char* p) { return (int32_t)PhysicsMaterial2D_Load(a, p); }},
    {"tile", [](App* a, const char* p) { return (int32_t)Tile_Load(a, p); }},
    {"volume_profile", [](App* a, const char* p) { return (int32_t)VolumeProfile_Load(a, p); }},
    {"sprite_library", [](App* a, const char* p) { return (int32_t)SpriteLibraryAsset_Load(a, p); }},
    {"sprite_shape_profile", [](App* a, const char* p) { return (int32_t)SpriteShapeProfile_Load(a, p); }},
    {"timeline_asset", [](App* a, const char* p) { return (int32_t)TimelineAsset_Load(a, p); }},
    {"signal_asset", [](App* a, const char* p) { return (int32_t)SignalAsset_Load(a, p); }},
    {"navmesh_data", [](App* a, const char* p) { return (int32_t)NavMeshData_Load(a, p); }},
};

// Resolves just two built-in references without loading a file: sprite "square" and material
// "default". Any other pair returns 0, including sprite "default". Both strings must be non-null
// for strcmp.
static int32_t BuiltinAsset(App* app, const char* kind, const char* reference) {
    // This is the same handle cast the loaders use.
    if (strcmp(kind, "sprite") == 0 && strcmp(reference, "square") == 0) return (int32_t)Sprite_Square(app);
    if (strcmp(kind, "material") == 0 && strcmp(reference, "default") == 0) return Material_Default(app);
    // 0 means the pair names no builtin.
    return 0;
}

// The polygon type goes to the polygon setter, and any other type is treated as an edge collider.
// Only those two types may be passed, each with its own record.
static void SetColliderPoints(App* app, int32_t type, void* record, const float* points, int count) {
    if (type == KST_TYPE_POLYGON_COLLIDER2D)
        PolygonCollider2D_SetPoints(app, static_cast<PolygonCollider2D*>(record), points, count);
    else
        EdgeCollider2D_SetPoints(app, static_cast<EdgeCollider2D*>(record), points, count);
}

// Positional, in SceneServers order. The store and loader counts follow from sizeof, so adding an
// entry needs no count change. Asset_Root is the same call engine_app_hooks carries.
const SceneServers engine_scene_servers = {
    kStores, (int32_t)(sizeof kStores / sizeof kStores[0]),
    kLoaders, (int32_t)(sizeof kLoaders / sizeof kLoaders[0]),
    BuiltinAsset, Mesh_Find, SetColliderPoints, Asset_ResolveForLoad, Asset_Root,
};

// Returns the object engine_app_hooks points at, so both routes reach one table.
const SceneServers* Engine_SceneServers(void) { return &engine_scene_servers; }
