#pragma once
struct App;
void SceneManager_SetBuildScenes(App* app, const char* const* scenes, int count);
// Loads the first scene; negative on failure with the reason in `error`.
int SceneManager_LoadStart(App* app, const char* scene, char* error, int error_size);
void SceneManager_Update(App* app);
