/*
 * Scene-manager entry points that do nothing beyond fixed results: SetBuildScenes and Update do
 * nothing, LoadStart writes an error text and returns -1, Create returns a zeroed SceneManager,
 * and Free releases and clears the one the world holds.
 */
#include "world/scene/scene_manager.h"
#include <cstdio>
void SceneManager_SetBuildScenes(App*, const char* const*, int) {}
int SceneManager_LoadStart(App*, const char*, char* error, int error_size) {
    if (error && error_size > 0) snprintf(error, size_t(error_size), "sahne yukleyici henuz yok");
    return -1;
}
void SceneManager_Update(App*) {}
#include <cstdlib>
#include "core/app.h"
#include "world/world_record.h"
struct SceneManager { int unused; };
SceneManager* SceneManager_Create() { return static_cast<SceneManager*>(calloc(1, sizeof(SceneManager))); }
void SceneManager_Free(App* app) {
    if (!app || !app->world) return;
    free(app->world->scene_manager);
    app->world->scene_manager = nullptr;
}
uint8_t SceneManager_SlotForNew(World*) { return 0; }
