// Animator runtimes, their update and 2D IK: not built yet.
#include "animation/animation.h"
void Animation_Update(App*, int, float, float) {}
void IK2D_Update(App*) {}
void IK2D_Shutdown(App*) {}
void Animation_ResetAnimators(App*) {}
