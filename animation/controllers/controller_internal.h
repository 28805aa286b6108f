#pragma once
// What the controller files, editing calls and the asset refresh share.

#include "animation/controllers/animator_controller.h"

// The system's controller record for a handle in [1, count), else null.
AnimatorController* Controller_At(App* app, int32_t controller);
// Reads the controller's file again (the asset refresh calls it when the file time changed).
void ReloadController(App* app, int32_t controller);
// The state's full path within the layer (see AnimatorController_StatePath).
void Layer_StatePath(const AnimatorLayer* layer, int32_t state, int with_layer, char* buffer, int32_t size);
// See AnimatorController_FindState.
int32_t Layer_FindState(const AnimatorLayer* layer, const char* name);
// Resolves every parameter name the controller's conditions, states and trees
// hold (the *_index fields) and whether each tree's thresholds rise, and
// marks them current for this revision.
void AnimatorController_ResolveParameters(AnimatorController* controller);
// The first parameter of that name, -1 for none or an empty name.
int32_t Controller_FindParameterIndex(const AnimatorController* c, const char* name);
// The resolved index of a name when the controller's indices are current, else found by name.
inline int32_t Controller_ParameterIndex(const AnimatorController* c, int32_t resolved, const char* name) {
    return c->parameters_resolved == c->revision + 1u ? resolved : Controller_FindParameterIndex(c, name);
}
