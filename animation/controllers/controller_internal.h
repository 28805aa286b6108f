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
