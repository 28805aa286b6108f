#pragma once
// The scene manager: the loaded scenes of one world, the active scene, the
// build list (the scene lines of "build.txt"), and loading and unloading at
// once or asynchronously (read and parsed on the "KST_SceneRead" thread,
// built on the main thread in slices of about 4 ms per frame).
//
// Slot 1 is the "DontDestroyOnLoad" scene (handle 1); after creation slot 2 is
// the empty, active "Untitled" scene (handle 2). Handles and operation ids are
// never reused; 0 is none. Events sent at once, each with three 32-bit values:
// "SceneLoaded" (scene, 0, mode), "SceneUnloaded" (scene, 0, 0) and
// "ActiveSceneChanged" (new scene, previous scene, 0).

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct World;
struct SceneManager;

using Scene = uint32_t;
using AsyncOperation = uint32_t;

enum LoadSceneMode : int32_t { LOAD_SCENE_Single = 0, LOAD_SCENE_Additive = 1 };

enum { SCENE_SLOT_COUNT = 64, SCENE_MAX_LOADED = 62, SCENE_OPERATION_COUNT = 64 };

// Made by World_Init, freed by World_Shutdown (which also clears the world's pointer).
SceneManager* SceneManager_Create();
void SceneManager_Free(App* app);
// The scene slot an entity created now belongs to: the slot being built, else the active one.
uint8_t SceneManager_SlotForNew(World* world);

// Build list.
void SceneManager_SetBuildScenes(App* app, const char* const* scenes, int count);
int32_t SceneManager_BuildSceneCount(App* app);
const char* SceneManager_BuildScenePath(App* app, int32_t index);
// Index of a build scene by path or name (ASCII case ignored, '\' equals '/'); -1 when absent.
int32_t SceneManager_BuildIndexOf(App* app, const char* path_or_name);

// Queued loads, carried out by the next SceneManager_Update. 1 when queued;
// 0 with an error message that the next update logs.
int SceneManager_LoadSceneIndex(App* app, int32_t build_index, int32_t mode);
int SceneManager_LoadScene(App* app, const char* path_or_name, int32_t mode);
AsyncOperation SceneManager_LoadSceneIndexAsync(App* app, int32_t build_index, int32_t mode);
AsyncOperation SceneManager_LoadSceneAsync(App* app, const char* path_or_name, int32_t mode);
AsyncOperation SceneManager_UnloadSceneAsync(App* app, Scene scene);

float AsyncOperation_Progress(App* app, AsyncOperation id);
int AsyncOperation_IsDone(App* app, AsyncOperation id);
void AsyncOperation_SetAllowSceneActivation(App* app, AsyncOperation id, int allow);
int AsyncOperation_GetAllowSceneActivation(App* app, AsyncOperation id);
Scene AsyncOperation_Scene(App* app, AsyncOperation id);

Scene Entity_GetScene(App* app, Entity entity);
// Moves a root entity and its descendants to "DontDestroyOnLoad" (queued during a world phase).
void Entity_DontDestroyOnLoad(App* app, Entity entity);
// Moves a root entity and its descendants to a loaded scene; 1 on success (queued and 1 during a phase).
int SceneManager_MoveEntityToScene(App* app, Entity entity, Scene scene);

int32_t SceneManager_SceneCount(App* app);
Scene SceneManager_GetSceneAt(App* app, int32_t position);
Scene SceneManager_GetActiveScene(App* app);
int SceneManager_SetActiveScene(App* app, Scene scene);
Scene SceneManager_GetSceneByName(App* app, const char* name_or_path);
Scene SceneManager_DontDestroyOnLoadScene(App* app);

int Scene_IsValid(App* app, Scene scene);
int Scene_IsLoaded(App* app, Scene scene);
const char* Scene_Name(App* app, Scene scene);
const char* Scene_Path(App* app, Scene scene);
int32_t Scene_BuildIndex(App* app, Scene scene);
// Live root entities of the scene, written up to `capacity`; see the count rules in the source.
int32_t Scene_GetRoots(App* app, Scene scene, Entity* roots, int32_t capacity);
int32_t Scene_RootCount(App* app, Scene scene);

// Loads a scene file at once in single mode; its object count, or -1 with the reason in `error`.
int SceneManager_LoadStart(App* app, const char* scene, char* error, int error_size);
// Drops every scene but "DontDestroyOnLoad" and makes one loaded, active scene for
// the path that every live entity joins. No event is sent. Returns its handle.
Scene SceneManager_ResetToScene(App* app, const char* path);
// Per-frame work: queued requests, then the asynchronous load at the head of the queue.
void SceneManager_Update(App* app);
