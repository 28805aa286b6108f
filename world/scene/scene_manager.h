#pragma once
#include <cstdint>
struct App;
struct World;
struct SceneManager;

// Made by World_Init, freed by World_Shutdown (which also clears the world's pointer).
SceneManager* SceneManager_Create();
void SceneManager_Free(App* app);
// The scene slot an entity created now belongs to.
uint8_t SceneManager_SlotForNew(World* world);
void SceneManager_SetBuildScenes(App* app, const char* const* scenes, int count);
// Loads the first scene; negative on failure with the reason in `error`.
int SceneManager_LoadStart(App* app, const char* scene, char* error, int error_size);
void SceneManager_Update(App* app);
