#pragma once
// Turning a SceneTemplate into entities: its asset references are resolved
// once (SceneTemplate_LoadAssets), then it is built as often as wanted, at
// once or in steps spread over frames. Every entity of a build stays
// inactive until the build is activated.

#include <cstdint>

#include "world/entity/entity.h"
#include "world/scene/scene_template.h"

struct App;
struct SceneBuild;

// Attaches the context and resolves every asset reference and per-field store.
void SceneTemplate_LoadAssets(App* app, SceneTemplate* scene);

// Builds every object at once and activates them. Objects without a
// resolvable parent go under root_parent (0: they stay roots); position and
// rotation (three floats each, may be null) replace the first object's.
// Returns the first object's entity, 0 on failure.
Entity SceneTemplate_Build(App* app, SceneTemplate* scene, Entity root_parent, const float* position,
                           const float* rotation);

// The same in steps. The template must outlive the build.
SceneBuild* SceneBuild_Begin(App* app, SceneTemplate* scene, Entity root_parent, const float* position,
                             const float* rotation);
// Runs up to `budget` object steps (below 1 counts as 1); 1 once the build is past its last stage.
int SceneBuild_Step(App* app, SceneBuild* build, int budget);
float SceneBuild_Progress(const SceneBuild* build);
// Finishes the remaining steps, activates the objects and frees the build.
Entity SceneBuild_Activate(App* app, SceneBuild* build);
// Destroys what the build made and frees it.
void SceneBuild_Abort(App* app, SceneBuild* build);
// Frees the build and leaves its entities as they are.
void SceneBuild_Free(SceneBuild* build);

// Loads and builds one scene file (relative to the asset root) at once, with
// no scene slot and no events. Returns its object count, or -1 with a message.
int Scene_Load(App* app, const char* path, char* error, int error_size);

// Scene file path joined to the asset root ("%s/%s", or the path alone when
// the root is empty). 0 when it does not fit.
int Scene_FullPath(App* app, const char* path, char* buffer, int size);
