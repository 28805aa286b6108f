#pragma once
// What the controller files and editing calls use of the behaviour slots.

#include "animation/animator.h"
#include "animation/controllers/animator_controller.h"

// The slot's field text as it is to be written: regenerated from the data of
// a built slot, the stored text of an unbuilt one. `buffer` holds BEHAVIOUR_TEXT_BYTES.
void Behaviour_FieldText(App* app, const AnimatorBehaviour* slot, char* buffer);
// Writes a built slot's field text again from its data.
void Behaviour_RegenerateText(App* app, AnimatorBehaviour* slot);
// Builds every unbuilt slot of the controller (after a read). Building may
// load further controllers, which moves the controller table: records are
// looked up again by handle afterwards.
void Controller_BuildBehaviours(App* app, int32_t controller);
