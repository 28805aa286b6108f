#include "world/scene/scene_manager.h"
#include <cstdio>
void SceneManager_SetBuildScenes(App*, const char* const*, int) {}
int SceneManager_LoadStart(App*, const char*, char* error, int error_size) {
    if (error && error_size > 0) snprintf(error, size_t(error_size), "sahne yukleyici henuz yok");
    return -1;
}
void SceneManager_Update(App*) {}
