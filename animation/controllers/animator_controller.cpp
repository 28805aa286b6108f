// Animator controller records in the controller table.

#include "animation/controllers/animator_controller.h"

#include <cstring>

void AnimatorController_Clear(AnimatorController* controller) { memset(controller, 0, sizeof *controller); }
